// The qclient executable run as a person would run it, as a child process on a device
// made by the project tool in a temporary folder: the command line's own answers
// (--help, -h, --version, a bad option), a headless run that ends normally and one whose
// project is missing, told on standard error, each with its exit status; the failures of
// the command line, the device root and the project tool, each naming its cause.
#include "support/BuildPaths.h"
#include "support/ChildProcess.h"
#include "support/ProgramRun.h"
#include "support/TempDir.h"
#include "support/TimeBounds.h"
#include "support/Tools.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <utility>
#include <vector>

#include <sys/stat.h>
#include <unistd.h>

namespace {

using testing_support::RunLimitSeconds;
using testing_support::kTimedOut;
using testing_support::RunTool;
using testing_support::TempDir;
using testing_support::ToolErrors;
using testing_support::ToolResult;

// A run that hangs ends after RunLimitSeconds() and fails with kTimedOut, the status of
// timeout(1) (support/ProgramRun.h).

ToolResult RunProgram(std::vector<std::string> arguments)
{
    arguments.insert(arguments.begin(), {"timeout", RunLimitSeconds(), QCLIENT_EXECUTABLE_PATH});
    return RunTool(arguments, {}, ToolErrors::kSeparate);
}

bool Holds(const std::string& text, const std::string& part)
{
    return text.find(part) != std::string::npos;
}

// A device root holding the bundled example project, made by the project tool.
class ProgramRunTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        const std::filesystem::path examples = QCLIENT_EXAMPLE_PROJECT_DIR;
        const ToolResult made = RunTool({QCLIENT_MKPROJECT_PATH, "--device-root", Root(), "--name", "Example",
                                         (examples / "Example.sql").string(),
                                         (examples / "Example-data.sql").string()},
                                        {}, ToolErrors::kIntoOutput);
        ASSERT_EQ(made.exitCode, 0) << made.output;
    }

    ToolResult RunHeadless(std::vector<std::string> arguments)
    {
        arguments.insert(arguments.begin(), {"--device-root", Root(), "--display", "headless"});
        return RunProgram(arguments);
    }

    std::string Root() const { return device.Path().string(); }

    TempDir device;
};

TEST(ProgramCommandLineTest, HelpAndVersionAnswerAtOnceAndABadOptionFails)
{
    struct Case {
        std::vector<std::string> arguments;
        int status;
        const char* onOutput;  // empty: nothing is written there
        const char* onErrors;
    };
    const Case cases[] = {
        {{"--help"}, 0, "usage: qclient [options] [project [mode]]", ""},
        {{"-h"}, 0, "usage: qclient [options] [project [mode]]", ""},
        // Help wins over the rest of the line: nothing is opened.
        {{"--screen", "480x640", "--help", "Example"}, 0, "--display MODE", ""},
        {{"--version"}, 0, "QClient 4.0.0\n", ""},
        {{"--no-such-option"}, 2, "", "qclient: unknown option --no-such-option\nusage: qclient"},
        {{"--screen", "100x100"}, 2, "", "qclient: unknown screen 100x100\nusage: qclient"},
    };
    for (const Case& c : cases) {
        const ToolResult run = RunProgram(c.arguments);
        const std::string line = c.arguments.front();
        EXPECT_EQ(run.exitCode, c.status) << line << "\n" << run.errors;
        if (*c.onOutput) {
            EXPECT_TRUE(Holds(run.output, c.onOutput)) << line << "\n" << run.output;
        } else {
            EXPECT_EQ(run.output, "") << line;
        }
        if (*c.onErrors) {
            EXPECT_TRUE(Holds(run.errors, c.onErrors)) << line << "\n" << run.errors;
        }
        EXPECT_FALSE(Holds(run.errors, "unknown option --help")) << line;
    }
}

// The fault: Qt ended the process (status 134) when it found no display to open the
// window on.
TEST(ProgramDisplayTest, AWindowWithoutADisplayFailsWithItsReason)
{
    const ToolResult run = RunTool({"env", "-u", "DISPLAY", "-u", "WAYLAND_DISPLAY", "-u", "QT_QPA_PLATFORM", "timeout",
                                    RunLimitSeconds(), QCLIENT_EXECUTABLE_PATH, "--display", "window"},
                                   {}, ToolErrors::kSeparate);
    EXPECT_EQ(run.exitCode, 1) << run.errors;
    EXPECT_TRUE(Holds(run.errors, "qclient: the display cannot be opened\n")) << run.errors;
}

