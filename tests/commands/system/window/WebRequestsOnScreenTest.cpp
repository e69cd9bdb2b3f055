// The page's thread takes the host's events while an HTTP request (279) or a SOAP call
// (270) waits for its server, on a real display: the page runs in the screen window on a
// virtual X server of its own (RunOnXvfb.sh), the server is a peer on loopback that holds
// its answer, and meanwhile another program (xclip) pastes the page's text, a person
// (XTest, on a thread and a connection of the test's own) answers a set's box by key and
// types into the page's Input, which the page's queue takes at once and the Input once
// the command is done. A server that answers once the person is done gives the
// command its answer; a server that never answers ends the command at its time-out with
// the time-out error. The person's waits last until what they wait for is there, each
// with a fail-safe.
#include "GuardedLoop.h"
#include "SystemCommandTestSupport.h"
#include "WaitingPagePerson.h"
#include "XScreenPicture.h"

#include "foundation/CipherSettings.h"
#include "foundation/StringCipher.h"
#include "platform/ui/Display.h"
#include "platform/ui/Input.h"
#include "platform/ui/Window.h"
#include "runtime/Variables.h"
#include "support/LoopbackListener.h"
#include "support/TimeBounds.h"

#include <QWindow>
#include <xcb/xcb.h>
#include <xcb/xtest.h>

#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <memory>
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
constexpr int kClipboardSet = 124;
constexpr int kSoapCall = 270;
constexpr int kHttpRequest = 279;

constexpr uint32_t kReturnSym = 0xff0d;
constexpr uint32_t kLetterXSym = 0x78;
constexpr uint32_t kLetterYSym = 0x79;
constexpr uint32_t kLetterZSym = 0x7a;


// A web server on loopback that reads one request whole and holds its answer until it is
// released (a server that never answers is never released). It tells when the request
// has arrived and when the client has closed the line.
class HeldAnswerPeer {
public:
    ~HeldAnswerPeer()
    {
        m_stop = true;
        if (m_listener >= 0)
            ::shutdown(m_listener, SHUT_RDWR);
        if (m_thread.joinable())
            m_thread.join();
        if (m_listener >= 0)
            ::close(m_listener);
    }
    bool Start()
    {
        if (!testing_support::ListenOnLoopback(4, m_listener, m_port))
            return false;
        m_thread = std::thread([this] { Serve(); });
        return true;
    }
    int Port() const { return m_port; }
    bool Arrived() const { return m_arrived.load(); }
    bool ClientClosed() const { return m_closed.load(); }
    void Release() { m_released = true; }

private:
    void Serve()
    {
        pollfd waiting{m_listener, POLLIN, 0};
        while (!m_stop && ::poll(&waiting, 1, 20) == 0) {
        }
        const int line = m_stop ? -1 : ::accept(m_listener, nullptr, nullptr);
        if (line < 0)
            return;
        // The request: its header lines, then as many bytes as it announces.
        std::string request;
        size_t end = std::string::npos;
        const auto giveUp = std::chrono::steady_clock::now() + kPersonFailSafe;
        bool open = true;
        while (open && !m_stop && std::chrono::steady_clock::now() < giveUp) {
            end = request.find("\r\n\r\n");
            if (end != std::string::npos) {
                const size_t length = request.find("Content-Length: ");
                const size_t body = length == std::string::npos ? 0 : std::stoul(request.substr(length + 16));
                if (request.size() >= end + 4 + body)
                    break;
            }
            open = Receive(line, request);
        }
        m_arrived = true;
        // Held until released, the client gives up or the peer ends.
        const auto holdEnd = std::chrono::steady_clock::now() + 4 * kPersonFailSafe;
        std::string rest;
        while (open && !m_released && !m_stop && std::chrono::steady_clock::now() < holdEnd)
            open = Receive(line, rest);
        if (open && m_released) {
            const std::string answer = "HTTP/1.0 200 OK\r\nContent-Type: text/plain\r\nContent-Length: 5\r\n\r\nhello";
            [[maybe_unused]] const ssize_t sent = ::send(line, answer.data(), answer.size(), MSG_NOSIGNAL);
            while (open && !m_stop && std::chrono::steady_clock::now() < holdEnd)
                open = Receive(line, rest);
        }
        m_closed = !open;
        ::close(line);
    }
    // Waits up to 20 ms for bytes; false once the client has closed the line.
    static bool Receive(int line, std::string& into)
    {
        pollfd waiting{line, POLLIN, 0};
        if (::poll(&waiting, 1, 20) <= 0)
            return true;
        char buffer[4096];
        const ssize_t got = ::recv(line, buffer, sizeof buffer, 0);
        if (got <= 0)
            return false;
        into.append(buffer, static_cast<size_t>(got));
        return true;
    }

