// Connects, TLS handshakes and name look-ups against peers that never answer: each ends
// at its bound with a reason that is true, and the waiting thread keeps running the work
// handed to it (its pending-work server) the whole time instead of sitting in the kernel.
#include "platform/Sockets.h"
#include "platform/LastError.h"
#include "platform/Threads.h"
#include "platform/TlsSocket.h"
#include "support/LoopbackListener.h"
#include "support/SilentPeers.h"
#include "support/TimeBounds.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

using testing_support::TimeBound;

std::atomic<int> g_served{0};

void CountServing()
{
    g_served.fetch_add(1);
}

// Runs the test body on a thread that serves pending work, as the page's thread does,
// and counts how often the server ran; the peers' and the test's sockets close at its end.
class ServingThreadTest : public ::testing::Test, protected testing_support::SilentPeers {
protected:
    void SetUp() override
    {
        g_served = 0;
        platform::SetPendingWorkServer(&CountServing);
    }
    void TearDown() override
    {
        platform::SetPendingWorkServer(nullptr);
        CloseAll();
    }

    static sockaddr_in Loopback(int port)
    {
        sockaddr_in target{};
        target.sin_family = AF_INET;
        target.sin_port = htons(static_cast<uint16_t>(port));
        target.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        return target;
    }

    static bool Blocking(int descriptor)
    {
        return (::fcntl(descriptor, F_GETFL) & O_NONBLOCK) == 0;
    }

    // A client connected (platform::ConnectSocket) to a loopback listener that says nothing.
    void ConnectToListener(int& listener, int& client)
    {
        int port = 0;
        ASSERT_TRUE(Listen(4, listener, port));
        const sockaddr_in target = Loopback(port);
        client = Keep(platform::CreateTcpSocket());
        ASSERT_EQ(platform::ConnectSocket(client, reinterpret_cast<const sockaddr*>(&target), sizeof target, 5000), 0);
    }

    // The same, with the server's side of the connection accepted.
    void AcceptedConnection(int& client, int& accepted)
    {
        int listener = -1;
        ASSERT_NO_FATAL_FAILURE(ConnectToListener(listener, client));
        accepted = Keep(::accept4(listener, nullptr, nullptr, SOCK_CLOEXEC));
        ASSERT_GE(accepted, 0);
    }
};

using Clock = std::chrono::steady_clock;

int64_t MsSince(Clock::time_point start)
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count();
}

TEST_F(ServingThreadTest, AConnectToAFullAcceptQueueEndsAtItsBoundAndServesMeanwhile)
{
    const int port = FullServer();
    ASSERT_NE(port, 0);
    const sockaddr_in target = Loopback(port);
    const int client = Keep(platform::CreateTcpSocket());
    ASSERT_NE(client, platform::kInvalidSocket);

    const auto start = Clock::now();
    EXPECT_EQ(platform::ConnectSocket(client, reinterpret_cast<const sockaddr*>(&target), sizeof target, 600), -1);
    EXPECT_EQ(platform::GetLastError(), platform::kWsaETimedOut);
    EXPECT_GE(MsSince(start), 550);
    EXPECT_LT(MsSince(start), TimeBound(30000));
    EXPECT_GT(g_served.load(), 0) << "the connect held the thread without serving";
    EXPECT_TRUE(Blocking(client)) << "the socket's own mode comes back";
}

TEST_F(ServingThreadTest, ABlockingConnectStillConnectsOrTellsTheRefusal)
{
    int listener = -1;
    int client = -1;
    ASSERT_NO_FATAL_FAILURE(ConnectToListener(listener, client));
    EXPECT_TRUE(Blocking(client));

    const sockaddr_in closed = Loopback(testing_support::FreeLoopbackPort());
    const int refused = Keep(platform::CreateTcpSocket());
    EXPECT_EQ(platform::ConnectSocket(refused, reinterpret_cast<const sockaddr*>(&closed), sizeof closed, 5000), -1);
    EXPECT_EQ(platform::GetLastError(), platform::kWsaEConnRefused);
}

