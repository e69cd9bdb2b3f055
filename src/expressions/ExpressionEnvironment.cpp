// The defaults of the expression environment: TVAR and VAR through the execution
// context, nothing else found, and messages to the process-wide handler.
#include "expressions/ExpressionEnvironment.h"

#include "actions/ExecutionContext.h"

#include <mutex>
#include <utility>

namespace {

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
    if (context != nullptr && context->GetGlobalVariables() != nullptr)
        return context->GetGlobalVariables();
    return GetApplicationVariables();
}

bool ExpressionEnvironment::GetControlValue(int, CString&)
{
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

bool ExpressionEnvironment::GetSystemVariable(const OperandCall&, CString&)
{
    return false;
}

bool ExpressionEnvironment::EvaluateFunction(const OperandCall&, CString&)
{
    return false;
}

void ExpressionEnvironment::AddTableToFromClause(CString*, const CString&, bool, bool, const CString&) {}

void ExpressionEnvironment::ShowMessage(const CString& text)
{
    ShowMessageFunction handler;
    {
        std::lock_guard lock(g_messageLock);
        handler = g_messageHandler;
    }
    if (handler)
        handler(text);
}
