// The client socket as the FTP session uses it: blocking connects in clear and with TLS
// from the first byte, resolution and connect failures with their texts, block receives
// with and without partial reads, the deferred handshake, and sends that meet the send
// time-out.
#include "MailTestSupport.h"

#include "internet/ClientSocket.h"
#include "support/LoopbackListener.h"
#include "support/MailPeer.h"

#include <fcntl.h>
#include <unistd.h>

namespace mail_test {
namespace {

using internet::ClientSocket;
using testing_support::MailPeer;
using testing_support::TestCertificates;
using Step = MailPeer::Step;

class ClientSocketTest : public ::testing::Test {
protected:
    void SetUp() override { WriteDeviceSettings(TrustTestCa()); }

    DeviceFolder folder;
    TestCertificates certificates{folder.Path()};
};

TEST_F(ClientSocketTest, BlockReceivesWithAndWithoutPartialReads)
{
    MailPeer peer(MailPeer::Protocol::Smtp);
    peer.SetScript({Step::Send("220 ready\r\n"), Step::Expect(), Step::Send("abc"), Step::Pause(100), Step::Send("defgh"),
                    Step::Close()});
    ASSERT_TRUE(peer.Start());
    ClientSocket socket;
    ASSERT_TRUE(socket.Connect(u"127.0.0.1", peer.Port(), false, false)) << socket.GetLastError().ToUtf8();
    char buffer[64] = {};
    int count = 0;
    ASSERT_TRUE(socket.ReceiveBlock(buffer, 11, &count, false));
    EXPECT_EQ(std::string(buffer, 11), "220 ready\r\n");
    ASSERT_TRUE(socket.SendAll("HELLO\r\n", 7));
    ASSERT_TRUE(socket.ReceiveBlock(buffer, 8, &count, true));
    EXPECT_EQ(std::string(buffer, static_cast<size_t>(count)).substr(0, 3), "abc");
    // The peer closes before 20 more bytes: a failure, as something had arrived.
    EXPECT_FALSE(socket.ReceiveBlock(buffer, 20, &count, false) && count == 20);
    EXPECT_TRUE(socket.Close(1));
    EXPECT_FALSE(socket.IsOpen());
}

TEST_F(ClientSocketTest, ImplicitTlsAndTheDeferredHandshake)
{
    MailPeer peer(MailPeer::Protocol::Smtp);
    peer.SetIdentity(certificates.Identity(TestCertificates::Kind::Valid));
    peer.SetImplicitTls(true);
    peer.SetScript({Step::Send("220 secure\r\n"), Step::Expect(), Step::Send("250 ok\r\n"), Step::Silence()});
    ASSERT_TRUE(peer.Start());
    ClientSocket socket;
    ASSERT_TRUE(socket.Connect(u"localhost", peer.Port(), true, false)) << socket.GetLastError().ToUtf8();
    EXPECT_TRUE(socket.IsSecure());
    char buffer[16] = {};
    int count = 0;
    ASSERT_TRUE(socket.ReceiveBlock(buffer, 12, &count, false));
    EXPECT_EQ(std::string(buffer, 12), "220 secure\r\n");
    ASSERT_TRUE(socket.SendAll("NOOP\r\n", 6));
    ASSERT_TRUE(socket.ReceiveBlock(buffer, 8, &count, false));
    EXPECT_EQ(std::string(buffer, 8), "250 ok\r\n");
    socket.Close();
    const std::vector<MailPeer::Received> lines = peer.Lines();
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_TRUE(lines[0].overTls);
}

TEST_F(ClientSocketTest, FailuresLeaveTheirTexts)
{
    ClientSocket socket;
    EXPECT_FALSE(socket.Connect(u"no-such-host.invalid", 21, false, false));
    EXPECT_EQ(socket.GetLastError(), u"Error resolving no-such-host.invalid!");
    EXPECT_FALSE(socket.IsOpen());
    MailPeer peer(MailPeer::Protocol::Smtp);
    ASSERT_TRUE(peer.Start());
    const int port = peer.Port();
    peer.Stop();
    EXPECT_FALSE(socket.Connect(u"127.0.0.1", port, false, false));
    EXPECT_EQ(socket.GetLastError(), u"Error connecting socket!\r\nThe attempt to connect was forcefully rejected!");
    EXPECT_FALSE(socket.IsOpen());
    // A failed receive sets no text of its own: the last failure's text stays.
    char byte = 0;
    EXPECT_EQ(socket.Receive(&byte, 1), -1);
    EXPECT_EQ(socket.GetLastError(), u"Error connecting socket!\r\nThe attempt to connect was forcefully rejected!");
}

// A plain send to a peer that takes no more bytes ends at the send time-out with the
// time-out's code, as a TLS send does (it was tried again for ever). The peer is a
// connection that nobody accepts, so nothing is ever read from it.
TEST_F(ClientSocketTest, ASendThatMeetsTheTimeOutEnds)
{
    int listener = -1;
    int port = 0;
    ASSERT_TRUE(testing_support::ListenOnLoopback(1, listener, port));
    ClientSocket socket;
    ASSERT_TRUE(socket.Connect(u"127.0.0.1", port, false, false)) << socket.GetLastError().ToUtf8();
    socket.SetIoTimeout(300);
    const std::string block(1 << 20, 'x');
    bool sent = true;
    for (int round = 0; round < 512 && sent; ++round)
        sent = socket.SendAll(block.data(), static_cast<int>(block.size()));
    EXPECT_FALSE(sent) << "the peer's buffers never filled";
    EXPECT_EQ(socket.GetLastError(), u"Error writing to the socket!\r\nSocket error code: 10060");
    socket.Close();
    ::close(listener);
}

}  // namespace
}  // namespace mail_test

namespace mail_test {
namespace {

// What a client drops before a command (a late reply) is bounded: a peer that never stops
// sending (a device that always has bytes stands in for it) gives at most the bound.
TEST(ClientSocketDropTest, DroppingWhatArrivedEndsAtItsBound)
{
    internet::ClientSocket socket;
    socket.Adopt(::open("/dev/zero", O_RDWR | O_CLOEXEC));
    ASSERT_TRUE(socket.IsOpen());
    EXPECT_EQ(socket.DropArrived(), internet::ClientSocket::kMostDroppedBytes);
    EXPECT_EQ(socket.DropArrived(5000), 5000u);
}

}  // namespace
}  // namespace mail_test
