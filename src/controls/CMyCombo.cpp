// The Combo control: a drop-down list window joined to the page's control interface,
// with its items and value kept by the shared item model.
#include "controls/CMyCombo.h"

#include "controls/BackColor.h"
#include "foundation/Conversions.h"
#include "pages/CMyFormDlg.h"
#include "pages/ControlContainer.h"
#include "pages/ControlDefinitionRow.h"
#include "pages/PageScaling.h"
#include "platform/ui/Gdi.h"
#include "platform/ui/Messages.h"
#include "platform/ui/Screen.h"

#include <algorithm>

namespace {

constexpr int kVertical = 2;

// A rectangle no taller than the screen (a combo box's window includes its list).
ui::RECT LimitedToScreen(ui::RECT rect)
{
    // Only the height is cut, never the position: on a 1080 pixel screen a rectangle from 100 to
    // 1500 becomes 100 to 1180, and may still reach below the screen's edge.
    const int screen = ui::GetSystemMetrics(ui::SM_CYSCREEN);
    if (rect.bottom - rect.top > screen)
        rect.bottom = rect.top + screen;
    return rect;
}

}  // namespace

CMyCombo::CMyCombo()
{
    type = static_cast<int32_t>(ControlType::Combo);
    backColor = u"255255255";
}

// The window goes while the members still exist, because the WM_DESTROY branch of WindowProc uses
// m_edit and m_editAttached.
CMyCombo::~CMyCombo()
{
    DestroyWindow();
}

// ---- Loading ------------------------------------------------------------------------------

void CMyCombo::LoadClassSettings(const ControlDefinitionRow& row, const ControlLoadContext& context)
{
    m_style = RowStyle::FromRow(row, context.page);
    // A list height of zero or less in the row falls back to the default of 100 design units.
    m_listHeight = row.Int(PGDELH) > 0 ? row.Int(PGDELH) : kDefaultListHeight;
    if (context.page != nullptr)
        m_source.Load(row, *context.page);
}

void CMyCombo::SetEventFlags(const CString& events)
{
    // The shared part takes the events first, since Assign is handed only the control and not the
    // text.
    ControlBase::SetEventFlags(events);
    m_flags.Assign(*this);
}

bool CMyCombo::SetChangeEventEnabled(bool enabled)
{
    // Read before the change, so that a caller can put the earlier setting back.
    const bool previous = m_flags.IsSet(kSelectionChange);
    m_flags.Set(kSelectionChange, enabled);
    ControlBase::SetChangeEventEnabled(enabled);
    return previous;
}

CString CMyCombo::FillItems()
{
    return m_items.FillItems(m_source, kComboFillError);
}

// ---- Appearance ---------------------------------------------------------------------------

void CMyCombo::SendFieldHeight()
{
    // Index -1 addresses the selection field instead of a list row. A negative m_fieldHeight means
    // that SetHeight has set none yet, and the window keeps its own.
    if (GetWindow() != nullptr && m_fieldHeight >= 0)
        SetItemHeight(-1, m_fieldHeight);
}

void CMyCombo::RecreateGdiObjects()
{
    // A combo box sizes its field anew when it gets a font, so the kept height is sent after the
    // shared step and not before it.
    ControlBase::RecreateGdiObjects();
    SendFieldHeight();
}

void CMyCombo::SetAlignment(int32_t code)
{
    // Stored only: the style bits an alignment would take are those of the combo type,
    // which must stay a drop-down list.
    alignment = code;
}

void CMyCombo::SetBackColor(const CString& colorText)
{
    // A copy: the text may be our own back colour, which the shared part overwrites.
    // Every negative colour is transparent; a text that is not nine digits is black.
    const CString color = colorText;
    ControlBase::SetBackColor(BrushColorText(color));
    // The full text is kept, not the form made for the brush: OnColor reads the sign of backColor
    // to choose between transparent and filled.
    backColor = color;
}

void CMyCombo::Relayout()
{
    if (GetWindow() == nullptr)
        return;
    RecreateGdiObjects();
    MoveWindow(LimitedToScreen(ScaledRect()), ui::TRUE);
    SendFieldHeight();
}

CString CMyCombo::GetText()
{
    // For a drop-down list the window text is the picked item's text. It replaces what SetText
    // stored, and the last text read stays available once the window is gone.
    if (GetWindow() != nullptr)
        text = GetWindowText();
    return text;
}

// ---- Position -----------------------------------------------------------------------------

