// The common tags of every printer language and the data slots they fill. SQ prepares its
// query (markers and prompts), runs it through the project's data source into the slot
// and moves to the first row; the designer's SQL runs as written, and the values its
// markers insert never change it. MM, DM, HM, DS, TS, NL, CR, SP and PI set the job state.
#include "print/engine/CommonTags.h"

#include "foundation/Conversions.h"
#include "foundation/DatePatterns.h"
#include "foundation/SystemHelpers.h"
#include "foundation/TimeStamps.h"
#include "foundation/Tokenizer.h"
#include "platform/Threads.h"
#include "print/engine/PrintMessages.h"
#include "print/engine/TagNames.h"
#include "print/engine/TagSubstitution.h"
#include "runtime/AppState.h"
#include "runtime/Database.h"
#include "runtime/Query.h"

#include <tuple>

namespace {

// Error codes of the common tags (the wrong-count codes of each tag, then the others).
constexpr int kErrorQueryCount = 43;
constexpr int kErrorQueryInvalid = 44;
constexpr int kErrorQueryFailed = 46;
constexpr int kErrorDateFormatCount = 35;
constexpr int kErrorTimeFormatCount = 36;
constexpr int kErrorSeparatorCount = 37;
constexpr int kErrorMemorySlotCount = 42;
constexpr int kErrorPauseCount = 61;
constexpr int kErrorCharacterMapCount = 34;

// The CR tag checks its bound against this constant and then writes into the array, so the two
// sizes must agree.
static_assert(kCharacterMapCapacity == std::tuple_size_v<decltype(PrintContext::charMapFrom)>);
constexpr int kErrorProjectCount = 936;

// Printing messages used here.
constexpr int kMessageWrongCount = 5;
constexpr int kMessageInvalidQuery = 7;
constexpr int kMessageQueryFailed = 8;
constexpr int kMessageTablesUnread = 18;

bool Is(const CString& name, const char16_t* tag)
{
    return IsTagNamed(name, tag);
}

// The index is not checked here; callers test the argument count first.
int Argument(const TagArguments& arguments, int index)
{
    return StringToInt(arguments[static_cast<size_t>(index)]);
}

// The character of a code: its low 8 bits as a signed byte, widened (128..255 give
// U+FF80..U+FFFF, whose low byte is the code again).
CString CodeCharacter(int code)
{
    // For example, 65 gives U+0041, 200 (0xC8) becomes -56 and gives U+FFC8, and 321 gives U+0041
    // again because only the low 8 bits count.
    const auto byte = static_cast<int8_t>(static_cast<uint8_t>(code & 0xFF));
    return CString(static_cast<char16_t>(static_cast<int16_t>(byte)));
}

// Gives 1 when the query ran and 0 after adding an error to the context. The tag numbers data
// slots from 1, hence the subtraction; without a second argument the profile is 0.
int RunQueryTag(PrintContext& context, const TagArguments& arguments, int count, const CString& body)
{
    if (count < 1 || count > 2) {
        AddWrongArgumentCount(context, kErrorQueryCount, u"SQ");
        return 0;
    }
    const int slot = context.GetDataSlot(Argument(arguments, 0) - 1);
    const int profile = count == 2 ? Argument(arguments, 1) : 0;
    // A copy, because PrepareQuery works on the text in place and body is const. The failure
    // message further down shows this prepared text, not the designer's.
    CString query = body;
    CString reason;
    if (PrepareQuery(context, query, &reason) == 0) {
        context.AddError(kErrorQueryInvalid, PrintMessage(context, kMessageInvalidQuery) +
                                                 (reason.IsEmpty() ? CString() : u"\r\n" + reason));
        return 0;
    }
    const CString error = RunDataSlotQuery(context, slot, profile, query);
    if (!error.IsEmpty()) {
        context.AddError(kErrorQueryFailed,
                         PrintMessage(context, kMessageQueryFailed) + u"\r\n" + query + u"\r\n" + error);
        return 0;
    }
    // RunDataSlotQuery leaves the current row at -1, so without this step the slot would not stand
    // on its first row.
    ResultMoveFirst(&context.dataSlotResult[static_cast<size_t>(slot)]);
    return 1;
}

// Fills one memory slot from a data slot's cell or from another memory slot, then cuts out one
// field if five arguments came. A target number out of range is ignored without an error, and the
// tag still counts as done.
void SetMemorySlot(PrintContext& context, const TagArguments& arguments, int count)
{
    const int n = Argument(arguments, 0);
    if (n < 0 || n >= kMemorySlotCount)
        return;
    CString& target = context.memorySlots[static_cast<size_t>(n)];
    target.Empty();
    const int source = Argument(arguments, 1);
    const int column = Argument(arguments, 2);
    // Source 0 means the memory slots, with the column as the slot number; other values are data
    // slots counted from 1. A memory slot number out of range leaves the target empty.
    if (source != 0) {
        const int slot = context.GetDataSlot(source - 1);
        target = ResultGetCell(&context.dataSlotResult[static_cast<size_t>(slot)], column, -1);
    } else if (column >= 0 && column < kMemorySlotCount) {
        target = context.memorySlots[static_cast<size_t>(column)];
    }
    // The last two arguments are the field number and the delimiter's character code: 59 splits
    // the text at semicolons.
    if (count == 5)
        target = GetDelimitedFieldByText(target, Argument(arguments, 3), CodeCharacter(Argument(arguments, 4)));
}

}  // namespace

