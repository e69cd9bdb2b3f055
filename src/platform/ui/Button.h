// The button control (window class "BUTTON") in its kinds: push button (one or more
// lines of caption, the default button with a heavier frame), check box (two or three
// states, automatic or not, optionally push-like), radio button (automatic or not),
// group box and owner-drawn button (WM_DRAWITEM to the parent). BN_CLICKED goes to the
// parent when the stylus is lifted over a pressed button or Space is released; the
// colours are asked of the parent before each paint (WM_CTLCOLORBTN for push-like and
// owner-drawn buttons, WM_CTLCOLORSTATIC for check boxes, radio buttons, group boxes).
// Control classes derive from ButtonControl and override what they need.
#pragma once

#include "platform/ui/Gdi.h"
#include "platform/ui/OwnerDraw.h"
#include "platform/ui/Window.h"

namespace ui {

// Button kinds (the low four bits of the style; BS_PUSHBUTTON, BS_DEFPUSHBUTTON and
// BS_TYPEMASK are in Messages.h) and the other button styles.
constexpr DWORD BS_CHECKBOX = 0x0002;
constexpr DWORD BS_AUTOCHECKBOX = 0x0003;
constexpr DWORD BS_RADIOBUTTON = 0x0004;
constexpr DWORD BS_3STATE = 0x0005;
constexpr DWORD BS_AUTO3STATE = 0x0006;
constexpr DWORD BS_GROUPBOX = 0x0007;
constexpr DWORD BS_AUTORADIOBUTTON = 0x0009;
constexpr DWORD BS_OWNERDRAW = 0x000B;
constexpr DWORD BS_LEFTTEXT = 0x0020;   // the box of a check box or radio button at the right
constexpr DWORD BS_LEFT = 0x0100;
constexpr DWORD BS_RIGHT = 0x0200;
constexpr DWORD BS_CENTER = 0x0300;
constexpr DWORD BS_TOP = 0x0400;
constexpr DWORD BS_BOTTOM = 0x0800;
constexpr DWORD BS_VCENTER = 0x0C00;
constexpr DWORD BS_PUSHLIKE = 0x1000;   // a check box or radio button that looks like a push button
constexpr DWORD BS_MULTILINE = 0x2000;  // the caption wraps onto several lines
constexpr DWORD BS_NOTIFY = 0x4000;     // BN_SETFOCUS, BN_KILLFOCUS and BN_DOUBLECLICKED too

// Button messages.
constexpr UINT BM_GETCHECK = 0x00F0;
constexpr UINT BM_SETCHECK = 0x00F1;
constexpr UINT BM_GETSTATE = 0x00F2;  // check state | BST_PUSHED | BST_FOCUS
constexpr UINT BM_SETSTATE = 0x00F3;  // wParam: pushed look on or off (no notification)
constexpr UINT BM_SETSTYLE = 0x00F4;  // wParam: the new kind; lParam: repaint
constexpr UINT BM_CLICK = 0x00F5;     // a stylus press and release on the button

// Check states and state bits.
constexpr UINT BST_UNCHECKED = 0x0000;
constexpr UINT BST_CHECKED = 0x0001;
constexpr UINT BST_INDETERMINATE = 0x0002;
constexpr UINT BST_PUSHED = 0x0004;
constexpr UINT BST_FOCUS = 0x0008;

// Notifications (high word of WM_COMMAND's wParam). BN_CLICKED, BN_SETFOCUS and
// BN_KILLFOCUS are in Messages.h.
constexpr UINT BN_DOUBLECLICKED = 5;

class ButtonControl : public Window {
public:
    bool Create(const CString& text, DWORD style, const RECT& rect, HWND parent, UINT id)
    {
        return Window::Create(u"BUTTON", text, style | WS_CHILD, rect, parent, id);
    }
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;

    // Short forms of the button messages.
    int GetCheck() const;
    void SetCheck(int check);
    UINT GetState() const;
    void SetState(BOOL pushed);
    void SetButtonStyle(UINT kind, BOOL redraw = TRUE);
    UINT GetButtonStyle() const { return GetStyle() & BS_TYPEMASK; }

protected:
    // Draws the whole button (Paint asks the colours first and calls it).
    virtual void Paint();
    // What a completed press does: the automatic kinds change their check state, then
    // BN_CLICKED goes to the parent.
    virtual void Click();
    void NotifyParent(UINT code);

private:
    void DrawPushFace(HDC dc, const RECT& client, COLORREF face, bool pushed);
    void DrawCaption(HDC dc, RECT box, UINT defaultAlign);
    void DrawCheckMark(HDC dc, const RECT& client, bool radio);
    void DrawGroupBox(HDC dc, const RECT& client);
    void DrawOwnerDrawn(HDC dc, const RECT& client);
    void ChangePushed(bool pushed);
    void UncheckGroupSiblings();

    int m_check = BST_UNCHECKED;
    bool m_pushed = false;    // the pressed look
    bool m_tracking = false;  // the stylus went down on the button and is held
    bool m_spaceDown = false;
};

// The check state of a dialog's button, and the radio buttons of a range (the one with
// `checkId` checked, the others of first .. last unchecked).
UINT IsDlgButtonChecked(HWND dialog, int id);
BOOL CheckDlgButton(HWND dialog, int id, UINT check);
BOOL CheckRadioButton(HWND dialog, int firstId, int lastId, int checkId);

}  // namespace ui