// Every failure of the program's and the project tool's command lines names its cause on
// standard error and ends with a non-zero status. The faults: a picture into a missing
// folder ended with 0 and no word; a device root that is a file was "Error. Unable to
// connect to the terminal configuration Data Base."; a mistyped root was made without a
// word; a missing value was an "unknown option"; the tool's --help ended with 2, and its
// failures said only the usage line.
TEST_F(ProgramRunTest, CommandLineFailuresNameTheirCauseAndStatus)
{
    const std::filesystem::path file = device.WriteFile("plain-file", "not a folder");
    const std::filesystem::path fresh = device.Path() / "typo" / "device";
    const std::filesystem::path sql = device.WriteFile("bad.sql", "Create Tabel Nonsense;\n");
    struct Case {
        const char* tool;  // "qclient" or "mkproject"
        std::vector<std::string> arguments;
        int status;
        std::string onErrors;  // a part of standard error
        std::string onOutput;  // a part of standard output, when any
        std::vector<std::string> environment = {};  // NAME=value set for the run
    };
    const std::string mkproject = "mkproject";
    const std::vector<Case> cases = {
        {"qclient", {"--device-root", Root(), "--display", "headless", "--screenshot", Root() + "/missing/start.png",
                     "Example"},
         2, "qclient: the folder of the picture " + Root() + "/missing/start.png does not exist\n", ""},
        {"qclient", {"--device-root", file.string(), "--display", "headless", "Example"}, 1,
         "qclient: the device root " + file.string() + " is not a folder\n", ""},
        {"qclient", {"--device-root", fresh.string(), "--display", "headless", "Example"}, 1,
         "qclient: the device root " + fresh.string() + " did not exist and was created\n", ""},
        {"qclient", {"--display", "headless", "--device-root"}, 2, "qclient: --device-root needs a value\n", ""},
        {"qclient", {"--device-root=", "Example"}, 2, "qclient: --device-root needs a value\n", ""},
        {"qclient", {"--device-root", Root(), "--screen"}, 2, "qclient: --screen needs a value\n", ""},
        {"qclient", {"--device-root", Root(), "--library-path"}, 2, "qclient: --library-path needs a value\n", ""},
        // The next word is an option: the value is missing, not "--display".
        {"qclient", {"--device-root", "--display", "headless", "Example"}, 2, "qclient: --device-root needs a value\n",
         ""},
        {"qclient", {"--device-root", Root(), "--screenshot", "--display", "headless", "Example"}, 2,
         "qclient: --screenshot needs a value\n", ""},
        {"qclient", {"--device-root", Root(), "--headless-screenshot", Root() + "/missing/start.png", "Example"}, 2,
         "qclient: the folder of the picture " + Root() + "/missing/start.png does not exist\n", ""},
        // An empty value is no value. The faults: the pictures' were taken as "no picture"
        // (a headless run then never ended), --screen= and --display= were ignored.
        {"qclient", {"--device-root", Root(), "--display", "headless", "--screenshot=", "Example"}, 2,
         "qclient: --screenshot needs a value\n", ""},
        {"qclient", {"--device-root", Root(), "--headless-screenshot=", "Example"}, 2,
         "qclient: --headless-screenshot needs a value\n", ""},
        {"qclient", {"--device-root", Root(), "--screen=", "Example"}, 2, "qclient: --screen needs a value\n", ""},
        {"qclient", {"--device-root", Root(), "--display=", "Example"}, 2, "qclient: --display needs a value\n", ""},
        {"qclient", {"--device-root", Root(), "--program-path=", "Example"}, 2,
         "qclient: --program-path needs a value\n", ""},
        {"qclient", {"--device-root", Root(), "--display"}, 2, "qclient: --display needs a value\n", ""},
        // A next word that starts with "-" is no value: -h became a device root folder "-h".
        {"qclient", {"--device-root", "-h"}, 2, "qclient: --device-root needs a value\n", ""},
        {"qclient", {"--device-root", Root(), "--screenshot", "-start.png", "Example"}, 2,
         "qclient: --screenshot needs a value\n", ""},
        {"qclient", {"--device-root", Root(), "--display", "-h"}, 2, "qclient: --display needs a value\n", ""},
        // A program path without its file name left the start-up unable to find the program.
        {"qclient",
         {"--device-root", Root(), "--display", "headless", "--program-path", "\\Program Files\\Quorvel\\", "Example"},
         2, "qclient: the program path \\Program Files\\Quorvel\\ names no program file", ""},
        {"qclient", {"--device-root", Root(), "--display", "headless", "Example"}, 2,
         "qclient: the program path \\ names no program file", "", {"QCLIENT_PROGRAM_PATH=\\"}},
        // The environment's bad values name their variable; an option's value wins over it.
        {"qclient", {"--device-root", Root(), "Example"}, 2, "qclient: unknown screen 100x100 in QCLIENT_SCREEN\n",
         "", {"QCLIENT_SCREEN=100x100"}},
        {"qclient", {"--device-root", Root(), "Example"}, 2, "qclient: unknown display glass in QCLIENT_DISPLAY\n",
         "", {"QCLIENT_DISPLAY=glass"}},
        {"qclient", {"--device-root", Root(), "--screen", "100x100"}, 2, "qclient: unknown screen 100x100\nusage:", "",
         {"QCLIENT_SCREEN=480x640"}},
        {"qclient", {"--version"}, 0, "", "QClient 4.0.0\n", {"QCLIENT_SCREEN=480x640", "QCLIENT_DISPLAY=headless"}},
        {"mkproject", {"--help"}, 0, "", "usage: qclient-mkproject --device-root DIR --name N"},
        // (-h itself asks the tool for its usage wherever it stands.)
        {"mkproject", {"--device-root", Root(), "--name", "-x", sql.string()}, 2,
         "qclient-mkproject: --name needs a value", ""},
        {"mkproject", {"--device-root", "-x", "--name", "P", sql.string()}, 2,
         "qclient-mkproject: --device-root needs a value", ""},
        {"mkproject", {"--name", "P", sql.string()}, 2, "qclient-mkproject: the device root is missing", ""},
        {"mkproject", {"--device-root", Root(), sql.string()}, 2, "qclient-mkproject: the project's name is missing",
         ""},
        {"mkproject", {"--device-root", Root(), "--name"}, 2, "qclient-mkproject: --name needs a value", ""},
        {"mkproject", {"--device-root", Root(), "--name", "P"}, 2, "qclient-mkproject: the project's SQL file is missing",
         ""},
        {"mkproject", {"--device-root", file.string(), "--name", "P", sql.string()}, 1,
         "qclient-mkproject: the device root " + file.string() + " is not a folder", ""},
        {"mkproject", {"--device-root", Root(), "--name", "Broken", sql.string()}, 1,
         "qclient-mkproject: " + sql.string() + ": near \"Tabel\": syntax error", ""},
        {"mkproject", {"--device-root", Root(), "--name", "P", Root() + "/no-such.sql"}, 1,
         "qclient-mkproject: cannot read " + Root() + "/no-such.sql", ""},
        {"mkproject", {"--device-root", Root(), "--name", "P", "", sql.string()}, 2,
         "qclient-mkproject: an empty word is no SQL file's name", ""},
        {"mkproject", {"--device-root", Root(), "--name", "P", sql.string(), ""}, 2,
         "qclient-mkproject: an empty word is no SQL file's name", ""},
    };
    for (const Case& c : cases) {
        std::vector<std::string> line = c.arguments;
        const bool program = std::string(c.tool) == "qclient";
        line.insert(line.begin(), program ? QCLIENT_EXECUTABLE_PATH : QCLIENT_MKPROJECT_PATH);
        if (program)
            line.insert(line.begin(), {"timeout", RunLimitSeconds()});
        if (!c.environment.empty()) {
            line.insert(line.begin(), c.environment.begin(), c.environment.end());
            line.insert(line.begin(), "env");
        }
        const ToolResult run = RunTool(line, {}, ToolErrors::kSeparate);
        std::string shown;
        for (const std::string& setting : c.environment)
            shown += setting + " ";
        shown += c.tool;
        for (const std::string& word : c.arguments)
            shown += " " + word;
        EXPECT_EQ(run.exitCode, c.status) << shown << "\n" << run.errors;
        if (!c.onErrors.empty()) {
            EXPECT_TRUE(Holds(run.errors, c.onErrors)) << shown << "\n" << run.errors;
        }
        if (!c.onOutput.empty()) {
            EXPECT_TRUE(Holds(run.output, c.onOutput)) << shown << "\n" << run.output;
        }
        EXPECT_FALSE(Holds(run.errors, "unknown option")) << shown << "\n" << run.errors;
        EXPECT_FALSE(Holds(run.errors, "Unable to connect")) << shown << "\n" << run.errors;
    }
    EXPECT_FALSE(std::filesystem::exists("--display")) << "an option taken for the device root was made";
    EXPECT_FALSE(std::filesystem::exists("-h")) << "an option taken for the device root was made";
    EXPECT_FALSE(std::filesystem::exists("-x")) << "an option taken for the device root was made";
    EXPECT_FALSE(std::filesystem::exists(device.Path() / "-x")) << "an option taken for the project's name was made";
    // The tool's failed projects leave no folder that would later read as "not found".
    EXPECT_FALSE(std::filesystem::exists(device.Path() / "Broken"));
    EXPECT_FALSE(std::filesystem::exists(device.Path() / "P"));
    EXPECT_TRUE(std::filesystem::is_regular_file(file)) << "the file named as the root is left alone";
}

