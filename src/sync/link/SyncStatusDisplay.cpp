// The status lines, progress bar and error boxes of a synchronisation client, over the
// platform's windows, progress bar and message box.
#include "sync/link/SyncStatusDisplay.h"

#include "platform/ui/MessageBox.h"
#include "platform/ui/MessageQueue.h"
#include "platform/ui/Paint.h"
#include "platform/ui/Progress.h"
#include "platform/ui/Window.h"
#include "runtime/MessageTables.h"

namespace synclink {

SyncStatusDisplay::SyncStatusDisplay(const MessageTables& messages, ui::HWND progressWindow, ui::HWND progressBar,
                                     bool showErrors, int statusControl1, int statusControl2)
    : m_messages(messages),
      m_window(progressWindow),
      m_bar(progressBar),
      m_showErrors(showErrors),
      m_statusControl1(statusControl1),
      m_statusControl2(statusControl2)
{
    // Each line is emptied and painted at once, so texts of an earlier run do not linger while the
    // caller is busy.
    if (m_window) {
        ui::SetWindowText(ui::GetDlgItem(m_window, m_statusControl1), CString());
        ui::UpdateWindow(m_window);
        ui::SetWindowText(ui::GetDlgItem(m_window, m_statusControl2), CString());
        ui::UpdateWindow(m_window);
    }
    if (m_bar)
        ui::SendMessage(m_bar, ui::PBM_SETRANGE, 0, ui::MAKELPARAM(0, 100));
}

void SyncStatusDisplay::ShowStatus(int line, const CString& text, bool asError)
{
    if (m_window && (line == 1 || line == 2)) {
        ui::SetWindowText(ui::GetDlgItem(m_window, line == 1 ? m_statusControl1 : m_statusControl2), text);
        ui::UpdateWindow(m_window);
    }
    if (!asError)
        return;
    // The box holds this call until it is closed, so LastError returns the previous text while the
    // box is open.
    if (m_showErrors)
        ui::MessageBox(m_window, text, CString(), ui::MB_OK);
    m_lastError = text;
}

CString SyncStatusDisplay::GetMessage(unsigned n) const
{
    // A negative index arrives here as a huge unsigned number, so this one test rejects it too,
    // and the cast to int stays within the table.
    return n < static_cast<unsigned>(kCommMessageCount) ? m_messages.GetCommMessage(static_cast<int>(n)) : CString();
}

void SyncStatusDisplay::SetProgress(int position)
{
    // Bar and window are tested separately because either may be missing.
    if (m_bar)
        ui::SendMessage(m_bar, ui::PBM_SETPOS, static_cast<ui::WPARAM>(position), 0);
    if (m_window)
        ui::UpdateWindow(m_window);
}

}  // namespace synclink
