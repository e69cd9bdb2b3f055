// The Bluetooth commands (577, 579, 580) as a project runs them. Over the stand-in that
// the device settings feed: the devices in range with an event each and one at the end,
// a stop from the event's own actions, a device without a radio, and authentication by
// an RFCOMM connect to the endpoint standing in for the device's serial-port service (a
// loopback listener of the test). Over BlueZ: a BlueZ peer on a private bus lists the
// devices, and a host without a bus, a service or an adapter fails with the reason;
// RFCOMM sockets on a host without Bluetooth fail as the sockets do.
#include "NetCommandsTestSupport.h"

#include "platform/BluetoothSockets.h"
#include "platform/LastError.h"
#include "platform/LastErrorDetail.h"
#include "support/BluezPeer.h"


#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

using namespace net_test;

// A loopback port: listening, or closed again (connects are refused).
class LoopbackPort {
public:
    // The port in the zeroed address is 0, so the kernel picks a free one, and getsockname must
    // read it back before Endpoint can name it.
    explicit LoopbackPort(bool listen)
    {
        m_socket = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ::bind(m_socket, reinterpret_cast<sockaddr*>(&address), sizeof address);
        socklen_t length = sizeof address;
        ::getsockname(m_socket, reinterpret_cast<sockaddr*>(&address), &length);
        m_port = ntohs(address.sin_port);
        if (listen) {
            ::listen(m_socket, 4);
        } else {
            ::close(m_socket);
            // Keeps the destructor from closing the same descriptor number again, which could by
            // then belong to another file or socket.
            m_socket = -1;
        }
    }
    ~LoopbackPort()
    {
        if (m_socket >= 0)
            ::close(m_socket);
    }
    std::string Endpoint() const { return "127.0.0.1:" + std::to_string(m_port); }
    // Accepts the connection made meanwhile; true when its peer has closed it again.
    bool AcceptedAndClosed()
    {
        // Blocks until a connection is queued, so call this only after the peer has connected. The
        // backlog lets that connect finish earlier, with nobody accepting yet. On a port built
        // with listen false the socket is -1 and accept fails at once.
        const int peer = ::accept(m_socket, nullptr, nullptr);
        if (peer < 0)
            return false;
        char byte = 0;
        const ssize_t got = ::recv(peer, &byte, 1, 0);
        ::close(peer);
        // 0 bytes mean the peer closed in an orderly way without sending; 1 is data and -1 an
        // error, and both give false.
        return got == 0;
    }

private:
    int m_socket = -1;
    uint16_t m_port = 0;
};

class BluetoothTest : public NetCommandsTest {
protected:
    void TearDown() override
    {
        // Drops the pairings a 579 made, so that a device paired in one test does not answer 1 to
        // 580 in the next.
        platform::ForgetBluetoothPairings();
        NetCommandsTest::TearDown();
    }
    // The ports text goes at the end, so its lines fall into the [BluetoothPorts] section. The
    // four devices vary the form of an entry: three spellings of an address, an empty name, a name
    // with a comma in it, and an address that cannot be parsed and is left out of the discovery.
    void WriteRadio(const std::string& ports = "")
    {
        WriteDeviceSettings("[Bluetooth]\nStack=StandIn\n[BluetoothDevices]\nCount=4\nDevice1=00:11:22:AA:BB:CC,1,Scanner One\n"
                            "Device2=0080371234AB,0,\nDevice3=00-80-37-00-00-01,0,Printer, Hall\n"
                            "Device4=not an address,1,Ghost\n[BluetoothPorts]\n" + ports);
    }
};

