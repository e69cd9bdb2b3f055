// The Table's cell editor. See TableCellEditor.h.
#include "controls/TableCellEditor.h"

#include "controls/CMyListCtrl.h"
#include "platform/ui/Gdi.h"
#include "platform/ui/Input.h"
#include "platform/ui/ListView.h"
#include "platform/ui/MessageQueue.h"
#include "platform/ui/Paint.h"

#include <algorithm>

namespace {

// Runs one cell edit from opening to the notice of its result. Enter and Escape do not end the
// edit themselves: they set a flag and move the focus to the Table, and the loss of focus that
// follows calls Finish, as a tap elsewhere does. Finish sends the notice, destroys the window and
// only then marks the object as finished, which is the Table's sign that it may release it.
constexpr char16_t kEnter = 13;
constexpr char16_t kEscape = 27;
constexpr int kWidthReserve = 5;  // pixels kept free right of the text when widening

}  // namespace

TableCellEditor::TableCellEditor(int32_t row, int32_t position, const CString& initialText, CMyListCtrl& owner,
                                 const ui::RECT& cell)
    : m_cell(cell), m_owner(owner), m_row(row), m_position(position), m_initialText(initialText)
{
}

bool TableCellEditor::Open(ui::DWORD style)
{
    if (!Create(style, m_cell, m_owner.GetSafeHwnd(), kCellEditorId))
        return false;
    SendMessage(ui::WM_SETFONT, reinterpret_cast<ui::WPARAM>(m_owner.GetFont()), ui::TRUE);
    SetWindowText(m_initialText);
    // The editor must hold the focus from the start, because losing it is what ends the editing.
    ui::SetFocus(GetSafeHwnd());
    // 0 to -1 selects the whole text, so the first typed character replaces it.
    SetSel(0, -1);
    SendMessage(ui::EM_SCROLLCARET);
    return true;
}

bool TableCellEditor::PreTranslateMessage(ui::MSG* msg)
{
    // Enter, Escape, Delete and Control combinations belong to the editor, not to the
    // page's dialog handling.
    if (msg->message == ui::WM_KEYDOWN && msg->hwnd == GetSafeHwnd() &&
        (msg->wParam == ui::VK_RETURN || msg->wParam == ui::VK_ESCAPE || msg->wParam == ui::VK_DELETE ||
         ui::GetKeyState(ui::VK_CONTROL) < 0)) {
        // Translating posts the WM_CHAR on which WindowProc acts for Enter and Escape. Returning
        // true keeps the key from the dialog handling, which would otherwise take Enter and Escape
        // for its default and cancel buttons.
        ui::TranslateMessage(msg);
        ui::DispatchMessage(msg);
        return true;
    }
    return ui::EditControl::PreTranslateMessage(msg);
}

ui::LRESULT TableCellEditor::WindowProc(ui::UINT message, ui::WPARAM wParam, ui::LPARAM lParam)
{
    switch (message) {
    case ui::WM_GETDLGCODE:
        return ui::EditControl::WindowProc(message, wParam, lParam) | ui::DLGC_WANTALLKEYS;
    case ui::WM_CHAR:
        if (wParam == kEscape) {
            // Must be set before the focus moves: SetFocus sends WM_KILLFOCUS within the call, and
            // Finish reads the flag there. When SetFocus returns, the window is normally gone
            // already, so the base class is not called any more.
            m_escape = true;
            ui::SetFocus(m_owner.GetSafeHwnd());
            return 0;
        }
        if (wParam == kEnter) {
            m_owner.m_bSkipNextEnter = true;
            ui::SetFocus(m_owner.GetSafeHwnd());
            return 0;
        }
        {
            // The handle is kept because handling the character can lead to the end of the window;
            // the width is only adjusted if it still exists.
            const ui::HWND self = GetSafeHwnd();
            const ui::LRESULT result = ui::EditControl::WindowProc(message, wParam, lParam);
            if (ui::IsWindow(self))
                Widen();
            return result;
        }
    case ui::WM_KILLFOCUS: {
        // The base class handles the message first, while the window exists; Finish destroys it.
        const ui::LRESULT result = ui::EditControl::WindowProc(message, wParam, lParam);
        Finish();
        return result;
    }
    default:
        return ui::EditControl::WindowProc(message, wParam, lParam);
    }
}

void TableCellEditor::EndEditing()
{
    Finish();
}

void TableCellEditor::Widen()
{
    const CString content = GetWindowText();
    ui::HDC dc = ui::GetDC(GetSafeHwnd());
    if (!dc)
        return;
    // A fresh device context carries the default font, so the Table's font is selected for a true
    // measure and the old one put back before the release.
    ui::HGDIOBJ previous = ui::SelectObject(dc, static_cast<ui::HGDIOBJ>(m_owner.GetFont()));
    ui::SIZE size;
    ui::GetTextExtentPoint32(dc, content, content.GetLength(), &size);
    ui::SelectObject(dc, previous);
    ui::ReleaseDC(GetSafeHwnd(), dc);
    // Example: for a cell from 100 to 180, a text of 90 pixels wants 95, so the right edge goes to
    // 195, or to the Table's edge if that comes first. The comparison uses the original cell, not
    // the present window, so a text that fits the cell again leaves the window as it is.
    const int wanted = size.cx + kWidthReserve;
    if (m_cell.right - m_cell.left >= wanted)
        return;
    const ui::RECT parent = m_owner.GetClientRect();
    const int right = std::min<int>(m_cell.left + wanted, parent.right);
    MoveWindow(ui::RECT{m_cell.left, m_cell.top, right, m_cell.bottom}, ui::TRUE);
}

void TableCellEditor::Finish()
{
    // Moving the focus while the notice is handled, or destroying the focused window, brings
    // another WM_KILLFOCUS and so a second call; the flag keeps the notice from going out twice.
    if (m_ending || m_finished)
        return;
    m_ending = true;
    const ui::HWND self = GetSafeHwnd();
    const ui::HWND table = m_owner.GetSafeHwnd();
    CString content = GetWindowText();
    ui::NMLVDISPINFO notice;
    notice.hdr.hwndFrom = table;
    notice.hdr.idFrom = static_cast<ui::UINT_PTR>(ui::GetDlgCtrlID(self));
    notice.hdr.code = ui::LVN_ENDLABELEDIT;
    notice.item.mask = ui::LVIF_TEXT;
    notice.item.iItem = m_row;
    notice.item.iSubItem = m_position;
    // A null text tells the receiver that the edit was cancelled. Otherwise it points into the
    // local content, which is valid only until SendMessage returns.
    notice.item.pszText = m_escape ? nullptr : const_cast<char16_t*>(content.GetString());
    notice.item.cchTextMax = content.GetLength();
    const ui::HWND receiver = ui::GetParent(table);
    if (receiver)
        ui::SendMessage(receiver, ui::WM_NOTIFY, static_cast<ui::WPARAM>(ui::GetDlgCtrlID(table)),
                        reinterpret_cast<ui::LPARAM>(&notice));
    // The receiver may have destroyed the window while it handled the notice.
    if (ui::IsWindow(self))
        ui::DestroyWindow(self);
    m_finished = true;
}
