// The shared part of every control: the default operations on the control's window,
// geometry in design units for both orientations, colours and font, the refresh
// flags, the SQL form of the value and the colour blink with its thread.
#include "pages/ControlBase.h"

#include "foundation/Conversions.h"
#include "foundation/Fonts.h"
#include "foundation/RuntimeHelpers.h"
#include "foundation/Tokenizer.h"
#include "pages/CMyFormDlg.h"
#include "pages/ControlContainer.h"
#include "pages/PageScaling.h"
#include "pages/PagesInternal.h"
#include "platform/Threads.h"
#include "platform/ui/MessageQueue.h"
#include "platform/ui/Paint.h"
#include "platform/ui/Screen.h"

#include <cstdlib>
#include <random>

namespace {

constexpr char16_t kEventSeparator = u'\x02';

// The blink thread hands each colour to the page's thread with this message (a send,
// so the record lives for the call).
struct BlinkColorRequest {
    ControlBase* control;
    CString color;
};

}  // namespace

bool IsTransparentColor(const CString& color)
{
    return StringToInt(color) < 0;
}

ControlBase::ControlBase() = default;

ControlBase::~ControlBase()
{
    const platform::RunEndNoUnwinding noUnwinding;
    StopBlinkAndWait();
    if (m_font != nullptr)
        ui::DeleteObject(m_font);
    if (m_backBrush != nullptr)
        ui::DeleteObject(m_backBrush);
}

void ControlBase::StopBlinkAndWait()
{
    // A wait for a thread to end, as a join: it never unwinds (destructors make it).
    const platform::RunEndNoUnwinding noUnwinding;
    blinkStop = true;
    // The blink thread may be waiting for this thread to apply a colour: serve sends
    // while waiting for it.
    while (blinkRunning.load())
        ui::SleepServingSent(10);
    m_blinkThread.Join();
}

int ControlBase::Orientation() const
{
    return page != nullptr ? page->geometry.orientation : 0;
}

bool ControlBase::ShowsOnCurrentPlane() const
{
    const int16_t currentPlane = page != nullptr ? page->currentPlane : 0;
    return visible && (plane == 0 || plane == currentPlane);
}

ui::RECT ControlBase::ScaledRect() const
{
    const DesignRect& r = designRect[Orientation() == 1 ? 1 : 0];
    ui::RECT rect;
    if (page != nullptr)
        rect = ScaleRectToScreen(*page, r.left, r.top, r.right - r.left, r.bottom - r.top);
    else
        rect = ui::RECT{r.left, r.top, r.right, r.bottom};
    rect.left += itemOffsetX;
    rect.right += itemOffsetX;
    rect.top += itemOffsetY;
    rect.bottom += itemOffsetY;
    return rect;
}

void ControlBase::MarkChanged()
{
    if (page != nullptr)
        page->MarkControlChanged(id);
}

void ControlBase::Show(bool show)
{
    if (ui::Window* window = GetWindow())
        window->ShowWindow(show ? ui::SW_SHOW : ui::SW_HIDE);
}

void ControlBase::RecreateGdiObjects()
{
    ui::Window* window = GetWindow();
    if (window == nullptr)
        return;
    ui::HFONT font = nullptr;
    const CMyFormDlg* owner = page;
    const FontHeightScaling scaling = [owner](int size) { return owner != nullptr ? ScaleFontSize(*owner, size) : size; };
    CreateStyledFont(scaling, fontName, fontSize[Orientation() == 1 ? 1 : 0], fontStyle, &font);
    window->SetFont(font, ui::TRUE);
    if (m_font != nullptr)
        ui::DeleteObject(m_font);
    m_font = font;
}

void ControlBase::SetAlignment(int32_t code)
{
    alignment = code;
}

void ControlBase::SetForeColor(const CString& color)
{
    foreColor = color;
    if (GetWindow() == nullptr)
        return;
    if (StringToInt(backColor) == -1)
        Invalidate();
    else
        MarkChanged();
}

void ControlBase::SetBackColor(const CString& color)
{
    backColor = color;
    if (m_backBrush != nullptr) {
        ui::DeleteObject(m_backBrush);
        m_backBrush = nullptr;
    }
    const int number = StringToInt(color);
    if (number == -2)
        m_backBrush = ui::CreateSolidBrush(ui::GetSysColor(ui::COLOR_BTNFACE));
    else if (number >= 0)
        m_backBrush = ui::CreateSolidBrush(ColorFromStringOrWhite(color));
    if (GetWindow() == nullptr)
        return;
    if (number == -1)
        Invalidate();
    else
        MarkChanged();
}

