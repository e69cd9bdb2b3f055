// Scanner and reader commands as the qclient executable runs them headless on a device the
// project tool makes, on a host without any vendor library: the generic scanner commands
// answer at their own places while no scanner is connected, the auto-connection finds none,
// a serial scanner's choices are checked before a port is opened, and a scanner over TCP (a
// listening socket of the test) is connected, refuses what a serial scanner cannot do and
// is closed again; the text-protocol RFID reader is driven against a reader the test plays
// on a socket of its own. Each outcome goes into a data table of the project itself.
#include "FoundTable.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace {

using program_test::Actions;
using testing_support::TempDir;

// A socket listening on 127.0.0.1 that accepts nobody: a connect to it completes in the
// kernel's backlog.
class Listener {
public:
    Listener()
    {
        m_socket = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t size = sizeof address;
        if (m_socket < 0 || ::bind(m_socket, reinterpret_cast<sockaddr*>(&address), size) != 0 ||
            ::listen(m_socket, 4) != 0 || ::getsockname(m_socket, reinterpret_cast<sockaddr*>(&address), &size) != 0)
            return;
        m_port = ntohs(address.sin_port);
    }
    ~Listener()
    {
        if (m_socket >= 0)
            ::close(m_socket);
    }
    int Port() const { return m_port; }
    int Socket() const { return m_socket; }

private:
    int m_socket = -1;
    int m_port = 0;
};

// A text-protocol reader on a listening socket: it takes one connection and answers each
// request line (up to CR LF) with the scenario's answer for it, sent whole; a request the
// scenario does not name gets no answer. Every request is kept, in order.
class TextReaderPeer {
public:
    explicit TextReaderPeer(std::map<std::string, std::string> answers) : m_answers(std::move(answers))
    {
        m_thread = std::thread([this] { Serve(); });
    }
    ~TextReaderPeer()
    {
        m_stop = true;
        m_thread.join();
    }
    int Port() const { return m_listener.Port(); }
    std::vector<std::string> Requests() const
    {
        std::lock_guard lock(m_lock);
        return m_requests;
    }

private:
    // Waits for the socket to be readable, a fifth of a second at a time, until stopped.
    bool Readable(int socket)
    {
        pollfd entry{socket, POLLIN, 0};
        while (!m_stop)
            if (::poll(&entry, 1, 200) > 0)
                return true;
        return false;
    }
    void Serve()
    {
        if (!Readable(m_listener.Socket()))
            return;
        const int connection = ::accept(m_listener.Socket(), nullptr, nullptr);
        if (connection < 0)
            return;
        std::string pending;
        char byte = 0;
        while (Readable(connection) && ::recv(connection, &byte, 1, 0) == 1) {
            pending += byte;
            if (pending.size() < 2 || pending.compare(pending.size() - 2, 2, "\r\n") != 0)
                continue;
            {
                std::lock_guard lock(m_lock);
                m_requests.push_back(pending);
            }
            const auto found = m_answers.find(pending);
            if (found != m_answers.end())
                ::send(connection, found->second.data(), found->second.size(), MSG_NOSIGNAL);
            pending.clear();
        }
        ::close(connection);
    }

    Listener m_listener;
    std::map<std::string, std::string> m_answers;
    mutable std::mutex m_lock;  // the requests, read while the peer may still serve
    std::vector<std::string> m_requests;
    std::atomic<bool> m_stop{false};
    std::thread m_thread;
};

// The error code, its location, its message and the first two variables into the table
// FOUND, under `name`.
void Note(Actions& actions, const std::string& name)
{
    program_test::NoteError(actions, name, {{"FIRST", "VAR(1)"}, {"SECOND", "VAR(2)"}}, true);
}

// The nine fields of an auto-connection (409) to a serial scanner.
std::vector<std::string> SerialFields(int portType, const std::string& address, int port, int baud, int dataBits)
{
    return {std::to_string(portType), "\"\"", "0", "\"" + address + "\"", std::to_string(port), std::to_string(baud),
            std::to_string(dataBits), "1", "1"};
}

// Makes the project of the actions and runs it headless; the rows of FOUND in their order.
testing_support::Rows RunAndRead(const TempDir& device, const Actions& actions)
{
    const program_test::FoundProject project(
        device, "Readers", "scanner-data-key",
        {{"NAME", 30}, {"CODE", 20}, {"PLACE", 20}, {"MESSAGE", 80}, {"FIRST", 40}, {"SECOND", 40}});
    if (!project.Make(actions))
        return {};
    return project.RunAndRead();
}