    int m_listener = -1;
    int m_port = 0;
    std::atomic<bool> m_stop{false};
    std::atomic<bool> m_arrived{false};
    std::atomic<bool> m_released{false};
    std::atomic<bool> m_closed{false};
    std::thread m_thread;
};

// The 26 fields of an HTTP request row to 127.0.0.1 with the answer in VAR(1).
Row Http(int port, const CString& timeout)
{
    const std::map<int, CString> fields{
        {1, Literal(u"127.0.0.1")}, {2, Literal(u"/held")}, {3, IntToString(port)}, {4, u"1"},  {7, u"1"},
        {10, u"VAR(1)"},            {12, u"0"},             {13, u"VAR(2)"},        {14, u"VAR(3)"},
        {15, u"VAR(4)"},            {16, u"0"},             {17, timeout},          {18, u"0"},
        {24, u"0"},                 {26, u"0"}};
    CString text;
    for (int number = 1; number <= 26; ++number) {
        if (number > 1)
            text += u'\x02';
        if (fields.count(number) != 0)
            text += fields.at(number);
        else if (number == 6 || number == 21)
            text += ScrambleText(u"\"\"", StoredPasswordKey());
        else if (number != 11 && number != 19)
            text += u"\"\"";
    }
    return {kHttpRequest, text};
}

// The 33 fields of a SOAP call (kind 1, a POST) to 127.0.0.1 with the answer in VAR(1).
Row Soap(int port, const CString& timeout)
{
    CString text;
    for (int number = 1; number <= 33; ++number) {
        if (number > 1)
            text += u'\x02';
        switch (number) {
        case 2: text += u"1"; break;
        case 4: text += Literal(u"127.0.0.1/held"); break;
        case 5: text += IntToString(port); break;
        case 6: text += u"1"; break;
        case 8: case 28: text += ScrambleText(u"\"\"", StoredPasswordKey()); break;
        case 9: text += Literal(u"Content-Type: text/xml; charset=utf-8"); break;
        case 10: text += Literal(u"<s:Envelope xmlns:s=\"\"urn:s\"\"><s:Body/></s:Envelope>"); break;
        case 12: text += u"VAR(1)"; break;
        case 19: text += u"VAR(2)"; break;
        case 20: text += u"VAR(3)"; break;
        case 21: text += u"VAR(4)"; break;
        case 23: text += timeout; break;
        case 18: case 22: case 24: case 31: case 33: text += u"0"; break;
        case 1: case 3: case 11: case 14: case 15: case 16: case 17: case 25: case 26: break;
        default: text += u"\"\""; break;
        }
    }
    return {kSoapCall, text};
}

class WebRequestsOnScreenTest : public SystemCommandsTest {
protected:
    void SetUp() override
    {
        SystemCommandsTest::SetUp();
        m_file = (std::filesystem::temp_directory_path() / ("qclient-web-paste-" + std::to_string(getpid()))).string();
    }
    void TearDown() override
    {
        if (m_person.joinable())
            m_person.join();
        std::filesystem::remove(m_file);
        SystemCommandsTest::TearDown();
    }

    CString Var(int index) { return state.globals.MainTable().GetValue(index); }
    void SetVar(int index, const CString& value) { state.globals.MainTable().Set(index, value, true, kVariableText); }

