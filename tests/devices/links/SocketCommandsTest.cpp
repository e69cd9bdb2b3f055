// The numbered socket commands on fixture pages against Python and socat peers on
// 127.0.0.1: TCP connect, write and read with the sender, a peer that closes, accept of
// one client and its time-out, UDP datagrams with their senders and a broadcast, the
// refusals as a table, a slot that still holds a socket, reads without a time-out on a
// peer that never stops, and Bluetooth RFCOMM through the device settings' mapping.
#include "LinkCommandTests.h"

#include "foundation/Conversions.h"
#include "platform/Sockets.h"

#include <arpa/inet.h>

#include <sys/socket.h>

namespace link_test {
namespace {

CString Number(int value)
{
    return IntToString(value);
}

// A TCP server: prints its port, takes one client, prints what came up to a carriage
// return (hex), answers "pong" and 0x01, then waits for "done\r" and closes.
const char* const kPingServer = R"(
import socket
s = socket.socket()
s.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
s.bind(('127.0.0.1', 0)); s.listen(1)
print(s.getsockname()[1], flush=True)
c, a = s.accept()
def line():
    data = b''
    while not data.endswith(b'\r'):
        d = c.recv(100)
        if not d: break
        data += d
    return data
print(line().hex(), flush=True)
c.sendall(b'pong\x01')
print(line().hex(), flush=True)
c.close()
)";

TEST(SocketAddresses, TheDottedTextOfAnAddress)
{
    EXPECT_EQ(platform::Ipv4AddressText(htonl(0x7F000001)), "127.0.0.1");
    EXPECT_EQ(platform::Ipv4AddressText(htonl(0x0A00FF01)), "10.0.255.1");
}

class SocketCommandsTest : public LinkPageTest {};

TEST_F(SocketCommandsTest, TcpConnectWriteReadWithTheSenderAndAPeerThatCloses)
{
    Peer server(PythonPeer(kPingServer));
    const std::string port = server.ReadLine();
    ASSERT_FALSE(port.empty());
    const CString portText = CString::FromUtf8(port);
    const Reports reports = RunRows({
        {78, Fields(u"SOCK(1)¤\"127.0.0.1\"¤") + portText + Fields(u"¤1¤3000")},
        ErrorReport(),
        {79, Fields(u"SOCK(1)¤1¤\"hello<13>\"")},
        ErrorReport(),
        {80, Fields(u"SOCK(1)¤1¤3000¤LVAR(1)¤LVAR(2)¤LVAR(3)")},
        ErrorReport(),
        Report({u"LVAR(1)", u"LVAR(2)", u"LVAR(3)"}),
        {79, Fields(u"SOCK(1)¤1¤\"done<13>\"")},
        {80, Fields(u"SOCK(1)¤0¤0¤LVAR(4)")},
        ErrorReport(),
        {81, u"SOCK(1)"},
        ErrorReport(),
        {81, u"SOCK(1)"},
        ErrorReport(),
    });
    EXPECT_EQ(server.ReadLine(), "68656c6c6f0d");  // hello\r
    EXPECT_EQ(server.ReadLine(), "646f6e650d");    // done\r
    ASSERT_EQ(reports.size(), 7u);
    EXPECT_EQ(reports[0], kSuccess);
    EXPECT_EQ(reports[1], kSuccess);
    EXPECT_EQ(reports[2], kSuccess);
    EXPECT_EQ(reports[3], (std::vector<CString>{u"pong<1>", u"127.0.0.1", portText}));
    EXPECT_EQ(reports[4], Error(u"-710", u"Connection lost!\r\nThe connection was closed by the peer!", u"1.1431"));
    EXPECT_EQ(reports[5], kSuccess);
    EXPECT_EQ(reports[6], Error(u"-705", u"Error closing the socket connection!", u"1.336"));
    EXPECT_EQ(state.sockets[0], -1);
}

TEST_F(SocketCommandsTest, AcceptTakesOneClientAndTimesOutWithoutOne)
{
    const int port = FreeLocalPort();
    const int silentPort = FreeLocalPort();
    // A client that knocks until the page listens, says "hi" and prints the answer. It is
    // started once the page is up and knocks as soon as it runs, so that neither the
    // page's start nor Python's on a loaded machine eats its minute or the accept's five
    // seconds; a knock that the kernel turns into a connection to itself (its own port
    // chosen as the source) is dropped and repeated.
    const std::string script = R"(
import socket, sys, time
print('ready', flush=True)
deadline = time.monotonic() + 60
while True:
    try:
        c = socket.create_connection(('127.0.0.1', int(sys.argv[1])))
        if c.getsockname() != c.getpeername(): break
        c.close()
    except OSError:
        if time.monotonic() > deadline: raise
    time.sleep(0.02)
c.sendall(b'hi')
print(c.recv(100).decode(), flush=True)
)";
    std::unique_ptr<Peer> client;
    const Reports reports = RunRows({
        Check(u"client",
              [&](CMyFormDlg&) {
                  client = std::make_unique<Peer>(PythonPeer(script, {std::to_string(port)}));
                  ASSERT_EQ(client->ReadLine(), "ready");
              }),
        {108, Fields(u"SOCK(2)¤") + Number(port) + Fields(u"¤1¤5000¤LVAR(1)")},
        ErrorReport(),
        Report({u"LVAR(1)"}),
        {80, Fields(u"SOCK(2)¤0¤3000¤LVAR(2)")},
        Report({u"LVAR(2)"}),
        {79, Fields(u"SOCK(2)¤0¤\"there\"")},
        ErrorReport(),
        {108, Fields(u"SOCK(3)¤") + Number(silentPort) + Fields(u"¤1¤1000¤LVAR(3)")},
        ErrorReport(),
    });
    ASSERT_NE(client, nullptr);
    EXPECT_EQ(client->ReadLine(), "there");
    ASSERT_EQ(reports.size(), 5u);
    EXPECT_EQ(reports[0], kSuccess);
    EXPECT_EQ(reports[1], (std::vector<CString>{u"127.0.0.1"}));
    EXPECT_EQ(reports[2], (std::vector<CString>{u"hi"}));
    EXPECT_EQ(reports[3], kSuccess);
    EXPECT_EQ(reports[4], Error(u"-703", u"Timeout waiting for a new connection!", u"1.325"));
    EXPECT_NE(state.sockets[1], -1);
    EXPECT_EQ(state.sockets[2], -1) << "a failed accept leaves the slot free";
    EXPECT_EQ(state.socketKinds[1], 1);
}

