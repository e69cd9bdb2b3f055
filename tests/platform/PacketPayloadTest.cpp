// The packet log's reading of captured frames, layer by layer to the transport payload,
// and its search for the tags over a stream of payloads. The frames are written here
// byte by byte from the protocols' own layouts.
#include "platform/PacketPayload.h"
#include "platform/PacketTagFinder.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<uint8_t>;

Bytes Text(const std::string& text)
{
    return Bytes(text.begin(), text.end());
}

Bytes operator+(Bytes first, const Bytes& second)
{
    first.insert(first.end(), second.begin(), second.end());
    return first;
}

Bytes Be16(unsigned value)
{
    return {static_cast<uint8_t>(value >> 8), static_cast<uint8_t>(value)};
}

Bytes Udp(const Bytes& data)
{
    return Be16(40000) + Be16(9) + Be16(8 + static_cast<unsigned>(data.size())) + Be16(0) + data;
}

// A TCP segment whose header carries `optionWords` words of options.
Bytes Tcp(const Bytes& data, unsigned optionWords = 0)
{
    Bytes header = Be16(40000) + Be16(80) + Bytes{0, 0, 0, 1, 0, 0, 0, 0} +
                   Bytes{static_cast<uint8_t>((5 + optionWords) << 4), 0x18} + Be16(512) + Be16(0) + Be16(0);
    header.resize(header.size() + optionWords * 4, 1);
    return header + data;
}

// An IPv4 packet; `totalLength` 0 takes the real length.
Bytes Ipv4(uint8_t protocol, const Bytes& body, unsigned fragmentOffset = 0, unsigned totalLength = 0)
{
    const unsigned total = totalLength != 0 ? totalLength : 20 + static_cast<unsigned>(body.size());
    return Bytes{0x45, 0} + Be16(total) + Be16(7) + Be16(fragmentOffset) + Bytes{64, protocol} + Be16(0) +
           Bytes{127, 0, 0, 1, 127, 0, 0, 1} + body;
}

Bytes Ipv6(uint8_t next, const Bytes& body)
{
    Bytes header = Bytes{0x60, 0, 0, 0} + Be16(static_cast<unsigned>(body.size())) + Bytes{next, 64};
    header.resize(header.size() + 32, 0);
    return header + body;
}

Bytes Ethernet(unsigned type, const Bytes& body)
{
    return Bytes(12, 0x02) + Be16(type) + body;
}

std::optional<std::string> Payload(int linkType, const Bytes& frame)
{
    const auto payload = platform::TransportPayload(linkType, frame);
    if (!payload)
        return std::nullopt;
    return std::string(payload->begin(), payload->end());
}

