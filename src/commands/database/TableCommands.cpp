// Table handles and their record commands: the handle query (local, attached or
// remote), the cursor moves and the filter, the record statements built from the page's
// bound controls, and the synchronisation marks.
#include "commands/database/TableCommands.h"

#include "actions/ReferenceAssignment.h"
#include "commands/database/CommandSupport.h"
#include "expressions/EvaluateExpression.h"
#include "expressions/StoredExpression.h"
#include "foundation/Conversions.h"
#include "foundation/DatePatterns.h"
#include "foundation/Tokenizer.h"
#include "runtime/DataSource.h"
#include "runtime/Query.h"
#include "runtime/SqlText.h"
#include "runtime/TableHandle.h"
#include "runtime/TextLimits.h"
#include "sync/link/RemoteResult.h"

#include <utility>
#include <vector>

using namespace database_commands;

namespace {

// Rejected values of bound controls (our own checks; the statement is never built).
constexpr int32_t kNotANumberError = -310;
// differs: record-commands-refuse-non-numbers
constexpr const char16_t* kNotANumberLocation = u"1.17";
// Refused dates share the code -310 with refused numbers; the location and the message tell the
// two apart.
constexpr const char16_t* kNotADateLocation = u"1.18";

// Takes the flag from the handle's data source or from the caller, so names follow the database
// that will run the statement.
CString Quoted(const CString& name, bool quote)
{
    return quote ? QuoteIdentifier(name) : name;
}

// Accepts the -1 of a failed search and answers null. The pointer leads into the page's own
// vector, so it must not be kept across a step that may change the list; the commands below look
// the handle up again after a query.
TableHandle* HandleAt(ActionPage& page, int index)
{
    std::vector<TableHandle>* handles = page.TableHandles();
    if (handles == nullptr || index < 0 || index >= static_cast<int>(handles->size()))
        return nullptr;
    return &(*handles)[index];
}

// " 1=1 " in front of a filter that begins with an ordering or grouping clause.
CString GuardLeadingClause(const CString& whereSql)
{
    // HandleStatement puts Where in front of a filter that is not empty, so ORDER BY A alone would
    // give an invalid statement; with the guard it reads Where 1=1 ORDER BY A. The comparison
    // ignores case and leading blanks, and nine characters are taken to recognise the form with
    // two blanks.
    CString trimmed = whereSql;
    trimmed.TrimLeft();
    CString head = trimmed.Left(9);
    head.MakeUpper();
    const CString eight = head.Left(8);
    if (eight == u"ORDER BY" || eight == u"GROUP BY" || head == u"ORDER  BY" || head == u"GROUP  BY")
        return u" 1=1 " + whereSql;
    return whereSql;
}

// Borrows a slot of the server pool for one statement, takes the rows over into the handle and
// gives the slot back. Once a slot has been opened, both the failing and the successful path have
// to release it.
int32_t QueryRemote(ActionPage& page, const CommandArgs& args, TableHandle& handle, const CString& statement)
{
    // The old rows go before the connection is tried, so after a failure here the handle has none.
    // The textRows flag must match the storage used below: row texts for a remote result, cells
    // for a local one.
    handle.ReleaseRows();
    handle.rows.textRows = true;
    DataSourceHost* host = Host(page);
    RemoteConnectionPool* pool = host != nullptr ? host->ServerPool() : nullptr;
    if (pool == nullptr) {
        // differs: sync-link-texts
        Fail(args, -201,
             u"Error executing query on table! Unable to connect to remote database!\r\nNot connected to remote database!",
             u"1.1179");
        return 0;
    }
    // Works on a copy, so the details of the running terminal do not end up in the handle's stored
    // profile.
    RemoteConnectionProfile profile = handle.profile;
    profile.terminalCode = host->TerminalCode();
    profile.clientVersion = host->IdentificationText();
    profile.sqlInjectionOn = host->SqlInjectionOn();
    int32_t slot = -1;
    CString error;
    if (pool->Open(slot, profile, error) != 0) {
        Fail(args, -201, u"Error executing query on table! Unable to connect to remote database!\r\n" + error,
             u"1.1179");
        return 0;
    }
    const int answer = pool->Execute(slot, statement);
    if (answer != 0) {
        // Read before the slot is released, because the text belongs to the connection in that
        // slot.
        const CString linkError = pool->GetLastError(slot);
        pool->ReleaseSlot(slot);
        // The two size results are compared first, so that they are reported as such and do not
        // fall into the general split below, where a negative answer is a connection error and a
        // positive one an SQL error.
        if (answer == synclink::kRemoteResultPastBound)
            Fail(args, kOutOfMemoryError, kOutOfMemoryMessage, kOutOfMemoryLocation);
        else if (answer == synclink::kRemoteAnswerPastCap)
            Fail(args, kTextTooLongError, kTextTooLongMessage, kTextTooLongLocation);
        else if (answer < 0)
            Fail(args, -201, u"Error connecting to remote database!\r\n" + linkError + u"\r\n" + statement, u"1.1587");
        else
            Fail(args, -202,
                 u"Error executing query on table! Error executing an SQL query in a remote database!\r\n" + linkError +
                     u"\r\n" + statement,
                 u"1.1180");
        return 0;
    }
    const int32_t rowCount = pool->GetRowCount(slot);
    StoreRecordCount(args, rowCount);
    if (rowCount > 0) {
        DetachedResult result = pool->DetachResult(slot);
        if (result) {
            // The row texts change owner: the handle takes the pointer and the detached result
            // gives it up, so that one holder is left to free them.
            handle.rows.rowTexts = result->rowTexts;
            result->rowTexts = nullptr;
        }
    }
    // The count follows what was taken over. If no rows could be detached it is 0, though the
    // stored record count keeps the number the server gave, and a cursor move cannot run into
    // missing data.
    handle.rows.rowCount = handle.rows.rowTexts != nullptr ? rowCount : 0;
    handle.rows.columnCount = pool->GetColumnCount(slot);
    // -1 stands for no current row. The callers place the cursor themselves.
    handle.rows.currentRow = -1;
    handle.queried = true;
    pool->ReleaseSlot(slot);
    return 1;
}

int32_t QueryLocal(ActionPage& page, const CommandArgs& args, TableHandle& handle, const CString& statement)
{
    DataSourceHost* host = Host(page);
    // A table of type 3 lives in a separate SQLite file, which is attached under the handle's
    // alias at the first query that needs it. If that fails the function returns before the rows
    // are released, so the handle still holds its previous result.
    if (handle.databaseType == 3 && host != nullptr && !host->IsDatabaseAttached(handle.alias)) {
        const CString error = host->AttachDatabase(handle.alias, handle.attachedFile, handle.password);
        if (!error.IsEmpty()) {
            Fail(args, -101, u"Error executing query on table! Unable to connect to SQLite database!\r\n" + error,
                 u"1.1177");
            return 0;
        }
    }
    handle.ReleaseRows();
    handle.rows.textRows = false;
    // The query object is local; what has to outlive it is detached into the handle below.
    Query query(DataDatabase(page));
    if (DataDatabase(page) == nullptr || !query.Execute(statement)) {
        Fail(args, -103, u"Error executing query on table!\r\n" + query.errorText + u"\r\n" + statement, u"1.1178");
        return 0;
    }
    const int32_t rowCount = query.GetRowCount();
    StoreRecordCount(args, rowCount);
    handle.rows.columnCount = query.GetColumnCount();
    // The cells pass to the handle, and as in the remote case the row count is 0 when there are
    // none to hold.
    if (rowCount > 0)
        handle.rows.cells = query.DetachResult();
    handle.rows.rowCount = handle.rows.cells != nullptr ? rowCount : 0;
    handle.rows.currentRow = -1;
    handle.queried = true;
    return 1;
}

// ---- Record statements ----------------------------------------------------------

struct RecordPieces {
    // The insert head and the values are left open, without their closing parenthesis, because
    // fields are appended one at a time; EditRecord closes them. The key is the bare condition
    // without Where, as the update, the delete and the duplicate check share it.
    CString insertHead, values, updateHead, key;
    int32_t fieldCount = 0;
    int32_t keyCount = 0;
};

// Where the table lives, from its connected data source.
struct TablePlace {
    CString prefix;
    bool local = true;
    int32_t databaseType = 1;
    bool quote = true;
    bool noLock = false;
};

// Fills the structure by position, so a change to the order of its members has to be made here as
// well.
TablePlace PlaceOf(const DataSource& source)
{
    return {source.tablePrefix, source.isLocal, source.remote.profileType, source.uaqFlag, source.noLock};
}

// "Select Count(*)" of the table's key columns; -1 when the read fails.
int32_t KeySize(ActionPage& page, const CString& tableName)
{
    // The table definition may live under a schema of its own, so the prefix is looked up by table
    // name and put before both definition tables.
    const CString schema = Host(page) != nullptr ? QuoteSchemaPrefix(GetTableSchemaPrefix(Host(page), tableName))
                                                 : CString();
    Query query(ProjectDatabase(page));
    if (ProjectDatabase(page) == nullptr ||
        !query.ExecuteWithValues(u"Select Count(*) From " + schema + u"MFTBC, " + schema +
                                     u"MFTAB Where TABTAB = ? And TBCIDO = TABIDO And TBCKEY = 1",
                                 {tableName}) ||
        !query.MoveFirst())
        return -1;
    // Zero is a valid answer and means a table without key columns; EditRecord tells it apart from
    // the -1 above.
    return StringToInt(query.GetField(0));
}

CString QualifiedTable(const TablePlace& place, const CString& table)
{
    return place.prefix + Quoted(table, place.quote);
}

// The messages and locations of one editing command.
struct EditSites {
    // The four commands fill this by position, with empty texts for the sites their kind does not
    // reach. A new member has to be added to each of those lists in the same place.
    const char16_t* connect;
    const char16_t* noField;
    const char16_t* keySize;
    const char16_t* keyIncomplete;
    const char16_t* noKey;
    const char16_t* checkFails;
    const char16_t* duplicate;
    const char16_t* insertAfterCheck;
    const char16_t* plainInsert;
    const char16_t* update;
    const char16_t* remove;
};

enum class EditKind { InsertOrUpdate, Insert, Update, Delete };

// The order is connect, compose the handle's query, build the pieces, check fields and key, write,
// close and query again. Everything that can be refused beforehand is tested before the write. If
// the query afterwards fails, the command returns 0 with that error although the record has
// already been written.
int32_t EditRecord(ActionPage& page, const CommandArgs& args, EditKind kind, const EditSites& sites)
{
    const CString table = ReferenceName(args.parameters, u"TBL");
    DataSource source(Host(page));
    if (Host(page) == nullptr || !source.Connect(RunningPrefix(page, args), CString(), table, true)) {
        CString message = source.errorText;
        // Two of the commands put an extra line in front of the connection error; the other two
        // pass it on as it is.
        if (kind == EditKind::Delete || kind == EditKind::InsertOrUpdate)
            message = u"Error reading ODBC configuration from the database!\r\n" + message;
        Fail(args, Host(page) == nullptr ? -401 : source.errorCode, message, sites.connect);
        return 0;
    }
    const TablePlace place = PlaceOf(source);
    // The handle's query after the write is composed first: a value refused in its filter
    // or order stops the command before anything is written.
    // differs: requery-composed-before-write
    const TableRequery requery = PrepareTableRequery(page, args, table);
    RecordPieces pieces;
    const bool wantsInsert = kind == EditKind::Insert || kind == EditKind::InsertOrUpdate;
    const bool wantsUpdate = kind == EditKind::Update || kind == EditKind::InsertOrUpdate;
    // Pieces the kind does not use are passed as null and skipped. A delete asks for the key
    // condition alone, but the controls of the table are still read and checked.
    if (!BuildTableRecordSql(page, args, place.prefix, table, place.local, place.databaseType, place.quote,
                             wantsInsert ? &pieces.insertHead : nullptr, wantsInsert ? &pieces.values : nullptr,
                             wantsUpdate ? &pieces.updateHead : nullptr, &pieces.key, pieces.fieldCount,
                             pieces.keyCount))
        return 0;
    // A delete needs no fields of its own; if the page binds none, the key tests below stop it.
    if (kind != EditKind::Delete && pieces.fieldCount == 0) {
        Fail(args, -303,
             (kind == EditKind::Update ? u"There are no fields to update on the table "
                                       : u"There are no fields to insert on the table ") +
                 table,
             sites.noField);
        return 0;
    }
    const int32_t keySize = KeySize(page, table);
    if (keySize < 0) {
        Fail(args, -408, u"Error reading the fields from the table " + table, sites.keySize);
        return 0;
    }

    // Closes the two open lists. A local table T with column A set to 5 gives Insert Into T
    // (M_SYN, A) Values('N', 5), apart from the quotes around the names. The text is used only by
    // the kinds that asked for the pieces.
    const CString insert = pieces.insertHead + u")" + pieces.values + u")";
    const CString update = pieces.updateHead + u" Where " + pieces.key;
    // Runs one statement on the connected source and records the error with the code and location
    // of the place it was called from. The duplicate check and the write both go through it.
    const auto run = [&](const CString& sql, int32_t code, const char16_t* prefix, const char16_t* location) {
        if (source.Execute(sql))
            return true;
        Fail(args, code, prefix + table + u"\n" + source.errorText, location);
        return false;
    };
    // Its result says whether the check could be run, and found whether the record exists. The two
    // must not be mixed up, since a failed read would otherwise look like a free key.
    const auto duplicateCheck = [&](bool& found) {
        const CString sql = u"Select * From " + QualifiedTable(place, table) +
                            (place.noLock ? u"(nolock) Where " : u" Where ") + pieces.key;
        if (!run(sql, -304, u"Error reading the records from the table ", sites.checkFails))
            return false;
        found = source.MoveFirst() && !source.IsEOF();
        return true;
    };
    // True when the page supplies at least as many key fields as the table defines, and at least
    // one. With two key columns and one bound control it is false, and so it is for a table
    // without a key.
    const bool keyComplete = pieces.keyCount >= keySize && pieces.keyCount > 0;

    bool written = false;
    switch (kind) {
    case EditKind::Insert:
        // With an incomplete key there is nothing to look up, so the insert runs unchecked and the
        // database decides. The two ways report different locations.
        if (keyComplete) {
            bool found = false;
            if (!duplicateCheck(found))
                return 0;
            if (found) {
                Fail(args, -306,
                     u"It's not possible to insert a record in the table \"" + table +
                         u"\". It would create duplicate records on primary key!",
                     sites.duplicate);
                return 0;
            }
            written = run(insert, -305, u"Error inserting a record on the table ", sites.insertAfterCheck);
        } else {
            written = run(insert, -305, u"Error inserting a record on the table ", sites.plainInsert);
        }
        break;
    case EditKind::Update:
    case EditKind::Delete:
        // These statements take their Where from the key, so a part missing from it would let them
        // reach several rows. With two key columns and one bound, the command stops here with -7.
        if (pieces.keyCount < keySize) {
            Fail(args, -7, u"Primary key for table \"" + table + u"\" not specified!", sites.keyIncomplete);
            return 0;
        }
        // Reached by a table that defines no key: 0 of 0 fields passes the test above, but the
        // condition is empty and the statement would have nothing behind its Where.
        if (pieces.keyCount == 0) {
            Fail(args, -308,
                 kind == EditKind::Update
                     ? u"Not possible to update a record from the table \"" + table +
                           u"\". No key found or incomplete key!"
                     : u"Not possible to delete a record from table \"" + table + u"\". Key not found or incomplete!",
                 sites.noKey);
            return 0;
        }
        if (kind == EditKind::Update)
            written = run(update, -309, u"Error updating a record from the table ", sites.update);
        else
            written = run(u"Delete From " + QualifiedTable(place, table) + u" Where " + pieces.key, -307,
                          u"Error deleting a record from the table ", sites.remove);
        break;
    case EditKind::InsertOrUpdate:
        // Stricter than the plain insert, which accepts an incomplete key: without the full key it
        // cannot be decided whether the record exists.
        if (pieces.keyCount < keySize) {
            Fail(args, -7, u"Primary key for table \"" + table + u"\" not specified!", sites.keyIncomplete);
            return 0;
        }
        // Past the test above this is false only for a table without key columns, which is why the
        // other branch just inserts.
        if (keyComplete) {
            bool found = false;
            if (!duplicateCheck(found))
                return 0;
            written = found ? run(update, -309, u"Error updating a record from the table ", sites.update)
                            : run(insert, -305, u"Error inserting a record on the table ", sites.insertAfterCheck);
        } else {
            written = run(insert, -305, u"Error inserting a record on the table ", sites.plainInsert);
        }
        break;
    }
    if (!written)
        return 0;
    source.Close();
    // Runs the statement composed before the write, so the filter and the order keep the values
    // they had when the command started.
    if (!RunTableRequery(page, args, requery))
        return 0;
    Succeed(args);
    return 1;
}

// The condition of the synchronisation-mark commands as SQL.
CString ConditionSql(ActionPage& page, const CommandArgs& args, const CString& marker, const CString& condition)
{
    // References are expanded with quoted names and without prefix or lock hint, unlike in a
    // handle's filter, since both callers address one table by its quoted name.
    if (marker == kSqlTextFormatMarker)
        return page.ExpandSqlReferences(condition, nullptr, true, false, CString(), args.context);
    return EvaluateTextField(page, condition, args.context);
}

}  // namespace

