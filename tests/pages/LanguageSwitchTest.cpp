// The language switch (action 280) on a fixture project held in its exclusive
// transaction as a project run holds it: the five label kinds copied into the design
// tables and DEF_LANG recorded and committed (read back with plain SQLite), the language
// id rules, a linked project's own labels, the rollback of everything when one update
// fails (in the project or in a linked project), and the failures of the transaction
// statements, injected with SQLite's authorizer; a switch that runs out of memory half-way.
#include "PageTestSupport.h"
#include "support/FailingAllocations.h"

#include "actions/ExecutionContext.h"
#include "pages/LanguageSwitch.h"
#include "platform/Settings.h"
#include "runtime/ProjectSchema.h"
#include "runtime/Query.h"

#include <sqlite3.h>

#include <string>

namespace pages_test {
namespace {

using testing_support::FieldValues;
using testing_support::Rows;

constexpr int kSetLanguageCode = 280;

// A label row: language, column, page, control, column order, item position, plane, text.
FieldValues Label(int language, const CString& column, int page, int control, int order, int position, int plane,
                  const CString& text)
{
    const auto number = [](int value) { return CString(std::to_string(value)); };
    return {{u"LBLIDL", number(language)}, {u"LBLFLD", column},       {u"LBLIDJ", number(page)},
            {u"LBLIDC", number(control)},  {u"LBLPTD", number(order)}, {u"LBLPGR", number(position)},
            {u"LBLPLN", number(plane)},    {u"LBLVAL", text}};
}

// Statements the authorizer refuses: BEGIN, COMMIT, savepoint opening or release.
struct Refusals {
    int begin = 0;  // how many BEGINs to refuse (-1: all)
    bool commit = false;
    bool savepoint = false;
    bool release = false;
};

int Authorize(void* data, int action, const char* first, const char* second, const char*, const char*)
{
    auto* refusals = static_cast<Refusals*>(data);
    const std::string operation = first != nullptr ? first : "";
    if (action == SQLITE_TRANSACTION && operation == "BEGIN" && refusals->begin != 0) {
        if (refusals->begin > 0)
            --refusals->begin;
        return SQLITE_DENY;
    }
    if (action == SQLITE_TRANSACTION && operation == "COMMIT" && refusals->commit)
        return SQLITE_DENY;
    if (action == SQLITE_SAVEPOINT && operation == "BEGIN" && refusals->savepoint && second != nullptr)
        return SQLITE_DENY;
    if (action == SQLITE_SAVEPOINT && operation == "RELEASE" && refusals->release)
        return SQLITE_DENY;
    return SQLITE_OK;
}

class LanguageSwitchTest : public PageProjectTest {
protected:
    // Pages 1 and 2 with a control, a Table column, a fixed item and a plane title, and
    // the labels of language 2 for each kind.
    void BuildProject(const FieldValues& mainPage = {})
    {
        project.AddPage(1, u"Main", true, mainPage);
        project.AddPage(2, u"Detail");
        project.AddControl(1, 10, testing_support::kLabelControl, u"Caption", {{u"PGDTXT", u"Hello"}});
        project.Insert(u"MFPTD", {{u"PTDIDC", u"20"}, {u"PTDORD", u"1"}, {u"PTDTXT", u"Name"}});
        project.Insert(u"MFPGR", {{u"PGRIDJ", u"1"}, {u"PGRIDC", u"30"}, {u"PGRPOS", u"2"}, {u"PGRSCR", u"Yes"}});
        project.Insert(u"MFPLN", {{u"PLNIDJ", u"1"}, {u"PLNIDV", u"1"}, {u"PLNTIT", u"First"}});
        project.SetParameter(u"DEF_LANG", u"1");
        project.Insert(u"MFLBL", Label(2, u"PAGTIT", 2, 0, 0, 0, -1, u"D\u00e9tail d'article"));
        project.Insert(u"MFLBL", Label(2, u"PGDTXT", 1, 10, 0, 0, -1, u"Bonjour"));
        project.Insert(u"MFLBL", Label(2, u"PTDTXT", 1, 20, 1, 0, -1, u"Nom"));
        project.Insert(u"MFLBL", Label(2, u"PGRSCR", 1, 30, 0, 2, -1, u"Oui"));
        project.Insert(u"MFLBL", Label(2, u"PLNTIT", 1, 0, 0, 0, 1, u"Premier"));
        // Never copied: no page; a page that does not exist changes nothing.
        project.Insert(u"MFLBL", Label(2, u"PAGTIT", 0, 0, 0, 0, -1, u"Nobody"));
        project.Insert(u"MFLBL", Label(2, u"PAGTIT", 9, 0, 0, 0, -1, u"Missing page"));
    }