TEST(PacketPayload, EachLinkAndNetworkLayerLeadsToTheTransportData)
{
    const Bytes hello = Text("hello");
    // Hop-by-hop options (8 bytes) before a UDP datagram; a first fragment (offset 0).
    const Bytes hopByHop = Bytes{17, 0, 1, 4, 0, 0, 0, 0};
    const Bytes firstFragment = Bytes{17, 0, 0, 1, 0, 0, 0, 9};
    const Bytes laterFragment = Bytes{17, 0, 0, 0x10, 0, 0, 0, 9};
    struct Case {
        const char* name;
        int linkType;
        Bytes frame;
        std::optional<std::string> payload;
    };
    const Case cases[] = {
        {"ethernet udp", 1, Ethernet(0x0800, Ipv4(17, Udp(hello))), "hello"},
        {"ethernet padded to its minimum", 1, Ethernet(0x0800, Ipv4(17, Udp(hello))) + Bytes(20, 0), "hello"},
        {"vlan tcp with options", 1, Bytes(12, 0x02) + Be16(0x8100) + Be16(5) + Be16(0x0800) + Ipv4(6, Tcp(hello, 3)),
         "hello"},
        {"linux cooked ipv6 past hop-by-hop", 113, Bytes(14, 0) + Be16(0x86DD) + Ipv6(0, hopByHop + Udp(hello)),
         "hello"},
        {"linux cooked v2", 276, Be16(0x0800) + Bytes(18, 0) + Ipv4(17, Udp(hello)), "hello"},
        {"bsd loopback", 0, Bytes{2, 0, 0, 0} + Ipv4(17, Udp(hello)), "hello"},
        {"raw ipv6 first fragment", 101, Ipv6(44, firstFragment + Udp(hello)), "hello"},
        {"raw ipv6 later fragment", 101, Ipv6(44, laterFragment + hello), std::nullopt},
        {"ipv4 later fragment", 1, Ethernet(0x0800, Ipv4(17, hello, 185)), std::nullopt},
        {"icmp", 1, Ethernet(0x0800, Ipv4(1, hello)), std::nullopt},
        {"arp", 1, Ethernet(0x0806, Bytes(28, 0)), std::nullopt},
        {"capture cut inside the data", 1, Ethernet(0x0800, Ipv4(17, Udp(hello), 0, 200)), "hello"},
        {"udp header cut", 1, Ethernet(0x0800, Ipv4(17, Bytes{1, 2, 3})), std::nullopt},
        {"tcp segment without data", 1, Ethernet(0x0800, Ipv4(6, Tcp({}))), ""},
        {"ipv4 header length beyond the frame", 1, Ethernet(0x0800, Bytes{0x4F, 0, 0, 60}), std::nullopt},
        {"unknown link type", 147, Ipv4(17, Udp(hello)), std::nullopt},
        {"empty frame", 1, Bytes{}, std::nullopt},
    };
    for (const Case& item : cases)
        EXPECT_EQ(Payload(item.linkType, item.frame), item.payload) << item.name;
    // A TCP header that claims more than the segment holds is refused.
    Bytes lying = Tcp(hello);
    lying[12] = 0xF0;
    EXPECT_EQ(Payload(1, Ethernet(0x0800, Ipv4(6, lying))), std::nullopt);
}

std::vector<std::u16string> Finds(platform::PacketTagFinder& finder, const std::vector<std::string>& payloads)
{
    std::vector<std::u16string> all;
    for (const std::string& payload : payloads) {
        for (const std::vector<uint16_t>& find : finder.Feed(Text(payload)))
            all.emplace_back(find.begin(), find.end());
    }
    return all;
}

TEST(PacketTagFinder, FindsSpanPayloadsKeepUnitBoundariesAndHaveALimit)
{
    platform::PacketTagFinder bytes(Text("<S>"), Text("<E>"), 1);
    EXPECT_EQ(Finds(bytes, {"xx<S>abc<E>yy<S>d<E>", "<S>sp", "li", "t<", "E>", "<S><E>"}),
              (std::vector<std::u16string>{u"abc", u"d", u"split", u""}));
    // A start tag cut between two payloads is still a start tag.
    EXPECT_EQ(Finds(bytes, {"..<", "S>x<E>"}), std::vector<std::u16string>{u"x"});

    // Two-byte units: the end tag counts only on a unit boundary.
    platform::PacketTagFinder wide(Bytes{'S', 0}, Bytes{'E', 0}, 2);
    const std::string stream = std::string("S\0", 2) + std::string("A\x45\0\x42", 4) + std::string("E\0", 2);
    EXPECT_EQ(Finds(wide, {stream}), std::vector<std::u16string>{u"\u4541\u4200"});

    // A find that never ends is dropped at the limit; the next one is found.
    platform::PacketTagFinder limited(Text("<S>"), Text("<E>"), 1);
    const std::string endless = "<S>" + std::string(platform::PacketTagFinder::kLongestFind + 10, 'x');
    EXPECT_EQ(Finds(limited, {endless, "<E>", "<S>ok<E>"}), std::vector<std::u16string>{u"ok"});

    // Without a tag nothing is found.
    platform::PacketTagFinder none(Bytes{}, Text("<E>"), 1);
    EXPECT_TRUE(Finds(none, {"<S>x<E>"}).empty());
}

}  // namespace
