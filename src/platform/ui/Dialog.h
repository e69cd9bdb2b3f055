// Dialogs: the Dialog window with its modal loop (DoModal / EndDialog), the message
// filter chain of the loop and the dialog manager (Tab and Shift+Tab through the
// controls with WS_TABSTOP, Enter for the default button or IDOK, Escape for IDCANCEL).
// Modal loops nest on one thread; each thread may run its own. The owner of a modal
// dialog is disabled while it runs. EndDialog works from any thread and wakes the loop.
#pragma once

#include "platform/ui/Window.h"

#include <functional>

namespace ui {

class Dialog : public Window {
public:
    explicit Dialog(HWND parent = HWND());
    ~Dialog() override;

    // Where the dialog appears (screen coordinates), its styles and caption; set before
    // DoModal or Create. The default is a captioned popup filling the screen's width.
    void SetTemplate(const RECT& rect, DWORD style, const CString& caption, DWORD exStyle = 0);
    void SetParentWindow(HWND parent) { m_parent = parent; }
    HWND GetParentWindow() const { return m_parent; }

    // Runs the dialog modally on the calling thread; returns the EndDialog result, -1
    // when the window cannot be made or the loop met WM_QUIT (which is posted again).
    intptr_t DoModal();
    // Makes the dialog without a loop of its own (modeless).
    bool CreateModeless();
    // Ends the dialog's loop with `result`; may be called from any thread.
    void EndDialog(int result);

    virtual BOOL OnInitDialog();
    virtual void OnOK();
    virtual void OnCancel();
    // WM_COMMAND: IDOK and IDCANCEL go to OnOK and OnCancel; true when handled.
    virtual BOOL OnCommand(WPARAM wParam, LPARAM lParam);

    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;
    LRESULT DefWindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;
    // The dialog manager (IsDialogMessage) for messages of the dialog's windows.
    bool PreTranslateMessage(MSG* msg) override;

    BOOL SetDlgItemText(int id, const CString& text);
    CString GetDlgItemText(int id) const;
    void GotoDlgCtrl(HWND control);
    void SetDefID(int id);
    int GetDefID() const;

protected:
    HWND m_parent;
    RECT m_rect;
    DWORD m_style;
    DWORD m_exStyle = 0;
    CString m_caption;
    bool m_modal = false;
};

// Ends a dialog's loop from any thread (false for a stale handle).
BOOL EndDialog(HWND dialog, intptr_t result);
// The dialog manager's handling of one message; true when consumed.
BOOL IsDialogMessage(HWND dialog, MSG* msg);
HWND GetNextDlgTabItem(HWND dialog, HWND control, BOOL previous);

// Runs messages until `ended` answers true (checked after each message) as the modal
// loops do: every message first passes the filters of the windows from its target up
// to `loopWindow` (PreTranslateMessage), then is translated and dispatched. Returns
// false when WM_QUIT arrived (it is posted again for the outer loop).
bool RunModalLoop(HWND loopWindow, const std::function<bool()>& ended);
// The filter chain alone: true when one of the windows consumed the message.
bool WalkPreTranslateTree(HWND stop, MSG* msg);

}  // namespace ui
