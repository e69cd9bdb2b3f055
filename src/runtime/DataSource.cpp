// Reading database profiles and serving a table locally or remotely. Table names, ids
// and profile values go into the profile statements as parameters, plain integers or
// quoted names, never as raw text.
#include "runtime/DataSource.h"

#include "foundation/CipherSettings.h"
#include "foundation/Conversions.h"
#include "foundation/StringCipher.h"
#include "foundation/Tokenizer.h"
#include "platform/Threads.h"
#include "runtime/Database.h"
#include "runtime/Query.h"
#include "runtime/SqlText.h"
#include "runtime/StoredText.h"
#include "runtime/TextLimits.h"
#include "sync/link/RemoteResult.h"

#include <algorithm>
#include <utility>
#include <vector>

namespace {

// Positions matter: ReadProfileRow reads these as columns 0 to 13, so a column added in the middle
// shifts its indexes. The list ends in a comma, so each statement must append at least one more
// column, and the first one appended is column 14: ODBPTH in Connect, SPHNOM in ConnectProcedure.
constexpr const char16_t* kProfileColumns =
    u"Select ODBTYP, ODBODB, ODBDBN, ODBOUS, ODBOPW, ODBOLP, ODBPRT, ODBCST, ODBNUM, ODBLTM, ODBRTM, "
    u"ODBUAQ, ODBNLO, ODBPRF, ";
constexpr const char16_t* kProfileReadError = u"Error reading ODBC configuration from the database!\r\n";
constexpr const char16_t* kCommReadError = u"Error reading communication parameters from the project!\r\n";
constexpr const char16_t* kNotConnectedRemote = u"Not connected to remote database!";

// A comparison with an id: the integer itself when the id is one, else a parameter.
CString IdTest(const CString& column, const CString& id, std::vector<CString>& values)
{
    const CString literal = IntegerLiteral(id);
    if (!literal.IsEmpty())
        return column + literal;
    // The value is queued as its placeholder is written, so a statement with several placeholders
    // must call this in the order the question marks appear. An id of 12 gives "ODBIDP = 12" and
    // leaves the list untouched; a non-integer id gives "ODBIDP = ?" and adds one entry.
    values.push_back(id);
    return column + u"?";
}

CString Unscramble(const CString& text) { return UnscrambleText(text, StoredPasswordKey(), true); }

}  // namespace

// Releases the three parts by the means that match how each was allocated: the cells through
// FreeResultTable, the row texts with delete[], the struct with delete. The struct goes last
// because the other two pointers are read from it.
void ResultTableDeleter::operator()(ResultTable* table) const
{
    if (!table)
        return;
    FreeResultTable(table->cells);
    delete[] table->rowTexts;
    delete table;
}

DataSource::DataSource(DataSourceHost* host) : m_host(host) {}

// The guard is declared first so that it spans the release. The host must still be alive here,
// since giving back a remote slot goes through it.
DataSource::~DataSource()
{
    const platform::RunEndNoUnwinding noUnwinding;
    ReleaseConnection();
}

// A slot of -1 means none is held, so calling this twice is harmless. It leaves m_connected and
// the profile as they are, which lets a later Execute open the connection again from the same
// settings.
void DataSource::ReleaseConnection()
{
    if (m_remoteSlot != -1) {
        if (RemoteConnectionPool* pool = m_host->ServerPool())
            pool->ReleaseSlot(m_remoteSlot);
        m_remoteSlot = -1;
    }
    m_localQuery.reset();
}

void DataSource::Close() { ReleaseConnection(); }

// Needed before each profile is read, because ReadProfileRow fills just the fields its profile
// type uses; without this, a type 3 profile would keep the user and server name of the one before.
void DataSource::ResetProfile()
{
    uaqFlag = true;
    noLock = false;
    sqliteFile.Empty();
    tablePrefix.Empty();
    isLocal = true;
    procedureName.Empty();
    remote = RemoteConnectionProfile();
    m_sqliteKey.Empty();
}

