// The page window: construction and destruction, the dialog start (geometry, controls,
// root services, OpenForm, placement, scroll bars, the after-open timer), the page's
// colours and painting, closing (CloseForm), the page blink, and what the action
// interpreter and the expression evaluators read of the page.
#include "pages/CMyFormDlg.h"
#include "pages/SystemNotifications.h"

#include "actions/Executor.h"
#include "actions/NameLookups.h"
#include "actions/RaiseEvent.h"
#include "expressions/EvaluateExpression.h"
#include "expressions/NumericEvaluation.h"
#include "expressions/SqlReferences.h"
#include "foundation/Conversions.h"
#include "foundation/Tokenizer.h"
#include "pages/ControlContainer.h"
#include "pages/PageCommands.h"
#include "pages/PageRefresh.h"
#include "pages/PageKeys.h"
#include "pages/PageScaling.h"
#include "pages/PageShapes.h"
#include "pages/PagesInternal.h"
#include "platform/Threads.h"
#include "platform/ui/DeviceShell.h"
#include "platform/ui/Image.h"
#include "platform/ui/MessageBox.h"
#include "platform/ui/MessageQueue.h"
#include "platform/ui/Paint.h"
#include "platform/ui/Screen.h"
#include "runtime/AppState.h"
#include "runtime/StoredText.h"

#include <random>

namespace {

// The three separators nest. CloseForm cuts its parameters into fields at \x02, the first field
// into items at \x04, and an item into a kind and an expression at \x05, so the two items
// "1\x05A\x040\x05B" read as A taken as text and B taken as a number. An event list is cut at \x02
// alone.
constexpr char16_t kFieldSeparator = u'\x02';
constexpr char16_t kItemSeparator = u'\x04';
constexpr char16_t kPartSeparator = u'\x05';

// The timer id is scoped to the page's window. The periods are in milliseconds, and the root page
// waits twice as long as any other page.
constexpr ui::UINT_PTR kAfterOpenTimer = 1;
constexpr ui::UINT kAfterOpenPeriodRoot = 200;
constexpr ui::UINT kAfterOpenPeriod = 100;

// The dialog template of a page: an empty popup with a caption and a system menu.
constexpr ui::DWORD kPageStyle = ui::WS_POPUP | ui::WS_CAPTION | ui::WS_SYSMENU;

}  // namespace

CMyFormDlg::CMyFormDlg(ui::HWND parent) : ui::Dialog(parent)
{
    // Events start switched on, and SetEventList later sets the flags from the page's own list.
    // The template size is only a start: PlaceWindow moves or maximises the window once OpenForm
    // has run.
    eventFlags.flags.fill(true);
    SetTemplate(ui::RECT{0, 0, 240, 320}, kPageStyle, CString());
}

// The order matters: services, timers and threads end first, then the drawing objects go, then the
// controls, and the window last. A thread still running after that would work on members that no
// longer exist.
CMyFormDlg::~CMyFormDlg()
{
    const platform::RunEndNoUnwinding noUnwinding;
    // The root page stops the network logging and capture-port drivers it may have
    // started, whether or not they run.
    if (rootPage) {
        StopNetlogDrivers();
        if (GetVoiceServices().rootPageClosed != nullptr)
            GetVoiceServices().rootPageClosed(*this);
        // The reader libraries go with the project that loaded them.
        if (appState != nullptr)
            appState->FreeReaderLibraries();
    }
    RemoveTrayIcon();
    ReleasePageIcon();
    m_timersEnded = true;
    // This has to come while m_controls is still there. DestroyWindow below also leads to a
    // WM_DESTROY that stops the sets, but by then the controls have been freed.
    StopActionSets();
    // Joins the blink thread, whose function captured this page's address and reads its members
    // until it ends.
    StopPageBlink();
    ReleaseBackgroundImage();
    if (backgroundBrush != nullptr)
        ui::DeleteObject(backgroundBrush);
    if (whiteBrush != nullptr)
        ui::DeleteObject(whiteBrush);
    // A page that hid the task bar shows it again when its opener showed it.
    if (!taskBarShown && parentTaskBarShown)
        ShowTaskBarWindow(true);
    // The controls were built on this window, so they are released while it still exists.
    m_controls.reset();
    DestroyWindow();
}

// Fills the flags that the page tests before it raises an event. The voice event is looked for
// separately, without regard to case, and its flag is cleared first so that a second call with
// another list does not keep the old answer.
void CMyFormDlg::SetEventList(const CString& eventList)
{
    ParseFormEventFlags(eventFlags, eventList);
    voiceEventFlag = false;
    Tokenizer tokens(eventList, kFieldSeparator);
    for (bool more = !eventList.IsEmpty(); more;) {
        // Asked before the token is taken, so the round in which the answer turns false still
        // reads and compares one token. An empty list skips the loop altogether.
        more = tokens.HasMoreTokens();
        if (tokens.NextToken().CompareNoCase(kVoiceEventCode) == 0)
            voiceEventFlag = true;
    }
}

void CMyFormDlg::AttachEnvironment()
{
    FillActionEnvironment(appState, m_environment);
    // The environment gets the address of a member of this page, so nothing may use it for
    // starting action sets once the page is gone.
    m_environment.actionSetThreads = &m_actionSetThreads;
}

// Puts the page back to its state before opening. OnInitDialog calls it before the controls are
// built and before any event can run, because it clears the initial focus control and the closing
// and placed marks.
void CMyFormDlg::ResetPageState()
{
    keyActions = PageKeyActions{};
    ResetActionSetTimers();
    initialFocusControl = nullptr;
    closing = false;
    windowPlaced = false;
    if (backgroundBrush != nullptr)
        ui::DeleteObject(backgroundBrush);
    if (whiteBrush != nullptr)
        ui::DeleteObject(whiteBrush);
    // The old brushes were deleted above, so a repeated call leaks nothing. This brush keeps the
    // colour of this moment, while WM_ERASEBKGND and PaintPage make their own brush from the
    // colour current at the time.
    backgroundBrush = ui::CreateSolidBrush(backgroundColor);
    whiteBrush = ui::CreateSolidBrush(ui::RGB(255, 255, 255));
}

