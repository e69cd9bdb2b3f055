// The loop sources: opening each kind, stepping it, and what each holds meanwhile
// (released with the executor's block).
#include "commands/database/DataLoops.h"

#include "actions/ReferenceAssignment.h"
#include "commands/database/CommandSupport.h"
#include "commands/database/SqlCommands.h"
#include "expressions/Conditions.h"
#include "foundation/Conversions.h"
#include "foundation/SystemHelpers.h"
#include "foundation/TextEscapes.h"
#include "foundation/Tokenizer.h"
#include "foundation/XmlDocument.h"
#include "foundation/XmlText.h"
#include "runtime/DataSource.h"
#include "runtime/Query.h"
#include "runtime/SqlText.h"
#include "runtime/StoredText.h"

#include <jansson.h>

#include <limits>
#include <memory>

using namespace database_commands;

namespace {

// Field 1 of the open command carries these numbers, so a changed value would make existing
// parameters open another kind. Each kind has a case in CmdLoopOpen, which prepares the source,
// and one in LoopFetchNext, which delivers a single turn.
enum SourceKind : int32_t {
    kNone = 0,
    kTableRows = 1,
    kProcedure = 2,
    kTableSelect = 3,
    kSqlText = 4,
    kTextPieces = 5,
    kXmlElements = 6,
    kCounter = 7,
    kJsonArray = 8,
};

// The limit for XML and JSON loops, whose number of turns is not counted at the start. Their fetch
// sets the position to the limit when nothing more is found, which ends the loop.
constexpr int32_t kUnbounded = std::numeric_limits<int32_t>::max();

// What one open loop holds; everything it owns goes with it.
struct DataLoopSource : LoopSource {
    ~DataLoopSource() override
    {
        // The cells, the row texts and the JSON root are raw pointers owned by this object, and
        // each has its own way of being released. TakeRows clears the pointers in the result it
        // takes them from, so they are not released twice.
        FreeResultTable(rows.cells);
        delete[] rows.rowTexts;
        if (json != nullptr)
            json_decref(json);
    }

