// The replays of recorded template text that the report interpreters share: the whole
// recording run through a language's interpreter, a loop body once per row, a PD block,
// the page header with the blocks of the loops being replayed, and the footer. Where a
// language adds its own steps (lines, page images) it wraps these.
#pragma once

#include "print/engine/PrintContext.h"

#include <functional>

// The interpreter of a printer language: reads and executes the next tag; 1 to go on.
using TagInterpreter = int (*)(PrintContext& context, CString& name, TagArguments& arguments, int& count);

// Runs the interpreter over the text being replayed until it ends.
void ReplayTags(PrintContext& context, TagInterpreter interpret);

// Runs an interpreter that needs more than the context (a page's drawing, a document) over
// the text being replayed until it ends.
using RecordingReplay = std::function<void()>;

// Replays the slot's LP body once per row, from the row the result stands at;
// loopOffsetY grows by the row advance per row and loses one advance at the end. 1. With
// a RecordingReplay, that replays one row (and may break the page before it).
int ReplayLoopRows(PrintContext& context, int slot, TagInterpreter interpret);
int ReplayLoopRows(PrintContext& context, int slot, const RecordingReplay& replayRow);

// The slot's recorded PD block once. 1.
int ReplayBlockOnce(PrintContext& context, int slot, TagInterpreter interpret);
int ReplayBlockOnce(PrintContext& context, int slot, const RecordingReplay& replay);

// The recorded page header, then the PD block of every slot whose loop is replaying (a
// header never opens a page from inside itself). 1.
int ReplayPageHeaderAndBlocks(PrintContext& context, TagInterpreter interpret);
int ReplayPageHeaderAndBlocks(PrintContext& context, const RecordingReplay& replay);

// The recorded footer once, from the top of the loop band; nothing without a footer. 1.
int ReplayFooterOnce(PrintContext& context, TagInterpreter interpret);
int ReplayFooterOnce(PrintContext& context, const RecordingReplay& replay);
