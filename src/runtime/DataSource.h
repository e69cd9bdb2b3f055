// Where a project table lives and the one way commands reach it: `DataSource` reads the
// table's database profile (MFTAB, MFODB, MFSYN; MFSPH for stored procedures) from the
// project database and serves SQL, rows and transactions either through a local `Query`
// over the data database or through a numbered remote recordset of the server
// connection pool. The pool and the application state are reached through two small
// interfaces, `RemoteConnectionPool` and `DataSourceHost`.
#pragma once

#include "foundation/SystemHelpers.h"
#include "platform/CString.h"

#include <cstdint>
#include <memory>
#include <vector>

class Database;
class Query;

// A result table taken out of a query or a remote recordset; frees its cells (get-table
// cells with `FreeResultTable`, text rows with delete[]) and the record.
struct ResultTableDeleter {
    void operator()(ResultTable* table) const;
};
using DetachedResult = std::unique_ptr<ResultTable, ResultTableDeleter>;

// What a remote connection is opened with: the communication profile (MFSYN) and the
// database profile (MFODB), passwords already deciphered.
struct RemoteConnectionProfile {
    int32_t serverPort = 0;
    CString serverAddress;
    int32_t timeout = 0;        // SYNTMO
    int32_t tries = 0;          // SYNTNT
    int32_t wait = 0;           // SYNTMW
    CString communicationPassword;
    bool encryptedLink = false;
    int32_t terminalCode = 0;
    CString clientVersion;      // the device's identification text
    int32_t profileType = 1;
    CString dataSourceName;
    CString databaseName;
    CString user;
    CString password;
    int32_t olpValue = 0;       // ODBOLP
    CString serverName;
    int32_t databasePort = 0;
    CString connectionString;
    bool ltmFlag = false;       // ODBLTM
    bool rtmFlag = false;       // ODBRTM
    bool sqlInjectionOn = false;
};

// The numbered connections to the synchronisation server (slots 0 to 7). Answers follow
// the pool: Execute gives 0 on success, a negative number when the link fails and a
// positive one when the server reports that the statement failed;
// synclink::kRemoteResultPastBound (sync/link/RemoteResult.h) when the answer's rows passed the
// bound on a result, synclink::kRemoteAnswerPastCap when the answer passed the cap on texts.
class RemoteConnectionPool {
public:
    virtual ~RemoteConnectionPool() = default;
    // 0 and the slot on success; otherwise non-zero, slot -1 and the reason in error.
    virtual int Open(int32_t& slot, const RemoteConnectionProfile& profile, CString& error) = 0;
    virtual int Execute(int32_t slot, const CString& sql) = 0;
    virtual void ReleaseSlot(int32_t slot) = 0;
    virtual CString GetLastError(int32_t slot) = 0;
    virtual int MoveFirst(int32_t slot) = 0;
    virtual int MoveNext(int32_t slot) = 0;
    virtual int IsEOF(int32_t slot) = 0;
    virtual int32_t GetRowCount(int32_t slot) = 0;
    virtual int32_t GetColumnCount(int32_t slot) = 0;
    virtual CString GetField(int32_t slot, int32_t column) = 0;
    virtual DetachedResult DetachResult(int32_t slot) = 0;
};

// What a data source needs of the application state.
class DataSourceHost {
public:
    virtual ~DataSourceHost() = default;
    virtual Database* ProjectDatabase() = 0;
    virtual Database* DataDatabase() = 0;
    // ";"-separated names of the linked projects; empty without any.
    virtual CString LinkedProjects() = 0;
    virtual bool IsDatabaseAttached(const CString& alias) = 0;
    // Attaches a file to the data database under the alias with the key and lists the
    // alias (a key "BRQ:" + password marks a companion database, DatabaseAttach.h); the
    // empty text on success, else the reason.
    virtual CString AttachDatabase(const CString& alias, const CString& file, const CString& key) = 0;
    // The server connection pool; null while the device has no synchronisation link.
    virtual RemoteConnectionPool* ServerPool() = 0;
    virtual int32_t TerminalCode() = 0;
    virtual CString IdentificationText() = 0;
    virtual bool SqlInjectionOn() = 0;
};

class DataSource {
public:
    explicit DataSource(DataSourceHost* host);
    virtual ~DataSource();
    DataSource(const DataSource&) = delete;
    DataSource& operator=(const DataSource&) = delete;

    // Reads the profile of a table (or, without a table, of profile id) and, with
    // connectNow, opens its local query or remote connection at once; otherwise the
    // first `Execute` does. Prefix: empty, or a linked project's name and ".".
    bool Connect(CString schemaPrefix, CString profileId, CString tableName, bool connectNow);
    // The same for a stored-procedure profile (always remote).
    bool ConnectProcedure(CString schemaPrefix, CString procedureId, bool connectNow);
    // Opens the connection again from the profile held.
    bool Reconnect();
    bool Execute(CString sql);
    // Local sources only: one statement whose "?" parameters take the values as texts,
    // prepared once and bound again while the SQL text stays the same (Query). A remote
    // source refuses with -202.
    bool ExecuteWithValues(const CString& sql, const std::vector<CString>& values);
    // One page of a statement paged with LIMIT and OFFSET (`pageSql` is `baseSql` with the
    // page's clause): the result of Execute(pageSql); a local source may serve the pages
    // that follow in order from one statement (Query::ExecutePage).
    bool ExecutePage(const CString& pageSql, const CString& baseSql, int32_t pageSize, int32_t offset);

    bool BeginTransaction(CString name);
    bool CommitTransaction(CString name);
    bool RollbackTransaction(CString name);

    bool MoveFirst();
    bool MoveNext();
    bool IsEOF();
    int32_t GetRowCount();
    int32_t GetColumnCount();
    CString GetField(int32_t column);
    DetachedResult DetachResult();

    // Releases the remote slot and the local query; a later `Execute` reconnects.
    void Close();

    // The last failure: a negative code and its message.
    int32_t errorCode = 0;
    CString errorText;

    // The profile as read (column names of the project tables in the comments).
    bool uaqFlag = true;           // ODBUAQ = "1"
    bool noLock = false;           // ODBNLO = "1": SELECTs for this source add " (nolock)"
    CString sqliteFile;            // ODBPTH of a native SQLite access profile
    CString tablePrefix;           // put before table names in SQL
    bool isLocal = true;
    CString procedureName;         // SPHNOM
    RemoteConnectionProfile remote;

private:
    void ResetProfile();
    void ReleaseConnection();
    bool Fail(int32_t code, CString text);
    // The local query, connected again when a lost connection dropped it; false (the
    // error recorded) when there is none.
    bool HaveLocalQuery();
    // What the local query answered: true, or false with its error recorded.
    bool LocalOutcome(bool executed);
    void ReadProfileRow(Query& row);
    bool ReadCommunicationProfile(Query& row, int firstColumn);
    bool OpenLocal(bool connectNow);
    bool OpenRemote();
    bool AttachNativeDatabase();

    DataSourceHost* m_host;
    CString m_sqliteKey;           // password of a native SQLite access profile
    int32_t m_remoteSlot = -1;
    std::unique_ptr<Query> m_localQuery;
    bool m_connected = false;
};

// The prefix ("Name.") of the linked project that defines a table when the main project
// does not; empty when the main project defines it, no project does or a read fails.
CString GetTableSchemaPrefix(DataSourceHost* host, CString tableName);