// An empty word after an option is no value, as "--name=" is none: each option that takes
// a value refuses it with status 2 and its name, in both programs. The faults: the
// pictures, --screen and --display took "" as "not given" and ran on; --library-path ""
// emptied the library search path; --device-root "" and --program-path "" failed only
// later, with causes that named no option.
TEST_F(ProgramRunTest, AnEmptyWordIsNoValueForAnyOption)
{
    const std::filesystem::path sql = device.WriteFile("empty-word.sql", "Create Table T (A Text);\n");
    const std::vector<std::string> programOptions = {"--device-root",        "--program-path", "--library-path",
                                                     "--screen",             "--display",      "--screenshot",
                                                     "--headless-screenshot"};
    for (const std::string& option : programOptions) {
        // The empty word stands where a value would, with a good line around it.
        std::vector<std::string> line = {"timeout", RunLimitSeconds(), QCLIENT_EXECUTABLE_PATH};
        if (option != "--device-root")
            line.insert(line.end(), {"--device-root", Root()});
        line.insert(line.end(), {option, "", "--display", "headless", "Example"});
        if (option == "--display")
            line.erase(line.end() - 3, line.end() - 1);
        const ToolResult run = RunTool(line, {}, ToolErrors::kSeparate);
        EXPECT_EQ(run.exitCode, 2) << "qclient " << option << " \"\"\n" << run.errors;
        EXPECT_TRUE(Holds(run.errors, "qclient: " + option + " needs a value\n")) << option << "\n" << run.errors;
        EXPECT_FALSE(Holds(run.output, "Device root:")) << option << ": the run went on";
    }
    const std::vector<std::string> toolOptions = {"--device-root", "--program-path", "--library-path", "--name"};
    for (const std::string& option : toolOptions) {
        std::vector<std::string> line = {QCLIENT_MKPROJECT_PATH};
        if (option != "--device-root")
            line.insert(line.end(), {"--device-root", Root()});
        if (option != "--name")
            line.insert(line.end(), {"--name", "Made"});
        line.insert(line.end(), {option, "", sql.string()});
        const ToolResult run = RunTool(line, {}, ToolErrors::kSeparate);
        EXPECT_EQ(run.exitCode, 2) << "qclient-mkproject " << option << " \"\"\n" << run.errors;
        EXPECT_TRUE(Holds(run.errors, "qclient-mkproject: " + option + " needs a value\n"))
            << option << "\n" << run.errors;
        EXPECT_FALSE(std::filesystem::exists(device.Path() / "Made")) << option << ": the project was made";
    }
}

// The project holds the stored sync passwords: the project tool makes it readable by its
// owner only, and a run keeps it so (its journals take the same mode).
TEST_F(ProgramRunTest, TheProjectIsReadableByItsOwnerOnly)
{
    const std::filesystem::path project = device.Path() / "Example" / "Example.QPR";
    const auto ownerOnly = std::filesystem::perms::owner_read | std::filesystem::perms::owner_write;
    EXPECT_EQ(std::filesystem::status(project).permissions() & std::filesystem::perms::all, ownerOnly);
    const ToolResult run = RunHeadless({"--screenshot", (device.Path() / "start.png").string(), "Example"});
    ASSERT_EQ(run.exitCode, 0) << run.errors;
    EXPECT_EQ(std::filesystem::status(project).permissions() & std::filesystem::perms::all, ownerOnly);
}