// The result is always false, so a caller can record the error and leave in one return statement.
// Nothing here clears the code or text on success: they mean something only after a call has
// returned false.
bool DataSource::Fail(int32_t code, CString text)
{
    errorCode = code;
    errorText = std::move(text);
    return false;
}

// Creates the query on first use. This is where a Connect made with connectNow false, or a use
// after Close, really opens the local side.
bool DataSource::HaveLocalQuery()
{
    if (m_localQuery)
        return true;
    if (!m_connected)
        return Fail(-101, u"Not connected to local database!");
    return Reconnect();
}

// Sorts a failure by searching the query's error text, so the wording and line layout of that text
// are part of the contract: if they change, the two limit errors fall through to the general -103.
// m_localQuery must exist, which callers ensure by testing HaveLocalQuery first in the same
// expression.
bool DataSource::LocalOutcome(bool executed)
{
    if (!executed) {
        // SQLite's "string or blob too big" (18), or the query's own refusal: a value past
        // the cap on texts.
        if (m_localQuery->errorText.Find(u"\n18:18\n") >= 0 || m_localQuery->errorText == kTextTooLongMessage)
            return Fail(kTextTooLongError, kTextTooLongMessage);
        // SQLite's "out of memory" (7): memory ran out, or the rows passed the bound on
        // a result.
        if (m_localQuery->errorText.Find(u"\n7:7\n") >= 0)
            return Fail(kOutOfMemoryError, kOutOfMemoryMessage);
        return Fail(-103, u"Error executing an SQL query!\r\n" + m_localQuery->errorText);
    }
    return true;
}

void DataSource::ReadProfileRow(Query& row)
{
    // The type decides what the columns mean: column 1 is a server name for type 2 and a data
    // source name in the last branch. For type 3, Connect later uses the database name as the name
    // to attach under and the password as the file's key.
    remote.profileType = StringToInt(row.GetField(0));
    if (remote.profileType == 2) {
        remote.serverName = row.GetField(1);
        remote.databaseName = row.GetField(2);
        remote.user = row.GetField(3);
        remote.password = Unscramble(row.GetField(4));
        remote.olpValue = StringToInt(row.GetField(5));
        remote.databasePort = StringToInt(row.GetField(6));
        remote.connectionString = Unscramble(row.GetField(7));
    } else if (remote.profileType == 3) {
        remote.databaseName = row.GetField(2);
        remote.password = Unscramble(row.GetField(4));
    } else {
        remote.dataSourceName = row.GetField(1);
        remote.databaseName = row.GetField(2);
        remote.user = row.GetField(3);
        remote.password = Unscramble(row.GetField(4));
    }
    // Column 8 does double duty: 0 or less means local, while a positive number means remote and
    // is also the SYNNUM of the communication settings to read. A 5 makes the profile remote with
    // the settings row numbered 5.
    isLocal = StringToInt(row.GetField(8)) <= 0;
    remote.ltmFlag = row.GetField(9) == CString(u"1");
    remote.rtmFlag = row.GetField(10) == CString(u"1");
    uaqFlag = row.GetField(11) == CString(u"1");
    noLock = row.GetField(12) == CString(u"1");
    const CString prefix = row.GetField(13);
    // The dot is added only to a prefix that has text, "abc" becoming "abc."; an empty one must
    // stay empty, or table names would start with a lone dot.
    tablePrefix = prefix.IsEmpty() ? prefix : prefix + u".";
}

// SYNSRV, SYNPRT, SYNTMO, SYNTNT, SYNTMW, SYNMPW, SYNENC from the given column on.
bool DataSource::ReadCommunicationProfile(Query& row, int first)
{
    // The offset lets two statements share this: Connect selects these columns alone and passes 0,
    // while ConnectProcedure has fifteen columns ahead of them and passes 15, so the port is
    // column 1 in one and 16 in the other.
    remote.serverAddress = row.GetField(first);
    remote.serverPort = StringToInt(row.GetField(first + 1));
    remote.timeout = StringToInt(row.GetField(first + 2));
    remote.tries = StringToInt(row.GetField(first + 3));
    remote.wait = StringToInt(row.GetField(first + 4));
    remote.communicationPassword = Unscramble(row.GetField(first + 5));
    remote.encryptedLink = StringToInt(row.GetField(first + 6)) == 1;
    return true;
}

