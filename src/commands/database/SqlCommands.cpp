// Commands 59, 22 and 41: SQL texts, built statements and stored procedures.
#include "commands/database/SqlCommands.h"

#include "actions/ReferenceAssignment.h"
#include "commands/database/CommandSupport.h"
#include "expressions/EvaluateExpression.h"
#include "expressions/StoredExpression.h"
#include "foundation/Conversions.h"
#include "foundation/DatePatterns.h"
#include "foundation/TextSearch.h"
#include "foundation/Tokenizer.h"
#include "platform/Threads.h"
#include "runtime/AppState.h"
#include "runtime/DataSource.h"
#include "runtime/SqlText.h"
#include "runtime/StoredText.h"
#include "runtime/TextLimits.h"

#include <vector>

using namespace database_commands;

namespace {

// Opens the message of a failed statement; the detail from the data source or from the value check
// is appended straight behind it, so the line break at its end has to stay.
constexpr const char16_t* kSqlFailed = u"Error executing an SQL query!\r\n";

// Goes by the number, so "1" and "01" both count as set while "0" and "2" do not. CmdCallProcedure
// compares its flags as text instead, where "01" is not set.
bool FlagSet(const CString& field)
{
    return StringToInt(field) == 1;
}

// One opening and one closing parenthesis, wherever they stand, make a pattern an SQL expression.
// A plain date pattern must therefore not contain the pair, or its value would be written without
// quotes.
bool IsPatternExpression(const CString& pattern)
{
    return pattern.Find(u'(') >= 0 && pattern.Find(u')') >= 0;
}

// The choice comes from the connected data source, so one statement has to use the same flag for
// its tables and its columns. With false the name goes in exactly as the reference gave it.
CString Quoted(const CString& name, bool quote)
{
    return quote ? QuoteIdentifier(name) : name;
}

// Assigns the current row's columns to the U+0004-separated targets of command 59:
// an empty entry takes no column; of each entry only the part before U+0005 counts.
void AssignFirstRow(ActionPage& page, const CommandArgs& args, DataSource& source, const CString& targets,
                    bool rowCurrent)
{
    // Counts result columns apart from the entries: with the targets A, an empty entry and B, A
    // takes column 0 and B column 1, because the counter moves on after an assignment and not
    // after a skipped entry.
    int32_t column = 0;
    for (const CString& entry : SplitQuoted(targets, kItemSeparator)) {
        if (entry.IsEmpty())
            continue;
        const CString target = GetDelimitedField(entry, 0, kPartSeparator);
        // Without a current row the target gets an empty text, which clears what it held. The
        // caller comes here in that case only when its assign-when-empty flag is set.
        const CString value = rowCurrent ? source.GetField(column) : CString();
        // The items of command 59 carry no value type, so the value is passed as a text and the
        // target keeps its own flag, as StoreResultValue does for type "0".
        AssignToReference(page, target, value, false, true, args.context);
        ++column;
    }
}

}  // namespace

// ---- Values ---------------------------------------------------------------------------

bool RenderSqlValue(ActionPage& page, ExecutionContext* context, const CString& type, const CString& pattern,
                    const CString& expression, bool rawValues, CString& literal, CString& error)
{
    // Numbers are finished here, before the pattern and the raw flag are looked at; those two
    // matter for dates and times alone.
    if (type == kValueNumber) {
        const CString value = EvaluateNumericField(page, expression, context);
        // A number stands bare; whatever the evaluator gave that is no plain number
        // goes in as a text, so it cannot add SQL of its own.
        if (!NumberLiteral(value, literal))
            literal = QuoteText(value);
        return true;
    }
    const CString value = EvaluateTextField(page, expression, context);
    const bool dated = type == kValueDate || type == kValueTime || type == kValueDateTime;
    // A raw value, or a date or time without a pattern, skips this block and ends below as a
    // quoted text in the form the evaluator gave.
    if (!rawValues && dated && !pattern.IsEmpty()) {
        const CString laidOut = type == kValueDate   ? FormatDate(value, pattern)
                                : type == kValueTime ? FormatTime(value, pattern)
                                                     : FormatDateTime(value, pattern);
        // The value is laid out already, but here it reaches the literal only after the tests
        // below, because nothing puts quotes around it.
        if (IsPatternExpression(pattern)) {
            // Tested before the digits, so that an empty date becomes the bare keyword null
            // instead of an error. Under a plain pattern an empty value goes on to be laid out and
            // quoted like the others.
            if (value.IsEmpty()) {
                literal = u"null";
                return true;
            }
            // The pattern is an SQL expression around the laid-out value, which stands
            // bare: only a date or time made of digits may go there.
            // differs: statement-dates-digits-only
            if (!IsAllDigits(value, value.GetLength())) {
                // The test reads the evaluated value and not the laid-out text, which may hold the
                // words and parentheses of the pattern: 20240315 passes, 2024-03-15 is refused.
                // The literal stays untouched and the caller must give up the whole statement.
                error = u"The value \"" + QuotedValue(value) + u"\" is not a valid date or time!";
                return false;
            }
            literal = laidOut;
            return true;
        }
        literal = QuoteText(laidOut);
        return true;
    }
    literal = QuoteText(value);
    return true;
}