// A 0-byte project file cannot be loaded: the run says so and fails, and the file stays as
// it was with no data database made beside it. Before, it was written as a new database
// of 4096 bytes and an empty .QDB appeared.
TEST_F(ProgramRunTest, AnEmptyProjectFileIsNeverWritten)
{
    const std::filesystem::path empty = device.WriteFile("Empty/Empty.QPR", "");
    const ToolResult run = RunHeadless({"Empty"});
    ASSERT_NE(run.exitCode, kTimedOut) << run.errors;
    EXPECT_EQ(run.exitCode, 1) << run.errors;
    EXPECT_TRUE(Holds(run.errors, "  Error connecting to the project database!\n")) << run.errors;
    EXPECT_TRUE(Holds(run.errors, "qclient: no project could be opened (last tried: Empty)\n")) << run.errors;
    EXPECT_EQ(std::filesystem::file_size(empty), 0u);
    EXPECT_FALSE(std::filesystem::exists(empty.parent_path() / "Empty.QDB"));
    EXPECT_FALSE(std::filesystem::exists(empty.parent_path() / "Empty.QPR-journal"));
}

// A data database damaged past reading (its pages overwritten): the run shows the box,
// drops the project before any page opens and leaves the file byte for byte as it was.
// Before, the project opened on it, its list page empty, and the run ended with 0.
TEST_F(ProgramRunTest, ADamagedDataDatabaseIsRefusedAndLeftAsItWas)
{
    const std::filesystem::path data = device.Path() / "Example" / "Example.QDB";
    std::string bytes = testing_support::ReadBytes(data);
    ASSERT_GT(bytes.size(), 4096u);
    for (size_t at = 0; at < 4096; ++at)
        bytes[at] = static_cast<char>('A' + at % 26);
    std::ofstream(data, std::ios::binary | std::ios::trunc) << bytes;
    const ToolResult run = RunHeadless({"--screenshot", (device.Path() / "start.png").string(), "Example"});
    ASSERT_NE(run.exitCode, kTimedOut) << run.errors;
    EXPECT_EQ(run.exitCode, 1) << run.errors;
    EXPECT_TRUE(Holds(run.errors, "message box \"Quorvel\"\n"
                                  "  Error connecting to the project data database!\n"
                                  "  buttons: OK (default)\n"))
        << run.errors;
    EXPECT_TRUE(Holds(run.errors, "qclient: no project could be opened (last tried: Example)\n")) << run.errors;
    EXPECT_FALSE(std::filesystem::exists(device.Path() / "start.png")) << "no page opened";
    EXPECT_EQ(testing_support::ReadBytes(data), bytes);
    EXPECT_FALSE(std::filesystem::exists(data.string() + "-journal"));
}

// A display that is named but cannot be reached (no server answers on ":987"). The fault:
// Qt ended the process (status 134) in both runs.
constexpr const char* kUnreachableDisplay = "DISPLAY=:987";

TEST(ProgramDisplayTest, AWindowOnADisplayThatCannotBeReachedFailsWithItsReason)
{
    const ToolResult run = RunTool({"env", "-u", "WAYLAND_DISPLAY", "-u", "QT_QPA_PLATFORM", kUnreachableDisplay,
                                    "timeout", RunLimitSeconds(), QCLIENT_EXECUTABLE_PATH, "--display", "window"},
                                   {}, ToolErrors::kSeparate);
    EXPECT_EQ(run.exitCode, 1) << run.errors;
    EXPECT_TRUE(Holds(run.errors, "qclient: the display cannot be opened\n")) << run.errors;
}

// The fault: the run showed its message box to nobody, waited for an answer that never
// came and, once answered, ended with status 0 as if the project had run.
TEST_F(ProgramRunTest, AMissingProjectIsToldOnStandardErrorAndFails)
{
    const ToolResult run = RunHeadless({"NoSuchProject"});
    ASSERT_NE(run.exitCode, kTimedOut) << "the run waited for an answer: " << run.errors;
    EXPECT_EQ(run.exitCode, 1) << run.errors;
    EXPECT_TRUE(Holds(run.errors, "message box \"Quorvel\"\n"
                                  "  The specified project was not found!\n"
                                  "  Project: NoSuchProject\n"
                                  "  buttons: OK (default)\n"
                                  "  answer: OK (default)\n"))
        << run.errors;
    // The launcher comes forward to show the box; its title is the project word.
    EXPECT_TRUE(Holds(run.errors, "window \"NoSuchProject\"\n")) << run.errors;
    EXPECT_FALSE(Holds(run.errors, "window \"Quorvel\"")) << "a box is told once, as a box:\n" << run.errors;
    EXPECT_TRUE(Holds(run.errors, "qclient: no project could be opened (last tried: NoSuchProject)\n")) << run.errors;
}

// How a headless run of a project ends: --screenshot saves the first page and closes it,
// the project loop ends and the program with it.
TEST_F(ProgramRunTest, TheExampleProjectRunsToItsEndWithStatusZero)
{
    const std::filesystem::path picture = device.Path() / "start.png";
    const ToolResult run = RunHeadless({"--screenshot", picture.string(), "Example"});
    ASSERT_NE(run.exitCode, kTimedOut) << run.errors;
    EXPECT_EQ(run.exitCode, 0) << run.errors;
    EXPECT_TRUE(Holds(run.output, "Start-up picture saved: " + picture.string())) << run.output;
    EXPECT_TRUE(std::filesystem::file_size(picture) > 0);
    EXPECT_TRUE(Holds(run.errors, "window \"Example\"\n")) << run.errors;
    EXPECT_FALSE(Holds(run.errors, "message box")) << run.errors;
    EXPECT_FALSE(Holds(run.errors, "qclient:")) << run.errors;
}

