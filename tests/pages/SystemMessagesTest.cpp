// System messages on headless pages of fixture projects: the root page registers the
// network and wake-up notifications (clearing those of earlier runs) and its watcher
// turns system events raised through the platform's notification service into S_(3)
// to S_(5) on the current page, a nested one included; driver messages reach the
// current page through the top-window message redirector (trigger, GPI, monitor text,
// scan data, Baracoda data, the move home) and the RFID tag notification by direct send.
#include "PageTestSupport.h"

#include "actions/DeviceDriverCalls.h"
#include "platform/DriverHost.h"
#include "platform/LastError.h"
#include "platform/Notifications.h"
#include "platform/ui/MessageBox.h"
#include "platform/ui/MessageQueue.h"
#include "runtime/MessageRedirector.h"
#include "support/BluezPeer.h"

#include <algorithm>

namespace pages_test {
namespace {

constexpr int kCloseFormCode = 23;

std::vector<CString> g_monitorBlocks;

// A simulated stream driver that logs its control codes (and input sizes) by device.
class LoggingDriver : public platform::StreamDriver {
public:
    LoggingDriver(std::vector<std::string>& log, std::string device, uint32_t failingCode)
        : m_log(log), m_device(std::move(device)), m_failingCode(failingCode)
    {
    }
    bool IoControl(uint32_t code, std::span<const std::byte> input, std::span<std::byte>, uint32_t&) override
    {
        m_log.push_back(m_device + " " + std::to_string(code) + " " + std::to_string(input.size()));
        if (code == m_failingCode) {
            platform::SetLastError(platform::kErrorGenFailure);
            return false;
        }
        return true;
    }

private:
    std::vector<std::string>& m_log;
    std::string m_device;
    uint32_t m_failingCode;
};

CString Events(std::initializer_list<const char16_t*> codes)
{
    CString list;
    for (const char16_t* code : codes) {
        if (!list.IsEmpty())
            list += kSeparator;
        list += code;
    }
    return list;
}

CString NamedEventPath(const char16_t* name)
{
    return CString(platform::kNamedEventsPath) + name;
}

std::vector<CString> RegisteredApplications()
{
    std::vector<platform::NotificationHandle> handles;
    std::vector<CString> applications;
    if (!platform::GetUserNotificationHandles(handles, 256))
        return applications;
    for (platform::NotificationHandle handle : handles) {
        platform::NotificationTrigger trigger;
        if (platform::GetUserNotification(handle, trigger))
            applications.push_back(trigger.application);
    }
    return applications;
}

class SystemMessagesTest : public PageProjectTest {
protected:
    void SetUp() override
    {
        PageProjectTest::SetUp();
        platform::ResetUserNotifications();
    }
    void TearDown() override
    {
        platform::ResetUserNotifications();
        SetMonitorBlockHandler(nullptr);
        PageProjectTest::TearDown();
    }

