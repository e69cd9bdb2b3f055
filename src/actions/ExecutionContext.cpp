// The execution context of one run of actions: construction, the project name of its
// prefix and the values that expressions read through it.
#include "actions/ExecutionContext.h"

#include <utility>

ExecutionContext::ExecutionContext() : m_temporary(kTemporaryVariableCount, kVariableText) {}

// Both handles are taken by value and moved in, so a caller that passes a temporary table handle
// hands over its share without another reference count.
ExecutionContext::ExecutionContext(CString projectPrefix, std::shared_ptr<VariableTable> globalVariables)
    : m_temporary(kTemporaryVariableCount, kVariableText),
      m_projectPrefix(std::move(projectPrefix)),
      m_globalVariables(std::move(globalVariables))
{
}

CString ExecutionContext::GetProjectName() const
{
    const int dot = m_projectPrefix.Find(u'.');
    // For "Stock.", Find gives 5 and Left(5) keeps "Stock"; a prefix without a dot, the empty one
    // included, comes back whole.
    return dot < 0 ? m_projectPrefix : m_projectPrefix.Left(dot);
}

std::unique_ptr<ExecutionContext> MakeExecutionContext(const GlobalVariables& globals, const CString& projectPrefix)
{
    // One prefix both names the project and selects its table, so the two agree at the start; a
    // later SetProjectPrefix leaves the table as it was.
    return std::make_unique<ExecutionContext>(projectPrefix, ResolveVariableTable(globals, projectPrefix));
}

CString ReadContextErrorField(const ExecutionContext* context, ErrorField field)
{
    return ReadErrorField(context != nullptr ? context->GetErrorRecord() : nullptr, field);
}

namespace {

CString CounterText(const int32_t* counter)
{
    // The null test is left to LoadCounter, so a missing context and a context without attached
    // counters take the same path.
    return CString::Formatted(u"%d", LoadCounter(counter));
}

}  // namespace

CString ReadRecordCount(const ExecutionContext* context)
{
    return CounterText(context != nullptr ? context->GetRecordCount() : nullptr);
}

CString ReadPopupResult(const ExecutionContext* context)
{
    return CounterText(context != nullptr ? context->GetPopupResult() : nullptr);
}