// ---- Handles ------------------------------------------------------------------------

namespace {

// The statement of a handle's query: its Select with the filter and the order evaluated
// now. A value refused there unwinds before anything runs; the handle keeps its rows.
CString HandleStatement(ActionPage& page, const CommandArgs& args, TableHandle* handle)
{
    // A copy, so that what the expansion adds to the statement does not build up in the handle
    // from one query to the next.
    CString statement = handle->baseSelect;
    CString whereSql;
    CString orderSql;
    if (handle->formatMarker == kSqlTextFormatMarker) {
        // The filter and then the order are expanded against the same statement, which is passed
        // along so that it can be extended; the Where and Order By are attached afterwards.
        whereSql = page.ExpandSqlReferences(handle->whereText, &statement, handle->quoteNames, handle->noLockHint,
                                            handle->tablePrefix, args.context);
        orderSql = page.ExpandSqlReferences(handle->orderText, &statement, handle->quoteNames, handle->noLockHint,
                                            handle->tablePrefix, args.context);
        // Needed for SQL text alone, where a stored filter may consist of just an ordering or
        // grouping clause.
        whereSql = GuardLeadingClause(whereSql);
    } else {
        ExpressionOptions whereOptions;
        whereOptions.sqlText = &statement;
        whereOptions.quoteNames = handle->quoteNames;
        whereOptions.noLockHint = handle->noLockHint;
        whereSql = EvaluateExpression(page.Expressions(), handle->whereText, nullptr, 1, kEvaluateText, whereOptions);
        orderSql =
            EvaluateExpression(page.Expressions(), handle->orderText, nullptr, 1, kEvaluateText, ExpressionOptions());
    }
    // Stored after both have been evaluated, so a refusal in the order does not leave the new
    // filter beside the old order.
    handle->whereSql = std::move(whereSql);
    handle->orderSql = std::move(orderSql);
    // With the base Select A From T, the filter A > 5 and the order A, the result is Select A From
    // T Where A > 5 Order By A. Empty parts leave out their keyword too.
    if (!handle->whereSql.IsEmpty())
        statement += u" Where " + handle->whereSql;
    if (!handle->orderSql.IsEmpty())
        statement += u" Order By " + handle->orderSql;
    return statement;
}

int32_t RunHandleQuery(ActionPage& page, const CommandArgs& args, TableHandle& handle, const CString& statement)
{
    return handle.remote ? QueryRemote(page, args, handle, statement) : QueryLocal(page, args, handle, statement);
}

}  // namespace

