// The device-path VFS. It stands between the page cipher's layer, which connections open
// and which keeps the names SQLite gives it, and the system's VFS: a name becomes a host
// path under the device root before anything is opened, and each file is opened, made and
// removed in its folder as it was held when the file was first opened. The folder of a
// database is held open (HeldName, walked from the root's own descriptor) from the open of
// its main file to its close; the system's VFS is given the name in that folder through the
// process's view of the descriptor ("/proc/self/fd/N/name"), and so are the rollback
// journal, the write-ahead log and the shared memory file SQLite names after it, and the
// folder SQLite flushes after making or removing one of them. A folder on the way swapped
// for a link meanwhile therefore takes nothing of a database elsewhere. What the held folder
// holds is what the guard judges: no file is opened for writing or deleted that the program
// protects for another writer, and an owner-only database is created 0600 there.
#include "runtime/DeviceFileVfs.h"

#include "platform/CString.h"
#include "platform/DevicePath.h"
#include "platform/FileSystem.h"
#include "platform/HostFiles.h"
#include "platform/OutsideFiles.h"
#include "platform/SameFile.h"

#include <sqlite3.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <memory>
#include <mutex>
#include <string>
#include <system_error>
#include <vector>

namespace {

constexpr char kVfsName[] = "qclient-device";
// The page cipher's layers are named after the VFS below them.
constexpr char kCipherPrefix[] = "multipleciphers-";
// The file control that has a main file removed when it closes, if its open made it.
constexpr int kRemoveWhenClosedControl = 0x51434446;

sqlite3_vfs* g_real = nullptr;  // the system's VFS
sqlite3_vfs g_vfs{};
std::string g_topName;  // the page cipher's layer over this one, which connections name

// Whether the host path, links followed as far as they exist, lies at or below the root.
bool UnderDeviceRoot(const std::filesystem::path& host)
{
    std::error_code error;
    const std::filesystem::path root = std::filesystem::weakly_canonical(platform::GetDeviceRoot(), error);
    if (error)
        return false;
    const std::filesystem::path file = std::filesystem::weakly_canonical(host, error);
    if (error)
        return false;
    auto part = file.begin();
    for (auto rootPart = root.begin(); rootPart != root.end(); ++rootPart, ++part) {
        if (rootPart->empty() && std::next(rootPart) == root.end())
            break;  // a root given with a trailing separator
        if (part == file.end() || *part != *rootPart)
            return false;
    }
    return true;
}

// The host paths of the databases registered as their owner's alone.
std::mutex g_ownerOnlyLock;
std::vector<std::filesystem::path> g_ownerOnly;

// Whether the host path names a registered database; under g_ownerOnlyLock.
bool KnownOwnerOnly(const std::filesystem::path& host)
{
    return std::any_of(g_ownerOnly.begin(), g_ownerOnly.end(),
                       [&](const std::filesystem::path& known) { return platform::IsSameHostFile(known, host); });
}

bool RegisteredOwnerOnly(const std::filesystem::path& host)
{
    std::lock_guard<std::mutex> hold(g_ownerOnlyLock);
    return KnownOwnerOnly(host);
}

// The folder of one file, held from the file's open to its close (a main file's also for
// its journal and log), and the names the system's VFS is given in it: the file's, and for
// a main file the journal's and the log's, in the layout SQLite gives a main file's name.
struct HeldFolder {
    platform::HeldName held;  // the file's name in its folder, no link at it followed
    sqlite3_filename names = nullptr;
    // The pager's own names of the journal and the log (SQLite hands these very pointers
    // back when it opens, looks at or removes them) and what they add to the file's name.
    const char* ownJournal = nullptr;
    const char* ownLog = nullptr;
    std::string journalSuffix = "-journal";
    std::string logSuffix = "-wal";
    int users = 0;  // files open through it, under g_heldLock
    bool open = false;  // a main file open now, whose journal and log are looked for here
    bool made = false;  // the main file was made by its open
    bool removeWhenClosed = false;

