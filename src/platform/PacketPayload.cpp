// Layer by layer from the captured frame to the transport payload.
#include "platform/PacketPayload.h"

#include <algorithm>

namespace platform {
namespace {

constexpr uint16_t kEtherTypeIpv4 = 0x0800;
constexpr uint16_t kEtherTypeIpv6 = 0x86DD;
constexpr uint16_t kEtherTypeVlan = 0x8100;
constexpr uint16_t kEtherTypeQinQ = 0x88A8;
constexpr uint8_t kProtocolTcp = 6;
constexpr uint8_t kProtocolUdp = 17;
// IPv6 extension headers that the walk steps over.
constexpr uint8_t kIpv6HopByHop = 0;
constexpr uint8_t kIpv6Routing = 43;
constexpr uint8_t kIpv6Fragment = 44;
constexpr uint8_t kIpv6DestinationOptions = 60;

using Bytes = std::span<const uint8_t>;

uint16_t Read16(Bytes bytes, size_t at)
{
    return static_cast<uint16_t>(bytes[at] << 8 | bytes[at + 1]);
}

std::optional<TransportPacket> TransportData(uint8_t protocol, Bytes segment, PacketFlow flow)
{
    flow.protocol = protocol;
    if (protocol == kProtocolUdp) {
        if (segment.size() < 8)
            return std::nullopt;
        const uint16_t length = Read16(segment, 4);
        // The datagram's own length, unless the capture was cut (or the length is zero,
        // as for jumbograms).
        size_t end = segment.size();
        if (length >= 8 && length <= segment.size())
            end = length;
        else if (length != 0 && length < 8)
            return std::nullopt;
        flow.sourcePort = Read16(segment, 0);
        flow.destinationPort = Read16(segment, 2);
        return TransportPacket{flow, segment.subspan(8, end - 8)};
    }
    if (protocol == kProtocolTcp) {
        if (segment.size() < 20)
            return std::nullopt;
        const size_t header = static_cast<size_t>(segment[12] >> 4) * 4;
        if (header < 20 || header > segment.size())
            return std::nullopt;
        flow.sourcePort = Read16(segment, 0);
        flow.destinationPort = Read16(segment, 2);
        return TransportPacket{flow, segment.subspan(header)};
    }
    return std::nullopt;
}

std::optional<TransportPacket> FromIpv4(Bytes packet)
{
    if (packet.size() < 20 || (packet[0] >> 4) != 4)
        return std::nullopt;
    const size_t header = static_cast<size_t>(packet[0] & 0x0F) * 4;
    const size_t total = Read16(packet, 2);
    if (header < 20 || total < header || header > packet.size())
        return std::nullopt;
    // A later fragment holds no transport header.
    if ((Read16(packet, 6) & 0x1FFF) != 0)
        return std::nullopt;
    const size_t end = total <= packet.size() ? total : packet.size();
    PacketFlow flow;
    flow.ipVersion = 4;
    std::copy_n(packet.begin() + 12, 4, flow.source.begin());
    std::copy_n(packet.begin() + 16, 4, flow.destination.begin());
    return TransportData(packet[9], packet.subspan(header, end - header), flow);
}

std::optional<TransportPacket> FromIpv6(Bytes packet)
{
    if (packet.size() < 40 || (packet[0] >> 4) != 6)
        return std::nullopt;
    const size_t payloadLength = Read16(packet, 4);
    size_t end = packet.size();
    if (payloadLength != 0 && 40 + payloadLength <= packet.size())
        end = 40 + payloadLength;
    uint8_t next = packet[6];
    size_t at = 40;
    for (;;) {
        if (next == kIpv6HopByHop || next == kIpv6Routing || next == kIpv6DestinationOptions) {
            if (at + 2 > end)
                return std::nullopt;
            const size_t length = (static_cast<size_t>(packet[at + 1]) + 1) * 8;
            next = packet[at];
            at += length;
        } else if (next == kIpv6Fragment) {
            if (at + 8 > end)
                return std::nullopt;
            if ((Read16(packet, at + 2) & 0xFFF8) != 0)
                return std::nullopt;  // a later fragment
            next = packet[at];
            at += 8;
        } else {
            break;
        }
        if (at > end)
            return std::nullopt;
    }
    PacketFlow flow;
    flow.ipVersion = 6;
    std::copy_n(packet.begin() + 8, 16, flow.source.begin());
    std::copy_n(packet.begin() + 24, 16, flow.destination.begin());
    return TransportData(next, packet.subspan(at, end - at), flow);
}

std::optional<TransportPacket> FromNetwork(uint16_t etherType, Bytes packet)
{
    if (etherType == kEtherTypeIpv4)
        return FromIpv4(packet);
    if (etherType == kEtherTypeIpv6)
        return FromIpv6(packet);
    return std::nullopt;
}

// A packet of either IP version, told by its first nibble.
std::optional<TransportPacket> FromRawIp(Bytes packet)
{
    if (packet.empty())
        return std::nullopt;
    return (packet[0] >> 4) == 6 ? FromIpv6(packet) : FromIpv4(packet);
}

}  // namespace

std::optional<TransportPacket> TransportPayload(int linkType, std::span<const uint8_t> frame)
{
    switch (linkType) {
    case kLinkTypeEthernet: {
        if (frame.size() < 14)
            return std::nullopt;
        size_t at = 12;
        uint16_t etherType = Read16(frame, at);
        // At most two VLAN tags (802.1ad and 802.1Q).
        for (int tags = 0; tags < 2 && (etherType == kEtherTypeVlan || etherType == kEtherTypeQinQ); ++tags) {
            at += 4;
            if (at + 2 > frame.size())
                return std::nullopt;
            etherType = Read16(frame, at);
        }
        return FromNetwork(etherType, frame.subspan(at + 2));
    }
    case kLinkTypeLinuxSll:
        if (frame.size() < 16)
            return std::nullopt;
        return FromNetwork(Read16(frame, 14), frame.subspan(16));
    case kLinkTypeLinuxSll2:
        if (frame.size() < 20)
            return std::nullopt;
        return FromNetwork(Read16(frame, 0), frame.subspan(20));
    case kLinkTypeNull:
    case kLinkTypeLoop:
        if (frame.size() < 4)
            return std::nullopt;
        return FromRawIp(frame.subspan(4));
    case kLinkTypeRaw:
    case kLinkTypeRawAlt:
    case kLinkTypeRawIp:
        return FromRawIp(frame);
    default:
        return std::nullopt;
    }
}

}  // namespace platform
