// The frame of a report run: the state a run starts from, the template opened, the errors
// of a wrong count, of a tag that did not read and of a body that ended early, with the
// printing messages of the job, the values of NI, PR and PP, the reader of the leading
// tags and the copies of a back-end that composes an output buffer.
#include "print/engine/LeadingTags.h"

#include "foundation/Conversions.h"
#include "print/engine/PrintMessages.h"
#include "runtime/PrinterProfile.h"

namespace {

// Carries a report run from its reset state through the leading tags and the body to the output of
// each copy. LeadingTagReader keeps one tag in hand: a step that finds its own tag applies it and
// reads the next, otherwise it leaves the tag for the following step. Failures are added to the
// context where they occur and passed up as false or 0. The copy count in the context outlives the
// single run, since the template is interpreted again for every copy.
constexpr int kMessageCannotOpen = 0;
constexpr int kMessageQuote = 1;
constexpr int kMessageWrongCount = 5;
constexpr int kMessageLayoutEnd = 10;
// The pieces an output buffer goes to the port in.
constexpr int kOutputChunkSize = 512;

}  // namespace

// copiesLeft is left alone here, so a reset between copies does not lose the count.
void ResetReportRun(PrintContext& context)
{
    context.pageNumber = 1;
    context.cursorY = 0.0f;
    context.loopOffsetY = 0.0f;
    context.conditionTrue = 1;
    context.appendMode = false;
    context.appendText.Empty();
    context.pageHeaderCollecting = false;
    context.footerCollecting = false;
    context.pageHeaderText.Empty();
    context.pageHeaderReplayPos = -1;
    context.footerReplayPos = -1;
}

void ResetValueFormats(PrintContext& context, const char16_t* timeFormat)
{
    context.dateFormat = u"YYYY-MM-DD";
    context.timeFormat = timeFormat;
    context.decimalSeparator = u".";
    // An empty separator makes InsertThousandsSeparators return its text unchanged.
    context.thousandsSeparator.Empty();
}

bool OpenReportTemplate(PrintContext& context, const CString& path, int code)
{
    if (context.OpenTemplate(path) == 1)
        return true;
    context.AddError(code, ComposePrintMessage(context, kMessageCannotOpen, path, kMessageQuote, CString()));
    return false;
}

bool AddLeadingTagCountError(PrintContext& context, int code, const char16_t* tag)
{
    context.AddError(code, ComposePrintMessage(context, kMessageWrongCount, CString(tag), -1, CString()));
    return false;
}

bool CheckLeadingTagRead(PrintContext& context, int interpreted, int code, int message)
{
    if (interpreted == 1)
        return true;
    context.AddError(code, PrintMessage(context, message));
    return false;
}

bool ApplyCopiesTag(PrintContext& context, const TagArguments& arguments, int count, int countCode)
{
    if (count != 1)
        return AddLeadingTagCountError(context, countCode, u"NI");
    // NI is met again in every copy's run, so only a negative count is replaced. With NI 3, the
    // second run finds 2 here and keeps it; setting it again would never let the copies end.
    if (context.copiesLeft < 0)
        context.copiesLeft = StringToInt(arguments[0]);
    return true;
}

bool ApplyResolutionTag(PrintContext& context, const TagArguments& arguments, int count, int countCode)
{
    if (count != 1)
        return AddLeadingTagCountError(context, countCode, u"PR");
    context.dotsPerMm = static_cast<float>(StringToInt(arguments[0]));
    return true;
}

bool ApplyPageTag(PrintContext& context, const TagArguments& arguments, int count, int countCode)
{
    if (count != 6)
        return AddLeadingTagCountError(context, countCode, u"PP");
    // The pointers stand in the order of the tag's arguments.
    float* values[] = {&context.pageWidth, &context.pageHeight, &context.pageArg3,
                       &context.pageArg4,  &context.pageArg5,   &context.pageArg6};
    for (size_t i = 0; i < 6; ++i)
        *values[i] = static_cast<float>(StringToDouble(arguments[i]));
    context.pageHeightGiven = context.pageHeight;
    return true;
}

bool AddLayoutEndError(PrintContext& context, int code, int hiddenCode)
{
    context.AddError(context.conditionTrue == 1 ? code : hiddenCode, PrintMessage(context, kMessageLayoutEnd));
    return false;
}

// The interpreter overwrites name, arguments and count, so the tag in hand must be applied before
// this call.
bool LeadingTagReader::Next(int code)
{
    return CheckLeadingTagRead(context, interpret(context, name, arguments, count), code);
}

// True without reading anything when another tag is in hand. A wrong count stops before the next
// tag is read, so only that one error is added.
bool LeadingTagReader::TakeCopies(int countCode, int nextCode)
{
    return !Is(u"NI") || (ApplyCopiesTag(context, arguments, count, countCode) && Next(nextCode));
}

bool LeadingTagReader::TakeResolution(int countCode, int nextCode)
{
    return !Is(u"PR") || (ApplyResolutionTag(context, arguments, count, countCode) && Next(nextCode));
}

bool LeadingTagReader::RunToEnd(int code, int hiddenCode)
{
    // The tag in hand is tested first: when the leading steps already stopped at EF, nothing more
    // is read.
    while (!Is(u"EF")) {
        if (interpret(context, name, arguments, count) != 1)
            return AddLayoutEndError(context, code, hiddenCode);
    }
    return true;
}

// With copiesLeft at 2 the first call leaves 1 and asks for another run, the second leaves 0 and
// ends. A count of -1, 0 or 1 ends after the first run.
bool StartNextCopy(PrintContext& context)
{
    --context.copiesLeft;
    if (context.copiesLeft <= 0)
        return false;
    context.replayAnswers = true;
    return true;
}

int PrintBufferedCopies(PrintContext& context, BufferRun run, const CString& templatePath,
                        const CString& outputPath, int openCode, int writeCode)
{
    for (;;) {
        if (!run(context, templatePath))
            return 0;
        // Leaves before any output and before the copy is counted off, so copiesLeft keeps its
        // value.
        if (context.countingPass)
            return 1;
        // A failed write or send ends the job at once; the remaining copies are not run.
        if (!outputPath.IsEmpty()) {
            if (!context.WriteOutputFile(outputPath, openCode, writeCode))
                return 0;
        } else if (context.SendToPrinter(kOutputChunkSize, context.Profile().waitTime) == 0) {
            return 0;
        }
        if (!StartNextCopy(context))
            return 1;
    }
}
