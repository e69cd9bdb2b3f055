// The host's network and wake-up events on real pages of fixture projects. The test runs
// in a network namespace of its own (its test command starts it there), where it adds a
// pair of virtual interfaces and brings one up with an address and down again: the root page gets
// S_(3) and then S_(4). The wake-up comes from a stand-in for the login manager on a
// private bus (DBUS_SYSTEM_BUS_ADDRESS) that says PrepareForSleep: a nested page open at
// the time gets S_(5).
#include "PageCommandSupportForTests.h"
#include "PageTestSupport.h"

#include "platform/HostSystemEvents.h"
#include "platform/ui/MessageBox.h"
#include "support/BluezPeer.h"
#include "support/ServicePeer.h"
#include "support/Tools.h"

#include <dbus/dbus.h>

#include <memory>
#include <string>
#include <vector>

namespace pages_test {
namespace {

constexpr int kCloseFormCode = 23;
constexpr const char* kInterface = "qctest0";
constexpr const char* kPeerInterface = "qctest1";  // the other end: its carrier

// Runs `ip` with the words; the test fails with its message when it refuses.
void Ip(const std::string& words)
{
    const auto result = testing_support::RunTool(testing_support::Words("ip " + words), {},
                                                 testing_support::ToolErrors::kSeparate);
    EXPECT_EQ(result.exitCode, 0) << "ip " << words << ": " << result.errors;
}

// The login manager as the watch hears it: it owns "org.freedesktop.login1" on the bus
// and sends the Manager's PrepareForSleep.
class LoginManagerStandIn {
public:
    explicit LoginManagerStandIn(const std::string& address) : m_name(address, "org.freedesktop.login1") {}
    bool Owner() const { return m_name.Serving(); }
    // Gives the name up; the bus has done so when this returns.
    void Release() { dbus_bus_release_name(m_name.Connection(), "org.freedesktop.login1", nullptr); }

    void PrepareForSleep(bool sleeping)
    {
        DBusMessage* signal =
            dbus_message_new_signal("/org/freedesktop/login1", "org.freedesktop.login1.Manager", "PrepareForSleep");
        dbus_bool_t value = sleeping ? TRUE : FALSE;
        dbus_message_append_args(signal, DBUS_TYPE_BOOLEAN, &value, DBUS_TYPE_INVALID);
        dbus_connection_send(m_name.Connection(), signal, nullptr);
        dbus_connection_flush(m_name.Connection());
        dbus_message_unref(signal);
    }

private:
    testing_support::BusNameOwner m_name;
};

// Another program on the bus: it sends PrepareForSleep as the login manager would, both
// as a broadcast and to every other connection by its unique name.
class StrangerOnTheBus {
public:
    explicit StrangerOnTheBus(const std::string& address) : m_name(address, "org.example.Stranger") {}
    bool Ready() const { return m_name.Serving(); }
    std::string UniqueName() const { return dbus_bus_get_unique_name(m_name.Connection()); }

    void Broadcast() { Send(nullptr); }

    void SendToEveryone()
    {
        DBusMessage* call = dbus_message_new_method_call("org.freedesktop.DBus", "/org/freedesktop/DBus",
                                                         "org.freedesktop.DBus", "ListNames");
        DBusMessage* reply = dbus_connection_send_with_reply_and_block(m_name.Connection(), call, 30000, nullptr);
        dbus_message_unref(call);
        ASSERT_NE(reply, nullptr);
        char** names = nullptr;
        int count = 0;
        ASSERT_TRUE(dbus_message_get_args(reply, nullptr, DBUS_TYPE_ARRAY, DBUS_TYPE_STRING, &names, &count,
                                          DBUS_TYPE_INVALID));
        for (int index = 0; index < count; ++index)
            if (names[index][0] == ':' && UniqueName() != names[index])
                Send(names[index]);
        dbus_free_string_array(names);
        dbus_message_unref(reply);
    }

    // A call the bus answers: what was sent before it has been routed once it returns.
    void RoundTrip()
    {
        DBusMessage* call = dbus_message_new_method_call("org.freedesktop.DBus", "/org/freedesktop/DBus",
                                                         "org.freedesktop.DBus", "GetId");
        DBusMessage* reply = dbus_connection_send_with_reply_and_block(m_name.Connection(), call, 30000, nullptr);
        dbus_message_unref(call);
        ASSERT_NE(reply, nullptr);
        dbus_message_unref(reply);
    }

private:
    void Send(const char* destination)
    {
        DBusMessage* signal =
            dbus_message_new_signal("/org/freedesktop/login1", "org.freedesktop.login1.Manager", "PrepareForSleep");
        dbus_bool_t sleeping = FALSE;
        dbus_message_append_args(signal, DBUS_TYPE_BOOLEAN, &sleeping, DBUS_TYPE_INVALID);
        if (destination != nullptr)
            dbus_message_set_destination(signal, destination);
        dbus_connection_send(m_name.Connection(), signal, nullptr);
        dbus_connection_flush(m_name.Connection());
        dbus_message_unref(signal);
    }

