// What the XML and JSON imports share beyond the row writer: the top-level source read
// with its failures, the level's data source and savepoint, the item columns and default
// items of a level definition, and the walks along a parent path and a default item's
// path through the parsed document (elements or members, found by the caller's search).
#pragma once

#include "commands/dataexchange/ImportRowWriter.h"

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace dataexchange {

// Levels 0 to 9 of a structured import.
constexpr int kImportLevels = 10;

// The locations of the four ways a source file read fails.
struct SourceFileLocations {
    const char16_t* notOpened;
    const char16_t* shortUtf16;
    const char16_t* shortUtf8;
    const char16_t* shortBytes;
};
// The whole source file into `text`; false with the failure reported (-503 not opened,
// -507 read short).
bool ReadImportSource(const CString& path, const CommandArgs& args, const SourceFileLocations& locations,
                      CString& text);

// The text of the top level: the source file for source kind 1 (see ReadImportSource),
// otherwise the source expression evaluated.
bool TopLevelText(ActionPage& page, const CommandArgs& args, int sourceKind, const CString& source,
                  const SourceFileLocations& locations, CString& text);
// The same text as UTF-8 (StringToUtf8), a file read straight into it (ReadSourceFileUtf8).
bool TopLevelUtf8(ActionPage& page, const CommandArgs& args, int sourceKind, const CString& source,
                  const SourceFileLocations& locations, std::string& utf8);

// Connects the level's data source on the page's host; false with the failure reported
// (-101 without a host, otherwise the source's own error).
bool ConnectImportSource(ActionPage& page, const CommandArgs& args, DataSourceHost* host, DataSource& dataSource,
                         const CString& table, const char16_t* location);
// Opens the run's savepoint; false with -105 reported and the source closed.
bool BeginLevelSavepoint(DataSource& dataSource, ImportSavepoint& savepoint, const CommandArgs& args,
                         const char16_t* location);

// One column item of a level: kind, the name to look for and its index (occurrence) among
// equal names, value kind, numeric column, the raw target (COL(name) or a definition
// number), length and pattern.
struct ItemColumn {
    int itemKind = 0;
    CString name;
    int index = 0;
    int valueKind = 0;
    bool numeric = false;
    CString target;
    int length = 0;
    CString pattern;
};
std::vector<ItemColumn> ParseItemColumns(ActionPage& page, const CString& list, const CommandArgs& args);

// One default item of a level: kind 1 an expression, kind 2 a path from the current item
// of a level above; the index (occurrence) of the path's first part, the value's form and
// its column.
struct DefaultItem {
    int kind = 0;
    int level = 0;
    CString expression;
    int index = 0;
    int valueKind = 0;
    bool numeric = false;
    CString column;
    int length = 0;
    CString pattern;
};
std::vector<DefaultItem> ParseDefaultItems(ActionPage& page, const CString& list, const CommandArgs& args);

// Writes the row into the level's table or, for a level without a table, adds its values
// to the parent level's row. A failed insert is collected in `pending` (its block and a
// blank line); with `stopAtFailure` it ends the level instead: false then, the writer
// holding the failure.
bool DeliverImportRow(ImportRowWriter& writer, const CString& table, const ImportRow& row, ImportRow* parentRow,
                      bool stopAtFailure, PendingFailures& pending);
// The level's result once its source is released: the collected insert failures (-103
// at `location`), otherwise success.
bool FinishImportLevel(const CommandArgs& args, const PendingFailures& pending, const char16_t* location);

// A 1-based index of the structure as the 0-based index of the search.
inline int LoweredIndex(int index) { return index > 0 ? index - 1 : index; }

// Follows the parent path (entries of evaluated names, empty names skipped) from `node`
// with find(node, name). False when a name is not found; `missing` holds it then. A node
// is a pointer or a reference that tests false when it refers to nothing.
template <class Node, class Find>
bool FollowParentPath(ActionPage& page, const CommandArgs& args, const CString& parentPath, Node& node, Find find,
                      CString& missing)
{
    for (const CString& part : SplitPlain(parentPath, kEntrySeparator)) {
        if (parentPath.IsEmpty())
            break;
        const CString name = EvaluateText(page, part, args);
        if (name.IsEmpty())
            continue;
        node = find(node, name);
        if (!node) {
            missing = name;
            return false;
        }
    }
    return true;
}

// Adds the default items of a row through add(column, raw, valueKind, length, pattern,
// numeric). Kind 2 reads the path from the current item of its level with
// find(node, index, name) and text(node). False when a kind-2 item names a level outside
// 0 to `level`; `badLevel` holds it then.
template <class Node, class Find, class Text, class Add>
bool AddDefaultItems(ActionPage& page, const CommandArgs& args, const std::vector<DefaultItem>& defaults,
                     const std::array<Node, kImportLevels>& current, int level, Find find, Text text, Add add,
                     int& badLevel)
{
    for (const DefaultItem& item : defaults) {
        CString raw;
        if (item.kind == 1) {
            raw = item.valueKind == 2 ? EvaluateNumber(page, item.expression, args)
                                      : EvaluateText(page, item.expression, args);
        } else if (item.kind == 2) {
            if (item.level < 0 || item.level > level) {
                badLevel = item.level;
                return false;
            }
            Node at = current[static_cast<size_t>(item.level)];
            bool missing = false;
            int partIndex = 0;
            for (const CString& part : SplitPlain(item.expression, kPathSeparator)) {
                const int index = partIndex++ == 0 ? item.index : 0;
                for (const CString& step : PathSteps(part)) {
                    const CString name = EvaluateText(page, step, args);
                    if (name.IsEmpty())
                        break;
                    at = find(at, index, name);
                    if (!at) {
                        missing = true;
                        break;
                    }
                }
                if (missing || item.expression.IsEmpty())
                    break;
            }
            raw = missing ? CString() : text(at);
        } else {
            continue;  // other kinds work out no value: they add nothing
        }
        if (!item.column.IsEmpty())
            add(item.column, raw, item.valueKind, item.length, item.pattern, item.numeric);
    }
    return true;
}

}  // namespace dataexchange
