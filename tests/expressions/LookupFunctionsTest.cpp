// Functions that reach beyond their arguments: file path parts, the sum of a Table
// column as the page reports its cells, labels and record tests on real SQLite
// databases (values with apostrophes stay values), and the Yes/No question.
#include "FunctionCalls.h"

#include "expressions/LookupFunctions.h"
#include "runtime/DataSource.h"
#include "runtime/Database.h"
#include "runtime/Query.h"
#include "support/DeviceFolder.h"

#include <map>

namespace {

// A page with Table cells, a project and data database and a Yes/No answer.
class DataPage : public FakePage, public DataSourceHost {
public:
    std::map<std::pair<int, int>, std::vector<CString>> cells;
    Database project;
    Database data;
    CString language = u"1";
    bool answer = false;
    std::vector<bool> yesDefaults;
    std::vector<CString> questions;

    std::vector<CString> GetTableColumnCells(int control, int column) override
    {
        const auto found = cells.find({control, column});
        return found != cells.end() ? found->second : std::vector<CString>{};
    }
    CString GetEnvironmentValue(EnvironmentValue which) override
    {
        if (which == EnvironmentValue::ClickedColumn) {
            ++clickedColumnReads;
            return clickedColumn;
        }
        return which == EnvironmentValue::CurrentLanguage ? language : ExpressionEnvironment::GetEnvironmentValue(which);
    }
    CString clickedColumn = u"0";
    int clickedColumnReads = 0;
    Database* GetProjectDatabase() override { return project.IsConnected() ? &project : nullptr; }
    DataSourceHost* GetDataSourceHost() override { return this; }
    bool AskYesNo(const CString& caption, const CString& message, bool yesIsDefault) override
    {
        questions.push_back(caption + u"|" + message);
        yesDefaults.push_back(yesIsDefault);
        return answer;
    }

    // DataSourceHost: the local data database only.
    Database* ProjectDatabase() override { return &project; }
    Database* DataDatabase() override { return &data; }
    CString LinkedProjects() override { return CString(); }
    bool IsDatabaseAttached(const CString&) override { return false; }
    CString AttachDatabase(const CString&, const CString&, const CString&) override { return u"no"; }
    RemoteConnectionPool* ServerPool() override { return nullptr; }
    int32_t TerminalCode() override { return 1; }
    CString IdentificationText() override { return CString(); }
    bool SqlInjectionOn() override { return true; }
};

void RunSql(Database& database, const CString& sql)
{
    Query query(&database);
    ASSERT_TRUE(query.Execute(sql)) << sql << ": " << query.errorText;
}

class LookupFunctionsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(page.project.Open(u"\\P.QPR", u"", kDatabaseBusyTimeoutMs, false));
        ASSERT_TRUE(page.data.Open(u"\\P.QDB", u"", kDatabaseBusyTimeoutMs, false));
        RunSql(page.project, u"Create Table MFTAB(TABTAB Text, TABIDP Integer)");
        RunSql(page.project,
            u"Create Table MFODB(ODBIDP Integer, ODBTYP Integer, ODBODB Text, ODBDBN Text, ODBOUS Text, ODBOPW "
            u"Text, ODBOLP Integer, ODBPRT Integer, ODBCST Text, ODBNUM Integer, ODBLTM Text, ODBRTM Text, ODBUAQ "
            u"Text, ODBNLO Text, ODBPRF Text, ODBPTH Text)");
        RunSql(page.project, u"Create Table MFLBL(LBLIDL Integer, LBLIDR Integer, LBLVAL Text)");
        RunSql(page.project, u"Insert Into MFLBL Values(1, 12, 'Quantity'), (2, 12, 'Quantidade'), (1, 13, 'O''K')");
        RunSql(page.data, u"Create Table CLI(NAME Text, CITY Text, AGE Integer, M_SYN Text)");
        RunSql(page.data, u"Insert Into CLI Values('O''Brien', 'Cork', 40, 'Y'), ('Ana', 'Porto', 31, 'Y')");
    }

    CString Lookup(const std::vector<CString>& fragments) { return Evaluate(page, RawCall(u"LOOKUP(", fragments)); }

    DeviceFolder folder;
    DataPage page;
};

