// Focus, activation, capture, keyboard state, hot keys and input injection. All of
// this state is shared by the threads (the device has one keyboard and one stylus) and
// guarded by the window lock; the messages it produces go to the windows' own queues.
#include "platform/ui/Input.h"
#include "platform/ui/KeyInputQueue.h"

#include "platform/LastError.h"
#include "platform/Library.h"
#include "platform/ui/MessageQueue.h"
#include "platform/ui/RawInputQueue.h"
#include "platform/ui/Screen.h"
#include "platform/ui/WindowInternal.h"

#include <algorithm>
#include <deque>
#include <memory>
#include <string>
#include <vector>

namespace ui {
namespace detail {
namespace {

struct HotKey {
    HWND hwnd;
    int id = 0;
    UINT modifiers = 0;
    UINT key = 0;
};

struct KeyboardHook {
    int id = 0;
    HOOKPROC procedure = nullptr;
    ThreadId thread = 0;
};

// The characters the host's layout gave with a key (InjectHostKey) travel as the
// payload of its key-down, known by their deleter, and the key says so in a bit of its
// lParam that the device leaves unused.
constexpr uint32_t kHostTextBit = 1u << 25;
struct HostTextDeleter {
    void operator()(void* text) const { delete static_cast<std::u16string*>(text); }
};

struct InputState {
    RawInputQueue raw;
    HWND focus;
    HWND active;
    HWND capture;
    POINT cursor;
    BYTE keys[256] = {};
    std::vector<HotKey> hotKeys;
    std::vector<KeyboardHook> hooks;  // newest last
    int nextHookId = 1;
    // The stylus press now down: the window its press went to (none on a frame), and
    // whether it became a tap-and-hold, so that its release goes nowhere.
    HWND pressTarget;
    bool pressTaken = false;
    std::vector<HWND> tapAndHoldWindows;  // the windows that take tap-and-hold
};

InputState& State()
{
    static InputState state;
    return state;
}

bool Down(const BYTE* keys, UINT vk)
{
    return (keys[vk & 0xFF] & 0x80) != 0;
}

bool ShiftDown(const BYTE* keys)
{
    return Down(keys, VK_SHIFT) || Down(keys, VK_LSHIFT) || Down(keys, VK_RSHIFT);
}

UINT CurrentModifiers()
{
    const BYTE* keys = State().keys;
    UINT modifiers = 0;
    if (ShiftDown(keys))
        modifiers |= MOD_SHIFT;
    if (Down(keys, VK_CONTROL))
        modifiers |= MOD_CONTROL;
    if (Down(keys, VK_MENU))
        modifiers |= MOD_ALT;
    return modifiers;
}

void UpdateKey(BYTE* keys, UINT vk, bool down)
{
    BYTE& state = keys[vk & 0xFF];
    if (down) {
        if (!(state & 0x80))
            state ^= 0x01;  // lock keys toggle on each press
        state |= 0x80;
    } else {
        state &= static_cast<BYTE>(~0x80);
    }
}

int16_t KeyStateValue(const BYTE* keys, int vk)
{
    bool down = Down(keys, static_cast<UINT>(vk));
    if (vk == static_cast<int>(VK_SHIFT))
        down = ShiftDown(keys);
    const int toggled = keys[vk & 0xFF] & 0x01;
    return static_cast<int16_t>(down ? (0x8000 | toggled) : toggled);
}

// Hands a key event to the low-level hooks, newest first, each on its own thread; true
// when one of them swallowed it.
bool KeySwallowedByHooks(UINT vk, bool up, LPARAM lParam)
{
    std::vector<KeyboardHook> hooks;
    {
        Guard guard(WindowLock());
        hooks = State().hooks;
    }
    for (auto hook = hooks.rbegin(); hook != hooks.rend(); ++hook) {
        {
            Guard guard(WindowLock());
            const auto& installed = State().hooks;
            if (std::none_of(installed.begin(), installed.end(),
                             [&](const KeyboardHook& h) { return h.id == hook->id; }))
                continue;  // removed by an earlier hook
        }
        const HOOKPROC procedure = hook->procedure;
        const WPARAM message = up ? WM_KEYUP : WM_KEYDOWN;
        const DWORD scanCode = static_cast<DWORD>((static_cast<uint32_t>(lParam) >> 16) & 0xFF);
        const DWORD time = static_cast<DWORD>(NowMs());
        LRESULT result = 0;
        const bool ran = SendThreadCall(
            hook->thread,
            [=] {
                KBDLLHOOKSTRUCT record;
                record.vkCode = vk;
                record.scanCode = scanCode;
                record.flags = up ? LLKHF_UP : 0;
                record.time = time;
                return procedure(HC_ACTION, message, reinterpret_cast<LPARAM>(&record));
            },
            kLowLevelHookTimeoutMs, result);
        if (ran && result != 0)
            return true;
    }
    return false;
}

// Wakes every thread that has windows, so the one whose focus takes the input reads it.
void WakeEveryone();

// Posts one key event to the window that takes keyboard input now, with the payload
// of its message.
void DeliverKey(UINT vk, bool up, LPARAM lParam, std::shared_ptr<void> payload = nullptr)
{
    if (KeySwallowedByHooks(vk, up, lParam))
        return;
    HWND target;
    HWND hotKeyWindow;
    WPARAM hotKeyId = 0;
    LPARAM hotKeyParam = 0;
    POINT cursor;
    {
        Guard guard(WindowLock());
        InputState& state = State();
        const UINT modifiers = CurrentModifiers();
        // A press of a key that is down already repeats it: the key's previous state
        // travels with it, as the keyboard's own repeats carry it.
        if (!up && Down(state.keys, vk))
            lParam |= static_cast<LPARAM>(kPreviousKeyStateBit);
        UpdateKey(state.keys, vk, !up);
        for (const HotKey& hotKey : state.hotKeys) {
            if (hotKey.key != vk || (hotKey.modifiers & ~MOD_KEYUP) != modifiers)
                continue;
            if (up && !(hotKey.modifiers & MOD_KEYUP))
                continue;
            hotKeyWindow = hotKey.hwnd;
            hotKeyId = static_cast<WPARAM>(hotKey.id);
            hotKeyParam = MAKELPARAM(static_cast<int>(modifiers | (up ? MOD_KEYUP : 0)), static_cast<int>(vk));
            break;
        }
        // A registered key without MOD_KEYUP still swallows its release.
        if (!hotKeyWindow && up) {
            for (const HotKey& hotKey : state.hotKeys)
                if (hotKey.key == vk && (hotKey.modifiers & ~MOD_KEYUP) == modifiers)
                    return;
        }
        target = Find(state.focus) ? state.focus : (Find(state.active) ? state.active : HWND());
        cursor = state.cursor;
        // The key joins the queue in the same step as the key state changes, so the
        // state GetAsyncKeyState reports is always that of the last key in the queue,
        // whichever thread (the display's, or one injecting keys) delivers next.
        if (!hotKeyWindow) {
            MSG msg;
            msg.message = up ? WM_KEYUP : WM_KEYDOWN;
            msg.wParam = vk;
            msg.lParam = lParam;
            msg.time = static_cast<DWORD>(NowMs());
            msg.pt = cursor;
            msg.payload = std::move(payload);
            state.raw.push_back(RawInput{HWND(), msg});
        }
    }
    (void)target;
    if (hotKeyWindow) {
        PostMessage(hotKeyWindow, WM_HOTKEY, hotKeyId, hotKeyParam);
        return;
    }
    WakeEveryone();
}

// One UTF-16 unit as a packet key, which TranslateMessage turns into its WM_CHAR.
void DeliverCharacter(char16_t unit)
{
    const LPARAM packet = static_cast<LPARAM>(1u | (uint32_t(unit) << 16));
    DeliverKey(VK_PACKET, false, packet);
    DeliverKey(VK_PACKET, true, packet | static_cast<LPARAM>(0xC0000000u));
}

void WakeEveryone()
{
    std::vector<std::shared_ptr<ThreadQueue>> queues = AllQueues();
    {
        Guard guard(WindowLock());
        std::erase_if(queues, [](const std::shared_ptr<ThreadQueue>& q) { return q->windows == 0; });
    }
    for (auto& q : queues)
        q->Wake();
}

// The window stylus input at a screen point goes to now (lock held): the capturing
// window, or the window under the point, where a disabled child passes it to its parent;
// none on a disabled window or top-level window (the owner of a modal dialog).
HWND PointerTarget(POINT screenPoint)
{
    InputState& state = State();
    if (Find(state.capture))
        return state.capture;
    HWND target = WindowFromPoint(screenPoint);
    WindowRecord* r = Find(target);
    while (r && (r->style & WS_DISABLED) && (r->style & WS_CHILD) && r->parent) {
        target = r->parent;
        r = Find(target);
    }
    if (!r)
        return HWND();
    WindowRecord* topRecord = TopLevelOf(*r);
    if (!topRecord || (topRecord->style & WS_DISABLED) || (r->style & WS_DISABLED))
        return HWND();
    return target;
}

// Stylus input as `target` reads it (lock held): the message of the frame with its hit
// and the screen point when it lands outside the client area and outside a capture,
// else the client message at the client point.
void SettlePointerMessage(MSG& msg, HWND target)
{
    const WPARAM hit = Find(State().capture) ? HTCLIENT : HitTest(target, msg.pt);
    if (hit != HTCLIENT) {
        UINT frameMessage = 0;
        switch (msg.message) {
        case WM_LBUTTONDOWN: frameMessage = WM_NCLBUTTONDOWN; break;
        case WM_LBUTTONUP: frameMessage = WM_NCLBUTTONUP; break;
        case WM_RBUTTONDOWN: frameMessage = WM_NCRBUTTONDOWN; break;
        case WM_RBUTTONUP: frameMessage = WM_NCRBUTTONUP; break;
        case WM_MOUSEMOVE: frameMessage = WM_NCMOUSEMOVE; break;
        default: break;
        }
        if (frameMessage) {
            msg.message = frameMessage;
            msg.wParam = hit;
            msg.lParam = MAKELPARAM(msg.pt.x, msg.pt.y);
            return;
        }
    }
    POINT client = msg.pt;
    ScreenToClient(target, &client);
    msg.lParam = MAKELPARAM(client.x, client.y);
}

// The window an event goes to now (lock held); null when it has none left.
HWND TargetOf(const RawInput& input)
{
    // Stylus input goes where it is when read (a press read before it may take or let go
    // the capture), but not once the window it was aimed at is gone: a tap on a dialog
    // whose thread was busy is not handed to the page that stands there after the
    // dialog closed.
    if (input.pointer)
        return input.target && !Find(input.target) ? HWND() : PointerTarget(input.msg.pt);
    if (input.target)
        return Find(input.target) ? input.target : HWND();
    InputState& state = State();
    HWND target = Find(state.focus) ? state.focus : (Find(state.active) ? state.active : HWND());
    // Keys meant for a disabled window (one a modal loop holds) go nowhere: dropped, not
    // kept for when it is enabled again.
    WindowRecord* r = Find(target);
    WindowRecord* top = r ? TopLevelOf(*r) : nullptr;
    if (!top || (top->style & WS_DISABLED))
        return HWND();
    return target;
}

}  // namespace

WPARAM HitTest(HWND hwnd, POINT screen)
{
    Guard guard(WindowLock());
    WindowRecord* r = Find(hwnd);
    if (!r)
        return HTNOWHERE;
    const POINT origin = WindowOriginOnScreen(*r);
    const RECT client = ClientRectInWindow(*r);
    const POINT at{screen.x - origin.x, screen.y - origin.y};
    if (client.Contains(at))
        return HTCLIENT;
    const int bar = GetScreenProfile().scrollBarSize;
    if ((r->style & WS_VSCROLL) && at.x >= client.right && at.x < client.right + bar && at.y >= client.top &&
        at.y < client.bottom)
        return HTVSCROLL;
    if ((r->style & WS_HSCROLL) && at.y >= client.bottom && at.y < client.bottom + bar && at.x >= client.left &&
        at.x < client.right)
        return HTHSCROLL;
    if ((r->style & WS_CAPTION) == WS_CAPTION && IsTopLevel(*r) && at.y < client.top) {
        if ((r->style & WS_SYSMENU) && at.x >= r->rect.Width() - client.top)
            return HTCLOSE;
        return HTCAPTION;
    }
    return HTBORDER;
}

void PostInput(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam, POINT screenPoint)
{
    {
        Guard guard(WindowLock());
        if (!Find(hwnd))
            return;
        MSG msg;
        msg.hwnd = hwnd;
        msg.message = message;
        msg.wParam = wParam;
        msg.lParam = lParam;
        msg.time = static_cast<DWORD>(NowMs());
        msg.pt = screenPoint;
        State().raw.push_back(RawInput{hwnd, msg});
    }
    WakeEveryone();
}

void PostKeyboardInput(UINT message, WPARAM wParam, LPARAM lParam, POINT screenPoint)
{
    {
        Guard guard(WindowLock());
        MSG msg;
        msg.message = message;
        msg.wParam = wParam;
        msg.lParam = lParam;
        msg.time = static_cast<DWORD>(NowMs());
        msg.pt = screenPoint;
        State().raw.push_back(RawInput{HWND(), msg});
    }
    WakeEveryone();
}

bool TakeInput(ThreadQueue& queue, HWND filter, UINT filterMin, UINT filterMax, bool remove, MSG* out,
               uint64_t upTo)
{
    std::shared_ptr<ThreadQueue> next;
    bool taken = false;
    {
        Guard guard(WindowLock());
        auto& raw = State().raw;
        while (!raw.empty()) {
            const HWND target = TargetOf(raw.front());
            WindowRecord* r = Find(target);
            if (!r) {
                raw.pop_front();  // its window is gone
                continue;
            }
            if (r->queue.get() != &queue) {
                next = r->queue;  // the oldest input is another thread's: it reads it first
                break;
            }
            MSG msg = raw.front().msg;
            msg.hwnd = target;
            if (raw.front().pointer)
                SettlePointerMessage(msg, target);
            const bool inRange = (filterMin == 0 && filterMax == 0) || (msg.message >= filterMin && msg.message <= filterMax);
            const bool forWindow = !filter || (filter != HWND_THREAD_ONLY && (filter == target || IsChild(filter, target)));
            if (!inRange || !forWindow || msg.sequence > upTo)
                break;
            if (remove)
                raw.pop_front();
            *out = msg;
            taken = true;
            if (remove && !raw.empty()) {
                WindowRecord* following = Find(TargetOf(raw.front()));
                if (following && following->queue.get() != &queue)
                    next = following->queue;
            }
            break;
        }
    }
    if (next)
        next->Wake();
    return taken;
}

bool HasInputFor(const ThreadQueue& queue)
{
    Guard guard(WindowLock());
    auto& raw = State().raw;
    if (raw.empty())
        return false;
    WindowRecord* r = Find(TargetOf(raw.front()));
    return r && r->queue.get() == &queue;
}

void OnInputRetrieved(ThreadQueue& queue, const MSG& msg)
{
    switch (msg.message) {
    case WM_KEYDOWN:
    case WM_SYSKEYDOWN: UpdateKey(queue.keyState, static_cast<UINT>(msg.wParam), true); break;
    case WM_KEYUP:
    case WM_SYSKEYUP: UpdateKey(queue.keyState, static_cast<UINT>(msg.wParam), false); break;
    case WM_LBUTTONDOWN: UpdateKey(queue.keyState, VK_LBUTTON, true); break;
    case WM_LBUTTONUP: UpdateKey(queue.keyState, VK_LBUTTON, false); break;
    case WM_RBUTTONDOWN: UpdateKey(queue.keyState, VK_RBUTTON, true); break;
    case WM_RBUTTONUP: UpdateKey(queue.keyState, VK_RBUTTON, false); break;
    case WM_MBUTTONDOWN: UpdateKey(queue.keyState, VK_MBUTTON, true); break;
    case WM_MBUTTONUP: UpdateKey(queue.keyState, VK_MBUTTON, false); break;
    default: break;
    }
}

namespace {

char16_t DeviceCharacterOfKey(UINT vk, LPARAM lParam)
{
    if (vk == VK_PACKET)
        return static_cast<char16_t>((static_cast<uintptr_t>(lParam) >> 16) & 0xFFFF);
    const BYTE* keys = CurrentQueue()->keyState;
    const bool shift = ShiftDown(keys);
    if (Down(keys, VK_CONTROL)) {
        // Control and a letter give the control characters 1 to 26 (Ctrl+C is 3, the
        // edit controls' copy; Ctrl+V 22, paste; Ctrl+X 24, cut).
        return vk >= 'A' && vk <= 'Z' ? static_cast<char16_t>(vk - 'A' + 1) : 0;
    }
    if (vk >= 'A' && vk <= 'Z') {
        const bool upper = shift != ((keys[VK_CAPITAL] & 0x01) != 0);
        return static_cast<char16_t>(upper ? vk : vk + 32);
    }
    if (const char16_t character = KeyCharacter(vk, shift))
        return character;
    switch (vk) {
    case VK_RETURN: return u'\r';
    case VK_BACK: return 0x08;
    case VK_TAB: return u'\t';
    case VK_ESCAPE: return 0x1B;
    default: return 0;
    }
}

}  // namespace

std::u16string CharactersOfKey(const MSG& msg)
{
    const UINT vk = static_cast<UINT>(msg.wParam);
    if ((static_cast<uint32_t>(msg.lParam) & kHostTextBit) && vk != VK_PACKET &&
        std::get_deleter<HostTextDeleter>(msg.payload) != nullptr)
        return *static_cast<const std::u16string*>(msg.payload.get());
    const char16_t unit = DeviceCharacterOfKey(vk, msg.lParam);
    return unit ? std::u16string(1, unit) : std::u16string();
}

void ForgetWindowInput(HWND hwnd)
{
    InputState& state = State();
    if (state.focus == hwnd)
        state.focus = HWND();
    if (state.active == hwnd)
        state.active = HWND();
    if (state.capture == hwnd)
        state.capture = HWND();
    std::erase_if(state.hotKeys, [&](const HotKey& hotKey) { return hotKey.hwnd == hwnd; });
}

}  // namespace detail

using namespace detail;

namespace {

// The hook functions are the system library's exports too, for drivers that bind them
// by name.
const bool g_hookExportsRegistered = [] {
    platform::RegisterSystemExport("SetWindowsHookExW", reinterpret_cast<void*>(&SetWindowsHookExW));
    platform::RegisterSystemExport("CallNextHookEx", reinterpret_cast<void*>(&CallNextHookEx));
    platform::RegisterSystemExport("UnhookWindowsHookEx", reinterpret_cast<void*>(&UnhookWindowsHookEx));
    return true;
}();

}  // namespace

HWND GetFocus()
{
    Guard guard(WindowLock());
    return Find(State().focus) ? State().focus : HWND();
}

HWND SetFocus(HWND hwnd)
{
    HWND old;
    HWND top;
    {
        Guard guard(WindowLock());
        InputState& state = State();
        old = Find(state.focus) ? state.focus : HWND();
        if (hwnd) {
            WindowRecord* r = Find(hwnd);
            if (!r || (r->style & WS_DISABLED))
                return HWND();
            WindowRecord* topRecord = TopLevelOf(*r);
            top = topRecord ? topRecord->handle : HWND();
        }
        if (old == hwnd)
            return old;
    }
    if (top && GetActiveWindow() != top) {
        SetActiveWindow(top);
        old = GetFocus();
        if (old == hwnd)
            return old;
    }
    {
        Guard guard(WindowLock());
        State().focus = hwnd;
        if (WindowRecord* topRecord = Find(top))
            topRecord->lastFocus = hwnd;
    }
    if (old)
        SendMessage(old, WM_KILLFOCUS, static_cast<WPARAM>(hwnd), 0);
    if (hwnd && GetFocus() == hwnd)
        SendMessage(hwnd, WM_SETFOCUS, static_cast<WPARAM>(old), 0);
    return old;
}

HWND GetActiveWindow()
{
    Guard guard(WindowLock());
    return Find(State().active) ? State().active : HWND();
}

HWND SetActiveWindow(HWND hwnd)
{
    HWND old;
    {
        Guard guard(WindowLock());
        InputState& state = State();
        old = Find(state.active) ? state.active : HWND();
        if (hwnd) {
            WindowRecord* r = Find(hwnd);
            if (!r)
                return HWND();
            WindowRecord* top = TopLevelOf(*r);
            hwnd = top ? top->handle : hwnd;
            // A window disabled while a window it owns runs modal passes the activation
            // on to the highest enabled one of those, as a tap on it would: the keyboard
            // stays with the modal window.
            if (top && (top->style & WS_DISABLED)) {
                bool passed = false;
                for (HWND other : Desktop().children) {
                    const WindowRecord* owned = Find(other);
                    if (owned && (owned->style & WS_VISIBLE) && !(owned->style & WS_DISABLED) &&
                        OwnedBy(*owned, hwnd)) {
                        hwnd = other;
                        passed = true;
                        break;
                    }
                }
                // A window a modal loop holds that owns none of it (another page, a
                // set's page on its own thread) passes it to the newest such loop.
                if (!passed && !top->modalHolds.empty())
                    if (const HWND holder = NewestModalHolder(hwnd))
                        hwnd = holder;
            }
        }
        if (old == hwnd)
            return old;
        state.active = hwnd;
    }
    if (hwnd)
        BringWindowToTop(hwnd);
    if (old) {
        SendMessage(old, WM_ACTIVATE, MAKEWPARAM(WA_INACTIVE, 0), static_cast<LPARAM>(hwnd.Value()));
        // The focus leaves with the window that is no longer active.
        HWND focus = GetFocus();
        if (focus && (focus == old || IsChild(old, focus))) {
            {
                Guard guard(WindowLock());
                State().focus = HWND();
            }
            SendMessage(focus, WM_KILLFOCUS, 0, 0);
        }
    }
    if (hwnd)
        SendMessage(hwnd, WM_ACTIVATE, MAKEWPARAM(WA_ACTIVE, 0), static_cast<LPARAM>(old.Value()));
    return old;
}

HWND GetForegroundWindow()
{
    return GetActiveWindow();
}

BOOL SetForegroundWindow(HWND hwnd)
{
    if (!IsWindow(hwnd))
        return FALSE;
    SetActiveWindow(hwnd);
    return TRUE;
}

HWND SetCapture(HWND hwnd)
{
    HWND old;
    {
        Guard guard(WindowLock());
        old = Find(State().capture) ? State().capture : HWND();
        if (hwnd && !Find(hwnd))
            return old;
        State().capture = hwnd;
    }
    if (old && old != hwnd)
        SendMessage(old, WM_CAPTURECHANGED, 0, static_cast<LPARAM>(hwnd.Value()));
    return old;
}

HWND GetCapture()
{
    Guard guard(WindowLock());
    return Find(State().capture) ? State().capture : HWND();
}

BOOL ReleaseCapture()
{
    SetCapture(HWND());
    return TRUE;
}

int16_t GetKeyState(int virtualKey)
{
    return KeyStateValue(CurrentQueue()->keyState, virtualKey);
}

int16_t GetAsyncKeyState(int virtualKey)
{
    Guard guard(WindowLock());
    return KeyStateValue(State().keys, virtualKey);
}

void keybd_event(BYTE virtualKey, BYTE scanCode, DWORD flags, uintptr_t)
{
    const bool up = (flags & KEYEVENTF_KEYUP) != 0;
    const LPARAM lParam = static_cast<LPARAM>(1u | (uint32_t(scanCode) << 16) | (up ? 0xC0000000u : 0u));
    DeliverKey(virtualKey, up, lParam);
}

void InjectHostKey(BYTE virtualKey, bool up, std::optional<std::u16string_view> text)
{
    uint32_t lParam = 1u | (up ? 0xC0000000u : 0u);
    std::shared_ptr<void> payload;
    if (!up && text) {
        // A key gives a character or a few (a composed sequence): more is not a key's.
        constexpr size_t kMostUnits = 16;
        payload = std::shared_ptr<void>(new std::u16string(text->substr(0, kMostUnits)), HostTextDeleter());
        lParam |= kHostTextBit;
    }
    DeliverKey(virtualKey, up, static_cast<LPARAM>(lParam), std::move(payload));
}

size_t QueuedKeyEvents(BYTE scanCode)
{
    Guard guard(WindowLock());
    return State().raw.KeyEvents(scanCode);
}

void RequeueKeyInputBehind(const MSG& msg, BYTE scanCode)
{
    {
        Guard guard(WindowLock());
        InputState& state = State();
        state.raw.RequeueBehind(msg, scanCode, state.keys);
    }
    WakeEveryone();
}

HHOOK SetWindowsHookExW(int hookType, HOOKPROC procedure, HINSTANCE, DWORD)
{
    if (hookType != WH_KEYBOARD_LL || procedure == nullptr) {
        platform::SetLastError(87);
        return nullptr;
    }
    const ThreadId thread = GetCurrentThreadId();
    Guard guard(WindowLock());
    InputState& state = State();
    const int id = state.nextHookId++;
    state.hooks.push_back(KeyboardHook{id, procedure, thread});
    return reinterpret_cast<HHOOK>(static_cast<intptr_t>(id));
}

LRESULT CallNextHookEx(HHOOK, int, WPARAM, LPARAM)
{
    return 0;
}

BOOL UnhookWindowsHookEx(HHOOK hook)
{
    const int id = static_cast<int>(reinterpret_cast<intptr_t>(hook));
    Guard guard(WindowLock());
    if (std::erase_if(State().hooks, [&](const KeyboardHook& h) { return h.id == id; }) == 0) {
        platform::SetLastError(1404);
        return FALSE;
    }
    return TRUE;
}

BOOL RegisterHotKey(HWND hwnd, int id, UINT modifiers, UINT virtualKey)
{
    Guard guard(WindowLock());
    if (!Find(hwnd))
        return FALSE;
    InputState& state = State();
    for (const HotKey& hotKey : state.hotKeys) {
        if (hotKey.key == virtualKey && (hotKey.modifiers & ~MOD_KEYUP) == (modifiers & ~MOD_KEYUP) &&
            !(hotKey.hwnd == hwnd && hotKey.id == id))
            return FALSE;
    }
    std::erase_if(state.hotKeys, [&](const HotKey& hotKey) { return hotKey.hwnd == hwnd && hotKey.id == id; });
    state.hotKeys.push_back(HotKey{hwnd, id, modifiers, virtualKey});
    return TRUE;
}

BOOL UnregisterHotKey(HWND hwnd, int id)
{
    Guard guard(WindowLock());
    const size_t removed =
        std::erase_if(State().hotKeys, [&](const HotKey& hotKey) { return hotKey.hwnd == hwnd && hotKey.id == id; });
    return removed ? TRUE : FALSE;
}

BOOL GetCursorPos(POINT* point)
{
    if (!point)
        return FALSE;
    *point = GetCursorPosition();
    return TRUE;
}

POINT GetCursorPosition()
{
    Guard guard(WindowLock());
    return State().cursor;
}

void InjectMouse(UINT message, POINT screenPoint, WPARAM keys)
{
    HWND target;
    HWND top;
    {
        Guard guard(WindowLock());
        InputState& state = State();
        state.cursor = screenPoint;
        switch (message) {
        case WM_LBUTTONDOWN: UpdateKey(state.keys, VK_LBUTTON, true); break;
        case WM_LBUTTONUP: UpdateKey(state.keys, VK_LBUTTON, false); break;
        case WM_RBUTTONDOWN: UpdateKey(state.keys, VK_RBUTTON, true); break;
        case WM_RBUTTONUP: UpdateKey(state.keys, VK_RBUTTON, false); break;
        case WM_MBUTTONDOWN: UpdateKey(state.keys, VK_MBUTTON, true); break;
        case WM_MBUTTONUP: UpdateKey(state.keys, VK_MBUTTON, false); break;
        default: break;
        }
        if (message == WM_LBUTTONDOWN || message == WM_LBUTTONUP) {
            const bool taken = state.pressTaken;
            state.pressTarget = HWND();
            state.pressTaken = false;
            if (message == WM_LBUTTONUP && taken)
                return;  // the held press was a tap-and-hold: its release is no tap
        }
        // Where the input would go now, for the activation and a tap-and-hold: it goes
        // where it is when read (a press read before it may take or let go the capture).
        target = PointerTarget(screenPoint);
        WindowRecord* r = Find(target);
        if (!r)
            return;  // a disabled window (the owner of a modal dialog) takes no input
        WindowRecord* topRecord = TopLevelOf(*r);
        top = topRecord ? topRecord->handle : HWND();
    }
    if ((message == WM_LBUTTONDOWN || message == WM_RBUTTONDOWN || message == WM_MBUTTONDOWN) && top &&
        GetActiveWindow() != top)
        SetActiveWindow(top);
    {
        Guard guard(WindowLock());
        if (message == WM_LBUTTONDOWN && Find(target) &&
            (Find(State().capture) || HitTest(target, screenPoint) == HTCLIENT))
            State().pressTarget = target;
        MSG msg;
        msg.hwnd = target;
        msg.message = message;
        msg.wParam = keys;
        msg.time = static_cast<DWORD>(NowMs());
        msg.pt = screenPoint;
        State().raw.push_back(RawInput{target, msg, true});
    }
    WakeEveryone();
}

void InjectWheel(POINT screenPoint, int delta)
{
    HWND target;
    {
        Guard guard(WindowLock());
        InputState& state = State();
        state.cursor = screenPoint;
        target = Find(state.focus) ? state.focus : (Find(state.active) ? state.active : HWND());
    }
    if (target)
        PostInput(target, WM_MOUSEWHEEL, MAKEWPARAM(0, delta), MAKELPARAM(screenPoint.x, screenPoint.y), screenPoint);
}

char16_t KeyCharacter(UINT vk, bool shift)
{
    if (vk >= 'A' && vk <= 'Z')
        return static_cast<char16_t>(shift ? vk : vk + 32);
    if (vk >= '0' && vk <= '9') {
        static const char16_t shifted[] = u")!@#$%^&*(";
        return shift ? shifted[vk - '0'] : static_cast<char16_t>(vk);
    }
    if (vk >= VK_NUMPAD0 && vk <= VK_NUMPAD0 + 9)
        return static_cast<char16_t>(u'0' + (vk - VK_NUMPAD0));
    switch (vk) {
    case VK_MULTIPLY: return u'*';
    case VK_ADD: return u'+';
    case VK_SUBTRACT: return u'-';
    case VK_DECIMAL: return u'.';
    case VK_DIVIDE: return u'/';
    case VK_OEM_1: return shift ? u':' : u';';
    case VK_OEM_PLUS: return shift ? u'+' : u'=';
    case VK_OEM_COMMA: return shift ? u'<' : u',';
    case VK_OEM_MINUS: return shift ? u'_' : u'-';
    case VK_OEM_PERIOD: return shift ? u'>' : u'.';
    case VK_OEM_2: return shift ? u'?' : u'/';
    case VK_OEM_3: return shift ? u'~' : u'`';
    case VK_OEM_4: return shift ? u'{' : u'[';
    case VK_OEM_5: return shift ? u'|' : u'\\';
    case VK_OEM_6: return shift ? u'}' : u']';
    case VK_OEM_7: return shift ? u'"' : u'\'';
    case VK_SPACE: return u' ';
    default: return 0;
    }
}

void TakeTapAndHold(HWND hwnd)
{
    Guard guard(WindowLock());
    auto& windows = State().tapAndHoldWindows;
    std::erase_if(windows, [](HWND w) { return Find(w) == nullptr; });
    if (Find(hwnd) && std::find(windows.begin(), windows.end(), hwnd) == windows.end())
        windows.push_back(hwnd);
}

bool InjectTapAndHold(POINT screenPoint)
{
    HWND target;
    {
        Guard guard(WindowLock());
        InputState& state = State();
        const auto& windows = state.tapAndHoldWindows;
        if (state.pressTaken || !Down(state.keys, VK_LBUTTON) || !Find(state.pressTarget) ||
            std::find(windows.begin(), windows.end(), state.pressTarget) == windows.end())
            return false;
        target = state.pressTarget;
        state.pressTaken = true;
        state.cursor = screenPoint;
    }
    POINT client = screenPoint;
    ScreenToClient(target, &client);
    const LPARAM at = MAKELPARAM(client.x, client.y);
    // Behind the press in the same queue, so the window sees them in the order they came.
    PostInput(target, WM_CANCELMODE, 0, 0, screenPoint);
    PostInput(target, WM_RBUTTONDOWN, MK_RBUTTON, at, screenPoint);
    PostInput(target, WM_RBUTTONUP, 0, at, screenPoint);
    return true;
}

void TapAt(POINT screenPoint)
{
    InjectMouse(WM_LBUTTONDOWN, screenPoint, MK_LBUTTON);
    InjectMouse(WM_LBUTTONUP, screenPoint, 0);
}

void PressKey(UINT virtualKey)
{
    keybd_event(static_cast<BYTE>(virtualKey), 0, 0, 0);
    keybd_event(static_cast<BYTE>(virtualKey), 0, KEYEVENTF_KEYUP, 0);
}

void TypeText(const CString& text)
{
    for (int i = 0; i < text.GetLength(); ++i) {
        const char16_t unit = text[i];
        if (unit >= u'a' && unit <= u'z') {
            PressKey(static_cast<UINT>(unit - 32));
        } else if ((unit >= u'A' && unit <= u'Z')) {
            keybd_event(static_cast<BYTE>(VK_SHIFT), 0, 0, 0);
            PressKey(unit);
            keybd_event(static_cast<BYTE>(VK_SHIFT), 0, KEYEVENTF_KEYUP, 0);
        } else if ((unit >= u'0' && unit <= u'9') || unit == u' ') {
            PressKey(unit);
        } else {
            DeliverCharacter(unit);
        }
    }
}

BOOL PostKeybdMessage(HWND hwnd, UINT virtualKey, UINT keyStateFlags, UINT characterCount, const UINT*,
                      const UINT* characters)
{
    if (characterCount > 0 && characters == nullptr)
        return FALSE;
    const bool toFocus = hwnd == HWND_KEYBOARD_FOCUS;
    if (!toFocus && !IsWindow(hwnd))
        return FALSE;
    if (characterCount == 0) {
        if (virtualKey == 0)
            return TRUE;
        const bool up = (keyStateFlags & KeyStateDownFlag) == 0;
        if (toFocus) {
            DeliverKey(virtualKey, up, static_cast<LPARAM>(up ? 0xC0000001u : 1u));
            return TRUE;
        }
        return PostMessage(hwnd, up ? WM_KEYUP : WM_KEYDOWN, virtualKey, static_cast<LPARAM>(up ? 0xC0000001u : 1u));
    }
    for (UINT i = 0; i < characterCount; ++i) {
        // A character beyond the basic plane travels as its two UTF-16 units.
        char16_t units[2];
        int unitCount = 1;
        const uint32_t character = characters[i];
        if (character > 0xFFFF && character <= 0x10FFFF) {
            units[0] = static_cast<char16_t>(0xD800 + ((character - 0x10000) >> 10));
            units[1] = static_cast<char16_t>(0xDC00 + ((character - 0x10000) & 0x3FF));
            unitCount = 2;
        } else {
            units[0] = static_cast<char16_t>(character);
        }
        for (int u = 0; u < unitCount; ++u) {
            if (toFocus)
                DeliverCharacter(units[u]);
            else
                PostMessage(hwnd, WM_CHAR, units[u], 1);
        }
    }
    return TRUE;
}

}  // namespace ui
