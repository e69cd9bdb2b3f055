// The device link against real peers: a loopback TCP listener of the test and a socat
// pseudo-terminal pair. Messages posted by the reader thread are collected by a window
// of the test; the tests wait on them, not on fixed sleeps. Delivery off drops scans,
// a lost connection is made again by the reader, and Close ends a reader blocked in a
// receive at once.
#include "devices/links/DeviceLink.h"
#include "platform/DevicePath.h"
#include "platform/ui/MessageQueue.h"
#include "platform/ui/Window.h"
#include "runtime/TextLimits.h"
#include "support/BluezPeer.h"
#include "support/SocatPair.h"
#include "support/TempDir.h"
#include "support/TimeBounds.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <future>
#include <fstream>
#include <thread>
#include <string>
#include <vector>

namespace {

// Collects the texts of the link's messages.
class Collector : public ui::Window {
public:
    Collector() { CreateEx(0, u"DeviceLinkCollector", u"", 0, ui::RECT{0, 0, 0, 0}, ui::HWND(), 0); }
    ~Collector() override { DestroyWindow(); }
    ui::LRESULT WindowProc(ui::UINT message, ui::WPARAM wParam, ui::LPARAM lParam) override
    {
        if (message == links::kDeviceLinkMessage) {
            texts.push_back(reinterpret_cast<const CString*>(lParam)->Str());
            return 0;
        }
        return ui::Window::WindowProc(message, wParam, lParam);
    }
    // Serves the queue until `count` texts have come (false after `longestMs`, 10 s by
    // default, grown under a sanitizer).
    bool WaitFor(size_t count, int longestMs = testing_support::TimeBound(10000))
    {
        return ui::WaitServingSent(
            [&] {
                ui::MSG msg;
                while (ui::PeekMessage(&msg, ui::HWND(), 0, 0, ui::PM_REMOVE))
                    ui::DispatchMessage(&msg);
                return texts.size() >= count;
            },
            longestMs);
    }
    std::vector<std::u16string> texts;
};

// A loopback listener that accepts one peer at a time.
class Listener {
public:
    Listener()
    {
        m_socket = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ::bind(m_socket, reinterpret_cast<sockaddr*>(&address), sizeof address);
        ::listen(m_socket, 4);
        socklen_t length = sizeof address;
        ::getsockname(m_socket, reinterpret_cast<sockaddr*>(&address), &length);
        port = ntohs(address.sin_port);
    }
    ~Listener() { ::close(m_socket); }
    int Accept() { return ::accept(m_socket, nullptr, nullptr); }
    int port = 0;

private:
    int m_socket = -1;
};

void Send(int fd, const std::string& bytes)
{
    ASSERT_EQ(::write(fd, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
}

TEST(DeviceLinkTest, TcpScansAreDeliveredOnlyWhileDeliveryIsOn)
{
    Listener listener;
    Collector window;
    links::DeviceLink link;
    ASSERT_EQ(link.OpenTcp(u"127.0.0.1", listener.port, u"\r", false), 0);
    const int peer = listener.Accept();
    ASSERT_GE(peer, 0);
    ASSERT_EQ(link.StartDelivery(window, u"LVAR(1)"), 0);
    Send(peer, "A1\rB");
    ASSERT_TRUE(window.WaitFor(1));
    Send(peer, "2\r");
    ASSERT_TRUE(window.WaitFor(2));
    ASSERT_EQ(link.StopDelivery(), 0);
    // Sent while delivery is off: read and dropped.
    Send(peer, "OFF\r");
    EXPECT_EQ(link.TargetReference(), CString(u"LVAR(1)"));
    ::close(peer);
    EXPECT_EQ(link.Close(), 0);
    EXPECT_EQ(window.texts, (std::vector<std::u16string>{u"A1", u"B2"}));
}

TEST(DeviceLinkTest, TheReaderConnectsAgainAfterThePeerHasGone)
{
    Listener listener;
    Collector window;
    links::DeviceLink link;
    ASSERT_EQ(link.OpenTcp(u"127.0.0.1", listener.port, u"\n", false), 0);
    ASSERT_EQ(link.StartDelivery(window, u"LVAR(1)"), 0);
    int peer = listener.Accept();
    Send(peer, "first\n");
    ASSERT_TRUE(window.WaitFor(1));
    ::close(peer);
    peer = listener.Accept();  // the reader's own reconnect
    ASSERT_GE(peer, 0);
    Send(peer, "second\n");
    ASSERT_TRUE(window.WaitFor(2));
    ::close(peer);
    EXPECT_EQ(link.Close(), 0);
    EXPECT_EQ(window.texts, (std::vector<std::u16string>{u"first", u"second"}));
}

TEST(DeviceLinkTest, CloseEndsAReaderBlockedInAReceiveAndCanBeRepeated)
{
    Listener listener;
    links::DeviceLink link;
    ASSERT_EQ(link.OpenTcp(u"127.0.0.1", listener.port, u"", false), 0);
    const int peer = listener.Accept();
    EXPECT_EQ(link.Close(), 0);
    EXPECT_FALSE(link.IsConnected());
    EXPECT_EQ(link.Close(), 0);
    EXPECT_EQ(link.StartDelivery(ui::HWND(), u"X"), -912);
    ::close(peer);
}

TEST(DeviceLinkTest, ABluetoothAddressWithOrWithoutColonsReachesTheSameDevice)
{
    // The device settings map the address to a loopback endpoint standing in for the
    // remote device's serial-port service.
    Listener listener;
    testing_support::TempDir device;
    const std::filesystem::path previousRoot = platform::GetDeviceRoot();
    device.WriteFile("Windows/qclient.ini",
                     "[Bluetooth]\r\nStack=StandIn\r\n[BluetoothPorts]\r\n0080371234AB=127.0.0.1:" + std::to_string(listener.port) + "\r\n");
    platform::SetDeviceRoot(device.Path());
    Collector window;
    int expected = 0;
    for (const char16_t* address : {u"00:80:37:12:34:AB", u"0080371234AB"}) {
        links::DeviceLink link;
        ASSERT_EQ(link.OpenBluetooth(address, u"\r", false, 3), 0) << link.LastError().ToUtf8();
        ASSERT_EQ(link.StartDelivery(window, u"LVAR(1)"), 0);
        const int peer = listener.Accept();
        ASSERT_GE(peer, 0);
        Send(peer, "BT" + std::to_string(++expected) + "\r");
        ASSERT_TRUE(window.WaitFor(static_cast<size_t>(expected)));
        EXPECT_EQ(link.Close(), 0);
        ::close(peer);
    }
    links::DeviceLink unmapped;
    EXPECT_EQ(unmapped.OpenBluetooth(u"11:22:33:44:55:66", u"\r", false, 2), -703);
    EXPECT_EQ(unmapped.LastError(), CString(u"Error connecting the socket: 10060!"));
    platform::SetDeviceRoot(previousRoot);
    EXPECT_EQ(window.texts, (std::vector<std::u16string>{u"BT1", u"BT2"}));
}

TEST(DeviceLinkTest, OnBlueZAHostWithoutBluetoothFailsTheOpenAndADeferredOpenKeepsTrying)
{
    if (!testing_support::KernelLacksBluetoothSockets())
        GTEST_SKIP() << "this host's kernel has Bluetooth sockets";
    testing_support::TempDir device;
    const std::filesystem::path previousRoot = platform::GetDeviceRoot();
    device.WriteFile("Windows/qclient.ini", "[Bluetooth]\r\nStack=BlueZ\r\n");
    platform::SetDeviceRoot(device.Path());
    links::DeviceLink link;
    EXPECT_EQ(link.OpenBluetooth(u"00:80:37:12:34:AB", u"\r", false, 2), -702);
    EXPECT_EQ(link.LastError(), CString(u"Error creating the socket: 10047!"));
    EXPECT_FALSE(link.IsConnected());
    // Deferred: connected at once, the reader tries the device about once a second.
    EXPECT_EQ(link.OpenBluetooth(u"00:80:37:12:34:AB", u"\r", true, 1), 0);
    EXPECT_TRUE(link.IsConnected());
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    EXPECT_EQ(link.Close(), 0);
    platform::SetDeviceRoot(previousRoot);
}

TEST(DeviceLinkTest, APortScanSplitOverWritesAndBytesWidenedOneToOne)
{
    testing_support::SocatPair pair;
    if (!pair.Ready())
        GTEST_SKIP() << "no socat pty pair: " << pair.Error();
    const int far = ::open(pair.Second().c_str(), O_RDWR | O_NOCTTY);
    ASSERT_GE(far, 0);
    termios raw{};
    ::tcgetattr(far, &raw);
    ::cfmakeraw(&raw);
    ::tcsetattr(far, TCSANOW, &raw);
    // COM12 is mapped to the pair's first end in the device settings.
    testing_support::TempDir device;
    const std::filesystem::path previousRoot = platform::GetDeviceRoot();
    device.WriteFile("Windows/qclient.ini", "[SerialPorts]\r\n\\$device\\COM12=" + pair.First() + "\r\n");
    platform::SetDeviceRoot(device.Path());
    Collector window;
    links::DeviceLink link;
    ASSERT_EQ(link.OpenComPort(u"\\$device\\COM12", 9600, 8, 1, u"NONE", false, u"\r", false, 3), 0)
        << link.LastError().ToUtf8();
    ASSERT_EQ(link.StartDelivery(window, u"LVAR(1)"), 0);
    Send(far, "AB");
    Send(far, "C\r\xE9\r");
    ASSERT_TRUE(window.WaitFor(2));
    EXPECT_EQ(link.Close(), 0);
    ::close(far);
    platform::SetDeviceRoot(previousRoot);
    EXPECT_EQ(window.texts, (std::vector<std::u16string>{u"ABC", u"\u00E9"}));
}

}  // namespace

namespace {

// Writes every byte, however the far end takes them in pieces.
void SendAll(int fd, const std::string& bytes)
{
    size_t sent = 0;
    while (sent < bytes.size()) {
        const ssize_t wrote = ::write(fd, bytes.data() + sent, bytes.size() - sent);
        if (wrote <= 0)
            return;
        sent += static_cast<size_t>(wrote);
    }
}

// A message longer than the cap on texts is delivered in no part: the scanner's message
// before it and the one after it come as they were sent. Before, what came after the cut
// was delivered as a scan of its own (3.2 million characters of a 20-million burst).
void ExpectAMessagePastTheCapDeliversNothing(links::DeviceLink& link, int far)
{
    Collector window;
    ASSERT_EQ(link.StartDelivery(window, u"LVAR(1)"), 0);
    std::string burst = "before\r";
    burst.append(20000000, 'x');
    burst += "\rafter\r";
    std::thread writer([&] { SendAll(far, burst); });
    // Messages come in order: a part of the long one would come before "after".
    for (int round = 0; round < 12 && window.texts.size() < 2; ++round)
        window.WaitFor(2);
    writer.join();
    EXPECT_EQ(window.texts, (std::vector<std::u16string>{u"before", u"after"}));
    EXPECT_EQ(link.Close(), 0);
}

TEST(DeviceLinkTest, AMessagePastTheCapOverTcpDeliversNothing)
{
    Listener listener;
    links::DeviceLink link;
    ASSERT_EQ(link.OpenTcp(u"127.0.0.1", listener.port, u"\r", false), 0);
    const int peer = listener.Accept();
    ASSERT_GE(peer, 0);
    ExpectAMessagePastTheCapDeliversNothing(link, peer);
    ::close(peer);
}

TEST(DeviceLinkTest, AMessagePastTheCapOverAPortDeliversNothing)
{
    testing_support::SocatPair pair;
    if (!pair.Ready())
        GTEST_SKIP() << "no socat pty pair: " << pair.Error();
    const int far = ::open(pair.Second().c_str(), O_RDWR | O_NOCTTY);
    ASSERT_GE(far, 0);
    termios raw{};
    ::tcgetattr(far, &raw);
    ::cfmakeraw(&raw);
    ::tcsetattr(far, TCSANOW, &raw);
    testing_support::TempDir device;
    const std::filesystem::path previousRoot = platform::GetDeviceRoot();
    device.WriteFile("Windows/qclient.ini", "[SerialPorts]\r\n\\$device\\COM12=" + pair.First() + "\r\n");
    platform::SetDeviceRoot(device.Path());
    links::DeviceLink link;
    ASSERT_EQ(link.OpenComPort(u"\\$device\\COM12", 9600, 8, 1, u"NONE", false, u"\r", false, 3), 0)
        << link.LastError().ToUtf8();
    ExpectAMessagePastTheCapDeliversNothing(link, far);
    ::close(far);
    platform::SetDeviceRoot(previousRoot);
}

}  // namespace

namespace {

// A peer that sends scans without a pause for as long as the link reads them, to a page
// that takes only the first: the reader stops reading once a bounded number wait in the
// window's queue, and Close returns however much is still arriving. Before, every scan of
// a burst copied the rest of it and the reader posted without bound; a burst of ten
// million scans kept Close from returning.
TEST(DeviceLinkTest, CloseReturnsWhileAPeerFloodsALinkWhosePageTakesNoMore)
{
    Listener listener;
    Collector window;
    links::DeviceLink link;
    ASSERT_EQ(link.OpenTcp(u"127.0.0.1", listener.port, u"\r", false), 0);
    const int peer = listener.Accept();
    ASSERT_GE(peer, 0);
    ASSERT_EQ(link.StartDelivery(window, u"LVAR(1)"), 0);
    std::string block;
    for (int scan = 0; scan < 100000; ++scan)
        block += "123456789\r";
    std::thread writer([&] {
        while (::send(peer, block.data(), block.size(), MSG_NOSIGNAL) > 0) {
        }
    });
    // A peer that sends without a pause is read in pieces of a text's length: once the
    // first scan has come, the reader is cutting the first piece, which holds far more
    // scans than the queue takes. That first piece is 16M characters, whose reading a
    // loaded machine can make slow: the wait is there only to end a hang.
    EXPECT_TRUE(window.WaitFor(1, testing_support::LongLinkSeconds() * 1000));
    const size_t taken = window.texts.size();
    auto closing = std::async(std::launch::async, [&] { return link.Close(); });
    const bool closed = closing.wait_for(std::chrono::seconds(60)) == std::future_status::ready;
    ::shutdown(peer, SHUT_RDWR);
    writer.join();
    ::close(peer);
    ASSERT_TRUE(closed) << "Close did not return";
    EXPECT_EQ(closing.get(), 0);
    // What the link posted waits in the queue: a bounded number, each a whole scan.
    ui::MSG msg;
    while (ui::PeekMessage(&msg, ui::HWND(), 0, 0, ui::PM_REMOVE))
        ui::DispatchMessage(&msg);
    EXPECT_LE(window.texts.size() - taken, 10000u);
    for (const std::u16string& text : window.texts)
        ASSERT_EQ(text, u"123456789");
}

}  // namespace