TEST_F(LookupFunctionsTest, FilePathParts)
{
    ExpectCalls(page, {
        {u"FILEEXTRACTPART(", {u"\\Storage\\Data\\file.tar.gz", u"FILE_NAME"}, u"file.tar"},
        {u"FILEEXTRACTPART(", {u"\\Storage\\Data\\file.tar.gz", u"FILE_EXTENSION"}, u"gz"},
        {u"FILEEXTRACTPART(", {u"\\Storage\\Data\\file.tar.gz", u"PARENT_FOLDER"}, u"\\Storage\\Data"},
        {u"FILEEXTRACTPART(", {u"\\Storage\\Data\\file.tar.gz", u" file_full_name "}, u"file.tar.gz"},
        {u"FILEEXTRACTPART(", {u"\\Storage\\Data\\file.tar.gz", u"other"}, u"file.tar.gz"},
        {u"FILEEXTRACTPART(", {u"a/b/c.txt", u"PARENT_FOLDER"}, u"a/b"},
        {u"FILEEXTRACTPART(", {u"readme", u"FILE_EXTENSION"}, u""},
        {u"FILEEXTRACTPART(", {u"readme", u"PARENT_FOLDER"}, u""},
        {u"FILEEXTRACTPART(", {u"readme", u"FILE_NAME"}, u"readme"},
    });
}

TEST_F(LookupFunctionsTest, SumAddsTheColumnCellsTheTablesHold)
{
    page.cells[{7, 2}] = {u"1.5", u"2", u"abc", u"-0.25"};
    EXPECT_EQ(Evaluate(page, Stored(u"SUM(CTRL(7)¤201COL_IND(2))")), u"3.25");
    EXPECT_EQ(Evaluate(page, Stored(u"SUM(CTRL(7)¤201COL_IND(1¤102+¤1021))")), u"3.25");  // the column is evaluated
    EXPECT_EQ(Evaluate(page, Stored(u"SUM(CTRL(8)¤201COL_IND(2))")), u"0");
    EXPECT_EQ(Evaluate(page, Stored(u"SUM(7¤2012)")), u"0");
    // Regression: a first argument that is no CTRL(n) gave "0" before the column was
    // evaluated, so what the column reads was never read. Such an argument names control 0.
    page.cells[{0, 1}] = {u"4", u"0.5"};
    page.clickedColumn = u"1";
    EXPECT_EQ(Evaluate(page, Stored(u"SUM(7¤201COL_IND(CLICKEDCOLUMN))")), u"4.5");
    EXPECT_EQ(page.clickedColumnReads, 1);
}

TEST_F(LookupFunctionsTest, LabelsOfTheCurrentLanguage)
{
    EXPECT_EQ(Evaluate(page, u"MLTEXT(12)"), u"Quantity");
    page.language = u"2";
    EXPECT_EQ(Evaluate(page, u"MLTEXT(12)"), u"Quantidade");
    EXPECT_EQ(Evaluate(page, u"MLTEXT(13)"), u"");  // no label in this language
    page.language = u"1";
    EXPECT_EQ(Evaluate(page, Stored(u"MLTEXT(6¤102+¤1027)")), u"O'K");
    // A label number that is no number is a value, never SQL of its own.
    page.SetGlobal(1, u"12 Or 1=1", 0);
    EXPECT_EQ(Evaluate(page, u"MLTEXT(VAR(1))"), u"");
    page.project.Close();
    EXPECT_EQ(Evaluate(page, u"MLTEXT(12)"), u"#MultiLanguageText(12)#");
}