// The attachment belongs to the host, not to this object: ReleaseConnection does not detach it, so
// finding the name already attached is a normal success. The file and key must have been set by
// Connect beforehand.
bool DataSource::AttachNativeDatabase()
{
    if (m_host->IsDatabaseAttached(remote.databaseName))
        return true;
    const CString error = m_host->AttachDatabase(remote.databaseName, sqliteFile, m_sqliteKey);
    if (!error.IsEmpty())
        return Fail(-101, u"Error connecting to SQLite Database\r\n" + error);
    return true;
}

// With attach false there is no failing path, which is why Connect ignores the result; it has done
// any attaching itself by then. Reconnect passes true because a Connect with connectNow false
// skipped that step.
bool DataSource::OpenLocal(bool attach)
{
    if (remote.profileType == 3 && attach && !AttachNativeDatabase())
        return false;
    m_localQuery = std::make_unique<Query>(m_host->DataDatabase());
    return true;
}

bool DataSource::OpenRemote()
{
    RemoteConnectionPool* pool = m_host->ServerPool();
    if (!pool)
        return Fail(-201, kNotConnectedRemote);
    // The host's values are filled in at each opening, since ResetProfile wipes the whole remote
    // profile and they may have changed by the time of a reconnect.
    remote.terminalCode = m_host->TerminalCode();
    remote.clientVersion = m_host->IdentificationText();
    remote.sqlInjectionOn = m_host->SqlInjectionOn();
    CString error;
    if (pool->Open(m_remoteSlot, remote, error) != 0) {
        // The slot must read as "none" after a failed opening, or later cursor calls would go to
        // the pool with it.
        m_remoteSlot = -1;
        return Fail(-201, u"Error connecting to remote database!\r\n" + error);
    }
    return true;
}

