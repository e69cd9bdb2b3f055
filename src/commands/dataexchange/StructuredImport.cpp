// The XML and JSON imports' shared steps: the source file read, the data source and
// savepoint of a level, and the parsing of its item columns and default items.
#include "commands/dataexchange/StructuredImport.h"

#include "foundation/Conversions.h"
#include "runtime/TextLimits.h"

namespace dataexchange {

namespace {

// Reports why a source file was not read; false for every result but Read.
bool SourceRead(SourceFile::Result result, const CommandArgs& args, const SourceFileLocations& locations)
{
    switch (result) {
    case SourceFile::Read: return true;
    case SourceFile::NotOpened:
        Fail(args, -503, u"Error opening source file or file not found!\r\n", locations.notOpened);
        return false;
    // The three short reads share code and text; only the location tells which one happened.
    case SourceFile::ShortUtf16: Fail(args, -507, u"Error reading source file!\r\n", locations.shortUtf16); return false;
    case SourceFile::ShortUtf8: Fail(args, -507, u"Error reading source file!\r\n", locations.shortUtf8); return false;
    case SourceFile::ShortBytes: Fail(args, -507, u"Error reading source file!\r\n", locations.shortBytes); return false;
    // The real length is not known here, so the smallest length past the cap is passed. Widening
    // to 64 bits comes before the addition, which keeps the sum from overflowing.
    case SourceFile::TooLong: RefuseTextPastCap(args, uint64_t{kMaxTextLength} + 1); return false;
    }
    // Reached only by a result without a case above, which would then count as read; a new kind of
    // failure needs its own case.
    return true;
}

}  // namespace

// On failure the caller's text stays as it was, since it is assigned only after the result has
// been checked.
bool ReadImportSource(const CString& path, const CommandArgs& args, const SourceFileLocations& locations,
                      CString& text)
{
    SourceFile file = ReadSourceFile(path);
    if (!SourceRead(file.result, args, locations))
        return false;
    text = std::move(file.text);
    return true;
}

bool TopLevelText(ActionPage& page, const CommandArgs& args, int sourceKind, const CString& source,
                  const SourceFileLocations& locations, CString& text)
{
    // For a file the source is used as the path just as it stands; only the other kinds evaluate
    // it as an expression here.
    if (sourceKind == 1)
        return ReadImportSource(source, args, locations, text);
    text = EvaluateText(page, source, args);
    return true;
}

bool TopLevelUtf8(ActionPage& page, const CommandArgs& args, int sourceKind, const CString& source,
                  const SourceFileLocations& locations, std::string& utf8)
{
    if (sourceKind != 1) {
        utf8 = StringToUtf8(EvaluateText(page, source, args));
        return true;
    }
    // Reading the bytes directly avoids building the whole file as a CString and converting it
    // back. Its result is of the same type as that of ReadSourceFile, so SourceRead reports both.
    SourceBytes file = ReadSourceFileUtf8(source);
    if (!SourceRead(file.result, args, locations))
        return false;
    utf8 = std::move(file.utf8);
    return true;
}

bool ConnectImportSource(ActionPage& page, const CommandArgs& args, DataSourceHost* host, DataSource& dataSource,
                         const CString& table, const char16_t* location)
{
    // Without a host the test stops before Connect, and the failure below then takes its fixed
    // code and text, not those of the data source.
    if (host != nullptr && dataSource.Connect(RunningPrefix(page, args), CString(), table, true))
        return true;
    Fail(args, host == nullptr ? -101 : dataSource.errorCode,
         host == nullptr ? CString(u"Not connected to local database!") : dataSource.errorText, location);
    return false;
}

bool BeginLevelSavepoint(DataSource& dataSource, ImportSavepoint& savepoint, const CommandArgs& args,
                         const char16_t* location)
{
    if (savepoint.Begin())
        return true;
    // Reported before the source is closed, so that errorText is read while it still holds the
    // reason.
    Fail(args, -105, u"Error beggining transaction!\r\n" + dataSource.errorText, location);
    dataSource.Close();
    return false;
}

// False comes back only for a failed write with stopAtFailure set. That failure is not added to
// pending, so the caller has to take it from the writer.
bool DeliverImportRow(ImportRowWriter& writer, const CString& table, const ImportRow& row, ImportRow* parentRow,
                      bool stopAtFailure, PendingFailures& pending)
{
    if (!table.IsEmpty()) {
        if (!writer.Write(row)) {
            if (stopAtFailure)
                return false;
            pending.Add(writer);
        }
    } else if (parentRow != nullptr) {
        // The values go behind those the parent row already holds, so a parent row must be
        // delivered after its nested levels for them to be written with it. With neither a table
        // nor a parent row the values are dropped and the result is still true.
        parentRow->insert(parentRow->end(), row.begin(), row.end());
    }
    return true;
}

bool FinishImportLevel(const CommandArgs& args, const PendingFailures& pending, const char16_t* location)
{
    // One collected failure is enough to fail the level, even if other rows were written; nothing
    // is rolled back here.
    if (!pending.IsEmpty()) {
        pending.Report(args, location);
        return false;
    }
    Succeed(args);
    return true;
}

// Names, indexes, lengths and patterns are expressions evaluated once here, not per row, while the
// kinds and the column type are plain numbers. The order of the subfields is fixed by the
// positions read below.
std::vector<ItemColumn> ParseItemColumns(ActionPage& page, const CString& list, const CommandArgs& args)
{
    std::vector<ItemColumn> columns;
    for (const CString& entry : SplitPlain(list, kEntrySeparator)) {
        // Skipping empty entries makes an empty list give no columns, not one blank column.
        if (entry.IsEmpty())
            continue;
        const std::vector<CString> sub = SplitPlain(entry, kSubfieldSeparator);
        ItemColumn column;
        column.itemKind = StringToInt(FieldAt(sub, 0));
        column.name = EvaluateText(page, FieldAt(sub, 1), args);
        // Index 3 becomes 2 and index 1 becomes 0; zero and negative values pass unchanged, so 0
        // and 1 both mean the first occurrence.
        column.index = LoweredIndex(EvaluateInt(page, FieldAt(sub, 2), args));
        column.valueKind = StringToInt(FieldAt(sub, 3));
        column.numeric = IsNumericColumnType(StringToInt(FieldAt(sub, 4)));
        column.target = FieldAt(sub, 5);
        column.length = EvaluateInt(page, FieldAt(sub, 6), args);
        column.pattern = EvaluateText(page, FieldAt(sub, 7), args);
        columns.push_back(column);
    }
    return columns;
}

std::vector<DefaultItem> ParseDefaultItems(ActionPage& page, const CString& list, const CommandArgs& args)
{
    std::vector<DefaultItem> defaults;
    for (const CString& entry : SplitPlain(list, kEntrySeparator)) {
        if (entry.IsEmpty())
            continue;
        const std::vector<CString> sub = SplitPlain(entry, kSubfieldSeparator);
        DefaultItem item;
        item.kind = StringToInt(FieldAt(sub, 0));
        // Levels are written from 1 and kept from 0, so level 1 becomes 0. Unlike an index, a
        // written 0 becomes -1, which AddDefaultItems refuses for an item of kind 2.
        item.level = StringToInt(FieldAt(sub, 1)) - 1;
        // Kept unevaluated, because AddDefaultItems works it out for each row: as an expression
        // for kind 1, as a path for kind 2.
        item.expression = FieldAt(sub, 2);
        item.index = LoweredIndex(EvaluateInt(page, FieldAt(sub, 3), args));
        item.valueKind = StringToInt(FieldAt(sub, 4));
        item.numeric = IsNumericColumnType(StringToInt(FieldAt(sub, 5)));
        // With an empty column name AddDefaultItems still works out the value but adds nothing to
        // the row.
        item.column = HandleName(FieldAt(sub, 6), u"COL");
        item.length = EvaluateInt(page, FieldAt(sub, 7), args);
        item.pattern = EvaluateText(page, FieldAt(sub, 8), args);
        defaults.push_back(item);
    }
    return defaults;
}

}  // namespace dataexchange
