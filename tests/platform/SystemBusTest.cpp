// Calls to the system's services wait for their answer through the serving wait, on a
// message bus of the test's own: a service that never answers leaves the calling thread
// serving its work until the run's end ends the call, and a service's answer or error
// comes back as it was sent. Before, the call held its thread for up to ten seconds.
#include "platform/SystemBus.h"
#include "platform/Threads.h"
#include "support/BluezPeer.h"
#include "support/ServicePeer.h"
#include "support/TimeBounds.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>

namespace {

std::atomic<int> g_served{0};

void CountServing()
{
    ++g_served;
}

class SystemBusTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (m_bus.Address().empty())
            GTEST_SKIP() << "dbus-daemon cannot be started";
        m_systemBus = std::make_unique<testing_support::SystemBusAddress>(m_bus.Address());
        std::string reason;
        ASSERT_TRUE(m_connection.Open(reason)) << reason;
    }
    void TearDown() override
    {
        platform::SetPendingWorkServer(nullptr);
        platform::ClearRunEndRequest();
    }

    platform::BusMessage Ping(const char* service, std::string& name, std::string& message)
    {
        return m_connection.Call(service, "/", "org.example.Probe", "Ping", nullptr, name, message);
    }

    testing_support::PrivateBus m_bus;
    std::unique_ptr<testing_support::SystemBusAddress> m_systemBus;
    platform::SystemBus m_connection;
};

TEST_F(SystemBusTest, ACallToAServiceThatNeverAnswersServesItsThreadAndEndsWithTheRun)
{
    testing_support::BusNameOwner silent(m_bus.Address(), "org.example.Silent");
    ASSERT_TRUE(silent.Serving());
    g_served = 0;
    platform::SetPendingWorkServer(&CountServing);
    std::atomic<bool> answered{false};
    // Asks for the run's end once the calling thread has served its work a few times; the
    // fail-safe lies far beyond the call's own ten seconds.
    std::thread ender([&] {
        const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(testing_support::TimeBound(60));
        while (g_served.load() < 3 && !answered.load() && std::chrono::steady_clock::now() < giveUp)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        platform::RequestRunEnd();
    });
    std::string name;
    std::string message;
    const platform::BusMessage answer = Ping("org.example.Silent", name, message);
    answered = true;
    const int served = g_served.load();
    ender.join();
    EXPECT_EQ(answer, nullptr);
    EXPECT_EQ(name, DBUS_ERROR_NO_REPLY) << message;
    EXPECT_GE(served, 3) << "the call held its thread without serving";
}

TEST_F(SystemBusTest, AServicesAnswerAndItsErrorComeBackAsSent)
{
    testing_support::ServicePeer service(m_bus.Address(), "org.example.Service");
    ASSERT_TRUE(service.Serving());
    platform::SetPendingWorkServer(&CountServing);
    std::string name;
    std::string message;
    EXPECT_NE(Ping("org.example.Service", name, message), nullptr) << name << ": " << message;
    service.Refuse("Ping", "org.example.Error.Refused", "not now");
    name.clear();
    EXPECT_EQ(Ping("org.example.Service", name, message), nullptr);
    EXPECT_EQ(name, "org.example.Error.Refused");
    EXPECT_EQ(message, "not now");
    EXPECT_EQ(service.Calls().size(), 2u);
}

}  // namespace