    HeldFolder() = default;
    HeldFolder(const HeldFolder&) = delete;
    HeldFolder& operator=(const HeldFolder&) = delete;
    ~HeldFolder() { sqlite3_free_filename(names); }
};

// Every held folder, each while a file is open through it.
std::mutex g_heldLock;
std::vector<std::unique_ptr<HeldFolder>> g_held;

void Release(HeldFolder* folder)
{
    if (folder == nullptr)
        return;
    std::lock_guard<std::mutex> lock(g_heldLock);
    if (--folder->users == 0)
        std::erase_if(g_held, [folder](const std::unique_ptr<HeldFolder>& held) { return held.get() == folder; });
}

// What a name SQLite gives is in a held folder: the folder (one more user), the name the
// system's VFS is given and the file's own name in that folder.
struct Placed {
    HeldFolder* folder = nullptr;
    const char* given = nullptr;
    std::string name;
};

// The journal or log of an open main file, by the pager's own name of it.
Placed FindOwnName(const char* name)
{
    std::lock_guard<std::mutex> lock(g_heldLock);
    for (const std::unique_ptr<HeldFolder>& held : g_held) {
        HeldFolder* folder = held.get();
        if (!folder->open)
            continue;
        if (name == folder->ownJournal) {
            ++folder->users;
            return {folder, sqlite3_filename_journal(folder->names), folder->held.Name() + folder->journalSuffix};
        }
        if (name == folder->ownLog) {
            ++folder->users;
            return {folder, sqlite3_filename_wal(folder->names), folder->held.Name() + folder->logSuffix};
        }
    }
    return {};
}

// Holds the folder of a host path SQLite gives (a name from FullPathname, with what SQLite
// adds to it), no link at its last name followed as the system's VFS follows none: null
// when the folder cannot be walked to or lies outside the device root. A main file's name
// also gives the suffixes of its journal and log and its URI parameters.
HeldFolder* HoldFolder(const char* name, bool mainFile)
{
    auto folder = std::make_unique<HeldFolder>();
    if (!folder->held.Hold(std::filesystem::path(name), false) || !folder->held.FolderBelowRoot())
        return nullptr;
    const std::string inFolder = platform::DescriptorPath(folder->held.Folder(), folder->held.Name()).string();
    std::vector<std::string> parameters;
    if (mainFile) {
        const size_t length = std::strlen(name);
        const char* journal = sqlite3_filename_journal(name);
        const char* log = sqlite3_filename_wal(name);
        if (journal != nullptr && std::strncmp(journal, name, length) == 0)
            folder->journalSuffix = journal + length;
        if (log != nullptr && std::strncmp(log, name, length) == 0)
            folder->logSuffix = log + length;
        for (int n = 0;; ++n) {
            const char* key = sqlite3_uri_key(name, n);
            if (key == nullptr)
                break;
            const char* value = sqlite3_uri_parameter(name, key);
            parameters.emplace_back(key);
            parameters.emplace_back(value != nullptr ? value : "");
        }
    }
    std::vector<const char*> texts;
    for (const std::string& text : parameters)
        texts.push_back(text.c_str());
    folder->names = sqlite3_create_filename(inFolder.c_str(), (inFolder + folder->journalSuffix).c_str(),
                                            (inFolder + folder->logSuffix).c_str(),
                                            static_cast<int>(parameters.size() / 2), texts.data());
    if (folder->names == nullptr)
        return nullptr;
    folder->users = 1;
    std::lock_guard<std::mutex> lock(g_heldLock);
    g_held.push_back(std::move(folder));
    return g_held.back().get();
}

// The name as SQLite gives it, placed in a held folder: a main file's journal or log in its
// main file's folder, anything else in its own folder held now.
Placed Place(const char* name, bool mainFile)
{
    if (!mainFile) {
        Placed own = FindOwnName(name);
        if (own.folder != nullptr)
            return own;
    }
    HeldFolder* folder = HoldFolder(name, mainFile);
    if (folder == nullptr)
        return {};
    return {folder, folder->names, folder->held.Name()};
}

// The placed name as it stands in its held folder now (no link followed).
bool HoldPlaced(const Placed& placed, platform::HeldName& file)
{
    return file.HoldIn(placed.folder->held.Folder(), placed.folder->held.FolderPath(), placed.name);
}

// Whether the platform's guard refuses the file standing at the held name to SQLite: a
// protected file that is no database of the process (those are SQLite's own to write,
// journals included).
bool Refused(const platform::HeldName& file)
{
    return platform::OutsideTargetGuard(false).CheckHeld(file) != platform::TargetRefusal::None;
}

// A file of SQLite's opened through this VFS: the system's file follows it.
struct ShimFile {
    sqlite3_file base;
    HeldFolder* folder;
    bool mainFile;

