// The packet log's reading of captured frames, layer by layer to the transport payload
// and its flow, and its search for the tags over the stream of payloads of each flow. The frames are written here
// byte by byte from the protocols' own layouts.
#include "platform/PacketPayload.h"
#include "platform/PacketTagFinder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <random>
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

Bytes Udp(const Bytes& data, unsigned sourcePort = 40000)
{
    return Be16(sourcePort) + Be16(9) + Be16(8 + static_cast<unsigned>(data.size())) + Be16(0) + data;
}

// A TCP segment whose header carries `optionWords` words of options.
Bytes Tcp(const Bytes& data, unsigned optionWords = 0)
{
    Bytes header = Be16(40000) + Be16(80) + Bytes{0, 0, 0, 1, 0, 0, 0, 0} +
                   Bytes{static_cast<uint8_t>((5 + optionWords) << 4), 0x18} + Be16(512) + Be16(0) + Be16(0);
    header.resize(header.size() + optionWords * 4, 1);
    return header + data;
}

// An IPv4 packet from 127.0.0.1 to 127.0.0.2; `totalLength` 0 takes the real length.
Bytes Ipv4(uint8_t protocol, const Bytes& body, unsigned fragmentOffset = 0, unsigned totalLength = 0)
{
    const unsigned total = totalLength != 0 ? totalLength : 20 + static_cast<unsigned>(body.size());
    return Bytes{0x45, 0} + Be16(total) + Be16(7) + Be16(fragmentOffset) + Bytes{64, protocol} + Be16(0) +
           Bytes{127, 0, 0, 1, 127, 0, 0, 2} + body;
}

// An IPv6 packet from ::1 to fe80::2.
Bytes Ipv6(uint8_t next, const Bytes& body)
{
    Bytes source(16, 0);
    source[15] = 1;
    Bytes destination(16, 0);
    destination[0] = 0xFE;
    destination[1] = 0x80;
    destination[15] = 2;
    return Bytes{0x60, 0, 0, 0} + Be16(static_cast<unsigned>(body.size())) + Bytes{next, 64} + source + destination +
           body;
}

Bytes Ethernet(unsigned type, const Bytes& body)
{
    return Bytes(12, 0x02) + Be16(type) + body;
}