// Finds the profile by table name when one is given, otherwise by profile id, then settles whether
// the data is local or remote. With connectNow false it reads the settings and leaves the opening
// to the first Execute.
bool DataSource::Connect(CString schemaPrefix, CString profileId, CString tableName, bool connectNow)
{
    ReleaseConnection();
    ResetProfile();
    Query profile(m_host->ProjectDatabase());

    CString sql;
    std::vector<CString> values;
    // The profile id counts only when no table is named. Empty, "0" and "-1" all mean no profile,
    // which leaves the statement empty and leads to the data database below.
    if (tableName.IsEmpty()) {
        if (!(profileId.IsEmpty() || profileId == CString(u"0") || profileId == CString(u"-1")))
            sql = kProfileColumns + CString(u"ODBPTH From ") + QuoteSchemaPrefix(schemaPrefix) + u"MFODB Where " +
                  IdTest(u"ODBIDP = ", profileId, values);
    } else if (m_host->LinkedProjects().IsEmpty()) {
        sql = kProfileColumns + CString(u"ODBPTH From MFTAB, MFODB Where TABTAB = ? And TABIDP = ODBIDP");
        values.push_back(tableName);
    } else {
        if (!profile.ExecuteWithValues(u"Select TABIDP From " + QuoteSchemaPrefix(schemaPrefix) + u"MFTAB Where TABTAB = ?",
                                       {tableName}))
            return Fail(-401, kProfileReadError + profile.errorText);
        // TABIDP is looked up in MFODB of the same project the table was found in, as profile ids
        // are read per project.
        if (profile.MoveFirst()) {
            sql = kProfileColumns + CString(u"ODBPTH From ") + QuoteSchemaPrefix(schemaPrefix) + u"MFODB Where " +
                  IdTest(u"ODBIDP=", profile.GetField(0), values);
        } else {
            // Not in the given project: the main project or the first linked one that has it.
            schemaPrefix = GetTableSchemaPrefix(m_host, tableName);
            // schemaPrefix itself was replaced, not just a copy, because the MFSYN statement
            // further down must read from the same project as the profile.
            const CString prefix = QuoteSchemaPrefix(schemaPrefix);
            sql = kProfileColumns + CString(u"ODBPTH From ") + prefix + u"MFTAB, " + prefix +
                  u"MFODB Where TABTAB = ? And TABIDP = ODBIDP";
            values.push_back(tableName);
        }
    }
    // Stands when no profile row is found. That is not an error here: isLocal is still true from
    // the reset, so the data database serves.
    remote.profileType = 1;

    if (sql.IsEmpty()) {
        // No profile: the data database serves.
        if (connectNow)
            OpenLocal(false);
        m_connected = true;
        return true;
    }
    if (!profile.ExecuteWithValues(sql, values))
        return Fail(-401, kProfileReadError + profile.errorText);
    if (profile.MoveFirst()) {
        ReadProfileRow(profile);
        if (!isLocal) {
            Query communication(m_host->ProjectDatabase());
            std::vector<CString> syncValues;
            const CString syncSql = u"Select SYNSRV, SYNPRT, SYNTMO, SYNTNT, SYNTMW, SYNMPW, SYNENC From " +
                                    QuoteSchemaPrefix(schemaPrefix) + u"MFSYN Where " +
                                    IdTest(u"SYNNUM = ", profile.GetField(8), syncValues);
            if (!communication.ExecuteWithValues(syncSql, syncValues))
                return Fail(-403, kCommReadError + communication.errorText);
            if (!communication.MoveFirst())
                return Fail(-404, u"Error reading communication parameters from the project!\r\nSettings not found!");
            ReadCommunicationProfile(communication, 0);
            if (connectNow && !OpenRemote())
                return false;
            m_connected = true;
            return true;
        }
        // The row's two flags are dropped for a local source and put back to their reset values;
        // they take effect for remote profiles alone.
        uaqFlag = true;
        noLock = false;
        if (remote.profileType == 3) {
            sqliteFile = profile.GetField(14);
            m_sqliteKey = remote.password;
            // Replaces the prefix read from the row: tables of an attached file are reached
            // through its attached name, such as "abc.". Other local profiles get no prefix at
            // all.
            tablePrefix = remote.databaseName + u".";
            if (connectNow && !AttachNativeDatabase())
                return false;
        } else {
            tablePrefix.Empty();
        }
    }
    if (connectNow)
        OpenLocal(false);
    m_connected = true;
    return true;
}

// One joined statement fetches the procedure, its profile and the communication settings, so if
// any of the three is missing no row comes back and the result is -410. Unlike in Connect, an
// absent row is a failure.
bool DataSource::ConnectProcedure(CString schemaPrefix, CString procedureId, bool connectNow)
{
    ReleaseConnection();
    ResetProfile();
    const CString prefix = QuoteSchemaPrefix(schemaPrefix);
    std::vector<CString> values;
    const CString sql = kProfileColumns +
                        CString(u"SPHNOM, SYNSRV, SYNPRT, SYNTMO, SYNTNT, SYNTMW, SYNMPW, SYNENC From ") + prefix +
                        u"MFSPH, " + prefix + u"MFODB, " + prefix + u"MFSYN Where " +
                        IdTest(u"SPHIDS = ", procedureId, values) + u" And SPHIDP = ODBIDP And ODBNUM = SYNNUM";
    Query profile(m_host->ProjectDatabase());
    if (!profile.ExecuteWithValues(sql, values))
        return Fail(-410, kProfileReadError + profile.errorText);
    remote.profileType = 1;
    if (!profile.MoveFirst())
        return Fail(-410, u"Stored Procedure configuration not found or invalid!");
    ReadProfileRow(profile);
    // Procedures run remotely whatever ReadProfileRow concluded from column 8. Execute and the
    // cursor methods choose their side by this flag.
    isLocal = false;
    procedureName = profile.GetField(14);
    ReadCommunicationProfile(profile, 15);
    if (connectNow && !OpenRemote())
        return false;
    m_connected = true;
    return true;
}

