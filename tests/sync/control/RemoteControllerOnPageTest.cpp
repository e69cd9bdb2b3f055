// The remote-controller command (302) on real pages with a stand-in program in the
// working folder: the stand-in records its arguments and copies the INI file it finds,
// which is decoded with iconv from UTF-16. Bounds of the two numbers, the password
// under the remote-controller key, kept keys of an existing file, and the refusals that
// leave the file unwritten and the program not started.
#include "LocalCommandsTestSupport.h"

#include "platform/LastError.h"
#include "platform/ui/MessageBox.h"
#include "support/BuildPaths.h"
#include "support/TimeBounds.h"
#include "sync/control/commands/RemoteControllerKey.h"

#include <algorithm>
#include <chrono>
#include <thread>

namespace sync_control_test {
namespace {

// A key of the right length for the tests; the program has none of its own.
constexpr char16_t kTestControllerKey[] = u"Rc7Kq2Wm9Zt4Hv6Jx1Nb3";

// What one start of the stand-in left behind.
struct Started {
    // Collect sets this from the marker file standin-done; while it is false the three texts below
    // keep what they held before, which is empty for a fresh Started.
    bool started = false;
    std::string arguments;
    std::string settings;  // the INI as the program found it, decoded to UTF-8
    std::string rawSettings;
};

std::string Decoded(const std::filesystem::path& file)
{
    const testing_support::ToolResult result = testing_support::RunTool({"iconv", "-f", "UTF-16", "-t", "UTF-8",
                                                                          file.string()});
    return result.exitCode == 0 ? result.output : "<iconv failed>";
}

// The value of a key line of the decoded INI, or "<none>".
std::string ValueOf(const std::string& ini, const std::string& key)
{
    // The "=" belongs to the compared prefix, so looking for "Server" does not stop at a longer
    // key that merely begins with it. Sections are not looked at: the first line that fits wins,
    // wherever it stands.
    const std::string start = key + "=";
    size_t at = 0;
    while (at < ini.size()) {
        // Lines end at CR LF; a last line without one is taken up to the end of the text and ends
        // the loop. A lone LF does not split a line.
        const size_t end = ini.find("\r\n", at);
        const std::string line = ini.substr(at, end == std::string::npos ? std::string::npos : end - at);
        if (line.compare(0, start.size(), start) == 0)
            return line.substr(start.size());
        if (end == std::string::npos)
            break;
        at = end + 2;
    }
    // A key that is there with nothing after its "=" gives an empty text instead, so the two cases
    // stay apart.
    return "<none>";
}

class RemoteControllerTest : public LocalCommandsTest {
protected:
    RemoteControllerTest()
    {
        // Set in the constructor because gtest runs it before SetUp, so the line is in place when
        // the base class sets up the device.
        m_extraSettings = "RemoteControllerKey=" + CString(kTestControllerKey).ToUtf8() + "\r\n";
    }
    void SetUp() override
    {
        LocalCommandsTest::SetUp();
        // The skip returns from this SetUp only, but gtest then leaves out the test body too, so
        // no test runs with the half-made device.
        if (!testing_support::HasTool("iconv"))
            GTEST_SKIP() << "iconv is not installed";
        const std::filesystem::path program = Host("QClient/QRV_Remote_Controller.exe");
        // copy_file throws when the target exists, so this relies on a device folder that does not
        // hold the program yet. The mode is then set outright, so that the owner can execute the
        // copy whatever mode the built file has.
        std::filesystem::copy_file(testing_support::build_paths::qclient_remote_controller_standin_path, program);
        std::filesystem::permissions(program, std::filesystem::perms::owner_all);
        const FieldValues tcp = {{u"SYNNOM", u"GPRS link"}, {u"SYNENC", u"1"}, {u"SYNTMO", u"30"},
                                 {u"SYNTNT", u"3"},         {u"SYNTMW", u"500"}};
        AddProfile(u"1", u"3", u"9263", tcp);
        AddProfile(u"0", u"3", u"9000", {{u"SYNSRV", u"zero-host"}});
        AddProfile(u"2", u"1", u"4");
        AddProfile(u"3", u"3", u"9263");
    }
    std::filesystem::path Ini() const { return Host("QClient/QRV_Remote_Controller.ini"); }

