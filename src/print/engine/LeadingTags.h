// The leading tags that open a report run (NI, PR and PP, each optional, in this order)
// as every back-end reads them: the tag after one read through the language's
// interpreter, the error of a wrong argument count, the values of NI, PR and PP, and
// the step from one copy to the next. What each tag sets besides, and the codes, are the
// back-end's.
#pragma once

#include "print/engine/PrintContext.h"

// The printing message of a layout error (the tag after a leading tag did not read).
constexpr int kLeadingTagLayoutMessage = 4;

// Adds "wrong number of arguments" for the leading tag under the code; false.
bool AddLeadingTagCountError(PrintContext& context, int code, const char16_t* tag);

// True when the interpreter's result is 1; otherwise false with the printing message
// added under the code.
bool CheckLeadingTagRead(PrintContext& context, int interpreted, int code, int message = kLeadingTagLayoutMessage);

// NI: one value, the job's copies where they are not set yet. False when the count is
// wrong (added under countCode).
bool ApplyCopiesTag(PrintContext& context, const TagArguments& arguments, int count, int countCode);

// PR: one value, the resolution in whole dots per millimetre. False when the count is
// wrong (added under countCode).
bool ApplyResolutionTag(PrintContext& context, const TagArguments& arguments, int count, int countCode);

// PP: six values, the page's width and height and the four margins (pageArg3 to
// pageArg6); the height as given is kept as well. False when the count is wrong (added
// under countCode).
bool ApplyPageTag(PrintContext& context, const TagArguments& arguments, int count, int countCode);

// One copy done: false when it was the last; otherwise true, and the next copy replays
// the prompt answers of the first.
bool StartNextCopy(PrintContext& context);
