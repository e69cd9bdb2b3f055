// The Check box control: a button window of one of three styles joined to the page's
// control interface, its state kept in the window (styles 1 and 2) or in the switch
// state it draws itself (style 3).
#include "controls/CMyCheckBox.h"

#include "controls/BackColor.h"
#include "foundation/Conversions.h"
#include "pages/ControlContainer.h"
#include "pages/ControlDefinitionRow.h"
#include "platform/ui/Messages.h"
#include "platform/ui/Paint.h"
#include "runtime/Variables.h"

#include <cmath>
#include <vector>

namespace {

constexpr ui::DWORD kAlignmentStyles = ui::BS_CENTER;  // BS_LEFT | BS_RIGHT

// The button style of an alignment code: 1 left, 2 centre, 3 right, none for the others.
ui::DWORD AlignmentStyle(int32_t code)
{
    switch (code) {
    case 1: return ui::BS_LEFT;
    case 2: return ui::BS_CENTER;
    case 3: return ui::BS_RIGHT;
    default: return 0;
    }
}

// How a value text reads as a state: upper case without spaces; digits alone (none at
// all too) are unchecked when they are all zeros; any other text is unchecked only when
// it reads "FALSE" or "NO".
bool ReadsChecked(const CString& value)
{
    CString copy = value;
    copy.MakeUpper();
    copy.Remove(u' ');
    bool digits = true;
    bool zero = true;
    for (int i = 0; i < copy.GetLength(); ++i) {
        const char16_t c = copy[i];
        if (c < u'0' || c > u'9') {
            digits = false;
            break;
        }
        if (c != u'0')
            zero = false;
    }
    if (digits)
        return !zero;
    return copy != u"FALSE" && copy != u"NO";
}

}  // namespace

CMyCheckBox::CMyCheckBox()
{
    type = static_cast<int32_t>(ControlType::Check);
    backColor = u"-1";
}

CMyCheckBox::~CMyCheckBox()
{
    DestroyWindow();
}

void CMyCheckBox::LoadClassSettings(const ControlDefinitionRow& row, const ControlLoadContext&)
{
    SetStyle(row.Int(PGDSTP));
    m_checkedText = row.Text(PGDTX1);
    m_uncheckedText = row.Text(PGDTX0);
}

void CMyCheckBox::SetAlignment(int32_t code)
{
    if (code == alignment)
        return;
    alignment = code;
    if (GetWindow() != nullptr) {
        ModifyStyle(kAlignmentStyles, AlignmentStyle(code));
        ui::Window::Invalidate(ui::TRUE);
    }
}

void CMyCheckBox::SetForeColor(const CString& color)
{
    foreColor = color;
    RefreshAfterChange(*this);
}

void CMyCheckBox::SetBackColor(const CString& colorText)
{
    // The brush of the colour (none while it is negative) is the shared part's; the box
    // paints with it at its next paint. A text that is not nine digits paints black, as
    // ColorFromString reads it (a copy: the text may be our own back colour).
    const CString color = colorText;
    ControlBase::SetBackColor(BrushColorText(color));
    backColor = color;
}

void CMyCheckBox::SetBorder(int32_t kind)
{
    ControlBase::SetBorder(kind);
    if (GetWindow() != nullptr)
        ui::Window::Invalidate(ui::TRUE);
}

void CMyCheckBox::Enable(bool enable)
{
    ControlBase::Enable(enable);
    if (GetWindow() != nullptr)
        ModifyStyle(enable ? 0 : ui::WS_TABSTOP, enable ? ui::WS_TABSTOP : 0);
}

void CMyCheckBox::SetEventFlags(const CString& events)
{
    ControlBase::SetEventFlags(events);
    m_flags.Assign(*this);
}

void CMyCheckBox::ShowState(bool checked)
{
    m_switchChecked = checked;
    if (GetWindow() == nullptr)
        return;
    SetCheck(checked ? ui::BST_CHECKED : ui::BST_UNCHECKED);
    if (m_style == 2)
        SetWindowText(checked ? m_checkedText : m_uncheckedText);
    else if (m_style == 3)
        ui::Window::Invalidate(ui::TRUE);
}

void CMyCheckBox::WriteVariables()
{
    // The state is a number ("1", "0"; "" only for the indeterminate look): the bound
    // variables are numeric ones, so they compare and stand in SQL as numbers.
    WriteBoundVariables(*this, GetValue(), kVariableNumber);
}

void CMyCheckBox::RepaintPageUnder()
{
    if (m_style != 3 || GetWindow() == nullptr || StringToInt(backColor) >= 0)
        return;
    ControlBase::Invalidate();
    if (container != nullptr && container->parentWindow)
        ui::UpdateWindow(container->parentWindow);
}

