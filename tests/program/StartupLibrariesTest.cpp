// The libraries the program loads when it starts: those that only some commands use
// (sound, Bluetooth, packet capture, native calls, scripts, PDF, QR Code and Data Matrix,
// GIF, archives, JSON, the X extensions for power, rotation and made-up input) are bound
// at their first use, so neither the executable names them nor does the dynamic loader
// bring them in through another library. A link line that names one of them again makes
// every start-up pay for it; this test fails then.
#include "support/BuildPaths.h"
#include "support/Tools.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

namespace {

using testing_support::RunTool;
using testing_support::ToolErrors;
using testing_support::ToolResult;

// Name starts of the libraries bound on first use (and of those only they bring in).
const std::vector<std::string> kBoundOnFirstUse = {
    "libasound.so",   "libbluetooth.so", "libpcap.so",     "libffi.so",       "libduktape.so", "libhpdf",
    "libqrencode.so", "libdmtx.so",      "libgif.so",      "libzip.so",       "libbz2.so",     "libjansson.so",
    "libxcb-dpms.so", "libxcb-randr.so", "libxcb-xtest.so", "libcups.so",     "libcurl.so",
};

// The file names of a list of libraries, one a line, each line's first word (as the
// dynamic loader's trace writes them: "libz.so.1 => /lib/.../libz.so.1 (0x...)").
std::vector<std::string> FirstWords(const std::string& text)
{
    std::vector<std::string> names;
    std::istringstream lines(text);
    std::string line;
    while (std::getline(lines, line)) {
        std::istringstream words(line);
        std::string word;
        if (words >> word)
            names.push_back(word);
    }
    return names;
}

void ExpectNoneBoundOnFirstUse(const std::vector<std::string>& names, const std::string& listing)
{
    bool qtListed = false;
    for (const std::string& name : names) {
        qtListed = qtListed || name.find("libQt6Gui.so") != std::string::npos;
        for (const std::string& library : kBoundOnFirstUse)
            EXPECT_EQ(name.find(library), std::string::npos) << name << " is loaded at start-up:\n" << listing;
    }
    // The listing was read: the program does start with Qt.
    EXPECT_TRUE(qtListed) << listing;
}

TEST(StartupLibrariesTest, TheExecutableNamesNoLibraryBoundOnFirstUse)
{
    // readelf comes with the linker the build uses.
    const ToolResult dynamic = RunTool({"readelf", "-d", QCLIENT_EXECUTABLE_PATH}, {}, ToolErrors::kIntoOutput);
    ASSERT_EQ(dynamic.exitCode, 0) << dynamic.output;
    std::vector<std::string> needed;
    std::istringstream lines(dynamic.output);
    std::string line;
    while (std::getline(lines, line)) {
        const size_t open = line.find("(NEEDED)");
        const size_t start = line.find('[');
        const size_t end = line.find(']', start);
        if (open != std::string::npos && start != std::string::npos && end != std::string::npos)
            needed.push_back(line.substr(start + 1, end - start - 1));
    }
    ExpectNoneBoundOnFirstUse(needed, dynamic.output);
}

TEST(StartupLibrariesTest, TheDynamicLoaderBringsInNoLibraryBoundOnFirstUse)
{
    // The loader lists every library of the start-up, those the named ones pull in too,
    // and ends without running the program.
    const ToolResult traced =
        RunTool({"env", "LD_TRACE_LOADED_OBJECTS=1", QCLIENT_EXECUTABLE_PATH}, {}, ToolErrors::kIntoOutput);
    ASSERT_EQ(traced.exitCode, 0) << traced.output;
    ExpectNoneBoundOnFirstUse(FirstWords(traced.output), traced.output);
}

}  // namespace