TEST_F(BluetoothTest, DiscoveryReportsEachDeviceThenTheEnd)
{
    WriteRadio();
    // 577 fills its three references with address, name and paired flag for each device before the
    // actions of S_(15) run; S_(16) follows the last device.
    AddEventPage({{577, Fields(u"LVAR(1)¤LVAR(2)¤LVAR(3)")}, Error(), Report({u"LVAR(1)", u"LVAR(2)", u"LVAR(3)"})},
                 {{u"S_(15)", {Report({u"\"found\"", u"LVAR(1)", u"LVAR(2)", u"LVAR(3)"})}},
                  {u"S_(16)", {Report({u"\"finished\""})}}});
    OpenProjectAndData();
    const auto reports = RunCase(1);
    EXPECT_EQ(errors, std::vector<ErrorRow>{Success()});
    // The case's own Report row comes last: the events ran before it, and the variables still hold
    // the third device, as neither the unparsable fourth entry nor the end event writes them.
    // 0080371234AB is reported with colons added.
    const std::vector<std::vector<CString>> expected = {
        {u"found", u"00:11:22:AA:BB:CC", u"Scanner One", u"1"},
        {u"found", u"00:80:37:12:34:AB", u"", u"0"},
        {u"found", u"00:80:37:00:00:01", u"Printer, Hall", u"0"},
        {u"finished"},
        {u"00:80:37:00:00:01", u"Printer, Hall", u"0"},
    };
    EXPECT_EQ(reports, expected);
}

TEST_F(BluetoothTest, StopFromTheFirstDeviceEndsTheDiscoveryWithoutItsEndEvent)
{
    WriteRadio();
    // The empty second reference drops the name, and the flag still goes to LVAR(3). 578 in the
    // event's actions ends the discovery, so devices two and three raise nothing either.
    AddEventPage({{577, Fields(u"LVAR(1)¤¤LVAR(3)")}, Error()},
                 {{u"S_(15)", {Report({u"LVAR(1)", u"LVAR(3)"}), {578, u""}}}, {u"S_(16)", {Report({u"\"finished\""})}}});
    OpenProjectAndData();
    const auto reports = RunCase(1);
    EXPECT_EQ(errors, std::vector<ErrorRow>{Success()});
    EXPECT_EQ(reports, (std::vector<std::vector<CString>>{{u"00:11:22:AA:BB:CC", u"1"}}));
}

TEST_F(BluetoothTest, WithoutARadioTheLookupCannotStartAndWithoutDevicesOnlyTheEndIsRaised)
{
    struct Case {
        std::string settings;
        std::vector<std::vector<CString>> reports;
        std::vector<ErrorRow> errors;
    };
    // No device section at all stands for a host without a radio, while Count=0 is a radio with
    // nothing in range. In the first case both commands fail and 580 leaves the x in LVAR(4); in
    // the second both succeed and 580 stores 0.
    const Case cases[] = {
        {"[Bluetooth]\nStack=StandIn\n",
         {{u"x"}},
         {Expect(-1, u"Error starting device discovery(-1)!", u"1.2181"),
          Expect(-1, u"Error starting device discovery(-1)!", u"1.2187")}},
        {"[Bluetooth]\nStack=StandIn\n[BluetoothDevices]\nCount=0\n", {{u"finished"}, {u"0"}}, {Success(), Success()}},
    };
    std::vector<Row> rows;
    int index = 0;
    for (const Case& c : cases) {
        // Settings are written from a row, so that they change between rounds of the same run. The
        // lambda keeps a reference to its case, which works because the array lives until the test
        // ends.
        rows.push_back(Check(u"radio" + IntToString(index++), [&c](CMyFormDlg&) { WriteDeviceSettings(c.settings); }));
        for (const Row& row : {Row{577, Fields(u"LVAR(1)¤LVAR(2)¤LVAR(3)")}, Error(), Row{33, Fields(u"LVAR(4)¤1¤\"x\"")},
                               Row{580, Fields(u"\"001122AABBCC\"¤LVAR(4)")}, Error(), Report({u"LVAR(4)"})})
            rows.push_back(row);
    }
    AddEventPage(rows, {{u"S_(15)", {Report({u"\"found\""})}}, {u"S_(16)", {Report({u"\"finished\""})}}});
    OpenProjectAndData();
    const auto reports = RunCase(1);
    std::vector<std::vector<CString>> expectedReports;
    std::vector<ErrorRow> expectedErrors;
    for (const Case& c : cases) {
        expectedReports.insert(expectedReports.end(), c.reports.begin(), c.reports.end());
        expectedErrors.insert(expectedErrors.end(), c.errors.begin(), c.errors.end());
    }
    EXPECT_EQ(reports, expectedReports);
    EXPECT_EQ(errors, expectedErrors);
}