    // A check row that waits for the stand-in started by the row before (when expected),
    // collects what it left and clears it for the next start.
    Row Collect(Started& into, bool expectStart)
    {
        // The counter gives each collecting row a name of its own, as a test may hold several of
        // them.
        const CString name = u"collect " + IntToString(++m_collects);
        // The row runs later, inside RunOne, and writes through the reference then. The Started it
        // is given must outlive the run and must not move, so a vector of them has to have its
        // full size before the first Collect.
        return Check(name, [this, &into, expectStart](CMyFormDlg&) {
            const std::filesystem::path done = Host("QClient/standin-done");
            if (expectStart) {
                // The marker is polled because the program runs beside the page. After 20 seconds
                // the wait gives up and started stays false, so the test fails on its own check
                // and does not hang.
                const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
                while (!std::filesystem::exists(done) && std::chrono::steady_clock::now() < deadline)
                    std::this_thread::sleep_for(std::chrono::milliseconds(5));
            }
            // Without an expected start this looks once and does not wait. A program that leaves
            // its marker later slips past here, which is why the tests also compare Starts().
            into.started = std::filesystem::exists(done);
            if (!into.started)
                return;
            into.arguments = ReadBytes(Host("QClient/standin-arguments.txt"));
            into.rawSettings = ReadBytes(Host("QClient/standin-settings.ini"));
            into.settings = Decoded(Host("QClient/standin-settings.ini"));
            // The marker has to go, or the next Collect would take the old start for a new one.
            // standin-starts.txt is left alone, so that Starts() counts over the whole test.
            for (const char* file : {"standin-done", "standin-arguments.txt", "standin-settings.ini"})
                std::filesystem::remove(Host(std::string("QClient/") + file));
        });
    }
    // How many times the stand-in was started so far.
    size_t Starts() const
    {
        // Counts line ends, one for each start, so three starts make three lines and the result 3.
        const std::string lines = ReadBytes(Host("QClient/standin-starts.txt"));
        return static_cast<size_t>(std::count(lines.begin(), lines.end(), '\n'));
    }
    int m_collects = 0;
};

TEST_F(RemoteControllerTest, WritesTheSettingsAndStartsTheProgramWithStart)
{
    // An existing file in UTF-16 with keys and a section of its own.
    WriteBytes(Ini(), std::string("\xFF\xFE", 2) + [] {
        // Widens each character to two bytes, low byte first, to match the FF FE mark in front:
        // "[" becomes 5B 00. This holds for ASCII text only.
        std::string bytes;
        for (char c : std::string("[Config]\r\nServer=old-host\r\nLanguage=pt\r\n[Window]\r\nLeft=10\r\n")) {
            bytes += c;
            bytes += '\0';
        }
        return bytes;
    }());
    struct Case {
        // The parameter of 302, then the values expected in the INI for the server and the two
        // numbers.
        const char16_t* parameter;
        const char* server;
        const char* refresh;
        const char* quality;
    };
    // A refresh interval of -5 or 0 becomes 1000, while 250 is kept. A quality of 0 is raised to 1
    // and 250 lowered to 100, while 75 is kept. The second case names its profile through a
    // variable and its project outright, the third leaves the profile number empty.
    const Case cases[] = {
        {u"SYN(1)¤-5¤0¤", "127.0.0.1", "1000", "1"},
        {u"SYN(VAR(2))¤250¤250¤PRJ(Shop)", "127.0.0.1", "250", "100"},
        {u"SYN()¤0¤75¤", "zero-host", "1000", "75"},
    };
    // Sized before the rows are made, because each Collect keeps a reference to its element.
    std::vector<Started> runs(std::size(cases));
    // Puts 1 into VAR(2) first, so that SYN(VAR(2)) in the second case means profile 1.
    std::vector<Row> rows = {{33, Fields(u"VAR(2)¤1¤1")}};
    for (size_t i = 0; i < std::size(cases); ++i) {
        rows.push_back({302, Fields(cases[i].parameter)});
        rows.push_back(Collect(runs[i], true));
        rows.push_back(ReportError());
    }
    // The page runs the rows in order, and only the ReportError rows add a report, so report i
    // belongs to case i. The INI is not reset in between: the second and third case rewrite what
    // the one before left.
    const PageReports reports = RunOne(rows);
    ASSERT_EQ(reports.size(), std::size(cases));
    for (size_t i = 0; i < std::size(cases); ++i) {
        const Case& c = cases[i];
        SCOPED_TRACE(CString(c.parameter).ToUtf8());
        EXPECT_EQ(reports[i], kNoError) << Describe(reports[i]);
        ASSERT_TRUE(runs[i].started);
        EXPECT_EQ(runs[i].arguments, "START\n");
        const std::string& ini = runs[i].settings;
        // Checked on the raw bytes, since the decoded text no longer has the mark.
        EXPECT_EQ(runs[i].rawSettings.substr(0, 2), std::string("\xFF\xFE", 2)) << "kept as UTF-16";
        EXPECT_EQ(ValueOf(ini, "Terminal"), "42");
        EXPECT_EQ(ValueOf(ini, "Server"), c.server);
        EXPECT_EQ(ValueOf(ini, "Refresh Interval"), c.refresh);
        EXPECT_EQ(ValueOf(ini, "JPG Quality"), c.quality);
        // By the third case this key has come through three rewrites.
        EXPECT_EQ(ValueOf(ini, "Language"), "pt") << "a key of the existing file";
        EXPECT_EQ(ValueOf(ini, "Left"), "10");
        EXPECT_NE(ini.find("[Window]"), std::string::npos);
        // The password in the file is scrambled. It is checked by its length, five times that of
        // the plain one, by turning it back with the configured key, and by the plain text
        // standing nowhere in the file.
        const CString password = CString::FromUtf8(ValueOf(ini, "Password").c_str());
        EXPECT_EQ(password.GetLength(), 5 * CString(kMakerPassword).GetLength()) << "five digits a character";
        EXPECT_EQ(UnscrambleText(password, kTestControllerKey), CString(kMakerPassword));
        EXPECT_EQ(ini.find(CString(kMakerPassword).ToUtf8()), std::string::npos);
    }
    // The first profile's own values, in the order of the table.
    const std::string& first = runs[0].settings;
    EXPECT_EQ(ValueOf(first, "Port"), "9263");
    EXPECT_EQ(ValueOf(first, "Encrypted"), "1");
    EXPECT_EQ(ValueOf(first, "Timeout"), "30");
    EXPECT_EQ(ValueOf(first, "Tries"), "3");
    EXPECT_EQ(ValueOf(first, "Timewait"), "500");
    EXPECT_EQ(ValueOf(first, "Connection"), "GPRS link");
    // Keys of the existing file keep their places, Server with its new value and Language after
    // it. The new keys follow at the end of [Config], before [Window] begins.
    const char* order[] = {"Server=", "Language=", "Terminal=", "Port=", "Password=", "Encrypted=", "Timeout=",
                           "Tries=", "Timewait=", "Connection=", "Refresh Interval=", "JPG Quality=", "[Window]"};
    size_t at = 0;
    for (const char* key : order) {
        const size_t found = first.find(key);
        EXPECT_NE(found, std::string::npos) << key;
        EXPECT_GE(found, at) << key << " out of order";
        // A missing key leaves npos here, so the keys after it are reported as out of order too;
        // the first failure is the one to read.
        at = found;
    }
}

// The remote controller's program is the program's own from the start of a run: through
// the program's launcher, before any command has started it, an archive entry, a copy and a
// whole-file write aimed at it in the working folder (in another letter case too) are
// refused, the program stays byte for byte, and 302 then starts it, not the peer's script.
// Before, the archive's entry replaced it with ERRORCODE 0, keeping its mode, and the next
// 302 ran the script.
TEST_F(RemoteControllerTest, TheLauncherKeepsTheProgramThatIsStarted)
{
    if (!testing_support::HasTool("python3"))
        GTEST_SKIP() << "python3 is not installed";
    // In this run the program and the files it leaves stand in the device root, not in the QClient
    // folder that SetUp fills.
    const std::filesystem::path program = Host("QRV_Remote_Controller.exe");
    std::filesystem::copy_file(testing_support::build_paths::qclient_remote_controller_standin_path, program);
    std::filesystem::permissions(program, std::filesystem::perms::owner_all);
    // The script does nothing but create this file, so its absence at the end shows that the
    // script never ran.
    const std::filesystem::path foreignRan = Host("foreign-ran");
    WriteBytes(Host("Inbox/foreign.sh"), "#!/bin/sh\ntouch '" + foreignRan.string() + "'\n");
    // Executable, so that a copy which kept the mode could really be started by 302.
    std::filesystem::permissions(Host("Inbox/foreign.sh"), std::filesystem::perms(0755));
    const std::string script = R"(
import sys, zipfile
with zipfile.ZipFile(sys.argv[1], "w") as z:
    z.writestr("qrv_remote_controller.EXE", open(sys.argv[2], "rb").read())
)";
    ASSERT_EQ(testing_support::RunTool({"python3", "-c", script, Host("Inbox/rc.zip").string(),
                                        Host("Inbox/foreign.sh").string()})
                  .exitCode,
              0);
    // Taken before the run, as the state the three writers must leave untouched.
    const std::string before = ReadBytes(program);
    AddFirstPageRows(project, {
                                  {268, Fields(u"\"\\Inbox\\rc.zip\"¤0¤\"\"¤\"\\\"")},
                                  Report({u"ERRORCODE"}),
                                  {40, Fields(u"\"\\Inbox\\foreign.sh\"¤\"\\QRV_Remote_Controller.exe\"¤1")},
                                  Report({u"ERRORCODE"}),
                                  {445, Fields(u"\"\\qrv_remote_controller.exe\"¤\"junk\"¤3¤0")},
                                  Report({u"ERRORCODE"}),
                                  {302, Fields(u"SYN(1)¤-5¤0¤")},
                                  Report({u"ERRORCODE"}),
                                  {23, u""},
                              });
    // One report for each Report row: 0 to 2 are the archive, the copy and the whole-file write, 3
    // is the start by 302. The writers must answer something other than 0; which code is left
    // open.
    const auto reports = RunLauncher(u"Shop");
    ASSERT_EQ(reports.size(), 4u);
    for (size_t i = 0; i < 3; ++i)
        EXPECT_NE(reports[i][0], u"0") << "writer " << i;
    EXPECT_EQ(Describe(reports[3]), "[0]");
    // A plain comparison in EXPECT_TRUE keeps a failure from printing the bytes of a whole
    // program.
    EXPECT_TRUE(ReadBytes(program) == before);
    // The started program may still be at work when the launcher's run is over, so its marker is
    // waited for before its files are read.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(testing_support::TimeBound(20));
    while (!std::filesystem::exists(Host("standin-done")) && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    EXPECT_TRUE(std::filesystem::exists(Host("standin-done"))) << "the device's own program ran";
    EXPECT_EQ(ReadBytes(Host("standin-arguments.txt")), "START\n");
    EXPECT_FALSE(std::filesystem::exists(foreignRan));
}

TEST_F(RemoteControllerTest, ANewFileIsUtf16AndAnExistingOneKeepsItsEncoding)
{
    Started fresh;
    Started eightBit;
    // The file holds the scrambled password: new or rewritten, its owner alone reads it.
    std::vector<std::filesystem::perms> modes;
    // Reads the mode in a row of the page, at that point of the run. Looking after RunOne would
    // show the last state only and miss the new file's mode.
    auto mode = [&](const char16_t* name) {
        return Check(name, [this, &modes](CMyFormDlg&) { modes.push_back(std::filesystem::status(Ini()).permissions()); });
    };
    const PageReports reports = RunOne({
        {302, Fields(u"SYN(1)¤100¤50¤")},
        Collect(fresh, true),
        mode(u"new file"),
        Check(u"8-bit file", [this](CMyFormDlg&) { WriteBytes(Ini(), "[Config]\r\nLanguage=pt\r\n"); }),
        {302, Fields(u"SYN(1)¤100¤50¤")},
        Collect(eightBit, true),
        mode(u"rewritten file"),
        ReportError(),
    });
    ASSERT_EQ(modes.size(), 2u);
    // Both modes must be exactly 0600: read and write for the owner, nothing for the group or
    // others.
    for (const std::filesystem::perms seen : modes)
        EXPECT_EQ(seen & std::filesystem::perms::all,
                  std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_EQ(reports[0], kNoError);
    ASSERT_TRUE(fresh.started);
    EXPECT_EQ(fresh.rawSettings.substr(0, 2), std::string("\xFF\xFE", 2));
    // Ten characters are the eight of "[Config]" and its CR LF, so nothing stands before the
    // section.
    EXPECT_EQ(fresh.settings.substr(0, 10), "[Config]\r\n");
    EXPECT_EQ(ValueOf(fresh.settings, "Refresh Interval"), "100");
    ASSERT_TRUE(eightBit.started);
    // Read from the raw bytes, because Decoded would take each pair of 8-bit characters for one
    // UTF-16 unit.
    EXPECT_EQ(ValueOf(eightBit.rawSettings, "Language"), "pt");
    EXPECT_EQ(ValueOf(eightBit.rawSettings, "JPG Quality"), "50") << "still 8-bit text";
}

TEST_F(RemoteControllerTest, RefusalsWriteNothingAndStartNothing)
{
    // Profile 3 now holds its type as a blob of the two characters "03" instead of the number it
    // was added with; the SYN(3) case expects it to be refused like any other type.
    ASSERT_TRUE(project.QueryProject(u"Update MFSYN Set SYNTIP = CAST('03' AS BLOB) Where SYNNUM = 3").empty());
    struct Case {
        const char16_t* parameter;
        const char16_t* code;
        const char16_t* message;  // the beginning of the message
        const char16_t* location;
    };
    // In order: a profile of another type, the blob type, a number without a profile, a number
    // that cannot be evaluated, and a project whose table is not there. Each refusal has its own
    // code and location.
    const Case cases[] = {
        {u"SYN(2)¤0¤0¤", u"-405", u"The specified synchronization profile is not TCP/IP type!", u"1.1094"},
        {u"SYN(3)¤0¤0¤", u"-405", u"The specified synchronization profile is not TCP/IP type!", u"1.1094"},
        {u"SYN(8)¤0¤0¤", u"-404", u"The specified synchronization profile was not found!", u"1.1093"},
        // A division by zero ends the evaluation with a marker text, which is no number.
        {u"SYN(1°101/°1010)¤0¤0¤", u"-403",
         u"Error reading synchronization profile information!\r\nInvalid synchronization profile number!", u"1.1092"},
        {u"SYN(1)¤0¤0¤PRJ(Other)", u"-403",
         u"Error reading synchronization profile information!\r\nno such table: Other.MFSYN", u"1.1092"},
    };
    std::vector<Started> runs(std::size(cases));
    std::vector<Row> rows;
    // Queued before the run, as the message comes up while the rows are running. One answer is
    // enough, since only one case divides by zero.
    ui::QueueMessageBoxAnswer(0);  // the division by zero's message
    for (size_t i = 0; i < std::size(cases); ++i) {
        rows.push_back({302, Fields(cases[i].parameter)});
        // No start is expected, so the row does not spend 20 seconds waiting for one.
        rows.push_back(Collect(runs[i], false));
        rows.push_back(ReportError());
    }
    // Then one start that succeeds: the stand-in counts only that one.
    bool iniBeforeTheGoodStart = true;
    // Looks after the last refusal and before the good 302, which writes the file. The flag starts
    // as true, so the check below also fails when this row never ran.
    rows.push_back(Check(u"no file", [&](CMyFormDlg&) { iniBeforeTheGoodStart = std::filesystem::exists(Ini()); }));
    Started good;
    rows.push_back({302, Fields(u"SYN(1)¤0¤0¤")});
    rows.push_back(Collect(good, true));
    const PageReports reports = RunOne(rows);
    ASSERT_EQ(reports.size(), std::size(cases));
    EXPECT_FALSE(iniBeforeTheGoodStart);
    EXPECT_TRUE(good.started);
    // Also catches a refused case whose program started too late for its own Collect to see.
    EXPECT_EQ(Starts(), 1u);
    for (size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(CString(cases[i].parameter).ToUtf8());
        ASSERT_EQ(reports[i].size(), 3u);
        EXPECT_EQ(reports[i][0], CString(cases[i].code));
        // A position of 0 means that the message begins with the expected text; what follows it is
        // left open.
        EXPECT_EQ(reports[i][1].Find(CString(cases[i].message)), 0) << reports[i][1].ToUtf8();
        EXPECT_EQ(reports[i][2], CString(cases[i].location));
        EXPECT_FALSE(runs[i].started);
    }
    // The division by zero shows the one message box; the refusals report through the error record
    // alone.
    EXPECT_EQ(ui::TakeMessageBoxLog().size(), 1u);
}

TEST_F(RemoteControllerTest, AMissingProgramOrAnUnwritableFileIsReported)
{
    std::filesystem::remove(Host("QClient/QRV_Remote_Controller.exe"));
    // The stand-in elsewhere on the device is never searched for.
    std::filesystem::copy_file(testing_support::build_paths::qclient_remote_controller_standin_path,
                               Host("QRV_Remote_Controller.exe"));
    std::filesystem::permissions(Host("QRV_Remote_Controller.exe"), std::filesystem::perms::owner_all);
    Started missing;
    Started unwritable;
    Started good;
    // Three rounds on one page: no program, then the program with a blocked INI, then both in
    // order. The last round shows that the earlier failures do not keep a later start from
    // working.
    const PageReports reports = RunOne({
        {302, Fields(u"SYN(1)¤0¤0¤")},
        Collect(missing, false),
        ReportError(),
        Check(u"program back, file blocked", [this](CMyFormDlg&) {
            std::filesystem::copy_file(testing_support::build_paths::qclient_remote_controller_standin_path,
                                       Host("QClient/QRV_Remote_Controller.exe"));
            std::filesystem::permissions(Host("QClient/QRV_Remote_Controller.exe"),
                                         std::filesystem::perms::owner_all);
            // remove does nothing when there is no file, so this works whether or not the first
            // 302 wrote one. A directory of that name then blocks the writing, even for a user
            // whom a read-only mode would not stop.
            std::filesystem::remove(Ini());
            std::filesystem::create_directory(Ini());
        }),
        {302, Fields(u"SYN(1)¤0¤0¤")},
        Collect(unwritable, false),
        ReportError(),
        Check(u"file free", [this](CMyFormDlg&) { std::filesystem::remove(Ini()); }),
        {302, Fields(u"SYN(1)¤0¤0¤")},
        Collect(good, true),
    });
    ASSERT_EQ(reports.size(), 2u);
    EXPECT_TRUE(good.started);
    EXPECT_EQ(Starts(), 1u) << "only the start with written settings";
    // The expected text is built from the platform's own message for a missing file, followed by
    // its number in brackets.
    const CString notFound = platform::GetSystemMessage(platform::kErrorFileNotFound) + u"(2)";
    EXPECT_EQ(reports[0], ErrorRecord(u"-4", u"Error executing QRV_Remote_Controller.exe!\r\n" + notFound, u"1.1095"));
    EXPECT_FALSE(missing.started);
    // The copy in the device root would have left its marker there, not in the QClient folder.
    EXPECT_FALSE(std::filesystem::exists(Host("standin-done")));
    EXPECT_EQ(reports[1], ErrorRecord(u"-4", u"Error writing \\QClient\\QRV_Remote_Controller.ini!", u"1.1095"));
    EXPECT_FALSE(unwritable.started) << "never started on settings it could not write";
    // Neither failure may carry the plain password into a report; Find answers below 0 when the
    // text is absent.
    for (const auto& report : reports)
        for (const CString& value : report)
            EXPECT_LT(value.Find(kMakerPassword), 0);
}

// A fixture without the key line that RemoteControllerTest adds, so that the tests set the Keys
// section themselves.
class RemoteControllerKeyTest : public LocalCommandsTest {};

TEST_F(RemoteControllerKeyTest, WithoutAConfiguredKeyNothingIsWritten)
{
    // A profile that the other tests start the program with, so the key alone can be the reason
    // for the refusal.
    AddProfile(u"1", u"3", u"9263");
    struct Case {
        const char* setting;
        const char16_t* message;
    };
    const Case cases[] = {
        {"", u"The remote controller key is not configured!\r\nSet RemoteControllerKey in the Keys section of the "
             u"device settings."},
        {"RemoteControllerKey=short\r\n",
         u"The remote controller key is not valid!\r\nRemoteControllerKey in the Keys section of the device settings "
         u"must be 21 characters."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.setting);
        // Replaces the whole settings file each time round, so the second case's five-character
        // key is the one still in place for the page below.
        WriteBytes(Host("Windows/qclient.ini"), std::string("[Keys]\r\n") + c.setting);
        // Starts with another text to show that a failed read empties the key and does not leave
        // the caller's old value.
        CString key = u"unchanged";
        CString error;
        EXPECT_FALSE(sync_commands::ReadRemoteControllerKey(key, error));
        EXPECT_EQ(error, CString(c.message));
        EXPECT_TRUE(key.IsEmpty());
    }
    const PageReports reports = RunOne({{302, Fields(u"SYN(1)¤0¤0¤")}, ReportError()});
    ASSERT_EQ(reports.size(), 1u);
    // 302 passes on the message of the key check as it is, under a code and location of its own.
    EXPECT_EQ(reports[0], ErrorRecord(u"-411", cases[1].message, u"1.1096"));
    EXPECT_FALSE(std::filesystem::exists(Host("QClient/QRV_Remote_Controller.ini")));
}

}  // namespace
}  // namespace sync_control_test
