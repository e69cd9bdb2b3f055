// The files the program keeps from every other writer, and the way files named from outside
// are written. A file the program reads as its configuration or trust (the settings
// files, the registry, a CA file a setting names), a program it starts by a fixed or
// configured name, a library it loads, the files of a database the process has open (main,
// attached, journals) and anything in a folder the program loads libraries from are
// protected, and so is every folder on the way to them below the device root (no file may
// stand where one of those folders must be): the launcher registers what it will read or start before the first command
// (ProtectStartUpFiles), whoever reads or opens such a file registers it here, and every
// platform function that writes, creates, moves, copies, truncates or deletes a file asks
// the guard first (compared as the device compares names: letter case ignored, links
// followed). Only a file's own writer (IniFile for the settings files, the
// registry's writer, SQLite) changes it. Files named from outside are also put in place
// whole (OutsideFile, OutsideFolder): a new one is written unnamed in its target's folder
// and named once complete, one that replaces a plain file is written beside it and
// renamed over it; they never take the place of a program.
#pragma once

#include "platform/CString.h"
#include "platform/WholeFile.h"

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <mutex>
#include <string>
#include <thread>
#include <unordered_map>
#include <vector>

namespace platform {

class HeldName;

// The host files of the process's open databases (main and attached files and the
// journal, write-ahead log and shared memory files beside them). The runtime that opens
// databases installs it; without one no database is known.
using OpenDatabaseFilesSource = std::vector<std::filesystem::path> (*)();
void SetOpenDatabaseFilesSource(OpenDatabaseFilesSource source);

// The remote controller's settings file (its connection password), kept in the working
// folder.
constexpr char16_t kRemoteControllerSettingsName[] = u"QRV_Remote_Controller.ini";
// The programs the runtime starts from the working folder by a fixed name: the camera
// program (command 224), the remote controller (302) and the configurator (close code 9).
constexpr char16_t kCameraProgramName[] = u"CameraCapture.exe";
constexpr char16_t kRemoteControllerProgramName[] = u"QRV_Remote_Controller.exe";
constexpr char16_t kConfiguratorProgramName[] = u"ROzedor.exe";
// The navigation program command 350 starts when it names none: "SatNav\SatNav.exe" in the
// device's Program Files folder ("\Program Files" when the device names none).
CString DefaultNavigationProgram();

// Why a target is refused.
enum class TargetRefusal { None, SettingsFile, OpenDatabase, LibraryFolder, TrustFile, Program, OwnRecords };

// The text that names a refusal: "The target is the program's settings file.", "The target
// is a database in use.", "The target is in a folder the program loads libraries from.",
// "The target is a file the program trusts certificates or keys from.", "The target is a
// program the program starts.", "The target is in a folder the program keeps its own
// records in."; empty for None.
CString RefusalText(TargetRefusal refusal);
// The last error a refused write leaves: 32 (sharing violation) for a database in use, as
// the device refuses a file another holds open; 5 (access denied) for the others.
uint32_t RefusalError(TargetRefusal refusal);

// The writer that may change a protected file besides SQLite.
enum class FileOwner { None, IniFile, Registry };

// Registers a file the program reads as configuration or trust, or a library it loaded:
// from now on only its owner changes it. A file that does not exist yet is protected all
// the same (no other writer may make it). Registering a file again changes nothing.
void ProtectFile(const std::filesystem::path& hostFile, TargetRefusal refusal, FileOwner owner = FileOwner::None);
// The registered files, in the order they were first registered.
std::vector<std::filesystem::path> ProtectedFiles();
// Registers a folder whose every file is the program's own (the whole-file writer's
// records): no writer of the program makes, replaces or removes anything in it, nor moves
// or removes the folder. It need not exist yet.
void ProtectFolder(const std::filesystem::path& hostFolder, TargetRefusal refusal);

// Registers a program the runtime starts by its device path: the file itself and, for a
// name ending in ".exe", the file without it that the process layer also starts. A bare
// name (no folder) is a host program and registers nothing.
void ProtectProgram(const CString& deviceProgram);

// Makes the protected set whole before the first command of a project runs, from the
// names the program itself will read or start rather than from their first use: the
// registry (also while it does not exist, so that nobody else makes it), the device
// settings and every trust file they name, the programs of the working folder started by
// a fixed name, the navigation program 350 starts by default, the mail program, the dial-up
// tool and every program the registry's file classes start, and the folder of the
// whole-file writer's records. The settings files of the working folder are registered by
// their reader (IniFile) and the databases while they are open. Every folder below the
// device root on the way to what is protected then is made where it is missing, so that no
// file can stand in its place first (the guard refuses that afterwards). Anything else
// found standing where one of those folders must be (a file an older version let in) is
// moved aside under a name beside it ("Windows.moved-aside", then "-2", "-3" ...) and the
// folder made; each such move, and each folder that could not be made, is told on standard
// error. The lines told, for the caller.
std::vector<CString> ProtectStartUpFiles(const CString& workingFolder);

// Whether a regular file at the host path may be run as a program (any executable bit).
bool IsExecutableFile(const std::filesystem::path& hostFile);
// Takes the executable bits off a regular file a library wrote in place of the program's
// own writers (an archive libzip put where another file stood, taking that file's mode):
// false, with the last error, when the mode could not be changed.
bool DropExecutableBits(const std::filesystem::path& hostFile);

// While it lives, writes of the calling thread may change the one protected file it names
// when that file's owner is the one given: the owner's rewrite of its own file.
class OwnWriter {
public:
    OwnWriter(FileOwner owner, const CString& deviceFile);
    ~OwnWriter();
    OwnWriter(const OwnWriter&) = delete;
    OwnWriter& operator=(const OwnWriter&) = delete;

