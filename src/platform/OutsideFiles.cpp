// The protected files as the program registers them, the guard every writing platform
// function asks, and the one way files named from outside are written: the single writes
// and moves, the file written beside its target and the folder that takes many of them.
#include "platform/OutsideFiles.h"

#include "platform/Diagnostics.h"
#include "platform/DevicePath.h"
#include "platform/DeviceSettings.h"
#include "platform/FileSystem.h"
#include "platform/HostFiles.h"
#include "platform/LastError.h"
#include "platform/Processes.h"
#include "platform/Registry.h"
#include "platform/SameFile.h"
#include "platform/StorageCommit.h"
#include "platform/WholeFileParts.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdint>
#include <cstring>
#include <mutex>
#include <optional>
#include <set>
#include <system_error>
#include <utility>

namespace platform {
namespace {

std::atomic<OpenDatabaseFilesSource> g_databaseFiles{nullptr};

// The registered files, in the order they came; the set finds a repeated registration.
struct RegisteredFile {
    std::filesystem::path path;
    TargetRefusal refusal;
    FileOwner owner;
    bool folder = false;  // a folder whose every file is kept (ProtectFolder)
};
std::mutex g_registeredLock;
std::vector<RegisteredFile> g_registered;
std::set<std::string> g_registeredPaths;
// Grows with every registration: a guard taken before it sees the file from its next look.
std::atomic<uint64_t> g_registeredGeneration{0};

std::vector<RegisteredFile> RegisteredFiles()
{
    std::lock_guard<std::mutex> lock(g_registeredLock);
    return g_registered;
}

// The writer whose own file the calling thread is changing now, innermost first.
thread_local const OwnWriter* t_ownWriter = nullptr;

std::string LowerName(const std::string& name)
{
    // A name of plain ASCII letters (most names) takes the same lower case byte by byte.
    if (std::all_of(name.begin(), name.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; })) {
        std::string lower = name;
        for (char& c : lower)
            if (c >= 'A' && c <= 'Z')
                c = static_cast<char>(c + ('a' - 'A'));
        return lower;
    }
    CString text = CString::FromUtf8(name);
    text.MakeLower();
    return text.ToUtf8();
}

// Whether two folder paths name one folder as the device names folders, letter case
// ignored: for folders that are not there (yet), which a reader would find in any case.
bool SameFolderName(const std::filesystem::path& one, const std::filesystem::path& other)
{
    return LowerName(one.lexically_normal().string()) == LowerName(other.lexically_normal().string());
}

// Why a file from outside is not written over a program no list names.
// differs: no-programs-from-outside
constexpr char16_t kProgramTargetText[] = u"The target is a program.";

// What a name standing where a folder must be is moved aside to: "<name>.moved-aside",
// then "-2", "-3" and so on beside it. Nothing is replaced: the first free name is taken.
constexpr char kMovedAsideSuffix[] = ".moved-aside";
constexpr int kMostMovedAsideNames = 1000;

CString ErrnoText(int error)
{
    return CString::FromUtf8(std::strerror(error));
}

// Moves what stands at the held name to the first free name beside it, in the same held
// folder; that name's path, or empty (errno set) when it could not be moved.
std::filesystem::path MoveAside(const HeldName& held)
{
    const int folder = held.Folder();
    for (int number = 1; number <= kMostMovedAsideNames; ++number) {
        std::string aside = held.Name() + kMovedAsideSuffix;
        if (number > 1)
            aside += "-" + std::to_string(number);
        if (::renameat2(folder, held.Name().c_str(), folder, aside.c_str(), RENAME_NOREPLACE) == 0)
            return held.FolderPath() / aside;
        if (errno == EEXIST)
            continue;
        if (errno != EINVAL && errno != ENOSYS && errno != EOPNOTSUPP)
            return {};
        // A file system that cannot refuse to replace: the name is looked at first.
        struct stat status;
        if (::fstatat(folder, aside.c_str(), &status, AT_SYMLINK_NOFOLLOW) == 0)
            continue;
        if (errno == ENOENT && ::renameat(folder, held.Name().c_str(), folder, aside.c_str()) == 0)
            return held.FolderPath() / aside;
        return {};
    }
    errno = EEXIST;
    return {};
}

// Makes the folder where it is missing; what stands there and is no folder (nor a link to
// one) is moved aside first. The folder above is held open (HeldName), so that what is
// looked at, moved aside and made is in one folder whatever takes its name meanwhile. The
// line that tells what was done or could not be, or empty when the folder stands as it must.
CString MakeFolderOnTheWay(const std::filesystem::path& folder)
{
    const CString name = ToDevicePath(folder);
    HeldName held;
    if (!held.Hold(folder, false))
        return u"the folder " + name + u" cannot be made (" + ErrnoText(errno) + u")";
    struct stat status;
    if (::fstatat(held.Folder(), held.Name().c_str(), &status, 0) == 0 && S_ISDIR(status.st_mode))
        return {};
    CString moved;
    if (::fstatat(held.Folder(), held.Name().c_str(), &status, AT_SYMLINK_NOFOLLOW) == 0) {
        const std::filesystem::path aside = MoveAside(held);
        if (aside.empty())
            return name + u" is no folder but must be one for the program's own files, and it could not be moved "
                          u"aside (" + ErrnoText(errno) + u"): move it away by hand and start the program again";
        moved = name + u" was no folder but must be one for the program's own files: what stood there was moved "
                       u"aside to " + ToDevicePath(aside);
    }
    if (::mkdirat(held.Folder(), held.Name().c_str(), 0777) != 0 && errno != EEXIST)
        return (moved.IsEmpty() ? CString() : moved + u"; ") + u"the folder " + name + u" cannot be made (" +
               ErrnoText(errno) + u")";
    return moved;
}

}  // namespace