void ControlBase::SetBorder(int32_t kind)
{
    borderKind = kind;
    if (ui::Window* window = GetWindow()) {
        if (kind == 1)
            window->ModifyStyle(0, ui::WS_BORDER, ui::SWP_FRAMECHANGED);
        else
            window->ModifyStyle(ui::WS_BORDER, 0, ui::SWP_FRAMECHANGED);
    }
}

void ControlBase::Enable(bool enable)
{
    enabled = enable;
    if (ui::Window* window = GetWindow())
        window->EnableWindow(enable ? ui::TRUE : ui::FALSE);
}

void ControlBase::SetEventFlags(const CString& events)
{
    m_events = events;
    m_changeEventEnabled = HasEvent(u"X6");
}

bool ControlBase::HasEvent(const CString& code) const
{
    if (m_events.IsEmpty())
        return false;
    Tokenizer tokens(m_events, kEventSeparator);
    for (;;) {
        const bool more = tokens.HasMoreTokens();
        const CString token = tokens.NextToken();
        if (!token.IsEmpty() && token.CompareNoCase(code) == 0)
            return true;
        if (!more)
            return false;
    }
}

void ControlBase::Relayout()
{
    ui::Window* window = GetWindow();
    if (window == nullptr)
        return;
    RecreateGdiObjects();
    window->MoveWindow(ScaledRect(), ui::TRUE);
}

void ControlBase::SetValue(const CString& newValue)
{
    value = newValue;
}

CString ControlBase::GetValue()
{
    return value;
}

void ControlBase::SetText(const CString& newText)
{
    text = newText;
    if (ui::Window* window = GetWindow())
        window->SetWindowText(newText);
}

CString ControlBase::GetText()
{
    if (ui::Window* window = GetWindow())
        return window->GetWindowText();
    return text;
}

namespace {

// Under rotation mode 2 a value set while the page shows its second orientation is
// first brought into that orientation's units.
int32_t IntoCurrentOrientation(const ControlBase& control, int32_t value, bool horizontal)
{
    if (control.page == nullptr || control.Orientation() != 1 || LayoutOf(control.appState).rotationMode != 2)
        return value;
    return horizontal ? ScaleByFactorX(*control.page, value) : ScaleByFactorY(*control.page, value);
}

}  // namespace

void ControlBase::SetLeft(int32_t x)
{
    DesignRect& r = designRect[Orientation() == 1 ? 1 : 0];
    x = ClampDesignValue(int64_t{IntoCurrentOrientation(*this, x, true)});
    r.right = x + (r.right - r.left);
    r.left = x;
    PlaceWindowSide(0);
}

void ControlBase::SetTop(int32_t y)
{
    DesignRect& r = designRect[Orientation() == 1 ? 1 : 0];
    y = ClampDesignValue(int64_t{IntoCurrentOrientation(*this, y, false)});
    r.bottom = y + (r.bottom - r.top);
    r.top = y;
    PlaceWindowSide(1);
}

void ControlBase::SetWidth(int32_t width)
{
    DesignRect& r = designRect[Orientation() == 1 ? 1 : 0];
    r.right = r.left + ClampDesignValue(int64_t{IntoCurrentOrientation(*this, width, true)});
    PlaceWindowSide(2);
    // A new size is refreshed after the action list (a new place is not).
    MarkChanged();
}

void ControlBase::SetHeight(int32_t height)
{
    DesignRect& r = designRect[Orientation() == 1 ? 1 : 0];
    r.bottom = r.top + ClampDesignValue(int64_t{IntoCurrentOrientation(*this, height, false)});
    PlaceWindowSide(3);
    MarkChanged();
}