// The project tool makes the project where the program will look for it: in the
// program's folder (--program-path) when that folder holds the terminal database, and
// makes no second terminal database at the root; the program then starts it.
TEST_F(ProgramRunTest, AProjectMadeForAProgramFolderStartsFromThatFolder)
{
    TempDir fresh;
    const std::filesystem::path folder = fresh.Path() / "App";
    std::filesystem::create_directories(folder);
    std::filesystem::copy_file(device.Path() / "Quorvel.qdb", folder / "Quorvel.qdb");
    const std::filesystem::path examples = QCLIENT_EXAMPLE_PROJECT_DIR;
    const std::string program = "\\App\\qclient.exe";
    const ToolResult made = RunTool({QCLIENT_MKPROJECT_PATH, "--device-root", fresh.Path().string(), "--program-path",
                                     program, "--name", "Example", (examples / "Example.sql").string(),
                                     (examples / "Example-data.sql").string()},
                                    {}, ToolErrors::kIntoOutput);
    ASSERT_EQ(made.exitCode, 0) << made.output;
    EXPECT_TRUE(std::filesystem::exists(folder / "Example" / "Example.QPR"));
    EXPECT_FALSE(std::filesystem::exists(fresh.Path() / "Example"));
    EXPECT_FALSE(std::filesystem::exists(fresh.Path() / "Quorvel.qdb"));

    const std::filesystem::path picture = fresh.Path() / "start.png";
    const ToolResult run = RunProgram({"--device-root", fresh.Path().string(), "--display", "headless", "--program-path",
                                       program, "--screenshot", picture.string(), "Example"});
    ASSERT_NE(run.exitCode, kTimedOut) << run.errors;
    EXPECT_EQ(run.exitCode, 0) << run.errors;
    EXPECT_TRUE(Holds(run.errors, "window \"Example\"\n")) << run.errors;
    EXPECT_FALSE(Holds(run.errors, "qclient:")) << run.errors;
}

