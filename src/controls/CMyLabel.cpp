// The Label control: a static text window joined to the page's control interface.
#include "controls/CMyLabel.h"

#include "controls/BackColor.h"
#include "foundation/Conversions.h"
#include "pages/ControlDefinitionRow.h"
#include "platform/ui/Messages.h"

CMyLabel::CMyLabel()
{
    type = static_cast<int32_t>(ControlType::Label);
}

CMyLabel::~CMyLabel()
{
    DestroyWindow();
}

void CMyLabel::LoadClassSettings(const ControlDefinitionRow& row, const ControlLoadContext&)
{
    // Only a plain label wraps by its definition; a label bound to data never does.
    if (row.Int(PGDTIP) == static_cast<int32_t>(ControlType::Label))
        m_wordWrap = row.Int(PGDWRP);
}

ui::DWORD CMyLabel::AlignmentStyle(int32_t code) const
{
    switch (code) {
    case 1: return m_wordWrap == 1 ? ui::SS_LEFT : ui::SS_LEFTNOWORDWRAP;
    case 2: return ui::SS_CENTER;
    case 3: return ui::SS_RIGHT;
    default: return 0;
    }
}

void CMyLabel::SetAlignment(int32_t code)
{
    if (code == alignment)
        return;
    const int32_t previous = alignment;
    alignment = code;
    if (GetWindow() != nullptr) {
        ModifyStyle(AlignmentStyle(previous), AlignmentStyle(code));
        ui::Window::Invalidate(ui::TRUE);
    }
}

void CMyLabel::SetForeColor(const CString& color)
{
    foreColor = color;
    RefreshAfterChange(*this);
}

void CMyLabel::SetBackColor(const CString& colorText)
{
    const CString color = colorText;  // a copy: the text may be our own back colour
    // The shared part stores the colour, keeps the brush and applies the refresh rule;
    // the whole label is repainted in the new colour. A colour text that is not nine
    // characters long paints black, as the label's text colour reads it.
    ControlBase::SetBackColor(BrushColorText(color));
    backColor = color;
    if (GetWindow() != nullptr)
        ui::Window::Invalidate(ui::TRUE);
}

void CMyLabel::SetBorder(int32_t kind)
{
    ControlBase::SetBorder(kind);
    if (GetWindow() != nullptr && captionShape != nullptr)
        Relayout();
}

void CMyLabel::SetEventFlags(const CString& events)
{
    ControlBase::SetEventFlags(events);
    m_flags.Assign(*this);
}

ui::RECT CMyLabel::LayoutRect() const
{
    ui::RECT rect = ScaledRect();
    const FrameShape frame = GetFrameInsets();
    rect.left += frame.insetX;
    rect.right -= frame.insetX;
    rect.top += frame.insetY;
    rect.bottom -= frame.insetY;
    if (borderKind == 2)
        rect.top += 1;
    return rect;
}

void CMyLabel::Relayout()
{
    if (GetWindow() == nullptr)
        return;
    RecreateGdiObjects();
    MoveWindow(LayoutRect(), ui::TRUE);
}

void CMyLabel::SetValue(const CString& newValue)
{
    value = newValue;
    SetText(newValue);
}

void CMyLabel::SetText(const CString& newText)
{
    text = newText;
    if (GetWindow() == nullptr)
        return;
    ShowWindow(ui::SW_HIDE);
    SetWindowText(newText);
    if (ShowsOnCurrentPlane())
        ShowWindow(ui::SW_SHOW);
    RefreshAfterChange(*this);
}

bool CMyLabel::CreateWindowAt(ui::HWND parent, const ui::RECT&, ui::DWORD style, int32_t windowId)
{
    const ui::DWORD alignmentStyle = alignment >= 1 && alignment <= 3 ? AlignmentStyle(alignment) : ui::SS_LEFT;
    if (!ui::StaticControl::Create(text, style | ui::SS_NOPREFIX | alignmentStyle, LayoutRect(), parent,
                                   static_cast<ui::UINT>(windowId)))
        return false;
    SetWindowId(windowId);
    return true;
}

void CMyLabel::DestroyControl()
{
    ControlBase::DestroyControl();
    SetWindowId(0);
}

ui::LRESULT CMyLabel::WindowProc(ui::UINT message, ui::WPARAM wParam, ui::LPARAM lParam)
{
    switch (message) {
    case ui::WM_LBUTTONUP:
        if (m_flags.IsSet(kClick)) {
            RaiseControlEvent(*this, u"X1", u"Label::Click (", GetSafeHwnd());
            return 0;  // the label may be gone; a label has nothing left to do
        }
        break;
    case ui::WM_RBUTTONUP:
        if (m_flags.IsSet(kRightClick)) {
            // Consumed: the right button goes no further once its event ran.
            RaiseControlEvent(*this, u"X18", u"Label::RClick (", GetSafeHwnd());
            return 0;
        }
        break;
    default:
        break;
    }
    return ui::StaticControl::WindowProc(message, wParam, lParam);
}