void AddWrongArgumentCount(PrintContext& context, int code, const CString& name)
{
    CString upper = name;
    upper.MakeUpper();
    context.AddError(code, PrintMessage(context, kMessageWrongCount) + upper);
}

// Gives an empty text on success, otherwise the message for the caller to report. The former table
// is released before anything can fail, so a failed query does not leave old rows behind in the
// slot.
CString RunDataSlotQuery(PrintContext& context, int slot, int profile, const CString& query)
{
    slot = context.GetDataSlot(slot);
    ResultTable& target = context.dataSlotResult[static_cast<size_t>(slot)];
    FreeSlotTable(target);
    if (!context.appState)
        return PrintMessage(context, kMessageTablesUnread);
    DataSource source(context.appState);
    if (!source.Connect(context.projectPrefix, IntToString(profile), CString(), true))
        return PrintMessage(context, kMessageTablesUnread);
    if (!source.Execute(query))
        return source.errorText;
    // Without rows the slot keeps no table.
    if (DetachedResult table = source.DetachResult()) {
        // This copies the pointers, not the cells, so both tables share the same arrays until the
        // detached one gives them up below. Leaving them set there would let its release free what
        // the slot still uses.
        target = *table;
        // Rows from a source that is not local are marked as text rows whatever the table itself
        // says.
        target.textRows = table->textRows || !source.isLocal;
        target.currentRow = -1;
        // The slot owns the cells now.
        table->cells = nullptr;
        table->rowTexts = nullptr;
    }
    source.Close();
    return CString();
}

