// Runs an independent command-line tool (xz, openssl, base64) from a test and collects
// its standard output, so our results can be compared with another implementation's.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <sys/wait.h>
#include <string>

namespace tool_runner {

struct ToolResult {
    int exitCode = -1;
    std::string output;
};

// True when the tool is on the PATH.
inline bool HasTool(const std::string& name)
{
    const std::string command = "command -v " + name + " >/dev/null 2>&1";
    return std::system(command.c_str()) == 0;
}

// Runs a shell command line; standard error is discarded.
inline ToolResult RunTool(const std::string& commandLine)
{
    ToolResult result;
    std::FILE* pipe = ::popen((commandLine + " 2>/dev/null").c_str(), "r");
    if (pipe == nullptr)
        return result;
    char buffer[4096];
    size_t got;
    while ((got = std::fread(buffer, 1, sizeof buffer, pipe)) > 0)
        result.output.append(buffer, got);
    const int status = ::pclose(pipe);
    result.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return result;
}

// A path or text quoted for the shell.
inline std::string Quote(const std::string& text)
{
    std::string quoted = "'";
    for (char c : text) {
        if (c == '\'')
            quoted += "'\\''";
        else
            quoted += c;
    }
    return quoted + "'";
}

}  // namespace tool_runner