    int32_t kind = kNone;
    // A turn is possible while `position` is below `limit`. For rows the limit is their number;
    // text pieces use 1 and the counter 2 as plain markers, since their ends are found in another
    // way.
    int32_t limit = 0;
    // Counts from 0 and names the row, element or match of the next turn. The counter only uses it
    // to tell its first turn from the later ones.
    int32_t position = 0;
    int32_t tableId = 0;
    CString text;          // text pieces: the whole text
    int textStart = 0;     // text pieces: where the part not handed out yet begins
    CString name;          // separator, element name or step expression
    CString condition;
    CString targets;
    CString types;         // counter: the mode
    CString formats;
    CString attributes;    // XML: name U+0005 target, items separated by U+0004
    bool withoutPrefix = false;
    ResultTable rows;      // database kinds
    std::unique_ptr<XmlDocument> xml;
    // Has to stay below `xml`: members are destroyed in reverse order, so the walk, which is built
    // on the tree's root, goes before the tree does.
    std::unique_ptr<XmlElementWalk> xmlWalk;  // XML: where the last turn's search ended
    // An owned reference to the root. The elements that FetchJson gets from it are borrowed and
    // last only as long as this does.
    json_t* json = nullptr;
    // JSON: the target that receives the number of the element's value kind, next to the value
    // itself.
    CString kindTarget;
};

DataLoopSource* SourceOf(FlowBlock& block)
{
    // Gives null for a block without a source and for one whose source is of another type;
    // LoopFetchNext treats both as a loop without turns.
    return dynamic_cast<DataLoopSource*>(block.loopSource.get());
}

bool Numeric(const CString& mode)
{
    // Only the exact text "1" selects the text mode. An empty mode or any other text counts as
    // numeric.
    return mode != u"1";
}

// ---- Database kinds ----------------------------------------------------------------------

// Takes the data source's rows into the loop.
void TakeRows(DataLoopSource& source, DataSource& data, bool localCells)
{
    // Moves the rows out of the data source, which is a local of the opener and gone before the
    // first turn. Once the pointers are cleared in the detached result, the loop is their only
    // owner.
    DetachedResult result = data.DetachResult();
    source.rows.rowCount = data.GetRowCount();
    source.rows.columnCount = data.GetColumnCount();
    if (result) {
        source.rows.cells = result->cells;
        source.rows.rowTexts = result->rowTexts;
        result->cells = nullptr;
        result->rowTexts = nullptr;
    }
    source.rows.textRows = !localCells;
    // A statement that returned no table leaves both pointers null. The count is then forced to 0,
    // so that FetchRow is not asked to read a row through a null pointer.
    if (source.rows.cells == nullptr && source.rows.rowTexts == nullptr)
        source.rows.rowCount = 0;
    source.limit = source.rows.rowCount;
}

// Fields: 2 procedure, 4 inputs, 5 outputs, 6 raw flag, 9 project prefix. An output item holds
// type, format and target; an input item starts with its type.
bool OpenProcedure(ActionPage& page, const CommandArgs& args, const std::vector<CString>& fields,
                   DataLoopSource& source)
{
    const CString prefix = ProjectPrefixOf(page, args, FieldAt(fields, 9));
    const CString inputs = FieldAt(fields, 4);
    const CString outputs = FieldAt(fields, 5);
    const bool rawValues = FieldAt(fields, 6) == u"1" || StringToInt(FieldAt(fields, 6)) == 1;
    if (!outputs.IsEmpty()) {
        const std::vector<CString> items = SplitPlain(outputs, kItemSeparator);
        // Turns the output items into three parallel lists that FetchRow matches by column. The
        // separators are added even where a format is left out, or later columns would shift.
        // Items (2, A, X) and (1, empty, Y) give types 2 and 1, formats A and empty, targets X and
        // Y.
        for (size_t index = 0; index < items.size(); ++index) {
            if (index > 0) {
                source.types += kItemSeparator;
                source.formats += kItemSeparator;
                source.targets += kItemSeparator;
            }
            source.types += GetDelimitedField(items[index], 0, kPartSeparator);
            if (!rawValues)
                source.formats += GetDelimitedField(items[index], 1, kPartSeparator);
            source.targets += GetDelimitedField(items[index], 2, kPartSeparator);
        }
    }
    DataSource data(Host(page));
    if (Host(page) == nullptr ||
        !data.ConnectProcedure(prefix, ReferenceName(FieldAt(fields, 2), u"SPRC"), true)) {
        Fail(args, Host(page) == nullptr ? -201 : data.errorCode,
             Host(page) == nullptr ? CString(u"Not connected to remote database!") : data.errorText, u"1.299");
        return false;
    }
    // Builds the call text. For a procedure P without table prefix or quoting, inputs rendered as
    // 5 and 7 give {CALL P (5, 7)}, and no inputs give {CALL P } without parentheses.
    CString call = u"{CALL " + data.tablePrefix + (data.uaqFlag ? QuoteIdentifier(data.procedureName)
                                                                  : data.procedureName) + u" ";
    if (!inputs.IsEmpty()) {
        call += u"(";
        const std::vector<CString> items = SplitPlain(inputs, kItemSeparator);
        for (size_t index = 0; index < items.size(); ++index) {
            const int type = StringToInt(GetDelimitedField(items[index], 0, kPartSeparator));
            // In a loop a date input (3) is a number, as the number input (2). A text input
            // has its apostrophes doubled whatever the escape flag (field 8) says.
            // differs: sql-apostrophes-doubled
            const CString typeText = type == 3 ? CString(kValueNumber) : IntToString(type);
            CString literal;
            CString error;
            // An input that cannot be rendered ends the opening before anything is executed, with
            // the same code and location as a failed call.
            if (!RenderSqlValue(page, args.context, typeText, GetDelimitedField(items[index], 1, kPartSeparator),
                                GetDelimitedField(items[index], 2, kPartSeparator), rawValues, literal, error)) {
                Fail(args, -203, error, u"1.302");
                return false;
            }
            call += (index > 0 ? u", " : u"") + literal;
        }
        call += u")";
    }
    call += u"}";
    if (!data.Execute(call)) {
        Fail(args, -203, data.errorText, u"1.302");
        return false;
    }
    // Passed as not local whatever the source is, because FetchRow reads this kind from the row
    // texts and not from cells.
    TakeRows(source, data, false);
    return true;
}

bool OpenTableSelect(ActionPage& page, const CommandArgs& args, const std::vector<CString>& fields,
                     DataLoopSource& source)
{
    const CString items = FieldAt(fields, 2);
    // The table is named by the first part of the first item, since the list is cut at its first
    // part separator.
    const CString table = ReferenceName(GetDelimitedField(items, 0, kPartSeparator), u"TBL");
    DataSource data(Host(page));
    if (Host(page) == nullptr || !data.Connect(RunningPrefix(page, args), CString(), table, true)) {
        Fail(args, Host(page) == nullptr ? -401 : data.errorCode, data.errorText, u"1.303");
        return false;
    }
    // With the flag in field 4, or with a local source, the formats are dropped below. Each column
    // then has an empty pattern in FetchRow.
    const bool rawValues = StringToInt(FieldAt(fields, 4)) == 1 || data.isLocal;
    const TableSelect select = BuildTableSelect(page, args.context, data.tablePrefix, data.uaqFlag, data.noLock,
                                                FieldAt(fields, 0), items, FieldAt(fields, 3), kItemSeparator);
    if (!data.Execute(select.sql)) {
        Fail(args, data.errorCode, u"Error executing an SQL query!\r\n" + data.errorText, u"1.307");
        return false;
    }
    // BuildTableSelect returns these lists together with the statement. FetchRow pairs them with
    // the result by column number, so they must not be reordered or filtered here.
    source.targets = select.targets;
    source.types = select.types;
    source.formats = rawValues ? CString() : select.formats;
    StoreRecordCount(args, data.GetRowCount());
    TakeRows(source, data, data.isLocal);
    return true;
}

// Fields: 2 connection profile, 3 statement, 4 targets, 6 project prefix. This kind has no types
// or formats, so FetchRow treats its columns as type 1 without a pattern.
bool OpenSqlText(ActionPage& page, const CommandArgs& args, const std::vector<CString>& fields,
                 DataLoopSource& source)
{
    const CString prefix = ProjectPrefixOf(page, args, FieldAt(fields, 6));
    DataSource data(Host(page));
    if (Host(page) == nullptr || !data.Connect(prefix, ReferenceName(FieldAt(fields, 2), u"DBPRF"), CString(), true)) {
        Fail(args, Host(page) == nullptr ? -101 : data.errorCode,
             Host(page) == nullptr ? CString(u"Not connected to local database!") : data.errorText, u"1.310");
        return false;
    }
    CString sql = EvaluateTextField(page, FieldAt(fields, 3), args.context);
    sql.TrimLeft();
    if (!data.Execute(sql)) {
        // When this returns true the error record is already written, so the general message is
        // used only for the other failures.
        if (!RefusedAsTooLong(args, data.errorCode))
            Fail(args, -103, u"Error executing an SQL query!\r\n" + data.errorText, u"1.314");
        return false;
    }
    source.targets = FieldAt(fields, 4);
    StoreRecordCount(args, data.GetRowCount());
    TakeRows(source, data, data.isLocal);
    return true;
}

void FetchRow(ActionPage& page, DataLoopSource& source, ExecutionContext* context)
{
    const std::vector<CString> targets = SplitPlain(source.targets, kItemSeparator);
    const std::vector<CString> types = SplitPlain(source.types, kItemSeparator);
    const std::vector<CString> formats = SplitPlain(source.formats, kItemSeparator);
    // Sized by the targets and not by the result. With three targets and two result columns the
    // third value stays empty, and its target is set to empty text.
    std::vector<CString> values(targets.size());
    for (size_t column = 0; column < targets.size(); ++column) {
        const int index = static_cast<int>(column);
        // A procedure's row is one text with its columns joined by the part separator. The other
        // kinds read single cells, with the column given before the row.
        if (source.kind == kProcedure)
            values[column] = GetDelimitedField(source.rows.rowTexts[source.position], index, kPartSeparator);
        else if (index < source.rows.columnCount)
            values[column] = ResultGetCell(&source.rows, index, source.position);
        // A cell past the cap (a remote row's) is refused before any target of its row
        // takes a value.
        if (!AdmitStoredText(values[column]))
            return;
    }
    // Reached only when the values of the whole row were admitted, so a row is stored completely
    // or not at all.
    for (size_t column = 0; column < targets.size(); ++column) {
        CString& value = values[column];
        CString target = targets[column];
        // Targets of the select and SQL kinds may carry further parts after the reference, which
        // are cut off here. OpenProcedure has already cut its targets out of their items.
        if (source.kind != kProcedure)
            target = GetDelimitedField(target, 0, kPartSeparator);
        const CString type = source.kind == kSqlText ? CString(u"1") : FieldAt(types, column);
        const CString pattern = FieldAt(formats, column);
        // A date read by a loop is flagged as a number, as the number type is.
        StoreResultValue(page, context, target, value, type, pattern, pattern.IsEmpty(), true);
    }
}

// ---- Kinds without a database --------------------------------------------------------------

void OpenTableRows(ActionPage& page, const std::vector<CString>& fields, DataLoopSource& source)
{
    source.tableId = StringToInt(ReferenceName(FieldAt(fields, 2), u"CTRL"));
    source.targets = FieldAt(fields, 3);
    int32_t rows = 0;
    bool totals = false;
    // A CTRL( that names no Table of the page runs no turn.
    if (!page.GetTableRows(source.tableId, rows, totals))
        return;
    // With totals, two of the reported rows are left out: 7 rows give 5 turns. A single row with
    // totals gives -1, which runs no turn because the position starts at 0.
    source.limit = rows > 0 && totals ? rows - 2 : rows;
}

// Fields: 2 XML text, 3 element name, 4 prefix flag, 5 target, 6 attribute list. The first three
// are evaluated once here; the attribute names are kept as expressions and evaluated on each turn.
bool OpenXml(ActionPage& page, const CommandArgs& args, const std::vector<CString>& fields, DataLoopSource& source)
{
    const CString text = EvaluateTextField(page, FieldAt(fields, 2), args.context);
    source.name = EvaluateTextField(page, FieldAt(fields, 3), args.context);
    source.withoutPrefix = StringToInt(EvaluateNumericField(page, FieldAt(fields, 4), args.context)) == 1;
    source.targets = FieldAt(fields, 5);
    source.attributes = FieldAt(fields, 6);
    source.xml = std::make_unique<XmlDocument>(text.ToUtf8());
    // The parser stops at a text of more values than the settings allow: it fails as
    // memory does, as the imports fail.
    if (RefuseValuesPastBound(args, source.xml->ValuesPastBound())) {
        source.xml.reset();
        return false;
    }
    // A text nested deeper than the parser goes is not the document it holds: what lies
    // deeper is missing from the tree. It is refused as a text without its root element,
    // before any turn, and the error stays readable after the loop.
    if (source.xml->NestedPastBound()) {
        source.xml.reset();
        Fail(args, -1002, u"Error loading root element from XML structure!", u"1.318");
        return false;
    }
    // The matches are not counted here. A missing root element is not noticed at this point
    // either: FetchXml reports it on the first turn.
    source.limit = kUnbounded;
    return true;
}

bool OpenJson(ActionPage& page, const CommandArgs& args, const std::vector<CString>& fields, DataLoopSource& source)
{
    const std::string text = EvaluateTextField(page, FieldAt(fields, 2), args.context).ToUtf8();
    json_error_t error;
    JsonLoad loaded = JsonLoad::Loaded;
    // JSON_DECODE_ANY lets a single value at the top level parse. Such a text then fails below as
    // not being an array, instead of as a syntax error.
    json_t* root = LoadJson(text, JSON_DECODE_ANY, &error, &loaded);
    // A text of more values than the settings allow is not parsed: it fails as memory
    // does, as the imports fail.
    if (RefuseValuesPastBound(args, loaded == JsonLoad::PastValueBound))
        return false;
    if (root == nullptr) {
        Fail(args, -2001, u"Error loading JSON!\r\n" + FormatJsonError(error), u"1.2041");
        return false;
    }
    // A top-level null is let through and simply runs no turn, while 5 or an object fails with
    // -2003. The root is released here because the loop has not taken it over yet.
    if (!json_is_array(root) && !json_is_null(root)) {
        json_decref(root);
        Fail(args, -2003, u"JSON is not an array!", u"1.2042");
        return false;
    }
    // From here the loop source owns the root and its destructor releases it.
    source.json = root;
    source.targets = FieldAt(fields, 3);
    source.kindTarget = FieldAt(fields, 4);
    source.limit = kUnbounded;
    return true;
}

// Fields: 2 mode, 3 target, 4 start, 5 condition, 6 step. Condition and step are stored
// unevaluated, because they have to be worked out again on each turn.
void OpenCounter(ActionPage& page, const CommandArgs& args, const std::vector<CString>& fields,
                 DataLoopSource& source)
{
    source.types = FieldAt(fields, 2);
    source.targets = FieldAt(fields, 3);
    const bool numeric = Numeric(source.types);
    const CString start = numeric ? EvaluateNumericField(page, FieldAt(fields, 4), args.context)
                                  : EvaluateTextField(page, FieldAt(fields, 4), args.context);
    // The start value is assigned on opening, so the condition already sees it when the first turn
    // is requested.
    AssignToReference(page, source.targets, start, true, !numeric, args.context);
    source.condition = FieldAt(fields, 5);
    source.name = FieldAt(fields, 6);
    // The position of a counter goes no further than 1, so this limit is not reached and the
    // condition alone ends the loop.
    source.limit = 2;
}

bool FetchXml(ActionPage& page, DataLoopSource& source, ExecutionContext* context, int32_t actionId)
{
    XmlElement* root = source.xml->GetRootElement();
    if (root == nullptr) {
        // The context may be null, and then there is no record to write to. Setting the position
        // to the limit makes later calls stop at once instead of reporting the error again.
        SetError(context != nullptr ? context->GetErrorRecord() : nullptr, -1002,
                 u"Error loading root element from XML structure!", u"1.318", actionId);
        source.position = source.limit;
        return false;
    }
    // Each turn goes on from the element the last one found: a search from the root for
    // the n-th element made the loop's cost grow with the square of its count.
    if (source.xmlWalk == nullptr)
        source.xmlWalk = std::make_unique<XmlElementWalk>(root, source.name, source.withoutPrefix);
    // Asks for the match with this number, counted from 0. LoopFetchNext raises the position by
    // one after each successful turn, so the walk is asked for the matches in order.
    XmlElement* element = source.xmlWalk->Find(source.position);
    if (element == nullptr) {
        source.position = source.limit;
        return false;
    }
    // The content is stored before the attribute names are evaluated, so a name expression can
    // already use this turn's value.
    AssignToReference(page, source.targets, GetXmlElementContent(element, 1024), true, true, context);
    if (!source.attributes.IsEmpty()) {
        for (const CString& item : SplitPlain(source.attributes, kItemSeparator)) {
            if (item.IsEmpty())
                continue;
            const CString name = EvaluateTextField(page, GetDelimitedField(item, 0, kPartSeparator), context);
            const CString target = GetDelimitedField(item, 1, kPartSeparator);
            // An item whose name evaluates to nothing, or that has no target, is skipped without
            // ending the turn.
            if (name.IsEmpty() || target.IsEmpty())
                continue;
            // An attribute the element lacks sets its target to empty text, so the value of an
            // earlier turn does not remain there.
            const XmlAttribute* attribute = FindXmlAttribute(element, name);
            AssignToReference(page, target, attribute != nullptr ? GetXmlAttributeValue(attribute) : CString(), true,
                              true, context);
        }
    }
    return true;
}

bool FetchJson(ActionPage& page, DataLoopSource& source, ExecutionContext* context)
{
    // json_array_get returns a borrowed reference, which must not be released, and null for an
    // index past the end. That null, or a root that is not an array, ends the loop.
    json_t* element = json_is_array(source.json) ? json_array_get(source.json, source.position) : nullptr;
    if (element == nullptr) {
        source.position = source.limit;
        return false;
    }
    JsonValueKind kind = JsonValueKind::None;
    const CString text = JsonValueToText(element, &kind);
    // Only numbers and booleans are assigned as non-text values. Strings, null and nested arrays
    // or objects go in as text.
    const bool isText = kind != JsonValueKind::Number && kind != JsonValueKind::Boolean;
    AssignToReference(page, source.targets, text, true, isText, context);
    AssignToReference(page, source.kindTarget, IntToString(static_cast<int>(kind)), true, false, context);
    return true;
}

}  // namespace

