// What the page commands ask of the real Combo, List, Check, Radio group and Image: the
// entry selection by position and by an empty value (45), the page and plane resets (2,
// 42), and the Image's picture property set and read back (34, 293), each through the
// command table on a running fixture page.
#include "PageCommandSupportForTests.h"

#include "controls/CMyCombo.h"
#include "controls/CMyListBox.h"
#include "controls/Controls.h"
#include "controls/RadioGroup.h"
#include "runtime/Database.h"

#include <utility>
#include <vector>

namespace pages_test {
namespace {

using testing_support::kLabelControl;

// AddControl takes the control kind as a plain number, hence the casts from ControlType.
constexpr int kCheck = static_cast<int>(ControlType::Check);
constexpr int kRadio = static_cast<int>(ControlType::Radio);
constexpr int kCombo = static_cast<int>(ControlType::Combo);
constexpr int kList = static_cast<int>(ControlType::List);
constexpr int kImage = static_cast<int>(ControlType::Image);

// The controls of the fixture page; each writes its value into VAR(id + 10).
constexpr int kComboId = 1;
constexpr int kListId = 2;
constexpr int kCheckId = 3;
constexpr int kRadioId = 4;
constexpr int kImageId = 5;
constexpr int kLabelId = 6;
// With ids 1 to 7 the bound variables are VAR(11) to VAR(17), which leaves VAR(1) and VAR(40) free
// as scratch variables for the tests.
constexpr int kPlaneTwoComboId = 7;

// Joins the fields of one command's parameter text with kSeparator. An empty field still takes its
// place, so trailing empty fields end the text in separators; an empty list gives an empty text.
CString Fields(std::initializer_list<CString> fields)
{
    CString text;
    // A flag rather than a test for empty text: with an empty first field the text is still empty
    // when the second arrives, and its separator would be lost.
    bool first = true;
    for (const CString& field : fields) {
        if (!first)
            text += kSeparator;
        text += field;
        first = false;
    }
    return text;
}

class ControlHooksTest : public PageCommandTest {
protected:
    // This static function hides the one of the base, so the base's set-up has to be called by
    // name before the control classes are registered.
    static void SetUpTestSuite()
    {
        PageCommandTest::SetUpTestSuite();
        RegisterControlClasses();
    }

    void TearDown() override
    {
        // The state's pointer is dropped before the database closes, so nothing reaches a closed
        // database through it.
        state.dataDatabase = nullptr;
        m_data.Close();
        PageCommandTest::TearDown();
        RegisterControlClasses();  // the base unregistered its Input and Button
    }

    // Adds the fixed answers of control `id` in the order given. Positions count from 1, so R, G,
    // B become 1, 2, 3, while the selected index the tests compare counts from 0.
    void AddAnswers(int id, const std::vector<std::pair<CString, CString>>& answers)
    {
        int position = 0;
        for (const auto& [value, shown] : answers)
            project.Insert(u"MFPGR", {{u"PGRIDJ", u"1"}, {u"PGRIDC", IntToString(id)}, {u"PGRRSP", value},
                                      {u"PGRSCR", shown}, {u"PGRPOS", IntToString(++position)}});
    }

