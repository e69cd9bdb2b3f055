// The JSON import's levels: reading a level's eleven fields, its document (the file or
// text at the top, the handed-down value below), the parent path and the items, the
// column definitions and default items per item, nested levels, and the end of a level
// with its savepoint and collected insert failures.
#include "commands/dataexchange/JsonImport.h"

#include "commands/dataexchange/ImportRowWriter.h"
#include "commands/database/CommandSupport.h"
#include "foundation/Conversions.h"
#include "foundation/TextEscapes.h"
#include "foundation/TextSearch.h"
#include "foundation/Tokenizer.h"
#include "pages/CMyFormDlg.h"

#include <jansson.h>

#include <array>
#include <memory>

using namespace dataexchange;

namespace {

constexpr const char16_t* kSavepoint = u"Q_INTERNAL_JSONImportToTable";
constexpr int kLevels = 10;

struct JsonRelease {
    void operator()(json_t* value) const { json_decref(value); }
};
using JsonDocument = std::unique_ptr<json_t, JsonRelease>;

struct ColumnDefinition {
    int itemKind = 0;
    CString member;
    int index = 0;
    int valueKind = 0;
    bool numeric = false;
    CString target;  // the raw subfield: COL(name) or a definition number
    int length = 0;
    CString pattern;
};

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

struct Run {
    ActionPage& page;
    std::vector<CommandArgs> definitions;
    std::array<json_t*, kLevels> current{};
};

int LoweredIndex(int index) { return index > 0 ? index - 1 : index; }

bool ImportJsonLevel(Run& run, size_t definition, int level, bool inheritedQuote, ImportRow* parentRow)
{
    ActionPage& page = run.page;
    const CommandArgs& args = run.definitions[definition];
    const std::vector<CString> fields = Split(args.parameters, kFieldSeparator);
    const int sourceKind = EvaluateInt(page, At(fields, 0), args);
    const CString source = EvaluateText(page, At(fields, 1), args);
    const CString table = HandleName(At(fields, 2), u"TBL");
    const CString parentPath = At(fields, 3);
    const CString itemName = EvaluateText(page, At(fields, 4), args);
    const CString decimalSeparator = DecodeControlCodes(EvaluateText(page, At(fields, 5), args));
    const bool stopAtFailure = EvaluateInt(page, At(fields, 6), args) == 1;
    const bool trim = EvaluateInt(page, At(fields, 7), args) == 1;
    const bool insertOrReplace = EvaluateInt(page, At(fields, 8), args) == 1;
    const CString columnList = At(fields, 9);
    const CString defaultList = At(fields, 10);

    if (level >= kLevels) {
        Fail(args, -1, u"Too many sublevels in import structure!\r\n", u"1.2130");
        return false;
    }
    CString text;
    if (level == 0 && sourceKind == 1) {
        const SourceFile file = ReadSourceFile(source);
        switch (file.result) {
        case SourceFile::Read: text = file.text; break;
        case SourceFile::NotOpened:
            Fail(args, -503, u"Error opening source file or file not found!\r\n", u"1.2131");
            return false;
        case SourceFile::ShortUtf16: Fail(args, -507, u"Error reading source file!\r\n", u"1.2132"); return false;
        case SourceFile::ShortUtf8: Fail(args, -507, u"Error reading source file!\r\n", u"1.2133"); return false;
        case SourceFile::ShortBytes: Fail(args, -507, u"Error reading source file!\r\n", u"1.2134"); return false;
        }
    } else if (level == 0) {
        text = EvaluateText(page, source, args);
    } else {
        text = JsonValueToText(run.current[static_cast<size_t>(level)], nullptr);
        if (text.IsEmpty())
            text = u"null";
    }

    DataSourceHost* host = database_commands::Host(page);
    DataSource dataSource(host);
    if (host == nullptr || !dataSource.Connect(ProjectText(page, args), CString(), table, true)) {
        Fail(args, host == nullptr ? -101 : dataSource.errorCode,
             host == nullptr ? CString(u"Not connected to local database!") : dataSource.errorText, u"1.2135");
        return false;
    }
    const bool holdsSavepoint = level == 0 && dataSource.isLocal;
    if (holdsSavepoint && !BeginImportSavepoint(dataSource, kSavepoint)) {
        Fail(args, -105, u"Error beggining transaction!\r\n" + dataSource.errorText, u"1.2136");
        dataSource.Close();
        return false;
    }
    ImportRowWriter writer;
    writer.Begin(dataSource, table, insertOrReplace);
    const bool quote = table.IsEmpty() ? inheritedQuote : writer.QuotesNames();

    CString pending;
    JsonDocument document;
    // Every way out after the savepoint: the document released, the savepoint released
    // (rows so far stay), the data source closed; with a code, the failure reported.
    const auto end = [&](int32_t code, const CString& message, const char16_t* location) {
        document.reset();
        if (holdsSavepoint && !ReleaseImportSavepoint(dataSource, kSavepoint)) {
            Fail(args, -106, u"Error commiting transaction!\r\n" + dataSource.errorText, u"1.2144");
            dataSource.Close();
            return false;
        }
        dataSource.Close();
        if (code != 0) {
            Fail(args, code, message, location);
            return false;
        }
        return true;
    };
    const auto endQuietly = [&]() {
        document.reset();
        if (holdsSavepoint && !ReleaseImportSavepoint(dataSource, kSavepoint))
            Fail(args, -106, u"Error commiting transaction!\r\n" + dataSource.errorText, u"1.2144");
        dataSource.Close();
        return false;
    };

    json_error_t error{};
    const std::string utf8 = StringToUtf8(text);
    document.reset(json_loads(utf8.c_str(), level == 0 ? 0 : JSON_DECODE_ANY, &error));
    if (!document)
        return end(-2001, u"Error loading JSON structure!\r\n" + FormatJsonError(error), u"1.2137");
    json_t* value = document.get();
    for (const CString& part : Split(parentPath, kEntrySeparator)) {
        if (parentPath.IsEmpty())
            break;
        const CString name = EvaluateText(page, part, args);
        if (name.IsEmpty())
            continue;
        value = FindJsonMember(value, name, false);
        if (value == nullptr)
            return end(-2002, u"Parent item \"" + name + u"\"not found!", u"1.2139");
    }

    std::vector<ColumnDefinition> columns;
    for (const CString& entry : Split(columnList, kEntrySeparator)) {
        if (entry.IsEmpty())
            continue;
        const std::vector<CString> sub = Split(entry, kSubfieldSeparator);
        ColumnDefinition column;
        column.itemKind = StringToInt(At(sub, 0));
        column.member = EvaluateText(page, At(sub, 1), args);
        column.index = LoweredIndex(EvaluateInt(page, At(sub, 2), args));
        column.valueKind = StringToInt(At(sub, 3));
        column.numeric = IsNumericColumnType(StringToInt(At(sub, 4)));
        column.target = At(sub, 5);
        column.length = EvaluateInt(page, At(sub, 6), args);
        column.pattern = EvaluateText(page, At(sub, 7), args);
        columns.push_back(column);
    }
    std::vector<DefaultItem> defaults;
    for (const CString& entry : Split(defaultList, kEntrySeparator)) {
        if (entry.IsEmpty())
            continue;
        const std::vector<CString> sub = Split(entry, kSubfieldSeparator);
        DefaultItem item;
        item.kind = StringToInt(At(sub, 0));
        item.level = StringToInt(At(sub, 1)) - 1;
        item.expression = At(sub, 2);
        item.index = LoweredIndex(EvaluateInt(page, At(sub, 3), args));
        item.valueKind = StringToInt(At(sub, 4));
        item.numeric = IsNumericColumnType(StringToInt(At(sub, 5)));
        item.column = HandleName(At(sub, 6), u"COL");
        item.length = EvaluateInt(page, At(sub, 7), args);
        item.pattern = EvaluateText(page, At(sub, 8), args);
        defaults.push_back(item);
    }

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
        for (const ColumnDefinition& column : columns) {
            switch (column.itemKind) {
            case 1: {
                const CString name = HandleName(column.target, u"COL");
                const json_t* member = FindJsonMemberAt(item, column.index, column.member, false);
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
                json_t* handed = column.itemKind == 3 && column.member.IsEmpty()
                                     ? item
                                     : FindJsonMemberAt(item, column.index, column.member, false);
                if (handed == nullptr)
                    break;
                const int number = StringToInt(column.target);
                if (number < 1 || number > static_cast<int>(run.definitions.size()))
                    return end(-1,
                               u"Error parsing action!\r\nAction index " + IntToString(number - 1) + u" out of bounds." +
                                   pending,
                               column.itemKind == 3 ? u"1.2140" : u"1.2141");
                if (level + 1 < kLevels)
                    run.current[static_cast<size_t>(level + 1)] = handed;
                if (!ImportJsonLevel(run, static_cast<size_t>(number - 1), level + 1, quote,
                                     column.itemKind == 4 ? &row : nullptr))
                    return endQuietly();
                break;
            }
            default: break;  // kind 2 and others work out no value: they add nothing
            }
        }
        for (const DefaultItem& item2 : defaults) {
            CString raw;
            if (item2.kind == 1) {
                raw = item2.valueKind == 2 ? EvaluateNumber(page, item2.expression, args)
                                           : EvaluateText(page, item2.expression, args);
            } else if (item2.kind == 2) {
                if (item2.level < 0 || item2.level > level)
                    return end(-1,
                               u"Error parsing default item!\r\nTable index " + IntToString(item2.level) +
                                   u" out of bounds." + pending,
                               u"1.2142");
                json_t* at = run.current[static_cast<size_t>(item2.level)];
                bool missing = false;
                int partIndex = 0;
                for (const CString& part : Split(item2.expression, kPathSeparator)) {
                    const int index = partIndex++ == 0 ? item2.index : 0;
                    for (const CString& step : PathSteps(part)) {
                        const CString name = EvaluateText(page, step, args);
                        if (name.IsEmpty())
                            break;
                        at = FindJsonMemberAt(at, index, name, false);
                        if (at == nullptr) {
                            missing = true;
                            break;
                        }
                    }
                    if (missing || item2.expression.IsEmpty())
                        break;
                }
                raw = missing ? CString() : JsonValueToText(at, nullptr);
            } else {
                continue;  // other kinds work out no value: they add nothing
            }
            if (!item2.column.IsEmpty())
                add(item2.column, raw, item2.valueKind, item2.length, item2.pattern, item2.numeric);
        }
        if (!table.IsEmpty()) {
            if (!writer.Write(row)) {
                if (stopAtFailure)
                    return end(-103, InsertFailure(writer), u"1.2143");
                pending += InsertFailure(writer) + u"\r\n\r\n";
            }
        } else if (parentRow != nullptr) {
            parentRow->insert(parentRow->end(), row.begin(), row.end());
        }
    }
    (void)quote;
    if (!end(0, CString(), nullptr))
        return false;
    if (!pending.IsEmpty()) {
        Fail(args, -103, pending, u"1.2145");
        return false;
    }
    Succeed(args);
    return true;
}

}  // namespace

int32_t CmdImportJsonToTable(ActionPage& page, CommandArgs args)
{
    Run run{page, {}, {}};
    Tokenizer definitions(args.parameters, kLevelSeparator);
    const int count = CountChar(args.parameters, kLevelSeparator) + 1;
    for (int i = 0; i < count; ++i) {
        CommandArgs definition;
        definition.actionId = args.actionId;
        definition.parameters = definitions.NextToken();
        definition.context = args.context;
        run.definitions.push_back(definition);
    }
    return ImportJsonLevel(run, 0, 0, false, nullptr) ? 1 : 0;
}

int32_t CmdImportJsonToTable(CMyFormDlg* page, CommandArgs args)
{
    return page != nullptr ? CmdImportJsonToTable(static_cast<ActionPage&>(*page), std::move(args)) : 0;
}
