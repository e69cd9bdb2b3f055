// The generic scanner commands as the qclient executable runs them headless on a device the
// project tool makes, on a host without any vendor scanner library: each answers at its own
// place while no scanner is connected, the auto-connection finds none, a serial scanner's
// choices are checked before a port is opened, and a scanner over TCP (a listening socket
// of the test) is connected, refuses what a serial scanner cannot do and is closed again.
// Each outcome goes into a data table of the project itself.
#include "ProgramProject.h"
#include "support/BuildPaths.h"
#include "support/ProgramRun.h"
#include "support/ProjectFixture.h"
#include "support/TempDir.h"
#include "support/Tools.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

namespace {

using program_test::Actions;
using testing_support::kTimedOut;
using testing_support::TempDir;
using testing_support::ToolResult;

constexpr const char* kDataKey = "scanner-data-key";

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

private:
    int m_socket = -1;
    int m_port = 0;
};

// The error code, its location and its message into the table FOUND, under `name`.
void Note(Actions& actions, const std::string& name)
{
    actions.Add(33, {"TVAR(1)", "1", "ERRORCODE"});
    actions.Add(33, {"TVAR(2)", "1", "IERRORCODE"});
    actions.Add(33, {"TVAR(3)", "1", "ERRORMSG"});
    program_test::AddRow(actions, "FOUND",
                         {{"NAME", "\"" + name + "\""}, {"CODE", "TVAR(1)"}, {"PLACE", "TVAR(2)"}, {"MESSAGE", "TVAR(3)"}});
}

// The nine fields of an auto-connection (409) to a serial scanner.
std::vector<std::string> SerialFields(int portType, const std::string& address, int port, int baud, int dataBits)
{
    return {std::to_string(portType), "\"\"", "0", "\"" + address + "\"", std::to_string(port), std::to_string(baud),
            std::to_string(dataBits), "1", "1"};
}

const char* const kPage =
    "Insert Into MFPAG (PAGIDJ, PAGFSC, PAGWDT, PAGHGT, PAGFPG, PAGTIT, PAGHDD, PAGBCR, PAGEVN)\n"
    "Values (1, 1, 240, 320, 1, 'Scanners', 1, '255255255', 'X13');\n"
    "Insert Into MFTAB (TABIDO, TABTAB, TABIDP, TABSYN) Values (1, 'FOUND', 0, 'Y');\n"
    "Insert Into MFTBC (TBCIDO, TBCCOL, TBCTYP, TBCSIZ, TBCDEC, TBCKEY, TBCORD, TBCSYN)\n"
    "Values (1, 'NAME', 1, '30', '0', 0, 1, 'Y');\n"
    "Insert Into MFTBC (TBCIDO, TBCCOL, TBCTYP, TBCSIZ, TBCDEC, TBCKEY, TBCORD, TBCSYN)\n"
    "Values (1, 'CODE', 1, '20', '0', 0, 2, 'Y');\n"
    "Insert Into MFTBC (TBCIDO, TBCCOL, TBCTYP, TBCSIZ, TBCDEC, TBCKEY, TBCORD, TBCSYN)\n"
    "Values (1, 'PLACE', 1, '20', '0', 0, 3, 'Y');\n"
    "Insert Into MFTBC (TBCIDO, TBCCOL, TBCTYP, TBCSIZ, TBCDEC, TBCKEY, TBCORD, TBCSYN)\n"
    "Values (1, 'MESSAGE', 1, '80', '0', 0, 4, 'Y');\n";

const char* const kData =
    "Create Table \"FOUND\" (\"NAME\" NVARCHAR(30), \"CODE\" NVARCHAR(20), \"PLACE\" NVARCHAR(20), "
    "\"MESSAGE\" NVARCHAR(80), M_SYN NVARCHAR(1));\n";

TEST(ScannerCommandsThroughTheProgramTest, EachGenericCommandAnswersAtItsPlaceAndATcpScannerComesAndGoes)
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
    const std::filesystem::path project = device.WriteFile("project.sql", kPage + actions.Sql());
    const std::filesystem::path data = device.WriteFile("data.sql", kData);
    const std::filesystem::path root = device.Path() / "device";
    const ToolResult made = program_test::MakeProject(root, "Scanners", kDataKey, project, data);
    ASSERT_EQ(made.exitCode, 0) << made.output;

    const ToolResult run = testing_support::RunHeadless(root, "Scanners");
    ASSERT_NE(run.exitCode, kTimedOut) << run.errors;
    EXPECT_EQ(run.exitCode, 0) << run.errors;

    testing_support::Rows found;
    ASSERT_TRUE(testing_support::ReadDatabase(root / "Scanners" / "Scanners.QDB", CString(kDataKey),
                                              u"Select NAME, CODE, PLACE, MESSAGE From FOUND Order By rowid", found));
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

}  // namespace
