// The local schema synchronisation of an installation: every local table of MFTAB is
// created, or rebuilt with its rows when the statement that would create it now differs
// from the one SQLite keeps, and its MFIND indexes are created, replaced or dropped; one
// savepoint of the data database holds the whole run. Names reach the statements quoted
// as identifiers and the lookups as bound values, so no name of a project changes what a
// statement does.
#include "foundation/Conversions.h"
#include "runtime/Query.h"
#include "runtime/SqlText.h"
#include "sync/transfer/DataTransfer.h"
#include "sync/transfer/TransferSavepoints.h"

namespace {

// Brings the data database in line with the project's design, table by table: the Create statement
// is built from the MFTBC rows, compared as text with the one in sqlite_master, and on a
// difference the old table is renamed aside, a new one created and the rows copied over. Indexes
// follow, once their table has its final form. The helpers report failure through their error
// text, not their result, so the error must be tested before the result is used. A failure that
// ends the run rolls back the savepoint, which is opened before the first table and released after
// the last.
constexpr const char16_t* kSavepoint = u"_ZQ_CarregaTabelas_QZ_";
// One fixed name serves every rebuild, so a table still standing under it has to go before the
// next rename.
constexpr const char16_t* kTempTable = u"_Quorvel_Temp_Table_For_Data_Transfer_";
constexpr const char16_t* kReadError = u"Error reading the tables from the Data Base!";

// differs: transfer-table-names-bound
constexpr const char16_t* kTableLookup =
    u"Select sql from sqlite_master Where type='table' COLLATE NOCASE And name=? COLLATE NOCASE "
    u"And tbl_name=? COLLATE NOCASE";
// The table is part of the condition, so an index of this name on another table counts as not
// found, although SQLite keeps index names unique across the whole database.
constexpr const char16_t* kIndexLookup =
    u"Select sql from sqlite_master Where type='index' COLLATE NOCASE And name=? COLLATE NOCASE "
    u"And tbl_name=? COLLATE NOCASE";

CString Failure(const CString& sql, const Query& query)
{
    return sql + u"\r\n" + query.errorText;
}

// differs: numeric-size-whole
// A size or decimals of a decimal column: the stored text when it is a whole number, else
// 0, so that an empty or broken value never yields a statement that fails every run.
CString NumericPart(const CString& text)
{
    return IntegerLiteral(text).IsEmpty() ? CString(u"0") : text;
}

// Whether a statement kept by SQLite equals ours (none kept: differs).
bool Differs(Database* database, const CString& lookup, const std::vector<CString>& names, const CString& createSql,
             CString& error)
{
    // Cleared first because false has two meanings here: the statements are equal, or the lookup
    // failed. Only the error text tells them apart.
    error.Empty();
    Query query(database);
    if (!query.ExecuteWithValues(lookup, names, true)) {
        error = Failure(lookup, query);
        return false;
    }
    if (query.GetRowCount() == 0)
        return true;
    query.MoveFirst();
    // The whole text is compared, so even a changed space in a statement built below would rebuild
    // every such table once. Case is ignored because SQLite keeps the leading words in capitals,
    // CREATE TABLE for our Create Table.
    return query.GetField(0).CompareNoCase(createSql) != 0;
}

}  // namespace

// A text key column A of size 20 and an integer column B in table T give, leaving out the quoting
// of names, Create Table T (A NVARCHAR(20), B INT, M_SYN NVARCHAR(1),PRIMARY KEY (A)). An unknown
// column type returns false and leaves sql half built, so it must not be used then.
bool DataTransfer::TableCreateStatement(const CString& table, const std::vector<ColumnDefinition>& columns,
                                        CString& sql)
{
    sql = u"Create Table " + QuoteIdentifier(table) + u" (";
    CString keys;
    bool first = true;
    for (const ColumnDefinition& column : columns) {
        if (!first)
            sql += u", ";
        first = false;
        sql += QuoteIdentifier(column.name);
        switch (StringToInt(column.type)) {
        case 1: {
            const int size = StringToInt(column.size);
            // Size 255 still gives NVARCHAR(255); 256 or a negative size gives NTEXT.
            sql += size >= 0 && size <= 255 ? u" NVARCHAR(" + IntToString(size) + u")" : CString(u" NTEXT");
            break;
        }
        case 2:
            sql += u" INT";
            break;
        case 3:
            // Size 10 with empty decimals becomes NUMERIC(10,0).
            sql += u" NUMERIC(" + NumericPart(column.size) + u"," + NumericPart(column.decimals) + u")";
            break;
        case 4:
        case 5:
        case 6:
            sql += u" NTEXT";
            break;
        default:
            return false;
        }
        if (StringToInt(column.key) == 1)
            keys += (keys.IsEmpty() ? CString() : CString(u",")) + QuoteIdentifier(column.name);
    }
    // M_SYN is added to every table without a row in MFTBC. The leading comma relies on at least
    // one column standing before it.
    sql += u", M_SYN NVARCHAR(1)";
    // The key is a clause of its own because it may span several columns, in the order of the
    // list. SQLite may back it with an index named sqlite_autoindex, which the index clean-up has
    // to leave alone.
    if (!keys.IsEmpty())
        sql += u",PRIMARY KEY (" + keys + u")";
    sql += u")";
    return true;
}

