// The host's network and wake-up events: the reader of the kernel's routing messages
// (outside input: every length is checked against what was read), the state of the
// interfaces it keeps, and the watcher thread that waits on the routing socket, the
// system bus and a wake-up descriptor of its own, and raises the system events.
#include "platform/HostSystemEvents.h"

#include "platform/Notifications.h"
#include "platform/Threads.h"

#include <dbus/dbus.h>
#include <linux/netlink.h>
#include <linux/rtnetlink.h>
#include <net/if.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <thread>

namespace platform {

namespace {

// The routing groups the watcher joins: links and the addresses of both families.
constexpr uint32_t kRouteGroups = RTMGRP_LINK | RTMGRP_IPV4_IFADDR | RTMGRP_IPV6_IFADDR;
// One read of the routing socket; the kernel sends at most a page per message.
constexpr size_t kRouteBufferSize = 64 * 1024;
// How long the first reading of the interfaces may take before it is given up.
constexpr int kDumpFailSafeMs = 5000;
// The problems kept for the owner; later ones are dropped.
constexpr size_t kMaximumProblems = 32;

// OpenBus takes this address when DBUS_SYSTEM_BUS_ADDRESS is unset or empty.
constexpr const char* kDefaultSystemBus = "unix:path=/run/dbus/system_bus_socket";
constexpr const char* kLoginName = "org.freedesktop.login1";
constexpr const char* kLoginPath = "/org/freedesktop/login1";
constexpr const char* kLoginInterface = "org.freedesktop.login1.Manager";
constexpr const char* kSleepSignal = "PrepareForSleep";
// The bus hands us the login manager's broadcast; a signal sent to us directly needs no
// rule, so each one's sender is checked against the login manager's owner (below).
constexpr const char* kSleepMatch =
    "type='signal',sender='org.freedesktop.login1',path='/org/freedesktop/login1',"
    "interface='org.freedesktop.login1.Manager',member='PrepareForSleep'";
// Who owns the login manager's name, as the bus tells it.
constexpr const char* kBusName = "org.freedesktop.DBus";
constexpr const char* kBusPath = "/org/freedesktop/DBus";
constexpr const char* kOwnerChanged = "NameOwnerChanged";
// The arg0 condition keeps the owner changes of other names on the bus from being sent here.
constexpr const char* kOwnerMatch =
    "type='signal',sender='org.freedesktop.DBus',path='/org/freedesktop/DBus',"
    "interface='org.freedesktop.DBus',member='NameOwnerChanged',arg0='org.freedesktop.login1'";

// An address's key: family, prefix length and the address bytes.
std::string AddressKey(const ifaddrmsg& message, const uint8_t* attributes, size_t size)
{
    // Both point into the message and are only valid while it is. On a point-to-point link
    // IFA_ADDRESS is the far end and IFA_LOCAL the interface's own address, so the local one is
    // preferred below.
    const uint8_t* local = nullptr;
    const uint8_t* address = nullptr;
    size_t localSize = 0;
    size_t addressSize = 0;
    size_t offset = 0;
    while (size - offset >= sizeof(rtattr)) {
        rtattr attribute;
        std::memcpy(&attribute, attributes + offset, sizeof(attribute));
        // A length below the attribute's own header would make the value size wrap around and
        // could stop the walk from moving on; one beyond the rest would read past the message.
        if (attribute.rta_len < sizeof(rtattr) || attribute.rta_len > size - offset)
            break;
        const uint8_t* value = attributes + offset + RTA_LENGTH(0);
        const size_t valueSize = attribute.rta_len - RTA_LENGTH(0);
        if (attribute.rta_type == IFA_LOCAL) {
            local = value;
            localSize = valueSize;
        } else if (attribute.rta_type == IFA_ADDRESS) {
            address = value;
            addressSize = valueSize;
        }
        // Attributes start at multiples of 4, so a length of 6 steps 8. The last one may lack its
        // padding; ending when the step reaches the rest keeps `size - offset` from wrapping.
        const size_t step = RTA_ALIGN(attribute.rta_len);
        if (step >= size - offset)
            break;
        offset += step;
    }
    std::string key{static_cast<char>(message.ifa_family), static_cast<char>(message.ifa_prefixlen)};
    if (local != nullptr)
        key.append(reinterpret_cast<const char*>(local), localSize);
    else if (address != nullptr)
        key.append(reinterpret_cast<const char*>(address), addressSize);
    return key;
}

}  // namespace

// ---- The state of the interfaces --------------------------------------------------------

bool NetworkStateTracker::Usable(const Interface& interface)
{
    // `known` is tested because an address message can make the entry before any link message has
    // told the flags.
    return interface.known && (interface.flags & IFF_UP) != 0 && (interface.flags & IFF_RUNNING) != 0 &&
           (interface.flags & IFF_LOOPBACK) == 0 && !interface.addresses.empty();
}

bool NetworkStateTracker::IsUsable(int index) const
{
    // An index without an entry counts as not usable, so removing a usable interface shows up as a
    // disconnect.
    const auto found = m_interfaces.find(index);
    return found != m_interfaces.end() && Usable(found->second);
}

// Apply calls this after each change with the state from before it, so only a crossing raises an
// event: the first address on a running interface connects it, a second one changes nothing.
void NetworkStateTracker::Changed(int index, bool wasUsable, std::vector<uint32_t>& events)
{
    const bool usable = IsUsable(index);
    if (usable != wasUsable)
        events.push_back(usable ? kNotificationEventNetConnect : kNotificationEventNetDisconnect);
}

// Walks the messages of one read in order. At the first malformed one it gives up with the reason,
// but what the messages before it changed stays applied and their events stay in `events`.
bool NetworkStateTracker::Apply(const uint8_t* data, size_t size, std::vector<uint32_t>& events, std::string& reason)
{
    size_t offset = 0;
    while (offset < size) {
        nlmsghdr header;
        if (size - offset < sizeof(header)) {
            reason = "a routing message is cut short";
            return false;
        }
        std::memcpy(&header, data + offset, sizeof(header));
        // The lower bound also guarantees that each step moves forward by at least a header; the
        // upper one keeps the body inside what was read.
        if (header.nlmsg_len < sizeof(header) || header.nlmsg_len > size - offset) {
            reason = "a routing message has a wrong length";
            return false;
        }
        const uint8_t* body = data + offset + NLMSG_HDRLEN;
        const size_t bodySize = header.nlmsg_len >= NLMSG_HDRLEN ? header.nlmsg_len - NLMSG_HDRLEN : 0;
        switch (header.nlmsg_type) {
        case NLMSG_DONE:
        case NLMSG_ERROR:
            // The sequence number is kept for TakeDone, by which Dump knows its own request. An
            // error answer ends that wait just as the end of a listing does.
            m_doneSequence = header.nlmsg_seq;
            m_doneSeen = true;
            break;
        case RTM_NEWLINK:
        case RTM_DELLINK: {
            ifinfomsg link;
            if (bodySize < sizeof(link)) {
                reason = "a link message is cut short";
                return false;
            }
            std::memcpy(&link, body, sizeof(link));
            // The state must be taken before the entry is changed or erased, since Changed
            // compares it with the state afterwards.
            const bool wasUsable = IsUsable(link.ifi_index);
            if (header.nlmsg_type == RTM_DELLINK) {
                // The addresses go with the entry, so an interface that returns under the same
                // index needs them told again before it is usable.
                m_interfaces.erase(link.ifi_index);
            } else if (m_interfaces.count(link.ifi_index) != 0 || m_interfaces.size() < kMaximumInterfaces) {
                // At the limit only new indexes are passed over; interfaces already kept go on
                // being updated.
                Interface& interface = m_interfaces[link.ifi_index];
                interface.known = true;
                interface.flags = link.ifi_flags;
            }
            Changed(link.ifi_index, wasUsable, events);
            break;
        }
        case RTM_NEWADDR:
        case RTM_DELADDR: {
            ifaddrmsg address;
            if (bodySize < sizeof(address)) {
                reason = "an address message is cut short";
                return false;
            }
            std::memcpy(&address, body, sizeof(address));
            // Link-local and host addresses reach nobody else.
            if (address.ifa_scope >= RT_SCOPE_LINK)
                break;
            const int index = static_cast<int>(address.ifa_index);
            const size_t attributesAt = NLMSG_ALIGN(sizeof(address));
            // The attributes follow the aligned address record. A body that ends with the record
            // gives a key of two bytes, family and prefix length.
            const std::string key = attributesAt <= bodySize
                                        ? AddressKey(address, body + attributesAt, bodySize - attributesAt)
                                        : AddressKey(address, body, 0);
            const bool wasUsable = IsUsable(index);
            if (header.nlmsg_type == RTM_DELADDR) {
                // Looked up with find, since operator[] would make an empty entry for an interface
                // not kept.
                if (auto found = m_interfaces.find(index); found != m_interfaces.end())
                    found->second.addresses.erase(key);
            } else if (m_interfaces.count(index) != 0 || m_interfaces.size() < kMaximumInterfaces) {
                Interface& interface = m_interfaces[index];
                if (interface.addresses.size() < kMaximumAddresses)
                    interface.addresses.insert(key);
            }
            Changed(index, wasUsable, events);
            break;
        }
        default:
            break;
        }
        const size_t step = NLMSG_ALIGN(header.nlmsg_len);
        // A length of 30 steps 32. The last message may come without its padding, and stopping
        // here keeps `offset` below `size`.
        if (step >= size - offset)
            break;
        offset += step;
    }
    return true;
}

bool NetworkStateTracker::TakeDone(uint32_t& sequence)
{
    if (!m_doneSeen)
        return false;
    // The mark is handed out once, so the end of the link listing cannot be taken for the end of
    // the address listing that follows. Without a mark `sequence` is left alone.
    m_doneSeen = false;
    sequence = m_doneSequence;
    return true;
}

// ---- The watcher ---------------------------------------------------------------------------

struct HostSystemEvents::Watch {
    ~Watch()
    {
        if (thread.joinable()) {
            // The stop request alone would not wake a thread that waits in PollServing without a
            // time limit; the write to the wake-up descriptor does. The join comes before the
            // closing because Run uses the sockets, the bus and this descriptor until it returns.
            thread.request_stop();
            // An eventfd takes its count as exactly eight bytes.
            const uint64_t one = 1;
            [[maybe_unused]] const ssize_t written = ::write(wakeDescriptor, &one, sizeof(one));
            thread.join();
        }
        if (routeSocket >= 0)
            ::close(routeSocket);
        CloseBus();
        if (wakeDescriptor >= 0)
            ::close(wakeDescriptor);
    }

