// The data a captured frame carries: the link layer (Ethernet with its VLAN tags, Linux
// cooked captures, raw IP, BSD loopback) is taken off, then IPv4 (first fragments only)
// or IPv6 (past its extension headers), then TCP or UDP; what is left is the payload the
// packet log searches, with the flow it travels in. Every length is checked against the
// captured bytes.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>

namespace platform {

// Link types of a capture (libpcap's numbering).
constexpr int kLinkTypeNull = 0;        // BSD loopback: a 4-byte family in host order
constexpr int kLinkTypeEthernet = 1;
constexpr int kLinkTypeRaw = 12;        // a raw IP packet (12 and 14 on some systems)
constexpr int kLinkTypeRawAlt = 14;
constexpr int kLinkTypeRawIp = 101;
constexpr int kLinkTypeLoop = 108;      // as null, family in network order
constexpr int kLinkTypeLinuxSll = 113;  // Linux cooked capture ("any")
constexpr int kLinkTypeLinuxSll2 = 276;

// The flow a packet travels in, one direction of a conversation: the transport protocol,
// the IP version, the two addresses (an IPv4 address in the first four bytes) and the two
// ports.
struct PacketFlow {
    uint8_t protocol = 0;
    uint8_t ipVersion = 0;
    std::array<uint8_t, 16> source{};
    std::array<uint8_t, 16> destination{};
    uint16_t sourcePort = 0;
    uint16_t destinationPort = 0;

    bool operator==(const PacketFlow&) const = default;
};

struct TransportPacket {
    PacketFlow flow;
    std::span<const uint8_t> payload;  // inside the frame; possibly empty
};

// The TCP or UDP payload of a captured frame and its flow; none for a frame of another
// kind, a later fragment, or one cut short.
std::optional<TransportPacket> TransportPayload(int linkType, std::span<const uint8_t> frame);

}  // namespace platform
