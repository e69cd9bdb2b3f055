// The test's freedesktop.org folders.
#include "support/XdgFolders.h"

#include <cstdlib>
#include <fstream>

namespace testing_support {
namespace {

// Redirects the four XDG variables into a temporary folder and puts them back at the end. The
// constructor saves the old values before overwriting them, the other methods write files where
// the new values lead, and the destructor restores from the saved map. The environment belongs to
// the whole process, so overlapping objects must end in reverse order of creation.
constexpr const char* kVariables[] = {"XDG_CONFIG_HOME", "XDG_CONFIG_DIRS", "XDG_DATA_HOME", "XDG_DATA_DIRS"};

}  // namespace

XdgFolders::XdgFolders()
{
    for (const char* name : kVariables) {
        const char* value = std::getenv(name);
        // Copied into a string because the later setenv may invalidate getenv's pointer; nullopt
        // keeps an unset variable apart from an empty one.
        m_previous[name] = value != nullptr ? std::optional<std::string>(value) : std::nullopt;
    }
    const std::filesystem::path root = m_folder.Path();
    for (const char* folder : {"config", "config-dirs", "data/applications", "data-dirs/applications"})
        std::filesystem::create_directories(root / folder);
    // The host's MIME database, without the host's applications.
    if (std::filesystem::is_directory("/usr/share/mime"))
        std::filesystem::create_directory_symlink("/usr/share/mime", root / "data-dirs" / "mime");
    ::setenv("XDG_CONFIG_HOME", (root / "config").c_str(), 1);
    ::setenv("XDG_CONFIG_DIRS", (root / "config-dirs").c_str(), 1);
    ::setenv("XDG_DATA_HOME", (root / "data").c_str(), 1);
    ::setenv("XDG_DATA_DIRS", (root / "data-dirs").c_str(), 1);
}

XdgFolders::~XdgFolders()
{
    for (const auto& [name, value] : m_previous) {
        if (value)
            ::setenv(name.c_str(), value->c_str(), 1);
        else
            ::unsetenv(name.c_str());
    }
}

void XdgFolders::AddApplication(const std::string& id, const std::string& exec)
{
    // The id is the file name as it stands, so the caller includes the ".desktop" suffix.
    std::ofstream(m_folder.Path() / "data" / "applications" / id)
        << "[Desktop Entry]\nType=Application\nName=" << id << "\nExec=" << exec << "\n";
}

void XdgFolders::SetDefault(const std::string& mimeType, const std::string& ids)
{
    m_defaults += mimeType + "=" + ids + "\n";
    // Opening truncates the list, so each call rewrites it from all lines gathered so far under a
    // single group heading.
    std::ofstream(m_folder.Path() / "config" / "mimeapps.list") << "[Default Applications]\n" << m_defaults;
}

std::string XdgFolders::AddMarkingProgram(const std::string& name, const std::string& mark)
{
    const std::filesystem::path program = m_folder.Path() / name;
    std::ofstream(program) << "#!/bin/sh\nfor argument in \"$@\"; do printf '%s\\n' \"$argument\"; done > \"" << mark
                           << ".part\"\nmv \"" << mark << ".part\" \"" << mark << "\"\n";
    // The temporary stream above has already closed the script, so it can be run once it is
    // executable.
    std::filesystem::permissions(program, std::filesystem::perms::owner_all);
    return program.string();
}

}  // namespace testing_support