    testing_support::BusNameOwner m_name;
};

bool HoldsPart(const std::vector<std::string>& lines, const std::string& part)
{
    for (const std::string& line : lines)
        if (line.find(part) != std::string::npos)
            return true;
    return false;
}

class HostSystemEventsOnPageTest : public PageProjectTest {
protected:
    void TearDown() override
    {
        // The interface goes whatever the test did (the namespace goes with the run, too).
        testing_support::RunTool({"ip", "link", "del", kInterface});
        PageProjectTest::TearDown();
    }
};

TEST_F(HostSystemEventsOnPageTest, AnInterfaceBroughtUpAndDownRaisesConnectThenDisconnect)
{
    const std::string pair = std::string("link add ") + kInterface + " type veth peer name " + kPeerInterface;
    // Only a host that has ip and still refuses the pair refuses virtual interfaces.
    if (!testing_support::HasTool("ip"))
        GTEST_SKIP() << "ip (iproute2) is not installed";
    if (testing_support::RunTool(testing_support::Words("ip " + pair)).exitCode != 0)
        GTEST_SKIP() << "this host refuses virtual interfaces";
    Ip(std::string("link del ") + kInterface);  // the page sees it come

    project.AddPage(1, u"Main", true, {{u"PAGEVN", EventList({u"X13", u"S_(3)", u"S_(4)"})}});
    project.AddAction(1, -2, u"X13", 1, kProbeCode, u"up");
    project.AddAction(1, -2, u"S_(3)", 1, kProbeCode, u"connected");
    project.AddAction(1, -2, u"S_(4)", 1, kProbeCode, u"disconnected");
    project.AddAction(1, -2, u"S_(4)", 2, kCloseFormCode, u"");
    OpenProject();
    Probe(u"up", [&](CMyFormDlg& page) {
        ASSERT_NE(page.Watcher(), nullptr);
        // An address on the interface while it is down, then the link comes up (the
        // other end, up before it, gives it a carrier; it has no address of its own).
        Ip(pair);
        Ip(std::string("link set ") + kPeerInterface + " up");
        Ip(std::string("addr add 10.9.8.7/24 dev ") + kInterface);
        Ip(std::string("link set ") + kInterface + " up");
    });
    Probe(u"connected", [&](CMyFormDlg&) { Ip(std::string("link set ") + kInterface + " down"); });
    EXPECT_EQ(RunRoot(), 0);
    EXPECT_EQ(ProbesRun(), (std::vector<CString>{u"up", u"connected", u"disconnected"}));
}

TEST_F(HostSystemEventsOnPageTest, TheHostsResumeRaisesWakeupOnTheNestedPage)
{
    testing_support::PrivateBus bus;
    if (bus.Address().empty())
        GTEST_SKIP() << "dbus-daemon cannot be started";
    testing_support::SystemBusAddress systemBus(bus.Address());
    LoginManagerStandIn login(bus.Address());
    ASSERT_TRUE(login.Owner());

    project.AddPage(1, u"Main", true, {{u"PAGEVN", EventList({u"X4", u"S_(5)"})}});
    project.AddPage(2, u"Detail", false, {{u"PAGEVN", EventList({u"X13", u"S_(5)"})}});
    project.AddAction(1, -2, u"X4", 1, 1, u"FORM(2)");
    project.AddAction(1, -2, u"X4", 2, kCloseFormCode, u"");
    project.AddAction(1, -2, u"S_(5)", 1, kProbeCode, u"root woken");
    project.AddAction(2, -2, u"X13", 1, kProbeCode, u"detail up");
    project.AddAction(2, -2, u"S_(5)", 1, kProbeCode, u"detail woken");
    project.AddAction(2, -2, u"S_(5)", 2, kCloseFormCode, u"");
    OpenProject();
    Probe(u"detail up", [&](CMyFormDlg&) {
        login.PrepareForSleep(true);
        login.PrepareForSleep(false);
    });
    EXPECT_EQ(RunRoot(), 0);
    EXPECT_EQ(ProbesRun(), (std::vector<CString>{u"detail up", u"detail woken"}));
}

// Wake-up only from the login manager: another program's PrepareForSleep(false), broadcast
// or sent to the page's connection directly, raises nothing; the owner's broadcast after
// it raises S_(5) once. The stranger's signals are routed before the owner's (its round
// trip to the bus comes first), so by the time S_(5) runs the watch has passed them over.
// The fault: the watch took any sender's signal that reached it, and the direct one
// raised S_(5) before the owner had said anything.
TEST_F(HostSystemEventsOnPageTest, OnlyTheLoginManagersOwnSignalRaisesWakeup)
{
    testing_support::PrivateBus bus;
    if (bus.Address().empty())
        GTEST_SKIP() << "dbus-daemon cannot be started";
    testing_support::SystemBusAddress systemBus(bus.Address());
    LoginManagerStandIn login(bus.Address());
    ASSERT_TRUE(login.Owner());
    StrangerOnTheBus stranger(bus.Address());
    ASSERT_TRUE(stranger.Ready());

    project.AddPage(1, u"Main", true, {{u"PAGEVN", EventList({u"X13", u"S_(5)"})}});
    project.AddAction(1, -2, u"X13", 1, kProbeCode, u"up");
    project.AddAction(1, -2, u"S_(5)", 1, kProbeCode, u"woken");
    project.AddAction(1, -2, u"S_(5)", 2, kCloseFormCode, u"");
    OpenProject();
    Probe(u"up", [&](CMyFormDlg& page) {
        ASSERT_NE(page.Watcher(), nullptr);
        stranger.Broadcast();
        stranger.SendToEveryone();
        stranger.RoundTrip();
        login.PrepareForSleep(false);
    });
    Probe(u"woken", [&](CMyFormDlg& page) {
        ASSERT_NE(page.Watcher(), nullptr);
        EXPECT_TRUE(HoldsPart(page.Watcher()->HostProblems(), "A sleep signal from " + stranger.UniqueName()))
            << "S_(5) came before the stranger's signal was passed over";
    });
    EXPECT_EQ(RunRoot(), 0);
    EXPECT_EQ(ProbesRun(), (std::vector<CString>{u"up", u"woken"}));
}

// When the login manager's name changes hands, the new owner's signal counts.
TEST_F(HostSystemEventsOnPageTest, TheWatchFollowsTheLoginManagersNameToItsNewOwner)
{
    testing_support::PrivateBus bus;
    if (bus.Address().empty())
        GTEST_SKIP() << "dbus-daemon cannot be started";
    testing_support::SystemBusAddress systemBus(bus.Address());
    auto first = std::make_unique<LoginManagerStandIn>(bus.Address());
    ASSERT_TRUE(first->Owner());
    std::unique_ptr<LoginManagerStandIn> second;

    project.AddPage(1, u"Main", true, {{u"PAGEVN", EventList({u"X13", u"S_(5)"})}});
    project.AddAction(1, -2, u"X13", 1, kProbeCode, u"up");
    project.AddAction(1, -2, u"S_(5)", 1, kProbeCode, u"woken");
    project.AddAction(1, -2, u"S_(5)", 2, kCloseFormCode, u"");
    OpenProject();
    Probe(u"up", [&](CMyFormDlg&) {
        first->Release();
        second = std::make_unique<LoginManagerStandIn>(bus.Address());
        ASSERT_TRUE(second->Owner());
        second->PrepareForSleep(false);
    });
    EXPECT_EQ(RunRoot(), 0);
    EXPECT_EQ(ProbesRun(), (std::vector<CString>{u"up", u"woken"}));
}

// A wake-up whose source, the system bus, cannot be reached: the registration's message
// box is shown and the page goes on with the event watched. The fault: the reason only
// went to a list nobody read.
TEST_F(HostSystemEventsOnPageTest, ABusThatCannotBeReachedIsShownAndThePageGoesOn)
{
    testing_support::SystemBusAddress nowhere("unix:path=/nonexistent/qclient-test-bus");
    project.AddPage(1, u"Main", true, {{u"PAGEVN", EventList({u"X13", u"S_(5)"})}});
    project.AddAction(1, -2, u"X13", 1, kProbeCode, u"up");
    project.AddAction(1, -2, u"X13", 2, kCloseFormCode, u"");
    OpenProject();
    ui::QueueMessageBoxAnswer(ui::IDOK);
    Probe(u"up", [&](CMyFormDlg& page) {
        ASSERT_NE(page.Watcher(), nullptr);
        EXPECT_NE(page.Watcher()->NotificationEvent(NotificationKind::Wakeup), nullptr);
        EXPECT_TRUE(HoldsPart(page.Watcher()->HostProblems(), "message bus"));
    });
    EXPECT_EQ(RunRoot(), 0);
    EXPECT_EQ(ProbesRun(), std::vector<CString>{u"up"});
    const auto boxes = ui::TakeMessageBoxLog();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].text, CString(u"Error creating event NOTIFICATION_EVENT_WAKEUP!"));
}

TEST(HostSystemEventsTest, AWatchWithoutABusSaysWhyAndStillEnds)
{
    testing_support::SystemBusAddress nowhere("unix:path=/nonexistent/qclient-test-bus");
    platform::HostSystemEvents events(false, true);
    EXPECT_FALSE(events.WatchesWakeup());
    ASSERT_FALSE(events.Problems().empty());
    EXPECT_NE(events.Problems().front().find("message bus"), std::string::npos);
}

}  // namespace
}  // namespace pages_test
