// The bundled example project as scripts/run.sh makes it: its list page with the Table
// of items and its form page with Inputs and Buttons, opened headless, pictured under
// the test output (example-list.png, example-form.png, example-list-saved.png), and an
// item typed into the form and saved shows in the list.
#include "ControlTestSupport.h"

#include "actions/Executor.h"
#include "commands/database/DatabaseCommands.h"
#include "controls/CMyButton.h"
#include "controls/CMyEdit.h"
#include "controls/CMyListCtrl.h"
#include "platform/Settings.h"
#include "platform/ui/Display.h"
#include "support/BuildPaths.h"
#include "support/Tools.h"

#include <filesystem>

#ifdef QCLIENT_MKPROJECT_PATH

namespace controls_test {
namespace {

// The checks that the pages' after-open probes run, by probe name.
std::map<CString, std::function<void(CMyFormDlg&)>> g_probes;

int32_t ExampleCaller(const CommandEntry& entry, CMyFormDlg* page, CommandArgs args, const CommandCall& call)
{
    if (entry.code != kProbeCode)
        return CallCommand(entry, page, std::move(args), call);
    auto probe = g_probes.find(args.parameters);
    if (probe != g_probes.end() && page != nullptr)
        probe->second(*page);
    return 0;
}

class ExampleProjectTest : public ControlPageTest {
protected:
    static void SetUpTestSuite()
    {
        ControlPageTest::SetUpTestSuite();
        InstallDatabaseCommandHooks();
    }
    void TearDown() override
    {
        g_probes.clear();
        state.dataDatabase = nullptr;
        data.Close();
        ControlPageTest::TearDown();
    }
    Database data;
};

TEST_F(ExampleProjectTest, TheListAndTheFormPagesShowAndAnItemIsSaved)
{
    const std::filesystem::path examples = QCLIENT_EXAMPLE_PROJECT_DIR;
    const auto made = testing_support::RunTool({QCLIENT_MKPROJECT_PATH, "--device-root", project.DeviceRoot().string(),
                                                "--name", "Example", (examples / "Example.sql").string(),
                                                (examples / "Example-data.sql").string()});
    ASSERT_EQ(made.exitCode, 0) << made.output;
    // Each page runs the test's probe once it is up (the list page then closes).
    const std::filesystem::path projectFile = project.DeviceRoot() / "Example" / "Example.QPR";
    const CString projectKey = platform::GetSecretSetting(platform::SecretSetting::ProjectKey);
    testing_support::Rows ignored;
    for (const char* sql : {"Update MFPAG Set PAGEVN = 'X13'",
                            "Insert Into MFACT (ACTIDJ, ACTIDC, ACTEVN, ACTORD, ACTACT, ACTPAR, ACTIDA) "
                            "Values (1, -2, 'X13', 1, 5, 'list', 901), (1, -2, 'X13', 2, 23, '', 902), "
                            "(2, -2, 'X13', 1, 5, 'form', 903)"})
        ASSERT_TRUE(testing_support::ReadDatabase(projectFile, projectKey, CString(sql), ignored)) << sql;

    ASSERT_TRUE(database.Open(u"\\Example\\Example.QPR", projectKey, kDatabaseBusyTimeoutMs, false));
    ASSERT_TRUE(data.Open(u"\\Example\\Example.QDB", u"QClientDataKey", kDatabaseBusyTimeoutMs, false));
    state.projectDatabase = &database;
    state.dataDatabase = &data;
    state.mainProjectName = u"Example";
    state.ReadScreenMetrics();
    state.scaling.designWidth = 240;
    state.scaling.designHeight = 320;
    SetCommandCaller(ExampleCaller);

    bool formShown = false;
    g_probes[u"form"] = [&](CMyFormDlg& form) {
        formShown = true;
        EXPECT_EQ(form.GetWindowText(), CString(u"New item"));
        CMyEdit* code = ControlOf<CMyEdit>(form, 2);
        CMyEdit* name = ControlOf<CMyEdit>(form, 4);
        CMyEdit* quantity = ControlOf<CMyEdit>(form, 6);
        ASSERT_TRUE(code != nullptr && name != nullptr && quantity != nullptr);
        // The form opens ready for typing: the code Input comes first in the focus order.
        EXPECT_EQ(ui::GetFocus(), code->GetSafeHwnd());
        TypeInto(*code, u"C400-LONGER");  // at most 10 characters
        TypeInto(*name, u"Cable tie");
        TypeInto(*quantity, u"-25.");  // no sign; the point goes at once (no decimals)
        EXPECT_EQ(code->GetWindowText(), CString(u"C400-LONGE"));
        EXPECT_EQ(quantity->GetWindowText(), CString(u"25"));
        form.UpdateWindow();
        EXPECT_TRUE(ui::SaveScreenshot(TestOutputPath("example-form.png")));
        TapWindow(*ControlOf<CMyButton>(form, 7));  // saves and closes the form
    };
    bool listShown = false;
    g_probes[u"list"] = [&](CMyFormDlg& list) {
        listShown = true;
        CMyListCtrl* table = ControlOf<CMyListCtrl>(list, 4);
        ASSERT_NE(table, nullptr);
        EXPECT_EQ(table->FillRows(kFillInlineQuiet), CString());
        EXPECT_EQ(table->GetRowCount(), 3);
        list.UpdateWindow();
        EXPECT_TRUE(ui::SaveScreenshot(TestOutputPath("example-list.png")));
        TapWindow(*ControlOf<CMyButton>(list, 3));  // "New item": the form, modal
        EXPECT_EQ(table->FillRows(kFillInlineQuiet), CString());
        ASSERT_EQ(table->GetRowCount(), 4);
        EXPECT_EQ(table->GetCellText(3, 0), CString(u"C400-LONGE"));
        EXPECT_EQ(table->GetCellText(3, 1), CString(u"Cable tie"));
        list.UpdateWindow();
        EXPECT_TRUE(ui::SaveScreenshot(TestOutputPath("example-list-saved.png")));
    };
    EXPECT_EQ(RunRoot(), 0);
    EXPECT_TRUE(listShown);
    EXPECT_TRUE(formShown);
    testing_support::Rows rows;
    ASSERT_TRUE(testing_support::ReadDatabase(project.DeviceRoot() / "Example" / "Example.QDB", u"QClientDataKey",
                                              u"Select CODE, NAME, QTY, M_SYN From Items Where CODE = 'C400-LONGE'",
                                              rows));
    EXPECT_EQ(rows, (testing_support::Rows{{u"C400-LONGE", u"Cable tie", u"25", u"N"}}));
}

}  // namespace
}  // namespace controls_test

#endif
