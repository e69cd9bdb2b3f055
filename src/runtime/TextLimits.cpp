// The note of a refused value: one per thread, since an action runs on one thread and
// the actions it nests run on the same one. The window layer's hooks give every
// window's handler a frame outside the command below it, and end the handler that a
// refused statement text reaches.
#include "runtime/TextLimits.h"

// The errors of the bounds (a text past the cap, memory or a bound run out, an expression
// nested too deeply, a command not built) are this build's own.
// differs: bound-errors

#include "platform/ui/WindowProcedureHooks.h"

#include <utility>
#include <vector>

namespace {

thread_local std::optional<ValueRefusal> t_refusal;
thread_local int t_evaluationLevel = 0;
thread_local bool t_inCommand = false;
// Work run by RunRefusable is below on this thread (and no window's handler above it).
thread_local bool t_inBoundary = false;
// A window's handler (or a timer's callback) runs on this thread, in no frame of its own.
thread_local bool t_inHandler = false;
// What the window handlers running inside each other on this thread keep of the code
// below them.
struct OuterState {
    int level;
    bool inCommand;
    bool inBoundary;
    bool inHandler;
    std::optional<ValueRefusal> note;
};
thread_local std::vector<OuterState> t_handlerFrames;

OuterState EnterOutside()
{
    return {std::exchange(t_evaluationLevel, 0), std::exchange(t_inCommand, false),
            std::exchange(t_inBoundary, false), std::exchange(t_inHandler, false),
            std::exchange(t_refusal, std::nullopt)};
}

void LeaveOutside(const OuterState& outer)
{
    t_evaluationLevel = outer.level;
    t_inCommand = outer.inCommand;
    t_inBoundary = outer.inBoundary;
    t_inHandler = outer.inHandler;
    t_refusal = outer.note;
}

void EnterWindowHandler()
{
    // Room first: the state below changes only once it can be kept.
    t_handlerFrames.emplace_back();
    t_handlerFrames.back() = EnterOutside();
    t_inHandler = true;
}

void LeaveWindowHandler()
{
    if (t_handlerFrames.empty())
        return;
    LeaveOutside(t_handlerFrames.back());
    t_handlerFrames.pop_back();
}

// A refused statement text that no work of the handler owned ends the handler: the
// statement does not run, and the event loop never sees the exception.
bool AbsorbRefusal()
{
    try {
        throw;
    } catch (const ValueRefused&) {
        return true;
    } catch (...) {
        return false;
    }
}

// Installed with this file: every program that evaluates a value links it.
[[maybe_unused]] const bool kHandlerHooksSet = [] {
    ui::SetWindowProcedureHooks({&EnterWindowHandler, &LeaveWindowHandler, &AbsorbRefusal});
    return true;
}();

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

EvaluationLevel::EvaluationLevel() : m_level(++t_evaluationLevel), m_notedBefore(t_refusal.has_value()) {}

EvaluationLevel::~EvaluationLevel()
{
    --t_evaluationLevel;
}

bool EvaluationLevel::RefusalUnwinds() const
{
    return !Outermost() || t_inCommand || t_inBoundary;
}

bool EvaluationLevel::StatementRefusalUnwinds() const
{
    return RefusalUnwinds() || t_inHandler;
}

void EvaluationLevel::ForgetRefusal()
{
    if (!m_notedBefore)
        t_refusal.reset();
}

CommandFrame::CommandFrame() : m_outerLevel(std::exchange(t_evaluationLevel, 0)), m_outerFrame(std::exchange(t_inCommand, true)) {}

CommandFrame::~CommandFrame()
{
    t_evaluationLevel = m_outerLevel;
    t_inCommand = m_outerFrame;
}

OutsideCommandFrame::OutsideCommandFrame()
{
    const OuterState outer = EnterOutside();
    m_outerLevel = outer.level;
    m_outerFrame = outer.inCommand;
    m_outerBoundary = outer.inBoundary;
    m_outerHandler = outer.inHandler;
    m_outerNote = outer.note;
}

OutsideCommandFrame::~OutsideCommandFrame()
{
    LeaveOutside({m_outerLevel, m_outerFrame, m_outerBoundary, m_outerHandler, m_outerNote});
}

RefusalBoundary::RefusalBoundary()
{
    t_inBoundary = true;
}

bool InsideCommand()
{
    return t_inCommand;
}

void ThrowIfValueRefused()
{
    if ((t_inCommand || t_inBoundary) && t_refusal)
        throw ValueRefused(*t_refusal);
}
