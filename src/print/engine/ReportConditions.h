// The condition tags IF, IA, IO, EL and /IF, which switch the job's one condition flag,
// and the order in which every interpreter hands its tags to the conditions and to the
// common tags.
#pragma once

#include "print/engine/PrintContext.h"

// Executes a condition tag (name without regard to case); another name does nothing.
// 1: go on; 0: a wrong argument count was added as an error.
int EvaluateCondition(PrintContext& context, const CString& name, const TagArguments& arguments, int count);

// What an interpreter does with a tag after the conditions and the common tags had it.
enum class TagRoute {
    Done,      // a condition or common tag that ran, or a tag skipped while the flag is 0
    Execute,   // the interpreter's own tag: execute (or record) it
    Failed,    // an error was added: the interpreter returns 0
};

// The calling order of every interpreter: EL and /IF always reach the conditions, also
// while a loop body is recorded; while the flag is 0 every other tag is skipped; IF, IA
// and IO reach the conditions and the common tags run, unless a loop body is recorded:
// then they go back to the interpreter like its own tags, which it leaves to the replay.
TagRoute RouteTag(PrintContext& context, const CString& name, const TagArguments& arguments, int count,
                  const CString& body, bool recordingLoop);