// Text looks the same on every machine: the program matches its fonts in a list of its
// own (the folders of the font files it draws with), so the host's font rules do not
// reach it. A host whose rules turn smoothing off and ask for sub-pixel colours gives
// the same first page, byte for byte.
TEST_F(ProgramRunTest, TheFirstPageLooksTheSameWhateverFontRulesTheHostHas)
{
    const std::filesystem::path plain = device.Path() / "plain.png";
    const ToolResult run = RunHeadless({"--screenshot", plain.string(), "Example"});
    ASSERT_EQ(run.exitCode, 0) << run.errors;

    const std::filesystem::path config = device.Path() / "fonts.conf";
    {
        std::ofstream out(config);
        out << "<?xml version=\"1.0\"?>\n<!DOCTYPE fontconfig SYSTEM \"fonts.dtd\">\n<fontconfig>\n"
            << "  <include ignore_missing=\"yes\">/etc/fonts/fonts.conf</include>\n"
            << "  <match target=\"font\">\n"
            << "    <edit name=\"antialias\" mode=\"assign\"><bool>false</bool></edit>\n"
            << "    <edit name=\"rgba\" mode=\"assign\"><const>rgb</const></edit>\n"
            << "  </match>\n</fontconfig>\n";
    }
    const std::filesystem::path ruled = device.Path() / "ruled.png";
    const ToolResult other =
        RunTool({"env", "FONTCONFIG_FILE=" + config.string(), "timeout", RunLimitSeconds(), QCLIENT_EXECUTABLE_PATH,
                 "--device-root", Root(), "--display", "headless", "--screenshot", ruled.string(), "Example"},
                {}, ToolErrors::kSeparate);
    ASSERT_EQ(other.exitCode, 0) << other.errors;

    auto bytes = [](const std::filesystem::path& file) {
        std::ifstream in(file, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    };
    const std::string first = bytes(plain);
    ASSERT_FALSE(first.empty());
    EXPECT_TRUE(first == bytes(ruled)) << "the host's font rules changed the first page";
    EXPECT_FALSE(Holds(other.errors, "font list")) << other.errors;
}

// A root page with a wake-up event on a host whose system bus cannot be reached: the
// registration's message box is told on standard error and the page opens all the same.
// The fault: the reason was kept where nobody read it.
TEST_F(ProgramRunTest, AWakeupWithoutTheSystemBusIsToldAndTheRunGoesOn)
{
    const std::filesystem::path examples = QCLIENT_EXAMPLE_PROJECT_DIR;
    std::ifstream example(examples / "Example.sql", std::ios::binary);
    const std::string pages((std::istreambuf_iterator<char>(example)), std::istreambuf_iterator<char>());
    const std::filesystem::path wakeup = device.WriteFile(
        "wakeup.sql", pages + "\nUpdate MFPAG Set PAGEVN = PAGEVN || char(2) || 'S_(5)' Where PAGIDJ = 1;\n");
    const ToolResult made = RunTool({QCLIENT_MKPROJECT_PATH, "--device-root", Root(), "--name", "Wakeup",
                                     wakeup.string(), (examples / "Example-data.sql").string()},
                                    {}, ToolErrors::kIntoOutput);
    ASSERT_EQ(made.exitCode, 0) << made.output;
    const std::filesystem::path picture = device.Path() / "start.png";
    const ToolResult run = RunTool({"env", "DBUS_SYSTEM_BUS_ADDRESS=unix:path=/nonexistent/qclient-test-bus",
                                    "timeout", RunLimitSeconds(), QCLIENT_EXECUTABLE_PATH, "--device-root", Root(),
                                    "--display", "headless", "--screenshot", picture.string(), "Wakeup"},
                                   {}, ToolErrors::kSeparate);
    ASSERT_NE(run.exitCode, kTimedOut) << run.errors;
    EXPECT_EQ(run.exitCode, 0) << run.errors;
    EXPECT_TRUE(Holds(run.errors, "  Error creating event NOTIFICATION_EVENT_WAKEUP!\n"
                                  "  buttons: OK (default)\n"))
        << run.errors;
    EXPECT_TRUE(Holds(run.output, "Start-up picture saved: " + picture.string())) << run.output;
}

// Asked for no display in particular, a run whose display cannot be reached goes on
// headless: it tells its windows on standard error and ends normally.
TEST_F(ProgramRunTest, AnAutomaticRunOnADisplayThatCannotBeReachedGoesOnHeadless)
{
    const std::filesystem::path picture = device.Path() / "start.png";
    const ToolResult run = RunTool({"env", "-u", "WAYLAND_DISPLAY", "-u", "QT_QPA_PLATFORM", kUnreachableDisplay,
                                    "timeout", RunLimitSeconds(), QCLIENT_EXECUTABLE_PATH, "--device-root", Root(),
                                    "--screenshot", picture.string(), "Example"},
                                   {}, ToolErrors::kSeparate);
    ASSERT_NE(run.exitCode, kTimedOut) << run.errors;
    EXPECT_EQ(run.exitCode, 0) << run.errors;
    EXPECT_TRUE(Holds(run.output, "Start-up picture saved: " + picture.string())) << run.output;
    EXPECT_TRUE(Holds(run.errors, "window \"Example\"\n")) << run.errors;
}

// The platform the environment names (QT_QPA_PLATFORM=xcb) without a display it can
// reach: asked for a window, the run fails with its reason; asked for nothing in
// particular, it goes on headless. The fault: Qt ended the process (status 134), as the
// program chose the platforms to try only when the variable was empty.
TEST_F(ProgramRunTest, APlatformTheEnvironmentNamesThatCannotOpenEndsTheRunAsTold)
{
    const std::filesystem::path picture = device.Path() / "start.png";
    struct Case {
        const char* name;
        std::vector<std::string> environment;
        const char* display;
        int status;
        const char* onErrors;
    };
    const Case cases[] = {
        {"no display, a window", {"-u", "DISPLAY", "QT_QPA_PLATFORM=xcb"}, "window", 1,
         "qclient: the display cannot be opened\n"},
        {"a display nobody answers on, a window", {"QT_QPA_PLATFORM=xcb", kUnreachableDisplay}, "window", 1,
         "qclient: the display cannot be opened\n"},
        {"a display nobody answers on, auto", {"QT_QPA_PLATFORM=xcb", kUnreachableDisplay}, "auto", 0,
         "window \"Example\"\n"},
        {"no display, auto", {"-u", "DISPLAY", "QT_QPA_PLATFORM=xcb"}, "auto", 0, "window \"Example\"\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::filesystem::remove(picture);
        std::vector<std::string> line = {"env", "-u", "WAYLAND_DISPLAY"};
        line.insert(line.end(), c.environment.begin(), c.environment.end());
        line.insert(line.end(), {"timeout", RunLimitSeconds(), QCLIENT_EXECUTABLE_PATH, "--device-root", Root(),
                                 "--display", c.display, "--headless-screenshot", picture.string(), "Example"});
        const ToolResult run = RunTool(line, {}, ToolErrors::kSeparate);
        ASSERT_NE(run.exitCode, kTimedOut) << run.errors;
        EXPECT_EQ(run.exitCode, c.status) << run.errors;
        EXPECT_TRUE(Holds(run.errors, c.onErrors)) << run.errors;
        EXPECT_EQ(std::filesystem::exists(picture), c.status == 0);
    }
}

// --headless-screenshot takes the picture whenever the run ends up headless: asked for,
// or with a display that cannot be reached. The fault: scripts/run.sh gave --screenshot
// only without DISPLAY, so a DISPLAY that could not be reached left the headless run on
// its first page for ever.
TEST_F(ProgramRunTest, ARunThatEndsUpHeadlessTakesItsPictureAndEnds)
{
    const std::filesystem::path picture = device.Path() / "start.png";
    const std::vector<std::vector<std::string>> starts = {
        {"env", "-u", "WAYLAND_DISPLAY", "-u", "QT_QPA_PLATFORM", kUnreachableDisplay},
        {"env", "-u", "DISPLAY", "-u", "WAYLAND_DISPLAY", "-u", "QT_QPA_PLATFORM"},
        {"env", "QCLIENT_DISPLAY=headless"},
    };
    for (std::vector<std::string> line : starts) {
        SCOPED_TRACE(line.back());
        std::filesystem::remove(picture);
        line.insert(line.end(), {"timeout", RunLimitSeconds(), QCLIENT_EXECUTABLE_PATH, "--device-root", Root(),
                                 "--headless-screenshot", picture.string(), "Example"});
        const ToolResult run = RunTool(line, {}, ToolErrors::kSeparate);
        ASSERT_NE(run.exitCode, kTimedOut) << "the run sat on its first page: " << run.errors;
        EXPECT_EQ(run.exitCode, 0) << run.errors;
        EXPECT_TRUE(Holds(run.output, "Start-up picture saved: " + picture.string())) << run.output;
        EXPECT_TRUE(std::filesystem::is_regular_file(picture));
    }
}

// A device root this user may not read or write is named as such, not as a terminal
// database in use. Run as another user when the tests run as root (who may read and
// write every folder).
TEST_F(ProgramRunTest, ADeviceRootThisUserCannotUseIsNamedAsSuch)
{
    const std::filesystem::path locked = device.Path() / "locked";
    std::filesystem::create_directories(locked);
    std::vector<std::string> line;
    if (::geteuid() == 0) {
        if (std::system("command -v setpriv >/dev/null 2>&1") != 0)
            GTEST_SKIP() << "setpriv is missing: no other user to run as";
        // Another user may pass through the folders above it, but not into it.
        std::filesystem::permissions(device.Path(), std::filesystem::perms::owner_all |
                                                        std::filesystem::perms::others_exec);
        std::filesystem::permissions(locked, std::filesystem::perms::owner_all);
        line = {"setpriv", "--reuid=65534", "--regid=65534", "--clear-groups", "env", "HOME=/nonexistent"};
    } else {
        std::filesystem::permissions(locked, std::filesystem::perms::none);
    }
    line.insert(line.end(), {"timeout", RunLimitSeconds(), QCLIENT_EXECUTABLE_PATH, "--device-root", locked.string(),
                             "--display", "headless", "Example"});
    const ToolResult run = RunTool(line, {}, ToolErrors::kSeparate);
    std::filesystem::permissions(locked, std::filesystem::perms::owner_all);
    EXPECT_EQ(run.exitCode, 1) << run.errors;
    EXPECT_TRUE(Holds(run.errors, "qclient: the device root " + locked.string() +
                                      " cannot be read or written by this user: Permission denied\n"))
        << run.errors;
    EXPECT_FALSE(Holds(run.errors, "terminal database")) << run.errors;
}

// Without a project word the launcher opens StartProject of QClient.ini, as on the
// example device.
TEST_F(ProgramRunTest, StartProjectOfTheIniIsOpenedWithoutAProjectWord)
{
    device.WriteFile("QClient.ini", "[ROzedor]\r\nStartProject=Example\r\nTerminal=1\r\n");
    const std::filesystem::path picture = device.Path() / "start.png";
    const ToolResult run = RunHeadless({"--screenshot", picture.string()});
    ASSERT_NE(run.exitCode, kTimedOut) << run.errors;
    EXPECT_EQ(run.exitCode, 0) << run.errors;
    EXPECT_TRUE(std::filesystem::exists(picture));
}

// A headless run nobody watches takes the default of every dialog that waits for an
// answer: the launcher's project list with no project picked ends the run with status
// 1 and its reason. Before, the list waited for ever.
TEST_F(ProgramRunTest, TheProjectListWithNothingPickedEndsWithItsReason)
{
    const ToolResult run = RunHeadless({});
    ASSERT_NE(run.exitCode, kTimedOut) << "the run waited for an answer: " << run.errors;
    EXPECT_EQ(run.exitCode, 1) << run.errors;
    EXPECT_TRUE(Holds(run.errors, "  nobody to answer: no project selected, the launcher ends (default)\n"))
        << run.errors;
    EXPECT_TRUE(Holds(run.errors, "qclient: no project was chosen from the launcher's list (nobody to pick one)\n"))
        << run.errors;
}

// Each start-up failure names its own cause. The faults: a damaged terminal database was
// told as one no instance held (as if only the lock had failed), and a device with no
// project as "no project was chosen".
TEST(ProgramStartUpTest, EachStartUpFailureNamesItsCause)
{
    TempDir device;
    const std::filesystem::path empty = device.Path() / "empty";
    const std::filesystem::path damaged = device.Path() / "damaged";
    std::filesystem::create_directories(empty);
    device.WriteFile("damaged/Quorvel.qdb", std::string(8192, 'x'));
    struct Case {
        std::filesystem::path root;
        int status;
        std::string onErrors;
        const char* notOnErrors;
    };
    const Case cases[] = {
        {empty, 1,
         "qclient: no project is installed in " + empty.string() +
             " (a project N is a folder N holding N.QPR; qclient-mkproject makes one)\n",
         "no project was chosen"},
        {damaged, 1,
         "qclient: the terminal database " + (damaged / "Quorvel.qdb").string() +
             " is damaged: SQLite reads it as no database (file is not a database)\n",
         "instance"},
    };
    for (const Case& c : cases) {
        const ToolResult run = RunProgram({"--device-root", c.root.string(), "--display", "headless"});
        ASSERT_NE(run.exitCode, kTimedOut) << run.errors;
        EXPECT_EQ(run.exitCode, c.status) << c.root << "\n" << run.errors;
        EXPECT_TRUE(Holds(run.errors, c.onErrors)) << run.errors;
        EXPECT_FALSE(Holds(run.errors, c.notOnErrors)) << run.errors;
    }
    EXPECT_EQ(testing_support::ReadBytes(damaged / "Quorvel.qdb"), std::string(8192, 'x'))
        << "the damaged database was written";
}

// A project file this user may not read names the permissions. Run as another user when
// the tests run as root, who may read every file.
TEST_F(ProgramRunTest, AProjectFileThisUserCannotReadNamesThePermissions)
{
    const std::filesystem::path project = device.Path() / "Example" / "Example.QPR";
    std::vector<std::string> line;
    if (::geteuid() == 0) {
        if (std::system("command -v setpriv >/dev/null 2>&1") != 0)
            GTEST_SKIP() << "setpriv is missing: no other user to run as";
        // The other user owns the device, but its project file is its owner's alone and
        // not even readable by them.
        for (const auto& entry : std::filesystem::recursive_directory_iterator(device.Path()))
            ASSERT_EQ(::lchown(entry.path().c_str(), 65534, 65534), 0) << entry.path();
        ASSERT_EQ(::lchown(device.Path().c_str(), 65534, 65534), 0);
        line = {"setpriv", "--reuid=65534", "--regid=65534", "--clear-groups", "env", "HOME=/nonexistent"};
    }
    std::filesystem::permissions(project, std::filesystem::perms::none);
    line.insert(line.end(), {"timeout", RunLimitSeconds(), QCLIENT_EXECUTABLE_PATH, "--device-root", Root(),
                             "--display", "headless", "Example"});
    const ToolResult run = RunTool(line, {}, ToolErrors::kSeparate);
    std::filesystem::permissions(project, std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
    ASSERT_NE(run.exitCode, kTimedOut) << run.errors;
    EXPECT_EQ(run.exitCode, 1) << run.errors;
    EXPECT_TRUE(Holds(run.errors, "qclient: no project could be opened (last tried: Example): its file " +
                                      project.string() + " cannot be read or written by this user (permissions)\n"))
        << run.errors;
}

// A headless run says once how it ends; with nothing else to end it, SIGTERM and SIGINT
// end it cleanly, with status 0. Before, it sat on its first page without a word, and a
// signal killed it in the middle of whatever it was doing.
TEST_F(ProgramRunTest, AHeadlessRunSaysHowItEndsAndEndsOnTermAndInt)
{
    const std::string notice =
        "headless run: there is no window to close; it ends when the project ends, or on SIGTERM, SIGINT or SIGHUP";
    for (const auto& [signal, name] : {std::pair{SIGTERM, "SIGTERM"}, std::pair{SIGINT, "SIGINT"}}) {
        SCOPED_TRACE(name);
        // Standard error into the pipe the test reads.
        testing_support::ChildProcess program({"sh", "-c", "exec \"$0\" \"$@\" 2>&1", QCLIENT_EXECUTABLE_PATH,
                                               "--device-root", Root(), "--display", "headless", "Example"});
        ASSERT_TRUE(program.Started());
        ASSERT_TRUE(program.AwaitLine(notice, testing_support::TimeBound(60000)));
        ASSERT_TRUE(program.AwaitLine("window \"Example\"", testing_support::TimeBound(60000)));
        ASSERT_EQ(::kill(program.Pid(), signal), 0);
        std::vector<std::string> rest;
        for (std::string line = program.ReadLine(testing_support::TimeBound(60000)); !line.empty();
             line = program.ReadLine(testing_support::TimeBound(60000)))
            rest.push_back(line);
        EXPECT_EQ(program.Wait(), 0);
        EXPECT_NE(std::find(rest.begin(), rest.end(), std::string("qclient: the run ended on ") + name), rest.end())
            << testing::PrintToString(rest);
        EXPECT_EQ(std::find(rest.begin(), rest.end(), notice), rest.end()) << "the notice is said once";
    }
    // With a picture to take, the notice names it.
    const std::filesystem::path picture = device.Path() / "start.png";
    const ToolResult run = RunHeadless({"--screenshot", picture.string(), "Example"});
    EXPECT_EQ(run.exitCode, 0) << run.errors;
    EXPECT_TRUE(Holds(run.errors, "headless run: it ends once the first page's picture is saved to " +
                                      picture.string() + ", when the project ends, or on SIGTERM, SIGINT or SIGHUP\n"))
        << run.errors;
}

// An unattended update (mode word 2) from a package whose project database entry is
// damaged: the installed project stays byte for byte as it was, the update dialog that
// waits for its OK button takes it at once and says why on standard error, and the
// project then runs. Before, the damaged entry deleted the installed project database
// first, and the dialog waited for ever.
TEST_F(ProgramRunTest, AHeadlessUpdateFromADamagedPackageEndsAndKeepsTheProject)
{
    std::filesystem::path installed;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(device.Path()))
        if (entry.path().filename() == "Example.QPR")
            installed = entry.path();
    ASSERT_FALSE(installed.empty());
    const std::string before = testing_support::ReadBytes(installed);
    const std::filesystem::path package = installed.parent_path().parent_path() / "ToPDA" / "Example.QZP";
    std::filesystem::create_directories(package.parent_path());
    const std::string script = "import zipfile\n"
                               "p = r'" + package.string() + "'\n"
                               "with zipfile.ZipFile(p, 'w', zipfile.ZIP_STORED) as z:\n"
                               "    z.write(r'" + installed.string() + "', 'Example.QPR')\n"
                               "i = zipfile.ZipFile(p).getinfo('Example.QPR')\n"
                               "data = bytearray(open(p, 'rb').read())\n"
                               "data[i.header_offset + 30 + len('Example.QPR') + 1000] ^= 0x55\n"
                               "open(p, 'wb').write(bytes(data))\n";
    ASSERT_EQ(RunTool({"python3", "-c", script}, {}, ToolErrors::kIntoOutput).exitCode, 0);
    // The update dialog's profile list (an update from the incoming folder contacts no server).
    device.WriteFile("QClient.ini", "[Sinc1]\r\nDescription=Office\r\nType=3\r\nServer=127.0.0.1\r\nPort=1\r\n");
    const std::filesystem::path picture = device.Path() / "start.png";
    const ToolResult run = RunHeadless({"--screenshot", picture.string(), "Example", "2"});
    ASSERT_NE(run.exitCode, kTimedOut) << "the update waited for an answer: " << run.errors;
    EXPECT_EQ(run.exitCode, 0) << run.errors;
    EXPECT_TRUE(Holds(run.errors, "dialog \"Synchronization\"\n")) << run.errors;
    EXPECT_TRUE(Holds(run.errors, "  Error unzipping file \"Example.QPR\" from project file ")) << run.errors;
    EXPECT_TRUE(Holds(run.errors, "  nobody to answer: OK (default)\n")) << run.errors;
    EXPECT_EQ(testing_support::ReadBytes(installed), before) << "the installed project changed";
    EXPECT_TRUE(std::filesystem::exists(package)) << "the package stays for the next run";
    EXPECT_TRUE(std::filesystem::exists(picture)) << "the project ran after the update";
}

}  // namespace
