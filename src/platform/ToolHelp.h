// The process snapshot library "Toolhelp.dll", built into the program: its exports list
// the host's processes in the device's process entry record. Commands bind the exports
// by name through the library loader; the types here describe what they find.
#pragma once

#include <cstdint>

namespace platform {

// TH32CS_SNAPPROCESS | TH32CS_SNAPNOHEAPS.
constexpr uint32_t kSnapProcesses = 0x00000002;
constexpr uint32_t kSnapNoHeaps = 0x40000000;
constexpr uint32_t kProcessEntrySize = 564;

// The device's process entry record (564 bytes).
struct ToolhelpProcessEntry {
    uint32_t dwSize;
    uint32_t cntUsage;
    uint32_t th32ProcessID;
    uint32_t th32DefaultHeapID;
    uint32_t th32ModuleID;
    uint32_t cntThreads;
    uint32_t th32ParentProcessID;
    int32_t pcPriClassBase;
    uint32_t dwFlags;
    char16_t szExeFile[260];
    uint32_t th32MemoryBase;
    uint32_t th32AccessKey;
};
static_assert(sizeof(ToolhelpProcessEntry) == kProcessEntrySize);

// The snapshot handle value of a failed snapshot.
inline void* const kInvalidSnapshot = reinterpret_cast<void*>(static_cast<intptr_t>(-1));

// The exports' types.
using CreateToolhelp32SnapshotFunction = void* (*)(uint32_t flags, uint32_t processId);
using Process32Function = int (*)(void* snapshot, ToolhelpProcessEntry* entry);
using CloseToolhelp32SnapshotFunction = int (*)(void* snapshot);

// Registers the four exports under "Toolhelp".
void InstallToolHelpExports();

}  // namespace platform