void SetOpenDatabaseFilesSource(OpenDatabaseFilesSource source)
{
    g_databaseFiles.store(source);
}

// differs: protected-files
CString RefusalText(TargetRefusal refusal)
{
    switch (refusal) {
    case TargetRefusal::SettingsFile:
        return u"The target is the program's settings file.";
    case TargetRefusal::OpenDatabase:
        return u"The target is a database in use.";
    case TargetRefusal::LibraryFolder:
        return u"The target is in a folder the program loads libraries from.";
    case TargetRefusal::TrustFile:
        return u"The target is a file the program trusts certificates or keys from.";
    case TargetRefusal::Program:
        return u"The target is a program the program starts.";
    case TargetRefusal::OwnRecords:
        return u"The target is in a folder the program keeps its own records in.";
    case TargetRefusal::None:
        break;
    }
    return CString();
}

uint32_t RefusalError(TargetRefusal refusal)
{
    return refusal == TargetRefusal::OpenDatabase ? kErrorSharingViolation : kErrorAccessDenied;
}

// differs: protected-files
void ProtectFile(const std::filesystem::path& hostFile, TargetRefusal refusal, FileOwner owner)
{
    if (hostFile.empty() || refusal == TargetRefusal::None)
        return;
    const std::filesystem::path path = hostFile.lexically_normal();
    std::lock_guard<std::mutex> lock(g_registeredLock);
    if (g_registeredPaths.insert(path.string()).second) {
        g_registered.push_back({path, refusal, owner});
        g_registeredGeneration.fetch_add(1);
    }
}

std::vector<std::filesystem::path> ProtectedFiles()
{
    std::vector<std::filesystem::path> files;
    for (const RegisteredFile& file : RegisteredFiles())
        if (!file.folder)
            files.push_back(file.path);
    return files;
}

void ProtectFolder(const std::filesystem::path& hostFolder, TargetRefusal refusal)
{
    if (hostFolder.empty() || refusal == TargetRefusal::None)
        return;
    const std::filesystem::path path = hostFolder.lexically_normal();
    std::lock_guard<std::mutex> lock(g_registeredLock);
    if (g_registeredPaths.insert(path.string() + "/").second) {
        g_registered.push_back({path, refusal, FileOwner::None, true});
        g_registeredGeneration.fetch_add(1);
    }
}

void ProtectProgram(const CString& deviceProgram)
{
    CString program = deviceProgram;
    program.Trim();
    // A bare name starts a host program, never a file of the device: nothing to keep.
    if (program.IsEmpty() || program.FindOneOf(u"\\/") < 0)
        return;
    ProtectFile(ResolvePath(program), TargetRefusal::Program);
    // "x.exe" also starts the host program "x" beside it.
    if (program.GetLength() > 4 && program.Right(4).CompareNoCase(u".exe") == 0)
        ProtectFile(ResolvePath(program.Left(program.GetLength() - 4)), TargetRefusal::Program);
}

CString DefaultNavigationProgram()
{
    CString folder;
    if (!GetProgramFilesFolder(folder))
        return u"\\Program Files\\SatNav\\SatNav.exe";
    return folder + (folder.Right(1) == u"\\" ? u"" : u"\\") + u"SatNav\\SatNav.exe";
}