    FileOwner Owner() const { return m_owner; }
    const std::filesystem::path& HostFile() const { return m_hostFile; }

private:
    FileOwner m_owner;
    std::filesystem::path m_hostFile;
    const OwnWriter* m_previous;
};

// The guard every writing platform function asks: whether writing, creating, replacing or
// removing the host file is refused (the calling thread's OwnWriter counted), with the
// refusal's last error set when it is.
TargetRefusal RefuseProtectedTarget(const std::filesystem::path& hostTarget);
// The same for a folder that is moved or removed, or a folder path a folder is moved to:
// refused when it holds, or would hold, a protected file or is a library folder.
TargetRefusal RefuseProtectedTree(const std::filesystem::path& hostFolder);
// The same for a name held in its folder (HeldName): the end it was walked to, and the link
// at the given name when one was followed, judged by what the held folder holds (device and
// inode) rather than by a path that may name something else by the time of the change.
// newFolder: a folder is made there (CheckNewFolder).
TargetRefusal RefuseHeldTarget(const HeldName& held, bool newFolder = false);
// The same for a change of the held name itself (removed, moved away, replaced by a move),
// held with no link at it followed: judged with the end of its links as a writer finds
// them, walked from the name's own folder (by its path when that end cannot be reached).
TargetRefusal RefuseHeldName(const HeldName& held);
// Holds the host path's name (HeldName, the last link followed as writers follow it) and
// asks the guard (a new one, or the one given) about what was held: false with the last
// error when it cannot be held or is refused. A name whose folder cannot be reached is
// judged by its path before its own error is given, as a refusal comes first.
bool HoldGuardedTarget(HeldName& held, const std::filesystem::path& hostTarget,
                       const OutsideTargetGuard* guard = nullptr, bool newFolder = false);
// The same for the folder standing at the given name of a held name (moved or removed).
TargetRefusal RefuseHeldTree(const HeldName& held);

// A file or folder as one look at it found it: `folder` for a folder itself, never for a
// link that leads to one.
struct FileLook {
    bool exists = false;
    bool folder = false;
    uint64_t device = 0;
    uint64_t inode = 0;
};

// The protected files and folders as they stand when it is made: a writer of many files
// (an archive's entries) takes one and checks each file against it.
class OutsideTargetGuard {
public:
    // withDatabases: the open databases' files count (off for SQLite's own opens).
    explicit OutsideTargetGuard(bool withDatabases = true);
    // Whether a file (or a link) may be made, replaced or removed at the target: refused at
    // a protected file, in a library folder, and where a folder on the way to a protected
    // file or a library folder stands or must stand (every folder below the device root).
    TargetRefusal Check(const std::filesystem::path& hostTarget) const;
    TargetRefusal Check(const CString& deviceTarget) const;
    // The same for a target the writer just found missing (no link either): no second look
    // at it.
    TargetRefusal CheckMissing(const std::filesystem::path& hostTarget) const;
    // The same for a folder made at the target: a folder on the way is what must stand
    // there, so only a protected file's own place refuses it.
    TargetRefusal CheckNewFolder(const std::filesystem::path& hostTarget) const;
    // Whether the folder is, holds or would hold a protected file or a library folder.
    TargetRefusal CheckTree(const std::filesystem::path& hostFolder) const;
    // As Check (or CheckNewFolder) and CheckTree for a name held in its folder.
    TargetRefusal CheckHeld(const HeldName& held, bool newFolder = false) const;
    TargetRefusal CheckHeldTree(const HeldName& held) const;
    // As Check for a name in a folder that a writer of many files holds open and looked at
    // once (OutsideFolder): the name in lower case, the target as the writer just found it
    // there. Every name is compared with the protected names of the folder as Check does;
    // what the folder alone decides (whether it is a library folder or a folder the program
    // keeps whole) is decided once.
    TargetRefusal CheckInFolder(const std::filesystem::path& hostFolder, const FileLook& folder,
                                const std::string& lowerName, const FileLook& target) const;
    // The folders below the device root that must stand for the protected files and
    // folders to be made where they are looked for, each after the folders above it.
    std::vector<std::filesystem::path> FoldersOnTheWay() const;

private:
    // What a protected file or folder is known by: the file itself when it exists (device
    // and inode, links followed), else its folder and its name in lower case (those at the
    // end of its links when it is a link to nothing yet).
    struct Identity {
        std::filesystem::path path;
        std::filesystem::path named;  // the path, or the end of its links while absent
        TargetRefusal refusal = TargetRefusal::None;
        FileOwner owner = FileOwner::None;
        bool exists = false;
        uint64_t device = 0;
        uint64_t inode = 0;
        bool folderExists = false;
        uint64_t folderDevice = 0;
        uint64_t folderInode = 0;
        std::string lowerName;
    };
    static Identity Identify(const std::filesystem::path& path, TargetRefusal refusal,
                             FileOwner owner = FileOwner::None);
    // Whether the host path names the identified file, as IsSameHostFile (SameFile.h) has it.
    static bool Names(const Identity& identity, const std::filesystem::path& path);

