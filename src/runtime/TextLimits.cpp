// The note of a refused value: one per thread, since an action runs on one thread and
// the actions it nests run on the same one.
#include "runtime/TextLimits.h"

#include <utility>

namespace {

thread_local std::optional<ValueRefusal> t_refusal;
thread_local int t_evaluationLevel = 0;
thread_local bool t_inCommand = false;

}  // namespace

const char* ValueRefused::what() const noexcept
{
    return m_refusal.code == kTextTooLongError ? "text too long" : "value refused";
}

void NoteValueRefused(const ValueRefusal& refusal)
{
    if (!t_refusal)
        t_refusal = refusal;
}

void RefuseValue(const ValueRefusal& refusal)
{
    NoteValueRefused(refusal);
    throw ValueRefused(refusal);
}

std::optional<ValueRefusal> TakeValueRefusal()
{
    return std::exchange(t_refusal, std::nullopt);
}

EvaluationLevel::EvaluationLevel() : m_level(++t_evaluationLevel) {}

EvaluationLevel::~EvaluationLevel()
{
    --t_evaluationLevel;
}

CommandFrame::CommandFrame() : m_outerLevel(std::exchange(t_evaluationLevel, 0)), m_outerFrame(std::exchange(t_inCommand, true)) {}

CommandFrame::~CommandFrame()
{
    t_evaluationLevel = m_outerLevel;
    t_inCommand = m_outerFrame;
}

void ThrowIfValueRefused()
{
    if (t_inCommand && t_refusal)
        throw ValueRefused(*t_refusal);
}