    // The routing socket in the groups, and the interfaces as they are now.
    bool OpenRoute()
    {
        routeSocket = ::socket(AF_NETLINK, SOCK_RAW | SOCK_CLOEXEC, NETLINK_ROUTE);
        if (routeSocket < 0) {
            Note(std::string("The routing socket cannot be opened: ") + std::strerror(errno));
            return false;
        }
        // The groups are joined before the dumps, so a change made while they run is queued on
        // this socket too. The port id left at 0 lets the kernel choose one.
        sockaddr_nl address{};
        address.nl_family = AF_NETLINK;
        address.nl_groups = kRouteGroups;
        if (::bind(routeSocket, reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0) {
            Note(std::string("The routing groups cannot be joined: ") + std::strerror(errno));
            return false;
        }
        // Changes during the dump come in its stream and are applied in order; their
        // events are not raised (the state before the watch is not known).
        return Dump(RTM_GETLINK, 1) && Dump(RTM_GETADDR, 2);
    }

    // Sends one listing request and feeds the answers to the tracker until the end mark with the
    // same sequence number arrives. The caller runs the link listing to its end before it asks for
    // the addresses.
    bool Dump(uint16_t type, uint32_t sequence)
    {
        struct {
            nlmsghdr header;
            rtgenmsg body;
        } request{};
        // The 16-byte header and the 1-byte body make a length of 17, and just that many bytes are
        // sent.
        request.header.nlmsg_len = NLMSG_LENGTH(sizeof(rtgenmsg));
        request.header.nlmsg_type = type;
        request.header.nlmsg_flags = NLM_F_REQUEST | NLM_F_DUMP;
        request.header.nlmsg_seq = sequence;
        request.body.rtgen_family = AF_UNSPEC;
        if (::send(routeSocket, &request, request.header.nlmsg_len, 0) < 0) {
            Note(std::string("The interfaces cannot be listed: ") + std::strerror(errno));
            return false;
        }
        for (;;) {
            pollfd ready{routeSocket, POLLIN, 0};
            // The limit holds for each wait, so it starts afresh whenever a further piece of the
            // listing has come.
            if (platform::PollServing(&ready, 1, kDumpFailSafeMs) <= 0) {
                Note("The kernel did not list the interfaces.");
                return false;
            }
            std::vector<uint32_t> ignored;
            if (!ReadRoute(ignored))
                return false;
            uint32_t done = 0;
            // An end mark with another sequence number is used up here and the wait goes on.
            if (tracker.TakeDone(done) && done == sequence)
                return true;
        }
    }

    // One read of the routing socket; false when the socket failed.
    bool ReadRoute(std::vector<uint32_t>& events)
    {
        // Does not block, so a wake-up with nothing left to read gives EAGAIN and returns to the
        // poll instead of holding up the thread's stop.
        const ssize_t got = ::recv(routeSocket, buffer.data(), buffer.size(), MSG_DONTWAIT);
        if (got < 0) {
            // An overrun loses messages but the socket goes on; the next change of an
            // interface brings its state again.
            if (errno == EAGAIN || errno == EINTR || errno == ENOBUFS)
                return true;
            Note(std::string("The routing socket failed: ") + std::strerror(errno));
            return false;
        }
        // A malformed message is noted but does not end the watch: the result is still true, and
        // the rest of that read is dropped.
        std::string reason;
        if (!tracker.Apply(buffer.data(), static_cast<size_t>(got), events, reason))
            Note("A routing message was passed over: " + reason + ".");
        return true;
    }

    // A private connection to the system bus that hears the login manager's sleep signal.
    bool OpenBus()
    {
        // The connection is opened on the constructor's thread and then used on the watcher's, so
        // libdbus needs its locks set up first.
        dbus_threads_init_default();
        const char* named = std::getenv("DBUS_SYSTEM_BUS_ADDRESS");
        const std::string address = named != nullptr && *named != '\0' ? named : kDefaultSystemBus;
        DBusError error;
        dbus_error_init(&error);
        // Private, because CloseBus closes it: libdbus forbids closing a shared connection, which
        // other code in the process may be using.
        bus = dbus_connection_open_private(address.c_str(), &error);
        bool opened = bus != nullptr;
        if (opened) {
            // Losing the bus may end only this watch, not the process; Run notices the loss and
            // closes the connection.
            dbus_connection_set_exit_on_disconnect(bus, FALSE);
            opened = dbus_bus_register(bus, &error) != FALSE;
        }
        if (opened) {
            // Given an error to fill, this waits for the bus's answer, so a refused rule is known
            // here. The second rule is tried only after a clean first one, as libdbus must not be
            // handed an error that is already set.
            dbus_bus_add_match(bus, kSleepMatch, &error);
            if (dbus_error_is_set(&error) == FALSE)
                dbus_bus_add_match(bus, kOwnerMatch, &error);
            opened = dbus_error_is_set(&error) == FALSE;
        }
        // The owner as it is now; changes after the rule above come as signals.
        if (opened)
            loginOwner = LoginOwner();
        int descriptor = -1;
        // A missing descriptor gets its own message because `error` is not set in that case; the
        // other branch reports the step before that failed.
        if (opened && !dbus_connection_get_unix_fd(bus, &descriptor)) {
            opened = false;
            Note("The system's message bus has no descriptor to wait on.");
        } else if (!opened) {
            Note(std::string("The system's message bus cannot be reached: ") +
                               (error.message != nullptr ? error.message : "") + ".");
        }
        dbus_error_free(&error);
        if (!opened)
            CloseBus();
        return opened;
    }

    // May be called again at no cost: the pointer is cleared, so the destructor does nothing after
    // a failed OpenBus or a bus lost in Run. libdbus wants a private connection closed before its
    // last reference is dropped.
    void CloseBus()
    {
        if (bus == nullptr)
            return;
        dbus_connection_close(bus);
        dbus_connection_unref(bus);
        bus = nullptr;
    }

    // The unique name that owns the login manager's name; empty while nobody does.
    std::string LoginOwner()
    {
        DBusMessage* call = dbus_message_new_method_call(kBusName, kBusPath, kBusName, "GetNameOwner");
        if (call == nullptr)
            return {};
        const char* name = kLoginName;
        std::string owner;
        if (dbus_message_append_args(call, DBUS_TYPE_STRING, &name, DBUS_TYPE_INVALID)) {
            DBusError error;
            dbus_error_init(&error);
            // Blocks for up to 5000 ms. Signals that arrive meanwhile stay in the connection's
            // queue, which is why Run drains it before its first wait.
            DBusMessage* reply = dbus_connection_send_with_reply_and_block(bus, call, kDumpFailSafeMs, &error);
            // Will point into the reply, so the name is copied to `owner` before the reply is
            // released.
            const char* unique = nullptr;
            if (reply != nullptr &&
                dbus_message_get_args(reply, nullptr, DBUS_TYPE_STRING, &unique, DBUS_TYPE_INVALID) &&
                unique != nullptr)
                owner = unique;
            else if (!dbus_error_has_name(&error, DBUS_ERROR_NAME_HAS_NO_OWNER))
                Note(std::string("The login manager's owner cannot be asked: ") +
                     (error.message != nullptr ? error.message : "no answer") + ".");
            if (reply != nullptr)
                dbus_message_unref(reply);
            dbus_error_free(&error);
        }
        dbus_message_unref(call);
        // An empty name does not make OpenBus fail: the owner rule tells of a login manager that
        // starts later, and DrainBus then fills `loginOwner`.
        return owner;
    }

    // Follows the login manager's owner and raises a wake-up for each PrepareForSleep(false)
    // that it sends, broadcast or to us; anyone else's is passed over.
    void DrainBus()
    {
        // Each popped message belongs to this loop and is released at its end. They are handled in
        // order of arrival, so a sleep signal is judged by the owner changes that came before it.
        while (DBusMessage* message = dbus_connection_pop_message(bus)) {
            const char* sender = dbus_message_get_sender(message);
            const char* name = nullptr;
            const char* previous = nullptr;
            const char* next = nullptr;
            // The login manager sends true before the sleep and false after it; the event is
            // raised only when the argument could be read and is false.
            dbus_bool_t sleeping = TRUE;
            // Taken only from the bus itself. `next` is empty when the name is given up, which
            // clears `loginOwner` until somebody owns it again.
            if (dbus_message_is_signal(message, kBusName, kOwnerChanged)) {
                if (sender != nullptr && std::strcmp(sender, kBusName) == 0 &&
                    dbus_message_has_path(message, kBusPath) &&
                    dbus_message_get_args(message, nullptr, DBUS_TYPE_STRING, &name, DBUS_TYPE_STRING, &previous,
                                          DBUS_TYPE_STRING, &next, DBUS_TYPE_INVALID) &&
                    std::strcmp(name, kLoginName) == 0)
                    loginOwner = next;
            } else if (dbus_message_is_signal(message, kLoginInterface, kSleepSignal)) {
                // The bus fills in the sender as a unique name such as ":1.7", so it is compared
                // with the owner's unique name, not with the well-known one. While no owner is
                // known no signal passes.
                const bool fromLogin = sender != nullptr && !loginOwner.empty() && loginOwner == sender &&
                                       dbus_message_has_path(message, kLoginPath);
                if (!fromLogin)
                    Note(std::string("A sleep signal from ") + (sender != nullptr ? sender : "nobody") +
                         " was passed over: it is not the login manager's.");
                else if (dbus_message_get_args(message, nullptr, DBUS_TYPE_BOOLEAN, &sleeping, DBUS_TYPE_INVALID) &&
                         !sleeping)
                    RaiseSystemEvent(kNotificationEventWakeup);
            }
            dbus_message_unref(message);
        }
    }

    void Run(std::stop_token stop)
    {
        // Messages already taken off the socket during OpenBus would not make the descriptor
        // readable, so they could lie unseen until the next traffic.
        if (bus != nullptr)
            DrainBus();
        while (!stop.stop_requested()) {
            pollfd ready[3];
            nfds_t count = 0;
            // The wake-up descriptor is always entry 0, so index 0 can mean "not watched" for the
            // other two. With both, the route is at 1 and the bus at 2; with the bus alone, it is
            // at 1.
            ready[count++] = pollfd{wakeDescriptor, POLLIN, 0};
            const nfds_t routeAt = routeSocket >= 0 ? count++ : 0;
            if (routeSocket >= 0)
                ready[routeAt] = pollfd{routeSocket, POLLIN, 0};
            int busDescriptor = -1;
            // Asked anew on each turn, because the connection may have been closed in the one
            // before.
            const nfds_t busAt = bus != nullptr && dbus_connection_get_unix_fd(bus, &busDescriptor) ? count++ : 0;
            if (busAt != 0)
                ready[busAt] = pollfd{busDescriptor, POLLIN, 0};
            if (platform::PollServing(ready, count, -1) < 0) {
                if (errno == EINTR)
                    continue;
                return;
            }
            // The destructor's write ends the thread here, before any other descriptor that is
            // ready is served.
            if (ready[0].revents != 0)
                return;
            // An error or hang-up also sets `revents`, so the read is tried then too and reports
            // the failure.
            if (routeAt != 0 && ready[routeAt].revents != 0) {
                std::vector<uint32_t> events;
                if (!ReadRoute(events)) {
                    ::close(routeSocket);
                    // With -1 the next turn leaves the socket out and the destructor does not
                    // close the descriptor a second time; the bus is still watched.
                    routeSocket = -1;
                }
                for (uint32_t event : events)
                    RaiseSystemEvent(event);
            }
            if (busAt != 0 && ready[busAt].revents != 0) {
                // Moves what has arrived into the queue without waiting. The queue is drained
                // before the connection is checked, so signals received just before the bus went
                // away still count.
                const bool open = dbus_connection_read_write(bus, 0) != FALSE;
                DrainBus();
                if (!open || !dbus_connection_get_is_connected(bus)) {
                    Note("The system's message bus went away.");
                    CloseBus();
                }
            }
        }
    }

    // Called from the constructor's thread and from the watcher, while the owner may be reading
    // the list in Problems, hence the lock.
    void Note(std::string problem)
    {
        std::lock_guard guard(problemsLock);
        if (problems.size() < kMaximumProblems)
            problems.push_back(std::move(problem));
    }

    // This and `wakeup` are written before the thread starts and not changed after, so they are
    // read without the lock.
    bool network = false;
    bool wakeup = false;
    mutable std::mutex problemsLock;
    std::vector<std::string> problems;
    int routeSocket = -1;
    int wakeDescriptor = -1;
    DBusConnection* bus = nullptr;
    std::string loginOwner;  // the login manager's unique name on the bus
    // Has no lock: the dumps fill it before the thread starts, and from then on only Run's reads
    // touch it.
    NetworkStateTracker tracker;
    std::vector<uint8_t> buffer = std::vector<uint8_t>(kRouteBufferSize);
    std::jthread thread;
};

// Sets up each source on its own, so one that fails leaves a problem and the other still runs. The
// listings and the bus calls block here, before the thread exists.
HostSystemEvents::HostSystemEvents(bool network, bool wakeup) : m_watch(std::make_unique<Watch>())
{
    Watch& watch = *m_watch;
    // Without this descriptor a waiting thread could not be told to stop, so nothing is opened
    // when it fails and both Watches methods answer false.
    watch.wakeDescriptor = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    if (watch.wakeDescriptor < 0) {
        watch.Note(std::string("No thread can watch the host: ") + std::strerror(errno));
        return;
    }
    if (network) {
        watch.network = watch.OpenRoute();
        if (!watch.network && watch.routeSocket >= 0) {
            ::close(watch.routeSocket);
            watch.routeSocket = -1;
        }
    }
    if (wakeup)
        watch.wakeup = watch.OpenBus();
    // Started last, once all that Run uses is in place, and only when there is something to wait
    // for. The reference stays good because the Watch lives on the heap and its destructor joins
    // the thread.
    if (watch.network || watch.wakeup)
        watch.thread = std::jthread([&watch](std::stop_token stop) { watch.Run(stop); });
}

// Defined here, where Watch is a complete type, as the unique_ptr needs to delete it.
HostSystemEvents::~HostSystemEvents() = default;

bool HostSystemEvents::WatchesNetwork() const
{
    // Tells whether the start succeeded; a socket that Run gives up later leaves this true and
    // shows in Problems instead.
    return m_watch->network;
}

bool HostSystemEvents::WatchesWakeup() const
{
    return m_watch->wakeup;
}

std::vector<std::string> HostSystemEvents::Problems() const
{
    std::lock_guard guard(m_watch->problemsLock);
    // The copy is made while the lock is held, so the watcher may go on adding while the caller
    // reads.
    return m_watch->problems;
}

}  // namespace platform