    // Posts a message to the redirector window as a driver does.
    void PostToRedirector(ui::UINT message, ui::WPARAM wParam, ui::LPARAM lParam)
    {
        ASSERT_TRUE(state.redirector);
        ASSERT_TRUE(ui::PostMessage(state.redirector->GetSafeHwnd(), message, wParam, lParam));
    }
};

TEST_F(SystemMessagesTest, SystemEventsRaiseTheRootPagesNetworkAndWakeupEvents)
{
    // The wake-up's source, a system bus of the test's own (one that cannot be reached
    // would show the registration's message box).
    testing_support::PrivateBus bus;
    if (bus.Address().empty())
        GTEST_SKIP() << "dbus-daemon cannot be started";
    testing_support::SystemBusAddress systemBus(bus.Address());
    // A notification left by an earlier run, and one of another program that stays.
    platform::NotificationTrigger stale;
    stale.type = platform::kNotificationTypeEvent;
    stale.event = platform::kNotificationEventNetConnect;
    stale.application = CString(u"\\\\.\\notifications\\namedevents\\quorvel_event_net_connect");
    const platform::NotificationHandle staleHandle = platform::SetUserNotification(stale);
    platform::NotificationTrigger other = stale;
    other.application = u"\\Windows\\Other.exe";
    ASSERT_NE(platform::SetUserNotification(other), 0u);

    project.AddPage(1, u"Main", true, {{u"PAGEVN", Events({u"X13", u"S_(3)", u"S_(4)", u"S_(5)"})}});
    project.AddAction(1, -2, u"X13", 1, kProbeCode, u"up");
    project.AddAction(1, -2, u"S_(3)", 1, kProbeCode, u"connected");
    project.AddAction(1, -2, u"S_(4)", 1, kProbeCode, u"disconnected");
    project.AddAction(1, -2, u"S_(5)", 1, kProbeCode, u"woken");
    project.AddAction(1, -2, u"S_(5)", 2, kCloseFormCode, u"");
    OpenProject();

    const PageWatcher* watcher = nullptr;
    Probe(u"up", [&](CMyFormDlg& page) {
        watcher = page.Watcher();
        ASSERT_NE(watcher, nullptr);
        EXPECT_TRUE(watcher->IsRunning());
        ASSERT_EQ(watcher->WatchedCount(), 4);
        EXPECT_EQ(watcher->WatchedMessage(0), 1031u);
        EXPECT_EQ(watcher->WatchedMessage(1), 1032u);
        EXPECT_EQ(watcher->WatchedMessage(2), 1033u);
        EXPECT_EQ(watcher->WatchedMessage(3), 0u) << "the stop event comes last";
        EXPECT_NE(watcher->NotificationEvent(NotificationKind::Stop), nullptr);
        // The stale registration went; one per event is registered now.
        EXPECT_EQ(RegisteredApplications(),
                  (std::vector<CString>{u"\\Windows\\Other.exe", NamedEventPath(kNetConnectEventName),
                                        NamedEventPath(kNetDisconnectEventName), NamedEventPath(kWakeupEventName)}));
        platform::NotificationTrigger gone;
        EXPECT_FALSE(platform::GetUserNotification(staleHandle, gone));
        // The system's events, in the order the watcher sees them: each signalled event
        // is reset before the next wait, so one message per event.
        EXPECT_EQ(platform::RaiseSystemEvent(platform::kNotificationEventNetConnect), 1u);
    });
    Probe(u"connected", [&](CMyFormDlg&) {
        EXPECT_EQ(platform::RaiseSystemEvent(platform::kNotificationEventNetDisconnect), 1u);
    });
    Probe(u"disconnected", [&](CMyFormDlg&) {
        EXPECT_EQ(platform::RaiseSystemEvent(platform::kNotificationEventWakeup), 1u);
    });

    EXPECT_EQ(RunRoot(), 0);
    EXPECT_EQ(ProbesRun(), (std::vector<CString>{u"up", u"connected", u"disconnected", u"woken"}));
    // The closed root page let go of its events: nobody holds them any more, so a system
    // event now sets nothing. Its registrations stay until the next root page clears them.
    EXPECT_EQ(platform::RaiseSystemEvent(platform::kNotificationEventNetConnect), 0u);
    EXPECT_EQ(RegisteredApplications().size(), 4u);
    EXPECT_EQ(platform::OpenEvent(kThreadStopEventName), nullptr);
}

TEST_F(SystemMessagesTest, ANestedPageGetsTheNetworkEventWhileItIsOpen)
{
    project.AddPage(1, u"Main", true, {{u"PAGEVN", Events({u"X4", u"S_(3)"})}});
    project.AddPage(2, u"Detail", false, {{u"PAGEVN", Events({u"X13", u"S_(3)", u"S_(4)"})}});
    project.AddAction(1, -2, u"X4", 1, 1, u"FORM(2)");
    project.AddAction(1, -2, u"X4", 2, kCloseFormCode, u"");
    project.AddAction(1, -2, u"S_(3)", 1, kProbeCode, u"root connected");
    project.AddAction(2, -2, u"X13", 1, kProbeCode, u"detail up");
    project.AddAction(2, -2, u"S_(3)", 1, kProbeCode, u"detail connected");
    project.AddAction(2, -2, u"S_(3)", 2, kCloseFormCode, u"");
    project.AddAction(2, -2, u"S_(4)", 1, kProbeCode, u"detail disconnected");
    OpenProject();

    Probe(u"detail up", [&](CMyFormDlg& page) {
        EXPECT_EQ(page.Watcher(), nullptr) << "only the root page watches";
        // The root page registered the connect notification only (its own actions).
        EXPECT_EQ(RegisteredApplications(), std::vector<CString>{NamedEventPath(kNetConnectEventName)});
        EXPECT_EQ(platform::RaiseSystemEvent(platform::kNotificationEventNetDisconnect), 0u);
        EXPECT_EQ(platform::RaiseSystemEvent(platform::kNotificationEventNetConnect), 1u);
    });
    EXPECT_EQ(RunRoot(), 0);
    EXPECT_EQ(ProbesRun(), (std::vector<CString>{u"detail up", u"detail connected"}));
}

TEST_F(SystemMessagesTest, WithoutNetworkActionsNothingIsWatchedButStaleNotificationsGo)
{
    platform::NotificationTrigger stale;
    stale.type = platform::kNotificationTypeEvent;
    stale.event = platform::kNotificationEventWakeup;
    stale.application = NamedEventPath(kWakeupEventName);
    ASSERT_NE(platform::SetUserNotification(stale), 0u);

    project.AddPage(1, u"Main", true, {{u"PAGEVN", Events({u"X13"})}});
    project.AddAction(1, -2, u"X13", 1, kProbeCode, u"up");
    project.AddAction(1, -2, u"X13", 2, kCloseFormCode, u"");
    OpenProject();
    Probe(u"up", [&](CMyFormDlg& page) {
        EXPECT_EQ(page.Watcher(), nullptr);
        EXPECT_EQ(platform::OpenEvent(kThreadStopEventName), nullptr) << "no stop event";
        EXPECT_TRUE(RegisteredApplications().empty());
    });
    EXPECT_EQ(RunRoot(), 0);
    EXPECT_EQ(ProbesRun(), std::vector<CString>{u"up"});
}

TEST_F(SystemMessagesTest, AFailedRegistrationIsShownAndTheEventStillWatched)
{
    testing_support::PrivateBus bus;
    if (bus.Address().empty())
        GTEST_SKIP() << "dbus-daemon cannot be started";
    testing_support::SystemBusAddress systemBus(bus.Address());
    platform::RefuseUserNotifications(platform::kErrorNotEnoughMemory);
    project.AddPage(1, u"Main", true, {{u"PAGEVN", Events({u"X13", u"S_(5)"})}});
    project.AddAction(1, -2, u"X13", 1, kProbeCode, u"up");
    project.AddAction(1, -2, u"X13", 2, kCloseFormCode, u"");
    OpenProject();
    ui::QueueMessageBoxAnswer(ui::IDOK);
    Probe(u"up", [&](CMyFormDlg& page) {
        ASSERT_NE(page.Watcher(), nullptr);
        EXPECT_EQ(page.Watcher()->WatchedCount(), 2);
        EXPECT_NE(page.Watcher()->NotificationEvent(NotificationKind::Wakeup), nullptr);
        EXPECT_TRUE(RegisteredApplications().empty());
    });
    EXPECT_EQ(RunRoot(), 0);
    const auto boxes = ui::TakeMessageBoxLog();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].text, CString(u"Error creating event NOTIFICATION_EVENT_WAKEUP!"));
}