TEST_F(SocketCommandsTest, UdpDatagramsArriveOneByOneWithTheirSendersAndGoOutAsBroadcasts)
{
    const int port = FreeLocalPort(true);
    std::unique_ptr<Peer> sender;
    std::string senderPort;
    // Sends two datagrams from its own port, then prints every datagram it receives.
    const std::string script = R"(
import socket, sys
s = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
s.bind(('', 0))
print(s.getsockname()[1], flush=True)
s.sendto(b'first', ('127.0.0.1', int(sys.argv[1])))
s.sendto(b'second', ('127.0.0.1', int(sys.argv[1])))
while True:
    data, address = s.recvfrom(100)
    print(data.decode(), flush=True)
)";
    const Reports reports = RunRows({
        {108, Fields(u"SOCK(4)¤") + Number(port) + Fields(u"¤2¤0¤LVAR(9)")},
        ErrorReport(),
        Check(u"send",
              [&](CMyFormDlg&) {
                  sender = std::make_unique<Peer>(PythonPeer(script, {std::to_string(port)}));
                  senderPort = sender->ReadLine();
              }),
        {80, Fields(u"SOCK(4)¤0¤3000¤LVAR(1)¤LVAR(2)¤LVAR(3)")},
        {80, Fields(u"SOCK(4)¤0¤3000¤LVAR(4)¤¤LVAR(5)")},
        Report({u"LVAR(1)", u"LVAR(2)", u"LVAR(3)", u"LVAR(4)", u"LVAR(5)"}),
        {79, Fields(u"SOCK(4)¤0¤\"back\"¤¤¤\"127.0.0.1\"¤LVAR(3)")},
        ErrorReport(),
        {79, Fields(u"SOCK(4)¤0¤\"everyone\"¤¤¤\"127.255.255.255\"¤LVAR(3)")},
        ErrorReport(),
        // A UDP connect without an address contacts nobody; a write with no destination
        // then fails with the socket error of the send.
        {78, Fields(u"SOCK(5)¤\"\"¤0¤2¤0")},
        ErrorReport(),
        {79, Fields(u"SOCK(5)¤0¤\"lost\"")},
        ErrorReport(),
    });
    ASSERT_NE(sender, nullptr);
    const CString from = CString::FromUtf8(senderPort);
    ASSERT_EQ(reports.size(), 6u);
    EXPECT_EQ(reports[0], kSuccess);
    EXPECT_EQ(reports[1], (std::vector<CString>{u"first", u"127.0.0.1", from, u"second", from}));
    EXPECT_EQ(reports[2], kSuccess);
    EXPECT_EQ(reports[3], kSuccess);
    EXPECT_EQ(sender->ReadLine(), "back");
    EXPECT_EQ(sender->ReadLine(), "everyone");
    int broadcast = -1;
    socklen_t length = sizeof broadcast;
    ASSERT_EQ(::getsockopt(state.sockets[3], SOL_SOCKET, SO_BROADCAST, &broadcast, &length), 0);
    EXPECT_EQ(broadcast, 0) << "the socket is not left in broadcast mode";
    EXPECT_EQ(reports[4], kSuccess);
    EXPECT_EQ(reports[5], Error(u"-707", u"Error writing to the socket!\r\nSocket error code: 10039", u"1.339"));
}