bool CmdLoopOpen(ActionPage& page, CommandArgs args, FlowBlock& block)
{
    const std::vector<CString> fields = SplitQuoted(args.parameters, kFieldSeparator);
    const int32_t kind = StringToInt(FieldAt(fields, 1));
    // The source stays in this local pointer until opening has succeeded. If an opener fails,
    // leaving the function releases whatever it had acquired, and the block is not changed.
    auto source = std::make_unique<DataLoopSource>();
    bool opened = true;
    switch (kind) {
    case kTableRows: OpenTableRows(page, fields, *source); break;
    case kProcedure: opened = OpenProcedure(page, args, fields, *source); break;
    case kTableSelect: opened = OpenTableSelect(page, args, fields, *source); break;
    case kSqlText: opened = OpenSqlText(page, args, fields, *source); break;
    case kTextPieces:
        source->text = EvaluateTextField(page, FieldAt(fields, 2), args.context);
        source->name = EvaluateTextField(page, FieldAt(fields, 3), args.context);
        source->targets = FieldAt(fields, 4);
        // Pieces are not counted here. The position moves to 1 only when the last piece is handed
        // out, so even an empty text runs one turn, with an empty piece.
        source->limit = 1;
        break;
    case kXmlElements: opened = OpenXml(page, args, fields, *source); break;
    case kCounter: OpenCounter(page, args, fields, *source); break;
    case kJsonArray: opened = OpenJson(page, args, fields, *source); break;
    default:
        // An unknown kind opens nothing and runs no turn.
        return (Succeed(args), true);
    }
    // The opener has already written its error, so nothing is added here and Succeed must not be
    // reached.
    if (!opened)
        return false;
    source->kind = kind;
    block.loopSourceKind = kind;
    // True just for the three kinds that take a result table from a data source through TakeRows.
    block.resultTableOwned = kind == kTableSelect || kind == kSqlText || kind == kProcedure;
    block.loopSource = std::move(source);
    Succeed(args);
    return true;
}

