// What every simulated vendor library of the scanner tests shares: the call log of
// exports and their arguments, failures armed for an export's next call, and a worker
// thread of the library's own on which injected scans are delivered (as the vendors'
// libraries call back and post from their own threads). Header-only: each simulated
// library compiles its own copy, so each has its own state, as separate libraries do.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <cstring>
#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <thread>

#define SIM_EXPORT extern "C" __attribute__((visibility("default")))

namespace sim {

class Library {
public:
    ~Library() { StopWorker(); }

    void Reset()
    {
        StopWorker();
        std::lock_guard<std::mutex> guard(m_lock);
        m_log.clear();
        m_failures.clear();
    }

    // Appends "Name(args)" to the call log.
    void Log(const std::string& entry)
    {
        std::lock_guard<std::mutex> guard(m_lock);
        m_log += entry;
        m_log += '\n';
    }

    // Copies the log (zero-terminated, cut to the buffer); its full length.
    int32_t CopyLog(char* buffer, int32_t size)
    {
        std::lock_guard<std::mutex> guard(m_lock);
        if (buffer != nullptr && size > 0) {
            const size_t count = std::min(m_log.size(), static_cast<size_t>(size - 1));
            std::memcpy(buffer, m_log.data(), count);
            buffer[count] = 0;
        }
        return static_cast<int32_t>(m_log.size());
    }

    void ClearLog()
    {
        std::lock_guard<std::mutex> guard(m_lock);
        m_log.clear();
    }

    // The export's next call fails with the code.
    void FailNext(const char* exportName, int32_t code)
    {
        std::lock_guard<std::mutex> guard(m_lock);
        m_failures[exportName] = code;
    }

    // The armed failure of the export (taken), else 0.
    int32_t TakeFailure(const char* exportName)
    {
        std::lock_guard<std::mutex> guard(m_lock);
        const auto found = m_failures.find(exportName);
        if (found == m_failures.end())
            return 0;
        const int32_t code = found->second;
        m_failures.erase(found);
        return code;
    }

    // Runs the work on the library's own thread, after the work queued before it.
    void RunOnWorker(std::function<void()> work)
    {
        std::lock_guard<std::mutex> guard(m_workLock);
        if (!m_worker.joinable())
            m_worker = std::thread([this] { WorkerLoop(); });
        ++m_pending;
        m_work.push_back(std::move(work));
        m_wake.notify_all();
    }

    // Work queued or running on the library's thread.
    int32_t Pending()
    {
        std::lock_guard<std::mutex> guard(m_workLock);
        return m_pending;
    }

    // Ends the library's thread after the work queued (as a library's shutdown does).
    void StopWorker()
    {
        {
            std::lock_guard<std::mutex> guard(m_workLock);
            m_stop = true;
            m_wake.notify_all();
        }
        if (m_worker.joinable() && m_worker.get_id() != std::this_thread::get_id())
            m_worker.join();
        std::lock_guard<std::mutex> guard(m_workLock);
        m_stop = false;
        m_work.clear();
        m_pending = 0;
    }

private:
    void WorkerLoop()
    {
        std::unique_lock<std::mutex> guard(m_workLock);
        for (;;) {
            m_wake.wait(guard, [this] { return m_stop || !m_work.empty(); });
            if (m_work.empty())
                return;
            std::function<void()> work = std::move(m_work.front());
            m_work.pop_front();
            guard.unlock();
            work();
            guard.lock();
            --m_pending;
        }
    }

    std::mutex m_lock;
    std::string m_log;
    std::map<std::string, int32_t> m_failures;

    std::mutex m_workLock;
    std::condition_variable m_wake;
    std::deque<std::function<void()>> m_work;
    int32_t m_pending = 0;
    bool m_stop = false;
    std::thread m_worker;
};

}  // namespace sim
