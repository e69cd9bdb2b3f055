// Commands run the way a project runs them: MFACT rows of a fixture project's page, run by
// the real executor on the real page window (controls, condition evaluator, project and
// data databases, the application state's shared error record). A report action reads
// expressions through the real evaluator in the run's own context, so a case sees its
// variables, controls and ERRORCODE/ERRORMSG/IERRORCODE as the project would.
#pragma once

#include "PageTestSupport.h"

#include "actions/CommandTable.h"
#include "actions/ExecutionContext.h"
#include "actions/Executor.h"
#include "commands/database/DatabaseCommands.h"
#include "controls/Controls.h"
#include "expressions/EvaluateExpression.h"
#include "foundation/Conversions.h"
#include "foundation/Tokenizer.h"
#include "platform/ui/MessageBox.h"
#include "runtime/Launcher.h"
#include "runtime/Query.h"

#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <vector>

namespace on_page_test {

using namespace pages_test;
using testing_support::DataColumn;
using testing_support::FieldValues;
using testing_support::Rows;

// The report action: its parameter holds expressions separated by U+0002; each run of it
// records their values. Code 530 does nothing in the program, so no real command is lost.
constexpr int kReportCode = 530;
// The check action: runs the test's function registered under its parameter text on the
// page, between the rows (code 545 does nothing in the program either).
constexpr int kCheckCode = 545;
constexpr int kCloseFormCode = 23;

// What the report rows of a run read, one entry per report run.
using Reports = std::vector<std::vector<CString>>;

// One MFACT row of a case.
struct Row {
    int code;
    CString parameter;
};

// "¤" in a test text stands for the field separator U+0002, "¦" for U+0004, "§" for
// U+0005 and "°" for the expression marker U+0011 (so "1°301=°3012" compares 1 with 2 and
// "VAR(1)°101+°1011" adds 1).
inline CString Fields(const char16_t* text)
{
    CString value(text);
    value.Replace(CString(u"¤"), CString(u'\x02'));
    value.Replace(CString(u"¦"), CString(u'\x04'));
    value.Replace(CString(u"§"), CString(u'\x05'));
    value.Replace(CString(u"°"), CString(u'\x11'));
    return value;
}

// A report row reading the given expressions.
inline Row Report(std::initializer_list<const char16_t*> expressions)
{
    CString text;
    for (const char16_t* expression : expressions) {
        if (!text.IsEmpty())
            text += u'\x02';
        text += Fields(expression);
    }
    return {kReportCode, text};
}

// What the report rows read, one entry per report run, in order.
inline std::vector<std::vector<CString>>& ReportsRead()
{
    static std::vector<std::vector<CString>> reports;
    return reports;
}

// Report rows of asynchronous action sets run on their own threads.
inline std::mutex& ReportsLock()
{
    static std::mutex lock;
    return lock;
}

inline std::map<CString, std::function<void(CMyFormDlg&)>>& CheckFunctions()
{
    static std::map<CString, std::function<void(CMyFormDlg&)>> checks;
    return checks;
}

inline int32_t ReportingCaller(const CommandEntry& entry, CMyFormDlg* page, CommandArgs args, const CommandCall& call)
{
    if (entry.code == kCheckCode) {
        const auto check = CheckFunctions().find(args.parameters);
        if (page != nullptr && check != CheckFunctions().end())
            check->second(*page);
        else
            ADD_FAILURE() << "no check " << args.parameters.ToUtf8();
        return 0;
    }
    if (entry.code != kReportCode)
        return CallCommand(entry, page, std::move(args), call);
    std::vector<CString> values;
    if (page != nullptr) {
        Tokenizer fields(args.parameters, u'\x02');
        while (fields.HasMoreTokens())
            values.push_back(EvaluateExpression(page->Expressions(), fields.NextToken(), args.context, 1, 1));
    }
    const std::lock_guard lock(ReportsLock());
    ReportsRead().push_back(std::move(values));
    return 0;
}

class ActionRowsPageTest : public PageProjectTest {
protected:
    static void SetUpTestSuite()
    {
        PageProjectTest::SetUpTestSuite();
        // What the program installs at its start.
        RegisterControlClasses();
        InstallDatabaseCommandHooks();
    }
    void SetUp() override
    {
        PageProjectTest::SetUp();
        SetCommandCaller(ReportingCaller);
        ReportsRead().clear();
    }
    void TearDown() override
    {
        ReportsRead().clear();
        CheckFunctions().clear();
        state.dataDatabase = nullptr;
        data.Close();
        PageProjectTest::TearDown();
    }

    // Opens the project and its data database as a project run does.
    void OpenProjectAndData()
    {
        OpenProject();
        ASSERT_TRUE(data.Open(project.DataDevicePath(), project.DataKey(), kDatabaseBusyTimeoutMs, false));
        state.dataDatabase = &data;
    }

