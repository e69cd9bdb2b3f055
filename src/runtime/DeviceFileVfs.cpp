// The device-path VFS: every method goes to SQLite's default VFS (the page cipher's, which
// wraps the system's) unchanged, except that a name becomes a host path under the device
// root before anything is opened, no file is opened for writing or deleted that the
// program protects for another writer, and an owner-only database is created 0600.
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
#include <mutex>
#include <string>
#include <system_error>
#include <vector>

namespace {

constexpr char kVfsName[] = "qclient-device";

sqlite3_vfs* g_real = nullptr;
sqlite3_vfs g_vfs{};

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

// Whether the platform's guard refuses the host file to SQLite: a protected file that is
// no database of the process (those are SQLite's own to write, journals included).
bool Refused(const char* name)
{
    return name != nullptr &&
           platform::OutsideTargetGuard(false).Check(std::filesystem::path(name)) != platform::TargetRefusal::None;
}

// differs: sql-memory-database
int Open(sqlite3_vfs*, sqlite3_filename name, sqlite3_file* file, int flags, int* outFlags)
{
    // Every file opened for writing (main files, journals, write-ahead logs, their
    // temporary files that have a name) is looked at, the way the platform's guard looks
    // at a target.
    if ((flags & SQLITE_OPEN_READWRITE) != 0 && Refused(name)) {
        file->pMethods = nullptr;
        return SQLITE_CANTOPEN;
    }
    // A database is a file: a pipe (which would block the open, or every read, for ever),
    // a socket or a device standing at its name is not opened.
    if (name != nullptr && platform::IsSpecialFile(std::filesystem::path(name))) {
        file->pMethods = nullptr;
        return SQLITE_CANTOPEN;
    }
    // SQLite's own VFS makes a database 0644 and its journals with the database's mode: an
    // owner-only database is made 0600 before SQLite opens it.
    if (name != nullptr && (flags & SQLITE_OPEN_MAIN_DB) != 0 && (flags & SQLITE_OPEN_CREATE) != 0 &&
        RegisteredOwnerOnly(std::filesystem::path(name)) && !platform::CreateOwnerOnlyFile(std::filesystem::path(name))) {
        file->pMethods = nullptr;
        return SQLITE_CANTOPEN;
    }
    return g_real->xOpen(g_real, name, file, flags, outFlags);
}

int Delete(sqlite3_vfs*, const char* name, int syncDir)
{
    if (Refused(name))
        return SQLITE_IOERR_DELETE;
    return g_real->xDelete(g_real, name, syncDir);
}

int Access(sqlite3_vfs*, const char* name, int flags, int* result)
{
    return g_real->xAccess(g_real, name, flags, result);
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
        sqlite3_vfs* real = sqlite3_vfs_find(nullptr);
        if (real == nullptr)
            return;
        g_real = real;
        g_vfs.iVersion = real->iVersion < 3 ? real->iVersion : 3;
        g_vfs.szOsFile = real->szOsFile;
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
        if (sqlite3_vfs_register(&g_vfs, 0) != SQLITE_OK)
            g_real = nullptr;
    });
    return g_real != nullptr ? kVfsName : nullptr;
}

void KeepDatabaseOwnerOnly(const CString& devicePath)
{
    const std::filesystem::path host = platform::ResolvePath(devicePath);
    std::lock_guard<std::mutex> hold(g_ownerOnlyLock);
    if (!KnownOwnerOnly(host))
        g_ownerOnly.push_back(host);
}
