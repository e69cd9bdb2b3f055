// What the expression evaluators read outside themselves: the page's marker, its controls
// and local variables, the run's TVAR table, the project's VAR table, names of variables,
// the application's values behind the system variables, the databases, Table columns and
// the questions that some built-in functions need, and the message box. The page
// implements this interface; every lookup has a harmless default so that a partial
// environment still evaluates (an unknown piece then stays its own text value, and a
// function whose piece is missing gives its "not available" answer).
#pragma once

#include "foundation/TimeStamps.h"
#include "platform/CString.h"
#include "runtime/Variables.h"

#include <functional>
#include <vector>

class Database;
class DataSourceHost;
class ExecutionContext;
class ExpressionEnvironment;
struct ResultTable;

// Values of the page and of the application state that system variables and functions
// read at the moment they are evaluated (GetEnvironmentValue). Numbers are decimal texts.
enum class EnvironmentValue {
    WorkingFolder,          // QFOLDER: the application folder when it holds the terminal database, else ""
    ApplicationFolder,      // PFOLDER: the folder projects are opened from
    ThousandsSeparator,     // TSEPARATOR
    DecimalSeparator,       // DSEPARATOR (default ".")
    CurrencySymbol,         // CCY_SYMBOL
    CurrencyDecimalPlaces,  // CCY_DPLACES
    CommandLine,            // COMMANDLINE: the text after the program name
    LastKeyCode,            // KEYPRESSED
    ClickedColumn,          // CLICKEDCOLUMN: column (from 1) of the last Table header click
    RecognitionConfidence,  // RECCONFIDENCE
    RecognitionExtraEvent,  // RECEXTRAEVENT: 0 to 255
    RecognitionAccuracy,    // RECACCURACY
    CurrentPlane,           // CURRENTPLANE of the page
    LastPlane,              // LASTPLANE of the page
    ProjectName,            // PRJ_NAME: the current project's name
    CurrentLanguage,        // the language id that MFLBL rows are selected by (MLTEXT()
    PageTablePrefix,        // the project table prefix of the page ("" for the main project)
};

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
// not show messages themselves. Without a handler the messages are dropped. The program
// installs none: its one environment, the page window, shows its messages itself.
void SetExpressionMessageHandler(ShowMessageFunction handler);

class ExpressionEnvironment {
public:
    virtual ~ExpressionEnvironment() = default;

    // The page's separator marker: U+0011 on every page, so the page keeps this default.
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

    // A system variable named by the whole head; false when the head names none. The
    // default is the language's own list (EvaluateSystemVariable).
    virtual bool GetSystemVariable(const OperandCall& call, CString& value);
    // A built-in function call (or the head "POPUP"); false when nothing matches. The
    // default is the language's own functions (EvaluateBuiltInFunction).
    virtual bool EvaluateFunction(const OperandCall& call, CString& value);

    // A value of the page or the application state. Defaults: the program's folder for
    // ApplicationFolder (and for WorkingFolder when it holds the terminal database), "."
    // for DecimalSeparator, "0" for the numbers, the empty text otherwise.
    virtual CString GetEnvironmentValue(EnvironmentValue which);
    // The running project's database (PRJ_VERSION, DB_VERSION, MLTEXT(); null by
    // default: the parameters read empty and labels as unreadable.
    virtual Database* GetProjectDatabase() { return nullptr; }
    // What data sources of project tables need (LOOKUP(); null by default: no row found.
    virtual DataSourceHost* GetDataSourceHost() { return nullptr; }
    // The cells of column `column` (from 1) of every row of every Table control of the
    // page whose control number is `controlNumber`, after their filling has ended (SUM();
    // none by default.
    virtual std::vector<CString> GetTableColumnCells(int controlNumber, int column);
    // A modal Yes/No question with the question icon; true when the user chose Yes
    // (YESNO(). The default answers No.
    virtual bool AskYesNo(const CString& caption, const CString& message, bool yesIsDefault);
    // The page's time-stamp counter (TIMESYS(). The default is one kept by this object,
    // which is the page's own counter (the page keeps this default).
    virtual TimeStampCounter& GetTimeStampCounter() { return m_timeStampCounter; }
    // Adds the table to the FROM clause of the SQL text being built (FIELD().
    virtual void AddTableToFromClause(CString* sqlText, const CString& table, bool quoteNames, bool noLockHint,
                                      const CString& tablePrefix);

    // A modal message box with an OK button; the default goes to the process-wide
    // handler (the page window overrides it, so only environments without one use it).
    virtual void ShowMessage(const CString& text);

private:
    TimeStampCounter m_timeStampCounter;
};
