// The answer-list fill: fixed answers from MFPGR, query rows from a table or an SQL
// text through a data source, in the order the control's source asks for.
#include "controls/AnswerList.h"

#include "actions/ExecutionContext.h"
#include "controls/StatementComposer.h"
#include "expressions/SqlReferences.h"
#include "foundation/Conversions.h"
#include "pages/CMyFormDlg.h"
#include "pages/ControlBase.h"
#include "pages/ControlContainer.h"
#include "pages/ControlDefinitionRow.h"
#include "runtime/AppState.h"
#include "runtime/DataSource.h"
#include "runtime/Query.h"

#include <memory>
#include <vector>

namespace {

// A name between double quotes, its double quotes doubled. The empty literal '' that
// stands for a missing display column stays a literal.
// The empty display column "''" stays the empty text; a double quote inside a name is
// doubled.
// differs: answer-list-names
CString QuotedName(const CString& name)
{
    // The marker passes unquoted because quoting would turn the literal into a column name. Any
    // other name is wrapped whole: A"B becomes "A""B".
    if (name == u"''")
        return name;
    CString inner = name;
    inner.Replace(CString(u"\""), CString(u"\"\""));
    return u"\"" + inner + u"\"";
}

CString LeftTrimmed(CString text)
{
    text.TrimLeft();
    return text;
}

}  // namespace

// Reads all the fields whatever the modes say; FillAnswerList later picks the ones its mode needs.
// An empty PGDCCL becomes '' so that the select list never starts with nothing: with value field
// Id the statement begins Select '', "Id" From when names are quoted.
void AnswerSource::Load(const ControlDefinitionRow& row, const CMyFormDlg& page)
{
    fixedAnswersMode = row.Int(PGDOPT);
    sourceMode = row.Int(PGDTOS);
    table = row.Text(PGDCTB);
    displayColumn = row.Text(PGDCCL).IsEmpty() ? CString(u"''") : row.Text(PGDCCL);
    valueField = row.Text(PGDSFD);
    filter = row.Text(PGDFLT);
    order = row.Text(PGDORB);
    filterFormat = row.Text(PGDFVR);
    answerSql = row.Text(PGDSQA);
    profile = row.Text(PGDIDP);
    databasePrefix = EntrySourcePrefix(page, row);
}

// Builds the statement from left to right. The filter and order are worked out only after the From
// part is in place, because the evaluators are given a pointer to the statement itself.
CString ComposeAnswerTableSql(ExpressionEnvironment& page, const AnswerSource& source, ExecutionContext* context,
                              bool quoteNames, bool noLockHint, const CString& tablePrefix)
{
    auto name = [&](const CString& text) { return quoteNames ? QuotedName(text) : text; };
    CString sql = u"Select " + name(source.displayColumn);
    if (!source.valueField.IsEmpty())
        sql += u", " + name(source.valueField);
    sql += u" From " + tablePrefix + name(source.table);
    if (noLockHint)
        sql += u" (nolock)";

    FilterAndOrder parts;
    const bool sqlTexts = IsSqlTextMarker(source.filterFormat);
    if (sqlTexts) {
        // The order is expanded before the filter, and both calls receive the address of the same
        // statement, so keep this sequence: whatever the first call does to it, the second one
        // sees. Empty texts go through the expansion too, unlike in the branch below.
        parts.order = LeftTrimmed(
            ExpandSqlReferences(page, source.order, &sql, quoteNames, noLockHint, tablePrefix, context));
        parts.filter = LeftTrimmed(
            ExpandSqlReferences(page, source.filter, &sql, quoteNames, noLockHint, tablePrefix, context));
    } else {
        // An empty filter or order is not evaluated, and its part stays empty for
        // AppendJoinFilterOrder.
        if (!source.filter.IsEmpty()) {
            ExpressionOptions options;
            options.sqlText = &sql;
            options.quoteNames = quoteNames;
            options.noLockHint = noLockHint;
            options.tablePrefix = tablePrefix;
            parts.filter = EvaluateSqlExpression(page, source.filter, context, options);
        }
        // The order is evaluated as an order list with default options, so it gets neither the
        // statement nor the quoting, hint and prefix that the filter gets.
        if (!source.order.IsEmpty())
            parts.order = EvaluateSqlExpression(page, source.order, context, ExpressionOptions{},
                                                SqlExpressionPart::OrderList);
    }
    AppendJoinFilterOrder(sql, CString(), parts, sqlTexts);
    return sql;
}