TEST_F(SystemMessagesTest, DriverMessagesReachTheCurrentPageThroughTheRedirector)
{
    state.StartRedirector();
    project.AddPage(1, u"Main", true,
                    {{u"PAGFSC", u"0"}, {u"PAGXPS", u"20"}, {u"PAGYPS", u"30"}, {u"PAGWDT", u"200"},
                     {u"PAGHGT", u"200"},
                     {u"PAGEVN", Events({u"X13", u"S_(1)", u"S_(6)", u"S_(9)", u"S_(10)", u"S_(11)", u"S_(12)"})}});
    project.AddAction(1, -2, u"X13", 1, kProbeCode, u"post");
    project.AddAction(1, -2, u"S_(1)", 1, kProbeCode, u"monitor");
    project.AddAction(1, -2, u"S_(6)", 1, kProbeCode, u"scanned");
    project.AddAction(1, -2, u"S_(9)", 1, kProbeCode, u"trigger pressed");
    project.AddAction(1, -2, u"S_(10)", 1, kProbeCode, u"trigger released");
    project.AddAction(1, -2, u"S_(12)", 1, kProbeCode, u"tag found");
    project.AddAction(1, -2, u"S_(11)", 1, kProbeCode, u"gpi");
    project.AddAction(1, -2, u"S_(11)", 2, kCloseFormCode, u"");
    OpenProject();
    state.scanDataTarget = u"LVAR(1)";
    state.scanTypeTarget = u"LVAR(2)";
    state.baracodaDataTarget = u"LVAR(3)";
    state.baracodaData = {'B', 'C', 'R', 0xE9};
    state.monitorEncoding = 4;

    g_monitorBlocks.clear();
    SetMonitorBlockHandler([](CMyFormDlg& page, const CString& text) {
        g_monitorBlocks.push_back(text);
        page.RaisePageEvent(PageEvent::Monitor);
    });

    Probe(u"post", [&](CMyFormDlg& page) {
        EXPECT_EQ(state.redirectedRootPage != nullptr, true) << "the root page routes the redirector";
        PostToRedirector(1040, 7, 3);                             // pressed
        PostToRedirector(1040, 3, 3);                             // equal: nothing
        PostToRedirector(1040, 3, static_cast<ui::LPARAM>(-1));  // released (-1 is the largest)
        // "€" in UTF-8, one byte per message, then the block's end.
        for (const int byte : {0xE2, 0x82, 0xAC, 0})
            PostToRedirector(1029, 0, byte);
        // Scan data made for the message, type -5.
        ASSERT_TRUE(ui::PostMessageWithPayload(state.redirector->GetSafeHwnd(), 1050,
                                               std::make_unique<CString>(u"4006381333931"), 0,
                                               static_cast<uintptr_t>(-5)));
        // Three bytes of the Baracoda buffer; the page has no S_(7): a normal scan.
        PostToRedirector(1034, 3, 0);
        PostToRedirector(1037, 4, 0);  // a scanner that has not joined: consumed
        PostToRedirector(1049, 0, 0);  // home
        // The tag notification comes by direct send to the page.
        ui::SendMessage(page.GetSafeHwnd(), 1043, 0, 0);
        PostToRedirector(1042, 0, 0);  // GPI: its actions close the page
    });
    Probe(u"gpi", [&](CMyFormDlg& page) {
        EXPECT_EQ(page.localVariables.GetValue(1), CString(u"4006381333931"));
        EXPECT_EQ(page.localVariables.GetValue(2), CString(u"-5")) << "the type as a signed number";
        EXPECT_EQ(page.localVariables.GetValue(3), CString(u"BCR")) << "wParam bytes of the buffer";
        const ui::RECT window = page.GetWindowRect();
        EXPECT_EQ(window.left, 0);
        EXPECT_EQ(window.top, 0);
        EXPECT_EQ(window.Width(), 200) << "moved, not resized";
    });
    EXPECT_EQ(RunRoot(), 0);
    EXPECT_EQ(ProbesRun(), (std::vector<CString>{u"post", u"tag found", u"trigger pressed", u"trigger released",
                                                 u"monitor", u"scanned", u"scanned", u"gpi"}));
    EXPECT_EQ(g_monitorBlocks, std::vector<CString>{CString(u"\u20AC")});
    EXPECT_EQ(state.monitorBuffer, CString());
    EXPECT_TRUE(state.monitorBlockComplete);
    EXPECT_EQ(state.redirectedRootPage, nullptr) << "the router went with its page";
}

