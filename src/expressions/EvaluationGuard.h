// The front ends' handling of a refused value (a text past the cap, nesting past the
// bound): the refusal unwinds the evaluations inside each other, and the outermost one
// on the thread gives its empty value; the note for the thread tells the action.
#pragma once

#include "runtime/TextLimits.h"

#include <utility>

template <class Body, class Value>
auto GuardedEvaluation(Body&& body, Value&& emptyValue) -> decltype(body())
{
    EvaluationLevel level;
    try {
        return body();
    } catch (const ValueRefused&) {
        if (!level.Outermost())
            throw;
        return std::forward<Value>(emptyValue);
    }
}