std::vector<CString> ProtectStartUpFiles(const CString& workingFolder)
{
    // The registry is its writer's alone whether it exists yet or not: a file another
    // writer made there would decide what the registry's file classes run.
    ProtectFile(ResolvePath(kRegistryFile), TargetRefusal::SettingsFile, FileOwner::Registry);
    // A look at the device settings registers them and every trust file they name.
    GetDeviceSetting(u"Device", u"ProjectLibraries");
    for (const char16_t* name : {kCameraProgramName, kRemoteControllerProgramName, kConfiguratorProgramName})
        ProtectProgram(workingFolder + u"\\" + name);
    ProtectProgram(DefaultNavigationProgram());
    // A program the settings or the registry name by a device path.
    ProtectProgram(GetDeviceSetting(u"Shell", u"MailProgram"));
    for (const CString& program : AssociatedPrograms())
        ProtectProgram(program);
    // The dial-up tool is a host path (or a name on the host's PATH): kept when it is a
    // file the device's writers could reach.
    if (const CString tool = GetDeviceSetting(u"DialUp", u"Tool").Trim(); tool.Find(u'/') >= 0)
        ProtectFile(std::filesystem::path(tool.ToUtf8()), TargetRefusal::Program);
    // The records of parts the whole-file writer could not mark: a record another writer
    // made would name a file for the sweep to remove.
    ProtectFolder(WholeFilePartRecords(), TargetRefusal::OwnRecords);
    // Every folder on the way to what is kept is there from now on, so that nothing else
    // stands in its place before its files are first written or looked for.
    std::vector<CString> told;
    std::vector<std::filesystem::path> missing;  // not made: nothing is made below them
    for (const std::filesystem::path& folder : OutsideTargetGuard(false).FoldersOnTheWay()) {
        if (std::any_of(missing.begin(), missing.end(), [&](const std::filesystem::path& above) {
                return std::mismatch(above.begin(), above.end(), folder.begin(), folder.end()).first == above.end();
            }))
            continue;
        const CString line = MakeFolderOnTheWay(folder);
        struct stat status;
        if (::stat(folder.c_str(), &status) != 0 || !S_ISDIR(status.st_mode))
            missing.push_back(folder);
        if (!line.IsEmpty()) {
            WriteDiagnostic("qclient: " + line.ToUtf8() + "\n");
            told.push_back(line);
        }
    }
    return told;
}

bool IsExecutableFile(const std::filesystem::path& hostFile)
{
    struct stat status;
    return ::stat(hostFile.c_str(), &status) == 0 && S_ISREG(status.st_mode) &&
           (status.st_mode & (S_IXUSR | S_IXGRP | S_IXOTH)) != 0;
}

OwnWriter::OwnWriter(FileOwner owner, const CString& deviceFile)
    : m_owner(owner), m_hostFile(ResolvePath(deviceFile)), m_previous(t_ownWriter)
{
    t_ownWriter = this;
}

OwnWriter::~OwnWriter()
{
    t_ownWriter = m_previous;
}

TargetRefusal RefuseProtectedTarget(const std::filesystem::path& hostTarget)
{
    const TargetRefusal refusal = OutsideTargetGuard().Check(hostTarget);
    if (refusal != TargetRefusal::None)
        SetLastError(RefusalError(refusal));
    return refusal;
}

TargetRefusal RefuseProtectedTree(const std::filesystem::path& hostFolder)
{
    const TargetRefusal refusal = OutsideTargetGuard().CheckTree(hostFolder);
    if (refusal != TargetRefusal::None)
        SetLastError(RefusalError(refusal));
    return refusal;
}

bool ProjectLibrariesAllowed()
{
    return GetDeviceSetting(u"Device", u"ProjectLibraries").Trim() == u"1";
}

OutsideTargetGuard::Identity OutsideTargetGuard::Identify(const std::filesystem::path& path, TargetRefusal refusal,
                                                          FileOwner owner)
{
    Identity identity;
    identity.path = path;
    identity.refusal = refusal;
    identity.owner = owner;
    struct stat status;
    if (::stat(path.c_str(), &status) == 0) {
        identity.exists = true;
        identity.device = status.st_dev;
        identity.inode = status.st_ino;
    }
    // A protected name that is a link to nothing yet is known by the name at its end: what
    // a writer would make there is what the program reads.
    identity.named = identity.exists ? path : LinkEnd(path);
    if (::stat(identity.named.parent_path().c_str(), &status) == 0) {
        identity.folderExists = true;
        identity.folderDevice = status.st_dev;
        identity.folderInode = status.st_ino;
    }
    identity.lowerName = LowerName(identity.named.filename().string());
    return identity;
}

bool OutsideTargetGuard::Names(const Identity& identity, const std::filesystem::path& path)
{
    struct stat status;
    if (identity.exists && ::stat(path.c_str(), &status) == 0)
        return identity.device == status.st_dev && identity.inode == status.st_ino;
    // One of them is not there (the known one when it was identified, whatever stands
    // there since): one name (case ignored) in one folder names both, each at the end of
    // its links.
    const std::filesystem::path named = LinkEnd(path);
    if (LowerName(named.filename().string()) != identity.lowerName)
        return false;
    const std::filesystem::path folder = named.parent_path();
    const bool folderExists = ::stat(folder.c_str(), &status) == 0;
    if (folderExists && identity.folderExists)
        return identity.folderDevice == status.st_dev && identity.folderInode == status.st_ino;
    return SameFolderName(folder, identity.named.parent_path());
}

OutsideTargetGuard::OutsideTargetGuard(bool withDatabases) : m_withDatabases(withDatabases)
{
    Take();
}

void OutsideTargetGuard::Refresh() const
{
    // A file registered since the guard was taken (a trust file a request read while an
    // archive was unpacked) is kept from the next file on.
    if (g_registeredGeneration.load() != m_generation)
        Take();
}