void StoreResultValue(ActionPage& page, ExecutionContext* context, const CString& target, CString value,
                      const CString& type, const CString& pattern, bool rawValues, bool datesAreNumbers)
{
    // The reverse of the layout in RenderSqlValue, chosen by the same type codes. A value written
    // with a pattern has to be read with the same pattern and raw flag, or the target receives the
    // database's layout instead of the internal one.
    if (!rawValues && !pattern.IsEmpty()) {
        if (type == kValueDate)
            value = ParseDateByPattern(value, pattern);
        else if (type == kValueTime)
            value = ParseTimeByPattern(value, pattern);
        else if (type == kValueDateTime)
            value = ParseDateTimeByPattern(value, pattern);
    }
    // A date is a text by default; a caller that passes datesAreNumbers gets type "3" stored as a
    // number, while times and combined values stay texts. For type "0" the target's own flag is
    // left alone by the assignment below.
    const bool isText = type != kValueNumber && !(datesAreNumbers && type == kValueDate);
    AssignToReference(page, target, value, type != kValueKeepType, isText, context);
}

// ---- 59: execute an SQL text ------------------------------------------------------------

int32_t CmdExecuteSql(ActionPage& page, CommandArgs args)
{
    // The fields are, by position, the database profile, the expression that yields the SQL text,
    // the targets, the assign-when-empty flag and the entry from which the project prefix is
    // derived.
    const std::vector<CString> fields = SplitQuoted(args.parameters, kFieldSeparator);
    const CString profile = ReferenceName(FieldAt(fields, 0), u"DBPRF");
    const CString expression = FieldAt(fields, 1);
    const CString targets = FieldAt(fields, 2);
    const bool assignWhenEmpty = FlagSet(FieldAt(fields, 3));
    const CString prefix = ProjectPrefixOf(page, args, FieldAt(fields, 4));

    DataSource source(Host(page));
    // The host is tested first, so Connect is not reached without one. The same test then picks
    // between the fixed code -101 and the code and text the failed connection left in the source.
    if (Host(page) == nullptr || !source.Connect(prefix, profile, CString(), true)) {
        Fail(args, Host(page) == nullptr ? -101 : source.errorCode,
             Host(page) == nullptr ? CString(u"Not connected to local database!") : source.errorText, u"1.170");
        return 0;
    }
    // The SQL text is itself the result of an expression, evaluated only after the connection
    // stands; a command that cannot connect never evaluates it. Leading blanks are cut before the
    // text is handed to the data source.
    CString sql = EvaluateTextField(page, expression, args.context);
    sql.TrimLeft();
    if (!source.Execute(sql)) {
        // A statement that the run's end interrupted ends the run there, not this command
        // with an error its list would go on from.
        if (platform::RunEndRequested()) {
            // The source is closed before the call below, which may leave this function by an
            // exception. The return after it covers the case that the call comes back.
            source.Close();
            platform::ThrowIfRunEnding();
            return 0;
        }
        // A statement or answer over the size limit gets its own error from the helper; the
        // general -103 must not be written on top of it.
        if (!RefusedAsTooLong(args, source.errorCode))
            Fail(args, -103, kSqlFailed + source.errorText, u"1.174");
        return 0;
    }
    // The count is stored even when no target is assigned, so a list can test for zero rows after
    // the command.
    StoreRecordCount(args, source.GetRowCount());
    // Both tests are needed: the move has to succeed and must not have ended behind the last row.
    // Statements without a result come out as false here and still count as a success below.
    const bool rowCurrent = source.MoveFirst() && !source.IsEOF();
    if (assignWhenEmpty || rowCurrent)
        AssignFirstRow(page, args, source, targets, rowCurrent);
    source.Close();
    Succeed(args);
    return 1;
}