// Scan data go to the Input that has the focus when it has OnScanned actions of its own,
// and then to it alone; with the focus on an Input without them, to the page.
TEST_F(SystemMessagesTest, ScanDataGoToTheFocusedInputWithOnScannedActionsElseToThePage)
{
    state.StartRedirector();
    project.AddPage(1, u"Main", true, {{u"PAGEVN", Events({u"X13", u"S_(6)"})}});
    project.AddControl(1, 2, testing_support::kInputControl, u"Reads", {{u"PGDEVN", u"S_(6)"}, {u"PGDFOR", u"1"}});
    project.AddControl(1, 3, testing_support::kInputControl, u"Plain", {{u"PGDYPS", u"40"}, {u"PGDFOR", u"2"}});
    project.AddAction(1, -2, u"X13", 1, kProbeCode, u"post");
    project.AddAction(1, 2, u"S_(6)", 1, kProbeCode, u"input scanned");
    project.AddAction(1, -2, u"S_(6)", 1, kProbeCode, u"page scanned");
    project.AddAction(1, -2, u"S_(6)", 2, kCloseFormCode, u"");
    OpenProject();
    state.scanDataTarget = u"LVAR(1)";
    const auto scan = [&](const char16_t* data) {
        ASSERT_TRUE(ui::PostMessageWithPayload(state.redirector->GetSafeHwnd(), 1050, std::make_unique<CString>(data),
                                               0, 0));
    };
    const auto focus = [](CMyFormDlg& page, int id) {
        ControlBase* input = page.Controls()->FindControlById(id);
        ASSERT_NE(input, nullptr);
        ASSERT_NE(input->GetWindow(), nullptr);
        input->GetWindow()->SetFocus();
    };
    Probe(u"post", [&](CMyFormDlg& page) {
        focus(page, 2);
        scan(u"first");
    });
    Probe(u"input scanned", [&](CMyFormDlg& page) {
        EXPECT_EQ(page.localVariables.GetValue(1), CString(u"first"));
        focus(page, 3);
        scan(u"second");
    });
    Probe(u"page scanned", [&](CMyFormDlg& page) { EXPECT_EQ(page.localVariables.GetValue(1), CString(u"second")); });
    EXPECT_EQ(RunRoot(), 0);
    EXPECT_EQ(ProbesRun(), (std::vector<CString>{u"post", u"input scanned", u"page scanned"}));
}

