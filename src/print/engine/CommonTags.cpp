// The common tags of every printer language and the data slots they fill. SQ prepares its
// query (markers and prompts), runs it through the project's data source into the slot
// and moves to the first row; a local query must be one read-only statement. MM, DM, HM,
// DS, TS, NL, CR, SP and PI set the job state.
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

#include <sqlite3.h>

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

int Argument(const TagArguments& arguments, int index)
{
    return StringToInt(arguments[static_cast<size_t>(index)]);
}

// The character of a code: its low 8 bits as a signed byte, widened (128..255 give
// U+FF80..U+FFFF, whose low byte is the code again).
CString CodeCharacter(int code)
{
    const auto byte = static_cast<int8_t>(static_cast<uint8_t>(code & 0xFF));
    return CString(static_cast<char16_t>(static_cast<int16_t>(byte)));
}

// True when the SQL is one statement that only reads and yields columns. A text the
// database cannot prepare is left to the run, which reports the database's reason.
bool IsOneReadingStatement(Database* database, const CString& sql, bool& unparsable)
{
    unparsable = false;
    sqlite3* handle = database ? database->Handle() : nullptr;
    if (!handle)
        return true;
    const std::u16string text(sql.View());
    sqlite3_stmt* statement = nullptr;
    const void* tail = nullptr;
    if (sqlite3_prepare16_v2(handle, text.c_str(), static_cast<int>(text.size() * 2), &statement, &tail) != SQLITE_OK ||
        !statement) {
        sqlite3_finalize(statement);
        unparsable = true;
        return true;
    }
    const bool reading = sqlite3_stmt_readonly(statement) != 0 && sqlite3_column_count(statement) > 0;
    sqlite3_finalize(statement);
    if (!reading)
        return false;
    // Anything after the first statement but blanks and comments is a second one.
    const auto* rest = static_cast<const char16_t*>(tail);
    const std::u16string remainder(rest ? rest : u"");
    sqlite3_stmt* next = nullptr;
    const int result = sqlite3_prepare16_v2(handle, remainder.c_str(), static_cast<int>(remainder.size() * 2), &next, nullptr);
    const bool more = result != SQLITE_OK || next != nullptr;
    sqlite3_finalize(next);
    return !more;
}

int RunQueryTag(PrintContext& context, const TagArguments& arguments, int count, const CString& body)
{
    if (count < 1 || count > 2) {
        AddWrongArgumentCount(context, kErrorQueryCount, u"SQ");
        return 0;
    }
    const int slot = context.GetDataSlot(Argument(arguments, 0) - 1);
    const int profile = count == 2 ? Argument(arguments, 1) : 0;
    CString query = body;
    CString reason;
    if (PrepareQuery(context, query, &reason) == 0) {
        context.AddError(kErrorQueryInvalid, PrintMessage(context, kMessageInvalidQuery) +
                                                 (reason.IsEmpty() ? CString() : u"\r\n" + reason));
        return 0;
    }
    bool refused = false;
    const CString error = RunDataSlotQuery(context, slot, profile, query, refused);
    if (refused) {
        context.AddError(kErrorQueryInvalid, PrintMessage(context, kMessageInvalidQuery) + u"\r\n" + error);
        return 0;
    }
    if (!error.IsEmpty()) {
        context.AddError(kErrorQueryFailed,
                         PrintMessage(context, kMessageQueryFailed) + u"\r\n" + query + u"\r\n" + error);
        return 0;
    }
    ResultMoveFirst(&context.dataSlotResult[static_cast<size_t>(slot)]);
    return 1;
}

void SetMemorySlot(PrintContext& context, const TagArguments& arguments, int count)
{
    const int n = Argument(arguments, 0);
    if (n < 0 || n >= kMemorySlotCount)
        return;
    CString& target = context.memorySlots[static_cast<size_t>(n)];
    target.Empty();
    const int source = Argument(arguments, 1);
    const int column = Argument(arguments, 2);
    if (source != 0) {
        const int slot = context.GetDataSlot(source - 1);
        target = ResultGetCell(&context.dataSlotResult[static_cast<size_t>(slot)], column, -1);
    } else if (column >= 0 && column < kMemorySlotCount) {
        target = context.memorySlots[static_cast<size_t>(column)];
    }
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

CString RunDataSlotQuery(PrintContext& context, int slot, int profile, const CString& query, bool& refused)
{
    refused = false;
    slot = context.GetDataSlot(slot);
    ResultTable& target = context.dataSlotResult[static_cast<size_t>(slot)];
    FreeSlotTable(target);
    if (!context.appState)
        return PrintMessage(context, kMessageTablesUnread);
    DataSource source(context.appState);
    if (!source.Connect(context.projectPrefix, IntToString(profile), CString(), true))
        return PrintMessage(context, kMessageTablesUnread);
    if (source.isLocal) {
        bool unparsable = false;
        if (!IsOneReadingStatement(context.appState->DataDatabase(), query, unparsable)) {
            refused = true;
            return u"Only one statement that reads rows may fill a data slot!";
        }
    }
    if (!source.Execute(query))
        return source.errorText;
    // Without rows the slot keeps no table.
    if (DetachedResult table = source.DetachResult()) {
        target = *table;
        target.textRows = table->textRows || !source.isLocal;
        target.currentRow = -1;
        // The slot owns the cells now.
        table->cells = nullptr;
        table->rowTexts = nullptr;
    }
    source.Close();
    return CString();
}

int ExecuteCommonTag(PrintContext& context, const CString& name, const TagArguments& arguments, int count,
                     const CString& body)
{
    auto wrongCount = [&](int code) {
        AddWrongArgumentCount(context, code, name);
        return 0;
    };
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
        context.lineEnd.Empty();
        for (int i = 0; i < 2; ++i)
            if ((Argument(arguments, i) & 0xFF) != 0)
                context.lineEnd += CodeCharacter(Argument(arguments, i));
        return 1;
    }
    if (Is(name, u"MM")) {
        if (count != 3 && count != 5)
            return wrongCount(kErrorMemorySlotCount);
        SetMemorySlot(context, arguments, count);
        return 1;
    }
    if (Is(name, u"SP")) {
        if (count != 1)
            return wrongCount(kErrorPauseCount);
        // A negative pause does not wait (it would be a wait of about 49 days).
        const int milliseconds = Argument(arguments, 0);
        if (milliseconds > 0)
            platform::Sleep(static_cast<uint32_t>(milliseconds));
        return 1;
    }
    if (Is(name, u"CR")) {
        if (count != 2)
            return wrongCount(kErrorCharacterMapCount);
        if (context.charMapCount >= kCharacterMapCapacity) {
            context.AddError(kErrorCharacterMapFull,
                             u"Too many character replacements (260 at most) for the function:CR");
            return 0;
        }
        context.charMapFrom[static_cast<size_t>(context.charMapCount)] = Argument(arguments, 0);
        context.charMapTo[static_cast<size_t>(context.charMapCount)] = Argument(arguments, 1);
        ++context.charMapCount;
        return 1;
    }
    if (Is(name, u"PI")) {
        if (count != 1)
            return wrongCount(kErrorProjectCount);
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
    text.Replace(CString(u"\r\n"), CString(u"\r"));
    text.Replace(CString(u"\n"), CString(u"\r"));
    return text;
}

CString DateOrTimeText(const PrintContext& context, bool date)
{
    CString today;
    CString now;
    GetCurrentDateTime(&today, &now);
    return date ? FormatDate(today, context.dateFormat) : FormatTime(now, context.timeFormat);
}
