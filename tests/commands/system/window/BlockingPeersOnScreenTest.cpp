// Commands that wait on a peer that never answers keep the page alive on a real display:
// the page runs in the screen window on a virtual X server of its own (RunOnXvfb.sh)
// while it connects to an FTP server that accepts and stays silent (implicit and explicit
// TLS, in clear), to SMTP and POP3 servers with TLS that never say hello and, with FTP,
// the socket command and the navigator link, to a server whose accept queue is full.
// While the command waits, a set shows a box that a person (XTest) answers by key, the
// person types into the page's Input and another program (xclip) pastes what the page
// copied; then the command ends at its time-out with its error. Under a resolver that
// never answers, the socket command's name look-up does the same.
// The person's waits last until what they wait for is there, each with a fail-safe.
#include "GuardedLoop.h"
#include "SystemCommandTestSupport.h"
#include "WaitingPagePerson.h"
#include "XPerson.h"

#include "foundation/CipherSettings.h"
#include "foundation/StringCipher.h"
#include "platform/DevicePath.h"
#include "platform/DeviceSettings.h"
#include "platform/TextRules.h"
#include "platform/ui/Display.h"
#include "platform/ui/Input.h"
#include "platform/ui/Window.h"
#include "runtime/Variables.h"
#include "support/SilentPeers.h"
#include "support/TimeBounds.h"

#include <xcb/xcb.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace system_test {
namespace {

constexpr int kMessageBox = 5;
constexpr int kAssign = 33;
constexpr int kCallSet = 47;
constexpr int kWait = 54;
constexpr int kSocketConnect = 78;
constexpr int kFtpConnect = 109;
constexpr int kClipboardSet = 124;
constexpr int kNavigatorConnect = 352;
constexpr int kSmtpConnect = 161;
constexpr int kPop3Connect = 164;

constexpr uint32_t kReturnSym = 0xff0d;
constexpr uint32_t kLetterXSym = 0x78;
constexpr uint32_t kLetterYSym = 0x79;
constexpr uint32_t kLetterZSym = 0x7a;


CString Literal(const CString& text)
{
    return u"\"" + text + u"\"";
}

// A command that waits on a peer that never answers: its row, the error ERRORMSG holds
// afterwards and its time-out (0 for the time-out of the device's settings).
struct BlockingCase {
    const char* name;
    std::function<Row(testing_support::SilentPeers&)> command;
    const char* error;
    int waitMs;
};

class BlockingPeersOnScreenTest : public SystemCommandsTest, protected testing_support::SilentPeers {
protected:
    void SetUp() override
    {
        SystemCommandsTest::SetUp();
        m_file = (std::filesystem::temp_directory_path() / ("qclient-peers-" + std::to_string(getpid()))).string();
    }
    void TearDown() override
    {
        if (m_person.joinable())
            m_person.join();
        CloseAll();
        std::filesystem::remove(m_file);
        std::filesystem::remove(platform::ResolvePath(platform::kDeviceSettingsFile));
        SystemCommandsTest::TearDown();
    }

    CString Var(int index) { return state.globals.MainTable().GetValue(index); }

    // A row that starts the person: `act` runs on a thread of its own with a person at
    // the X server; the page goes on at once.
    Row StartPerson(std::function<void(XPerson&)> act)
    {
        return Check(u"person" + IntToString(++m_persons), [this, act = std::move(act)](CMyFormDlg&) {
            if (m_person.joinable())
                m_person.join();
            m_person = std::thread([this, act] {
                xcb_connection_t* x = xcb_connect(nullptr, nullptr);
                if (xcb_connection_has_error(x)) {
                    m_personFailures.push_back("no connection to the X server");
                } else {
                    XPerson person(x);
                    act(person);
                }
                xcb_disconnect(x);
            });
        });
    }
    void Failed(const std::string& what) { m_personFailures.push_back(what); }

    void ServesAPersonASetAndAnotherProgramWhileItWaits(const BlockingCase& blocking);