bool CMyCombo::InLooperItem() const
{
    return container != nullptr && container->ownerLooper != nullptr;
}

void CMyCombo::MarkLooperChanged()
{
    // Callers must have checked InLooperItem, as container is used here without a test. The page
    // is told the Looper's id, not the Combo's own; an owner that is no ControlBase marks nothing.
    auto* looper = dynamic_cast<ControlBase*>(container->ownerLooper);
    if (looper != nullptr && page != nullptr)
        page->MarkControlChanged(looper->id);
}

void CMyCombo::SetLeft(int32_t x)
{
    ControlBase::SetLeft(x);
    if (GetWindow() != nullptr && InLooperItem())
        MarkLooperChanged();
}

void CMyCombo::SetTop(int32_t y)
{
    ControlBase::SetTop(y);
    if (GetWindow() != nullptr && InLooperItem())
        MarkLooperChanged();
}

void CMyCombo::SetWidth(int32_t width)
{
    ControlBase::SetWidth(width);
    if (GetWindow() != nullptr && InLooperItem())
        MarkLooperChanged();
}

void CMyCombo::SetHeight(int32_t height)
{
    ControlBase::SetHeight(height);
    if (GetWindow() == nullptr)
        return;
    // Inside a Looper item the work ends with the mark: neither the field height nor the window
    // size is set here.
    if (InLooperItem()) {
        MarkLooperChanged();
        return;
    }
    // Field and list are scaled separately and then added, because the window's height covers
    // both. Without a page, a height of 24 and a list of 100 give a window of 124 pixels, or the
    // screen height if that is less.
    const int32_t field = page != nullptr ? ScaleToScreen(*page, height, kVertical) : height;
    const int32_t list = page != nullptr ? ScaleToScreen(*page, m_listHeight, kVertical) : m_listHeight;
    const int32_t window = std::min(field + list, ui::GetSystemMetrics(ui::SM_CYSCREEN));
    // The field loses its upper and lower edge: 24 pixels with an edge of 2 leave 20. A height of
    // zero or less keeps the earlier field height, yet the window is still resized below.
    if (height > 0) {
        m_fieldHeight = field - 2 * ui::GetSystemMetrics(ui::SM_CYEDGE);
        SendFieldHeight();
    }
    // Read only for the current width, which the resize has to pass on unchanged; the position is
    // ignored through SWP_NOMOVE.
    const ui::RECT rect = GetWindowRect();
    ui::SetWindowPos(GetSafeHwnd(), ui::HWND(), 0, 0, rect.right - rect.left, window,
                     ui::SWP_NOMOVE | ui::SWP_NOZORDER | ui::SWP_NOREDRAW);
    MarkChanged();
}

// ---- Window -------------------------------------------------------------------------------

int32_t CMyCombo::CreateControl(ui::HWND parent, int32_t windowId)
{
    // A second call only lays the existing window out again; the parent and the id passed in are
    // not used then.
    if (GetWindow() != nullptr) {
        Relayout();
        return 1;
    }
    ui::DWORD style = ui::WS_CHILD | ui::WS_VSCROLL | ui::WS_TABSTOP | ui::CBS_AUTOHSCROLL | ui::CBS_DROPDOWNLIST |
                      (ShowsOnCurrentPlane() ? ui::WS_VISIBLE : 0);
    // With owner drawing, CBS_HASSTRINGS makes the list go on storing the item texts itself.
    if (m_style.on)
        style |= ui::CBS_OWNERDRAWFIXED | ui::CBS_HASSTRINGS;
    const bool created =
        ui::ComboBoxControl::Create(style, LimitedToScreen(ScaledRect()), parent, static_cast<ui::UINT>(windowId));
    if (created) {
        SetWindowId(windowId);
        m_edit.SetOwner(GetSafeHwnd());
        m_list.SetOwner(GetSafeHwnd());
        // Colour, enabling, border and field height may have been set before there was a window,
        // so the stored settings are applied to the new one here.
        SetBackColor(backColor);
        Enable(enabled);
        SetBorder(borderKind);
        SendFieldHeight();
        ResetContent();  // the window object may still hold the items of an earlier window
        // This must follow ResetContent, which would otherwise delete the items just put back.
        m_items.RestoreAfterCreate();
        ui::SetWindowPos(GetSafeHwnd(), ui::HWND_TOP, 0, 0, 0, 0, ui::SWP_NOMOVE | ui::SWP_NOSIZE);
    }
    // Also reached when the creation failed; SendFieldHeight tests for the window itself.
    RecreateGdiObjects();
    return created ? 1 : 0;
}

