// Files written whole in one go: every writer that replaces a file's content at once goes
// through here. The bytes go to a file beside the target, which takes the target's place
// in one rename only when every byte reached it, so a failure at any point (a full disk, a
// size limit, an error of the writer) leaves what stood there as it was and no part behind
// (a process that ends in the middle of a write leaves its part until the program's next
// start removes it: WholeFileParts.h).
// Files written piece by piece in place (appends, numbered files) are not for this.
#pragma once

#include "platform/CString.h"
#include "platform/HostFiles.h"

#include <cstdio>
#include <filesystem>
#include <string>

struct stat;

namespace platform {

class OutsideTargetGuard;

// When a read-only file standing at the target is refused: at once, as an open for writing
// refuses it, or only when the whole file would take its place (writers that report a
// file they cannot replace after writing it).
enum class ReadOnlyTarget { RefusedAtStart, RefusedAtCommit };

class WholeFile {
public:
    WholeFile() = default;
    ~WholeFile();  // abandons a file not committed
    WholeFile(const WholeFile&) = delete;
    WholeFile& operator=(const WholeFile&) = delete;

    // Starts the file for the device path (or the host path): the stream on the file
    // beside it. A link is followed to its end, which the guard judges with the name, and
    // the file there replaced; a target that is no regular file (a device, a pipe) is
    // written as it stands, where no old content can be kept (a pipe nobody reads fails
    // at once). False with the thread's last error when nothing could be started: access
    // denied 5 for a folder or a read-only file of that name, path not found 3 when the
    // folder is missing, invalid name 123 for a name the host cannot hold.
    bool Create(const CString& path, ReadOnlyTarget readOnly = ReadOnlyTarget::RefusedAtStart);
    bool Create(const std::filesystem::path& hostTarget);
    // The same, the target checked against the guard a writer of many files made once
    // (OutsideFolder) instead of a new look at every protected file for each file. A target
    // not there yet is written into a file of no name in its folder, which takes the
    // target's name at the commit: nothing of it is to be seen before, and a process that
    // ends in the middle leaves nothing behind. Such a file has no staged path.
    bool Create(const std::filesystem::path& hostTarget, const OutsideTargetGuard& guard);
    // The same for a name in a folder held open, at the host path hostFolder (the
    // descriptor stays open and the path as it is until the file is committed or
    // abandoned), whose writer looked at the target and asked its guard already: `existing`
    // is what stands at the name (null when nothing does). Only a plain file that may be
    // written and is no program is replaced; the file written is no program. Such a file
    // is not for CommitBoth and has no staged path.
    bool CreateIn(int folder, const std::filesystem::path& hostFolder, const std::filesystem::path& name,
                  const struct stat* existing);
    // The folder of a file not started in a folder held open (the value of AT_FDCWD):
    // relative paths are the working folder's.
    static constexpr int kWorkingFolder = -100;
    // Starts it as Create does and closes the stream, for writers that write a file by its
    // name (picture codecs): they write to StagedPath.
    bool Reserve(const CString& path);

    // Before Create or Reserve: the new file is readable by its owner alone from the
    // moment it exists (a file of passwords), whatever the file it replaces allowed.
    void SetOwnerOnly() { m_ownerOnly = true; }
    // Before Create or Reserve: the program's own rewrite of a program (a copy of a
    // program, resources written into one) keeps the executable bits of the file it
    // replaces. Any other replacement is no program, whatever the old file was, so that
    // nothing written from outside can take a program's place and run.
    void KeepProgram() { m_keepProgram = true; }

    // Before Create: a target that is a link, a device, a pipe or a program is not followed
    // or written but refused (access denied 5), as a file from outside never takes the
    // place of anything but a plain file.
    void PlainFilesOnly() { m_plainFilesOnly = true; }

    std::FILE* Stream() const { return m_stream; }
    // The device path the bytes go to until the commit.
    CString StagedPath() const;
    // The host path the bytes go to until the commit, for a library that writes a file by
    // its name: the staged name in the target's folder as it is held open.
    std::filesystem::path StagedHostPath() const;

