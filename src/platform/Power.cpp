// Power requests carried out by the host: a reboot or power off runs the service
// manager ("systemctl" with the matching verb) and waits for its answer, only when the
// device settings allow it, since the host is usually a desktop machine standing in for
// the handheld. The idle state keeps everything running with the display dark: the X11
// display is switched off through DPMS (and back on by the on state, which also puts back
// DPMS as disabled when the idle state had to enable it); the host is never suspended.
// Keeping the device active resets the display's idle time.
#include "platform/Device.h"

#include "platform/DeviceSettings.h"
#include "platform/LastError.h"
#include "platform/Processes.h"
#include "platform/SystemLibrary.h"
#include "platform/Threads.h"

#include <xcb/dpms.h>
#include <xcb/xcb.h>

#include <atomic>
#include <chrono>
#include <cstdlib>

namespace platform {
namespace {

// The DPMS extension's client library, bound when the display's power state is first set.
#define QCLIENT_DPMS_FUNCTIONS(F)                                                                                      \
    F(xcb_dpms_capable) F(xcb_dpms_capable_reply) F(xcb_dpms_info) F(xcb_dpms_info_reply)                              \
    F(xcb_dpms_enable_checked) F(xcb_dpms_disable_checked) F(xcb_dpms_force_level) F(xcb_dpms_force_level_checked)
QCLIENT_SYSTEM_LIBRARY(DpmsLibrary, Dpms, "libxcb-dpms.so.0", QCLIENT_DPMS_FUNCTIONS)

// How long the service manager may take to accept a request: a fail-safe only.
constexpr uint32_t kServiceManagerWaitMs = 60000;

// differs: power-control-setting
bool PowerControlAllowed()
{
    return GetDeviceSetting(u"Device", u"PowerControl", u"0") == u"1";
}

// Runs the host's "systemctl <verb>" (found on the host's own folders, never the
// device's); 0 when it answered success.
uint32_t RunServiceManager(const char16_t* verb)
{
    Process manager;
    if (!manager.StartHost({"systemctl", CString(verb).ToUtf8()}))
        return kErrorGenFailure;
    if (manager.Wait(kServiceManagerWaitMs) != kWaitObject0) {
        manager.Detach();
        return kErrorGenFailure;
    }
    return manager.ExitCode() == 0 ? kErrorSuccess : kErrorGenFailure;
}

// Whether DPMS was enabled before the idle state enabled it to darken the display: the
// on state puts back what it found (-1: nothing to put back).
std::atomic<int> g_dpmsEnabledBeforeIdle{-1};

// Switches the X11 display of DISPLAY off or on through DPMS; 0 when the server did,
// 50 when there is no such display or it cannot switch its monitor. Off enables DPMS
// when it is disabled and notes what it found; on switches the monitor on and then
// disables DPMS again when it was disabled before.
uint32_t SwitchDisplay(bool on)
{
    const char* name = std::getenv("DISPLAY");
    const DpmsLibrary* dpms = Dpms();
    if (name == nullptr || *name == '\0' || dpms == nullptr)
        return kErrorNotSupported;
    xcb_connection_t* connection = xcb_connect(nullptr, nullptr);
    uint32_t result = kErrorNotSupported;
    if (!xcb_connection_has_error(connection)) {
        xcb_dpms_capable_reply_t* capable =
            dpms->xcb_dpms_capable_reply(connection, dpms->xcb_dpms_capable(connection), nullptr);
        if (capable != nullptr && capable->capable) {
            // The state found first is the one to put back (an on state without an idle
            // state before it leaves DPMS as it was too).
            xcb_dpms_info_reply_t* info =
                dpms->xcb_dpms_info_reply(connection, dpms->xcb_dpms_info(connection), nullptr);
            int expected = -1;
            if (info != nullptr)
                g_dpmsEnabledBeforeIdle.compare_exchange_strong(expected, info->state ? 1 : 0);
            std::free(info);
            // A server only forces a level while DPMS is enabled.
            std::free(xcb_request_check(connection, dpms->xcb_dpms_enable_checked(connection)));
            xcb_generic_error_t* error = xcb_request_check(
                connection,
                dpms->xcb_dpms_force_level_checked(connection, on ? XCB_DPMS_DPMS_MODE_ON : XCB_DPMS_DPMS_MODE_OFF));
            result = error == nullptr ? kErrorSuccess : kErrorNotSupported;
            std::free(error);
            if (on && g_dpmsEnabledBeforeIdle.exchange(-1) == 0)
                std::free(xcb_request_check(connection, dpms->xcb_dpms_disable_checked(connection)));
        }
        std::free(capable);
    }
    xcb_disconnect(connection);
    return result;
}

// The display of DISPLAY is in use: its screen saver starts counting again (the idle
// time its extension reports included) and, while DPMS is enabled, a monitor in
// standby, suspend or off comes back on. Nothing without a display.
void ResetDisplayIdleTime()
{
    const char* name = std::getenv("DISPLAY");
    const DpmsLibrary* dpms = Dpms();
    if (name == nullptr || *name == '\0' || dpms == nullptr)
        return;
    xcb_connection_t* connection = xcb_connect(nullptr, nullptr);
    if (!xcb_connection_has_error(connection)) {
        xcb_force_screen_saver(connection, XCB_SCREEN_SAVER_RESET);
        xcb_dpms_info_reply_t* info = dpms->xcb_dpms_info_reply(connection, dpms->xcb_dpms_info(connection), nullptr);
        if (info != nullptr && info->state && info->power_level != XCB_DPMS_DPMS_MODE_ON)
            dpms->xcb_dpms_force_level(connection, XCB_DPMS_DPMS_MODE_ON);
        std::free(info);
        // The requests are handled before the connection goes.
        std::free(xcb_get_input_focus_reply(connection, xcb_get_input_focus(connection), nullptr));
    }
    xcb_disconnect(connection);
}

std::atomic<uint32_t> g_keepActiveCalls{0};
// When the display's idle time was last reset (steady clock, nanoseconds; 0 never).
std::atomic<int64_t> g_lastDisplayReset{0};
constexpr std::chrono::seconds kDisplayResetInterval{1};

}  // namespace

void KeepDeviceActive()
{
    ++g_keepActiveCalls;
    const int64_t now = std::chrono::duration_cast<std::chrono::nanoseconds>(
                            std::chrono::steady_clock::now().time_since_epoch())
                            .count();
    int64_t last = g_lastDisplayReset.load();
    if (last != 0 && now - last < std::chrono::nanoseconds(kDisplayResetInterval).count())
        return;
    if (g_lastDisplayReset.compare_exchange_strong(last, now))
        ResetDisplayIdleTime();
}

uint32_t GetKeepActiveCount()
{
    return g_keepActiveCalls.load();
}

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
    case kPowerStateOn: SwitchDisplay(true); return kErrorSuccess;
    case kPowerStateIdle: return SwitchDisplay(false);
    case kPowerStateOff: verb = u"poweroff"; break;
    case kPowerStateReboot: verb = u"reboot"; break;
    default: return kErrorInvalidParameter;
    }
    if (!PowerControlAllowed())
        return kErrorAccessDenied;
    return RunServiceManager(verb);
}

}  // namespace platform