void CMyCombo::DestroyControl()
{
    if (GetWindow() == nullptr)
        return;
    // Has to run while the window still exists; it is the counterpart of RestoreAfterCreate in
    // CreateControl.
    m_items.KeepBeforeDestroy();
    ControlBase::DestroyControl();
    SetWindowId(0);
}

// ---- Messages -----------------------------------------------------------------------------

ui::LRESULT CMyCombo::WindowProc(ui::UINT message, ui::WPARAM wParam, ui::LPARAM lParam)
{
    switch (message) {
    case ui::WM_KEYDOWN:
    case ui::WM_KEYUP:
        if (!ForwardKeyToPage(*this, message, static_cast<int32_t>(wParam)))
            return 0;  // the page's actions closed the page
        break;
    case ui::WM_DESTROY:
        // A parent gets WM_DESTROY before its children are destroyed, so the edit child can still
        // be released here. Clearing the flag lets the edit child of a later window be attached.
        if (m_editAttached) {
            m_edit.UnsubclassWindow();
            m_editAttached = false;
        }
        break;
    default:
        break;
    }
    return ui::ComboBoxControl::WindowProc(message, wParam, lParam);
}

ui::LRESULT CMyCombo::OnColor(ui::UINT message, ui::WPARAM wParam, ui::LPARAM lParam)
{
    // An edit child asking for its colours gets the key forwarding once.
    const ui::HWND child = ui::HWND::FromParam(static_cast<uintptr_t>(lParam));
    // The parent test keeps out windows that are not direct children of this one. The flag takes
    // the result of the attempt, so a failed one is repeated at the next colour request.
    if (message == ui::WM_CTLCOLOREDIT && !m_editAttached && child && child != GetSafeHwnd() &&
        ui::GetParent(child) == GetSafeHwnd())
        m_editAttached = m_edit.SubclassWindow(child);
    ui::HDC dc = reinterpret_cast<ui::HDC>(wParam);
    ui::SetTextColor(dc, ColorFromString(foreColor));
    // The null brush paints nothing, so what lies under the control stays visible; the transparent
    // mode does the same behind the letters.
    if (StringToInt(backColor) < 0) {
        ui::SetBkMode(dc, ui::TRANSPARENT);
        return reinterpret_cast<ui::LRESULT>(ui::GetStockObject(ui::NULL_BRUSH));
    }
    ui::SetBkColor(dc, ColorFromStringOrWhite(backColor));
    ui::SetBkMode(dc, ui::OPAQUE);
    return reinterpret_cast<ui::LRESULT>(BackgroundBrush());
}

bool CMyCombo::OnChildNotify(ui::UINT message, ui::WPARAM wParam, ui::LPARAM lParam, ui::LRESULT* result)
{
    switch (message) {
    case ui::WM_COMMAND: {
        const ui::UINT code = ui::HIWORD(wParam);
        // Taken before any event is raised, because the event's actions may destroy the window.
        const ui::HWND self = GetSafeHwnd();
        if (code == ui::CBN_SETFOCUS) {
            if (m_flags.IsSet(kGetFocus))
                RaiseControlEvent(*this, u"X2", u"Combo::GetFocus (", self);
        } else if (code == ui::CBN_KILLFOCUS) {
            // The variables are written before the event, so that its actions already read the
            // current value. The selection change below keeps the same order.
            m_items.WriteBoundVariables();
            if (m_flags.IsSet(kLoseFocus))
                RaiseControlEvent(*this, u"X3", u"Combo::LooseFocus (", self);
        } else if (code == ui::CBN_SELCHANGE) {
            m_items.WriteBoundVariables();
            if (m_flags.IsSet(kSelectionChange))
                RaiseControlEvent(*this, u"X6", u"Combo::SelectionChange (", self);
        } else {
            return false;
        }
        if (result != nullptr)
            *result = 0;
        return true;
    }
    case ui::WM_CTLCOLOREDIT:
    case ui::WM_CTLCOLORLISTBOX:
    case ui::WM_CTLCOLORSTATIC:
    case ui::WM_CTLCOLORBTN:
        if (result != nullptr)
            *result = OnColor(message, wParam, lParam);
        return true;
    case ui::WM_MEASUREITEM:
    case ui::WM_DRAWITEM:
        return m_items.HandleOwnerDraw(m_style, message, lParam, true, result);
    default:
        return ui::ComboBoxControl::OnChildNotify(message, wParam, lParam, result);
    }
}