TEST_F(SocketCommandsTest, RefusalsNameTheirSites)
{
    const int closedPort = FreeLocalPort();
    const Reports reports = RunRows(WithErrorReports({
        {81, u"SOCK(0)"},
        {81, u"SOCK(11)"},
        {81, u"VAR(1)"},
        {81, u""},
        {108, Fields(u"SOCK(0)¤9¤1¤1000¤LVAR(1)")},
        {78, Fields(u"SOCK(-1)¤\"127.0.0.1\"¤9¤1¤0")},
        {79, Fields(u"SOCK(12)¤0¤\"x\"")},
        {80, Fields(u"SOCK(0)¤0¤0¤LVAR(1)")},
        {79, Fields(u"SOCK(6)¤0¤\"x\"")},
        {80, Fields(u"SOCK(6)¤0¤0¤LVAR(1)")},
        {81, u"SOCK(6)"},
        {78, Fields(u"SOCK(7)¤\"127.0.0.1\"¤") + Number(closedPort) + Fields(u"¤1¤2000")},
        {78, Fields(u"SOCK(7)¤\"127.0.0.1\"¤") + Number(closedPort) + Fields(u"¤7¤0")},
        {78, Fields(u"SOCK(7)¤\"no-such-host.invalid\"¤80¤1¤1000")},
        {79, Fields(u"SOCK(65537)¤0¤\"x\"")},
    }));
    const std::vector<std::vector<CString>> expected{
        Error(u"-701", u"Invalid socket number!", u"1.335"),
        Error(u"-701", u"Invalid socket number!", u"1.335"),
        Error(u"-701", u"Invalid socket number!", u"1.335"),
        Error(u"-701", u"Invalid socket number!", u"1.335"),
        Error(u"-701", u"Invalid socket number!", u"1.319"),
        Error(u"-701", u"Invalid socket number!", u"1.328"),
        Error(u"-701", u"Invalid socket number!", u"1.337"),
        Error(u"-701", u"Invalid socket number!", u"1.341"),
        Error(u"-706", u"Invalid socket or socket not connected!", u"1.338"),
        Error(u"-706", u"Invalid socket or socket not connected!", u"1.342"),
        Error(u"-705", u"Error closing the socket connection!", u"1.336"),
        Error(u"-703", u"Error connecting the socket: 10061!", u"1.333"),
        Error(u"-703", u"Error connecting the socket: 10061!", u"1.333"),
        Error(u"-703", u"Error finding host by address!", u"1.331"),
        Error(u"-706", u"Invalid socket or socket not connected!", u"1.338"),  // SOCK(65537) is socket 1
    };
    EXPECT_EQ(reports, expected);
    EXPECT_EQ(state.sockets[6], -1) << "failed connects leave the slot free";
    EXPECT_EQ(state.socketKinds[6], 1) << "kind 7 makes a TCP socket";
}

