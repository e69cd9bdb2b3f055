// The project's speech set-up in the root page's start, with the program's voice
// services: it comes after the logging drivers and before the tray icon and the system
// notifications; a recognizer that cannot be configured ends the page with 0 and stops
// the rest of the start (no OpenForm, no icon, no notifications, no after-open timer).
#include "VoiceSims.h"

#include "RecordingDrivers.h"

#include "pages/SystemNotifications.h"
#include "platform/Notifications.h"
#include "platform/ui/MessageBox.h"
#include "platform/ui/NotifyIcon.h"

namespace voice_test {
namespace {

// What the root page had done when its speech set-up began.
struct SpeechStart {
    bool ran = false;
    std::vector<std::string> drivers;
    size_t icons = 0;
    size_t notifications = 0;
};

size_t RegisteredNotifications()
{
    std::vector<platform::NotificationHandle> handles;
    return platform::GetUserNotificationHandles(handles, 256) ? handles.size() : 0;
}

pages_test::RecordingDrivers* g_drivers = nullptr;
SpeechStart g_start;
bool (*g_programsSetUp)(CMyFormDlg&) = nullptr;

// The program's set-up, with a look at the page first.
bool LookThenSetUp(CMyFormDlg& page)
{
    g_start.ran = true;
    g_start.drivers = g_drivers->calls;
    g_start.icons = ui::GetNotifyIcons().size();
    g_start.notifications = RegisteredNotifications();
    return g_programsSetUp(page);
}

class RootPageSpeechTest : public VoicePageTest {
protected:
    void SetUp() override
    {
        VoicePageTest::SetUp();
        platform::ResetUserNotifications();
        g_drivers = &drivers;
        g_start = SpeechStart{};
        VoiceServices services = GetVoiceServices();
        g_programsSetUp = services.rootPageOpened;
        services.rootPageOpened = LookThenSetUp;
        SetVoiceServices(services);
    }
    void TearDown() override
    {
        voice::InstallVoiceServices();
        g_drivers = nullptr;
        platform::ResetUserNotifications();
        VoicePageTest::TearDown();
    }

    pages_test::RecordingDrivers drivers;
};

TEST_F(RootPageSpeechTest, SpeechIsSetUpBetweenTheDriversAndTheNotificationsAndItsFailureEndsThePage)
{
    struct Case {
        const char16_t* language;
        bool configured;
    } cases[] = {{u"1", true}, {u"99", false}};
    project.SetParameter(u"Voice_ASR", u"1");
    project.AddPage(1, u"Main", true,
                    {{u"PAGEVN", Fields(u"X4¤X13¤S_(2)¤S_(3)")}});
    project.AddAction(1, 7, u"X1", 1, 97, u"");  // the project logs: the drivers start
    for (const Case& c : cases) {
        SCOPED_TRACE(CString(c.language).ToUtf8());
        project.SetParameter(u"VOICE_LANG_ASR", c.language);
        std::vector<size_t> atOpenForm;
        project.QueryProject(u"Delete From MFACT Where ACTIDC = -2");
        const Row look = Check(u"look", [&](CMyFormDlg& page) {
            atOpenForm = {ui::GetNotifyIcons().size(), RegisteredNotifications(), page.HasTrayIcon() ? 1u : 0u};
        });
        project.AddAction(1, -2, u"X4", 1, look.code, look.parameter);
        project.AddAction(1, -2, u"X13", 1, kReportCode, u"\"after open\"");
        project.AddAction(1, -2, u"X13", 2, kCloseFormCode, u"");
        OpenProjectAndData();
        state.flags.asrReady = true;
        UseProjectFolder();
        drivers.calls.clear();
        g_start = SpeechStart{};
        platform::ResetUserNotifications();
        ui::QueueMessageBoxAnswer(0);
        ReportsRead().clear();
        const int32_t result = RunRoot(1);

        EXPECT_TRUE(g_start.ran);
        EXPECT_EQ(g_start.drivers, (std::vector<std::string>{"cxport:1000", "netlog:1", "netlog:101"}));
        EXPECT_EQ(g_start.icons, 0u) << "no tray icon before the speech set-up";
        EXPECT_EQ(g_start.notifications, 0u) << "no notification before the speech set-up";
        std::vector<CString> shown;
        for (const ui::MessageBoxRecord& record : ui::TakeMessageBoxLog())
            shown.push_back(record.text);
        if (c.configured) {
            EXPECT_TRUE(shown.empty());
            EXPECT_EQ(atOpenForm, (std::vector<size_t>{1, 1, 1}));
            EXPECT_EQ(ReportsRead().size(), 1u) << "AfterOpenForm ran";
        } else {
            EXPECT_EQ(shown, std::vector<CString>{u"Invalid voice recognition language!"});
            EXPECT_EQ(result, 0);
            EXPECT_TRUE(atOpenForm.empty()) << "OpenForm does not run";
            EXPECT_TRUE(ReportsRead().empty()) << "nor AfterOpenForm";
            EXPECT_EQ(RegisteredNotifications(), 0u) << "no notification was registered";
        }
        state.projectDatabase = nullptr;
        state.dataDatabase = nullptr;
        database.Close();
        data.Close();
    }
}

}  // namespace
}  // namespace voice_test
