// What the XML and JSON exports share: the ten-record level stack whose current rows the
// expressions read through COL_EXPORT(, the evaluation of a structure's fields with a
// number of visible levels, the level definitions of the parameter text and the delivery
// of the finished text to a file or a reference.
#pragma once

#include "actions/ActionPage.h"
#include "commands/dataexchange/ExportWriter.h"
#include "expressions/ExpressionEnvironment.h"
#include "foundation/CommandArgs.h"
#include "foundation/SystemHelpers.h"
#include "foundation/Tokenizer.h"

#include <array>
#include <cstdint>
#include <functional>
#include <vector>

namespace dataexchange {

// Levels 0 to 9; a run that would reach level 10 fails.
constexpr int kExportLevelCount = 10;
// Nested runs of one export, counted whether they go a level deeper or share their
// level: structures that name themselves at the same level would otherwise never end.
constexpr int kMaxNestedRuns = 100;

// One result record per level; level L keeps the result of its query in record L. The
// generation of a record changes whenever a query fills it, so that a level can tell
// that a nested level sharing its record replaced its table.
class ExportLevelStack {
public:
    ExportLevelStack() = default;
    ExportLevelStack(const ExportLevelStack&) = delete;
    ExportLevelStack& operator=(const ExportLevelStack&) = delete;
    ~ExportLevelStack();

    ResultTable& Record(int level) { return m_records[static_cast<size_t>(level)]; }
    int Generation(int level) const { return m_generations[static_cast<size_t>(level)]; }
    // Runs the query into the record of the level (its old table freed first); the empty
    // text, or the error text of the query.
    CString RunQuery(ActionPage& page, int level, const CString& profile, const CString& sql,
                     const CString& projectText);
    void Free(int level);
    // The options that let COL_EXPORT( read levels 1 to `visible`.
    ExpressionOptions Visible(int visible) const;

    // Nested runs under way (see kMaxNestedRuns).
    int nestedRuns = 0;

private:
    std::array<ResultTable, kExportLevelCount> m_records{};
    std::array<int, kExportLevelCount> m_generations{};
};

// One export under way: the page, its level definitions and its level stack.
struct ExportRun {
    ActionPage& page;
    const std::vector<CommandArgs>& definitions;
    ExportLevelStack& stack;
};
// The worker of one level: definition `index` run at `level`, its text into `slot` (null
// for the top level, which delivers it); false after a failure was reported.
using ExportLevelWorker = bool (*)(ExportRun& run, int index, int level, CString* slot);
// Runs an export: the definitions of the parameter text, a fresh level stack and the
// worker for the first definition at the top level.
void RunExport(ActionPage& page, const CommandArgs& args, ExportLevelWorker exportLevel);

// The level definitions of a parameter text (split at U+0001; an empty text holds one
// empty definition), each as the command's args with the definition as its parameters.
std::vector<CommandArgs> SplitLevelDefinitions(const CommandArgs& args);
// The entries of a list field of a level definition: split at U+0004, empty entries
// skipped; and one subfield of such an entry (split at U+0005).
std::vector<CString> ListEntries(const CString& field);
CString Subfield(const CString& entry, int index);

// A field read with the given number of visible levels. A value refused while it is
// read (a text past the cap on texts, nesting past the bound) throws ValueRefused: the
// export stops at it and delivers nothing.
CString EvaluateAtLevel(ActionPage& page, const CString& field, ExecutionContext* context,
                        const ExportLevelStack& stack, int visible);
CString EvaluateNumericAtLevel(ActionPage& page, const CString& field, ExecutionContext* context,
                               const ExportLevelStack& stack, int visible);
int EvaluateIntegerAtLevel(ActionPage& page, const CString& field, ExecutionContext* context,
                           const ExportLevelStack& stack, int visible);

// The leading fields of a level definition, read in this order with the level's own
// visible levels: output kind, encoding, target, query, profile number and prefix.
struct ExportLevelHead {
    int outputKind = 0;
    int encoding = 0;
    CString target;
    CString sql;
    CString profile;
    CString prefix;
};
ExportLevelHead ReadExportLevelHead(ActionPage& page, Tokenizer& reader, ExecutionContext* context,
                                    const ExportLevelStack& stack, int visible);

// Runs the level's query into its record and moves to the first row; false with
// "Error executing sql query!" and the query's error reported at `location`.
bool RunExportLevelQuery(ActionPage& page, const CommandArgs& args, ExportLevelStack& stack, int level,
                         const ExportLevelHead& head, const CString& projectText, const char16_t* location);

// The first six subfields of an item entry: kind, name, value kind, the raw value field,
// length and pattern (name, length and pattern read with levels 1 to `visible`).
struct ExportItem {
    int kind = 0;
    CString name;
    int valueKind = 0;
    CString valueText;
    int length = 0;
    CString pattern;
};
ExportItem ReadExportItem(ActionPage& page, const CString& entry, ExecutionContext* context,
                          const ExportLevelStack& stack, int visible);
// The item's value: a number (value kind 2) as the numeric evaluation gives it; anything
// else evaluated, laid out by its value kind and pattern and cut to a length of 0 or more.
CString ExportItemValue(ActionPage& page, const ExportItem& item, ExecutionContext* context,
                        const ExportLevelStack& stack, int visible);

// Runs definition `valueText` (from 1) as a nested level through runLevel(index from 0).
// An index outside the definitions fails at `boundLocation`; a run past kMaxNestedRuns
// nested runs fails with `depthMessage` at `depthLocation`.
bool RunNestedExportLevel(ExportLevelStack& stack, size_t definitionCount, const CommandArgs& args,
                          const CString& valueText, const char16_t* boundLocation, const CString& depthMessage,
                          const char16_t* depthLocation, const std::function<bool(int)>& runLevel);

// A text or a date, time or date-time value (value kinds 3 to 5) laid out by a pattern;
// other kinds and an empty pattern leave it unchanged.
CString FormatByValueKind(const CString& value, int valueKind, const CString& pattern);

// Delivers the finished text of a top level: output kind 1 writes the file whose path
// the target expression gives (replaced, in the encoding); any other kind stores the
// text unchanged into the reference that the target names. The error record is cleared
// on success; true then.
bool DeliverExportText(ActionPage& page, const CommandArgs& args, int outputKind, int encoding,
                       const CString& target, const CString& text, const ExportFileLocations& locations);
// Appends a piece to the text of a level; a text that would grow past the cap on texts
// is refused (ValueRefused), as every text the language builds.
void AppendWithinCap(CString& text, const CString& piece);
// The finished text of a level: into `slot` for a nested level, delivered as the head
// says for the top level (slot null). A text past the cap is refused.
bool HandOnExportText(ActionPage& page, const CommandArgs& args, const ExportLevelHead& head, const CString& text,
                      CString* slot, const ExportFileLocations& locations);

}  // namespace dataexchange
