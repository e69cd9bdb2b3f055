// The section and loop tags of the report interpreters: the page header and footer
// marks, the data blocks and the loops with their stacks of open slots. The recording and
// the replays themselves are the context's and the interpreters'.
#include "print/engine/SectionTags.h"

#include "foundation/Conversions.h"
#include "foundation/Tokenizer.h"
#include "print/engine/CommonTags.h"
#include "print/engine/FieldFormat.h"

namespace {

// Separates the slots on the stacks of open blocks and loops.
constexpr char16_t kStackSeparator = u'\x01';

// An empty stack gives 0, the same value as the first slot, so a closing tag without an opening
// one works on GetDataSlot(0).
int PopSlot(CString& stack)
{
    CString item;
    if (!PopDelimitedItem(stack, item, kStackSeparator))
        return 0;
    return StringToInt(item);
}

}  // namespace

// The argument count is checked first, so a faulty tag leaves the collected text and the mode
// untouched. A valid one discards the earlier text.
int OpenAppendTag(const ReportTag& tag, int code)
{
    if (!tag.Expect(0, code))
        return 0;
    tag.context.appendText.Empty();
    tag.context.appendMode = true;
    return 1;
}

// True tells the caller that the text was taken into the append text; false leaves the text to the
// caller.
bool CollectAppendText(PrintContext& context, const CString& text)
{
    if (!context.appendMode)
        return false;
    context.appendText += text;
    return true;
}

// The value is formatted first and the character map is applied to the result, so the map also
// affects characters that the formatting put in.
CString MappedFieldValue(const ReportTag& tag)
{
    return ApplyCharacterMap(tag.context,
                             FormatFieldValue(tag.context, tag.Arg(0), tag.Arg(1), tag.Arg(2), tag.Arg(7)));
}

// Cuts from the last "<" on, because the collected text ends with the closing tag itself:
// "A<NL></LP>" becomes "A<NL>". A text without "<" becomes empty.
void StripClosingTag(CString& text)
{
    const int last = text.ReverseFind(u'<');
    text = last >= 0 ? text.Left(last) : CString();
}

// Gives 1 when the tag was handled, 0 after a wrong argument count, and -1 for a name that is not
// a block or loop tag. A closing /LP that starts a replay gives the result of replayLoop instead.
int ExecuteBlockTag(PrintContext& context, TagKey key, const CString& name, const TagArguments& arguments, int count,
                    SectionTagCodes codes, bool replayEmptyLoop, const std::function<int(int slot)>& replayLoop)
{
    const auto expect = [&](int expected, int code) {
        if (count == expected)
            return true;
        AddWrongArgumentCount(context, code, name);
        return false;
    };
    // Tags number their data from 1 and slots count from 0, so argument 3 asks for slot 2. It
    // reads arguments[0] unchecked, so `expect` must run before it.
    const auto slotOfArgument = [&] { return context.GetDataSlot(StringToInt(arguments[0]) - 1); };
    if (key.Is(u"PH")) {
        context.pageHeaderCollecting = true;
    } else if (key.Is(u"/PH")) {
        context.pageHeaderCollecting = false;
        StripClosingTag(context.pageHeaderText);
    } else if (key.Is(u"PD")) {
        if (!expect(1, codes.block))
            return 0;
        const int slot = slotOfArgument();
        context.SetBlockOpen(slot, true);
        context.blockBody[static_cast<size_t>(slot)].Empty();
        // The closing tag's arguments are not read, so the slot is kept on the stack for /PD to
        // find.
        PushDelimitedItem(context.openBlocks, IntToString(slot), kStackSeparator);
    } else if (key.Is(u"/PD")) {
        const int slot = context.GetDataSlot(PopSlot(context.openBlocks));
        context.SetBlockOpen(slot, false);
        StripClosingTag(context.blockBody[static_cast<size_t>(slot)]);
    } else if (key.Is(u"LP")) {
        if (!expect(2, codes.loop))
            return 0;
        const int slot = slotOfArgument();
        context.loopRowAdvance[static_cast<size_t>(slot)] = ToFloat(arguments[1]);
        context.SetLoopOpen(slot, true);
        context.loopBody[static_cast<size_t>(slot)].Empty();
        PushDelimitedItem(context.openLoops, IntToString(slot), kStackSeparator);
    } else if (key.Is(u"/LP")) {
        const int slot = context.GetDataSlot(PopSlot(context.openLoops));
        // The loop must be marked closed before IsInLoop is asked below, or it would count itself
        // as still open and not be replayed.
        context.SetLoopOpen(slot, false);
        CString& body = context.loopBody[static_cast<size_t>(slot)];
        // Tested before the closing tag is stripped, so a body that holds nothing but its closing
        // tag is not empty here and can still reach replayLoop.
        if (body.IsEmpty() && !replayEmptyLoop)
            return 1;
        StripClosingTag(body);
        // While another loop is still open this one is not replayed; its body just stays stored in
        // its slot.
        if (!context.IsInLoop())
            return replayLoop(slot);
    } else {
        return -1;
    }
    return 1;
}

int ExecuteSectionTag(PrintContext& context, TagKey key, const CString& name, const TagArguments& arguments,
                      int count, SectionTagCodes codes, bool replayEmptyLoop,
                      const std::function<int(int slot)>& replayLoop)
{
    if (key.Is(u"PF")) {
        context.footerPlaced = true;
        context.loopOffsetY = 0.0f;
        return 1;
    }
    const int result = ExecuteBlockTag(context, key, name, arguments, count, codes, replayEmptyLoop, replayLoop);
    // A name that the block tags do not know counts as done, so unknown tags are passed over
    // without an error.
    return result >= 0 ? result : 1;
}

int RouteReadTag(PrintContext& context, const CString& name, const TagArguments& arguments, int count,
                 const CString& body, bool& recording)
{
    // Set before routing, so the caller gets the value on every return path. Collecting the footer
    // counts as recording just as an open loop does, which keeps IF and the common tags from
    // running at that point.
    recording = context.footerCollecting || context.IsInLoop();
    switch (RouteTag(context, name, arguments, count, body, recording)) {
    case TagRoute::Failed:
        return 0;
    case TagRoute::Done:
        return 1;
    case TagRoute::Execute:
        break;
    }
    // -1 leaves the tag to the caller, which executes or records it depending on `recording`; 0
    // and 1 are final results.
    return -1;
}