void CMyCheckBox::SetValue(const CString& newValue)
{
    value = newValue;
    ShowState(ReadsChecked(newValue));
    WriteVariables();
    MarkChanged();
    RepaintPageUnder();
}

CString CMyCheckBox::GetValue()
{
    if (GetWindow() == nullptr)
        return value;
    if (m_style == 3)
        return m_switchChecked ? u"1" : u"0";
    switch (GetCheck()) {
    case ui::BST_CHECKED: return u"1";
    case ui::BST_UNCHECKED: return u"0";
    default: return CString();
    }
}

void CMyCheckBox::SetChecked(int32_t state)
{
    value = IntToString(state);
    if (GetWindow() == nullptr)
        return;
    ShowState(state != 0);
    WriteVariables();
    MarkChanged();
    RepaintPageUnder();
}

void CMyCheckBox::SetText(const CString& newText)
{
    text = newText;
    if (GetWindow() == nullptr)
        return;
    ShowWindow(ui::SW_HIDE);
    if (m_style == 1)
        SetWindowText(newText);
    if (ShowsOnCurrentPlane())
        ShowWindow(ui::SW_SHOW);
    RefreshAfterChange(*this);
}

CString CMyCheckBox::GetText()
{
    if (m_style == 1 && GetWindow() != nullptr)
        return GetWindowText();
    return text;
}

bool CMyCheckBox::CreateWindowAt(ui::HWND parent, const ui::RECT& rect, ui::DWORD style, int32_t windowId)
{
    ui::DWORD kind = ui::BS_AUTOCHECKBOX;
    if (m_style == 2)
        kind |= ui::BS_PUSHLIKE;
    else if (m_style == 3)
        kind = ui::BS_OWNERDRAW;
    if (!ui::ButtonControl::Create(text, style | ui::WS_TABSTOP | ui::BS_MULTILINE | kind | AlignmentStyle(alignment),
                                   rect, parent, static_cast<ui::UINT>(windowId)))
        return false;
    SetWindowId(windowId);
    return true;
}

int32_t CMyCheckBox::CreateControl(ui::HWND parent, int32_t windowId)
{
    if (GetWindow() != nullptr)
        return ControlBase::CreateControl(parent, windowId);
    // The shared steps make the window and apply the colours, the enabling and the
    // border; the stored value then sets the state (and writes the variables).
    if (ControlBase::CreateControl(parent, windowId) == 0)
        return 0;
    SetValue(value);
    return 1;
}

void CMyCheckBox::DestroyControl()
{
    if (GetWindow() == nullptr)
        return;
    value = GetValue();
    ControlBase::DestroyControl();
    SetWindowId(0);
}

void CMyCheckBox::OnClicked()
{
    const ui::HWND self = GetSafeHwnd();
    int state = GetCheck();  // the automatic kinds have changed it already
    if (m_style == 3) {
        m_switchChecked = !m_switchChecked;
        state = m_switchChecked ? 1 : 0;
    }
    WriteVariables();
    if (state == 1 || state == 0) {
        const bool checked = state == 1;
        if (m_style == 2)
            SetWindowText(checked ? m_checkedText : m_uncheckedText);
        const size_t flag = checked ? kChecked : kUnchecked;
        if (m_flags.IsSet(flag) && !RaiseControlEvent(*this, checked ? u"X8" : u"X9", u"Check::Click (", self))
            return;  // the actions closed the page
    }
    if (m_style == 3) {
        ui::Window::Invalidate(ui::TRUE);
        RepaintPageUnder();
    }
}

ui::HBITMAP CMyCheckBox::CreateSwitchBitmap(bool checked)
{
    // A rounded track (radius half the height) with a round knob, drawn by coverage of
    // each pixel's centre so that the picture is the same on every machine.
    const int width = kSwitchWidth;
    const int height = kSwitchHeight;
    const double radius = height / 2.0;
    const uint32_t track = checked ? 0x2F80EDu : 0xFFFFFFu;
    const uint32_t edge = checked ? 0x1F60C0u : 0x8C8C8Cu;
    const uint32_t knob = checked ? 0xFFFFFFu : 0x404040u;
    const uint32_t outside = 0xFFFFFFu;
    const double knobX = checked ? width - radius : radius;
    std::vector<uint32_t> pixels(static_cast<size_t>(width) * height, outside);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            const double px = x + 0.5;
            const double py = y + 0.5;
            // Distance from the track's centre line segment.
            const double cx = px < radius ? radius : (px > width - radius ? width - radius : px);
            const double trackDistance = std::hypot(px - cx, py - radius);
            const double knobDistance = std::hypot(px - knobX, py - radius);
            uint32_t colour = outside;
            if (trackDistance <= radius - 0.5)
                colour = track;
            if (trackDistance > radius - 1.5 && trackDistance <= radius - 0.5)
                colour = edge;
            if (knobDistance <= radius - 3.0)
                colour = knob;
            pixels[static_cast<size_t>(y) * width + x] = colour;
        }
    }
    return ui::CreateBitmapFromPixels(width, height, pixels);
}

