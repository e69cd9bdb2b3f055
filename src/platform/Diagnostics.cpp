#include "platform/Diagnostics.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstdarg>
#include <cstdio>
#include <deque>
#include <mutex>
#include <new>
#include <string>
#include <system_error>
#include <thread>

#include <errno.h>
#include <limits.h>
#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <unistd.h>

namespace platform {
namespace {

// Who may write to standard error now: nobody is writing, the writer is inside a write,
// or the watchdog has taken it for its last line (after which the writer writes no more).
enum Gate : int { kIdle, kWriterWrites, kWatchdogWrites };

// Never destroyed: the writer lives as long as the process, and the process may end
// while it waits inside a write.
struct DiagnosticQueue {
    std::mutex lock;
    std::condition_variable wake;     // the writer: something was queued
    std::condition_variable written;  // a flush: the writer went on
    std::deque<std::string> texts;
    size_t bytes = 0;
    uint64_t queued = 0;   // texts queued since the start
    uint64_t done = 0;     // texts written (or given up) since the start
    uint64_t dropped = 0;  // dropped since the last notice
    bool started = false;
    bool noWriter = false;  // the thread could not be made
    std::chrono::steady_clock::time_point lastProgress;
};
DiagnosticQueue& g_queue = *new DiagnosticQueue;
std::atomic<int> g_gate{kIdle};
std::atomic<uint64_t> g_droppedTotal{0};

// Writes the whole text, unless the watchdog has taken standard error. A reader that has
// gone (EPIPE, SIGPIPE being ignored), a full disk or a size limit (EFBIG) loses the rest.
void WriteOut(const std::string& text)
{
    size_t at = 0;
    while (at < text.size()) {
        int expected = kIdle;
        if (!g_gate.compare_exchange_strong(expected, kWriterWrites))
            return;  // the process is about to end
        const ssize_t wrote = ::write(STDERR_FILENO, text.data() + at, text.size() - at);
        const int error = errno;
        g_gate.store(kIdle);
        if (wrote > 0) {
            at += static_cast<size_t>(wrote);
            std::lock_guard guard(g_queue.lock);
            g_queue.lastProgress = std::chrono::steady_clock::now();
            g_queue.written.notify_all();
            continue;
        }
        if (wrote < 0 && error == EINTR)
            continue;
        return;
    }
}

void Drain()
{
    std::unique_lock guard(g_queue.lock);
    for (;;) {
        g_queue.wake.wait(guard, [] { return !g_queue.texts.empty(); });
        std::string text = std::move(g_queue.texts.front());
        g_queue.texts.pop_front();
        g_queue.bytes -= text.size();
        g_queue.lastProgress = std::chrono::steady_clock::now();
        guard.unlock();
        WriteOut(text);
        guard.lock();
        ++g_queue.done;
        g_queue.lastProgress = std::chrono::steady_clock::now();
        g_queue.written.notify_all();
    }
}

// A child made by fork (a test's) has no writer: its first text makes one of its own.
// The queue's lock is held across the fork so that the child's is never left locked.
void BeforeFork()
{
    g_queue.lock.lock();
}

void AfterForkInParent()
{
    g_queue.lock.unlock();
}

void AfterForkInChild()
{
    g_queue.texts.clear();
    g_queue.bytes = 0;
    g_queue.done = g_queue.queued;
    g_queue.started = false;
    g_queue.noWriter = false;
    g_gate.store(kIdle);
    // The parent's writer waited on them: fresh ones, without waiters that do not exist here.
    new (&g_queue.wake) std::condition_variable;
    new (&g_queue.written) std::condition_variable;
    g_queue.lock.unlock();
}

// Makes the writer (queue locked): its own thread, with every signal blocked, so that no
// signal meant for the process lands on it.
void StartWriter()
{
    if (g_queue.started || g_queue.noWriter)
        return;
    static const bool forkHandled = ::pthread_atfork(BeforeFork, AfterForkInParent, AfterForkInChild) == 0;
    (void)forkHandled;
    sigset_t all;
    sigset_t previous;
    sigfillset(&all);
    ::pthread_sigmask(SIG_SETMASK, &all, &previous);
    try {
        std::thread(Drain).detach();
        g_queue.started = true;
    } catch (const std::system_error&) {
        g_queue.noWriter = true;
    }
    ::pthread_sigmask(SIG_SETMASK, &previous, nullptr);
}

// The first `limit` bytes of the text without cutting a UTF-8 sequence, and how many
// bytes were left out.
std::string Capped(std::string_view text)
{
    std::string kept(text);
    if (kept.empty() || kept.back() != '\n')
        kept.push_back('\n');
    if (kept.size() <= kLongestDiagnostic)
        return kept;
    constexpr size_t kRoomForNote = 96;
    size_t cut = kLongestDiagnostic - kRoomForNote;
    while (cut > 0 && (static_cast<unsigned char>(kept[cut]) & 0xC0) == 0x80)
        --cut;
    const size_t leftOut = kept.size() - cut;
    kept.resize(cut);
    if (kept.back() != '\n')
        kept.push_back('\n');
    char note[kRoomForNote];
    std::snprintf(note, sizeof note, "  ... (%zu more bytes of this text left out)\n", leftOut);
    kept += note;
    return kept;
}

std::string DroppedNotice(uint64_t count)
{
    char notice[128];
    std::snprintf(notice, sizeof notice,
                  "qclient: %llu lines for standard error were dropped: it did not take them in time\n",
                  static_cast<unsigned long long>(count));
    return notice;
}

// Queues a text (queue locked); false when there is no room.
bool Push(std::string text)
{
    if (g_queue.texts.size() >= kDiagnosticQueueTexts || g_queue.bytes + text.size() > kDiagnosticQueueBytes)
        return false;
    g_queue.bytes += text.size();
    g_queue.texts.push_back(std::move(text));
    ++g_queue.queued;
    return true;
}

// Queues the notice of what was dropped, if anything was and there is room (queue locked).
void PushDroppedNotice()
{
    if (g_queue.dropped == 0)
        return;
    if (Push(DroppedNotice(g_queue.dropped)))
        g_queue.dropped = 0;
}

// Whether a write to standard error would take bytes now (poll says it can be written).
bool StandardErrorHasRoom()
{
    pollfd out{STDERR_FILENO, POLLOUT, 0};
    return ::poll(&out, 1, 0) == 1 && (out.revents & POLLOUT) != 0 &&
           (out.revents & (POLLERR | POLLHUP | POLLNVAL)) == 0;
}

// Without a writer: the text goes out only if standard error takes it at once.
bool WriteIfReady(const std::string& text)
{
    pollfd out{STDERR_FILENO, POLLOUT, 0};
    if (::poll(&out, 1, 0) != 1 || (out.revents & (POLLERR | POLLHUP | POLLNVAL)) != 0 ||
        (out.revents & POLLOUT) == 0 || text.size() > PIPE_BUF)
        return false;
    return ::write(STDERR_FILENO, text.data(), text.size()) == static_cast<ssize_t>(text.size());
}

}  // namespace

void WriteDiagnostic(std::string_view text)
{
    std::string capped = Capped(text);
    std::lock_guard guard(g_queue.lock);
    StartWriter();
    if (g_queue.noWriter) {
        if (!WriteIfReady(capped))
            g_droppedTotal.fetch_add(1);
        return;
    }
    PushDroppedNotice();
    if (g_queue.dropped != 0 || !Push(std::move(capped))) {
        ++g_queue.dropped;
        g_droppedTotal.fetch_add(1);
        return;
    }
    g_queue.wake.notify_one();
}

void WriteDiagnosticF(const char* format, ...)
{
    va_list arguments;
    va_start(arguments, format);
    va_list again;
    va_copy(again, arguments);
    const int length = std::vsnprintf(nullptr, 0, format, arguments);
    va_end(arguments);
    std::string text;
    if (length > 0) {
        text.resize(static_cast<size_t>(length) + 1);
        std::vsnprintf(text.data(), text.size(), format, again);
        text.resize(static_cast<size_t>(length));
    }
    va_end(again);
    WriteDiagnostic(text);
}

bool FlushDiagnostics(std::chrono::milliseconds stall, std::chrono::milliseconds bound)
{
    std::unique_lock guard(g_queue.lock);
    if (!g_queue.started)
        return g_queue.dropped == 0;
    PushDroppedNotice();
    g_queue.wake.notify_one();
    const uint64_t target = g_queue.queued;
    auto since = std::chrono::steady_clock::now();
    const auto giveUp = since + bound;
    for (;;) {
        if (g_queue.done >= target)
            return g_queue.dropped == 0;
        const auto now = std::chrono::steady_clock::now();
        const auto quietSince = std::max(g_queue.lastProgress, since);
        if (now >= giveUp)
            return false;
        if (now - quietSince >= stall) {
            // Quiet for the stall: given up only when standard error takes nothing. Where it
            // has room, the writer (just made, on a busy machine) has not been run yet and
            // is waited for up to the bound.
            if (!StandardErrorHasRoom())
                return false;
            since = now;
        }
        g_queue.written.wait_until(guard, std::min(giveUp, std::max(g_queue.lastProgress, since) + stall));
    }
}

bool FlushDiagnosticsAtEnd()
{
    return FlushDiagnostics(std::chrono::milliseconds(500), std::chrono::seconds(2));
}

void WriteDiagnosticIfItFits(const char* line, size_t length)
{
    if (length == 0 || length > PIPE_BUF)
        return;
    int expected = kIdle;
    if (!g_gate.compare_exchange_strong(expected, kWatchdogWrites))
        return;  // the writer is inside a write: standard error is taking no more now
    pollfd out{STDERR_FILENO, POLLOUT, 0};
    if (::poll(&out, 1, 0) == 1 && (out.revents & POLLOUT) != 0 &&
        (out.revents & (POLLERR | POLLHUP | POLLNVAL)) == 0) {
        const ssize_t written = ::write(STDERR_FILENO, line, length);
        (void)written;
    }
}

bool WriteOutputIfItFits(std::string_view text)
{
    if (text.empty() || text.size() > PIPE_BUF)
        return false;
    pollfd out{STDOUT_FILENO, POLLOUT, 0};
    if (::poll(&out, 1, 0) != 1 || (out.revents & POLLOUT) == 0 ||
        (out.revents & (POLLERR | POLLHUP | POLLNVAL)) != 0)
        return false;
    return ::write(STDOUT_FILENO, text.data(), text.size()) == static_cast<ssize_t>(text.size());
}

uint64_t DroppedDiagnostics()
{
    return g_droppedTotal.load();
}

}  // namespace platform