void OutsideTargetGuard::Take() const
{
    m_generation = g_registeredGeneration.load();
    m_folderKnown = false;
    m_files.clear();
    m_folders.clear();
    m_ways.clear();
    // What the program itself opened: the files its readers registered, the files of its
    // open databases and the folders its library loader searches. The settings are read
    // first, so that the look at them registers them before the list is taken.
    std::vector<std::filesystem::path> folders = GetLibraryPath();
    const bool projectLibraries = ProjectLibrariesAllowed();
    for (const RegisteredFile& file : RegisteredFiles()) {
        if (file.folder)
            m_folders.push_back(Identify(file.path, file.refusal));
        else
            m_files.push_back(Identify(file.path, file.refusal, file.owner));
    }
    if (const OpenDatabaseFilesSource source = g_databaseFiles.load(); source && m_withDatabases)
        for (const std::filesystem::path& file : source())
            m_files.push_back(Identify(file, TargetRefusal::OpenDatabase));
    if (projectLibraries) {
        // The project brings its own vendor libraries there on purpose.
        const std::filesystem::path windows = ResolvePath(u"\\Windows");
        std::erase_if(folders, [&](const std::filesystem::path& folder) { return IsSameHostFile(folder, windows); });
    }
    for (const std::filesystem::path& folder : folders)
        m_folders.push_back(Identify(folder, TargetRefusal::LibraryFolder));
    // The folders on the way, below the device root: a file standing at one would keep the
    // protected file (or the library folder) from ever being made where it is looked for.
    const std::filesystem::path root = GetDeviceRoot().lexically_normal();
    std::set<std::string> seen;
    auto addWay = [&](std::filesystem::path folder, TargetRefusal refusal) {
        for (; !folder.empty(); folder = folder.parent_path()) {
            const std::filesystem::path relative = folder.lexically_relative(root);
            if (relative.empty() || relative == "." || *relative.begin() == "..")
                return;
            if (!seen.insert(folder.string()).second)
                return;
            m_ways.push_back(Identify(folder, refusal));
            if (folder.parent_path() == folder)
                return;
        }
    };
    for (const Identity& file : m_files)
        addWay(file.path.lexically_normal().parent_path(), file.refusal);
    for (const Identity& libraries : m_folders)
        addWay(libraries.path.lexically_normal(), libraries.refusal);
}

TargetRefusal OutsideTargetGuard::Check(const std::filesystem::path& hostTarget) const
{
    return CheckTarget(hostTarget, false);
}

TargetRefusal OutsideTargetGuard::CheckMissing(const std::filesystem::path& hostTarget) const
{
    return CheckTarget(hostTarget, false, true);
}

TargetRefusal OutsideTargetGuard::CheckNewFolder(const std::filesystem::path& hostTarget) const
{
    return CheckTarget(hostTarget, true);
}

namespace {

FileLook LookAt(const struct stat& status)
{
    return FileLook{true, S_ISDIR(status.st_mode), status.st_dev, status.st_ino};
}

}  // namespace

TargetRefusal OutsideTargetGuard::CheckTarget(const std::filesystem::path& hostTarget, bool folder, bool missing,
                                              bool linkEnd) const
{
    Refresh();
    // A link is judged at its end too, present or absent: a write through it lands there
    // (a dangling link to "../Windows/qclient.ini" makes the device settings).
    struct stat status;
    if (!missing && !linkEnd && ::lstat(hostTarget.c_str(), &status) == 0 && S_ISLNK(status.st_mode)) {
        const std::filesystem::path end = LinkEnd(hostTarget);
        if (const TargetRefusal refusal = CheckTarget(end, folder, false, true); refusal != TargetRefusal::None)
            return refusal;
    }
    // One look at the target (none when the writer just found it missing) and at its
    // folder.
    FileLook target;
    if (!missing && ::stat(hostTarget.c_str(), &status) == 0) {
        target = LookAt(status);
        // A link that leads to a folder is no folder itself: removing, moving or replacing
        // it takes the folder away from its name as surely as removing the folder would.
        if (target.folder && ::lstat(hostTarget.c_str(), &status) == 0 && S_ISLNK(status.st_mode))
            target.folder = false;
    }
    const std::filesystem::path parent = hostTarget.parent_path();
    FileLook where;
    if (::stat(parent.c_str(), &status) == 0)
        where = LookAt(status);
    const TargetRefusal refusal = CheckNamed(parent, where, LowerName(hostTarget.filename().string()), target, folder);
    return refusal != TargetRefusal::None ? refusal : CheckLibraryFolder(parent, where);
}

TargetRefusal OutsideTargetGuard::CheckInFolder(const std::filesystem::path& hostFolder, const FileLook& folder,
                                                const std::string& lowerName, const FileLook& target) const
{
    Refresh();
    if (const TargetRefusal refusal = CheckNamed(hostFolder, folder, lowerName, target, false);
        refusal != TargetRefusal::None)
        return refusal;
    if (!m_folderKnown || m_folder.device != folder.device || m_folder.inode != folder.inode) {
        m_folderRefusal = CheckLibraryFolder(hostFolder, folder);
        m_folder = folder;
        m_folderKnown = true;
    }
    return m_folderRefusal;
}