// The table is taken from the first column, so the list must not be empty. Columns A with way 1
// and B with way 2 give (A Asc, B Desc); every way other than 2 is ascending.
CString DataTransfer::IndexCreateStatement(const CString& index, const std::vector<IndexColumn>& columns)
{
    CString sql = u"Create Index " + QuoteIdentifier(index) + u" On " +
                  QuoteIdentifier(columns.empty() ? CString() : columns.front().table) + u" (";
    for (size_t i = 0; i < columns.size(); ++i) {
        if (i > 0)
            sql += u", ";
        sql += QuoteIdentifier(columns[i].column) + (StringToInt(columns[i].way) == 2 ? u" Desc" : u" Asc");
    }
    return sql + u")";
}

bool DataTransfer::TableDiffers(Database* dataDatabase, const CString& table, const CString& createSql,
                                CString& error)
{
    return Differs(dataDatabase, kTableLookup, {table, table}, createSql, error);
}

bool DataTransfer::IndexDiffers(Database* dataDatabase, const CString& table, const CString& index,
                                const CString& createSql, CString& error)
{
    return Differs(dataDatabase, kIndexLookup, {index, table}, createSql, error);
}

// The result says whether an old table existed, not whether the rename worked: true with an error
// text means it was found but could not be moved or stripped of its indexes. False with an empty
// error means there is nothing to copy.
bool DataTransfer::RenameOldTable(Database* dataDatabase, Database* projectDatabase, const CString& table,
                                  CString& error)
{
    error.Empty();
    Query query(dataDatabase);
    if (!query.ExecuteWithValues(kTableLookup, {table, table}, true)) {
        error = Failure(kTableLookup, query);
        return false;
    }
    if (query.GetRowCount() == 0)
        return false;
    // The result is ignored because usually no such table exists. If one is left and stays, the
    // rename below fails and reports it.
    query.Execute(CString(u"Drop Table ") + kTempTable);
    const CString rename = u"Alter Table " + QuoteIdentifier(table) + u" Rename To " + kTempTable;
    if (!query.Execute(rename)) {
        error = Failure(rename, query);
        return true;
    }
    // Indexes move along with a renamed table and keep their names, which would then collide with
    // those created on the new table. The table id is empty because dropping all does not look at
    // MFIND.
    DropStaleIndexes(dataDatabase, projectDatabase, kTempTable, CString(), true, error);
    return true;
}

// Gives the Select term that fills one new column. A column known to the old table is read by its
// old spelling, matched without regard to case; a new NUMERIC(10,2) column gets 0 and a new
// NVARCHAR(20) column an empty text.
CString DataTransfer::OldColumnExpression(const std::vector<CString>& oldColumns, const CString& newColumn,
                                          const CString& newType)
{
    for (const CString& old : oldColumns)
        if (old.CompareNoCase(newColumn) == 0)
            return QuoteIdentifier(old);
    CString type = newType;
    type.MakeUpper();
    for (const char16_t* numeric : {u"INT", u"NUMERIC", u"REAL", u"DECIMAL"})
        if (type.Find(numeric) == 0)
            return u"0";
    return u"''";
}