    // linkEnd: the target is the end of a link judged already (no link is followed again).
    TargetRefusal CheckTarget(const std::filesystem::path& hostTarget, bool folder, bool missing = false,
                              bool linkEnd = false) const;
    // The protected files and the folders on the way to them, for a name in a folder.
    TargetRefusal CheckNamed(const std::filesystem::path& parent, const FileLook& where, const std::string& lowerName,
                             const FileLook& target, bool newFolder) const;
    // CheckTree for a folder as one look found it (or not there: its path alone).
    TargetRefusal CheckTreeLook(const FileLook& look, const std::filesystem::path& hostFolder) const;
    // The library folders, for anything in a folder.
    TargetRefusal CheckLibraryFolder(const std::filesystem::path& parent, const FileLook& where) const;
    // Takes the protected files, the open databases' files and the library folders; Refresh
    // takes them again when a file was registered since.
    void Take() const;
    void Refresh() const;

    bool m_withDatabases = true;
    mutable uint64_t m_generation = 0;
    mutable std::vector<Identity> m_files;    // the settings files and the databases' files
    mutable std::vector<Identity> m_folders;  // the library folders and the protected folders
    // The folders below the device root on the way to a protected file, and the library
    // folders below it with the folders on their way: no file may stand at one of them.
    mutable std::vector<Identity> m_ways;
    // What CheckInFolder decided for the last folder: its library- or kept-folder answer.
    mutable bool m_folderKnown = false;
    mutable FileLook m_folder;
    mutable TargetRefusal m_folderRefusal = TargetRefusal::None;
};

// Whether a file named from outside may be written at the device path: the refusal text,
// or empty when it may.
CString OutsideTargetReason(const CString& deviceTarget);

// Opens a file named from outside as OpenFile does (which refuses protected targets
// itself); null with the refusal's last error when the target is refused, or access
// denied 5 when a program stands there.
std::FILE* OpenOutsideFile(const CString& deviceTarget, const CString& mode);
// Moves or copies a file onto a target named from outside as MoveFile and CopyFile do;
// false with the refusal's last error when the target is refused (the source stays). A
// program standing at the target is never replaced (access denied 5), and the file put
// there is no program whatever the source was.
bool MoveOutsideFile(const CString& from, const CString& deviceTarget, bool replaceExisting);
// MoveFile and CopyFile (FileSystem.h) whose file put in place is no program with
// noProgram: its executable bits are taken off at the name it was put at, in the folder
// held for the move, or never given to the copy.
bool MoveFile(const CString& from, const CString& to, bool replaceExisting, bool noProgram);
bool CopyFile(const CString& from, const CString& to, bool failIfExists, bool noProgram);
bool CopyOutsideFile(const CString& from, const CString& deviceTarget, bool failIfExists);

// One file named from outside, written beside its target (through WholeFile) and put in
// its place only when complete: a file that fails leaves what stood there as it was and no
// partial file behind. A read-only file, a program (a file with an executable bit) or a
// folder of that name is not replaced; the file written is never a program.
class OutsideFile {
    friend class OutsideFolder;

public:
    OutsideFile() = default;
    ~OutsideFile();  // abandons a file not committed
    OutsideFile(const OutsideFile&) = delete;
    OutsideFile& operator=(const OutsideFile&) = delete;

