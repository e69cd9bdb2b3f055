// Page-level operations over the page's controls that commands share: the refresh
// state of every control (also inside Looper item pages), finding a control by id one
// level deep, the selected index and entry count of a list-like control by id, a table
// column's type and input mask, and the column list of the controls that show the
// page's current record.
#pragma once

#include "platform/CString.h"

#include <cstdint>

class CMyFormDlg;
class ControlBase;
class ControlContainer;

// ControlBase::ResetRefreshState on every control of the container (the page's when
// null), then on the current item page of each Looper, recursively.
void ResetRefreshStateAll(CMyFormDlg& page, bool resetValue, int32_t kind, int32_t copyFromPrevious,
                          ControlContainer* container = nullptr);
// The same for the controls of the plane and of plane 0.
void ResetRefreshStateOfPlane(CMyFormDlg& page, int16_t plane, bool resetValue, int32_t kind,
                              int32_t copyFromPrevious, ControlContainer* container = nullptr);
// The first control with the id among the page's controls, else in the current item
// page of each Looper (not deeper); null when none.
ControlBase* FindControlByIdShallow(CMyFormDlg& page, int32_t id);
// -1 when no List, Combo, Radio, Table or Looper has the id; 0 when nothing is
// selected; otherwise the selected entry counted from 1.
int32_t GetSelectedIndexById(CMyFormDlg& page, int32_t id, ControlContainer* container = nullptr);
// The entry count of that control; -1 when none has the id.
int32_t GetItemCountById(CMyFormDlg& page, int32_t id, ControlContainer* container = nullptr);
// TBCTYP and TBCMSK of the column of a table (of the main project or the linked project
// that defines it); type 1 and an empty mask when a name is empty, the statement fails
// or finds no row. The names are bound as values.
void GetColumnTypeAndMask(CMyFormDlg& page, const CString& table, const CString& column, int32_t& type,
                          CString& mask);
// The column references of the controls that show the page's current record of the
// table (sourceTable equal without regard to case, no lookupField), joined by ", ".
CString BuildBoundColumnList(CMyFormDlg& page, CString& list, const CString& table, bool quoteIdentifiers,
                             const CString& tablePrefix);
// The position (from 0) of the column among those controls; -1 when none shows it.
int32_t FindBoundColumnIndex(CMyFormDlg& page, const CString& table, const CString& column);