// Columns are matched by name, so their order may change, and old columns missing from the new
// table are left behind. M_SYN is copied like the others, which keeps the mark of each row. Rows
// that collide under a changed primary key make the insert fail, and the caller then rolls back
// the run.
bool DataTransfer::CopyOldTableData(Database* dataDatabase, const CString& table, CString& error)
{
    error.Empty();
    Query query(dataDatabase);
    const CString newInfo = u"Pragma Table_Info(" + QuoteIdentifier(table) + u")";
    if (!query.Execute(newInfo)) {
        error = Failure(newInfo, query);
        return false;
    }
    // Table_Info gives no rows, rather than an error, for a table that does not exist.
    if (query.GetRowCount() == 0) {
        error = newInfo + u"\r\nNo columns found!";
        return false;
    }
    std::vector<CString> names;
    std::vector<CString> types;
    for (query.MoveFirst(); !query.IsEOF(); query.MoveNext()) {
        names.push_back(query.GetField(1));
        types.push_back(query.GetField(2));
    }
    const CString oldInfo = CString(u"Pragma Table_Info(") + kTempTable + u")";
    if (!query.Execute(oldInfo)) {
        error = Failure(oldInfo, query);
        return false;
    }
    if (query.GetRowCount() == 0) {
        error = oldInfo + u"\r\nNo columns found!";
        return false;
    }
    std::vector<CString> oldNames;
    for (query.MoveFirst(); !query.IsEOF(); query.MoveNext())
        oldNames.push_back(query.GetField(1));

    CString columns;
    CString expressions;
    for (size_t i = 0; i < names.size(); ++i) {
        if (i > 0) {
            columns += u", ";
            expressions += u", ";
        }
        columns += QuoteIdentifier(names[i]);
        expressions += OldColumnExpression(oldNames, names[i], types[i]);
    }
    const CString copy = u"Insert Into " + QuoteIdentifier(table) + u" (" + columns + u") Select " + expressions +
                         u" From " + kTempTable;
    if (!query.Execute(copy)) {
        error = Failure(copy, query);
        return false;
    }
    return true;
}

bool DataTransfer::DropIndex(Database* dataDatabase, const CString& index, CString& error)
{
    error.Empty();
    Query query(dataDatabase);
    const CString drop = u"Drop Index " + QuoteIdentifier(index);
    if (!query.Execute(drop)) {
        error = Failure(drop, query);
        return false;
    }
    return true;
}

// With dropAll, every index of the table goes except SQLite's own, which it refuses to drop.
// Otherwise only indexes named in the INDEX_table_id pattern are considered, and those whose id
// MFIND still lists for tableId are kept.
bool DataTransfer::DropStaleIndexes(Database* dataDatabase, Database* projectDatabase, const CString& table,
                                    const CString& tableId, bool dropAll, CString& error)
{
    error.Empty();
    Query list(dataDatabase);
    const CString listing =
        dropAll ? CString(u"Select name from sqlite_master Where type='index' COLLATE NOCASE And tbl_name=? "
                          u"COLLATE NOCASE And name Not Like 'sqlite_autoindex%'")
                : CString(u"Select name from sqlite_master Where type='index' COLLATE NOCASE And tbl_name=? "
                          u"COLLATE NOCASE And name Like ? COLLATE NOCASE");
    std::vector<CString> values = {table};
    // Only the second listing has a second placeholder, so the pattern is added only for it.
    if (!dropAll)
        values.push_back(u"INDEX_" + table + u"_%");
    if (!list.ExecuteWithValues(listing, values, true)) {
        error = Failure(listing, list);
        return false;
    }
    // The names are gathered first, so that no index is dropped while the listing is still being
    // walked.
    std::vector<CString> names;
    for (list.MoveFirst(); !list.IsEOF(); list.MoveNext())
        names.push_back(list.GetField(0));

    Query design(projectDatabase);
    const CString lookup = u"Select INDIDI From MFIND Where INDIDO = ? And INDIDI=?";
    for (const CString& name : names) {
        if (!dropAll) {
            // The id follows the last underscore, since table names may contain underscores too:
            // INDEX_MY_TAB_7 gives 7. An id must therefore hold no underscore itself.
            const int cut = name.ReverseFind(u'_');
            const CString indexId = name.Mid(cut + 1);
            if (!design.ExecuteWithValues(lookup, {tableId, indexId}, true)) {
                error = Failure(lookup, design);
                return false;
            }
            if (design.GetRowCount() > 0)
                continue;
        }
        if (!DropIndex(dataDatabase, name, error))
            return false;
    }
    return true;
}

