// The adapter list: the device settings' simulated list when it has one, else the host's
// interfaces (getifaddrs) in the order of their interface index.
#include "platform/NetworkAdapters.h"

#include "platform/DeviceSettings.h"
#include "platform/NumberSetting.h"

#include <arpa/inet.h>
#include <ifaddrs.h>
#include <linux/if_packet.h>
#include <net/if.h>
#include <netinet/in.h>

#include <algorithm>
#include <cerrno>
#include <stdexcept>
#include <string>
#include <map>
#include <optional>

namespace platform {

namespace {

constexpr char16_t kSection[] = u"NetworkAdapters";
// The most adapters the stand-in list may name.
constexpr int64_t kMostStandInAdapters = 1000;

// Gives a digit's value in either letter case, 12 for both "C" and "c", and -1 for any other unit,
// which HexBytes takes as a separator.
int HexValue(char16_t unit)
{
    if (unit >= u'0' && unit <= u'9')
        return unit - u'0';
    if (unit >= u'A' && unit <= u'F')
        return unit - u'A' + 10;
    if (unit >= u'a' && unit <= u'f')
        return unit - u'a' + 10;
    return -1;
}

// Pairs up the hex digits and passes over everything else, so "00:1A-2B" and "001A2B" both give
// the bytes 00 1A 2B. A last digit without a partner is dropped: "1A2" gives 1A alone.
std::vector<uint8_t> HexBytes(const CString& text)
{
    std::vector<uint8_t> bytes;
    int high = -1;
    for (int index = 0; index < text.GetLength(); ++index) {
        const char16_t unit = text[index];
        const int value = HexValue(unit);
        if (value < 0)
            continue;
        if (high < 0) {
            high = value;
        } else {
            bytes.push_back(static_cast<uint8_t>(high * 16 + value));
            high = -1;
        }
    }
    return bytes;
}

// No value means that the settings hold no list and the host is to be asked. Any value ends the
// query, even Listed with no adapter in it. Failure is looked at only when Count has a text.
std::optional<AdapterQueryResult> SimulatedAdapters(std::vector<NetworkAdapter>& adapters)
{
    const CString count = GetDeviceSetting(kSection, u"Count");
    if (count.IsEmpty())
        return std::nullopt;
    const CString failure = GetDeviceSetting(kSection, u"Failure");
    if (failure.CompareNoCase(CString(u"memory")) == 0)
        return AdapterQueryResult::OutOfMemory;
    if (failure.CompareNoCase(CString(u"query")) == 0)
        return AdapterQueryResult::Failed;
    // A Count that is no whole number from 0 to 1000 reads as 0 here, which gives an empty
    // simulated list and not the host's.
    const int total = static_cast<int>(NumberSetting(kSection, u"Count", 0, 0, kMostStandInAdapters));
    for (int number = 1; number <= total; ++number) {
        const CString entry = GetDeviceSetting(kSection, u"Adapter" + CString::FromUtf8(std::to_string(number)));
        // The first comma splits the entry. Without one the whole entry is the physical address
        // and the IPv4 text stays empty; an empty entry still adds an adapter. The IPv4 text is
        // taken as written, only trimmed.
        const int comma = entry.Find(u',');
        NetworkAdapter adapter;
        adapter.physicalAddress = HexBytes(comma >= 0 ? entry.Left(comma) : entry);
        adapter.ipv4Address = comma >= 0 ? entry.Mid(comma + 1).Trim() : CString();
        adapters.push_back(std::move(adapter));
    }
    return AdapterQueryResult::Listed;
}

}  // namespace

AdapterQueryResult ListNetworkAdapters(std::vector<NetworkAdapter>& adapters)
{
    // The caller's earlier entries go before anything is asked, so they are gone even when the
    // query fails.
    adapters.clear();
    try {
        if (const std::optional<AdapterQueryResult> simulated = SimulatedAdapters(adapters))
            return *simulated;
    } catch (const std::exception&) {
        return AdapterQueryResult::Failed;  // a count that is no number
    }
    ifaddrs* list = nullptr;
    if (getifaddrs(&list) != 0)
        return errno == ENOMEM ? AdapterQueryResult::OutOfMemory : AdapterQueryResult::Failed;
    // Interfaces by index: physical address from the link-layer entry, first IPv4
    // address from the first AF_INET entry.
    std::map<unsigned, NetworkAdapter> byIndex;
    // The system gives one entry for each address of an interface, so the same interface comes by
    // several times and the map brings its parts together.
    for (ifaddrs* entry = list; entry != nullptr; entry = entry->ifa_next) {
        // An interface may have no address at all, and the family below is read through this
        // pointer.
        if (entry->ifa_addr == nullptr || entry->ifa_name == nullptr)
            continue;
        // 0 means that the name no longer belongs to an interface, for example one removed since
        // the list was taken.
        const unsigned index = if_nametoindex(entry->ifa_name);
        if (index == 0)
            continue;
        // The first entry of any family creates the adapter, so an interface with neither address
        // kept below is still listed.
        NetworkAdapter& adapter = byIndex[index];
        if (entry->ifa_addr->sa_family == AF_PACKET) {
            const auto* link = reinterpret_cast<const sockaddr_ll*>(entry->ifa_addr);
            const bool loopback = (entry->ifa_flags & IFF_LOOPBACK) != 0;
            // sll_addr has room for 8 bytes while sll_halen may state more, hence the limit. An
            // Ethernet address takes 6.
            if (!loopback && adapter.physicalAddress.empty())
                adapter.physicalAddress.assign(link->sll_addr, link->sll_addr + std::min<size_t>(link->sll_halen, 8));
        } else if (entry->ifa_addr->sa_family == AF_INET && adapter.ipv4Address.IsEmpty()) {
            char text[INET_ADDRSTRLEN] = {};
            const auto* address = reinterpret_cast<const sockaddr_in*>(entry->ifa_addr);
            if (inet_ntop(AF_INET, &address->sin_addr, text, sizeof text) != nullptr)
                adapter.ipv4Address = CString::FromUtf8(text);
        }
    }
    // Addresses were copied into the map, so nothing points into the list any more.
    freeifaddrs(list);
    // The map runs in key order: interfaces 5, 1 and 3 come out as 1, 3, 5.
    for (auto& [index, adapter] : byIndex)
        adapters.push_back(std::move(adapter));
    return AdapterQueryResult::Listed;
}

}  // namespace platform
