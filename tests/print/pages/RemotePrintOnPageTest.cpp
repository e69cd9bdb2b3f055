// Action 429 as a project runs it: an MFACT row of a fixture project's page prints a
// report of the project's data on the test server's printer. The server answers the
// drawing requests and keeps them; their order shows the two pages with header, column
// heads and footer, and the font and colour requests around the break.
#include "ActionRowsOnPage.h"

#include "foundation/CipherSettings.h"
#include "foundation/StringCipher.h"
#include "support/RemoteSqlPeer.h"
#include "support/TempDir.h"

#include <filesystem>
#include <fstream>
#include <mutex>

namespace on_page_test {
namespace {

const std::initializer_list<const char16_t*> kErrorRecord = {u"ERRORCODE", u"ERRORMSG"};

std::vector<std::string> SplitFields(const std::string& payload)
{
    std::vector<std::string> fields(1);
    for (char c : payload) {
        if (c == '\x08')
            fields.emplace_back();
        else
            fields.back() += c;
    }
    return fields;
}

// The server's printer: 254 dots per inch, lines 30 dots high; every request answered.
class ServerPrinter {
public:
    explicit ServerPrinter(testing_support::RemoteSqlPeer& peer)
    {
        using Frames = std::vector<testing_support::RemoteSqlPeer::AnswerFrame>;
        peer.SetRequestHandler("62", [this](const std::string& payload) {
            const std::vector<std::string> fields = SplitFields(payload);
            {
                std::lock_guard<std::mutex> guard(m_lock);
                m_requests.push_back(fields);
            }
            if (fields[0] == "3")
                return Frames{{"63", "OK\x08" "0\x08" "254\x08" "0\x08" "0"}};
            if (fields[0] == "10" || fields[0] == "13")
                return Frames{{"63", "OK\x08" "30"}};
            // An image request is answered once its file has come.
            if (fields[0] == "12" || fields[0] == "0")
                return Frames{};
            return Frames{{"63", "OK"}};
        });
        // The image file's end: its confirmation, then the image request's answer.
        peer.SetRequestHandler("05", [](const std::string&) { return Frames{{"06", "OK"}, {"63", "OK"}}; });
    }
    // The requests as the flow of the document: connection, texts, pages, fonts,
    // colours, the end.
    std::vector<std::string> Flow() const
    {
        std::lock_guard<std::mutex> guard(m_lock);
        std::vector<std::string> flow;
        for (const std::vector<std::string>& fields : m_requests) {
            const std::string& sub = fields[0];
            if (sub == "1")
                flow.push_back("Connect " + fields[1]);
            else if (sub == "11")
                flow.push_back(fields[1]);
            else if (sub == "4")
                flow.push_back("NewPage");
            else if (sub == "5")
                flow.push_back("SetFont " + fields[1] + " " + fields[2] + fields[3] + fields[4] + " " + fields[5]);
            else if (sub == "6")
                flow.push_back("SetFontColor " + fields[1]);
            else if (sub == "12")
                flow.push_back("DrawImage " + fields[3] + "," + fields[4] + " " + fields[5] + "x" + fields[6]);
            else if (sub == "2")
                flow.push_back("FinishDocument");
            else if (sub == "0")
                flow.push_back("Close");
        }
        return flow;
    }

private:
    mutable std::mutex m_lock;
    std::vector<std::vector<std::string>> m_requests;
};

class RemotePrintOnPageTest : public ActionRowsPageTest {
protected:
    void SetUp() override
    {
        ActionRowsPageTest::SetUp();
        state.messages.SetDefaultPrintMessages();
        project.AddDataTable(1, u"ITEMS", {DataColumn{u"NAME", 1}});
        for (const char16_t* name : {u"r1", u"r2", u"r3", u"r4", u"r5", u"r6"})
            ASSERT_TRUE(project.InsertDataRow(u"ITEMS", {{u"NAME", name}}));
        std::filesystem::create_directories(project.DeviceRoot() / "Shop");
        std::filesystem::create_directories(project.DeviceRoot() / "QClient");
        std::ofstream(project.DeviceRoot() / "Shop" / "report.txt", std::ios::binary)
            << "<PP 100 40 0 0 0 0><SQ 1>\"select NAME from ITEMS order by NAME\"</SQ>"
               "<PH><BD 1><FC 000000255><CT L 0 0 50>HEAD</CT></PH><BD 0>"
               "<FN Verdana><FC 255000000>"
               "<PD 1><CT L 0 4 50>Name</CT></PD>"
               "<LP 1 5><CA 1 0 T L 0 10 50 -1></LP>"
               "<PF 35><CT L 0 36 50>FOOT</CT><IB 0 1 1 60 36 30 3 Y 2 3 0 N 0 0></PF><EF>";
    }
};

TEST_F(RemotePrintOnPageTest, ReportPrintsOnTheServersPrinter)
{
    testing_support::TempDir serverFolder;
    testing_support::RemoteSqlPeer peer(serverFolder.Path() / "server.db");
    peer.SetPassword(u"s3cret");
    ServerPrinter printer(peer);
    ASSERT_TRUE(peer.Start());
    project.Insert(u"MFSYN", {{u"SYNNUM", u"2"}, {u"SYNTIP", u"3"}, {u"SYNSRV", u"127.0.0.1"},
                              {u"SYNPRT", CString(std::to_string(peer.Port()))}, {u"SYNTMO", u"5"},
                              {u"SYNMPW", ScrambleText(u"s3cret", StoredPasswordKey())}});
    AddCasePage(1, {{429, Fields(u"SYN(2)¤\"report.txt\"¤\"Report 7\"¤RVAR(1)§1§\"CODE-7\"¤")}, Report(kErrorRecord)});
    OpenProjectAndData();
    state.folders.applicationFolder = u"\\Shop";
    state.folders.workingFolder = u"\\QClient";
    const std::vector<CString> record = LastReport(RunCase(1));
    EXPECT_EQ(record, (std::vector<CString>{u"0", u""})) << Describe(record);

    ASSERT_TRUE(peer.WaitFor(
        [](const std::vector<std::string>& codes) {
            return std::find(codes.begin(), codes.end(), "90") != codes.end();
        },
        5000));
    const std::vector<std::string> expected = {
        "Connect Report 7",
        "SetFont 16 100 Courier New",  // the header in place: bold and blue
        "SetFontColor 000000255",
        "HEAD",
        "SetFont 16 000 Courier New",
        "SetFont 16 000 Verdana",
        "SetFontColor 255000000",
        "Name",
        "r1", "r2", "r3", "r4", "r5",
        "FOOT",                      // the footer at the break, with its barcode sent as
        "DrawImage 599,359 299x29",  // an image file (254 dpi is 9.99999... dots a mm)
        "NewPage",
        "SetFont 16 100 Verdana",    // the header of page 2 with its own bold and blue
        "SetFontColor 000000255",
        "HEAD",
        "Name",                      // the column heads of the running loop
        "SetFont 16 000 Verdana",    // the body's font and colour again
        "SetFontColor 255000000",
        "r6",
        "FOOT",                      // the template's own footer in place
        "DrawImage 599,359 299x29",
        "FinishDocument",
        "Close",
    };
    EXPECT_EQ(printer.Flow(), expected);
    EXPECT_FALSE(peer.ImageData().empty()) << "the barcode's file reached the server";
}

}  // namespace
}  // namespace on_page_test
