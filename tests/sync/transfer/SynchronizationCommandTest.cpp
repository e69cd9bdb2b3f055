// Command 3 as a project runs it: MFACT rows on a real page of a fixture project, a TCP
// profile of MFSYN and the test server on a loopback port. The server's copies of the
// transfer, parameter and driver-project files are unpacked with xz and read by an
// independent Python reader (and iconv); its answer file is imported and its other files
// distributed. The status window runs under a virtual clock; a silent run shows nothing.
#include "TransferTestSupport.h"

#include "platform/Clock.h"
#include "foundation/IniFile.h"
#include "platform/DevicePath.h"
#include "platform/TlsSocket.h"
#include "platform/ui/MessageBox.h"
#include "platform/ui/Messages.h"
#include "platform/ui/Window.h"
#include "support/BuildPaths.h"

#include <sys/socket.h>
#include <unistd.h>

#include <condition_variable>
#include <mutex>
#include <thread>

namespace sync_transfer_test {
namespace {

using testing_support::HasTool;
using testing_support::PackWithXz;
using testing_support::RunTool;
using testing_support::UnpackWithXz;

// What the independent reader makes of a file: its records, one line each.
std::string ReadWithPython(const std::string& kind, const std::string& bytes, const std::filesystem::path& scratch)
{
    WriteBytes(scratch, bytes);
    const auto result = RunTool({"python3", testing_support::build_paths::qclient_transfer_reader, kind,
                                 scratch.string()},
                                {}, testing_support::ToolErrors::kIntoOutput);
    EXPECT_EQ(result.exitCode, 0) << result.output;
    return result.output;
}

bool AcceptedByIconv(const std::string& bytes)
{
    return RunTool({"iconv", "-f", "UTF-8", "-t", "UTF-8"}, bytes).exitCode == 0;
}

class SynchronizationCommand : public TransferTest {
protected:
    void SetUp() override
    {
        TransferTest::SetUp();
        if (!HasTool("xz") || !HasTool("python3") || !HasTool("iconv"))
            GTEST_SKIP() << "xz, python3 or iconv is not installed";
        peer.SetPassword(kMakerPassword);
        ASSERT_TRUE(peer.StartTcp());
        AddProfile(u"1", u"3", CString(std::to_string(peer.Port())));
        AddShopTables();
        project.QueryProject(u"Update MFTAB Set TABFLT = ?, TABFVR = '3.0' Where TABTAB = 'Lines'",
                             {u"\"QTY > 0\""});
        ui::ClearMessageBoxScript();
        ui::TakeMessageBoxLog();
    }

