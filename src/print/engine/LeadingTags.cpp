// The leading tags of a report run: the errors of a wrong count and of a tag that did
// not read, with the printing messages of the job, and the values of NI, PR and PP.
#include "print/engine/LeadingTags.h"

#include "foundation/Conversions.h"
#include "print/engine/PrintMessages.h"

namespace {

constexpr int kMessageWrongCount = 5;

}  // namespace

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
    float* values[] = {&context.pageWidth, &context.pageHeight, &context.pageArg3,
                       &context.pageArg4,  &context.pageArg5,   &context.pageArg6};
    for (size_t i = 0; i < 6; ++i)
        *values[i] = static_cast<float>(StringToDouble(arguments[i]));
    context.pageHeightGiven = context.pageHeight;
    return true;
}

bool StartNextCopy(PrintContext& context)
{
    --context.copiesLeft;
    if (context.copiesLeft <= 0)
        return false;
    context.replayAnswers = true;
    return true;
}