// Works from the profile already in memory and does not read it again. The old slot is given back
// first, so one object does not hold two.
bool DataSource::Reconnect()
{
    ReleaseConnection();
    if (isLocal)
        return OpenLocal(true);
    return OpenRemote();
}

bool DataSource::Execute(CString sql)
{
    if (isLocal)
        return HaveLocalQuery() && LocalOutcome(m_localQuery->Execute(sql));
    // A remote row takes its values as literals: a statement past the cap is not sent.
    if (!AdmitStoredTextQuietly(sql.GetLength()))
        return Fail(kTextTooLongError, kTextTooLongMessage);
    // No slot is held after a deferred Connect, a Close or an earlier failure; in each case the
    // connection is opened here on demand.
    if (m_remoteSlot == -1) {
        if (!m_connected)
            return Fail(-201, kNotConnectedRemote);
        if (!Reconnect())
            return false;
    }
    RemoteConnectionPool* pool = m_host->ServerPool();
    const int answer = pool->Execute(m_remoteSlot, sql);
    if (answer == 0)
        return true;
    // The error text is fetched before the slot is released, since afterwards the number no longer
    // stands for this connection. Every failure gives up the slot, a plain SQL error included, so
    // the next Execute starts on a new connection.
    const CString linkError = pool->GetLastError(m_remoteSlot);
    pool->ReleaseSlot(m_remoteSlot);
    m_remoteSlot = -1;
    // The two limit answers are compared before the sign is tested, so they keep their own error
    // codes whatever their sign. Of the rest, a negative answer is a link failure (-201) and a
    // positive one a failed statement (-202).
    if (answer == synclink::kRemoteResultPastBound)
        return Fail(kOutOfMemoryError, kOutOfMemoryMessage);
    if (answer == synclink::kRemoteAnswerPastCap)
        return Fail(kTextTooLongError, kTextTooLongMessage);
    if (answer < 0)
        return Fail(-201, u"Error connecting to remote database!\r\n" + linkError);
    return Fail(-202, u"Error executing an SQL query in a remote database!\r\n" + linkError);
}

bool DataSource::ExecutePage(const CString& pageSql, const CString& baseSql, int32_t pageSize, int32_t offset)
{
    // The server receives pageSql alone; the base statement, page size and offset are not passed
    // on, so pageSql must itself select the right page.
    if (!isLocal)
        return Execute(pageSql);
    return HaveLocalQuery() && LocalOutcome(m_localQuery->ExecutePage(pageSql, baseSql, pageSize, offset));
}

bool DataSource::ExecuteWithValues(const CString& sql, const std::vector<CString>& values)
{
    // differs: remote-bound-values
    if (!isLocal)
        return Fail(-202, u"Error executing an SQL query in a remote database!\r\nBound values are not served remotely.");
    return HaveLocalQuery() && LocalOutcome(m_localQuery->ExecuteWithValues(sql, values));
}

bool DataSource::BeginTransaction(CString name)
{
    // An empty name starts an ordinary transaction. A named one becomes a savepoint locally,
    // because SQLite transactions do not nest while savepoints do. Commit and rollback must be
    // given the same name.
    if (name.IsEmpty())
        return Execute(u"Begin Transaction");
    // differs: savepoint-names-quoted
    return Execute(isLocal ? u"Savepoint " + QuoteIdentifier(name) : u"Begin Transaction " + name);
}

bool DataSource::CommitTransaction(CString name)
{
    if (name.IsEmpty())
        return Execute(u"Commit Transaction");
    return Execute(isLocal ? u"Release Savepoint " + QuoteIdentifier(name) : u"Commit Transaction " + name);
}

bool DataSource::RollbackTransaction(CString name)
{
    if (name.IsEmpty())
        return Execute(u"Rollback Transaction");
    if (!isLocal)
        return Execute(u"Rollback Transaction " + name);
    // SQLite's Rollback To undoes the changes but keeps the savepoint open, so a release has to
    // follow to end it. If the rollback fails the release must not run, as it would keep the
    // changes instead of dropping them.
    if (!Execute(u"Rollback To Savepoint " + QuoteIdentifier(name)))
        return false;
    return Execute(u"Release Savepoint " + QuoteIdentifier(name));
}

