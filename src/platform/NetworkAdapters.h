// The device's network adapters as the adapter query of the device system lists them:
// each with its physical (link-layer) address, empty for adapters without one such as
// the loopback, and its first IPv4 address. On the host the list comes from the
// system's interface list; the device settings section [NetworkAdapters] may replace it
// for emulated devices and tests:
//   Count=2                      the number of adapters (present: the section applies)
//   Adapter1=001A2B3C4D5E,10.0.0.7   physical address in hex (":" or "-" allowed), IPv4
//   Adapter2=,                   an adapter without physical and IPv4 address
//   Failure=memory | query       the query fails as the device system would
#pragma once

#include "platform/CString.h"

#include <cstdint>
#include <vector>

namespace platform {

struct NetworkAdapter {
    std::vector<uint8_t> physicalAddress;  // empty: none
    CString ipv4Address;                   // dotted text; empty: none
};

enum class AdapterQueryResult {
    Listed,
    OutOfMemory,  // no room for the adapter list
    Failed,       // the system refused the query
};

AdapterQueryResult ListNetworkAdapters(std::vector<NetworkAdapter>& adapters);

}  // namespace platform
