// The front ends' handling of a refused value (a text past the cap, nesting past the
// bound): while an action's command runs, or work that owns it (RunRefusable), the
// refusal unwinds from here to the executor or the work, so no caller goes on with a cut
// value; elsewhere the outermost evaluation on the thread gives its empty value and
// leaves no note. A statement text (SQL) unwinds inside a window's handler too.
#pragma once

#include "runtime/TextLimits.h"

#include <utility>

// Runs body; a refusal met in it unwinds further or gives emptyValue, as the level says
// for a value or, with statement set, for a statement text.
template <class Body, class Value>
auto GuardedValue(Body&& body, Value&& emptyValue, bool statement) -> decltype(body())
{
    EvaluationLevel level;
    try {
        return body();
    } catch (const ValueRefused&) {
        if (statement ? level.StatementRefusalUnwinds() : level.RefusalUnwinds())
            throw;
        level.ForgetRefusal();
        return std::forward<Value>(emptyValue);
    }
}

template <class Body, class Value>
auto GuardedEvaluation(Body&& body, Value&& emptyValue) -> decltype(body())
{
    return GuardedValue(std::forward<Body>(body), std::forward<Value>(emptyValue), false);
}

template <class Body, class Value>
auto GuardedStatement(Body&& body, Value&& emptyValue) -> decltype(body())
{
    return GuardedValue(std::forward<Body>(body), std::forward<Value>(emptyValue), true);
}
