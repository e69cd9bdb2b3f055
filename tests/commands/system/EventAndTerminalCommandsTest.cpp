// Raising events (77) with the page's voice events translated into the current language,
// the default language id (435), the recording command while recognition is off (336),
// the control command that only reads its fields (559) and the terminal code (222, 223)
// over a terminal configuration database held in an exclusive transaction.
#include "SystemCommandTestSupport.h"

#include "runtime/Query.h"

namespace system_test {
namespace {

using EventCommandsOnPageTest = SystemCommandsTest;

// Works by elimination: a report appears only if the command raises an event that has an action,
// so the list of reports shows which name each 77 row ended up with.
TEST_F(EventCommandsOnPageTest, PageVoiceEventsAreRaisedInTheCurrentLanguage)
{
    // Text 15 has a row in two languages. With language 2 current, V_15 must become V_avanti;
    // picking the language 1 row would give V_forward, which has no action, and the report would
    // be missing.
    project.Insert(u"MFMLV", {{u"MLVIDL", u"2"}, {u"MLVIDR", u"15"}, {u"MLVVAL", u"avanti"}});
    project.Insert(u"MFMLV", {{u"MLVIDL", u"1"}, {u"MLVIDR", u"15"}, {u"MLVVAL", u"forward"}});
    project.AddAction(1, -2, u"V_avanti", 1, kReportCode, u"\"page V_avanti\"");
    project.AddAction(1, -2, u"V_15", 1, kReportCode, u"\"page V_15\"");
    project.AddAction(1, -2, u"V_(1)", 1, kReportCode, u"\"page V_(1)\"");
    project.AddAction(1, 7, u"V_15", 1, kReportCode, u"\"control 7 V_15\"");
    project.AddAction(1, 7, u"X1", 1, kReportCode, u"\"control 7 X1\"");
    const Row language = Check(u"language", [this](CMyFormDlg&) { state.flags.multiLanguageText = u"2"; });
    // Language 5 has no MFMLV row, so the last V_15 of the run keeps its own name and reaches the
    // action "page V_15".
    const Row noRow = Check(u"no row", [this](CMyFormDlg&) { state.flags.multiLanguageText = u"5"; });
    const Reports reports = RunRows({language, Preset(), {77, Fields(u"PAGE¤V_15")}, Error(),
                                     {77, Fields(u"CTRL(7)¤V_15")}, {77, Fields(u"ctrl(7)¤x1")},
                                     {77, Fields(u"¤V_(1)")}, {77, Fields(u"¤V_15' Or '1'='1")}, noRow,
                                     {77, Fields(u"PAGE¤V_15")}});
    // Control events are not translated: V_15 on control 7 stays V_15. An empty target means the
    // page, and ctrl(7) with x1 shows that case does not matter. The name with quotes matches no
    // action and adds no entry.
    const std::vector<std::vector<CString>> expected = {
        {u"page V_avanti"}, {u"control 7 V_15"}, {u"control 7 X1"}, {u"page V_(1)"}, {u"page V_15"}};
    EXPECT_EQ(reports, expected);
    // The command neither sets nor clears the error record.
    EXPECT_EQ(errors, (std::vector<ErrorCopy>{Expect(-77, u"earlier", u"9.9")}));
}

// Preset puts a known -77 record in place before a command, so a later Success proves that the
// command wrote the record (336) and a surviving -77 that it left it alone (559 and 157).
TEST_F(EventCommandsOnPageTest, DefaultLanguageRecordingAndTheControlCommand)
{
    project.SetParameter(u"DEF_LANG", u"3");
    const Reports reports =
        RunRows({{435, u"LVAR(1)"}, Error(), Report({u"LVAR(1)"}), Preset(), {336, u"\"take.wav\""}, Error(),
                 Preset(), {559, Fields(u"CTRL(3)¤\"x\"¤y")}, Error(), Preset(), {157, u"anything"}, Error()});
    EXPECT_EQ(reports, (std::vector<std::vector<CString>>{{u"3"}}));
    EXPECT_EQ(errors, (std::vector<ErrorCopy>{Success(), Success(), Expect(-77, u"earlier", u"9.9"),
                                              Expect(-77, u"earlier", u"9.9")}));
}

// A missing DEF_LANG is no error: the reference gets 0 and Success replaces the preset record.
TEST_F(EventCommandsOnPageTest, DefaultLanguageIsZeroWithoutItsRow)
{
    const Reports reports = RunRows({Preset(), {435, u"LVAR(1)"}, Error(), Report({u"LVAR(1)"})});
    EXPECT_EQ(reports, (std::vector<std::vector<CString>>{{u"0"}}));
    EXPECT_EQ(errors, (std::vector<ErrorCopy>{Success()}));
}

class TerminalCodeOnPageTest : public SystemCommandsTest {
protected:
    void SetUp() override
    {
        SystemCommandsTest::SetUp();
        ASSERT_TRUE(terminal.Open(u"\\terminal.db", u"", 1000, false));
        Query query(&terminal);
        // The table is created before the transaction begins, so the rollback in CommittedCodes
        // cannot take the table away with it.
        ASSERT_TRUE(query.Execute(u"Create Table MFTER(TERPAR Text, TERVAL Text, TERSYN Text)"));
        ASSERT_TRUE(query.BeginExclusiveTransaction());
        state.terminalDatabase = &terminal;
        // The code 7 exists only in memory, with no row in MFTER, so the first 222 has to insert
        // and a 223 before it must answer from the state.
        state.terminalCode = u"7";
    }
    void TearDown() override
    {
        // The state's pointer is cleared before the database closes, so the base class's teardown
        // never meets a closed one.
        state.terminalDatabase = nullptr;
        terminal.Close();
        SystemCommandsTest::TearDown();
    }
    // The codes that survive a rollback of the transaction the database holds now: only
    // what was committed.
    std::vector<CString> CommittedCodes()
    {
        Query query(&terminal);
        std::vector<CString> codes;
        // This ends the transaction the fixture opened, so call it after the commands under test
        // have run.
        query.Execute(u"Rollback Transaction");
        if (query.Execute(u"Select TERVAL From MFTER Where TERPAR='COD'"))
            for (bool more = query.MoveFirst(); more; more = query.MoveNext())
                codes.push_back(query.GetField(0));
        return codes;
    }
    Database terminal;
};

TEST_F(TerminalCodeOnPageTest, TheCodeIsInsertedThenUpdatedAndReachesTheFileAtOnce)
{
    const Reports reports =
        RunRows({{223, u"LVAR(1)"}, Report({u"LVAR(1)"}), {222, u"105"}, Error(), {223, u"LVAR(1)"},
                 Report({u"LVAR(1)"}), {222, u"42"}, Error(), Preset(), {223, u""}, {223, u"LVAR(2)"}, Error(),
                 Report({u"LVAR(2)"})});
    EXPECT_EQ(reports, (std::vector<std::vector<CString>>{{u"7"}, {u"105"}, {u"42"}}));
    EXPECT_EQ(errors, (std::vector<ErrorCopy>{Success(), Success(), Expect(-77, u"earlier", u"9.9")}));
    // A single 42 shows two things: the second write replaced the row holding 105 instead of
    // adding another, and it was committed, since it outlived the rollback.
    EXPECT_EQ(CommittedCodes(), (std::vector<CString>{u"42"}));
    EXPECT_EQ(state.terminalCode, u"42");
}

TEST_F(TerminalCodeOnPageTest, ARefusedWriteKeepsTheOldCode)
{
    // The drop goes through the same connection that holds the exclusive transaction. With the
    // table gone, the write in 222 fails and the code in memory must stay 7.
    Query query(&terminal);
    ASSERT_TRUE(query.Execute(u"Drop Table MFTER"));
    RunRows({{222, u"9"}, Error()});
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_EQ(errors[0][0], u"-103");
    EXPECT_EQ(errors[0][2], u"1.797");
    EXPECT_FALSE(errors[0][1].IsEmpty());
    EXPECT_EQ(state.terminalCode, u"7");
}

}  // namespace
}  // namespace system_test
