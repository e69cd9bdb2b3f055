// The host's system events as the device's notification service raises them: the
// kernel's routing messages (rtnetlink) tell when a network interface other than the
// loopback gains or loses a usable link with an address (network connect and
// disconnect), and the login manager's PrepareForSleep(false) on the system's message
// bus tells that the host has resumed (wake-up): only the signal that the current owner
// of "org.freedesktop.login1" sends from its object path counts, broadcast or sent to
// us; any other program's is passed over (and noted in Problems()). Each change raises its system event
// once through `RaiseSystemEvent` (Notifications.h); what the event does from there is
// the registrations' business. The bus is the one DBUS_SYSTEM_BUS_ADDRESS names, else
// the host's system bus.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace platform {

// The state of the host's interfaces as the routing messages tell it. An interface is
// usable while it is up and running, is no loopback, and holds an address of a wider
// scope than its link (an IPv4 address, an IPv6 address that is not link-local).
class NetworkStateTracker {
public:
    // At most this many interfaces and addresses per interface are kept; more are
    // passed over (the kernel never sends them on a device, a fuzzer might).
    static constexpr size_t kMaximumInterfaces = 1024;
    static constexpr size_t kMaximumAddresses = 256;

    // Applies the messages of one read (a buffer of netlink messages) and appends to
    // `events` the system event codes of the interfaces whose usable state changed, in
    // message order: kNotificationEventNetConnect or kNotificationEventNetDisconnect.
    // Messages of other kinds are passed over. False with the reason when the buffer is
    // cut short or a length is wrong; what came before the fault is applied.
    bool Apply(const uint8_t* data, size_t size, std::vector<uint32_t>& events, std::string& reason);

    // True when the interface of that index is usable now.
    bool IsUsable(int index) const;
    // True once per end of a listing (or an error answer) that Apply met since the last
    // look, with the sequence number of the request it answers.
    bool TakeDone(uint32_t& sequence);

private:
    struct Interface {
        uint32_t flags = 0;
        bool known = false;  // a link message was seen
        std::set<std::string> addresses;
    };
    static bool Usable(const Interface& interface);
    void Changed(int index, bool wasUsable, std::vector<uint32_t>& events);

    std::map<int, Interface> m_interfaces;
    uint32_t m_doneSequence = 0;
    bool m_doneSeen = false;
};

// Watches the host for the events asked for from construction to destruction, on a
// thread of its own: the network events when `network` is set, the wake-up when
// `wakeup` is set. The state of the interfaces is read before the constructor returns,
// so only changes after it raise events. A source that cannot be opened (no routing
// socket, no bus) is left out and says why in Problems().
class HostSystemEvents {
public:
    HostSystemEvents(bool network, bool wakeup);
    ~HostSystemEvents();
    HostSystemEvents(const HostSystemEvents&) = delete;
    HostSystemEvents& operator=(const HostSystemEvents&) = delete;

    bool WatchesNetwork() const;
    bool WatchesWakeup() const;
    // What could not be watched, or failed while watching, in order.
    std::vector<std::string> Problems() const;

private:
    struct Watch;
    std::unique_ptr<Watch> m_watch;
};

}  // namespace platform
