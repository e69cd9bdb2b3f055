// The program's first starts with nothing prepared beyond what the project tool makes, or
// on no device at all: a package waiting in \ToPDA installed by the mode word "2", and an
// executable carrying its own project started twice on a fresh device root, opening the
// project both times (installed by the update the first time, as it is the second).
#include "platform/Library.h"
#include "platform/Resources.h"
#include "support/BuildPaths.h"
#include "support/ProgramRun.h"
#include "support/TempDir.h"
#include "support/Tools.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

namespace {

using testing_support::RunLimitSeconds;
using testing_support::kTimedOut;
using testing_support::RunTool;
using testing_support::TempDir;
using testing_support::ToolErrors;
using testing_support::ToolResult;

// A run that hangs ends after RunLimitSeconds() and fails with kTimedOut
// (support/ProgramRun.h).

bool Holds(const std::string& text, const std::string& part)
{
    return text.find(part) != std::string::npos;
}

std::vector<uint8_t> Bytes(const std::string& text)
{
    return std::vector<uint8_t>(text.begin(), text.end());
}

ToolResult MakeProject(const std::filesystem::path& root, const std::string& name)
{
    const std::filesystem::path examples = QCLIENT_EXAMPLE_PROJECT_DIR;
    return RunTool({QCLIENT_MKPROJECT_PATH, "--device-root", root.string(), "--name", name,
                    (examples / "Example.sql").string(), (examples / "Example-data.sql").string()},
                   {}, ToolErrors::kIntoOutput);
}

// The example project as package <name>.QZP at `package`: its project database, made by
// the project tool on a device of its own and zipped as a package holds it (the update
// makes the data database for it), with `withData` also the data database the tool made,
// enciphered with the project's data key.
void MakePackage(const std::string& name, const std::filesystem::path& package, bool withData = false)
{
    TempDir source;
    const ToolResult made = MakeProject(source.Path(), name);
    ASSERT_EQ(made.exitCode, 0) << made.output;
    std::filesystem::create_directories(package.parent_path());
    const std::filesystem::path folder = source.Path() / name;
    const std::string script = "import sys, zipfile\n"
                               "with zipfile.ZipFile(sys.argv[1], 'w') as z:\n"
                               "    for f in sys.argv[2:]:\n"
                               "        z.write(f, f.rsplit('/', 1)[-1])\n";
    std::vector<std::string> zip{"python3", "-c", script, package.string(), (folder / (name + ".QPR")).string()};
    if (withData)
        zip.push_back((folder / (name + ".QDB")).string());
    const ToolResult zipped = RunTool(zip, {}, ToolErrors::kIntoOutput);
    ASSERT_EQ(zipped.exitCode, 0) << zipped.output;
}

ToolResult RunHeadless(const std::string& program, const std::filesystem::path& root,
                       std::vector<std::string> arguments)
{
    arguments.insert(arguments.begin(),
                     {"timeout", RunLimitSeconds(), program, "--device-root", root.string(), "--display", "headless"});
    return RunTool(arguments, {}, ToolErrors::kSeparate);
}

// The fault: the project tool made no terminal database and the program made it without
// tables, so the update failed with "Error reading table MFSYN", installed nothing and
// said "The specified project was not found!". A package carrying the data database as the
// project tool makes it (enciphered with the project's data key) failed its first
// installation with "file is not a database".
TEST(FirstStartTest, APackageInToPdaInstallsByModeWordTwoOnTheProjectToolsDevice)
{
    for (const bool withData : {false, true}) {
        SCOPED_TRACE(withData ? "package with its data database" : "package with its project only");
        TempDir device;
        const ToolResult made = MakeProject(device.Path(), "Example");
        ASSERT_EQ(made.exitCode, 0) << made.output;
        EXPECT_TRUE(std::filesystem::exists(device.Path() / "Quorvel.qdb")) << made.output;
        const std::filesystem::path package = device.Path() / "ToPDA" / "Shop.QZP";
        ASSERT_NO_FATAL_FAILURE(MakePackage("Shop", package, withData));

        const std::filesystem::path picture = device.Path() / "shop.png";
        const ToolResult run =
            RunHeadless(QCLIENT_EXECUTABLE_PATH, device.Path(), {"--screenshot", picture.string(), "Shop", "2"});
        ASSERT_NE(run.exitCode, kTimedOut) << "the update waited for an answer: " << run.errors;
        EXPECT_EQ(run.exitCode, 0) << run.errors;
        EXPECT_FALSE(Holds(run.errors, "Error reading table")) << run.errors;
        EXPECT_FALSE(Holds(run.errors, "was not found")) << run.errors;
        EXPECT_FALSE(Holds(run.errors, "Error creating")) << run.errors;
        EXPECT_FALSE(Holds(run.errors, "not a database")) << run.errors;
        EXPECT_TRUE(std::filesystem::exists(device.Path() / "Shop" / "Shop.QPR"));
        EXPECT_TRUE(std::filesystem::exists(device.Path() / "Shop" / "Shop.QDB"));
        EXPECT_FALSE(std::filesystem::exists(package)) << "the installed package is taken away";
        EXPECT_TRUE(std::filesystem::exists(picture)) << "the installed project ran";
    }
}

// The fault: the package went to the program folder's \ToPDA while the update looked in
// the root's, and the stamp was recorded before the update: every start failed with
// "The specified project was not found!".
TEST(FirstStartTest, AnEmbeddedProjectInstallsOnAFreshRootAndOpensAtEveryStart)
{
    TempDir host;
    // The program carrying the project: its own resources kept, the project's added.
    const std::filesystem::path program = host.Path() / "qclient";
    std::filesystem::copy_file(QCLIENT_EXECUTABLE_PATH, program);
    const std::filesystem::path package = host.Path() / "Shop.QZP";
    ASSERT_NO_FATAL_FAILURE(MakePackage("Shop", package));
    platform::ResourceWriter resources;
    if (platform::ModuleHandle own = platform::LoadAppendedResources(program)) {
        resources.AddModule(own);
        platform::FreeLibrary(own);
    }
    resources.AddRcData(uint16_t{10}, Bytes("Shop"));
    resources.AddRcData(uint16_t{11}, Bytes(testing_support::ReadBytes(package)));
    resources.AddRcData(uint16_t{12}, Bytes("2026121700000001"));
    ASSERT_TRUE(platform::AppendResources(program, resources));

    // A fresh device: an empty folder (the pictures are saved into it).
    const std::filesystem::path root = host.Path() / "device";
    std::filesystem::create_directories(root);
    const std::filesystem::path installed = root / "Shop" / "Shop.QPR";
    std::filesystem::file_time_type firstInstalled{};
    for (const char* start : {"first", "second"}) {
        SCOPED_TRACE(start);
        const std::filesystem::path picture = root / (std::string(start) + ".png");
        const ToolResult run = RunHeadless(program.string(), root, {"--screenshot", picture.string()});
        ASSERT_NE(run.exitCode, kTimedOut) << run.errors;
        EXPECT_EQ(run.exitCode, 0) << run.errors;
        EXPECT_FALSE(Holds(run.errors, "Error reading table")) << run.errors;
        EXPECT_FALSE(Holds(run.errors, "was not found")) << run.errors;
        EXPECT_TRUE(std::filesystem::exists(picture)) << "the project did not open: " << run.errors;
        ASSERT_TRUE(std::filesystem::exists(installed)) << run.errors;
        EXPECT_FALSE(std::filesystem::exists(root / "ToPDA" / "Shop.QZP")) << "the update took the package";
        EXPECT_EQ(testing_support::ReadBytes(root / "Program Files" / "Quorvel" / "Shop" / "Shop.QPT"),
                  "2026121700000001");
        // The second start opens the installed project as it is: no update again.
        if (std::string(start) == "first")
            firstInstalled = std::filesystem::last_write_time(installed);
        else
            EXPECT_EQ(std::filesystem::last_write_time(installed), firstInstalled);
    }
}

}  // namespace