// Gives 1 when the tag was carried out and 0 when an error was added. A name that matches none of
// the tags also gives 1, so the result does not tell whether the tag was known.
int ExecuteCommonTag(PrintContext& context, const CString& name, const TagArguments& arguments, int count,
                     const CString& body)
{
    auto wrongCount = [&](int code) {
        AddWrongArgumentCount(context, code, name);
        return 0;
    };
    // Shared by the tags that only store one text: the argument is kept as written, without a
    // check of its content.
    auto setText = [&](CString& target, int code) {
        if (count != 1)
            return wrongCount(code);
        target = arguments[0];
        return 1;
    };
    if (Is(name, u"SQ"))
        return RunQueryTag(context, arguments, count, body);
    if (Is(name, u"DM"))
        return setText(context.dateFormat, kErrorDateFormatCount);
    if (Is(name, u"HM"))
        return setText(context.timeFormat, kErrorTimeFormatCount);
    if (Is(name, u"DS"))
        return setText(context.decimalSeparator, kErrorSeparatorCount);
    if (Is(name, u"TS"))
        return setText(context.thousandsSeparator, kErrorSeparatorCount);
    if (Is(name, u"NL")) {
        if (count != 2)
            return wrongCount(kErrorSeparatorCount);
        // The line end is rebuilt from up to two codes, and a code whose low byte is 0 adds
        // nothing: 13 and 10 give CR LF, 10 and 0 give LF alone, 0 and 0 give an empty line end.
        context.lineEnd.Empty();
        for (int i = 0; i < 2; ++i)
            if ((Argument(arguments, i) & 0xFF) != 0)
                context.lineEnd += CodeCharacter(Argument(arguments, i));
        return 1;
    }
    if (Is(name, u"MM")) {
        // Four arguments are refused because the field number and its delimiter only make sense
        // together.
        if (count != 3 && count != 5)
            return wrongCount(kErrorMemorySlotCount);
        SetMemorySlot(context, arguments, count);
        return 1;
    }
    if (Is(name, u"SP")) {
        if (count != 1)
            return wrongCount(kErrorPauseCount);
        // A negative pause does not wait (it would be a wait of about 49 days); a set
        // whose page ends leaves the pause early.
        const int milliseconds = Argument(arguments, 0);
        if (milliseconds > 0)
            platform::SleepUnlessThreadStopped(static_cast<uint32_t>(milliseconds));
        return 1;
    }
    if (Is(name, u"CR")) {
        if (count != 2)
            return wrongCount(kErrorCharacterMapCount);
        if (context.charMapCount >= kCharacterMapCapacity) {
            // differs: print-character-map-bounded
            context.AddError(kErrorCharacterMapFull,
                             u"Too many character replacements (260 at most) for the function:CR");
            return 0;
        }
        // charMapCount is the next free index, so the pair is stored before the count grows. The
        // codes are kept whole here; ApplyCharacterMap cuts them to 16 bits.
        context.charMapFrom[static_cast<size_t>(context.charMapCount)] = Argument(arguments, 0);
        context.charMapTo[static_cast<size_t>(context.charMapCount)] = Argument(arguments, 1);
        ++context.charMapCount;
        return 1;
    }
    if (Is(name, u"PI")) {
        if (count != 1)
            return wrongCount(kErrorProjectCount);
        // The prefix is what later SQ tags pass to the data source. The main project's name
        // becomes an empty prefix, while another name gets a dot: "Stock" becomes "Stock.". The
        // comparison has to come before the dot is added.
        context.projectPrefix = arguments[0];
        if (!context.projectPrefix.IsEmpty()) {
            if (context.appState && context.projectPrefix == context.appState->mainProjectName)
                context.projectPrefix.Empty();
            else
                context.projectPrefix += u".";
        }
        return 1;
    }
    return 1;
}

CString ApplyCharacterMap(const PrintContext& context, CString text)
{
    if (context.charMapCount <= 0)
        return text;
    std::u16string units(text.View());
    // The pairs run in the order the CR tags added them, each over the text the earlier ones left.
    // With 65 to 66 followed by 66 to 67, an "A" ends as "C"; in the opposite order it ends as
    // "B".
    for (int pair = 0; pair < context.charMapCount && pair < kCharacterMapCapacity; ++pair) {
        const auto from = static_cast<char16_t>(context.charMapFrom[static_cast<size_t>(pair)] & 0xFFFF);
        const auto to = static_cast<char16_t>(context.charMapTo[static_cast<size_t>(pair)] & 0xFFFF);
        for (char16_t& unit : units)
            if (unit == from)
                unit = to;
    }
    return CString(std::move(units));
}

CString NormalizeLineBreaks(CString text)
{
    // The pair must go first: replacing single line feeds before it would turn one CR LF into two
    // breaks. "a\r\nb\nc" becomes "a\rb\rc".
    text.Replace(CString(u"\r\n"), CString(u"\r"));
    text.Replace(CString(u"\n"), CString(u"\r"));
    return text;
}

// Formats the current date or time with the pattern that the DM or HM tag last stored in the
// context.
CString DateOrTimeText(const PrintContext& context, bool date)
{
    CString today;
    CString now;
    GetCurrentDateTime(&today, &now);
    return date ? FormatDate(today, context.dateFormat) : FormatTime(now, context.timeFormat);
}
