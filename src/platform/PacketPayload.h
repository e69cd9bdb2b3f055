// The data a captured frame carries: the link layer (Ethernet with its VLAN tags, Linux
// cooked captures, raw IP, BSD loopback) is taken off, then IPv4 (first fragments only)
// or IPv6 (past its extension headers), then TCP or UDP; what is left is the payload the
// packet log searches. Every length is checked against the captured bytes.
#pragma once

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

// The TCP or UDP payload of a captured frame (possibly empty); none for a frame of
// another kind, a later fragment, or one cut short.
std::optional<std::span<const uint8_t>> TransportPayload(int linkType, std::span<const uint8_t> frame);

}  // namespace platform