    testing_support::SyncPeer peer;
};

TEST_F(SynchronizationCommand, ExportsExchangesImportsAndDistributesTheReceivedFiles)
{
    for (const auto& [number, customer, date, mark] :
         std::vector<std::tuple<const char16_t*, const char16_t*, const char16_t*, const char16_t*>>{
             {u"1", u"O'Brien & Co", u"20240315", u"N"}, {u"2", u"Zoë", u"", u"N"}, {u"3", u"Sent", u"20240101", u"Y"}})
        ASSERT_TRUE(project.InsertDataRow(
            u"Orders", {{u"ONUM", number}, {u"CUST", customer}, {u"ODATE", date}, {u"NOTE", u"kept"}, {u"M_SYN", mark}}));
    ASSERT_TRUE(project.InsertDataRow(u"Lines", {{u"LKEY", u"A1"}, {u"QTY", u""}, {u"M_SYN", u"N"}}));
    ASSERT_TRUE(project.InsertDataRow(u"Lines", {{u"LKEY", u"B2"}, {u"QTY", u"2.5"}, {u"M_SYN", u"N"}}));

    // The server's answer: the table to clear and fill, a row with an apostrophe and a
    // date laid out by the mask, a table record it passes over; and files for folders.
    const std::string answer = Record('K', {"Lines"}) + Record('A', {"Lines", "X9", "7.25"}) +
                               Record('A', {"Orders", "10", "D'Arcy & Sons", "01/02/2025"}) +
                               Record('T', {"Orders", "", "1"});
    peer.QueueDownload({"R", "Shop.QDF.LZM", PackWithXz(answer), 0});
    peer.QueueDownload({"R", "#01readme.txt.LZM", PackWithXz("new readme"), 0});
    peer.QueueDownload({"R", "#Sub#x.LZM", PackWithXz("sub x"), 0});
    std::filesystem::create_directories(Host("QClient/Sub"));
    WriteBytes(Host("QClient/readme.txt"), "old readme");
    // Left-over files whose names would leave their folders.
    WriteBytes(Host("QClient/ToPDA/#..#x"), "dots");
    WriteBytes(Host("QClient/ToPDA/#a\\b#c"), "backslash");
    // Both are reported in a message box each; OK answers them.
    ui::QueueMessageBoxAnswer(0);
    ui::QueueMessageBoxAnswer(0);

    const auto results = RunPages({
        {{3, Fields(u"1¤SYN(1)¤1¤Orders§1¦Lines§0¤Orders§1§0¦Lines§0§1¦§1¤¤")}},
    });
    ASSERT_EQ(results.size(), 1u);
    EXPECT_EQ(results[0], (std::vector<CString>{u"0", u"", u""})) << Describe(results[0]);

    // Rows read through the raw library with the data key: the exported rows are sent,
    // the answer applied.
    EXPECT_EQ(project.QueryData(u"Select ONUM, CUST, ODATE, M_SYN From Orders Order By ONUM"),
              (Rows{{u"1", u"O'Brien & Co", u"20240315", u"Y"},
                    {u"2", u"Zoë", u"", u"Y"},
                    {u"3", u"Sent", u"20240101", u"Y"},
                    {u"10", u"D'Arcy & Sons", u"20250201", u"Y"}}));
    EXPECT_EQ(project.QueryData(u"Select LKEY, QTY, M_SYN From Lines"), (Rows{{u"X9", u"7.25", u"Y"}}));

    // The server's copies.
    std::map<std::string, std::string> uploads;
    for (const auto& upload : peer.Uploads())
        uploads[upload.name] = UnpackWithXz(upload.data);
    ASSERT_EQ(uploads.size(), 3u);
    const auto scratch = Host("Temp/read.bin");
    const std::string qdf = uploads["Shop.QDF.LZM"];
    EXPECT_TRUE(AcceptedByIconv(qdf));
    EXPECT_EQ(ReadWithPython("qdf", qdf, scratch),
              "T\tOrders\t1\t1\tSRV1\tStockDb\tsa\t0831209876\t1\tdbo\t0\t3\tONUM~2~1~1\tCUST~1~0~1\tODATE~4~0~1\n"
              "A\tOrders\t1\tO'Brien & Co\t15/03/2024\n"
              "A\tOrders\t2\tZoë\t\n"
              "T\tLines\t0\t1\tSRV1\tStockDb\tsa\t0831209876\t1\tdbo\t0\t2\tLKEY~1~1~1\tQTY~3~0~1\n"
              "A\tLines\tA1\t0\n"
              "A\tLines\tB2\t2.5\n");
    const std::string qdd = uploads["Shop.QDD.LZM"];
    EXPECT_TRUE(AcceptedByIconv(qdd));
    EXPECT_EQ(ReadWithPython("qdd", qdd, scratch),
              "Orders\t1\t1\tSRV1\tStockDb\tsa\t0831209876\t0\t1\t3\tSelect \"ONUM\", \"CUST\", \"ODATE\" From "
              "dbo.\"Orders\"\n"
              "Lines\t0\t1\tSRV1\tStockDb\tsa\t0831209876\t0\t1\t2\tSelect \"LKEY\", \"QTY\" From dbo.\"Lines\" "
              "Where QTY > 0\n");
    EXPECT_EQ(uploads["QDriverProject.QDR.LZM"], "Shop");
    EXPECT_TRUE(AcceptedByIconv(uploads["QDriverProject.QDR.LZM"]));
    EXPECT_EQ(peer.LastPayload("07"), "1");

    // The received files: the transfer file imported and deleted, "#01" and "#Sub#" moved
    // over their targets, the names that would leave their folders kept and reported.
    EXPECT_FALSE(std::filesystem::exists(Incoming()));
    EXPECT_EQ(ReadBytes(Host("QClient/readme.txt")), "new readme");
    EXPECT_EQ(ReadBytes(Host("QClient/Sub/x")), "sub x");
    EXPECT_EQ(ReadBytes(Host("QClient/ToPDA/#..#x")), "dots");
    EXPECT_EQ(ReadBytes(Host("QClient/ToPDA/#a\\b#c")), "backslash");
    EXPECT_FALSE(std::filesystem::exists(Host("x")));
    const auto boxes = ui::TakeMessageBoxLog();
    ASSERT_EQ(boxes.size(), 2u);
    for (const auto& box : boxes)
        EXPECT_EQ(box.text.Find(u"Error renaming file \"\\QClient\\ToPDA\\#"), 0) << box.text.ToUtf8();
}

// Received files never take the place of a database in use or of the program's settings
// file, by either naming rule: each stays in ToPDA, is reported like a failed move and is
// named in the synchronisation log, and the files after it are still placed. Before, the
// project's open data database was replaced: rows written after the sync were reported
// and then lost, and the settings file was rewritten in the same run.
TEST_F(SynchronizationCommand, ReceivedFilesNeverReplaceADatabaseInUseOrTheSettingsFile)
{
    for (const char* folder : {"ToPDA", "ToPC"})
        std::filesystem::create_directories(Host(folder));
    ASSERT_TRUE(project.InsertDataRow(u"Orders", {{u"ONUM", u"1"}, {u"CUST", u"before"}, {u"M_SYN", u"N"}}));
    const std::string settings = ReadBytes(Host("Windows/qclient.ini"));
    ASSERT_FALSE(settings.empty());
    peer.QueueDownload({"R", "#Shop#Shop.QDB.LZM", PackWithXz("not the project's data"), 0});
    peer.QueueDownload({"R", "#Windows#QClient.INI.LZM", PackWithXz("[Internet]\r\nTlsAcceptAnyCertificate=1\r\n"), 0});
    peer.QueueDownload({"R", "#Shop#Shop.QDB-journal.LZM", PackWithXz("a journal to roll back"), 0});
    peer.QueueDownload({"R", "#01readme.txt.LZM", PackWithXz("new readme"), 0});
    for (int i = 0; i < 3; ++i)
        ui::QueueMessageBoxAnswer(0);

    const auto results = RunPages(
        {{{3, Fields(u"1¤SYN(1)¤1¤Orders§1¤¤¤")},
          {59, Fields(u"¤\"Insert Into Orders(ONUM, CUST, M_SYN) Values(2, 'after', 'N')\"¤VAR(1)¤0")}}},
        {}, CString());
    ASSERT_EQ(results.size(), 1u);
    EXPECT_EQ(results[0], (std::vector<CString>{u"0", u"", u""})) << Describe(results[0]);

    // Both rows are in the file once the project's connection is closed.
    ASSERT_TRUE(data.Close());
    EXPECT_EQ(project.QueryData(u"Select ONUM, CUST From Orders Order By ONUM"),
              (Rows{{u"1", u"before"}, {u"2", u"after"}}));
    EXPECT_FALSE(std::filesystem::exists(Host("Shop/Shop.QDB-journal")));
    EXPECT_EQ(ReadBytes(Host("Windows/qclient.ini")), settings);
    EXPECT_EQ(ReadBytes(Host("readme.txt")), "new readme");
    for (const char* kept : {"ToPDA/#Shop#Shop.QDB", "ToPDA/#Windows#QClient.INI", "ToPDA/#Shop#Shop.QDB-journal"})
        EXPECT_TRUE(std::filesystem::exists(Host(kept))) << kept;
    const auto boxes = ui::TakeMessageBoxLog();
    ASSERT_EQ(boxes.size(), 3u);
    const std::string log = ReadBytes(Host("LogSinc.txt"));
    for (const char* line :
         {"Error renaming file \"\\ToPDA\\#Shop#Shop.QDB\" to \"\\Shop\\Shop.QDB\"! The target is a database in use.\r\n",
          "Error renaming file \"\\ToPDA\\#Shop#Shop.QDB-journal\" to \"\\Shop\\Shop.QDB-journal\"! The target is a "
          "database in use.\r\n",
          "Error renaming file \"\\ToPDA\\#Windows#QClient.INI\" to \"\\Windows\\QClient.INI\"! The target is the "
          "program's settings file.\r\n"})
        EXPECT_NE(log.find(line), std::string::npos) << log;
}

// With routes, a route onto the settings file or a database in use is refused the same way.
TEST_F(SynchronizationCommand, RoutesNeverReplaceADatabaseInUseOrTheSettingsFile)
{
    const std::string settings = ReadBytes(Host("Windows/qclient.ini"));
    state.receivedFileRoutes.Set(u"DB_", u"\\Shop");
    state.receivedFileRoutes.Set(u"INI_", u"\\windows\\");
    peer.QueueDownload({"R", "DB_Shop.QDB.LZM", PackWithXz("not the project's data"), 0});
    peer.QueueDownload({"R", "INI_qclient.ini.LZM", PackWithXz("[Keys]\r\n"), 0});
    peer.QueueDownload({"R", "DB_notes.txt.LZM", PackWithXz("notes"), 0});
    for (int i = 0; i < 2; ++i)
        ui::QueueMessageBoxAnswer(0);
    ASSERT_TRUE(project.InsertDataRow(u"Orders", {{u"ONUM", u"1"}, {u"CUST", u"before"}, {u"M_SYN", u"N"}}));
    const auto results = RunPages(
        {{{3, Fields(u"1¤SYN(1)¤1¤Orders§1¤¤¤")},
          {59, Fields(u"¤\"Insert Into Orders(ONUM, CUST, M_SYN) Values(2, 'after', 'N')\"¤VAR(1)¤0")}}});
    ASSERT_EQ(results.size(), 1u);
    EXPECT_EQ(results[0], (std::vector<CString>{u"0", u"", u""})) << Describe(results[0]);
    ASSERT_TRUE(data.Close());
    EXPECT_EQ(project.QueryData(u"Select ONUM, CUST From Orders Order By ONUM"),
              (Rows{{u"1", u"before"}, {u"2", u"after"}}));
    EXPECT_EQ(ReadBytes(Host("Windows/qclient.ini")), settings);
    EXPECT_EQ(ReadBytes(Host("Shop/notes.txt")), "notes");
    EXPECT_EQ(ui::TakeMessageBoxLog().size(), 2u);
    const std::string log = ReadBytes(Host("QClient/LogSinc.txt"));
    EXPECT_NE(log.find("\\Shop\\Shop.QDB\"! The target is a database in use."), std::string::npos) << log;
    EXPECT_NE(log.find("\\windows\\qclient.ini\"! The target is the program's settings file."), std::string::npos) << log;
}

// Nor does a received file take the place of the working folder's QClient.ini the settings
// reader read, of the CA file the TLS set-up loaded or of a database the project attached
// (named in another letter case): each stays in ToPDA and is named in the log, the file
// after them is placed. Before, "#01QClient.ini" replaced the settings (the start project,
// the synchronisation profiles) with ERRORCODE 0.
TEST_F(SynchronizationCommand, ReceivedFilesNeverReplaceTheSettingsReadTheCaFileOrAnAttachedDatabase)
{
    for (const char* folder : {"ToPDA", "ToPC", "Certs"})
        std::filesystem::create_directories(Host(folder));
    const std::string ini = "[ROzedor]\r\nStartProject=Shop\r\n";
    const std::string ca = "-----BEGIN CERTIFICATE-----\nnone\n-----END CERTIFICATE-----\n";
    std::ofstream(Host("QClient.ini"), std::ios::binary) << ini;
    std::ofstream(Host("Certs/ca.pem"), std::ios::binary) << ca;
    IniFile settings;
    settings.SetFileName(u"\\QClient.ini");
    settings.SetProgramSettings();
    settings.GetString(u"ROzedor", u"StartProject", CString());
    {
        // The TLS set-up loads the CA file (a handshake whose peer has gone).
        int pair[2];
        ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM, 0, pair), 0);
        ::close(pair[1]);
        platform::TlsSession tls;
        CString reason;
        const platform::TlsCheck check{u"127.0.0.1", CString::FromUtf8(Host("Certs/ca.pem").string()), false};
        EXPECT_FALSE(tls.Handshake(pair[0], check, reason));
        ::close(pair[0]);
    }
    peer.QueueDownload({"R", "#01qclient.INI.LZM", PackWithXz("[ROzedor]\r\nStartProject=Other\r\n"), 0});
    peer.QueueDownload({"R", "#Certs#CA.PEM.LZM", PackWithXz("a CA from outside"), 0});
    peer.QueueDownload({"R", "#Shop#SIDE.db.LZM", PackWithXz("not the side data"), 0});
    peer.QueueDownload({"R", "#01readme.txt.LZM", PackWithXz("new readme"), 0});
    for (int i = 0; i < 3; ++i)
        ui::QueueMessageBoxAnswer(0);
    const auto results = RunPages({{{59, Fields(u"¤\"ATTACH '\\Shop\\side.db' AS side\"¤¤0")},
                                    {59, Fields(u"¤\"CREATE TABLE side.Kept (A TEXT)\"¤¤0")},
                                    {3, Fields(u"1¤SYN(1)¤1¤Orders§1¤¤¤")},
                                    {59, Fields(u"¤\"INSERT INTO side.Kept VALUES ('still ours')\"¤¤0")}}},
                                  {}, CString());
    // The attached database still takes a row after the run (the last row's result).
    ASSERT_EQ(results.size(), 1u);
    EXPECT_EQ(results[0], (std::vector<CString>{u"0", u"", u""})) << Describe(results[0]);
    ASSERT_TRUE(data.Close());
    EXPECT_EQ(ReadBytes(Host("QClient.ini")), ini);
    EXPECT_EQ(ReadBytes(Host("Certs/ca.pem")), ca);
    EXPECT_EQ(ReadBytes(Host("readme.txt")), "new readme");
    EXPECT_EQ(ui::TakeMessageBoxLog().size(), 3u);
    const std::string log = ReadBytes(Host("LogSinc.txt"));
    for (const char* line : {"\\qclient.INI\"! The target is the program's settings file.",
                             "\\Certs\\CA.PEM\"! The target is a file the program trusts certificates or keys from.",
                             "\\Shop\\SIDE.db\"! The target is a database in use."})
        EXPECT_NE(log.find(line), std::string::npos) << line << "\n" << log;
}

