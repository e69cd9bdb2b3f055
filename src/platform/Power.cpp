// Power requests carried out by the host's service manager: a reboot, power off or
// sleep runs "systemctl" with the matching verb and waits for its answer. Nothing runs
// unless the device settings allow it, since the host is usually a desktop machine
// standing in for the handheld.
#include "platform/Device.h"

#include "platform/DeviceSettings.h"
#include "platform/LastError.h"
#include "platform/Processes.h"
#include "platform/Threads.h"

namespace platform {
namespace {

// How long the service manager may take to accept a request: a fail-safe only.
constexpr uint32_t kServiceManagerWaitMs = 60000;

bool PowerControlAllowed()
{
    return GetDeviceSetting(u"Device", u"PowerControl", u"0") == u"1";
}

// Runs "systemctl <verb>"; 0 when it answered success.
uint32_t RunServiceManager(const char16_t* verb)
{
    Process manager;
    if (!manager.Start(u"systemctl", {CString(verb)}))
        return kErrorGenFailure;
    if (manager.Wait(kServiceManagerWaitMs) != kWaitObject0) {
        manager.Detach();
        return kErrorGenFailure;
    }
    return manager.ExitCode() == 0 ? kErrorSuccess : kErrorGenFailure;
}

}  // namespace

bool RebootDevice()
{
    const uint32_t result = SetSystemPowerState(kPowerStateReboot);
    if (result != kErrorSuccess)
        SetLastError(result);
    return result == kErrorSuccess;
}

uint32_t SetSystemPowerState(uint32_t state)
{
    const char16_t* verb = nullptr;
    switch (state) {
    case kPowerStateOn: return kErrorSuccess;
    case kPowerStateOff: verb = u"poweroff"; break;
    case kPowerStateIdle: verb = u"suspend"; break;
    case kPowerStateReboot: verb = u"reboot"; break;
    default: return kErrorInvalidParameter;
    }
    if (!PowerControlAllowed())
        return kErrorAccessDenied;
    return RunServiceManager(verb);
}

}  // namespace platform
