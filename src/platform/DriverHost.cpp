// The in-process device manager: installed driver libraries by file name, registered
// devices with their driver instance, and open handles. One lock guards the tables; a
// driver is called outside it, so a driver may itself use the host.
#include "platform/DriverHost.h"

#include "platform/LastError.h"
#include "platform/PacketLogDrivers.h"

#include <map>
#include <mutex>

namespace platform {

namespace {

// The driver is shared so that a call can copy the pointer under the lock, release the lock and
// still hold a live object when the device's entry is erased meanwhile.
struct RegisteredDevice {
    CString name;  // upper case, "CTE0:"
    std::shared_ptr<StreamDriver> driver;
};

// The registration ties the handle to its device, so DeregisterDevice can find the handles to
// drop. The handle's own driver pointer lets a control call go ahead without looking in the device
// table.
struct OpenHandle {
    DeviceRegistration registration = 0;
    std::shared_ptr<StreamDriver> driver;
};

struct Host {
    // The packet log's drivers are the host's own (PacketLogDrivers.h) until replaced.
    Host()
    {
        // Keys are written in upper case here because every lookup passes its name through Upper
        // first; a lower-case key would never be found.
        libraries[u"CXPORT.DLL"] = MakeCapturePortDriver;
        libraries[u"NETLOG.DLL"] = MakePacketLogDriver;
    }
    std::mutex lock;
    std::map<CString, StreamDriverFactory> libraries;  // upper-case file name
    std::map<DeviceRegistration, RegisteredDevice> devices;
    std::map<DeviceFileHandle, OpenHandle> handles;
    // Registrations and handles draw from this one counter, so the first device gets 1 and a
    // handle opened next gets 2. It starts at 1 because 0 means none.
    uint32_t nextId = 1;
};

Host& GetHost()
{
    // Built on first use, which the language makes safe when several threads arrive at once.
    static Host host;
    return host;
}

CString Upper(const CString& text)
{
    CString upper = text;
    upper.MakeUpper();
    return upper;
}

// Accepts exactly three ASCII letters in either case: "nlg" passes, "N1G" and "NLGX" do not.
bool IsValidPrefix(const CString& prefix)
{
    if (prefix.GetLength() != 3)
        return false;
    for (char16_t c : prefix.Str()) {
        if (!((c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z')))
            return false;
    }
    return true;
}

}  // namespace

// Changes only the library table: devices registered earlier keep the driver they were given.
void InstallDriverLibrary(const CString& libraryName, StreamDriverFactory factory)
{
    Host& host = GetHost();
    std::lock_guard guard(host.lock);
    if (factory)
        host.libraries[Upper(libraryName)] = std::move(factory);
    else
        host.libraries.erase(Upper(libraryName));
}

void RemoveDriverLibrary(const CString& libraryName)
{
    InstallDriverLibrary(libraryName, StreamDriverFactory());
}

DeviceRegistration RegisterDevice(const CString& prefix, uint32_t index, const CString& libraryName,
                                  uint32_t context)
{
    if (!IsValidPrefix(prefix) || index > 9) {
        SetLastError(kErrorInvalidParameter);
        return 0;
    }
    // An index of at most 9 keeps this to one digit: "nlg" with 0 becomes "NLG0:".
    const CString name = Upper(prefix) + CString(std::u16string(1, static_cast<char16_t>(u'0' + index))) + u":";
    Host& host = GetHost();
    StreamDriverFactory factory;
    {
        std::lock_guard guard(host.lock);
        auto library = host.libraries.find(Upper(libraryName));
        if (library == host.libraries.end()) {
            SetLastError(kErrorModNotFound);
            return 0;
        }
        for (const auto& [id, device] : host.devices) {
            if (device.name == name) {
                SetLastError(kErrorAlreadyExists);
                return 0;
            }
        }
        // Copied so that the factory can run once the lock is released. The mutex is not
        // recursive, so a factory or Init that called back into the host under it would block
        // itself.
        factory = library->second;
    }
    std::shared_ptr<StreamDriver> driver = factory();
    if (!driver) {
        SetLastError(kErrorModNotFound);
        return 0;
    }
    // Cleared first, so that after a failed Init the last error is the driver's own, or 0 when it
    // gave none.
    SetLastError(kErrorSuccess);
    if (!driver->Init(context))
        return 0;
    std::lock_guard guard(host.lock);
    for (const auto& [id, device] : host.devices) {
        if (device.name == name) {
            // Registered by another thread while the driver started.
            SetLastError(kErrorAlreadyExists);
            return 0;
        }
    }
    const DeviceRegistration registration = host.nextId++;
    host.devices[registration] = RegisteredDevice{name, std::move(driver)};
    // Set again because a successful Init may have left an error behind.
    SetLastError(kErrorSuccess);
    return registration;
}

bool DeregisterDevice(DeviceRegistration registration)
{
    Host& host = GetHost();
    std::shared_ptr<StreamDriver> driver;
    {
        std::lock_guard guard(host.lock);
        auto device = host.devices.find(registration);
        if (device == host.devices.end()) {
            SetLastError(kErrorInvalidHandle);
            return false;
        }
        // Device and handles go in one locked step, so no later lookup finds a handle whose device
        // is gone. The driver is moved out first, to be called after the lock is released.
        driver = std::move(device->second.driver);
        host.devices.erase(device);
        // Erasing invalidates the iterator, so the loop continues from the one erase returns and
        // advances by itself only when the entry stays.
        for (auto handle = host.handles.begin(); handle != host.handles.end();) {
            if (handle->second.registration == registration)
                handle = host.handles.erase(handle);
            else
                ++handle;
        }
    }
    // Handles dropped above get no Close of their own; Deinit is the only call the driver receives
    // here.
    driver->Deinit();
    SetLastError(kErrorSuccess);
    return true;
}

DeviceFileHandle OpenDevice(const CString& deviceName, uint32_t access, uint32_t shareMode)
{
    const CString name = Upper(deviceName);
    Host& host = GetHost();
    DeviceRegistration registration = 0;
    std::shared_ptr<StreamDriver> driver;
    {
        std::lock_guard guard(host.lock);
        for (const auto& [id, device] : host.devices) {
            if (device.name == name) {
                registration = id;
                driver = device.driver;
                break;
            }
        }
    }
    if (!driver) {
        SetLastError(kErrorFileNotFound);
        return 0;
    }
    SetLastError(kErrorSuccess);
    if (!driver->Open(access, shareMode))
        return 0;
    std::lock_guard guard(host.lock);
    // The device may have been deregistered while Open ran without the lock. Looking for the id
    // instead of the name also refuses a device registered anew under the same name, since that
    // one has another id.
    if (host.devices.find(registration) == host.devices.end()) {
        SetLastError(kErrorFileNotFound);
        return 0;
    }
    const DeviceFileHandle handle = host.nextId++;
    host.handles[handle] = OpenHandle{registration, std::move(driver)};
    SetLastError(kErrorSuccess);
    return handle;
}

bool DeviceIoControl(DeviceFileHandle handle, uint32_t code, const void* input, uint32_t inputSize, void* output,
                     uint32_t outputSize, uint32_t* returned)
{
    Host& host = GetHost();
    std::shared_ptr<StreamDriver> driver;
    {
        std::lock_guard guard(host.lock);
        auto open = host.handles.find(handle);
        if (open != host.handles.end())
            driver = open->second.driver;
    }
    if (!driver) {
        SetLastError(kErrorInvalidHandle);
        return false;
    }
    std::span<const std::byte> in;
    // A null pointer gives an empty span whatever size was passed, so the driver never sees a
    // length without memory behind it.
    if (input != nullptr)
        in = std::span<const std::byte>(static_cast<const std::byte*>(input), inputSize);
    std::span<std::byte> out;
    if (output != nullptr)
        out = std::span<std::byte>(static_cast<std::byte*>(output), outputSize);
    // Starts at 0 so that a driver that leaves the count alone reports no output.
    uint32_t written = 0;
    SetLastError(kErrorSuccess);
    const bool ok = driver->IoControl(code, in, out, written);
    // The count is limited to the buffer: a driver reporting 64 for a 16-byte buffer yields 16. It
    // is stored on failure too. The last error is not touched after the call, so the driver's
    // reason reaches the caller.
    if (returned != nullptr)
        *returned = written > out.size() ? static_cast<uint32_t>(out.size()) : written;
    return ok;
}

bool CloseDevice(DeviceFileHandle handle)
{
    Host& host = GetHost();
    std::shared_ptr<StreamDriver> driver;
    {
        std::lock_guard guard(host.lock);
        auto open = host.handles.find(handle);
        if (open == host.handles.end()) {
            SetLastError(kErrorInvalidHandle);
            return false;
        }
        // The handle is erased before the driver is called, so a second close of the same handle
        // fails with the invalid-handle error and Close runs once.
        driver = std::move(open->second.driver);
        host.handles.erase(open);
    }
    driver->Close();
    SetLastError(kErrorSuccess);
    return true;
}

bool IsDeviceRegistered(const CString& deviceName)
{
    // The answer holds only for the moment of the lookup, as another thread may change the table
    // once the lock is released.
    const CString name = Upper(deviceName);
    Host& host = GetHost();
    std::lock_guard guard(host.lock);
    for (const auto& [id, device] : host.devices) {
        if (device.name == name)
            return true;
    }
    return false;
}

}  // namespace platform
