// The repaint command and the GPS close command as a project runs them: what is still
// waiting to be painted after a repaint of the page, of one control or of none, the
// error record left as it was by a repaint and cleared by the close, which also ends
// the receiver's connection.
#include "ActionRowsOnPage.h"

#include "devices/links/GpsReceiver.h"
#include "pages/ControlContainer.h"
#include "platform/ui/Paint.h"

#include <gtest/gtest.h>

namespace {

using namespace on_page_test;

class RepaintAndGpsCloseTest : public ActionRowsPageTest {};

bool Pending(ui::HWND window)
{
    ui::RECT rect{};
    return ui::GetUpdateRect(window, &rect, ui::FALSE) != 0;
}

TEST_F(RepaintAndGpsCloseTest, RepaintsThePageOneControlOrNone)
{
    OpenProjectAndData();
    struct Case {
        const char16_t* parameter;
        bool page;
        bool first;
        bool second;
    } cases[] = {
        {u"", true, true, true},
        {u"form", true, true, true},
        {u"CTRL(2)", false, false, true},
        // Without its closing bracket the form names control 0: nothing of this page.
        {u"CTRL(2", false, false, false},
        {u"CTRL(99)", false, false, false},
    };
    int pageId = 0;
    for (const Case& c : cases) {
        ++pageId;
        project.AddControl(pageId, 1, testing_support::kLabelControl, u"One", {{u"PGDTXT", u"One"}});
        project.AddControl(pageId, 2, testing_support::kLabelControl, u"Two", {{u"PGDTXT", u"Two"}, {u"PGDYPS", u"40"}});
        std::vector<bool> stillPending;
        const auto invalidate = Check(CString(u"invalidate") + IntToString(pageId), [](CMyFormDlg& page) {
            ui::InvalidateRect(page.GetSafeHwnd(), nullptr, ui::TRUE);
            for (int32_t id : {1, 2})
                ui::InvalidateRect(page.Controls()->FindControlById(id)->GetWindow()->GetSafeHwnd(), nullptr, ui::TRUE);
        });
        const auto look = Check(CString(u"look") + IntToString(pageId), [&stillPending](CMyFormDlg& page) {
            stillPending.push_back(Pending(page.GetSafeHwnd()));
            for (int32_t id : {1, 2})
                stillPending.push_back(Pending(page.Controls()->FindControlById(id)->GetWindow()->GetSafeHwnd()));
        });
        AddCasePage(pageId, {invalidate, {158, c.parameter}, look, Report({u"ERRORCODE"})});
        RunCase(pageId);
        ASSERT_EQ(stillPending.size(), 3u) << pageId;
        EXPECT_EQ(stillPending, (std::vector<bool>{!c.page, !c.first, !c.second})) << CString(c.parameter).ToUtf8();
    }
}

TEST_F(RepaintAndGpsCloseTest, RepaintLeavesTheErrorRecordAndCloseClearsIt)
{
    OpenProjectAndData();
    // A read before any open fails (-605); the repaint keeps that, the close clears it.
    AddCasePage(1, {{174, Fields(u"0¤¤¤¤¤¤¤¤¤0")}, {158, u"FORM"}, Report({u"ERRORCODE"}), {175, u""},
                    Report({u"ERRORCODE"})});
    const auto reports = RunCase(1);
    ASSERT_EQ(reports.size(), 2u);
    EXPECT_EQ(reports[0], (std::vector<CString>{u"-605"}));
    EXPECT_EQ(reports[1], (std::vector<CString>{u"0"}));
    EXPECT_FALSE(GetGpsReceiver(state).IsOpen());
}

}  // namespace