// Returns 1 when the controls stand and 0 after showing the build error. The container stays in
// m_controls even after a failure, so code that tests the pointer for null will still reach it.
int CMyFormDlg::CreateControls()
{
    m_controls = std::make_unique<ControlContainer>(appState);
    const CString error = m_controls->BuildControls(this, 0, GetSafeHwnd(), true, nullptr, nullptr);
    if (error.IsEmpty()) {
        // One handle per project table that the page's controls read.
        const ui::HWND window = GetSafeHwnd();
        // Comes after the build because BoundControls walks the finished controls. The error
        // callback captures the window handle by value and not the page.
        m_tableHandles = CreateTableHandles(HostOf(appState), GetPageIdText(), GetProjectPrefix(), BoundControls(),
                                            [window](const CString& text) { ui::MessageBox(window, text, CString(), ui::MB_OK); });
        return 1;
    }
    ui::MessageBox(GetSafeHwnd(), error, CString(), ui::MB_OK);
    return 0;
}

// Runs the whole start of the page in a fixed order: environment, geometry, controls, root
// services, OpenForm, then placement and scroll bars. Placement comes after OpenForm so that it
// works with whatever geometry, plane and bar settings the opening actions leave. The return value
// tells the dialog whether to set the focus itself: TRUE lets it, FALSE leaves the focus where it
// is.
ui::BOOL CMyFormDlg::OnInitDialog()
{
    ui::Dialog::OnInitDialog();
    AttachEnvironment();
    const PageLayoutSettings layout = LayoutOf(appState);
    // In these two modes orientation becomes 0 when design and screen lie the same way and 1 when
    // they differ. A 240 by 320 design on an 800 by 480 screen is portrait against landscape, so
    // it gets 1, which selects the second entry of the geometry arrays. A square counts as
    // portrait. Other modes keep the orientation already set.
    if (layout.rotationMode == 2 || layout.rotationMode == 3) {
        const bool designLandscape = layout.designHeight < layout.designWidth;
        const bool screenLandscape = ui::GetSystemMetrics(ui::SM_CYSCREEN) < ui::GetSystemMetrics(ui::SM_CXSCREEN);
        geometry.orientation = designLandscape == screenLandscape ? 0 : 1;
    }
    ScaleGeometry();
    SetWindowText(pageTitle);
    SetPageIcon();
    // The wait cursor while the page loads, the cursor of before once its events may run.
    const ui::HCURSOR cursorBefore = ui::ShowWaitCursor(true);
    ResetPageState();
    // A page whose controls cannot be built ends with 0, but its start runs to the end:
    // its OpenForm actions run and the modal loop closes afterwards.
    if (CreateControls() == 0)
        ui::Dialog::EndDialog(kCloseCodeOrdinary);

    PrepareBackgroundImage();
    LoadPageKeyActions(*this);

    // Set before the services and OpenForm run, and read again at the end: if it has been cleared
    // by then, the start gives no focus and returns FALSE.
    initialised = true;
    SetLastInitialisedPage(appState, this);
    ownerThread = platform::GetCurrentThreadId();
    if (rootPage) {
        SetRootPage(appState, this);
        StartRootServices();
        // The project's speech is set up before anything else of the page shows: a
        // recognizer that cannot be configured (it has said why) ends the page at once.
        if (GetVoiceServices().rootPageOpened != nullptr && !GetVoiceServices().rootPageOpened(*this)) {
            // This exit lies before events are enabled, so OpenForm is not raised and the
            // after-open timer is not started. The cursor has to be restored here because the
            // normal restore below is not reached.
            ui::SetCursor(cursorBefore);
            ui::Dialog::EndDialog(kCloseCodeOrdinary);
            return ui::FALSE;
        }
        ui::SetForegroundWindow(GetSafeHwnd());
        StartRootNotifications();
    }

    ui::SetCursor(cursorBefore);
    m_eventsEnabled = true;
    {
        // The inner block ends the lock before ResumeIdleTimer is called, so the section is not
        // held across that call.
        platform::CriticalSectionLock lock(m_pageSection);
        m_idleSuspensions = 1;
    }
    ResumeIdleTimer();

    // Remembered so that PlaneChanged runs here only when OpenForm left the plane alone. A page
    // that opens and stays on plane 2 gets PlaneChanged(true), one that stays on plane 0 gets
    // PlaneChanged(false), and one whose actions moved it from 0 to 3 gets no call here.
    const int16_t openingPlane = currentPlane;
    if (eventFlags.IsSet(PageEvent::OpenForm))
        RaisePageEvent(PageEvent::OpenForm);
    // The opening actions may have destroyed the window, and every step below needs it.
    if (!IsWindow(GetSafeHwnd()))
        return ui::FALSE;
    if (currentPlane == openingPlane)
        PlaneChanged(currentPlane != 0);

    ApplyFrameStyle();
    PlaceWindow();
    SetUpScrollBars();
    afterOpenTimerStarted = true;
    ui::SetTimer(GetSafeHwnd(), kAfterOpenTimer, rootPage ? kAfterOpenPeriodRoot : kAfterOpenPeriod);
    // The initial focus control takes the focus unless an opening action gave it to a
    // control of its choice (the focus command cleared the result). Either focus stays:
    // only a page without both leaves the focus to the dialog's first tab stop.
    if (initialised && initialFocusControl != nullptr) {
        initialFocusControl->SetFocus();
        return ui::FALSE;
    }
    return initialised ? ui::TRUE : ui::FALSE;
}

// A full-screen page ignores its designed position and size: it is maximised and loses its raised
// edge. Any other page goes to the place in its geometry. Both ways end with windowPlaced set,
// which ResetPageState had cleared.
void CMyFormDlg::PlaceWindow()
{
    if (fullScreen) {
        ShowWindow(ui::SW_SHOWMAXIMIZED);
        ModifyStyleEx(ui::WS_EX_WINDOWEDGE, 0);
    } else {
        MoveToDesignedPlace();
    }
    windowPlaced = true;
}

