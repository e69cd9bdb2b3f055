// The parts a whole-file write leaves when its process ends in the middle of it (killed,
// or stopped by a file-size limit): the staged file beside the target, named as the
// whole-file writer names them, that no one will ever commit or remove. The writer marks
// each part as its own, or keeps a record of it where the file system takes no mark; the
// sweep at the program's start removes only what was so marked or recorded.
#pragma once

#include "platform/CString.h"
#include "platform/HostFiles.h"

#include <cstddef>
#include <filesystem>
#include <string>
#include <string_view>

namespace platform {

// What the whole-file writer's staged names carry after the target's name: the mark, then
// the writing process's id, "-" and a number of that process ("a.txt.~part1234-0").
inline constexpr char kWholeFilePartMark[] = ".~part";

// The writing process's id, when the name is a staged name of the whole-file writer;
// 0 otherwise.
long WholeFilePartWriter(std::string_view name);

// A new part name's suffix of this process: the mark, the process's id, "-" and a number no
// other part of this process took. Held as this process's part (HoldOwnPart) from here on.
std::string NewOwnPartSuffix();

// Whether the name is one a command of the program stages a whole file under in place of
// another file it replaces afterwards: "Temp_" and the digits of a time stamp (the
// encrypt and decrypt commands' first temporary file). Such a file is a part only when it
// carries the mark of a part made under that name (NamedPart); its like without the mark is
// anybody's file. The second temporary file ("Temp2_") holds the file replaced: never a part.
bool IsStagedInPlaceName(std::string_view name);

// A file a command writes by its name, under a name of the program's own (IsStagedInPlaceName),
// until it takes another file's place: marked as this process's part (or recorded, where
// the file system takes no mark) so that a start after this process ended in the middle
// removes it, and removed by the destructor unless kept, so that a command unwound or
// failed leaves nothing behind.
class NamedPart {
public:
    NamedPart() = default;
    ~NamedPart();
    NamedPart(const NamedPart&) = delete;
    NamedPart& operator=(const NamedPart&) = delete;

    // Makes the file at the device path (a plain file standing there is taken as a writer by
    // name takes it; a link is not followed) and marks it: judged, made and later removed in
    // its folder held open, whatever takes a folder's name on the way meanwhile. False with the thread's last error
    // when nothing was made: the writer then writes nothing.
    bool Reserve(const CString& path);
    // The file stays as it is, no part any more: it takes its target's place next, or a
    // failure's message names it.
    void Keep();

private:
    HeldName m_held;         // the file's name in its folder, held while the part is made
    std::string m_partName;  // the name the mark holds: the file's name and a suffix
    std::filesystem::path m_record;
};

// The parts this process has in progress, by their staged names: held from before the name
// is first taken until the part is in place or gone. The sweep passes a held part by; a
// part of this process's id that it does not hold was left by an earlier process of the
// same id (ids repeat from one start to the next in a container or on a device that starts
// the same way each time) and is removed as any ended writer's part is.
void HoldOwnPart(const std::string& stagedName);
void ReleaseOwnPart(const std::string& stagedName);

// Marks the file just made under a staged name as the whole-file writer's own: an extended
// attribute holding that name, which no writer of the device's files gives a file (archives,
// copies and transfers carry bytes only). False where the file system keeps no such
// attribute: the writer then records the part instead (RecordWholeFilePart).
bool MarkWholeFilePart(int descriptor, const std::string& stagedName);
// Takes the mark off a part about to take its target's place (by its staged host path, no
// link followed) or that just took it (open as the descriptor): a file in place is no part,
// and a mark left on it would have the sweep remove it once it is given the part's name
// again (renamed there by a user). A part killed between the two keeps no mark and stays.
void UnmarkWholeFilePart(const std::filesystem::path& staged);
void UnmarkWholeFilePart(int descriptor);

// The folder where the writer keeps its records of parts it could not mark: the device's
// "\Windows\WholeFileParts", which the program keeps from every other writer from its
// start on (ProtectStartUpFiles), so that no record but the writer's own names a file.
std::filesystem::path WholeFilePartRecords();

// Records the part just made (open as the descriptor) under the staged host path: a file
// of the records folder named after the part's process and number ("1234-0") that holds
// the part's device, inode and path. Written after the part is made and dropped after it
// is gone, so a record names at most a part in progress; a process that ends between
// leaves a part unrecorded (kept) or a record of nothing (dropped by the sweep). Only parts
// below the device root are recorded. The record's host path, or empty when none was
// written (the part is then kept by every sweep).
std::filesystem::path RecordWholeFilePart(int descriptor, const std::filesystem::path& staged);
// The same for a file made under a name of its own (NamedPart): the record takes its name
// from the part's name.
std::filesystem::path RecordWholeFilePart(int descriptor, const std::filesystem::path& file,
                                          const std::string& partName);
// Drops the record once its part is committed or removed.
void DropWholeFilePartRecord(const std::filesystem::path& record);

// For tests: every mark refused, as a file system without user extended attributes
// refuses it, so that the parts are recorded.
void RefusePartMarksForTests(bool refused);

// Removes, below the folder, the staged files whose writing process has ended: only
// regular files of such names that carry the writer's mark for that very name (a file of a
// name staged in place: the mark of a part made under that name), or that a record of the
// writer names (the same file: device and inode), and have no other name (a
// hard link), only below the folder (no link is followed, to a file or to a folder, in the
// walk), never one this process holds (HoldOwnPart) or of another process that still runs. A file that merely
// looks like a part (a user's, a peer's, one renamed or linked there) is kept. The records
// of ended processes are dropped. Looks at no more than `mostEntries` entries in all
// (records and the folder's entries). The number of parts removed.
size_t RemoveAbandonedWholeFileParts(const std::filesystem::path& folder, size_t mostEntries);

}  // namespace platform
