// Page flow on fixture projects through the real executor: close codes of the
// close-current-page command over nested pages, a close asked of a page below the
// innermost one, go to a page further down the stack with values, a go-to target that
// no page matches, return values, the plane switch with its caption and plane event,
// and the message box's styles and answers.
#include "PageCommandSupportForTests.h"

#include "pages/PageCommands.h"
#include "platform/ui/MessageBox.h"

namespace pages_test {
namespace {

// Fixture for multi-page tests. A test adds its rows, opens the project, installs callbacks with
// Probe under a probe's name, and then calls RunRoot. The callbacks run in the middle of RunRoot,
// with the page that reached the probe passed in, so their checks see the live page stack.
class PageFlowTest : public PageCommandTest {
protected:
    // Page 1 opens page 2, which opens page 3; each runs the probe "<n> back" after its
    // open-page action returns and "<n> open" first.
    void AddThreePages()
    {
        for (int id = 1; id <= 3; ++id)
            project.AddPage(id, u"Page " + IntToString(id), id == 1, {{u"PAGEVN", EventList({u"X4"})}});
        // The arguments are the page, the owner (-2 for the page itself), the event, the position
        // in that event's list, the command code and its parameter. The positions give the order
        // in which the probes are expected.
        project.AddAction(1, -2, u"X4", 1, kCommandProbe, u"1 open");
        // VAR(5) and VAR(6) are the places for return values, filled in order: the first value
        // handed down lands in VAR(5), the second in VAR(6).
        project.AddAction(1, -2, u"X4", 2, 1, CString(u"FORM(2)") + kSeparator + kSeparator + u"VAR(5)" + kItem + u"VAR(6)");
        project.AddAction(1, -2, u"X4", 3, kCommandProbe, u"1 back");
        // Command 23 closes the page normally. When page 1 gets this far, RunRoot returns 0, which
        // tells a page that resumed from one that was closed by a code.
        project.AddAction(1, -2, u"X4", 4, 23, u"");
        project.AddAction(2, -2, u"X4", 1, kCommandProbe, u"2 open");
        // Page 2 names no variables for return values, so values meant for page 1 must pass
        // through it untouched.
        project.AddAction(2, -2, u"X4", 2, 1, u"FORM(3)");
        project.AddAction(2, -2, u"X4", 3, kCommandProbe, u"2 back");
        project.AddAction(2, -2, u"X4", 4, 23, u"");
        // Page 3's list stops after its first probe. Each test appends its own closing or go-to
        // action from position 2 on.
        project.AddAction(3, -2, u"X4", 1, kCommandProbe, u"3 open");
    }
};

TEST_F(PageFlowTest, CloseCurrentPageEndsEveryPageWithItsCode)
{
    AddThreePages();
    project.AddAction(3, -2, u"X4", 2, 16, u"");
    // This probe sits behind the close, so its absence from the probes run shows that the rest of
    // the list is dropped.
    project.AddAction(3, -2, u"X4", 3, kCommandProbe, u"never");
    OpenProject();
    UseRealCloseCurrentPage(true);
    EXPECT_EQ(RunRoot(), 5);
    EXPECT_EQ(ProbesRun(), (std::vector<CString>{u"1 open", u"2 open", u"3 open"}));
    // There are two results for three pages: page 3 ends inside page 2's open action and page 2
    // inside page 1's. The root page's own code comes out of RunRoot instead.
    EXPECT_EQ(OpenPageResults(), (std::vector<int32_t>{5, 5}));
}

TEST_F(PageFlowTest, AClosingAskedOfALowerPageEndsTheInnermostOne)
{
    // As a timer or an action set of the root page would: the command runs on the root
    // page while page 3 is open. Codes 6 to 9 travel down the stack like 5.
    for (int32_t code : {6, 7, 9}) {
        SCOPED_TRACE(code);
        SetUp();
        AddThreePages();
        OpenProject();
        UseRealCloseCurrentPage(true);
        // The callback captures the loop's code by reference, which holds because it runs only
        // inside RunRoot of the same round.
        Probe(u"3 open", [&](CMyFormDlg& page) {
            // An ASSERT in a callback leaves only the callback. The test itself goes on, so the
            // checks after RunRoot still run.
            ASSERT_NE(state.rootPage, nullptr);
            EXPECT_NE(state.rootPage, &page);
            CloseCurrentPage(*state.rootPage, code, CommandArgs{});
        });
        EXPECT_EQ(RunRoot(), code);
        EXPECT_EQ(OpenPageResults(), (std::vector<int32_t>{code, code}));
        EXPECT_EQ(ProbesRun(), (std::vector<CString>{u"1 open", u"2 open", u"3 open"}));
        TearDown();
        // The next round adds the same three pages and actions again, so this round's rows must be
        // gone first, or every page and action would be there twice.
        project.QueryProject(u"Delete From MFACT");
        project.QueryProject(u"Delete From MFPAG");
    }
}

TEST_F(PageFlowTest, GoToPageHandsItsValuesDownToTheTarget)
{
    AddThreePages();
    // Page 3 goes to page 1 with a text and a number.
    project.AddAction(3, -2, u"X4", 2, 253,
                      CString(u"FORM(1)") + kSeparator + u"1" + kPart + u"\"north\"" + kItem + u"2" + kPart + u"42");
    project.AddAction(3, -2, u"X4", 3, kCommandProbe, u"never");
    OpenProject();
    // "1 back" runs after page 1's open action has returned, so by then the return values must
    // already be in the variables. The quoted value arrives as text without its quotes, the bare
    // 42 as a number.
    Probe(u"1 back", [&](CMyFormDlg& page) {
        EXPECT_EQ(state.pendingPage, CString(u"1"));
        EXPECT_EQ(state.pendingPageProject, CString());
        // Pages 2 and 3 are both gone by the time page 1 resumes.
        EXPECT_EQ(page.childPage, nullptr);
        EXPECT_EQ(Var(5), CString(u"north"));
        EXPECT_EQ(state.globals.MainTable().GetFlag(5), kVariableText);
        EXPECT_EQ(Var(6), CString(u"42"));
        EXPECT_EQ(state.globals.MainTable().GetFlag(6), kVariableNumber);
    });
    // Page 1 finds that it is the target, carries on with its list and reaches command 23. The
    // root therefore ends with 0, although the open action that it ran returned 10.
    EXPECT_EQ(RunRoot(), 0);
    // Page 2 is passed over: it closes with 10 without running the rest of its list.
    EXPECT_EQ(ProbesRun(), (std::vector<CString>{u"1 open", u"2 open", u"3 open", u"1 back"}));
    EXPECT_EQ(OpenPageResults(), (std::vector<int32_t>{10, 10}));
}

TEST_F(PageFlowTest, GoToThePageDirectlyBelowAndToAPageThatIsNotOpen)
{
    // With FORM(2), page 2 resumes, closes normally with 0, and page 1 then resumes too, so both
    // "back" probes run. With FORM(9) no page recognises itself, so each one closes with 10, the
    // root included.
    struct Case {
        const char16_t* target;
        int32_t rootCode;
        std::vector<CString> probes;
    } cases[] = {
        {u"FORM(2)", 0, {u"1 open", u"2 open", u"3 open", u"2 back", u"1 back"}},
        {u"FORM(9)", 10, {u"1 open", u"2 open", u"3 open"}},
        // A project name that is not the main project's makes another prefix.
        {u"FORM(1)\x02\x02PRJ(Other)", 10, {u"1 open", u"2 open", u"3 open"}},
        {u"FORM(1)\x02\x02PRJ(Shop)", 0, {u"1 open", u"2 open", u"3 open", u"1 back"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(CString(c.target).ToUtf8());
        SetUp();
        AddThreePages();
        project.AddAction(3, -2, u"X4", 2, 253, c.target);
        OpenProject();
        EXPECT_EQ(RunRoot(), c.rootCode);
        EXPECT_EQ(ProbesRun(), c.probes);
        TearDown();
        project.QueryProject(u"Delete From MFACT");
        project.QueryProject(u"Delete From MFPAG");
    }
}

TEST_F(PageFlowTest, GoToPageWithoutValuesKeepsThoseThePageHeld)
{
    AddThreePages();
    project.AddAction(3, -2, u"X4", 2, kCommandProbe, u"3 holds");
    project.AddAction(3, -2, u"X4", 3, 253, u"FORM(1)");
    OpenProject();
    // The value is put on page 3 itself before its go-to runs. That go-to carries no values, so it
    // must leave the page's list alone for "held" to reach VAR(5).
    Probe(u"3 holds", [&](CMyFormDlg& page) { page.returnValues.Add(u"held", true); });
    Probe(u"1 back", [&](CMyFormDlg&) { EXPECT_EQ(Var(5), CString(u"held")); });
    EXPECT_EQ(RunRoot(), 0);
}

TEST_F(PageFlowTest, ReturnValuesFillTheCallersListOnlyWhenThereIsOne)
{
    project.AddPage(1, u"Main", true, {{u"PAGEVN", EventList({u"X4"})}});
    project.AddAction(1, -2, u"X4", 1, kCommandProbe, u"run");
    project.AddAction(1, -2, u"X4", 2, 23, u"");
    OpenProject();
    Probe(u"run", [&](CMyFormDlg& page) {
        PageReturnValues values;
        // The stale entry shows that the command replaces the list: a count of 2 afterwards leaves
        // no room for it.
        values.Add(u"stale", true);
        // Values are stored in the order written, not by their leading number: "2" with 42 becomes
        // entry 0 and "1" with x becomes entry 1. The empty third item ends the reading, so
        // "never" is not added.
        Run(page, 491, CString(u"2") + kPart + u"42" + kItem + u"1" + kPart + u"\"x\"" + kItem + kItem + u"1" + kPart +
                           u"\"never\"",
            kPageControlId, &values);
        ASSERT_EQ(values.Count(), 2);
        EXPECT_EQ(values.GetValue(0), CString(u"42"));
        EXPECT_FALSE(values.IsText(0));
        EXPECT_EQ(values.GetValue(1), CString(u"x"));
        EXPECT_TRUE(values.IsText(1));
        Run(page, 491, CString(), kPageControlId, &values);
        EXPECT_EQ(values.Count(), 2) << "an empty parameter changes nothing";
        Run(page, 491, CString(u"1") + kPart + u"\"y\"");  // no list handed over: nothing happens
    });
    EXPECT_EQ(RunRoot(), 0);
}

TEST_F(PageFlowTest, PlanesSwitchWithCaptionAndPlaneEvent)
{
    project.AddPage(1, u"Planes", true, {{u"PAGEVN", EventList({u"X13", u"S_(14)"})}});
    // Plane 2 has a title of its own, plane 3 a row with an empty title, and plane 1 no row at
    // all. The last two must both show the page's caption, "Planes".
    project.Insert(u"MFPLN", {{u"PLNIDJ", u"1"}, {u"PLNIDV", u"2"}, {u"PLNTIT", u"Second"}});
    project.Insert(u"MFPLN", {{u"PLNIDJ", u"1"}, {u"PLNIDV", u"3"}, {u"PLNTIT", u""}});
    // Control ids are 10 plus the plane, so ids 10 to 13 lie on planes 0 to 3. The visibility
    // checks below rely on this numbering.
    for (int plane = 0; plane <= 3; ++plane)
        project.AddControl(1, 10 + plane, testing_support::kLabelControl, u"On " + IntToString(plane),
                           {{u"PGDPLN", IntToString(plane)}, {u"PGDYPS", IntToString(10 + 30 * plane)}});
    project.AddControl(1, 20, testing_support::kLabelControl, u"Hidden two", {{u"PGDPLN", u"2"}, {u"PGDHDD", u"0"}});
    project.AddAction(1, -2, u"X13", 1, kCommandProbe, u"run");
    project.AddAction(1, -2, u"X13", 2, 23, u"");
    project.AddAction(1, -2, u"S_(14)", 1, kCommandProbe, u"plane event");
    OpenProject();
    Probe(u"run", [&](CMyFormDlg& page) {
        auto visible = [&](int id) { return page.Controls()->FindControlById(id)->GetWindow()->IsWindowVisible() != 0; };
        auto events = [&] { return std::count(ProbesRun().begin(), ProbesRun().end(), CString(u"plane event")); };
        EXPECT_EQ(page.highestPlane, 3);
        // The steps run in order, each from the plane the one before left. Code 28 goes up one, 29
        // down one, 26 to plane 0, 27 to the highest and 30 to the plane named. For example, 27
        // from plane 0 gives 3, and 29 then gives 2. The event count is a running total and grows
        // only when the plane changes.
        struct Step {
            int code;
            const char16_t* parameter;
            int plane;
            const char16_t* caption;
            long eventsSoFar;
        } steps[] = {
            {28, u"", 1, u"Planes", 1},        {28, u"", 2, u"Second", 2},  {28, u"", 3, u"Planes", 3},
            {28, u"", 3, u"Planes", 3},        // already on the highest: no event
            {26, u"", 0, u"Planes", 4},        {29, u"", 0, u"Planes", 4},  {27, u"", 3, u"Planes", 5},
            {29, u"", 2, u"Second", 6},        {30, u"  plane(1)", 1, u"Planes", 7},
            {30, u"1", 1, u"Planes", 7},       // the current plane: nothing
            {30, u"PLANE(2)", 2, u"Second", 8},
        };
        for (const Step& step : steps) {
            SCOPED_TRACE(step.code);
            Run(page, step.code, step.parameter);
            EXPECT_EQ(page.currentPlane, step.plane);
            EXPECT_EQ(page.GetWindowText(), CString(step.caption));
            EXPECT_EQ(events(), step.eventsSoFar);
            EXPECT_TRUE(visible(10)) << "plane 0 always shows";
            // Exactly the current plane's control may show among these three. On plane 0 none of
            // them does.
            for (int plane = 1; plane <= 3; ++plane)
                EXPECT_EQ(visible(10 + plane), plane == step.plane) << plane;
            EXPECT_FALSE(visible(20)) << "a control that is not visible stays hidden";
        }
    });
    EXPECT_EQ(RunRoot(), 0);
}

TEST_F(PageFlowTest, MessageBoxStylesAndAnswers)
{
    project.AddPage(1, u"Ask", true, {{u"PAGEVN", EventList({u"X4"})}});
    project.AddAction(1, -2, u"X4", 1, kCommandProbe, u"run");
    project.AddAction(1, -2, u"X4", 2, 23, u"");
    OpenProject();
    // Icon, set, default and stored answer use the command's own numbers, not the platform's. In
    // the row {2, 2, 6, 0} the default 6 means Retry, the second of the three buttons, hence
    // MB_DEFBUTTON2. The answer 0 takes that default, and 6 is stored. An unknown icon 9 or set 7
    // falls back to the asterisk and a lone OK.
    struct Case {
        int icon;
        int set;
        int defaultAnswer;
        int answer;  // the button pressed (0: the default one)
        ui::UINT type;
        const char16_t* stored;
    } cases[] = {
        {0, 1, 0, 0, ui::MB_ICONASTERISK | ui::MB_OK, u"1"},
        {9, 7, 0, 0, ui::MB_ICONASTERISK | ui::MB_OK, u"1"},
        {1, 3, 3, 0, ui::MB_OKCANCEL | ui::MB_DEFBUTTON2, u"3"},
        {2, 2, 6, 0, ui::MB_ICONHAND | ui::MB_ABORTRETRYIGNORE | ui::MB_DEFBUTTON2, u"6"},
        {2, 2, 4, ui::IDABORT, ui::MB_ICONHAND | ui::MB_ABORTRETRYIGNORE | ui::MB_DEFBUTTON3, u"2"},
        {3, 5, 7, 0, ui::MB_ICONQUESTION | ui::MB_YESNO, u"7"},   // 7 is no honoured default
        {3, 5, 5, 0, ui::MB_ICONQUESTION | ui::MB_YESNO | ui::MB_DEFBUTTON2, u"5"},
        {4, 6, 3, ui::IDCANCEL, ui::MB_ICONEXCLAMATION | ui::MB_YESNOCANCEL | ui::MB_DEFBUTTON3, u"3"},
        {4, 6, 5, ui::IDNO, ui::MB_ICONEXCLAMATION | ui::MB_YESNOCANCEL | ui::MB_DEFBUTTON2, u"5"},
        {1, 4, 0, ui::IDRETRY, ui::MB_RETRYCANCEL, u"6"},
        {1, 2, 0, ui::IDIGNORE, ui::MB_ABORTRETRYIGNORE, u"4"},
    };
    Probe(u"run", [&](CMyFormDlg& page) {
        for (const Case& c : cases) {
            SCOPED_TRACE(IntToString(c.icon).ToUtf8() + "/" + IntToString(c.set).ToUtf8());
            // Drops whatever was logged before, so that the log read after the command holds just
            // this round's box.
            ui::TakeMessageBoxLog();
            // The answer has to be queued before the command runs, because the box is opened and
            // answered within that one call.
            ui::QueueMessageBoxAnswer(c.answer);
            Run(page, 5,
                CString(u"\"Title\"") + kSeparator + u"\"Sure?\"" + kSeparator + IntToString(c.icon) + kSeparator +
                    IntToString(c.set) + kSeparator + IntToString(c.defaultAnswer) + kSeparator + u"VAR(9)");
            const auto boxes = ui::TakeMessageBoxLog();
            ASSERT_EQ(boxes.size(), 1u);
            EXPECT_EQ(boxes[0].type, c.type);
            EXPECT_EQ(boxes[0].caption, CString(u"Title"));
            EXPECT_EQ(boxes[0].text, CString(u"Sure?"));
            EXPECT_EQ(Var(9), CString(c.stored));
            // The answer is stored as a number, so the target variable changes its kind as well as
            // its value.
            EXPECT_EQ(state.globals.MainTable().GetFlag(9), kVariableNumber);
        }
    });
    EXPECT_EQ(RunRoot(), 0);
}

}  // namespace
}  // namespace pages_test
