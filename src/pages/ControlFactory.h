// The control factory: the page's control loader makes each control by its type code
// (PGDTIP) through the class registered for that code. A code whose class is not built
// yet gets the placeholder control (a plain text window that keeps the control's
// value, so lookups and assignments by id still work) and leaves a trace line that
// names the code and the control.
#pragma once

#include "pages/ControlBase.h"
#include "platform/CString.h"

#include <functional>
#include <memory>

using ControlMaker = std::function<std::unique_ptr<ControlBase>()>;

// Registers (or, with an empty maker, removes) the class of a type code 1 to 14.
void RegisterControlClass(int32_t controlType, ControlMaker maker);
bool IsControlClassRegistered(int32_t controlType);
// A new control of the type: the registered class, else a placeholder. Null for a code
// outside 1 to 14. `placeholder` (may be null) tells which of the two it is.
std::unique_ptr<ControlBase> MakeControl(int32_t controlType, bool* placeholder = nullptr);

// The name of a type code ("Label", "Input" ... "bound label"); empty outside 1 to 14.
CString ControlTypeName(int32_t controlType);

// Trace lines of the page subsystem (controls that stand in for missing classes). The
// default sink writes them to the standard error stream; tests install their own.
using PageTraceSink = std::function<void(const CString& line)>;
void SetPageTraceSink(PageTraceSink sink);
void PageTrace(const CString& line);
