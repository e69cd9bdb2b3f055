// The table of named events and mutexes that every process of one device root shares:
// a shared memory segment per device root (and user) holding one robust, process-shared
// lock, a change counter that waiters sleep on (a futex word) and the objects' states.
// Only Threads.cpp uses it; it keeps the states, Threads.cpp the rules of the objects.
#pragma once

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <pthread.h>
#include <string>
#include <string_view>
#include <thread>

namespace platform::shared {

// Names are at most this long, as on the device.
constexpr size_t kMaximumNameLength = 260;
// Processes that may hold one name at once.
constexpr size_t kMaximumHolders = 32;

enum class Kind : uint32_t { Free = 0, Event = 1, Mutex = 2 };

// A thread of some process, told apart from a later thread that reuses its number by
// the time it started.
struct ThreadIdentity {
    uint32_t process = 0;
    uint32_t thread = 0;
    uint64_t started = 0;
    bool operator==(const ThreadIdentity&) const = default;
};

struct Slot {
    Kind kind;
    uint32_t nameLength;
    char16_t name[kMaximumNameLength];
    uint32_t holders[kMaximumHolders];  // process ids, 0 for an empty place
    uint32_t holds[kMaximumHolders];    // the handles each of them has
    // Event.
    uint8_t manualReset;
    uint8_t state;
    uint8_t pulseAvailable;
    uint64_t pulses;
    // Mutex: the owner, the times it took the mutex and whether the next taker is told
    // that the last owner ended holding it.
    ThreadIdentity owner;
    uint32_t count;
    uint8_t abandoned;
};

// The calling thread.
ThreadIdentity CurrentThread();
// Whether the thread still runs (a zombie or a reused number counts as ended).
bool ThreadAlive(const ThreadIdentity& thread);

// One process's mapping of one device root's table. Everything that reads or changes a
// slot holds the lock; a change is published with Changed() under the lock and Wake()
// after it.
class Region {
public:
    // The table of the device root, mapped once per process; null with the last error
    // set when no segment can be made. `onChange` runs on a watcher thread whenever
    // another process changed the table.
    static std::shared_ptr<Region> ForRoot(const std::filesystem::path& root, std::function<void()> onChange);
    ~Region();
    Region(const Region&) = delete;
    Region& operator=(const Region&) = delete;

    void Lock();
    void Unlock();
    // Both with the lock held. Find gives null when the name is not in use; Make takes
    // a free slot for the name (null when the table is full).
    Slot* Find(std::u16string_view name);
    Slot* Make(std::u16string_view name, Kind kind);
    // Registers this process as a holder of the slot (false when too many hold it);
    // Release forgets it and frees a slot that nobody holds any more.
    bool Hold(Slot& slot);
    void Release(Slot& slot);
    // With the lock held: counts a change. After the lock is left: wakes the waiters of
    // every process.
    void Changed();
    void Wake();
    // Orders regions the same way in every process (locks are taken in this order).
    const std::string& Key() const { return m_key; }

    // The table's start in the segment, laid out in SharedObjects.cpp.
    struct Header;

private:
    Region() = default;
    void Watch(std::stop_token stop);

    std::string m_key;
    int m_descriptor = -1;
    Header* m_header = nullptr;
    Slot* m_slots = nullptr;
    std::function<void()> m_onChange;
    std::jthread m_watcher;
};

// A process's hold on one slot; the slot stays in use while any process holds it.
struct Handle {
    Handle(std::shared_ptr<Region> region, Slot& slot) : region(std::move(region)), slot(&slot) {}
    ~Handle();
    Handle(const Handle&) = delete;
    Handle& operator=(const Handle&) = delete;

    std::shared_ptr<Region> region;
    Slot* slot;
};

}  // namespace platform::shared