// Only the side or size the setter changed moves: the window keeps the rest of its
// present rectangle, and the changed side takes its place in the class's own rectangle
// (a Label or Input inside a frame element stays inside the frame's lines on every
// side). A place is less the page's scroll position (item controls of a Looper move
// inside their item, which does not scroll with the page). The window is moved without
// repaint: a new size is refreshed after the action list.
void ControlBase::PlaceWindowSide(int side)
{
    ui::Window* window = GetWindow();
    if (window == nullptr)
        return;
    const ui::RECT screen = window->GetWindowRect();
    ui::POINT origin{screen.left, screen.top};
    ui::ScreenToClient(window->GetParent(), &origin);
    int32_t x = origin.x;
    int32_t y = origin.y;
    int32_t width = screen.right - screen.left;
    int32_t height = screen.bottom - screen.top;
    const ui::RECT target = LayoutRect();
    const bool onPage = page != nullptr && container != nullptr && container->ownerLooper == nullptr;
    switch (side) {
    case 0: x = target.left - (onPage ? page->horizontalScrollPosition : 0); break;
    case 1: y = target.top - (onPage ? page->verticalScrollPosition : 0); break;
    case 2: width = target.right - target.left; break;
    default: height = target.bottom - target.top; break;
    }
    window->MoveWindow(x, y, width, height, ui::FALSE);
}

int32_t ControlBase::GetLeft()
{
    return designRect[Orientation() == 1 ? 1 : 0].left;
}

int32_t ControlBase::GetTop()
{
    return designRect[Orientation() == 1 ? 1 : 0].top;
}

int32_t ControlBase::GetWidth()
{
    const DesignRect& r = designRect[Orientation() == 1 ? 1 : 0];
    return r.right - r.left;
}

int32_t ControlBase::GetHeight()
{
    const DesignRect& r = designRect[Orientation() == 1 ? 1 : 0];
    return r.bottom - r.top;
}

int32_t ControlBase::CreateControl(ui::HWND parent, int32_t windowId)
{
    if (GetWindow() != nullptr) {
        Relayout();
        return 1;
    }
    const ui::DWORD style = ui::WS_CHILD | (ShowsOnCurrentPlane() ? ui::WS_VISIBLE : 0);
    if (!CreateWindowAt(parent, ScaledRect(), style, windowId))
        return 0;
    ui::Window* window = GetWindow();
    if (window == nullptr)
        return 0;
    window->SetWindowText(text);
    Enable(enabled);
    SetBorder(borderKind);
    SetBackColor(backColor);
    ui::SetWindowPos(window->GetSafeHwnd(), ui::HWND_TOP, 0, 0, 0, 0, ui::SWP_NOMOVE | ui::SWP_NOSIZE);
    RecreateGdiObjects();
    return 1;
}

void ControlBase::DestroyControl()
{
    ui::Window* window = GetWindow();
    if (window == nullptr)
        return;
    window->DestroyWindow();
    if (m_font != nullptr) {
        ui::DeleteObject(m_font);
        m_font = nullptr;
    }
}

void ControlBase::LoadClassSettings(const ControlDefinitionRow&, const ControlLoadContext&) {}

bool ControlBase::SetChangeEventEnabled(bool enabled)
{
    const bool previous = m_changeEventEnabled;
    m_changeEventEnabled = enabled;
    return previous;
}

CString ControlBase::FillItems(int32_t, int32_t)
{
    return CString();
}

void ControlBase::SetReadOnly(bool) {}

void ControlBase::SetHintText(const CString&) {}

bool ControlBase::CreateWindowAt(ui::HWND, const ui::RECT&, ui::DWORD, int32_t)
{
    return false;
}

void ControlBase::SetVisible(bool show)
{
    visible = show;
    Show(ShowsOnCurrentPlane());
}

void ControlBase::Invalidate()
{
    if (ui::Window* window = GetWindow())
        window->Invalidate(ui::TRUE);
    if (container != nullptr && container->parentWindow) {
        const ui::RECT rect = ScaledRect();
        ui::InvalidateRect(container->parentWindow, &rect, ui::TRUE);
    }
}

void ControlBase::InvalidatePageArea()
{
    ui::Window* window = GetWindow();
    if (window == nullptr || container == nullptr || !container->parentWindow)
        return;
    ui::RECT rect = window->GetWindowRect();
    ui::MapWindowPoints(ui::HWND(), container->parentWindow, &rect);
    ui::InvalidateRect(container->parentWindow, &rect, ui::TRUE);
}

void ControlBase::InvalidatePageAreaWithFrame()
{
    InvalidatePageArea();
    if (captionShape != nullptr)
        captionShape->InvalidatePageArea();
}

void ControlBase::SetFont(const CString& face, int32_t size0, int32_t size1, int32_t style)
{
    fontName = face;
    fontSize = {size0, size1};
    fontStyle = style;
    RecreateGdiObjects();
}