TargetRefusal OutsideTargetGuard::CheckNamed(const std::filesystem::path& parent, const FileLook& where,
                                             const std::string& lowerName, const FileLook& target, bool newFolder) const
{
    // Whether the target, not there yet (or the other not there), takes the same name in
    // the same folder as the one known by the identity.
    auto sameName = [&](const Identity& known) {
        if (lowerName != known.lowerName)
            return false;
        return where.exists && known.folderExists
                   ? known.folderDevice == where.device && known.folderInode == where.inode
                   : SameFolderName(parent, known.named.parent_path());
    };
    // The owner rewriting its own file passes that file's guard only.
    auto ownersFile = [](const Identity& file) {
        const OwnWriter* writer = t_ownWriter;
        return writer != nullptr && file.owner != FileOwner::None && writer->Owner() == file.owner &&
               Names(file, writer->HostFile());
    };
    for (const Identity& file : m_files) {
        if (file.exists && target.exists) {
            if (file.device == target.device && file.inode == target.inode && !ownersFile(file))
                return file.refusal;
            continue;
        }
        // One of them not there (the protected file when the guard was taken, whatever
        // stands there now): its name in any letter case in its folder is the protected
        // file's place.
        if (sameName(file) && !ownersFile(file))
            return file.refusal;
    }
    // A folder standing on the way is what must stand there; anything else there, or of
    // its name in another spelling, is refused.
    if (!newFolder && !target.folder) {
        for (const Identity& way : m_ways) {
            if ((target.exists && way.exists && way.device == target.device && way.inode == target.inode) ||
                sameName(way))
                return way.refusal;
        }
    }
    return TargetRefusal::None;
}

TargetRefusal OutsideTargetGuard::CheckLibraryFolder(const std::filesystem::path& parent, const FileLook& where) const
{
    for (const Identity& libraries : m_folders) {
        if (where.exists && libraries.exists) {
            if (libraries.device == where.device && libraries.inode == where.inode)
                return libraries.refusal;
        } else if (Names(libraries, parent)) {
            return libraries.refusal;
        }
    }
    return TargetRefusal::None;
}

std::vector<std::filesystem::path> OutsideTargetGuard::FoldersOnTheWay() const
{
    Refresh();
    std::vector<std::filesystem::path> folders;
    for (const Identity& way : m_ways)
        folders.push_back(way.path.lexically_normal());
    // A folder's path is longer than the path of every folder above it.
    std::stable_sort(folders.begin(), folders.end(), [](const auto& one, const auto& other) {
        return one.native().size() < other.native().size();
    });
    return folders;
}

TargetRefusal OutsideTargetGuard::Check(const CString& deviceTarget) const
{
    return Check(ResolvePath(deviceTarget));
}

TargetRefusal OutsideTargetGuard::CheckTree(const std::filesystem::path& hostFolder) const
{
    struct stat status;
    return CheckTreeLook(::stat(hostFolder.c_str(), &status) == 0 ? LookAt(status) : FileLook{}, hostFolder);
}

TargetRefusal OutsideTargetGuard::CheckTreeLook(const FileLook& look, const std::filesystem::path& hostFolder) const
{
    Refresh();
    // The folder stands above a protected file when one of the file's folders is it: the
    // same folder on disk when it exists, else the same path with letter case ignored.
    struct stat status;
    const bool exists = look.exists;
    const uint64_t device = look.device;
    const uint64_t inode = look.inode;
    const std::string lowerFolder = LowerName(hostFolder.lexically_normal().string());
    auto above = [&](const std::filesystem::path& path) {
        for (std::filesystem::path folder = path; !folder.empty() && folder != folder.root_path();) {
            if (exists) {
                if (::stat(folder.c_str(), &status) == 0 && status.st_dev == device && status.st_ino == inode)
                    return true;
            } else if (LowerName(folder.lexically_normal().string()) == lowerFolder) {
                return true;
            }
            const std::filesystem::path parent = folder.parent_path();
            if (parent == folder)
                break;
            folder = parent;
        }
        return false;
    };
    for (const Identity& file : m_files)
        if (above(file.path))
            return file.refusal;
    for (const Identity& libraries : m_folders)
        if (above(libraries.path))
            return libraries.refusal;
    return TargetRefusal::None;
}

