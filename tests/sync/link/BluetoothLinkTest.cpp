// Bluetooth serial-port links: the device address in its two spellings, a link to the
// endpoint the [BluetoothPorts] section maps the address to (a loopback port or the far
// end of a socat pair), an unmapped address and a peer that falls silent.
#include "sync/link/LinkChannel.h"

#include "platform/BluetoothSockets.h"
#include "support/DeviceFolder.h"
#include "support/ScriptedPeer.h"
#include "support/SocatPair.h"

#include <gtest/gtest.h>

using namespace synclink;
using testing_support::PeerStep;
using testing_support::ScriptedPeer;

namespace {

// Drives a LinkChannel of the Bluetooth kind against a scripted peer on the same machine. A test
// writes qclient.ini with a [BluetoothPorts] entry, starts the peer's script, then opens the link,
// sends a frame and receives one. The settings must be on disk before Open(), because the address
// is resolved through them, and a loopback peer must already listen, because its port goes into
// the entry. Calls on the link return 1 on success and 0 on failure, with the reason in
// LastError().
std::vector<unsigned char> Bytes(const std::string& text)
{
    return std::vector<unsigned char>(text.begin(), text.end());
}

std::string Text(const std::vector<unsigned char>& bytes)
{
    return std::string(bytes.begin(), bytes.end());
}

// The one-second time-out keeps the silent-peer test short, and it also limits how long the
// scripted peers may take to answer.
LinkParameters BluetoothParameters(const std::string& address)
{
    LinkParameters parameters;
    parameters.kind = static_cast<int>(LinkKind::Bluetooth);
    parameters.server = address;
    parameters.timeoutSeconds = 1;
    return parameters;
}

// Fewer than twelve digits are still accepted and read as a smaller number, without padding:
// 00:80:37:12:34 gives 0x80371234. Nine pairs make 18 digits, more than 64 bits can hold, and give
// 0, the same result as an empty text.
TEST(BluetoothAddress, ColonsAreDroppedAndTheDigitsReadAsOneNumber)
{
    const struct {
        const char* text;
        uint64_t address;
    } cases[] = {
        {"00:80:37:12:34:AB", 0x0080371234ABULL},
        {"0080371234AB", 0x0080371234ABULL},
        {"0080371234ab", 0x0080371234ABULL},
        {"00:80:37:12:34", 0x0080371234ULL},
        {"00:11:22:33:44:55:66:77:88", 0},  // more than 16 digits read as nothing
        {"", 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(BluetoothDeviceAddress(c.text), c.address);
    }
    // Formatting puts back the leading zeros that the number itself doesn't keep, and writes
    // upper-case digits, so a lower-case spelling doesn't survive the round trip.
    EXPECT_EQ(platform::BluetoothAddressText(0x0080371234ABULL, false), "0080371234AB");
    EXPECT_EQ(platform::BluetoothAddressText(0x0080371234ABULL, true), "00:80:37:12:34:AB");
}

// The two cases cross the spellings: a bare key with a colon address, then a colon key with a bare
// lower-case one. The match must therefore be made on the address and not on the text.
TEST(BluetoothLink, ReachesTheLoopbackPortTheAddressIsMappedTo)
{
    // Either spelling of the key maps, and either spelling of the server text finds it.
    const struct {
        const char* key;
        const char* server;
    } cases[] = {
        {"0080371234AB", "00:80:37:12:34:AB"},
        {"00:80:37:12:34:AB", "0080371234ab"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.key);
        ScriptedPeer peer(false);
        ASSERT_TRUE(peer.ListenOnLoopback());
        DeviceFolder folder;
        folder.WriteFile("Windows/qclient.ini", std::string("[Bluetooth]\r\nStack=StandIn\r\n[BluetoothPorts]\r\n") + c.key + "=127.0.0.1:" +
                                                    std::to_string(peer.Port()) + "\r\n");
        // The peer answers 96 before 14, yet the test calls ReceiveFrame() once and expects 14, so
        // the channel has to pass over the 96 frame by itself.
        ASSERT_TRUE(peer.Start({PeerStep::Expect("13"), PeerStep::Answer("96"), PeerStep::Answer("14", "row")}));
        LinkChannel link(BluetoothParameters(c.server));
        ASSERT_EQ(link.Open(), 1) << link.LastError();
        ASSERT_EQ(link.SendFrame("13", Bytes("SELECT 1")), 1) << link.LastError();
        ASSERT_EQ(link.ReceiveFrame(), 1) << link.LastError();
        EXPECT_EQ(link.Frame().code, "14");
        EXPECT_EQ(Text(link.Frame().payload), "row");
        EXPECT_TRUE(peer.Finish(5000));
        // One received frame means that the link sent nothing beyond the request, not even in
        // reply to the 96.
        ASSERT_EQ(peer.Received().size(), 1u);
        EXPECT_EQ(peer.Received()[0].payload, "SELECT 1");
    }
}

// Here the entry's value is a terminal path instead of host and port. The link opens one end of
// the pair and the peer holds the other, so bytes written to either come out at its opposite.
TEST(BluetoothLink, ReachesThePseudoTerminalTheAddressIsMappedTo)
{
    testing_support::SocatPair pair;
    ASSERT_TRUE(pair.Ready()) << pair.Error();
    DeviceFolder folder;
    folder.WriteFile("Windows/qclient.ini", "[Bluetooth]\r\nStack=StandIn\r\n[BluetoothPorts]\r\n00:80:37:12:34:AB=" + pair.First() + "\r\n");
    // Stream frames: a Bluetooth link carries them bare, whatever stands in for it.
    ScriptedPeer peer(false);
    ASSERT_TRUE(peer.UseTty(pair.Second()));
    // 12000 bytes are more than a pseudo-terminal hands over in one read, so ReceiveFrame() must
    // gather the pieces until the frame is whole.
    ASSERT_TRUE(peer.Start({PeerStep::Expect("13"), PeerStep::Answer("14", std::string(12000, 'b'))}));
    LinkChannel link(BluetoothParameters("0080371234AB"));
    ASSERT_EQ(link.Open(), 1) << link.LastError();
    ASSERT_EQ(link.SendFrame("13", Bytes("x")), 1) << link.LastError();
    ASSERT_EQ(link.ReceiveFrame(), 1) << link.LastError();
    EXPECT_EQ(Text(link.Frame().payload), std::string(12000, 'b'));
    EXPECT_TRUE(peer.Finish(5000));
    link.Disconnect();
    EXPECT_FALSE(link.IsOpen());
}

// The section does hold an entry, but for another address, so the failure shows that the lookup
// doesn't settle for whatever is mapped. After the failed Open() the channel stays closed and
// SendFrame() returns 0.
TEST(BluetoothLink, AnUnmappedAddressFailsTheConnectWithTheSocketError)
{
    DeviceFolder folder;
    folder.WriteFile("Windows/qclient.ini", "[Bluetooth]\r\nStack=StandIn\r\n[BluetoothPorts]\r\n001122334455=127.0.0.1:1\r\n");
    LinkChannel link(BluetoothParameters("00:80:37:12:34:AB"));
    EXPECT_EQ(link.Open(), 0);
    EXPECT_EQ(link.LastError(), "Error connecting the socket: 10060!");
    EXPECT_FALSE(link.IsOpen());
    EXPECT_EQ(link.SendFrame("13", {}), 0);
}

TEST(BluetoothLink, ASilentPeerEndsTheReceiveWithinTheTimeOut)
{
    // The device's Bluetooth socket would wait for ever; the link bounds it like TCP.
    ScriptedPeer peer(false);
    ASSERT_TRUE(peer.ListenOnLoopback());
    DeviceFolder folder;
    folder.WriteFile("Windows/qclient.ini", "[Bluetooth]\r\nStack=StandIn\r\n[BluetoothPorts]\r\n0080371234AB=127.0.0.1:" + std::to_string(peer.Port()) + "\r\n");
    // The script takes the request before it falls silent, so opening and sending succeed and the
    // time-out can come only from the wait for an answer.
    ASSERT_TRUE(peer.Start({PeerStep::Expect("13"), PeerStep::Silence()}));
    LinkChannel link(BluetoothParameters("0080371234AB"));
    ASSERT_EQ(link.Open(), 1) << link.LastError();
    ASSERT_EQ(link.SendFrame("13", {}), 1);
    EXPECT_EQ(link.ReceiveFrame(), 0);
    EXPECT_EQ(link.LastError(), "No answer from the server!");
    EXPECT_TRUE(peer.Finish(5000));
}

}  // namespace
