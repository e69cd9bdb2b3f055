// The online synchronisation run: the communication profile read from MFSYN, the
// dial-up connection brought up, every table of the export list written into its remote
// database and every table of the import list read from it, each with the connection
// profile (MFTAB, MFODB) read afresh, and the connection hung up again. The first failure
// ends the run with the holder's error fields set.
#include "actions/CommandReferences.h"
#include "foundation/CipherSettings.h"
#include "foundation/Conversions.h"
#include "foundation/StringCipher.h"
#include "foundation/Tokenizer.h"
#include "runtime/AppState.h"
#include "runtime/DataSource.h"
#include "runtime/Query.h"
#include "runtime/SqlText.h"
#include "sync/transfer/OnlineSynchronization.h"
#include "sync/transfer/OnlineTransferSupport.h"
#include "sync/transfer/SynchronizationDialog.h"

using namespace online_transfer;

namespace {

// Drives a whole synchronisation from two packed text lists, and reports its outcome only through
// the holder. One Query object and one link are reused throughout: the server half of the link is
// filled once from the communication profile, the database half is overwritten for each table.
// Exports run before imports, so local rows are sent before a remote table can replace or clear
// them. Once the connection is up, the ways out of the run all hang it up again.
constexpr char16_t kEntrySeparator = u'\x04';
constexpr char16_t kFieldSeparator = u'\x05';
constexpr const char16_t* kConfigurationError = u"Error reading synchronization configuration!";
constexpr const char16_t* kTablesError = u"Error reading the tables information from the Data Base!";
constexpr const char16_t* kNoFilterVersion = u"3.0";

CString Unscramble(const CString& text)
{
    return UnscrambleText(text, StoredPasswordKey(), true);
}

// Exactly the text "1" counts as set; an empty field, "0" or "01" is false, so an entry that lacks
// a flag behaves as if the flag were off.
bool IsSet(const CString& flag)
{
    return flag == CString(u"1");
}

// The connection-profile statement of a table; the table name is a bound value.
// differs: transfer-table-names-bound
CString ProfileStatement(const CString& schemaPrefix, bool withFilter)
{
    // The schema prefix becomes part of the statement text and therefore goes through quoting,
    // while the table name stays a "?" for the caller to bind. The column order is a contract with
    // ReadDatabaseProfile, which reads by position: ODBTYP is 0, ODBPRF is 13, and the two filter
    // columns come last as 15 and 16. Add new columns behind them or renumber the readers.
    const CString schema = QuoteSchemaPrefix(schemaPrefix);
    return CString(u"Select ODBTYP, ODBODB, ODBDBN, ODBOUS, ODBOPW, ODBOLP, ODBPRT, ODBCST, ODBNUM, ODBLTM, ODBRTM, "
                   u"ODBUAQ, ODBNLO, ODBPRF, ODBPTH") +
           (withFilter ? u", TABFLT, TABFVR" : u"") + u" From " + schema + u"MFTAB, " + schema +
           u"MFODB Where TABTAB = ? And TABIDP = ODBIDP";
}

// The database profile values of the current row into the link; the fields that the
// connection type does not use stay empty or 0.
void ReadDatabaseProfile(Query& row, OnlineTableLink& link)
{
    link.databaseType = StringToInt(row.GetField(0));
    // The link still holds the previous table's values here. Without these resets, a data source
    // table that follows a type 2 table would keep that table's server, port and connection text.
    link.dataSource.Empty();
    link.databaseServer.Empty();
    link.olp = 0;
    link.databasePort = 0;
    link.connectionText.Empty();
    // ODBODB has two meanings: for type 2 it names the database server, for other types the data
    // source. Exactly one of the two link fields is filled from it.
    if (link.databaseType == 2) {
        link.databaseServer = row.GetField(1);
        link.olp = StringToInt(row.GetField(5));
        link.databasePort = StringToInt(row.GetField(6));
        link.connectionText = Unscramble(row.GetField(7));
    } else {
        link.dataSource = row.GetField(1);
    }
    link.database = row.GetField(2);
    link.user = row.GetField(3);
    link.password = Unscramble(row.GetField(4));
    link.ltm = IsSet(row.GetField(9));
    link.rtm = IsSet(row.GetField(10));
    link.quoteNames = IsSet(row.GetField(11));
    link.noLock = IsSet(row.GetField(12));
    // The dot is added here so that RemoteTableName can simply put the prefix in front: "abc"
    // becomes "abc.", while an empty prefix stays empty and leaves no stray dot before the table
    // name.
    const CString prefix = row.GetField(13);
    link.remotePrefix = prefix.IsEmpty() ? prefix : prefix + u".";
}

}  // namespace