// Index 1 holds the geometry for the turned orientation, and any orientation other than 1 uses
// index 0. The designed height leaves out the title bar, so a height of 320 with a caption of 24
// gives a window 344 high. Centring comes after the move because it needs the final size.
void CMyFormDlg::MoveToDesignedPlace()
{
    const int index = geometry.orientation == 1 ? 1 : 0;
    const int captionHeight = titleBar ? LayoutOf(appState).captionHeight : 0;
    MoveWindow(geometry.left[index], geometry.top[index], geometry.width[index], geometry.height[index] + captionHeight,
               ui::TRUE);
    if (centred)
        CenterOnScreen();
}

// Works out how far the page reaches beyond the screen in each direction and shows a bar where
// scrolling is allowed and the overflow is positive. A page 700 high on a screen of 600, with a
// caption of 20 and a task bar of 30, overflows by 700 - 600 + 20 + 30 = 150, so its vertical
// range is 0 to 150.
void CMyFormDlg::SetUpScrollBars()
{
    const PageLayoutSettings layout = LayoutOf(appState);
    const int index = geometry.orientation == 1 ? 1 : 0;
    int vertical = geometry.height[index] - ui::GetSystemMetrics(ui::SM_CYSCREEN);
    if (titleBar)
        vertical += layout.captionHeight;
    if (taskBarShown)
        vertical += layout.taskBarHeight;
    // A horizontal bar takes height away from the page, so its thickness counts as vertical
    // overflow. The width below is treated the same way. The test is whether scrolling is allowed,
    // not whether the other bar ends up visible.
    if (horizontalScrolling)
        vertical += ui::GetSystemMetrics(ui::SM_CYHSCROLL);
    int horizontal = geometry.width[index] - ui::GetSystemMetrics(ui::SM_CXSCREEN);
    if (verticalScrolling)
        horizontal += ui::GetSystemMetrics(ui::SM_CXVSCROLL);

    // The overflow is stored as the maximum even when it is zero or negative and the bar is
    // removed. SWP_FRAMECHANGED makes the window recalculate its frame; without it the changed bar
    // style would not show properly.
    auto setUp = [this](bool on, int extent, int bar, ui::DWORD style, int32_t& position, int32_t& maximum) {
        maximum = extent;
        if (on && extent > 0) {
            ModifyStyle(0, style, ui::SWP_FRAMECHANGED);
            ui::SetScrollRange(GetSafeHwnd(), bar, 0, extent, ui::TRUE);
            position = 0;
            ui::SetScrollPos(GetSafeHwnd(), bar, 0, ui::TRUE);
        } else {
            ModifyStyle(style, 0, ui::SWP_FRAMECHANGED);
        }
    };
    setUp(verticalScrolling, vertical, ui::SB_VERT, ui::WS_VSCROLL, verticalScrollPosition, verticalScrollMaximum);
    setUp(horizontalScrolling, horizontal, ui::SB_HORZ, ui::WS_HSCROLL, horizontalScrollPosition,
          horizontalScrollMaximum);
}

// Does not test eventFlags; the callers in this class do so first. For a page titled Orders the
// trace texts become "Form::OpenForm (Orders) <<" before the actions and the same with ">>" after
// them. The result is whatever RaiseEvent returns.
bool CMyFormDlg::RaisePageEvent(PageEvent event)
{
    const PageEventInfo& info = GetPageEventInfo(event);
    const CString word = CString(info.traceText);
    // The trace word ("Form::OpenForm (") carries the title and the ending.
    const CString start = word + pageTitle + u") <<";
    const CString end = word + pageTitle + u") >>";
    return RaiseEvent(*this, pageId, kPageControlId, CString(info.code), start, end, nullptr, true);
}

ui::BOOL CMyFormDlg::OnCommand(ui::WPARAM wParam, ui::LPARAM lParam)
{
    // Neither Enter nor Escape ends a page.
    const int id = ui::LOWORD(wParam);
    // The cast to a signed 16-bit value turns a high word of 0xFFFF into -1. Without it the value
    // would be 65535 and the comparison with -1 below would fail. Returning TRUE marks the command
    // as handled, so the dialog's default, which would end the page, is not reached.
    const int notification = static_cast<int16_t>(ui::HIWORD(wParam));
    if ((id == ui::IDOK && notification == 0) || (id == ui::IDCANCEL && (notification == 0 || notification == -1)))
        return ui::TRUE;
    return ui::Dialog::OnCommand(wParam, lParam);
}