void ControlBase::ResetRefreshState(bool resetValue, int32_t kind, int32_t copyFromPrevious, int32_t secondOption)
{
    if (resetValue)
        valueLoaded = false;
    if (kind == 1 || (kind == 3 && GetItemCount() <= 0)) {
        contentLoaded = false;
        copyPreviousItemContent = copyFromPrevious == 1;
        secondRefreshOption = secondOption == 1;
    }
}

CString ControlBase::GetValueForSql(bool quote)
{
    CString sql = GetValue();
    sql.Replace(CString(u"'"), CString(u"''"));
    if (valueKind == 2)
        return sql.IsEmpty() ? CString(u"0") : sql;
    if (quote)
        return u"'" + sql + u"'";
    return sql;
}

void ControlBase::Blink(bool on, const CString& color1, const CString& color2, int32_t interval, int32_t count)
{
    if (OwnBlink(on, color1, color2, interval, count))
        return;
    if (!on) {
        blinkStop = true;
        return;
    }
    {
        std::lock_guard lock(m_blinkLock);
        blinkColors = {color1, color2};
        blinkInterval = interval;
        blinkCount = count < 1 ? -1 : count;
        blinkStop = false;
        if (blinkRunning.load()) {
            blinkRestart = true;
            return;
        }
        m_blinkKeptColor = backColor;
    }
    m_blinkThread.Join();  // a thread that ended on its own
    // The thread reaches the page by this handle only: the page's window object belongs
    // to the page's thread, which may destroy it while the blink still runs.
    m_blinkPageWindow = page != nullptr ? page->GetSafeHwnd() : ui::HWND();
    blinkRunning = true;   // counted as running before the thread starts
    if (!m_blinkThread.Start([this](std::stop_token stop) { BlinkThread(stop); }))
        blinkRunning = false;
}

void ControlBase::BlinkThread(std::stop_token)
{
    std::srand(static_cast<unsigned>(std::random_device{}()));
    blinkRestart = false;
    CString kept;
    {
        std::lock_guard lock(m_blinkLock);
        kept = m_blinkKeptColor;
    }
    // Colours are applied on the page's thread, which owns the windows and the page's
    // list of changed controls.
    auto apply = [this](const CString& color) {
        const ui::HWND pageWindow = m_blinkPageWindow;
        if (pageWindow) {
            BlinkColorRequest request{this, color};
            ui::SendMessage(pageWindow, kApplyBlinkColorMessage, 0, reinterpret_cast<ui::LPARAM>(&request));
        }
    };
    for (;;) {
        int index = 0;
        int changes = 0;
        while (!blinkStop.load()) {
            CString color;
            int32_t interval = 0;
            {
                std::lock_guard lock(m_blinkLock);
                color = blinkColors[index];
                interval = blinkInterval;
            }
            apply(color);
            platform::SleepUnlessStopped(static_cast<uint32_t>(interval > 0 ? interval : 1), blinkStop);
            index = 1 - index;
            ++changes;
            if (blinkRestart.exchange(false))
                changes = 0;
            std::lock_guard lock(m_blinkLock);
            if (blinkCount > 0 && changes >= blinkCount)
                break;
        }
        apply(kept);
        // A restart that came after the last change starts the blink again; otherwise
        // the thread ends, and the next Blink starts a new one.
        std::lock_guard lock(m_blinkLock);
        if (blinkRestart.exchange(false) && !blinkStop.load())
            continue;
        blinkRunning = false;
        return;
    }
}

// Called by the page window for kApplyBlinkColorMessage.
void ApplyBlinkColorRequest(ui::LPARAM lParam)
{
    const auto* request = reinterpret_cast<const BlinkColorRequest*>(lParam);
    if (request == nullptr)
        return;
    request->control->SetBackColor(request->color);
    if (ui::Window* window = request->control->GetWindow()) {
        ui::RECT rect = window->GetWindowRect();
        if (request->control->page != nullptr && request->control->page->GetSafeHwnd()) {
            ui::MapWindowPoints(ui::HWND(), request->control->page->GetSafeHwnd(), &rect);
            ui::InvalidateRect(request->control->page->GetSafeHwnd(), &rect, ui::FALSE);
        }
        window->Invalidate(ui::FALSE);
    } else {
        // A window-less control (Shape, radio group) repaints its area of the page.
        request->control->AfterRepaint();
    }
}
