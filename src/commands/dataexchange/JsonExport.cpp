// The JSON export: one worker per level, run for the top definition and again for every
// nested item. Values are typed as numbers, booleans, null or escaped strings; nested
// JSON is inserted as text, without a document tree.
#include "commands/dataexchange/JsonExport.h"

#include "commands/database/CommandSupport.h"
#include "pages/CMyFormDlg.h"
#include "commands/dataexchange/ExportLevels.h"
#include "foundation/Conversions.h"
#include "foundation/TextEscapes.h"
#include "foundation/Tokenizer.h"

#include <utility>
#include <vector>

using namespace database_commands;

namespace dataexchange {

namespace {

// Builds one export level's JSON as text and hands it on. ExportJsonLevel reads a definition's
// fields in order, runs its query if it has one, walks the rows and joins the item values. Nested
// items call it again and put the result into the current value. Levels share the run's stack of
// records, so a nested level either takes the next record or works on its parent's, and generation
// numbers tell whether a record was replaced meanwhile.
constexpr ExportFileLocations kJsonLocations{u"1.2150", u"1.2151", u"1.2152", u"1.2154", u"1.2155"};

constexpr int kItemValue = 1;
constexpr int kItemNested = 3;
constexpr int kItemSharedNested = 4;
constexpr int kJsonNumber = 2;
constexpr int kJsonBoolean = 5;
constexpr int kJsonNull = 6;
constexpr int kRowsAsObjects = 1;
constexpr int kRowsAsValues = 2;

CString Quoted(const CString& text)
{
    return u"\"" + JsonEscapeText(text) + u"\"";
}

bool SameIgnoringCase(const CString& text, const char16_t* word)
{
    return text.CompareNoCase(CString(word)) == 0;
}

// Numbers go out unquoted as they stand. A boolean is matched by word first, then by its integer
// value: "yes" gives true, "0" gives false and "2" gives true through the last test.
CString Typed(const CString& text, int jsonType)
{
    switch (jsonType) {
    case kJsonNumber:
        return text;
    case kJsonBoolean:
        if (SameIgnoringCase(text, u"TRUE") || SameIgnoringCase(text, u"YES") || text == u"1")
            return u"true";
        if (SameIgnoringCase(text, u"FALSE") || SameIgnoringCase(text, u"NO") || text == u"0")
            return u"false";
        return StringToInt(text) != 0 ? u"true" : u"false";
    case kJsonNull:
        return u"null";
    default:
        return Quoted(text);
    }
}

bool ExportJsonLevel(ExportRun& run, int index, int level, CString* slot)
{
    const CommandArgs& args = run.definitions[static_cast<size_t>(index)];
    ActionPage& page = run.page;
    ExecutionContext* context = args.context;
    ExportLevelStack& stack = run.stack;
    const int visible = level;

    Tokenizer reader(args.parameters, u'\x02');
    // The reader hands out fields strictly in sequence, so these reads must keep their order. They
    // are evaluated at `level`, before this level's query has run; items use `level + 1`, which
    // takes in the current row.
    const ExportLevelHead head = ReadExportLevelHead(page, reader, context, stack, visible);
    const CString memberName = EvaluateAtLevel(page, reader.NextToken(), context, stack, visible);
    const int rowForm = EvaluateIntegerAtLevel(page, reader.NextToken(), context, stack, visible);
    const CString suffix = EvaluateAtLevel(page, reader.NextToken(), context, stack, visible);
    const CString itemList = reader.NextToken();
    const CString projectText = ProjectPrefixOf(page, args, reader.NextToken());

    // Must come before anything touches the stack at `level`: the highest usable level is
    // kExportLevelCount - 1.
    if (level >= kExportLevelCount) {
        Fail(args, -1, u"Too many sublevels in export structure!", u"1.2146");
        return false;
    }
    const bool hasQuery = !head.sql.IsEmpty();
    if (hasQuery && !RunExportLevelQuery(page, args, stack, level, head, projectText, u"1.2147"))
        return false;
    // Taken after the query, so it stands for this level's own table; a later difference means a
    // shared nested level put another in its place.
    const int generation = stack.Generation(level);
    // Frees this level's table on the way out, unless a level sharing the record
    // replaced it (that level freed its own).
    auto release = [&] {
        if (hasQuery && stack.Generation(level) == generation)
            stack.Free(level);
    };

    CString levelText;
    // Without a query the items are still worked out once, as a single row.
    bool rows = !hasQuery || !stack.Record(level).atEnd;
    while (rows) {
        CString rowText;
        // Each value waits here until the next item or the end of the row, where it is joined with
        // a comma if text precedes it.
        CString pending;
        bool hasPending = false;
        bool replaced = false;
        for (const CString& entry : ListEntries(itemList)) {
            const ExportItem item = ReadExportItem(page, entry, context, stack, level + 1);
            const int kind = item.kind;
            const CString& valueText = item.valueText;
            const int jsonType = StringToInt(Subfield(entry, 6));

            if (hasPending) {
                if (!rowText.IsEmpty())
                    rowText += u",";
                rowText += pending;
                hasPending = false;
            }
            CString value;
            if (kind == kItemValue) {
                // An item without value text is null whatever its JSON type.
                if (valueText.IsEmpty()) {
                    value = u"null";
                } else {
                    value = Typed(ExportItemValue(page, item, context, stack, level + 1), jsonType);
                }
            } else if (kind == kItemNested || kind == kItemSharedNested) {
                const bool shared = kind == kItemSharedNested;
                // At level 1 a shared item runs at level 1 again, on this level's record; an
                // ordinary nested item runs at level 2.
                const int nestedLevel = shared ? level : level + 1;
                if (!RunNestedExportLevel(stack, run.definitions.size(), args, valueText,
                                          shared ? u"1.2149" : u"1.2148", u"Too many sublevels in export structure!",
                                          u"1.2146", [&](int number) {
                                              return ExportJsonLevel(run, number, nestedLevel, &value);
                                          })) {
                    // `release` is a plain lambda, not a destructor, so each exit after the query
                    // has to call it.
                    release();
                    return false;
                }
                if (shared && stack.Generation(level) != generation)
                    replaced = true;
            } else {
                value = valueText;
            }
            // An item A with value 5 becomes "A":5, or just 5 when rows are written as values.
            pending = rowForm == kRowsAsValues ? value : Quoted(item.name) + u":" + value;
            hasPending = true;
        }
        if (hasPending) {
            if (!rowText.IsEmpty())
                rowText += u",";
            rowText += pending;
        }
        if (rowForm == kRowsAsObjects) {
            AppendWithinCap(levelText, (levelText.IsEmpty() ? CString(u"{") : CString(u",{")) + rowText + u"}");
        } else if (rowForm == kRowsAsValues) {
            // Rows are flattened into one array: rows 1,2 and 3,4 end as [1,2,3,4].
            AppendWithinCap(levelText, levelText.IsEmpty() ? rowText : u"," + rowText);
        } else {
            // Any other row form takes the first row only; its braces are added below.
            levelText = rowText;
            break;
        }
        // `replaced` is tested before the move, since the record then no longer holds this level's
        // rows. The row in hand is still finished.
        rows = hasQuery && !replaced && ResultMoveNext(&stack.Record(level)) != 0;
    }

    CString json;
    // With no rows, the array forms give [] and the single object gives null.
    if (rowForm == kRowsAsObjects || rowForm == kRowsAsValues)
        json = levelText.IsEmpty() ? CString(u"[]") : u"[" + levelText + u"]";
    else
        json = levelText.IsEmpty() ? CString(u"null") : u"{" + levelText + u"}";
    if (!memberName.IsEmpty())
        json = Quoted(memberName) + u":" + json;
    release();
    return HandOnExportText(page, args, head, head.prefix + json + suffix, slot, kJsonLocations);
}

}  // namespace

int32_t ExportQueryToJson(ActionPage& page, CommandArgs args)
{
    // The outcome is not passed back: the return value is 0 after a failed export too.
    RunExport(page, args, ExportJsonLevel);
    return 0;
}

}  // namespace dataexchange

int32_t CmdExportQueryToJson(CMyFormDlg* page, CommandArgs args)
{
    return page != nullptr ? dataexchange::ExportQueryToJson(*page, std::move(args)) : 0;
}
