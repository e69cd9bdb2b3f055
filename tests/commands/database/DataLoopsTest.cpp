// Data loops run through the real executor (its loop hooks bound to our open and fetch
// for a test page): every source kind over real files and texts, the turns each gives,
// the error sites, and the ends that a bad separator or a missing Table must reach.
#include "CommandTestSupport.h"

#include "actions/Executor.h"
#include "commands/database/DataLoops.h"

#include <string>
#include <vector>

namespace command_tests {
namespace {

constexpr int32_t kLoopStart = 70;
constexpr int32_t kLoopEnd = 71;
constexpr int32_t kBody = 59;  // a command row; the test's caller records the turn instead

// The executor's hooks are plain functions without captures, so they reach the running fixture
// through s_page.
class DataLoopsTest : public DatabaseCommandTest {
protected:
    void SetUp() override
    {
        m_fixture.AddDataTable(1, u"CLI", {{u"CODE", 1, u"10", u"0", true}, {u"NAME", 1}, {u"QTY", 2}});
        for (int row = 1; row <= 3; ++row)
            m_fixture.InsertDataRow(u"CLI", {{u"CODE", CString::Formatted(u"C%d", row)},
                                             {u"NAME", row == 2 ? CString(u"O'Brien") : CString(u"N")},
                                             {u"QTY", CString::Formatted(u"%d", row * 10)}});
        OpenDatabases();
        s_page = this;
        SetLoopFunctions({[](CMyFormDlg*, CommandArgs args, FlowBlock& block) {
                              return CmdLoopOpen(s_page->m_page, args, block);
                          },
                          [](CMyFormDlg*, FlowBlock& block, ExecutionContext* context, const CString&, int32_t id) {
                              return LoopFetchNext(s_page->m_page, block, context, id);
                          }});
        // Replacing the caller keeps the body's real command from running: each call notes the
        // variables as the loop has just set them and returns 1 as a success.
        SetCommandCaller([](const CommandEntry&, CMyFormDlg*, CommandArgs args, const CommandCall&) {
            s_page->RecordTurn(args.context);
            return int32_t{1};
        });
        SetConditionEvaluator(nullptr);
    }
    void TearDown() override
    {
        // The hooks outlive the fixture, so they are taken out before s_page is cleared; a later
        // loop would otherwise call into a null or destroyed page.
        SetLoopFunctions({});
        SetCommandCaller(nullptr);
        s_page = nullptr;
    }

    // One turn: VAR(1), VAR(2) and their flags, and TVAR(1).
    void RecordTurn(ExecutionContext* context)
    {
        // A turn reads value/flag for each variable, as in "C1/1|N/1". The flag is 1 for text and
        // for a variable never set, and 0 for a number. TVAR(1) is added only when it is not
        // empty.
        const VariableTable& globals = m_page.globals.MainTable();
        std::string turn = globals.GetValue(1).ToUtf8() + "/" + std::to_string(globals.GetFlag(1)) + "|" +
                           globals.GetValue(2).ToUtf8() + "/" + std::to_string(globals.GetFlag(2));
        if (context != nullptr && !context->GetTemporary(1).IsEmpty())
            turn += "|" + context->GetTemporary(1).ToUtf8();
        m_turns.push_back(turn);
        // The count is taken inside the body, which shows what a command in the loop would see
        // rather than what is left afterwards.
        m_countsSeen.push_back(m_page.recordCount);
    }

    // Runs 70 (parameters), the body, 71 with the page's shared record.
    std::vector<std::string> Loop(const CString& parameters)
    {
        // Only the recorded turns are reset. The globals keep their values from one Loop call to
        // the next within a test, and some expectations include such a leftover.
        m_turns.clear();
        std::vector<CommandArgs> records(3);
        records[0].parameters = parameters;
        records[0].actionId = 70;
        const int32_t codes[] = {kLoopStart, kBody, kLoopEnd};
        ExecuteActions(m_page, records, codes, -2, CString(), CString(), 0, {}, nullptr, m_page.MakeContext(), nullptr,
                       false);
        return m_turns;
    }

