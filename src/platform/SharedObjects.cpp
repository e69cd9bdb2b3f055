// The shared table of named objects. The segment lives in /dev/shm under a name made
// from the layout's version, the user and the device root. Every process that maps it
// holds a shared file lock on it; the last one to leave (it alone gets the exclusive
// lock) removes the name, and an opener that finds its file removed starts over, so two
// processes never use two tables for one device root. A process that dies releases its file lock with it; its
// place as a holder of a slot is cleared by the next look-up.
#include "platform/SharedObjects.h"

#include "platform/LastError.h"

#include <fcntl.h>
#include <linux/futex.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstring>
#include <fstream>
#include <map>
#include <mutex>
#include <sstream>

namespace platform::shared {
namespace {

constexpr uint32_t kMagic = 0x514E4F42;  // "QNOB"
constexpr uint32_t kInitialising = 1;
// Part of the segment's name: a build with another layout uses another segment.
constexpr uint32_t kVersion = 1;
constexpr size_t kSlotCount = 128;

// Recursive: a region that cannot start its watcher is let go while the lock is held.
// Never destroyed: objects that static objects hold may go at the very end of the run.
std::recursive_mutex& RegionsLock()
{
    static auto* lock = new std::recursive_mutex;
    return *lock;
}
std::map<std::string, std::weak_ptr<Region>>& Regions()
{
    static auto* regions = new std::map<std::string, std::weak_ptr<Region>>;  // never destroyed
    return *regions;
}

std::string SegmentName(const std::filesystem::path& root)
{
    std::error_code error;
    std::filesystem::path canonical = std::filesystem::weakly_canonical(root, error);
    if (error)
        canonical = root;
    uint64_t hash = 1469598103934665603ULL;  // FNV-1a
    for (const char c : canonical.string()) {
        hash ^= static_cast<uint8_t>(c);
        hash *= 1099511628211ULL;
    }
    char name[64];
    std::snprintf(name, sizeof name, "/qclient.%u.%u.%016llx", static_cast<unsigned>(kVersion),
                  static_cast<unsigned>(::getuid()), static_cast<unsigned long long>(hash));
    return name;
}

// Removes the segments of this user that nobody maps any more: left by processes that
// were killed while they alone used them. A segment in use is never touched, since its
// users hold the shared file lock; one that is being opened is opened afresh by the
// opener (its file is found removed).
void RemoveAbandonedSegments()
{
    const std::string prefix = "qclient." + std::to_string(kVersion) + "." + std::to_string(::getuid()) + ".";
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator("/dev/shm", error)) {
        const std::string name = entry.path().filename().string();
        if (name.rfind(prefix, 0) != 0)
            continue;
        const int descriptor = ::shm_open(("/" + name).c_str(), O_RDWR | O_CLOEXEC, 0600);
        if (descriptor < 0)
            continue;
        if (::flock(descriptor, LOCK_EX | LOCK_NB) == 0)
            ::shm_unlink(("/" + name).c_str());
        ::close(descriptor);
    }
}

int Futex(uint32_t* word, int operation, uint32_t value)
{
    return static_cast<int>(::syscall(SYS_futex, word, operation, value, nullptr, nullptr, 0));
}

int LockFile(int descriptor, int operation)
{
    int result;
    do
        result = ::flock(descriptor, operation);
    while (result != 0 && errno == EINTR);
    return result;
}

// State and start time of a thread from its stat line; false when it cannot be read.
bool ReadThreadStat(uint32_t process, uint32_t thread, char& state, uint64_t& started)
{
    std::ifstream file("/proc/" + std::to_string(process) + "/task/" + std::to_string(thread) + "/stat");
    std::string line;
    if (!std::getline(file, line))
        return false;
    // The command name (field 2) may hold spaces and parentheses: fields go on after
    // its last ')'.
    const size_t close = line.rfind(')');
    if (close == std::string::npos)
        return false;
    std::istringstream fields(line.substr(close + 1));
    std::string field;
    fields >> state;
    for (int index = 4; index < 22 && fields >> field; ++index) {
    }
    return static_cast<bool>(fields >> started);
}

bool ProcessExists(uint32_t process)
{
    return ::kill(static_cast<pid_t>(process), 0) == 0 || errno != ESRCH;
}

}  // namespace