// ---- 22: the statement builder ---------------------------------------------------------

namespace {

// What the data source prescribes for the text of a statement: the prefix, the quoting and the
// lock hint. The last two members serve the statement builder, for the missing-filter check and
// the M_SYN column; BuildTableSelect leaves them at their defaults.
struct StatementShape {
    CString prefix;
    bool quote = true;
    bool noLock = false;
    bool local = true;
    bool markRows = false;
};

// The prefix is put in front without a separator, so it must bring its own point, and it is not
// quoted here.
CString QualifiedTable(const StatementShape& shape, const CString& table)
{
    return shape.prefix + Quoted(table, shape.quote);
}

// The lock hint belongs to the entry of the From list and not to the name, which is why column
// references and the tables of insert, update and delete are built without it. Table T gives
// T(nolock) with quoting off.
CString FromEntry(const StatementShape& shape, const CString& table)
{
    return QualifiedTable(shape, table) + (shape.noLock ? u"(nolock)" : u"");
}

// Repeats the prefix and quoting of the From entry, so that both name the same table. With no
// prefix and quoting off, table T and column A give T.A.
CString ColumnReference(const StatementShape& shape, const CString& table, const CString& column)
{
    return QualifiedTable(shape, table) + u"." + Quoted(column, shape.quote);
}

// The column items of an insert or update: up to the first empty item.
struct ColumnItem {
    CString column, type, pattern, expression;
};

// The parts of an item are the column, the value type, the pattern and the expression. Unlike the
// targets of command 59, where an empty entry is skipped, the first empty item ends the list and
// later ones are ignored.
std::vector<ColumnItem> ReadColumnItems(const CString& field)
{
    std::vector<ColumnItem> items;
    for (const CString& item : SplitQuoted(field, kItemSeparator)) {
        if (item.IsEmpty())
            break;
        const std::vector<CString> parts = SplitQuoted(item, kPartSeparator);
        items.push_back({ReferenceName(FieldAt(parts, 0), u"COL"), FieldAt(parts, 1), FieldAt(parts, 2),
                         FieldAt(parts, 3)});
    }
    return items;
}

// The filter clause of an update or delete, or an empty text. `refused` is set when the
// project forbids such a statement without a filter on this side.
CString FilterClause(ActionPage& page, const CommandArgs& args, const StatementShape& shape, const CString& marker,
                     const CString& filter)
{
    // An empty result, here or after evaluation, is what leads the caller to RefuseWithoutFilter.
    if (filter.IsEmpty())
        return CString();
    CString value;
    if (marker == kSqlTextFormatMarker) {
        // The marker tells how the filter was stored: as SQL text with references to expand, or as
        // an expression whose result is the condition. Both get the same quoting, hint and prefix,
        // so the columns they name match the table of the statement.
        value = page.ExpandSqlReferences(filter, nullptr, shape.quote, shape.noLock, shape.prefix, args.context);
    } else {
        ExpressionOptions options;
        options.quoteNames = shape.quote;
        options.noLockHint = shape.noLock;
        options.tablePrefix = shape.prefix;
        value = EvaluateExpression(page.Expressions(), filter, args.context, 1, kEvaluateText, options);
    }
    // A filter that comes out as blanks alone becomes empty here. Without the trim it would pass
    // as a filter, avoid the missing-filter check and leave a Where with nothing behind it.
    value.TrimRight();
    return value;
}

// Returns true when the error is already recorded and the caller has to stop without running its
// text. The local and the remote side each have their own project flag, so a project can forbid
// the statement on one and allow it on the other; without project flags nothing is refused.
bool RefuseWithoutFilter(ActionPage& page, const CommandArgs& args, const StatementShape& shape, bool isUpdate)
{
    const ProjectFlags* flags = page.Environment().projectFlags;
    if (flags == nullptr)
        return false;
    const char16_t* what = isUpdate ? u"an update" : u"a delete";
    if (shape.local && flags->blockDeleteUpdateNoWhereOff) {
        Fail(args, -104,
             CString(kSqlFailed) + u"This is a safety feature from Quorvel to prevent " + what +
                 u" statment offline without a filter!\r\nPlease contact your software vendor.",
             isUpdate ? u"1.129" : u"1.131");
        return true;
    }
    if (!shape.local && flags->blockDeleteUpdateNoWhereOn) {
        Fail(args, -204,
             CString(kSqlFailed) + u"This is a safety feature from Quorvel to prevent " + what +
                 u" statment online without a filter!\r\nPlease contact your software vendor.",
             isUpdate ? u"1.130" : u"1.132");
        return true;
    }
    return false;
}

}  // namespace

