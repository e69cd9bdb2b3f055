// Tag bodies and query prompts on a running page of a fixture project: bodies are
// expressions evaluated on the page (VAR and RVAR), and query prompts are asked through
// the message box and the keyboard or date dialog, driven by keys typed ahead; a
// cancelled prompt refuses the query (44) and a replaying run asks nothing again.
#include "PageTestSupport.h"

#include "print/engine/ReportConditions.h"
#include "print/engine/TagSubstitution.h"

#include "platform/Settings.h"
#include "platform/ui/Input.h"
#include "platform/ui/MessageBox.h"
#include "platform/ui/MessageQueue.h"
#include "runtime/Database.h"

#include <filesystem>
#include <fstream>

namespace {

using namespace pages_test;
using testing_support::DataColumn;

// The stored form of "+" between two operands at depth 1.
const std::string kPlus = "\x11" "101+\x11" "101";

class PrintOnPageTest : public PageProjectTest {
protected:
    // Page 1 runs `checks` once it is open, with the data database open, a table of
    // three items and an empty PRINTLOG.
    void RunOnPage(std::function<void(CMyFormDlg&)> checks)
    {
        project.AddDataTable(1, u"ITEMS", {DataColumn{u"NAME", 1}, DataColumn{u"PRICE", 2}});
        project.AddDataTable(2, u"PRINTLOG", {DataColumn{u"NAME", 1}});
        for (const auto& [name, price] : {std::pair{u"apple", u"3"}, {u"O'Brien", u"5"}, {u"x OR 1=1", u"7"}})
            ASSERT_TRUE(project.InsertDataRow(u"ITEMS", {{u"NAME", name}, {u"PRICE", price}}));
        project.AddPage(1, u"Print", true, {{u"PAGEVN", u"X13"}});
        project.AddAction(1, -2, u"X13", 1, kProbeCode, u"run");
        project.AddAction(1, -2, u"X13", 2, 23, u"");
        OpenProject();
        ASSERT_TRUE(data.Open(project.DataDevicePath(), project.DataKey(), kDatabaseBusyTimeoutMs, false));
        state.dataDatabase = &data;
        state.messages.SetDefaultPrintMessages();
        bool ran = false;
        Probe(u"run", [&](CMyFormDlg& page) {
            ran = true;
            checks(page);
        });
        EXPECT_EQ(RunRoot(), 0);
        EXPECT_TRUE(ran);
        state.dataDatabase = nullptr;
        data.Close();
    }

    // A print context of the page, reading the template text.
    std::unique_ptr<PrintContext> Context(CMyFormDlg& page, const std::string& text)
    {
        std::ofstream(project.DeviceRoot() / "report.txt", std::ios::binary) << text;
        auto context = std::make_unique<PrintContext>();
        context->page = &page;
        context->appState = &state;
        context->SetDataSlotCount(20);
        EXPECT_EQ(context->OpenTemplate(u"\\report.txt"), 1);
        return context;
    }

    // Runs the template's tags through the conditions and the common tags; the bodies of
    // the tags left to an interpreter, in order.
    static std::vector<std::string> Run(PrintContext& context)
    {
        std::vector<std::string> bodies;
        CString name;
        TagArguments arguments;
        int count = 0;
        CString body;
        while (context.ReadTag(name, arguments, count, body) == 1) {
            const TagRoute route = RouteTag(context, name, arguments, count, body, false);
            if (route == TagRoute::Failed)
                break;
            if (route == TagRoute::Execute)
                bodies.push_back(name.ToUtf8() + ":" + body.ToUtf8());
            body.Empty();
        }
        return bodies;
    }

    static std::string Rows(const PrintContext& context, int slot)
    {
        const ResultTable* table = &context.dataSlotResult[static_cast<size_t>(slot - 1)];
        std::string rows;
        for (int row = 0; table && row < table->rowCount; ++row)
            rows += ResultGetCell(table, 0, row).ToUtf8() + "\n";
        return rows;
    }

    static std::vector<CString> BoxTexts()
    {
        std::vector<CString> texts;
        for (const ui::MessageBoxRecord& record : ui::TakeMessageBoxLog())
            texts.push_back(record.text);
        return texts;
    }