// Returns 0 without recording an error when the index has no handle. The statement is composed
// before the run, because running it releases the rows that the filter's evaluation might still
// depend on.
int32_t QueryTable(ActionPage& page, const CommandArgs& args, int index)
{
    TableHandle* handle = HandleAt(page, index);
    if (handle == nullptr)
        return 0;
    const CString statement = HandleStatement(page, args, handle);
    return RunHandleQuery(page, args, *handle, statement);
}

// The first half of a requery, to be called before a write. For a table without a handle the index
// finds nothing and the statement stays empty, which the second half takes as nothing to do.
TableRequery PrepareTableRequery(ActionPage& page, const CommandArgs& args, const CString& tableName)
{
    TableRequery requery;
    requery.index = FindHandle(page, tableName);
    if (TableHandle* handle = HandleAt(page, requery.index))
        requery.statement = HandleStatement(page, args, handle);
    return requery;
}

// The second half, for after the write. It runs the query whether or not the handle had been
// queried before, and true also covers a table without a handle.
bool RunTableRequery(ActionPage& page, const CommandArgs& args, const TableRequery& requery)
{
    TableHandle* handle = HandleAt(page, requery.index);
    if (handle == nullptr)
        return true;
    // Remembered because the query sets the current row to -1.
    const int32_t row = handle->rows.currentRow;
    if (!RunHandleQuery(page, args, *handle, requery.statement))
        return false;
    handle = HandleAt(page, requery.index);
    // Falls back to the first row when the old position no longer exists, for instance after the
    // last record was deleted. The position is kept by number, so after an insert it may hold a
    // different record.
    if (!ResultMoveTo(&handle->rows, row))
        ResultMoveFirst(&handle->rows);
    return true;
}