struct Region::Header {
    uint32_t magic;
    uint32_t sequence;  // counts changes; waiters of every process sleep on it
    pthread_mutex_t lock;
};

namespace {
constexpr size_t SlotsOffset()
{
    return (sizeof(Region::Header) + alignof(Slot) - 1) / alignof(Slot) * alignof(Slot);
}
}  // namespace

ThreadIdentity CurrentThread()
{
    thread_local ThreadIdentity self = [] {
        ThreadIdentity identity;
        identity.process = static_cast<uint32_t>(::getpid());
        identity.thread = static_cast<uint32_t>(::syscall(SYS_gettid));
        char state = 0;
        ReadThreadStat(identity.process, identity.thread, state, identity.started);
        return identity;
    }();
    return self;
}

bool ThreadAlive(const ThreadIdentity& thread)
{
    char state = 0;
    uint64_t started = 0;
    if (!ReadThreadStat(thread.process, thread.thread, state, started))
        return false;
    return state != 'Z' && state != 'X' && state != 'x' && started == thread.started;
}

std::shared_ptr<Region> Region::ForRoot(const std::filesystem::path& root, std::function<void()> onChange)
{
    const std::string name = SegmentName(root);
    std::lock_guard lock(RegionsLock());
    if (std::shared_ptr<Region> existing = Regions()[name].lock())
        return existing;
    static std::once_flag swept;
    std::call_once(swept, RemoveAbandonedSegments);
    const size_t size = SlotsOffset() + kSlotCount * sizeof(Slot);
    for (int attempt = 0; attempt < 100; ++attempt) {
        const int descriptor = ::shm_open(name.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
        if (descriptor < 0) {
            SetLastError(kErrorAccessDenied);
            return nullptr;
        }
        // Shared while mapped; blocks only while a last user removes the name.
        struct stat status {};
        if (LockFile(descriptor, LOCK_SH) != 0 || ::fstat(descriptor, &status) != 0) {
            ::close(descriptor);
            SetLastError(kErrorGenFailure);
            return nullptr;
        }
        if (status.st_nlink == 0) {  // removed by the last user while we opened it
            ::close(descriptor);
            continue;
        }
        if (static_cast<size_t>(status.st_size) < size && ::ftruncate(descriptor, static_cast<off_t>(size)) != 0) {
            ::close(descriptor);
            SetLastError(kErrorNotEnoughMemory);
            return nullptr;
        }
        void* memory = ::mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_SHARED, descriptor, 0);
        if (memory == MAP_FAILED) {
            ::close(descriptor);
            SetLastError(kErrorNotEnoughMemory);
            return nullptr;
        }
        auto* header = static_cast<Header*>(memory);
        // The first user lays the table out; the others wait the few instructions that
        // takes. A new segment reads as zeros.
        uint32_t expected = 0;
        if (__atomic_compare_exchange_n(&header->magic, &expected, kInitialising, false, __ATOMIC_ACQ_REL,
                                        __ATOMIC_ACQUIRE)) {
            pthread_mutexattr_t attributes;
            pthread_mutexattr_init(&attributes);
            pthread_mutexattr_setpshared(&attributes, PTHREAD_PROCESS_SHARED);
            pthread_mutexattr_setrobust(&attributes, PTHREAD_MUTEX_ROBUST);
            pthread_mutex_init(&header->lock, &attributes);
            pthread_mutexattr_destroy(&attributes);
            __atomic_store_n(&header->magic, kMagic, __ATOMIC_RELEASE);
        }
        while (__atomic_load_n(&header->magic, __ATOMIC_ACQUIRE) != kMagic)
            std::this_thread::yield();
        std::shared_ptr<Region> region(new Region());
        region->m_key = name;
        region->m_descriptor = descriptor;
        region->m_header = header;
        region->m_slots = reinterpret_cast<Slot*>(static_cast<char*>(memory) + SlotsOffset());
        region->m_onChange = std::move(onChange);
        try {
            region->m_watcher = std::jthread([raw = region.get()](std::stop_token stop) { raw->Watch(stop); });
        } catch (const std::system_error&) {
            SetLastError(kErrorNotEnoughMemory);
            return nullptr;
        }
        Regions()[name] = region;
        return region;
    }
    SetLastError(kErrorGenFailure);
    return nullptr;
}

