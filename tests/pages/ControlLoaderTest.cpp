// The control loader and container on fixture rows: the column list, what each row
// makes of the shared control state, the rotation modes, read errors, lookups by id and
// name, property changes by id, item-page window ids, the SQL form of values, and the
// page control queries (selected index, bound column lists, column type and mask).
#include "PageTestSupport.h"

#include "pages/ControlDefinitionRow.h"
#include "runtime/ProjectSchema.h"

namespace pages_test {
namespace {

using testing_support::DataColumn;
using testing_support::kButtonControl;
using testing_support::kInputControl;
using testing_support::kLabelControl;

// A List whose selected entry a test sets.
class SelectableList : public PlaceholderControl, public SelectableControl {
public:
    // 8 is the control type of a List, the same number the tests register this class under and
    // write into the control row.
    SelectableList() : PlaceholderControl(8) {}
    int32_t GetSelectedIndex() override { return selected; }
    // Differs from the 2 of CountedCombo, so a count shows which of the two controls gave the
    // answer.
    int32_t GetItemCount() override { return 4; }
    // Counts from zero, with -1 for no selection; GetSelectedIndexById reports one more, so -1
    // becomes 0 and 0 becomes 1.
    int32_t selected = -1;
};

// A Combo, type 6, with a fixed item count, used beside a SelectableList of the same id.
class CountedCombo : public PlaceholderControl {
public:
    CountedCombo() : PlaceholderControl(6) {}
    int32_t GetItemCount() override { return 2; }
};

// Prepares a page object tied to the shared state and a project that has page 1. A test adds its
// control rows, opens the project and only then builds the controls, since building reads those
// rows.
class ControlLoaderTest : public PageProjectTest {
protected:
    void SetUp() override
    {
        PageProjectTest::SetUp();
        // Swallows the page trace while a test runs; TearDown takes the sink away again.
        SetPageTraceSink([](const CString&) {});
        page.appState = &state;
        page.pageId = u"1";
        project.AddPage(1, u"Rows", true);
    }
    // The sink and the control classes are set through free functions rather than on the fixture,
    // so they are reset here for every test. Otherwise a later test in the same process could get
    // a SelectableList where it expects the usual List.
    void TearDown() override
    {
        SetPageTraceSink(nullptr);
        RegisterControlClass(8, nullptr);
        RegisterControlClass(6, nullptr);
        PageProjectTest::TearDown();
    }

    // Builds the page's controls without windows.
    CString Build(ControlContainer& container, ui::HWND parent = ui::HWND())
    {
        // Returns an empty string on success and the error text otherwise, which is why the tests
        // compare the result with CString().
        return container.BuildControls(&page, 0, parent, false, nullptr, nullptr);
    }