// Both halves in one call, for callers with no write to place between them.
bool RequeryTableHandle(ActionPage& page, const CommandArgs& args, const CString& tableName)
{
    return RunTableRequery(page, args, PrepareTableRequery(page, args, tableName));
}

// ---- Navigation -----------------------------------------------------------------------

namespace {

enum class Move { Next, Previous, First, Last };

// Returns 0 without an error of its own when the table has no handle. Otherwise it reads the rows
// on first use, moves, and records -301 when there is no such row.
int32_t MoveRecord(ActionPage& page, const CommandArgs& args, Move move)
{
    const int index = FindHandle(page, ReferenceName(args.parameters, u"TBL"));
    if (index < 0)
        return 0;
    // Loads the rows at the first move, so a page need not query a table before walking it. If
    // that query fails, its error is already recorded.
    if (!HandleAt(page, index)->queried && !QueryTable(page, args, index))
        return 0;
    // Looked up after the query, which may have replaced the contents of the handle.
    ResultTable* rows = &HandleAt(page, index)->rows;
    switch (move) {
    case Move::Next:
        if (ResultMoveNext(rows))
            break;
        // Puts the cursor back on the last row, so that bound values still show a record after the
        // failed move; the error is what ends a loop over the records.
        ResultMoveLast(rows);
        Fail(args, -301, u"Record not found or reached end of records!", u"1.3");
        return 0;
    case Move::Previous:
        if (ResultMovePrevious(rows))
            break;
        // The counterpart at the start: the cursor stays on the first row and the move still
        // counts as failed.
        ResultMoveFirst(rows);
        Fail(args, -301, u"Record not found or was already on first record!", u"1.5");
        return 0;
    case Move::First:
        // Fails when the result has no rows.
        if (ResultMoveFirst(rows))
            break;
        Fail(args, -301, u"Record not found!", u"1.7");
        return 0;
    case Move::Last:
        if (ResultMoveLast(rows))
            break;
        Fail(args, -301, u"Record not found!", u"1.9");
        return 0;
    }
    Succeed(args);
    return 1;
}

}  // namespace

