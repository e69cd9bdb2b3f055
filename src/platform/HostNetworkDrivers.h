// The device's network driver interface ("NDS0:", library "ndis.dll") and user-mode
// protocol driver ("UIO1:", library "ndisuio.dll") over the host's network adapters:
// the adapter names come from <root>/sys/class/net (the loopback left out, in the
// order of the host's interface index) and the received signal strength of a wireless
// adapter from <root>/proc/net/wireless. The root is the device setting
// [Network] HostRoot ("/" when missing), read at every call, so tests give folders of
// their own.
#pragma once

#include "platform/DriverHost.h"

#include <cstdint>

namespace platform {

// Control codes of the two drivers.
constexpr uint32_t kIoctlNdisGetAdapterNames = 0x0017003A;   // out: zero-terminated UTF-16 names, then an empty one
constexpr uint32_t kIoctlNdisUioQueryOidValue = 0x00120804;  // in and out: NdisUioQueryOid
constexpr uint32_t kOid80211Rssi = 0x0D010206;               // the signal strength in dBm

// The object query record of "UIO1:".
struct NdisUioQueryOid {
    uint32_t oid;
    const char16_t* deviceName;  // the adapter, zero-terminated
    int32_t data;                // the answer
};

struct HostNetworkDevices {
    DeviceRegistration adapterNames = 0;  // "NDS0:"
    DeviceRegistration protocol = 0;      // "UIO1:"
};

// Installs both driver libraries and registers their devices; a device that is
// registered already (by another driver) is left alone and its registration is 0.
HostNetworkDevices RegisterHostNetworkDrivers();

}  // namespace platform
