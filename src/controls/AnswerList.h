// Answer lists: the items (shown text and value) that the list-like controls offer,
// loaded from the control's fixed answers in MFPGR, from an SQL query on a project
// table or a database profile, or from both, fixed answers first or last. One filling
// procedure serves every such control; the control supplies how its items are cleared,
// sized, added and copied from the same control of a Looper's previous item page.
#pragma once

#include "platform/CString.h"

#include <cstdint>

class CMyFormDlg;
class ControlBase;
struct ControlDefinitionRow;

// The answer source of a control, as its definition row gives it.
struct AnswerSource {
    int32_t fixedAnswersMode = 0;  // PGDOPT: 2 before the query's items, 3 after, else none
    int32_t sourceMode = 0;        // PGDTOS: 2 table mode, 3 SQL-text mode, else no query
    CString table;                 // PGDCTB
    CString displayColumn;         // PGDCCL ("''" when empty)
    CString valueField;            // PGDSFD (empty: the shown text is the value)
    CString filter;                // PGDFLT
    CString order;                 // PGDORB
    CString filterFormat;          // PGDFVR: "2.4" SQL texts with references, else expressions
    CString answerSql;             // PGDSQA: an expression giving the whole SQL text
    CString profile;               // PGDIDP
    CString databasePrefix;        // PGDDBP as EntrySourcePrefix reads it

    void Load(const ControlDefinitionRow& row, const CMyFormDlg& page);
};

// The filler "Select fixed answers first" mode and the "after" mode.
constexpr int32_t kFixedAnswersFirst = 2;
constexpr int32_t kFixedAnswersLast = 3;
constexpr int32_t kTableSourceMode = 2;
constexpr int32_t kSqlTextSourceMode = 3;

// What a control does for the filler.
class AnswerListTarget {
public:
    virtual ~AnswerListTarget() = default;
    // Removes every item (first step of every fill).
    virtual void ClearAnswers() = 0;
    // Takes over the items of the same control on the Looper's previous item page when
    // the control asks for it and that control exists; true when it did.
    virtual bool CopyAnswersFromLooperItem() = 0;
    // The total number of items, known before the first is added (called only for a
    // count above 0).
    virtual void PrepareAnswers(int32_t count) = 0;
    // Adds item `index` (from 0, in order).
    virtual void AddAnswer(int32_t index, const CString& text, const CString& value) = 0;
};

// Reloads the control's items; empty on success, else the error text (the control then
// has no items). `queryFailure` starts the text of a failing source query.
CString FillAnswerList(ControlBase& control, const AnswerSource& source, AnswerListTarget& target,
                       const CString& queryFailure);

// The control with the same id and class on the item page before the current one of the
// Looper whose item page holds `control`; null when there is none.
template <typename T>
T* PreviousLooperItemControl(ControlBase& control);
ControlBase* PreviousLooperItemControlBase(ControlBase& control);
template <typename T>
T* PreviousLooperItemControl(ControlBase& control)
{
    return dynamic_cast<T*>(PreviousLooperItemControlBase(control));
}