// Clears the items, tries the Looper copy, then counts the fixed answers and the query rows before
// adding anything, since the target wants the total in one PrepareItems call. Clearing comes first
// so that every early return leaves an empty list rather than the old items.
CString FillAnswerList(ControlBase& control, const AnswerSource& source, AnswerListTarget& target,
                       const CString& queryFailure)
{
    target.ClearItems();
    if (control.copyPreviousItemContent && target.CopyFromLooperItem())
        return CString();
    // A control without a page or application state has nothing to read from; that counts as an
    // empty list, not as an error.
    CMyFormDlg* page = control.page;
    AppState* state = control.appState;
    if (page == nullptr || state == nullptr)
        return CString();

    std::unique_ptr<ExecutionContext> context = MakeExecutionContext(state->globals, page->projectPrefix);
    const bool fixedFirst = source.fixedAnswersMode == 2;
    const bool fixedLast = source.fixedAnswersMode == 3;
    Query fixed(page->GetProjectDatabase());
    int32_t count = 0;
    if (fixedFirst || fixedLast) {
        // The two ids are bound as values and cast to integers in the statement. PGRPOS serves
        // only for the sequence of the answers; the loop below doesn't read it.
        const CString sql = u"Select PGRRSP, PGRSCR, PGRPOS From " + page->projectPrefix +
                            u"MFPGR Where PGRIDJ = CAST(? AS INTEGER) And PGRIDC = CAST(? AS INTEGER) Order By PGRPOS";
        if (!fixed.ExecuteWithValues(sql, {page->pageId, IntToString(control.id)}, true))
            return kFixedAnswersError + fixed.errorText;
        count = fixed.GetRowCount();
    }
    // One running index serves both kinds of items. With 3 fixed answers and 5 query rows, count
    // is 8: fixed answers first take 0 to 2 and the rows 3 to 7; fixed answers last, the rows take
    // 0 to 4 and the answers 5 to 7.
    int32_t index = 0;
    auto addFixedAnswers = [&] {
        // The columns are the other way round than in a query row: here field 1 is the shown text
        // and field 0 the value.
        for (bool row = fixed.MoveFirst(); row && !fixed.IsEOF(); row = fixed.MoveNext())
            target.AddItem(index++, fixed.GetField(1), fixed.GetField(0));
    };

    const bool tableMode = source.sourceMode == 2;
    if (tableMode || source.sourceMode == 3) {
        DataSource data(state);
        const bool connected = tableMode ? data.Connect(page->projectPrefix, CString(), source.table, true)
                                         : data.Connect(source.databasePrefix, source.profile, CString(), true);
        // A failed connection returns the data source's error alone; queryFailure goes only before
        // the error of a failed Execute.
        if (!connected)
            return data.errorText;
        CString sql;
        if (tableMode) {
            // The statement can be composed only after Connect, because the quoting flag, the lock
            // hint and the table prefix are taken from the data source.
            sql = ComposeAnswerTableSql(*page, source, context.get(), data.uaqFlag, data.noLock, data.tablePrefix);
        } else {
            sql = EvaluateSqlExpression(*page, source.answerSql, context.get(), ExpressionOptions{});
        }
        if (!data.Execute(sql)) {
            // The error is copied before Close, so the returned text doesn't depend on what Close
            // leaves in the data source.
            const CString error = data.errorText;
            data.Close();
            return queryFailure + error;
        }
        count += data.GetRowCount();
        if (count > 0)
            target.PrepareItems(count);
        if (fixedFirst)
            addFixedAnswers();
        // In table mode without a value field the statement selects a single column, so field 1
        // must not be read and the shown text doubles as the value. An SQL text is expected to
        // give two columns, text then value.
        const bool valueInSecondColumn = !tableMode || !source.valueField.IsEmpty();
        // The check against count keeps the rows within the room prepared above, even if the data
        // source delivers more of them than it counted.
        for (bool row = data.MoveFirst(); row && !data.IsEOF() && index < count; row = data.MoveNext()) {
            const CString text = data.GetField(0);
            target.AddItem(index++, text, valueInSecondColumn ? data.GetField(1) : text);
        }
        if (fixedLast)
            addFixedAnswers();
        data.Close();
        return CString();
    }
    // Without a query the fixed answers are the whole list, and first or last makes no difference.
    // PrepareItems takes only counts above 0, hence the check.
    if ((fixedFirst || fixedLast) && count > 0) {
        target.PrepareItems(count);
        addFixedAnswers();
    }
    return CString();
}

// Goes up from the control to its container and the Looper that owns it, then down into the item
// page before the current one. The position comes from the Looper's current index, not from the
// control's own page: at index 3 it searches item 2.
ControlBase* PreviousLooperItemControlBase(ControlBase& control)
{
    LooperItems* looper = control.container != nullptr ? control.container->ownerLooper : nullptr;
    if (looper == nullptr)
        return nullptr;
    const int32_t current = looper->GetCurrentIndex();
    if (current <= 0)
        return nullptr;
    ControlContainer* previous = looper->GetItem(current - 1);
    if (previous == nullptr)
        return nullptr;
    ControlBase* other = previous->FindOwnControl(control.id);
    // The type must match as well as the id, and the control itself is refused so that it can't be
    // told to copy from itself.
    return other != nullptr && other != &control && other->type == control.type ? other : nullptr;
}
