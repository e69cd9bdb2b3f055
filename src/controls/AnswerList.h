// Answer lists: the items of the list-like controls (Combo, List, Radio group), each a
// shown text with a value text behind it, filled by one procedure from the control's
// fixed answers (project table MFPGR), from the rows of an SQL query (a table of the
// project or an SQL text on a database profile), or from both, fixed answers first or
// last. The control supplies where the items go (`AnswerListTarget`); this file reads
// the answer source, writes and runs the SQL and hands over the items.
//
// Filters, orders and SQL texts that are expressions are evaluated as the Table's are
// (EvaluateSqlExpression): values stay values, the pieces a project builds stay SQL.
#pragma once

#include "platform/CString.h"

#include <cstdint>

class CMyFormDlg;
class ControlBase;
class ExecutionContext;
class ExpressionEnvironment;
struct ControlDefinitionRow;

// The answer source of a control, from its MFPGD row.
struct AnswerSource {
    int32_t fixedAnswersMode = 0;  // PGDOPT: 2 fixed answers before the query's items, 3 after, else none
    int32_t sourceMode = 0;        // PGDTOS: 2 a table, 3 an SQL text, else no query
    CString table;                 // PGDCTB (table mode)
    CString displayColumn;         // PGDCCL, "''" when the row leaves it empty (table mode)
    CString valueField;            // PGDSFD: empty, the shown text is the value (table mode)
    CString filter;                // PGDFLT (table mode)
    CString order;                 // PGDORB (table mode)
    CString filterFormat;          // PGDFVR: "2.4" SQL texts with references, else expressions
    CString answerSql;             // PGDSQA: an expression giving the whole SQL text (SQL-text mode)
    CString profile;               // PGDIDP: the database profile (SQL-text mode)
    CString databasePrefix;        // PGDDBP as a project prefix (the page's when empty)

    void Load(const ControlDefinitionRow& row, const CMyFormDlg& page);
};

// Where a fill puts the items.
class AnswerListTarget {
public:
    virtual ~AnswerListTarget() = default;
    // Removes the items (the window's too): count 0. The stored value stays.
    virtual void ClearItems() = 0;
    // Room for `count` items (above 0), replacing the old values and texts.
    virtual void PrepareItems(int32_t count) = 0;
    // Item `index` (from 0): shown text and value.
    virtual void AddItem(int32_t index, const CString& text, const CString& value) = 0;
    // The Looper shortcut: takes the items of the same control on the previous item
    // page of the Looper that holds the control; false when it cannot.
    virtual bool CopyFromLooperItem() = 0;
};

// The text a failed query of a Combo or List returns after its data source's error.
inline constexpr const char16_t* kComboFillError = u"Error filling a combo box!\r\n";
// The text a failed read of the fixed answers returns after the query's error.
inline constexpr const char16_t* kFixedAnswersError = u"Error reading possible answers from the Data Base!\r\n";

// Refills the control's items from its answer source: the empty text on success, else
// the error text (the control is then without items). `queryFailure` is the text that
// goes before the data source's error when the query fails. The Looper shortcut is
// tried when the control's copy-from-Looper flag is set.
CString FillAnswerList(ControlBase& control, const AnswerSource& source, AnswerListTarget& target,
                       const CString& queryFailure);

// The SQL of table mode: the select list, the table with its prefix and hint, then the
// filter and order as the filter format says (the procedure the tests check).
CString ComposeAnswerTableSql(ExpressionEnvironment& page, const AnswerSource& source, ExecutionContext* context,
                              bool quoteNames, bool noLockHint, const CString& tablePrefix);

// The control with the same id and class on the item page before the current one of the
// Looper whose item page holds `control`; null when there is none.
ControlBase* PreviousLooperItemControlBase(ControlBase& control);
template <typename T>
T* PreviousLooperItemControl(ControlBase& control)
{
    return dynamic_cast<T*>(PreviousLooperItemControlBase(control));
}