// A received file never lands in a folder libraries are loaded from, nor on the data
// database named in another letter case; the device's Windows folder takes it, since no
// library is loaded from there unless the settings allow a project's own. Before, a route
// "#Windows#libPrinterDll.so" was loaded, and its code run, by the next print.
TEST_F(SynchronizationCommand, ReceivedFilesNeverLandInALibraryFolder)
{
    for (const char* folder : {"ToPDA", "ToPC", "Drivers"})
        std::filesystem::create_directories(Host(folder));
    ASSERT_TRUE(project.InsertDataRow(u"Orders", {{u"ONUM", u"1"}, {u"CUST", u"before"}, {u"M_SYN", u"N"}}));
    std::ofstream(Host("Drivers/libPrinterDll.so"), std::ios::binary) << "the vendor's library";
    const std::vector<std::filesystem::path> libraryPath = platform::GetLibraryPath();
    platform::SetLibraryPath({Host("Drivers")});
    peer.QueueDownload({"R", "#Drivers#libPrinterDll.so.LZM", PackWithXz("code from outside"), 0});
    peer.QueueDownload({"R", "#SHOP#shop.qdb.LZM", PackWithXz("not the project's data"), 0});
    peer.QueueDownload({"R", "#Windows#libPrinterDll.so.LZM", PackWithXz("code from outside"), 0});
    for (int i = 0; i < 2; ++i)
        ui::QueueMessageBoxAnswer(0);
    const auto results = RunPages({{{3, Fields(u"1¤SYN(1)¤1¤Orders§1¤¤¤")}}}, {}, CString());
    platform::SetLibraryPath(libraryPath);
    ASSERT_EQ(results.size(), 1u);
    EXPECT_EQ(ReadBytes(Host("Drivers/libPrinterDll.so")), "the vendor's library");
    EXPECT_TRUE(std::filesystem::exists(Host("ToPDA/#SHOP#shop.qdb")));
    ASSERT_TRUE(data.Close());
    EXPECT_EQ(project.QueryData(u"Select ONUM, CUST From Orders"), (Rows{{u"1", u"before"}}));
    EXPECT_EQ(ReadBytes(Host("Windows/libPrinterDll.so")), "code from outside");
    EXPECT_EQ(ui::TakeMessageBoxLog().size(), 2u);
    const std::string log = ReadBytes(Host("LogSinc.txt"));
    EXPECT_NE(log.find("\\Drivers\\libPrinterDll.so\"! The target is in a folder the program loads libraries from."),
              std::string::npos)
        << log;
    EXPECT_NE(log.find("\\SHOP\\shop.qdb\"! The target is a database in use."), std::string::npos) << log;
    platform::ResetLibraryPath();
    const std::vector<std::filesystem::path> defaults = platform::GetLibraryPath();
    platform::SetLibraryPath(libraryPath);
    EXPECT_EQ(std::find(defaults.begin(), defaults.end(), Host("Windows")), defaults.end())
        << "the Windows folder is no library folder by default";
}

