// One SQLite connection of the runtime: the file (a device path), its text key (the
// page cipher of our SQLite build; an empty key is a plain database), a busy time-out,
// optionally one exclusive transaction held from open to close, the injection-guard
// flag that `Query` honours and the four SQL functions that project SQL uses on
// separated texts. It also re-keys, backs up and restores, tests the key, and runs the
// queries that run again and again through statements it keeps prepared.
#pragma once

#include "platform/CString.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <span>
#include <string>
#include <string_view>
#include <vector>

struct sqlite3;
struct sqlite3_stmt;

// The busy time-out every database of the runtime is opened with.
constexpr int32_t kDatabaseBusyTimeoutMs = 1000;

// The message shown when the SQLite build formats floating-point numbers wrongly.
inline constexpr const char16_t* kFloatingPointCheckMessage =
    u"The floating point to int conversion configuration is invalid!\r\nPlease contact your software vendor.";

// Shows a message box with one OK button. The launcher installs the window layer's
// application message box for the program's run; without one the text is dropped.
using DatabaseMessageBox = std::function<void(const CString& text)>;
void SetDatabaseMessageBox(DatabaseMessageBox show);
// Shows a text through the installed message box (what an open shows).
void ShowDatabaseMessage(const CString& text);

class Database {
public:
    Database();
    virtual ~Database();
    Database(const Database&) = delete;
    Database& operator=(const Database&) = delete;

    // Opens (creating when missing) the file with the key; with exclusive, begins an
    // exclusive transaction before the busy time-out is set, so a file that another
    // connection holds fails at once. An open database returns true and changes nothing.
    bool Open(CString fileName, CString key, int32_t busyTimeoutMs, bool exclusive);
    // Opens again with the stored file name, key, time-out and exclusive flag.
    bool Reopen();
    // Commits the open transaction (the exclusive one, or one that an action set began and
    // was stopped before it ended it) and closes. Returns false when that commit failed
    // (`GetCloseError` says why): the changes of the transaction are then lost, and the
    // caller must not take the close for a success.
    bool Close();
    // Commits the transaction open on the connection, if any (the databases attached to
    // it with it). False when the commit failed (`GetCloseError` says why).
    bool CommitOpenTransaction();
    bool IsConnected() const { return m_connected; }

    // Re-keys the file in place; an empty key stores it without encryption from now on.
    // A failure keeps the old key.
    bool ChangeKey(CString newKey);
    // Copies this database's schema (empty: "main") to the other file, or with restore
    // from it. The other file is keyed with the given key when useGivenKey is set, else
    // with this database's key. A failed backup removes a file it created itself and
    // leaves a file that existed before untouched. A copy of a file its owner alone may
    // read is made so before its first byte.
    bool Backup(CString schemaName, CString otherFile, bool slowPace, bool restore, bool useGivenKey,
                CString givenKey);
    // False only when SQLite answers "not a database" (26): the file is not a database or
    // not one of this key.
    bool TestKey();
    // False when the file cannot serve as a database of this key: SQLite finds it no
    // database of the key (26) or its schema damaged (11). Reads only; writes nothing.
    bool ReadsAsDatabase();

    // The raw connection; null while closed.
    sqlite3* Handle() const { return m_connection; }
    const CString& GetFileName() const { return m_fileName; }
    int32_t GetBusyTimeout() const { return m_busyTimeoutMs; }
    bool IsExclusive() const { return m_exclusive; }
    // The reason the last `Close` failed to commit; empty after a clean close.
    const CString& GetCloseError() const { return m_closeError; }
    // SQLite's primary result code of the last `Open` (SQLITE_OK after a success): why the
    // file could not serve (26 no database of the key, 11 damaged, 5 held by another
    // connection, ...).
    int GetOpenResult() const { return m_openResult; }

    // Runs one query (a single statement; its text is ours, never outside input) with the
    // values bound as texts, handing each row's column texts (UTF-8; a NULL reads as
    // empty) to `row`. The statement is prepared once per text and kept until the
    // connection closes, re-keys or restores: every run reads what the database holds
    // then (SQLite prepares it again when the schema changed). One run at a time on the
    // connection. False when the query could not be prepared or run.
    using KeptQueryRow = std::function<void(std::span<const std::string_view> columns)>;
    bool RunKeptQuery(const std::string& sql, const std::vector<CString>& values, const KeptQueryRow& row);

    // A number of this open connection that no other open of any `Database` in the
    // process takes again (a closed and reopened database gets a new one), so that what
    // was read through one connection is never taken for another's.
    uint64_t OpenGeneration() const { return m_openGeneration; }

    // A statement that a page reading (`Query::ExecutePage`) keeps open between its pages.
    // Any other statement on the connection that is not a plain reading (a write, a
    // schema change, attach or detach, a transaction statement) ends the open readings
    // first, as closing, re-keying and restoring do: it then runs as it would beside no
    // reading, and the reading finds its statement gone. The list and the statements are
    // touched with the connection's mutex held.
    struct OpenReading {
        sqlite3_stmt* statement = nullptr;
        std::atomic<Database*> database{nullptr};  // while the database keeps it in its list
    };
    void AddOpenReading(OpenReading* reading);
    // Finalizes the reading's statement when it is still open and forgets the reading;
    // call only while `reading->database` is this database (once the database has ended
    // the reading, it may be gone).
    void RemoveOpenReading(OpenReading* reading);
    bool HasOpenReadings() const { return m_openReadingCount.load(std::memory_order_relaxed) > 0; }
    // Ends every open reading; call with the connection's mutex held.
    void EndOpenReadings();

    // One step of a statement of this connection (every step of the runtime goes through
    // it). A statement that writes, once under way, is not interrupted by the run's end or
    // its thread's stop at once: SQLite rolls the whole open transaction back when it
    // interrupts a write, and with it the rows written before it. It is let run for a
    // bounded number of further looks (a row's insert ends far sooner); a read is
    // interrupted at its next look, as before.
    int Step(sqlite3_stmt* statement) const;
    // Whether a statement that writes is stepping on this connection now.
    bool WritingNow() const { return m_writeSteps.load() > 0; }

    // The injection guard of `Query::Execute`: on after construction.
    bool IsInjectionGuardOn() const { return m_injectionGuard; }
    void SetInjectionGuard(bool on) { m_injectionGuard = on; }

private:
    // Before a backup writes a copy of the schema: when the schema's file is its owner's
    // alone, the copy is made so (created empty so when new). False when it cannot be.
    bool KeepOwnerOnly(const std::string& schema, const CString& copyFile, bool copyExists);
    bool RegisterSqlFunctions();
    void CheckFloatingPointFormat();
    void FinalizeKeptStatements();

    bool m_injectionGuard = true;
    sqlite3* m_connection = nullptr;
    bool m_exclusive = false;
    bool m_connected = false;
    CString m_fileName;
    CString m_key;
    int32_t m_busyTimeoutMs = 0;
    CString m_closeError;
    int m_openResult = 0;
    std::map<std::string, sqlite3_stmt*, std::less<>> m_keptStatements;  // by SQL text
    uint64_t m_openGeneration = 0;
    std::vector<OpenReading*> m_openReadings;
    std::atomic<int> m_openReadingCount{0};
    mutable std::atomic<int> m_writeSteps{0};
};