    static DataLoopsTest* s_page;
    std::vector<std::string> m_turns;
    std::vector<int32_t> m_countsSeen;
};

DataLoopsTest* DataLoopsTest::s_page = nullptr;

using Turns = std::vector<std::string>;

TEST_F(DataLoopsTest, SqlTextRowsGoIntoTheTargets)
{
    // Four targets meet three columns: CODE goes to VAR(1), the empty entry skips QTY, NAME goes
    // to VAR(2), and TVAR(1) finds no column left, so no third part appears in the turns.
    EXPECT_EQ(Loop(Fields(u"¤4¤¤\"Select CODE, QTY, NAME From CLI Order By CODE\"¤VAR(1)¦¦VAR(2)¦TVAR(1)¤¤")),
              (Turns{"C1/1|N/1", "C2/1|O'Brien/1", "C3/1|N/1"}))
        << "an empty entry uses a column here; an extra target reads empty";
    EXPECT_EQ(m_countsSeen.back(), 3);
    EXPECT_EQ(Loop(Fields(u"¤4¤¤\"Select CODE From CLI Where 1=2\"¤VAR(1)¤¤")), Turns{});
    EXPECT_EQ(m_page.recordCount, 0);

    Loop(Fields(u"¤4¤¤\"Select Nope From CLI\"¤VAR(1)¤¤"));
    EXPECT_EQ(Error().code, -103) << "an open error survives the loop end";
    EXPECT_EQ(Error().location, CString(u"1.314"));
    EXPECT_EQ(Error().actionId, 70);
}

TEST_F(DataLoopsTest, TableSelectTypesItsTargets)
{
    // The kinds 1,2 decide the flags: NAME arrives as text with flag 1, QTY as a number with flag
    // 0. The count is already 3 on the first turn.
    EXPECT_EQ(Loop(Fields(u"3.0¤3¤TBL(CLI)§COL(NAME),COL(QTY)§1,2§,§,§VAR(1),VAR(2)¤QTY > 5¤0")),
              (Turns{"N/1|10/0", "O'Brien/1|20/0", "N/1|30/0"}));
    EXPECT_EQ(m_countsSeen, (std::vector<int32_t>{3, 3, 3}));
    // U+0005 delimits the text inside the condition. VAR(2) is no target here, and its 30/0 is
    // left over from the last turn of the loop above.
    EXPECT_EQ(Loop(Fields(u"2.4¤3¤TBL(CLI)§COL(CODE)§1§§§VAR(1)¤NAME = \x05O''Brien\x05¤0")), (Turns{"C2/1|30/0"}));
    Loop(Fields(u"3.0¤3¤TBL(NOPE)§COL(CODE)§1§§§VAR(1)¤¤0"));
    EXPECT_EQ(Error().location, CString(u"1.307"));
}

TEST_F(DataLoopsTest, TextPiecesAndTheirEnds)
{
    struct Case {
        const char16_t* text;
        const char16_t* separator;
        Turns turns;
    };
    // The text after the last separator always gives a turn, even when it is empty, so "a,b,"
    // gives three and an empty text gives one. For "aaa" with "aa" the match at 0 yields an empty
    // piece, the search resumes at 2, and "a" remains.
    const Case cases[] = {
        {u"a,b,", u",", {"a/1|/1", "b/1|/1", "/1|/1"}},
        {u"abc", u",", {"abc/1|/1"}},
        {u"", u",", {"/1|/1"}},
        {u"O'Brien;;x", u";;", {"O'Brien/1|/1", "x/1|/1"}},
        // Each search goes on after the separator just found, never inside it.
        {u"aaa", u"aa", {"/1|/1", "a/1|/1"}},
        {u",,x,", u",", {"/1|/1", "/1|/1", "x/1|/1", "/1|/1"}},
        // An empty separator would be found for ever: one turn with the whole text.
        {u"a,b", u"", {"a,b/1|/1"}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Loop(Fields(u"¤5¤\"") + c.text + u"\"\x02\"" + c.separator + Fields(u"\"¤VAR(1)")), c.turns)
            << CString(c.text).ToUtf8();
    }
}

TEST_F(DataLoopsTest, XmlElementsWithAttributes)
{
    const CString xml = u"<r><x:Item id='1'>a</x:Item><item id='2' k='O&apos;Brien'>b</item><other/>"
                        u"<ITEM>c</ITEM></r>";
    // With 1 the prefixed x:Item matches too; with 0 below it is passed over. ITEM matches in
    // both, so case is ignored either way. An element without the attribute k sets VAR(2) to
    // empty.
    EXPECT_EQ(Loop(u"\x02" u"6\x02\"" + xml + Fields(u"\"¤\"item\"¤1¤VAR(1)¤\"k\"§VAR(2)")),
              (Turns{"a/1|/1", "b/1|O'Brien/1", "c/1|/1"}));
    EXPECT_EQ(Loop(u"\x02" u"6\x02\"" + xml + Fields(u"\"¤\"item\"¤0¤VAR(1)¤")), (Turns{"b/1|/1", "c/1|/1"}));
    EXPECT_EQ(Loop(Fields(u"¤6¤\"not xml\"¤\"item\"¤0¤VAR(1)¤")), Turns{});
}

TEST_F(DataLoopsTest, JsonArrayElementsAndKinds)
{
    // The second target receives the kind of the element: 2 for a number, 1 for text, 5 for true,
    // 6 for null and 3 for an object, which is handed over as its text.
    EXPECT_EQ(Loop(Fields(u"¤8¤\"[1, \"O'Brien\", true, null, {}]\"¤VAR(1)¤VAR(2)")),
              (Turns{"1/0|2/0", "O'Brien/1|1/0", "1/0|5/0", "/1|6/0", "{}/1|3/0"}));
    EXPECT_EQ(Loop(Fields(u"¤8¤\"null\"¤VAR(1)¤VAR(2)")), Turns{});
    EXPECT_EQ(Error().code, 0);
    // An object parses but is no array and gives -2003, while the text cut off below does not
    // parse at all and gives -2001. A plain null counts as nothing to loop over, without an error.
    Loop(Fields(u"¤8¤\"{}\"¤VAR(1)¤VAR(2)"));
    EXPECT_EQ(Error().code, -2003);
    Loop(Fields(u"¤8¤\"[1,\"¤VAR(1)¤VAR(2)"));
    EXPECT_EQ(Error().code, -2001);
    EXPECT_EQ(Error().location, CString(u"1.2041"));
}

TEST_F(DataLoopsTest, CounterRunsWhileItsConditionHolds)
{
    // U+0011 separates the parts of the expression, and the literals are split there so that the
    // escape does not swallow the digits after it.
    const CString condition = u"VAR(1)\x11" u"301<=\x11" u"3013";
    const CString step = u"VAR(1)\x11" u"101+\x11" u"1011";
    EXPECT_EQ(Loop(Fields(u"¤7¤0¤VAR(1)¤1¤") + condition + u"\x02" + step),
              (Turns{"1/0|/1", "2/0|/1", "3/0|/1"}));
    // The step runs before the condition is tested again, so the variable ends at 4, the first
    // value that fails it, and not at the 3 of the last turn.
    EXPECT_EQ(m_page.globals.MainTable().GetValue(1), CString(u"4"));
}

TEST_F(DataLoopsTest, TablesAndUnknownKindsWithoutTurns)
{
    EXPECT_EQ(Loop(Fields(u"¤1¤CTRL(4)¤VAR(1)")), Turns{}) << "a CTRL( that names no Table";
    EXPECT_EQ(Loop(Fields(u"¤9¤x")), Turns{});
    EXPECT_EQ(Error().code, 0);
}

}  // namespace
}  // namespace command_tests
