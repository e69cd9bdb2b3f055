// Device root, device path resolution and mapping back, the program's own path, the
// working folder rule and the platform's start-up options.
#include "platform/DevicePath.h"

#include "platform/DeviceRoot.h"
#include "platform/OutsideFiles.h"

#include <dirent.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <optional>
#include <string_view>
#include <system_error>

namespace platform {
namespace {

constexpr char16_t kDefaultProgramPath[] = u"\\Program Files\\Quorvel\\qclient.exe";
constexpr char16_t kDefaultProgramFiles[] = u"\\Program Files";

struct Settings {
    std::mutex lock;
    std::optional<std::filesystem::path> root;
    std::optional<CString> programPath;
    std::optional<CString> programFiles{kDefaultProgramFiles};
    std::optional<std::vector<std::filesystem::path>> libraryPath;
};

Settings& GetSettings()
{
    static Settings settings;
    return settings;
}

// The home folder of the user running the program, from the password database: the
// environment may have none (a service, a cron job, env -i). Empty when it names none.
std::filesystem::path HomeOfUser()
{
    const long suggested = ::sysconf(_SC_GETPW_R_SIZE_MAX);
    std::vector<char> buffer(suggested > 0 ? static_cast<size_t>(suggested) : 16384);
    for (;;) {
        passwd entry {};
        passwd* found = nullptr;
        const int error = ::getpwuid_r(::geteuid(), &entry, buffer.data(), buffer.size(), &found);
        if (error == ERANGE && buffer.size() < 1024 * 1024) {
            buffer.resize(buffer.size() * 2);
            continue;
        }
        if (error != 0 || found == nullptr || found->pw_dir == nullptr || found->pw_dir[0] != '/')
            return {};
        return found->pw_dir;
    }
}

}  // namespace

std::filesystem::path DefaultDeviceRoot()
{
    if (const char* root = std::getenv("QCLIENT_DEVICE_ROOT"); root && *root)
        return root;
    if (const char* data = std::getenv("XDG_DATA_HOME"); data && *data)
        return std::filesystem::path(data) / "qclient" / "device";
    // Never a shared folder: without HOME the user's own home from the password database.
    std::filesystem::path home;
    if (const char* variable = std::getenv("HOME"); variable && *variable)
        home = variable;
    else
        home = HomeOfUser();
    if (home.empty())
        return {};
    return home / ".local" / "share" / "qclient" / "device";
}

namespace {

std::filesystem::path Absolute(const std::filesystem::path& path)
{
    std::error_code error;
    std::filesystem::path absolute = std::filesystem::absolute(path, error);
    return (error ? path : absolute).lexically_normal();
}

bool IsSeparator(char16_t unit)
{
    return unit == u'\\' || unit == u'/';
}

// The names of a device path with "." dropped and ".." applied, never above the root.
std::vector<CString> SplitDevicePath(const CString& devicePath)
{
    std::vector<CString> names;
    const int length = devicePath.GetLength();
    int start = 0;
    for (int i = 0; i <= length; ++i) {
        if (i < length && !IsSeparator(devicePath[i]))
            continue;
        if (i > start) {
            CString name = devicePath.Mid(start, i - start);
            if (name == u"..") {
                if (!names.empty())
                    names.pop_back();
            } else if (name != u".") {
                names.push_back(name);
            }
        }
        start = i + 1;
    }
    return names;
}

// The entry of a folder that names `name` without regard to case; the exact spelling
// when it exists, else the lowest in ordinal order among those that match.
std::optional<std::string> FindEntry(const std::filesystem::path& folder, const CString& name)
{
    const std::string exact = name.ToUtf8();
    struct stat info;
    if (::lstat((folder / exact).c_str(), &info) == 0)
        return exact;
    DIR* dir = ::opendir(folder.c_str());
    if (!dir)
        return std::nullopt;
    std::optional<std::string> found;
    while (dirent* entry = ::readdir(dir)) {
        const std::string candidate = entry->d_name;
        if (candidate == "." || candidate == "..")
            continue;
        if (CString::FromUtf8(candidate).CompareNoCase(name) == 0 && (!found || candidate < *found))
            found = candidate;
    }
    ::closedir(dir);
    return found;
}

std::vector<std::filesystem::path> SplitFolderList(const std::string& text)
{
    std::vector<std::filesystem::path> folders;
    size_t start = 0;
    while (start <= text.size()) {
        size_t end = text.find(':', start);
        if (end == std::string::npos)
            end = text.size();
        if (end > start)
            folders.emplace_back(text.substr(start, end - start));
        start = end + 1;
    }
    return folders;
}

}  // namespace

std::filesystem::path GetDeviceRoot()
{
    Settings& settings = GetSettings();
    std::lock_guard lock(settings.lock);
    if (!settings.root) {
        const std::filesystem::path root = DefaultDeviceRoot();
        settings.root = root.empty() ? root : Absolute(root);
        std::error_code ignored;
        if (!root.empty())
            std::filesystem::create_directories(*settings.root, ignored);
    }
    return *settings.root;
}

void SetDeviceRoot(const std::filesystem::path& root)
{
    Settings& settings = GetSettings();
    std::lock_guard lock(settings.lock);
    settings.root = Absolute(root);
    std::error_code ignored;
    std::filesystem::create_directories(*settings.root, ignored);
}

bool PrepareDeviceRoot(std::string& problem, bool& created)
{
    Settings& settings = GetSettings();
    std::lock_guard lock(settings.lock);
    created = false;
    if (!settings.root) {
        const std::filesystem::path root = DefaultDeviceRoot();
        if (root.empty()) {
            problem = "there is no device root: HOME is not set and the password database names no home folder "
                      "for this user (give --device-root DIR)";
            return false;
        }
        settings.root = Absolute(root);
    }
    const std::filesystem::path& root = *settings.root;
    std::error_code error;
    const std::filesystem::file_status status = std::filesystem::status(root, error);
    if (std::filesystem::is_directory(status)) {
        // Every file of the device lives under it: a folder this user may not list, enter
        // or write in would fail later as whichever file came first (the terminal database).
        if (::access(root.c_str(), R_OK | W_OK | X_OK) != 0) {
            problem = "the device root " + root.string() + " cannot be read or written by this user: " +
                      std::error_code(errno, std::generic_category()).message();
            return false;
        }
        // What the device holds decides what the program runs and trusts (its settings, the
        // registry, the start project): a folder another user owns, or may write in, could
        // have been planted or changed by them, as ssh refuses a key file others can write.
        struct stat folder {};
        if (::stat(root.c_str(), &folder) != 0) {
            problem = "the device root " + root.string() + " cannot be looked at: " +
                      std::error_code(errno, std::generic_category()).message();
            return false;
        }
        if (folder.st_uid != ::geteuid()) {
            problem = "the device root " + root.string() + " belongs to another user (uid " +
                      std::to_string(folder.st_uid) + "): only a folder of this user's own is used";
            return false;
        }
        if ((folder.st_mode & (S_IWGRP | S_IWOTH)) != 0) {
            char mode[8];
            std::snprintf(mode, sizeof mode, "%04o", static_cast<unsigned>(folder.st_mode & 07777));
            problem = "the device root " + root.string() + " may be written by " +
                      ((folder.st_mode & S_IWOTH) != 0 ? "every user" : "its group") + " (mode " + mode +
                      "): only a folder no other user may write in is used (chmod go-w)";
            return false;
        }
        return true;
    }
    if (std::filesystem::exists(status)) {
        problem = "the device root " + root.string() + " is not a folder";
        return false;
    }
    // The folders above it as the umask makes them; the root itself this user's alone.
    if (root.has_parent_path())
        std::filesystem::create_directories(root.parent_path(), error);
    if (error || ::mkdir(root.c_str(), 0700) != 0) {
        problem = "the device root " + root.string() + " cannot be created: " +
                  (error ? error.message() : std::error_code(errno, std::generic_category()).message());
        return false;
    }
    created = true;
    return true;
}

ScopedDeviceRoot::ScopedDeviceRoot(const std::filesystem::path& root)
{
    Settings& settings = GetSettings();
    {
        std::lock_guard lock(settings.lock);
        m_hadPrevious = settings.root.has_value();
        if (m_hadPrevious)
            m_previous = *settings.root;
    }
    SetDeviceRoot(root);
}

ScopedDeviceRoot::~ScopedDeviceRoot()
{
    Settings& settings = GetSettings();
    std::lock_guard lock(settings.lock);
    if (m_hadPrevious)
        settings.root = m_previous;
    else
        settings.root.reset();
}

std::optional<std::string> HostBytes(const CString& text)
{
    const std::u16string_view units = text.View();
    for (size_t i = 0; i < units.size(); ++i) {
        const char16_t unit = units[i];
        if (unit == 0)
            return std::nullopt;
        if (unit >= 0xD800 && unit <= 0xDBFF) {
            if (i + 1 >= units.size() || units[i + 1] < 0xDC00 || units[i + 1] > 0xDFFF)
                return std::nullopt;
            ++i;
        } else if (unit >= 0xDC00 && unit <= 0xDFFF) {
            return std::nullopt;
        }
    }
    return text.ToUtf8();
}

namespace {

// The one name of the refused path: with the root before it, longer than PATH_MAX, which
// the kernel refuses before it looks at a single name.
const std::string& RefusedName()
{
    static const std::string name(PATH_MAX, '?');
    return name;
}

}  // namespace

std::filesystem::path ResolvePath(const CString& devicePath)
{
    std::filesystem::path host = GetDeviceRoot();
    // differs: host-bytes-only
    if (!HostBytes(devicePath))
        return host / RefusedName();
    bool existing = true;
    for (const CString& name : SplitDevicePath(devicePath)) {
        if (existing) {
            if (std::optional<std::string> entry = FindEntry(host, name)) {
                host /= *entry;
                continue;
            }
            existing = false;
        }
        host /= name.ToUtf8();
    }
    return host;
}

bool IsRefusedHostPath(const std::filesystem::path& hostPath)
{
    for (const std::filesystem::path& part : hostPath)
        if (part.native() == RefusedName())
            return true;
    return false;
}

CString ToDevicePath(const std::filesystem::path& hostPath)
{
    const std::filesystem::path root = GetDeviceRoot();
    const std::filesystem::path relative = Absolute(hostPath).lexically_relative(root);
    if (relative.empty() || relative.is_absolute() || *relative.begin() == "..")
        return CString();
    CString device;
    for (const std::filesystem::path& part : relative) {
        if (part == "." || part.empty())
            continue;
        device += u'\\';
        device += CString::FromUtf8(part.string());
    }
    return device.IsEmpty() ? CString(u"\\") : device;
}

CString NormalizeDevicePath(const CString& devicePath)
{
    CString normal;
    for (const CString& name : SplitDevicePath(devicePath))
        normal += u'\\' + name;
    return normal.IsEmpty() ? CString(u"\\") : normal;
}

CString GetModuleFileName()
{
    Settings& settings = GetSettings();
    std::lock_guard lock(settings.lock);
    if (!settings.programPath) {
        const char* path = std::getenv("QCLIENT_PROGRAM_PATH");
        settings.programPath = path && *path ? CString::FromUtf8(path) : CString(kDefaultProgramPath);
    }
    return *settings.programPath;
}

void SetModuleFileName(const CString& devicePath)
{
    Settings& settings = GetSettings();
    std::lock_guard lock(settings.lock);
    settings.programPath = devicePath;
}

bool GetProgramFilesFolder(CString& folder)
{
    Settings& settings = GetSettings();
    std::lock_guard lock(settings.lock);
    if (!settings.programFiles)
        return false;
    folder = *settings.programFiles;
    return true;
}

void SetProgramFilesFolder(std::optional<CString> folder)
{
    Settings& settings = GetSettings();
    std::lock_guard lock(settings.lock);
    settings.programFiles = std::move(folder);
}

CString GetWorkingFolder()
{
    const CString program = GetModuleFileName();
    const int slash = program.ReverseFind(u'\\');
    const CString folder = slash < 0 ? CString() : program.Left(slash);
    std::error_code error;
    if (std::filesystem::is_regular_file(ResolvePath(folder + u"\\Quorvel.qdb"), error))
        return folder;
    return CString();
}

std::vector<std::filesystem::path> GetLibraryPath()
{
    {
        Settings& settings = GetSettings();
        std::lock_guard lock(settings.lock);
        if (settings.libraryPath)
            return *settings.libraryPath;
    }
    std::vector<std::filesystem::path> folders;
    if (const char* list = std::getenv("QCLIENT_LIBRARY_PATH"); list && *list)
        return SplitFolderList(list);
    // differs: project-libraries-by-setting
    // The device's "\Windows" folder takes what routes, packages and downloads bring: a
    // library there is loaded only when the device settings allow the project's own.
    if (ProjectLibrariesAllowed())
        folders.push_back(ResolvePath(u"\\Windows"));
    std::error_code error;
    const std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", error);
    if (!error)
        folders.push_back(self.parent_path());
    return folders;
}

void SetLibraryPath(const std::vector<std::filesystem::path>& folders)
{
    Settings& settings = GetSettings();
    std::lock_guard lock(settings.lock);
    settings.libraryPath = folders;
}

void ResetLibraryPath()
{
    Settings& settings = GetSettings();
    std::lock_guard lock(settings.lock);
    settings.libraryPath.reset();
}

bool IsOptionWord(const char* word)
{
    // "--name" and "-h" alike: a path that starts with "-" is given as "--name=-path".
    return word != nullptr && word[0] == '-' && word[1] != '\0';
}

std::vector<std::string> ApplyStartupOptions(int argc, char** argv)
{
    std::vector<std::string> rest;
    if (argc > 0)
        rest.emplace_back(argv[0] ? argv[0] : "");
    for (int i = 1; i < argc; ++i) {
        const std::string argument = argv[i] ? argv[i] : "";
        std::string option;
        std::string value;
        // An option without its value (the last word, "--name=", an empty word, or followed
        // by another option) stays in the rest for the caller to refuse; "--name=--value" is
        // a value.
        for (const char* name : {"--device-root", "--program-path", "--library-path"}) {
            const std::string prefix = std::string(name) + "=";
            const char* next = i + 1 < argc ? argv[i + 1] : nullptr;
            if (argument == name && next != nullptr && next[0] != '\0' && !IsOptionWord(next)) {
                option = name;
                value = argv[++i];
            } else if (argument.rfind(prefix, 0) == 0 && argument.size() > prefix.size()) {
                option = name;
                value = argument.substr(prefix.size());
            }
            if (!option.empty())
                break;
        }
        if (option == "--device-root") {
            // Made by PrepareDeviceRoot, which tells of it.
            std::lock_guard lock(GetSettings().lock);
            GetSettings().root = Absolute(value);
        } else if (option == "--program-path") {
            SetModuleFileName(CString::FromUtf8(value));
        } else if (option == "--library-path") {
            SetLibraryPath(SplitFolderList(value));
        } else {
            rest.push_back(argument);
        }
    }
    return rest;
}

}  // namespace platform
