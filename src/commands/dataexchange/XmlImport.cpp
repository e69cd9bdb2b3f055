// The XML import's levels: reading a level's thirteen fields, its text (the file or
// expression at the top, the handed-down element's content below) wrapped in the marker
// root and parsed into a compact document (XmlTape: the text and some twenty bytes an
// element, so a file of any shape takes a few times its size), the parent path and the
// row elements, the attribute columns, element columns and default items per row, nested
// levels, and the end of a level with its savepoint and collected insert failures.
#include "commands/dataexchange/XmlImport.h"

#include "commands/dataexchange/ExportLevels.h"
#include "commands/dataexchange/ImportRowWriter.h"
#include "commands/dataexchange/StructuredImport.h"
#include "commands/database/CommandSupport.h"
#include "foundation/Conversions.h"
#include "foundation/TextEscapes.h"
#include "foundation/XmlTape.h"
#include "foundation/XmlText.h"
#include "pages/CMyFormDlg.h"
#include "platform/Threads.h"
#include "runtime/TextLimits.h"

#include <array>
#include <memory>

using namespace dataexchange;

namespace {

constexpr const char16_t* kSavepoint = u"Q_INTERNAL_XMLImportToTable";

// An element of one of the run's documents; tests false when it refers to none.
struct XmlRef {
    const XmlTape* document = nullptr;
    XmlTape::Node node = XmlTape::kNone;
    explicit operator bool() const { return document != nullptr && node != XmlTape::kNone; }
};

// The child that is the match after n earlier ones by name (FindXmlElement, direct
// children only).
XmlRef ChildOf(XmlRef at, int n, const CString& name, bool localNames)
{
    return at ? XmlRef{at.document, at.document->FindChild(at.node, n, name, localNames)} : XmlRef{};
}

// GetXmlElementContent and GetXmlAttributeValue of FindXmlAttribute.
CString ContentOf(XmlRef at)
{
    return at ? at.document->Content(at.node) : CString();
}

CString AttributeOf(XmlRef at, const CString& name)
{
    return at ? at.document->AttributeValue(at.node, name) : CString();
}

struct AttributeColumn {
    CString attribute;
    int valueKind = 0;
    bool numeric = false;
    CString column;
    int length = 0;
    CString pattern;
};

struct Run {
    ActionPage& page;
    std::vector<CommandArgs> definitions;
    std::array<XmlRef, kImportLevels> current{};
};

bool ImportXmlLevel(Run& run, size_t definition, int level, bool inheritedQuote, ImportRow* parentRow)
{
    ActionPage& page = run.page;
    const CommandArgs& args = run.definitions[definition];
    const std::vector<CString> fields = SplitPlain(args.parameters, kFieldSeparator);
    const int sourceKind = EvaluateInt(page, FieldAt(fields, 0), args);
    const CString source = EvaluateText(page, FieldAt(fields, 1), args);
    const CString table = HandleName(FieldAt(fields, 2), u"TBL");
    const bool localNames = EvaluateInt(page, FieldAt(fields, 3), args) == 1;
    const CString parentPath = FieldAt(fields, 4);
    const CString rowName = EvaluateText(page, FieldAt(fields, 5), args);
    const CString attributeList = FieldAt(fields, 6);
    const CString decimalSeparator = DecodeControlCodes(EvaluateText(page, FieldAt(fields, 7), args));
    const bool stopAtFailure = EvaluateInt(page, FieldAt(fields, 8), args) == 1;
    const bool trim = EvaluateInt(page, FieldAt(fields, 9), args) == 1;
    const bool insertOrReplace = EvaluateInt(page, FieldAt(fields, 10), args) == 1;
    const CString elementList = FieldAt(fields, 11);
    const CString defaultList = FieldAt(fields, 12);

    if (level >= kImportLevels) {
        Fail(args, -1, u"Too many sublevels in export structure!\r\n", u"1.1498");
        return false;
    }
    std::string utf8;
    if (level == 0) {
        if (!TopLevelUtf8(page, args, sourceKind, source, {u"1.1499", u"1.1500", u"1.1980", u"1.1501"}, utf8))
            return false;
    } else {
        utf8 = StringToUtf8(ContentOf(run.current[static_cast<size_t>(level)]));
    }

    DataSourceHost* host = database_commands::Host(page);
    DataSource dataSource(host);
    if (!ConnectImportSource(page, args, host, dataSource, table, u"1.1502"))
        return false;
    const bool holdsSavepoint = level == 0 && !table.IsEmpty() && dataSource.isLocal;
    ImportSavepoint savepoint(dataSource, kSavepoint);
    if (holdsSavepoint && !BeginLevelSavepoint(dataSource, savepoint, args, u"1.1507"))
        return false;
    ImportRowWriter writer;
    writer.Begin(dataSource, table, insertOrReplace);
    const bool quote = table.IsEmpty() ? inheritedQuote : writer.QuotesNames();

    PendingFailures pending;
    CString lastStatement;
    std::unique_ptr<XmlTape> document;
    // Every way out after the savepoint: the document released, the savepoint released
    // (rows so far stay), the data source closed. A release that fails is reported only at
    // the level's regular end: after a failure (this level's or a nested one's) the record
    // keeps that failure.
    const auto release = [&](bool afterFailure) {
        document.reset();
        if (!savepoint.Release() && !afterFailure) {
            Fail(args, -106, u"Error commiting transaction!\r\n" + dataSource.errorText + u"\r\n" + lastStatement,
                 u"1.1522");
            dataSource.Close();
            return false;
        }
        dataSource.Close();
        return true;
    };
    const auto end = [&](int32_t code, const CString& message, const char16_t* location) {
        Fail(args, code, message, location);
        release(true);
        return false;
    };

    WrapInXmlRootUtf8(utf8);
    document = std::make_unique<XmlTape>();
    document->Load(std::move(utf8));
    // The parser stopped at a text of more values than the settings allow: memory's
    // failure, and nothing imported from it.
    if (document->ValuesPastBound())
        return end(kOutOfMemoryError, kOutOfMemoryMessage, kOutOfMemoryLocation);
    // A text nested deeper than the parser goes would lose what lies deeper: refused as
    // a text that does not parse, never imported in part.
    if (document->Root() == XmlTape::kNone || document->NestedPastBound())
        return end(-1002, u"Error loading root element from XML structure!", u"1.1509");
    XmlRef element{document.get(), document->Root()};
    CString missing;
    if (!FollowParentPath(
            page, args, parentPath, element,
            [&](XmlRef at, const CString& name) { return ChildOf(at, 0, name, localNames); }, missing))
        return end(-1003, u"Parent element \"" + missing + u"\"not found!", u"1.1510");

    std::vector<AttributeColumn> attributes;
    for (const CString& entry : SplitPlain(attributeList, kEntrySeparator)) {
        if (entry.IsEmpty())
            continue;
        const std::vector<CString> sub = SplitPlain(entry, kSubfieldSeparator);
        attributes.push_back({EvaluateText(page, FieldAt(sub, 0), args), StringToInt(FieldAt(sub, 1)),
                              IsNumericColumnType(StringToInt(FieldAt(sub, 2))), HandleName(FieldAt(sub, 3), u"COL"),
                              EvaluateInt(page, FieldAt(sub, 4), args), EvaluateText(page, FieldAt(sub, 5), args)});
    }
    const std::vector<ItemColumn> elements = ParseItemColumns(page, elementList, args);
    const std::vector<DefaultItem> defaults = ParseDefaultItems(page, defaultList, args);

    int position = 0;
    int matches = 0;
    const auto nextRow = [&]() {
        return XmlRef{element.document, element.document->FindNextChild(element.node, rowName, localNames, position,
                                                                          matches)};
    };
    XmlRef rowElement = rowName.IsEmpty() ? element : nextRow();
    ImportRow row;
    const auto add = [&](const CString& column, const CString& raw, int valueKind, int length, const CString& pattern,
                         bool numeric) {
        row.push_back({column, ConvertStructuredValue(raw, valueKind, length, pattern, trim, decimalSeparator), numeric});
    };
    for (; rowElement; rowElement = rowName.IsEmpty() ? XmlRef{} : nextRow()) {
        // The run's end between two records: the records so far are kept (an outer level's
        // savepoint is released as its frame goes) and the end unwinds the command.
        if (platform::RunEndUnwindsHere()) {
            release(true);
            platform::ThrowIfRunEnding();
        }
        run.current[static_cast<size_t>(level)] = rowElement;
        row.clear();
        XmlRef lastFound;
        for (const AttributeColumn& column : attributes) {
            if (column.attribute.IsEmpty() || column.column.IsEmpty())
                continue;
            add(column.column, AttributeOf(rowElement, column.attribute), column.valueKind, column.length,
                column.pattern, column.numeric);
        }
        for (const ItemColumn& column : elements) {
            switch (column.itemKind) {
            case 1: {
                lastFound = ChildOf(rowElement, column.index, column.name, localNames);
                const CString name = HandleName(column.target, u"COL");
                if (lastFound && !name.IsEmpty())
                    add(name, ContentOf(lastFound), column.valueKind, column.length, column.pattern, column.numeric);
                break;
            }
            case 2: {
                const CString name = HandleName(column.target, u"COL");
                if (lastFound && !name.IsEmpty())
                    add(name, AttributeOf(lastFound, column.name), column.valueKind, column.length, column.pattern,
                        column.numeric);
                break;
            }
            case 5: {
                const CString name = HandleName(column.target, u"COL");
                if (!name.IsEmpty())
                    add(name, ContentOf(rowElement), column.valueKind, column.length, column.pattern, column.numeric);
                break;
            }
            case 3:
            case 4: {
                XmlRef handed;
                if (column.itemKind == 3 && column.name.IsEmpty())
                    handed = rowElement;
                else if (!column.name.IsEmpty())
                    handed = ChildOf(rowElement, column.index, column.name, localNames);
                lastFound = handed;
                if (!handed)
                    break;
                const int number = StringToInt(column.target);
                if (number < 1 || number > static_cast<int>(run.definitions.size()))
                    return end(-1,
                               u"Error parsing action!\r\nAction index " + IntToString(number - 1) + u" out of bounds." +
                                   pending.Message(),
                               column.itemKind == 3 ? u"1.1511" : u"1.1516");
                if (level + 1 < kImportLevels)
                    run.current[static_cast<size_t>(level + 1)] = handed;
                if (!ImportXmlLevel(run, static_cast<size_t>(number - 1), level + 1, quote,
                                    column.itemKind == 4 ? &row : nullptr)) {
                    release(true);
                    return false;
                }
                break;
            }
            default: break;  // other kinds add nothing
            }
        }
        int badLevel = 0;
        if (!AddDefaultItems(
                page, args, defaults, run.current, level,
                [&](XmlRef at, int occurrence, const CString& name) { return ChildOf(at, occurrence, name, localNames); },
                ContentOf, add, badLevel))
            return end(-1,
                       u"Error parsing default element!\r\nTable index " + IntToString(badLevel) +
                           u" out of bounds." + pending.Message(),
                       u"1.1517");
        if (!table.IsEmpty())
            lastStatement = writer.Render(row);
        if (!DeliverImportRow(writer, table, row, parentRow, stopAtFailure, pending))
            return end(-103, InsertFailure(writer), u"1.1518");
    }
    if (!release(false))
        return false;
    return FinishImportLevel(args, pending, u"1.1519");
}

}  // namespace

int32_t CmdImportXmlToTable(ActionPage& page, CommandArgs args)
{
    Run run{page, SplitLevelDefinitions(args), {}};
    return ImportXmlLevel(run, 0, 0, false, nullptr) ? 1 : 0;
}

int32_t CmdImportXmlToTable(CMyFormDlg* page, CommandArgs args)
{
    return page != nullptr ? CmdImportXmlToTable(static_cast<ActionPage&>(*page), std::move(args)) : 0;
}