// A case that returns has finished with its message, while one that breaks goes on to the dialog's
// own handling at the end. Keep that difference when adding a case: a return where a break is
// needed takes the default behaviour away.
ui::LRESULT CMyFormDlg::WindowProc(ui::UINT message, ui::WPARAM wParam, ui::LPARAM lParam)
{
    switch (message) {
    // For these messages wParam carries the control's device context and lParam its window, and
    // Windows uses the returned value as the brush for the control's background.
    case ui::WM_CTLCOLORSTATIC:
    case ui::WM_CTLCOLOREDIT:
    case ui::WM_CTLCOLORLISTBOX:
    case ui::WM_CTLCOLORBTN:
        return OnControlColor(message, reinterpret_cast<ui::HDC>(wParam), ui::HWND::FromParam(lParam));
    case ui::WM_ERASEBKGND: {
        ui::HDC dc = reinterpret_cast<ui::HDC>(wParam);
        const ui::RECT client = GetClientRect();
        // While a blink colour shows, it replaces the page's background here as well as in
        // PaintPage; otherwise each erase would flash the ordinary colour. Returning 1 tells
        // Windows that the erasing is done.
        ui::HBRUSH brush = ui::CreateSolidBrush(m_blinkShowing ? m_blinkColor.load() : backgroundColor);
        ui::FillRect(dc, &client, brush);
        ui::DeleteObject(brush);
        return 1;
    }
    case ui::WM_PAINT: PaintPage(); return 0;
    case ui::WM_DESTROY:
        // The page's sets end while its window and controls still stand: their lists
        // reach both, and their sends are served here until they are done.
        StopActionSets();
        break;
    // The watcher's messages when the page's message filter has not taken them.
    case kNetConnectMessage: DispatchSystemMessage(message, wParam, lParam); return 0;
    case kNetDisconnectMessage: DispatchSystemMessage(message, wParam, lParam); return 0;
    case kWakeupMessage: DispatchSystemMessage(message, wParam, lParam); return 0;
    case ui::WM_TIMER: {
        // A timer's work may destroy the page. The token is a local variable, so it can still be
        // tested when the object is gone, and the order of the test below matters: GetSafeHwnd is
        // called only when the page is still alive.
        const std::weak_ptr<const void> lifetime = LifetimeToken();
        OnTimer(wParam);
        if (lifetime.expired() || !GetSafeHwnd())
            return 0;
        break;
    }
    case ui::WM_KEYDOWN: OnKeyDown(static_cast<int32_t>(wParam)); break;
    case ui::WM_KEYUP: OnKeyUp(static_cast<int32_t>(wParam)); break;
    case ui::WM_VSCROLL:
    case ui::WM_HSCROLL:
        // The page's own bars (a scroll-bar control names itself in lParam).
        if (lParam == 0) {
            if (message == ui::WM_VSCROLL)
                OnVScroll(ui::LOWORD(wParam), ui::HIWORD(wParam));
            else
                OnHScroll(ui::LOWORD(wParam), ui::HIWORD(wParam));
        }
        break;
    case ui::WM_SETTINGCHANGE: {
        // The default handling runs first and its result is kept, so OnWinIniChange works after
        // the dialog has dealt with the change.
        const ui::LRESULT result = ui::Dialog::WindowProc(message, wParam, lParam);
        OnWinIniChange();
        return result;
    }
    case ui::WM_USER + 6: return OnSysTrayClick(lParam);
    case ui::WM_HOTKEY: return OnScanTriggerHotKey(static_cast<int>(wParam), lParam);
    case ui::WM_LBUTTONUP:
        if (eventFlags.IsSet(PageEvent::Click))
            RaisePageEvent(PageEvent::Click);
        return 0;
    case ui::WM_CONTEXTMENU:
        // The keyboard's request while the page itself has the focus (the Menu key,
        // Shift+F10); a control's request passed up is no RClick of the page, and the
        // right button's release raised its RClick before dispatch.
        if (ui::HWND::FromParam(wParam) == GetSafeHwnd() && eventFlags.IsSet(PageEvent::RClick)) {
            RaisePageEvent(PageEvent::RClick);
            return 0;
        }
        break;
    case ui::WM_CLOSE:
        // The caption's close button: XButtonClick when the page has actions for it; the
        // default turns into a Cancel, which a page ignores.
        if (eventFlags.IsSet(PageEvent::XButtonClick))
            RaisePageEvent(PageEvent::XButtonClick);
        return 0;
    case kRefreshPageRequest:
    case kRefreshPlaneRequest:
    case kRefreshControlRequest: return RunRefreshRequest(message, wParam);
    default:
        if (message == kApplyBlinkColorMessage) {
            ApplyBlinkColorRequest(lParam);
            return 0;
        }
        // Both messages carry the address of a std::function in wParam. RunOnPageThread's function
        // belongs to its caller, which waits in SendMessage until this returns; RunAfterWait's
        // belongs to the posted message. The handler therefore must not delete it. A null address
        // does nothing.
        if (message == kRunOnPageThreadMessage || message == kRunAfterWaitMessage) {
            if (const auto* work = reinterpret_cast<const std::function<void()>*>(wParam))
                (*work)();
            return 0;
        }
        if (message == kPageRefreshAfterActionsMessage) {
            RefreshAfterActions(*this);
            return 0;
        }
        // Sent by PageBlinkThread. A nonzero lParam shows the colour in wParam, and zero goes back
        // to the page's own background. Invalidating with erase makes the whole page repaint in
        // the new colour.
        if (message == kPageBlinkColorMessage) {
            m_blinkShowing = lParam != 0;
            m_blinkColor = static_cast<ui::COLORREF>(wParam);
            Invalidate(ui::TRUE);
            return 0;
        }
        break;
    }
    return ui::Dialog::WindowProc(message, wParam, lParam);
}

// Paints in layers: the background first, from the prepared bitmap or as a plain colour, then the
// shapes of the current plane on top. During a blink the image is left out, since it would hide
// the blink colour.
void CMyFormDlg::PaintPage()
{
    ui::PAINTSTRUCT paint;
    ui::HDC dc = ui::BeginPaint(GetSafeHwnd(), &paint);
    if (dc == nullptr)
        return;
    const int index = geometry.orientation == 1 ? 1 : 0;
    const ui::RECT area{0, 0, geometry.width[index], geometry.height[index]};
    const ui::COLORREF color = m_blinkShowing ? m_blinkColor.load() : backgroundColor;
    ui::SetBkColor(dc, color);
    if (m_backgroundDc != nullptr && !m_blinkShowing) {
        // The bitmap is as large as the page and moves against the scroll position: with the
        // vertical position at 40 it is drawn from y = -40, so it scrolls along with the shapes,
        // which get the same offsets.
        ui::BitBlt(dc, -horizontalScrollPosition, -verticalScrollPosition, area.right, area.bottom, m_backgroundDc, 0,
                   0, ui::SRCCOPY);
    } else {
        ui::HBRUSH brush = ui::CreateSolidBrush(color);
        ui::FillRect(dc, &area, brush);
        ui::DeleteObject(brush);
    }
    if (m_controls != nullptr)
        PaintShapes(*m_controls, dc, currentPlane, horizontalScrollPosition, verticalScrollPosition);
    ui::EndPaint(GetSafeHwnd(), &paint);
}

void CMyFormDlg::ReleaseBackgroundImage()
{
    if (m_backgroundDc == nullptr)
        return;
    // A bitmap cannot be deleted while it is selected into a device context, so the earlier one is
    // selected back first. Clearing m_backgroundDc makes a second call do nothing and makes
    // PaintPage fall back to the plain colour.
    ui::SelectObject(m_backgroundDc, m_previousBitmap);
    ui::DeleteObject(m_backgroundBitmap);
    ui::DeleteDC(m_backgroundDc);
    m_backgroundDc = nullptr;
    m_backgroundBitmap = nullptr;
    m_previousBitmap = nullptr;
}

