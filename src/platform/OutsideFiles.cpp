// The one way files named from outside are written: the guard against protected targets,
// the single writes and moves, the file written beside its target and the folder that
// takes many of them.
#include "platform/OutsideFiles.h"

#include "platform/DevicePath.h"
#include "platform/DeviceSettings.h"
#include "platform/FileSystem.h"
#include "platform/LastError.h"
#include "platform/Registry.h"
#include "platform/SameFile.h"
#include "platform/StorageCommit.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>

namespace platform {
namespace {

std::atomic<OpenDatabaseFilesSource> g_databaseFiles{nullptr};

std::string LowerName(const std::string& name)
{
    CString text = CString::FromUtf8(name);
    text.MakeLower();
    return text.ToUtf8();
}

// A folder or a read-only file standing at the target is never replaced.
bool Replaceable(const std::filesystem::path& host)
{
    struct stat status;
    if (::lstat(host.c_str(), &status) != 0)
        return true;
    return S_ISREG(status.st_mode) && (status.st_mode & S_IWUSR) != 0;
}

}  // namespace

void SetOpenDatabaseFilesSource(OpenDatabaseFilesSource source)
{
    g_databaseFiles.store(source);
}

CString RefusalText(TargetRefusal refusal)
{
    switch (refusal) {
    case TargetRefusal::SettingsFile:
        return u"The target is the program's settings file.";
    case TargetRefusal::OpenDatabase:
        return u"The target is a database in use.";
    case TargetRefusal::LibraryFolder:
        return u"The target is in a folder the program loads libraries from.";
    case TargetRefusal::None:
        break;
    }
    return CString();
}

bool ProjectLibrariesAllowed()
{
    return GetDeviceSetting(u"Device", u"ProjectLibraries").Trim() == u"1";
}

OutsideTargetGuard::Identity OutsideTargetGuard::Identify(const std::filesystem::path& path, TargetRefusal refusal)
{
    Identity identity;
    identity.path = path;
    identity.refusal = refusal;
    struct stat status;
    if (::stat(path.c_str(), &status) == 0) {
        identity.exists = true;
        identity.device = status.st_dev;
        identity.inode = status.st_ino;
    }
    if (::stat(path.parent_path().c_str(), &status) == 0) {
        identity.folderExists = true;
        identity.folderDevice = status.st_dev;
        identity.folderInode = status.st_ino;
    }
    identity.lowerName = LowerName(path.filename().string());
    return identity;
}

bool OutsideTargetGuard::Names(const Identity& identity, const std::filesystem::path& path)
{
    struct stat status;
    if (::stat(path.c_str(), &status) == 0)
        return identity.exists && identity.device == status.st_dev && identity.inode == status.st_ino;
    if (identity.exists)
        return false;
    // Neither is there yet: one name (case ignored) in one folder would make both.
    if (LowerName(path.filename().string()) != identity.lowerName)
        return false;
    const std::filesystem::path folder = path.parent_path();
    const bool folderExists = ::stat(folder.c_str(), &status) == 0;
    if (folderExists && identity.folderExists)
        return identity.folderDevice == status.st_dev && identity.folderInode == status.st_ino;
    return folder.lexically_normal() == identity.path.parent_path().lexically_normal();
}

OutsideTargetGuard::OutsideTargetGuard()
{
    m_files.push_back(Identify(ResolvePath(CString(kDeviceSettingsFile)), TargetRefusal::SettingsFile));
    m_files.push_back(Identify(ResolvePath(CString(kRegistryFile)), TargetRefusal::SettingsFile));
    // The remote controller's settings stand in the working folder of the run: the program
    // folder, or the working folder the device has when the program folder holds no
    // terminal database.
    const CString program = GetModuleFileName();
    const int slash = program.ReverseFind(u'\\');
    const CString programFolder = slash < 0 ? CString() : program.Left(slash);
    std::vector<CString> settingsFolders = {programFolder};
    if (const CString working = GetWorkingFolder(); working != programFolder)
        settingsFolders.push_back(working);
    for (const CString& folder : settingsFolders)
        m_files.push_back(Identify(ResolvePath(folder + u"\\" + kRemoteControllerSettingsName),
                                   TargetRefusal::SettingsFile));
    if (const OpenDatabaseFilesSource source = g_databaseFiles.load())
        for (const std::filesystem::path& file : source())
            m_files.push_back(Identify(file, TargetRefusal::OpenDatabase));
    std::vector<std::filesystem::path> folders = GetLibraryPath();
    if (ProjectLibrariesAllowed()) {
        // The project brings its own vendor libraries there on purpose.
        const std::filesystem::path windows = ResolvePath(u"\\Windows");
        std::erase_if(folders, [&](const std::filesystem::path& folder) { return IsSameHostFile(folder, windows); });
    }
    for (const std::filesystem::path& folder : folders)
        m_folders.push_back(Identify(folder, TargetRefusal::LibraryFolder));
}

TargetRefusal OutsideTargetGuard::Check(const std::filesystem::path& hostTarget) const
{
    // One look at the target and, when it is not there yet, at its folder: a writer of many
    // files pays the same for each.
    struct stat status;
    const bool exists = ::stat(hostTarget.c_str(), &status) == 0;
    const uint64_t device = exists ? status.st_dev : 0;
    const uint64_t inode = exists ? status.st_ino : 0;
    const std::filesystem::path folder = hostTarget.parent_path();
    const bool folderExists = ::stat(folder.c_str(), &status) == 0;
    const uint64_t folderDevice = folderExists ? status.st_dev : 0;
    const uint64_t folderInode = folderExists ? status.st_ino : 0;
    std::string lowerName;
    for (const Identity& file : m_files) {
        if (exists || file.exists) {
            if (exists && file.exists && file.device == device && file.inode == inode)
                return file.refusal;
            continue;
        }
        if (lowerName.empty())
            lowerName = LowerName(hostTarget.filename().string());
        if (lowerName != file.lowerName)
            continue;
        const bool sameFolder = folderExists && file.folderExists
                                    ? file.folderDevice == folderDevice && file.folderInode == folderInode
                                    : folder.lexically_normal() == file.path.parent_path().lexically_normal();
        if (sameFolder)
            return file.refusal;
    }
    for (const Identity& libraries : m_folders) {
        if (folderExists && libraries.exists) {
            if (libraries.device == folderDevice && libraries.inode == folderInode)
                return libraries.refusal;
        } else if (Names(libraries, folder)) {
            return libraries.refusal;
        }
    }
    return TargetRefusal::None;
}

TargetRefusal OutsideTargetGuard::Check(const CString& deviceTarget) const
{
    return Check(ResolvePath(deviceTarget));
}

CString OutsideTargetReason(const CString& deviceTarget)
{
    return RefusalText(OutsideTargetGuard().Check(deviceTarget));
}

std::FILE* OpenOutsideFile(const CString& deviceTarget, const CString& mode)
{
    if (OutsideTargetGuard().Check(deviceTarget) != TargetRefusal::None) {
        SetLastError(kErrorAccessDenied);
        return nullptr;
    }
    return OpenFile(deviceTarget, mode);
}

bool MoveOutsideFile(const CString& from, const CString& deviceTarget, bool replaceExisting)
{
    if (OutsideTargetGuard().Check(deviceTarget) != TargetRefusal::None) {
        SetLastError(kErrorAccessDenied);
        return false;
    }
    return MoveFile(from, deviceTarget, replaceExisting);
}

bool CopyOutsideFile(const CString& from, const CString& deviceTarget, bool failIfExists)
{
    if (OutsideTargetGuard().Check(deviceTarget) != TargetRefusal::None) {
        SetLastError(kErrorAccessDenied);
        return false;
    }
    return CopyFile(from, deviceTarget, failIfExists);
}

// ---- One file --------------------------------------------------------------------

OutsideFile::~OutsideFile()
{
    Abandon();
}

bool OutsideFile::Create(const CString& deviceTarget)
{
    return Create(ResolvePath(deviceTarget), OutsideTargetGuard());
}

bool OutsideFile::Create(const std::filesystem::path& hostTarget, const OutsideTargetGuard& guard)
{
    Abandon();
    // A link is not followed here: what it names may be anything.
    if (guard.Check(hostTarget) != TargetRefusal::None || !Replaceable(hostTarget)) {
        SetLastError(kErrorAccessDenied);
        return false;
    }
    return m_file.Create(hostTarget);
}

bool OutsideFile::Commit(bool durable)
{
    return m_file.Commit(durable);
}

void OutsideFile::Abandon()
{
    m_file.Abandon();
}

// ---- A folder of many files ------------------------------------------------------

bool OutsideFolder::Open(const CString& deviceFolder)
{
    m_host = ResolvePath(deviceFolder);
    m_names.clear();
    m_guard = OutsideTargetGuard();
    DIR* dir = ::opendir(m_host.c_str());
    if (dir == nullptr) {
        SetLastErrorFromErrno();
        return false;
    }
    while (const dirent* entry = ::readdir(dir)) {
        const std::string name = entry->d_name;
        if (name == "." || name == "..")
            continue;
        auto [found, added] = m_names.emplace(LowerName(name), name);
        if (!added && name < found->second)
            found->second = name;  // the lowest spelling, as a device path finds it
    }
    ::closedir(dir);
    return true;
}

std::filesystem::path OutsideFolder::HostPath(const CString& name) const
{
    const std::string given = name.ToUtf8();
    const auto found = m_names.find(LowerName(given));
    if (found == m_names.end())
        return m_host / given;
    // The exact spelling wins when it exists beside others of the same letters.
    struct stat status;
    if (found->second != given && ::lstat((m_host / given).c_str(), &status) == 0)
        return m_host / given;
    return m_host / found->second;
}

void OutsideFolder::Added(const std::filesystem::path& hostPath)
{
    const std::string name = hostPath.filename().string();
    m_names.emplace(LowerName(name), name);
}

bool OutsideFolder::Commit() const
{
    const int descriptor = ::open(m_host.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (descriptor < 0) {
        SetLastErrorFromErrno();
        return false;
    }
    // One flush of the file system that holds the folder covers every file written into
    // it, in place of one wait per file.
    const bool synced = ::syncfs(descriptor) == 0 && ::fsync(descriptor) == 0;
    if (!synced)
        SetLastErrorFromErrno();
    ::close(descriptor);
    return synced;
}

}  // namespace platform