Region::~Region()
{
    if (m_watcher.joinable()) {
        m_watcher.request_stop();
        __atomic_add_fetch(&m_header->sequence, 1, __ATOMIC_SEQ_CST);
        Wake();
        m_watcher.join();
    }
    {
        std::lock_guard lock(RegionsLock());
        auto found = Regions().find(m_key);
        if (found != Regions().end() && found->second.expired())
            Regions().erase(found);
        ::munmap(m_header, SlotsOffset() + kSlotCount * sizeof(Slot));
        // Only the last user gets the exclusive lock; it removes the name.
        if (LockFile(m_descriptor, LOCK_EX | LOCK_NB) == 0)
            ::shm_unlink(m_key.c_str());
        ::close(m_descriptor);
    }
}

void Region::Watch(std::stop_token stop)
{
    uint32_t seen = __atomic_load_n(&m_header->sequence, __ATOMIC_SEQ_CST);
    while (!stop.stop_requested()) {
        Futex(&m_header->sequence, FUTEX_WAIT, seen);
        const uint32_t now = __atomic_load_n(&m_header->sequence, __ATOMIC_SEQ_CST);
        if (now != seen && !stop.stop_requested()) {
            seen = now;
            m_onChange();
        }
    }
}

void Region::Lock()
{
    if (pthread_mutex_lock(&m_header->lock) == EOWNERDEAD)
        pthread_mutex_consistent(&m_header->lock);  // a process died in a short update
}

void Region::Unlock()
{
    pthread_mutex_unlock(&m_header->lock);
}

Slot* Region::Find(std::u16string_view name)
{
    for (size_t index = 0; index < kSlotCount; ++index) {
        Slot& slot = m_slots[index];
        if (slot.kind == Kind::Free)
            continue;
        // Forget the holders that died without letting go.
        bool held = false;
        for (size_t place = 0; place < kMaximumHolders; ++place) {
            if (slot.holders[place] != 0 && !ProcessExists(slot.holders[place])) {
                slot.holders[place] = 0;
                slot.holds[place] = 0;
            }
            held = held || slot.holders[place] != 0;
        }
        if (!held) {
            slot = Slot{};
            continue;
        }
        if (std::u16string_view(slot.name, slot.nameLength) == name)
            return &slot;
    }
    return nullptr;
}

Slot* Region::Make(std::u16string_view name, Kind kind)
{
    if (name.size() > kMaximumNameLength)
        return nullptr;
    for (size_t index = 0; index < kSlotCount; ++index) {
        Slot& slot = m_slots[index];
        if (slot.kind != Kind::Free)
            continue;
        slot = Slot{};
        slot.kind = kind;
        slot.nameLength = static_cast<uint32_t>(name.size());
        std::copy(name.begin(), name.end(), slot.name);
        return &slot;
    }
    return nullptr;
}

bool Region::Hold(Slot& slot)
{
    const uint32_t self = CurrentThread().process;
    size_t freePlace = kMaximumHolders;
    for (size_t place = 0; place < kMaximumHolders; ++place) {
        if (slot.holders[place] == self) {
            ++slot.holds[place];
            return true;
        }
        if (slot.holders[place] == 0 && freePlace == kMaximumHolders)
            freePlace = place;
    }
    if (freePlace == kMaximumHolders)
        return false;
    slot.holders[freePlace] = self;
    slot.holds[freePlace] = 1;
    return true;
}

void Region::Release(Slot& slot)
{
    const uint32_t self = CurrentThread().process;
    bool held = false;
    for (size_t place = 0; place < kMaximumHolders; ++place) {
        if (slot.holders[place] == self && --slot.holds[place] == 0)
            slot.holders[place] = 0;
        held = held || slot.holders[place] != 0;
    }
    if (!held)
        slot = Slot{};
}

void Region::Changed()
{
    __atomic_add_fetch(&m_header->sequence, 1, __ATOMIC_SEQ_CST);
}

void Region::Wake()
{
    Futex(&m_header->sequence, FUTEX_WAKE, INT_MAX);
}

Handle::~Handle()
{
    region->Lock();
    region->Release(*slot);
    region->Unlock();
}

}  // namespace platform::shared