// Draws the image once into a page-sized bitmap, so that painting needs just one copy. The size
// comes from the geometry of the current orientation, so this must run after ScaleGeometry and
// again whenever that size or the image settings change. With no path, or an image that does not
// load, any earlier bitmap is dropped and the page is painted plain.
void CMyFormDlg::PrepareBackgroundImage()
{
    if (backgroundImagePath.IsEmpty()) {
        ReleaseBackgroundImage();
        return;
    }
    int imageWidth = 0;
    int imageHeight = 0;
    ui::HBITMAP image = ui::LoadImageToBitmap(backgroundImagePath, IconModuleOf(appState, projectPrefix), 0, nullptr,
                                              1, &imageWidth, &imageHeight, false, backgroundColor, false);
    if (image == nullptr) {
        ReleaseBackgroundImage();
        return;
    }
    ReleaseBackgroundImage();
    const int index = geometry.orientation == 1 ? 1 : 0;
    const int width = geometry.width[index];
    const int height = geometry.height[index];
    ui::HDC windowDc = ui::GetDC(GetSafeHwnd());
    m_backgroundDc = ui::CreateCompatibleDC(windowDc);
    // Made from the window's context on purpose: a new memory context holds a one-by-one
    // monochrome bitmap, and a bitmap compatible with it would be monochrome too.
    m_backgroundBitmap = ui::CreateCompatibleBitmap(windowDc, width, height);
    ui::ReleaseDC(GetSafeHwnd(), windowDc);
    m_previousBitmap = ui::SelectObject(m_backgroundDc, static_cast<ui::HGDIOBJ>(m_backgroundBitmap));
    const ui::RECT all{0, 0, width, height};
    ui::HBRUSH brush = ui::CreateSolidBrush(backgroundColor);
    // Filled first because a centred, placed or proportionally scaled image may leave parts of the
    // page uncovered.
    ui::FillRect(m_backgroundDc, &all, brush);
    ui::DeleteObject(brush);

    ui::HDC imageDc = ui::CreateCompatibleDC(m_backgroundDc);
    ui::HGDIOBJ previous = ui::SelectObject(imageDc, static_cast<ui::HGDIOBJ>(image));
    // Mode 2 stretches the image over the whole page, 3 scales it in proportion, 4 centres it
    // unscaled, and any other value places it unscaled at backgroundImageX and backgroundImageY.
    switch (backgroundImageMode) {
    case 2: ui::StretchBlt(m_backgroundDc, 0, 0, width, height, imageDc, 0, 0, imageWidth, imageHeight, ui::SRCCOPY); break;
    case 3: {
        // Scaled with its proportions kept: by the larger relative overflow when both
        // have one sign, else by the one that is not negative.
        const double across = imageWidth != 0 ? static_cast<double>(imageWidth - width) / imageWidth : 0.0;
        const double down = imageHeight != 0 ? static_cast<double>(imageHeight - height) / imageHeight : 0.0;
        // With different signs the axis on which the image does not fall short decides. An image
        // of 400 by 100 on a page of 200 by 200 gives 0.5 and -1, so the width is used and the
        // result is 200 by 50 at y = 75.
        const bool sameSign = (across >= 0) == (down >= 0);
        const bool byWidth = sameSign ? across >= down : across >= 0;
        const double factor = 1.0 - (byWidth ? across : down);
        const int scaledWidth = static_cast<int>(imageWidth * factor);
        const int scaledHeight = static_cast<int>(imageHeight * factor);
        const int x = byWidth ? 0 : (width - scaledWidth) / 2;
        const int y = byWidth ? (height - scaledHeight) / 2 : 0;
        ui::StretchBlt(m_backgroundDc, x, y, scaledWidth, scaledHeight, imageDc, 0, 0, imageWidth, imageHeight,
                       ui::SRCCOPY);
        break;
    }
    case 4:
        // An image larger than the page gets a negative offset and is cropped evenly on both
        // sides: a width of 300 on a page of 200 starts at x = -50.
        ui::BitBlt(m_backgroundDc, (width - imageWidth) / 2, (height - imageHeight) / 2, imageWidth, imageHeight,
                   imageDc, 0, 0, ui::SRCCOPY);
        break;
    default:
        ui::BitBlt(m_backgroundDc, backgroundImageX, backgroundImageY, imageWidth, imageHeight, imageDc, 0, 0,
                   ui::SRCCOPY);
        break;
    }
    // The image has to leave its context before it can be deleted, so the context's first bitmap
    // goes back in.
    ui::SelectObject(imageDc, previous);
    ui::DeleteDC(imageDc);
    ui::DeleteObject(image);
}

