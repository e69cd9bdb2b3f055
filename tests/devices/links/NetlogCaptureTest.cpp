// The network packet log (97, 98) on the host's own drivers: the capture port captures
// the loopback interface through libpcap, and UDP datagrams sent to 127.0.0.1 carry the
// finds. The root page of a project with the command starts the capture as it opens and
// stops it as it closes; a thread without the host's capture rights gets the drivers'
// failure with libpcap's reason. Each flow (socket) is searched on its own, so the
// traffic of tests running beside these never comes between the parts of a find.
#include "NetCommandsTestSupport.h"

#include "platform/PacketLogDrivers.h"
#include "platform/ui/Dialog.h"
#include "platform/ui/MessageQueue.h"

#include "support/TimeBounds.h"

#include <arpa/inet.h>
#include <linux/capability.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>

namespace {

using namespace net_test;

// One flow of UDP datagrams: a socket of its own (its port taken at the first send) that
// sends to a port of 127.0.0.1 nobody listens on.
class Flow {
public:
    Flow() : m_socket(::socket(AF_INET, SOCK_DGRAM, 0)) {}
    ~Flow()
    {
        if (m_socket >= 0)
            ::close(m_socket);
    }
    Flow(const Flow&) = delete;
    Flow& operator=(const Flow&) = delete;