// Delivers the next turn into the targets and returns true, or returns false when the loop has
// ended. CmdLoopOpen has to have placed the source in the block before.
bool LoopFetchNext(ActionPage& page, FlowBlock& block, ExecutionContext* context, int32_t actionId)
{
    DataLoopSource* source = SourceOf(block);
    if (source == nullptr || source->position >= source->limit)
        return false;
    switch (source->kind) {
    case kTableRows:
        // Rows are selected counting from 0, while the target receives the number counted from 1:
        // the first turn selects row 0 and stores 1.
        page.SelectTableRow(source->tableId, source->position);
        AssignToReference(page, source->targets, IntToString(source->position + 1), true, false, context);
        break;
    case kProcedure:
    case kTableSelect:
    case kSqlText: FetchRow(page, *source, context); break;
    case kTextPieces: {
        // An empty separator would be found at the start for ever: the whole text is one
        // piece then.
        // Each turn searches on from where the last piece ended, so a text of n pieces
        // costs its length once, not once per piece.
        const int start = source->textStart;
        // With the text "a;b;" and the separator ";", the turns give "a", "b" and an empty last
        // piece: the search starts at 0, then 2, then 4, where nothing more is found.
        const int found = source->name.IsEmpty() ? -1 : source->text.Find(source->name, start);
        if (found >= 0) {
            AssignToReference(page, source->targets, source->text.Mid(start, found - start), true, true, context);
            source->textStart = found + source->name.GetLength();
            return true;
        }
        AssignToReference(page, source->targets, source->text.Mid(start), true, true, context);
        // The remainder has been handed out, so the text is dropped, and position 1 reaches the
        // limit. The next call returns false at the top.
        source->text.Empty();
        source->textStart = 0;
        source->position = 1;
        return true;
    }
    case kXmlElements:
        if (!FetchXml(page, *source, context, actionId))
            return false;
        break;
    case kCounter: {
        // The first turn uses the start value as it is; later ones assign the step's result first.
        // Starting at 1, with a step that adds 1 and a condition of at most 3, the turns see 1, 2
        // and 3, and the target is left at 4.
        if (source->position < 1) {
            source->position = 1;
        } else {
            const bool numeric = Numeric(source->types);
            const CString value = numeric ? EvaluateNumericField(page, source->name, context)
                                          : EvaluateTextField(page, source->name, context);
            AssignToReference(page, source->targets, value, true, !numeric, context);
        }
        // The condition is tested after the step and before the turn, so a start value that
        // already fails it runs no turn at all.
        return EvaluateCondition(page.Expressions(), source->condition, context, 1);
    }
    case kJsonArray:
        if (!FetchJson(page, *source, context))
            return false;
        break;
    default: return false;
    }
    // Only table, database, XML and JSON turns arrive here. Text pieces and the counter return
    // earlier, because they handle the position themselves.
    ++source->position;
    return true;
}
