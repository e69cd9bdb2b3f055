// The network packet log command (97) as a project runs it, against stream-driver fakes
// of the capture-port driver ("cxport.dll") and the packet-log driver ("netlog.dll")
// installed through the driver host: the control sequence with its tag buffers, each
// refusal with its code and location, and the waiting form, whose find the fake posts to
// the page (message 1029) while the command waits on the page's own thread.
#include "NetCommandsTestSupport.h"

#include "foundation/SystemHelpers.h"
#include "pages/SystemNotifications.h"
#include "platform/DriverHost.h"
#include "platform/LastError.h"
#include "platform/ui/MessageQueue.h"

#include <cstring>

namespace {

using namespace net_test;

constexpr uint32_t kFailure = platform::kErrorGenFailure;

struct Call {
    char driver;  // 'C' capture port, 'N' packet log
    uint32_t code;
    std::vector<uint8_t> input;
    bool operator==(const Call&) const = default;
};

void PrintTo(const Call& call, std::ostream* out)
{
    *out << call.driver << call.code << "[";
    for (uint8_t byte : call.input)
        *out << ' ' << static_cast<int>(byte);
    *out << " ]";
}

std::vector<Call> g_calls;
char g_failingDriver = 0;
uint32_t g_failingCode = 0;
uint64_t g_window = 0;
std::vector<uint16_t> g_find;  // posted to the page when the configuration ends

class FakeDriver : public platform::StreamDriver {
public:
    explicit FakeDriver(char driver) : m_driver(driver) {}
    bool IoControl(uint32_t code, std::span<const std::byte> input, std::span<std::byte>, uint32_t&) override
    {
        std::vector<uint8_t> bytes(input.size());
        if (!input.empty())
            std::memcpy(bytes.data(), input.data(), input.size());
        g_calls.push_back({m_driver, code, bytes});
        if (m_driver == g_failingDriver && code == g_failingCode) {
            platform::SetLastError(kFailure);
            return false;
        }
        if (m_driver == 'N' && code == 101 && bytes.size() == sizeof g_window)
            std::memcpy(&g_window, bytes.data(), sizeof g_window);
        if (m_driver == 'N' && code == 106 && !g_find.empty()) {
            for (uint16_t unit : g_find)
                ui::PostMessage(ui::HWND::FromValue(g_window), kMonitorCharacterMessage, 0, unit);
            ui::PostMessage(ui::HWND::FromValue(g_window), kMonitorCharacterMessage, 0, 0);
        }
        return true;
    }

private:
    char m_driver;
};

class NetlogTest : public NetCommandsTest {
protected:
    void SetUp() override
    {
        NetCommandsTest::SetUp();
        platform::InstallDriverLibrary(u"cxport.dll", [] { return std::make_unique<FakeDriver>('C'); });
        platform::InstallDriverLibrary(u"netlog.dll", [] { return std::make_unique<FakeDriver>('N'); });
    }
    void TearDown() override
    {
        platform::RemoveDriverLibrary(u"cxport.dll");
        platform::RemoveDriverLibrary(u"netlog.dll");
        g_calls.clear();
        g_failingDriver = 0;
        g_failingCode = 0;
        g_window = 0;
        g_find.clear();
        NetCommandsTest::TearDown();
    }
};

std::vector<uint8_t> Bytes(std::initializer_list<int> values)
{
    std::vector<uint8_t> bytes;
    for (int value : values)
        bytes.push_back(static_cast<uint8_t>(value));
    return bytes;
}

TEST_F(NetlogTest, ControlSequenceHandsOverTheTagsInTheirEncoding)
{
    // The root page of a project with this command starts the drivers itself as it opens
    // and stops them as it closes: only the command's own calls are kept.
    std::vector<Call> calls;
    AddCasePage(1, {Check(u"clear", [](CMyFormDlg&) { g_calls.clear(); }),
                    {97, Fields(u"0¤\"ABC\"¤\"XY\"¤0¤10¤2¤LVAR(1)")}, Error(),
                    {97, Fields(u"0¤\"\u00E9\"¤\"<2>\"¤0¤0¤4¤LVAR(1)¤0")}, Error(),
                    {97, Fields(u"0¤\"\u00E9x\"¤\"<3>\"¤0¤0¤7¤LVAR(1)¤5")}, Error(),
                    Check(u"keep", [&calls](CMyFormDlg&) { calls = g_calls; })});
    OpenProjectAndData();
    RunCase(1);
    g_calls = calls;
    EXPECT_EQ(errors, (std::vector<ErrorRow>{Success(), Success(), Success()}));
    ASSERT_EQ(g_calls.size(), 21u);
    std::vector<uint8_t> window(sizeof g_window);
    std::memcpy(window.data(), &g_window, sizeof g_window);
    EXPECT_NE(g_window, 0u);
    const std::vector<Call> expected = {
        {'C', 1000, {}},
        {'N', 1, {}},
        {'N', 101, window},
        {'N', 102, Bytes({'A', 0, 'B', 0, 'C', 0, 0})},  // the tag's length times two, plus one
        {'N', 103, Bytes({'X', 0, 'Y', 0, 0})},
        {'N', 104, Bytes({2, 0, 0, 0})},
        {'N', 106, Bytes({1})},  // an absent eighth field sets the option
        {'C', 1000, {}},
        {'N', 1, {}},
        {'N', 101, window},
        {'N', 102, Bytes({0xC3, 0xA9, 0})},
        {'N', 103, Bytes({2, 0})},
        {'N', 104, Bytes({4, 0, 0, 0})},
        {'N', 106, Bytes({0})},
        {'C', 1000, {}},
        {'N', 1, {}},
        {'N', 101, window},
        {'N', 102, Bytes({0xE9, 'x', 0})},  // the system's 8-bit code page, its length plus one
        {'N', 103, Bytes({3, 0})},
        {'N', 104, Bytes({7, 0, 0, 0})},
        {'N', 106, Bytes({0})},  // any option but 1 clears it
    };
    EXPECT_EQ(g_calls, expected);
}

TEST_F(NetlogTest, RefusalsReportTheirStepAndStopTheSequence)
{
    platform::SetLastError(kFailure);
    const CString reason = GetLastErrorText(false);
    platform::SetLastError(platform::kErrorModNotFound);
    const CString missing = GetLastErrorText(false);
    struct Case {
        const char16_t* fields;
        char failingDriver;  // 'X': no driver installed at all
        uint32_t failingCode;
        ErrorRow expected;
        size_t calls;
    };
    const Case cases[] = {
        {u"0¤\"\"¤\"E\"¤0¤0¤2¤LVAR(1)", 0, 0, Expect(-1201, u"Start and End Tags must be different from \"\"!", u"1.355"), 0},
        {u"0¤\"S\"¤\"\"¤0¤0¤2¤LVAR(1)", 0, 0, Expect(-1201, u"Start and End Tags must be different from \"\"!", u"1.355"), 0},
        {u"0¤\"TAG\"¤\"TAG\"¤0¤0¤2¤LVAR(1)", 0, 0, Expect(-1201, u"Start and End Tags must be different!", u"1.356"), 0},
        {u"0¤\"TAG\"¤\"tag\"¤0¤0¤2¤LVAR(1)", 0, 0, Success(), 7},
        {u"0¤\"S\"¤\"E\"¤0¤0¤2¤LVAR(1)", 'X', 0, Expect(-1202, u"Error loading netlog!\n" + missing, u"1.363"), 0},
        {u"0¤\"S\"¤\"E\"¤0¤0¤2¤LVAR(1)", 'C', 1000, Expect(-1202, u"Error loading netlog!\n31:" + reason, u"1.363"), 1},
        {u"0¤\"S\"¤\"E\"¤0¤0¤2¤LVAR(1)", 'N', 1, Expect(-1203, u"Error starting netlog!\n" + reason, u"1.364"), 2},
        {u"0¤\"S\"¤\"E\"¤0¤0¤2¤LVAR(1)", 'N', 101, Expect(-1204, u"Error configuring netlog!\n" + reason, u"1.365"), 3},
        {u"0¤\"S\"¤\"E\"¤0¤0¤2¤LVAR(1)", 'N', 102, Expect(-1204, u"Error configuring netlog!\n" + reason, u"1.366"), 4},
        {u"0¤\"S\"¤\"E\"¤0¤0¤2¤LVAR(1)", 'N', 106, Expect(-1204, u"Error configuring netlog!\n" + reason, u"1.369"), 7},
        {u"0¤\"S\"¤\"E\"¤0¤0¤7¤LVAR(1)", 'N', 103, Expect(-1204, u"Error configuring netlog!\n" + reason, u"1.371"), 5},
        {u"0¤\"S\"¤\"E\"¤0¤0¤7¤LVAR(1)", 'N', 104, Expect(-1204, u"Error configuring netlog!\n" + reason, u"1.372"), 6},
        {u"0¤\"S\"¤\"E\"¤0¤0¤0¤LVAR(1)", 'N', 106, Expect(-1204, u"Error configuring netlog!\n" + reason, u"1.373"), 7},
    };
    std::vector<Row> rows;
    std::vector<size_t> calls;
    int index = 0;
    for (const Case& c : cases) {
        rows.push_back(Check(u"driver" + IntToString(index++), [&c, this](CMyFormDlg&) {
            g_calls.clear();
            g_failingDriver = c.failingDriver;
            g_failingCode = c.failingCode;
            if (c.failingDriver == 'X')
                platform::RemoveDriverLibrary(u"cxport.dll");
            else
                platform::InstallDriverLibrary(u"cxport.dll", [] { return std::make_unique<FakeDriver>('C'); });
        }));
        rows.push_back({97, Fields(c.fields)});
        rows.push_back(Error());
        rows.push_back(Check(u"calls" + IntToString(index), [&calls](CMyFormDlg&) { calls.push_back(g_calls.size()); }));
    }
    AddCasePage(1, rows);
    OpenProjectAndData();
    RunCase(1);
    ASSERT_EQ(errors.size(), std::size(cases));
    for (size_t i = 0; i < std::size(cases); ++i) {
        EXPECT_EQ(errors[i], cases[i].expected) << i;
        EXPECT_EQ(calls[i], cases[i].calls) << i;
    }
}

// Before the waiting form served the page's messages, a find posted to the page could
// never arrive while the command waited on the page's thread: nothing was stored. The
// find is stored as collected, a character per byte or unit, without the decoding the
// page gives the finds it delivers itself (a regression: UTF-8 and UTF-7 were decoded).
TEST_F(NetlogTest, WaitingFormTakesTheFirstFindAsCollectedAndStops)
{
    struct Case {
        int encoding;
        std::vector<uint16_t> find;
        CString stored;
    };
    const Case cases[] = {
        {4, {'C', 'a', 'f', 0xC3, 0xA9}, u"Caf\u00C3\u00A9"},
        {5, {'A', '+', 'A', 'K', 'M', '-'}, u"A+AKM-"},
        {2, {'O', 0x20AC}, u"O\u20AC"},
        {0, {'x', 0xE9}, u"x\u00E9"},
    };
    std::vector<Row> rows;
    int index = 0;
    for (const Case& c : cases) {
        rows.push_back({33, Fields(u"LVAR(1)¤1¤\"none\"")});
        rows.push_back(Check(u"find" + IntToString(index++), [&c](CMyFormDlg&) {
            g_calls.clear();
            g_find = c.find;
        }));
        rows.push_back({97, Fields(u"0¤\"<S>\"¤\"<E>\"¤1¤30¤") + IntToString(c.encoding) + Fields(u"¤LVAR(1)")});
        rows.push_back(Error());
        rows.push_back(Report({u"LVAR(1)"}));
        rows.push_back(Check(u"stopped" + IntToString(index), [](CMyFormDlg&) {
            ASSERT_GE(g_calls.size(), 2u);
            EXPECT_EQ(g_calls[g_calls.size() - 2], (Call{'N', 2, {}}));
            EXPECT_EQ(g_calls.back(), (Call{'C', 1001, {}}));
        }));
    }
    // The waiting form stores the find without raising the page's monitor event.
    AddEventPage(rows, {{u"S_(1)", {Report({u"\"monitor event\""})}}});
    OpenProjectAndData();
    const auto reports = RunCase(1);
    ASSERT_EQ(reports.size(), std::size(cases));
    for (size_t i = 0; i < std::size(cases); ++i) {
        EXPECT_EQ(reports[i], std::vector<CString>{cases[i].stored}) << i;
        EXPECT_EQ(errors[i], Success()) << i;
    }
}

TEST_F(NetlogTest, WaitingWithoutAFindEndsAtTheTimeOutAndStoresNothing)
{
    std::vector<Call> calls;
    AddCasePage(1, {Check(u"clear", [](CMyFormDlg&) { g_calls.clear(); }), {33, Fields(u"LVAR(1)¤1¤\"none\"")},
                    {97, Fields(u"0¤\"S\"¤\"E\"¤1¤0¤2¤LVAR(1)")}, Error(), Report({u"LVAR(1)"}),
                    // A waiting field read as written: VAR(1) does not wait, even holding 1.
                    {33, Fields(u"LVAR(2)¤1¤1")}, {97, Fields(u"0¤\"S\"¤\"E\"¤LVAR(2)¤60¤2¤LVAR(1)")}, Error(),
                    Check(u"keep", [&calls](CMyFormDlg&) { calls = g_calls; })});
    OpenProjectAndData();
    const auto reports = RunCase(1);
    g_calls = calls;
    EXPECT_EQ(errors, (std::vector<ErrorRow>{Success(), Success()}));
    EXPECT_EQ(LastReport(reports), std::vector<CString>{u"none"});
    ASSERT_FALSE(g_calls.empty());
    EXPECT_EQ(g_calls.back(), (Call{'N', 106, Bytes({1})}));  // the second run keeps the capture running
    EXPECT_EQ(std::count(g_calls.begin(), g_calls.end(), Call{'C', 1001, {}}), 1);
}

}  // namespace