    sqlite3_file* Real() { return reinterpret_cast<sqlite3_file*>(this + 1); }
};

ShimFile* Shim(sqlite3_file* file)
{
    return reinterpret_cast<ShimFile*>(file);
}

sqlite3_file* Real(sqlite3_file* file)
{
    return Shim(file)->Real();
}

int Close(sqlite3_file* file)
{
    ShimFile* shim = Shim(file);
    const int closed = shim->Real()->pMethods->xClose(shim->Real());
    HeldFolder* folder = shim->folder;
    shim->folder = nullptr;
    if (folder != nullptr && shim->mainFile) {
        {
            std::lock_guard<std::mutex> lock(g_heldLock);
            folder->open = false;
        }
        // A copy that failed takes away the file its open made, from the folder it made it
        // in, unless the guard refuses what stands there now.
        if (folder->removeWhenClosed && folder->made) {
            platform::HeldName now;
            if (now.HoldIn(folder->held.Folder(), folder->held.FolderPath(), folder->held.Name()) && now.Exists() &&
                !Refused(now))
                (void)g_real->xDelete(g_real, folder->names, 0);
        }
    }
    Release(folder);
    return closed;
}

int Read(sqlite3_file* file, void* buffer, int amount, sqlite3_int64 offset)
{
    return Real(file)->pMethods->xRead(Real(file), buffer, amount, offset);
}
int Write(sqlite3_file* file, const void* buffer, int amount, sqlite3_int64 offset)
{
    return Real(file)->pMethods->xWrite(Real(file), buffer, amount, offset);
}
int Truncate(sqlite3_file* file, sqlite3_int64 size)
{
    return Real(file)->pMethods->xTruncate(Real(file), size);
}
int Sync(sqlite3_file* file, int flags)
{
    return Real(file)->pMethods->xSync(Real(file), flags);
}
int FileSize(sqlite3_file* file, sqlite3_int64* size)
{
    return Real(file)->pMethods->xFileSize(Real(file), size);
}
int Lock(sqlite3_file* file, int level)
{
    return Real(file)->pMethods->xLock(Real(file), level);
}
int Unlock(sqlite3_file* file, int level)
{
    return Real(file)->pMethods->xUnlock(Real(file), level);
}
int CheckReservedLock(sqlite3_file* file, int* reserved)
{
    return Real(file)->pMethods->xCheckReservedLock(Real(file), reserved);
}
int FileControl(sqlite3_file* file, int operation, void* argument)
{
    ShimFile* shim = Shim(file);
    if (operation == kRemoveWhenClosedControl) {
        if (!shim->mainFile || shim->folder == nullptr)
            return SQLITE_NOTFOUND;
        shim->folder->removeWhenClosed = true;
        return SQLITE_OK;
    }
    return shim->Real()->pMethods->xFileControl(shim->Real(), operation, argument);
}
int SectorSize(sqlite3_file* file)
{
    return Real(file)->pMethods->xSectorSize(Real(file));
}
int DeviceCharacteristics(sqlite3_file* file)
{
    return Real(file)->pMethods->xDeviceCharacteristics(Real(file));
}
int ShmMap(sqlite3_file* file, int region, int size, int extend, void volatile** mapped)
{
    return Real(file)->pMethods->xShmMap(Real(file), region, size, extend, mapped);
}
int ShmLock(sqlite3_file* file, int offset, int count, int flags)
{
    return Real(file)->pMethods->xShmLock(Real(file), offset, count, flags);
}
void ShmBarrier(sqlite3_file* file)
{
    Real(file)->pMethods->xShmBarrier(Real(file));
}
int ShmUnmap(sqlite3_file* file, int remove)
{
    return Real(file)->pMethods->xShmUnmap(Real(file), remove);
}
int Fetch(sqlite3_file* file, sqlite3_int64 offset, int amount, void** page)
{
    return Real(file)->pMethods->xFetch(Real(file), offset, amount, page);
}
int Unfetch(sqlite3_file* file, sqlite3_int64 offset, void* page)
{
    return Real(file)->pMethods->xUnfetch(Real(file), offset, page);
}

// One set of methods for each version the system's files may have: SQLite calls only what
// the version it sees has.
constexpr sqlite3_io_methods MethodsOfVersion(int version)
{
    return {version,    Close,       Read,       Write,    Truncate,   Sync,     FileSize,
            Lock,       Unlock,      CheckReservedLock,    FileControl, SectorSize,
            DeviceCharacteristics,   ShmMap,     ShmLock,  ShmBarrier, ShmUnmap, Fetch,
            Unfetch};
}
const sqlite3_io_methods g_methods[] = {MethodsOfVersion(1), MethodsOfVersion(2), MethodsOfVersion(3)};

// differs: sql-memory-database
int Open(sqlite3_vfs*, sqlite3_filename name, sqlite3_file* file, int flags, int* outFlags)
{
    ShimFile* shim = Shim(file);
    shim->base.pMethods = nullptr;
    shim->folder = nullptr;
    shim->mainFile = (flags & SQLITE_OPEN_MAIN_DB) != 0;
    Placed placed;
    if (name != nullptr) {
        // The folder is held first; everything after is judged and done in it.
        placed = Place(name, shim->mainFile);
        if (placed.folder == nullptr)
            return SQLITE_CANTOPEN;
        platform::HeldName standing;
        // Every file opened for writing (main files, journals, write-ahead logs, their
        // temporary files that have a name) is looked at, the way the platform's guard
        // looks at a target. A database is a file: a pipe (which would block the open, or
        // every read, for ever), a socket or a device standing at its name is not opened.
        bool refused = !HoldPlaced(placed, standing) || platform::IsSpecialHeldFile(standing) ||
                       ((flags & SQLITE_OPEN_READWRITE) != 0 && Refused(standing));
        // SQLite's own VFS makes a database 0644 and its journals with the database's mode:
        // an owner-only database is made 0600 before SQLite opens it.
        if (!refused && shim->mainFile && (flags & SQLITE_OPEN_CREATE) != 0 && !standing.Exists() &&
            RegisteredOwnerOnly(std::filesystem::path(name)))
            refused = !platform::CreateOwnerOnlyFileIn(standing);
        if (refused) {
            Release(placed.folder);
            return SQLITE_CANTOPEN;
        }
        if (shim->mainFile)
            placed.folder->made = !standing.Exists();
    }
    const int opened = g_real->xOpen(g_real, placed.given, shim->Real(), flags, outFlags);
    if (shim->Real()->pMethods == nullptr) {
        Release(placed.folder);
        return opened != SQLITE_OK ? opened : SQLITE_CANTOPEN;
    }
    const int version = std::clamp(shim->Real()->pMethods->iVersion, 1, 3);
    shim->base.pMethods = &g_methods[version - 1];
    shim->folder = placed.folder;
    if (shim->mainFile && placed.folder != nullptr && opened == SQLITE_OK) {
        platform::HeldName standing;
        placed.folder->made = placed.folder->made && HoldPlaced(placed, standing) && standing.Exists();
        std::lock_guard<std::mutex> lock(g_heldLock);
        placed.folder->ownJournal = sqlite3_filename_journal(name);
        placed.folder->ownLog = sqlite3_filename_wal(name);
        placed.folder->open = true;
    }
    return opened;
}

int Delete(sqlite3_vfs*, const char* name, int syncDir)
{
    const Placed placed = Place(name, false);
    if (placed.folder == nullptr)
        return SQLITE_IOERR_DELETE_NOENT;
    platform::HeldName standing;
    const int deleted = !HoldPlaced(placed, standing) ? SQLITE_IOERR_DELETE
                        : !standing.Exists()         ? SQLITE_IOERR_DELETE_NOENT
                        : Refused(standing)          ? SQLITE_IOERR_DELETE
                                                     : g_real->xDelete(g_real, placed.given, syncDir);
    Release(placed.folder);
    return deleted;
}

int Access(sqlite3_vfs*, const char* name, int flags, int* result)
{
    // The journal and the log of an open database are looked for in its folder; any other
    // name where it stands now.
    const Placed own = FindOwnName(name);
    const int looked = g_real->xAccess(g_real, own.folder != nullptr ? own.given : name, flags, result);
    Release(own.folder);
    return looked;
}

// differs: sql-file-names-on-device
int FullPathname(sqlite3_vfs*, const char* name, int size, char* out)
{
    // A host path below the root is a name resolved already (the runtime's own attach of
    // a linked project); any other name is a device path.
    const std::filesystem::path given(name);
    const std::filesystem::path host = given.is_absolute() && UnderDeviceRoot(given)
                                           ? given.lexically_normal()
                                           : platform::ResolvePath(CString::FromUtf8(name));
    if (!UnderDeviceRoot(host))
        return SQLITE_CANTOPEN;
    const std::string text = host.string();
    if (static_cast<int>(text.size()) >= size)
        return SQLITE_CANTOPEN;
    std::memcpy(out, text.c_str(), text.size() + 1);
    return SQLITE_OK;
}

void* DlOpen(sqlite3_vfs*, const char* name) { return g_real->xDlOpen(g_real, name); }
void DlError(sqlite3_vfs*, int size, char* out) { g_real->xDlError(g_real, size, out); }
void (*DlSym(sqlite3_vfs*, void* library, const char* symbol))(void)
{
    return g_real->xDlSym(g_real, library, symbol);
}
void DlClose(sqlite3_vfs*, void* library) { g_real->xDlClose(g_real, library); }
int Randomness(sqlite3_vfs*, int size, char* out) { return g_real->xRandomness(g_real, size, out); }
int Sleep(sqlite3_vfs*, int microseconds) { return g_real->xSleep(g_real, microseconds); }
int CurrentTime(sqlite3_vfs*, double* now) { return g_real->xCurrentTime(g_real, now); }
int GetLastError(sqlite3_vfs*, int size, char* out)
{
    return g_real->xGetLastError != nullptr ? g_real->xGetLastError(g_real, size, out) : 0;
}
int CurrentTimeInt64(sqlite3_vfs*, sqlite3_int64* now) { return g_real->xCurrentTimeInt64(g_real, now); }
int SetSystemCall(sqlite3_vfs*, const char* name, sqlite3_syscall_ptr call)
{
    return g_real->xSetSystemCall(g_real, name, call);
}
sqlite3_syscall_ptr GetSystemCall(sqlite3_vfs*, const char* name) { return g_real->xGetSystemCall(g_real, name); }
const char* NextSystemCall(sqlite3_vfs*, const char* name) { return g_real->xNextSystemCall(g_real, name); }

}  // namespace