TEST_F(LookupFunctionsTest, RecordTestsOnTheTablesDataSource)
{
    page.SetGlobal(1, u"O'Brien", 1);
    page.SetGlobal(2, u"40", 0);
    page.SetGlobal(3, u"40 Or 1=1", 0);  // flagged numeric, but no number
    EXPECT_EQ(Lookup({u"TBL(CLI)", u"COL(NAME)", u"=", u"VAR(1)"}), u"1");
    EXPECT_EQ(Lookup({u"TBL(CLI)", u"COL(NAME)", u"=", u"\"Ana\"", u"COL(AGE)", u">=", u"VAR(2)"}), u"0");
    EXPECT_EQ(Lookup({u"TBL(CLI)", u"COL(NAME)", u"=", u"VAR(1)", u"COL(AGE)", u"=", u"VAR(2)"}), u"1");
    EXPECT_EQ(Lookup({u"TBL(CLI)", u"COL(AGE)", u"=", u"VAR(3)"}), u"0");
    EXPECT_EQ(Lookup({u"TBL(CLI)", u"COL(NAME)", u"=", u"\"x' Or '1'='1\""}), u"0");
    EXPECT_EQ(Lookup({u"TBL(CLI)", u"COL(AGE)", u">", u"30"}), u"1");
    EXPECT_TRUE(page.messages.empty());
    // Malformed argument lists touch no database.
    EXPECT_EQ(Lookup({u"TBL(CLI)", u"COL(NAME)", u"="}), u"");
    EXPECT_EQ(Lookup({u"TBL(CLI)", u"COL(NAME)", u"=", u"\"a\"", u"COL(AGE)"}), u"");
    // A failing statement shows its message and answers 0.
    EXPECT_EQ(Lookup({u"TBL(NOTABLE)", u"COL(NAME)", u"=", u"\"a\""}), u"0");
    ASSERT_EQ(page.messages.size(), 1u);
    EXPECT_EQ(page.messages[0].Left(47), CString(kRecordExistsError).Left(47));
    // The clause as it is written.
    EXPECT_EQ(BuildRecordConditions({{u"NAME", u"=", u"O'Brien", false}, {u"AGE", u"<", u"", true},
                                     {u"AGE", u">", u"1e3", true}, {u"AGE", u">", u"1--", true}},
                                    true),
              u" Where  \"NAME\" = 'O''Brien'  And \"AGE\" < 0  And \"AGE\" > 1e3  And \"AGE\" > '1--' ");
}

// The statement with its blanks, so that word operators stand apart from names that are
// not quoted (LIKE was joined to the column: CODELIKE'A%'), and the first condition's
// column selected.
TEST_F(LookupFunctionsTest, StatementsKeepTheirBlanks)
{
    const std::vector<RecordCondition> conditions = {{u"CODE", u"=", u"A1", false}, {u"QTY", u">", u"2", true}};
    const struct {
        bool quote;
        bool noLock;
        const char16_t* expected;
    } cases[] = {
        {false, true, u"Select CODE From dbo.ORDERS(nolock)  Where  CODE = 'A1'  And QTY > 2 "},
        {false, false, u"Select CODE From dbo.ORDERS  Where  CODE = 'A1'  And QTY > 2 "},
        {true, true, u"Select \"CODE\" From dbo.\"ORDERS\"(nolock)  Where  \"CODE\" = 'A1'  And \"QTY\" > 2 "},
        {true, false, u"Select \"CODE\" From dbo.\"ORDERS\"  Where  \"CODE\" = 'A1'  And \"QTY\" > 2 "},
    };
    for (const auto& c : cases)
        EXPECT_EQ(BuildRecordExistsStatement(conditions, u"dbo.", u"ORDERS", c.quote, c.noLock), CString(c.expected));
    EXPECT_EQ(BuildRecordExistsStatement({{u"CODE", u"LIKE", u"A%", false}, {u"NOTE", u"IS", u"", true}}, u"",
                                         u"ITEMS", false, false),
              u"Select CODE From ITEMS  Where  CODE LIKE 'A%'  And NOTE IS 0 ");
}

TEST_F(LookupFunctionsTest, YesNoAsksThePage)
{
    EXPECT_EQ(Evaluate(page, Call(u"YESNO(", {u"0", u"Title", u"Delete?"})), u"0");
    page.answer = true;
    EXPECT_EQ(Evaluate(page, Call(u"YESNO(", {u"yes", u"Title", u"Delete?"})), u"1");
    EXPECT_EQ(Evaluate(page, Call(u"YESNO(", {u"1", u"T", u"M"})), u"1");
    ASSERT_EQ(page.yesDefaults.size(), 3u);
    EXPECT_FALSE(page.yesDefaults[0]);
    EXPECT_TRUE(page.yesDefaults[1]);
    EXPECT_TRUE(page.yesDefaults[2]);
    EXPECT_EQ(page.questions[0], u"Title|Delete?");
    // Without a page that asks, the answer is No.
    FakePage plain;
    EXPECT_EQ(Evaluate(plain, Call(u"YESNO(", {u"1", u"T", u"M"})), u"0");
}

}  // namespace
