// The Label on a running page: its value is its text (a label bound to data too), taps
// and right-button releases raise its events with their trace texts, the alignment and
// word-wrap styles, back colours and the refresh they ask for, and a frame's insets.
#include "ControlTestSupport.h"

#include "controls/CMyLabel.h"
#include "platform/ui/Display.h"

namespace controls_test {
namespace {

using testing_support::kLabelControl;
// Both label codes end up as the same class: the first test fetches this control as a CMyLabel too
// and expects its type to read 1, not 14.
constexpr int kBoundLabelControl = 14;

class LabelTest : public ControlPageTest {};

// A stand-in frame element: fixed insets.
class FrameStub : public ControlBase {
public:
    // Both arguments are ignored, so the insets stay 3 at the sides and 4 at top and bottom
    // whatever the label asks with; the rectangle checks at the end of the second test rest on
    // these numbers.
    FrameShape DescribeAsFrame(int32_t, int32_t) const override { return FrameShape{3, 4, true, u"1111"}; }
};

// The checks inside the page cover the text and drive the mouse. What the mouse raised is compared
// only after the page has run, from two records: the probes run by the actions and the events seen
// by the observer.
TEST_F(LabelTest, ValueIsTheTextAndTapsRaiseTheListedEvents)
{
    project.AddPage(1, u"Labels", true, {{u"PAGEVN", u"X13"}, {u"PAGBCR", u"200200200"}});
    project.AddControl(1, 1, kLabelControl, u"Title",
                       {{u"PGDTXT", u"Hello"}, {u"PGDEVN", Events({u"X1", u"X18"})}, {u"PGDBCR", u"255255255"}});
    project.AddControl(1, 2, kBoundLabelControl, u"Bound",
                       {{u"PGDYPS", u"40"}, {u"PGDDFV", u"12"}, {u"PGDTXT", u"Total"}, {u"PGDEVN", Events({u"X18"})},
                        {u"PGDWRP", u"1"}});
    project.AddControl(1, 3, kLabelControl, u"Silent", {{u"PGDYPS", u"70"}, {u"PGDEVN", u""}});
    // All three labels get an action for both codes, whatever their PGDEVN lists. A probe that
    // does not run is therefore due to the event not being listed, not to a missing action.
    for (int id = 1; id <= 3; ++id) {
        project.AddAction(1, id, u"X1", 1, kProbeCode, u"click " + IntToString(id));
        project.AddAction(1, id, u"X18", 1, kProbeCode, u"right " + IntToString(id));
    }
    std::vector<CString> events;
    // The lambda holds a reference to the local events vector, so the observer has to be removed
    // before this test returns.
    SetControlEventObserver([&](const ControlBase&, const CString& code, const CString& start, const CString& end) {
        events.push_back(code + u"|" + start + u"|" + end);
    });
    RunPage([&](CMyFormDlg& page) {
        CMyLabel* title = ControlOf<CMyLabel>(page, 1);
        CMyLabel* bound = ControlOf<CMyLabel>(page, 2);
        CMyLabel* silent = ControlOf<CMyLabel>(page, 3);
        // A failed ASSERT returns from this lambda only, so the observer is still removed after
        // the page has run.
        ASSERT_TRUE(title && bound && silent);
        EXPECT_EQ(title->type, 1);
        EXPECT_EQ(bound->type, 1) << "a bound label is a Label";
        EXPECT_EQ(bound->WordWrap(), 0) << "a bound label never takes the word wrap";
        EXPECT_EQ(bound->GetValue(), CString(u"Total"));
        EXPECT_EQ(bound->GetWindowText(), CString(u"Total"));

        // The new text differs from the Hello it was built with, so a value or window text left
        // behind by SetValue would show in the next three checks.
        title->SetValue(u"Total");
        EXPECT_EQ(title->GetWindowText(), CString(u"Total"));
        EXPECT_EQ(title->GetValue(), CString(u"Total"));
        EXPECT_EQ(title->GetText(), CString(u"Total"));

        for (CMyLabel* label : {title, bound, silent}) {
            TapWindow(*label);
            const ui::RECT rect = label->GetWindowRect();
            // The middle is worked out from the window rectangle on each turn, so the press and
            // the release both land inside the label being tested.
            const ui::POINT middle{(rect.left + rect.right) / 2, (rect.top + rect.bottom) / 2};
            ui::InjectMouse(ui::WM_RBUTTONDOWN, middle);
            ui::InjectMouse(ui::WM_RBUTTONUP, middle);
            ui::PumpMessages();
        }
    });
    SetControlEventObserver(nullptr);
    // Title lists both codes and gives two probes. Bound lists only X18, so its tap leaves no
    // "click 2", and Silent, which lists nothing, leaves none at all.
    EXPECT_EQ(ProbesRun(), (std::vector<CString>{u"run", u"click 1", u"right 1", u"right 2"}));
    // Each entry is code, start text and end text joined by bars, with the control's name in
    // brackets. The order follows the loop: tap first, then right button, label by label.
    const std::vector<CString> expected = {
        u"X1|Label::Click (Title) <<|Label::Click (Title) >>",
        u"X18|Label::RClick (Title) <<|Label::RClick (Title) >>",
        u"X18|Label::RClick (Bound) <<|Label::RClick (Bound) >>",
    };
    EXPECT_EQ(events, expected);
}

TEST_F(LabelTest, AlignmentWrapColoursAndFrame)
{
    project.AddPage(1, u"Styles", true, {{u"PAGEVN", u"X13"}, {u"PAGBCR", u"200200200"}});
    const CString longText = u"A rather long text that cannot fit";
    project.AddControl(1, 1, kLabelControl, u"Wrapped",
                       {{u"PGDTXT", longText}, {u"PGDWRP", u"1"}, {u"PGDJTF", u"1"}, {u"PGDHGT", u"60"}, {u"PGDBCR", u"255255255"}});
    // Apart from its place on the page this label differs from Wrapped only in lacking PGDWRP, so
    // any difference in style or ink comes from the word wrap.
    project.AddControl(1, 2, kLabelControl, u"OneLine",
                       {{u"PGDYPS", u"80"}, {u"PGDTXT", longText}, {u"PGDJTF", u"1"}, {u"PGDHGT", u"60"}, {u"PGDBCR", u"255255255"}});
    project.AddControl(1, 3, kLabelControl, u"Right", {{u"PGDYPS", u"150"}, {u"PGDJTF", u"3"}, {u"PGDTXT", u"R"}});
    project.AddControl(1, 4, kLabelControl, u"Clear", {{u"PGDYPS", u"180"}, {u"PGDBCR", u"-1"}});
    RunPage([&](CMyFormDlg& page) {
        CMyLabel* wrapped = ControlOf<CMyLabel>(page, 1);
        CMyLabel* oneLine = ControlOf<CMyLabel>(page, 2);
        CMyLabel* right = ControlOf<CMyLabel>(page, 3);
        CMyLabel* clear = ControlOf<CMyLabel>(page, 4);
        ASSERT_TRUE(wrapped && oneLine && right && clear);
        // The alignments are values within the type bits, not separate flags, so the style is
        // masked before it is compared.
        EXPECT_EQ(wrapped->GetStyle() & ui::SS_TYPEMASK, ui::SS_LEFT);
        EXPECT_EQ(oneLine->GetStyle() & ui::SS_TYPEMASK, ui::SS_LEFTNOWORDWRAP);
        // With SS_NOPREFIX an ampersand in the text is drawn as it is instead of underlining the
        // next letter.
        EXPECT_NE(wrapped->GetStyle() & ui::SS_NOPREFIX, 0u);

        // Wrapped text covers a second line; the other stays on its first line.
        page.UpdateWindow();
        // Both labels have a white back colour, so any pixel that is not white counts as ink. The
        // right edge is exclusive.
        auto inkOnRow = [](const ui::RECT& rect, int y) {
            for (int x = rect.left; x < rect.right; ++x)
                if (ui::GetScreenPixel(x, y) != ui::RGB(255, 255, 255))
                    return true;
            return false;
        };
        const ui::RECT wrappedRect = wrapped->GetWindowRect();
        const ui::RECT oneLineRect = oneLine->GetWindowRect();
        auto inkBelowFirstLine = [&](const ui::RECT& rect) {
            // The first 14 rows are taken as the first line of text and skipped; in a rectangle 60
            // high, rows 14 to 59 are searched.
            for (int y = rect.top + 14; y < rect.bottom; ++y)
                if (inkOnRow(rect, y))
                    return true;
            return false;
        };
        EXPECT_TRUE(inkBelowFirstLine(wrappedRect));
        const bool secondLine = inkBelowFirstLine(oneLineRect);
        EXPECT_FALSE(secondLine);

        // 3 to 9 removes the right style and sets none.
        EXPECT_EQ(right->GetStyle() & ui::SS_TYPEMASK, ui::SS_RIGHT);
        right->SetAlignment(9);
        // With no alignment set the type bits are zero, which is the value of SS_LEFT.
        EXPECT_EQ(right->GetStyle() & ui::SS_TYPEMASK, ui::SS_LEFT);
        right->SetAlignment(2);
        EXPECT_EQ(right->GetStyle() & ui::SS_TYPEMASK, ui::SS_CENTER);

        // An opaque label is marked changed; a transparent one is not (it is repainted
        // with the page under it).
        page.TakeChangedControls();
        right->SetText(u"Changed");
        EXPECT_NE(page.ChangedControls().Find(u"3"), -1);
        // Taking the list here drops the mark left by the label with id 3, so the next check sees
        // only what the transparent label adds.
        page.TakeChangedControls();
        clear->SetText(u"Through");
        EXPECT_EQ(page.ChangedControls().Find(u"4"), -1);
        EXPECT_EQ(clear->GetWindowText(), CString(u"Through"));
        page.UpdateWindow();
        const ui::RECT clearRect = clear->GetWindowRect();
        // The pixel near the corner has the page's own back colour, 200200200.
        EXPECT_EQ(ui::GetScreenPixel(clearRect.right - 2, clearRect.bottom - 2), ui::RGB(200, 200, 200));

        // Inside a frame element: smaller by the insets, the top one pixel lower.
        FrameStub frame;
        const ui::RECT before = right->GetWindowRect();
        // The label keeps a plain pointer to a local object, so it must be reset before this
        // lambda ends, while the page still exists.
        right->captionShape = &frame;
        right->SetBorder(2);
        const ui::RECT after = right->GetWindowRect();
        EXPECT_EQ(after.left, before.left + 3);
        EXPECT_EQ(after.right, before.right - 3);
        // The top moves by 4 + 1 and the bottom by 4, so the label loses 9 in height and 6 in
        // width.
        EXPECT_EQ(after.top, before.top + 4 + 1);
        EXPECT_EQ(after.bottom, before.bottom - 4);
        right->captionShape = nullptr;
        right->SetBorder(0);
    });
}

// The back colour is read as the label reads its text colour: a text that is not nine
// characters long is black, not white; a negative one shows the page.
TEST_F(LabelTest, BackColoursAsTheLabelReadsThem)
{
    project.AddPage(1, u"Colours", true, {{u"PAGEVN", u"X13"}, {u"PAGBCR", u"200200200"}});
    struct Case {
        const char16_t* colour;
        ui::COLORREF shown;
    };
    // Nine digits are read as three each for red, green and blue. Five or ten characters give
    // black, while "-1" is also not nine long but shows the page, so the sign counts before the
    // length.
    const Case cases[] = {
        {u"255000000", ui::RGB(255, 0, 0)},
        {u"12345", ui::RGB(0, 0, 0)},
        {u"0000000000", ui::RGB(0, 0, 0)},
        {u"-1", ui::RGB(200, 200, 200)},
    };
    int id = 1;
    // Ids follow the order of the cases, so cases[i] belongs to control i + 1. The tops are 30
    // apart with a height of 20, which keeps the labels from overlapping.
    for (const Case& c : cases) {
        project.AddControl(1, id, kLabelControl, u"L" + IntToString(id),
                           {{u"PGDYPS", IntToString(30 * id)}, {u"PGDHGT", u"20"}, {u"PGDTXT", u""}, {u"PGDBCR", c.colour}});
        ++id;
    }
    RunPage([&](CMyFormDlg& page) {
        page.UpdateWindow();
        for (int i = 0; i < static_cast<int>(std::size(cases)); ++i) {
            CMyLabel* label = ControlOf<CMyLabel>(page, i + 1);
            ASSERT_NE(label, nullptr);
            const ui::RECT rect = label->GetWindowRect();
            EXPECT_EQ(ui::GetScreenPixel(rect.left + 3, rect.top + 3), cases[i].shown) << CString(cases[i].colour).ToUtf8();
            // Only the painted colour falls back to black; backColor still holds "12345" as it was
            // given.
            EXPECT_EQ(label->backColor, CString(cases[i].colour)) << "the text is kept as given";
        }
        // Set later, the same.
        CMyLabel* label = ControlOf<CMyLabel>(page, 1);
        // This label was red until now, so black at the same pixel shows that the three-character
        // text was read anew and repainted.
        label->SetBackColor(u"999");
        page.UpdateWindow();
        const ui::RECT rect = label->GetWindowRect();
        EXPECT_EQ(ui::GetScreenPixel(rect.left + 3, rect.top + 3), ui::RGB(0, 0, 0));
    });
}

}  // namespace
}  // namespace controls_test
