// The device's stream drivers, hosted in this process: a driver library is made
// available under its file name ("netlog.dll") by installing a factory, registered as a
// device ("NLG" index 0 gives "NLG0:"), opened by its device name, called with control
// codes and closed, as the handheld's device manager does. The packet log's two drivers
// ("cxport.dll", "netlog.dll") are offered from the start: they capture the host's
// traffic (PacketLogDrivers.h). Tests install the drivers they simulate in their place; a
// library that nobody installed (or removed) is a missing module.
#pragma once

#include "platform/CString.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <span>

namespace platform {

// Access and sharing of an opened device (the device system's values).
constexpr uint32_t kGenericRead = 0x80000000;
constexpr uint32_t kGenericWrite = 0x40000000;
constexpr uint32_t kFileShareRead = 0x00000001;
constexpr uint32_t kFileShareWrite = 0x00000002;

// One instance of a stream driver, made when its device is registered and dropped when
// it is deregistered. Each operation runs on the caller's thread; a failure returns
// false and leaves its reason with SetLastError (the host clears the last error before
// each call, so a driver that fails without a reason leaves 0). The defaults succeed
// and do nothing, which is a driver without that step.
class StreamDriver {
public:
    virtual ~StreamDriver() = default;
    // The device is registered; `context` is the registration's context value.
    virtual bool Init(uint32_t context) { (void)context; return true; }
    // The device is deregistered (no open handle reaches it afterwards).
    virtual void Deinit() {}
    // A handle is opened on the device.
    virtual bool Open(uint32_t access, uint32_t shareMode) { (void)access; (void)shareMode; return true; }
    // A handle is closed.
    virtual void Close() {}
    // One control call: the input bytes (empty when the caller gave none), the output
    // buffer (empty when none) and the count of output bytes written.
    virtual bool IoControl(uint32_t code, std::span<const std::byte> input, std::span<std::byte> output,
                           uint32_t& returned) = 0;
};

// Makes a driver library available under its file name (compared without regard to
// case); each registration of a device from it asks the factory for a fresh driver.
// Installing a name again replaces its factory; an empty factory removes the library.
// Besides the packet log's two, the program installs none of its own.
using StreamDriverFactory = std::function<std::unique_ptr<StreamDriver>()>;
void InstallDriverLibrary(const CString& libraryName, StreamDriverFactory factory);
void RemoveDriverLibrary(const CString& libraryName);

// A registered device and an open handle of one; 0 is none.
using DeviceRegistration = uint32_t;
using DeviceFileHandle = uint32_t;

// Registers a device of the library under the prefix (three letters) and index (0 to
// 9): the device's name is prefix, index and ":" ("CTE0:"). 0 with last error 126 when
// no such library is installed, 87 for a bad prefix or index, 183 when the name is
// registered already, or the driver's own error when its Init fails.
DeviceRegistration RegisterDevice(const CString& prefix, uint32_t index, const CString& libraryName,
                                  uint32_t context);
// Removes the device: its open handles stop working and the driver is dropped. False
// with last error 6 for an unknown registration.
bool DeregisterDevice(DeviceRegistration registration);

// Opens a registered device by name ("CTE0:", case ignored). 0 with last error 2 when no
// device has the name, or the driver's error when its Open fails.
DeviceFileHandle OpenDevice(const CString& deviceName, uint32_t access, uint32_t shareMode);
// One control call on an open handle. A null input or output is an empty buffer. False
// with last error 6 for a handle that is not open (or whose device is gone), else the
// driver's answer and its last error.
bool DeviceIoControl(DeviceFileHandle handle, uint32_t code, const void* input, uint32_t inputSize, void* output,
                     uint32_t outputSize, uint32_t* returned);
// Closes an open handle; false with last error 6 when it is not open.
bool CloseDevice(DeviceFileHandle handle);

// Whether a device of that name is registered now (case ignored).
bool IsDeviceRegistered(const CString& deviceName);

}  // namespace platform
