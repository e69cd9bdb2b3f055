// The defaults of the expression environment: TVAR and VAR through the execution
// context, the language's own system variables and functions, the program's folders,
// nothing else found, and messages to the process-wide handler.
#include "expressions/ExpressionEnvironment.h"

#include "actions/ExecutionContext.h"
#include "expressions/FunctionDispatch.h"
#include "expressions/SystemVariables.h"
#include "foundation/ApplicationFolder.h"
#include "foundation/SystemHelpers.h"

#include <mutex>
#include <utility>

namespace {

// Answers what an evaluation asks when the environment in use does not override a lookup. Variable
// tables come from the execution context, and system variables and function calls pass to the
// language's own evaluators, which get the same call object and so can ask this environment for
// further values. Lookups of controls, declared names and table cells report that nothing was
// found. Messages leave through one process-wide handler, which a mutex guards because it may be
// replaced while another thread shows a message.
std::mutex g_messageLock;
ShowMessageFunction g_messageHandler;

}  // namespace

void SetExpressionMessageHandler(ShowMessageFunction handler)
{
    std::lock_guard lock(g_messageLock);
    g_messageHandler = std::move(handler);
}

const VariableTable* ExpressionEnvironment::GetRunVariables(const ExecutionContext* context) const
{
    return context != nullptr ? &context->TemporaryVariables() : nullptr;
}

const VariableTable* ExpressionEnvironment::GetGlobalVariables(const ExecutionContext* context) const
{
    // A context without a project table is treated like no context at all. The fallback is virtual
    // and null by default, so callers must be ready for a null table.
    if (context != nullptr && context->GetGlobalVariables() != nullptr)
        return context->GetGlobalVariables();
    return GetApplicationVariables();
}

bool ExpressionEnvironment::GetControlValue(int, CString&)
{
    // The caller's value is left as it was, so it must be read only after a true result.
    return false;
}

int ExpressionEnvironment::GetControlInputType(int)
{
    return -1;
}

int ExpressionEnvironment::FindControlIdByName(const CString&)
{
    return -1;
}

int ExpressionEnvironment::FindVariableIndexByName(const CString&, bool, const ExecutionContext*)
{
    return -1;
}

bool ExpressionEnvironment::GetSystemVariable(const OperandCall& call, CString& value)
{
    return EvaluateSystemVariable(call, value);
}

bool ExpressionEnvironment::EvaluateFunction(const OperandCall& call, CString& value)
{
    return EvaluateBuiltInFunction(call, value);
}

CString ExpressionEnvironment::GetEnvironmentValue(EnvironmentValue which)
{
    switch (which) {
    case EnvironmentValue::ApplicationFolder:
        return GetApplicationFolder();
    case EnvironmentValue::WorkingFolder: {
        const CString folder = GetApplicationFolder();
        // The folder is given only while the database file is in it; otherwise the text is empty.
        return FileExists(folder + u"\\Quorvel.qdb") ? folder : CString();
    }
    case EnvironmentValue::DecimalSeparator:
        return CString(u".");
    case EnvironmentValue::CurrencyDecimalPlaces:
    case EnvironmentValue::LastKeyCode:
    case EnvironmentValue::ClickedColumn:
    case EnvironmentValue::RecognitionConfidence:
    case EnvironmentValue::RecognitionExtraEvent:
    case EnvironmentValue::RecognitionAccuracy:
    case EnvironmentValue::CurrentPlane:
    case EnvironmentValue::LastPlane:
    case EnvironmentValue::CurrentLanguage:
        return CString(u"0");
    default:
        return CString();
    }
}

std::vector<CString> ExpressionEnvironment::GetTableColumnCells(int, int)
{
    return {};
}

bool ExpressionEnvironment::AskYesNo(const CString&, const CString&, bool)
{
    return false;
}

void ExpressionEnvironment::AddTableToFromClause(CString*, const CString&, bool, bool, const CString&) {}

void ExpressionEnvironment::ShowMessage(const CString& text)
{
    ShowMessageFunction handler;
    {
        std::lock_guard lock(g_messageLock);
        // The handler is copied under the lock and called after its release. A handler that waits
        // for the user then blocks no other thread, and one that installs a new handler does not
        // lock the same mutex twice.
        handler = g_messageHandler;
    }
    if (handler)
        handler(text);
}