    Database data;
};

TEST_F(PrintOnPageTest, BodiesAreExpressionsOfThePage)
{
    RunOnPage([&](CMyFormDlg& page) {
        state.globals.MainTable().Set(3, u"O'Brien", true, 1);
        state.globals.MainTable().Set(4, u"3", true, 1);
        // An NC body ends at its first "<"; the markers are shown in an image body, which
        // may hold "<" between double quotes.
        auto context = Context(page, "<NC>\"a-\"" + kPlus + "VAR(3)" + kPlus + "RVAR(2)</NC>"
                                         "<IM 1 2 3 4 5>\"b-[<MM2>]\"" + kPlus + "VAR(3)</IM>"
                                         "<CT 1>\"as written\"</CT>"
                                         "<SQ 1>\"select NAME from ITEMS where PRICE = \"" + kPlus + "VAR(4)</SQ>"
                                         "<MM 2 1 0>"
                                         "<NC>RVAR(2)</NC>"
                                         "<IM 1 2 3 4 5>\"c-[<MM4>]\"</IM><EF>");
        context->memorySlots[2] = u"two";
        // A slot's value that names a later slot gets that slot's value.
        context->memorySlots[4] = u"[<MM5>]";
        context->memorySlots[5] = u"five";
        EXPECT_EQ(Run(*context), (std::vector<std::string>{"NC:a-O'Brientwo", "IM:b-twoO'Brien", "CT:\"as written\"",
                                                           "NC:apple", "IM:c-five", "EF:"}));
        EXPECT_TRUE(context->errorText.IsEmpty()) << context->errorText.ToUtf8();
        EXPECT_EQ(Rows(*context, 1), "apple\n");
    });
}

TEST_F(PrintOnPageTest, PromptsAreAskedOnceAndReplayed)
{
    RunOnPage([&](CMyFormDlg& page) {
        const std::string text = "<SQ 1>\"select NAME from ITEMS where NAME = '[Customer?]' or PRICE = '[<MM 3>]'\"</SQ>"
                                 "<SQ 2>\"select '[<DP>Delivery date]', '[<DP>]', '[<TP>]'\"</SQ><EF>";
        auto context = Context(page, text);
        context->memorySlots[3] = u"3";
        BoxTexts();
        // The two message boxes answer OK; typed ahead: the customer's name for the
        // keyboard, then Enter on each date or time dialog (their values as they open).
        for (int box = 0; box < 2; ++box)
            ui::QueueMessageBoxAnswer(ui::IDOK);
        ui::TypeText(u"x OR 1=1");
        ui::PressKey(ui::VK_RETURN);
        ui::PressKey(ui::VK_RETURN);
        ui::PressKey(ui::VK_RETURN);
        ui::PressKey(ui::VK_RETURN);
        EXPECT_EQ(Run(*context), (std::vector<std::string>{"EF:"})) << context->errorText.ToUtf8();
        ui::PumpMessages();
        EXPECT_TRUE(context->errorText.IsEmpty()) << context->errorText.ToUtf8();
        EXPECT_EQ(Rows(*context, 1), "apple\nx OR 1=1\n");
        // (The time is quoted: before ten o'clock HHMMSS starts with a zero, which a
        // bare number would drop.)
        // The marker's text and the date prompt's text were shown; [<DP>] and [<TP>]
        // alone show none. The typed answer stood in the query's literal.
        EXPECT_EQ(BoxTexts(), (std::vector<CString>{u"Customer?", u"Delivery date"}));
        ASSERT_EQ(context->promptAnswerCount, 4);
        EXPECT_EQ(context->promptAnswers[0], CString(u"x OR 1=1"));
        EXPECT_EQ(context->promptAnswers[1].GetLength(), 8);
        EXPECT_EQ(context->promptAnswers[3].GetLength(), 6);
        const ResultTable* dates = &context->dataSlotResult[1];
        EXPECT_EQ(ResultGetCell(dates, 0, 0), context->promptAnswers[1]);
        EXPECT_EQ(ResultGetCell(dates, 2, 0), context->promptAnswers[3]);

        // The run after the counting pass (and every copy) replays the answers: nothing
        // is shown and the same rows come back.
        const std::vector<CString> answers = context->promptAnswers;
        auto replay = Context(page, text);
        replay->memorySlots[3] = u"3";
        replay->promptAnswers = answers;
        replay->promptAnswersGiven = 4;
        replay->replayAnswers = true;
        replay->promptAnswerCount = 0;
        EXPECT_EQ(Run(*replay), (std::vector<std::string>{"EF:"})) << replay->errorText.ToUtf8();
        EXPECT_TRUE(BoxTexts().empty());
        EXPECT_EQ(Rows(*replay, 1), "apple\nx OR 1=1\n");
        EXPECT_EQ(replay->promptAnswerCount, 4);
    });
}

// A template that builds its SQL from values, on the page: a memory slot holding an IN
// list, an order typed at the prompt, an INSERT ... SELECT that logs what is printed;
// a typed answer that tries to add a statement stays one quoted text, and the table
// keeps its rows.
TEST_F(PrintOnPageTest, TemplatesBuildTheirSqlFromValues)
{
    RunOnPage([&](CMyFormDlg& page) {
        const std::string text =
            "<SQ 9>\"select '3,7'\"</SQ><MM 1 9 0>"
            "<SQ 1>\"select NAME from ITEMS where PRICE in ([<MM1>]) order by [Order by?]\"</SQ>"
            "<SQ 2>\"insert into PRINTLOG(NAME) select NAME from ITEMS where PRICE in ([<MM1>])\"</SQ>"
            "<SQ 3>\"select NAME from PRINTLOG order by NAME\"</SQ>"
            "<SQ 4>\"select NAME from ITEMS where PRICE = [Price?]\"</SQ>"
            "<SQ 5>\"select count(*) from ITEMS\"</SQ><EF>";
        auto context = Context(page, text);
        BoxTexts();
        ui::QueueMessageBoxAnswer(ui::IDOK);
        ui::TypeText(u"PRICE desc");
        ui::PressKey(ui::VK_RETURN);
        ui::QueueMessageBoxAnswer(ui::IDOK);
        ui::TypeText(u"5; delete from ITEMS");
        ui::PressKey(ui::VK_RETURN);
        EXPECT_EQ(Run(*context), (std::vector<std::string>{"EF:"})) << context->errorText.ToUtf8();
        ui::PumpMessages();
        EXPECT_TRUE(context->errorText.IsEmpty()) << context->errorText.ToUtf8();
        EXPECT_EQ(BoxTexts(), (std::vector<CString>{u"Order by?", u"Price?"}));
        EXPECT_EQ(Rows(*context, 1), "x OR 1=1\napple\n");
        EXPECT_EQ(Rows(*context, 3), "apple\nx OR 1=1\n");
        EXPECT_EQ(Rows(*context, 4), "") << "the answer is one text, never a statement";
        EXPECT_EQ(Rows(*context, 5), "3\n");
    });
}

TEST_F(PrintOnPageTest, ACancelledPromptRefusesTheQuery)
{
    RunOnPage([&](CMyFormDlg& page) {
        auto context = Context(page, "<SQ 1>\"select NAME from ITEMS where NAME = '[Customer?]'\"</SQ><EF>");
        BoxTexts();
        ui::QueueMessageBoxAnswer(ui::IDOK);
        ui::PressKey(ui::VK_ESCAPE);
        EXPECT_TRUE(Run(*context).empty());
        ui::PumpMessages();
        EXPECT_EQ(context->errorText, CString(u"44:Invalid SQL Function!"));
        EXPECT_EQ(context->promptAnswerCount, 0);
        EXPECT_EQ(context->dataSlotResult[0].rowCount, 0);
        EXPECT_EQ(BoxTexts(), (std::vector<CString>{u"Customer?"}));

        auto dated = Context(page, "<SQ 1>\"select '[<DP>]'\"</SQ><EF>");
        ui::PressKey(ui::VK_ESCAPE);
        EXPECT_TRUE(Run(*dated).empty());
        ui::PumpMessages();
        EXPECT_EQ(dated->errorText, CString(u"44:Invalid SQL Function!"));
    });
}

}  // namespace
