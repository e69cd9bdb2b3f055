// Stand-in host tools on the PATH.
#include "support/StandInTools.h"

#include <cstdlib>
#include <fstream>
#include <sstream>

namespace testing_support {

// Puts a temporary folder of shell scripts in front of the PATH of the whole process and sets the
// saved value again on destruction. Add writes a script with a preamble that names the call log;
// AddRecorder builds on it, and Calls reads that log back line by line.
StandInTools::StandInTools()
{
    const char* path = std::getenv("PATH");
    m_previousPath = path != nullptr ? path : "";
    ::setenv("PATH", (m_folder.Path().string() + ":" + m_previousPath).c_str(), 1);
}

StandInTools::~StandInTools()
{
    ::setenv("PATH", m_previousPath.c_str(), 1);
}

void StandInTools::Add(const std::string& name, const std::string& body)
{
    const std::filesystem::path tool = m_folder.Path() / name;
    std::ofstream(tool, std::ios::binary | std::ios::trunc)
        << "#!/bin/sh\nCALLS='" << (m_folder.Path() / "calls.log").string() << "'\nTOOLS='" << m_folder.Path().string()
        << "'\n" << body << "\n";
    std::filesystem::permissions(tool, std::filesystem::perms::owner_all | std::filesystem::perms::group_read |
                                           std::filesystem::perms::group_exec);
}

void StandInTools::AddRecorder(const std::string& name, int exitCode)
{
    // The name is fixed here, while $* and $CALLS are left for the shell to expand at each call:
    // "tool" run with "a b" logs "tool a b".
    Add(name, "echo \"" + name + " $*\" >> \"$CALLS\"\nexit " + std::to_string(exitCode));
}

std::vector<std::string> StandInTools::Calls() const
{
    std::istringstream log(ReadBytes(m_folder.Path() / "calls.log"));
    std::vector<std::string> calls;
    for (std::string line; std::getline(log, line);)
        calls.push_back(line);
    return calls;
}

}  // namespace testing_support