    // False (the refusal's last error, or 5 for an unreplaceable target) when nothing could
    // be started.
    bool Create(const CString& deviceTarget);
    bool Create(const std::filesystem::path& hostTarget, const OutsideTargetGuard& guard);
    std::FILE* Stream() const { return m_file.Stream(); }
    // Closes the stream and puts the file in place; durable waits until its bytes reached
    // the disk first. False (the target unchanged) when any step failed.
    bool Commit(bool durable);
    void Abandon();

private:
    WholeFile m_file;
    std::string m_name;  // the spelling and lower-case key of a file started by OutsideFolder
    std::string m_key;
};

// A folder that many files named from outside are written into (an archive's entries):
// it is opened and looked at once and its names are read once, so that each file costs
// the same for the first file and the hundred-thousandth, and a folder swapped for another
// under its path meanwhile does not move the files written into it. What was written is
// made lasting by Commit: each file put in place is flushed to storage (fsync of its own
// descriptor), many at once by flusher threads once many wait and at the end, and Commit
// flushes the folder after the last of them. Nothing else of the file system is flushed.
class OutsideFolder {
public:
    OutsideFolder() = default;
    ~OutsideFolder();
    OutsideFolder(const OutsideFolder&) = delete;
    OutsideFolder& operator=(const OutsideFolder&) = delete;

    // The folder must exist; false when it cannot be read.
    bool Open(const CString& deviceFolder);
    // Starts a file of the name in the folder as OutsideFile::Create does (refused, with
    // the refusal's last error, where the guard refuses it or something else than a plain
    // file stands), the name found as HostPath finds it.
    bool StartFile(OutsideFile& file, const CString& name);
    // Puts a file started by StartFile in place and records its name; its bytes are made
    // lasting by Commit.
    bool CommitFile(OutsideFile& file);
    // The host path a name in the folder stands for: the spelling on disk of an existing
    // entry of that name (case ignored, the exact spelling first), else the name as given.
    std::filesystem::path HostPath(const CString& name) const;
    // Records a name written into the folder, so that a later name differing only in case
    // finds it.
    void Added(const std::filesystem::path& hostPath);
    const OutsideTargetGuard& Guard() const { return m_guard; }
    // Makes every file written into the folder, and the folder's names, lasting on
    // storage; false when any of them could not be.
    bool Commit();

private:
    // The name's spelling on disk (or as given) and its lower-case key.
    std::string FindName(const std::string& given, const std::string& lower) const;
    // Keeps a descriptor of a file put in place until its flush; once many are kept,
    // they are flushed.
    void HoldForFlush(int descriptor);
    // Flushes every kept file to storage and closes it: the disk is first started on all
    // their bytes, then each is flushed, many at once, so that the flushes go to storage
    // together.
    void FlushHeld();
    // Runs one pass over the kept descriptors on the flushers and this thread.
    void RunPass(int pass);
    void WorkPass(int pass);
    // A flusher's loop: it takes part in each pass after the first `seen` until it is
    // stopped.
    void Flusher(std::stop_token stop, uint64_t seen);
    void EndFlushers();
    void Close();

    std::filesystem::path m_host;
    int m_descriptor = -1;
    FileLook m_look;
    std::unordered_map<std::string, std::string> m_names;  // lower-case name -> spelling on disk
    OutsideTargetGuard m_guard;
    // The files put in place and not yet flushed, each by a descriptor of its own: at
    // most m_mostHeld, so the descriptors held open stay a small part of what the process
    // may hold.
    std::vector<int> m_held;
    size_t m_mostHeld = 0;
    bool m_budgetKnown = false;  // m_mostHeld is measured, at the first file put in place
    // The flushers: started at the first flush of more than a few files, so that a folder
    // of few files costs no thread.
    std::mutex m_flushLock;
    std::condition_variable_any m_passWanted;  // a pass began
    std::condition_variable m_passDone;        // every flusher ended its part of the pass
    uint64_t m_passes = 0;                     // passes begun
    int m_pass = 0;                            // what the current pass does
    size_t m_working = 0;                      // flushers still at the current pass
    std::atomic<size_t> m_nextHeld = 0;        // the next kept descriptor to take
    int m_flushError = 0;                      // the first failed flush's errno
    std::vector<std::jthread> m_flushers;
};

// Whether vendor libraries may also be loaded from the device's "\Windows" folder and by a
// device path, where outside files can land: "[Device] ProjectLibraries=1" of the device
// settings; off when missing.
bool ProjectLibrariesAllowed();

}  // namespace platform