    CMyFormDlg page;
};

TEST_F(ControlLoaderTest, TheSelectListHoldsTheDefinitionColumnsInTheirOrder)
{
    const ProjectTable* table = FindProjectTable(u"MFPGD");
    ASSERT_NE(table, nullptr);
    // The table has one column more than the list, its first, so entry n of the list belongs to
    // table column n + 1. The size is asserted because the loop would otherwise index past the end
    // of the columns.
    ASSERT_EQ(table->columns.size(), static_cast<size_t>(kControlColumnCount + 1));
    for (int column = 0; column < kControlColumnCount; ++column)
        EXPECT_EQ(CString(ControlColumnNames()[column]), CString(table->columns[column + 1].name)) << column;
}

TEST_F(ControlLoaderTest, RowsBecomeTheSharedStateOfTheirControls)
{
    // Set before the build, because the Terminal control takes its value from here while its row
    // is loaded.
    state.terminalCode = u"T042";
    project.AddDataTable(1, u"Items", {{u"Code", 1, u"10", u"0", true}, {u"Price", 3, u"8", u"2"}});
    // A column definition that is not among those given to AddDataTable. Control 7 is bound to it
    // and must pick up both its type 4 and its mask.
    project.Insert(u"MFTBC", {{u"TBCIDO", u"1"}, {u"TBCCOL", u"Masked"}, {u"TBCTYP", u"4"}, {u"TBCMSK", u"DD/MM"}});
    project.AddControl(1, 1, kLabelControl, u"Shown", {{u"PGDPLN", u"3"}, {u"PGDBCR", u"-1"}, {u"PGDJTF", u"2"}});
    // Tries 0, 2 and an empty value in turn, since anything other than 1 has to hide the control.
    for (int id = 2; id <= 4; ++id)
        project.AddControl(1, id, kLabelControl, u"Hidden", {{u"PGDHDD", id == 2 ? u"0" : id == 3 ? u"2" : u""}});
    // Input kind 6 must win over the default value "ignored". The row also covers a global
    // variable, a page variable, the disabled and mandatory flags and a binding to Price, whose
    // type 3 is expected below.
    project.AddControl(1, 5, kInputControl, u"Terminal",
                       {{u"PGDIPT", u"6"}, {u"PGDDFV", u"ignored"}, {u"PGDSVR", u"12"}, {u"PGDSLV", u"4"},
                        {u"PGDEDT", u"0"}, {u"PGDSID", u"Items"}, {u"PGDDFD", u"Price"}, {u"PGDMND", u"1"}});
    project.AddControl(1, 6, 6, u"Combo", {{u"PGDHGT", u"20"}, {u"PGDELH", u"0"}});
    project.AddControl(1, 7, kInputControl, u"Masked", {{u"PGDSID", u"Items"}, {u"PGDDFD", u"Masked"}});
    // Two events in one field, the second in lower case, which HasEvent must still find as X6.
    project.AddControl(1, 8, kButtonControl, u"Go", {{u"PGDEVN", CString(u"X1") + kSeparator + u"x6"}});
    // No class exists for type 99, so nine rows give eight controls and the build still succeeds.
    project.AddControl(1, 9, 99, u"Unknown");
    OpenProject();

    ControlContainer container(&state);
    ASSERT_EQ(Build(container), CString());
    ASSERT_EQ(container.Controls().size(), 8u) << "the unknown type is skipped";
    EXPECT_EQ(container.FocusOrder(), (std::vector<int32_t>{5, 6, 7, 8})) << "Inputs, Combo and Button only";

    ControlBase* shown = container.FindControlById(1);
    EXPECT_TRUE(shown->visible);
    EXPECT_EQ(shown->plane, 3);
    // Building also raises the page's own highest plane to that of its controls, here the 3 of the
    // first label.
    EXPECT_EQ(page.highestPlane, 3);
    EXPECT_EQ(shown->alignment, 2);
    EXPECT_EQ(shown->backColor, CString(u"-1"));
    EXPECT_EQ(shown->BackgroundBrush(), nullptr) << "transparent";
    EXPECT_EQ(shown->GetWindowId(), kFirstPageWindowId);
    for (int id = 2; id <= 4; ++id)
        EXPECT_FALSE(container.FindControlById(id)->visible) << "only PGDHDD 1 shows a control: " << id;

    ControlBase* terminal = container.FindControlById(5);
    EXPECT_EQ(terminal->GetValue(), CString(u"T042")) << "kind 6 takes the terminal code";
    EXPECT_EQ(terminal->boundGlobalVariable, 12);
    EXPECT_EQ(terminal->boundPageVariable, 4);
    EXPECT_FALSE(terminal->enabled);
    EXPECT_TRUE(terminal->mandatory);
    EXPECT_EQ(terminal->columnType, 3);
    // Window ids count up from kFirstPageWindowId: control 1 has the first id and control 5 the
    // one four higher.
    EXPECT_EQ(terminal->GetWindowId(), kFirstPageWindowId + 4);

    ControlBase* combo = container.FindControlById(6);
    EXPECT_EQ(combo->GetHeight(), 120) << "closed height 20 plus the default drop-down of 100";

    ControlBase* masked = container.FindControlById(7);
    EXPECT_EQ(masked->columnType, 4);
    EXPECT_EQ(masked->columnMask, CString(u"DD/MM"));

    ControlBase* button = container.FindControlById(8);
    EXPECT_TRUE(button->HasEvent(u"X1"));
    EXPECT_TRUE(button->HasEvent(u"X6"));
    EXPECT_FALSE(button->HasEvent(u"X2"));
    // The result is taken as the state of the flag before the call, so true means that loading the
    // value left change events switched on.
    EXPECT_TRUE(button->SetChangeEventEnabled(true)) << "the quiet load restored the X6 flag";
    EXPECT_EQ(button->columnType, -1) << "a Button has no binding";
}

TEST_F(ControlLoaderTest, TheSecondRectangleFollowsTheRotationMode)
{
    // The rows hold position and size, while the rectangles hold edges: 10, 20, 100, 30 becomes
    // left 10, top 20, right 110, bottom 50, and the second set 5, 6, 7, 8 becomes 5, 6, 12, 14.
    project.AddControl(1, 1, kLabelControl, u"Box",
                       {{u"PGDXPS", u"10"}, {u"PGDYPS", u"20"}, {u"PGDWDT", u"100"}, {u"PGDHGT", u"30"},
                        {u"PGDFNS", u"9"}, {u"PGDXP2", u"5"}, {u"PGDYP2", u"6"}, {u"PGDWD2", u"7"},
                        {u"PGDHG2", u"8"}, {u"PGDFS2", u"11"}});
    OpenProject();
    // Unequal factors show which one applies to which edge: 10 and 110 times 1.5 give 15 and 165,
    // 20 and 50 times 0.5 give 10 and 25. The font size takes the vertical factor, and 9 times 0.5
    // ends as 4.
    page.geometry.rotationFactorX = 1.5;
    page.geometry.rotationFactorY = 0.5;

    // Mode 3 uses the second set of columns; modes 2 and 1 ignore it and scale the first set. Mode
    // 0 leaves the second rectangle empty but still gives the second font size the value of the
    // first, 9.
    struct Case {
        int rotationMode;
        DesignRect second;
        int32_t secondFontSize;
    } cases[] = {
        {3, {5, 6, 12, 14}, 11},
        {2, {15, 10, 165, 25}, 4},  // the first one times the page's rotation factors
        {1, {15, 10, 165, 25}, 4},
        {0, {0, 0, 0, 0}, 9},       // not set
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.rotationMode);
        // The second rectangle is worked out during the build, so the mode has to be set first and
        // each case needs a new container.
        state.scaling.rotationMode = c.rotationMode;
        ControlContainer container(&state);
        ASSERT_EQ(Build(container), CString());
        const ControlBase& control = *container.FindControlById(1);
        // The first rectangle must stay as designed in every mode.
        EXPECT_EQ(control.designRect[0].left, 10);
        EXPECT_EQ(control.designRect[0].bottom, 50);
        EXPECT_EQ(control.designRect[1].left, c.second.left);
        EXPECT_EQ(control.designRect[1].top, c.second.top);
        EXPECT_EQ(control.designRect[1].right, c.second.right);
        EXPECT_EQ(control.designRect[1].bottom, c.second.bottom);
        EXPECT_EQ(control.fontSize[1], c.secondFontSize);
    }
}

TEST_F(ControlLoaderTest, AFailingReadBuildsNothingAndSaysWhy)
{
    project.AddControl(1, 1, kLabelControl, u"Box");
    OpenProject();
    // Changed only after the project has opened, so that it is the reading of the control rows
    // that fails.
    page.projectPrefix = u"Missing.";  // a linked project that is not attached
    ControlContainer container(&state);
    const CString error = Build(container);
    // The error begins with the fixed text, and what follows must name the prefix that could not
    // be read.
    EXPECT_EQ(error.Left(CString(kControlsReadError).GetLength()), CString(kControlsReadError));
    EXPECT_NE(error.Find(u"Missing"), -1) << error;
    EXPECT_TRUE(container.Controls().empty());
}

TEST_F(ControlLoaderTest, LookupsPropertiesAndItemWindowIds)
{
    // Two controls share id 1 on purpose. PGDFOR decides which comes first, so a lookup by id
    // alone finds the label, and the Input is reached only by adding its type.
    project.AddControl(1, 1, kLabelControl, u"First", {{u"PGDFOR", u"1"}});
    project.AddControl(1, 1, kInputControl, u"Twin", {{u"PGDFOR", u"2"}});
    project.AddControl(1, 3, kInputControl, u"Amount", {{u"PGDFOR", u"3"}, {u"PGDIPT", u"2"}});
    project.AddControl(1, 4, kLabelControl, u"Fourth", {{u"PGDFOR", u"4"}});
    OpenProject();
    ControlContainer container(&state);
    ASSERT_EQ(Build(container), CString());

    EXPECT_EQ(container.FindControlById(1)->name, CString(u"First")) << "the earlier in focus order wins";
    EXPECT_EQ(container.FindControlByIdAndType(1, 2)->name, CString(u"Twin"));
    // Names match without regard to case. A miss gives -1 here, a null pointer from
    // FindControlById and 0 from GetControlValueKindById.
    EXPECT_EQ(container.FindControlIdByName(u"AMOUNT"), 3);
    EXPECT_EQ(container.FindControlIdByName(u"nothing"), -1);
    EXPECT_EQ(container.FindControlById(99), nullptr);
    EXPECT_EQ(container.GetControlValueKindById(3), 2);
    EXPECT_EQ(container.GetControlValueKindById(99), 0);

    // Property 0 is the value. It is read back through GetControlValueById, which takes the id as
    // text, unlike the setters.
    container.SetControlPropertyById(3, 0, u"12.5");
    EXPECT_EQ(container.GetControlValueById(u"3"), CString(u"12.5"));
    // Control 3 has input kind 2, a number, so its empty value must still give valid SQL.
    container.SetControlValueById(3, u"");
    EXPECT_EQ(container.GetControlValueForSqlById(3), CString(u"0")) << "an empty number is 0";
    // Property 13 sets the plane and keeps it within 0 to 99: 150 becomes 99 and -5 becomes 0.
    struct PlaneCase {
        const char16_t* text;
        int16_t plane;
    } planes[] = {{u"150", 99}, {u"-5", 0}, {u"7", 7}};
    for (const PlaneCase& c : planes) {
        container.SetControlPropertyById(4, 13, c.text);
        EXPECT_EQ(container.FindControlById(4)->plane, c.plane) << CString(c.text);
    }
    container.SetControlPropertyById(4, 2, u"2");
    EXPECT_FALSE(container.FindControlById(4)->enabled) << "property 2 with 2 disables";
    container.SetControlPropertyById(4, 2, u"3");
    EXPECT_TRUE(container.FindControlById(4)->enabled);
    container.SetControlPropertyById(4, 19, u"tag");
    EXPECT_EQ(container.FindControlById(4)->tagText, CString(u"tag"));
    // Property 7 sets the left edge. The right edge has to move with it, or the width of 100 would
    // change.
    container.SetControlPropertyById(4, 7, u"33");
    EXPECT_EQ(container.FindControlById(4)->GetLeft(), 33);
    EXPECT_EQ(container.FindControlById(4)->GetWidth(), 100) << "moving keeps the size";

    // Item pages get windows with ids that run up to 59999 and start again at 10000.
    ui::Window parent;
    ASSERT_TRUE(parent.Create(u"", u"", ui::WS_POPUP, ui::RECT{0, 0, 240, 320}, ui::HWND(), 0));
    // The controls were built without a parent window, so it is supplied before their windows are
    // created.
    container.parentWindow = parent.GetSafeHwnd();
    // Starts two ids before the wrap, so four controls use both sides of it. The counter is passed
    // by reference and ends at the next id to use, 10002.
    int32_t counter = 59998;
    container.CreateControlsAt(0, 40, counter);
    std::vector<int> ids;
    for (ControlBase* control : container.Controls())
        ids.push_back(control->GetWindow()->GetDlgCtrlID());
    EXPECT_EQ(ids, (std::vector<int>{59998, 59999, 10000, 10001}));
    EXPECT_EQ(counter, 10002);
    // The control was designed at top 10 and the item adds 40. The parent sits at the screen
    // origin, so the screen rectangle gives the same numbers.
    EXPECT_EQ(container.FindControlById(4)->GetWindow()->GetWindowRect().top, 10 + 40) << "the item offset";
    container.DestroyControls();
    // Only the window is gone; the control itself stays in the container and can still be found.
    EXPECT_EQ(container.FindControlById(4)->GetWindow(), nullptr);
}

TEST_F(ControlLoaderTest, ValuesForSql)
{
    // For kind 1, apostrophes are doubled whether or not quotes are asked for; the flag only adds
    // the outer pair. Kind 2 is a number and stays bare even when quoting is requested, with 0 for
    // an empty value.
    struct Case {
        int32_t valueKind;
        const char16_t* value;
        bool quote;
        const char16_t* sql;
    } cases[] = {
        {1, u"O'Neil", true, u"'O''Neil'"}, {1, u"O'Neil", false, u"O''Neil"}, {2, u"", true, u"0"},
        {2, u"12", true, u"12"},            {1, u"", true, u"''"},
    };
    for (const Case& c : cases) {
        PlaceholderControl control(2);
        control.valueKind = c.valueKind;
        control.SetValue(c.value);
        EXPECT_EQ(control.GetValueForSql(c.quote), CString(c.sql)) << CString(c.value);
    }
}

TEST_F(ControlLoaderTest, PageControlQueries)
{
    // Registered before CreateControls, because the container creates the List from the registered
    // class; the dynamic_cast below relies on it.
    RegisterControlClass(8, [] { return std::make_unique<SelectableList>(); });
    project.AddDataTable(1, u"Items", {{u"Code", 1, u"10", u"0", true}, {u"Name", 1}});
    // Controls 2 and 3 both name the column Name, one with PGDSFD set and the other with the table
    // written in lower case, yet the lists below must hold that column just once.
    project.AddControl(1, 1, kInputControl, u"Code", {{u"PGDSID", u"Items"}, {u"PGDDFD", u"Code"}});
    project.AddControl(1, 2, kInputControl, u"Looked up",
                       {{u"PGDSID", u"Items"}, {u"PGDDFD", u"Name"}, {u"PGDSFD", u"Code"}});
    project.AddControl(1, 3, kInputControl, u"Name", {{u"PGDSID", u"items"}, {u"PGDDFD", u"Name"}});
    project.AddControl(1, 4, 8, u"List");
    project.AddControl(1, 5, kButtonControl, u"Button");
    OpenProject();
    // The page's own container, built as the page builds it.
    ASSERT_EQ(page.CreateControls(), 1);
    ControlContainer& container = *page.Controls();

    CString list;
    EXPECT_EQ(BuildBoundColumnList(page, list, u"Items", false, CString()), CString(u"Items.Code, Items.Name"));
    // With true, table and column names are quoted and the prefix goes in front of each table.
    EXPECT_EQ(BuildBoundColumnList(page, list, u"Items", true, u"Store."),
              CString(u"Store.\"Items\".\"Code\", Store.\"Items\".\"Name\""));
    // The index counts from zero in the order of the list above and ignores case; a column that no
    // control is bound to gives -1.
    EXPECT_EQ(FindBoundColumnIndex(page, u"Items", u"name"), 1);
    EXPECT_EQ(FindBoundColumnIndex(page, u"Items", u"Price"), -1);

    auto* listControl = dynamic_cast<SelectableList*>(container.FindControlById(4));
    ASSERT_NE(listControl, nullptr);
    // 0 means a list without a selection, while -1 is kept for a control that has no selection to
    // ask about.
    EXPECT_EQ(GetSelectedIndexById(page, 4), 0) << "nothing selected";
    listControl->selected = 0;
    EXPECT_EQ(GetSelectedIndexById(page, 4), 1);
    EXPECT_EQ(GetSelectedIndexById(page, 5), -1) << "a Button is not list-like";
    EXPECT_EQ(GetItemCountById(page, 4), 4);
    EXPECT_EQ(GetItemCountById(page, 77), -1);
    EXPECT_EQ(FindControlByIdShallow(page, 3)->name, CString(u"Name"));

    int32_t type = 0;
    // Starts with a value that no answer has, to prove that a missing column also clears the mask
    // and sets the type to 1 rather than leaving both untouched.
    CString mask = u"x";
    GetColumnTypeAndMask(page, u"Items", u"Missing", type, mask);
    EXPECT_EQ(type, 1);
    EXPECT_EQ(mask, CString());
    GetColumnTypeAndMask(page, u"Items", u"Code", type, mask);
    EXPECT_EQ(type, 1);
    // A name with a quote is a value, not SQL.
    GetColumnTypeAndMask(page, u"Items' Or '1'='1", u"Code", type, mask);
    EXPECT_EQ(type, 1);

    // The refresh state of every control.
    ResetRefreshStateAll(page, true, 1, 1);
    EXPECT_FALSE(container.FindControlById(1)->valueLoaded);
    EXPECT_FALSE(container.FindControlById(4)->contentLoaded);
    EXPECT_TRUE(container.FindControlById(4)->copyPreviousItemContent);
}

// A List and a Combo with one id: the list-like controls answer by kind (Lists, then
// Combos, Radios, Tables, Loopers), the last to answer giving the result, whatever order
// the design gives them.
TEST_F(ControlLoaderTest, ListLikeControlsOfOneIdAnswerInTheOrderOfTheirKinds)
{
    RegisterControlClass(8, [] { return std::make_unique<SelectableList>(); });
    RegisterControlClass(6, [] { return std::make_unique<CountedCombo>(); });
    // The Combo stands first in the design, so answering in design order would end with the List
    // and give 4 instead of 2.
    project.AddControl(1, 7, 6, u"Combo");
    project.AddControl(1, 7, 8, u"List");
    OpenProject();
    ASSERT_EQ(page.CreateControls(), 1);
    EXPECT_EQ(GetItemCountById(page, 7), 2) << "the Combo answers after the List";
}

}  // namespace
}  // namespace pages_test