const char* DeviceFileVfsName()
{
    static std::once_flag made;
    std::call_once(made, [] {
        if (sqlite3_initialize() != SQLITE_OK)
            return;
        // The default VFS is the page cipher's layer over the system's: this one goes
        // between them, under a cipher layer of its own.
        sqlite3_vfs* real = sqlite3_vfs_find(nullptr);
        if (real == nullptr)
            return;
        constexpr size_t prefix = sizeof kCipherPrefix - 1;
        if (std::strncmp(real->zName, kCipherPrefix, prefix) == 0)
            real = sqlite3_vfs_find(real->zName + prefix);
        if (real == nullptr)
            return;
        g_vfs.iVersion = real->iVersion < 3 ? real->iVersion : 3;
        g_vfs.szOsFile = static_cast<int>(sizeof(ShimFile)) + real->szOsFile;
        g_vfs.mxPathname = real->mxPathname;
        g_vfs.zName = kVfsName;
        g_vfs.xOpen = Open;
        g_vfs.xDelete = Delete;
        g_vfs.xAccess = Access;
        g_vfs.xFullPathname = FullPathname;
        g_vfs.xDlOpen = DlOpen;
        g_vfs.xDlError = DlError;
        g_vfs.xDlSym = DlSym;
        g_vfs.xDlClose = DlClose;
        g_vfs.xRandomness = Randomness;
        g_vfs.xSleep = Sleep;
        g_vfs.xCurrentTime = CurrentTime;
        g_vfs.xGetLastError = GetLastError;
        if (g_vfs.iVersion >= 2)
            g_vfs.xCurrentTimeInt64 = CurrentTimeInt64;
        if (g_vfs.iVersion >= 3) {
            g_vfs.xSetSystemCall = SetSystemCall;
            g_vfs.xGetSystemCall = GetSystemCall;
            g_vfs.xNextSystemCall = NextSystemCall;
        }
        g_real = real;
        if (sqlite3_vfs_register(&g_vfs, 0) != SQLITE_OK || sqlite3mc_vfs_create(kVfsName, 0) != SQLITE_OK) {
            g_real = nullptr;
            return;
        }
        g_topName = std::string(kCipherPrefix) + kVfsName;
    });
    return g_real != nullptr ? g_topName.c_str() : nullptr;
}

void RemoveDatabaseFileWhenClosed(sqlite3* connection, const char* schema)
{
    (void)sqlite3_file_control(connection, schema, kRemoveWhenClosedControl, nullptr);
}

void KeepDatabaseOwnerOnly(const CString& devicePath)
{
    const std::filesystem::path host = platform::ResolvePath(devicePath);
    std::lock_guard<std::mutex> hold(g_ownerOnlyLock);
    if (!KnownOwnerOnly(host))
        g_ownerOnly.push_back(host);
}
