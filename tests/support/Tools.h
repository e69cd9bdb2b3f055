// Runs an independent command-line tool (xz, openssl, base64, iconv...) from a test, with
// no shell in between, so our results can be compared with another implementation's.
// Tests skip when the tool is missing:
//   if (!HasTool("xz")) GTEST_SKIP() << "xz is not installed";
// In CI (CI is "true") a missing tool fails the test that asked for it, whatever the test
// does then; elsewhere it is said once on standard error.
#pragma once

#include <string>
#include <vector>

namespace testing_support {

// What becomes of a tool's standard error.
enum class ToolErrors {
    kDiscard,     // thrown away (the default)
    kSeparate,    // collected in ToolResult::errors
    kIntoOutput,  // mixed into ToolResult::output, as a shell's 2>&1 does
};

struct ToolResult {
    int exitCode = -1;     // the tool's exit status; -1 when it could not run or was killed
    std::string output;    // everything it wrote to standard output
    std::string errors;    // standard error, kept only when asked for
};

// The system's Python interpreter (/usr/bin/python3, which has the distribution's modules the
// set-up installs) when there is one, else "python3" from the PATH. A version manager's shim
// earlier on the PATH starts a shell script chain per run, seconds on a loaded machine.
std::string SystemPython();

// True when an executable of that name is on the PATH (or name is a path to one); "python3"
// means SystemPython(). False fails the running test in CI (scripts/setup.sh installs every
// tool the tests use) and is said once on standard error elsewhere: a check left out for a
// missing tool is never left out unseen.
bool HasTool(const std::string& name);

// A command written as one line of words separated by spaces ("ppmtobmp -bpp=24"), split
// into argv; no quoting is understood, so a word with a space must be appended afterwards.
std::vector<std::string> Words(const std::string& line);

// Runs argv[0] (searched on the PATH; "python3" is SystemPython()) with the given arguments, feeding stdinBytes to its
// standard input and collecting its standard output; standard error as errors says.
ToolResult RunTool(const std::vector<std::string>& argv, const std::string& stdinBytes = {},
                   ToolErrors errors = ToolErrors::kDiscard);

}  // namespace testing_support