void CMyCheckBox::DrawSwitch(const ui::DRAWITEMSTRUCT& item)
{
    ui::HDC dc = item.hDC;
    ui::HBITMAP bitmap = CreateSwitchBitmap(m_switchChecked);
    if (bitmap == nullptr)
        return;
    const CString& caption = m_switchChecked ? m_checkedText : m_uncheckedText;
    const ui::RECT& box = item.rcItem;
    const int itemHeight = box.bottom - box.top;
    // Centred when the item is taller; otherwise the bitmap's bottom on the item's bottom.
    const int y = itemHeight > kSwitchHeight ? (itemHeight - kSwitchHeight) / 2 : itemHeight - kSwitchHeight;
    ui::HDC memory = ui::CreateCompatibleDC(dc);
    ui::HBITMAP previous = ui::SelectObject(memory, bitmap);
    ui::BitBlt(dc, box.left, box.top + y, kSwitchWidth, kSwitchHeight, memory, 0, 0, ui::SRCCOPY);
    ui::SelectObject(memory, previous);
    ui::DeleteDC(memory);
    ui::DeleteObject(bitmap);

    ui::RECT textRect = box;
    textRect.left = box.left + kSwitchWidth + 3;
    ui::HFONT font = GetFont();
    ui::HFONT previousFont = font != nullptr ? ui::SelectObject(dc, font) : nullptr;
    ui::RECT measured = textRect;
    ui::DrawText(dc, caption, -1, &measured, ui::DT_CALCRECT | ui::DT_NOPREFIX);
    const int freeHeight = (textRect.bottom - textRect.top) - (measured.bottom - measured.top);
    if (freeHeight > 0)
        textRect.top += freeHeight / 2;
    ui::SetTextColor(dc, ColorFromString(foreColor));
    ui::SetBkMode(dc, ui::TRANSPARENT);
    ui::DrawText(dc, caption, -1, &textRect, ui::DT_NOPREFIX);
    if (previousFont != nullptr)
        ui::SelectObject(dc, previousFont);
}

ui::LRESULT CMyCheckBox::WindowProc(ui::UINT message, ui::WPARAM wParam, ui::LPARAM lParam)
{
    switch (message) {
    case ui::WM_SETFOCUS:
    case ui::WM_KILLFOCUS: {
        const ui::HWND self = GetSafeHwnd();
        const ui::LRESULT result = ui::ButtonControl::WindowProc(message, wParam, lParam);
        if (!ui::IsWindow(self))
            return result;
        if (message == ui::WM_SETFOCUS && m_flags.IsSet(kGetFocus))
            RaiseControlEvent(*this, u"X2", u"Check::Get Focus (", self);
        else if (message == ui::WM_KILLFOCUS && m_flags.IsSet(kLoseFocus))
            RaiseControlEvent(*this, u"X3", u"Check::Lose Focus (", self);
        return result;
    }
    case ui::WM_KEYDOWN:
    case ui::WM_KEYUP:
        if (!ForwardKeyToPage(*this, message, static_cast<int32_t>(wParam)))
            return 0;  // the page's actions closed the page
        break;
    default:
        break;
    }
    return ui::ButtonControl::WindowProc(message, wParam, lParam);
}

bool CMyCheckBox::OnChildNotify(ui::UINT message, ui::WPARAM wParam, ui::LPARAM lParam, ui::LRESULT* result)
{
    if (message == ui::WM_COMMAND && ui::HIWORD(wParam) == ui::BN_CLICKED) {
        OnClicked();
        if (result != nullptr)
            *result = 0;
        return true;
    }
    if (message == ui::WM_DRAWITEM && m_style == 3) {
        if (const auto* item = reinterpret_cast<const ui::DRAWITEMSTRUCT*>(lParam))
            DrawSwitch(*item);
        if (result != nullptr)
            *result = ui::TRUE;
        return true;
    }
    return ui::ButtonControl::OnChildNotify(message, wParam, lParam, result);
}
