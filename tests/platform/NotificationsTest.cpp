// User notifications: registering, listing, reading and clearing triggers, the checks of
// a trigger record, and a system event setting the named events of its triggers only
// (and nothing for a trigger whose named event nobody holds).
#include "platform/Notifications.h"

#include "platform/LastError.h"
#include "platform/Threads.h"

#include "support/DeviceFolder.h"

#include <gtest/gtest.h>

namespace {

using namespace platform;

// Builds a valid record; the tests that need a bad one change a single field of it. The size is
// left at its default, which registration accepts. For "B" the application becomes the named
// events path followed by B, as the listing test reads back.
NotificationTrigger NamedEventTrigger(uint32_t event, const CString& name)
{
    NotificationTrigger trigger;
    trigger.type = kNotificationTypeEvent;
    trigger.event = event;
    trigger.application = CString(kNamedEventsPath) + name;
    return trigger;
}

class NotificationsTest : public testing::Test {
protected:
    // Registrations outlive the handles and would pass from one test to the next, so they are
    // cleared both before and after each test.
    void SetUp() override { ResetUserNotifications(); }
    // Named events are shared by every program of a device root: one of the test's own.
    DeviceFolder m_root;
    void TearDown() override { ResetUserNotifications(); }
};

TEST_F(NotificationsTest, TriggersAreListedReadAndCleared)
{
    const NotificationHandle first = SetUserNotification(NamedEventTrigger(kNotificationEventNetConnect, u"A"));
    const NotificationHandle second = SetUserNotification(NamedEventTrigger(kNotificationEventWakeup, u"B"));
    ASSERT_NE(first, 0u);
    ASSERT_NE(second, 0u);
    // Closing gives up the handle only; the listing below still contains it, and
    // ClearUserNotification is what ends the registration.
    EXPECT_TRUE(CloseNotificationHandle(first)) << "closing the handle keeps the registration";

    std::vector<NotificationHandle> handles;
    ASSERT_TRUE(GetUserNotificationHandles(handles, 256));
    EXPECT_EQ(handles, (std::vector<NotificationHandle>{first, second}));
    ASSERT_TRUE(GetUserNotificationHandles(handles, 1));
    // With two triggers registered and room for one, the call still succeeds and returns the one
    // registered first.
    EXPECT_EQ(handles, std::vector<NotificationHandle>{first}) << "at most the maximum";
    // A maximum of zero is refused rather than answered with an empty list.
    EXPECT_FALSE(GetUserNotificationHandles(handles, 0));

    NotificationTrigger read;
    ASSERT_TRUE(GetUserNotification(second, read));
    EXPECT_EQ(read.event, kNotificationEventWakeup);
    EXPECT_EQ(read.application, CString(u"\\\\.\\Notifications\\NamedEvents\\B"));

    EXPECT_TRUE(ClearUserNotification(first));
    // The second clear finds nothing under the handle and must leave the invalid handle error. The
    // other trigger stays registered, as the last listing shows.
    EXPECT_FALSE(ClearUserNotification(first));
    EXPECT_EQ(GetLastError(), kErrorInvalidHandle);
    EXPECT_FALSE(GetUserNotification(first, read));
    ASSERT_TRUE(GetUserNotificationHandles(handles, 256));
    EXPECT_EQ(handles, std::vector<NotificationHandle>{second});
}

TEST_F(NotificationsTest, BadRecordsAndRefusalsFail)
{
    NotificationTrigger trigger = NamedEventTrigger(kNotificationEventNetConnect, u"A");
    // The size no longer matches the record. Every bad record here starts again from a valid one,
    // so that each refusal has just one cause.
    trigger.size = 4;
    EXPECT_EQ(SetUserNotification(trigger), 0u);
    EXPECT_EQ(GetLastError(), kErrorInvalidParameter);
    trigger = NamedEventTrigger(kNotificationEventNetConnect, u"A");
    trigger.type = 2;
    EXPECT_EQ(SetUserNotification(trigger), 0u);
    trigger = NamedEventTrigger(kNotificationEventNetConnect, u"A");
    trigger.application.Empty();
    EXPECT_EQ(SetUserNotification(trigger), 0u);

    // From here a valid trigger is refused as well, with the given code as the last error, until a
    // call with 0 lifts the refusal.
    RefuseUserNotifications(kErrorNotEnoughMemory);
    EXPECT_EQ(SetUserNotification(NamedEventTrigger(kNotificationEventNetConnect, u"A")), 0u);
    EXPECT_EQ(GetLastError(), kErrorNotEnoughMemory);
    RefuseUserNotifications(0);
    EXPECT_NE(SetUserNotification(NamedEventTrigger(kNotificationEventNetConnect, u"A")), 0u);
}

TEST_F(NotificationsTest, ASystemEventSetsTheNamedEventsOfItsTriggers)
{
    // The test holds both events until its end. A trigger does not keep its event alive, and one
    // that nobody holds is not set. Both start unset, so a wait that succeeds later must come from
    // a raise.
    std::shared_ptr<Event> connect = CreateEvent(true, false, u"NOTIFY_TEST_CONNECT");
    std::shared_ptr<Event> wakeup = CreateEvent(true, false, u"NOTIFY_TEST_WAKEUP");
    ASSERT_NE(SetUserNotification(NamedEventTrigger(kNotificationEventNetConnect, u"NOTIFY_TEST_CONNECT")), 0u);
    // The path's start is read without regard to case.
    NotificationTrigger lower = NamedEventTrigger(kNotificationEventWakeup, u"NOTIFY_TEST_WAKEUP");
    // Only the path's start is in lower case; the event's own name is kept exactly as it was
    // created.
    lower.application = CString(u"\\\\.\\notifications\\namedevents\\NOTIFY_TEST_WAKEUP");
    ASSERT_NE(SetUserNotification(lower), 0u);
    // A trigger of a program, and one whose event nobody holds: nothing to set.
    NotificationTrigger program;
    program.type = kNotificationTypeEvent;
    program.event = kNotificationEventNetConnect;
    program.application = u"\\Windows\\calc.exe";
    ASSERT_NE(SetUserNotification(program), 0u);
    ASSERT_NE(SetUserNotification(NamedEventTrigger(kNotificationEventNetConnect, u"NOTIFY_TEST_NOBODY")), 0u);

    // The result counts the events that were set, not the triggers that matched: three triggers
    // are registered for the connect, but one names a program and one an event nobody holds, which
    // leaves 1.
    EXPECT_EQ(RaiseSystemEvent(kNotificationEventNetConnect), 1u);
    EXPECT_EQ(WaitForSingleObject(*connect, 0), kWaitObject0);
    // A wait of zero only looks at the state. The timeout shows that raising the connect left the
    // trigger of another system event alone.
    EXPECT_EQ(WaitForSingleObject(*wakeup, 0), kWaitTimeout);
    EXPECT_EQ(RaiseSystemEvent(kNotificationEventWakeup), 1u);
    EXPECT_EQ(WaitForSingleObject(*wakeup, 0), kWaitObject0);
    // No trigger is registered for the disconnect, so nothing is set and the count is 0.
    EXPECT_EQ(RaiseSystemEvent(kNotificationEventNetDisconnect), 0u);
}

}  // namespace
