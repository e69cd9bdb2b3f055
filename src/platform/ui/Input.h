// Input state and injection: keyboard focus, activation, mouse capture, the keyboard
// state, hot keys, the cursor position, and the one road by which input enters the
// layer (keybd_event, InjectMouse ...), used alike by the display's back-ends and by
// tests that drive windows as a person would.
#pragma once

#include "platform/CString.h"
#include "platform/ui/Types.h"

#include <optional>
#include <string_view>

namespace ui {

// Focus: WM_KILLFOCUS (wParam: the window that gets the focus) goes to the old window,
// then WM_SETFOCUS (wParam: the window that lost it) to the new one. Giving the focus
// to a window of an inactive top-level window activates that window first. Returns the
// previous focus window; a stale or disabled window is refused (null returned).
HWND SetFocus(HWND hwnd);
HWND GetFocus();

// Mouse capture: all mouse input goes to the capturing window.
HWND SetCapture(HWND hwnd);
HWND GetCapture();
BOOL ReleaseCapture();

// Keyboard state: GetKeyState follows the key messages the calling thread has read,
// GetAsyncKeyState the keys as they are now. The high bit (negative value) is "down",
// bit 0 the toggle of lock keys.
int16_t GetKeyState(int virtualKey);
int16_t GetAsyncKeyState(int virtualKey);

// The bit of a key-down's lParam that says the key was down already: a repeat.
constexpr uint32_t kPreviousKeyStateBit = 1u << 30;

// Injects a key event, as the device's keyboard driver does: it goes to the window
// with the focus (or the active window), unless it is a registered hot key. A key-down
// of a key that is down already carries kPreviousKeyStateBit.
void keybd_event(BYTE virtualKey, BYTE scanCode, DWORD flags, uintptr_t extraInfo);

// Injects a key of the host's keyboard whose layout gives `text` where the device's
// layout would give another character: the key's messages carry its device code, and
// TranslateMessage turns its key-down into the WM_CHARs of `text` (none for an empty
// text, a dead key's). Without a text the device's layout gives the character, as with
// keybd_event.
void InjectHostKey(BYTE virtualKey, bool up, std::optional<std::u16string_view> text);

// The window handle -1 of the keyboard calls: the window with the focus.
inline constexpr HWND HWND_KEYBOARD_FOCUS = HWND::FromValue(~uint64_t(0));

// Posts characters as keyboard input, as the device's keyboard driver does for text
// input methods: each character reaches the window as WM_CHAR (through the focus road
// for HWND_KEYBOARD_FOCUS, else posted to hwnd). Without characters, virtualKey is
// pressed (KeyStateDownFlag) or released. The shift states go with the characters on the
// device; here the characters already carry their case. FALSE for a missing buffer or
// window.
BOOL PostKeybdMessage(HWND hwnd, UINT virtualKey, UINT keyStateFlags, UINT characterCount,
                      const UINT* shiftStates, const UINT* characters);

// Hot keys: the key (with these modifiers held) posts WM_HOTKEY to the window, wParam
// the id, lParam the modifiers (plus MOD_KEYUP on release when registered with it) in
// the low word and the key in the high word. Fails when another window has the key.
BOOL RegisterHotKey(HWND hwnd, int id, UINT modifiers, UINT virtualKey);
BOOL UnregisterHotKey(HWND hwnd, int id);

// Low-level keyboard hooks. A hook procedure sees every key event before any window
// does, on the thread that installed it, while that thread serves its queue (waits that
// serve sent messages, GetMessage, PeekMessage): the injecting thread waits for it up to
// kLowLevelHookTimeoutMs. The newest hook is called first; a procedure that returns
// non-zero swallows the key. CallNextHookEx lets the layer go on with the next hook and
// returns 0. Only WH_KEYBOARD_LL is offered; the module and thread arguments are not
// used (a low-level hook is global).
constexpr int WH_KEYBOARD_LL = 20;
constexpr int HC_ACTION = 0;
constexpr int64_t kLowLevelHookTimeoutMs = 5000;
using HINSTANCE = void*;
using HHOOK = void*;
using HOOKPROC = LRESULT (*)(int code, WPARAM wParam, LPARAM lParam);
// The record whose address a low-level keyboard hook receives as lParam.
struct KBDLLHOOKSTRUCT {
    DWORD vkCode = 0;
    DWORD scanCode = 0;
    DWORD flags = 0;  // LLKHF_UP for a release
    DWORD time = 0;
    uintptr_t dwExtraInfo = 0;
};
constexpr DWORD LLKHF_UP = 0x80;
// Null with last error 87 for another hook type or a null procedure.
HHOOK SetWindowsHookExW(int hookType, HOOKPROC procedure, HINSTANCE module, DWORD threadId);
LRESULT CallNextHookEx(HHOOK hook, int code, WPARAM wParam, LPARAM lParam);
// False with last error 1404 for a hook that is not installed.
BOOL UnhookWindowsHookEx(HHOOK hook);

// The pointer's last screen position.
BOOL GetCursorPos(POINT* point);
POINT GetCursorPosition();

// Pointer input at a screen point: mouse messages go to the capturing window or to the
// window under the point as they stand when the message is read (a disabled child
// passes it to its parent; a disabled top-level window, such as the owner of a modal
// dialog, gets nothing). A button press activates the top-level window it lands in.
void InjectMouse(UINT message, POINT screenPoint, WPARAM keys = 0);
// A wheel turn over a screen point; it goes to the focus window, as on the device.
void InjectWheel(POINT screenPoint, int delta);

// Tap-and-hold: a press of the stylus held still for the host's press-and-hold time.
// A window that takes it (TakeTapAndHold; list views do) gets WM_CANCELMODE, which ends
// what the press began, then a right-button press and release at the point; the release
// of the held press then goes nowhere, so it is no tap. Elsewhere a held press stays a
// press. InjectTapAndHold is the host's word that the press now down is held; true when
// it became a tap-and-hold.
void TakeTapAndHold(HWND hwnd);
bool InjectTapAndHold(POINT screenPoint);

// The character a key gives with Shift up or down, as on the device's keyboard (the US
// layout: letters, digits, space, the punctuation keys and the keypad); 0 for the keys
// that give none or only a control character. Caps Lock is not looked at.
char16_t KeyCharacter(UINT virtualKey, bool shift);

// Short forms for drivers of the layer (the display and tests).
void TapAt(POINT screenPoint);              // press and release of the stylus
void PressKey(UINT virtualKey);             // key down and up
void TypeText(const CString& text);         // one key event per unit, as typed

}  // namespace ui
