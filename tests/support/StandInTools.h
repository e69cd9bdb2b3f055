// Stand-in host tools: shell scripts in a temporary folder that is put in front of the
// PATH for as long as the object lives, so the runtime's calls of a host tool (the
// service manager, the network manager) reach them. Every call of a recording tool
// writes one line, its name and arguments, to the folder's call log.
#pragma once

#include "support/TempDir.h"

#include <filesystem>
#include <string>
#include <vector>

namespace testing_support {

class StandInTools {
public:
    StandInTools();
    ~StandInTools();
    StandInTools(const StandInTools&) = delete;
    StandInTools& operator=(const StandInTools&) = delete;

    // A tool `name` running the shell script `body`; the script finds the call log in
    // $CALLS and the folder in $TOOLS.
    void Add(const std::string& name, const std::string& body);
    // A tool that logs its call ("name arg1 arg2") and exits with `exitCode`.
    void AddRecorder(const std::string& name, int exitCode = 0);
    // The calls logged so far, oldest first.
    std::vector<std::string> Calls() const;
    const std::filesystem::path& Folder() const { return m_folder.Path(); }

private:
    TempDir m_folder;
    std::string m_previousPath;
};

}  // namespace testing_support
