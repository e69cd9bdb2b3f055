// The List control: a list box window joined to the page's control interface, with its
// items and value kept by the shared item model.
#include "controls/CMyListBox.h"

#include "foundation/Conversions.h"
#include "pages/CMyFormDlg.h"
#include "pages/ControlContainer.h"
#include "pages/ControlDefinitionRow.h"
#include "pages/PageScaling.h"
#include "platform/ui/Messages.h"
#include "platform/ui/Paint.h"

namespace {

// The direction ScaleToScreen is given for a row height.
constexpr int kVertical = 2;

}  // namespace

CMyListBox::CMyListBox()
{
    type = static_cast<int32_t>(ControlType::List);
    // Nine digits, three to a channel: white, until the page sets another colour.
    backColor = u"255255255";
}

// The window goes while the members still exist, since messages sent during its destruction can
// reach WindowProc, which uses m_flags and m_items.
CMyListBox::~CMyListBox()
{
    DestroyWindow();
}

// Has to run before CreateControl, which picks the window style from m_style. Without a page the
// answer source stays unloaded and the row height is taken unscaled; a height of 0 or less leaves
// m_itemHeight as it was, at first -1.
void CMyListBox::LoadClassSettings(const ControlDefinitionRow& row, const ControlLoadContext& context)
{
    m_style = RowStyle::FromRow(row, context.page);
    if (context.page != nullptr)
        m_source.Load(row, *context.page);
    if (row.Int(PGDRHT) > 0)
        SetItemHeight(context.page != nullptr ? ScaleToScreen(*context.page, row.Int(PGDRHT), kVertical)
                                              : row.Int(PGDRHT));
}

void CMyListBox::SetEventFlags(const CString& events)
{
    ControlBase::SetEventFlags(events);
    m_flags.Assign(*this);
}

// Returns the earlier state so that a caller can put it back. While the event is off, a new
// selection still writes the bound variables; only X6 is held back.
bool CMyListBox::SetChangeEventEnabled(bool enabled)
{
    const bool previous = m_flags.IsSet(kSelectionChange);
    m_flags.Set(kSelectionChange, enabled);
    ControlBase::SetChangeEventEnabled(enabled);
    return previous;
}

CString CMyListBox::FillItems()
{
    // The List reports a failed query with the Combo's text.
    return m_items.FillItems(m_source, kComboFillError);
}

// The height is stored even without a window, and CreateControl applies it later. A negative one,
// such as the initial -1, is never sent, so the platform's own height stays. Index 0 stands for
// all rows, as they share one height.
void CMyListBox::SetItemHeight(int32_t pixels)
{
    m_itemHeight = pixels;
    if (GetWindow() != nullptr && m_itemHeight >= 0)
        ui::ListBoxControl::SetItemHeight(0, m_itemHeight);
}

void CMyListBox::RecreateGdiObjects()
{
    ControlBase::RecreateGdiObjects();
    // A new font measures the rows again: the item height of the control stays.
    SetItemHeight(m_itemHeight);
}

CString CMyListBox::GetText()
{
    if (GetWindow() != nullptr) {
        // Nothing selected: the stored text stays (the window has no text for -1).
        const int selected = ui::ListBoxControl::GetCurSel();
        if (selected >= 0)
            text = GetItemText(selected);
    }
    return text;
}

int32_t CMyListBox::CreateControl(ui::HWND parent, int32_t windowId)
{
    if (GetWindow() != nullptr) {
        Relayout();
        return 1;
    }
    ui::DWORD style = ui::WS_CHILD | ui::WS_VSCROLL | ui::WS_TABSTOP | ui::LBS_NOTIFY | ui::LBS_NOINTEGRALHEIGHT |
                      (ShowsOnCurrentPlane() ? ui::WS_VISIBLE : 0);
    // Owner drawing is fixed when the window is created, so a later SetDisplayStyle does not alter
    // these bits. LBS_HASSTRINGS makes the window keep the item texts although the rows are drawn
    // here.
    if (m_style.on)
        style |= ui::LBS_OWNERDRAWFIXED | ui::LBS_HASSTRINGS;
    const bool created = ui::ListBoxControl::Create(style, ScaledRect(), parent, static_cast<ui::UINT>(windowId));
    if (created) {
        SetWindowId(windowId);
        // Settings made before there was a window are applied to it now.
        SetBackColor(backColor);
        Enable(enabled);
        SetBorder(borderKind);
        SetItemHeight(m_itemHeight);
        ResetContent();  // the window object may still hold the items of an earlier window
        // Must follow ResetContent, which would empty the restored list.
        m_items.RestoreAfterCreate();
        ui::SetWindowPos(GetSafeHwnd(), ui::HWND_TOP, 0, 0, 0, 0, ui::SWP_NOMOVE | ui::SWP_NOSIZE);
    }
    RecreateGdiObjects();
    return created ? 1 : 0;
}

