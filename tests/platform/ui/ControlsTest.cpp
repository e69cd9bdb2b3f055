// The standard controls driven as a person drives them (taps and keys through the
// injection road): the notifications their parent receives and in which order, their
// states after each step, the colours they ask of the parent before painting, and the
// reflection of their notifications to the control's own object.
#include "UiTestSupport.h"

#include "platform/ui/Button.h"
#include "platform/ui/Display.h"
#include "platform/ui/Edit.h"
#include "platform/ui/Gdi.h"
#include "platform/ui/Input.h"
#include "platform/ui/Paint.h"
#include "platform/ui/Progress.h"
#include "platform/ui/Screen.h"
#include "platform/ui/Static.h"

#include <gtest/gtest.h>

#include <memory>
#include <ostream>
#include <string>
#include <vector>

namespace {

using namespace ui_test;

POINT CentreOf(HWND hwnd)
{
    RECT rect;
    GetWindowRect(hwnd, &rect);
    return POINT{(rect.left + rect.right) / 2, (rect.top + rect.bottom) / 2};
}

// One notification the parent received: the control's id and the code.
struct Note {
    int id;
    int code;
    friend bool operator==(const Note&, const Note&) = default;
    friend std::ostream& operator<<(std::ostream& out, const Note& note)
    {
        return out << "{" << note.id << ", " << note.code << "}";
    }
};

// A top-level page that records the controls' notifications and answers their colour
// requests with a brush of its own.
class ControlsFixture : public testing::Test {
protected:
    void SetUp() override
    {
        page.handler = [this](UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result) {
            if (message >= WM_CTLCOLORMSGBOX && message <= WM_CTLCOLORSTATIC) {
                log.push_back("colour " + std::to_string(message));
                if (!answerColours)
                    return false;
                SetTextColor(reinterpret_cast<HDC>(wParam), RGB(0, 0, 160));
                *result = reinterpret_cast<LRESULT>(pageBrush);
                return true;
            }
            if (message == WM_COMMAND) {
                const HWND control = HWND::FromParam(static_cast<uintptr_t>(lParam));
                notes.push_back(Note{LOWORD(wParam), HIWORD(wParam)});
                checkAtNotification = static_cast<int>(SendMessage(control, BM_GETCHECK, 0, 0));
                log.push_back("command " + std::to_string(HIWORD(wParam)));
            }
            return false;
        };
        ASSERT_TRUE(page.Create(u"Probe", u"Controls", WS_POPUP | WS_VISIBLE, Rect(0, 0, 240, 300), HWND(), 0));
        PumpMessages();
    }
    void TearDown() override
    {
        page.DestroyWindow();
        DeleteObject(pageBrush);
        PumpMessages();
    }
    HWND MakeButton(const CString& text, DWORD style, const RECT& rect, int id)
    {
        return CreateWindowEx(0, u"BUTTON", text, WS_CHILD | WS_VISIBLE | style, rect.left, rect.top, rect.Width(),
                              rect.Height(), page, static_cast<UINT>(id));
    }