// An accept or connect on a slot that still holds a socket closes that socket first;
// the peer sees the first connection end.
TEST_F(SocketCommandsTest, AConnectOnAHeldSlotClosesTheSocketItHeld)
{
    Peer server(PythonPeer(R"(
import socket
s = socket.socket()
s.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
s.bind(('127.0.0.1', 0)); s.listen(2)
print(s.getsockname()[1], flush=True)
first, a = s.accept()
second, b = s.accept()
print('first ended' if first.recv(10) == b'' else 'first open', flush=True)
)"));
    const CString port = CString::FromUtf8(server.ReadLine());
    ASSERT_FALSE(port.IsEmpty());
    const Reports reports = RunRows(WithErrorReports({
        {78, Fields(u"SOCK(1)¤\"127.0.0.1\"¤") + port + Fields(u"¤1¤2000")},
        {78, Fields(u"SOCK(1)¤\"localhost\"¤") + port + Fields(u"¤1¤2000")},
    }));
    EXPECT_EQ(reports, (Reports{kSuccess, kSuccess}));
    EXPECT_EQ(server.ReadLine(), "first ended");
}

// A read without a time-out on a peer that never stops sending ends at the byte bound
// of the device settings, and on a silent peer at the time bound; one with a time-out on
// a silent peer ends empty.
TEST_F(SocketCommandsTest, ReadsEndAtTheirTimeOutOrAtTheBoundOfAPeerThatNeverStops)
{
    WriteDeviceSettings("[PortLimits]\nReadByteLimit=100\nReadTimeLimit=300\n");
    // A peer that sends a byte every 20 ms for ever: every poll brings data.
    Peer trickle(PythonPeer(R"(
import socket, time
s = socket.socket()
s.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
s.bind(('127.0.0.1', 0)); s.listen(1)
print(s.getsockname()[1], flush=True)
c, a = s.accept()
while True:
    c.send(b'.'); time.sleep(0.02)
)"));
    const CString tricklePort = CString::FromUtf8(trickle.ReadLine());
    ASSERT_FALSE(tricklePort.IsEmpty());
    const int endless = FreeLocalPort();
    const int silent = FreeLocalPort();
    Peer yes({"socat", "TCP-LISTEN:" + std::to_string(endless) + ",bind=127.0.0.1,reuseaddr,fork", "EXEC:yes"});
    Peer quiet({"socat", "TCP-LISTEN:" + std::to_string(silent) + ",bind=127.0.0.1,reuseaddr,fork", "EXEC:cat"});
    ASSERT_TRUE(WaitForListener(endless));
    ASSERT_TRUE(WaitForListener(silent));
    const Reports reports = RunRows({
        {78, Fields(u"SOCK(1)¤\"127.0.0.1\"¤") + Number(endless) + Fields(u"¤1¤2000")},
        {80, Fields(u"SOCK(1)¤0¤0¤LVAR(1)")},
        ErrorReport(),
        Report({u"LVAR(1)"}),
        {78, Fields(u"SOCK(2)¤\"127.0.0.1\"¤") + Number(silent) + Fields(u"¤1¤2000")},
        {80, Fields(u"SOCK(2)¤0¤500¤LVAR(2)")},
        ErrorReport(),
        Report({u"LVAR(2)"}),
        {78, Fields(u"SOCK(3)¤\"127.0.0.1\"¤") + tricklePort + Fields(u"¤1¤2000")},
        {80, Fields(u"SOCK(3)¤0¤0¤LVAR(3)")},
        ErrorReport(),
        Report({u"LVAR(3)"}),
        {78, Fields(u"SOCK(4)¤\"127.0.0.1\"¤") + Number(silent) + Fields(u"¤1¤2000")},
        {80, Fields(u"SOCK(4)¤0¤0¤LVAR(4)")},
        ErrorReport(),
        Report({u"LVAR(4)"}),
    });
    ASSERT_EQ(reports.size(), 8u);
    EXPECT_EQ(reports[6], kSuccess) << "the time bound ended a read of a silent peer";
    EXPECT_EQ(reports[7], (std::vector<CString>{u""}));
    EXPECT_EQ(reports[4], kSuccess) << "the time bound ended a read whose data never stop";
    ASSERT_EQ(reports[5].size(), 1u);
    EXPECT_FALSE(reports[5][0].IsEmpty());
    EXPECT_LT(reports[5][0].GetLength(), 100);
    EXPECT_EQ(reports[0], kSuccess);
    ASSERT_EQ(reports[1].size(), 1u);
    EXPECT_EQ(reports[1][0].Left(4), CString(u"y\ny\n"));
    EXPECT_GE(reports[1][0].GetLength(), 100) << "at least the bound arrived";
    EXPECT_LE(reports[1][0].GetLength(), 100 + 8192) << "and at most one more receive";
    EXPECT_EQ(reports[2], kSuccess);
    EXPECT_EQ(reports[3], (std::vector<CString>{u""}));
}

TEST_F(SocketCommandsTest, BluetoothSocketsReachTheDeviceThatTheSettingsMapTheAddressTo)
{
    const int port = FreeLocalPort();
    Peer echo({"socat", "TCP-LISTEN:" + std::to_string(port) + ",bind=127.0.0.1,reuseaddr,fork", "PIPE"});
    ASSERT_TRUE(WaitForListener(port));
    WriteDeviceSettings("[Bluetooth]\nStack=StandIn\n[BluetoothPorts]\n001122334455=127.0.0.1:" + std::to_string(port) + "\n");
    const Reports reports = RunRows({
        {78, Fields(u"SOCK(3)¤\"00:11:22:33:44:55\"¤0¤3¤0")},
        ErrorReport(),
        {79, Fields(u"SOCK(3)¤0¤\"blue\"")},
        {80, Fields(u"SOCK(3)¤0¤3000¤LVAR(1)")},
        Report({u"LVAR(1)"}),
        {78, Fields(u"SOCK(4)¤\"AABBCCDDEEFF\"¤0¤3¤0")},
        ErrorReport(),
    });
    ASSERT_EQ(reports.size(), 3u);
    EXPECT_EQ(reports[0], kSuccess);
    EXPECT_EQ(reports[1], (std::vector<CString>{u"blue"}));
    EXPECT_EQ(reports[2], Error(u"-703", u"Error connecting the socket: 10060!", u"1.1763"));
    EXPECT_EQ(state.socketKinds[2], 3);
    EXPECT_EQ(state.sockets[3], -1);
}

}  // namespace
}  // namespace link_test
