// Composition of the data controls' SQL texts: references, binding lists, filter and
// order, paging. See StatementComposer.h.
#include "controls/StatementComposer.h"

#include "expressions/SqlReferences.h"
#include "foundation/Conversions.h"
#include "runtime/Query.h"
#include "runtime/SqlText.h"

namespace {

// Turns column bindings, filters and orders into SQL text; the only queries run directly here are
// the three that read the bindings. A control bound to project tables first fills a TableBinding,
// whose lists grow by one entry or equality per row, and takes its Select statement. The filter
// and order are then resolved, which has to happen while the statement still ends in its From
// list, because the filter may add tables there. AppendJoinFilterOrder puts the conditions and the
// order behind it, and the paging goes on last, since LIMIT must follow Order By.
const CString kSqlTextMarker = u"2.4";

bool StartsWithNoCase(const CString& text, const char16_t* head)
{
    const CString prefix(head);
    return text.GetLength() >= prefix.GetLength() && text.Left(prefix.GetLength()).CompareNoCase(prefix) == 0;
}

// Works on its own copy, so the caller's text keeps its leading blanks.
CString LeftTrimmed(CString text)
{
    text.TrimLeft();
    return text;
}

// How a filter expression is read: into the statement, with the naming of the database.
ExpressionOptions FilterOptions(const SqlNaming& naming, CString& statement)
{
    // The options hold a pointer to the caller's statement, not a copy, so they must not outlive
    // it.
    ExpressionOptions options;
    options.sqlText = &statement;
    options.quoteNames = naming.quoteNames;
    options.noLockHint = naming.noLockHint;
    options.tablePrefix = naming.tablePrefix;
    return options;
}

}  // namespace

// The prefix is written outside the quotes and as it stands, so it has to bring its own dot: "p."
// with T and C gives p."T"."C", or p.T.C without quoting.
CString ComposeColumnReference(const SqlNaming& naming, const CString& table, const CString& column)
{
    if (naming.quoteNames)
        return naming.tablePrefix + QuoteIdentifier(table) + u"." + QuoteIdentifier(column);
    return naming.tablePrefix + table + u"." + column;
}

CString ComposeTableReference(const SqlNaming& naming, const CString& table, bool blankBeforeHint)
{
    CString reference = naming.tablePrefix + (naming.quoteNames ? QuoteIdentifier(table) : table);
    if (naming.noLockHint)
        reference += blankBeforeHint ? u" (nolock)" : u"(nolock)";
    return reference;
}

void TableBinding::AddSelectColumn(const CString& table, const CString& column)
{
    if (!m_selectList.IsEmpty())
        m_selectList += u", ";
    // An unbound column still takes a place in the list, as the literal '', so that the result's
    // columns stay in step with the displayed ones.
    m_selectList += column.IsEmpty() ? CString(u"''") : ComposeColumnReference(m_naming, table, column);
}

void TableBinding::AddFromTable(const CString& table)
{
    if (!m_fromList.IsEmpty())
        m_fromList += u", ";
    m_fromList += ComposeTableReference(m_naming, table);
}

// Example without quotes or prefix: the rows A.x, B.y, C.z of group 1 and D.w, E.v of group 2 give
// "B.y = A.x And C.z = B.y And E.v = D.w". The first row of a group is only remembered, so a group
// of one row adds nothing.
void TableBinding::AddJoinRow(const CString& table, const CString& column, int32_t group)
{
    const CString reference = ComposeColumnReference(m_naming, table, column);
    if (group == m_previousGroup) {
        if (!m_joinCondition.IsEmpty())
            m_joinCondition += u" And ";
        m_joinCondition += reference + u" = " + m_previousReference;
    }
    // Remembered after the comparison and for every row, so that the next row is tied to this one
    // and not to the first of the group.
    m_previousGroup = group;
    m_previousReference = reference;
}

CString TableBinding::SelectStatement() const
{
    return u"Select " + m_selectList + u" From " + m_fromList;
}

bool IsSqlTextMarker(const CString& marker)
{
    return marker == kSqlTextMarker;
}

bool BeginsWithOrderOrGroup(const CString& text)
{
    const CString trimmed = LeftTrimmed(text);
    for (const char16_t* words : {u"ORDER BY", u"GROUP BY", u"ORDER  BY", u"GROUP  BY"}) {
        if (StartsWithNoCase(trimmed, words))
            return true;
    }
    return false;
}

FilterAndOrder ResolveFilterAndOrder(ExpressionEnvironment& page, ExecutionContext* context, const CString& marker,
                                     const CString& filter, const CString& order, const SqlNaming& naming,
                                     CString& statement)
{
    FilterAndOrder parts;
    if (IsSqlTextMarker(marker)) {
        // The null statement means that references in these texts cannot add a table to the From
        // list; the text itself must already name what it needs.
        parts.filter = ExpandSqlReferences(page, filter, nullptr, naming.quoteNames, false, naming.tablePrefix, context);
        parts.order = ExpandSqlReferences(page, order, nullptr, naming.quoteNames, false, naming.tablePrefix, context);
    } else {
        const ExpressionOptions filterOptions = FilterOptions(naming, statement);
        parts.filter = EvaluateSqlExpression(page, filter, context, filterOptions);
        parts.order = EvaluateSqlExpression(page, order, context, ExpressionOptions{}, SqlExpressionPart::OrderList);
    }
    // AppendJoinFilterOrder decides by IsEmpty, so a text of blanks alone must become empty here
    // or it would leave a "Where" or "Order By" with nothing behind it.
    parts.filter.TrimLeft();
    parts.order.TrimLeft();
    return parts;
}