    XScreenPicture m_screen;
    ui::HWND m_pageWindow;
    std::thread m_person;
    std::vector<std::string> m_personFailures;
    std::string m_file;

private:
    int m_persons = 0;
};

// Every wait ends after a few seconds: long enough for the person on a loaded machine.
int CommandTimeoutMs()
{
    return testing_support::TimeBound(6000);
}

Row FtpConnect(int port, const CString& security)
{
    const CString scrambled = ScrambleText(Literal(u"pw"), StoredPasswordKey());
    return Row{kFtpConnect,
               Fields((Literal(u"127.0.0.1") + u"¤" + IntToString(port) + u"¤" + Literal(u"dev") + u"¤").GetString()) +
                   scrambled + Fields((u"¤2¤" + security + u"¤¤¤¤").GetString())};
}

// The mail connects wait their commands' fixed 30 s.
constexpr int kMailWaitMs = 30000;
Row MailConnect(int code, int port)
{
    const CString scrambled = ScrambleText(Literal(u"pw"), StoredPasswordKey());
    return Row{code, Fields((Literal(u"127.0.0.1") + u"¤" + IntToString(port) + u"¤" + Literal(u"dev") + u"¤").GetString()) +
                         scrambled + Fields(u"¤1¤0")};
}

const std::vector<BlockingCase>& BlockingCases()
{
    using Peers = testing_support::SilentPeers;
    static const std::vector<BlockingCase> cases = {
        {"109 with implicit TLS to a silent server", [](Peers& peers) { return FtpConnect(peers.SilentServer(), u"3"); },
         "The TLS handshake timed out", 0},
        {"109 with explicit TLS to a silent server", [](Peers& peers) { return FtpConnect(peers.SilentServer(), u"2"); },
         "Error receiving initial server message!", 0},
        {"109 in clear to a silent server", [](Peers& peers) { return FtpConnect(peers.SilentServer(), u"0"); },
         "The operation timed out.", 0},
        {"109 with implicit TLS to a full accept queue",
         [](Peers& peers) { return FtpConnect(peers.FullServer(), u"3"); }, "timed out", 0},
        {"78 with time-out 0 to a full accept queue",
         [](Peers& peers) {
             return Row{kSocketConnect,
                        Fields(u"SOCK(1)¤\"127.0.0.1\"¤") + IntToString(peers.FullServer()) + Fields(u"¤1¤0")};
         },
         "Error connecting the socket: ", 0},
        {"352 to a full accept queue",
         [](Peers& peers) { return Row{kNavigatorConnect, IntToString(peers.FullServer())}; },
         "Error connecting the socket!", 0},
        {"161 with TLS to a silent server", [](Peers& peers) { return MailConnect(kSmtpConnect, peers.SilentServer()); },
         "The TLS handshake timed out", kMailWaitMs},
        {"164 with TLS to a silent server", [](Peers& peers) { return MailConnect(kPop3Connect, peers.SilentServer()); },
         "The TLS handshake timed out", kMailWaitMs},
    };
    return cases;
}

void BlockingPeersOnScreenTest::ServesAPersonASetAndAnotherProgramWhileItWaits(const BlockingCase& blocking)
{
    SCOPED_TRACE(blocking.name);
    ASSERT_TRUE(m_screen.Ready()) << "no X server";
    const bool haveXclip = std::system("command -v xclip >/dev/null 2>&1") == 0;
    const int timeoutMs = CommandTimeoutMs();
    {
        const std::filesystem::path file = platform::ResolvePath(platform::kDeviceSettingsFile);
        std::filesystem::create_directories(file.parent_path());
        std::ofstream(file, std::ios::binary) << "[Internet]\nTlsAcceptAnyCertificate=1\nFtpReceiveTimeout="
                                              << timeoutMs << "\n[PortLimits]\nReadTimeLimit=" << timeoutMs << "\n";
    }
    // The set tells it is running (VAR(20)), waits until the page is about to wait
    // (VAR(26)), asks, and says it is done (VAR(25)).
    std::vector<Row> set = {{kAssign, Fields(u"VAR(20)¤2¤1")}};
    for (const Row& row : Guarded(Unset(26), {{kWait, Fields(u"1¤0")}}, 1, kSetRounds))
        set.push_back(row);
    set.push_back({kMessageBox, Fields(u"\"Wait\"¤\"The set asks\"¤0¤0¤0¤")});
    set.push_back({kAssign, Fields(u"VAR(25)¤2¤1")});
    std::vector<std::string> pasted;
    std::vector<bool> duringTheCommand;
    // While the page waits in the command: the box answered by key, three keys typed into
    // Input 11, the page's copy pasted by another program; VAR(30) is set once it ended.
    const auto act = [&](XPerson& person) {
        ui::HWND box;
        if (!WaitUntil([&] { return bool(box = BoxInFrontOf(m_pageWindow)); }))
            return Failed("no box came up");
        person.Press(kReturnSym);
        if (!WaitUntil([&] { return !ui::IsWindow(box); }))
            return Failed("the box stayed up after its answer");
        const int16_t before = ui::GetAsyncKeyState('Z');
        for (const uint32_t key : {kLetterXSym, kLetterYSym, kLetterZSym})
            person.Press(key);
        if (!WaitUntil([&] {
                const int16_t now = ui::GetAsyncKeyState('Z');
                return (now & 0x01) != (before & 0x01) && now >= 0;
            }))
            return Failed("the keys never joined the queue");
        if (haveXclip) {
            const std::optional<int> status = RunOtherProgram("xclip -selection clipboard -o > " + m_file);
            pasted.push_back(status == 0 ? ReadFile(m_file) : std::string("failed"));
        }
        duringTheCommand.push_back(Var(30) != u"1");
    };
    const int pageId = 1;
    project.AddControl(pageId, 11, kInputControl, u"Name",
                       {{u"PGDXPS", u"0"}, {u"PGDYPS", u"40"}, {u"PGDWDT", u"100"}, {u"PGDHGT", u"20"}});
    int order = 0;
    for (const Row& step : set)
        project.AddAction(pageId, -2, u"P_1", ++order, step.code, step.parameter);
    std::vector<Row> rows = {Check(u"page" + IntToString(pageId),
                                   [this](CMyFormDlg& page) {
                                       m_pageWindow = page.GetSafeHwnd();
                                       ui::SetFocus(page.Controls()->FindControlById(11)->GetWindow()->GetSafeHwnd());
                                   }),
                             {kClipboardSet, Fields(u"\"from the page\"¤1")}};
    for (int variable : {20, 25, 26, 30})
        rows.push_back({kAssign, u"VAR(" + IntToString(variable) + u")\x02" u"2\x02" u"0"});
    rows.push_back(StartPerson(act));
    rows.push_back({kCallSet, Fields(u"ASET(1)¤1")});
    for (const Row& row : Guarded(Unset(20), {{kWait, Fields(u"1¤0")}}, 1, kPageRounds))
        rows.push_back(row);
    rows.push_back({kAssign, Fields(u"VAR(26)¤2¤1")});
    rows.push_back(blocking.command(*this));
    rows.push_back(Report({u"ERRORMSG"}));
    rows.push_back({kAssign, Fields(u"VAR(30)¤2¤1")});
    rows.push_back({kWait, Fields(u"0¤1")});
    rows.push_back(Report({u"VAR(25)", u"CTRL(11)"}));
    AddCasePage(pageId, rows);
    OpenProjectAndData();

    const auto start = std::chrono::steady_clock::now();
    const Reports reports = RunCase(pageId);
    const auto took = std::chrono::steady_clock::now() - start;
    if (m_person.joinable())
        m_person.join();
    EXPECT_EQ(m_personFailures, std::vector<std::string>());
    ASSERT_EQ(reports.size(), 2u);
    EXPECT_NE(reports[0][0].Find(CString::FromUtf8(blocking.error)), -1) << reports[0][0].ToUtf8();
    EXPECT_EQ(reports[0][0].Find(u"ended the connection"), -1) << reports[0][0].ToUtf8();
    EXPECT_EQ(reports[1], (std::vector<CString>{u"1", u"xyz"})) << "the set is done and the typing arrived";
    EXPECT_EQ(duringTheCommand, std::vector<bool>{true}) << "the person was served while the command waited";
    if (haveXclip) {
        EXPECT_EQ(pasted, std::vector<std::string>{"from the page"});
    }
    const int waitMs = blocking.waitMs != 0 ? blocking.waitMs : timeoutMs;
    EXPECT_GE(took, std::chrono::milliseconds(waitMs - 200)) << "the command ended at its time-out";
    EXPECT_LT(took, std::chrono::milliseconds(waitMs) + std::chrono::seconds(testing_support::TimeBound(60)));
}

class BlockingPeersTableTest : public BlockingPeersOnScreenTest, public testing::WithParamInterface<size_t> {};

// Regression: an FTP connect with implicit TLS to a server that accepts and never sends
// hung for ever, and the socket command's connect with time-out 0 and the navigator
// link's connect to a full accept queue froze the page for two minutes: no box, no typing, no paste. Now each command's wait
// takes the host's events and the set's work, and ends at its time-out with its error.
// Each row runs as a case of its own, so the rows' waits run side by side.
TEST_P(BlockingPeersTableTest, ThePageServesAPersonASetAndAnotherProgramWhileACommandWaitsOnASilentPeer)
{
    ServesAPersonASetAndAnotherProgramWhileItWaits(BlockingCases().at(GetParam()));
}

INSTANTIATE_TEST_SUITE_P(Rows, BlockingPeersTableTest, testing::Range<size_t>(0, BlockingCases().size()),
                         [](const testing::TestParamInfo<size_t>& info) {
                             std::string name;
                             for (const char* c = BlockingCases().at(info.param).name; *c != '\0'; ++c)
                                 name += IsAsciiLetterOrDigit(*c) ? *c : '_';
                             return name;
                         });

// The socket command's name look-up under a resolver that never answers: run only by
// commands_system_blocking_peers_with_a_silent_resolver, in namespaces of its own.
TEST_F(BlockingPeersOnScreenTest, DISABLED_ThePageServesAPersonASetAndAnotherProgramWhileALookUpWaitsOnASilentResolver)
{
    if (std::getenv("QCLIENT_SILENT_RESOLVER") == nullptr)
        GTEST_SKIP() << "no silent resolver here (RunWithSilentResolver.sh sets one up)";
    ASSERT_TRUE(SilentResolver()) << std::strerror(errno);
    ServesAPersonASetAndAnotherProgramWhileItWaits(
        {"78 with time-out 0 to a host name the resolver never answers",
         [](testing_support::SilentPeers& peers) {
             return Row{kSocketConnect,
                        Fields(u"SOCK(1)¤\"peer.example\"¤") + IntToString(peers.SilentServer()) + Fields(u"¤1¤0")};
         },
         "Error finding host by address!", 0});
}

}  // namespace
}  // namespace system_test
