// The property commands on a running page: each property id set on a control (34) and
// read back (293), the page's own properties, reference lists, CTRL_TYP with a plane
// filter, DYN_CTRL and CURRENTCTRL, and references that name nothing.
#include "PageCommandSupportForTests.h"

#include "foundation/NumberFormat.h"

namespace pages_test {
namespace {

using testing_support::kButtonControl;
using testing_support::kInputControl;
using testing_support::kLabelControl;

CString Set(const CString& reference, const CString& id, const CString& value, const CString& plane = {},
            const CString& row = {})
{
    return reference + kSeparator + id + kSeparator + value + kSeparator + plane + kSeparator + row;
}

CString Get(const CString& reference, const CString& id, const CString& target)
{
    return reference + kSeparator + id + kSeparator + target;
}

class PagePropertiesTest : public PageCommandTest {
protected:
    void AddPageWithControls()
    {
        project.AddPage(1, u"Props", true,
                        {{u"PAGFSC", u"0"}, {u"PAGWDT", u"200"}, {u"PAGHGT", u"200"}, {u"PAGEVN", EventList({u"X13"})}});
        project.AddControl(1, 10, kInputControl, u"Amount", {{u"PGDIPT", u"1"}});
        project.AddControl(1, 11, kInputControl, u"Price", {{u"PGDIPT", u"2"}, {u"PGDYPS", u"40"}});
        project.AddControl(1, 12, kButtonControl, u"Ok", {{u"PGDYPS", u"70"}, {u"PGDTXT", u"OK"}});
        project.AddControl(1, 13, kInputControl, u"Third", {{u"PGDYPS", u"100"}, {u"PGDPLN", u"3"}});
        project.AddControl(1, 14, kLabelControl, u"Note", {{u"PGDYPS", u"130"}});
        project.AddAction(1, -2, u"X13", 1, kCommandProbe, u"run");
        project.AddAction(1, -2, u"X13", 2, 23, u"");
        OpenProject();
    }
};

TEST_F(PagePropertiesTest, EachControlPropertySetsAndReadsBack)
{
    AddPageWithControls();
    struct Case {
        const char16_t* reference;
        const char16_t* id;
        const char16_t* value;  // expression
        const char16_t* read;   // what 293 stores afterwards
    };
    const Case cases[] = {
        {u"CTRL(10)", u"0", u"\"hello\"", u"hello"},
        {u"CTRL(10)", u"1", u"0", u"2"},
        {u"CTRL(10)", u"1", u"1", u"1"},
        {u"CTRL(10)", u"2", u"3", u"3"},   // enabled and read-only
        {u"CTRL(10)", u"2", u"2", u"2"},   // disabled
        {u"CTRL(10)", u"2", u"1", u"1"},
        {u"CTRL(12)", u"2", u"3", u"1"},   // a Button has no read-only state
        {u"CTRL(10)", u"3", u"1", u"1"},
        {u"CTRL(10)", u"3", u"0", u"2"},
        {u"CTRL(12)", u"4", u"\"Go\"", u"Go"},
        {u"CTRL(10)", u"5", u"\"255000000\"", u"255000000"},
        {u"CTRL(10)", u"6", u"\"000255000\"", u"000255000"},
        {u"CTRL(10)", u"7", u"33", u"33"},
        {u"CTRL(10)", u"8", u"15", u"15"},
        {u"CTRL(10)", u"9", u"120", u"120"},
        {u"CTRL(10)", u"10", u"25", u"25"},
        {u"CTRL(10)", u"11", u"1", u"1"},
        {u"CTRL(10)", u"11", u"0", u"2"},
        {u"CTRL(10)", u"12", u"2", u""},   // window state: page only
        {u"CTRL(10)", u"13", u"150", u"99"},
        {u"CTRL(10)", u"13", u"-4", u"0"},
        {u"CTRL(10)", u"14", u"\"type here\"", u"type here"},
        {u"CTRL(12)", u"14", u"\"ignored\"", u""},
        {u"CTRL(10)", u"15", u"\"Courier New\"", u"Courier New"},
        {u"CTRL(10)", u"16", u"14", u"14"},
        {u"CTRL(10)", u"17", u"1", u"1"},
        {u"CTRL(10)", u"19", u"\"tagged\"", u"tagged"},
        {u"CTRL(10)", u"20", u"3", u"3"},
        {u"CTRL(10)", u"49", u"5", u"5"},    // a text Input takes a length
        {u"CTRL(10)", u"49", u"", u""},      // an empty value switches it off
        {u"CTRL(11)", u"49", u"5", u""},     // a numeric Input takes none
        {u"CTRL(11)", u"50", u"1.5", u"1.5"},
        {u"CTRL(11)", u"51", u"99.25", u"99.25"},
        {u"CTRL(11)", u"52", u"2", u"2"},
        {u"CTRL(10)", u"50", u"1", u""},     // a text Input takes no minimum
        {u"CTRL(10)", u"25", u"7", u""},     // an id not in the table
        {u"CTRL(10)", u"07", u"7", u""},     // ids are compared as written
    };
    Probe(u"run", [&](CMyFormDlg& page) {
        for (const Case& c : cases) {
            SCOPED_TRACE(CString(c.reference).ToUtf8() + " id " + CString(c.id).ToUtf8());
            SetVar(1, u"old");
            Run(page, 34, Set(c.reference, c.id, c.value));
            Run(page, 293, Get(c.reference, c.id, u"VAR(1)"));
            EXPECT_EQ(Var(1), CString(c.read));
        }
        // The numbers are stored as numbers, the texts as texts.
        Run(page, 293, Get(u"CTRL(10)", u"7", u"VAR(2)"));
        EXPECT_EQ(state.globals.MainTable().GetFlag(2), kVariableNumber);
        Run(page, 293, Get(u"CTRL(10)", u"0", u"VAR(2)"));
        EXPECT_EQ(state.globals.MainTable().GetFlag(2), kVariableText);
        // Plane 0 shows a visible control whatever the current plane; plane 99 hides it.
        ControlBase* amount = page.Controls()->FindControlById(10);
        Run(page, 34, Set(u"CTRL(10)", u"13", u"99"));
        EXPECT_FALSE(amount->GetWindow()->IsWindowVisible());
        Run(page, 34, Set(u"CTRL(10)", u"13", u"0"));
        EXPECT_TRUE(amount->GetWindow()->IsWindowVisible());
        // Id 2 "3" really makes the Input read-only.
        Run(page, 34, Set(u"CTRL(10)", u"2", u"3"));
        EXPECT_TRUE(static_cast<CMyEdit*>(amount)->IsReadOnly());
        EXPECT_TRUE(amount->GetWindow()->IsWindowEnabled());
    });
    EXPECT_EQ(RunRoot(), 0);
    EXPECT_EQ(ProbesRun(), std::vector<CString>{u"run"});
}

// A new width or height is refreshed after the action list (the control goes on the
// page's list of changed controls); a new left or top is not.
TEST_F(PagePropertiesTest, ANewSizeMarksTheControlChangedANewPlaceDoesNot)
{
    AddPageWithControls();
    struct Case {
        const char16_t* reference;
        const char16_t* id;
        const char16_t* marked;  // the entry looked for
        bool changed;
    };
    const Case cases[] = {
        {u"CTRL(10)", u"7", u"#;10;", false}, {u"CTRL(10)", u"8", u"#;10;", false},
        {u"CTRL(10)", u"9", u"#;10;", true},  {u"CTRL(10)", u"10", u"#;10;", true},
        {u"CTRL(14)", u"9", u"#;14;", true},  {u"CTRL(12)", u"10", u"#;12;", true},
    };
    Probe(u"run", [&](CMyFormDlg& page) {
        for (const Case& c : cases) {
            SCOPED_TRACE(CString(c.reference).ToUtf8() + " id " + CString(c.id).ToUtf8());
            page.TakeChangedControls();
            Run(page, 34, Set(c.reference, c.id, u"30"));
            EXPECT_EQ(page.ChangedControls().Find(c.marked) >= 0, c.changed) << page.ChangedControls().ToUtf8();
        }
    });
    EXPECT_EQ(RunRoot(), 0);
}

TEST_F(PagePropertiesTest, ThePageItsReferenceListsAndReferencesThatNameNothing)
{
    AddPageWithControls();
    Probe(u"run", [&](CMyFormDlg& page) {
        // The page: title, background colour, property text; geometry in design units.
        Run(page, 34, Set(u"FORM", u"4", u"\"New title\""));
        EXPECT_EQ(page.GetWindowText(), CString(u"New title"));
        Run(page, 293, Get(u"form", u"4", u"VAR(1)"));
        EXPECT_EQ(Var(1), CString(u"New title"));
        Run(page, 34, Set(u"FORM", u"19", u"\"extra\""));
        Run(page, 293, Get(u"FORM", u"19", u"VAR(1)"));
        EXPECT_EQ(Var(1), CString(u"extra"));
        Run(page, 34, Set(u"FORM", u"9", u"180"));
        Run(page, 293, Get(u"FORM", u"9", u"VAR(1)"));
        EXPECT_EQ(Var(1), CString(u"180"));
        EXPECT_EQ(page.geometry.width[0], 180) << "the width is recorded as the page's extent";
        Run(page, 34, Set(u"FORM", u"7", u"12"));
        Run(page, 293, Get(u"FORM", u"7", u"VAR(1)"));
        EXPECT_EQ(Var(1), CString(u"12"));
        Run(page, 293, Get(u"FORM", u"0", u"VAR(1)"));
        EXPECT_EQ(Var(1), CString()) << "the page has no value";
        Run(page, 293, Get(u"FORM", u"12", u"VAR(1)"));
        EXPECT_EQ(Var(1), CString(u"1")) << "the page window is enabled";

        // A list of references: control 10, the page and control 12, in that order.
        page.TakeRepaintRequest();
        Run(page, 34, Set(CString(u"CTRL(10)") + kItem + u"FORM" + kItem + u"CTRL(12)", u"6", u"\"000128255\""));
        EXPECT_EQ(page.Controls()->FindControlById(10)->backColor, CString(u"000128255"));
        EXPECT_EQ(page.Controls()->FindControlById(12)->backColor, CString(u"000128255"));
        EXPECT_EQ(page.backgroundColor, ui::RGB(0, 128, 255));
        EXPECT_TRUE(page.IsRepaintRequested());
        Run(page, 293, Get(u"FORM", u"6", u"VAR(1)"));
        EXPECT_EQ(Var(1), CString(u"000128255"));

        // CTRL_TYP(2) with a plane filter: only the Inputs of plane 3; -1 every Input.
        Run(page, 34, Set(u"CTRL_TYP(2)", u"19", u"\"plane three\"", u"PLANE(3)"));
        EXPECT_EQ(page.Controls()->FindControlById(13)->tagText, CString(u"plane three"));
        EXPECT_EQ(page.Controls()->FindControlById(10)->tagText, CString());
        Run(page, 34, Set(u"ctrl_typ(2)", u"19", u"\"all\"", u"-1"));
        for (int id : {10, 11, 13})
            EXPECT_EQ(page.Controls()->FindControlById(id)->tagText, CString(u"all")) << id;
        EXPECT_EQ(page.Controls()->FindControlById(12)->tagText, CString()) << "a Button is no Input";

        // DYN_CTRL by name and CURRENTCTRL by the event's control.
        Run(page, 34, Set(u"DYN_CTRL(\"price\")", u"0", u"\"7.5\""));
        EXPECT_EQ(page.Controls()->GetControlValueById(11), CString(u"7.5"));
        Run(page, 34, Set(u"CURRENTCTRL", u"19", u"\"mine\""), 12);
        EXPECT_EQ(page.Controls()->FindControlById(12)->tagText, CString(u"mine"));

        // A name, an id or an empty reference that names nothing: the set goes on with the
        // next reference, the get stores nothing.
        Run(page, 34, Set(CString(u"DYN_CTRL(\"none\")") + kItem + u"CTRL(77)" + kItem + kItem + u"CTRL(14)", u"19",
                          u"\"reached\""));
        EXPECT_EQ(page.Controls()->FindControlById(14)->tagText, CString(u"reached"));
        SetVar(1, u"kept");
        Run(page, 293, Get(u"DYN_CTRL(\"none\")", u"19", u"VAR(1)"));
        Run(page, 293, Get(u"CTRL(77)", u"19", u"VAR(1)"));
        EXPECT_EQ(Var(1), CString(u"kept"));
        // Nothing is reported.
        EXPECT_EQ(state.sharedError.code, 0);
    });
    EXPECT_EQ(RunRoot(), 0);
}

}  // namespace
}  // namespace pages_test