FilterAndOrder ResolveChartFilterAndOrder(ExpressionEnvironment& page, ExecutionContext* context,
                                          const CString& marker, const CString& filter, const CString& order,
                                          const SqlNaming& naming, CString& statement)
{
    FilterAndOrder parts;
    if (IsSqlTextMarker(marker)) {
        // Both expansions receive the same statement, the order's first; swapping the two calls
        // could change the sequence in which they alter it.
        parts.order = ExpandSqlReferences(page, order, &statement, naming.quoteNames, naming.noLockHint,
                                          naming.tablePrefix, context);
        parts.filter = ExpandSqlReferences(page, filter, &statement, naming.quoteNames, naming.noLockHint,
                                           naming.tablePrefix, context);
    } else {
        const ExpressionOptions filterOptions = FilterOptions(naming, statement);
        // An empty text is not evaluated at all and leaves its part empty, which later adds no
        // clause.
        if (!filter.IsEmpty())
            parts.filter = EvaluateSqlExpression(page, filter, context, filterOptions);
        if (!order.IsEmpty())
            parts.order =
                EvaluateSqlExpression(page, order, context, ExpressionOptions{}, SqlExpressionPart::OrderList);
    }
    parts.filter.TrimLeft();
    parts.order.TrimLeft();
    return parts;
}

// Example: join "B.y = A.x", filter "A.n > 5" and order "A.n" append " Where B.y = A.x And A.n > 5
// Order By A.n". With all three empty the statement stays unchanged.
void AppendJoinFilterOrder(CString& statement, const CString& join, const FilterAndOrder& parts, bool orderGroupTest)
{
    // Such a filter is a clause and not a condition, so a "Where" or "And" in front of it would
    // break the SQL.
    const bool filterOnly = orderGroupTest && BeginsWithOrderOrGroup(parts.filter);
    if (!join.IsEmpty()) {
        statement += u" Where " + join;
        if (!parts.filter.IsEmpty())
            statement += (filterOnly ? u" " : u" And ") + parts.filter;
    } else if (!parts.filter.IsEmpty()) {
        statement += (filterOnly ? u" " : u" Where ") + parts.filter;
    }
    if (!parts.order.IsEmpty())
        statement += u" Order By " + parts.order;
}

bool IsPragmaStatement(const CString& statement)
{
    return StartsWithNoCase(statement, u"pragma");
}

// The paging goes on a line of its own, so that a statement ending in a "--" comment
// keeps it; a page of more rows than asked ends the reading.
// differs: table-page-limit-own-line
CString ComposePagedStatement(const CString& statement, int32_t pageSize, int32_t offset)
{
    if (IsPragmaStatement(statement))
        return statement;
    // With a page size of 200, offset 400 asks for rows 401 to 600.
    return statement + CString::Formatted(u"\nLIMIT %d OFFSET %d", pageSize, offset);
}

// With a page size of 200, 137 rows end the reading and 200 rows ask for more. A result of exactly
// 400 rows therefore costs a third read, which returns 0 rows and ends it.
bool HasNextPage(bool local, const CString& statement, int32_t rowsRead, int32_t pageSize)
{
    return local && !IsPragmaStatement(statement) && rowsRead == pageSize;
}

// The rows are added to what the lists already hold, so use a fresh object for each control. A
// failing query returns at once and leaves the lists partly filled; they are complete only when
// the returned text is empty.
CString TableBinding::ReadBindingRows(Database* project, const CString& table, const CString& controlId)
{
    Query select(project);
    if (!select.Execute(u"Select PTDIDP, PTDSCI From " + table + u" Where PTDIDC = " + controlId +
                            u" And PTDPAR = 0 Order By PTDORD Asc",
                        true))
        return select.errorText;
    for (bool more = select.MoveFirst(); more && !select.IsEOF(); more = select.MoveNext())
        AddSelectColumn(select.GetField(0), select.GetField(1));
    // The grouping names each table once however many of its columns are bound, as a repeated
    // table in the From list would be an error or an unwanted product.
    Query from(project);
    if (!from.Execute(u"Select PTDIDP From " + table + u" Where PTDIDC = " + controlId + u" And PTDIDP<>'' Group By PTDIDP",
                      true))
        return from.errorText;
    for (bool more = from.MoveFirst(); more && !from.IsEOF(); more = from.MoveNext())
        AddFromTable(from.GetField(0));
    // AddJoinRow compares a row only with the one before it, so the rows of one group must arrive
    // next to each other; the sort by PTDPAR ensures that.
    Query join(project);
    if (!join.Execute(u"Select PTDIDP, PTDSCI, PTDPAR, PTDORD From " + table + u" Where PTDIDC = " + controlId +
                          u" And PTDPAR > 0 Order By PTDPAR, PTDORD",
                      true))
        return join.errorText;
    for (bool more = join.MoveFirst(); more && !join.IsEOF(); more = join.MoveNext())
        AddJoinRow(join.GetField(0), join.GetField(1), StringToInt(join.GetField(2)));
    return CString();
}