    // A row that notes the page's window and Input, focuses the Input, and notes where the
    // screen window stands on the root.
    Row NotePage()
    {
        return Check(u"note page", [this](CMyFormDlg& page) {
            m_pageWindow = page.GetSafeHwnd();
            m_input = page.Controls()->FindControlById(10)->GetWindow()->GetSafeHwnd();
            ui::SetFocus(m_input);
            QWindow* window = XScreenPicture::ScreenWindow();
            ASSERT_NE(window, nullptr);
            m_panel.window = static_cast<xcb_window_t>(window->winId());
            xcb_connection_t* x = m_screen.Connection();
            const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(x)).data->root;
            xcb_translate_coordinates_reply_t* origin =
                xcb_translate_coordinates_reply(x, xcb_translate_coordinates(x, m_panel.window, root, 0, 0), nullptr);
            ASSERT_NE(origin, nullptr);
            m_panel.x = origin->dst_x;
            m_panel.y = origin->dst_y;
            std::free(origin);
        });
    }
    // A row that starts the person: `act` runs on a thread of its own with a person at
    // the X server; the page goes on at once.
    Row StartPerson(std::function<void(Person&)> act)
    {
        return Check(u"person" + IntToString(++m_persons), [this, act = std::move(act)](CMyFormDlg&) {
            if (m_person.joinable())
                m_person.join();
            m_person = std::thread([this, act] {
                Person person(m_panel);
                if (!person.Ready()) {
                    m_personFailures.push_back("no connection to the X server");
                    return;
                }
                act(person);
            });
        });
    }
    // On the person's thread: what went wrong.
    void Failed(const std::string& what) { m_personFailures.push_back(what); }

    // While the page's command waits for `peer`: another program pastes the page's text,
    // the set's box is answered by key, and typing joins the page's queue; each is done
    // while the server still holds its answer. Then the server answers when `release`.
    void ActDuringTheRequest(Person& person, HeldAnswerPeer& peer, bool release)
    {
        if (!WaitUntil([&] { return peer.Arrived(); }))
            return Failed("the request never reached the server");
        const std::optional<int> status = RunOtherProgram("xclip -selection clipboard -o > " + m_file);
        if (status != 0 || ReadFile(m_file) != "from the page")
            Failed("another program could not paste the page's text");
        if (peer.ClientClosed())
            return Failed("the command ended before the other program pasted");
        SetVar(60, u"1");
        ui::HWND box;
        if (!WaitUntil([&] { return bool(box = BoxInFrontOf(m_pageWindow)); }))
            return Failed("the set's box never came up");
        ui::RECT area;
        if (!ui::GetWindowRect(box, &area) || !WaitUntil([&] { return person.ShowsAsComposed(area); }))
            return Failed("the X server never showed the set's box");
        person.Press(kReturnSym);
        if (!WaitUntil([&] { return Var(61) == u"1"; }))
            return Failed("the set's box was not answered");
        // Once the box is gone, the typing into the focused Input joins the device's queue
        // (its key state flips there as it joins) while the command waits; the page reads
        // its queue once the command is done.
        const int16_t before = ui::GetAsyncKeyState('Z');
        for (const uint32_t key : {kLetterXSym, kLetterYSym, kLetterZSym})
            person.Press(key);
        if (!WaitUntil([&] {
                const int16_t now = ui::GetAsyncKeyState('Z');
                return (now & 0x01) != (before & 0x01) && now >= 0;
            }))
            return Failed("the typing never joined the queue");
        if (peer.ClientClosed())
            return Failed("the command ended before the person was done");
        if (release)
            peer.Release();
    }

    XScreenPicture m_screen;
    Panel m_panel;
    ui::HWND m_pageWindow;
    ui::HWND m_input;
    std::thread m_person;
    std::vector<std::string> m_personFailures;
    std::string m_file;

private:
    int m_persons = 0;
};

