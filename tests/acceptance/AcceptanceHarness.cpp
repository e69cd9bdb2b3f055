// The acceptance harness: builders of parameter texts, stored expressions and action
// rows, and the run of a fixture project by the launcher, as main runs the program.
#include "AcceptanceHarness.h"

#include "commands/database/DatabaseCommands.h"
#include "controls/Controls.h"
#include "pages/CMyFormDlg.h"
#include "pages/PageOpen.h"
#include "platform/ui/Display.h"
#include "runtime/FirstPage.h"
#include "runtime/Launcher.h"

#include <string>

namespace acceptance {

namespace {

// Command codes of the builders.
constexpr int kCloseAllPagesCode = 16;
constexpr int kSqlStatementCode = 22;
constexpr int kElseCode = 25;
constexpr int kIfCode = 31;
constexpr int kEndIfCode = 32;
constexpr int kAssignCode = 33;
constexpr int kExecuteSqlCode = 59;
constexpr int kLoopCode = 70;
constexpr int kEndLoopCode = 71;
constexpr int kBreakCode = 72;
constexpr int kContinueCode = 73;
constexpr int kWhileCode = 75;
constexpr int kEndWhileCode = 76;
constexpr int kElseIfCode = 235;
constexpr int kIfErrorCode = 368;

// Boxes that no answer was queued for still get one (their default button), so that a
// run that shows an unexpected box ends and the test can name the box.
constexpr int kSpareAnswers = 8;

bool g_displayStarted = false;
// Set when the first page outlived its opening actions and the harness closed it.
bool g_closedByHarness = false;
// The close code the harness ends such a page with.
constexpr int kHarnessCloseCode = 5;

class StopDisplayAtEnd : public testing::Environment {
public:
    void TearDown() override
    {
        if (g_displayStarted)
            ui::StopDisplay();
        g_displayStarted = false;
    }
};
[[maybe_unused]] testing::Environment* const g_environment = testing::AddGlobalTestEnvironment(new StopDisplayAtEnd);

CString Join(std::initializer_list<CString> pieces, const CString& separator)
{
    CString text;
    bool first = true;
    for (const CString& piece : pieces) {
        if (!first)
            text += separator;
        text += piece;
        first = false;
    }
    return text;
}

// The first page is up with its opening actions done: a page that is not closing by
// now would wait for a user, so the harness closes it and the test fails.
void OnFirstPageShown(CMyFormDlg& page)
{
    if (page.closing)
        return;
    g_closedByHarness = true;
    page.EndDialog(kHarnessCloseCode);
}

}  // namespace

// ---- Parameter texts and expressions ------------------------------------------------------------

CString Fields(std::initializer_list<CString> fields)
{
    return Join(fields, CString(u"\x02"));
}

CString Items(std::initializer_list<CString> items)
{
    return Join(items, CString(u"\x04"));
}

CString Parts(std::initializer_list<CString> parts)
{
    return Join(parts, CString(u"\x05"));
}

CString Text(const CString& literal)
{
    return u"\"" + literal + u"\"";
}

CString Chain(int separatorClass, std::initializer_list<CString> pieces, int depth)
{
    // The marker, the class digit and the depth in two digits.
    return Join(pieces, CString(u"\x11") + CString::Formatted(u"%d%02d", separatorClass, depth));
}

CString Calc(std::initializer_list<CString> pieces, int depth)
{
    return Chain(1, pieces, depth);
}

CString Compare(const CString& left, const CString& comparison, const CString& right, int depth)
{
    return Chain(3, {left, comparison, right}, depth);
}

CString Logic(std::initializer_list<CString> pieces, int depth)
{
    return Chain(4, pieces, depth);
}

CString Function(const CString& name, std::initializer_list<CString> arguments, int depth)
{
    return name + u"(" + Chain(2, arguments, depth) + u")";
}

// ---- Action lists -------------------------------------------------------------------------------

ActionList::ActionList(testing_support::ProjectFixture& project, int pageId, const CString& event, int controlId)
    : m_project(project), m_pageId(pageId), m_event(event), m_controlId(controlId)
{
}

ActionList& ActionList::Add(int code, const CString& parameter)
{
    m_project.AddAction(m_pageId, m_controlId, m_event, ++m_order, code, parameter);
    return *this;
}

int ActionList::LastActionId()
{
    const testing_support::Rows rows = m_project.QueryProject(u"Select Max(ACTIDA) From MFACT");
    return rows.empty() ? 0 : std::stoi(rows[0][0].ToUtf8());
}

ActionList& ActionList::Assign(const CString& target, bool text, const CString& expression)
{
    return Add(kAssignCode, Fields({target, text ? u"1" : u"2", expression}));
}

ActionList& ActionList::Insert(const CString& table, const std::vector<ColumnValue>& values)
{
    CString items;
    for (const ColumnValue& value : values) {
        if (!items.IsEmpty())
            items += u'\x04';
        items += Parts({u"COL(" + value.column + u")", value.type, CString(), value.expression});
    }
    return Add(kSqlStatementCode, Fields({u"3.0", u"1", u"TBL(" + table + u")", items, u"0", u"1"}));
}

ActionList& ActionList::ExecuteSql(const CString& sql, const CString& targets)
{
    return Add(kExecuteSqlCode, Fields({CString(), sql, targets, u"0", CString()}));
}

ActionList& ActionList::Note(const CString& name, const CString& expression)
{
    return Insert(u"FOUND", {{u"NAME", kTextValue, Text(name)}, {u"VALUE", kTextValue, expression}});
}

ActionList& ActionList::If(const CString& condition)
{
    return Add(kIfCode, condition);
}

ActionList& ActionList::IfError()
{
    return Add(kIfErrorCode, CString());
}

ActionList& ActionList::ElseIf(const CString& condition)
{
    return Add(kElseIfCode, condition);
}

ActionList& ActionList::Else()
{
    return Add(kElseCode, CString());
}

ActionList& ActionList::EndIf()
{
    return Add(kEndIfCode, CString());
}

ActionList& ActionList::While(const CString& condition)
{
    return Add(kWhileCode, condition);
}

ActionList& ActionList::EndWhile()
{
    return Add(kEndWhileCode, CString());
}

ActionList& ActionList::Break()
{
    return Add(kBreakCode, CString());
}

ActionList& ActionList::Continue()
{
    return Add(kContinueCode, CString());
}

ActionList& ActionList::Loop(const CString& parameter)
{
    return Add(kLoopCode, parameter);
}

ActionList& ActionList::EndLoop()
{
    return Add(kEndLoopCode, CString());
}

ActionList& ActionList::CloseAllPages()
{
    return Add(kCloseAllPagesCode, CString());
}

// ---- Running a project --------------------------------------------------------------------------

void AcceptanceTest::SetUpTestSuite()
{
    if (!g_displayStarted) {
        ui::DisplayOptions options;
        options.backEnd = ui::DisplayBackEnd::Headless;
        g_displayStarted = ui::StartDisplay(options);
    }
    ASSERT_TRUE(g_displayStarted);
    // What main installs before it runs the launcher.
    RegisterControlClasses();
    InstallDatabaseCommandHooks();
    InstallPageServices(OnFirstPageShown);
}

void AcceptanceTest::TearDownTestSuite()
{
    SetFirstPageFactory(nullptr);
}

void AcceptanceTest::SetUp()
{
    project.AddPage(1, u"Main", true, {{u"PAGEVN", u"X4"}});
    project.AddDataTable(900, u"FOUND", {{u"NAME", 1, u"50"}, {u"VALUE", 1, u"4000"}});
    ui::ClearMessageBoxScript();
    ui::TakeMessageBoxLog();
}

void AcceptanceTest::TearDown()
{
    ui::ClearMessageBoxScript();
}

std::vector<ui::MessageBoxRecord> AcceptanceTest::RunToEnd(const std::vector<int>& answers)
{
    project.Close();
    ui::ClearMessageBoxScript();
    ui::TakeMessageBoxLog();
    for (int answer : answers)
        ui::QueueMessageBoxAnswer(answer);
    for (int spare = 0; spare < kSpareAnswers; ++spare)
        ui::QueueMessageBoxAnswer(0);
    g_closedByHarness = false;
    {
        LauncherDialog launcher;
        launcher.commandLine = project.Name();
        launcher.DoModal();
    }
    std::vector<ui::MessageBoxRecord> boxes = ui::TakeMessageBoxLog();
    ui::ClearMessageBoxScript();

    EXPECT_FALSE(g_closedByHarness) << "the first page was still open after its opening actions";
    for (size_t index = answers.size(); index < boxes.size(); ++index)
        ADD_FAILURE() << "unexpected message box: " << boxes[index].text.ToUtf8();
    return boxes;
}

Findings AcceptanceTest::ReadFindings()
{
    Findings findings;
    for (const auto& row : project.QueryData(u"Select NAME, VALUE From FOUND Order By rowid"))
        findings.emplace_back(row[0].ToUtf8(), row[1].ToUtf8());
    return findings;
}

}  // namespace acceptance
