// Texts past the cap on texts meet the stores as a project reaches them: MFACT rows of a
// fixture project's page on the real executor, whose commands make a text longer than
// the cap (an element's content that its line ends make longer than its XML, a POP3 list
// joined with a long separator) and store it into every kind of target. Each store
// refuses it with the cap's error and keeps what it held; the rows after it run.
#include "ActionRowsOnPage.h"

#include "foundation/CipherSettings.h"
#include "foundation/StringCipher.h"
#include "internet/Pop3Client.h"
#include "runtime/TextLimits.h"
#include "runtime/Variables.h"
#include "support/MailPeer.h"

#include <filesystem>
#include <fstream>

namespace on_page_test {
namespace {

using testing_support::MailPeer;
using Reports = std::vector<std::vector<CString>>;

constexpr int kAssign = 33;
constexpr int kGetElement = 271;
constexpr int kPop3Connect = 164;
constexpr int kPop3ListIds = 348;
constexpr int kLabelId = 10;

CString Literal(const CString& text)
{
    return u"\"" + text + u"\"";
}

// An element whose children's XML, written with a line end after each tag, is longer
// than the cap while the document is not: 3,500,000 empty children of 4 characters
// each come out as 6.
CString WideElementDocument()
{
    std::u16string xml = u"<r><x>";
    xml.reserve(14000020);
    for (int i = 0; i < 3500000; ++i)
        xml += u"<b/>";
    xml += u"</x></r>";
    return CString(xml);
}

class TextsPastTheCapOnPageTest : public ActionRowsPageTest {
protected:
    void TearDown() override
    {
        state.pop3Client.reset();
        ActionRowsPageTest::TearDown();
    }

    // Puts the document into VAR(9), as a page that read it would hold it.
    Row HoldDocument(const CString& xml)
    {
        return Check(u"hold " + IntToString(++m_holds), [this, xml](CMyFormDlg&) {
            ASSERT_TRUE(state.globals.MainTable().Set(9, xml, true, kVariableText));
        });
    }

    int m_holds = 0;
};

// What a case reports after its command: the target's length, then the error record.
Row Outcome(const CString& target)
{
    const CString length = u"LENGTH(" + target + u")";
    return Report({length.GetString(), u"ERRORCODE", u"IERRORCODE", u"ERRORMSG"});
}

const std::vector<CString> kRefused = {u"3", u"-9996", u"1.9996",
                                       u"Text too long! A text holds at most 16777216 characters."};

// The element's content goes to a variable of the project, of the page, of the run and to
// a control, and its XML to a variable: none takes it, each keeps "old" (both are counted
// before they are made). The same command with a short document
// stores, and the rows after a refusal run.
TEST_F(TextsPastTheCapOnPageTest, EveryKindOfTargetRefusesAnElementPastTheCap)
{
    // The document holds more items than the default bound on a parsed text allows: the
    // bound is raised so that the element is read and its store is what refuses it.
    std::filesystem::create_directories(project.DeviceRoot() / "Windows");
    std::ofstream(project.DeviceRoot() / "Windows" / "qclient.ini", std::ios::app)
        << "[Limits]\r\nMaxImportValues=4000000\r\n";
    const CString wide = WideElementDocument();
    struct Case {
        const char16_t* target;
        const char16_t* mode;  // 2 the content, 0 the element's XML
    };
    const Case cases[] = {{u"VAR(1)", u"2"}, {u"LVAR(1)", u"2"}, {u"TVAR(1)", u"2"}, {u"CTRL(10)", u"2"},
                          {u"VAR(1)", u"0"}};
    std::vector<std::vector<Row>> pages;
    for (const Case& c : cases) {
        const CString target(c.target);
        pages.push_back({
            {kAssign, Fields((target + u"¤1¤\"old\"").GetString())},
            HoldDocument(wide),
            {kGetElement, Fields((u"VAR(9)¤\"x\"¤1¤0¤0¤" + target + u"¤" + c.mode).GetString())},
            Outcome(target),
            HoldDocument(u"<r><x>short</x></r>"),
            {kGetElement, Fields((u"VAR(9)¤\"x\"¤1¤0¤0¤" + target + u"¤" + c.mode).GetString())},
            Report({u"ERRORCODE"}),
        });
    }
    int pageId = 0;
    for (const std::vector<Row>& rows : pages) {
        AddCasePage(++pageId, rows);
        project.AddControl(pageId, kLabelId, testing_support::kLabelControl, u"Shown",
                           {{u"PGDYPS", u"10"}, {u"PGDWDT", u"140"}});
    }
    OpenProjectAndData();
    pageId = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(CString(c.target).ToUtf8() + " mode " + CString(c.mode).ToUtf8());
        const Reports reports = RunCase(++pageId);
        ASSERT_EQ(reports.size(), 2u);
        EXPECT_EQ(reports[0], kRefused) << Describe(reports[0]);
        EXPECT_EQ(reports[1], std::vector<CString>{u"0"}) << "the list goes on and a short content is stored";
    }
}

// A POP3 list of three ids joined by a separator of nine million characters: neither the
// list nor the count is stored.
TEST_F(TextsPastTheCapOnPageTest, APop3ListPastTheCapStoresNeitherListNorCount)
{
    MailPeer peer(MailPeer::Protocol::Pop3);
    peer.SetCredentials("reader", "pw");
    for (const char* uid : {"u-1", "u-2", "u-3"})
        peer.AddMessage(uid, "Subject: s\r\n\r\nbody\r\n");
    ASSERT_TRUE(peer.Start());
    const CString connect = Literal(u"127.0.0.1") + u"¤" + IntToString(peer.Port()) + u"¤" + Literal(u"reader") + u"¤";
    const Row connectRow{kPop3Connect, Fields(connect.GetString()) +
                                           ScrambleText(Literal(u"pw"), StoredPasswordKey()) + Fields(u"¤0¤0")};
    const Reports reports = RunRows({
        {kAssign, Fields(u"VAR(2)¤1¤\"old\"")},
        {kAssign, Fields(u"VAR(3)¤1¤\"old\"")},
        connectRow,
        {kPop3ListIds, Fields(u"VAR(2)¤VAR(3)¤COMPLETE(\"\"°201\"-\"°2019000000)")},
        Report({u"LENGTH(VAR(2))", u"ERRORCODE", u"IERRORCODE", u"ERRORMSG"}),
        Report({u"VAR(3)"}),
        {kPop3ListIds, Fields(u"VAR(2)¤VAR(3)¤\",\"")},
        Report({u"VAR(2)", u"VAR(3)", u"ERRORCODE"}),
    });
    ASSERT_EQ(reports.size(), 3u);
    EXPECT_EQ(reports[0], kRefused) << Describe(reports[0]);
    EXPECT_EQ(reports[1], std::vector<CString>{u"old"});
    EXPECT_EQ(reports[2], (std::vector<CString>{u"u-1,u-2,u-3", u"3", u"0"}));
}

}  // namespace
}  // namespace on_page_test
