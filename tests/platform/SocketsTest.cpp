// Connects, TLS handshakes and name look-ups against peers that never answer: each ends
// at its bound with a reason that is true, and the waiting thread keeps running the work
// handed to it (its pending-work server) the whole time instead of sitting in the kernel.
#include "platform/Sockets.h"
#include "platform/LastError.h"
#include "platform/Threads.h"
#include "platform/TlsSocket.h"
#include "support/LoopbackListener.h"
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
#include <vector>

namespace {

using testing_support::ListenOnLoopback;
using testing_support::TimeBound;

std::atomic<int> g_served{0};

void CountServing()
{
    g_served.fetch_add(1);
}

// Runs the test body on a thread that serves pending work, as the page's thread does,
// and counts how often the server ran.
class ServingThreadTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        g_served = 0;
        platform::SetPendingWorkServer(&CountServing);
    }
    void TearDown() override
    {
        platform::SetPendingWorkServer(nullptr);
        for (const int descriptor : m_descriptors)
            ::close(descriptor);
    }

    int Keep(int descriptor)
    {
        m_descriptors.push_back(descriptor);
        return descriptor;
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

    // A listener whose accept queue is full and never taken: a further connect's SYN is
    // dropped, so that connect stays pending. False when the queue would not fill.
    bool FullAcceptQueue(int& port)
    {
        int listener = -1;
        const bool listening = ListenOnLoopback(0, listener, port);
        Keep(listener);
        if (!listening)
            return false;
        const sockaddr_in target = Loopback(port);
        for (int attempt = 0; attempt < 64; ++attempt) {
            const int filler = Keep(::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0));
            if (::connect(filler, reinterpret_cast<const sockaddr*>(&target), sizeof target) != 0 && errno == EINPROGRESS)
                return true;  // this one's SYN went unanswered: the queue is full
        }
        return false;
    }

private:
    std::vector<int> m_descriptors;
};

using Clock = std::chrono::steady_clock;

int64_t MsSince(Clock::time_point start)
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count();
}

TEST_F(ServingThreadTest, AConnectToAFullAcceptQueueEndsAtItsBoundAndServesMeanwhile)
{
    int port = 0;
    ASSERT_TRUE(FullAcceptQueue(port));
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
    int port = 0;
    ASSERT_TRUE(ListenOnLoopback(4, listener, port));
    Keep(listener);
    const sockaddr_in open = Loopback(port);
    const int client = Keep(platform::CreateTcpSocket());
    ASSERT_EQ(platform::ConnectSocket(client, reinterpret_cast<const sockaddr*>(&open), sizeof open, 5000), 0);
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
        int listener = -1;
        int port = 0;
        ASSERT_TRUE(ListenOnLoopback(4, listener, port));
        Keep(listener);
        const sockaddr_in target = Loopback(port);
        const int client = Keep(platform::CreateTcpSocket());
        ASSERT_EQ(platform::ConnectSocket(client, reinterpret_cast<const sockaddr*>(&target), sizeof target, 5000), 0);
        const int accepted = Keep(::accept4(listener, nullptr, nullptr, SOCK_CLOEXEC));
        ASSERT_GE(accepted, 0);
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
    int listener = -1;
    int port = 0;
    ASSERT_TRUE(ListenOnLoopback(4, listener, port));
    Keep(listener);
    const sockaddr_in target = Loopback(port);
    const int client = Keep(platform::CreateTcpSocket());
    ASSERT_EQ(platform::ConnectSocket(client, reinterpret_cast<const sockaddr*>(&target), sizeof target, 5000), 0);
    const int accepted = Keep(::accept4(listener, nullptr, nullptr, SOCK_CLOEXEC));
    ASSERT_GE(accepted, 0);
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
    // The silent resolver: a UDP socket on the name server's address that reads nothing.
    const int resolver = Keep(::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0));
    sockaddr_in local{};
    local.sin_family = AF_INET;
    local.sin_port = htons(53);
    local.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(::bind(resolver, reinterpret_cast<const sockaddr*>(&local), sizeof local), 0) << std::strerror(errno);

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
