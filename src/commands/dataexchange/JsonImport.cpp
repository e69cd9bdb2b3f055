// The JSON import's levels: reading a level's eleven fields, its document (the file or
// text at the top, the handed-down value below), the parent path and the items, the
// column definitions and default items per item, nested levels, and the end of a level
// with its savepoint and collected insert failures.
#include "commands/dataexchange/JsonImport.h"

#include "commands/dataexchange/ExportLevels.h"
#include "commands/dataexchange/ImportRowWriter.h"
#include "commands/dataexchange/StructuredImport.h"
#include "commands/database/CommandSupport.h"
#include "foundation/Conversions.h"
#include "foundation/TextEscapes.h"
#include "pages/CMyFormDlg.h"
#include "runtime/TextLimits.h"

#include <jansson.h>

#include <array>
#include <memory>

using namespace dataexchange;

namespace {

constexpr const char16_t* kSavepoint = u"Q_INTERNAL_JSONImportToTable";

struct JsonRelease {
    void operator()(json_t* value) const { json_decref(value); }
};
using JsonDocument = std::unique_ptr<json_t, JsonRelease>;

struct Run {
    ActionPage& page;
    std::vector<CommandArgs> definitions;
    std::array<json_t*, kImportLevels> current{};
};

bool ImportJsonLevel(Run& run, size_t definition, int level, bool inheritedQuote, ImportRow* parentRow)
{
    ActionPage& page = run.page;
    const CommandArgs& args = run.definitions[definition];
    const std::vector<CString> fields = SplitPlain(args.parameters, kFieldSeparator);
    const int sourceKind = EvaluateInt(page, FieldAt(fields, 0), args);
    const CString source = EvaluateText(page, FieldAt(fields, 1), args);
    const CString table = HandleName(FieldAt(fields, 2), u"TBL");
    const CString parentPath = FieldAt(fields, 3);
    const CString itemName = EvaluateText(page, FieldAt(fields, 4), args);
    const CString decimalSeparator = DecodeControlCodes(EvaluateText(page, FieldAt(fields, 5), args));
    const bool stopAtFailure = EvaluateInt(page, FieldAt(fields, 6), args) == 1;
    const bool trim = EvaluateInt(page, FieldAt(fields, 7), args) == 1;
    const bool insertOrReplace = EvaluateInt(page, FieldAt(fields, 8), args) == 1;
    const CString columnList = FieldAt(fields, 9);
    const CString defaultList = FieldAt(fields, 10);

    if (level >= kImportLevels) {
        Fail(args, -1, u"Too many sublevels in import structure!\r\n", u"1.2130");
        return false;
    }
    CString text;
    if (level == 0) {
        if (!TopLevelText(page, args, sourceKind, source, {u"1.2131", u"1.2132", u"1.2133", u"1.2134"}, text))
            return false;
    } else {
        text = JsonValueToText(run.current[static_cast<size_t>(level)], nullptr);
        if (text.IsEmpty())
            text = u"null";
    }

    DataSourceHost* host = database_commands::Host(page);
    DataSource dataSource(host);
    if (!ConnectImportSource(page, args, host, dataSource, table, u"1.2135"))
        return false;
    const bool holdsSavepoint = level == 0 && dataSource.isLocal;
    ImportSavepoint savepoint(dataSource, kSavepoint);
    if (holdsSavepoint && !BeginLevelSavepoint(dataSource, savepoint, args, u"1.2136"))
        return false;
    ImportRowWriter writer;
    writer.Begin(dataSource, table, insertOrReplace);
    const bool quote = table.IsEmpty() ? inheritedQuote : writer.QuotesNames();

    PendingFailures pending;
    JsonDocument document;
    // Every way out after the savepoint: the document released, the savepoint released
    // (rows so far stay), the data source closed; with a code, the failure reported. A
    // release that fails is reported only at the level's regular end (code 0): after a
    // failure, this level's or a nested one's, the record keeps that failure.
    const auto release = [&](bool afterFailure) {
        document.reset();
        const bool released = savepoint.Release() || afterFailure;
        if (!released)
            Fail(args, -106, u"Error commiting transaction!\r\n" + dataSource.errorText, u"1.2144");
        dataSource.Close();
        return released;
    };
    const auto end = [&](int32_t code, const CString& message, const char16_t* location) {
        if (code == 0)
            return release(false);
        Fail(args, code, message, location);
        release(true);
        return false;
    };
    const auto endQuietly = [&]() {
        release(true);
        return false;
    };

    json_error_t error{};
    JsonLoad loaded = JsonLoad::Loaded;
    document.reset(LoadJson(StringToUtf8(text), level == 0 ? 0 : JSON_DECODE_ANY, &error, &loaded));
    // A text of more values than the settings allow is not parsed: memory's failure, and
    // nothing imported from it.
    if (loaded == JsonLoad::PastValueBound)
        return end(kOutOfMemoryError, kOutOfMemoryMessage, kOutOfMemoryLocation);
    if (!document)
        return end(-2001, u"Error loading JSON structure!\r\n" + FormatJsonError(error), u"1.2137");
    json_t* value = document.get();
    CString missing;
    if (!FollowParentPath(
            page, args, parentPath, value,
            [](json_t* at, const CString& name) { return FindJsonMember(at, name, false); }, missing))
        return end(-2002, u"Parent item \"" + missing + u"\"not found!", u"1.2139");

    const std::vector<ItemColumn> columns = ParseItemColumns(page, columnList, args);
    const std::vector<DefaultItem> defaults = ParseDefaultItems(page, defaultList, args);

    if (!itemName.IsEmpty() && value != nullptr)
        value = FindJsonMember(value, itemName, false);
    std::vector<json_t*> items;
    if (value != nullptr && json_is_array(value)) {
        for (size_t i = 0; i < json_array_size(value); ++i)
            items.push_back(json_array_get(value, i));
    } else if (value != nullptr) {
        items.push_back(value);
    }

    ImportRow row;
    const auto add = [&](const CString& column, const CString& raw, int valueKind, int length, const CString& pattern,
                         bool numeric) {
        row.push_back({column, ConvertStructuredValue(raw, valueKind, length, pattern, trim, decimalSeparator), numeric});
    };
    for (json_t* item : items) {
        run.current[static_cast<size_t>(level)] = item;
        row.clear();
        for (const ItemColumn& column : columns) {
            switch (column.itemKind) {
            case 1: {
                const CString name = HandleName(column.target, u"COL");
                const json_t* member = FindJsonMemberAt(item, column.index, column.name, false);
                if (member != nullptr && !name.IsEmpty())
                    add(name, JsonValueToText(member, nullptr), column.valueKind, column.length, column.pattern,
                        column.numeric);
                break;
            }
            case 5: {
                const CString name = HandleName(column.target, u"COL");
                if (!name.IsEmpty())
                    add(name, JsonValueToText(item, nullptr), column.valueKind, column.length, column.pattern,
                        column.numeric);
                break;
            }
            case 3:
            case 4: {
                json_t* handed = column.itemKind == 3 && column.name.IsEmpty()
                                     ? item
                                     : FindJsonMemberAt(item, column.index, column.name, false);
                if (handed == nullptr)
                    break;
                const int number = StringToInt(column.target);
                if (number < 1 || number > static_cast<int>(run.definitions.size()))
                    return end(-1,
                               u"Error parsing action!\r\nAction index " + IntToString(number - 1) + u" out of bounds." +
                                   pending.Message(),
                               column.itemKind == 3 ? u"1.2140" : u"1.2141");
                if (level + 1 < kImportLevels)
                    run.current[static_cast<size_t>(level + 1)] = handed;
                if (!ImportJsonLevel(run, static_cast<size_t>(number - 1), level + 1, quote,
                                     column.itemKind == 4 ? &row : nullptr))
                    return endQuietly();
                break;
            }
            default: break;  // kind 2 and others work out no value: they add nothing
            }
        }
        int badLevel = 0;
        if (!AddDefaultItems(
                page, args, defaults, run.current, level,
                [](json_t* at, int index, const CString& name) { return FindJsonMemberAt(at, index, name, false); },
                [](json_t* at) { return JsonValueToText(at, nullptr); }, add, badLevel))
            return end(-1,
                       u"Error parsing default item!\r\nTable index " + IntToString(badLevel) + u" out of bounds." +
                           pending.Message(),
                       u"1.2142");
        if (!DeliverImportRow(writer, table, row, parentRow, stopAtFailure, pending))
            return end(-103, InsertFailure(writer), u"1.2143");
    }
    (void)quote;
    if (!end(0, CString(), nullptr))
        return false;
    return FinishImportLevel(args, pending, u"1.2145");
}

}  // namespace

int32_t CmdImportJsonToTable(ActionPage& page, CommandArgs args)
{
    Run run{page, SplitLevelDefinitions(args), {}};
    return ImportJsonLevel(run, 0, 0, false, nullptr) ? 1 : 0;
}

int32_t CmdImportJsonToTable(CMyFormDlg* page, CommandArgs args)
{
    return page != nullptr ? CmdImportJsonToTable(static_cast<ActionPage&>(*page), std::move(args)) : 0;
}