void CMyListBox::DestroyControl()
{
    if (GetWindow() == nullptr)
        return;
    // Comes first because the items can be read only while the window exists.
    m_items.KeepBeforeDestroy();
    ControlBase::DestroyControl();
    SetWindowId(0);
}

void CMyListBox::RaiseNumbered(const char16_t* code, const char16_t* traceWord)
{
    RaiseControlEvent(*this, code, traceWord, IntToString(id), GetSafeHwnd());
}

ui::LRESULT CMyListBox::WindowProc(ui::UINT message, ui::WPARAM wParam, ui::LPARAM lParam)
{
    // Kept in a local because base handling or an event's actions may destroy the window;
    // IsWindow(self) is then asked before any member is touched.
    const ui::HWND self = GetSafeHwnd();
    switch (message) {
    case ui::WM_SETFOCUS: {
        const ui::LRESULT result = ui::ListBoxControl::WindowProc(message, wParam, lParam);
        if (ui::IsWindow(self) && m_flags.IsSet(kGetFocus))
            RaiseNumbered(u"X2", u"List::SetFocus (");
        return result;
    }
    case ui::WM_KILLFOCUS: {
        const ui::LRESULT result = ui::ListBoxControl::WindowProc(message, wParam, lParam);
        if (!ui::IsWindow(self))
            return result;
        // Written before X3 is raised, so that its actions find the picked item in the variables.
        m_items.WriteBoundVariables();
        if (m_flags.IsSet(kLoseFocus))
            RaiseControlEvent(*this, u"X3", u"List::LoseFocus (", self);
        return result;
    }
    case ui::WM_LBUTTONUP: {
        // The list box settles its selection during the release, so a SelectionChange comes before
        // the Click.
        const ui::LRESULT result = ui::ListBoxControl::WindowProc(message, wParam, lParam);
        if (ui::IsWindow(self) && m_flags.IsSet(kClick))
            RaiseControlEvent(*this, u"X1", u"List::Click (", self);
        return result;
    }
    case ui::WM_RBUTTONUP:
        if (m_flags.IsSet(kRightClick)) {
            // Consumed: the right button goes no further once its event ran.
            RaiseControlEvent(*this, u"X18", u"List::RClick (", self);
            return 0;
        }
        break;
    case ui::WM_CONTEXTMENU:
        // The keyboard's request (the Menu key, Shift+F10); the right button's release
        // raised its RClick above and asks for no menu besides.
        if (m_flags.IsSet(kRightClick) && ui::HWND::FromParam(wParam) == self) {
            RaiseControlEvent(*this, u"X18", u"List::RClick (", self);
            return 0;
        }
        break;
    case ui::WM_KEYDOWN:
    case ui::WM_KEYUP:
        if (!ForwardKeyToPage(*this, message, static_cast<int32_t>(wParam)))
            return 0;  // the page's actions closed the page
        break;
    default:
        break;
    }
    return ui::ListBoxControl::WindowProc(message, wParam, lParam);
}

// Takes the notifications the list sends to its parent. True means handled, even when the matching
// event is switched off.
bool CMyListBox::OnChildNotify(ui::UINT message, ui::WPARAM wParam, ui::LPARAM lParam, ui::LRESULT* result)
{
    switch (message) {
    case ui::WM_COMMAND: {
        const ui::UINT code = ui::HIWORD(wParam);
        if (code == ui::LBN_SELCHANGE) {
            // A negative colour number means transparent: "255255255" reads as 255255255 and skips
            // this, "-1" repaints the page.
            if (StringToInt(backColor) < 0 && container != nullptr && container->parentWindow) {
                // The page under a transparent List is drawn again.
                const ui::RECT rect = ScaledRect();
                ui::InvalidateRect(container->parentWindow, &rect, ui::FALSE);
            }
            m_items.WriteBoundVariables();
            if (m_flags.IsSet(kSelectionChange))
                RaiseNumbered(u"X6", u"List::SelectionChange (");
        } else if (code == ui::LBN_DBLCLK) {
            if (m_flags.IsSet(kDoubleClick))
                RaiseNumbered(u"X7", u"List::Double Click (");
        } else {
            // Other codes, the focus ones included, are left unhandled; WindowProc raises the
            // focus events itself.
            return false;
        }
        if (result != nullptr)
            *result = 0;
        return true;
    }
    case ui::WM_MEASUREITEM:
    case ui::WM_DRAWITEM:
        // A fixed-height list asks for its measure once, during creation, so a height sent later
        // by SetItemHeight prevails.
        return m_items.HandleOwnerDraw(m_style, message, lParam, false, result);
    default:
        return ui::ListBoxControl::OnChildNotify(message, wParam, lParam, result);
    }
}