TargetRefusal OutsideTargetGuard::CheckHeld(const HeldName& held, bool newFolder) const
{
    Refresh();
    auto lookOf = [](const struct stat& status) { return S_ISLNK(status.st_mode) ? FileLook{} : LookAt(status); };
    const FileLook end = held.Exists() ? lookOf(held.Status()) : FileLook{};
    auto judge = [&](int folder, const std::filesystem::path& folderPath, const std::string& name, FileLook target) {
        struct stat status;
        const FileLook where = ::fstat(folder, &status) == 0 ? LookAt(status) : FileLook{};
        const TargetRefusal refusal = CheckNamed(folderPath, where, LowerName(name), target, newFolder);
        return refusal != TargetRefusal::None ? refusal : CheckLibraryFolder(folderPath, where);
    };
    // The end of the links, present or absent, and the link itself, which is no folder
    // even when it leads to one.
    if (const TargetRefusal refusal = judge(held.Folder(), held.FolderPath(), held.Name(), end);
        refusal != TargetRefusal::None || !held.ThroughLink())
        return refusal;
    FileLook link = end;
    link.folder = false;
    return judge(held.GivenFolder(), held.GivenFolderPath(), held.GivenName(), link);
}

TargetRefusal OutsideTargetGuard::CheckHeldTree(const HeldName& held) const
{
    // The folder standing at the given name, as a look through its own folder finds it.
    struct stat status;
    const bool exists = ::fstatat(held.GivenFolder(), held.GivenName().c_str(), &status, 0) == 0;
    return CheckTreeLook(exists ? LookAt(status) : FileLook{}, held.GivenPath());
}

TargetRefusal RefuseHeldTarget(const HeldName& held, bool newFolder)
{
    const TargetRefusal refusal = OutsideTargetGuard().CheckHeld(held, newFolder);
    if (refusal != TargetRefusal::None)
        SetLastError(RefusalError(refusal));
    return refusal;
}

TargetRefusal RefuseHeldName(const HeldName& held)
{
    if (!held.Exists() || !S_ISLNK(held.Status().st_mode))
        return RefuseHeldTarget(held);
    HeldName end;
    if (end.Follow(held))
        return RefuseHeldTarget(end);
    return RefuseProtectedTarget(held.Path());
}

bool HoldGuardedTarget(HeldName& held, const std::filesystem::path& hostTarget, const OutsideTargetGuard* guard,
                       bool newFolder)
{
    if (!held.Hold(hostTarget, true)) {
        const uint32_t error = GetLastError();
        const int number = errno;
        const OutsideTargetGuard own;
        const OutsideTargetGuard& judge = guard != nullptr ? *guard : own;
        if (const TargetRefusal refusal = newFolder ? judge.CheckNewFolder(hostTarget) : judge.Check(hostTarget);
            refusal != TargetRefusal::None) {
            SetLastError(RefusalError(refusal));
        } else {
            SetLastError(error);
            errno = number;
        }
        return false;
    }
    const TargetRefusal refusal = guard != nullptr ? guard->CheckHeld(held, newFolder) : RefuseHeldTarget(held, newFolder);
    if (refusal != TargetRefusal::None) {
        SetLastError(RefusalError(refusal));
        return false;
    }
    return true;
}

TargetRefusal RefuseHeldTree(const HeldName& held)
{
    const TargetRefusal refusal = OutsideTargetGuard().CheckHeldTree(held);
    if (refusal != TargetRefusal::None)
        SetLastError(RefusalError(refusal));
    return refusal;
}

CString OutsideTargetReason(const CString& deviceTarget)
{
    const std::filesystem::path target = ResolvePath(deviceTarget);
    if (const TargetRefusal refusal = OutsideTargetGuard().Check(target); refusal != TargetRefusal::None)
        return RefusalText(refusal);
    // What comes from outside never takes a program's place, listed or not.
    return IsExecutableFile(target) ? CString(kProgramTargetText) : CString();
}

namespace {

// A program at the target is refused to a file from outside, as a protected file is. On
// a file system that shows every file as executable (a vfat mount without a file mask)
// this refuses every existing file.
// differs: no-programs-from-outside
bool RefuseProgramTarget(const std::filesystem::path& hostTarget)
{
    if (!IsExecutableFile(hostTarget))
        return false;
    SetLastError(kErrorAccessDenied);
    return true;
}

}  // namespace

// differs: no-programs-from-outside
bool DropExecutableBits(const std::filesystem::path& hostFile)
{
    // The bits of the file looked at are the ones changed: the file in its folder held open.
    HeldName held;
    if (!held.Hold(hostFile, false))
        return true;
    const struct stat& status = held.Status();
    if (!held.Exists() || !S_ISREG(status.st_mode) || (status.st_mode & (S_IXUSR | S_IXGRP | S_IXOTH)) == 0)
        return true;
    return SetHeldFileMode(held, [](unsigned mode) { return mode & 07666; });
}

std::FILE* OpenOutsideFile(const CString& deviceTarget, const CString& mode)
{
    const std::filesystem::path target = ResolvePath(deviceTarget);
    if (RefuseProtectedTarget(target) != TargetRefusal::None || RefuseProgramTarget(target))
        return nullptr;
    return OpenFile(deviceTarget, mode);
}

bool MoveOutsideFile(const CString& from, const CString& deviceTarget, bool replaceExisting)
{
    const std::filesystem::path target = ResolvePath(deviceTarget);
    return !RefuseProgramTarget(target) && MoveFile(from, deviceTarget, replaceExisting, true);
}

