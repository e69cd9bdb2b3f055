// Threads left to idle time.
#include "platform/LeftThreads.h"

#include "platform/Diagnostics.h"
#include "platform/Threads.h"

#include <atomic>
#include <cstdio>

#include <sched.h>
#include <sys/resource.h>
#include <unistd.h>

namespace platform {

namespace {

std::atomic<bool> g_threadsLeft{false};

}  // namespace

bool ThreadsWereLeft()
{
    return g_threadsLeft.load();
}

void NoteThreadLeft()
{
    g_threadsLeft.store(true);
}

void EndProcessIfThreadsWereLeft(int status)
{
    if (!ThreadsWereLeft())
        return;
    FlushDiagnosticsAtEnd();
    std::fflush(nullptr);
    ::_exit(status);
}

bool LeaveThreadToIdleTime(uint32_t threadId)
{
    if (threadId == 0)
        return false;
    // SCHED_IDLE needs no privilege to enter; the nice value is for hosts where the
    // class is refused (it is what the thread keeps then).
    sched_param none{};
    const bool idle = ::sched_setscheduler(static_cast<pid_t>(threadId), SCHED_IDLE, &none) == 0;
    const bool lowest = ::setpriority(PRIO_PROCESS, static_cast<id_t>(threadId), 19) == 0;
    return idle || lowest;
}

void LeftThread::Started()
{
    const uint32_t self = GetCurrentThreadId();
    m_threadId.store(self);
    if (m_left.load())
        LeaveThreadToIdleTime(self);
}

void LeftThread::Leave()
{
    if (m_left.exchange(true))
        return;
    NoteThreadLeft();
    LeaveThreadToIdleTime(m_threadId.load());
}

}  // namespace platform
