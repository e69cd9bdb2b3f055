// The lookup and data functions.
#include "expressions/LookupFunctions.h"

#include "actions/ExecutionContext.h"
#include "expressions/Conditions.h"
#include "expressions/MathFunctions.h"
#include "expressions/SqlReferences.h"
#include "expressions/TextFunctions.h"
#include "foundation/Conversions.h"
#include "foundation/TextSearch.h"
#include "runtime/DataSource.h"
#include "runtime/Query.h"
#include "runtime/SqlText.h"

namespace {

// A value placed in an SQL text: an integer as it stands, anything else as a "?"
// parameter with its text appended to the values.
// differs: label-query-values-bound
CString IntegerOrParameter(const CString& text, std::vector<CString>& values)
{
    // An empty literal means that the text is no integer and has to travel as a parameter.
    const CString literal = IntegerLiteral(text);
    if (!literal.IsEmpty())
        return literal;
    values.push_back(text);
    return CString(u"?");
}

}  // namespace

// ---- Plain operations --------------------------------------------------------------

CString ProjectTablePrefix(ExpressionEnvironment& page, const ExecutionContext* context)
{
    // A context decides even when its prefix is empty; the page is asked only when there is no
    // context.
    return context != nullptr ? context->GetProjectPrefix()
                              : page.GetEnvironmentValue(EnvironmentValue::PageTablePrefix);
}

CString GetLabelText(Database* database, const CString& prefix, const CString& language, const CString& number)
{
    if (database != nullptr) {
        std::vector<CString> values;
        CString sql = u"Select LBLVAL From " + prefix + u"MFLBL Where LBLIDL=";
        // Values are appended while the text is built, so their order follows the "?" marks: the
        // language must be handled before the number. If only the number is not an integer, the
        // statement has one "?" and the list one value.
        sql += IntegerOrParameter(language, values);
        sql += u" And LBLIDR=";
        sql += IntegerOrParameter(number, values);
        Query query(database);
        // A query that ran but found no row gives the empty text. A null database or a failed
        // query goes on to the visible placeholder, such as "#MultiLanguageText(12)#" for number
        // 12.
        if (query.ExecuteWithValues(sql, values, true))
            return query.MoveFirst() ? query.GetField(0) : CString();
    }
    return u"#MultiLanguageText(" + number + u")#";
}

CString BuildRecordConditions(const std::vector<RecordCondition>& conditions, bool quoteNames)
{
    CString clause = u" Where ";
    bool first = true;
    for (const RecordCondition& condition : conditions) {
        // The first condition follows the keyword directly and later ones are joined by And, so
        // all of them must hold. With unquoted columns A and B, the clause reads "Where A = ...
        // And B = ..." apart from extra spaces.
        clause += first ? u" " : u" And ";
        first = false;
        clause += quoteNames ? QuoteIdentifier(condition.column) : condition.column;
        clause += u" " + condition.operatorText + u" ";
        clause += SqlValue(condition.value, condition.numeric, CString(u"0")) + u" ";
    }
    return clause;
}

CString BuildRecordExistsStatement(const std::vector<RecordCondition>& conditions, const CString& tablePrefix,
                                   const CString& table, bool quoteNames, bool noLock)
{
    // One column is enough, as the caller asks only whether a row comes back. The star that stands
    // in for a missing column must stay unquoted, or it would be read as a column name.
    const CString column = conditions.empty() ? CString(u"*") : conditions.front().column;
    CString sql = u"Select " + (quoteNames && !conditions.empty() ? QuoteIdentifier(column) : column) + u" From " +
                  tablePrefix + (quoteNames ? QuoteIdentifier(table) : table);
    sql += noLock ? u"(nolock) " : u" ";
    return sql + BuildRecordConditions(conditions, quoteNames);
}

int RecordExists(ExpressionEnvironment& page, DataSourceHost* host, const CString& prefix, const CString& table,
                 const std::vector<RecordCondition>& conditions)
{
    // The result 0 stands for no row as well as for a missing host, a failed connection or a
    // failed statement. The two failures also show a message; a missing host stays silent.
    if (host == nullptr)
        return 0;
    DataSource source(host);
    if (!source.Connect(prefix, CString(), table, true)) {
        page.ShowMessage(source.errorText);
        return 0;
    }
    // The statement is built after Connect because it takes the prefix, the quoting and the lock
    // hint from the connected source, not from this function's own prefix argument.
    const CString sql = BuildRecordExistsStatement(conditions, source.tablePrefix, table, source.uaqFlag, source.noLock);
    if (!source.Execute(sql)) {
        // The error text is read before the source is closed. Once connected, every return path
        // closes it.
        page.ShowMessage(CString(kRecordExistsError) + source.errorText);
        source.Close();
        return 0;
    }
    const bool found = source.MoveFirst() && !source.IsEOF();
    source.Close();
    return found ? 1 : 0;
}

