// Table handles: ownership of their rows, lookup by name, and the building of a page's
// handles from its controls and the tables' profiles.
#include "runtime/TableHandle.h"

#include "platform/Threads.h"
#include "runtime/Query.h"
#include "runtime/SqlText.h"

#include <utility>

namespace {

// Hands the rows over without freeing what the target held, so the caller releases that first. The
// source is emptied so that its handle's later ReleaseRows does not free rows the target now owns.
void MoveRows(ResultTable& target, ResultTable& source)
{
    target = source;
    source = ResultTable();
}

}  // namespace

TableHandle::~TableHandle()
{
    const platform::RunEndNoUnwinding noUnwinding;
    ReleaseRows();
}

// The members start with their defaults, so the ReleaseRows inside the assignment finds no rows to
// free here.
TableHandle::TableHandle(TableHandle&& other) noexcept
{
    *this = std::move(other);
}

TableHandle& TableHandle::operator=(TableHandle&& other) noexcept
{
    // Without this check a self-move would free its own rows in the next step.
    if (this == &other)
        return *this;
    // Must run before MoveRows overwrites the table, as the old rows could no longer be reached to
    // free them.
    ReleaseRows();
    name = std::move(other.name);
    baseSelect = std::move(other.baseSelect);
    formatMarker = std::move(other.formatMarker);
    whereText = std::move(other.whereText);
    orderText = std::move(other.orderText);
    whereSql = std::move(other.whereSql);
    orderSql = std::move(other.orderSql);
    remote = other.remote;
    databaseType = other.databaseType;
    alias = std::move(other.alias);
    password = std::move(other.password);
    attachedFile = std::move(other.attachedFile);
    profile = std::move(other.profile);
    quoteNames = other.quoteNames;
    noLockHint = other.noLockHint;
    tablePrefix = std::move(other.tablePrefix);
    queried = other.queried;
    MoveRows(rows, other.rows);
    // The other handle's table is empty now, so it must not count as queried.
    other.queried = false;
    return *this;
}

void TableHandle::ReleaseRows()
{
    FreeResultTable(rows.cells);
    delete[] rows.rowTexts;
    // The kind of rows belongs to the handle, not to one query, so it outlives the reset;
    // CreateTableHandles sets it once from the remote flag.
    const bool textRows = rows.textRows;
    rows = ResultTable();
    rows.textRows = textRows;
    queried = false;
}

int FindTableHandle(const std::vector<TableHandle>& handles, const CString& name)
{
    // Handles left unfilled by a failed building have empty names, and an empty search would
    // otherwise find the first of them.
    if (name.IsEmpty())
        return -1;
    for (size_t index = 0; index < handles.size(); ++index)
        if (handles[index].name.CompareNoCase(name) == 0)
            return static_cast<int>(index);
    return -1;
}

CString BuildHandleSelect(const TableHandle& handle, const std::vector<BoundControl>& controls)
{
    CString columns;
    for (const BoundControl& control : controls) {
        // A control with a list field names a lookup's table there, so its column is not part of
        // this Select.
        if (control.sourceTable.CompareNoCase(handle.name) != 0 || !control.listField.IsEmpty())
            continue;
        if (!columns.IsEmpty())
            columns += u", ";
        // The prefix goes in as it stands; only the table and column are quoted. Prefix "p.",
        // table T and column C give p."T"."C", or p.T.C unquoted. Two controls on one column list
        // it twice.
        if (handle.quoteNames)
            columns += handle.tablePrefix + QuoteIdentifier(handle.name) + u"." + QuoteIdentifier(control.dataField);
        else
            columns += handle.tablePrefix + handle.name + u"." + control.dataField;
    }
    CString table = handle.tablePrefix + (handle.quoteNames ? QuoteIdentifier(handle.name) : handle.name);
    if (handle.noLockHint)
        table += u" (nolock)";
    return u"Select " + columns + u" From " + table;
}

std::vector<TableHandle> CreateTableHandles(DataSourceHost* host, const CString& pageIdText,
                                            const CString& projectPrefix, const std::vector<BoundControl>& controls,
                                            const ShowMessageFunction& showMessage)
{
    std::vector<TableHandle> handles;
    if (host == nullptr || host->ProjectDatabase() == nullptr)
        return handles;
    // The id is joined into the statement as text, so only a plain integer gets through; anything
    // else gives no handles and no message.
    const CString pageId = IntegerLiteral(pageIdText);
    if (pageId.IsEmpty())
        return handles;
    const CString prefix = QuoteSchemaPrefix(projectPrefix);
    Query tables(host->ProjectDatabase());
    // The grouping gives one row per table however many controls read it, and the join drops names
    // that have no row in MFTAB.
    if (!tables.Execute(u"Select PGDSID, Count(*) From " + prefix + u"MFPGD, " + prefix + u"MFTAB Where PGDIDJ = " +
                        pageId + u" And (PGDTIP = 2 OR PGDTIP = 3 OR PGDTIP = 12) And PGDSFD = '' And PGDSID <> '' "
                                 u"And TABTAB = PGDSID Group By PGDSID")) {
        if (showMessage)
            showMessage(kHandleControlsReadError);
        return handles;
    }
    std::vector<CString> names;
    for (bool row = tables.MoveFirst(); row; row = tables.MoveNext())
        names.push_back(tables.GetField(0));
    // Sized once before the loop, so the reference to a handle taken below stays valid while it is
    // filled.
    handles.resize(names.size());

    for (size_t index = 0; index < names.size(); ++index) {
        DataSource source(host);
        if (!source.Connect(projectPrefix, CString(), names[index], false)) {
            if (showMessage)
                showMessage(kHandleProfileReadError + source.errorText);
            // The name is set only after a successful connect, so the handle that failed stays
            // nameless like those after it.
            break;
        }
        TableHandle& handle = handles[index];
        handle.name = names[index];
        handle.remote = !source.isLocal;
        handle.databaseType = source.remote.profileType;
        handle.rows.textRows = handle.remote;
        if (handle.remote) {
            handle.profile = source.remote;
            handle.quoteNames = source.uaqFlag;
            handle.noLockHint = source.noLock;
            handle.tablePrefix = source.tablePrefix;
        } else {
            handle.password = source.remote.password;
            handle.quoteNames = true;
            handle.noLockHint = false;
            // Only this type gets a prefix among the local ones: alias Arc and table T are read as
            // Arc."T". Other local tables are named without one.
            if (handle.databaseType == 3) {
                handle.alias = source.remote.databaseName;
                handle.attachedFile = source.sqliteFile;
                handle.tablePrefix = handle.alias + u".";
            }
        }
        // Comes last because the Select is built from the name, quoting, hint and prefix set
        // above.
        handle.baseSelect = BuildHandleSelect(handle, controls);
    }
    return handles;
}
