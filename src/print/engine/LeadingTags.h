// The frame of a report run as every back-end reads it: the state a run starts from, the
// template opened, the leading tags (NI, PR and PP, each optional, in this order) read
// through the language's interpreter, the body up to EF, and the copies; the errors of
// each step. What each tag sets besides, and the codes, are the back-end's.
#pragma once

#include "print/engine/PrintContext.h"
#include "print/engine/TagReplays.h"

#include <string_view>

// The printing message of a layout error (the tag after a leading tag did not read).
constexpr int kLeadingTagLayoutMessage = 4;

// What every report run starts from: page 1 with the cursor and the loop band at the top,
// the conditions true, no AP text, no page header or footer recorded or being replayed.
// The rest of the job state is each back-end's.
void ResetReportRun(PrintContext& context);

// The value formats a run starts with: dates "YYYY-MM-DD", times in timeFormat, "." before
// decimals and no thousands separator.
void ResetValueFormats(PrintContext& context, const char16_t* timeFormat);

// Opens the run's template; false with the "cannot open" message and the path added
// under the code.
bool OpenReportTemplate(PrintContext& context, const CString& path, int code);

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

// Adds the layout-end message (a body that ended before EF) under the code, or under
// hiddenCode while a condition is false; false.
bool AddLayoutEndError(PrintContext& context, int code, int hiddenCode);

// How a back-end compares a tag's name with a known one: IsTagNamed, or IsTagName (ASCII
// letters folded only).
using TagNameTest = bool (*)(const CString& name, std::u16string_view tag);

// The tag in hand at the head of a run, the next one read through the language's
// interpreter, and the steps that every back-end takes alike. Each step is false after
// the error it added.
struct LeadingTagReader {
    PrintContext& context;
    TagInterpreter interpret;
    TagNameTest nameTest;
    CString name{};
    TagArguments arguments{};
    int count = 0;

    bool Is(std::u16string_view tag) const { return nameTest(name, tag); }
    // Reads and executes the next tag; its failure (the layout message) under the code.
    bool Next(int code);
    // NI where it stands: the copies applied (a wrong count under countCode) and the
    // next tag read (under nextCode).
    bool TakeCopies(int countCode, int nextCode);
    // PR where it stands: the resolution applied and the next tag read, likewise.
    bool TakeResolution(int countCode, int nextCode);
    // The body tag by tag up to EF; the layout-end error under code or hiddenCode.
    bool RunToEnd(int code, int hiddenCode);
};

// One copy done: false when it was the last; otherwise true, and the next copy replays
// the prompt answers of the first.
bool StartNextCopy(PrintContext& context);

// One run of the template into the output buffer; false after an error it added.
using BufferRun = bool (*)(PrintContext& context, const CString& templatePath);

// Each copy a complete run into the output buffer, written to the output file when one is
// named (its errors under openCode and writeCode) or sent to the port in pieces with the
// profile's pause, on its own. A counting pass runs once and sends nothing. 1 when done,
// 0 after an error.
int PrintBufferedCopies(PrintContext& context, BufferRun run, const CString& templatePath,
                        const CString& outputPath, int openCode, int writeCode);