// Connects through the table first, because prefix, quoting, lock hint and row marking come from
// the connected source and go into the text. Then the text is composed by kind (1 insert, 2
// update, 3 select, 4 delete), checked against the size cap and run. Steps that refuse record
// their error and return 0 before anything is executed.
int32_t CmdSqlStatement(ActionPage& page, CommandArgs args)
{
    const std::vector<CString> fields = SplitQuoted(args.parameters, kFieldSeparator);
    const CString marker = FieldAt(fields, 0);
    const int kind = StringToInt(FieldAt(fields, 1));
    const CString third = FieldAt(fields, 2);
    // A select carries a list of table items in this field, so the name is the first part of the
    // first item. The connection is chosen by that table, and its prefix then applies to the other
    // tables of the select too.
    const CString table =
        ReferenceName(kind == 3 ? GetDelimitedField(third, 0, kPartSeparator) : third, u"TBL");

    DataSource source(Host(page));
    if (Host(page) == nullptr || !source.Connect(RunningPrefix(page, args), CString(), table, true)) {
        Fail(args, Host(page) == nullptr ? -401 : source.errorCode, source.errorText, u"1.125");
        return 0;
    }
    StatementShape shape;
    shape.prefix = source.tablePrefix;
    shape.quote = source.uaqFlag;
    shape.noLock = source.noLock;
    shape.local = source.isLocal;
    // Rows written to a local table carry the mark M_SYN, except where the profile type is 3; such
    // tables get no such column in the text.
    shape.markRows = source.isLocal && source.remote.profileType != 3;

    CString sql;
    TableSelect select;
    // On the local side patterns are not applied: dates go in and come out in the internal form.
    // The flag field of a statement can therefore switch raw values on for a remote table, but not
    // off for a local one.
    bool rawValues = source.isLocal;
    bool assignWhenEmpty = false;
    // Reads rawValues by reference, so each kind has to set it before calling. On false the error
    // is recorded and the text is half built, so the caller must return.
    const auto render = [&](const std::vector<ColumnItem>& items, bool update, CString& text) {
        for (size_t index = 0; index < items.size(); ++index) {
            CString literal;
            CString error;
            if (!RenderSqlValue(page, args.context, items[index].type, items[index].pattern, items[index].expression,
                                rawValues, literal, error)) {
                Fail(args, -103, kSqlFailed + error, u"1.133");
                return false;
            }
            if (index > 0)
                text += u", ";
            text += update ? Quoted(items[index].column, shape.quote) + u" = " + literal : literal;
        }
        return true;
    };

    // With quoting off, no prefix, row marking on and the columns A (number 5) and B (text x), the
    // text becomes Insert Into T (M_SYN, A, B) Values('N', 5, 'x'). Names and values come from the
    // same item list, which keeps them in step.
    if (kind == 1) {
        rawValues = rawValues || FlagSet(FieldAt(fields, 4));
        const std::vector<ColumnItem> items = ReadColumnItems(FieldAt(fields, 3));
        sql = u"Insert Into " + QualifiedTable(shape, table) + (shape.markRows ? u" (M_SYN, " : u" (");
        for (size_t index = 0; index < items.size(); ++index)
            sql += (index > 0 ? u", " : u"") + Quoted(items[index].column, shape.quote);
        sql += u") Values(";
        if (shape.markRows)
            sql += u"'N', ";
        if (!render(items, false, sql))
            return 0;
        sql += u")";
    } else if (kind == 2) {
        // The raw flag sits one field later than for an insert, because field 4 holds the filter.
        rawValues = rawValues || FlagSet(FieldAt(fields, 5));
        sql = u"Update  " + QualifiedTable(shape, table) + u"  Set ";
        // An update sets the mark back to 'N', so a row that was marked 'Y' counts as changed
        // again.
        if (shape.markRows)
            sql += u"M_SYN  = 'N', ";
        if (!render(ReadColumnItems(FieldAt(fields, 3)), true, sql))
            return 0;
        // The filter is evaluated after the new values; the check for a missing one comes last and
        // still before the statement runs.
        const CString filter = FilterClause(page, args, shape, marker, FieldAt(fields, 4));
        if (!filter.IsEmpty())
            sql += u" Where " + filter;
        else if (RefuseWithoutFilter(page, args, shape, true))
            return 0;
    } else if (kind == 4) {
        sql = u"Delete From  " + QualifiedTable(shape, table) + u" ";
        const CString filter = FilterClause(page, args, shape, marker, FieldAt(fields, 3));
        if (!filter.IsEmpty())
            sql += u" Where " + filter;
        else if (RefuseWithoutFilter(page, args, shape, false))
            return 0;
    } else if (kind == 3) {
        rawValues = rawValues || FlagSet(FieldAt(fields, 4));
        assignWhenEmpty = FlagSet(FieldAt(fields, 5));
        // The comma as list separator must match the one the targets, types and formats are split
        // with after the run.
        select = BuildTableSelect(page, args.context, shape.prefix, shape.quote, shape.noLock, marker, third,
                                  FieldAt(fields, 3), u',');
        sql = select.sql;
    }
    // Any other kind composes nothing: the empty text runs and changes nothing.

    // A statement past the cap is refused as its value would be, before it runs.
    if (RefuseTextPastCap(args, static_cast<uint64_t>(sql.GetLength())))
        return 0;
    if (!source.Execute(sql)) {
        if (!RefusedAsTooLong(args, source.errorCode))
            Fail(args, -103, kSqlFailed + source.errorText, u"1.133");
        return 0;
    }
    // Only a select stores a record count and assigns targets; the other kinds leave the stored
    // count as it was.
    if (kind == 3) {
        StoreRecordCount(args, source.GetRowCount());
        const bool rowCurrent = source.MoveFirst() && !source.IsEOF();
        if (rowCurrent || assignWhenEmpty) {
            // The three lists run in parallel with the result columns: position 0 of each belongs
            // to column 0 of the select list.
            const std::vector<CString> targets = SplitQuoted(select.targets, u',');
            const std::vector<CString> types = SplitQuoted(select.types, u',');
            const std::vector<CString> formats = SplitQuoted(select.formats, u',');
            for (size_t column = 0; column < targets.size(); ++column) {
                const CString value = rowCurrent ? source.GetField(static_cast<int32_t>(column)) : CString();
                StoreResultValue(page, args.context, targets[column], value, FieldAt(types, column),
                                 FieldAt(formats, column), rawValues);
            }
        }
    }
    source.Close();
    Succeed(args);
    return 1;
}

