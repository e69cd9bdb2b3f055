// Dialogs: the Dialog window with its modal loop (DoModal / EndDialog), the message
// filter chain of the loop and the dialog manager (Tab and Shift+Tab through the
// controls with WS_TABSTOP, Enter for the default button or IDOK, Escape for IDCANCEL).
// Modal loops nest on one thread; each thread may run its own. A modal dialog made
// without a parent takes the active window as its owner; while its loop runs the other
// top-level windows of the program are disabled (ModalHold). EndDialog works from any
// thread and wakes the loop.
// A dialog may be built from a template: its size and its controls in dialog units of
// its font, the controls made by class name; DoDataExchange moves texts and check
// states between the controls and the dialog's members (UpdateData).
#pragma once

#include "platform/ui/Gdi.h"
#include "platform/ui/Window.h"

#include <atomic>
#include <functional>
#include <optional>
#include <vector>

namespace ui {

// Dialog styles of a template.
constexpr DWORD DS_ABSALIGN = 0x0001;   // x and y are screen coordinates (the default here)
constexpr DWORD DS_SETFONT = 0x0040;    // the template's font is used (always, here)
constexpr DWORD DS_MODALFRAME = 0x0080;
constexpr DWORD DS_CONTROL = 0x0400;    // a child dialog whose controls join the parent's tab order
constexpr DWORD DS_CENTER = 0x0800;     // centred on the screen (a child dialog: on its parent)

// The id of template controls that are never addressed.
constexpr int IDC_STATIC = -1;

// One control of a dialog template: its window class (any registered name: "STATIC",
// "BUTTON", "EDIT", "LISTBOX", "COMBOBOX", "msctls_progress32", "SysListView32" ...),
// its text, id, style (WS_CHILD is added; WS_VISIBLE, WS_TABSTOP, WS_GROUP as given)
// and its rectangle in dialog units.
struct DialogItemTemplate {
    CString className;
    CString text;
    int id = IDC_STATIC;
    DWORD style = 0;
    int x = 0;
    int y = 0;
    int cx = 0;
    int cy = 0;
    DWORD exStyle = 0;
};

// A dialog template: the window's style, its client size (and place, unless DS_CENTER)
// in dialog units, its caption, its font (face and points) and its controls.
struct DialogTemplate {
    DWORD style = WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME | DS_SETFONT;
    DWORD exStyle = 0;
    int x = 0;
    int y = 0;
    int cx = 0;
    int cy = 0;
    CString caption;
    CString fontName = u"System";
    int pointSize = 8;
    std::vector<DialogItemTemplate> items;
};

// The dialog base units of a font: the average width of its letters and its height, in
// pixels. A dialog unit is a quarter of the first horizontally, an eighth of the second
// vertically.
SIZE GetDialogBaseUnits(HFONT font);
// Dialog units to pixels with the base units of a dialog's font (false for a window that
// is no template dialog).
BOOL MapDialogRect(HWND dialog, RECT* rect);
// The font a template names, at the screen's dots per inch (the caller deletes it).
HFONT CreateDialogFont(const CString& face, int pointSize);

class Dialog;

// One run of DoDataExchange: the direction, and whether a control was missing.
class DataExchange {
public:
    DataExchange(Dialog& dialog, bool saveAndValidate) : dialog(dialog), saveAndValidate(saveAndValidate) {}
    // The control of the id; a missing control makes the exchange fail.
    HWND PrepareControl(int id);

    Dialog& dialog;
    const bool saveAndValidate;  // true: controls to members; false: members to controls
    bool failed = false;
    int failedId = 0;
};

// Exchange helpers for DoDataExchange.
void DDX_Text(DataExchange* exchange, int id, CString& value);
// The check state of a check box or radio button (0, 1 or 2).
void DDX_Check(DataExchange* exchange, int id, int& value);
// The radio buttons of a group, from `id` (the first) to the next WS_GROUP control: the
// index of the checked one, -1 for none.
void DDX_Radio(DataExchange* exchange, int id, int& value);
// Attaches `control` to the dialog's control of that id (once, when loading).
void DDX_Control(DataExchange* exchange, int id, Window& control);

class Dialog : public Window {
public:
    explicit Dialog(HWND parent = HWND());
    explicit Dialog(const DialogTemplate& dialogTemplate, HWND parent = HWND());
    ~Dialog() override;

    // Builds the dialog from a template when it is made: its size from the template's
    // dialog units, its font, its controls. Replaces SetTemplate's rectangle and style.
    void SetDialogTemplate(const DialogTemplate& dialogTemplate);
    // The dialog font of a template dialog (owned by the dialog), null otherwise.
    HFONT GetDialogFont() const { return m_font; }
    // The base units of the dialog font (zero without a template).
    SIZE GetBaseUnits() const { return m_baseUnits; }
    // Dialog units to pixels with this dialog's base units.
    RECT MapDialogUnits(const RECT& units) const;

    // Where the dialog appears (screen coordinates), its styles and caption; set before
    // DoModal or Create. The default is a captioned popup filling the screen's width.
    void SetTemplate(const RECT& rect, DWORD style, const CString& caption, DWORD exStyle = 0);
    void SetParentWindow(HWND parent) { m_parent = parent; }
    HWND GetParentWindow() const { return m_parent; }

