// Acceptance: the executor's own flow on a real page. WHILE blocks nested in WHILE
// blocks with IF / ELSE IF / ELSE, BREAK and CONTINUE inside IF blocks, an IF whose
// skipped branch holds a nested IF, a WHILE that is false at entry, IF ERROR after a
// failing statement, and IF blocks steered by the answers to a message box (5) and to
// the question of the expression function YESNO(.
#include "AcceptanceHarness.h"

#include "platform/ui/Messages.h"

namespace acceptance {
namespace {

using FlowAcceptance = AcceptanceTest;

constexpr int kMessageBoxCode = 5;

TEST_F(FlowAcceptance, NestedWhileAndIfBlocksRunTheBranchesTheirConditionsChoose)
{
    // VAR(1) counts 1 to 5: 2 is passed over by CONTINUE, 5 leaves by BREAK; every other
    // turn notes which branch ran and counts the turns of an inner WHILE in VAR(2).
    OpenForm()
        .Assign(u"VAR(1)", false, u"0")
        .Assign(u"VAR(2)", false, u"0")
        .While(Compare(u"VAR(1)", u"<", u"6"))
        .Assign(u"VAR(1)", false, Calc({u"VAR(1)", u"+", u"1"}))
        .If(Compare(u"VAR(1)", u"=", u"2"))
        .Continue()
        .EndIf()
        .If(Compare(u"VAR(1)", u"=", u"5"))
        .Break()
        .EndIf()
        .Assign(u"TVAR(1)", false, Calc({u"VAR(1)", u"%", u"2"}))
        .If(Compare(u"TVAR(1)", u"=", u"0"))
        .Note(u"even", u"VAR(1)")
        .ElseIf(Compare(u"VAR(1)", u"=", u"3"))
        .Note(u"three", u"VAR(1)")
        .Else()
        .Note(u"odd", u"VAR(1)")
        .EndIf()
        .Assign(u"TVAR(2)", false, u"0")
        .While(Compare(u"TVAR(2)", u"<", u"VAR(1)"))
        .Assign(u"TVAR(2)", false, Calc({u"TVAR(2)", u"+", u"1"}))
        .Assign(u"VAR(2)", false, Calc({u"VAR(2)", u"+", u"1"}))
        .EndWhile()
        .EndWhile()
        .Note(u"left at", u"VAR(1)")
        .Note(u"inner turns", u"VAR(2)")
        // A skipped branch with an IF block of its own: its ELSE and END IF do not end
        // the outer scan.
        .If(Logic({Compare(u"VAR(1)", u"=", u"99"), u"OR", Compare(u"VAR(2)", u"=", u"0")}))
        .If(Compare(u"1", u"=", u"1"))
        .Note(u"never", u"1")
        .Else()
        .Note(u"never", u"2")
        .EndIf()
        .Else()
        .Note(u"outer else", Text(u"ran"))
        .EndIf()
        .While(Compare(u"1", u"=", u"2"))
        .Note(u"never", u"3")
        .EndWhile()
        .CloseAllPages();
    RunToEnd();

    EXPECT_EQ(ReadFindings(), (Findings{{"odd", "1"},
                                        {"three", "3"},
                                        {"even", "4"},
                                        {"left at", "5"},
                                        {"inner turns", "8"},
                                        {"outer else", "ran"}}));
}

TEST_F(FlowAcceptance, IfErrorAndTheAnswersToQuestionsSteerTheList)
{
    OpenForm()
        .ExecuteSql(Text(u"Select Nope From FOUND"))
        .IfError()
        .Note(u"error seen", u"ERRORCODE")
        .EndIf()
        .ExecuteSql(Text(u"Select 1"))
        .IfError()
        .Note(u"never", u"ERRORCODE")
        .EndIf()
        // Caption, text, question icon, Yes/No, No as the default, the answer into VAR(3).
        .Add(kMessageBoxCode, Fields({Text(u"Acceptance"), Text(u"Go on?"), u"3", u"5", u"5", u"VAR(3)"}))
        .If(Compare(u"VAR(3)", u"=", u"7"))
        .Note(u"message box", Text(u"yes"))
        .Else()
        .Note(u"message box", u"VAR(3)")
        .EndIf()
        // The expression function asks too: Yes as the default, answered No.
        .If(Compare(Function(u"YESNO", {u"1", Text(u"Acceptance"), Text(u"Delete?")}), u"=", u"1"))
        .Note(u"YESNO", Text(u"yes"))
        .Else()
        .Note(u"YESNO", Text(u"no"))
        .EndIf()
        .CloseAllPages();
    const auto boxes = RunToEnd({ui::IDYES, ui::IDNO});

    ASSERT_EQ(boxes.size(), 2u);
    EXPECT_EQ(boxes[0].text, CString(u"Go on?"));
    EXPECT_EQ(boxes[0].caption, CString(u"Acceptance"));
    EXPECT_EQ(boxes[0].type, ui::MB_YESNO | ui::MB_ICONQUESTION | ui::MB_DEFBUTTON2);
    EXPECT_EQ(boxes[1].text, CString(u"Delete?"));
    EXPECT_EQ(boxes[1].type, ui::MB_YESNO | ui::MB_ICONQUESTION);
    EXPECT_EQ(ReadFindings(), (Findings{{"error seen", "-103"}, {"message box", "yes"}, {"YESNO", "no"}}));
}

}  // namespace
}  // namespace acceptance
