// The scripted test peer against the link's frame codec: over loopback TCP with stream
// frames, and over a socat pseudo-terminal pair with serial frames, acknowledgements and
// a resend after a corrupted frame.
#include "sync/link/SyncFrame.h"

#include "platform/SerialPort.h"
#include "support/DeviceFolder.h"
#include "support/ScriptedPeer.h"
#include "support/SocatPair.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

using namespace synclink;
using testing_support::PeerStep;
using testing_support::ScriptedPeer;

namespace {

// The range constructor takes the length from the vector, so a zero byte among the bytes does not
// shorten the text that is compared.
std::string AsText(const std::vector<unsigned char>& bytes)
{
    return std::string(bytes.begin(), bytes.end());
}

std::vector<unsigned char> Frame(FrameKind kind, const std::string& code, char sequence, const std::string& payload)
{
    return EncodeFrame(kind, code, sequence, reinterpret_cast<const unsigned char*>(payload.data()), payload.size());
}

// A plain loopback client standing in for the device's socket.
class LoopbackClient {
public:
    // A constructor cannot use ASSERT, so the outcome of connect is kept for Connected(). The peer
    // must be listening before this runs, because its port is the argument.
    explicit LoopbackClient(int port)
    {
        m_socket = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(static_cast<uint16_t>(port));
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        m_connected = ::connect(m_socket, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
    }
    ~LoopbackClient() { ::close(m_socket); }
    bool Connected() const { return m_connected; }
    // One send call, with a short write counted as a failure. MSG_NOSIGNAL turns a write to a
    // closed connection into an error result instead of a signal that would end the test program.
    bool Send(const std::vector<unsigned char>& bytes)
    {
        return ::send(m_socket, bytes.data(), bytes.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(bytes.size());
    }
    // Feeds received bytes to the decoder until it stops; false when the line ends first.
    bool Receive(SyncFrameDecoder& decoder)
    {
        // One decoder serves several frames in turn, so it starts afresh here; bytes that already
        // arrived for the next frame wait in m_pending, not in the decoder.
        decoder.Reset();
        for (;;) {
            if (m_pending.empty()) {
                pollfd entry{m_socket, POLLIN, 0};
                // The ten seconds hold for each wait, not for the whole frame; a timeout and a
                // poll error both end in false.
                if (::poll(&entry, 1, 10000) <= 0)
                    return false;
                char chunk[4096];
                const ssize_t got = ::recv(m_socket, chunk, sizeof chunk, 0);
                // Zero is the peer's orderly close and a negative value an error; the check of the
                // cut relies on this way out.
                if (got <= 0)
                    return false;
                m_pending.assign(chunk, static_cast<size_t>(got));
            }
            size_t consumed = 0;
            const auto status = decoder.Feed(reinterpret_cast<const unsigned char*>(m_pending.data()), m_pending.size(), consumed);
            // TCP keeps no frame borders: when "96" and "15" arrive in one chunk, the decoder
            // stops after "96" and the bytes of "15" stay here for the next call.
            m_pending.erase(0, consumed);
            if (status != SyncFrameDecoder::Status::NeedMore)
                return status == SyncFrameDecoder::Status::Complete;
        }
    }

private:
    int m_socket = -1;
    bool m_connected = false;
    std::string m_pending;
};

TEST(ScriptedPeer, AnswersOverLoopbackTcpAndCuts)
{
    ScriptedPeer peer(false);
    ASSERT_TRUE(peer.ListenOnLoopback());
    ASSERT_TRUE(peer.Start({
        PeerStep::Expect("13"),
        PeerStep::Raw("noise"),
        PeerStep::Answer("96"),
        PeerStep::Answer("15", "OK\x02" "1"),
        PeerStep::Cut(),
    }));
    LoopbackClient device(peer.Port());
    ASSERT_TRUE(device.Connected());
    ASSERT_TRUE(device.Send(Frame(FrameKind::Stream, "13", '0', "SELECT NAME FROM ITEMS")));

    SyncFrameDecoder decoder(FrameKind::Stream);
    ASSERT_TRUE(device.Receive(decoder)) << decoder.Error();
    EXPECT_EQ(decoder.Frame().code, "96") << "bytes before the frame are dropped";
    ASSERT_TRUE(device.Receive(decoder)) << decoder.Error();
    EXPECT_EQ(decoder.Frame().code, "15");
    // The literal is split because a hex escape swallows the hex digits after it: written
    // together, \x021 would be the one character 0x21 instead of 0x02 and '1'.
    EXPECT_EQ(AsText(decoder.Frame().payload), "OK\x02" "1");
    EXPECT_FALSE(device.Receive(decoder)) << "the cut ends the line";

    EXPECT_TRUE(peer.Finish(10000)) << ::testing::PrintToString(peer.Failures());
    ASSERT_EQ(peer.Received().size(), 1u);
    EXPECT_EQ(peer.Received()[0].payload, "SELECT NAME FROM ITEMS");
}

TEST(ScriptedPeer, ReportsAFrameThatIsNotTheExpectedOne)
{
    ScriptedPeer peer(false);
    ASSERT_TRUE(peer.ListenOnLoopback());
    ASSERT_TRUE(peer.Start({PeerStep::Expect("19"), PeerStep::Silence()}));
    LoopbackClient device(peer.Port());
    ASSERT_TRUE(device.Send(Frame(FrameKind::Stream, "13", '0', "x")));
    EXPECT_FALSE(peer.Finish(10000));
    ASSERT_EQ(peer.Failures().size(), 1u);
    // Steps are counted from one: the mismatch is at the first entry of the script and reads "step
    // 1".
    EXPECT_EQ(peer.Failures()[0], "step 1: expected code 19, got 13");
}

TEST(ScriptedPeer, SerialFramesAreAcknowledgedAndACorruptedOneIsRefused)
{
    testing_support::SocatPair pair;
    ASSERT_TRUE(pair.Ready()) << pair.Error();
    DeviceFolder folder;
    // The settings map COM1 to the device's end of the pair, so they must be written before the
    // port opens; the peer takes the other end.
    folder.WriteFile("Windows/qclient.ini", "[SerialPorts]\r\nCOM1:=" + pair.First() + "\r\n");
    ScriptedPeer peer(true);
    ASSERT_TRUE(peer.UseTty(pair.Second()));
    ASSERT_TRUE(peer.Start({PeerStep::Expect("19"), PeerStep::Expect("13"), PeerStep::Answer("15", "OK")}));

    platform::SerialPort port;
    ASSERT_TRUE(port.Open(platform::SerialPortDeviceName(1))) << port.ErrorText().ToUtf8();
    port.SetReadTimeout(10000);
    // A serial read may bring fewer bytes than asked for, so this loops. It asks for no more than
    // the missing bytes, which leaves the start of a following frame in the port. A timeout or
    // error returns a short text, and the comparison at the caller fails.
    auto readExactly = [&](size_t count) {
        std::string got;
        char buffer[64];
        while (got.size() < count) {
            const int n = port.Read(buffer, std::min(sizeof buffer, count - got.size()));
            if (n <= 0)
                break;
            got.append(buffer, static_cast<size_t>(n));
        }
        return got;
    };
    // An ASSERT inside a lambda leaves just the lambda: after a failed write the test goes on to
    // its next check.
    auto write = [&](const std::vector<unsigned char>& bytes) {
        ASSERT_EQ(port.Write(bytes.data(), bytes.size()), static_cast<int>(bytes.size()));
    };

    write(Frame(FrameKind::Serial, "19", '0', "DSN"));
    EXPECT_EQ(readExactly(4), AsText(AcknowledgeMessage('0')));

    // A byte changed on the line: refused, then the same frame goes again.
    auto corrupted = Frame(FrameKind::Serial, "13", '1', "SELECT 1");
    // Flipping one bit is sure to change the byte and keeps the frame's length.
    corrupted[9] ^= 0x20;
    write(corrupted);
    EXPECT_EQ(readExactly(3), AsText(NegativeAcknowledgeMessage()));
    // The sequence stays '1', since the refused frame was not taken; the peer's list of received
    // frames ends with two entries, not three.
    write(Frame(FrameKind::Serial, "13", '1', "SELECT 1"));
    EXPECT_EQ(readExactly(4), AsText(AcknowledgeMessage('1')));

    SyncFrameDecoder decoder(FrameKind::Serial);
    std::string bytes;
    // Reading byte by byte stops exactly at the frame's end. A new decoder reports NeedMore, which
    // is what lets the loop start.
    while (decoder.GetStatus() == SyncFrameDecoder::Status::NeedMore) {
        const std::string piece = readExactly(1);
        ASSERT_EQ(piece.size(), 1u);
        size_t consumed = 0;
        decoder.Feed(reinterpret_cast<const unsigned char*>(piece.data()), 1, consumed);
    }
    ASSERT_EQ(decoder.GetStatus(), SyncFrameDecoder::Status::Complete) << decoder.Error();
    EXPECT_EQ(decoder.Frame().code, "15");
    EXPECT_TRUE(decoder.Frame().checksumMatches);
    // The device's side acknowledges too, with the sequence found in the answer and not one of its
    // own count.
    write(AcknowledgeMessage(decoder.Frame().sequence));

    EXPECT_TRUE(peer.Finish(10000)) << ::testing::PrintToString(peer.Failures());
    EXPECT_EQ(peer.NegativeAcknowledgementsSent(), 1);
    ASSERT_EQ(peer.Received().size(), 2u);
    EXPECT_EQ(peer.Received()[1].payload, "SELECT 1");
}

}  // namespace
