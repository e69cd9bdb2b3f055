// The JSON import's levels: reading a level's eleven fields, its document (the file or
// text at the top, the handed-down value below) held compactly (JsonTape: the text and
// eight bytes a value, so a file of any shape takes a few times its size), the parent
// path and the items, the column definitions and default items per item, nested levels,
// and the end of a level with its savepoint and collected insert failures.
#include "commands/dataexchange/JsonImport.h"

#include "commands/dataexchange/ExportLevels.h"
#include "commands/dataexchange/ImportRowWriter.h"
#include "commands/dataexchange/StructuredImport.h"
#include "commands/database/CommandSupport.h"
#include "foundation/Conversions.h"
#include "foundation/JsonTape.h"
#include "foundation/TextEscapes.h"
#include "pages/CMyFormDlg.h"
#include "platform/Threads.h"
#include "runtime/TextLimits.h"

#include <array>
#include <memory>

using namespace dataexchange;

namespace {

constexpr const char16_t* kSavepoint = u"Q_INTERNAL_JSONImportToTable";

// A value of one of the run's documents; tests false when it refers to none.
struct JsonRef {
    const JsonTape* document = nullptr;
    JsonTape::Node node = JsonTape::kNone;
    explicit operator bool() const { return document != nullptr && node != JsonTape::kNone; }
};

// The member of that name (not searched recursively), as FindJsonMember finds it.
JsonRef MemberOf(JsonRef at, const CString& name)
{
    if (!at)
        return {};
    return {at.document, at.document->Member(at.node, StringToUtf8(name))};
}

// As FindJsonMemberAt: in an array, the member of element n; any other value is searched
// itself when n <= 0.
JsonRef MemberAt(JsonRef at, int n, const CString& name)
{
    if (!at)
        return {};
    if (at.document->IsArray(at.node))
        return n < 0 ? JsonRef{} : MemberOf({at.document, at.document->Element(at.node, static_cast<size_t>(n))}, name);
    return n > 0 ? JsonRef{} : MemberOf(at, name);
}

// As JsonValueToText.
CString TextOf(JsonRef at)
{
    return at ? at.document->Text(at.node, nullptr) : CString();
}

struct Run {
    ActionPage& page;
    std::vector<CommandArgs> definitions;
    std::array<JsonRef, kImportLevels> current{};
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
    // A nested level reads the value handed down: an object or array as it stands in the
    // enclosing document (the same values its JSON text would parse to), anything else
    // through its text, parsed as a document of its own.
    std::string utf8;
    JsonRef handed;
    if (level == 0) {
        if (!TopLevelUtf8(page, args, sourceKind, source, {u"1.2131", u"1.2132", u"1.2133", u"1.2134"}, utf8))
            return false;
    } else {
        handed = run.current[static_cast<size_t>(level)];
        if (!handed || !(handed.document->IsArray(handed.node) || handed.document->IsObject(handed.node))) {
            const CString text = TextOf(handed);
            utf8 = StringToUtf8(text.IsEmpty() ? CString(u"null") : text);
            handed = {};
        }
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
    std::unique_ptr<JsonTape> document;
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

    JsonRef value = handed;
    if (!handed) {
        json_error_t error{};
        document = std::make_unique<JsonTape>();
        const JsonLoad loaded = document->Load(std::move(utf8), level == 0 ? 0 : JSON_DECODE_ANY, &error);
        // A text of more values than the settings allow is not parsed: memory's failure,
        // and nothing imported from it.
        if (loaded == JsonLoad::PastValueBound)
            return end(kOutOfMemoryError, kOutOfMemoryMessage, kOutOfMemoryLocation);
        if (loaded != JsonLoad::Loaded)
            return end(-2001, u"Error loading JSON structure!\r\n" + FormatJsonError(error), u"1.2137");
        value = {document.get(), document->Root()};
    }
    CString missing;
    if (!FollowParentPath(
            page, args, parentPath, value, [](JsonRef at, const CString& name) { return MemberOf(at, name); },
            missing))
        return end(-2002, u"Parent item \"" + missing + u"\"not found!", u"1.2139");

    const std::vector<ItemColumn> columns = ParseItemColumns(page, columnList, args);
    const std::vector<DefaultItem> defaults = ParseDefaultItems(page, defaultList, args);

    if (!itemName.IsEmpty())
        value = MemberOf(value, itemName);
    // The items: the elements of an array in order, or the value itself.
    const bool array = value && value.document->IsArray(value.node);
    JsonRef item = array ? JsonRef{value.document, value.document->FirstChild(value.node)} : value;

    ImportRow row;
    const auto add = [&](const CString& column, const CString& raw, int valueKind, int length, const CString& pattern,
                         bool numeric) {
        row.push_back({column, ConvertStructuredValue(raw, valueKind, length, pattern, trim, decimalSeparator), numeric});
    };
    for (; item; item = array ? JsonRef{value.document, value.document->NextSibling(value.node, item.node)} : JsonRef{}) {
        // The run's end between two records: the records so far are kept (an outer level's
        // savepoint is released as its frame goes) and the end unwinds the command.
        if (platform::RunEndUnwindsHere()) {
            release(true);
            platform::ThrowIfRunEnding();
        }
        run.current[static_cast<size_t>(level)] = item;
        row.clear();
        for (const ItemColumn& column : columns) {
            switch (column.itemKind) {
            case 1: {
                const CString name = HandleName(column.target, u"COL");
                const JsonRef member = MemberAt(item, column.index, column.name);
                if (member && !name.IsEmpty())
                    add(name, TextOf(member), column.valueKind, column.length, column.pattern, column.numeric);
                break;
            }
            case 5: {
                const CString name = HandleName(column.target, u"COL");
                if (!name.IsEmpty())
                    add(name, TextOf(item), column.valueKind, column.length, column.pattern, column.numeric);
                break;
            }
            case 3:
            case 4: {
                const JsonRef member = column.itemKind == 3 && column.name.IsEmpty()
                                           ? item
                                           : MemberAt(item, column.index, column.name);
                if (!member)
                    break;
                const int number = StringToInt(column.target);
                if (number < 1 || number > static_cast<int>(run.definitions.size()))
                    return end(-1,
                               u"Error parsing action!\r\nAction index " + IntToString(number - 1) + u" out of bounds." +
                                   pending.Message(),
                               column.itemKind == 3 ? u"1.2140" : u"1.2141");
                if (level + 1 < kImportLevels)
                    run.current[static_cast<size_t>(level + 1)] = member;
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
                [](JsonRef at, int index, const CString& name) { return MemberAt(at, index, name); }, TextOf, add,
                badLevel))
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