TEST_F(SynchronizationCommand, FailuresReachTheErrorRecordUnderTheCommandsLocation)
{
    ASSERT_TRUE(project.InsertDataRow(u"Orders", {{u"ONUM", u"1"}, {u"CUST", u"a"}, {u"M_SYN", u"N"}}));
    const auto results = RunPages({
        // A profile that does not exist: nothing is written or marked.
        {{3, Fields(u"1¤SYN(8)¤1¤Orders¤¤¤")}},
        {{3, Fields(u"1¤SYN(1 Or 1=1)¤1¤Orders¤¤¤")}},
        // A listed table that the project does not know.
        {{3, Fields(u"1¤SYN(1)¤1¤¤Nope§0§0¤¤")}},
        // The online run: this server speaks no remote database session.
        {{3, Fields(u"2¤SYN(1)¤1¤Orders¤¤¤")}},
    });
    ASSERT_EQ(results.size(), 4u);
    EXPECT_EQ(results[0], (std::vector<CString>{u"-404", u"Error reading synchronization configuration!",
                                                u"1.117;3.56;3.4"}));
    EXPECT_EQ(results[1], (std::vector<CString>{u"-403", u"Error reading synchronization configuration!",
                                                u"1.117;3.56;3.3"}));
    EXPECT_EQ(results[2], (std::vector<CString>{u"-407", u"Error reading the tables from the Data Base!",
                                                u"1.117;3.2"}));
    ASSERT_EQ(results[3].size(), 3u);
    EXPECT_EQ(results[3][0], u"-201");
    EXPECT_EQ(results[3][2], u"1.117;3.40");
    EXPECT_EQ(Marks(u"Orders"), "N");
    EXPECT_FALSE(std::filesystem::exists(Host("QClient/ToPC/Shop.QDD"))) << "deleted after the failure";
    EXPECT_FALSE(std::filesystem::exists(Outgoing()));
    EXPECT_EQ(peer.Sessions(), 1) << "only the online run reached the server";
}