    // Page 1 with one control of each kind that the hooks serve, plus a Label and a
    // Combo on plane 2; runs `checks` once the page is up.
    void RunPage(const std::function<void(CMyFormDlg&)>& checks)
    {
        project.AddPage(1, u"Hooks", true, {{u"PAGEVN", EventList({u"X13"})}});
        // Adds what every control shares: its position, 40 apart by id, its width and its bound
        // variable. Id 3 gets position 90 and VAR(13). `extra` is a copy, so the caller's list is
        // not changed.
        auto place = [](int id, testing_support::FieldValues extra) {
            extra.push_back({u"PGDYPS", IntToString(10 + 40 * (id - 1))});
            extra.push_back({u"PGDWDT", u"140"});
            extra.push_back({u"PGDSVR", IntToString(id + 10)});
            return extra;
        };
        // Each pair is the stored value, which the tests read back, and then the text shown for
        // it.
        const std::vector<std::pair<CString, CString>> colours{{u"R", u"Red"}, {u"G", u"Green"}, {u"B", u"Blue"}};
        project.AddControl(1, kComboId, kCombo, u"Colour",
                           place(kComboId, {{u"PGDOPT", u"2"}, {u"PGDTOS", u"1"}, {u"PGDHGT", u"20"}}));
        AddAnswers(kComboId, colours);
        project.AddControl(1, kListId, kList, u"Kind",
                           place(kListId, {{u"PGDOPT", u"2"}, {u"PGDTOS", u"1"}, {u"PGDHGT", u"36"}}));
        AddAnswers(kListId, colours);
        project.AddControl(1, kCheckId, kCheck, u"Done", place(kCheckId, {{u"PGDTXT", u"Done"}}));
        project.AddControl(1, kRadioId, kRadio, u"Size", place(kRadioId, {{u"PGDOPT", u"2"}, {u"PGDTOS", u"1"}, {u"PGDHGT", u"36"}}));
        AddAnswers(kRadioId, {{u"s", u"Small"}, {u"m", u"Medium"}, {u"l", u"Large"}});
        // The last test reads this picture name back before it sets another.
        project.AddControl(1, kImageId, kImage, u"Picture", place(kImageId, {{u"PGDIM2", u"down.png"}}));
        project.AddControl(1, kLabelId, kLabelControl, u"Caption", place(kLabelId, {{u"PGDTXT", u"label"}}));
        // The one control given a PGDPLN, so that a reset of one plane can be told from a reset of
        // the page.
        project.AddControl(1, kPlaneTwoComboId, kCombo, u"Later",
                           place(kPlaneTwoComboId, {{u"PGDOPT", u"2"}, {u"PGDTOS", u"1"}, {u"PGDPLN", u"2"}}));
        AddAnswers(kPlaneTwoComboId, colours);
        // Both actions hang on X13, the event named in the page's PAGEVN; the probe, which calls
        // `checks`, is numbered ahead of command 23.
        project.AddAction(1, -2, u"X13", 1, kCommandProbe, u"run");
        project.AddAction(1, -2, u"X13", 2, 23, u"");
        OpenProject();
        // A failed open returns from RunPage here, before the probe is set and the page is run.
        ASSERT_TRUE(m_data.Open(project.DataDevicePath(), project.DataKey(), 1000, false));
        state.dataDatabase = &m_data;
        state.flags.alphaClear = true;  // fixed answers are filled while the page is built
        // Expectations inside `checks` count only if the probe is reached. Without this flag, a
        // page that never ran it would let the test pass with nothing checked.
        bool ran = false;
        Probe(u"run", [&](CMyFormDlg& page) {
            ran = true;
            checks(page);
        });
        EXPECT_EQ(RunRoot(), 0);
        EXPECT_TRUE(ran);
    }

    // The window's selection of a Combo, List or Radio group (-1 none).
    static int32_t Selection(CMyFormDlg& page, int id)
    {
        // An id that is not found falls through to -2, since dynamic_cast of a null pointer gives
        // null.
        ControlBase* control = page.Controls()->FindControlById(id);
        if (auto* combo = dynamic_cast<CMyCombo*>(control))
            return combo->GetCurSel();
        if (auto* list = dynamic_cast<CMyListBox*>(control))
            return list->GetCurSel();
        if (auto* radio = dynamic_cast<RadioGroup*>(control))
            return radio->GetSelectedIndex();
        // Neither Combo, List nor Radio group. It differs from -1 so that "has no selection at
        // all" is not mistaken for "nothing selected"; the Check rows expect it.
        return -2;
    }