TEST_F(BluetoothTest, AuthenticationConnectsOnceAndLeavesTheDevicePaired)
{
    LoopbackPort service(true);
    LoopbackPort refusing(false);
    WriteRadio("0080371234AB=" + service.Endpoint() + "\n008037000001=" + refusing.Endpoint() + "\n");
    std::vector<Row> rows;
    // The lookup's answers, whatever the separators and letter case of the address.
    for (const char16_t* address : {u"00:11:22:aa:bb:cc", u"00-80-37-12-34-ab", u"FFFFFFFFFFFF"}) {
        // The x is stored first, so a 0 in the report must come from 580 and not from a variable
        // left alone.
        rows.push_back({33, Fields(u"LVAR(1)¤1¤\"x\"")});
        rows.push_back({580, u"\"" + CString(address) + u"\"" + Fields(u"¤LVAR(1)")});
        rows.push_back(Error());
        rows.push_back(Report({u"LVAR(1)"}));
    }
    rows.push_back({579, Fields(u"\"00:80:37:12:34:AB\"")});
    rows.push_back(Error());
    rows.push_back({580, Fields(u"\"0080371234AB\"¤LVAR(1)")});
    rows.push_back(Report({u"LVAR(1)"}));
    rows.push_back({579, Fields(u"\"008037000001\"")});
    rows.push_back(Error());
    rows.push_back({579, Fields(u"\"0A0B0C0D0E0F\"")});  // in range of no radio: the page goes unanswered
    rows.push_back(Error());
    // A refused connect leaves the device unpaired, so 580 still answers 0. No Error row follows
    // this or the previous 580, which is why six errors are expected: three lookups and three
    // connects.
    rows.push_back({580, Fields(u"\"008037000001\"¤LVAR(1)")});
    rows.push_back(Report({u"LVAR(1)"}));
    AddCasePage(1, rows);
    OpenProjectAndData();
    const auto reports = RunCase(1);
    EXPECT_EQ(reports, (std::vector<std::vector<CString>>{{u"1"}, {u"0"}, {u"0"}, {u"1"}, {u"0"}}));
    // 10061 is the Winsock code for a refused connection, from the closed port; 10060 is the
    // time-out, for the address without a port entry.
    EXPECT_EQ(errors, (std::vector<ErrorRow>{Success(), Success(), Success(), Success(),
                                              Expect(-703, u"Error connecting the socket: 10061!", u"1.2186"),
                                              Expect(-703, u"Error connecting the socket: 10060!", u"1.2186")}));
    // Accepted only now, after the run: the connect was completed through the backlog, and the
    // command closed its end without sending a byte.
    EXPECT_TRUE(service.AcceptedAndClosed());
}

// ---- BlueZ ----------------------------------------------------------------------------

using testing_support::BluezAdapterObject;
using testing_support::BluezDeviceObject;
using testing_support::BluezPeer;
using testing_support::PrivateBus;
using testing_support::SystemBusAddress;