// Closes in steps that depend on each other: background work stops, the return values are computed
// while the controls can still be read, the CloseForm actions run, and the root page's services
// end. With endDialog false all of this happens but the dialog itself is not ended.
void CMyFormDlg::CloseForm(bool endDialog, CommandArgs args)
{
    ClosePopupIfShown(appState, *this);
    if (m_blinkStarted) {
        const platform::RunEndNoUnwinding noUnwinding;  // a wait for a thread to end, as a join
        m_blinkStop = true;
        if (m_controls != nullptr)
            m_controls->StopBlinkingControls();
        // The wait keeps serving messages sent by other threads, so a thread that waits in
        // RunOnPageThread for this page to answer is not held up meanwhile. The join that follows
        // is short, because the thread clears m_blinkRunning as its last step.
        while (m_blinkRunning.load())
            ui::SleepServingSent(100);
        m_blinkThread.Join();
    }
    if (m_controls != nullptr)
        m_controls->StopFillingControls();
    closing = true;

    Tokenizer fields(args.parameters, kFieldSeparator);
    const CString list = fields.NextToken();
    // Only the first field holds the return values. If it is empty, the values already stored stay
    // as they are; otherwise they are replaced as a whole.
    if (!args.parameters.IsEmpty() && !list.IsEmpty()) {
        returnValues.Clear();
        Tokenizer items(list, kItemSeparator);
        for (;;) {
            const CString item = items.NextToken();
            // The first empty item ends the list.
            if (item.IsEmpty())
                break;
            Tokenizer parts(item, kPartSeparator);
            const CString kind = parts.NextToken();
            const CString expression = parts.NextToken();
            // Kind 1 evaluates the expression as text and any other kind as a number. The flag is
            // stored with the value, so a reader can tell the two apart.
            const bool isText = kind == u"1";
            returnValues.Add(isText ? EvaluateExpression(*this, expression, args.context, 1, 1)
                                    : EvaluateNumeric(*this, expression, args.context, 1, 2),
                             isText);
        }
    }

    // Taken before the actions run, because they may destroy the page; after that no member may be
    // touched. It is tested again after the recognizer command, before EndDialog.
    const std::weak_ptr<const void> lifetime = LifetimeToken();
    if (eventFlags.IsSet(PageEvent::CloseForm))
        RaisePageEvent(PageEvent::CloseForm);
    if (lifetime.expired())
        return;
    if (rootPage) {
        // The root page's services end with it: the tray icon, the watcher thread (given
        // up to 250 ms to end) and the speech recognition, closed as command 85 closes it,
        // which clears or sets the run's error record.
        RemoveTrayIcon();
        // The stop is signalled before the wait so that the watcher can already be ending during
        // it. StopRootServices then runs whether or not the watcher ended in time.
        SignalRootServicesStop();
        {
            const platform::RunEndNoUnwinding noUnwinding;  // a wait for a thread to end, as a join
            ui::WaitServingSent([this] { return Watcher() == nullptr || !Watcher()->IsRunning(); }, 250);
        }
        StopRootServices();
        CmdStopRecognizer(this, args);
        if (lifetime.expired())
            return;
    }
    if (endDialog)
        ui::Dialog::EndDialog(kCloseCodeOrdinary);
}

// Ends any earlier blink first, so there is one blink thread at most. The stop mark has to be
// cleared after that call, which sets it; otherwise the new thread would end before showing a
// colour.
void CMyFormDlg::StartPageBlink(ui::COLORREF first, ui::COLORREF second, int32_t interval, int32_t count)
{
    StopPageBlink();
    m_blinkStarted = true;
    m_blinkStop = false;
    m_blinkRunning = true;  // counted as running before the thread starts
    m_blinkSavedColor = backgroundColor;
    // The colours and numbers are captured by value, since the thread outlives this call. If the
    // thread cannot start, the running mark is taken back; left set, it would make StopPageBlink
    // wait for ever.
    if (!m_blinkThread.Start([this, first, second, interval, count](std::stop_token) {
            PageBlinkThread(first, second, interval, count);
        }))
        m_blinkRunning = false;
}

// differs: page-blink-stop-prompt
void CMyFormDlg::StopPageBlink()
{
    // A wait for a thread to end, as a join: it never unwinds (destructors make it).
    const platform::RunEndNoUnwinding noUnwinding;
    // The stop mark comes first, as a blink without a count ends only because of it. When no blink
    // is running the loop is skipped, so the destructor and StartPageBlink can call this without
    // checking.
    m_blinkStop = true;
    while (m_blinkRunning.load())
        ui::SleepServingSent(10);
    m_blinkThread.Join();
}

// Shows the two colours in turn until the count is reached or the stop mark is set. With a count
// of 3 and an interval of 500 it posts first, second, first, each for 500 ms, and then the return
// to the background. A count below 1 goes on until stopped, and an interval of zero or less
// becomes 1 ms.
void CMyFormDlg::PageBlinkThread(ui::COLORREF first, ui::COLORREF second, int32_t interval, int32_t count)
{
    std::srand(static_cast<unsigned>(std::random_device{}()));
    // The thread only changes the colour the page paints with; painting stays on the
    // page's thread.
    // Each colour change is posted to the page's thread, which owns the window and
    // paints; the last post gives the page its own background again.
    const ui::HWND window = GetSafeHwnd();
    ui::COLORREF color = first;
    int32_t changes = 0;
    while (!m_blinkStop.load()) {
        ui::PostMessage(window, kPageBlinkColorMessage, static_cast<ui::WPARAM>(color), 1);
        platform::SleepUnlessStopped(static_cast<uint32_t>(interval > 0 ? interval : 1), m_blinkStop);
        ++changes;
        if (count >= 1 && changes >= count)
            break;
        color = color == first ? second : first;
    }
    ui::PostMessage(window, kPageBlinkColorMessage, 0, 0);
    // Must remain the last statement: whoever waits for this mark goes on to join the thread and
    // may then destroy the page.
    m_blinkRunning = false;
}

// ---- ActionPage -------------------------------------------------------------------------

bool CMyFormDlg::IsGoToTarget() const
{
    CString targetPage;
    CString targetPrefix;
    GetGoToTarget(appState, targetPage, targetPrefix);
    // Both must match, since a page with the same id in another project is a different target.
    return targetPage == pageId && targetPrefix == projectPrefix;
}

// Reads and clears under a single lock, so a request made by another thread at the same moment is
// either returned now or kept for the next call. IsRepaintRequested looks without clearing.
bool CMyFormDlg::TakeRepaintRequest()
{
    std::lock_guard lock(m_refreshLock);
    const bool requested = m_repaintRequested;
    m_repaintRequested = false;
    return requested;
}

CString CMyFormDlg::TakeChangedControls()
{
    std::lock_guard lock(m_refreshLock);
    return m_changedControls.Take();
}

// False means that nothing was posted, because there is no window or the caller is already on the
// window's thread. True means only that the refresh is queued: RefreshAfterActions runs later,
// when the page's thread reaches the message.
bool CMyFormDlg::PostRefreshToPageThread()
{
    const ui::HWND window = GetSafeHwnd();
    if (!window || ui::GetWindowThreadId(window) == ui::GetCurrentThreadId())
        return false;
    ui::PostMessage(window, kPageRefreshAfterActionsMessage, 0, 0);
    return true;
}