// Regression: an HTTP request and a SOAP call froze the page for the whole exchange: the
// transfer blocked the page's thread, so another program's paste hung, a set's box was
// never drawn nor answered, and typed keys waited. Now the page serves all of them while
// the server holds its answer; the command then gets the answer, or, from a server that
// never answers, ends at its time-out with the time-out error.
TEST_F(WebRequestsOnScreenTest, APageThatWaitsForAServerServesPastesBoxesAndTyping)
{
    ASSERT_TRUE(m_screen.Ready()) << "no X server";
    if (!HaveXclip())
        GTEST_SKIP() << "xclip is not installed";
    // Long enough for everything the person does, however loaded the machine.
    const CString timeout = IntToString(testing_support::TimeBound(10000));
    struct Case {
        const char* name;
        std::function<Row(int port)> command;
        bool answers;
    };
    const std::vector<Case> cases = {
        {"279 to a server that answers late", [](int port) { return Http(port, u"0"); }, true},
        {"270 to a server that answers late", [](int port) { return Soap(port, u"0"); }, true},
        {"279 to a server that never answers", [&](int port) { return Http(port, timeout); }, false},
        {"270 to a server that never answers", [&](int port) { return Soap(port, timeout); }, false},
    };
    // The set waits for the person's word, asks, and says it was answered.
    std::vector<Row> set = Guarded(Unset(60), {{kWait, Fields(u"1¤0")}}, 1, kSetRounds);
    set.push_back({kMessageBox, Fields(u"\"Wait\"¤\"The set asks\"¤0¤0¤0¤")});
    set.push_back({kAssign, Fields(u"VAR(61)¤2¤1")});
    std::vector<std::unique_ptr<HeldAnswerPeer>> peers;
    for (size_t index = 0; index < cases.size(); ++index) {
        const int pageId = static_cast<int>(index) + 1;
        peers.push_back(std::make_unique<HeldAnswerPeer>());
        ASSERT_TRUE(peers.back()->Start());
        HeldAnswerPeer& peer = *peers.back();
        project.AddControl(pageId, 10, kInputControl, u"Name",
                           {{u"PGDXPS", u"10"}, {u"PGDYPS", u"10"}, {u"PGDWDT", u"120"}, {u"PGDHGT", u"24"}});
        int order = 0;
        for (const Row& row : set)
            project.AddAction(pageId, -2, u"P_1", ++order, row.code, row.parameter);
        const bool answers = cases[index].answers;
        const std::vector<Row> rows = {
            NotePage(),
            {kClipboardSet, Fields(u"\"from the page\"¤1")},
            {kAssign, Fields(u"VAR(1)¤1¤\"before\"")},
            {kAssign, Fields(u"VAR(60)¤2¤0")},
            {kAssign, Fields(u"VAR(61)¤2¤0")},
            {kCallSet, Fields(u"ASET(1)¤1")},
            StartPerson([this, &peer, answers](Person& person) { ActDuringTheRequest(person, peer, answers); }),
            cases[index].command(peer.Port()),
            {kWait, Fields(u"0¤1")},
            Report({u"VAR(1)", u"ERRORCODE", u"IERRORCODE", u"ERRORMSG", u"CTRL(10)", u"VAR(61)"}),
        };
        AddCasePage(pageId, rows);
    }
    OpenProjectAndData();
    for (size_t index = 0; index < cases.size(); ++index) {
        SCOPED_TRACE(cases[index].name);
        const Reports reports = RunCase(static_cast<int>(index) + 1);
        if (m_person.joinable())
            m_person.join();
        EXPECT_EQ(m_personFailures, std::vector<std::string>());
        m_personFailures.clear();
        ASSERT_EQ(reports.size(), 1u);
        const std::vector<CString>& values = reports[0];
        ASSERT_EQ(values.size(), 6u);
        EXPECT_EQ(values[4], u"xyz") << "the typing stands in the Input";
        EXPECT_EQ(values[5], u"1") << "the set's box was answered";
        const bool http = std::string(cases[index].name).rfind("279", 0) == 0;
        if (cases[index].answers) {
            EXPECT_EQ(values[0], u"hello");
            EXPECT_EQ(values[1], u"0") << values[3].ToUtf8();
        } else {
            EXPECT_EQ(values[0], u"before") << "nothing is stored";
            EXPECT_EQ(values[1], u"-1903");
            EXPECT_EQ(values[2], http ? u"1.915" : u"1.890");
            EXPECT_NE(values[3].Find(u"(12002)"), -1) << values[3].ToUtf8();
        }
    }
}

}  // namespace
}  // namespace system_test
