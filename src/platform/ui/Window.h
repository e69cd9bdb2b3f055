// Windows: the Window class with its window procedure, the handle table behind HWND,
// and the free functions that read and change windows (styles, text, position, tree,
// z-order, show state, enable, coordinates, subclassing, search).
//
// Ownership. A Window object is an MFC-style object: whoever made it owns it (a page
// owns its control objects, a command holds its page on the stack). Its window (the
// handle) lives from Create to DestroyWindow; destroying a window destroys its child
// and owned windows first, and a Window object destroys its window in its destructor.
// Objects that the layer makes itself (CreateWindowEx, AdoptChild) are owned by their
// window or their parent object and freed with it. All window state behind a handle
// is guarded by one lock, so any thread may read it; a window procedure runs only on
// the thread that created the window.
#pragma once

#include "platform/CString.h"
#include "platform/ui/Messages.h"
#include "platform/ui/Types.h"

#include <functional>
#include <memory>
#include <vector>

namespace ui {

class Font;
using HFONT = Font*;
struct ThreadQueue;

// Window styles.
constexpr DWORD WS_OVERLAPPED = 0x00000000;
constexpr DWORD WS_POPUP = 0x80000000;
constexpr DWORD WS_CHILD = 0x40000000;
constexpr DWORD WS_MINIMIZE = 0x20000000;
constexpr DWORD WS_VISIBLE = 0x10000000;
constexpr DWORD WS_DISABLED = 0x08000000;
constexpr DWORD WS_CLIPSIBLINGS = 0x04000000;
constexpr DWORD WS_CLIPCHILDREN = 0x02000000;
constexpr DWORD WS_MAXIMIZE = 0x01000000;
constexpr DWORD WS_CAPTION = 0x00C00000;  // border and dialog frame together
constexpr DWORD WS_BORDER = 0x00800000;
constexpr DWORD WS_DLGFRAME = 0x00400000;
constexpr DWORD WS_VSCROLL = 0x00200000;
constexpr DWORD WS_HSCROLL = 0x00100000;
constexpr DWORD WS_SYSMENU = 0x00080000;
constexpr DWORD WS_THICKFRAME = 0x00040000;
constexpr DWORD WS_GROUP = 0x00020000;
constexpr DWORD WS_TABSTOP = 0x00010000;
// Extended styles.
constexpr DWORD WS_EX_DLGMODALFRAME = 0x00000001;
constexpr DWORD WS_EX_TOPMOST = 0x00000008;
constexpr DWORD WS_EX_TRANSPARENT = 0x00000020;
constexpr DWORD WS_EX_WINDOWEDGE = 0x00000100;
constexpr DWORD WS_EX_CLIENTEDGE = 0x00000200;
constexpr DWORD WS_EX_CONTROLPARENT = 0x00010000;
constexpr DWORD WS_EX_STATICEDGE = 0x00020000;

// GetWindowLong / SetWindowLong fields.
constexpr int GWL_ID = -12;
constexpr int GWL_STYLE = -16;
constexpr int GWL_EXSTYLE = -20;
constexpr int GWL_USERDATA = -21;

// GetWindow relations.
constexpr UINT GW_HWNDFIRST = 0;
constexpr UINT GW_HWNDLAST = 1;
constexpr UINT GW_HWNDNEXT = 2;
constexpr UINT GW_HWNDPREV = 3;
constexpr UINT GW_OWNER = 4;
constexpr UINT GW_CHILD = 5;

// ShowWindow commands, numbered as on the handheld.
constexpr int SW_HIDE = 0;
constexpr int SW_SHOWNORMAL = 1;
constexpr int SW_SHOWNOACTIVATE = 4;
constexpr int SW_SHOW = 5;
constexpr int SW_MINIMIZE = 6;
constexpr int SW_SHOWNA = 8;
constexpr int SW_SHOWMAXIMIZED = 11;
constexpr int SW_MAXIMIZE = 12;
constexpr int SW_RESTORE = 13;

// SetWindowPos flags.
constexpr UINT SWP_NOSIZE = 0x0001;
constexpr UINT SWP_NOMOVE = 0x0002;
constexpr UINT SWP_NOZORDER = 0x0004;
constexpr UINT SWP_NOREDRAW = 0x0008;
constexpr UINT SWP_NOACTIVATE = 0x0010;
constexpr UINT SWP_FRAMECHANGED = 0x0020;
constexpr UINT SWP_SHOWWINDOW = 0x0040;
constexpr UINT SWP_HIDEWINDOW = 0x0080;

// Procedures chained in front of a window's own (subclassing). `next` runs the rest of
// the chain and finally the window's own procedure.
using NextProcedure = std::function<LRESULT(UINT, WPARAM, LPARAM)>;
using SubclassProcedure = std::function<LRESULT(HWND, UINT, WPARAM, LPARAM, const NextProcedure& next)>;

class Window;
HWND GetDlgItem(HWND parent, int id);

class Window {
public:
    Window();
    virtual ~Window();
    Window(const Window&) = delete;
    Window& operator=(const Window&) = delete;