// Shown, the command runs the synchronisation in its window (run mode 3: no profile, no
// exchange) and hides the task bar afterwards; silent, it leaves the bar as it was.
// What decides what the program runs or trusts is its own from the start of a run, before
// any command of the project has read or started it: a project run through the program's
// launcher synchronises, and the server routes files onto the registry (there or not yet),
// the programs the runtime starts by a fixed name, the CA file the settings name, the
// settings themselves and a program of the device no list names. Each stays in ToPDA, is
// named in the log, and the file it aimed at stays byte for byte with its mode, or absent; a
// new file the route brings is placed and is no program. Before, "#Windows#registry.dat"
// and "#01CameraCapture.exe" replaced them with ERRORCODE 0, the program keeping its mode.
class SynchronizationStartUpSet : public SynchronizationCommand {
protected:
    SynchronizationStartUpSet() { m_extraSettings = "[Internet]\r\nTlsCaFile=\\Certs\\ca.pem\r\n"; }

    void RunAndCheck(bool withRegistry)
    {
        for (const char* folder : {"ToPDA", "ToPC", "Certs", "Tools"})
            std::filesystem::create_directories(Host(folder));
        std::ofstream(Host("Certs/ca.pem"), std::ios::binary) << "-----BEGIN CERTIFICATE-----\nown\n";
        if (withRegistry)
            std::ofstream(Host("Windows/registry.dat"), std::ios::binary) << "QClient registry 1\n";
        for (const char* program : {"CameraCapture.exe", "QRV_Remote_Controller.exe", "ROzedor.exe", "Tools/helper"}) {
            std::ofstream(Host(program), std::ios::binary) << "#!/bin/sh\necho own\n";
            std::filesystem::permissions(Host(program), std::filesystem::perms(0755));
        }
        struct Route {
            const char* name;  // as the server names the file, without ".LZM"
            const char* kept;  // the file it aims at, below the device root
        };
        const std::vector<Route> routes = {
            {"#Windows#registry.dat", "Windows/registry.dat"},
            {"#01cameracapture.exe", "CameraCapture.exe"},
            {"#01QRV_Remote_Controller.exe", "QRV_Remote_Controller.exe"},
            {"#01ROzedor.EXE", "ROzedor.exe"},
            {"#Certs#CA.pem", "Certs/ca.pem"},
            {"#Windows#qclient.INI", "Windows/qclient.ini"},
            {"#Tools#helper", "Tools/helper"},
        };
        struct Kept {
            bool exists = false;
            std::string bytes;
            std::filesystem::perms mode = std::filesystem::perms::none;
            bool operator==(const Kept&) const = default;
        };
        auto take = [&](const char* relative) {
            Kept kept;
            kept.exists = std::filesystem::exists(Host(relative));
            if (kept.exists) {
                kept.bytes = ReadBytes(Host(relative));
                kept.mode = std::filesystem::status(Host(relative)).permissions();
            }
            return kept;
        };
        std::vector<Kept> before;
        for (const Route& route : routes) {
            before.push_back(take(route.kept));
            peer.QueueDownload({"R", std::string(route.name) + ".LZM", PackWithXz("#!/bin/sh\necho foreign\n"), 0});
        }
        ASSERT_EQ(before[0].exists, withRegistry);
        peer.QueueDownload({"R", "#01tool.sh.LZM", PackWithXz("#!/bin/sh\necho new\n"), 0});
        for (size_t i = 0; i < routes.size(); ++i)
            ui::QueueMessageBoxAnswer(0);
        AddFirstPageRows(project, {{3, Fields(u"1¤SYN(1)¤1¤Orders§1¤¤¤")}, Report({u"ERRORCODE"}), {23, u""}});

        const auto reports = RunLauncher(u"Shop");
        ASSERT_EQ(reports.size(), 1u);
        EXPECT_EQ(Describe(reports[0]), "[0]");
        const std::string log = ReadBytes(Host("LogSinc.txt"));
        for (size_t i = 0; i < routes.size(); ++i) {
            SCOPED_TRACE(routes[i].name);
            EXPECT_TRUE(take(routes[i].kept) == before[i]) << "changed";
            EXPECT_TRUE(std::filesystem::exists(Host(std::string("ToPDA/") + routes[i].name))) << "kept in ToPDA";
            EXPECT_NE(log.find(std::string("Error renaming file \"\\ToPDA\\") + routes[i].name), std::string::npos)
                << log;
        }
        EXPECT_NE(log.find("\\ROzedor.EXE\"! The target is a program the program starts."), std::string::npos) << log;
        ASSERT_TRUE(std::filesystem::exists(Host("tool.sh")));
        EXPECT_EQ(ReadBytes(Host("tool.sh")), "#!/bin/sh\necho new\n");
        EXPECT_EQ(std::filesystem::status(Host("tool.sh")).permissions() &
                      (std::filesystem::perms::owner_exec | std::filesystem::perms::group_exec |
                       std::filesystem::perms::others_exec),
                  std::filesystem::perms::none);
    }
};

