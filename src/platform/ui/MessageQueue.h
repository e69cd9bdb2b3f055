// Message queues: one per thread that uses the window layer, made on first use.
// PostMessage works from any thread; SendMessage calls the window procedure directly on
// the window's own thread and, from any other thread, queues the call and blocks until
// the owner has handled it, serving messages sent to its own thread meanwhile. The owner
// handles it in its message loop and in any wait of platform/Threads.h.
// GetMessage/PeekMessage serve pending sent messages first, then hand out, in this
// order: posted messages, input, WM_PAINT, WM_TIMER. Timers live here too.
#pragma once

#include "platform/ui/Types.h"

#include <cstdint>
#include <functional>
#include <memory>

namespace ui {

// PeekMessage flags.
constexpr UINT PM_NOREMOVE = 0x0000;
constexpr UINT PM_REMOVE = 0x0001;
constexpr UINT PM_NOYIELD = 0x0002;

// The calling thread's number, the same as platform::GetCurrentThreadId (it gets a queue
// if it had none).
ThreadId GetCurrentThreadId();

// Posting. A posted message whose window is destroyed before it is handled is dropped
// and its payload freed; posting to a stale handle fails (FALSE) and frees the payload.
BOOL PostMessage(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam,
                 std::shared_ptr<void> payload = nullptr);
BOOL PostThreadMessage(ThreadId thread, UINT message, WPARAM wParam, LPARAM lParam);
void PostQuitMessage(int exitCode);

// Posts a message that carries an object made for it; the receiver sees the object's
// address in wParam (position 0) or lParam (position 1) while it handles the message.
template <typename T>
BOOL PostMessageWithPayload(HWND hwnd, UINT message, std::unique_ptr<T> object, int position,
                            uintptr_t otherParam)
{
    T* raw = object.get();
    std::shared_ptr<void> owner(std::move(object));
    const auto address = reinterpret_cast<uintptr_t>(raw);
    return position == 0 ? PostMessage(hwnd, message, address, static_cast<LPARAM>(otherParam), owner)
                         : PostMessage(hwnd, message, otherParam, static_cast<LPARAM>(address), owner);
}

// Sending. A send to a stale handle, or to a window that dies or whose thread ends
// before handling it, returns 0.
LRESULT SendMessage(HWND hwnd, UINT message, WPARAM wParam = 0, LPARAM lParam = 0);
// True while the calling thread runs a message another thread sent it.
BOOL InSendMessage();
// Lets a blocked sender go on with `result` while the handler keeps running.
BOOL ReplyMessage(LRESULT result);

// Retrieval. `hwnd` filters a window and its descendants (HWND_THREAD_ONLY: only
// thread messages); min/max filter the message numbers (0, 0: all). GetMessage returns
// 0 for WM_QUIT, -1 for a stale filter handle.
BOOL GetMessage(MSG* msg, HWND hwnd, UINT filterMin, UINT filterMax);
BOOL PeekMessage(MSG* msg, HWND hwnd, UINT filterMin, UINT filterMax, UINT removeFlags);
// A mark of what waits in the queues now: PeekMessageUpTo hands out only the posted
// messages and input that were there at the mark (WM_QUIT, WM_PAINT and due timers as
// PeekMessage does), so a pump of what is pending ends even when what it handles posts more.
// The host's pending input (keys typed while the thread was busy) is taken into the queue
// first, so it is before the mark.
uint64_t GetQueueMark();
BOOL PeekMessageUpTo(MSG* msg, HWND hwnd, UINT filterMin, UINT filterMax, UINT removeFlags, uint64_t mark);
// Key-downs become WM_CHAR as well (posted behind them).
BOOL TranslateMessage(const MSG* msg);
LRESULT DispatchMessage(const MSG* msg);
// Blocks until the calling thread's queue has something for it.
BOOL WaitMessage();
// Bits of what waits in the calling thread's queue.
constexpr UINT QS_POSTMESSAGE = 0x0008;
constexpr UINT QS_TIMER = 0x0010;
constexpr UINT QS_PAINT = 0x0020;
constexpr UINT QS_SENDMESSAGE = 0x0040;
constexpr UINT QS_INPUT = 0x0007;
DWORD GetQueueStatus(UINT flags);

// The screen position and time (clock milliseconds) of the last message retrieved.
DWORD GetMessagePos();  // packed like a mouse lParam
POINT GetLastMessagePoint();
DWORD GetMessageTime();

// Handles every message that waits now (sent, posted, input, paint; timers that are
// due), then returns; each message first passes the filters (PreTranslateMessage) of
// its window and the window's parents, so modeless dialogs get their dialog manager.
// Tests and idle code use it; it does not wait.
void PumpMessages();

// Waits on a UI thread while still serving messages sent to it (so another thread
// that sends to this one is not blocked): for the given clock milliseconds, or until
// `done` returns true (checked each time the thread wakes and at least every 10 ms).
// Returns true when `done` was satisfied. What the sends start of the thread's own comes
// after the wait (platform::ServingInsideWait); on Qt's thread the host's events are
// taken meanwhile. Once the run's end is asked for (platform::RunEndRequested), both
// throw platform::RunEnding where platform::RunEndUnwindsHere; elsewhere the sleep ends
// early, with false (having served what was sent), and the wait for `done` keeps its time.
bool SleepServingSent(int64_t milliseconds);
bool WaitServingSent(const std::function<bool()>& done, int64_t timeoutMs);
// Wakes a thread that waits in its queue (for conditions WaitServingSent polls).
void WakeThread(ThreadId thread);

// Timers. A window timer posts WM_TIMER (wParam = id) to the window's thread when due;
// SetTimer works from any thread, replaces a timer of the same window and id, and
// returns the id (a new one for a null window), 0 when refused. Due times follow
// platform::GetClock(); a VirtualClock that advances wakes the queues.
using TIMERPROC = void (*)(HWND, UINT, UINT_PTR, DWORD);
UINT_PTR SetTimer(HWND hwnd, UINT_PTR id, UINT elapseMs, TIMERPROC proc = nullptr);
BOOL KillTimer(HWND hwnd, UINT_PTR id);
// Tests: a check asked before each SetTimer; returning true refuses the timer (null: none).
void SetTimerRefusal(std::function<bool(HWND, UINT_PTR)> refuse);
// Tests: called by a send to another thread's window at each of its steps (the window
// looked up, the send queued), on the sending thread with no lock held (null: none), so
// a test can destroy the window between any two of them.
enum class SendStep { LookedUp, Queued };
void SetSendStepHook(std::function<void(HWND, SendStep)> hook);

}  // namespace ui