TEST_F(SystemMessagesTest, TheRootPageStartsTheLoggingDriverWhenTheProjectLogs)
{
    std::vector<std::string> log;
    uint32_t failing = 0;
    platform::InstallDriverLibrary(u"cxport.dll", [&] { return std::make_unique<LoggingDriver>(log, "CTE", failing); });
    platform::InstallDriverLibrary(u"netlog.dll", [&] { return std::make_unique<LoggingDriver>(log, "NLG", failing); });
    project.AddPage(1, u"Main", true, {{u"PAGEVN", Events({u"X13"})}});
    project.AddAction(1, -2, u"X13", 1, kCloseFormCode, u"");
    project.AddPage(2, u"Other");
    project.AddAction(2, 5, u"X1", 1, 97, u"");  // some page of the project logs
    OpenProject();

    // The start runs each step only after the one before it worked; the root page's end
    // stops the logging driver and then the capture port whatever the start did.
    struct Case {
        uint32_t failing;
        std::vector<std::string> calls;
    } cases[] = {
        {0, {"CTE 1000 0", "NLG 1 0", "NLG 101 0", "NLG 2 0", "CTE 1001 0"}},
        {1000, {"CTE 1000 0", "NLG 2 0", "CTE 1001 0"}},
        {kNetLogStart, {"CTE 1000 0", "NLG 1 0", "NLG 2 0", "CTE 1001 0"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.failing);
        log.clear();
        failing = c.failing;
        EXPECT_EQ(RunRoot(), 0);
        EXPECT_EQ(log, c.calls);
        EXPECT_FALSE(platform::IsDeviceRegistered(u"CTE0:"));
        EXPECT_FALSE(platform::IsDeviceRegistered(u"NLG0:"));
    }
    EXPECT_TRUE(ui::TakeMessageBoxLog().empty()) << "the drivers' errors are not shown";
    platform::RemoveDriverLibrary(u"cxport.dll");
    platform::RemoveDriverLibrary(u"netlog.dll");
}

TEST_F(SystemMessagesTest, AProjectWithoutLoggingNeverStartsTheDrivers)
{
    std::vector<std::string> log;
    platform::InstallDriverLibrary(u"cxport.dll", [&] { return std::make_unique<LoggingDriver>(log, "CTE", 0); });
    project.AddPage(1, u"Main", true, {{u"PAGEVN", Events({u"X13"})}});
    project.AddAction(1, -2, u"X13", 1, kCloseFormCode, u"");
    OpenProject();
    EXPECT_EQ(RunRoot(), 0);
    // Only the root page's end reaches the capture port: its stop (the logging driver
    // is missing, which is no error).
    EXPECT_EQ(log, std::vector<std::string>{"CTE 1001 0"});
    platform::RemoveDriverLibrary(u"cxport.dll");
}

TEST_F(SystemMessagesTest, MonitoredCharactersMakeBlocksByTheEncoding)
{
    OpenProject();
    CMyFormDlg page;
    page.appState = &state;
    SetMonitorBlockHandler([](CMyFormDlg&, const CString& text) { g_monitorBlocks.push_back(text); });
    struct Case {
        int encoding;
        std::vector<ui::LPARAM> characters;  // 0 ends the block
        CString block;
    } cases[] = {
        {1, {0x141, 0x42, 0}, u"AB"},                     // bytes: the low 8 bits
        {2, {0x20AC, 0x10042, 0}, u"\u20ACB"},           // 16-bit units
        {4, {0xC3, 0xA9, 0x80 + 0x100, 0}, u"\u00e9\uFFFD"},  // UTF-8, an invalid byte
        {5, {'+', 'I', 'K', 'w', '-', 0}, u"\u20AC"},     // UTF-7
        {4, {0}, u""},                                    // an empty block
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.encoding);
        g_monitorBlocks.clear();
        state.monitorEncoding = c.encoding;
        state.monitorBlockComplete = false;
        for (ui::LPARAM character : c.characters)
            EXPECT_TRUE(page.DispatchSystemMessage(1029, 0, character));
        EXPECT_EQ(g_monitorBlocks, std::vector<CString>{c.block});
        EXPECT_TRUE(state.monitorBlockComplete);
        EXPECT_TRUE(state.monitorBuffer.IsEmpty());
    }
    // With the hold flag the text stays for the command that waits for it.
    g_monitorBlocks.clear();
    state.monitorEncoding = 1;
    state.monitorHold = true;
    state.monitorBlockComplete = false;
    for (ui::LPARAM character : std::initializer_list<ui::LPARAM>{'o', 'k', 0})
        page.DispatchSystemMessage(1029, 0, character);
    EXPECT_TRUE(g_monitorBlocks.empty());
    EXPECT_TRUE(state.monitorBlockComplete);
    EXPECT_EQ(state.monitorBuffer, CString(u"ok"));
    // Messages of no row are not consumed; the M3 scanner's only while it is enabled.
    EXPECT_FALSE(page.DispatchSystemMessage(1046, 0, 0));
    EXPECT_FALSE(page.DispatchSystemMessage(33118, 0, 0));
    EXPECT_FALSE(page.DispatchSystemMessage(31607, 0, 0));
    EXPECT_TRUE(page.DispatchSystemMessage(1037, 4, 0)) << "consumed without effect";
}

}  // namespace
}  // namespace pages_test