CString FileExtractPart(const CString& path, CString part)
{
    part.Trim();
    // A backslash anywhere makes it the separator, and a slash counts only in a path without one.
    // So "a/b\c.txt" splits into "a/b" and "c.txt", while "a/b.txt" splits at the slash.
    const char16_t separator = path.Find(u'\\') >= 0 ? u'\\' : path.Find(u'/') >= 0 ? u'/' : u'\\';
    const int last = path.ReverseFind(separator);
    if (part.CompareNoCase(CString(u"PARENT_FOLDER")) == 0)
        return last < 0 ? CString() : path.Left(last);
    const CString fileName = last < 0 ? path : path.Mid(last + 1);
    // The dot is looked for in the file name alone, so a dot in a folder name is no extension. The
    // last dot counts: "x.tar.gz" gives the name "x.tar" and the extension "gz".
    const int dot = fileName.ReverseFind(u'.');
    if (part.CompareNoCase(CString(u"FILE_NAME")) == 0)
        return dot < 0 ? fileName : fileName.Left(dot);
    if (part.CompareNoCase(CString(u"FILE_EXTENSION")) == 0)
        return dot < 0 ? CString() : fileName.Mid(dot + 1);
    // Any other part name gives the whole file name with its extension.
    return fileName;
}

// ---- Functions ---------------------------------------------------------------------

CString FunctionSum(FunctionArguments& arguments)
{
    // The control number is read as it is written, without evaluation, unlike the column below.
    // Each Raw call takes the next argument, so these two lines must keep their order.
    const CString control = ExtractBetween(CString(u"CTRL("), arguments.Raw(), CString(u")"), true);
    const CString column = ExtractBetween(CString(u"COL_IND("), arguments.Raw(), CString(u")"), true);
    // The column is evaluated whatever the first argument holds (its functions run); a
    // first argument that is no CTRL(n) names control 0.
    const int columnNumber = StringToInt(arguments.EvaluateNumber(column));
    double total = 0;
    for (const CString& cell : arguments.Page().GetTableColumnCells(StringToInt(control), columnNumber))
        total += StringToDouble(cell);
    return FormatMathResult(total);
}

CString FunctionMlText(FunctionArguments& arguments)
{
    // The whole argument text is one numeric expression, and an empty result selects label 0.
    CString number = arguments.WholeNumeric();
    if (number.IsEmpty())
        number = u"0";
    ExpressionEnvironment& page = arguments.Page();
    return GetLabelText(page.GetProjectDatabase(), ProjectTablePrefix(page, arguments.Context()),
                        page.GetEnvironmentValue(EnvironmentValue::CurrentLanguage), number);
}

CString FunctionLookup(FunctionArguments& arguments)
{
    const int count = arguments.Count();
    // One table and then triples of column, operator and value: 4 or 7 arguments pass, 5 or 6 give
    // the empty text before anything is evaluated.
    if (count < 4 || (count - 1) % 3 != 0)
        return CString();
    const CString table = ExtractBetween(CString(u"TBL("), arguments.Raw(), CString(u")"), true);
    const OperandCall& call = arguments.Call();
    std::vector<RecordCondition> conditions;
    for (int triple = 0; triple < (count - 1) / 3; ++triple) {
        RecordCondition condition;
        condition.column = ExtractBetween(CString(u"COL("), arguments.Raw(), CString(u")"), true);
        condition.operatorText = arguments.Raw();
        const CString value = arguments.Raw();
        // The test runs at the depth at which the value is then evaluated. Its answer picks the
        // numeric or the text evaluator here, and later the form in which SqlValue writes the
        // value.
        condition.numeric = IsNumericOperand(call.page, value, call.context, call.depth + 1);
        condition.value = condition.numeric ? arguments.EvaluateNumber(value) : arguments.EvaluateText(value);
        conditions.push_back(condition);
    }
    ExpressionEnvironment& page = arguments.Page();
    const int found = RecordExists(page, page.GetDataSourceHost(), ProjectTablePrefix(page, arguments.Context()),
                                   table, conditions);
    return IntToString(found);
}

CString FunctionYesNo(FunctionArguments& arguments)
{
    // Each argument has its own statement because C++ does not fix the order in which the
    // arguments of one call are evaluated, and these reads must go from left to right.
    const bool yesIsDefault = IsYesText(arguments.Text());
    const CString caption = arguments.Text();
    const CString message = arguments.Text();
    return arguments.Page().AskYesNo(caption, message, yesIsDefault) ? CString(u"1") : CString(u"0");
}

CString FunctionPopup(FunctionArguments& arguments)
{
    return ReadPopupResult(arguments.Context());
}

CString FunctionFileExtractPart(FunctionArguments& arguments)
{
    // The path is taken in a statement of its own, so that it is surely read before the part name.
    const CString path = arguments.Text();
    return FileExtractPart(path, arguments.Text());
}