    // Closes the stream (when still open) and puts the file in place; durable waits until
    // its bytes reached the disk first. False (the target as it was, the staged file gone)
    // when any step failed.
    bool Commit(bool durable = false);
    // Puts two files in place as one step: afterwards both targets hold the new files, or,
    // when any step failed, both hold what they held before (both staged files gone). Both
    // must have been started on files beside their targets (not on a device or a pipe).
    static bool CommitBoth(WholeFile& first, WholeFile& second, bool durable = false);
    // Drops the file: the target stays as it was.
    void Abandon();

private:
    bool Start(const std::filesystem::path& hostTarget, const CString& deviceTarget, ReadOnlyTarget readOnly,
               const OutsideTargetGuard* guard);
    // Starts a new file of no name in the target's folder: false where the file system
    // makes none (or nothing can be made there), the staged route then says why.
    bool StartUnnamed(const std::filesystem::path& target);
    // Starts the file under a marked name beside the target: made as the process makes
    // files, or readable by whom the file it replaces was (mode) when one exists.
    // beside: the path the staged name is made beside (the target's own, or a link's whose
    // end lies outside the device root).
    bool StartStaged(const std::filesystem::path& target, bool exists, unsigned mode,
                     const std::filesystem::path& beside);
    // Puts the staged file in place where a rename cannot (another file system): its bytes
    // to a file beside the target, which takes its place.
    bool PlaceAcross(bool durable);
    // The host path of a target or staged path, for the record of a part: the folder held
    // open's path before it, if any.
    std::filesystem::path HostPathOf(const std::filesystem::path& path) const;
    // Gives the file of no name the target's name, or takes the target's place when a file
    // came there meanwhile; closes the stream.
    bool CommitUnnamed(bool durable);
    // Closes the stream and makes the bytes lasting when asked: false when they may not
    // all be in the staged file, or the staged file can no longer be put in place.
    bool Finish(bool durable);
    void Clear();
    // The folder the target's name is in: the staged file's own, or the end's folder of a
    // link whose end lies outside the device root.
    int TargetFolder() const { return m_targetFolder >= 0 ? m_targetFolder : m_folder; }

    std::FILE* m_stream = nullptr;
    HeldName m_held;  // the target's folder (and a link's) held open from the start to the commit
    int m_targetFolder = -1;  // when not the staged file's folder
    int m_folder = kWorkingFolder;  // what relative target and staged paths are relative to
    const std::filesystem::path* m_folderHost = nullptr;  // the host path of a folder held open
    std::filesystem::path m_target;
    std::filesystem::path m_staged;  // empty when the target is written as it stands
    CString m_deviceStaged;  // of a target written as it stands
    std::filesystem::path m_record;  // the record of a part the file system took no mark on
    bool m_started = false;
    bool m_marked = false;  // the staged file carries the writer's mark
    bool m_unnamed = false;  // written into a file of no name until the commit
    bool m_targetReadOnly = false;  // refused at the commit
    bool m_ownerOnly = false;
    bool m_keepProgram = false;
    bool m_plainFilesOnly = false;
    CString m_reserved;  // the device path a file started by Reserve is found by, while it is
};

// The file a writer started by Reserve and writes by its device name (StagedPath): its folder
// as held open and its name there, so that the open of that name (OpenFile) opens it where
// it was started, whatever takes a folder's name on the way meanwhile. False when the device
// path names no such file. The folder is the writer's until its commit or abandon.
bool FindReservedFile(const CString& devicePath, int& folder, std::string& name);

// For tests: the exchange of two names that CommitBoth uses refused, as a file system that
// exchanges no names refuses it, so that its other way is taken.
void RefuseNameExchangeForTests(bool refused);

// Writes the bytes as the whole new content of the file; false (the old file as it was)
// when they did not all reach it.
bool WriteWholeFile(const CString& path, const void* bytes, size_t length, bool durable = false);

}  // namespace platform