std::optional<std::string> Payload(int linkType, const Bytes& frame)
{
    const auto packet = platform::TransportPayload(linkType, frame);
    if (!packet)
        return std::nullopt;
    return std::string(packet->payload.begin(), packet->payload.end());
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

TEST(PacketPayload, TheFlowNamesTheProtocolAddressesAndPortsInTheDirectionOfTravel)
{
    platform::PacketFlow udp4;
    udp4.protocol = 17;
    udp4.ipVersion = 4;
    udp4.source = {127, 0, 0, 1};
    udp4.destination = {127, 0, 0, 2};
    udp4.sourcePort = 40001;
    udp4.destinationPort = 9;
    platform::PacketFlow tcp6;
    tcp6.protocol = 6;
    tcp6.ipVersion = 6;
    tcp6.source[15] = 1;
    tcp6.destination[0] = 0xFE;
    tcp6.destination[1] = 0x80;
    tcp6.destination[15] = 2;
    tcp6.sourcePort = 40000;
    tcp6.destinationPort = 80;
    struct Case {
        const char* name;
        int linkType;
        Bytes frame;
        platform::PacketFlow flow;
    };
    const Case cases[] = {
        {"udp over ipv4", 1, Ethernet(0x0800, Ipv4(17, Udp(Text("x"), 40001))), udp4},
        {"tcp over ipv6 past hop-by-hop", 113,
         Bytes(14, 0) + Be16(0x86DD) + Ipv6(0, Bytes{6, 0, 1, 4, 0, 0, 0, 0} + Tcp(Text("x"))), tcp6},
    };
    for (const Case& item : cases) {
        const auto packet = platform::TransportPayload(item.linkType, item.frame);
        ASSERT_TRUE(packet.has_value()) << item.name;
        EXPECT_TRUE(packet->flow == item.flow) << item.name;
    }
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

// The search as the tags are defined, a byte at a time: the stream's bytes pass a window
// the start tag's length; after a start tag the bytes are collected until they end with
// the end tag on a unit boundary, or pass the limit.
class ByteByByteFinder {
public:
    ByteByByteFinder(Bytes start, Bytes end, size_t unit) : m_start(std::move(start)), m_end(std::move(end)), m_unit(unit)
    {
    }
    std::vector<std::u16string> Feed(const std::string& payload)
    {
        std::vector<std::u16string> finds;
        for (const char character : payload) {
            const auto byte = static_cast<uint8_t>(character);
            if (!m_collecting) {
                m_window.push_back(byte);
                if (m_window.size() > m_start.size())
                    m_window.erase(m_window.begin());
                if (m_window == m_start) {
                    m_collecting = true;
                    m_window.clear();
                    m_collected.clear();
                }
                continue;
            }
            m_collected.push_back(byte);
            const size_t size = m_collected.size();
            if (size % m_unit == 0 && size >= m_end.size() && (size - m_end.size()) % m_unit == 0 &&
                std::equal(m_end.begin(), m_end.end(), m_collected.end() - static_cast<std::ptrdiff_t>(m_end.size()))) {
                std::u16string find;
                for (size_t at = 0; at + m_end.size() < size; at += m_unit)
                    find.push_back(m_unit == 2 ? static_cast<char16_t>(m_collected[at] | m_collected[at + 1] << 8)
                                               : m_collected[at]);
                finds.push_back(find);
                m_collecting = false;
            } else if (size > platform::PacketTagFinder::kLongestFind * m_unit + m_end.size()) {
                m_collecting = false;
            }
        }
        return finds;
    }

private:
    Bytes m_start, m_end;
    size_t m_unit;
    bool m_collecting = false;
    Bytes m_window, m_collected;
};

TEST(PacketTagFinder, WholePayloadSearchFindsWhatTheByteByByteSearchFinds)
{
    // Streams of tag pieces, look-alikes and fill, cut into payloads at random places,
    // in both unit sizes; and finds just at, under and over the limit.
    std::mt19937 random(20261217);
    const std::vector<std::string> pieces = {"<S>", "<E>", "<", "<S", "S>", "E>", "<<S>", "x", "yz", std::string("\0", 1),
                                             std::string("<\0S\0", 4), std::string(">\0", 2), "<E><S>"};
    for (const size_t unit : {size_t{1}, size_t{2}}) {
        const Bytes start = unit == 1 ? Text("<S>") : Bytes{'<', 0, 'S', 0};
        const Bytes end = unit == 1 ? Text("<E>") : Bytes{'>', 0};
        for (int round = 0; round < 400; ++round) {
            std::string stream;
            for (int count = std::uniform_int_distribution<int>(0, 40)(random); count > 0; --count)
                stream += pieces[std::uniform_int_distribution<size_t>(0, pieces.size() - 1)(random)];
            std::vector<std::string> payloads;
            for (size_t at = 0; at < stream.size();) {
                const size_t length = std::uniform_int_distribution<size_t>(1, 9)(random);
                payloads.push_back(stream.substr(at, length));
                at += length;
            }
            platform::PacketTagFinder finder(start, end, unit);
            ByteByByteFinder reference(start, end, unit);
            std::vector<std::u16string> expected;
            for (const std::string& payload : payloads) {
                const auto more = reference.Feed(payload);
                expected.insert(expected.end(), more.begin(), more.end());
            }
            ASSERT_EQ(Finds(finder, payloads), expected) << "unit " << unit << ", stream " << stream;
        }
    }
    for (const size_t extra : {size_t{0}, size_t{1}, size_t{2}}) {
        const std::string stream =
            "<S>" + std::string(platform::PacketTagFinder::kLongestFind + extra, 'x') + "<E><S>after<E>";
        for (const size_t cut : {size_t{1}, size_t{3}, size_t{4000}, stream.size()}) {
            std::vector<std::string> payloads;
            for (size_t at = 0; at < stream.size(); at += cut)
                payloads.push_back(stream.substr(at, cut));
            platform::PacketTagFinder finder(Text("<S>"), Text("<E>"), 1);
            ByteByByteFinder reference(Text("<S>"), Text("<E>"), 1);
            std::vector<std::u16string> expected;
            for (const std::string& payload : payloads) {
                const auto more = reference.Feed(payload);
                expected.insert(expected.end(), more.begin(), more.end());
            }
            EXPECT_EQ(Finds(finder, payloads), expected) << "extra " << extra << ", cut " << cut;
        }
    }
}

platform::PacketFlow UdpFlow(uint16_t sourcePort)
{
    platform::PacketFlow flow;
    flow.protocol = 17;
    flow.ipVersion = 4;
    flow.source = {127, 0, 0, 1};
    flow.destination = {127, 0, 0, 1};
    flow.sourcePort = sourcePort;
    flow.destinationPort = 9;
    return flow;
}

using FlowPayloads = std::vector<std::pair<platform::PacketFlow, std::string>>;

std::vector<std::u16string> Finds(platform::PacketFlowFinder& finder, const FlowPayloads& payloads)
{
    std::vector<std::u16string> all;
    for (const auto& [flow, payload] : payloads) {
        for (const std::vector<uint16_t>& find : finder.Feed(flow, Text(payload)))
            all.emplace_back(find.begin(), find.end());
    }
    return all;
}

TEST(PacketFlowFinder, EachFlowIsAStreamOfItsOwnAndTheFlowUnseenLongestMakesRoom)
{
    const platform::PacketFlow first = UdpFlow(40000);
    const platform::PacketFlow second = UdpFlow(40001);
    platform::PacketFlow tcp = first;
    tcp.protocol = 6;
    platform::PacketFlow back = first;
    std::swap(back.sourcePort, back.destinationPort);
    platform::PacketFlow otherHost = first;
    otherHost.destination[3] = 2;

    platform::PacketFlowFinder finder(Text("<S>"), Text("<E>"), 1);
    // Packets of other flows between the parts of a find neither end it nor join it,
    // whatever they carry: another port, protocol, direction or address.
    EXPECT_EQ(Finds(finder, {{first, "<S>sp"},
                             {second, "x<E>"},
                             {tcp, "y<E>"},
                             {back, "z<E>"},
                             {otherHost, "<S>w"},
                             {first, "lit<E>"},
                             {otherHost, "<E>"}}),
              (std::vector<std::u16string>{u"split", u"w"}));
    // A tag cut between two packets of a flow, with another flow's packet between.
    EXPECT_EQ(Finds(finder, {{second, "<S>o"}, {first, "<"}, {second, "k<"}, {first, "S>a<E>"}, {second, "E>"}}),
              (std::vector<std::u16string>{u"a", u"ok"}));

    // A full table: each new flow takes the place of the one unseen longest, whose
    // started find is dropped; a flow seen again keeps its place.
    platform::PacketFlowFinder limited(Text("<S>"), Text("<E>"), 1);
    FlowPayloads opened;
    for (uint16_t port = 0; port < platform::PacketFlowFinder::kMostFlows; ++port)
        opened.push_back({UdpFlow(port), "<S>" + std::to_string(port)});
    EXPECT_TRUE(Finds(limited, opened).empty());
    EXPECT_EQ(limited.FlowCount(), platform::PacketFlowFinder::kMostFlows);
    EXPECT_EQ(Finds(limited, {{UdpFlow(0), "+"}, {UdpFlow(50000), "<S>new"}, {UdpFlow(1), "<E>"},
                              {UdpFlow(0), "<E>"}, {UdpFlow(3), "<E>"}, {UdpFlow(50000), "<E>"}}),
              (std::vector<std::u16string>{u"0+", u"3", u"new"}));
    EXPECT_EQ(limited.FlowCount(), platform::PacketFlowFinder::kMostFlows);
}

}  // namespace
