// Archives unpacked by a project (268, one entry and all) never replace a file the program
// keeps from outside: the open data database named in another letter case, the open
// project, an attached database, the device settings file, the remote controller's settings
// (its connection password) in the program folder, a library in the folder libraries are
// loaded from. Each is refused with the extraction's failure, stays byte
// for byte, and the data database takes and keeps a row afterwards. Before, an entry
// named like the running project's data database turned it into junk.
#include "SystemTestSupport.h"

#include "foundation/IniFile.h"
#include "platform/DeviceSettings.h"
#include "runtime/Query.h"

#include <vector>

namespace system_test {
namespace {

constexpr int kZipExtract = 268;
const char16_t* kStatus = u"ERRORCODE";
const char16_t* kLocation = u"IERRORCODE";

class OutsideTargetsOnPageTest : public SystemCommandTest {
protected:
    void SetUp() override
    {
        SystemCommandTest::SetUp();
        m_libraryPath = platform::GetLibraryPath();
        m_program = platform::GetModuleFileName();
        platform::SetModuleFileName(u"\\QClient\\qclient.exe");
    }
    void TearDown() override
    {
        platform::SetModuleFileName(m_program);
        platform::SetLibraryPath(m_libraryPath);
        SystemCommandTest::TearDown();
    }

private:
    std::vector<std::filesystem::path> m_libraryPath;
    CString m_program;
};

TEST_F(OutsideTargetsOnPageTest, UnzipNeverReplacesAProtectedFile)
{
    if (!HasTool("python3"))
        GTEST_SKIP() << "python3 is not installed";
    struct Target {
        const char* what;
        const char16_t* folder;  // the folder an extraction of all entries goes to
        const char16_t* name;    // the entry's name, as the archive spells it
    };
    const std::vector<Target> targets = {
        {"the open data database in another case", u"\\SHOP", u"shop.qdb"},
        {"the open project", u"\\Shop", u"Shop.QPR"},
        {"an attached database", u"\\Shop", u"SIDE.db"},
        {"the settings file", u"\\windows", u"QClient.ini"},
        {"the remote controller's settings", u"\\QClient", u"qrv_remote_controller.INI"},
        {"a library in the library folder", u"\\Drivers", u"libPrinterDll.so"},
    };
    WriteBytes(u"\\Windows\\qclient.ini", "[Device]\r\n");
    WriteBytes(u"\\QClient\\QRV_Remote_Controller.ini", "[Config]\r\nPassword=00001\r\n");
    WriteBytes(u"\\Drivers\\libPrinterDll.so", "the vendor's library");
    WriteBytes(u"\\Shop\\side.db", "");
    platform::SetLibraryPath({platform::ResolvePath(u"\\Drivers")});

    const std::string script = R"(
import sys, zipfile
with zipfile.ZipFile(sys.argv[1], "w") as z:
    z.writestr(sys.argv[2], b"junk from outside " * 80)
)";
    std::vector<Row> rows;
    for (size_t i = 0; i < targets.size(); ++i) {
        const CString archive = u"\\Inbox\\" + IntToString(static_cast<int>(i)) + u".zip";
        std::filesystem::create_directories(Host(u"\\Inbox"));
        ASSERT_EQ(RunTool({"python3", "-c", script, Host(archive), CString(targets[i].name).ToUtf8()}).exitCode, 0);
        const CString file = CString(targets[i].folder) + u"\\" + targets[i].name;
        // One entry by number, one by name, and all of them into the folder.
        rows.push_back({kZipExtract, Fields((Quoted(archive) + u"¤1¤\"\"¤" + Quoted(file)).GetString())});
        rows.push_back(Report({kStatus, kLocation}));
        rows.push_back({kZipExtract, Fields((Quoted(archive) + u"¤0¤" + Quoted(targets[i].name) + u"¤" +
                                             Quoted(file)).GetString())});
        rows.push_back(Report({kStatus}));
        rows.push_back({kZipExtract, Fields((Quoted(archive) + u"¤0¤\"\"¤" + Quoted(targets[i].folder)).GetString())});
        rows.push_back(Report({kStatus, kLocation}));
    }
    AddCasePage(1, rows);
    OpenProjectAndData();
    // What the program read or keeps: the device settings, the remote controller's settings
    // the program writes for it.
    platform::GetDeviceSetting(u"Device", u"Name");
    IniFile remote;
    remote.SetFileName(u"\\QClient\\QRV_Remote_Controller.ini");
    remote.SetProgramSettings();
    remote.GetString(u"Config", u"Password", CString());
    {
        Query attach(&data);
        ASSERT_TRUE(attach.Execute(u"ATTACH DATABASE '\\Shop\\side.db' AS side"));
        Query create(&data);
        ASSERT_TRUE(create.Execute(u"CREATE TABLE side.Kept (A TEXT)"));
    }
    std::vector<std::string> before;
    for (const Target& target : targets)
        before.push_back(ReadBytes(CString(target.folder) + u"\\" + target.name));
    const std::vector<std::vector<CString>> reports = RunCase(1);
    ASSERT_EQ(reports.size(), 3 * targets.size());
    for (size_t i = 0; i < targets.size(); ++i) {
        EXPECT_EQ(Describe(reports[3 * i]) + Describe(reports[3 * i + 1]) + Describe(reports[3 * i + 2]),
                  "[-507][1.1118][-507][-507][1.1118]")
            << targets[i].what;
        EXPECT_TRUE(ReadBytes(CString(targets[i].folder) + u"\\" + targets[i].name) == before[i]) << targets[i].what;
    }
    EXPECT_FALSE(std::filesystem::exists(Host(u"\\Shop\\shop.qdb.~part")));

    // The data database still works, and what it takes now is there after the program.
    ExpectARowWrittenNowReadBackAfterReopening(u"after the archives");
}

}  // namespace
}  // namespace system_test