// False tells the caller that it is already on the page's thread and must run the work itself.
bool CMyFormDlg::RunOnPageThread(const std::function<void()>& work)
{
    if (IsOwnThread())
        return false;
    // The page's thread runs the work while this one waits; a window that is gone (or
    // goes meanwhile) runs nothing, and nothing of the page is touched from here.
    const ui::HWND window = GetSafeHwnd();
    if (window)
        ui::SendMessage(window, kRunOnPageThreadMessage, reinterpret_cast<ui::WPARAM>(&work), 0);
    // True even when the window was gone and nothing ran, so that the caller does not run the work
    // on the wrong thread.
    return true;
}

// Queues the function to run on the page's thread once it gets back to handling posted messages.
// It refuses calls from other threads. The function is moved into the message, and false means
// that it will not run.
bool CMyFormDlg::RunAfterWait(std::function<void()> run)
{
    const ui::HWND window = GetSafeHwnd();
    if (!window || !IsOwnThread())
        return false;
    return ui::PostMessageWithPayload(window, kRunAfterWaitMessage,
                                      std::make_unique<std::function<void()>>(std::move(run)), 0, 0) != ui::FALSE;
}

// m_refreshLock guards this mark and the list of changed controls together, as they can be set on
// one thread and taken on another. Any new access to either needs the same lock.
void CMyFormDlg::RequestRepaint()
{
    std::lock_guard lock(m_refreshLock);
    m_repaintRequested = true;
}

void CMyFormDlg::MarkControlChanged(int32_t controlId)
{
    std::lock_guard lock(m_refreshLock);
    m_changedControls.Mark(controlId);
}

void CMyFormDlg::UnmarkControlChanged(int32_t controlId)
{
    std::lock_guard lock(m_refreshLock);
    m_changedControls.Unmark(controlId);
}

bool CMyFormDlg::IsRepaintRequested() const
{
    std::lock_guard lock(m_refreshLock);
    return m_repaintRequested;
}

// Returns the list and leaves it in place, unlike TakeChangedControls.
CString CMyFormDlg::ChangedControls() const
{
    std::lock_guard lock(m_refreshLock);
    return m_changedControls.Text();
}

// Until OnInitDialog has stored the thread id it is 0, and every caller counts as being on the
// page's thread.
bool CMyFormDlg::IsOwnThread() const
{
    return ownerThread == 0 || ownerThread == platform::GetCurrentThreadId();
}

// Invalidates without erasing, which avoids a flicker: PaintPage covers the page's whole area with
// its background anyway.
void CMyFormDlg::InvalidatePage()
{
    WithControls([this] {
        if (GetSafeHwnd())
            Invalidate(ui::FALSE);
    });
}

void CMyFormDlg::RelayoutLoopers(int32_t controlId)
{
    WithControls([this, controlId] {
        if (m_controls == nullptr)
            return;
        m_controls->ForEachLooper([controlId](ControlBase& looper, LooperItems& items) {
            if (looper.id == controlId)
                items.RelayoutItems();
        });
    });
}

void CMyFormDlg::InvalidateControl(int32_t controlId)
{
    WithControls([this, controlId] {
        ControlBase* control = m_controls != nullptr ? m_controls->FindControlById(controlId) : nullptr;
        if (control == nullptr)
            return;
        // A control with its own window is repainted through it. One without a window has nothing
        // to invalidate and is told through AfterRepaint instead. An unknown id is ignored.
        if (ui::Window* window = control->GetWindow())
            window->Invalidate(ui::TRUE);
        else
            control->AfterRepaint();
    });
}

// ---- ExpressionEnvironment ------------------------------------------------------------

const VariableTable* CMyFormDlg::GetApplicationVariables() const
{
    GlobalVariables* globals = GlobalsOf(appState);
    // Points into the application's own table, so the caller must not free it. Null when there are
    // no global variables.
    return globals != nullptr ? &globals->MainTable() : nullptr;
}

// Returns false and leaves value untouched when no control has this number. The lambda writes to
// locals by reference, so this and the methods like it rely on WithControls having run it before
// returning.
bool CMyFormDlg::GetControlValue(int controlNumber, CString& value)
{
    bool found = false;
    WithControls([&] {
        ControlBase* control = m_controls != nullptr ? m_controls->FindControlById(controlNumber) : nullptr;
        if (control == nullptr)
            return;
        value = control->GetValue();
        found = true;
    });
    return found;
}

int CMyFormDlg::GetControlInputType(int controlNumber)
{
    // The answer stays -1 when the control does not exist. FindControlIdByName below likewise
    // starts from -1.
    int kind = -1;
    WithControls([&] {
        ControlBase* control = m_controls != nullptr ? m_controls->FindControlById(controlNumber) : nullptr;
        if (control != nullptr)
            kind = control->valueKind;
    });
    return kind;
}

int CMyFormDlg::FindControlIdByName(const CString& name)
{
    int id = -1;
    WithControls([&] {
        if (m_controls != nullptr)
            id = m_controls->FindControlIdByName(name);
    });
    return id;
}

int CMyFormDlg::FindVariableIndexByName(const CString& name, bool local, const ExecutionContext* context)
{
    // Actions may run for a project other than the page's own, so the prefix of the context wins
    // and the page's prefix serves only when there is no context. The page id is this page's in
    // both cases.
    const CString prefix = context != nullptr ? context->GetProjectPrefix() : projectPrefix;
    return ::FindVariableIndexByName(ProjectDatabaseOf(appState), pageId, name, local, prefix);
}

// The leading :: in the body picks the free function of the same name; without it the method would
// call itself.
void CMyFormDlg::AddTableToFromClause(CString* sqlText, const CString& table, bool quoteNames, bool noLockHint,
                                      const CString& tablePrefix)
{
    ::AddTableToFromClause(sqlText, table, quoteNames, noLockHint, tablePrefix);
}