bool CopyOutsideFile(const CString& from, const CString& deviceTarget, bool failIfExists)
{
    const std::filesystem::path target = ResolvePath(deviceTarget);
    return !RefuseProgramTarget(target) && CopyFile(from, deviceTarget, failIfExists, true);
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
    // A link is not followed here: what it names may be anything. The whole-file writer
    // looks at the target once and checks it against the guard.
    m_file.PlainFilesOnly();
    return m_file.Create(hostTarget, guard);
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

OutsideFolder::~OutsideFolder()
{
    Close();
}

void OutsideFolder::Close()
{
    FlushHeld();
    EndFlushers();
    if (m_descriptor >= 0)
        ::close(m_descriptor);
    m_descriptor = -1;
}

bool OutsideFolder::Open(const CString& deviceFolder)
{
    Close();
    m_host = ResolvePath(deviceFolder);
    m_names.clear();
    m_flushError = 0;
    m_guard = OutsideTargetGuard();
    m_descriptor = ::open(m_host.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    struct stat status;
    if (m_descriptor < 0 || ::fstat(m_descriptor, &status) != 0) {
        SetLastErrorFromErrno();
        Close();
        return false;
    }
    m_look = LookAt(status);
    // The names are read through a descriptor of their own: the folder's stays for the
    // files.
    const int listing = ::openat(m_descriptor, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    DIR* dir = listing >= 0 ? ::fdopendir(listing) : nullptr;
    if (dir == nullptr) {
        SetLastErrorFromErrno();
        if (listing >= 0)
            ::close(listing);
        Close();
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

std::string OutsideFolder::FindName(const std::string& given, const std::string& lower) const
{
    const auto found = m_names.find(lower);
    if (found == m_names.end() || found->second == given)
        return given;
    // The exact spelling wins when it exists beside others of the same letters.
    struct stat status;
    if (m_descriptor >= 0 && ::fstatat(m_descriptor, given.c_str(), &status, AT_SYMLINK_NOFOLLOW) == 0)
        return given;
    return found->second;
}

std::filesystem::path OutsideFolder::HostPath(const CString& name) const
{
    const std::optional<std::string> bytes = HostBytes(name);
    if (!bytes)
        return ResolvePath(CString(u'\0'));  // the refused path: no call takes it
    return m_host / FindName(*bytes, LowerName(*bytes));
}

void OutsideFolder::Added(const std::filesystem::path& hostPath)
{
    const std::string name = hostPath.filename().string();
    m_names.emplace(LowerName(name), name);
}

bool OutsideFolder::StartFile(OutsideFile& file, const CString& name)
{
    file.Abandon();
    const std::optional<std::string> bytes = HostBytes(name);
    const std::string given = bytes.value_or(std::string());
    // A name is one name of the folder, as the host holds it: no folder part, nothing that
    // leaves it.
    if (m_descriptor < 0 || !bytes || given.empty() || given == "." || given == ".." ||
        given.find('/') != std::string::npos) {
        SetLastError(m_descriptor < 0 ? kErrorPathNotFound : kErrorInvalidName);
        return false;
    }
    std::string key = LowerName(given);
    std::string spelled = FindName(given, key);
    // One look at what stands at the name, relative to the folder held open.
    struct stat status;
    const bool exists = ::fstatat(m_descriptor, spelled.c_str(), &status, AT_SYMLINK_NOFOLLOW) == 0;
    if (const TargetRefusal refusal = m_guard.CheckInFolder(m_host, m_look, key, exists ? LookAt(status) : FileLook{});
        refusal != TargetRefusal::None) {
        SetLastError(RefusalError(refusal));
        return false;
    }
    if (!file.m_file.CreateIn(m_descriptor, m_host, spelled, exists ? &status : nullptr))
        return false;
    file.m_name = std::move(spelled);
    file.m_key = std::move(key);
    return true;
}

namespace {
size_t MostHeldFiles();
}  // namespace

bool OutsideFolder::CommitFile(OutsideFile& file)
{
    // A descriptor of its own keeps the file for its flush once it is in place; without
    // one (no descriptor to be had, or none to spare) the file is flushed before it takes
    // its name.
    if (!m_budgetKnown) {
        m_mostHeld = MostHeldFiles();
        m_budgetKnown = true;
    }
    std::FILE* stream = file.m_file.Stream();
    const int kept = stream != nullptr && m_mostHeld > 0 ? ::fcntl(::fileno(stream), F_DUPFD_CLOEXEC, 0) : -1;
    if (!file.m_file.Commit(kept < 0)) {
        if (kept >= 0)
            ::close(kept);
        return false;
    }
    m_names.emplace(std::move(file.m_key), std::move(file.m_name));
    if (kept >= 0)
        HoldForFlush(kept);
    return true;
}

namespace {

// The flushers of one folder. A flush of a file waits for the disk's own cache to be
// written out, and the flushes that wait at the same time share one such write: the
// more run at once, the fewer the disk does. They mostly wait, so they are many.
constexpr size_t kFlusherThreads = 32;
// Files kept for their flush before the flushers start: fewer are flushed on the
// writing thread alone.
constexpr size_t kFilesBeforeFlushers = 8;
// The files kept for their flush: at most this many, and at most a quarter of the
// descriptors the process may still open, whatever its limit: under a small limit none
// is kept (each file is flushed as it is put in place), so that the writer, the archive
// and the rest of the process always find descriptors.
constexpr size_t kMostHeldFiles = 4096;

// The descriptors the process holds open now; the limit itself when they cannot be
// counted, so that nothing is taken for granted.
size_t OpenDescriptors(size_t limit)
{
    DIR* folder = ::opendir("/proc/self/fd");
    if (folder == nullptr)
        return limit;
    size_t count = 0;
    while (const dirent* entry = ::readdir(folder))
        count += entry->d_name[0] != '.' ? 1 : 0;
    ::closedir(folder);
    return count > 0 ? count - 1 : 0;  // the listing's own descriptor aside
}

size_t MostHeldFiles()
{
    struct rlimit limit;
    if (::getrlimit(RLIMIT_NOFILE, &limit) != 0)
        return 0;
    const size_t most = limit.rlim_cur == RLIM_INFINITY ? SIZE_MAX : static_cast<size_t>(limit.rlim_cur);
    const size_t open = OpenDescriptors(std::min(most, size_t{1} << 20));
    return most <= open ? 0 : std::min((most - open) / 4, kMostHeldFiles);
}

// What a pass does to each kept descriptor.
enum FlushPass { kStartWriting = 1, kFlushAndClose = 2 };

}  // namespace

void OutsideFolder::HoldForFlush(int descriptor)
{
    m_held.push_back(descriptor);
    if (m_held.size() >= m_mostHeld)
        FlushHeld();
}

void OutsideFolder::FlushHeld()
{
    if (m_held.empty())
        return;
    if (m_flushers.empty() && m_held.size() >= kFilesBeforeFlushers) {
        // A flusher takes part from the next pass on: none runs while they start.
        const uint64_t passes = m_passes;
        try {
            for (size_t i = 0; i < kFlusherThreads; ++i)
                m_flushers.emplace_back([this, passes](std::stop_token stop) { Flusher(stop, passes); });
        } catch (const std::system_error&) {
            // As many as could be had; with none, this thread flushes alone.
        }
    }
    // All the files' bytes go to the disk first, so that no flush waits for another's;
    // then each file and its place in the folder are flushed.
    RunPass(kStartWriting);
    RunPass(kFlushAndClose);
    m_held.clear();
}

void OutsideFolder::RunPass(int pass)
{
    {
        std::lock_guard<std::mutex> lock(m_flushLock);
        m_pass = pass;
        m_nextHeld = 0;
        m_working = m_flushers.size();
        ++m_passes;
    }
    m_passWanted.notify_all();
    WorkPass(pass);
    std::unique_lock<std::mutex> lock(m_flushLock);
    m_passDone.wait(lock, [this] { return m_working == 0; });
}

void OutsideFolder::WorkPass(int pass)
{
    for (size_t i; (i = m_nextHeld.fetch_add(1)) < m_held.size();) {
        const int descriptor = m_held[i];
        if (pass == kStartWriting) {
            // Only a start: the flush that follows finds any failure.
            (void)::sync_file_range(descriptor, 0, 0, SYNC_FILE_RANGE_WRITE);
            continue;
        }
        const int error = ::fsync(descriptor) == 0 ? 0 : errno;
        ::close(descriptor);
        if (error != 0) {
            std::lock_guard<std::mutex> lock(m_flushLock);
            if (m_flushError == 0)
                m_flushError = error;
        }
    }
}

void OutsideFolder::Flusher(std::stop_token stop, uint64_t seen)
{
    std::unique_lock<std::mutex> lock(m_flushLock);
    while (m_passWanted.wait(lock, stop, [this, &seen] { return m_passes != seen; })) {
        seen = m_passes;
        const int pass = m_pass;
        lock.unlock();
        WorkPass(pass);
        lock.lock();
        if (--m_working == 0)
            m_passDone.notify_one();
    }
}

void OutsideFolder::EndFlushers()
{
    for (std::jthread& flusher : m_flushers)
        flusher.request_stop();
    for (std::jthread& flusher : m_flushers)
        flusher.join();
    m_flushers.clear();
}

bool OutsideFolder::Commit()
{
    FlushHeld();
    if (m_descriptor < 0) {
        SetLastError(kErrorPathNotFound);
        return false;
    }
    // Every file written is on storage; the folder's flush makes their names lasting.
    int error = std::exchange(m_flushError, 0);
    if (::fsync(m_descriptor) != 0 && error == 0)
        error = errno;
    if (error != 0) {
        errno = error;
        SetLastErrorFromErrno();
        return false;
    }
    return true;
}

}  // namespace platform