    // Opened by RunPage and lent to the state by pointer; TearDown takes the pointer back and
    // closes it.
    Database m_data;
};

TEST_F(ControlHooksTest, EntrySelectionPicksTheEntryAtAPositionAndClearsOnZeroOrAnEmptyValue)
{
    struct Case {
        int id;
        const char16_t* operation;
        const char16_t* argument;
        const char16_t* value;  // the control's value afterwards
        int selection;          // its selected index afterwards (Combo, List, Radio)
        const char16_t* bound;  // VAR(id + 10) afterwards; null: not looked at
    };
    // The rows run in order on one page, and each starts from what the row before left. The
    // Combo's "-1" row expects B only because position 3 was picked just before, so moving rows
    // changes their meaning. Operation 2 picks by position, where 3 gives index 2; operation 1
    // picks by value. For the Check, position 1 checks it and 0 unchecks it.
    const Case cases[] = {
        {kComboId, u"2", u"2", u"G", 1, u"G"},
        {kComboId, u"2", u"3", u"B", 2, u"B"},
        {kComboId, u"2", u"-1", u"B", 2, u"B"},  // a negative position changes nothing
        {kComboId, u"2", u"0", u"", -1, u""},
        {kComboId, u"2", u"1", u"R", 0, u"R"},
        {kComboId, u"2", u"9", u"", -1, u""},    // past the last entry: none
        {kComboId, u"1", u"\"G\"", u"G", 1, u"G"},
        {kComboId, u"1", u"\"\"", u"", -1, u""}, // an empty value selects nothing
        {kListId, u"2", u"3", u"B", 2, u"B"},
        {kListId, u"2", u"VAR(40)", u"G", 1, u"G"},  // the position is a numeric expression
        {kListId, u"2", u"0", u"", -1, u""},
        {kListId, u"1", u"\"R\"", u"R", 0, u"R"},
        {kListId, u"1", u"\"\"", u"", -1, u""},
        {kCheckId, u"2", u"1", u"1", -2, u"1"},
        {kCheckId, u"2", u"0", u"0", -2, u"0"},
        {kCheckId, u"1", u"1", u"1", -2, u"1"},
        {kCheckId, u"1", u"\"\"", u"0", -2, u"0"},
        {kRadioId, u"2", u"2", u"m", 1, u"m"},
        {kRadioId, u"2", u"3", u"l", 2, u"l"},
        {kRadioId, u"2", u"-2", u"l", 2, u"l"},
        {kRadioId, u"2", u"0", u"", -1, nullptr},
        {kRadioId, u"1", u"\"s\"", u"s", 0, u"s"},
    };
    RunPage([&](CMyFormDlg& page) {
        ControlContainer& controls = *page.Controls();
        // Read by the List row whose position is VAR(40): 2 picks G at index 1.
        SetVar(40, u"2");
        for (const Case& c : cases) {
            SCOPED_TRACE(("control " + std::to_string(c.id) + " operation " + CString(c.operation).ToUtf8() + " " +
                          CString(c.argument).ToUtf8()));
            // The command returns 1 for every row, also where it changes or selects nothing, so
            // the result alone does not show whether an entry was picked.
            EXPECT_EQ(Run(page, 45, Fields({u"CTRL(" + IntToString(c.id) + u")", c.operation, c.argument})), 1);
            EXPECT_EQ(controls.GetControlValueById(c.id), CString(c.value));
            EXPECT_EQ(Selection(page, c.id), c.selection);
            if (c.bound != nullptr) {
                EXPECT_EQ(Var(c.id + 10), CString(c.bound));
            }
        }
        // An Image or a Label has no entries: nothing changes.
        for (int id : {kImageId, kLabelId}) {
            const CString before = controls.GetControlValueById(id);
            EXPECT_EQ(Run(page, 45, Fields({u"CTRL(" + IntToString(id) + u")", u"2", u"1"})), 1);
            EXPECT_EQ(controls.GetControlValueById(id), before) << id;
        }
    });
}

TEST_F(ControlHooksTest, ResetsSelectNothingAndUncheckOnTheirPlanes)
{
    RunPage([&](CMyFormDlg& page) {
        ControlContainer& controls = *page.Controls();
        // Gives every control something to lose before a reset. The asserts prove it, because
        // expecting an empty value afterwards would mean nothing if the control had been empty all
        // along.
        auto fill = [&] {
            for (int id : {kComboId, kListId, kRadioId, kPlaneTwoComboId})
                Run(page, 45, Fields({u"CTRL(" + IntToString(id) + u")", u"2", u"2"}));
            Run(page, 45, Fields({u"CTRL(3)", u"2", u"1"}));
            // Set directly through the container, since the entry selection does not change a
            // Label.
            controls.SetControlValueById(kLabelId, u"typed");
            ASSERT_EQ(controls.GetControlValueById(kComboId), CString(u"G"));
            ASSERT_EQ(controls.GetControlValueById(kListId), CString(u"G"));
            ASSERT_EQ(controls.GetControlValueById(kRadioId), CString(u"m"));
            ASSERT_EQ(controls.GetControlValueById(kCheckId), CString(u"1"));
            ASSERT_EQ(controls.GetControlValueById(kPlaneTwoComboId), CString(u"G"));
        };
        struct Case {
            int code;
            const char16_t* parameters;
            const char16_t* planeTwoCombo;  // the Combo of plane 2 afterwards
        };
        // The plane may be written as PLANE(1) or as a bare number. The controls placed without a
        // PGDPLN are expected to be cleared by both plane resets, so only the Combo on plane 2
        // tells the rows apart.
        const Case cases[] = {
            {2, u"", u""},           // the page reset covers every plane
            {42, u"PLANE(1)", u"G"}, // plane 1 and plane 0 only
            {42, u"2", u""},
        };
        for (const Case& c : cases) {
            SCOPED_TRACE((std::to_string(c.code) + " " + CString(c.parameters).ToUtf8()));
            // Filled again for each row, as the reset before it has emptied the controls.
            fill();
            Run(page, c.code, c.parameters);
            for (int id : {kComboId, kListId, kRadioId}) {
                EXPECT_EQ(controls.GetControlValueById(id), CString()) << id;
                EXPECT_EQ(Selection(page, id), -1) << id;
            }
            // An unchecked Check has the value "0", not an empty one, so it is compared apart from
            // the others.
            EXPECT_EQ(controls.GetControlValueById(kCheckId), CString(u"0"));
            EXPECT_EQ(Var(kCheckId + 10), CString(u"0")) << "the check's bound variable follows";
            EXPECT_EQ(Var(kComboId + 10), CString()) << "the combo's bound variable follows";
            EXPECT_EQ(Var(kListId + 10), CString()) << "the list's bound variable follows";
            EXPECT_EQ(controls.GetControlValueById(kPlaneTwoComboId), CString(c.planeTwoCombo));
            EXPECT_EQ(controls.GetControlValueById(kLabelId), CString(u"typed")) << "labels are not touched";
        }
    });
}

// Command 34 sets the picture name under property 18 and command 293 reads it into a variable.
// Each name goes through both, so what is compared is what the control kept.
TEST_F(ControlHooksTest, TheImagesSecondPictureIsSetAndReadBack)
{
    RunPage([&](CMyFormDlg& page) {
        const CString ref = u"CTRL(" + IntToString(kImageId) + u")";
        // From the page's design, then as set (an empty name too); a Label keeps none.
        Run(page, 293, Fields({ref, u"18", u"VAR(1)"}));
        EXPECT_EQ(Var(1), CString(u"down.png"));
        for (const char16_t* name : {u"pressed.png", u"sub/other.bmp", u""}) {
            SCOPED_TRACE(CString(name).ToUtf8());
            Run(page, 34, Fields({ref, u"18", u"\"" + CString(name) + u"\"", u"", u""}));
            // Overwritten so that a read which stores nothing shows up as "stale" instead of
            // passing on an older value.
            SetVar(1, u"stale");
            Run(page, 293, Fields({ref, u"18", u"VAR(1)"}));
            EXPECT_EQ(Var(1), CString(name));
        }
        // Needed here above all: the last name in the loop was empty, so VAR(1) already holds the
        // empty text expected of the Label.
        SetVar(1, u"stale");
        Run(page, 293, Fields({u"CTRL(6)", u"18", u"VAR(1)"}));
        EXPECT_EQ(Var(1), CString());
    });
}

}  // namespace
}  // namespace pages_test
