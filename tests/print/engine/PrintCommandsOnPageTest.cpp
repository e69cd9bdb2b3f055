// The print commands as a project runs them: MFACT rows of a fixture project's page run
// by the real executor, with printer and synchronisation profiles in the project
// database and templates in the project folder. Each case reads the error record back
// through ERRORCODE, ERRORMSG and IERRORCODE, and the message boxes from the box log.
#include "ActionRowsOnPage.h"

#include "foundation/CipherSettings.h"
#include "foundation/StringCipher.h"
#include "support/TempDir.h"
#include "support/RemoteSqlPeer.h"
#include "support/Tools.h"
#include "platform/ui/MessageBox.h"
#include "support/HostLocale.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <regex>

namespace on_page_test {
namespace {

using Reports = std::vector<std::vector<CString>>;

const std::initializer_list<const char16_t*> kErrorRecord = {u"ERRORCODE", u"ERRORMSG", u"IERRORCODE"};

struct PrintCase {
    const char* name;
    std::vector<Row> rows;
    std::vector<CString> record;          // ERRORCODE, ERRORMSG, IERRORCODE after the rows
    std::vector<CString> boxes = {};      // texts of the message boxes shown
};

class PrintCommandsOnPageTest : public ActionRowsPageTest {
protected:
    void SetUp() override
    {
        ActionRowsPageTest::SetUp();
        ui::TakeMessageBoxLog();
        state.messages.SetDefaultPrintMessages();
        project.Insert(u"MFPRT", {{u"PRTNUM", u"1"}, {u"PRTNOM", u"Files"}, {u"PRTPRT", u"-13"}});
        project.Insert(u"MFPRT", {{u"PRTNUM", u"2"}, {u"PRTNOM", u"Pdf"}, {u"PRTPRT", u"-7"}, {u"PRTCTP", u"4"},
                                  {u"PRTSRV", u"127.0.0.1"}, {u"PRTCOM", u"9100"}});
        project.Insert(u"MFPRT", {{u"PRTNUM", u"3"}, {u"PRTNOM", u"None"}, {u"PRTPRT", u"-26"}});
        std::filesystem::create_directories(project.DeviceRoot() / "Shop");
        std::ofstream(project.DeviceRoot() / "Shop" / "report.txt") << "<PP 100 0 0 0 0 0><CT L 1 1 20>x</CT><EF>";
    }

