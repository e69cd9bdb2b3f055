// The selection of an entry of a list-like control by the control's id, behind the
// control reference command: a List, Combo, Check or Radio takes a value or a position,
// a Table or Looper a position. The search goes through the Loopers' current item pages
// at any depth. The controls apply it with their own operations (SetValue, SelectEntry).
#pragma once

#include "platform/CString.h"

class CMyFormDlg;
class ControlContainer;
class ExecutionContext;

// Operations: "1" sets by value (the argument evaluated as text; an empty value clears
// the selection), "2" selects by position (evaluated as a number, counted from 1, 0 for
// none, a negative one changes nothing); any other text does nothing. The container is
// the page's when null. False only when "1" is asked of a Table or Looper; true when no
// control has the id.
bool SelectControlEntryById(CMyFormDlg& page, const CString& idText, const CString& operation,
                            const CString& argument, ControlContainer* container, ExecutionContext* context);