int32_t CmdTableNext(ActionPage& page, CommandArgs args)
{
    return MoveRecord(page, args, Move::Next);
}

int32_t CmdTablePrevious(ActionPage& page, CommandArgs args)
{
    return MoveRecord(page, args, Move::Previous);
}

int32_t CmdTableFirst(ActionPage& page, CommandArgs args)
{
    return MoveRecord(page, args, Move::First);
}

int32_t CmdTableLast(ActionPage& page, CommandArgs args)
{
    return MoveRecord(page, args, Move::Last);
}

int32_t CmdTableRequery(ActionPage& page, CommandArgs args)
{
    // A table without a handle counts as done here, whereas the cursor moves return 0 for it.
    const int index = FindHandle(page, ReferenceName(args.parameters, u"TBL"));
    if (index < 0) {
        Succeed(args);
        return 1;
    }
    // The row number must be taken before the query resets it. It is then restored as in
    // RunTableRequery, with the first row as the fallback.
    const int32_t row = HandleAt(page, index)->rows.currentRow;
    if (!QueryTable(page, args, index))
        return 0;
    ResultTable* rows = &HandleAt(page, index)->rows;
    if (!ResultMoveTo(rows, row))
        ResultMoveFirst(rows);
    Succeed(args);
    return 1;
}