    void RunCases(const std::vector<PrintCase>& cases)
    {
        int pageId = 0;
        for (const PrintCase& c : cases) {
            std::vector<Row> rows = c.rows;
            rows.push_back(Report(kErrorRecord));
            AddCasePage(++pageId, rows);
        }
        OpenProjectAndData();
        state.folders.applicationFolder = u"\\Shop";
        state.folders.workingFolder = u"\\QClient";
        pageId = 0;
        for (const PrintCase& c : cases) {
            SCOPED_TRACE(c.name);
            ui::TakeMessageBoxLog();
            for (size_t box = 0; box < c.boxes.size(); ++box)
                ui::QueueMessageBoxAnswer(0);
            const Reports reports = RunCase(++pageId);
            EXPECT_EQ(LastReport(reports), c.record) << Describe(LastReport(reports));
            std::vector<CString> boxes;
            for (const ui::MessageBoxRecord& box : ui::TakeMessageBoxLog())
                boxes.push_back(box.text);
            EXPECT_EQ(boxes, c.boxes);
            ui::ClearMessageBoxScript();
        }
    }
};

TEST_F(PrintCommandsOnPageTest, PrintReportReadsBothLayoutsAndItsProfile)
{
    const std::filesystem::path temporary = project.DeviceRoot() / "QClient" / "VUvuriri_Temp";
    std::filesystem::create_directories(temporary);
    std::ofstream(temporary / "VUvuriri_TempFile_0.bmp") << "left by a job";
    RunCases({
        {"general layout: RVAR items fill the slots and the report texts",
         {{4, Fields(u"PRT(1)¤\"report.txt\"¤\"\\Shop\\R_[<EXR>]_[<TIP>]_[<SER>]_[<NUM>].gif\"¤"
                     u"RVAR(0)§1§\"a\"¦RVAR(2)§0§2°101+°1013¦RVAR(150)§1§\"lost\"¤0¤¤¤0¤¤¤")}},
         {u"0", u"", u""}},
        {"fixed layout: fields 4 to 13 are the slots 0 to 9",
         {{4, Fields(u"PRT(1)¤\"report.txt\"¤\"\\Shop\\[<EXR>][<TIP>][<SER>][<NUM>].gif\"¤\"x\"¤\"y\"¤\"z\"¤\"w\"¤\"5\"¤"
                     u"¤¤¤¤¤0¤")}},
         {u"0", u"", u""}},
        {"a PDF file under the image name, its page as long as its content",
         {{4, Fields(u"PRT(2)¤\"report.txt\"¤\"\\Shop\\R_[<EXR>].pdf\"¤RVAR(0)§1§\"b\"¤0¤¤¤0¤¤¤")}},
         {u"0", u"", u""}},
        // A number item is a numeric expression: its parenthesised part is a number too
        // ("(1 + 1) * 3" is 6, not the text "11" times 3).
        {"a number item's parenthesised part is a number",
         {{4, Fields(u"PRT(1)¤\"report.txt\"¤\"\\Shop\\N_[<SER>].gif\"¤"
                     u"RVAR(2)§0§(1°102+°1021)°101*°1013¤0¤¤¤0¤¤¤")}},
         {u"0", u"", u""}},
        {"a type that selects nothing succeeds", {{4, Fields(u"PRT(3)¤\"report.txt\"¤¤¤¤¤¤¤¤¤")}},
         {u"0", u"", u""}},
        {"a template path with a folder is used as it stands",
         {{4, Fields(u"PRT(3)¤\"\\Shop\\none.txt\"¤¤¤¤¤¤¤¤¤")}},
         {u"-3", u"Error printing!\r\nPrint engine message:\r\n697:Can't open file\"\\Shop\\none.txt\"", u"1.146"}},
        {"the running project's name reads its own profiles",
         {{4, Fields(u"PRT(3)¤\"report.txt\"¤¤¤¤¤¤0¤¤PRJ(Shop)¤")}}, {u"0", u"", u""}},
    });
    EXPECT_FALSE(std::filesystem::exists(temporary)) << "the job's temporary folder goes with it";
    // The image jobs wrote their page under the name with the markers replaced.
    EXPECT_TRUE(std::filesystem::exists(project.DeviceRoot() / "Shop" / "R_a__5__001.gif"));
    EXPECT_TRUE(std::filesystem::exists(project.DeviceRoot() / "Shop" / "xyzw_001.gif"));
    EXPECT_TRUE(std::filesystem::exists(project.DeviceRoot() / "Shop" / "N_6_001.gif"));
    // The PDF job's document: one page of 100 mm by the measured content, the text in it.
    const std::string pdf = (project.DeviceRoot() / "Shop" / "R_b.pdf").string();
    ASSERT_TRUE(std::filesystem::exists(pdf));
    if (testing_support::HasTool("pdftotext") && testing_support::HasTool("qpdf")) {
        EXPECT_EQ(testing_support::RunTool({"qpdf", "--check", pdf}).exitCode, 0);
        EXPECT_EQ(testing_support::RunTool({"pdftotext", pdf, "-"}).output.substr(0, 1), "x");
        const std::string info = testing_support::RunTool({"pdfinfo", pdf}).output;
        std::smatch size;
        ASSERT_TRUE(std::regex_search(info, size, std::regex("Page size: +283.465 x ([0-9.]+) pts"))) << info;
        EXPECT_GT(testing_support::DoubleOf(size[1]), 2.8) << "below the text at 1 mm";
        EXPECT_LT(testing_support::DoubleOf(size[1]), 60.0) << info;
    }
    EXPECT_EQ(state.currentPrinter.printerType, -26) << "the profile of the last job";
}

// The profile failures show their boxes as the device does, and also leave the error
// record, so that the project can tell that nothing was printed.
TEST_F(PrintCommandsOnPageTest, ProfileFailuresShowTheirBoxAndSetTheRecord)
{
    const CString reading = u"Error reading printer configuration!";
    const CString missing = u"Printer configuration not found!";
    RunCases({
        {"a PRT field of another form", {{4, Fields(u"PRN(1)¤\"report.txt\"¤¤¤¤¤¤¤¤¤")}},
         {u"-3", reading, u"1.146"}, {reading}},
        {"a profile number that is no integer", {{4, Fields(u"PRT(1 Or 1=1)¤\"report.txt\"¤¤¤¤¤¤¤¤¤")}},
         {u"-3", reading, u"1.146"}, {reading}},
        {"a profile that does not exist", {{4, Fields(u"PRT(9)¤\"report.txt\"¤¤¤¤¤¤¤¤¤")}},
         {u"-3", missing, u"1.146"}, {missing}},
        {"a project that is not loaded", {{4, Fields(u"PRT(1)¤\"report.txt\"¤¤¤¤¤¤0¤¤PRJ(Other)¤")}},
         {u"-3", reading, u"1.146"}, {reading}},
        {"a project name is a quoted name, never SQL",
         {{4, Fields(u"PRT(1)¤\"report.txt\"¤¤¤¤¤¤0¤¤PRJ(main.MFPRT Where 1=1 --)¤")}},
         {u"-3", reading, u"1.146"}, {reading}},
        {"print to a file without a file name",
         {{4, Fields(u"PRT(1)¤\"report.txt\"¤¤¤¤¤¤1¤\"\"¤¤")}},
         {u"-3", u"Error printing!\r\nSelected print to file option but the file name was not specifyed.",
          u"1.1451"}},
    });
    // Nothing changed in the profiles.
    EXPECT_EQ(project.QueryProject(u"Select Count(*) From MFPRT"), (Rows{{u"3"}}));
}

// Action 429 reads its synchronisation profile and opens the server link against a test
// server on a loopback port (the password unscrambled with the stored-password key);
// the drawing run asks the server's printer for its capabilities and refuses absurd ones.
TEST_F(PrintCommandsOnPageTest, PrintRemoteReadsItsProfileAndOpensTheLink)
{
    testing_support::TempDir serverFolder;  // not a device root: the project's stays
    testing_support::RemoteSqlPeer peer(serverFolder.Path() / "server.db");
    peer.SetPassword(u"s3cret");
    ASSERT_TRUE(peer.Start());
    const CString port = CString(std::to_string(peer.Port()));
    const CString scrambled = ScrambleText(u"s3cret", StoredPasswordKey());
    project.Insert(u"MFSYN", {{u"SYNNUM", u"2"}, {u"SYNTIP", u"3"}, {u"SYNSRV", u"127.0.0.1"}, {u"SYNPRT", port},
                              {u"SYNTMO", u"2"}, {u"SYNMPW", scrambled}});
    project.Insert(u"MFSYN", {{u"SYNNUM", u"3"}, {u"SYNTIP", u"9"}, {u"SYNSRV", u"127.0.0.1"}, {u"SYNPRT", port}});
    state.terminalCode = u"42";
    // Every drawing request is answered "OK" with no values (the measuring run and the
    // drawing run each ask for the printer's capabilities).
    peer.SetRequestAnswer("62", "63", "OK");
    RunCases({
        {"a SYN field of another form", {{429, Fields(u"PRT(2)¤\"report.txt\"¤¤¤")}},
         {u"-403", u"Error reading synchronization configuration!", u"1.1487"}},
        {"a profile that does not exist", {{429, Fields(u"SYN(7)¤\"report.txt\"¤¤¤")}},
         {u"-404", u"Synchronization configuration not found on the data base!", u"1.1488"}},
        {"a link of a kind there is none of", {{429, Fields(u"SYN(3)¤\"report.txt\"¤¤¤")}},
         {u"-206", u"1:Error connetcting to QRVCommunicator!\r\n", u"1.1489"}},
        {"the link opens; a server that claims a resolution of 0 is refused",
         {{429, Fields(u"SYN(2)¤\"report.txt\"¤\"remote\"¤RVAR(0)§1§\"a\"¤")}},
         {u"-3",
          u"Error printing!\r\nPrint engine message:\r\n"
          u"725:Invalid printer capabilities received from the server (resolution 0 dpi, offsets 0, 0)!\r\n"
          u"725:Invalid printer capabilities received from the server (resolution 0 dpi, offsets 0, 0)!",
          u"1.1490"}},
    });
    const auto identifications = peer.Identifications();
    ASSERT_EQ(identifications.size(), 1u);
    EXPECT_EQ(identifications[0].clientId, CString(u"QC40"));
    EXPECT_EQ(identifications[0].terminalNumber, CString(u"42"));
    EXPECT_EQ(identifications[0].password, CString(u"s3cret")) << "unscrambled with the stored-password key";
    EXPECT_EQ(identifications[0].timeout, CString(u"2"));
    // The remote printing ends on the link even though the job drew nothing.
    ASSERT_TRUE(peer.WaitFor(
        [](const std::vector<std::string>& codes) {
            return std::find(codes.begin(), codes.end(), "90") != codes.end();
        },
        5000));
    const std::vector<std::string> codes = peer.Codes();
    const auto closing = std::find(codes.begin(), codes.end(), "62");
    ASSERT_NE(closing, codes.end()) << "no closing drawing request";
    EXPECT_EQ(peer.LastPayload("62"), "0");
    EXPECT_NE(std::find(closing, codes.end(), "90"), codes.end());
}

}  // namespace
}  // namespace on_page_test
