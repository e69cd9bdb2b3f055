// The XML export: one worker per level, run for the top definition and again for every
// nested item. Each element is serialised as soon as the next item or the end of its row
// closes it, so no document tree of the whole text is held.
#include "commands/dataexchange/XmlExport.h"

#include "commands/database/CommandSupport.h"
#include "pages/CMyFormDlg.h"
#include "commands/dataexchange/ExportLevels.h"
#include "foundation/Conversions.h"
#include "foundation/Tokenizer.h"
#include "foundation/XmlElement.h"
#include "foundation/XmlText.h"

#include <memory>
#include <string>
#include <utility>
#include <vector>

using namespace database_commands;

namespace dataexchange {

namespace {

constexpr ExportFileLocations kXmlLocations{u"1.1512", u"1.1513", u"1.1514", u"1.1978", u"1.1515"};

// Item kinds as they stand in the definition. Text and nested items open an element of their own;
// an attribute item adds to the element opened before it.
constexpr int kItemText = 1;
constexpr int kItemAttribute = 2;
constexpr int kItemNested = 3;
constexpr int kItemSharedNested = 4;
constexpr int kValueNumber = 2;

std::unique_ptr<XmlElement> NewElement(const CString& name)
{
    auto element = std::make_unique<XmlElement>();
    element->SetName(name.ToUtf8());
    return element;
}

// For text that is already serialised XML, such as finished items or a nested level. Plain values
// go through AddContent instead.
void AddRawContent(XmlElement& element, const CString& text)
{
    element.AttachContent(std::make_unique<XmlContent>(&element, 0, text.ToUtf8(), true), 0);
}

CString ElementXml(XmlElement& element)
{
    return GetXmlElementXml(&element, 1);
}

// Builds the text of one level and hands it on through `slot`; a nested item calls this again with
// its own definition number and a local string as slot. False stops the calling levels too, before
// they hand on their text.
bool ExportXmlLevel(ExportRun& run, int index, int level, CString* slot)
{
    const CommandArgs& args = run.definitions[static_cast<size_t>(index)];
    ActionPage& page = run.page;
    ExecutionContext* context = args.context;
    ExportLevelStack& stack = run.stack;
    const int visible = level;

    // Parameters are taken strictly in sequence, so the order of the reads below is the format.
    // ReadExportLevelHead must run first, as it takes the leading tokens from the same reader.
    Tokenizer reader(args.parameters, u'\x02');
    const ExportLevelHead head = ReadExportLevelHead(page, reader, context, stack, visible);
    // The head and these texts see the levels above only; attributes and items use level + 1,
    // since by then this level's row is available.
    const CString rowName = EvaluateAtLevel(page, reader.NextToken(), context, stack, visible);
    const CString attributeList = reader.NextToken();
    const CString suffix = EvaluateAtLevel(page, reader.NextToken(), context, stack, visible);
    const CString decimalSeparator = EvaluateAtLevel(page, reader.NextToken(), context, stack, visible);
    const CString itemList = reader.NextToken();
    const CString projectText = ProjectPrefixOf(page, args, reader.NextToken());

    if (level >= kExportLevelCount) {
        Fail(args, -1, u"Too many sublevels in export structure!\r\n", u"1.1496");
        return false;
    }
    const bool hasQuery = !head.sql.IsEmpty();
    if (hasQuery && !RunExportLevelQuery(page, args, stack, level, head, projectText, u"1.1495"))
        return false;
    // Taken after this level's query has run. A different number later means that another query
    // has put its table in the same place.
    const int generation = stack.Generation(level);

    // The row element's name and attributes, worked out once with the first row current.
    std::vector<std::pair<std::string, std::string>> attributes;
    for (const CString& entry : ListEntries(attributeList)) {
        const CString name = EvaluateAtLevel(page, Subfield(entry, 0), context, stack, level + 1);
        const CString value = EvaluateAtLevel(page, Subfield(entry, 1), context, stack, level + 1);
        if (!name.IsEmpty())
            attributes.emplace_back(name.ToUtf8(), value.ToUtf8());
    }

    CString levelText;
    // A level without a query makes exactly one pass, which writes its items once; a query without
    // rows makes none.
    bool rows = !hasQuery || !stack.Record(level).atEnd;
    while (rows) {
        CString rowText;
        // The element still open for attributes. For the items text A, attribute x, text B, A
        // stays here until x is added and is serialised when B arrives.
        std::unique_ptr<XmlElement> pending;
        bool replaced = false;
        for (const CString& entry : ListEntries(itemList)) {
            const ExportItem item = ReadExportItem(page, entry, context, stack, level + 1);
            const int kind = item.kind;
            const CString& name = item.name;

            if (kind != kItemAttribute && pending) {
                rowText += ElementXml(*pending);
                pending.reset();
            }
            CString value;
            if (kind == kItemText || kind == kItemAttribute) {
                value = ExportItemValue(page, item, context, stack, level + 1);
                // Applies to number values only, so full stops in ordinary text stay as they are.
                if (item.valueKind == kValueNumber && !decimalSeparator.IsEmpty())
                    value.Replace(CString(u"."), decimalSeparator);
            }
            if (kind == kItemText) {
                pending = NewElement(name);
                pending->AddContent(value.ToUtf8(), 0);
            } else if (kind == kItemAttribute) {
                // An attribute with no element before it in the row has nowhere to go.
                if (pending)
                    pending->AddAttribute(name.ToUtf8(), value.ToUtf8());
            } else if (kind == kItemNested || kind == kItemSharedNested) {
                pending = NewElement(name);
                CString nested;
                // A nested item runs one level deeper with a table of its own, while a shared one
                // runs at this level and so does not come closer to the depth limit.
                const int nestedLevel = kind == kItemNested ? level + 1 : level;
                if (!RunNestedExportLevel(stack, run.definitions.size(), args, item.valueText, u"1.1497",
                                          u"Too many sublevels in export structure!\r\n", u"1.1496",
                                          [&](int number) { return ExportXmlLevel(run, number, nestedLevel, &nested); }))
                    return false;
                AddRawContent(*pending, nested);
                // A level run at this level with a query of its own has replaced this
                // level's table: this row is the last.
                if (kind == kItemSharedNested && stack.Generation(level) != generation)
                    replaced = true;
            }
        }
        // No further item follows to close the row's last element, so it is serialised here.
        if (pending)
            rowText += ElementXml(*pending);
        // Without a row name the items are joined directly with no element around each row, and
        // the row attributes are not used.
        if (rowName.IsEmpty()) {
            AppendWithinCap(levelText, rowText);
        } else {
            XmlElement rowElement;
            rowElement.SetName(rowName.ToUtf8());
            for (const auto& [name, value] : attributes)
                rowElement.AddAttribute(name, value);
            AddRawContent(rowElement, rowText);
            AppendWithinCap(levelText, ElementXml(rowElement));
        }
        // The order of the tests matters: after a replacement the record here belongs to another
        // query's table and must not be moved.
        rows = hasQuery && !replaced && ResultMoveNext(&stack.Record(level)) != 0;
    }

    // Frees only the table this call opened. After a replacement the place is no longer this
    // call's to free.
    if (hasQuery && stack.Generation(level) == generation)
        stack.Free(level);
    return HandOnExportText(page, args, head, head.prefix + levelText + suffix, slot, kXmlLocations);
}

}  // namespace

int32_t ExportQueryToXml(ActionPage& page, CommandArgs args)
{
    // The result of the run is not passed back: the return value is 0 in either case.
    RunExport(page, args, ExportXmlLevel);
    return 0;
}

}  // namespace dataexchange

int32_t CmdExportQueryToXml(CMyFormDlg* page, CommandArgs args)
{
    return page != nullptr ? dataexchange::ExportQueryToXml(*page, std::move(args)) : 0;
}
