// The parts whole-file writers leave on a device, found by their names: a writer's part
// is named after its target, the part mark and the writer's process id.
#pragma once

#include "platform/WholeFileParts.h"

#include <sys/types.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

namespace testing_support {

// The files below the folder whose names hold the text, in the order of their paths.
inline std::vector<std::filesystem::path> FilesNamedWith(const std::filesystem::path& folder, const std::string& text)
{
    std::vector<std::filesystem::path> files;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(folder))
        if (entry.path().filename().string().find(text) != std::string::npos)
            files.push_back(entry.path());
    std::sort(files.begin(), files.end());
    return files;
}

// What the names of the parts of `writer` hold.
inline std::string PartMark(pid_t writer)
{
    return std::string(platform::kWholeFilePartMark) + std::to_string(writer) + "-";
}

}  // namespace testing_support