    // The data database still takes a row after what a test did to the files beside it,
    // and the row is there when the database is opened again after the program.
    void ExpectARowWrittenNowReadBackAfterReopening(const CString& value)
    {
        {
            Query insert(&data);
            ASSERT_TRUE(insert.Execute(u"CREATE TABLE Kept (A TEXT)"));
            ASSERT_TRUE(insert.Execute(u"INSERT INTO Kept VALUES ('" + value + u"')"));
        }
        state.dataDatabase = nullptr;
        data.Close();
        Database reopened;
        ASSERT_TRUE(reopened.Open(project.DataDevicePath(), project.DataKey(), kDatabaseBusyTimeoutMs, false));
        Query read(&reopened);
        ASSERT_TRUE(read.Execute(u"SELECT A FROM Kept"));
        ASSERT_TRUE(read.MoveNext());
        EXPECT_EQ(read.GetField(0), value);
    }

    // Page `pageId` runs the rows in its event `event` (OpenForm "X4" or AfterOpenForm
    // "X13") and closes at the end of its AfterOpenForm list.
    void AddCasePage(int pageId, const std::vector<Row>& rows, const CString& event = u"X13",
                     const FieldValues& extra = {})
    {
        FieldValues values = extra;
        values.emplace_back(u"PAGEVN", event == u"X13" ? CString(u"X13") : event + kSeparator + u"X13");
        project.AddPage(pageId, CString(u"Case ") + IntToString(pageId), pageId == 1, values);
        int order = 0;
        for (const Row& row : rows)
            project.AddAction(pageId, -2, event, ++order, row.code, row.parameter);
        if (event != u"X13")
            order = 0;
        project.AddAction(pageId, -2, u"X13", ++order, kCloseFormCode, u"");
    }

    // A check row, running `check` on the page when the executor reaches it.
    Row Check(const CString& name, std::function<void(CMyFormDlg&)> check)
    {
        CheckFunctions()[name] = std::move(check);
        return {kCheckCode, name};
    }

    // Runs the page as the root page; what its reports read. The shared error record
    // starts clean, as at the start of a project.
    std::vector<std::vector<CString>> RunCase(int pageId)
    {
        ReportsRead().clear();
        ClearError(&state.sharedError);
        RunRoot(pageId);
        return ReportsRead();
    }

    // The rows on page 1, with the project and its data opened; what its reports read.
    std::vector<std::vector<CString>> RunRows(const std::vector<Row>& rows)
    {
        AddCasePage(1, rows);
        OpenProjectAndData();
        return RunCase(1);
    }

    // Each list of rows on a page of its own (pages 1, 2 ...), with the project and its
    // data opened once; what each page's reports read.
    std::vector<Reports> RunAll(const std::vector<std::vector<Row>>& cases)
    {
        int pageId = 0;
        for (const std::vector<Row>& rows : cases)
            AddCasePage(++pageId, rows);
        OpenProjectAndData();
        std::vector<Reports> results;
        for (int page = 1; page <= pageId; ++page)
            results.push_back(RunCase(page));
        return results;
    }

    // Runs of several projects through the program's launcher. The first page of a
    // project runs the rows in its AfterOpenForm list as they are: nothing is added, the
    // rows end the project themselves (command 17 hands over to the next project).
    static void AddFirstPageRows(testing_support::ProjectFixture& fixture, const std::vector<Row>& rows)
    {
        fixture.AddPage(1, fixture.Name(), true, {{u"PAGEVN", u"X13"}});
        int order = 0;
        for (const Row& row : rows)
            fixture.AddAction(1, -2, u"X13", ++order, row.code, row.parameter);
    }
    // Runs the launcher on the command line, the projects lying in the fixture's device
    // root (the databases this test opened are closed first); what the reports read.
    Reports RunLauncher(const CString& commandLine)
    {
        state.projectDatabase = nullptr;
        state.dataDatabase = nullptr;
        database.Close();
        data.Close();
        project.Close();
        ReportsRead().clear();
        LauncherDialog launcher;
        launcher.commandLine = commandLine;
        EXPECT_EQ(launcher.DoModal(), 0);
        return ReportsRead();
    }

    Database data;
};

// The values of the last report, or an empty list.
inline std::vector<CString> LastReport(const std::vector<std::vector<CString>>& reports)
{
    return reports.empty() ? std::vector<CString>{} : reports.back();
}

inline std::string Describe(const std::vector<CString>& values)
{
    std::string text;
    for (const CString& value : values)
        text += "[" + value.ToUtf8() + "]";
    return text;
}

}  // namespace on_page_test
