// The section and loop tags that every report interpreter executes alike (PH, /PH, PD,
// /PD, LP, /LP, and PF where the footer prints in place), the tag of one call, and the
// reading and routing of a tag before an interpreter's own tags. What differs between
// the languages (error codes, the loop replay, whether an empty loop replays) is passed in.
#pragma once

#include "foundation/Conversions.h"
#include "print/engine/CommonTags.h"
#include "print/engine/PrintContext.h"
#include "print/engine/ReportConditions.h"
#include "print/engine/TagNames.h"

#include <functional>

// One call of an interpreter on a tag that it executes: the tag with its arguments and
// body. An interpreter that needs more (its output, its drawing) derives from it.
struct ReportTag {
    PrintContext& context;
    const CString& name;
    TagArguments& arguments;
    int count;
    const CString& body;

    const CString& Arg(int index) const { return arguments[static_cast<size_t>(index)]; }
    // False (and the error recorded) when the count is not the one expected.
    bool Expect(int expected, int code) const
    {
        if (count == expected)
            return true;
        AddWrongArgumentCount(context, code, name);
        return false;
    }
};

// AP: no arguments (else the error under the code); the collected text is emptied and
// the text tags collect into it from now on. 1, or 0 after the error.
int OpenAppendTag(const ReportTag& tag, int code);

// DN: on the copy that argument 0 names, `place(text)` with the body through the character
// map, whose result is returned; 1 on any other copy, 0 after a count other than five
// (added under the code).
template <typename Place>
int ExecuteCopyTextTag(const ReportTag& tag, int code, Place&& place)
{
    if (!tag.Expect(5, code))
        return 0;
    if (StringToInt(tag.Arg(0)) != tag.context.copiesLeft)
        return 1;
    return place(ApplyCharacterMap(tag.context, tag.body));
}

// While AP is open: the text added to the collected text, and true. False otherwise (the
// text is the caller's to place).
bool CollectAppendText(PrintContext& context, const CString& text);

// The value of a CA or CM tag: the field of arguments 0, 1, 2 and 7 formatted, then
// through the character map.
CString MappedFieldValue(const ReportTag& tag);

// The codes of a wrong argument count of PD and LP; each language has its own.
struct SectionTagCodes {
    int block;
    int loop;
};

// The closing-tag strip of a recorded text: it loses its end from the last "<" on (the
// closing tag that ended the recording).
void StripClosingTag(CString& text);

// Executes PH, /PH, PD, /PD, LP or /LP; -1 for any other name. `key` is the name folded by
// the interpreter's own rule; `name` is the name its errors show. A loop closed outside
// any other loop runs `replayLoop(slot)`, whose result is returned; a loop that recorded
// nothing runs it only when `replayEmptyLoop`. 1: go on; 0: an error was added.
int ExecuteBlockTag(PrintContext& context, TagKey key, const CString& name, const TagArguments& arguments, int count,
                    SectionTagCodes codes, bool replayEmptyLoop, const std::function<int(int slot)>& replayLoop);

// ExecuteBlockTag, and PF, which marks the footer as placed where it stands; any other
// name is left alone (1).
int ExecuteSectionTag(PrintContext& context, TagKey key, const CString& name, const TagArguments& arguments,
                      int count, SectionTagCodes codes, bool replayEmptyLoop,
                      const std::function<int(int slot)>& replayLoop);

// Hands a tag just read to the conditions and the common tags in the calling order.
// -1: the tag is the interpreter's own to execute, `recording` telling whether a footer or
// a loop body records; otherwise the interpreter returns the value (0 after an error).
int RouteReadTag(PrintContext& context, const CString& name, const TagArguments& arguments, int count,
                 const CString& body, bool& recording);

// Reads the next tag and routes it; a tag left to the interpreter goes to
// `execute(body, recording)`. 0: reading failed or an error was added.
template <typename Execute>
int InterpretReportTag(PrintContext& context, CString& name, TagArguments& arguments, int& count, Execute&& execute)
{
    CString body;
    if (context.ReadTag(name, arguments, count, body) != 1)
        return 0;
    bool recording = false;
    const int routed = RouteReadTag(context, name, arguments, count, body, recording);
    if (routed >= 0)
        return routed;
    return execute(static_cast<const CString&>(body), recording);
}

// An interpreter's tag executed: by `own(tag)` first when `runOwn` (not while a footer or
// a loop body records, which leaves them to the replay), then by `section(tag)` when own
// left it (-1).
template <typename Tag, typename Own, typename Section>
int ExecuteOwnOrSectionTag(const Tag& tag, bool runOwn, Own&& own, Section&& section)
{
    if (runOwn) {
        const int result = own(tag);
        if (result >= 0)
            return result;
    }
    return section(tag);
}