// Stores the new filter and order without running them. Rows already read stay in place, as does
// the queried flag, so the change shows with the next query, such as CmdTableRequery.
int32_t CmdTableSetFilter(ActionPage& page, CommandArgs args)
{
    Tokenizer fields(args.parameters, kFieldSeparator);
    const CString marker = fields.NextToken();
    const CString table = ReferenceName(fields.NextToken(), u"TBL");
    // The value is not used, but the field has to be taken from the tokenizer at this point, or
    // the filter would be read from the wrong place; the same goes for the field in front of the
    // order.
    EvaluateNumericField(page, fields.NextToken(), args.context);
    const CString where = fields.NextToken();
    EvaluateNumericField(page, fields.NextToken(), args.context);
    const CString order = fields.NextToken();
    const int index = FindHandle(page, table);
    if (index < 0)
        return 0;
    TableHandle* handle = HandleAt(page, index);
    handle->formatMarker = marker;
    handle->whereText = where;
    handle->orderText = order;
    // The composed SQL belongs to the old texts. HandleStatement fills both again at the next
    // query.
    handle->whereSql.Empty();
    handle->orderSql.Empty();
    return 1;
}

// ---- Record editing ---------------------------------------------------------------------

bool BuildTableRecordSql(ActionPage& page, const CommandArgs& args, const CString& tablePrefix,
                         const CString& tableName, bool local, int32_t databaseType, bool quoteNames,
                         CString* insertHead, CString* values, CString* updateHead, CString* keyCondition,
                         int32_t& fieldCount, int32_t& keyFieldCount)
{
    // Counts and pieces start from zero, so what a caller passes in is overwritten. After a false
    // return the pieces are incomplete and must not be run.
    fieldCount = 0;
    keyFieldCount = 0;
    for (CString* piece : {insertHead, values, updateHead, keyCondition})
        if (piece != nullptr)
            piece->Empty();
    const auto append = [](CString* piece, const CString& text) {
        if (piece != nullptr)
            *piece += text;
    };

    // Local tables outside an attached file carry M_SYN; type 3 and remote tables are written
    // without it.
    const bool markRows = local && databaseType != 3;
    if (markRows) {
        // The heads already end with a first column, so the fields that follow must each begin
        // with a comma. The table name is quoted here regardless of quoteNames, which still
        // governs the field names.
        append(insertHead, u"Insert Into " + tablePrefix + QuoteIdentifier(tableName) + u" (M_SYN");
        append(values, u" Values('N'");
        append(updateHead, u"Update " + tablePrefix + QuoteIdentifier(tableName) + u" Set M_SYN = 'N'");
    } else {
        append(insertHead, u"Insert Into " + tablePrefix + Quoted(tableName, quoteNames) + u" (");
        append(values, u" Values(");
        append(updateHead, u"Update " + tablePrefix + Quoted(tableName, quoteNames) + u" Set ");
    }

    const CString schema =
        Host(page) != nullptr ? QuoteSchemaPrefix(GetTableSchemaPrefix(Host(page), tableName)) : CString();
    Query query(ProjectDatabase(page));
    // One lookup in the project database for each control that saves into this table. Controls for
    // other tables or without a field are passed over, so the field count can end at 0 and is left
    // for the caller to judge.
    for (const BoundControl& control : page.BoundControls()) {
        if (control.saveTable.CompareNoCase(tableName) != 0 || control.saveField.IsEmpty())
            continue;
        const CString& field = control.saveField;
        if (ProjectDatabase(page) == nullptr ||
            !query.ExecuteWithValues(u"Select TBCTYP, TBCKEY, TBCIMK From " + schema + u"MFTBC, " + schema +
                                         u"MFTAB Where TABTAB = ? And TBCIDO = TABIDO And TBCCOL = ?",
                                     {tableName, field})) {
            Fail(args, -408, u"Error reading the fields from the table " + tableName, u"1.14");
            return false;
        }
        // A missing row means the control is bound to a column the table definition does not have.
        // The command stops instead of dropping the field without notice.
        if (!query.MoveFirst()) {
            Fail(args, -409, u"There is no field " + field + u" on the table " + tableName, u"1.16");
            return false;
        }
        const int type = StringToInt(query.GetField(0));
        const bool key = query.GetField(1) == u"1";
        const CString pattern = query.GetField(2);

        CString literal;
        // These are the column types of the table definition, not the value types of the SQL
        // commands: 4 is a date here, 5 a time, 6 both together and 1 a text. Other types take the
        // number branch below.
        if (type == 1 || type == 4 || type == 5 || type == 6) {
            CString value = control.value;
            // Comes before the mandatory test, so an empty control of this kind is saved as 0 and
            // does not count as unfilled.
            if (value.IsEmpty() && control.valueKind == 2)
                value = u"0";
            if (value.IsEmpty() && control.mandatory) {
                Fail(args, -302,
                     u"It is necessary to fill the control linked to the field " + field + u" of the table " +
                         control.saveTable,
                     u"1.15");
                return false;
            }
            // Layout patterns apply to remote databases; a local table stores dates and times in
            // their internal form.
            const bool laidOut = !local && type != 1;
            if (laidOut)
                value = type == 4 ? FormatDate(value, pattern)
                                  : type == 5 ? FormatTime(value, pattern) : FormatDateTime(value, pattern);
            if (laidOut && pattern.Find(u'(') >= 0 && pattern.Find(u')') >= 0) {
                // The pattern is an SQL expression around the laid-out value, which is
                // written bare: only a value made of digits may go there.
                if (!IsAllDigits(control.value, control.value.GetLength())) {
                    // differs: record-commands-refuse-non-numbers
                    Fail(args, kNotANumberError,
                         u"The value of the control linked to the field " + field + u" of the table " + tableName +
                             u" is not a valid date or time!",
                         kNotADateLocation);
                    // The test looks at the control's own value, because the laid-out text may
                    // contain the words and signs of the pattern: 20240315 is accepted, 15.03.2024
                    // is not.
                    return false;
                }
                literal = value;
            } else {
                literal = QuoteText(value);
            }
        } else if (!NumberLiteral(control.value, literal)) {
            // A number is written without quotes, so text that is no number ends the command here.
            // RenderSqlValue answers the same case differently and quotes the text.
            Fail(args, kNotANumberError,
                 u"The value of the control linked to the field " + field + u" of the table " + tableName +
                     u" is not a number!",
                 kNotANumberLocation);
            return false;
        }

        // With M_SYN in front the first field needs a comma as well: (M_SYN, A, B against (A, B
        // for a table without marks.
        if (markRows || fieldCount != 0) {
            append(insertHead, u", ");
            append(values, u", ");
            append(updateHead, u", ");
        }
        append(insertHead, Quoted(field, quoteNames));
        // Key fields go into the Set list like the others. They receive the same literal the
        // condition compares with, so the key does not change.
        append(updateHead, Quoted(field, quoteNames) + u" = ");
        append(values, literal);
        append(updateHead, literal);
        if (key) {
            if (keyCondition != nullptr) {
                // Two keys A and B with the values 5 and x give A = 5 And B = 'x', apart from
                // spacing. The parts are joined with And, so the condition narrows to one record
                // once the key is complete.
                if (keyFieldCount != 0)
                    *keyCondition += u" And ";
                *keyCondition += u" " + Quoted(field, quoteNames) + u" = " + literal;
            }
            // Counted even without a condition to build, since the caller compares the number with
            // the size of the table's key.
            ++keyFieldCount;
        }
        ++fieldCount;
    }
    return true;
}

