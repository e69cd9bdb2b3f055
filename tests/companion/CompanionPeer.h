// The companion program as the tests play it: a thread with its own connection to the
// companion file and its own handles of the two named events, running a script of asks,
// waits and answers while the page runs its actions on the test thread.
#pragma once

#include "companion/CompanionChannel.h"
#include "foundation/Conversions.h"
#include "platform/Threads.h"
#include "support/CompanionFixture.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <mutex>
#include <thread>

namespace companion_test {

class CompanionPeer {
public:
    // The events are taken (or made) at once, so a request set before the runtime's
    // first wait is waiting for it.
    CompanionPeer(const std::filesystem::path& file, const CString& key)
        : m_database(file, key),
          m_request(platform::CreateEvent(false, false, kCompanionRequestEventName)),
          m_answer(platform::CreateEvent(false, false, kCompanionAnswerEventName))
    {
        m_database.Close();
    }
    ~CompanionPeer() { Join(); }

    void Start(std::function<void(CompanionPeer&)> script)
    {
        m_thread = std::thread([this, script = std::move(script)] {
            script(*this);
            const std::lock_guard lock(m_databaseLock);
            m_database.Close();
        });
    }
    void Join()
    {
        if (m_thread.joinable())
            m_thread.join();
    }

    // A request of the companion: its fields, then the request event.
    void Ask(int code, int type, const CompanionValues& values)
    {
        std::unique_lock lock(m_databaseLock);
        m_database.SetParameter(u"QRequestCode", IntToString(code));
        m_database.SetParameter(u"QRequestType", IntToString(type));
        for (size_t index = 0; index < values.size(); ++index)
            m_database.SetParameter(u"QRequestP" + IntToString(static_cast<int>(index + 1)), values[index]);
        m_database.Close();
        lock.unlock();
        m_request->Set();
    }
    // An answer to the runtime's request: its fields, then the request event.
    void Answer(int code, const CompanionValues& values)
    {
        std::unique_lock lock(m_databaseLock);
        m_database.SetParameter(u"QRequestAnswerCode", IntToString(code));
        for (size_t index = 0; index < values.size(); ++index)
            m_database.SetParameter(u"QRequestA" + IntToString(static_cast<int>(index + 1)), values[index]);
        m_database.Close();
        lock.unlock();
        m_request->Set();
    }
    // An answer code alone, then the request event: the answer's values are those the
    // file holds already.
    void AnswerCode(int code)
    {
        std::unique_lock lock(m_databaseLock);
        m_database.SetParameter(u"QRequestAnswerCode", IntToString(code));
        m_database.Close();
        lock.unlock();
        m_request->Set();
    }
    // Waits for the runtime's answer or request (the answer event). The peer starts
    // before the page opens its project, so the first wait covers the opening too: a
    // loaded machine may take tens of seconds over it.
    bool AwaitRuntime()
    {
        const bool woken = platform::WaitForSingleObject(*m_answer, 60000) == platform::kWaitObject0;
        EXPECT_TRUE(woken) << "the runtime never set the answer event";
        return woken;
    }
    // Waits for the runtime's event until the file shows the step the peer waits for.
    // The event resets itself on a wake, so two settings that come before the peer
    // waits (an answer and the request written straight after it) wake it once; a step
    // read from the file is never missed or counted twice.
    bool AwaitRuntimeUntil(const std::function<bool(CompanionPeer&)>& reached)
    {
        while (!reached(*this)) {
            if (!AwaitRuntime())
                return false;
        }
        return true;
    }
    // A field as the companion reads it.
    CString Field(const CString& key)
    {
        const std::lock_guard lock(m_databaseLock);
        const CString value = m_database.Parameter(key);
        m_database.Close();
        return value;
    }
    // The nine fields key1 to key9.
    CompanionValues Fields(const CString& stem)
    {
        const std::lock_guard lock(m_databaseLock);
        CompanionValues values;
        for (size_t index = 0; index < values.size(); ++index)
            values[index] = m_database.Parameter(stem + IntToString(static_cast<int>(index + 1)));
        m_database.Close();
        return values;
    }

    platform::Event& RequestEvent() { return *m_request; }

private:
    // The peer's thread and the test's (reading what the companion sees) share the
    // connection: each use holds the lock.
    std::mutex m_databaseLock;
    testing_support::CompanionFixture m_database;
    std::shared_ptr<platform::Event> m_request;
    std::shared_ptr<platform::Event> m_answer;
    std::thread m_thread;
};

inline CompanionValues Values(std::initializer_list<const char16_t*> texts)
{
    CompanionValues values;
    size_t index = 0;
    for (const char16_t* text : texts)
        values[index++] = text;
    return values;
}

}  // namespace companion_test
