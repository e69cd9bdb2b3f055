// The Table's cell editor: editing, widening, and the end-of-label-edit report.
#include "controls/CInPlaceEdit.h"

#include "platform/ui/Gdi.h"
#include "platform/ui/Input.h"
#include "platform/ui/ListView.h"
#include "platform/ui/MessageQueue.h"
#include "platform/ui/Messages.h"
#include "platform/ui/Paint.h"

#include <algorithm>
#include <memory>
#include <string>

namespace {

// Enter and Escape have the same number as a key (WM_KEYDOWN) and as a character (WM_CHAR), so
// both handlers can use these constants. kDelete fits key messages only: as a character, 46 is the
// full stop.
constexpr ui::WPARAM kEnter = 13;
constexpr ui::WPARAM kEscape = 27;
constexpr ui::WPARAM kDelete = 46;
constexpr int kWidthSlack = 5;  // pixels beyond the text when the editor widens

}  // namespace

// Only stores its arguments; Create makes the window. The Table window is held by reference and
// the Enter flag by pointer, so both must outlive the editor.
CInPlaceEdit::CInPlaceEdit(int32_t item, int32_t subItem, const CString& initialText, ui::Window& table,
                           const ui::RECT& cell, uint8_t* endedByEnter)
    : m_cell(cell), m_table(table), m_item(item), m_subItem(subItem), m_initialText(initialText),
      m_endedByEnter(endedByEnter)
{
}

CInPlaceEdit::~CInPlaceEdit()
{
    // Going without a focus loss reports nothing.
    if (m_deleted != nullptr)
        *m_deleted = true;
    // Destroying a window that has the focus sends it WM_KILLFOCUS. With m_ending already set,
    // EndEditing returns at once instead of notifying from a half-destroyed object.
    m_ending = true;
    DestroyWindow();
}

bool CInPlaceEdit::Create(ui::DWORD style, ui::UINT id)
{
    if (!ui::EditControl::Create(style | ui::WS_CHILD, m_cell, m_table.GetSafeHwnd(), id)) {
        m_finished = true;
        return false;
    }
    SetFont(m_table.GetFont(), ui::TRUE);
    // The text goes in before the focus is taken, because from then on a focus loss ends the
    // editing and reports whatever the window holds.
    SetWindowText(m_initialText);
    ui::SetFocus(GetSafeHwnd());
    SetSel(0, -1);
    SendMessage(ui::EM_SCROLLCARET);
    return true;
}

bool CInPlaceEdit::PreTranslateMessage(ui::MSG* msg)
{
    // Enter, Escape, Delete and Control combinations belong to the editor, not to the
    // page's dialog processing.
    if (msg->hwnd == GetSafeHwnd() && msg->message == ui::WM_KEYDOWN &&
        (msg->wParam == kEnter || msg->wParam == kEscape || msg->wParam == kDelete ||
         ui::GetKeyState(static_cast<int>(ui::VK_CONTROL)) != 0)) {
        // TranslateMessage is what produces the WM_CHAR that OnChar waits for. Returning true then
        // keeps the key from the page's own processing.
        ui::TranslateMessage(msg);
        ui::DispatchMessage(msg);
        return true;
    }
    return ui::EditControl::PreTranslateMessage(msg);
}

ui::LRESULT CInPlaceEdit::WindowProc(ui::UINT message, ui::WPARAM wParam, ui::LPARAM lParam)
{
    switch (message) {
    case ui::WM_GETDLGCODE:
        // Every key, and the characters of Enter and Escape that the page's dialog
        // handling would otherwise swallow, belong to the editor.
        return ui::EditControl::WindowProc(message, wParam, lParam) | ui::DLGC_WANTALLKEYS;
    case ui::WM_CHAR:
        OnChar(wParam, lParam);
        return 0;
    case ui::WM_KILLFOCUS:
        // wParam is the window that receives the focus. The base class isn't called here, as
        // EndEditing passes the message on itself.
        EndEditing(ui::HWND::FromParam(static_cast<uintptr_t>(wParam)));
        return 0;
    default:
        return ui::EditControl::WindowProc(message, wParam, lParam);
    }
}

