// Setting the host's real-time clock: systemd's time service on the system bus
// (org.freedesktop.timedate1 SetTime with an absolute UTC time, no interactive
// authorisation), or the kernel's clock when the bus or the service is missing. A service
// that answers and refuses is final: the kernel's clock is not tried behind its back.
#include "platform/Clock.h"

#include "platform/LastError.h"
#include "platform/SystemBus.h"

#include <time.h>

#include <cerrno>
#include <cstring>

namespace platform {
namespace {

constexpr char kTimeService[] = "org.freedesktop.timedate1";
constexpr char kTimeObject[] = "/org/freedesktop/timedate1";
constexpr char kTimeInterface[] = "org.freedesktop.timedate1";

// The outcome of the time service: set, refused (the code), or not there to ask.
constexpr uint32_t kNoTimeService = 0xFFFFFFFF;

bool IsRightMissing(const std::string& errorName)
{
    return errorName == DBUS_ERROR_ACCESS_DENIED ||
           errorName == "org.freedesktop.DBus.Error.InteractiveAuthorizationRequired" ||
           errorName == "org.freedesktop.PolicyKit1.Error.NotAuthorized";
}

uint32_t SetThroughTimeService(int64_t utcMs, std::string& reason)
{
    SystemBus bus;
    if (!bus.Open(reason))
        return kNoTimeService;
    BusMessage call(dbus_message_new_method_call(kTimeService, kTimeObject, kTimeInterface, "SetTime"));
    const dbus_int64_t microseconds = static_cast<dbus_int64_t>(utcMs) * 1000;
    const dbus_bool_t relative = FALSE;
    const dbus_bool_t interactive = FALSE;
    if (!call || !dbus_message_append_args(call.get(), DBUS_TYPE_INT64, &microseconds, DBUS_TYPE_BOOLEAN, &relative,
                                           DBUS_TYPE_BOOLEAN, &interactive, DBUS_TYPE_INVALID)) {
        reason = "No memory for the time service's request";
        return kErrorNotEnoughMemory;
    }
    std::string errorName;
    std::string errorMessage;
    if (bus.Call(kTimeService, kTimeObject, kTimeInterface, "SetTime", call.release(), errorName, errorMessage))
        return 0;
    if (errorName == DBUS_ERROR_SERVICE_UNKNOWN || errorName == DBUS_ERROR_NAME_HAS_NO_OWNER) {
        reason = "The time service is not on the system's message bus";
        return kNoTimeService;
    }
    reason = "The time service refused to set the clock: " + errorMessage + " (" + errorName + ")";
    return IsRightMissing(errorName) ? kErrorAccessDenied : kErrorGenFailure;
}

uint32_t SetKernelClock(int64_t utcMs, std::string& reason)
{
    timespec time{};
    time.tv_sec = static_cast<time_t>(utcMs / 1000 - (utcMs % 1000 < 0 ? 1 : 0));
    time.tv_nsec = static_cast<long>((utcMs % 1000 + 1000) % 1000) * 1'000'000;
    if (::clock_settime(CLOCK_REALTIME, &time) == 0)
        return 0;
    const int error = errno;
    reason += (reason.empty() ? "" : "; ") + std::string("the kernel refused to set the clock: ");
    reason += std::strerror(error);
    return error == EPERM ? kErrorAccessDenied : kErrorGenFailure;
}

}  // namespace

uint32_t SystemClock::SetUtc(int64_t utcMs, std::string& reason)
{
    reason.clear();
    const uint32_t result = SetThroughTimeService(utcMs, reason);
    if (result != kNoTimeService)
        return result;
    return SetKernelClock(utcMs, reason);
}

}  // namespace platform