    // Opens the project database as a project run does: inside an exclusive transaction.
    void OpenInTransaction()
    {
        OpenProject();
        Query query(&database);
        ASSERT_TRUE(query.BeginExclusiveTransaction()) << query.errorText.ToUtf8();
        page.appState = &state;
        page.AttachEnvironment();
    }

    // Runs the command with its own context on the error record; the record afterwards.
    ErrorRecord Switch(const CString& parameter)
    {
        ExecutionContext context;
        ErrorRecord record;
        record.code = 1;  // a success clears it
        context.AttachRecords(&record, nullptr, nullptr);
        CmdSetLanguage(&page, CommandArgs{77, parameter, &context});
        return record;
    }

    // Ends the run's transaction and reads the project file with plain SQLite.
    Rows ReadBack(const CString& sql)
    {
        database.Close();
        return project.QueryProject(sql);
    }

    void Refuse(Refusals& refusals) { sqlite3_set_authorizer(database.Handle(), Authorize, &refusals); }

    CMyFormDlg page;
};

TEST_F(LanguageSwitchTest, TheActionCopiesEveryKindAndRecordsTheLanguageDurably)
{
    BuildProject({{u"PAGEVN", u"X4"}});
    project.AddAction(1, -2, u"X4", 1, kSetLanguageCode, u"2");
    project.AddAction(1, -2, u"X4", 2, kProbeCode, u"switched");
    project.AddAction(1, -2, u"X4", 3, 23, u"");
    OpenProject();
    {
        Query query(&database);
        ASSERT_TRUE(query.BeginExclusiveTransaction());
    }
    state.sharedError.code = -1;  // left by an earlier action
    Probe(u"switched", [&](CMyFormDlg& page) {
        EXPECT_EQ(state.sharedError.code, 0) << state.sharedError.message.ToUtf8();
        EXPECT_EQ(state.flags.multiLanguageText, CString(u"2"));
        EXPECT_EQ(page.GetEnvironmentValue(EnvironmentValue::CurrentLanguage), CString(u"2"));
        EXPECT_EQ(sqlite3_get_autocommit(database.Handle()), 0) << "a new exclusive transaction runs";
        EXPECT_EQ(page.pageTitle, CString(u"Main")) << "nothing on screen changes";
    });
    EXPECT_EQ(RunRoot(), 0);
    EXPECT_EQ(ProbesRun(), std::vector<CString>{u"switched"});

    EXPECT_EQ(ReadBack(u"Select PAGIDJ, PAGTIT From MFPAG Order By PAGIDJ"),
              (Rows{{u"1", u"Main"}, {u"2", u"D\u00e9tail d'article"}}))
        << "apostrophes arrive unchanged";
    EXPECT_EQ(project.QueryProject(u"Select PGDTXT From MFPGD Where PGDIDJ=1 And PGDIDC=10"), (Rows{{u"Bonjour"}}));
    EXPECT_EQ(project.QueryProject(u"Select PTDTXT From MFPTD"), (Rows{{u"Nom"}}));
    EXPECT_EQ(project.QueryProject(u"Select PGRSCR From MFPGR"), (Rows{{u"Oui"}}));
    EXPECT_EQ(project.QueryProject(u"Select PLNTIT From MFPLN"), (Rows{{u"Premier"}}));
    EXPECT_EQ(project.QueryProject(u"Select TERVAL From MFTER Where TERPAR='DEF_LANG'"), (Rows{{u"2"}}));
}

TEST_F(LanguageSwitchTest, LanguageIdsBelowOneSelectLanguageOne)
{
    project.AddPage(1, u"Main", true);
    project.Insert(u"MFLBL", Label(1, u"PAGTIT", 1, 0, 0, 0, -1, u"Haupt"));
    OpenInTransaction();
    for (const char16_t* parameter : {u"", u"0", u"-3", u"abc"}) {
        SCOPED_TRACE(CString(parameter).ToUtf8());
        state.flags.multiLanguageText = u"7";
        const ErrorRecord record = Switch(CString(parameter) + kSeparator + u"ignored");
        EXPECT_EQ(record.code, 0) << record.message.ToUtf8();
        EXPECT_EQ(state.flags.multiLanguageText, CString(u"1"));
    }
    // A missing DEF_LANG row is inserted into the main project's MFTER.
    EXPECT_EQ(ReadBack(u"Select TERVAL From MFTER Where TERPAR='DEF_LANG'"), (Rows{{u"1"}}));
    EXPECT_EQ(project.QueryProject(u"Select PAGTIT From MFPAG"), (Rows{{u"Haupt"}}));
}

TEST_F(LanguageSwitchTest, AFailingUpdateRollsEverythingBack)
{
    BuildProject();
    // The page label of language 2 applies first; then a control label names no column.
    project.Insert(u"MFLBL", Label(2, u"NOSUCH", 1, 10, 0, 0, -1, u"x"));
    OpenInTransaction();
    state.flags.multiLanguageText = u"1";
    const ErrorRecord record = Switch(u"2");
    EXPECT_EQ(record.code, -103);
    EXPECT_EQ(record.location, CString(u"1.922"));
    EXPECT_EQ(record.actionId, 77);
    EXPECT_EQ(record.message.Find(u"Error updating control labels!\r\n"), 0);
    EXPECT_NE(record.message.Find(u"NOSUCH"), -1) << "the update query's error follows";
    EXPECT_EQ(state.flags.multiLanguageText, CString(u"1"));
    EXPECT_EQ(sqlite3_get_autocommit(database.Handle()), 0) << "still inside the run's transaction";

    EXPECT_EQ(ReadBack(u"Select PAGTIT From MFPAG Where PAGIDJ=2"), (Rows{{u"Detail"}}));
    EXPECT_EQ(project.QueryProject(u"Select PGDTXT From MFPGD"), (Rows{{u"Hello"}}));
    EXPECT_EQ(project.QueryProject(u"Select TERVAL From MFTER Where TERPAR='DEF_LANG'"), (Rows{{u"1"}}));
}

TEST_F(LanguageSwitchTest, ALabelColumnCannotCarrySqlOfItsOwn)
{
    project.AddPage(1, u"Main", true);
    project.Insert(u"MFLBL", Label(2, u"PAGTIT='x', PAGDSC", 1, 0, 0, 0, -1, u"Haupt"));
    OpenInTransaction();
    const ErrorRecord record = Switch(u"2");
    EXPECT_EQ(record.code, -103);
    EXPECT_EQ(record.location, CString(u"1.920"));
    EXPECT_EQ(ReadBack(u"Select PAGTIT, PAGDSC From MFPAG"), (Rows{{u"Main", u""}}));
}

TEST_F(LanguageSwitchTest, LinkedProjectsTakeTheirOwnLabelsAndFailTogether)
{
    BuildProject();
    // A linked project "Second" with a page and labels of its own, attached under its name.
    const std::filesystem::path linkedFile = project.DeviceRoot() / "Second" / "Second.QPR";
    std::filesystem::create_directories(linkedFile.parent_path());
    {
        sqlite3* linked = nullptr;
        ASSERT_EQ(sqlite3_open(linkedFile.string().c_str(), &linked), SQLITE_OK);
        for (const CString& statement : ProjectCreateStatements())
            ASSERT_EQ(sqlite3_exec(linked, statement.ToUtf8().c_str(), nullptr, nullptr, nullptr), SQLITE_OK);
        ASSERT_EQ(sqlite3_exec(linked,
                               "Insert Into MFPAG(PAGIDJ, PAGTIT) Values(5, 'Stock');"
                               "Insert Into MFLBL(LBLIDL, LBLFLD, LBLIDJ, LBLIDC, LBLPLN, LBLVAL) "
                               "Values(2, 'PAGTIT', 5, 0, -1, 'Lager');",
                               nullptr, nullptr, nullptr),
                  SQLITE_OK);
        sqlite3_close(linked);
    }
    OpenProject();
    {
        Query attach(&database);
        ASSERT_TRUE(attach.ExecuteWithValues(u"Attach Database ? As \"Second\" Key ''",
                                             {CString(linkedFile.string())}))
            << attach.errorText.ToUtf8();
        ASSERT_TRUE(attach.BeginExclusiveTransaction());
    }
    state.globals.AddLinkedProject(u"Second");
    page.appState = &state;
    page.AttachEnvironment();

    // First a failing pass in the linked project: the main project's texts come back too.
    {
        Query query(&database);
        ASSERT_TRUE(query.Execute(u"Insert Into Second.MFLBL(LBLIDL, LBLFLD, LBLIDJ, LBLIDC, LBLPLN, LBLVAL) "
                                  u"Values(2, 'PAGXXX', 5, 0, -1, 'broken')"));
    }
    ErrorRecord record = Switch(u"2");
    EXPECT_EQ(record.code, -103);
    EXPECT_EQ(record.location, CString(u"1.920"));
    {
        Query query(&database);
        ASSERT_TRUE(query.Execute(u"Select PAGTIT From MFPAG Where PAGIDJ=2") && query.MoveFirst());
        EXPECT_EQ(query.GetField(0), CString(u"Detail"));
        ASSERT_TRUE(query.Execute(u"Delete From Second.MFLBL Where LBLFLD='PAGXXX'"));
    }

    record = Switch(u"2");
    EXPECT_EQ(record.code, 0) << record.message.ToUtf8();
    database.Close();
    Rows rows;
    ASSERT_TRUE(testing_support::ReadDatabase(linkedFile, CString(), u"Select PAGTIT From MFPAG", rows));
    EXPECT_EQ(rows, (Rows{{u"Lager"}}));
    EXPECT_EQ(project.QueryProject(u"Select PAGTIT From MFPAG Where PAGIDJ=2"), (Rows{{u"D\u00e9tail d'article"}}));
    EXPECT_EQ(project.QueryProject(u"Select PGDTXT From MFPGD"), (Rows{{u"Bonjour"}}));
}

TEST_F(LanguageSwitchTest, TransactionFailuresAreReportedWithTheirSites)
{
    BuildProject();
    OpenInTransaction();
    struct Case {
        Refusals refusals;
        int32_t code;
        const char16_t* location;
        const char16_t* message;
        const char16_t* languageAfter;
    } cases[] = {
        {{0, false, true, false}, -105, u"1.918", u"Error initializing transaction!\r\n", u"1"},
        {{0, false, false, true}, -106, u"1.928", u"Error commiting transaction!\r\n", u"1"},
        {{0, true, false, false}, -106, u"1.929", u"Error commiting transaction!\r\n", u"1"},
        // The texts are committed: the language follows them though the next exclusive
        // transaction cannot begin, and that is reported.
        {{-1, false, false, false}, -105, u"1.930",
         u"Error initializing exclusive transaction on project database!\r\n", u"2"},
    };
    for (Case& c : cases) {
        SCOPED_TRACE(CString(c.location).ToUtf8());
        state.flags.multiLanguageText = u"1";
        Refuse(c.refusals);
        const ErrorRecord record = Switch(u"2");
        sqlite3_set_authorizer(database.Handle(), nullptr, nullptr);
        EXPECT_EQ(record.code, c.code);
        EXPECT_EQ(record.location, CString(c.location));
        EXPECT_EQ(record.message.Find(c.message), 0) << record.message.ToUtf8();
        EXPECT_EQ(state.flags.multiLanguageText, CString(c.languageAfter));
        // Put the connection back into one exclusive transaction for the next case.
        Query query(&database);
        query.Execute(u"Rollback Transaction");
        ASSERT_TRUE(query.BeginExclusiveTransaction()) << query.errorText.ToUtf8();
    }
    // One refused begin is tried again: the switch succeeds.
    Refusals once{1, false, false, false};
    Refuse(once);
    const ErrorRecord record = Switch(u"2");
    sqlite3_set_authorizer(database.Handle(), nullptr, nullptr);
    EXPECT_EQ(record.code, 0) << record.message.ToUtf8();
    EXPECT_EQ(once.begin, 0);
    EXPECT_EQ(sqlite3_get_autocommit(database.Handle()), 0);
}

// Every way out of the switch ends its savepoint as its failures do: a release refused
// twice, and a label too big for the memory left (the run ends the action with -9995),
// both roll it back. The connection is never left inside the savepoint: a row written
// after it on the same connection is kept when the database closes, and none of the
// texts the switch had changed before it failed are.
class LanguageSwitchWayOutTest : public LanguageSwitchTest {
protected:
    static constexpr size_t kLabelBytes = 2 * 1024 * 1024;

