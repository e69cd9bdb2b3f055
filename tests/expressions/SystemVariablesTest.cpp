// System variables: the constants, the error record and counters of the run (with and
// without a context), the page's and the application's values as the page reports them,
// the project parameters read from a real project database, and names that are none.
#include "FunctionCalls.h"

#include "expressions/Conditions.h"
#include "expressions/Operand.h"
#include "expressions/SystemVariables.h"
#include "foundation/Conversions.h"
#include "runtime/Database.h"
#include "runtime/Query.h"
#include "support/DeviceFolder.h"

#include <map>

namespace {

// Evaluates system variable names as operands and checks the text they give against the state
// behind them: the records attached to a run, the values a page reports, and rows of a project
// database. ApplicationPage stands in for the application. Its map replaces single environment
// values, and its project pointer decides whether project parameters can be read. Variable is the
// shared way in for the name lookups, while the last test goes through a condition instead.
// Several tests change that state between two lookups on the same page, so a value kept from an
// earlier evaluation would fail them.
class ApplicationPage : public FakePage {
public:
    std::map<EnvironmentValue, CString> values;
    // Borrowed, not owned: the database must stay alive while expressions are evaluated on this
    // page. Null means no project database.
    Database* project = nullptr;

    CString GetEnvironmentValue(EnvironmentValue which) override
    {
        // An entry counts even if its text is empty. Only a value without an entry falls back to
        // the base class, so a test sets just the values it is about.
        const auto found = values.find(which);
        return found != values.end() ? found->second : ExpressionEnvironment::GetEnvironmentValue(which);
    }
    Database* GetProjectDatabase() override { return project; }
};

CString Variable(FakePage& page, const char16_t* name, ExecutionContext* context)
{
    // A text that is no variable name comes back unchanged, as "POPUPS" does in the table below. A
    // null context evaluates the name outside a run.
    return EvaluateOperand(page, CString(name), context, 1, kEvaluateText, {});
}

TEST(SystemVariables, ConstantsAndTheRunsRecords)
{
    ApplicationPage page;
    ErrorRecord error{-170, u"Not connected!", u"1.170", 42};
    int32_t records = 3;
    int32_t popup = 2;
    // The records are attached by address. The later assignment to error is therefore seen without
    // attaching again, and the three locals must outlive the lookups made through this context.
    page.context.AttachRecords(&error, &records, &popup);
    ExecutionContext* run = page.Context();
    const struct {
        const char16_t* name;
        CString withContext;
        // Without a context the run's records read as "0" for numbers and as the empty text for
        // messages and locations; the constants stay the same.
        CString withoutContext;
    } cases[] = {
        {u"TRUE", u"1", u"1"},
        {u"false", u"0", u"0"},
        {u"Yes", u"1", u"1"},
        {u"NO", u"0", u"0"},
        {u"errorcode", u"-170", u"0"},
        {u"ERRORMSG", u"Not connected!", u""},
        {u"IERRORCODE", u"1.170", u""},
        {u"ERRORACTIONID", u"42", u"0"},
        {u"ENTER", u"\r\n", u"\r\n"},
        {u"PI", u"3.14159265358979", u"3.14159265358979"},
        {u"CR", u"\r", u"\r"},
        {u"LF", u"\n", u"\n"},
        {u"TAB", u"\t", u"\t"},
        {u"DQUOTE", u"\"", u"\""},
        {u"RECORDCOUNT", u"3", u"0"},
        {u"POPUP", u"2", u"0"},
        {u"SDFOLDER", u"", u""},
        {u"PSDFOLDER", u"", u""},
        {u"DFOLDER", u"", u""},
        {u"Q_VERSION", u"V4.0.0 2020-01-27", u"V4.0.0 2020-01-27"},
        {u"Q_SIMULATOR", u"0", u"0"},
        {u"ERRORCODE ", u"ERRORCODE ", u"ERRORCODE "},  // a trailing blank: no name
        {u"PI()", u"PI()", u"PI()"},
        {u"POPUPS", u"POPUPS", u"POPUPS"},
        {u"DSEPARATOR", u".", u"."},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Variable(page, c.name, run), c.withContext) << CString(c.name);
        EXPECT_EQ(Variable(page, c.name, nullptr), c.withoutContext) << CString(c.name);
    }
    // Values are read at the moment of evaluation.
    error = {0, u"", u"", 0};
    EXPECT_EQ(Variable(page, u"ERRORCODE", run), u"0");
    // The temporary folder differs between machines, so only its form is checked: some text, with
    // no backslash at its end.
    const CString folder = Variable(page, u"TFOLDER", run);
    EXPECT_FALSE(folder.IsEmpty());
    EXPECT_NE(folder.Right(1), u"\\");
}

