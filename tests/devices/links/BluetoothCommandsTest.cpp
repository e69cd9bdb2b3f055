// The Bluetooth commands (577, 579, 580) as a project runs them, over the platform's
// Bluetooth layer fed by the device settings: the devices in range with an event each
// and one at the end, a stop from the event's own actions, a device without a radio, and
// authentication by an RFCOMM connect to the endpoint standing in for the device's
// serial-port service (a loopback listener of the test).
#include "NetCommandsTestSupport.h"

#include "platform/BluetoothSockets.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

using namespace net_test;

// A loopback port: listening, or closed again (connects are refused).
class LoopbackPort {
public:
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
        const int peer = ::accept(m_socket, nullptr, nullptr);
        if (peer < 0)
            return false;
        char byte = 0;
        const ssize_t got = ::recv(peer, &byte, 1, 0);
        ::close(peer);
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
        platform::ForgetBluetoothPairings();
        NetCommandsTest::TearDown();
    }
    void WriteRadio(const std::string& ports = "")
    {
        WriteDeviceSettings("[BluetoothDevices]\nCount=4\nDevice1=00:11:22:AA:BB:CC,1,Scanner One\n"
                            "Device2=0080371234AB,0,\nDevice3=00-80-37-00-00-01,0,Printer, Hall\n"
                            "Device4=not an address,1,Ghost\n[BluetoothPorts]\n" + ports);
    }
};

TEST_F(BluetoothTest, DiscoveryReportsEachDeviceThenTheEnd)
{
    WriteRadio();
    AddEventPage({{577, Fields(u"LVAR(1)¤LVAR(2)¤LVAR(3)")}, Error(), Report({u"LVAR(1)", u"LVAR(2)", u"LVAR(3)"})},
                 {{u"S_(15)", {Report({u"\"found\"", u"LVAR(1)", u"LVAR(2)", u"LVAR(3)"})}},
                  {u"S_(16)", {Report({u"\"finished\""})}}});
    OpenProjectAndData();
    const auto reports = RunCase(1);
    EXPECT_EQ(errors, std::vector<ErrorRow>{Success()});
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
    const Case cases[] = {
        {"",
         {{u"x"}},
         {Expect(-1, u"Error starting device discovery(-1)!", u"1.2181"),
          Expect(-1, u"Error starting device discovery(-1)!", u"1.2187")}},
        {"[BluetoothDevices]\nCount=0\n", {{u"finished"}, {u"0"}}, {Success(), Success()}},
    };
    std::vector<Row> rows;
    int index = 0;
    for (const Case& c : cases) {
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
    rows.push_back({580, Fields(u"\"008037000001\"¤LVAR(1)")});
    rows.push_back(Report({u"LVAR(1)"}));
    AddCasePage(1, rows);
    OpenProjectAndData();
    const auto reports = RunCase(1);
    EXPECT_EQ(reports, (std::vector<std::vector<CString>>{{u"1"}, {u"0"}, {u"0"}, {u"1"}, {u"0"}}));
    EXPECT_EQ(errors, (std::vector<ErrorRow>{Success(), Success(), Success(), Success(),
                                              Expect(-703, u"Error connecting the socket: 10061!", u"1.2186"),
                                              Expect(-703, u"Error connecting the socket: 10060!", u"1.2186")}));
    EXPECT_TRUE(service.AcceptedAndClosed());
}

}  // namespace
