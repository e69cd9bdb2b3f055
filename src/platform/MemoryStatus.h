// The memory status record of the device's system: how much of the physical memory is
// in use, the physical memory, the commit limit (memory and swap together, as the
// device's page-file figures count it) and the process's virtual address space, filled
// from the host's own figures. Sizes are bytes, in 64 bits so no host figure is cut.
#pragma once

#include <cstdint>

namespace platform {

struct MemoryStatus {
    uint32_t memoryLoad = 0;          // percent of the physical memory in use, 0 to 100
    uint64_t totalPhysical = 0;
    uint64_t availablePhysical = 0;   // free memory and buffers
    uint64_t totalPageFile = 0;       // physical memory plus swap
    uint64_t availablePageFile = 0;   // available memory plus free swap
    uint64_t totalVirtual = 0;        // the process's address space (its limit when one is set)
    uint64_t availableVirtual = 0;    // what of it the process has not mapped yet
};

// Fills the record as the system call of the same name does; it has no failure of its
// own: figures the host does not give stay 0.
void GlobalMemoryStatus(MemoryStatus& status);

}  // namespace platform