    // Releases of the switch's savepoint that the connection refuses: the first two.
    static int RefuseTwoReleases(void* data, int action, const char* first, const char* second, const char*,
                                 const char*)
    {
        int& refused = *static_cast<int*>(data);
        if (action == SQLITE_SAVEPOINT && first != nullptr && std::string(first) == "RELEASE" && second != nullptr &&
            std::string(second) == "_ZQ_SetLanguage_QZ_" && refused < 2) {
            ++refused;
            return SQLITE_DENY;
        }
        return SQLITE_OK;
    }

    void SwitchFailsAndTheRowAfterIsKept(bool outOfMemory, int32_t code, const char16_t* location)
    {
        BuildProject({{u"PAGEVN", u"X4"}});
        // The page title applies first; a second control label then takes 4 MB as a text.
        project.Insert(u"MFLBL", Label(2, u"PGDTXT", 1, 10, 0, 0, -1, CString(std::u16string(kLabelBytes, u'x'))));
        project.AddAction(1, -2, u"X4", 1, kProbeCode, u"arm");
        project.AddAction(1, -2, u"X4", 2, kSetLanguageCode, u"2");
        project.AddAction(1, -2, u"X4", 3, kProbeCode, u"after");
        project.AddAction(1, -2, u"X4", 4, 23, u"");
        OpenProject();
        {
            Query query(&database);
            ASSERT_TRUE(query.BeginExclusiveTransaction());
        }
        int refused = 0;
        Probe(u"arm", [&](CMyFormDlg&) {
            state.sharedError.code = 1;
            if (outOfMemory)
                testing_support::FailAllocationsFrom(3 * kLabelBytes / 2);
            else
                sqlite3_set_authorizer(database.Handle(), RefuseTwoReleases, &refused);
        });
        Probe(u"after", [&](CMyFormDlg&) {
            testing_support::FailAllocationsFrom(0);
            sqlite3_set_authorizer(database.Handle(), nullptr, nullptr);
            EXPECT_EQ(state.sharedError.code, code) << state.sharedError.message.ToUtf8();
            EXPECT_EQ(state.sharedError.location, CString(location));
            EXPECT_EQ(state.flags.multiLanguageText, CString(u"1"));
            Query check(&database);
            EXPECT_FALSE(check.CommitTransaction(kLanguageSavepoint)) << "the savepoint was left open";
            // The row written after the switch, in the run's own transaction.
            EXPECT_TRUE(check.Execute(u"Insert Into MFTER(TERPAR, TERVAL) Values('AFTER', 'kept')"))
                << check.errorText.ToUtf8();
        });
        EXPECT_EQ(RunRoot(), 0);
        EXPECT_EQ(ProbesRun(), (std::vector<CString>{u"arm", u"after"}));
        EXPECT_EQ(ReadBack(u"Select TERVAL From MFTER Where TERPAR='AFTER'"), (Rows{{u"kept"}}));
        EXPECT_EQ(project.QueryProject(u"Select PAGTIT From MFPAG Order By PAGIDJ"), (Rows{{u"Main"}, {u"Detail"}}));
        EXPECT_EQ(project.QueryProject(u"Select PGDTXT From MFPGD"), (Rows{{u"Hello"}}));
        EXPECT_EQ(project.QueryProject(u"Select TERVAL From MFTER Where TERPAR='DEF_LANG'"), (Rows{{u"1"}}));
    }
};

TEST_F(LanguageSwitchWayOutTest, AReleaseRefusedTwiceRollsTheSavepointBack)
{
    SwitchFailsAndTheRowAfterIsKept(false, -106, u"1.928");
}

TEST_F(LanguageSwitchWayOutTest, RunningOutOfMemoryRollsTheSavepointBack)
{
    SwitchFailsAndTheRowAfterIsKept(true, -9995, u"1.9995");
}

}  // namespace
}  // namespace pages_test