TEST_F(BluetoothTest, OnBlueZDiscoveryListsTheDevicesThatAnswerTheInquiryAndTheTestReadsPairing)
{
    PrivateBus bus;
    if (bus.Address().empty())
        GTEST_SKIP() << "dbus-daemon cannot be started";
    // The last two flags of a device are whether it is paired and whether it answers the inquiry.
    // Old Printer is paired but silent, so it is missing from the discovery and yet 580 answers 1.
    // The device on hci1 is paired too, but 580 gives 0 for it because it belongs to the other
    // adapter.
    BluezPeer peer(bus.Address(), {BluezAdapterObject("/org/bluez/hci0", true), BluezAdapterObject("/org/bluez/hci1", true),
                                   BluezDeviceObject("/org/bluez/hci0", "00:11:22:AA:BB:CC", "Scanner One", true, true),
                                   BluezDeviceObject("/org/bluez/hci0", "00:80:37:12:34:AB", "", false, true),
                                   BluezDeviceObject("/org/bluez/hci0", "00:80:37:00:00:09", "Old Printer", true, false),
                                   BluezDeviceObject("/org/bluez/hci1", "00:80:37:00:00:10", "Elsewhere", true, true)});
    ASSERT_TRUE(peer.Serving());
    const SystemBusAddress system(bus.Address());
    // Zero inquiry seconds keep the test short. No stack is named here, and the calls checked at
    // the end show that BlueZ is then used.
    WriteDeviceSettings("[Bluetooth]\nInquirySeconds=0\n");
    std::vector<Row> rows = {{577, Fields(u"LVAR(1)¤LVAR(2)¤LVAR(3)")}, Error()};
    // The remembered device that did not answer is paired; the one that did is not.
    for (const char16_t* address : {u"00-80-37-00-00-09", u"0080371234ab", u"00:80:37:00:00:10"}) {
        rows.push_back({580, u"\"" + CString(address) + u"\"" + Fields(u"¤LVAR(4)")});
        rows.push_back(Error());
        rows.push_back(Report({u"LVAR(4)"}));
    }
    AddEventPage(rows, {{u"S_(15)", {Report({u"\"found\"", u"LVAR(1)", u"LVAR(2)", u"LVAR(3)"})}},
                        {u"S_(16)", {Report({u"\"finished\""})}}});
    OpenProjectAndData();
    const auto reports = RunCase(1);
    EXPECT_EQ(reports, (std::vector<std::vector<CString>>{{u"found", u"00:11:22:AA:BB:CC", u"Scanner One", u"1"},
                                                          {u"found", u"00:80:37:12:34:AB", u"", u"0"},
                                                          {u"finished"},
                                                          {u"1"},
                                                          {u"0"},
                                                          {u"0"}}));
    EXPECT_EQ(errors, std::vector<ErrorRow>(4, Success()));
    // The inquiry ran on the first powered adapter and was stopped again.
    EXPECT_EQ(peer.Calls(), (std::vector<std::string>{"SetDiscoveryFilter /org/bluez/hci0", "StartDiscovery /org/bluez/hci0",
                                                      "StopDiscovery /org/bluez/hci0"}));
}

