// The user-notification table: registrations in order with their triggers, guarded by
// one lock; firing looks the named events up outside it.
#include "platform/Notifications.h"

#include "platform/LastError.h"
#include "platform/Threads.h"

#include <map>
#include <mutex>

namespace platform {

namespace {

// Every access to the fields goes through the lock. A refusal of 0 means that registrations are
// accepted.
struct NotificationTable {
    std::mutex lock;
    std::map<NotificationHandle, NotificationTrigger> registrations;  // handles grow: oldest first
    // Starts at 1 because 0 is what a failed registration returns.
    NotificationHandle nextHandle = 1;
    uint32_t refusal = 0;
};

NotificationTable& GetTable()
{
    // Built at the first call, which the language makes happen once even when several threads
    // arrive together.
    static NotificationTable table;
    return table;
}

// The event name of a named-event application text; empty for any other text.
CString NamedEventOf(const CString& application)
{
    const CString path(kNamedEventsPath);
    // The "<=" also turns away the bare path, which has no name after it. The path matches in any
    // letter case, while the name keeps its spelling.
    if (application.GetLength() <= path.GetLength() ||
        application.Left(path.GetLength()).CompareNoCase(path) != 0)
        return CString();
    return application.Mid(path.GetLength());
}

}  // namespace

NotificationHandle SetUserNotification(const NotificationTrigger& trigger)
{
    NotificationTable& table = GetTable();
    std::lock_guard guard(table.lock);
    // A refusal comes before the look at the trigger, so its error is reported even for a trigger
    // that is wrong itself.
    if (table.refusal != 0) {
        SetLastError(table.refusal);
        return 0;
    }
    if (trigger.size != sizeof(NotificationTrigger) || trigger.type != kNotificationTypeEvent ||
        trigger.application.IsEmpty()) {
        SetLastError(kErrorInvalidParameter);
        return 0;
    }
    // A handle is used up only by a registration that passed the checks, and the number is not
    // given out again after a clear or a reset.
    const NotificationHandle handle = table.nextHandle++;
    table.registrations[handle] = trigger;
    SetLastError(kErrorSuccess);
    return handle;
}

bool CloseNotificationHandle(NotificationHandle handle)
{
    // Only 0 is refused. The table is not asked, so a handle already cleared closes with success
    // as well.
    if (handle == 0) {
        SetLastError(kErrorInvalidHandle);
        return false;
    }
    return true;
}

bool GetUserNotificationHandles(std::vector<NotificationHandle>& handles, size_t maximum)
{
    // Emptied before the check, so a refused call leaves no old handles with the caller.
    handles.clear();
    if (maximum == 0) {
        SetLastError(kErrorInvalidParameter);
        return false;
    }
    NotificationTable& table = GetTable();
    std::lock_guard guard(table.lock);
    for (const auto& [handle, trigger] : table.registrations) {
        // With registrations 1, 2 and 3 and a maximum of 2, the caller gets 1 and 2 and is not
        // told of the third.
        if (handles.size() >= maximum)
            break;
        handles.push_back(handle);
    }
    SetLastError(kErrorSuccess);
    return true;
}

bool GetUserNotification(NotificationHandle handle, NotificationTrigger& trigger)
{
    NotificationTable& table = GetTable();
    std::lock_guard guard(table.lock);
    auto found = table.registrations.find(handle);
    if (found == table.registrations.end()) {
        SetLastError(kErrorInvalidHandle);
        return false;
    }
    // The caller gets a copy and may change it without touching the registration. The last error
    // is left as it was.
    trigger = found->second;
    return true;
}

bool ClearUserNotification(NotificationHandle handle)
{
    NotificationTable& table = GetTable();
    std::lock_guard guard(table.lock);
    // Clearing the same handle twice fails the second time, since erase then finds nothing.
    if (table.registrations.erase(handle) == 0) {
        SetLastError(kErrorInvalidHandle);
        return false;
    }
    return true;
}

size_t RaiseSystemEvent(uint32_t eventCode)
{
    // The names are copied out under the lock and the events set after it is released, so a thread
    // woken by an event can call these functions without waiting for this loop.
    std::vector<CString> names;
    {
        NotificationTable& table = GetTable();
        std::lock_guard guard(table.lock);
        for (const auto& [handle, trigger] : table.registrations) {
            if (trigger.event != eventCode)
                continue;
            const CString name = NamedEventOf(trigger.application);
            if (!name.IsEmpty())
                names.push_back(name);
        }
    }
    size_t set = 0;
    for (const CString& name : names) {
        // An event that cannot be opened is passed over and not counted. Two triggers with one
        // name set the event twice and count as 2.
        if (std::shared_ptr<Event> event = OpenEvent(name)) {
            event->Set();
            ++set;
        }
    }
    return set;
}

void RefuseUserNotifications(uint32_t error)
{
    NotificationTable& table = GetTable();
    std::lock_guard guard(table.lock);
    table.refusal = error;
}

void ResetUserNotifications()
{
    NotificationTable& table = GetTable();
    std::lock_guard guard(table.lock);
    // The next handle is not set back: after handles 1 and 2 and a reset, the next registration
    // gets 3, so an old handle never finds a new trigger.
    table.registrations.clear();
    table.refusal = 0;
}

}  // namespace platform