TEST(ReaderCommandsThroughTheProgramTest, EachGenericScannerCommandAnswersAtItsPlaceAndATcpScannerComesAndGoes)
{
    Listener listener;
    ASSERT_NE(listener.Port(), 0) << "no listening socket on 127.0.0.1";
    Actions actions;
    const std::vector<std::pair<int, std::string>> unconnected = {
        {410, "close"}, {411, "enable"}, {412, "disable"}, {413, "read"}, {414, "set symbologies"},
        {415, "get symbologies"}};
    for (const auto& [code, name] : unconnected) {
        actions.Add(code, {"VAR(1)", "VAR(2)", "100", "0"});
        Note(actions, name);
    }
    actions.Add(409, {});
    Note(actions, "auto-connection");
    actions.Add(409, SerialFields(1, "", 3, 16, 2));
    Note(actions, "baud choice 16");
    actions.Add(409, SerialFields(1, "", 3, 7, 3));
    Note(actions, "data bits choice 3");
    actions.Add(409, SerialFields(3, "127.0.0.1", listener.Port(), 0, 0));
    Note(actions, "tcp scanner");
    actions.Add(414, {"", "\"1\""});
    Note(actions, "tcp set symbologies");
    actions.Add(413, {"VAR(1)", "VAR(2)", "100", "0"});
    Note(actions, "tcp read");
    actions.Add(411, {"VAR(1)", "VAR(2)"});
    Note(actions, "tcp enable");
    actions.Add(412, {});
    Note(actions, "tcp disable");
    actions.Add(410, {});
    Note(actions, "tcp close");
    actions.Add(410, {});
    Note(actions, "close again");
    actions.Add(16, {});
    TempDir device;
    testing_support::Rows found = RunAndRead(device, actions);
    for (std::vector<CString>& row : found)
        row.resize(4);  // the variables are not looked at here
    const CString serialOnly = u"This function is not supported in Serial Barcode!";
    const testing_support::Rows expected = {
        {u"close", u"-912", u"1.1453", u"Not connected!"},
        {u"enable", u"-912", u"1.1454", u"Not connected!"},
        {u"disable", u"-912", u"1.1460", u"Not connected!"},
        {u"read", u"-912", u"1.1461", u"Not connected!"},
        {u"set symbologies", u"-912", u"1.1462", u"Not connected!"},
        {u"get symbologies", u"-912", u"1.1465", u"Not connected!"},
        {u"auto-connection", u"-910", u"1.1452", u"No supported scanner found or error connecting to scanner!"},
        {u"baud choice 16", u"-601", u"1.2169", u"Invalid baud rate specified!"},
        {u"data bits choice 3", u"-601", u"1.2170", u"Invalid data bits specified!"},
        {u"tcp scanner", u"0", u"", u""},
        {u"tcp set symbologies", u"-917", u"1.2179", serialOnly},
        {u"tcp read", u"-917", u"1.2178", serialOnly},
        {u"tcp enable", u"0", u"", u""},
        {u"tcp disable", u"0", u"", u""},
        {u"tcp close", u"0", u"", u""},
        {u"close again", u"-912", u"1.1453", u"Not connected!"},
    };
    EXPECT_EQ(found, expected);
}

TEST(ReaderCommandsThroughTheProgramTest, TheTextProtocolReaderListsTagsAndReportsWhatItRefuses)
{
    TextReaderPeer reader({{"PING\r\n", "OK>\r\n"},
                           {"ATTRIBUTE IDREPORT=OFF\r\n", "OK>\r\n"},
                           {"ATTRIBUTE TAGTYPE=EPC\r\n", "OK>\r\n"},
                           {"READ TAGID\r\n", "EVT:MOVE\r\nH3000E200\r\nh0a0b\r\nOK>\r\n"},
                           {"READ HEX(0,4) WHERE TAGID=HE200\r\n", "NOTAG\r\n"}});
    ASSERT_NE(reader.Port(), 0) << "no listening socket on 127.0.0.1";
    const std::vector<std::string> readIds = {"1", "VAR(1)", "VAR(2)", "\",\""};
    Actions actions;
    actions.Add(151, readIds);
    Note(actions, "ids unconnected");
    actions.Add(148, {"\"127.0.0.1\"", std::to_string(reader.Port()), "3000"});
    Note(actions, "connect");
    actions.Add(150, {"\"EPC\""});
    Note(actions, "tag type");
    actions.Add(151, readIds);
    Note(actions, "ids");
    // The disconnect right after the refused read: it leaves the error record as it finds it.
    actions.Add(152, {"0", "0", "4", "VAR(1)", "\"E200\"", "\"\"", "0", "0", "\"\""});
    actions.Add(149, {});
    Note(actions, "read without tag, disconnect");
    actions.Add(150, {"\"EPC\""});
    Note(actions, "tag type disconnected");
    actions.Add(16, {});
    TempDir device;
    const testing_support::Rows found = RunAndRead(device, actions);
    const testing_support::Rows expected = {
        {u"ids unconnected", u"-706", u"1.495", u"Not connected!", u"", u""},
        {u"connect", u"0", u"", u"", u"", u""},
        {u"tag type", u"0", u"", u"", u"", u""},
        {u"ids", u"0", u"", u"", u"3000E200,0A0B", u"2"},
        {u"read without tag, disconnect", u"-903", u"1.500", u"Error executing command!\r\nNOTAG\r\n",
         u"3000E200,0A0B", u"2"},
        {u"tag type disconnected", u"-706", u"1.492", u"Not connected!", u"3000E200,0A0B", u"2"},
    };
    EXPECT_EQ(found, expected);
    EXPECT_EQ(reader.Requests(),
              (std::vector<std::string>{"PING\r\n", "ATTRIBUTE IDREPORT=OFF\r\n", "ATTRIBUTE TAGTYPE=EPC\r\n",
                                        "READ TAGID\r\n", "READ HEX(0,4) WHERE TAGID=HE200\r\n"}));
}

}  // namespace