TEST_F(BluetoothTest, OnBlueZWithoutABusAServiceOrAnAdapterTheLookupFailsWithTheReason)
{
    PrivateBus emptyBus;
    PrivateBus noAdapterBus;
    PrivateBus switchedOffBus;
    PrivateBus refusingBus;
    if (emptyBus.Address().empty() || noAdapterBus.Address().empty() || switchedOffBus.Address().empty() ||
        refusingBus.Address().empty())
        GTEST_SKIP() << "dbus-daemon cannot be started";
    BluezPeer noAdapter(noAdapterBus.Address(), {});
    BluezPeer switchedOff(switchedOffBus.Address(), {BluezAdapterObject("/org/bluez/hci0", false)});
    BluezPeer refusing(refusingBus.Address(), {BluezAdapterObject("/org/bluez/hci0", true)});
    refusing.RefuseDiscovery("org.bluez.Error.NotReady");
    ASSERT_TRUE(noAdapter.Serving() && switchedOff.Serving() && refusing.Serving());
    const SystemBusAddress system("unix:path=/nonexistent/qclient-test-bus");
    WriteDeviceSettings("[Bluetooth]\nStack=BlueZ\nInquirySeconds=0\n");
    struct Case {
        std::string bus;
        CString reason;
        bool remembered;  // 580 lists the remembered devices without an inquiry
    };
    // Each case gets one step further than the one before: bus, service, adapter, power, and last
    // the start of the inquiry. The first four also stop 580.
    const Case cases[] = {
        {"unix:path=/nonexistent/qclient-test-bus", u"The system's message bus cannot be reached: ", false},
        {emptyBus.Address(), u"The Bluetooth service (bluetoothd) is not running!", false},
        {noAdapterBus.Address(), u"The host has no Bluetooth adapter!", false},
        {switchedOffBus.Address(), u"The host's Bluetooth adapter is switched off!", false},
        {refusingBus.Address(), u"The Bluetooth adapter did not start an inquiry: Not Ready!", true},
    };
    std::vector<Row> rows;
    std::vector<std::pair<uint32_t, CString>> reasons;  // the last error after each 577
    int index = 0;
    for (const Case& c : cases) {
        rows.push_back(Check(u"bus" + IntToString(index++), [&c](CMyFormDlg&) { ::setenv("DBUS_SYSTEM_BUS_ADDRESS", c.bus.c_str(), 1); }));
        rows.push_back({577, Fields(u"LVAR(1)¤LVAR(2)¤LVAR(3)")});
        // Read directly after 577, before another row can replace the last error and its detail.
        rows.push_back(Check(u"reason" + IntToString(index), [&reasons](CMyFormDlg&) {
            reasons.push_back({platform::GetLastError(), platform::GetLastErrorDetail()});
        }));
        rows.push_back(Error());
        rows.push_back({580, Fields(u"\"001122AABBCC\"¤LVAR(4)")});
        rows.push_back(Error());
    }
    AddEventPage(rows, {{u"S_(15)", {Report({u"\"found\""})}}, {u"S_(16)", {Report({u"\"finished\""})}}});
    OpenProjectAndData();
    const auto reports = RunCase(1);
    EXPECT_TRUE(reports.empty());
    // Two errors come from each of the five cases, ten in all: 577 at 2 * i and 580 at 2 * i + 1.
    ASSERT_EQ(errors.size(), 2 * std::size(cases));
    for (size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(cases[i].bus);
        // The message is the device's; the reason is the last error's detail.
        const ErrorRow& discovery = errors[2 * i];
        EXPECT_EQ(discovery, Expect(-1, u"Error starting device discovery(-1)!", u"1.2181"));
        ASSERT_LT(i, reasons.size());
        EXPECT_EQ(reasons[i].first, platform::kWsaServiceNotFound);
        // Only the beginning is compared, since the first reason ends in a colon and continues
        // with a text the test does not fix.
        EXPECT_EQ(reasons[i].second.Left(cases[i].reason.GetLength()), cases[i].reason);
        if (cases[i].remembered) {
            EXPECT_EQ(errors[2 * i + 1], Success());
        } else {
            // 580 fails with the same message text, taken from the discovery row's second element,
            // but under its own number 1.2187.
            EXPECT_EQ(errors[2 * i + 1], Expect(-1, discovery[1], u"1.2187"));
        }
    }
}

TEST_F(BluetoothTest, OnBlueZAHostWithoutBluetoothFailsTheRfcommConnectsAsTheSocketsDo)
{
    // The expected codes need a kernel that cannot create the socket; where it can, the commands
    // would get past that step and end differently.
    if (!testing_support::KernelLacksBluetoothSockets())
        GTEST_SKIP() << "this host's kernel has Bluetooth sockets";
    WriteDeviceSettings("[Bluetooth]\nStack=BlueZ\n");
    AddCasePage(1, {{579, Fields(u"\"00:80:37:12:34:AB\"")},
                    Error(),
                    {78, Fields(u"SOCK(2)¤\"00:80:37:12:34:AB\"¤0¤3¤0")},
                    Error(),
                    {79, Fields(u"SOCK(2)¤0¤\"x\"")},
                    Error()});
    OpenProjectAndData();
    RunCase(1);
    // 10047 is Winsock's unsupported address family: 579 and 78 both fail on creating the socket,
    // before an address is tried. SOCK(2) therefore never gets a connection, and 79 is refused.
    EXPECT_EQ(errors, (std::vector<ErrorRow>{Expect(-702, u"Error creating the socket: 10047!", u"1.2184"),
                                              Expect(-702, u"Error creating the socket: 10047!", u"1.1761"),
                                              Expect(-706, u"Invalid socket or socket not connected!", u"1.338")}));
}

}  // namespace
