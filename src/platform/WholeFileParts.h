// The parts a whole-file write leaves when its process ends in the middle of it (killed,
// or stopped by a file-size limit): the staged file beside the target, named as the
// whole-file writer names them, that no one will ever commit or remove.
#pragma once

#include <cstddef>
#include <filesystem>
#include <string_view>

namespace platform {

// What the whole-file writer's staged names carry after the target's name: the mark, then
// the writing process's id, "-" and a number of that process ("a.txt.~part1234-0").
inline constexpr char kWholeFilePartMark[] = ".~part";

// The writing process's id, when the name is a staged name of the whole-file writer;
// 0 otherwise.
long WholeFilePartWriter(std::string_view name);

// Marks the file just made under a staged name as the whole-file writer's own: an extended
// attribute holding that name, which no writer of the device's files gives a file (archives,
// copies and transfers carry bytes only). False where the file system keeps no such
// attribute; the part then stays unmarked, and a sweep leaves it.
bool MarkWholeFilePart(int descriptor, const std::string& stagedName);

// Removes, below the folder, the staged files whose writing process has ended: only
// regular files of such names that carry the writer's mark for that very name and have no
// other name (a hard link), only below the folder (no link is followed, to a file or to a
// folder), never one of this process or of a process that still runs. A file that merely
// looks like a part (a user's, a peer's, one renamed or linked there) is kept. Looks at no
// more than `mostEntries` entries in all. The number removed.
size_t RemoveAbandonedWholeFileParts(const std::filesystem::path& folder, size_t mostEntries);

}  // namespace platform
