// The answer-list filler: fixed answers from MFPGR, the rows of a table or of an SQL
// text on a data source, in the order the control's modes ask for, and the shortcut
// that copies the items of a Looper's previous item page instead of querying again.
#include "controls/AnswerList.h"

#include "actions/ExecutionContext.h"
#include "expressions/EvaluateExpression.h"
#include "expressions/SqlReferences.h"
#include "foundation/Conversions.h"
#include "pages/CMyFormDlg.h"
#include "pages/ControlBase.h"
#include "pages/ControlContainer.h"
#include "pages/ControlDefinitionRow.h"
#include "runtime/AppState.h"
#include "runtime/DataSource.h"
#include "runtime/Query.h"
#include "runtime/SqlText.h"

#include <memory>

namespace {

constexpr const char16_t* kFixedAnswersError = u"Error reading possible answers from the Data Base!\r\n";
constexpr const char16_t* kSqlFilterFormat = u"2.4";

CString Quoted(const CString& name, bool quote)
{
    return quote ? u"\"" + name + u"\"" : name;
}

// A filter that is itself an ORDER BY or GROUP BY clause goes in without " Where ".
bool IsClauseFilter(const CString& filter)
{
    for (const char16_t* clause : {u"ORDER BY", u"GROUP BY", u"ORDER  BY", u"GROUP  BY"}) {
        const CString word(clause);
        if (filter.Left(word.GetLength()).CompareNoCase(word) == 0)
            return true;
    }
    return false;
}

// The SELECT of table mode.
CString TableStatement(CMyFormDlg& page, const AnswerSource& source, DataSource& data, ExecutionContext& context)
{
    const bool quote = data.uaqFlag;
    CString sql = u"Select " + Quoted(source.displayColumn, quote);
    if (!source.valueField.IsEmpty())
        sql += u", " + Quoted(source.valueField, quote);
    sql += u" From " + data.tablePrefix + Quoted(source.table, quote);
    if (data.noLock)
        sql += u" (nolock)";
    if (source.filterFormat == kSqlFilterFormat) {
        CString order = ExpandSqlReferences(page, source.order, &sql, quote, data.noLock, data.tablePrefix, &context);
        CString filter = ExpandSqlReferences(page, source.filter, &sql, quote, data.noLock, data.tablePrefix, &context);
        filter.TrimLeft();
        if (!filter.IsEmpty())
            sql += (IsClauseFilter(filter) ? CString(u" ") : CString(u" Where ")) + filter;
        order.TrimLeft();
        if (!order.IsEmpty())
            sql += u" Order By " + order;
        return sql;
    }
    if (!source.filter.IsEmpty()) {
        ExpressionOptions options;
        options.sqlText = &sql;
        options.quoteNames = quote;
        options.noLockHint = data.noLock;
        options.tablePrefix = data.tablePrefix;
        const CString filter = EvaluateExpression(page, source.filter, &context, 1, 1, options);
        if (!filter.IsEmpty())
            sql += u" Where " + filter;
    }
    if (!source.order.IsEmpty()) {
        const CString order = EvaluateExpression(page, source.order, &context, 1, 1);
        if (!order.IsEmpty())
            sql += u" Order By " + order;
    }
    return sql;
}

}  // namespace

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
    return other != nullptr && other != &control && other->type == control.type ? other : nullptr;
}

CString FillAnswerList(ControlBase& control, const AnswerSource& source, AnswerListTarget& target,
                       const CString& queryFailure)
{
    target.ClearAnswers();
    if (control.copyPreviousItemContent && target.CopyAnswersFromLooperItem())
        return CString();
    CMyFormDlg* page = control.page;
    if (page == nullptr || page->appState == nullptr)
        return CString();

    std::unique_ptr<ExecutionContext> context = MakeExecutionContext(page->appState->globals, page->projectPrefix);
    const bool fixedAnswers =
        source.fixedAnswersMode == kFixedAnswersFirst || source.fixedAnswersMode == kFixedAnswersLast;
    Query answers(page->GetProjectDatabase());
    int32_t count = 0;
    if (fixedAnswers) {
        // The ids are bound, never written into the statement.
        const CString sql = u"Select PGRRSP, PGRSCR, PGRPOS From " + QuoteSchemaPrefix(page->projectPrefix) +
                            u"MFPGR Where PGRIDJ = CAST(? AS INTEGER) And PGRIDC = CAST(? AS INTEGER) Order By PGRPOS";
        if (!answers.ExecuteWithValues(sql, {page->pageId, IntToString(control.id)}, true))
            return kFixedAnswersError + answers.errorText;
        count = answers.GetRowCount();
    }
    int32_t index = 0;
    auto addFixedAnswers = [&] {
        for (bool more = answers.MoveFirst(); more && !answers.IsEOF(); more = answers.MoveNext())
            target.AddAnswer(index++, answers.GetField(1), answers.GetField(0));
    };

    if (source.sourceMode == kTableSourceMode || source.sourceMode == kSqlTextSourceMode) {
        const bool tableMode = source.sourceMode == kTableSourceMode;
        DataSource data(page->appState);
        const bool connected = tableMode ? data.Connect(page->projectPrefix, CString(), source.table, true)
                                         : data.Connect(source.databasePrefix, source.profile, CString(), true);
        if (!connected)
            return data.errorText;
        CString sql;
        if (tableMode) {
            sql = TableStatement(*page, source, data, *context);
        } else {
            sql = EvaluateExpression(*page, source.answerSql, context.get(), 1, 1);
        }
        if (!data.Execute(sql)) {
            const CString error = queryFailure + data.errorText;
            data.Close();
            return error;
        }
        count += data.GetRowCount();
        if (count > 0)
            target.PrepareAnswers(count);
        if (source.fixedAnswersMode == kFixedAnswersFirst)
            addFixedAnswers();
        const int32_t valueColumn = tableMode && source.valueField.IsEmpty() ? 0 : 1;
        for (bool more = data.MoveFirst(); more && !data.IsEOF(); more = data.MoveNext())
            target.AddAnswer(index++, data.GetField(0), data.GetField(valueColumn));
        if (source.fixedAnswersMode == kFixedAnswersLast)
            addFixedAnswers();
        data.Close();
        return CString();
    }
    if (fixedAnswers) {
        if (count > 0)
            target.PrepareAnswers(count);
        addFixedAnswers();
    }
    return CString();
}
