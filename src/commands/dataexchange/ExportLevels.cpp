// The level stack of the XML and JSON exports and the helpers both read their
// structures with.
#include "commands/dataexchange/ExportLevels.h"

#include "actions/ReferenceAssignment.h"
#include "commands/database/CommandSupport.h"
#include "commands/system/QueryToResultTable.h"
#include "expressions/EvaluateExpression.h"
#include "expressions/NumericEvaluation.h"
#include "expressions/StoredExpression.h"
#include "foundation/Conversions.h"
#include "foundation/DatePatterns.h"
#include "foundation/TextSearch.h"
#include "foundation/Tokenizer.h"
#include "runtime/TextLimits.h"

#include <utility>

using namespace database_commands;

namespace dataexchange {

namespace {

// The value kinds for which FormatByValueKind applies a pattern; they are compared with the third
// subfield of an item entry.
constexpr int kValueDate = 3;
constexpr int kValueTime = 4;
constexpr int kValueDateTime = 5;

}  // namespace

// The stack owns its result tables and cannot be copied, so no two stacks free the same table. All
// ten records are passed on, also those that no query filled or that Free has already released.
ExportLevelStack::~ExportLevelStack()
{
    for (ResultTable& record : m_records)
        FreeResultTableRecord(record);
}

// The generation moves on before the query runs, so a query that fails changes it as well. The
// level indexes the arrays unchecked: callers must keep it from 0 to 9.
CString ExportLevelStack::RunQuery(ActionPage& page, int level, const CString& profile, const CString& sql,
                                   const CString& projectText)
{
    ++m_generations[static_cast<size_t>(level)];
    return QueryToResultTable(page, Record(level), profile, sql, projectText);
}

// Leaves the generation as it is, since that counts queries and not releases. The level is not
// checked here either.
void ExportLevelStack::Free(int level)
{
    FreeResultTableRecord(Record(level));
}

// The options point into this stack's own records, so they must not be used after the stack is
// gone. A count of 3 exposes records 0 to 2; a count of 12 is cut to 10, which keeps readers
// inside the array.
ExpressionOptions ExportLevelStack::Visible(int visible) const
{
    ExpressionOptions options;
    options.resultTables = m_records.data();
    options.resultTableCount = std::min(visible, kExportLevelCount);
    return options;
}

std::vector<CommandArgs> SplitLevelDefinitions(const CommandArgs& args)
{
    // One definition more than there are separators: two U+0001 characters make three definitions,
    // and a text without any makes one.
    const int count = CountChar(args.parameters, u'\x01') + 1;
    std::vector<CommandArgs> definitions(static_cast<size_t>(count));
    Tokenizer parts(args.parameters, u'\x01');
    for (CommandArgs& definition : definitions) {
        definition.actionId = args.actionId;
        definition.parameters = parts.NextToken();
        // Each definition carries the context of the whole command, so nested levels evaluate
        // their fields in the same context as the top one.
        definition.context = args.context;
    }
    return definitions;
}

// Every NextToken call moves the reader on, so these statements must stay in the order of the
// fields. The reader is left just behind the prefix, where the caller can read on.
ExportLevelHead ReadExportLevelHead(ActionPage& page, Tokenizer& reader, ExecutionContext* context,
                                    const ExportLevelStack& stack, int visible)
{
    ExportLevelHead head;
    head.outputKind = EvaluateIntegerAtLevel(page, reader.NextToken(), context, stack, visible);
    head.encoding = EvaluateIntegerAtLevel(page, reader.NextToken(), context, stack, visible);
    // Kept unevaluated, because its meaning depends on the output kind: DeliverExportText takes it
    // as a path expression or as the name of a reference.
    head.target = reader.NextToken();
    head.sql = EvaluateAtLevel(page, reader.NextToken(), context, stack, visible);
    // Going through an integer and back reduces the profile to the plain decimal text of a number.
    head.profile = IntToString(StringToInt(ReferenceName(reader.NextToken(), u"DBPRF")));
    head.prefix = EvaluateAtLevel(page, reader.NextToken(), context, stack, visible);
    return head;
}

bool RunExportLevelQuery(ActionPage& page, const CommandArgs& args, ExportLevelStack& stack, int level,
                         const ExportLevelHead& head, const CString& projectText, const char16_t* location)
{
    const CString error = stack.RunQuery(page, level, head.profile, head.sql, projectText);
    if (!error.IsEmpty()) {
        Fail(args, -1, u"Error executing sql query!\r\n" + error, location);
        return false;
    }
    // Expressions read a record through its current row, so the row is set before the level
    // evaluates its items. True means that the query ran; a result without rows is not told apart
    // here.
    ResultMoveFirst(&stack.Record(level));
    return true;
}

// The kind and the value kind are plain numbers in the entry and are not evaluated as expressions.
ExportItem ReadExportItem(ActionPage& page, const CString& entry, ExecutionContext* context,
                          const ExportLevelStack& stack, int visible)
{
    ExportItem item;
    item.kind = StringToInt(Subfield(entry, 0));
    item.name = EvaluateAtLevel(page, Subfield(entry, 1), context, stack, visible);
    item.valueKind = StringToInt(Subfield(entry, 2));
    // Left raw because the value kind decides how ExportItemValue evaluates it, against the rows
    // that are current at that time.
    item.valueText = Subfield(entry, 3);
    item.length = EvaluateIntegerAtLevel(page, Subfield(entry, 4), context, stack, visible);
    item.pattern = EvaluateAtLevel(page, Subfield(entry, 5), context, stack, visible);
    return item;
}

CString ExportItemValue(ActionPage& page, const ExportItem& item, ExecutionContext* context,
                        const ExportLevelStack& stack, int visible)
{
    // Numbers leave here, so neither the pattern nor the length touches them.
    if (item.valueKind == 2)
        return EvaluateNumericAtLevel(page, item.valueText, context, stack, visible);
    // The layout comes before the cut, so the length counts characters of the laid-out text: a
    // date laid out in 10 characters with length 4 keeps its first 4.
    CString text =
        FormatByValueKind(EvaluateAtLevel(page, item.valueText, context, stack, visible), item.valueKind, item.pattern);
    // Length 0 gives an empty text; a negative length means no cut.
    if (item.length >= 0)
        text = text.Left(item.length);
    return text;
}

bool RunNestedExportLevel(ExportLevelStack& stack, size_t definitionCount, const CommandArgs& args,
                          const CString& valueText, const char16_t* boundLocation, const CString& depthMessage,
                          const char16_t* depthLocation, const std::function<bool(int)>& runLevel)
{
    const int number = StringToInt(valueText);
    // Definitions are numbered from 1 in the entry: with three definitions, 1 to 3 pass and reach
    // runLevel as 0 to 2.
    if (number < 1 || number > static_cast<int>(definitionCount)) {
        Fail(args, -1, u"Error parsing action!\r\nAction index " + valueText + u" out of bounds.", boundLocation);
        return false;
    }
    // differs: export-nested-runs-bounded
    if (++stack.nestedRuns > kMaxNestedRuns) {
        // With 100 nested runs under way, the next one raises the count to 101 and ends here.
        Fail(args, -1, depthMessage, depthLocation);
        return false;
    }
    // The count stays raised during the call, so runs started inside this one add to it. It
    // therefore measures nesting, not the total number of runs: siblings that follow one another
    // reuse the same place.
    const bool ran = runLevel(number - 1);
    --stack.nestedRuns;
    return ran;
}

CString EvaluateAtLevel(ActionPage& page, const CString& field, ExecutionContext* context,
                        const ExportLevelStack& stack, int visible)
{
    return EvaluateExpression(page.Expressions(), field, context, 1, kEvaluateText, stack.Visible(visible));
}

CString EvaluateNumericAtLevel(ActionPage& page, const CString& field, ExecutionContext* context,
                               const ExportLevelStack& stack, int visible)
{
    return EvaluateNumeric(page.Expressions(), field, context, 1, kEvaluateNumeric, stack.Visible(visible));
}

// The field is evaluated as a number first and its text is then converted, so an expression may
// stand where an integer is expected.
int EvaluateIntegerAtLevel(ActionPage& page, const CString& field, ExecutionContext* context,
                           const ExportLevelStack& stack, int visible)
{
    return StringToInt(EvaluateNumericAtLevel(page, field, context, stack, visible));
}

CString FormatByValueKind(const CString& value, int valueKind, const CString& pattern)
{
    if (pattern.IsEmpty())
        return value;
    if (valueKind == kValueDate)
        return FormatDate(value, pattern);
    if (valueKind == kValueTime)
        return FormatTime(value, pattern);
    if (valueKind == kValueDateTime)
        return FormatDateTime(value, pattern);
    return value;
}

bool DeliverExportText(ActionPage& page, const CommandArgs& args, int outputKind, int encoding,
                       const CString& target, const CString& text, const ExportFileLocations& locations)
{
    if (outputKind == 1) {
        const CString path = EvaluateTextField(page, target, args.context);
        // The whole text goes as a single piece into a replaced file. The last argument keeps that
        // text out of the error message, where it could be very long.
        const ExportWriteResult written = WriteExportFile(path, encoding, false, {text}, locations, false);
        if (!written.Succeeded()) {
            Fail(args, written.code, written.message, written.location.GetString());
            return false;
        }
    } else {
        AssignToReference(page, target, text, true, true, args.context);
    }
    // Reached only after the delivery, so a failed write keeps the error that was just reported.
    Succeed(args);
    return true;
}

std::vector<CString> ListEntries(const CString& field)
{
    std::vector<CString> entries;
    // The split list is a temporary that lives as long as the loop, so its entries can be moved
    // out instead of copied. Because empty entries are dropped, a position in the result may
    // differ from the position in the field.
    for (CString& entry : SplitPlain(field, u'\x04'))
        if (!entry.IsEmpty())
            entries.push_back(std::move(entry));
    return entries;
}

CString Subfield(const CString& entry, int index)
{
    return GetDelimitedField(entry, index, u'\x05');
}

void AppendWithinCap(CString& text, const CString& piece)
{
    // The sum is taken in 64 bits so that two long texts cannot overflow an int. The refusal
    // throws, which leaves the text as it was before the call.
    if (!FitsTextCap(int64_t{text.GetLength()} + piece.GetLength()))
        RefuseTextTooLong();
    text += piece;
}

bool HandOnExportText(ActionPage& page, const CommandArgs& args, const ExportLevelHead& head, const CString& text,
                      CString* slot, const ExportFileLocations& locations)
{
    if (!FitsTextCap(text.GetLength()))
        RefuseTextTooLong();
    // A nested level only fills the slot: its output kind, encoding and target go unused, and the
    // error record is not cleared for it.
    if (slot != nullptr) {
        *slot = text;
        return true;
    }
    return DeliverExportText(page, args, head.outputKind, head.encoding, head.target, text, locations);
}

// The run holds references to the two locals above it, so the worker must not keep it after
// returning. The stack's destructor frees the tables even when a refused value throws out of the
// worker.
void RunExport(ActionPage& page, const CommandArgs& args, ExportLevelWorker exportLevel)
{
    const std::vector<CommandArgs> definitions = SplitLevelDefinitions(args);
    ExportLevelStack stack;
    ExportRun run{page, definitions, stack};
    // Starts definition 0 at level 0; the null slot marks the top level, which delivers its own
    // text. The result is dropped because a worker that returns false has already reported its
    // failure.
    exportLevel(run, 0, 0, nullptr);
}

}  // namespace dataexchange