    void Send(const std::string& bytes)
    {
        ASSERT_GE(m_socket, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(9);
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        EXPECT_EQ(::sendto(m_socket, bytes.data(), bytes.size(), 0, reinterpret_cast<const sockaddr*>(&address),
                           sizeof address),
                  static_cast<ssize_t>(bytes.size()));
    }

private:
    int m_socket;
};

// Serves the page's messages as its loop would until `done` holds or the time passes.
void ServePage(CMyFormDlg& page, const std::function<bool()>& done,
               std::chrono::milliseconds longest = std::chrono::milliseconds(testing_support::TimeBound(10000)))
{
    const auto deadline = std::chrono::steady_clock::now() + longest;
    const ui::HWND window = page.GetSafeHwnd();
    while (!done() && std::chrono::steady_clock::now() < deadline) {
        ui::MSG message;
        while (ui::PeekMessage(&message, window, 0, 0, ui::PM_REMOVE)) {
            if (!ui::WalkPreTranslateTree(window, &message)) {
                ui::TranslateMessage(&message);
                ui::DispatchMessage(&message);
            }
        }
        ui::WaitServingSent([] { return ui::GetQueueStatus(ui::QS_POSTMESSAGE) != 0; }, 50);
    }
}

// Switches the capture rights (CAP_NET_RAW and CAP_NET_ADMIN) of the calling thread's
// effective set; the permitted set keeps them, so they can come back.
void SetCaptureRights(bool on)
{
    __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
    __user_cap_data_struct data[2] = {};
    ASSERT_EQ(::syscall(SYS_capget, &header, data), 0);
    const uint32_t rights = (1u << CAP_NET_RAW) | (1u << CAP_NET_ADMIN);
    if (on)
        data[0].effective |= data[0].permitted & rights;
    else
        data[0].effective &= ~rights;
    ASSERT_EQ(::syscall(SYS_capset, &header, data), 0);
}

// Tags of this process alone: test processes running side by side all see the loopback
// traffic.
const std::string kStart = "<" + std::to_string(getpid()) + "<";
const std::string kEnd = ">" + std::to_string(getpid()) + ">";

// The tags as fields 2 and 3 of command 97 (after field 1, "0").
CString TagFields()
{
    return Fields(u"0¤\"") + CString::FromUtf8(kStart) + Fields(u"\"¤\"") + CString::FromUtf8(kEnd) + u"\"";
}

// The bytes of an ASCII text in UTF-16, low byte first.
std::string Utf16(const std::string& text)
{
    std::string wide;
    for (const char byte : text) {
        wide.push_back(byte);
        wide.push_back('\0');
    }
    return wide;
}

bool HasCaptureRights()
{
    __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
    __user_cap_data_struct data[2] = {};
    return ::syscall(SYS_capget, &header, data) == 0 && (data[0].effective & (1u << CAP_NET_RAW)) != 0;
}

class NetlogCaptureTest : public NetCommandsTest {
protected:
    void SetUp() override
    {
        NetCommandsTest::SetUp();
        // Other tests put simulated drivers in the host's place.
        platform::InstallDriverLibrary(u"cxport.dll", platform::MakeCapturePortDriver);
        platform::InstallDriverLibrary(u"netlog.dll", platform::MakePacketLogDriver);
        WriteDeviceSettings("[PacketLog]\nInterface=lo\n");
        if (!HasCaptureRights())
            GTEST_SKIP() << "this test needs the rights to capture (root)";
    }
    void TearDown() override
    {
        SetCaptureRights(true);
        EXPECT_FALSE(platform::IsPacketCaptureRunning()) << "the root page's close stops the capture";
        NetCommandsTest::TearDown();
    }
};

TEST_F(NetlogCaptureTest, FindsInLoopbackDatagramsReachTheReferenceAndRaiseTheMonitorEvent)
{
    // The datagrams of a case, each sent by one of two flows.
    struct Datagram {
        int flow;
        std::string bytes;
    };
    struct Case {
        int encoding;
        std::vector<Datagram> datagrams;
        CString stored;
    };
    const Case cases[] = {
        {0, {{0, "noise " + kStart + "hello" + kEnd + " more"}}, u"hello"},
        // UTF-8 finds are decoded by the page; UTF-16 ones come a unit at a time.
        {4, {{0, kStart + "Caf\xC3\xA9" + kEnd}}, u"Caf\u00E9"},
        {2, {{0, Utf16(kStart) + std::string("O\0\xAC\x20", 4) + Utf16(kEnd)}}, u"O\u20AC"},
        // A tag split between two datagrams of a flow is still found.
        {0, {{0, kStart + "sp"}, {0, "lit" + kEnd}}, u"split"},
        // Another flow's datagrams between the two parts neither end the find nor join it.
        {0, {{0, kStart + "inter"}, {1, "x" + kEnd}, {1, kStart + "y"}, {0, "leaved" + kEnd}}, u"interleaved"},
    };
    int raised = 0;
    std::vector<Row> rows;
    int index = 0;
    for (const Case& item : cases) {
        rows.push_back({97, TagFields() + Fields(u"¤0¤0¤") + IntToString(item.encoding) + Fields(u"¤LVAR(1)")});
        rows.push_back(Error());
        rows.push_back(Check(u"send" + IntToString(index++), [&, item](CMyFormDlg& page) {
            const int before = raised;
            Flow flows[2];
            for (const Datagram& datagram : item.datagrams)
                flows[datagram.flow].Send(datagram.bytes);
            ServePage(page, [&] { return raised > before; });
        }));
    }
    rows.push_back({98, CString()});
    rows.push_back(Error());
    rows.push_back(Check(u"stopped", [&](CMyFormDlg& page) {
        EXPECT_FALSE(platform::IsPacketCaptureRunning());
        // Nothing is found once the capture stopped.
        Flow().Send(kStart + "late" + kEnd);
        ServePage(page, [] { return false; }, std::chrono::milliseconds(500));
    }));
    AddEventPage(rows, {{u"S_(1)", {Check(u"raised", [&](CMyFormDlg&) { ++raised; }), Report({u"LVAR(1)"})}}});
    OpenProjectAndData();
    const auto reports = RunCase(1);
    EXPECT_EQ(raised, static_cast<int>(std::size(cases)));
    ASSERT_EQ(reports.size(), std::size(cases));
    for (size_t i = 0; i < std::size(cases); ++i)
        EXPECT_EQ(reports[i], std::vector<CString>{cases[i].stored}) << i;
    EXPECT_EQ(errors, std::vector<ErrorRow>(std::size(cases) + 1, Success()));
}

TEST_F(NetlogCaptureTest, WaitingFormTakesAFindOrTimesOutAndStopsTheCapture)
{
    std::thread sender;
    std::atomic<bool> returned{false};
    AddCasePage(1, {{33, Fields(u"LVAR(1)¤1¤\"none\"")},
                    // Nothing comes: the time-out is no error and nothing is stored.
                    {97, TagFields() + Fields(u"¤1¤1¤0¤LVAR(1)")}, Error(), Report({u"LVAR(1)"}),
                    Check(u"idle", [](CMyFormDlg&) { EXPECT_FALSE(platform::IsPacketCaptureRunning()); }),
                    // A find that comes while the command waits on the page's thread. It is
                    // sent again until the command has returned: whenever the command's capture
                    // starts to search, a later one is found.
                    Check(u"later", [&](CMyFormDlg&) {
                        sender = std::thread([&returned] {
                            Flow flow;
                            while (!returned) {
                                flow.Send(kStart + "waited" + kEnd);
                                std::this_thread::sleep_for(std::chrono::milliseconds(100));
                            }
                        });
                    }),
                    {97, TagFields() + Fields(u"¤1¤20¤0¤LVAR(1)")}, Error(), Report({u"LVAR(1)"}),
                    Check(u"done", [&](CMyFormDlg&) {
                        returned = true;
                        EXPECT_FALSE(platform::IsPacketCaptureRunning());
                    })});
    OpenProjectAndData();
    const auto reports = RunCase(1);
    returned = true;
    if (sender.joinable())
        sender.join();
    EXPECT_EQ(reports, (std::vector<std::vector<CString>>{{u"none"}, {u"waited"}}));
    EXPECT_EQ(errors, (std::vector<ErrorRow>{Success(), Success()}));
}

TEST_F(NetlogCaptureTest, WithoutCaptureRightsOrInterfaceTheDriverFailsWithTheHostsReason)
{
    AddCasePage(1, {{97, TagFields() + Fields(u"¤0¤0¤0¤LVAR(1)")}, Error(),
                    Check(u"rights", [](CMyFormDlg&) { SetCaptureRights(true); }),
                    Check(u"none", [](CMyFormDlg&) { WriteDeviceSettings("[PacketLog]\nInterface=qcnone0\n"); }),
                    {97, TagFields() + Fields(u"¤0¤0¤0¤LVAR(1)")}, Error(),
                    Check(u"absent", [](CMyFormDlg&) { WriteDeviceSettings("[PacketLog]\nInterface=\n"); }),
                    {97, TagFields() + Fields(u"¤0¤0¤0¤LVAR(1)")}, Error()});
    OpenProjectAndData();
    // The root page opens without the rights too: its start of the capture fails unseen.
    SetCaptureRights(false);
    RunCase(1);
    SetCaptureRights(true);
    ASSERT_EQ(errors.size(), 3u);
    for (const ErrorRow& error : errors) {
        EXPECT_EQ(error[0], u"-1202");
        EXPECT_EQ(error[2], u"1.363");
        EXPECT_EQ(error[1].Find(u"Error loading netlog!\n"), 0) << error[1].ToUtf8();
    }
    EXPECT_EQ(errors[0][1].Find(u"Error loading netlog!\n5:Access is denied.\r\n"), 0) << errors[0][1].ToUtf8();
    EXPECT_NE(errors[0][1].Find(u"not permitted"), -1) << "libpcap's reason: " << errors[0][1].ToUtf8();
    EXPECT_EQ(errors[1][1].Find(u"Error loading netlog!\n2:"), 0) << errors[1][1].ToUtf8();
    EXPECT_NE(errors[1][1].Find(u"No such device"), -1) << errors[1][1].ToUtf8();
    // Without an interface the drivers are left out, as on a device without them.
    EXPECT_NE(errors[2][1].Find(u"(126)"), -1) << errors[2][1].ToUtf8();
}

}  // namespace
