// The device's user notifications for system events, kept in this process: a program
// registers a trigger (a system event code and an application text), lists, reads and
// clears the registrations, and when a system event occurs every trigger of its code
// fires. A trigger whose application text names a named event
// ("\\.\Notifications\NamedEvents\" + name) sets that event (Threads.h) when anyone
// holds it; no other program is ever started. The host's events (network connect and
// disconnect, wake-up) come through `RaiseSystemEvent` from the watch of
// HostSystemEvents.h while someone runs one; tests may raise them, too.
#pragma once

#include "platform/CString.h"

#include <cstdint>
#include <vector>

namespace platform {

// Kinds of trigger; only events are served.
constexpr uint32_t kNotificationTypeEvent = 1;

// System event codes of the device system.
constexpr uint32_t kNotificationEventNetConnect = 5;
constexpr uint32_t kNotificationEventNetDisconnect = 6;
constexpr uint32_t kNotificationEventWakeup = 11;

// The application text's start that makes a trigger set a named event.
inline constexpr const char16_t* kNamedEventsPath = u"\\\\.\\Notifications\\NamedEvents\\";

// A notification trigger: `size` must be the record's size. Start and end times of
// timed triggers are not kept (event triggers have none).
struct NotificationTrigger {
    uint32_t size = sizeof(NotificationTrigger);
    uint32_t type = 0;
    uint32_t event = 0;
    CString application;
    CString arguments;
};

// A registration; 0 is none.
using NotificationHandle = uint32_t;

// Registers a trigger. 0 with last error 87 for a wrong size, a type other than event
// or an empty application text, or the error a test set with RefuseUserNotifications.
NotificationHandle SetUserNotification(const NotificationTrigger& trigger);
// Releases what SetUserNotification returned; the registration stays (as on the device).
bool CloseNotificationHandle(NotificationHandle handle);
// The handles of the registrations, oldest first, at most `maximum`; false with last
// error 87 when `maximum` is 0.
bool GetUserNotificationHandles(std::vector<NotificationHandle>& handles, size_t maximum);
// Reads a registration's trigger; false with last error 6 when it is gone.
bool GetUserNotification(NotificationHandle handle, NotificationTrigger& trigger);
// Removes a registration; false with last error 6 when it is gone.
bool ClearUserNotification(NotificationHandle handle);

// The system event occurs: each trigger of the code fires in registration order. Returns
// the number of named events that were set.
size_t RaiseSystemEvent(uint32_t eventCode);

// Test hooks: a non-zero error makes every SetUserNotification fail with it (0 ends
// that); ResetUserNotifications forgets every registration (a device reset).
void RefuseUserNotifications(uint32_t error);
void ResetUserNotifications();

}  // namespace platform
