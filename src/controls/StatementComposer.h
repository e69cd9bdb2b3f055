// The SQL statements of the data controls (Table, Looper, Chart): column and table
// references shaped for a data source's naming (double quotes, schema prefix, the
// "(nolock)" hint), the select, From and join lists of a control bound to project
// tables, the filter and order texts turned into SQL by the format marker and appended
// after the join, and the paging of local statements. The controls run the statements;
// this file only composes the texts.
#pragma once

#include "platform/CString.h"

class Database;

#include <cstdint>

class ExecutionContext;
class ExpressionEnvironment;

// How the data source wants names written (DataSource: uaqFlag, noLock, tablePrefix).
struct SqlNaming {
    bool quoteNames = true;   // identifiers between double quotes
    bool noLockHint = false;  // table names followed by "(nolock)"
    CString tablePrefix;      // written in front of table names: empty or "name."
};

// Rows per page of a local fill.
constexpr int32_t kFillPageSize = 200;

// prefix + "table"."column" with quoteNames (inner double quotes doubled), else
// prefix + table.column.
CString ComposeColumnReference(const SqlNaming& naming, const CString& table, const CString& column);
// A table of a From list: prefix + "table" (or prefix + table), and with the hint
// "(nolock)" directly after it; `blankBeforeHint` writes " (nolock)" instead.
CString ComposeTableReference(const SqlNaming& naming, const CString& table, bool blankBeforeHint = false);

// The select, From and join lists of a control whose columns are bound to project
// tables (MFPTD). Feed the rows of the three binding queries in their order.
class TableBinding {
public:
    explicit TableBinding(SqlNaming naming) : m_naming(std::move(naming)) {}

    // One displayed column (PTDPAR = 0, in PTDORD order): '' when the column is empty.
    void AddSelectColumn(const CString& table, const CString& column);
    // One distinct table (PTDIDP not empty).
    void AddFromTable(const CString& table);
    // One row of the join chains (PTDPAR > 0, ordered by PTDPAR, PTDORD): rows of one
    // group are chained by equalities, this row's reference = the previous row's.
    void AddJoinRow(const CString& table, const CString& column, int32_t group);

    // Runs the three binding queries of control `controlId` on the project database's
    // MFPTD table (`table`, with its project prefix) and feeds their rows; the query's
    // error text when one fails, else the empty text.
    CString ReadBindingRows(Database* project, const CString& table, const CString& controlId);

    const CString& SelectList() const { return m_selectList; }
    const CString& FromList() const { return m_fromList; }
    const CString& JoinCondition() const { return m_joinCondition; }
    // "Select " + select list + " From " + From list.
    CString SelectStatement() const;

private:
    SqlNaming m_naming;
    CString m_selectList;
    CString m_fromList;
    CString m_joinCondition;
    CString m_previousReference;
    int32_t m_previousGroup = 0;
};

// The format marker "2.4": filter and order are SQL texts with references; any other
// marker: expressions of the project language.
bool IsSqlTextMarker(const CString& marker);
// The text (blanks at its left ignored) begins with "ORDER BY", "GROUP BY", "ORDER  BY"
// or "GROUP  BY", compared without regard to case.
bool BeginsWithOrderOrGroup(const CString& text);

// Filter and order turned into SQL, left-trimmed.
struct FilterAndOrder {
    CString filter;
    CString order;
};

// Table and Looper rules. Marker "2.4": both expanded by ExpandSqlReferences with the
// naming's quote flag and prefix, no hint, no statement. Otherwise both evaluated as SQL
// expressions (EvaluateSqlExpression, as the answer lists do): the filter with the
// naming and `statement` (whose From clause its FIELD( references extend), the order
// as an order list with names quoted, no hint, no prefix, no statement.
FilterAndOrder ResolveFilterAndOrder(ExpressionEnvironment& page, ExecutionContext* context, const CString& marker,
                                     const CString& filter, const CString& order, const SqlNaming& naming,
                                     CString& statement);
// Chart rules: marker "2.4" expands both with `statement` and the whole naming; other
// markers evaluate the filter like the Table and the order with the default options.
FilterAndOrder ResolveChartFilterAndOrder(ExpressionEnvironment& page, ExecutionContext* context,
                                          const CString& marker, const CString& filter, const CString& order,
                                          const SqlNaming& naming, CString& statement);

// Appends the join, filter and order to a statement. With a join: " Where " + join, then
// " And " + filter; without: " Where " + filter. With `orderGroupTest` (marker "2.4") a
// filter that begins with ORDER BY or GROUP BY is appended after one blank instead.
// A non-empty order follows as " Order By " + order.
void AppendJoinFilterOrder(CString& statement, const CString& join, const FilterAndOrder& parts,
                           bool orderGroupTest);

// The statement's first six characters read "pragma" (any case): never paged.
bool IsPragmaStatement(const CString& statement);
// The statement of one page of a local fill: the LIMIT goes on a new line so that a
// statement ending in a "--" comment still gets it; a pragma stays as it is.
CString ComposePagedStatement(const CString& statement, int32_t pageSize, int32_t offset);
// Whether a fill reads another page after one that gave `rowsRead` rows: only a local,
// paged statement whose page came back exactly full. A page with more rows than asked
// (the statement limits itself in a way the paging cannot follow) ends the paging.
bool HasNextPage(bool local, const CString& statement, int32_t rowsRead, int32_t pageSize);