// A server that accepts and then does what the row says; the client's handshake ends with
// the reason the row expects, the server having run all the while.
TEST_F(ServingThreadTest, AHandshakeEndsWithAReasonThatIsTrue)
{
    struct Case {
        const char* name;
        bool serverEnds;     // the server ends its sending side at once
        const char* reason;  // in the handshake's reason
        const char* never;   // never in it
    };
    const Case cases[] = {
        {"a server that never answers", false, "timed out", "ended the connection"},
        {"a server that ends the connection", true, "the server ended the connection", "timed out"},
    };
    for (const Case& row : cases) {
        SCOPED_TRACE(row.name);
        g_served = 0;
        int client = -1;
        int accepted = -1;
        ASSERT_NO_FATAL_FAILURE(AcceptedConnection(client, accepted));
        if (row.serverEnds)
            ::shutdown(accepted, SHUT_WR);
        ASSERT_TRUE(platform::SetSocketTimeouts(client, 600));

        platform::TlsSession session;
        CString reason;
        const auto start = Clock::now();
        EXPECT_FALSE(session.Handshake(client, platform::TlsCheck{CString("127.0.0.1"), CString(), true}, reason));
        const std::string text = reason.ToUtf8();
        EXPECT_NE(text.find(row.reason), std::string::npos) << text;
        EXPECT_EQ(text.find(row.never), std::string::npos) << text;
        EXPECT_LT(MsSince(start), TimeBound(30000));
        if (!row.serverEnds) {
            EXPECT_GE(MsSince(start), 550);
            EXPECT_GT(g_served.load(), 0) << "the handshake held the thread without serving";
        }
        EXPECT_TRUE(Blocking(client));
    }
}

TEST_F(ServingThreadTest, AReceiveOnABlockingSocketEndsAtItsTimeOutAndServesMeanwhile)
{
    int client = -1;
    int accepted = -1;
    ASSERT_NO_FATAL_FAILURE(AcceptedConnection(client, accepted));
    ASSERT_TRUE(platform::SetSocketTimeouts(client, 400));

    char byte = 0;
    EXPECT_EQ(platform::ReceiveSocket(client, &byte, 1), -1);
    EXPECT_EQ(platform::GetLastError(), platform::kWsaEWouldBlock);  // as a blocking receive whose time-out passed
    EXPECT_GT(g_served.load(), 0);
    ASSERT_EQ(::send(accepted, "x", 1, 0), 1);
    EXPECT_EQ(platform::ReceiveSocket(client, &byte, 1), 1);
    EXPECT_EQ(byte, 'x');
    ::close(accepted);
    EXPECT_EQ(platform::ReceiveSocket(client, &byte, 1), 0) << "the peer's close";
}

TEST_F(ServingThreadTest, ADottedAddressAndAMissingNameNeedNoResolverWait)
{
    uint32_t address = 0;
    ASSERT_TRUE(platform::LookUpIpv4Host("127.0.0.1", address, 1000));
    EXPECT_EQ(address, htonl(INADDR_LOOPBACK));
    EXPECT_FALSE(platform::LookUpIpv4Host("", address, 1000));
    EXPECT_FALSE(platform::LookUpIpv4Host(std::string("local\0host", 10), address, 1000));
}

// Run only where the host's resolver is a peer that never answers: ctest runs it through
// RunWithSilentResolver.sh (platform_lookup_with_a_silent_resolver).
TEST_F(ServingThreadTest, DISABLED_ALookUpThatIsNeverAnsweredEndsAtItsBound)
{
    if (std::getenv("QCLIENT_SILENT_RESOLVER") == nullptr)
        GTEST_SKIP() << "no silent resolver here (RunWithSilentResolver.sh sets one up)";
    ASSERT_TRUE(SilentResolver()) << std::strerror(errno);

    for (int round = 0; round < 2; ++round) {  // a second look-up while the first worker still waits
        SCOPED_TRACE(round);
        g_served = 0;
        uint32_t address = 0;
        const auto start = Clock::now();
        EXPECT_FALSE(platform::LookUpIpv4Host("device.example", address, 700));
        EXPECT_GE(MsSince(start), 650);
        EXPECT_LT(MsSince(start), TimeBound(20000));
        EXPECT_GT(g_served.load(), 0) << "the look-up held the thread without serving";
    }
}

}  // namespace
