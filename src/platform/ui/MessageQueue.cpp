// The per-thread message queues: posting, sending across threads, retrieval in the
// system's order, timers, waits that keep serving sent messages, and registered
// message numbers. A thread's queue is made on first use and shut when the thread ends
// (pending sends to it are then answered with 0).
#include "platform/ui/MessageQueue.h"

#include "platform/Clock.h"
#include "platform/HostEvents.h"
#include "platform/PacketLogDrivers.h"
#include "platform/RunEndListeners.h"
#include "platform/Threads.h"
#include "platform/ui/Dialog.h"
#include "platform/ui/Display.h"
#include "platform/ui/Input.h"
#include "platform/ui/Paint.h"
#include "platform/ui/ThreadCheck.h"
#include "platform/ui/WindowInternal.h"
#include "platform/ui/WindowProcedureHooks.h"

#include <QAbstractEventDispatcher>
#include <QCoreApplication>
#include <QThread>
#include <QTimer>

#include <algorithm>
#include <map>
#include <optional>

namespace ui {

void ThreadQueue::Wake()
{
    {
        std::lock_guard<std::mutex> guard(mutex);
        wakeFlag = true;
    }
    condition.notify_all();
    if (QAbstractEventDispatcher* d = dispatcher.load())
        d->wakeUp();
}

namespace detail {
namespace {

struct Registry {
    std::mutex mutex;
    std::map<ThreadId, std::weak_ptr<ThreadQueue>> queues;
    int clockListener = 0;
};

// Never destroyed: a thread that ends while the process exits (a vendor library's own
// thread, say) still unregisters its queue after the static objects are gone.
Registry& GetRegistry()
{
    static Registry* const registry = new Registry;
    return *registry;
}

std::mutex g_timerRefusalMutex;
std::function<bool(HWND, UINT_PTR)> g_timerRefusal;

std::mutex g_sendHookMutex;
std::function<void(HWND, SendStep)> g_sendHook;
std::atomic<bool> g_sendHookSet{false};

// The sequence of messages and input joining the queues (MSG::sequence).
std::atomic<uint64_t> g_sequence{0};

// The event dispatcher of Qt's thread, while a wait there may need waking (see
// HostLoopOnThisThread); cleared before the application that owns it goes.
std::mutex g_hostDispatcherLock;
QAbstractEventDispatcher* g_hostDispatcher = nullptr;
// How deep the calling thread is in Qt's events run by this file (they are not run
// again from inside themselves: a handler that reads a queue takes no more of them).
thread_local int t_hostDepth = 0;

}  // namespace

uint64_t NextMessageSequence()
{
    return g_sequence.fetch_add(1) + 1;
}

uint64_t LastMessageSequence()
{
    return g_sequence.load();
}

void ForgetHostEventDispatcher()
{
    {
        std::lock_guard<std::mutex> guard(g_hostDispatcherLock);
        g_hostDispatcher = nullptr;
    }
    for (auto& q : AllQueues())
        q->dispatcher.store(nullptr);
}

std::vector<std::shared_ptr<ThreadQueue>> AllQueues()
{
    std::vector<std::shared_ptr<ThreadQueue>> queues;
    Registry& registry = GetRegistry();
    std::lock_guard<std::mutex> guard(registry.mutex);
    for (auto& entry : registry.queues)
        if (auto q = entry.second.lock())
            queues.push_back(q);
    return queues;
}

namespace {

void SendStepReached(HWND hwnd, SendStep step)
{
    if (!g_sendHookSet.load())
        return;
    std::function<void(HWND, SendStep)> hook;
    {
        std::lock_guard<std::mutex> guard(g_sendHookMutex);
        hook = g_sendHook;
    }
    if (hook)
        hook(hwnd, step);
}

void WakeAllQueues()
{
    for (auto& q : AllQueues())
        q->Wake();
}

// Wakes a thread that has been sent a message: in its queue, and in a wait on a lock or
// an event, which serves sent messages too (platform::SetPendingWorkServer).
void WakeForSent(ThreadQueue& q)
{
    q.Wake();
    platform::PendingWorkArrived();
}

void CompleteSend(SentRecord& record, LRESULT result)
{
    if (record.done.load())
        return;
    record.result.store(result);
    record.done.store(true);
    if (record.sender)
        record.sender->Wake();
}

// Ends a thread's queue when the thread ends.
struct QueueHolder {
    std::shared_ptr<ThreadQueue> queue;
    ~QueueHolder()
    {
        if (!queue)
            return;
        platform::SetPendingWorkServer(nullptr);
        std::deque<std::shared_ptr<SentRecord>> sent;
        std::deque<MSG> posted;
        {
            std::lock_guard<std::mutex> guard(queue->mutex);
            queue->alive = false;
            sent.swap(queue->sent);
            posted.swap(queue->posted);
            queue->timers.clear();
        }
        for (auto& record : sent)
            CompleteSend(*record, 0);
        Registry& registry = GetRegistry();
        std::lock_guard<std::mutex> guard(registry.mutex);
        registry.queues.erase(queue->id);
    }
};

thread_local QueueHolder t_holder;

bool IsQtThread()
{
    QCoreApplication* app = QCoreApplication::instance();
    return app && app->thread() == QThread::currentThread();
}

// The host's events (the screen window's input and painting, other programs' clipboard
// and selection requests) are taken on Qt's thread while the window back-end shows the
// screen, whenever that thread reads its queue or waits: as the device's queue takes
// input whatever its thread does. What they bring is queued (input into the input
// queue, paints of the screen window), never handed to a window procedure here.
bool TakesHostEvents()
{
    return GetDisplayBackEnd() == DisplayBackEnd::Window && IsQtThread();
}

// Runs the host's pending events without waiting.
void ServeHostEvents()
{
    if (t_hostDepth > 0 || !TakesHostEvents())
        return;
    ++t_hostDepth;
    ProcessHostEvents(QEventLoop::AllEvents);
    --t_hostDepth;
}

// The host's event loop as the waits of platform/Threads.h use it.
bool HostLoopOnThisThread()
{
    if (t_hostDepth > 0 || !TakesHostEvents())
        return false;
    QAbstractEventDispatcher* dispatcher = QAbstractEventDispatcher::instance();
    std::lock_guard<std::mutex> guard(g_hostDispatcherLock);
    g_hostDispatcher = dispatcher;
    return dispatcher != nullptr;
}

void HostLoopWait(uint32_t milliseconds)
{
    QTimer timer;
    timer.setTimerType(Qt::PreciseTimer);
    timer.setSingleShot(true);
    timer.start(static_cast<int>(std::min<uint32_t>(milliseconds, 1u << 30)));
    ++t_hostDepth;
    ProcessHostEvents(QEventLoop::WaitForMoreEvents);
    --t_hostDepth;
}

void HostLoopWake()
{
    std::lock_guard<std::mutex> guard(g_hostDispatcherLock);
    if (g_hostDispatcher != nullptr)
        g_hostDispatcher->wakeUp();
}

void HostLoopTake()
{
    ServeHostEvents();
    ServeHostCloseRequests();
}

const bool g_hostLoopInstalled = [] {
    platform::SetHostEventLoop(platform::HostEventLoop{HostLoopOnThisThread, HostLoopWait, HostLoopWake});
    platform::SetHostEventTaker(HostLoopTake);
    // A thread that waits for messages hears the run's end at once: its modal loop and
    // sleeps look at it when they wake.
    platform::AddRunEndListener(WakeAllQueues);
    return true;
}();

// Blocks until the queue is woken or `timeoutMs` real milliseconds pass (-1: no limit).
void WaitOnQueue(ThreadQueue& q, int64_t timeoutMs)
{
    constexpr int64_t kLongestWait = 500;  // a safety net only; wakes are explicit
    if (timeoutMs < 0 || timeoutMs > kLongestWait)
        timeoutMs = kLongestWait;
    // Once the display has gone, Qt's events are not run again: the thread waits as any other.
    if (IsQtThread() && !DisplayGone()) {
        if (!q.dispatcher.load())
            q.dispatcher.store(QAbstractEventDispatcher::instance());
        {
            std::lock_guard<std::mutex> guard(q.mutex);
            if (q.wakeFlag) {
                q.wakeFlag = false;
                return;
            }
        }
        QTimer timer;
        timer.setSingleShot(true);
        timer.start(static_cast<int>(timeoutMs));
        ProcessHostEvents(QEventLoop::WaitForMoreEvents);
        std::lock_guard<std::mutex> guard(q.mutex);
        q.wakeFlag = false;
        return;
    }
    std::unique_lock<std::mutex> lock(q.mutex);
    q.condition.wait_for(lock, std::chrono::milliseconds(timeoutMs), [&] { return q.wakeFlag; });
    q.wakeFlag = false;
}

void ServeOneSent(ThreadQueue& q, const std::shared_ptr<SentRecord>& record)
{
    LRESULT result = 0;
    if (record->call) {
        result = record->call();
        CompleteSend(*record, result);
        return;
    }
    bool ours = false;
    {
        Guard guard(WindowLock());
        WindowRecord* r = Find(record->hwnd);
        ours = r && r->queue.get() == &q;
    }
    if (ours) {
        q.handling.push_back(record.get());
        result = CallWindowProcedure(record->hwnd, record->message, record->wParam, record->lParam);
        q.handling.pop_back();
    }
    CompleteSend(*record, result);
}

// Handles every message other threads have sent to this one.
void ServeSent(ThreadQueue& q)
{
    for (;;) {
        std::shared_ptr<SentRecord> record;
        {
            std::lock_guard<std::mutex> guard(q.mutex);
            if (q.sent.empty())
                return;
            record = q.sent.front();
            q.sent.pop_front();
        }
        ServeOneSent(q, record);
    }
}

// Serves the sends that reach a thread while it sleeps: what they start of the thread's
// own (a page's event actions) comes after the wait (platform::ServingInsideWait).
void ServeSentInsideWait(ThreadQueue& q)
{
    const platform::ServingScope scope;
    ServeSent(q);
}

bool InRange(UINT message, UINT filterMin, UINT filterMax)
{
    if (filterMin == 0 && filterMax == 0)
        return true;
    return message >= filterMin && message <= filterMax;
}

bool WindowMatches(HWND target, HWND filter)
{
    if (!filter)
        return true;
    if (filter == HWND_THREAD_ONLY)
        return !target;
    return target == filter || IsChild(filter, target);
}

std::optional<size_t> FindMatch(const std::deque<MSG>& list, HWND filter, UINT filterMin, UINT filterMax,
                                uint64_t upTo)
{
    for (size_t i = 0; i < list.size(); ++i) {
        if (list[i].sequence <= upTo && InRange(list[i].message, filterMin, filterMax) &&
            WindowMatches(list[i].hwnd, filter))
            return i;
    }
    return std::nullopt;
}

void Stamp(ThreadQueue& q, const MSG& msg)
{
    q.lastPos = msg.pt;
    q.lastTime = msg.time;
}

bool NeedsDrawing(const WindowRecord& r)
{
    return r.frameDirty || !r.invalid.isEmpty();
}

// The window of the queue's paint list at `index` while it still waits to be drawn; one
// that no longer does (gone, moved to another queue, drawn, hidden) leaves the list and
// null comes back, the next entry then standing at `index`. Window lock held.
WindowRecord* PaintCandidateAt(ThreadQueue& q, size_t index)
{
    auto& list = q.paintCandidates;
    WindowRecord* r = Find(list[index]);
    if (r && r->queue.get() == &q && NeedsDrawing(*r) && VisibleChain(*r))
        return r;
    if (r && r->queue.get() == &q)
        r->paintQueued = false;
    list.erase(list.begin() + static_cast<std::ptrdiff_t>(index));
    return nullptr;
}

// Walks the queue's paint candidates from the oldest: windows that are gone, clean or
// hidden leave the list (showing a window lists its tree again). For the first candidate
// that passes the filter, its highest ancestor of this thread with something to draw is
// taken instead, so parents paint before their children. That window's frame, when
// dirty, comes back in `frame` (marked clean: the caller draws it); otherwise the window
// comes back in `paint`. Both null: nothing to draw. Window lock held.
void NextPaintWork(ThreadQueue& q, HWND filter, HWND& frame, HWND& paint)
{
    frame = HWND();
    paint = HWND();
    FlushAllExposed();
    auto& list = q.paintCandidates;
    for (size_t i = 0; i < list.size();) {
        WindowRecord* r = PaintCandidateAt(q, i);
        if (!r)
            continue;
        if (!WindowMatches(r->handle, filter)) {
            ++i;
            continue;
        }
        WindowRecord* chosen = r;
        for (WindowRecord* up = r; (up->style & WS_CHILD) && up->parent;) {
            up = Find(up->parent);
            if (!up)
                break;
            if (up->queue.get() == &q && NeedsDrawing(*up) && WindowMatches(up->handle, filter))
                chosen = up;
        }
        if (chosen->frameDirty) {
            chosen->frameDirty = false;
            frame = chosen->handle;
            return;
        }
        paint = chosen->handle;
        return;
    }
}

// Whether a visible window of the queue waits for WM_PAINT. Window lock held.
bool HasPaintPending(ThreadQueue& q)
{
    FlushAllExposed();
    auto& list = q.paintCandidates;
    for (size_t i = 0; i < list.size();) {
        WindowRecord* r = PaintCandidateAt(q, i);
        if (!r)
            continue;
        if (!r->invalid.isEmpty())
            return true;
        ++i;
    }
    return false;
}

// A mouse message taken from the input first lets the window under the pointer set the
// cursor: WM_SETCURSOR with that window in wParam and the hit-test code and the message
// in lParam. A window holding the capture has the pointer to itself: nothing is asked.
void SendSetCursor(const MSG& msg)
{
    const bool client = msg.message >= WM_MOUSEFIRST && msg.message <= WM_MOUSELAST && msg.message != WM_MOUSEWHEEL;
    const bool frame = msg.message >= WM_NCMOUSEMOVE && msg.message <= WM_NCMOUSEMOVE + 9;
    if ((!client && !frame) || !msg.hwnd || ::ui::GetCapture())
        return;
    const UINT hit = client ? HTCLIENT : static_cast<UINT>(msg.wParam);
    ::ui::SendMessage(msg.hwnd, WM_SETCURSOR, static_cast<WPARAM>(msg.hwnd.Value()),
                      MAKELPARAM(static_cast<int>(hit), static_cast<int>(msg.message)));
}

// `upTo`: only posted messages and input that joined at or before this sequence number.
bool PeekInternal(ThreadQueue& q, MSG* msg, HWND filter, UINT filterMin, UINT filterMax, bool remove,
                  uint64_t upTo = UINT64_MAX)
{
    ServeHostEvents();
    ServeHostCloseRequests();
    ServeSent(q);
    std::optional<MSG> found;
    bool fromInput = false;
    {
        // The window filter reads the tree: the window lock comes before the queue's.
        Guard windows(WindowLock());
        std::unique_lock<std::mutex> lock(q.mutex);
        if (auto index = FindMatch(q.posted, filter, filterMin, filterMax, upTo)) {
            found = q.posted[*index];
            if (remove)
                q.posted.erase(q.posted.begin() + static_cast<std::ptrdiff_t>(*index));
        } else if (q.quit && InRange(WM_QUIT, filterMin, filterMax)) {
            MSG quit;
            quit.message = WM_QUIT;
            quit.wParam = static_cast<WPARAM>(q.quitCode);
            quit.time = static_cast<DWORD>(NowMs());
            found = quit;
            if (remove)
                q.quit = false;
        }
    }
    if (!found) {
        MSG input;
        if (TakeInput(q, filter, filterMin, filterMax, remove, &input, upTo)) {
            found = std::move(input);
            fromInput = true;
        }
    }
    if (found) {
        *msg = std::move(*found);
        if (remove) {
            Stamp(q, *msg);
            if (fromInput) {
                OnInputRetrieved(q, *msg);
                SendSetCursor(*msg);
            }
        }
        return true;
    }

    // Paint: a window of this thread with something to draw, parents first; the frames
    // of the windows met on the way are drawn at once.
    if (InRange(WM_PAINT, filterMin, filterMax)) {
        HWND paintTarget;
        for (;;) {
            HWND frame;
            {
                Guard guard(WindowLock());
                NextPaintWork(q, filter, frame, paintTarget);
            }
            if (!frame)
                break;
            DrawNonClient(frame);
        }
        if (paintTarget) {
            MSG paint;
            paint.hwnd = paintTarget;
            paint.message = WM_PAINT;
            paint.time = static_cast<DWORD>(NowMs());
            paint.pt = q.lastPos;
            *msg = paint;
            return true;
        }
    }

    // Timers that are due.
    if (InRange(WM_TIMER, filterMin, filterMax)) {
        const int64_t now = NowMs();
        Guard windows(WindowLock());
        std::lock_guard<std::mutex> guard(q.mutex);
        for (TimerRecord& timer : q.timers) {
            if (timer.due > now || !WindowMatches(timer.hwnd, filter))
                continue;
            MSG tick;
            tick.hwnd = timer.hwnd;
            tick.message = WM_TIMER;
            tick.wParam = timer.id;
            tick.lParam = reinterpret_cast<LPARAM>(timer.proc);
            tick.time = static_cast<DWORD>(now);
            tick.pt = q.lastPos;
            if (remove)
                timer.due = now + timer.period;
            *msg = tick;
            return true;
        }
    }
    return false;
}

// Milliseconds until the next timer of the queue is due (-1 without timers).
int64_t NextTimerDelay(ThreadQueue& q)
{
    std::lock_guard<std::mutex> guard(q.mutex);
    if (q.timers.empty())
        return -1;
    int64_t due = q.timers.front().due;
    for (const TimerRecord& timer : q.timers)
        due = std::min(due, timer.due);
    return std::max<int64_t>(0, due - NowMs());
}

// Adds a message to the posted messages of a thread's queue and wakes the thread;
// FALSE when the thread has ended.
BOOL PostToQueue(ThreadQueue& q, MSG msg)
{
    {
        std::lock_guard<std::mutex> guard(q.mutex);
        if (!q.alive)
            return FALSE;
        msg.sequence = NextMessageSequence();  // under the queue's lock: rising along the queue
        q.posted.push_back(std::move(msg));
    }
    q.Wake();
    return TRUE;
}

}  // namespace

int64_t NowMs()
{
    return platform::GetClock().MonotonicMs();
}

std::shared_ptr<ThreadQueue> CurrentQueue()
{
    if (!t_holder.queue) {
        auto queue = std::make_shared<ThreadQueue>();
        Registry& registry = GetRegistry();
        bool firstQueue = false;
        {
            std::lock_guard<std::mutex> guard(registry.mutex);
            queue->id = platform::GetCurrentThreadId();
            registry.queues[queue->id] = queue;
            firstQueue = registry.clockListener == 0;
            if (firstQueue)
                registry.clockListener = -1;
        }
        if (firstQueue) {
            const int id = platform::AddClockListener([] { WakeAllQueues(); });
            std::lock_guard<std::mutex> guard(registry.mutex);
            registry.clockListener = id;
        }
        t_holder.queue = queue;
        // The thread's waits on locks, events and the rest serve what is sent to it, and
        // on Qt's thread the host's events.
        platform::SetPendingWorkServer([] {
            if (t_holder.queue)
                ServeSent(*t_holder.queue);
            ServeHostEvents();
            ServeHostCloseRequests();
        });
    }
    return t_holder.queue;
}

std::shared_ptr<ThreadQueue> QueueOfThread(ThreadId id)
{
    Registry& registry = GetRegistry();
    std::lock_guard<std::mutex> guard(registry.mutex);
    auto it = registry.queues.find(id);
    return it == registry.queues.end() ? nullptr : it->second.lock();
}

bool SendThreadCall(ThreadId id, std::function<LRESULT()> call, int64_t timeoutMs, LRESULT& result)
{
    auto me = CurrentQueue();
    if (me->id == id) {
        result = call();
        return true;
    }
    auto target = QueueOfThread(id);
    if (!target)
        return false;
    auto record = std::make_shared<SentRecord>();
    record->call = std::move(call);
    record->sender = me;
    {
        std::lock_guard<std::mutex> guard(target->mutex);
        if (!target->alive)
            return false;
        target->sent.push_back(record);
    }
    WakeForSent(*target);
    const int64_t deadline = NowMs() + timeoutMs;
    while (!record->done.load()) {
        ServeSent(*me);
        if (record->done.load())
            break;
        const int64_t left = deadline - NowMs();
        if (left <= 0) {
            // Not run in time: taken back unless the thread has begun it.
            std::lock_guard<std::mutex> guard(target->mutex);
            auto queued = std::find(target->sent.begin(), target->sent.end(), record);
            if (queued != target->sent.end()) {
                target->sent.erase(queued);
                return false;
            }
        }
        WaitOnQueue(*me, std::max<int64_t>(1, std::min<int64_t>(left, 10)));
    }
    result = record->result.load();
    return true;
}

void PurgeWindowFromQueue(ThreadQueue& q, HWND hwnd)
{
    std::vector<MSG> dropped;  // payloads are freed outside the queue's lock
    std::vector<std::shared_ptr<SentRecord>> unanswered;
    {
        std::lock_guard<std::mutex> guard(q.mutex);
        auto take = [&](std::deque<MSG>& list) {
            for (auto it = list.begin(); it != list.end();) {
                if (it->hwnd == hwnd) {
                    dropped.push_back(std::move(*it));
                    it = list.erase(it);
                } else {
                    ++it;
                }
            }
        };
        take(q.posted);
        std::erase_if(q.timers, [&](const TimerRecord& timer) { return timer.hwnd == hwnd; });
        for (auto it = q.sent.begin(); it != q.sent.end();) {
            if ((*it)->hwnd == hwnd) {
                unanswered.push_back(*it);
                it = q.sent.erase(it);
            } else {
                ++it;
            }
        }
    }
    for (auto& record : unanswered)
        CompleteSend(*record, 0);
}

void TakePendingHostEvents()
{
    ServeHostEvents();
}

}  // namespace detail

using namespace detail;

ThreadId GetCurrentThreadId()
{
    return CurrentQueue()->id;
}

BOOL PostMessage(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam, std::shared_ptr<void> payload)
{
    std::shared_ptr<ThreadQueue> q;
    if (!hwnd) {
        q = CurrentQueue();
    } else {
        Guard guard(WindowLock());
        WindowRecord* r = Find(hwnd);
        if (!r || !r->queue)
            return FALSE;
        q = r->queue;
    }
    MSG msg;
    msg.hwnd = hwnd;
    msg.message = message;
    msg.wParam = wParam;
    msg.lParam = lParam;
    msg.time = static_cast<DWORD>(NowMs());
    msg.pt = GetCursorPosition();
    msg.payload = std::move(payload);
    return PostToQueue(*q, std::move(msg));
}

BOOL PostThreadMessage(ThreadId thread, UINT message, WPARAM wParam, LPARAM lParam)
{
    std::shared_ptr<ThreadQueue> q = QueueOfThread(thread);
    if (!q)
        return FALSE;
    MSG msg;
    msg.message = message;
    msg.wParam = wParam;
    msg.lParam = lParam;
    msg.time = static_cast<DWORD>(NowMs());
    return PostToQueue(*q, std::move(msg));
}

void PostQuitMessage(int exitCode)
{
    auto q = CurrentQueue();
    {
        std::lock_guard<std::mutex> guard(q->mutex);
        q->quit = true;
        q->quitCode = exitCode;
    }
    q->Wake();
}

LRESULT SendMessage(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam)
{
    std::shared_ptr<ThreadQueue> target;
    {
        Guard guard(WindowLock());
        WindowRecord* r = Find(hwnd);
        if (!r || !r->queue)
            return 0;
        target = r->queue;
    }
    auto me = CurrentQueue();
    if (target == me)
        return CallWindowProcedure(hwnd, message, wParam, lParam);

    SendStepReached(hwnd, SendStep::LookedUp);
    auto record = std::make_shared<SentRecord>();
    record->hwnd = hwnd;
    record->message = message;
    record->wParam = wParam;
    record->lParam = lParam;
    record->sender = me;
    {
        std::lock_guard<std::mutex> guard(target->mutex);
        if (!target->alive)
            return 0;
        target->sent.push_back(record);
    }
    WakeForSent(*target);
    SendStepReached(hwnd, SendStep::Queued);
    // A window destroyed since the lookup may have answered its pending sends before this
    // one was queued, and its thread may never read its queue again: the send is taken
    // back and answered with 0. A window still there now drops this send with the others
    // when it goes, since that happens after this check.
    bool alive = false;
    {
        Guard guard(WindowLock());
        WindowRecord* r = Find(hwnd);
        alive = r && r->queue == target;
    }
    if (!alive) {
        std::lock_guard<std::mutex> guard(target->mutex);
        auto queued = std::find(target->sent.begin(), target->sent.end(), record);
        if (queued != target->sent.end()) {
            target->sent.erase(queued);
            return 0;
        }
        // Taken already: the owner or the window's end answers it (with 0).
    }
    // Blocked, but still serving what other threads send to this one.
    while (!record->done.load()) {
        ServeSent(*me);
        if (record->done.load())
            break;
        WaitOnQueue(*me, -1);
    }
    return record->result.load();
}

BOOL InSendMessage()
{
    return CurrentQueue()->handling.empty() ? FALSE : TRUE;
}

BOOL ReplyMessage(LRESULT result)
{
    auto q = CurrentQueue();
    if (q->handling.empty())
        return FALSE;
    SentRecord* record = q->handling.back();
    if (record->done.load())
        return FALSE;
    record->result.store(result);
    record->done.store(true);
    if (record->sender)
        record->sender->Wake();
    return TRUE;
}

BOOL GetMessage(MSG* msg, HWND hwnd, UINT filterMin, UINT filterMax)
{
    if (hwnd && hwnd != HWND_THREAD_ONLY && !IsWindow(hwnd))
        return -1;
    auto q = CurrentQueue();
    for (;;) {
        if (PeekInternal(*q, msg, hwnd, filterMin, filterMax, true))
            return msg->message == WM_QUIT ? FALSE : TRUE;
        WaitOnQueue(*q, NextTimerDelay(*q));
    }
}

BOOL PeekMessage(MSG* msg, HWND hwnd, UINT filterMin, UINT filterMax, UINT removeFlags)
{
    auto q = CurrentQueue();
    return PeekInternal(*q, msg, hwnd, filterMin, filterMax, (removeFlags & PM_REMOVE) != 0) ? TRUE : FALSE;
}

uint64_t GetQueueMark()
{
    // What the host holds for the queue (keys a person typed while the thread was busy)
    // is pending as much as what is queued: it comes in before the mark is taken.
    ServeHostEvents();
    return LastMessageSequence();
}

BOOL PeekMessageUpTo(MSG* msg, HWND hwnd, UINT filterMin, UINT filterMax, UINT removeFlags, uint64_t mark)
{
    auto q = CurrentQueue();
    return PeekInternal(*q, msg, hwnd, filterMin, filterMax, (removeFlags & PM_REMOVE) != 0, mark) ? TRUE : FALSE;
}

BOOL WaitMessage()
{
    auto q = CurrentQueue();
    MSG msg;
    if (PeekInternal(*q, &msg, HWND(), 0, 0, false))
        return TRUE;
    WaitOnQueue(*q, NextTimerDelay(*q));
    return TRUE;
}

DWORD GetQueueStatus(UINT flags)
{
    // A look at the queue takes the host's pending input first, as PeekMessage does: what
    // a person typed is in the queue whatever the thread was doing.
    ServeHostEvents();
    auto q = CurrentQueue();
    DWORD status = HasInputFor(*q) ? QS_INPUT : 0;
    {
        std::lock_guard<std::mutex> guard(q->mutex);
        if (!q->posted.empty() || q->quit)
            status |= QS_POSTMESSAGE;
        if (!q->sent.empty())
            status |= QS_SENDMESSAGE;
        const int64_t now = NowMs();
        for (const TimerRecord& timer : q->timers)
            if (timer.due <= now)
                status |= QS_TIMER;
    }
    {
        Guard guard(WindowLock());
        if (HasPaintPending(*q))
            status |= QS_PAINT;
    }
    return status & flags;
}

BOOL TranslateMessage(const MSG* msg)
{
    if (!msg || (msg->message != WM_KEYDOWN && msg->message != WM_SYSKEYDOWN))
        return FALSE;
    const std::u16string units = CharactersOfKey(*msg);
    if (units.empty())
        return FALSE;
    auto q = CurrentQueue();
    MSG character = *msg;
    character.message = msg->message == WM_KEYDOWN ? WM_CHAR : WM_SYSCHAR;
    character.payload.reset();
    {
        // Each unit in turn at the front: the first is read first.
        std::lock_guard<std::mutex> guard(q->mutex);
        for (auto unit = units.rbegin(); unit != units.rend(); ++unit) {
            character.wParam = *unit;
            q->posted.push_front(character);
        }
    }
    return TRUE;
}

namespace {

// F10 pressed while Shift is down asks the window with the focus for its context menu,
// at no point (-1, -1), after the window has had the key; once for a press, not again
// while the key repeats. Asked here, so that the controls that take their key presses
// (edits, lists, combo boxes) ask as every other window does.
bool AsksForContextMenu(const MSG& msg)
{
    constexpr UINT kF10Key = VK_F1 + 9;
    return (msg.message == WM_KEYDOWN || msg.message == WM_SYSKEYDOWN) && msg.wParam == kF10Key &&
           !(static_cast<uint32_t>(msg.lParam) & kPreviousKeyStateBit) && GetKeyState(static_cast<int>(VK_SHIFT)) < 0;
}

}  // namespace

LRESULT DispatchMessage(const MSG* msg)
{
    if (!msg)
        return 0;
    // What a message raises runs as it does in a loop, also inside work a wait serves (a
    // modal loop that work opened).
    const platform::ServingScope awake(true);
    if (msg->message == WM_TIMER && msg->lParam) {
        auto proc = reinterpret_cast<TIMERPROC>(msg->lParam);
        try {
            const WindowProcedureScope scope;
            proc(msg->hwnd, WM_TIMER, msg->wParam, msg->time);
        } catch (...) {
            if (!AbsorbProcedureException())
                throw;
        }
        return 0;
    }
    if (!msg->hwnd)
        return 0;
    {
        Guard guard(WindowLock());
        WindowRecord* r = Find(msg->hwnd);
        if (!r || r->queue != CurrentQueue())
            return 0;
    }
    const LRESULT result = CallWindowProcedure(msg->hwnd, msg->message, msg->wParam, msg->lParam);
    if (AsksForContextMenu(*msg) && IsWindow(msg->hwnd))
        SendMessage(msg->hwnd, WM_CONTEXTMENU, static_cast<WPARAM>(msg->hwnd.Value()), MAKELPARAM(-1, -1));
    return result;
}

DWORD GetMessagePos()
{
    const POINT p = CurrentQueue()->lastPos;
    return static_cast<DWORD>(MAKELPARAM(p.x, p.y));
}

POINT GetLastMessagePoint()
{
    return CurrentQueue()->lastPos;
}

DWORD GetMessageTime()
{
    return CurrentQueue()->lastTime;
}

void PumpMessages()
{
    auto q = CurrentQueue();
    MSG msg;
    // A bound keeps a window that never validates its paint from spinning forever.
    for (int round = 0; round < 100000 && PeekInternal(*q, &msg, HWND(), 0, 0, true); ++round) {
        if (msg.message == WM_QUIT) {
            PostQuitMessage(static_cast<int>(msg.wParam));
            return;
        }
        if (WalkPreTranslateTree(HWND(), &msg))
            continue;
        TranslateMessage(&msg);
        DispatchMessage(&msg);
    }
}

bool SleepServingSent(int64_t milliseconds)
{
    auto q = CurrentQueue();
    if (platform::RunEndRequested()) {
        // What was sent is still served (its sender waits for it); inside a command that
        // may be unwound the end then unwinds it.
        ServeSentInsideWait(*q);
        platform::ThrowIfRunEnding();
        return false;
    }
    platform::Clock& clock = platform::GetClock();
    if (dynamic_cast<platform::VirtualClock*>(&clock)) {
        // Virtual time does not pass by itself: move it in slices, serving in between.
        for (int64_t left = milliseconds; left > 0; left -= 10) {
            ServeSentInsideWait(*q);
            clock.SleepMs(std::min<int64_t>(left, 10));
        }
        ServeSentInsideWait(*q);
        return true;
    }
    const int64_t deadline = NowMs() + milliseconds;
    for (;;) {
        ServeSentInsideWait(*q);
        if (platform::RunEndRequested()) {
            platform::ThrowIfRunEnding();
            return false;
        }
        const int64_t left = deadline - NowMs();
        if (left <= 0)
            return true;
        WaitOnQueue(*q, left);
    }
}

bool WaitServingSent(const std::function<bool()>& done, int64_t timeoutMs)
{
    auto q = CurrentQueue();
    const int64_t deadline = NowMs() + timeoutMs;
    for (;;) {
        ServeSentInsideWait(*q);
        if (done())
            return true;
        platform::ThrowIfRunEnding();
        const int64_t left = deadline - NowMs();
        if (left <= 0)
            return false;
        WaitOnQueue(*q, std::min<int64_t>(left, 10));
    }
}

void WakeThread(ThreadId thread)
{
    if (auto q = QueueOfThread(thread))
        q->Wake();
}

UINT_PTR SetTimer(HWND hwnd, UINT_PTR id, UINT elapseMs, TIMERPROC proc)
{
    CheckWindowThread(hwnd, "timer");
    {
        std::lock_guard<std::mutex> guard(g_timerRefusalMutex);
        if (g_timerRefusal && g_timerRefusal(hwnd, id))
            return 0;
    }
    std::shared_ptr<ThreadQueue> q;
    if (hwnd) {
        Guard guard(WindowLock());
        WindowRecord* r = Find(hwnd);
        if (!r || !r->queue)
            return 0;
        q = r->queue;
    } else {
        q = CurrentQueue();
    }
    const int64_t period = std::max<UINT>(elapseMs, 10);  // the system's shortest period
    {
        std::lock_guard<std::mutex> guard(q->mutex);
        if (!q->alive)
            return 0;
        if (!hwnd) {
            // Thread timers get an id of their own unless they name one of theirs.
            bool known = false;
            for (const TimerRecord& timer : q->timers)
                known = known || (!timer.hwnd && timer.id == id);
            if (!known) {
                UINT_PTR fresh = 0x7000;
                for (const TimerRecord& timer : q->timers)
                    if (!timer.hwnd)
                        fresh = std::max(fresh, timer.id + 1);
                id = fresh;
            }
        }
        auto it = std::find_if(q->timers.begin(), q->timers.end(),
                               [&](const TimerRecord& timer) { return timer.hwnd == hwnd && timer.id == id; });
        TimerRecord record{hwnd, id, period, NowMs() + period, proc};
        if (it != q->timers.end())
            *it = record;
        else
            q->timers.push_back(record);
    }
    q->Wake();
    return id ? id : 1;
}

BOOL KillTimer(HWND hwnd, UINT_PTR id)
{
    CheckWindowThread(hwnd, "timer");
    std::shared_ptr<ThreadQueue> q;
    if (hwnd) {
        Guard guard(WindowLock());
        WindowRecord* r = Find(hwnd);
        if (!r || !r->queue)
            return FALSE;
        q = r->queue;
    } else {
        q = CurrentQueue();
    }
    std::lock_guard<std::mutex> guard(q->mutex);
    const size_t removed =
        std::erase_if(q->timers, [&](const TimerRecord& timer) { return timer.hwnd == hwnd && timer.id == id; });
    return removed ? TRUE : FALSE;
}

void SetTimerRefusal(std::function<bool(HWND, UINT_PTR)> refuse)
{
    std::lock_guard<std::mutex> guard(g_timerRefusalMutex);
    g_timerRefusal = std::move(refuse);
}

void SetSendStepHook(std::function<void(HWND, SendStep)> hook)
{
    std::lock_guard<std::mutex> guard(g_sendHookMutex);
    g_sendHookSet = static_cast<bool>(hook);
    g_sendHook = std::move(hook);
}

UINT RegisterWindowMessage(const CString& name)
{
    if (name.IsEmpty())
        return 0;
    static std::mutex mutex;
    static std::map<std::u16string, UINT> numbers;
    CString key = name;
    key.MakeUpper();
    std::lock_guard<std::mutex> guard(mutex);
    auto it = numbers.find(key.Str());
    if (it != numbers.end())
        return it->second;
    const UINT number = kFirstRegisteredMessage + static_cast<UINT>(numbers.size());
    numbers.emplace(key.Str(), number);
    return number;
}

namespace {

// The packet log's finds arrive from its capture thread as posted messages.
const bool g_packetLogPosterInstalled = [] {
    platform::SetPacketLogPoster([](uint64_t window, uint32_t message, uintptr_t wParam, intptr_t lParam) {
        PostMessage(HWND::FromValue(window), message, wParam, lParam);
    });
    return true;
}();

}  // namespace

}  // namespace ui
