// What the expression evaluators read outside themselves: the page's marker, its controls
// and local variables, the run's TVAR table, the project's VAR table, names of variables,
// system variables, built-in functions and the message box. The page implements this
// interface; every lookup has a harmless default so that a partial environment still
// evaluates (an unknown piece then stays its own text value).
#pragma once

#include "platform/CString.h"
#include "runtime/Variables.h"

#include <functional>

class ExecutionContext;
class ExpressionEnvironment;
struct ResultTable;

// The values a caller hands through the evaluators unchanged to the operands that need
// them: the SQL statement that FIELD( extends, its naming switches, and the tables and
// report variables that COL_EXPORT( and RVAR( read.
struct ExpressionOptions {
    CString* sqlText = nullptr;  // statement being built; null for most callers
    bool quoteNames = true;      // FIELD( writes "TABLE"."COLUMN"
    bool noLockHint = false;     // a table added to the FROM clause carries "(nolock)"
    CString tablePrefix;         // written in front of table names
    const ResultTable* resultTables = nullptr;  // read by COL_EXPORT(, numbered from 1
    int resultTableCount = 0;
    const CString* reportVariables = nullptr;   // read by RVAR(, numbered from 0
    int reportVariableCount = 0;

    // The same tables and report variables, with the defaults for everything else
    // (what the numeric and comparison evaluators hand to their operands).
    ExpressionOptions TablesOnly() const
    {
        ExpressionOptions options;
        options.resultTables = resultTables;
        options.resultTableCount = resultTableCount;
        options.reportVariables = reportVariables;
        options.reportVariableCount = reportVariableCount;
        return options;
    }
};

// One operand that reached the system-variable or function tests. `head` is the first
// 21 characters of the operand in upper case; `argumentSeparator` cuts the arguments
// of a function call at this depth.
struct OperandCall {
    ExpressionEnvironment& page;
    const CString& operand;
    const CString& head;
    ExecutionContext* context;
    int depth;
    int type;
    const ExpressionOptions& options;
    const CString& argumentSeparator;
};

// Process-wide handler for the evaluators' message boxes, used by environments that do
// not show messages themselves. Without a handler the messages are dropped.
void SetExpressionMessageHandler(ShowMessageFunction handler);

class ExpressionEnvironment {
public:
    virtual ~ExpressionEnvironment() = default;

    // The page's separator marker.
    virtual char16_t GetMarker() const { return u'\x11'; }

    // TVAR(0..99) of the context; null without a context.
    virtual const VariableTable* GetRunVariables(const ExecutionContext* context) const;
    // VAR(0..999): the context's project table, or the application state's without a
    // context (or when the context has none).
    virtual const VariableTable* GetGlobalVariables(const ExecutionContext* context) const;
    // The application state's own VAR table.
    virtual const VariableTable* GetApplicationVariables() const { return nullptr; }
    // LVAR(0..99) of the page.
    virtual const VariableTable* GetLocalVariables() const { return nullptr; }

    // The value of control number n of the page or its loopers; false when there is none.
    virtual bool GetControlValue(int controlNumber, CString& value);
    // The input type of control n (2 marks a numeric control); -1 when there is none.
    virtual int GetControlInputType(int controlNumber);
    // The number of the control with that name; -1 when there is none.
    virtual int FindControlIdByName(const CString& name);
    // The index of a global (local false) or page-local variable declared under that
    // name in the project, with the context's project prefix (or the page's); -1 when
    // the name is not declared.
    virtual int FindVariableIndexByName(const CString& name, bool local, const ExecutionContext* context);

    // A system variable named by the whole head; false when the head names none.
    virtual bool GetSystemVariable(const OperandCall& call, CString& value);
    // A built-in function call (or the head "POPUP"); false when nothing matches.
    virtual bool EvaluateFunction(const OperandCall& call, CString& value);
    // Adds the table to the FROM clause of the SQL text being built (FIELD().
    virtual void AddTableToFromClause(CString* sqlText, const CString& table, bool quoteNames, bool noLockHint,
                                      const CString& tablePrefix);

    // A modal message box with an OK button; the default goes to the process-wide
    // handler.
    virtual void ShowMessage(const CString& text);
};
