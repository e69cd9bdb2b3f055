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

// Removes, below the folder, the staged files whose writing process has ended: only
// regular files of such names, only below the folder (no link is followed, to a file or
// to a folder), never one of this process or of a process that still runs. Looks at no
// more than `mostEntries` entries in all. The number removed.
size_t RemoveAbandonedWholeFileParts(const std::filesystem::path& folder, size_t mostEntries);

}  // namespace platform