// Collects the select list, the From list and the three parallel lists item by item, then adds the
// filter in one of two ways, by its marker. It only composes text; the caller runs it and shares
// out the columns by the returned lists.
TableSelect BuildTableSelect(ActionPage& page, ExecutionContext* context, const CString& tablePrefix, bool quoteNames,
                             bool noLockHint, const CString& marker, const CString& itemsField, const CString& filter,
                             char16_t listSeparator)
{
    StatementShape shape;
    shape.prefix = tablePrefix;
    shape.quote = quoteNames;
    shape.noLock = noLockHint;
    TableSelect select;
    CString selectList;
    CString fromList;
    const auto join = [listSeparator](CString& list, CString entry) {
        // With ";" as separator, the entries "A,B" and "C" become "A;B;C". A caller chooses
        // another separator when its targets have to be split by something other than a comma.
        entry.Replace(u',', listSeparator);
        if (!list.IsEmpty())
            list += listSeparator;
        list += entry;
    };
    for (const CString& item : SplitQuoted(itemsField, kItemSeparator)) {
        const std::vector<CString> parts = SplitQuoted(item, kPartSeparator);
        const CString table = ReferenceName(FieldAt(parts, 0), u"TBL");
        if (!fromList.IsEmpty())
            fromList += u", ";
        fromList += FromEntry(shape, table);
        const std::vector<CString> columns = SplitQuoted(FieldAt(parts, 1), u',');
        const std::vector<CString> functions = SplitQuoted(FieldAt(parts, 4), u',');
        for (size_t index = 0; index < columns.size(); ++index) {
            // Columns and functions pair up by position. For table T with the columns A,B and an
            // empty first function followed by SUM, the list becomes Select T.A, SUM(T.B) with
            // quoting off.
            selectList += selectList.IsEmpty() ? u"Select " : u", ";
            const CString function = FieldAt(functions, index);
            const CString reference = ColumnReference(shape, table, ReferenceName(columns[index], u"COL"));
            selectList += function.IsEmpty() ? reference : function + u"(" + reference + u")";
        }
        join(select.targets, FieldAt(parts, 5));
        join(select.types, FieldAt(parts, 2));
        join(select.formats, FieldAt(parts, 3));
    }

    if (filter.IsEmpty()) {
        select.sql = selectList + u" From " + fromList;
        return select;
    }
    if (marker != kSqlTextFormatMarker) {
        select.sql = selectList + u" From " + fromList;
        ExpressionOptions options;
        // The evaluator receives the statement itself, so the Select and From parts have to be
        // complete before the call. The Where is added after it returns, and left out when the
        // filter yields nothing.
        options.sqlText = &select.sql;
        options.quoteNames = shape.quote;
        options.noLockHint = shape.noLock;
        options.tablePrefix = shape.prefix;
        const CString value = EvaluateExpression(page.Expressions(), filter, context, 1, kEvaluateText, options);
        if (!value.IsEmpty())
            select.sql += u" Where " + value;
        return select;
    }
    // FIELD(table,column) tokens of an SQL filter join their tables once.
    QuotedTokenizer tokens(filter);
    tokens.SetSeparator(u" ");
    // Keeps a reference in one token even when it holds blanks, although the blank separates
    // tokens.
    tokens.groupOpen = u"FIELD(";
    tokens.groupClose = u")";
    while (tokens.HasMoreTokens()) {
        const CString token = tokens.NextToken();
        if (token.Left(5).CompareNoCase(u"FIELD") != 0)
            continue;
        const int comma = token.Find(u',');
        // The name starts at position 6, behind "FIELD(". In FIELD(ORDERS,ID) the comma is at 12,
        // so 6 characters are taken: ORDERS.
        const CString table = comma > 6 ? token.Mid(6, comma - 6) : CString();
        const CString entry = FromEntry(shape, table);
        bool listed = false;
        // Compares whole From entries, prefix and lock hint included and without regard to case. A
        // table listed by an item or an earlier token is not added again; a second entry would
        // join the table with itself.
        for (CString listedEntry : SplitPlain(fromList, u',')) {
            listedEntry.TrimLeft();
            listed = listed || listedEntry.CompareNoCase(entry) == 0;
        }
        if (!listed)
            fromList += u", " + entry;
    }
    select.sql = selectList + u" From " + fromList;
    // Kept without the Where, for a filter that expands to nothing.
    const CString saved = select.sql;
    // The expansion runs before its result is appended, so it sees the statement without the
    // Where.
    select.sql += u" Where " + page.ExpandSqlReferences(filter, &select.sql, shape.quote, shape.noLock, shape.prefix,
                                                        context);
    CString trimmed = select.sql;
    trimmed.TrimRight();
    // Six characters are a blank and the word Where; a statement that ends so after trimming has
    // no condition behind it.
    if (trimmed.Right(6) == u" Where")
        select.sql = saved;
    return select;
}