int32_t CmdTableInsert(ActionPage& page, CommandArgs args)
{
    // The empty texts belong to the update, delete and key errors, which an insert does not reach.
    return EditRecord(page, args, EditKind::Insert,
                      {u"1.10", u"1.28", u"1.523", u"", u"", u"1.29", u"1.31", u"1.30", u"1.32", u"", u""});
}

int32_t CmdTableUpdate(ActionPage& page, CommandArgs args)
{
    // Fills the sites for the connection, the fields, the key tests and the update; the insert and
    // duplicate sites stay empty.
    return EditRecord(page, args, EditKind::Update,
                      {u"1.59", u"1.77", u"1.519", u"1.520", u"1.79", u"", u"", u"", u"", u"1.78", u""});
}

int32_t CmdTableDelete(ActionPage& page, CommandArgs args)
{
    // The second text is empty because a delete is exempt from the test for missing fields.
    return EditRecord(page, args, EditKind::Delete,
                      {u"1.39", u"", u"1.521", u"1.522", u"1.54", u"", u"", u"", u"", u"", u"1.53"});
}

int32_t CmdTableInsertOrUpdate(ActionPage& page, CommandArgs args)
{
    // The site for a duplicate record stays empty: finding the record leads to the update here and
    // is no error.
    return EditRecord(page, args, EditKind::InsertOrUpdate,
                      {u"1.84", u"1.102", u"1.517", u"1.518", u"", u"1.103", u"", u"1.104", u"1.106", u"1.105", u""});
}

// ---- Synchronisation marks ------------------------------------------------------------