namespace sync_transfer {

void RunOnlineSynchronization(SynchronizationDialog& holder, const CString& prefix)
{
    const CString reading = u"Reading synchronization configuration...";
    holder.ShowStatus(1, reading);

    // The number goes into the statement only as a plain decimal number.
    // differs: profile-numbers-as-numbers
    CString number;
    // The order of the tests matters: the state is checked before its database is used, and the
    // number is converted last. A profile number that cannot be converted ends the run before a
    // statement is built from it.
    if (holder.appState == nullptr || holder.appState->projectDatabase == nullptr ||
        !command_references::ProfileNumberLiteral(holder.profile.number, number)) {
        holder.SetFailure(-403, kConfigurationError, u"3.35");
        return;
    }
    Query query(holder.appState->projectDatabase);
    if (!query.Execute(u"Select SYNSRV, SYNPRT, SYNTMO, SYNTNT, SYNTMW, SYNNOM, SYNTEL, SYNUSR, SYNPWD, SYNMPW, SYNCMG, "
                       u"SYNENC From " +
                       QuoteSchemaPrefix(prefix) + u"MFSYN Where SYNNUM = " + number)) {
        holder.SetFailure(-403, kConfigurationError, u"3.35");
        return;
    }
    // A statement that ran but found no profile row gets its own code, -404, apart from -403 for a
    // statement that could not run.
    if (!query.MoveFirst()) {
        holder.SetFailure(-404, kConfigurationError, u"3.36");
        return;
    }
    // Lives for the whole run. The fields set below stay the same for all tables, and
    // ReadDatabaseProfile must leave them alone.
    OnlineTableLink link;
    link.server = query.GetField(0);
    link.port = StringToInt(query.GetField(1));
    link.timeout = StringToInt(query.GetField(2));
    link.tries = StringToInt(query.GetField(3));
    link.wait = StringToInt(query.GetField(4));
    holder.profile.connection = query.GetField(5);
    holder.profile.phone = query.GetField(6);
    holder.profile.user = query.GetField(7);
    holder.profile.password = Unscramble(query.GetField(8));
    link.makerPassword = Unscramble(query.GetField(9));
    holder.profile.connectionManager = query.GetField(10);
    link.cipher = StringToInt(query.GetField(11)) == 1;

    // The dial-up values have to be in holder.profile before this call. Returns up to and
    // including this one do not hang up; every return after it must call DeactivateSyncConnection
    // first.
    if (!holder.ActivateSyncConnection()) {
        holder.SetFailure(-18, u"Error connecting to: " + holder.profile.connection, u"3.37");
        return;
    }

    holder.recordCounter = 0;
    Tokenizer exports(holder.exportTables, kEntrySeparator);
    while (exports.HasMoreTokens()) {
        const CString entry = exports.NextToken();
        // An export entry holds the table name and a flag, an import entry the name, the clear
        // flag and the filter flag. With "|" for the field separator, the import entry "T|1|0"
        // clears T first and ignores its stored filter.
        const CString table = GetDelimitedField(entry, 0, kFieldSeparator);
        const CString exporting = u"Exporting " + table;
        const CString empty;
        holder.ShowStatus(1, exporting);
        holder.ShowStatus(2, empty);
        // An entry without a table name is skipped, not treated as an error; the status lines have
        // already been updated by then.
        if (table.IsEmpty())
            continue;
        if (!query.ExecuteWithValues(ProfileStatement(GetTableSchemaPrefix(holder.appState, table), false), {table})) {
            holder.SetFailure(-406, kTablesError, u"3.38");
            holder.DeactivateSyncConnection();
            return;
        }
        // No row means that the table is not listed or that its TABIDP matches no connection
        // profile, since the statement joins the two.
        if (!query.MoveFirst()) {
            holder.SetFailure(-407, kTablesError, u"3.39");
            holder.DeactivateSyncConnection();
            return;
        }
        ReadDatabaseProfile(query, link);
        if (holder.ExportTableOnline(table, IsSet(GetDelimitedField(entry, 1, kFieldSeparator)), link) == 0) {
            holder.DeactivateSyncConnection();
            return;
        }
    }
    const CString empty;
    holder.ShowStatus(1, empty);
    holder.ShowStatus(2, empty);

    holder.recordCounter = 0;
    Tokenizer imports(holder.importTables, kEntrySeparator);
    while (imports.HasMoreTokens()) {
        const CString entry = imports.NextToken();
        const CString table = GetDelimitedField(entry, 0, kFieldSeparator);
        const CString importing = u"Importing " + table;
        holder.ShowStatus(1, importing);
        holder.ShowStatus(2, empty);
        if (table.IsEmpty())
            continue;
        if (!query.ExecuteWithValues(ProfileStatement(GetTableSchemaPrefix(holder.appState, table), true), {table})) {
            holder.SetFailure(-406, kTablesError, u"3.47");
            holder.DeactivateSyncConnection();
            return;
        }
        if (!query.MoveFirst()) {
            holder.SetFailure(-407, kTablesError, u"3.48");
            holder.DeactivateSyncConnection();
            return;
        }
        // Must come before the next ExecuteWithValues, because the link and the filter are both
        // taken from the query's current row.
        ReadDatabaseProfile(query, link);
        CString filter;
        // This default accompanies the empty filter. ImportTableOnline looks at the version only
        // when the filter has text, so it has no effect unless a filter is read.
        CString filterVersion = kNoFilterVersion;
        if (IsSet(GetDelimitedField(entry, 2, kFieldSeparator))) {
            filter = query.GetField(15);
            filterVersion = query.GetField(16);
        }
        const bool clear = IsSet(GetDelimitedField(entry, 1, kFieldSeparator));
        // A result of 0 means the import has already set the failure, so it is not set again here.
        // An import without received columns returns 1 and the run goes on.
        if (holder.ImportTableOnline(table, clear, filterVersion, filter, link) == 0) {
            holder.DeactivateSyncConnection();
            return;
        }
    }
    holder.DeactivateSyncConnection();
}

}  // namespace sync_transfer