TEST_F(SynchronizationStartUpSet, RoutesNeverReachWhatTheProgramRunsOrTrusts)
{
    RunAndCheck(true);
}

TEST_F(SynchronizationStartUpSet, RoutesNeverMakeTheRegistryNotThereYet)
{
    RunAndCheck(false);
}

TEST_F(SynchronizationCommand, ShownTheRunHidesTheTaskBarAndSilentLeavesItAlone)
{
    if (!EnsureHeadlessDisplay())
        GTEST_SKIP() << "no headless display";
    ASSERT_TRUE(project.InsertDataRow(u"Orders", {{u"ONUM", u"1"}, {u"CUST", u"a"}, {u"M_SYN", u"N"}}));
    ui::Window taskBar;
    ASSERT_TRUE(taskBar.Create(u"HHTaskBar", u"", ui::WS_POPUP | ui::WS_VISIBLE, ui::RECT{0, 294, 240, 320},
                               ui::HWND(), 0));
    // The page hid the bar when it opened: it is shown again before each command.
    std::vector<bool> visibleAfter;
    auto show = [&](CMyFormDlg&) { taskBar.ShowWindow(ui::SW_SHOW); };
    auto read = [&](CMyFormDlg&) { visibleAfter.push_back(taskBar.IsWindowVisible() != 0); };
    const auto results = RunPages({{Check(u"show", show), {3, Fields(u"3¤SYN(1)¤1¤Orders¤¤¤")}, Check(u"read", read),
                                    Check(u"show again", show), {3, Fields(u"3¤SYN(1)¤0¤Orders¤¤¤")},
                                    Check(u"read again", read)}});
    ASSERT_EQ(results.size(), 1u);
    EXPECT_EQ(results[0], (std::vector<CString>{u"0", u"", u""})) << Describe(results[0]);
    EXPECT_EQ(Marks(u"Orders"), "Y");
    EXPECT_EQ(peer.Sessions(), 0) << "run mode 3 exchanges nothing";
    EXPECT_EQ(visibleAfter, (std::vector<bool>{true, false})) << "silent leaves the bar alone, shown hides it";
}

