// The memory status record from the host: sysinfo for the memory and swap figures
// (the available memory from /proc/meminfo's MemAvailable where the kernel gives it),
// the address-space limit and /proc/self/statm for the process's virtual figures.
#include "platform/MemoryStatus.h"

#include <sys/resource.h>
#include <sys/sysinfo.h>
#include <unistd.h>

#include <fstream>
#include <optional>
#include <string>

namespace platform {
namespace {

// The user address space of a process without a limit of its own: the usual 47 bits
// of a 64-bit host, 3 GB of a 32-bit one.
constexpr uint64_t kUserAddressSpace = sizeof(void*) == 8 ? (uint64_t{1} << 47) : (uint64_t{3} << 30);

uint64_t AddressSpaceLimit()
{
    struct rlimit limit {};
    if (::getrlimit(RLIMIT_AS, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY &&
        static_cast<uint64_t>(limit.rlim_cur) < kUserAddressSpace)
        return static_cast<uint64_t>(limit.rlim_cur);
    return kUserAddressSpace;
}

// The bytes the process has mapped; 0 when the host does not say.
uint64_t MappedBytes()
{
    std::ifstream statm("/proc/self/statm");
    uint64_t pages = 0;
    if (!(statm >> pages))
        return 0;
    const long pageSize = ::sysconf(_SC_PAGESIZE);
    return pageSize > 0 ? pages * static_cast<uint64_t>(pageSize) : 0;
}

// The kernel's estimate of the memory that can be had without swapping (MemAvailable of
// /proc/meminfo, which counts the page cache that can be dropped); none when the kernel
// gives none.
std::optional<uint64_t> AvailableMemory()
{
    std::ifstream meminfo("/proc/meminfo");
    std::string key;
    uint64_t kilobytes = 0;
    std::string unit;
    while (meminfo >> key >> kilobytes) {
        std::getline(meminfo, unit);
        if (key == "MemAvailable:")
            return kilobytes * 1024;
    }
    return std::nullopt;
}

}  // namespace

void GlobalMemoryStatus(MemoryStatus& status)
{
    status = MemoryStatus();
    struct sysinfo info {};
    if (::sysinfo(&info) == 0) {
        const uint64_t unit = info.mem_unit != 0 ? info.mem_unit : 1;
        status.totalPhysical = static_cast<uint64_t>(info.totalram) * unit;
        const std::optional<uint64_t> available = AvailableMemory();
        status.availablePhysical =
            available ? *available : (static_cast<uint64_t>(info.freeram) + info.bufferram) * unit;
        if (status.availablePhysical > status.totalPhysical)
            status.availablePhysical = status.totalPhysical;
        status.totalPageFile = status.totalPhysical + static_cast<uint64_t>(info.totalswap) * unit;
        status.availablePageFile = status.availablePhysical + static_cast<uint64_t>(info.freeswap) * unit;
        if (status.totalPhysical > 0)
            status.memoryLoad = static_cast<uint32_t>((status.totalPhysical - status.availablePhysical) * 100 /
                                                      status.totalPhysical);
    }
    status.totalVirtual = AddressSpaceLimit();
    const uint64_t mapped = MappedBytes();
    status.availableVirtual = mapped < status.totalVirtual ? status.totalVirtual - mapped : 0;
}

}  // namespace platform