    ProbeWindow page;
    HBRUSH pageBrush = CreateSolidBrush(RGB(255, 255, 160));
    bool answerColours = true;
    std::vector<Note> notes;
    std::vector<std::string> log;
    int checkAtNotification = -1;
};

// ---- push buttons ----

TEST_F(ControlsFixture, PushButtonClicksOnlyWhenReleasedOverIt)
{
    const HWND button = MakeButton(u"Save", WS_TABSTOP, Rect(20, 20, 80, 30), 101);
    ASSERT_TRUE(button);
    const POINT inside = CentreOf(button);
    const POINT outside{inside.x + 100, inside.y};

    InjectMouse(WM_LBUTTONDOWN, inside, MK_LBUTTON);
    PumpMessages();
    EXPECT_TRUE(SendMessage(button, BM_GETSTATE, 0, 0) & BST_PUSHED);
    EXPECT_EQ(GetFocus(), button);
    EXPECT_TRUE(notes.empty());
    // Sliding off releases the look, sliding back presses it again; lifting outside does nothing.
    InjectMouse(WM_MOUSEMOVE, outside, MK_LBUTTON);
    PumpMessages();
    EXPECT_FALSE(SendMessage(button, BM_GETSTATE, 0, 0) & BST_PUSHED);
    InjectMouse(WM_MOUSEMOVE, inside, MK_LBUTTON);
    PumpMessages();
    EXPECT_TRUE(SendMessage(button, BM_GETSTATE, 0, 0) & BST_PUSHED);
    InjectMouse(WM_MOUSEMOVE, outside, MK_LBUTTON);
    InjectMouse(WM_LBUTTONUP, outside, 0);
    PumpMessages();
    EXPECT_TRUE(notes.empty());
    EXPECT_EQ(GetCapture(), HWND());

    TapAt(inside);
    PumpMessages();
    EXPECT_EQ(notes, (std::vector<Note>{{101, static_cast<int>(BN_CLICKED)}}));
    EXPECT_EQ(SendMessage(button, BM_GETSTATE, 0, 0) & BST_PUSHED, 0);

    // Space pressed and released on the focused button clicks it too; BM_CLICK likewise.
    PressKey(VK_SPACE);
    PumpMessages();
    SendMessage(button, BM_CLICK, 0, 0);
    EXPECT_EQ(notes.size(), 3u);
}

// Regression: a tap went where the capture stood when it came, not when it was read. A
// person taps a control that takes the capture on its press, then a button, while the
// page's thread is busy between reading the press and its release: the second tap went
// to the first control, whose release had not been read yet, and the button's click
// was lost.
TEST_F(ControlsFixture, TapsQueuedBehindACapturingPressReachTheWindowUnderThem)
{
    const struct {
        const char16_t* firstClass;
        DWORD firstStyle;
        std::vector<Note> notes;
    } cases[] = {
        {u"EDIT",
         WS_BORDER,
         {{101, static_cast<int>(EN_SETFOCUS)}, {101, static_cast<int>(EN_KILLFOCUS)}, {102, static_cast<int>(BN_CLICKED)}}},
        {u"BUTTON", WS_TABSTOP, {{101, static_cast<int>(BN_CLICKED)}, {102, static_cast<int>(BN_CLICKED)}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(CString(c.firstClass).ToUtf8());
        const HWND first = CreateWindowEx(0, c.firstClass, u"", WS_CHILD | WS_VISIBLE | c.firstStyle, 20, 20, 120,
                                          24, page, 101u);
        const HWND button = MakeButton(u"Done", WS_TABSTOP, Rect(20, 70, 120, 30), 102);
        ASSERT_TRUE(first);
        ASSERT_TRUE(button);
        PumpMessages();
        notes.clear();

        // The press on the first control is read (it takes the capture); its release and
        // the tap on the button come before the page reads again.
        InjectMouse(WM_LBUTTONDOWN, CentreOf(first), MK_LBUTTON);
        MSG msg;
        bool pressRead = false;
        while (!pressRead && PeekMessage(&msg, HWND(), 0, 0, PM_REMOVE)) {
            pressRead = msg.message == WM_LBUTTONDOWN;
            TranslateMessage(&msg);
            DispatchMessage(&msg);
        }
        ASSERT_TRUE(pressRead);
        ASSERT_EQ(GetCapture(), first);
        InjectMouse(WM_LBUTTONUP, CentreOf(first), 0);
        TapAt(CentreOf(button));
        PumpMessages();
        EXPECT_EQ(notes, c.notes);
        EXPECT_EQ(GetFocus(), button);
        EXPECT_EQ(GetCapture(), HWND());
        DestroyWindow(first);
        DestroyWindow(button);
        PumpMessages();
    }
}

TEST_F(ControlsFixture, HiddenButtonIsClickedByAPostedDownUpPair)
{
    // The image keys of the input dialogs cover hidden push buttons and forward each
    // tap to them as a stylus down and up at (5, 5).
    const HWND button = MakeButton(u"7", 0, Rect(10, 10, 40, 30), 1179);
    ShowWindow(button, SW_HIDE);
    ASSERT_FALSE(IsWindowVisible(button));
    PostMessage(button, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(5, 5));
    PostMessage(button, WM_LBUTTONUP, 0, MAKELPARAM(5, 5));
    PumpMessages();
    EXPECT_EQ(notes, (std::vector<Note>{{1179, static_cast<int>(BN_CLICKED)}}));
    EXPECT_EQ(GetCapture(), HWND());
}

TEST_F(ControlsFixture, ButtonMessagesChangeStyleStateAndCheck)
{
    const HWND push = MakeButton(u"OK", 0, Rect(10, 10, 60, 24), 1);
    EXPECT_EQ(SendMessage(push, WM_GETDLGCODE, 0, 0), DLGC_BUTTON | DLGC_UNDEFPUSHBUTTON);
    SendMessage(push, BM_SETSTYLE, BS_DEFPUSHBUTTON, TRUE);
    EXPECT_EQ(SendMessage(push, WM_GETDLGCODE, 0, 0), DLGC_BUTTON | DLGC_DEFPUSHBUTTON);
    EXPECT_EQ(GetWindowLong(push, GWL_STYLE) & BS_TYPEMASK, static_cast<intptr_t>(BS_DEFPUSHBUTTON));
    SendMessage(push, BM_SETSTATE, TRUE, 0);
    EXPECT_EQ(SendMessage(push, BM_GETSTATE, 0, 0), static_cast<LRESULT>(BST_PUSHED));
    SendMessage(push, BM_SETSTATE, FALSE, 0);
    SendMessage(push, BM_SETCHECK, BST_CHECKED, 0);  // a push button has no check
    EXPECT_EQ(SendMessage(push, BM_GETCHECK, 0, 0), static_cast<LRESULT>(BST_UNCHECKED));
    EXPECT_TRUE(notes.empty());  // state changes by message notify nobody

    struct Case {
        DWORD kind;
        UINT asked;
        UINT kept;
    };
    const Case cases[] = {
        {BS_AUTOCHECKBOX, BST_INDETERMINATE, BST_CHECKED},  // two states only
        {BS_CHECKBOX, BST_CHECKED, BST_CHECKED},
        {BS_AUTO3STATE, BST_INDETERMINATE, BST_INDETERMINATE},
        {BS_3STATE, 7, BST_INDETERMINATE},
        {BS_RADIOBUTTON, BST_CHECKED, BST_CHECKED},
    };
    int id = 200;
    for (const Case& c : cases) {
        const HWND box = MakeButton(u"Box", c.kind, Rect(10, 40, 100, 20), ++id);
        SendMessage(box, BM_SETCHECK, c.asked, 0);
        EXPECT_EQ(SendMessage(box, BM_GETCHECK, 0, 0), static_cast<LRESULT>(c.kept)) << c.kind;
        DestroyWindow(box);
    }
    // The checked radio button is its group's tab stop.
    const HWND radio = MakeButton(u"One", BS_RADIOBUTTON, Rect(10, 70, 100, 20), 300);
    EXPECT_FALSE(GetWindowLong(radio, GWL_STYLE) & WS_TABSTOP);
    SendMessage(radio, BM_SETCHECK, BST_CHECKED, 0);
    EXPECT_TRUE(GetWindowLong(radio, GWL_STYLE) & WS_TABSTOP);
    EXPECT_EQ(SendMessage(radio, WM_GETDLGCODE, 0, 0), DLGC_BUTTON | DLGC_RADIOBUTTON);
}

// ---- check boxes and radio buttons ----

TEST_F(ControlsFixture, CheckBoxKindsStepThroughTheirStatesOnTaps)
{
    struct Case {
        DWORD style;
        std::vector<int> statesAfterTaps;
    };
    const Case cases[] = {
        {BS_AUTOCHECKBOX, {1, 0, 1}},
        {BS_AUTOCHECKBOX | BS_PUSHLIKE, {1, 0, 1}},
        {BS_AUTO3STATE, {1, 2, 0, 1}},
        {BS_CHECKBOX, {0, 0}},      // the parent checks a non-automatic box itself
        {BS_RADIOBUTTON, {0, 0}},   // so does the radio group with its radio buttons
    };
    int id = 400;
    for (const Case& c : cases) {
        ++id;
        notes.clear();
        const HWND box = MakeButton(u"Paid", c.style, Rect(10, 10, 120, 22), id);
        for (size_t i = 0; i < c.statesAfterTaps.size(); ++i) {
            TapAt(CentreOf(box));
            PumpMessages();
            EXPECT_EQ(SendMessage(box, BM_GETCHECK, 0, 0), c.statesAfterTaps[i]) << c.style << " tap " << i;
            // The state had changed already when the parent heard of the click.
            EXPECT_EQ(checkAtNotification, c.statesAfterTaps[i]) << c.style;
        }
        EXPECT_EQ(notes, std::vector<Note>(c.statesAfterTaps.size(), Note{id, static_cast<int>(BN_CLICKED)}));
        DestroyWindow(box);
    }
}

TEST_F(ControlsFixture, AutomaticRadioButtonsUncheckTheirGroupOnly)
{
    const HWND a = MakeButton(u"Red", BS_AUTORADIOBUTTON | WS_GROUP, Rect(10, 10, 100, 20), 501);
    const HWND b = MakeButton(u"Green", BS_AUTORADIOBUTTON, Rect(10, 32, 100, 20), 502);
    const HWND c = MakeButton(u"Blue", BS_AUTORADIOBUTTON, Rect(10, 54, 100, 20), 503);
    const HWND other = MakeButton(u"Large", BS_AUTORADIOBUTTON | WS_GROUP, Rect(10, 80, 100, 20), 504);
    SendMessage(other, BM_SETCHECK, BST_CHECKED, 0);
    TapAt(CentreOf(a));
    TapAt(CentreOf(c));
    PumpMessages();
    EXPECT_EQ(SendMessage(a, BM_GETCHECK, 0, 0), 0);
    EXPECT_EQ(SendMessage(b, BM_GETCHECK, 0, 0), 0);
    EXPECT_EQ(SendMessage(c, BM_GETCHECK, 0, 0), 1);
    EXPECT_EQ(SendMessage(other, BM_GETCHECK, 0, 0), 1);
    EXPECT_EQ(notes, (std::vector<Note>{{501, 0}, {503, 0}}));
    EXPECT_EQ(IsDlgButtonChecked(page, 503), BST_CHECKED);
    CheckRadioButton(page, 501, 503, 502);
    EXPECT_EQ(IsDlgButtonChecked(page, 502), BST_CHECKED);
    EXPECT_EQ(IsDlgButtonChecked(page, 503), BST_UNCHECKED);
}

// ---- colours and owner drawing ----

TEST_F(ControlsFixture, ControlsAskTheParentForColoursBeforeTheyPaint)
{
    const HWND push = MakeButton(u"Push", 0, Rect(10, 10, 80, 24), 1);
    const HWND check = MakeButton(u"Check", BS_AUTOCHECKBOX, Rect(10, 40, 100, 20), 2);
    const HWND label = CreateWindowEx(0, u"STATIC", u"Label", WS_CHILD | WS_VISIBLE, 10, 70, 100, 20, page, 3);
    const HWND bar = CreateWindowEx(0, PROGRESS_CLASS, u"", WS_CHILD | WS_VISIBLE, 10, 100, 100, 14, page, 4);
    PumpMessages();
    struct Case {
        HWND control;
        UINT message;
        POINT probe;  // a pixel of the control's background, in its client coordinates
    };
    const Case cases[] = {
        {push, WM_CTLCOLORBTN, {5, 4}},
        {check, WM_CTLCOLORSTATIC, {98, 2}},
        {label, WM_CTLCOLORSTATIC, {98, 18}},
        {bar, WM_CTLCOLORSTATIC, {97, 7}},
    };
    for (const Case& c : cases) {
        log.clear();
        int paintedAt = -1;
        const int subclass = AddSubclass(c.control, [&](HWND hwnd, UINT message, WPARAM w, LPARAM l,
                                                        const NextProcedure& next) {
            if (message == WM_PAINT)
                paintedAt = static_cast<int>(log.size());
            (void)hwnd;
            return next(message, w, l);
        });
        InvalidateRect(c.control, nullptr, TRUE);
        UpdateWindow(c.control);
        RemoveSubclass(c.control, subclass);
        ASSERT_EQ(log.size(), 1u) << c.message;
        EXPECT_EQ(log[0], "colour " + std::to_string(c.message));
        EXPECT_EQ(paintedAt, 0);  // asked inside the control's paint
        POINT at = c.probe;
        ClientToScreen(c.control, &at);
        EXPECT_EQ(GetScreenPixel(at.x, at.y), RGB(255, 255, 160)) << c.message;
    }
}

TEST_F(ControlsFixture, OwnerDrawnButtonIsDrawnByItsParent)
{
    std::vector<DRAWITEMSTRUCT> drawn;
    const auto previous = page.handler;
    page.handler = [&, previous](UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result) {
        if (message == WM_DRAWITEM) {
            auto* item = reinterpret_cast<DRAWITEMSTRUCT*>(lParam);
            drawn.push_back(*item);
            log.push_back("draw");
            HBRUSH green = CreateSolidBrush(item->itemState & ODS_SELECTED ? RGB(0, 90, 0) : RGB(0, 200, 0));
            FillRect(item->hDC, &item->rcItem, green);
            DeleteObject(green);
            EXPECT_EQ(wParam, item->CtlID);
            *result = TRUE;
            return true;
        }
        return previous(message, wParam, lParam, result);
    };
    const HWND button = MakeButton(u"", BS_OWNERDRAW, Rect(20, 20, 60, 30), 77);
    PumpMessages();
    ASSERT_FALSE(drawn.empty());
    EXPECT_EQ(log.front(), "colour " + std::to_string(WM_CTLCOLORBTN));
    EXPECT_EQ(log.back(), "draw");
    EXPECT_EQ(drawn.back().CtlType, ODT_BUTTON);
    EXPECT_EQ(drawn.back().CtlID, 77u);
    EXPECT_EQ(drawn.back().hwndItem, button);
    EXPECT_EQ(drawn.back().rcItem, (RECT{0, 0, 60, 30}));
    const POINT centre = CentreOf(button);
    EXPECT_EQ(GetScreenPixel(centre.x, centre.y), RGB(0, 200, 0));

    InjectMouse(WM_LBUTTONDOWN, centre, MK_LBUTTON);
    PumpMessages();
    EXPECT_TRUE(drawn.back().itemState & ODS_SELECTED);
    EXPECT_TRUE(drawn.back().itemState & ODS_FOCUS);
    EXPECT_EQ(GetScreenPixel(centre.x, centre.y), RGB(0, 90, 0));
    InjectMouse(WM_LBUTTONUP, centre, 0);
    PumpMessages();
    EXPECT_FALSE(drawn.back().itemState & ODS_SELECTED);
    EXPECT_EQ(notes, (std::vector<Note>{{77, static_cast<int>(BN_CLICKED)}}));
    page.handler = previous;
}

// ---- reflection ----

// A control class derived from the standard button: it handles its own click and
// its own colours, and lets the parent see what it does not handle.
class SelfHandlingButton : public ButtonControl {
public:
    bool handleClicks = true;
    int clicks = 0;
    std::vector<UINT> seen;
    HBRUSH ownBrush = nullptr;

    bool OnChildNotify(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result) override
    {
        seen.push_back(message);
        if (message == WM_COMMAND && HIWORD(wParam) == BN_CLICKED) {
            ++clicks;
            return handleClicks;
        }
        if (message == WM_CTLCOLORBTN && ownBrush) {
            *result = reinterpret_cast<LRESULT>(ownBrush);
            return true;
        }
        return ButtonControl::OnChildNotify(message, wParam, lParam, result);
    }
};

TEST_F(ControlsFixture, NotificationsReachTheControlObjectFirst)
{
    SelfHandlingButton button;
    button.ownBrush = CreateSolidBrush(RGB(200, 0, 0));
    ASSERT_TRUE(button.Create(u"Mine", WS_VISIBLE, Rect(20, 20, 80, 30), page, 900));
    PumpMessages();
    // Its colours come from the object: the parent is not asked.
    EXPECT_TRUE(log.empty());
    EXPECT_EQ(GetScreenPixel(CentreOf(button).x - 30, CentreOf(button).y - 10), RGB(200, 0, 0));

    TapAt(CentreOf(button));
    PumpMessages();
    EXPECT_EQ(button.clicks, 1);
    EXPECT_TRUE(notes.empty());  // handled by the button itself

    button.handleClicks = false;
    TapAt(CentreOf(button));
    PumpMessages();
    EXPECT_EQ(button.clicks, 2);
    EXPECT_EQ(notes, (std::vector<Note>{{900, static_cast<int>(BN_CLICKED)}}));

    // WM_NOTIFY and WM_MEASUREITEM find their control by the header and by the id.
    button.seen.clear();
    NMHDR header;
    header.hwndFrom = button;
    header.idFrom = 900;
    header.code = 12345;
    SendMessage(page, WM_NOTIFY, 900, reinterpret_cast<LPARAM>(&header));
    MEASUREITEMSTRUCT measure;
    measure.CtlType = ODT_BUTTON;
    measure.CtlID = 900;
    SendMessage(page, WM_MEASUREITEM, 900, reinterpret_cast<LPARAM>(&measure));
    // A menu's command (lParam 0) and another window's notification are not reflected.
    SendMessage(page, WM_COMMAND, MAKEWPARAM(900, 0), 0);
    EXPECT_EQ(button.seen, (std::vector<UINT>{WM_NOTIFY, WM_MEASUREITEM}));
    EXPECT_EQ(page.Messages(WM_NOTIFY).size(), 1u);
    button.DestroyWindow();
    DeleteObject(button.ownBrush);
}

// A control that handles its own notification and then also tells its parent: the
// second send reaches the parent and is not reflected again.
class ForwardingButton : public ButtonControl {
public:
    int reflected = 0;
    bool OnChildNotify(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result) override
    {
        if (message != WM_COMMAND)
            return false;
        ++reflected;
        *result = ::ui::SendMessage(GetParent(), message, wParam, lParam);
        return true;
    }
};

TEST_F(ControlsFixture, AReflectedNotificationSentOnReachesTheParent)
{
    ForwardingButton button;
    ASSERT_TRUE(button.Create(u"Fwd", WS_VISIBLE, Rect(20, 20, 80, 30), page, 901));
    SendMessage(button, BM_CLICK, 0, 0);
    EXPECT_EQ(button.reflected, 1);
    EXPECT_EQ(notes, (std::vector<Note>{{901, static_cast<int>(BN_CLICKED)}}));
}

// ---- statics ----

// The box around the dark pixels of a window's area on the screen (empty when none).
RECT InkBox(HWND hwnd)
{
    RECT rect;
    GetWindowRect(hwnd, &rect);
    RECT box{rect.right, rect.bottom, rect.left, rect.top};
    for (int y = rect.top; y < rect.bottom; ++y)
        for (int x = rect.left; x < rect.right; ++x) {
            const COLORREF c = GetScreenPixel(x, y);
            if (GetRValue(c) + GetGValue(c) + GetBValue(c) < 300) {
                box.left = std::min(box.left, x - rect.left);
                box.top = std::min(box.top, y - rect.top);
                box.right = std::max(box.right, x - rect.left + 1);
                box.bottom = std::max(box.bottom, y - rect.top + 1);
            }
        }
    if (box.left >= box.right)
        return RECT{};
    return box;
}

TEST_F(ControlsFixture, StaticTextStylesPlaceAndWrapTheText)
{
    answerColours = false;
    const CString longText = u"Goods received at the north gate";
    struct Case {
        DWORD style;
        CString text;
    };
    const Case cases[] = {
        {SS_LEFT, u"Item"}, {SS_CENTER, u"Item"}, {SS_RIGHT, u"Item"},
        {SS_LEFT, longText}, {SS_LEFTNOWORDWRAP, longText},
    };
    std::vector<RECT> boxes;
    for (const Case& c : cases) {
        const HWND label = CreateWindowEx(0, u"STATIC", c.text, WS_CHILD | WS_VISIBLE | c.style, 10, 10, 150, 60, page,
                                          1);
        UpdateWindow(page);
        boxes.push_back(InkBox(label));
        DestroyWindow(label);
        UpdateWindow(page);
    }
    EXPECT_LT(boxes[0].left, 4);                              // left
    EXPECT_NEAR((boxes[1].left + boxes[1].right) / 2, 75, 3);  // centred
    EXPECT_GT(boxes[2].right, 145);                           // right
    EXPECT_GT(boxes[3].Height(), 2 * boxes[0].Height());      // wrapped onto more lines
    EXPECT_LT(boxes[4].Height(), boxes[0].Height() + 3);      // one line, cut at the edge
    EXPECT_GT(boxes[4].right, 145);

    // "&&" shows one "&" unless the static takes its text as it is.
    const HWND prefixed = CreateWindowEx(0, u"STATIC", u"A&&B", WS_CHILD | WS_VISIBLE, 10, 10, 150, 20, page, 1);
    UpdateWindow(page);
    const RECT withPrefix = InkBox(prefixed);
    SetWindowLong(prefixed, GWL_STYLE, GetWindowLong(prefixed, GWL_STYLE) | SS_NOPREFIX);
    InvalidateRect(prefixed, nullptr, TRUE);
    UpdateWindow(page);
    const RECT asIs = InkBox(prefixed);
    EXPECT_GT(asIs.Width(), withPrefix.Width() + 4);
}

TEST_F(ControlsFixture, PushButtonCaptionsWrapAndShowDoubledAmpersands)
{
    answerColours = false;
    struct Case {
        CString text;
        DWORD style;
    };
    const Case cases[] = {
        {u"A&&B", 0},                                  // shows "A&B"
        {u"A&B", 0},                                   // shows "AB", the B underlined
        {u"Print the delivery label", 0},              // one line, cut
        {u"Print the delivery label", BS_MULTILINE},   // wrapped
    };
    std::vector<RECT> boxes;
    for (const Case& c : cases) {
        const HWND button = MakeButton(c.text, c.style, Rect(10, 10, 90, 44), 1);
        UpdateWindow(page);
        // The ink inside the frame.
        RECT rect;
        GetWindowRect(button, &rect);
        const RECT inner{rect.left + 3, rect.top + 3, rect.right - 3, rect.bottom - 3};
        RECT box{inner.right, inner.bottom, inner.left, inner.top};
        for (int y = inner.top; y < inner.bottom; ++y)
            for (int x = inner.left; x < inner.right; ++x) {
                const COLORREF colour = GetScreenPixel(x, y);
                if (GetRValue(colour) + GetGValue(colour) + GetBValue(colour) < 300) {
                    box.left = std::min(box.left, x);
                    box.top = std::min(box.top, y);
                    box.right = std::max(box.right, x + 1);
                    box.bottom = std::max(box.bottom, y + 1);
                }
            }
        boxes.push_back(box);
        DestroyWindow(button);
        UpdateWindow(page);
    }
    EXPECT_GT(boxes[0].Width(), boxes[1].Width() + 3);
    EXPECT_GT(boxes[1].Height(), boxes[0].Height());  // the underline under the B
    EXPECT_GT(boxes[3].Height(), boxes[2].Height() * 3 / 2);
}

// A control class attached to a window the layer made by class name.
class CountingButton : public ButtonControl {
public:
    int clicks = 0;
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override
    {
        if (message == WM_LBUTTONUP)
            ++clicks;
        return ButtonControl::WindowProc(message, wParam, lParam);
    }
};

TEST_F(ControlsFixture, AnObjectTakesOverAWindowAndGivesItBack)
{
    const HWND hwnd = MakeButton(u"Made by name", 0, Rect(10, 10, 100, 24), 61);
    Window* made = Window::FromHandle(hwnd);
    ASSERT_NE(made, nullptr);
    CountingButton mine;
    ASSERT_TRUE(mine.SubclassDlgItem(61, page));
    EXPECT_FALSE(mine.SubclassWindow(hwnd));  // already attached
    EXPECT_EQ(Window::FromHandle(hwnd), &mine);
    EXPECT_EQ(made->GetSafeHwnd(), HWND());
    TapAt(CentreOf(hwnd));
    PumpMessages();
    EXPECT_EQ(mine.clicks, 1);
    EXPECT_EQ(notes.size(), 1u);
    EXPECT_EQ(mine.UnsubclassWindow(), hwnd);
    EXPECT_EQ(Window::FromHandle(hwnd), made);
    EXPECT_EQ(made->GetSafeHwnd(), hwnd);
    TapAt(CentreOf(hwnd));
    PumpMessages();
    EXPECT_EQ(mine.clicks, 1);
    EXPECT_EQ(notes.size(), 2u);
}

TEST_F(ControlsFixture, StaticNotifiesTapsOnlyWithSsNotifyButAlwaysGetsTheStylus)
{
    StaticControl quiet;
    StaticControl notifying;
    ASSERT_TRUE(quiet.Create(u"Quiet", WS_VISIBLE, Rect(10, 10, 100, 20), page, 11));
    ASSERT_TRUE(notifying.Create(u"Tap me", WS_VISIBLE | SS_NOTIFY, Rect(10, 40, 100, 20), page, 12));
    std::vector<UINT> quietMessages;
    AddSubclass(quiet, [&](HWND, UINT message, WPARAM w, LPARAM l, const NextProcedure& next) {
        if (message == WM_LBUTTONDOWN || message == WM_LBUTTONUP)
            quietMessages.push_back(message);
        return next(message, w, l);
    });
    TapAt(CentreOf(quiet));
    TapAt(CentreOf(notifying));
    PumpMessages();
    EXPECT_EQ(quietMessages, (std::vector<UINT>{WM_LBUTTONDOWN, WM_LBUTTONUP}));
    EXPECT_EQ(notes, (std::vector<Note>{{12, static_cast<int>(STN_CLICKED)}}));
    EXPECT_EQ(SendMessage(quiet, WM_GETDLGCODE, 0, 0), DLGC_STATIC);
}

// A self-painting control on the static's bitmap style, as picture controls are built.
class Swatch : public StaticControl {
protected:
    void Draw(HDC dc, const RECT& client, HBRUSH) override
    {
        RECT half = client;
        half.right = client.left + client.Width() / 2;
        HBRUSH blue = CreateSolidBrush(RGB(0, 0, 255));
        FillRect(dc, &half, blue);
        DeleteObject(blue);
    }
};

TEST_F(ControlsFixture, StaticBitmapsSeparatorsAndSelfPaintedSurfaces)
{
    // A bitmap set by STM_SETIMAGE shows at the top-left, or centred with SS_CENTERIMAGE.
    const HBITMAP red = CreateBitmapFromPixels(4, 4, std::vector<uint32_t>(16, 0x00FF0000));
    StaticControl picture;
    ASSERT_TRUE(picture.Create(u"", WS_VISIBLE | SS_BITMAP, Rect(10, 10, 40, 40), page, 21));
    EXPECT_EQ(picture.SetBitmap(red), nullptr);
    EXPECT_EQ(picture.GetBitmap(), red);
    UpdateWindow(page);
    POINT origin{0, 0};
    ClientToScreen(picture, &origin);
    EXPECT_EQ(GetScreenPixel(origin.x + 1, origin.y + 1), RGB(255, 0, 0));
    EXPECT_EQ(GetScreenPixel(origin.x + 20, origin.y + 20), RGB(255, 255, 160));  // the parent's brush
    picture.ModifyStyle(0, SS_CENTERIMAGE);
    picture.Invalidate();
    UpdateWindow(page);
    EXPECT_EQ(GetScreenPixel(origin.x + 1, origin.y + 1), RGB(255, 255, 160));
    EXPECT_EQ(GetScreenPixel(origin.x + 20, origin.y + 20), RGB(255, 0, 0));

    // A sunken static one pixel high is a separator line: shadow over light.
    StaticControl line;
    ASSERT_TRUE(line.Create(u"", WS_VISIBLE | SS_SUNKEN, Rect(10, 60, 100, 2), page, 22));
    UpdateWindow(page);
    POINT lineAt{50, 0};
    ClientToScreen(line, &lineAt);
    EXPECT_EQ(GetScreenPixel(lineAt.x, lineAt.y), GetSysColor(COLOR_BTNSHADOW));
    EXPECT_EQ(GetScreenPixel(lineAt.x, lineAt.y + 1), GetSysColor(COLOR_BTNHIGHLIGHT));

    Swatch swatch;
    ASSERT_TRUE(swatch.Create(u"", WS_VISIBLE | SS_BITMAP, Rect(10, 80, 40, 20), page, 23));
    UpdateWindow(page);
    POINT swatchAt{0, 0};
    ClientToScreen(swatch, &swatchAt);
    EXPECT_EQ(GetScreenPixel(swatchAt.x + 5, swatchAt.y + 5), RGB(0, 0, 255));
    EXPECT_EQ(GetScreenPixel(swatchAt.x + 35, swatchAt.y + 5), RGB(255, 255, 160));
    picture.DestroyWindow();
    DeleteObject(red);
}

// ---- progress bar ----

TEST_F(ControlsFixture, ProgressBarRangePositionAndStep)
{
    ProgressControl bar;
    ASSERT_TRUE(bar.Create(WS_VISIBLE, Rect(10, 10, 204, 16), page, 31));
    int low = -1;
    int high = -1;
    bar.GetRange(low, high);
    EXPECT_EQ(low, 0);
    EXPECT_EQ(high, 100);
    EXPECT_EQ(bar.SendMessage(PBM_SETRANGE, 0, MAKELPARAM(10, 60)), MAKELPARAM(0, 100));
    EXPECT_EQ(bar.GetPos(), 10);  // pulled into the new range
    struct Step {
        UINT message;
        WPARAM wParam;
        LRESULT answer;  // the previous position
        int position;
    };
    const Step steps[] = {
        {PBM_SETPOS, 30, 10, 30},
        {PBM_SETPOS, 500, 30, 60},                    // clamped
        {PBM_DELTAPOS, static_cast<WPARAM>(-25), 60, 35},
        {PBM_SETSTEP, 20, 10, 35},                    // answers the previous step
        {PBM_STEPIT, 0, 35, 55},
        {PBM_STEPIT, 0, 55, 10},                      // past the end: starts over
        {PBM_DELTAPOS, static_cast<WPARAM>(-99), 10, 10},
    };
    for (const Step& s : steps) {
        EXPECT_EQ(bar.SendMessage(s.message, s.wParam, 0), s.answer) << s.message;
        EXPECT_EQ(bar.GetPos(), s.position) << s.message;
    }

    // A 32-bit range with negative ends; the bar covers the part up to the position.
    bar.SetRange32(-7200, 1800);
    EXPECT_EQ(bar.SendMessage(PBM_GETRANGE, TRUE, 0), -7200);
    EXPECT_EQ(bar.SendMessage(PBM_GETRANGE, FALSE, 0), 1800);
    bar.SetPos(-2700);
    EXPECT_EQ(bar.GetPos(), -2700);
    EXPECT_EQ(bar.SetBarColor(RGB(200, 0, 0)), CLR_DEFAULT);
    bar.SetBkColor(RGB(255, 255, 255));
    UpdateWindow(page);
    POINT origin{0, 0};
    ClientToScreen(bar, &origin);
    EXPECT_EQ(GetScreenPixel(origin.x + 50, origin.y + 8), RGB(200, 0, 0));
    EXPECT_EQ(GetScreenPixel(origin.x + 150, origin.y + 8), RGB(255, 255, 255));
    EXPECT_EQ(GetScreenPixel(origin.x, origin.y + 8), RGB(0, 0, 0));  // the frame
    bar.SetPos(1800);
    UpdateWindow(page);
    EXPECT_EQ(GetScreenPixel(origin.x + 200, origin.y + 8), RGB(200, 0, 0));
    // The default colours: the highlight bar over the parent's brush.
    bar.SetBarColor(CLR_DEFAULT);
    bar.SetBkColor(CLR_DEFAULT);
    bar.SetPos(-7200);
    UpdateWindow(page);
    EXPECT_EQ(GetScreenPixel(origin.x + 100, origin.y + 8), RGB(255, 255, 160));
    bar.SetPos(1800);
    UpdateWindow(page);
    EXPECT_EQ(GetScreenPixel(origin.x + 100, origin.y + 8), GetSysColor(COLOR_HIGHLIGHT));
}

// ---- scroll bars of controls ----

TEST_F(ControlsFixture, TapsOnAControlsHorizontalBarScrollIt)
{
    ProbeWindow list;
    ASSERT_TRUE(list.Create(u"Probe", u"", WS_CHILD | WS_VISIBLE | WS_HSCROLL, Rect(10, 10, 200, 80), page, 41));
    SCROLLINFO info;
    info.fMask = SIF_RANGE | SIF_PAGE | SIF_POS;
    info.nMin = 0;
    info.nMax = 99;
    info.nPage = 20;
    info.nPos = 40;
    SetScrollInfo(list, SB_HORZ, &info, TRUE);
    PumpMessages();
    const int size = GetSystemMetrics(SM_CYHSCROLL);
    POINT barLeft{0, 80 - size / 2};
    ClientToScreen(list, &barLeft);
    struct Case {
        int x;  // along the bar, from its left end
        int request;
    };
    const Case cases[] = {{3, SB_LINELEFT}, {197, SB_LINERIGHT}, {20, SB_PAGELEFT}, {180, SB_PAGERIGHT}};
    for (const Case& c : cases) {
        list.Clear();
        TapAt(POINT{barLeft.x + c.x, barLeft.y});
        PumpMessages();
        const auto scrolls = list.Messages(WM_HSCROLL);
        ASSERT_EQ(scrolls.size(), 2u) << c.x;
        EXPECT_EQ(LOWORD(scrolls[0].wParam), c.request) << c.x;
        EXPECT_EQ(scrolls[0].lParam, 0);  // the window's own bar, not a bar control
        EXPECT_EQ(LOWORD(scrolls[1].wParam), SB_ENDSCROLL);
    }
    SCROLLINFO read;
    read.fMask = SIF_ALL;
    ASSERT_TRUE(GetScrollInfo(list, SB_HORZ, &read));
    EXPECT_EQ(read.nPos, 40);
    EXPECT_EQ(read.nPage, 20u);
    ShowScrollBar(list, SB_BOTH, TRUE);
    EXPECT_EQ(list.GetClientRect(), (RECT{0, 0, 200 - size, 80 - size}));
    ShowScrollBar(list, SB_BOTH, FALSE);
    EXPECT_EQ(list.GetClientRect(), (RECT{0, 0, 200, 80}));
}

TEST_F(ControlsFixture, ScrollBarsHideWhenThereIsNothingToScroll)
{
    // As a list box uses its bar: the bar shows only while the items overflow.
    ProbeWindow list;
    ASSERT_TRUE(list.Create(u"Probe", u"", WS_CHILD | WS_VISIBLE | WS_VSCROLL, Rect(10, 10, 120, 100), page, 42));
    const int bar = GetSystemMetrics(SM_CXVSCROLL);
    struct Step {
        UINT mask;
        int max;
        UINT pageSize;
        bool shown;
    };
    const Step steps[] = {
        {SIF_RANGE | SIF_PAGE, 4, 8, false},                          // five items fit
        {SIF_RANGE | SIF_PAGE, 11, 8, true},                          // twelve do not
        {SIF_POS, 11, 8, true},                                       // a position changes nothing
        {SIF_RANGE | SIF_PAGE | SIF_DISABLENOSCROLL, 3, 8, true},     // kept, with nothing to scroll
        {SIF_RANGE, 2, 8, false},
    };
    for (const Step& step : steps) {
        list.Clear();
        SCROLLINFO info;
        info.fMask = step.mask;
        info.nMin = 0;
        info.nMax = step.max;
        info.nPage = step.pageSize;
        SetScrollInfo(list, SB_VERT, &info, TRUE);
        EXPECT_EQ((GetWindowLong(list, GWL_STYLE) & WS_VSCROLL) != 0, step.shown) << step.max;
        EXPECT_EQ(list.GetClientRect().right, step.shown ? 120 - bar : 120) << step.max;
    }
    // Each change of the client area was told with WM_SIZE.
    list.Clear();
    SCROLLINFO grow;
    grow.fMask = SIF_RANGE;
    grow.nMax = 50;
    SetScrollInfo(list, SB_VERT, &grow, TRUE);
    const auto sizes = list.Messages(WM_SIZE);
    ASSERT_EQ(sizes.size(), 1u);
    EXPECT_EQ(LOWORD(static_cast<uintptr_t>(sizes[0].lParam)), 120 - bar);
}

}  // namespace