// Enter and Escape don't end the editing directly: moving the focus to the Table sends
// WM_KILLFOCUS, and EndEditing runs inside that SetFocus call. So the flags must be set before it,
// and no member may be touched after it, since the object may be gone.
void CInPlaceEdit::OnChar(ui::WPARAM wParam, ui::LPARAM lParam)
{
    if (wParam == kEscape) {
        m_escape = true;
        ui::SetFocus(m_table.GetSafeHwnd());
        return;
    }
    if (wParam == kEnter) {
        if (m_endedByEnter != nullptr)
            *m_endedByEnter = 1;
        ui::SetFocus(m_table.GetSafeHwnd());
        return;
    }
    // The handle is kept in a local because handling the character notifies the parent, which may
    // destroy the window.
    const ui::HWND self = GetSafeHwnd();
    ui::EditControl::WindowProc(ui::WM_CHAR, wParam, lParam);
    if (ui::IsWindow(self))
        WidenToText();
}

void CInPlaceEdit::WidenToText()
{
    ui::HDC dc = ui::GetDC(GetSafeHwnd());
    if (dc == nullptr)
        return;
    ui::HGDIOBJ previous = nullptr;
    // A fresh device context has the system's default font, so the Table's font is selected for
    // measuring and the previous one put back before the release.
    if (ui::HFONT font = m_table.GetFont())
        previous = ui::SelectObject(dc, font);
    const CString text = GetWindowText();
    ui::SIZE size{};
    ui::GetTextExtentPoint32(dc, text, text.GetLength(), &size);
    if (previous != nullptr)
        ui::SelectObject(dc, previous);
    ui::ReleaseDC(GetSafeHwnd(), dc);
    // Measures against the original cell, which m_cell keeps. For a cell from 100 to 160 and a
    // text 70 wide, 60 is less than 75, so the right edge moves to 175, or to 170 if the Table's
    // client area ends there.
    if (m_cell.right - m_cell.left >= size.cx + kWidthSlack)
        return;
    const ui::RECT parent = m_table.GetClientRect();
    const int right = std::min<int>(m_cell.left + size.cx + kWidthSlack, parent.right);
    MoveWindow(ui::RECT{m_cell.left, m_cell.top, right, m_cell.bottom}, ui::TRUE);
}

void CInPlaceEdit::EndEditing(ui::HWND newFocus)
{
    // Lets the ending run once: focus changes during the notification and the DestroyWindow below
    // can lead back here.
    if (m_ending || !GetSafeHwnd())
        return;
    m_ending = true;
    const ui::HWND self = GetSafeHwnd();
    ui::EditControl::WindowProc(ui::WM_KILLFOCUS, static_cast<ui::WPARAM>(newFocus.Value()), 0);
    if (!ui::IsWindow(self)) {
        m_finished = true;
        return;
    }
    const CString text = GetWindowText();
    // The notification structure wants a writable text pointer. SendMessage returns only after the
    // handler is done, so this local copy lives long enough.
    std::u16string buffer(text.Str());
    ui::NMLVDISPINFO info;
    info.hdr.hwndFrom = m_table.GetSafeHwnd();
    info.hdr.idFrom = static_cast<ui::UINT_PTR>(GetDlgCtrlID());
    info.hdr.code = ui::LVN_ENDLABELEDIT;
    info.item.mask = ui::LVIF_TEXT;
    info.item.iItem = m_item;
    info.item.iSubItem = m_subItem;
    // A null text is how the receiver tells a cancelled edit from one that ended with an empty
    // text.
    info.item.pszText = m_escape ? nullptr : buffer.data();
    info.item.cchTextMax = text.GetLength();
    // The receiver may close the page and so delete this object: afterwards look at it
    // only when it is still there.
    bool deleted = false;
    m_deleted = &deleted;
    ui::SendMessage(ui::GetParent(m_table.GetSafeHwnd()), ui::WM_NOTIFY,
                    static_cast<ui::WPARAM>(m_table.GetDlgCtrlID()), reinterpret_cast<ui::LPARAM>(&info));
    // Uses the local handle, not the member, because the handler may already have deleted the
    // object.
    if (ui::IsWindow(self))
        ui::DestroyWindow(self);
    if (deleted)
        return;
    // The pointer is cleared before the local it points to goes out of scope; otherwise the
    // destructor would later write to a dead stack slot. m_finished comes last, as it allows the
    // Table to release the object.
    m_deleted = nullptr;
    m_finished = true;
}