    // Makes the window: a child when `style` has WS_CHILD (rect in the parent's client
    // coordinates), otherwise a top-level window owned by `parent` (rect in screen
    // coordinates). Sends WM_NCCREATE and WM_CREATE; a -1 from WM_CREATE fails it.
    bool CreateEx(DWORD exStyle, const CString& className, const CString& text, DWORD style,
                  const RECT& rect, HWND parent, UINT id);
    bool Create(const CString& className, const CString& text, DWORD style, const RECT& rect,
                HWND parent, UINT id)
    {
        return CreateEx(0, className, text, style, rect, parent, id);
    }
    bool DestroyWindow();

    HWND GetSafeHwnd() const { return m_hWnd; }
    operator HWND() const { return m_hWnd; }
    // The object behind a handle (null for a stale handle).
    static Window* FromHandle(HWND hwnd);

    // The window procedure: the class's message handling. Derived classes handle their
    // messages and pass the rest to their base class, which ends in DefWindowProc.
    virtual LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam);
    // Default processing (painting, erasing, close, text, focus of dialogs ...).
    virtual LRESULT DefWindowProc(UINT message, WPARAM wParam, LPARAM lParam);
    // The message filter of the modal loops: called for each message of a window in the
    // loop's tree, from the target up to the loop's window; true consumes the message.
    virtual bool PreTranslateMessage(MSG* msg);
    // Called after the window is gone (WM_NCDESTROY); the handle is already cleared.
    // Nothing by default: the object's owner frees it.
    virtual void PostNcDestroy() {}

    // Notification reflection: when this window's parent (or owner) receives WM_COMMAND,
    // WM_NOTIFY, WM_DRAWITEM, WM_MEASUREITEM, WM_CTLCOLOR*, or WM_HSCROLL / WM_VSCROLL
    // from this window, this object sees it first, before the parent's own
    // procedure. Returning true handles it: `*result` is the answer and the parent never
    // sees the message. Control classes derive from the standard controls and handle
    // their own notifications here.
    virtual bool OnChildNotify(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result);
    // Attaches this object to an existing window (a template's control, a control made
    // by class name): from now on its messages reach this object's WindowProc. The
    // object that served the window before is set aside (and given back by
    // UnsubclassWindow); false when this object has a window or the handle is stale.
    bool SubclassWindow(HWND hwnd);
    bool SubclassDlgItem(int id, HWND parent) { return SubclassWindow(::ui::GetDlgItem(parent, id)); }
    HWND UnsubclassWindow();

    // Hands the layer a child object to keep: it lives as long as this object.
    template <typename T>
    T* AdoptChild(std::unique_ptr<T> child)
    {
        T* raw = child.get();
        m_adopted.push_back(std::move(child));
        return raw;
    }

    // Short forms of the free functions on this window.
    LRESULT SendMessage(UINT message, WPARAM wParam = 0, LPARAM lParam = 0);
    BOOL PostMessage(UINT message, WPARAM wParam = 0, LPARAM lParam = 0);
    void SetWindowText(const CString& text);
    CString GetWindowText() const;
    void MoveWindow(int x, int y, int width, int height, BOOL repaint = TRUE);
    void MoveWindow(const RECT& rect, BOOL repaint = TRUE);
    BOOL ShowWindow(int command);
    BOOL EnableWindow(BOOL enable = TRUE);
    RECT GetClientRect() const;
    RECT GetWindowRect() const;
    void Invalidate(BOOL erase = TRUE);
    void UpdateWindow();
    HWND SetFocus();
    void SetFont(HFONT font, BOOL redraw = TRUE);
    HFONT GetFont() const;
    int GetDlgCtrlID() const;
    HWND GetParent() const;
    HWND GetDlgItem(int id) const;
    BOOL ModifyStyle(DWORD remove, DWORD add, UINT swpFlags = 0);
    BOOL ModifyStyleEx(DWORD remove, DWORD add, UINT swpFlags = 0);
    DWORD GetStyle() const;
    DWORD GetExStyle() const;
    BOOL IsWindowVisible() const;
    BOOL IsWindowEnabled() const;

protected:
    // Gives this window the focus before it acts on a press of the pointer. False when
    // the press must go no further: a focus handler closed the window or, with
    // `mustHoldFocus`, moved the focus elsewhere.
    bool TakeFocusForPress(bool mustHoldFocus = false);

    HWND m_hWnd;

private:
    friend struct WindowAccess;
    std::vector<std::unique_ptr<Window>> m_adopted;
};

