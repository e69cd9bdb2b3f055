// The two network drivers over the host's sysfs and procfs files. Names are plain ASCII
// interface names; the strength is the "level" column of the wireless statistics, taken
// as dBm (an old driver's unsigned byte form above 63 is turned back into a negative).
#include "platform/HostNetworkDrivers.h"

#include "platform/DeviceSettings.h"
#include "platform/LastError.h"

#include <algorithm>
#include <climits>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace platform {
namespace {

constexpr char16_t kAdapterNamesLibrary[] = u"ndis.dll";
constexpr char16_t kProtocolLibrary[] = u"ndisuio.dll";
constexpr int kLoopbackType = 772;  // ARPHRD_LOOPBACK
// The longest adapter name a query may carry, in characters.
constexpr size_t kMaxAdapterName = 256;

// The callers append relative parts, so a HostRoot of "/tmp/x" makes them read
// "/tmp/x/sys/class/net" and "/tmp/x/proc/net/wireless".
std::filesystem::path HostRoot()
{
    return std::filesystem::path(GetDeviceSetting(u"Network", u"HostRoot", u"/").ToUtf8());
}

// The first number of a small sysfs file; `fallback` when it is missing or unreadable.
long ReadNumber(const std::filesystem::path& file, long fallback)
{
    std::ifstream in(file);
    long value = 0;
    // A failed extraction stores 0 in `value`, so the stream's state, not the number, decides when
    // the fallback is returned.
    return in >> value ? value : fallback;
}

struct Adapter {
    // An adapter whose "ifindex" cannot be read keeps LONG_MAX and so sorts behind the numbered
    // ones.
    long index = LONG_MAX;
    std::string name;
};

class AdapterNamesDriver final : public StreamDriver {
public:
    bool IoControl(uint32_t code, std::span<const std::byte>, std::span<std::byte> output, uint32_t& returned) override
    {
        if (code != kIoctlNdisGetAdapterNames) {
            SetLastError(kErrorInvalidParameter);
            return false;
        }
        const std::filesystem::path folder = HostRoot() / "sys" / "class" / "net";
        std::error_code error;
        std::vector<Adapter> adapters;
        // A folder that cannot be opened sets `error` and gives an end iterator, so the loop is
        // skipped and the check after it reports file not found.
        for (const auto& entry : std::filesystem::directory_iterator(folder, error)) {
            // A missing "type" file reads as 0, which is not 772, so such an adapter stays in the
            // list.
            if (ReadNumber(entry.path() / "type", 0) == kLoopbackType)
                continue;
            adapters.push_back({ReadNumber(entry.path() / "ifindex", LONG_MAX), entry.path().filename().string()});
        }
        if (error) {
            SetLastError(kErrorFileNotFound);
            return false;
        }
        // A directory is listed in no defined order; the name settles equal indexes, which keeps
        // the answer the same from call to call.
        std::sort(adapters.begin(), adapters.end(), [](const Adapter& left, const Adapter& right) {
            return left.index != right.index ? left.index < right.index : left.name < right.name;
        });
        // "eth0" and "wlan0" give 5 + 6 characters with their zeros and 1 closing zero: 12
        // characters, 24 bytes. With no adapter the closing zero alone is returned, 2 bytes.
        std::u16string names;
        for (const Adapter& adapter : adapters) {
            names.append(adapter.name.begin(), adapter.name.end());
            names += u'\0';
        }
        names += u'\0';
        const size_t bytes = names.size() * sizeof(char16_t);
        // The size is checked before anything is copied, so a caller with a short buffer gets no
        // partial list, and `returned` is left as it was.
        if (bytes > output.size()) {
            SetLastError(kErrorInsufficientBuffer);
            return false;
        }
        std::memcpy(output.data(), names.data(), bytes);
        returned = static_cast<uint32_t>(bytes);
        return true;
    }
};

// The signal level of an adapter in the host's wireless statistics.
bool ReadSignalLevel(const std::string& adapter, int32_t& level)
{
    std::ifstream statistics(HostRoot() / "proc" / "net" / "wireless");
    std::string line;
    // The table starts with two heading lines, which hold no adapter.
    for (int header = 0; header < 2; ++header)
        std::getline(statistics, line);
    while (std::getline(statistics, line)) {
        const size_t colon = line.find(':');
        if (colon == std::string::npos)
            continue;
        std::string name = line.substr(0, colon);
        // The names are padded on the left to line up the column; without this "  wlan0" would not
        // match "wlan0".
        name.erase(0, name.find_first_not_of(" \t"));
        if (name != adapter)
            continue;
        // For "wlan0: 0000   54.  -56.  -256" the status is "0000", the link "54." and the value
        // -56. The first two are read as text only to step over them.
        std::istringstream fields(line.substr(colon + 1));
        std::string status;
        std::string link;
        double value = 0;
        if (!(fields >> status >> link >> value))
            return false;
        level = static_cast<int32_t>(value);
        // 63 stays 63, while 200 becomes 200 - 256 = -56.
        if (level > 63)
            level -= 256;
        return true;
    }
    return false;
}

class ProtocolDriver final : public StreamDriver {
public:
    bool IoControl(uint32_t code, std::span<const std::byte> input, std::span<std::byte> output,
                   uint32_t& returned) override
    {
        if (code != kIoctlNdisUioQueryOidValue || input.size() < sizeof(NdisUioQueryOid) ||
            output.size() < sizeof(NdisUioQueryOid)) {
            SetLastError(kErrorInvalidParameter);
            return false;
        }
        NdisUioQueryOid query;
        // The record is copied out because a byte span promises no alignment for it.
        std::memcpy(&query, input.data(), sizeof query);
        if (query.oid != kOid80211Rssi) {
            SetLastError(kErrorNotSupported);
            return false;
        }
        if (query.deviceName == nullptr) {
            SetLastError(kErrorInvalidParameter);
            return false;
        }
        std::string adapter;
        // The bound stops the reading of a name without a closing zero after 256 characters; a
        // character outside ASCII becomes '?'.
        for (size_t at = 0; at < kMaxAdapterName && query.deviceName[at] != 0; ++at)
            adapter += query.deviceName[at] < 0x80 ? static_cast<char>(query.deviceName[at]) : '?';
        int32_t level = 0;
        if (!ReadSignalLevel(adapter, level)) {
            SetLastError(kErrorGenFailure);
            return false;
        }
        query.data = level;
        // The whole record goes back: `oid` and `deviceName` as the caller sent them, `data` with
        // the level.
        std::memcpy(output.data(), &query, sizeof query);
        returned = sizeof query;
        return true;
    }
};

}  // namespace

HostNetworkDevices RegisterHostNetworkDrivers()
{
    // The factories are installed under the very names the two registrations below pass; each call
    // of a factory makes a new driver object.
    InstallDriverLibrary(kAdapterNamesLibrary, [] { return std::make_unique<AdapterNamesDriver>(); });
    InstallDriverLibrary(kProtocolLibrary, [] { return std::make_unique<ProtocolDriver>(); });
    HostNetworkDevices devices;
    devices.adapterNames = RegisterDevice(u"NDS", 0, kAdapterNamesLibrary, 0);
    devices.protocol = RegisterDevice(u"UIO", 1, kProtocolLibrary, 0);
    return devices;
}

}  // namespace platform