bool DataTransfer::SyncLocalSchema(Database* projectDatabase, Database* dataDatabase)
{
    Query tables(projectDatabase);
    // The left join keeps tables without a matching MFODB row in the list.
    if (!tables.Execute(u"Select TABIDO, '', TABTAB, TABIDP, ODBNUM, ODBTYP From MFTAB Left Join MFODB On "
                        u"(TABIDP=ODBIDP)")) {
        Show(kReadError);
        return false;
    }
    Query data(dataDatabase);
    if (!data.BeginTransaction(kSavepoint)) {
        Show(u"Error initialing transaction" + data.errorText);
        return false;
    }
    // Returns false so that each failing step can leave with a single return. It is meant only for
    // the time the savepoint is open.
    auto fail = [&](const CString& message) {
        Show(message);
        transfer_file::AbandonSavepoint(data, kSavepoint);
        return false;
    };

    // Reused for the columns, the index ids and the columns of each index, so each result is
    // copied into a vector before the next lookup replaces it.
    Query design(projectDatabase);
    for (tables.MoveFirst(); !tables.IsEOF(); tables.MoveNext()) {
        // TABIDP 0 is local whatever the rest says. With TABIDP 4, ODBNUM 0 and ODBTYP 1 is local,
        // while ODBNUM 2 or ODBTYP 3 makes the table be skipped.
        const bool local = StringToInt(tables.GetField(3)) < 1 ||
                           (StringToInt(tables.GetField(4)) < 1 && StringToInt(tables.GetField(5)) != 3);
        if (!local)
            continue;
        const CString id = tables.GetField(0);
        const CString name = tables.GetField(2);
        const CString quoted = QuoteIdentifier(name);

        if (!design.ExecuteWithValues(u"Select TBCCOL, TBCTYP, TBCSIZ, TBCDEC, TBCKEY, TBCORD From MFTBC Where "
                                      u"TBCIDO = ? Order By TBCORD",
                                      {id}, true))
            return fail(kReadError);
        std::vector<ColumnDefinition> columns;
        for (design.MoveFirst(); !design.IsEOF(); design.MoveNext())
            columns.push_back({design.GetField(0), design.GetField(1), design.GetField(2), design.GetField(3),
                               design.GetField(4)});
        CString createSql;
        if (!TableCreateStatement(name, columns, createSql))
            return fail(u"Invalid column type!");

        CString error;
        const bool differs = TableDiffers(dataDatabase, name, createSql, error);
        if (!error.IsEmpty())
            return fail(u"Error comparing table " + quoted + u" structure!\r\n" + error);
        // A table created in this pass starts without indexes, so below they are created without
        // comparing, and there are no stale ones to look for.
        bool created = false;
        if (differs) {
            // The order is fixed: the rename frees the name for the new table, and the copy needs
            // both tables to exist.
            const bool existed = RenameOldTable(dataDatabase, projectDatabase, name, error);
            if (!error.IsEmpty())
                return fail(u"Error renaming old table " + quoted + u"!\r\n" + error);
            if (!data.Execute(createSql))
                return fail(u"Error creating table " + name + u"!");
            created = true;
            if (existed && !CopyOldTableData(dataDatabase, name, error))
                return fail(u"Error transfering data from old table " + quoted + u"!\r\n" + error);
        }

        if (!design.ExecuteWithValues(u"Select INDIDI From MFIND Where INDIDO = ? Group By INDIDI", {id}, true))
            return fail(kReadError);
        std::vector<CString> indexIds;
        for (design.MoveFirst(); !design.IsEOF(); design.MoveNext())
            indexIds.push_back(design.GetField(0));
        for (const CString& indexId : indexIds) {
            if (!design.ExecuteWithValues(u"Select INDIDI, INDTBL, INDCOL, INDWAY, INDORD From MFIND Where "
                                          u"INDIDI = ? Order By INDORD",
                                          {indexId}, true))
                return fail(kReadError);
            std::vector<IndexColumn> indexColumns;
            for (design.MoveFirst(); !design.IsEOF(); design.MoveNext())
                indexColumns.push_back({design.GetField(1), design.GetField(2), design.GetField(3)});
            const CString indexName = u"INDEX_" + name + u"_" + indexId;
            const CString indexSql = IndexCreateStatement(indexName, indexColumns);
            if (!created) {
                const bool indexDiffers = IndexDiffers(dataDatabase, name, indexName, indexSql, error);
                if (!error.IsEmpty())
                    return fail(u"Error comparing table " + quoted + u" index structure!\r\n" + error);
                if (!indexDiffers)
                    continue;
                // The drop fails when the index is simply new, so its result is not checked. An
                // old index that really stays makes the create below fail on the name, and the
                // error text is cleared by the next helper that uses it.
                DropIndex(dataDatabase, indexName, error);
            }
            if (!data.Execute(indexSql))
                return fail(u"Error creating index on table " + quoted + u"!");
        }

        if (!created && !DropStaleIndexes(dataDatabase, projectDatabase, name, id, false, error))
            return fail(u"Error deleting old indexes on table " + quoted + u"!\r\n" + error);
    }

    Query marks(projectDatabase);
    // Runs after the loop, so a table that fails leaves the marks untouched. There is no
    // condition, so tables skipped as not local are marked as well.
    if (!marks.Execute(u"Update MFTAB Set TABSYN = 'Y'") || !marks.Execute(u"Update MFTBC Set TBCSYN = 'Y'"))
        return fail(u"Error updating tables!\r\n" + marks.errorText);
    // differs: transfer-savepoints-never-left-open
    if (!transfer_file::ReleaseSavepoint(data, kSavepoint)) {
        Show(u"Error commiting transaction" + data.errorText);
        return false;
    }
    return true;
}