// The cursor: the local query when local, the pool's slot when remote.
bool DataSource::MoveFirst()
{
    // Cursor calls never open a connection: with no query or slot they report no row. A held slot
    // implies a pool, so the host must keep its pool for as long as slots are out.
    if (isLocal)
        return m_localQuery && m_localQuery->MoveFirst();
    return m_remoteSlot != -1 && m_host->ServerPool()->MoveFirst(m_remoteSlot) != 0;
}

bool DataSource::MoveNext()
{
    if (isLocal)
        return m_localQuery && m_localQuery->MoveNext();
    return m_remoteSlot != -1 && m_host->ServerPool()->MoveNext(m_remoteSlot) != 0;
}

bool DataSource::IsEOF()
{
    // Having no result counts as being at the end, so a loop that runs until IsEOF stops at once
    // after a failure or a Close.
    if (isLocal)
        return !m_localQuery || m_localQuery->IsEOF();
    return m_remoteSlot == -1 || m_host->ServerPool()->IsEOF(m_remoteSlot) != 0;
}

int32_t DataSource::GetRowCount()
{
    if (isLocal)
        return m_localQuery ? m_localQuery->GetRowCount() : 0;
    // The pool answers a slot closed under its user with a negative code: no rows.
    return m_remoteSlot != -1 ? std::max(m_host->ServerPool()->GetRowCount(m_remoteSlot), 0) : 0;
}

int32_t DataSource::GetColumnCount()
{
    if (isLocal)
        return m_localQuery ? m_localQuery->GetColumnCount() : 0;
    return m_remoteSlot != -1 ? std::max(m_host->ServerPool()->GetColumnCount(m_remoteSlot), 0) : 0;
}

CString DataSource::GetField(int32_t column)
{
    if (isLocal)
        return m_localQuery ? m_localQuery->GetField(column) : CString();
    return m_remoteSlot != -1 ? m_host->ServerPool()->GetField(m_remoteSlot, column) : CString();
}

DetachedResult DataSource::DetachResult()
{
    if (!isLocal)
        return m_remoteSlot != -1 ? m_host->ServerPool()->DetachResult(m_remoteSlot) : DetachedResult();
    if (!m_localQuery)
        return DetachedResult();
    // Both counts are taken before the cells leave the query, because they describe the array
    // being handed over. From then on the returned table owns the cells, and its deleter frees
    // them.
    const int32_t rows = m_localQuery->GetRowCount();
    const int32_t columns = m_localQuery->GetColumnCount();
    char** cells = m_localQuery->DetachResult();
    if (!cells)
        return DetachedResult();
    DetachedResult table(new ResultTable);
    table->rowCount = rows;
    table->columnCount = columns;
    table->cells = cells;
    return table;
}

// Empty is the answer in several cases: no linked projects, the table is in the main project, a
// lookup failed, or no project has it. The name comes back unquoted with a dot, so Connect passes
// it through QuoteSchemaPrefix before using it in SQL.
CString GetTableSchemaPrefix(DataSourceHost* host, CString tableName)
{
    const CString linked = host->LinkedProjects();
    if (linked.IsEmpty())
        return CString();
    Query query(host->ProjectDatabase());
    if (!query.ExecuteWithValues(u"Select TABTAB From MFTAB Where TABTAB=?", {tableName}) || query.MoveFirst())
        return CString();
    // List order decides when several projects have the table. For "A;;B" with the table in both,
    // A is asked first and "A." is returned; the empty entry would be skipped, since it names no
    // schema.
    Tokenizer names(linked, u';');
    while (names.HasMoreTokens()) {
        const CString name = names.NextToken();
        if (name.IsEmpty())
            continue;
        if (!query.ExecuteWithValues(u"Select TABTAB From " + QuoteIdentifier(name) + u".MFTAB Where TABTAB=?",
                                     {tableName}))
            return CString();
        if (query.MoveFirst())
            return name + u".";
    }
    return CString();
}
