// The reader of the kernel's routing messages and the state it keeps: which changes of
// the interfaces raise network connect and disconnect, one event per change, and how
// a message that is cut short or has a wrong length is refused.
#include "platform/HostSystemEvents.h"
#include "platform/Notifications.h"

#include <gtest/gtest.h>

#include <linux/netlink.h>
#include <linux/rtnetlink.h>
#include <net/if.h>

#include <cstring>

namespace {

using Bytes = std::vector<uint8_t>;
constexpr uint32_t kConnect = platform::kNotificationEventNetConnect;
constexpr uint32_t kDisconnect = platform::kNotificationEventNetDisconnect;
// Both bits are needed for a link to count as usable: IFF_UP alone is an interface switched on
// without carrier, and the cases below expect no connect for it.
constexpr uint32_t kUpRunning = IFF_UP | IFF_RUNNING;

// Lays a message out as netlink does: the 16-byte header, the body padded to 4 bytes, then the
// attributes. An IPv4 address message comes to 16 + 8 + 8 = 32 bytes. The sequence number stays
// zero unless the caller sets it in the returned bytes.
template <typename Body>
Bytes Message(uint16_t type, const Body& body, const Bytes& attributes = {})
{
    nlmsghdr header{};
    header.nlmsg_type = type;
    header.nlmsg_len = static_cast<uint32_t>(NLMSG_LENGTH(NLMSG_ALIGN(sizeof(Body)) + attributes.size()));
    // The buffer is rounded up to the netlink alignment and zero-filled, so messages can be joined
    // end to end and the next header still starts where a reader looks for it.
    Bytes bytes(NLMSG_ALIGN(header.nlmsg_len));
    std::memcpy(bytes.data(), &header, sizeof(header));
    std::memcpy(bytes.data() + NLMSG_HDRLEN, &body, sizeof(body));
    // The offset uses the padded body size, the same one counted in nlmsg_len; if the two
    // differed, a reader would look for the first attribute in the wrong place.
    std::copy(attributes.begin(), attributes.end(), bytes.begin() + NLMSG_HDRLEN + NLMSG_ALIGN(sizeof(Body)));
    return bytes;
}

// A link message with no attributes, 32 bytes in all: the header and a 16-byte ifinfomsg. The
// faults below depend on that size.
Bytes Link(uint16_t type, int index, uint32_t flags)
{
    ifinfomsg link{};
    link.ifi_index = index;
    link.ifi_flags = flags;
    return Message(type, link);
}

// An address message with IFA_LOCAL of the given bytes.
Bytes Address(uint16_t type, int index, uint8_t family, uint8_t scope, Bytes address)
{
    ifaddrmsg message{};
    message.ifa_family = family;
    message.ifa_prefixlen = family == AF_INET ? 24 : 64;
    message.ifa_scope = scope;
    message.ifa_index = static_cast<uint32_t>(index);
    rtattr attribute{};
    attribute.rta_type = IFA_LOCAL;
    // The attribute's length counts its own 4-byte header but not the padding after the data: 8
    // for an IPv4 address, 20 for an IPv6 one. The buffer on the next line takes the padded size.
    attribute.rta_len = static_cast<unsigned short>(RTA_LENGTH(address.size()));
    Bytes attributes(RTA_SPACE(address.size()));
    std::memcpy(attributes.data(), &attribute, sizeof(attribute));
    std::copy(address.begin(), address.end(), attributes.begin() + RTA_LENGTH(0));
    return Message(type, message, attributes);
}

const Bytes kIpv4 = {10, 9, 8, 7};
const Bytes kOtherIpv4 = {10, 9, 8, 6};
const Bytes kLinkLocal = {0xfe, 0x80, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1};
const Bytes kGlobal = {0x20, 0x01, 0x0d, 0xb8, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1};

// Hands each message over as a read of its own and gathers the events of them all in one list,
// since the tracker appends to the list it is given. The check is an EXPECT because gtest's ASSERT
// macros cannot be used in a function that returns a value.
std::vector<uint32_t> Apply(platform::NetworkStateTracker& tracker, const std::vector<Bytes>& messages)
{
    std::vector<uint32_t> events;
    for (const Bytes& message : messages) {
        std::string reason;
        EXPECT_TRUE(tracker.Apply(message.data(), message.size(), events, reason)) << reason;
    }
    return events;
}

// Each case brings a tracker into a state with its first messages and compares only the events of
// the later ones. State is kept per interface: in the last case interface 3 coming up raises a
// connect although interface 4 is already connected, and each then raises its own disconnect.
// Where two addresses are removed, only the loss of the last one counts, so a single disconnect is
// expected.
TEST(NetworkStateTrackerTest, ChangesOfAUsableLinkWithAnAddressRaiseOneEventEach)
{
    struct Case {
        const char* what;
        std::vector<Bytes> before;
        std::vector<Bytes> change;
        std::vector<uint32_t> events;
    } cases[] = {
        {"an address, then up", {Address(RTM_NEWADDR, 3, AF_INET, RT_SCOPE_UNIVERSE, kIpv4)},
         {Link(RTM_NEWLINK, 3, IFF_UP), Link(RTM_NEWLINK, 3, kUpRunning)}, {kConnect}},
        {"up, then an address", {Link(RTM_NEWLINK, 3, kUpRunning)},
         {Address(RTM_NEWADDR, 3, AF_INET, RT_SCOPE_UNIVERSE, kIpv4)}, {kConnect}},
        {"down", {Link(RTM_NEWLINK, 3, kUpRunning), Address(RTM_NEWADDR, 3, AF_INET, RT_SCOPE_UNIVERSE, kIpv4)},
         {Link(RTM_NEWLINK, 3, IFF_UP), Link(RTM_NEWLINK, 3, 0)}, {kDisconnect}},
        {"the last address goes",
         {Link(RTM_NEWLINK, 3, kUpRunning), Address(RTM_NEWADDR, 3, AF_INET, RT_SCOPE_UNIVERSE, kIpv4),
          Address(RTM_NEWADDR, 3, AF_INET, RT_SCOPE_UNIVERSE, kOtherIpv4)},
         {Address(RTM_DELADDR, 3, AF_INET, RT_SCOPE_UNIVERSE, kIpv4),
          Address(RTM_DELADDR, 3, AF_INET, RT_SCOPE_UNIVERSE, kOtherIpv4)},
         {kDisconnect}},
        {"the interface is removed",
         {Link(RTM_NEWLINK, 3, kUpRunning), Address(RTM_NEWADDR, 3, AF_INET6, RT_SCOPE_UNIVERSE, kGlobal)},
         {Link(RTM_DELLINK, 3, 0)}, {kDisconnect}},
        {"a link-local address only", {Link(RTM_NEWLINK, 3, kUpRunning)},
         {Address(RTM_NEWADDR, 3, AF_INET6, RT_SCOPE_LINK, kLinkLocal)}, {}},
        {"the loopback", {Address(RTM_NEWADDR, 1, AF_INET, RT_SCOPE_UNIVERSE, kIpv4)},
         {Link(RTM_NEWLINK, 1, kUpRunning | IFF_LOOPBACK)}, {}},
        {"up without carrier", {Address(RTM_NEWADDR, 3, AF_INET, RT_SCOPE_UNIVERSE, kIpv4)},
         {Link(RTM_NEWLINK, 3, IFF_UP)}, {}},
        {"the same state again", {Link(RTM_NEWLINK, 3, kUpRunning), Address(RTM_NEWADDR, 3, AF_INET, 0, kIpv4)},
         {Link(RTM_NEWLINK, 3, kUpRunning), Address(RTM_NEWADDR, 3, AF_INET, 0, kIpv4)}, {}},
        {"two interfaces, in order",
         {Address(RTM_NEWADDR, 3, AF_INET, 0, kIpv4), Address(RTM_NEWADDR, 4, AF_INET, 0, kOtherIpv4),
          Link(RTM_NEWLINK, 4, kUpRunning)},
         {Link(RTM_NEWLINK, 3, kUpRunning), Link(RTM_NEWLINK, 4, 0), Link(RTM_NEWLINK, 3, 0)},
         {kConnect, kDisconnect, kDisconnect}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A new tracker for each case, because nearly all of them use interface 3 and its links
        // and addresses would otherwise carry over.
        platform::NetworkStateTracker tracker;
        // The events of the preparation are dropped on purpose: in the "down" case these messages
        // already raise a connect, which is not part of the change under test.
        Apply(tracker, c.before);
        EXPECT_EQ(Apply(tracker, c.change), c.events);
    }
}

TEST(NetworkStateTrackerTest, MessagesOfOneReadAreAppliedInOrderAndABadLengthIsRefused)
{
    // One read holding several messages, as the kernel sends a listing.
    Bytes read;
    // Three messages of 32 bytes each make one read of 96 bytes, so the tracker has to step from
    // one to the next by their lengths.
    for (const Bytes& message : {Link(RTM_NEWLINK, 5, kUpRunning), Address(RTM_NEWADDR, 5, AF_INET, 0, kIpv4),
                                 Link(RTM_NEWLINK, 5, 0)})
        read.insert(read.end(), message.begin(), message.end());
    platform::NetworkStateTracker tracker;
    std::vector<uint32_t> events;
    std::string reason;
    ASSERT_TRUE(tracker.Apply(read.data(), read.size(), events, reason)) << reason;
    // The link is up when the address arrives, which gives the connect; the third message clears
    // its flags, which gives the disconnect. Another order of reading would not give this pair.
    EXPECT_EQ(events, (std::vector<uint32_t>{kConnect, kDisconnect}));

    // Each fault breaks a different length check. The first has 8 bytes where a header alone needs
    // 16.
    struct Case {
        const char* what;
        Bytes bytes;
    } faults[] = {
        {"a header cut short", Bytes(8, 0)},
        {"a length past the read", [] {
             Bytes bytes = Link(RTM_NEWLINK, 6, kUpRunning);
             // On a little-endian host this is the low byte of nlmsg_len, so the length of 32
             // becomes 255, far more than the 32 bytes given.
             bytes[0] = 0xFF;
             return bytes;
         }()},
        {"a length below the header", [] {
             Bytes bytes = Link(RTM_NEWLINK, 6, kUpRunning);
             // A length of 4 is less than the 16-byte header it is part of; a reader that stepped
             // by it would land inside the same header.
             bytes[0] = 4;
             return bytes;
         }()},
        {"a link body cut short", [] {
             Bytes bytes = Link(RTM_NEWLINK, 6, kUpRunning);
             // Length and buffer agree at 20 bytes here, so only a check against the size of
             // ifinfomsg can notice that 4 of its 16 bytes are present.
             bytes[0] = NLMSG_HDRLEN + 4;
             bytes.resize(NLMSG_HDRLEN + 4);
             return bytes;
         }()},
    };
    for (const Case& fault : faults) {
        SCOPED_TRACE(fault.what);
        // Both are emptied for each fault, or the reason left by the fault before would satisfy
        // the check for a new one.
        events.clear();
        reason.clear();
        EXPECT_FALSE(tracker.Apply(fault.bytes.data(), fault.bytes.size(), events, reason));
        EXPECT_FALSE(reason.empty());
        EXPECT_TRUE(events.empty());
    }
    // An attribute whose length runs past its message keeps the address without it.
    Bytes address = Address(RTM_NEWADDR, 7, AF_INET, 0, kIpv4);
    // Offset 16 + 8 = 24 is the low byte of the attribute's length, which goes from 8 to 240 in a
    // message of 32 bytes.
    address[NLMSG_HDRLEN + NLMSG_ALIGN(sizeof(ifaddrmsg))] = 0xF0;
    events.clear();
    ASSERT_TRUE(tracker.Apply(address.data(), address.size(), events, reason));
    events.clear();
    const Bytes up = Link(RTM_NEWLINK, 7, kUpRunning);
    ASSERT_TRUE(tracker.Apply(up.data(), up.size(), events, reason));
    // The connect proves that the address was counted even though its IFA_LOCAL could not be read:
    // a usable link with no address raises nothing.
    EXPECT_EQ(events, std::vector<uint32_t>{kConnect});
}

TEST(NetworkStateTrackerTest, TheEndOfAListingIsTakenOnce)
{
    nlmsgerr ignored{};
    Bytes done = Message(NLMSG_DONE, ignored);
    // The number is written into the finished bytes because Message leaves it zero; it is what
    // TakeDone must hand back to tell which request's listing has ended.
    reinterpret_cast<nlmsghdr*>(done.data())->nlmsg_seq = 42;
    platform::NetworkStateTracker tracker;
    std::vector<uint32_t> events;
    std::string reason;
    ASSERT_TRUE(tracker.Apply(done.data(), done.size(), events, reason));
    uint32_t sequence = 0;
    EXPECT_TRUE(tracker.TakeDone(sequence));
    EXPECT_EQ(sequence, 42u);
    // Taking the end also clears it, so one NLMSG_DONE cannot be reported for two listings.
    EXPECT_FALSE(tracker.TakeDone(sequence));
}

}  // namespace