namespace {

// The alias under which a table's file is attached, with its point, when the table's
// profile is a local file profile; otherwise empty (the data database's own table). Read
// from the profile tables alone: nothing attaches the file here, so while it is not
// attached the statement fails on the missing table instead of marking another one.
CString AttachedTablePrefix(ActionPage& page, const CString& table)
{
    DataSourceHost* host = Host(page);
    if (host == nullptr || ProjectDatabase(page) == nullptr)
        return CString();
    const CString schema = QuoteSchemaPrefix(GetTableSchemaPrefix(host, table));
    Query profile(ProjectDatabase(page));
    // The prefix applies only to a profile of type 3 whose ODBNUM is not above 0; other profiles
    // leave the table name without one.
    if (!profile.ExecuteWithValues(u"Select ODBTYP, ODBNUM, ODBDBN From " + schema + u"MFTAB, " + schema +
                                       u"MFODB Where TABTAB = ? And TABIDP = ODBIDP",
                                   {table}) ||
        !profile.MoveFirst() || StringToInt(profile.GetField(0)) != 3 || StringToInt(profile.GetField(1)) > 0)
        return CString();
    const CString alias = profile.GetField(2);
    // An empty alias must not leave a lone point in front of the table name.
    return alias.IsEmpty() ? CString() : QuoteIdentifier(alias) + u".";
}

}  // namespace

// Sets M_SYN to 'Y' or 'N' directly in the local database, for the rows of the condition. Handles
// are not queried again, so rows already read keep the mark they were read with.
int32_t CmdTableMarkSynchronised(ActionPage& page, CommandArgs args)
{
    Tokenizer fields(args.parameters, kFieldSeparator);
    const CString marker = fields.NextToken();
    const CString table = ReferenceName(fields.NextToken(), u"TBL");
    // Anything other than exactly "1", an empty field included, marks the rows as not
    // synchronised.
    const CString mark = fields.NextToken() == u"1" ? CString(u"Y") : CString(u"N");
    CString condition = fields.NextToken();
    condition.Trim();

    // A table of an attached file is marked there, never in a same-named table of the
    // data database. The marks are local whatever the table's profile: nothing is
    // connected or attached for them.
    // differs: sync-marks-attached-alias
    const CString prefix = AttachedTablePrefix(page, table);
    CString sql = u"Update  " + prefix + QuoteIdentifier(table) + u" Set M_SYN  = '" + mark + u"' ";
    if (!condition.IsEmpty()) {
        const CString value = ConditionSql(page, args, marker, condition);
        // An expression that yields nothing leaves out the Where, and the mark goes to the whole
        // table. For SQL text the Where stays even if the expansion is empty, and the statement
        // then fails instead of touching all rows.
        if (marker == kSqlTextFormatMarker || !value.IsEmpty())
            sql += u" Where " + value;
    }
    Query query(DataDatabase(page));
    if (DataDatabase(page) == nullptr || !query.Execute(sql)) {
        Fail(args, -103, u"Error executing an SQL query!\r\n" + query.errorText, u"1.460");
        return 0;
    }
    Succeed(args);
    return 1;
}

// Composes the condition and the handle's query first, then connects, deletes and queries the
// handle again, so a value refused in either of them stops the command before rows are gone.
int32_t CmdTableDeleteSynchronized(ActionPage& page, CommandArgs args)
{
    Tokenizer fields(args.parameters, kFieldSeparator);
    const CString marker = fields.NextToken();
    const CString table = ReferenceName(fields.NextToken(), u"TBL");
    const int restriction = StringToInt(EvaluateNumericField(page, fields.NextToken(), args.context));
    const CString condition = fields.NextToken();
    const CString value = condition.IsEmpty() ? CString() : ConditionSql(page, args, marker, condition);
    // differs: requery-composed-before-write
    const TableRequery requery = PrepareTableRequery(page, args, table);

    DataSource source(Host(page));
    if (Host(page) == nullptr || !source.Connect(RunningPrefix(page, args), CString(), table, true)) {
        Fail(args, Host(page) == nullptr ? -401 : source.errorCode, source.errorText, u"1.113");
        return 0;
    }
    // Tested before the statement is built: M_SYN is the mark of local rows, and the delete must
    // not reach a server's table.
    if (!source.isLocal) {
        Fail(args, -205, u"Operation not allowed on remote database!", u"1.114");
        return 0;
    }
    // The attached file's alias goes in front, so that the rows deleted are the table's.
    // differs: sync-marks-attached-alias
    CString sql = u"Delete From " + source.tablePrefix + QuoteIdentifier(table);
    // Restriction 2 deletes rows already synchronised, 3 those still waiting; other numbers add no
    // test on the mark.
    const CString mark = restriction == 2 ? CString(u"Y") : restriction == 3 ? CString(u"N") : CString();
    // With the condition A = 5 and restriction 2 the text ends in Where A = 5 And M_SYN = 'Y';
    // without a condition the mark alone follows the Where. With neither there is no Where, and
    // the table is emptied.
    if (!value.IsEmpty()) {
        sql += u" Where " + value;
        if (!mark.IsEmpty())
            sql += u" And M_SYN = '" + mark + u"'";
    } else {
        sql += u" ";
        if (!mark.IsEmpty())
            sql += u" Where M_SYN = '" + mark + u"'";
    }
    if (!source.Execute(sql)) {
        Fail(args, source.errorCode, u"Error deleting table " + table + u"\n" + source.errorText, u"1.115");
        return 0;
    }
    source.Close();
    // As after a record edit, a failure here returns 0 although the rows have already been
    // deleted.
    if (!RunTableRequery(page, args, requery))
        return 0;
    Succeed(args);
    return 1;
}
