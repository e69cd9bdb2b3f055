// Files named from outside: every file whose name or folder a peer, a server, an archive
// or a mail gives is written through here, and nowhere else. Such a file never takes the
// place (compared as the device compares names: letter case ignored, links followed) of a
// file of a database the process has open (main, attached, journals), of the device
// settings file, the registry or the remote controller's settings, or of anything in a
// folder the program loads libraries from. Files the project names itself go through
// FileSystem.h.
#pragma once

#include "platform/CString.h"
#include "platform/WholeFile.h"

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

namespace platform {

// The host files of the process's open databases (main and attached files and the
// journal, write-ahead log and shared memory files beside them). The runtime that opens
// databases installs it; without one no database is known.
using OpenDatabaseFilesSource = std::vector<std::filesystem::path> (*)();
void SetOpenDatabaseFilesSource(OpenDatabaseFilesSource source);

// The remote controller's settings file (its connection password), kept in the working
// folder: protected in the program folder and in the working folder the device has.
constexpr char16_t kRemoteControllerSettingsName[] = u"QRV_Remote_Controller.ini";

// Why a target is refused.
enum class TargetRefusal { None, SettingsFile, OpenDatabase, LibraryFolder };

// The text that names a refusal: "The target is the program's settings file.", "The target
// is a database in use.", "The target is in a folder the program loads libraries from.";
// empty for None.
CString RefusalText(TargetRefusal refusal);

// The protected files and folders as they stand when it is made: a writer of many files
// (an archive's entries) takes one and checks each file against it.
class OutsideTargetGuard {
public:
    OutsideTargetGuard();
    TargetRefusal Check(const std::filesystem::path& hostTarget) const;
    TargetRefusal Check(const CString& deviceTarget) const;

private:
    // What a protected file or folder is known by: the file itself when it exists (device
    // and inode, links followed), else its folder and its name in lower case.
    struct Identity {
        std::filesystem::path path;
        TargetRefusal refusal = TargetRefusal::None;
        bool exists = false;
        uint64_t device = 0;
        uint64_t inode = 0;
        bool folderExists = false;
        uint64_t folderDevice = 0;
        uint64_t folderInode = 0;
        std::string lowerName;
    };
    static Identity Identify(const std::filesystem::path& path, TargetRefusal refusal);
    // Whether the host path names the identified file, as IsSameHostFile (SameFile.h) has it.
    static bool Names(const Identity& identity, const std::filesystem::path& path);

    std::vector<Identity> m_files;    // the settings files and the databases' files
    std::vector<Identity> m_folders;  // the library folders
};

// Whether a file named from outside may be written at the device path: the refusal text,
// or empty when it may.
CString OutsideTargetReason(const CString& deviceTarget);

// Opens a file named from outside as OpenFile does; null with last error 5 (access
// denied) when the target is refused.
std::FILE* OpenOutsideFile(const CString& deviceTarget, const CString& mode);
// Moves or copies a file onto a target named from outside as MoveFile and CopyFile do;
// false with last error 5 when the target is refused (the source stays).
bool MoveOutsideFile(const CString& from, const CString& deviceTarget, bool replaceExisting);
bool CopyOutsideFile(const CString& from, const CString& deviceTarget, bool failIfExists);

// One file named from outside, written beside its target (through WholeFile) and put in
// its place only when complete: a file that fails leaves what stood there as it was and no
// partial file behind. A read-only file or a folder of that name is not replaced.
class OutsideFile {
public:
    OutsideFile() = default;
    ~OutsideFile();  // abandons a file not committed
    OutsideFile(const OutsideFile&) = delete;
    OutsideFile& operator=(const OutsideFile&) = delete;

    // False (last error 5 for a refused or unreplaceable target) when nothing could be
    // started.
    bool Create(const CString& deviceTarget);
    bool Create(const std::filesystem::path& hostTarget, const OutsideTargetGuard& guard);
    std::FILE* Stream() const { return m_file.Stream(); }
    // Closes the stream and puts the file in place; durable waits until its bytes reached
    // the disk first. False (the target unchanged) when any step failed.
    bool Commit(bool durable);
    void Abandon();

private:
    WholeFile m_file;
};

// A folder that many files named from outside are written into (an archive's entries):
// its names are read once, so that finding each file's name without regard to case costs
// the same for the first file and the hundred-thousandth.
class OutsideFolder {
public:
    // The folder must exist; false when it cannot be read.
    bool Open(const CString& deviceFolder);
    // The host path a name in the folder stands for: the spelling on disk of an existing
    // entry of that name (case ignored, the exact spelling first), else the name as given.
    std::filesystem::path HostPath(const CString& name) const;
    // Records a name written into the folder, so that a later name differing only in case
    // finds it.
    void Added(const std::filesystem::path& hostPath);
    const OutsideTargetGuard& Guard() const { return m_guard; }
    // Makes everything written into the folder lasting on storage at once.
    bool Commit() const;

private:
    std::filesystem::path m_host;
    std::map<std::string, std::string> m_names;  // lower-case name -> spelling on disk
    OutsideTargetGuard m_guard;
};

// Whether vendor libraries may also be loaded from the device's "\Windows" folder and by a
// device path, where outside files can land: "[Device] ProjectLibraries=1" of the device
// settings; off when missing.
bool ProjectLibrariesAllowed();

}  // namespace platform
