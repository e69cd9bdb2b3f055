// What BlueZ's daemon answers when the Bluetooth layer asks for its objects: a whole
// message in the bus's wire format, read as the object manager's tree of adapters and
// devices. A tree that reads lists its adapters and devices in path order, each device
// with a 48-bit address.
#include "platform/BluezStack.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* bytes, size_t size)
{
    platform::BluezObjectTree tree;
    std::string reason;
    if (!platform::ParseBluezObjectTree(bytes, size, tree, reason)) {
        if (reason.empty() || !tree.adapters.empty() || !tree.devices.empty())
            std::abort();  // a refusal says why and keeps nothing
        return 0;
    }
    for (size_t i = 1; i < tree.adapters.size(); ++i) {
        if (tree.adapters[i].path < tree.adapters[i - 1].path)
            std::abort();
    }
    for (size_t i = 0; i < tree.devices.size(); ++i) {
        if (tree.devices[i].address >> 48 != 0 || (i > 0 && tree.devices[i].path < tree.devices[i - 1].path))
            std::abort();
    }
    return 0;
}