TEST(SystemVariables, PageAndApplicationValues)
{
    ApplicationPage page;
    const struct {
        EnvironmentValue which;
        const char16_t* name;
        const char16_t* value;
    } cases[] = {
        {EnvironmentValue::WorkingFolder, u"QFOLDER", u"\\Program Files\\Q"},
        {EnvironmentValue::ApplicationFolder, u"PFOLDER", u"\\Program Files\\Q"},
        {EnvironmentValue::ThousandsSeparator, u"TSEPARATOR", u","},
        {EnvironmentValue::DecimalSeparator, u"DSEPARATOR", u";"},
        {EnvironmentValue::CurrencySymbol, u"CCY_SYMBOL", u"\u20ac"},
        {EnvironmentValue::CurrencyDecimalPlaces, u"CCY_DPLACES", u"2"},
        {EnvironmentValue::CommandLine, u"COMMANDLINE", u"Sales 2"},
        {EnvironmentValue::LastKeyCode, u"KEYPRESSED", u"13"},
        {EnvironmentValue::ClickedColumn, u"CLICKEDCOLUMN", u"4"},
        {EnvironmentValue::RecognitionConfidence, u"RECCONFIDENCE", u"87"},
        {EnvironmentValue::RecognitionExtraEvent, u"RECEXTRAEVENT", u"255"},
        {EnvironmentValue::RecognitionAccuracy, u"RECACCURACY", u"-3"},
        {EnvironmentValue::CurrentPlane, u"CURRENTPLANE", u"2"},
        {EnvironmentValue::LastPlane, u"LASTPLANE", u"5"},
        {EnvironmentValue::ProjectName, u"PRJ_NAME", u"Sales"},
    };
    // The map is filled completely before the first lookup, so a name that reads another entry
    // shows up wherever the two values differ.
    for (const auto& c : cases)
        page.values[c.which] = c.value;
    for (const auto& c : cases)
        EXPECT_EQ(Variable(page, c.name, page.Context()), CString(c.value)) << CString(c.name);
}

TEST(SystemVariables, ProjectParametersAreReadFromTheProjectDatabaseAtEachUse)
{
    // Declared first and so destroyed last: the query and the database are gone before the folder
    // is.
    DeviceFolder folder;
    Database project;
    ASSERT_TRUE(project.Open(u"\\P.QPR", u"", kDatabaseBusyTimeoutMs, false));
    Query query(&project);
    ASSERT_TRUE(query.Execute(u"Create Table MFTER(TERPAR Text, TERVAL Text, TERSYN Text)"));
    ASSERT_TRUE(query.Execute(u"Insert Into MFTER Values('PRJ_VERSION', '3.1', ''), ('DB_VERSION', '7', '')"));
    ApplicationPage page;
    EXPECT_EQ(Variable(page, u"PRJ_VERSION", nullptr), u"");  // no project database
    page.project = &project;
    EXPECT_EQ(Variable(page, u"PRJ_VERSION", nullptr), u"3.1");
    // The row is stored as DB_VERSION, so this lookup holds only if the case of the name is
    // ignored.
    EXPECT_EQ(Variable(page, u"db_version", nullptr), u"7");
    ASSERT_TRUE(query.Execute(u"Update MFTER Set TERVAL='3.2' Where TERPAR='PRJ_VERSION'"));
    EXPECT_EQ(Variable(page, u"PRJ_VERSION", nullptr), u"3.2");
    ASSERT_TRUE(query.Execute(u"Delete From MFTER"));
    // With its row deleted the name is still recognised: it gives the empty text, not its own name
    // back.
    EXPECT_EQ(Variable(page, u"DB_VERSION", nullptr), u"");
}

TEST(SystemVariables, NumericNamesCompareAsNumbers)
{
    ApplicationPage page;
    int32_t records = 10;
    page.context.AttachRecords(nullptr, &records, nullptr);
    // The separator is class 3 at depth 01, so the text after the second one is the operand 9.
    // Compared as texts "10" would sort before "9"; the condition is true only because 10 > 9 is
    // compared as numbers.
    EXPECT_TRUE(EvaluateCondition(page, Stored(u"RECORDCOUNT¤301>¤3019"), page.Context(), 1));
    EXPECT_TRUE(EvaluateCondition(page, Stored(u"PI¤301>¤3013.1"), page.Context(), 1));
}

}  // namespace