    // Runs the dialog modally on the calling thread; returns the EndDialog result, -1
    // when the window cannot be made, the loop met WM_QUIT (which is posted again) or
    // the thread was asked to stop. Without a parent the active window is the owner;
    // the program's other top-level windows are held disabled while the loop runs
    // (ModalHold), and the owner (or the newest loop still holding it) is active again
    // when it returns.
    intptr_t DoModal();
    // Makes the dialog without a loop of its own (modeless).
    bool CreateModeless();
    // Ends the dialog's loop with `result`; may be called from any thread.
    void EndDialog(int result);

    // Loads the controls from the members (UpdateData(FALSE)) and gives the focus to the
    // first tab stop.
    virtual BOOL OnInitDialog();
    // Saves the controls into the members (UpdateData(TRUE)); ends with IDOK when that
    // succeeded.
    virtual void OnOK();
    virtual void OnCancel();
    // WM_COMMAND: IDOK and IDCANCEL go to OnOK and OnCancel; true when handled.
    virtual BOOL OnCommand(WPARAM wParam, LPARAM lParam);

    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;
    LRESULT DefWindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;
    // The dialog manager (IsDialogMessage) for messages of the dialog's windows.
    bool PreTranslateMessage(MSG* msg) override;

    // Data exchange: DoDataExchange calls the DDX_ helpers; UpdateData runs it in one
    // direction (TRUE: controls to members) and answers whether it succeeded.
    virtual void DoDataExchange(DataExchange* exchange);
    BOOL UpdateData(BOOL saveAndValidate = TRUE);

    BOOL SetDlgItemText(int id, const CString& text);
    CString GetDlgItemText(int id) const;
    void GotoDlgCtrl(HWND control);
    void SetDefID(int id);
    int GetDefID() const;

protected:
    // A notice that asks nothing and stands over pages that go on working (the popup
    // message on a thread of its own) runs its loop without an owner it was not given
    // and holds no other window.
    void HoldNoOtherWindow() { m_holdsOthers = false; }

    HWND m_parent;
    RECT m_rect;
    DWORD m_style;
    DWORD m_exStyle = 0;
    CString m_caption;
    // Set and cleared by DoModal on the dialog's thread; read by EndDialog, which may
    // run on any thread.
    std::atomic<bool> m_modal{false};

private:
    bool MakeWindow(HWND owner);
    bool CreateTemplateItems();
    void ReleaseFont();

    std::optional<DialogTemplate> m_template;
    HFONT m_font = nullptr;
    SIZE m_baseUnits;
    bool m_holdsOthers = true;
};

// The hold of a modal loop on the program's other windows, from its making to its end
// (or Release): every top-level window of the program other than `dialog` and the
// windows it owns is disabled, whatever thread made it and whatever owns it (the page
// under the dialog, the pages below it, the pages of asynchronous sets, the launcher), so
// presses aimed at them are dropped and activation passes to the dialog. `dialog` itself
// is freed from the holds of loops of other threads that began after it was made: two
// loops coming up at once would otherwise hold each other and neither be answered.
// Holds nest, on one thread and across threads: a window two loops hold is enabled again
// when the last of them ends, and a window that was disabled already, or that its
// program enables or disables itself meanwhile, is left as its program set it. Windows
// made after the hold began are not held. Windows of other programs are left alone.
// Release first takes the host's pending presses, so that those made while the hold
// stood meet it and are dropped.
class ModalHold {
public:
    ModalHold() = default;
    explicit ModalHold(HWND dialog);
    ~ModalHold() { Release(); }
    ModalHold(const ModalHold&) = delete;
    ModalHold& operator=(const ModalHold&) = delete;

    void Release();
    // The windows this hold has a share in.
    const std::vector<HWND>& Held() const { return m_held; }

private:
    HWND m_dialog;
    uint64_t m_number = 0;
    std::vector<HWND> m_held;
    bool m_active = false;
};

// Ends a dialog's loop from any thread (false for a stale handle).
BOOL EndDialog(HWND dialog, intptr_t result);
// The dialog manager's handling of one message; true when consumed. Tab and Shift+Tab
// move the focus to the next or previous tab stop, selecting the whole text of an edit
// control (as GotoDlgCtrl does); Enter clicks the default button, Escape Cancel.
BOOL IsDialogMessage(HWND dialog, MSG* msg);
HWND GetNextDlgTabItem(HWND dialog, HWND control, BOOL previous);

// Runs messages until `ended` answers true (checked after each message) as the modal
// loops do: every message first passes the filters of the windows from its target up
// to `loopWindow` (PreTranslateMessage), then is translated and dispatched. Returns
// false when WM_QUIT arrived (it is posted again for the outer loop), and on a worker
// thread whose owner asked it to stop (platform::StopRequestedOnThisThread). Once the
// run's end is asked for, it throws platform::RunEnding where platform::RunEndUnwindsHere
// (a quit message stays queued for the loops outside); the callers give back what they
// took by RAII.
bool RunModalLoop(HWND loopWindow, const std::function<bool()>& ended);
// The filter chain alone: true when one of the windows consumed the message.
bool WalkPreTranslateTree(HWND stop, MSG* msg);

}  // namespace ui
