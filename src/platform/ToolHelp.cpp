// The snapshot exports over the host's process list: a snapshot is the list taken at
// its creation; the first and next calls copy one entry at a time, with the executable
// name the list gives.
#include "platform/ToolHelp.h"

#include "platform/BuiltInLibraries.h"
#include "platform/LastError.h"
#include "platform/Library.h"
#include "platform/Processes.h"

#include <algorithm>
#include <cstring>
#include <mutex>
#include <vector>

namespace platform {
namespace {

// Serves the host's process list through opaque handles, each pointing to a heap-allocated list
// with a read position. The create call fills the list once, so later process changes do not show;
// First and Next share CopyEntry, which advances the position, and the close call frees the list.
// Callers reach these functions by name after InstallBuiltInLibraries has registered them.
struct Snapshot {
    std::vector<ProcessEntry> processes;
    size_t next = 0;
};

void* CreateToolhelp32Snapshot(uint32_t flags, uint32_t)
{
    // Only process snapshots exist; other flags are ignored when the process bit is set, and so is
    // the process id.
    if ((flags & kSnapProcesses) == 0) {
        SetLastError(kErrorInvalidParameter);
        return kInvalidSnapshot;
    }
    auto* snapshot = new Snapshot;
    snapshot->processes = ListProcesses();
    return snapshot;
}

int CopyEntry(void* handle, ToolhelpProcessEntry* entry, bool first)
{
    // The caller must fill in dwSize before the call; a record declared smaller than 564 bytes is
    // refused before anything is written.
    if (handle == nullptr || handle == kInvalidSnapshot || entry == nullptr || entry->dwSize < kProcessEntrySize) {
        SetLastError(kErrorInvalidParameter);
        return 0;
    }
    auto* snapshot = static_cast<Snapshot*>(handle);
    if (first)
        snapshot->next = 0;
    // The position stays at the end, so Next keeps failing until First rewinds it. On a fresh
    // snapshot Next alone starts at the first entry.
    if (snapshot->next >= snapshot->processes.size()) {
        SetLastError(kErrorNoMoreFiles);
        return 0;
    }
    const ProcessEntry& process = snapshot->processes[snapshot->next++];
    std::memset(entry, 0, sizeof(ToolhelpProcessEntry));
    entry->dwSize = kProcessEntrySize;
    entry->th32ProcessID = process.id;
    entry->cntThreads = 1;
    const std::u16string& name = process.exeName.Str();
    // Cuts the name to 259 units; the zeroed record supplies the terminator.
    const size_t length = std::min<size_t>(name.size(), std::size(entry->szExeFile) - 1);
    std::copy_n(name.data(), length, entry->szExeFile);
    return 1;
}

int Process32First(void* snapshot, ToolhelpProcessEntry* entry)
{
    return CopyEntry(snapshot, entry, true);
}

int Process32Next(void* snapshot, ToolhelpProcessEntry* entry)
{
    return CopyEntry(snapshot, entry, false);
}

int CloseToolhelp32Snapshot(void* snapshot)
{
    if (snapshot == nullptr || snapshot == kInvalidSnapshot) {
        SetLastError(kErrorInvalidHandle);
        return 0;
    }
    // The handle is dead from here on and must not be passed to any of these functions again.
    delete static_cast<Snapshot*>(snapshot);
    return 1;
}

}  // namespace

void InstallToolHelpExports()
{
    // The casts drop the signatures, so each function must keep matching its pointer type in
    // ToolHelp.h.
    RegisterSystemLibraryExport("Toolhelp", "CreateToolhelp32Snapshot",
                                reinterpret_cast<void*>(&CreateToolhelp32Snapshot));
    RegisterSystemLibraryExport("Toolhelp", "Process32First", reinterpret_cast<void*>(&Process32First));
    RegisterSystemLibraryExport("Toolhelp", "Process32Next", reinterpret_cast<void*>(&Process32Next));
    RegisterSystemLibraryExport("Toolhelp", "CloseToolhelp32Snapshot",
                                reinterpret_cast<void*>(&CloseToolhelp32Snapshot));
}

void InstallBuiltInLibraries()
{
    // Repeated or concurrent calls register the exports once, and a concurrent caller returns only
    // after that is done.
    static std::once_flag installed;
    std::call_once(installed, [] { InstallToolHelpExports(); });
}

}  // namespace platform