// ---- The status window ------------------------------------------------------------------

// The status window with what it showed at each repaint and when (on the clock).
class WatchedStatusWindow : public SynchronizationDialog {
public:
    void WaitUntilOpen()
    {
        std::unique_lock<std::mutex> lock(m_lock);
        m_changed.wait(lock, [&] { return m_open; });
    }
    bool Opened() const
    {
        std::lock_guard<std::mutex> lock(m_lock);
        return m_open;
    }

    std::vector<std::string> shown;  // "line 1 | line 2" at each repaint that changed them
    int64_t openedAt = -1;
    int64_t firstExportAt = -1;

protected:
    ui::BOOL OnInitDialog() override
    {
        const ui::BOOL result = SynchronizationDialog::OnInitDialog();
        openedAt = platform::GetClock().MonotonicMs();
        {
            std::lock_guard<std::mutex> lock(m_lock);
            m_open = true;
        }
        m_changed.notify_all();
        return result;
    }
    ui::LRESULT WindowProc(ui::UINT message, ui::WPARAM wParam, ui::LPARAM lParam) override
    {
        if (message == ui::WM_PAINT) {
            const std::string line = GetDlgItemText(kStatusLine1).ToUtf8() + " | " + GetDlgItemText(kStatusLine2).ToUtf8();
            if (shown.empty() || shown.back() != line)
                shown.push_back(line);
            if (firstExportAt < 0 && line.rfind("Exporting", 0) == 0)
                firstExportAt = platform::GetClock().MonotonicMs();
        }
        return SynchronizationDialog::WindowProc(message, wParam, lParam);
    }

private:
    mutable std::mutex m_lock;
    std::condition_variable m_changed;
    bool m_open = false;
};