// Answers from the application state or, for planes and the table prefix, from the page itself.
// Without an application state, and for values not listed here, the base class answers.
CString CMyFormDlg::GetEnvironmentValue(EnvironmentValue which)
{
    if (appState == nullptr)
        return ExpressionEnvironment::GetEnvironmentValue(which);
    switch (which) {
    case EnvironmentValue::WorkingFolder: return appState->folders.workingFolder;
    case EnvironmentValue::ApplicationFolder: return appState->folders.applicationFolder;
    case EnvironmentValue::ThousandsSeparator: return appState->numbers.thousandSeparator;
    case EnvironmentValue::DecimalSeparator: return appState->numbers.decimalSeparator;
    case EnvironmentValue::CurrencySymbol: return appState->numbers.currencySymbol;
    case EnvironmentValue::CurrencyDecimalPlaces: return IntToString(appState->numbers.currencyDecimalPlaces);
    case EnvironmentValue::CommandLine: return appState->commandLine;
    case EnvironmentValue::LastKeyCode: return IntToString(appState->lastKeyCode);
    case EnvironmentValue::ClickedColumn: return IntToString(appState->clickedColumn);
    case EnvironmentValue::CurrentPlane: return IntToString(currentPlane);
    case EnvironmentValue::LastPlane: return IntToString(highestPlane);
    case EnvironmentValue::ProjectName: return appState->mainProjectName;
    case EnvironmentValue::CurrentLanguage: return appState->flags.multiLanguageText;
    case EnvironmentValue::PageTablePrefix: return projectPrefix;
    case EnvironmentValue::RecognitionConfidence: return IntToString(appState->recognitionConfidence.load());
    // Only the low byte is reported, so a stored 259 (0x103) reads as 3.
    case EnvironmentValue::RecognitionExtraEvent: return IntToString(appState->recognitionExtraEvent.load() & 0xFF);
    case EnvironmentValue::RecognitionAccuracy: return IntToString(appState->recognitionAccuracy.load());
    default: return ExpressionEnvironment::GetEnvironmentValue(which);
    }
}

Database* CMyFormDlg::GetProjectDatabase()
{
    return ProjectDatabaseOf(appState);
}

DataSourceHost* CMyFormDlg::GetDataSourceHost()
{
    return HostOf(appState);
}

// The default button is the one that Enter presses. Any answer other than Yes, including a message
// box that could not be shown, counts as no.
bool CMyFormDlg::AskYesNo(const CString& caption, const CString& message, bool yesIsDefault)
{
    const ui::UINT type = ui::MB_YESNO | ui::MB_ICONQUESTION | (yesIsDefault ? ui::MB_DEFBUTTON1 : ui::MB_DEFBUTTON2);
    return ui::MessageBox(GetSafeHwnd(), message, caption, type) == ui::IDYES;
}

// False covers two cases, a missing control and a text that AdmitStoredText refuses. In both the
// control is not given the new value.
bool CMyFormDlg::SetControlValue(int32_t controlId, const CString& value)
{
    bool stored = false;
    WithControls([&] {
        ControlBase* control = m_controls != nullptr ? m_controls->FindControlById(controlId) : nullptr;
        if (control == nullptr || !AdmitStoredText(value))
            return;
        control->SetValue(value);
        stored = true;
    });
    return stored;
}

// Returns copies, so the caller can use the list after WithControls has ended. The values are
// those of the moment of the call.
std::vector<BoundControl> CMyFormDlg::BoundControls()
{
    std::vector<BoundControl> bound;
    WithControls([&] { bound = BoundControlsHere(); });
    return bound;
}

// Does the collecting for BoundControls and reads the controls directly, so call it only from
// inside WithControls. Every control is listed, including those whose table and field names are
// empty.
std::vector<BoundControl> CMyFormDlg::BoundControlsHere()
{
    std::vector<BoundControl> bound;
    if (m_controls == nullptr)
        return bound;
    for (ControlBase* control : m_controls->Controls()) {
        BoundControl entry;
        entry.controlId = control->id;
        entry.sourceTable = control->sourceTable;
        // The names cross here: the control's lookup field becomes the entry's list field, and its
        // display field becomes the data field.
        entry.listField = control->lookupField;
        entry.dataField = control->displayField;
        entry.saveTable = control->saveTable;
        entry.saveField = control->saveField;
        entry.mandatory = control->mandatory;
        entry.valueKind = control->valueKind;
        entry.value = control->GetValue();
        bound.push_back(std::move(entry));
    }
    return bound;
}

namespace {

// Null when there is no container, no table with this id, or a table that does not offer row
// access. The pointer still belongs to the container, so use it only inside the WithControls call
// that found it.
TableRowAccess* FindTableRows(ControlContainer* controls, int32_t controlId)
{
    if (controls == nullptr)
        return nullptr;
    for (const auto& table : controls->ControlsOfType(static_cast<int32_t>(ControlType::Table))) {
        if (table->id == controlId)
            return dynamic_cast<TableRowAccess*>(table.get());
    }
    return nullptr;
}

}  // namespace

bool CMyFormDlg::GetTableRows(int32_t controlId, int32_t& rowCount, bool& hasTotals)
{
    // Cleared first, so a caller that ignores the result sees no rows and no totals for an unknown
    // table.
    rowCount = 0;
    hasTotals = false;
    bool found = false;
    WithControls([&] {
        TableRowAccess* table = FindTableRows(m_controls.get(), controlId);
        if (table == nullptr)
            return;
        rowCount = table->GetRowsAfterFilling(hasTotals);
        found = true;
    });
    return found;
}

// An unknown table is ignored. The row number is passed on as given, with no range check here.
void CMyFormDlg::SelectTableRow(int32_t controlId, int32_t row)
{
    WithControls([&] {
        if (TableRowAccess* table = FindTableRows(m_controls.get(), controlId))
            table->SelectRow(row);
    });
}

CString CMyFormDlg::ExpandSqlReferences(const CString& text, CString* sqlText, bool quoteNames, bool noLockHint,
                                        const CString& tablePrefix, ExecutionContext* context)
{
    // Hands the page itself over as the environment, so that the free function can ask it for
    // values. The :: is needed here too, to avoid calling this method again.
    return ::ExpandSqlReferences(*this, text, sqlText, quoteNames, noLockHint, tablePrefix, context);
}

void CMyFormDlg::ShowMessage(const CString& text)
{
    ui::MessageBox(GetSafeHwnd(), text, CString(), ui::MB_OK);
}
