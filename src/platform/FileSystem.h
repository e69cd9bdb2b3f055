// File and folder operations on device paths (see DevicePath.h for how a device path
// names a host file). Every operation sets the thread's last error when it fails, with
// the device system's codes (file not found 2, path not found 3, access denied 5, file
// exists 80, already exists 183, directory not empty 145, no more files 18 ...).
#pragma once

#include "platform/CString.h"
#include "platform/LastError.h"

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

namespace platform {

class HeldName;

// File attribute bits as the device reports them.
constexpr uint32_t kFileAttributeReadOnly = 0x01;
constexpr uint32_t kFileAttributeHidden = 0x02;
constexpr uint32_t kFileAttributeDirectory = 0x10;
constexpr uint32_t kFileAttributeArchive = 0x20;
constexpr uint32_t kFileAttributeNormal = 0x80;
constexpr uint32_t kInvalidFileAttributes = 0xFFFFFFFF;

// What the device knows of one file or folder. Times are milliseconds since
// 1970-01-01 UTC.
struct FileInfo {
    CString name;  // the name as it is spelled on disk
    uint32_t attributes = 0;
    uint64_t size = 0;
    int64_t creationUtcMs = 0;
    int64_t lastAccessUtcMs = 0;
    int64_t lastWriteUtcMs = 0;
};

// Opens a C stream like the device's wide fopen: mode "r", "w", "a", with "+" and "b"
// ("t", "c", "n" and a ", ccs=..." tail are accepted and ignored). Null on failure. A file
// opened for reading alone is a regular file (OpenFileForReading: anything else is access
// denied 5); one opened for writing is the end of the name's links, judged by the guard,
// opened without following a link at its last name and without waiting for a pipe's reader.
FILE* OpenFile(const CString& path, const CString& mode);

bool GetFileInfo(const CString& path, FileInfo& info);
// The attribute bits, kInvalidFileAttributes when the path does not exist.
uint32_t GetFileAttributes(const CString& path);
// Sets or clears the read-only bit (the only one the host keeps), on the file at the end of
// the name's links below the device root (SetHostFileMode).
bool SetFileAttributes(const CString& path, uint32_t attributes);

bool DeleteFile(const CString& path);
// Fails with 183 when the folder exists and 3 when its parent does not.
bool CreateDirectory(const CString& path);
// Fails with 145 when the folder is not empty.
bool RemoveDirectory(const CString& path);
// Moves or renames a file or folder; fails with 183 when the target exists, unless
// replaceExisting is set (files only). A change of letter case alone renames. A target
// that is another name of the same file (a hard link) is that file already: with
// replaceExisting the source's name goes, else 183.
bool MoveFile(const CString& from, const CString& to, bool replaceExisting = false);
// Makes the target another name of the file (a hard link), replacing what stood there in
// one step; what stood there stays when it fails (the guard's refusal, a folder or a
// read-only file: 5; a file system without links: its error).
bool ReplaceWithLink(const CString& file, const CString& to);
// Copies a file; with failIfExists an existing target fails with 80. A copy that fails
// half-way leaves what stood at the target as it was and no part of the copy behind. The
// source is a regular file (a pipe, a socket, a device or a folder: access denied 5).
bool CopyFile(const CString& from, const CString& to, bool failIfExists);
// Files that hold secrets: RestrictToOwner lets only their owner read and write them (the
// file at the end of the name's links, below the device root: a link out of the root or to
// a device is refused, access denied 5); IsOwnerOnly tells whether a file is so (false when
// it is missing).
bool RestrictToOwner(const CString& path);
bool IsOwnerOnly(const CString& path);
// Makes the host file an empty file only its owner may read and write, so that a file
// that will hold secrets is never readable by others, not even before its first byte; a
// file that exists already is left as it is. The guard of OutsideFiles.h is asked first.
// False with the last error.
bool CreateOwnerOnlyFile(const std::filesystem::path& hostFile);
// The same for a name held in its folder (HeldName, no link at it followed) that its caller
// has judged already: made in that very folder.
bool CreateOwnerOnlyFileIn(const HeldName& held);
// True when the file (or folder) exists and this user may not both read and write it.
bool AccessDenied(const CString& path);

// DeleteFile, MoveFile (replacing what stands at the target) and CreateOwnerOnlyFile for
// names of the folder a name is held in (HeldName, its given name's folder): judged and
// changed in that very folder, whatever takes a folder's name on the way meanwhile, for a
// writer whose files all lie in one folder.
bool DeleteFileIn(const HeldName& folder, const std::string& name);
bool MoveFileIn(const HeldName& folder, const std::string& from, const std::string& to);
bool CreateOwnerOnlyFileIn(const HeldName& folder, const std::string& name);

// The device's temporary folder "\Temp\" (with its final "\"), created when missing.
CString GetTempPath();

// Whether a name matches a search pattern of "*" and "?" (case ignored; "*.*" matches
// every name, also a name without a dot).
bool MatchesPattern(const CString& name, const CString& pattern);

// A file search over one folder: Start takes a path whose last name may hold "*" and
// "?" and lists the matching entries sorted by name (case ignored). Start fails with 2
// when nothing matches and 3 when the folder does not exist; Next fails with 18 when no
// entries are left. The list is taken at Start, so entries may be deleted meanwhile. A
// folder that could not be read to its end gives the entries read, then Next fails with
// the read's error instead of 18.
class FileSearch {
public:
    bool Start(const CString& pattern);
    bool Next();
    const FileInfo& Data() const { return m_entries.at(m_index); }

private:
    std::vector<FileInfo> m_entries;
    size_t m_index = 0;
    uint32_t m_endError = kErrorNoMoreFiles;
};

// Test hook: every search of the device folder (a path without a pattern) from now on
// ends with `error` after its entries, as a folder whose reading failed part-way; 0
// ends that.
void FailFolderReads(const CString& folder, uint32_t error);

}  // namespace platform