// ---- 41: stored procedures ----------------------------------------------------------------

int32_t CmdCallProcedure(ActionPage& page, CommandArgs args)
{
    // Fields 1 and 5 are not read here. Inputs are items of type, pattern and expression; outputs
    // are items of type, pattern and target.
    const std::vector<CString> fields = SplitQuoted(args.parameters, kFieldSeparator);
    const CString procedure = ReferenceName(FieldAt(fields, 0), u"SPRC");
    const CString inputs = FieldAt(fields, 2);
    const CString outputs = FieldAt(fields, 3);
    const bool rawValues = FieldAt(fields, 4) == u"1";
    const bool assignWhenEmpty = FieldAt(fields, 6) == u"1";
    const CString prefix = ProjectPrefixOf(page, args, FieldAt(fields, 7));

    struct Output {
        CString type, pattern, target;
    };
    std::vector<Output> outputList;
    // An empty field leaves the list empty, and nothing is assigned after the call.
    if (!outputs.IsEmpty())
        for (const CString& item : SplitPlain(outputs, kItemSeparator))
            outputList.push_back({GetDelimitedField(item, 0, kPartSeparator), GetDelimitedField(item, 1, kPartSeparator),
                                  GetDelimitedField(item, 2, kPartSeparator)});

    DataSource source(Host(page));
    if (Host(page) == nullptr || !source.ConnectProcedure(prefix, procedure, true)) {
        Fail(args, Host(page) == nullptr ? -201 : source.errorCode,
             Host(page) == nullptr ? CString(u"Not connected to remote database!") : source.errorText, u"1.142");
        return 0;
    }
    // Builds the ODBC call escape. With quoting off, no prefix and the inputs 5 and x for
    // procedure P, it reads {CALL P (5, 'x')}; without inputs the parentheses are left out.
    CString call = u"{CALL " + source.tablePrefix + Quoted(source.procedureName, source.uaqFlag) + u" ";
    if (!inputs.IsEmpty()) {
        call += u"(";
        const std::vector<CString> items = SplitPlain(inputs, kItemSeparator);
        for (size_t index = 0; index < items.size(); ++index) {
            // Passing the type through a number brings it into the form the type constants are
            // compared with: "02" becomes "2". Without this a number could be taken for a text and
            // quoted.
            CString type = IntToString(StringToInt(GetDelimitedField(items[index], 0, kPartSeparator)));
            CString literal;
            CString error;
            if (!RenderSqlValue(page, args.context, type, GetDelimitedField(items[index], 1, kPartSeparator),
                                GetDelimitedField(items[index], 2, kPartSeparator), rawValues, literal, error)) {
                Fail(args, -203, u"Error executing a procedure in a remote database!\r\n" + error, u"1.145");
                return 0;
            }
            call += (index > 0 ? u", " : u"") + literal;
        }
        call += u")";
    }
    call += u"}";
    if (!source.Execute(call)) {
        Fail(args, -203, u"Error executing a procedure in a remote database!\r\n" + source.errorText, u"1.145");
        return 0;
    }
    const int32_t rowCount = source.GetRowCount();
    // Stored before the outputs are assigned, so the count is in place whichever way the
    // assignment goes.
    StoreRecordCount(args, rowCount);
    source.MoveFirst();
    // Outputs take the columns of the first row by position. Without rows they are cleared when
    // the flag asks for it and otherwise keep their values.
    if (!outputList.empty() && (assignWhenEmpty || rowCount > 0))
        for (size_t column = 0; column < outputList.size(); ++column)
            StoreResultValue(page, args.context, outputList[column].target,
                             rowCount < 1 ? CString() : source.GetField(static_cast<int32_t>(column)),
                             outputList[column].type, outputList[column].pattern, rawValues);
    source.Close();
    Succeed(args);
    return 1;
}
