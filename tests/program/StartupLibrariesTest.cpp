// The libraries the program loads when it starts: those that only some commands use
// (sound, Bluetooth, packet capture, native calls, scripts, PDF, QR Code and Data Matrix,
// GIF, archives, JSON, the X extensions for power, rotation and made-up input) are bound
// at their first use, so neither the executable names them nor does the dynamic loader
// bring them in through another library. A link line that names one of them again makes
// every start-up pay for it; this test fails then, and so it does when the start-up itself
// calls into one of them (the first call opens the library).
#include "support/BuildPaths.h"
#include "support/ProgramRun.h"
#include "support/TempDir.h"
#include "support/Tools.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

namespace {

using testing_support::RunTool;
using testing_support::TempDir;
using testing_support::ToolErrors;
using testing_support::ToolResult;

// Name starts of the libraries bound on first use (and of those only they bring in).
const std::vector<std::string> kBoundOnFirstUse = {
    "libasound.so",   "libbluetooth.so", "libpcap.so",     "libffi.so",       "libduktape.so", "libhpdf",
    "libqrencode.so", "libdmtx.so",      "libgif.so",      "libzip.so",       "libbz2.so",     "libjansson.so",
    "libxcb-dpms.so", "libxcb-randr.so", "libxcb-xtest.so", "libcups.so",     "libcurl.so",
    "libssl.so",      "libcrypto.so",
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

// The start-up as the example device makes it, through the launcher to its first page's picture: the dynamic
// loader's trace of every library opened (its "file=" lines), those opened on demand too.
TEST(StartupLibrariesTest, TheStartUpToTheFirstPageOpensNoLibraryBoundOnFirstUse)
{
    // The bundled example device (its settings pick the example from the launcher's list).
    TempDir device;
    const std::filesystem::path examples = QCLIENT_EXAMPLE_PROJECT_DIR;
    std::filesystem::copy(examples.parent_path() / "device", device.Path(),
                          std::filesystem::copy_options::recursive | std::filesystem::copy_options::overwrite_existing);
    const ToolResult made = RunTool({QCLIENT_MKPROJECT_PATH, "--device-root", device.Path().string(), "--name",
                                     "Example", (examples / "Example.sql").string(),
                                     (examples / "Example-data.sql").string()},
                                    {}, ToolErrors::kIntoOutput);
    ASSERT_EQ(made.exitCode, 0) << made.output;
    const std::string picture = (device.Path() / "start.png").string();
    const ToolResult run = RunTool({"env", "LD_DEBUG=files", "timeout", testing_support::RunLimitSeconds(), QCLIENT_EXECUTABLE_PATH, "--device-root",
                                    device.Path().string(), "--display", "headless", "--screenshot", picture},
                                   {}, ToolErrors::kSeparate);
    ASSERT_EQ(run.exitCode, 0) << run.errors;
    ASSERT_TRUE(std::filesystem::is_regular_file(picture)) << "the start-up did not reach its first page";
    std::vector<std::string> opened;
    std::istringstream lines(run.errors);
    std::string line;
    while (std::getline(lines, line)) {
        const size_t file = line.find("file=");
        if (file != std::string::npos)
            opened.push_back(line.substr(file + 5, line.find_first_of(" \t[;", file + 5) - file - 5));
    }
    ExpectNoneBoundOnFirstUse(opened, run.errors.substr(0, 20000));
}

}  // namespace
