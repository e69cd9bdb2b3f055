// The one place where a command stores a result into the target that a project names in
// a parameter field: TVAR(n) of the run, CTRL(n) of the page, VAR(n) of the project,
// LVAR(n) of the page, or DYN_CTRL(name), DYN_VAR(name) and DYN_LVAR(name) whose name
// is an expression. It also applies the rule that a stored number accepts the words
// true, false, yes and no.
#pragma once

#include "actions/ActionPage.h"
#include "actions/ExecutionContext.h"
#include "platform/CString.h"

#include <cstdint>

struct CompiledChain;

// A reference cut once: which kind of target it names and its number (or, for the
// dynamic kinds, the name expression). AssignToReference cuts its text this way on every
// call; a command that stores into the same reference again keeps the cut form.
struct ParsedReference {
    enum class Kind : uint8_t {
        None,            // empty or unknown: nothing is stored
        RunVariable,     // TVAR(index)
        Control,         // CTRL(index)
        GlobalVariable,  // VAR(index)
        LocalVariable,   // LVAR(index)
        DynamicControl,  // DYN_CTRL(nameExpression)
        DynamicGlobal,   // DYN_VAR(nameExpression)
        DynamicLocal,    // DYN_LVAR(nameExpression)
    };
    Kind kind = Kind::None;
    int index = 0;
    CString nameExpression;
};
ParsedReference ParseReference(const CString& reference);

// Stores the value; 1 when stored, 0 for every refusal (empty or unknown reference,
// index out of bounds, TVAR without a context, no such control, an undeclared dynamic
// name). Nothing is reported. With isText false, "true"/"yes" become "1" and
// "false"/"no" become "0" (whole value, any case). With setType the variable's type flag
// becomes 1 for text (isText) and 0 for a number. The project prefix (the context's,
// else the page's) selects the VAR table and the MFVAR and MFLVR tables.
int32_t AssignToReference(ActionPage& page, CString reference, CString value, bool setType, bool isText,
                          ExecutionContext* context);
// The same for a reference cut by ParseReference.
int32_t AssignToReference(ActionPage& page, const ParsedReference& reference, const CString& value, bool setType,
                          bool isText, ExecutionContext* context);

// The expression front end as commands use it: a text field at depth 1 (type 1, names
// quoted, no statement) and a numeric field at depth 1 (EvaluateNumeric).
CString EvaluateTextField(ActionPage& page, const CString& expression, ExecutionContext* context);
CString EvaluateNumericField(ActionPage& page, const CString& expression, ExecutionContext* context);
// The same with the field's chain kept by the caller (see EvaluateNumeric).
CString EvaluateNumericField(ActionPage& page, const CString& expression, const CompiledChain& chain,
                             ExecutionContext* context);
