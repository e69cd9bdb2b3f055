// The record every command of the action language receives: one action of an event's
// action list (its id, its parameter text and the context of the run executing it).
// Commands take it by value (a command with a record form reads the list's own record,
// the run's context handed beside it); the context is not owned and may be null.
#pragma once

#include "platform/CString.h"

#include <cstdint>

class ExecutionContext;

struct CommandArgs {
    // ACTIDA of the action, as a number; reported with failures (ERRORACTIONID).
    std::int32_t actionId = 0;
    // ACTPAR: the parameters separated by U+0002 (split with Tokenizer).
    CString parameters;
    // The context of the run; set by the executor just before dispatch.
    ExecutionContext* context = nullptr;
};
