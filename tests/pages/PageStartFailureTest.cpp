// How a page's start ends when its controls cannot be read: the message box says why,
// the start still runs to its end (the page's events are on and OpenForm runs), and then
// the page ends with 0 before its after-open timer fires.
#include "PageTestSupport.h"

#include "platform/ui/MessageBox.h"
#include "platform/ui/NotifyIcon.h"

namespace pages_test {
namespace {

constexpr int kCloseFormCode = 23;

class PageStartFailureTest : public PageProjectTest {};

// Regression: a page whose controls failed to build never raised OpenForm.
TEST_F(PageStartFailureTest, AFailedControlReadShowsItsMessageRunsOpenFormAndEndsTheRootPageWithZero)
{
    project.AddPage(1, u"Main", true,
                    {{u"PAGEVN", CString(u"X4") + kSeparator + u"X13" + kSeparator + u"S_(2)"}});
    project.AddControl(1, 1, testing_support::kLabelControl, u"Title");
    project.AddAction(1, -2, u"X4", 1, kProbeCode, u"open");
    project.AddAction(1, -2, u"X4", 2, kProbeCode, u"open again");
    project.AddAction(1, -2, u"X13", 1, kProbeCode, u"after open");
    project.AddAction(1, -2, u"X13", 2, kCloseFormCode, u"");
    // The page's control rows cannot be read: their table is gone.
    project.QueryProject(u"Alter Table MFPGD Rename To MFPGD_GONE");

    std::vector<CString> shownBeforeOpenForm;
    bool eventsEnabled = false;
    bool trayIcon = false;
    Probe(u"open", [&](CMyFormDlg& page) {
        for (const ui::MessageBoxRecord& record : ui::TakeMessageBoxLog())
            shownBeforeOpenForm.push_back(record.text);
        eventsEnabled = page.AreEventsEnabled();
        trayIcon = page.HasTrayIcon() && ui::GetNotifyIcons().size() == 1;
    });
    OpenProject();
    ui::QueueMessageBoxAnswer(0);
    EXPECT_EQ(RunRoot(1), 0);

    ASSERT_EQ(shownBeforeOpenForm.size(), 1u) << "the message box comes before OpenForm";
    EXPECT_EQ(shownBeforeOpenForm[0].Find(kControlsReadError), 0) << shownBeforeOpenForm[0].ToUtf8();
    EXPECT_NE(shownBeforeOpenForm[0].Find(u"MFPGD"), -1) << shownBeforeOpenForm[0].ToUtf8();
    EXPECT_TRUE(eventsEnabled);
    EXPECT_TRUE(trayIcon) << "the root page's services start as for any root page";
    EXPECT_EQ(ProbesRun(), (std::vector<CString>{u"open", u"open again"}))
        << "the whole OpenForm list runs; the page ends before AfterOpenForm";
    EXPECT_TRUE(ui::TakeMessageBoxLog().empty());
    EXPECT_TRUE(ui::GetNotifyIcons().empty());
}

}  // namespace
}  // namespace pages_test