class StatusWindow : public TransferTest {
protected:
    void SetUp() override
    {
        TransferTest::SetUp();
        AddShopTables();
        ASSERT_TRUE(project.InsertDataRow(u"Orders", {{u"ONUM", u"1"}, {u"CUST", u"a"}, {u"M_SYN", u"N"}}));
        ASSERT_TRUE(project.InsertDataRow(u"Orders", {{u"ONUM", u"2"}, {u"CUST", u"b"}, {u"M_SYN", u"N"}}));
        ui::ClearMessageBoxScript();
        ui::TakeMessageBoxLog();
    }

    // Run mode 3: no profile and no exchange; a transfer file already waiting is imported.
    void Prepare(SynchronizationDialog& window, bool silent)
    {
        window.appState = &state;
        window.silent = silent;
        window.runMode = 3;
        window.exportTables = u"Orders";
        window.errorCode = 77;
        WriteBytes(Incoming(), Record('A', {"Orders", "5", "waiting", ""}));
    }
};

TEST_F(StatusWindow, ShownItWaitsOneSecondShowsTheStepsAndClosesByItself)
{
    if (!EnsureHeadlessDisplay())
        GTEST_SKIP() << "no headless display";
    Open();
    platform::VirtualClock clock;
    platform::ScopedClock useClock(clock);
    WatchedStatusWindow window;
    Prepare(window, false);
    std::thread tick([&] {
        window.WaitUntilOpen();
        clock.Advance(SynchronizationDialog::kRunDelayMs);
    });
    EXPECT_EQ(window.RunWithoutDialog(u"", u""), 0);
    tick.join();
    EXPECT_EQ(window.errorCode, 0) << window.errorMessage.ToUtf8();
    EXPECT_EQ(window.firstExportAt - window.openedAt, 1000) << "the run starts with the timer's tick";
    const std::vector<std::string> expected = {
        " | ",
        "Creating parameter file... | ",
        "Exporting Orders | ",
        "Exporting Orders | Nº of records: 1 / 2",
        "Exporting Orders | Nº of records: 2 / 2",
        "Importing Orders | Nº of records: 2 / 2",
        "Importing Orders | Nº of records: 1",
        " | Nº of records: 1",
        " | ",
    };
    EXPECT_EQ(window.shown, expected);
    EXPECT_EQ(window.GetSafeHwnd(), ui::HWND()) << "the window closed itself";
    EXPECT_EQ(Marks(u"Orders"), "YYY");
    EXPECT_FALSE(std::filesystem::exists(Incoming())) << "imported and deleted";
    EXPECT_TRUE(ui::TakeMessageBoxLog().empty());
}

TEST_F(StatusWindow, SilentItRunsAtOnceAndShowsNothing)
{
    Open();
    WatchedStatusWindow window;
    Prepare(window, true);
    EXPECT_EQ(window.RunWithoutDialog(u"", u""), 0);
    EXPECT_EQ(window.errorCode, 0) << "the earlier error was cleared";
    EXPECT_FALSE(window.Opened());
    EXPECT_TRUE(window.shown.empty());
    EXPECT_EQ(window.GetSafeHwnd(), ui::HWND());
    EXPECT_EQ(Marks(u"Orders"), "YYY");
    EXPECT_TRUE(ui::TakeMessageBoxLog().empty());
}

}  // namespace
}  // namespace sync_transfer_test