// Window classes by name: CreateWindowEx makes the object of a registered class (the
// generic window when the name is unknown); FindWindow matches the name.
using WindowFactory = std::function<std::unique_ptr<Window>()>;
void RegisterWindowClass(const CString& className, WindowFactory factory);
// Registers the standard controls' classes ("BUTTON", "EDIT", "SysListView32" ...);
// CreateWindowEx calls it before its first look-up, so they are always known.
void RegisterStandardControls();
HWND CreateWindowEx(DWORD exStyle, const CString& className, const CString& text, DWORD style,
                    int x, int y, int width, int height, HWND parent, UINT id);

BOOL IsWindow(HWND hwnd);
BOOL DestroyWindow(HWND hwnd);
CString GetClassName(HWND hwnd);

// The tree and the z-order. Children are kept top first; top-level windows likewise,
// with WS_EX_TOPMOST windows above the others.
HWND GetParent(HWND hwnd);
HWND SetParent(HWND child, HWND newParent);
HWND GetWindow(HWND hwnd, UINT relation);
HWND GetTopWindow(HWND parent);          // null parent: the topmost top-level window
HWND GetAncestorTopLevel(HWND hwnd);     // the top-level window that holds hwnd
BOOL IsChild(HWND parent, HWND hwnd);    // true for any descendant
std::vector<HWND> GetChildWindows(HWND parent);       // direct children, top first
std::vector<HWND> GetTopLevelWindows();               // top first
HWND GetDlgItem(HWND parent, int id);
int GetDlgCtrlID(HWND hwnd);
HWND GetDesktopWindow();

// Style, extended style, id and user data; the style bits can change on a live window.
intptr_t GetWindowLong(HWND hwnd, int index);
intptr_t SetWindowLong(HWND hwnd, int index, intptr_t value);  // returns the previous value

BOOL SetWindowText(HWND hwnd, const CString& text);
CString GetWindowText(HWND hwnd);
int GetWindowTextLength(HWND hwnd);

BOOL ShowWindow(HWND hwnd, int command);        // returns whether it was visible before
BOOL IsWindowVisible(HWND hwnd);                // visible itself and every ancestor
BOOL EnableWindow(HWND hwnd, BOOL enable);      // returns whether it was disabled before
BOOL IsWindowEnabled(HWND hwnd);

BOOL MoveWindow(HWND hwnd, int x, int y, int width, int height, BOOL repaint);
BOOL SetWindowPos(HWND hwnd, HWND insertAfter, int x, int y, int width, int height, UINT flags);
BOOL BringWindowToTop(HWND hwnd);
BOOL GetWindowRect(HWND hwnd, RECT* rect);  // screen coordinates
BOOL GetClientRect(HWND hwnd, RECT* rect);  // (0, 0, width, height) of the client area
BOOL ClientToScreen(HWND hwnd, POINT* point);
BOOL ScreenToClient(HWND hwnd, POINT* point);
// Maps points between two windows' client coordinates (a null window is the screen).
int MapWindowPoints(HWND from, HWND to, POINT* points, int count);
int MapWindowPoints(HWND from, HWND to, RECT* rect);
// The deepest visible window under a screen point (disabled windows included).
HWND WindowFromPoint(POINT screenPoint);
HWND ChildWindowFromPoint(HWND parent, POINT clientPoint);

// The first top-level window whose class and title match (a null argument matches any).
HWND FindWindow(const CString* className, const CString* title);
HWND FindWindow(const CString& className);

// The foreground (active) top-level window and activation.
HWND GetForegroundWindow();
BOOL SetForegroundWindow(HWND hwnd);
HWND GetActiveWindow();
HWND SetActiveWindow(HWND hwnd);

// The thread that created the window (platform::GetCurrentThreadId of that thread).
ThreadId GetWindowThreadId(HWND hwnd);
// The thread that created the window, and in *processId (when given) the process the
// window belongs to: this process, unless the window stands for another program's
// window (SetWindowProcessId). 0 for a stale handle.
ThreadId GetWindowThreadProcessId(HWND hwnd, DWORD* processId);
// Marks the window as one of another program (its process id); 0 gives it back to this
// process. The layer hosts only this process's windows, so another program's window is
// a stand-in made here (tests show the windows of the programs the runtime talks to).
BOOL SetWindowProcessId(HWND hwnd, DWORD processId);

// Subclassing: the procedure runs in front of the window's own for every message that
// the window receives; returns an id for RemoveSubclass, 0 for a stale handle.
int AddSubclass(HWND hwnd, SubclassProcedure procedure);
BOOL RemoveSubclass(HWND hwnd, int subclassId);

// Runs the whole procedure chain of a window on the calling thread (it must be the
// window's thread). Mostly for the queue; code sends messages with SendMessage.
LRESULT CallWindowProcedure(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);

// The default window procedure for a handle.
LRESULT DefWindowProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);

}  // namespace ui
