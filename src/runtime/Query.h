// SQL on one `Database` with the whole result held in memory: a row cursor that stands before
// the first row (-1) after each query, fields read by column number as text, the pages of a
// statement read one after the other from one statement (`ExecutePage`), the transaction
// and savepoint statements, and the injection guard that refuses a second statement in one
// SQL text while its flag is on.
#pragma once

#include "platform/CString.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class Database;
struct sqlite3;
struct sqlite3_stmt;

// Frees a result table taken with `Query::DetachResult`; null is allowed.
void FreeResultTable(char** table);

class Query {
public:
    explicit Query(Database* database);
    virtual ~Query();
    Query(const Query&) = delete;
    Query& operator=(const Query&) = delete;

    // Runs the SQL. Texts that begin with "select" or "pragma" (case ignored, after
    // leading white space) and every text when asQuery is set are held as query results;
    // others, a "With ... Select" or "Values" among them, run as plain statements and
    // leave no result.
    // On failure `errorText` says why; nothing is shown.
    bool Execute(CString sql, bool asQuery = false);
    // Runs one statement whose "?" parameters take the values, in order, as texts; the
    // way to put outside names and values into SQL. The guard applies as for `Execute`.
    // A statement that leaves no result stays prepared: the next call with the same SQL
    // text binds the new values to it (row after row of one import), any other text
    // replaces it.
    bool ExecuteWithValues(const CString& sql, const std::vector<CString>& values, bool asQuery = false);
    // Runs one page of a statement that the caller pages through: `pageSql` is `baseSql`
    // with its LIMIT `pageSize` OFFSET `offset` clause, and the result is the one
    // Execute(pageSql) gives. At offset 0 a single read-only `baseSql` is prepared once,
    // outside any transaction, and each page in order is its next `pageSize` rows, read
    // when the page is asked for, while nothing changed in the connection's databases
    // (this connection's changes, every database's data and schema versions, the attached
    // names and files, a reopen), so no page steps again over the rows before it and no
    // more than a page is read ahead. The statement stays open between pages: a statement
    // on the connection that is not a plain reading ends it first (see
    // `Database::OpenReading`). Anything else runs `pageSql` itself.
    bool ExecutePage(const CString& pageSql, const CString& baseSql, int32_t pageSize, int32_t offset);
    // Ends the reading of `ExecutePage` (also the next `Execute` and the destructor do).
    void EndPages();

    bool MoveFirst();
    bool MoveNext();
    bool IsEOF() const { return m_endOfRows; }
    int32_t GetRowCount() const { return m_rowCount; }
    int32_t GetColumnCount() const { return m_columnCount; }
    // The cell of the current row; empty before the first row, after the last, for a
    // column out of range and for a null cell.
    CString GetField(int32_t column) const;
    // Hands the result table (names row first, then the rows; UTF-8 cells or null) to the
    // caller, who frees it with `FreeResultTable`. Null when the result has no data rows.
    char** DetachResult();

    // Plain transactions with an empty name, savepoints with a name.
    bool BeginTransaction(CString name);
    bool CommitTransaction(CString name);
    bool RollbackTransaction(CString name);
    bool BeginExclusiveTransaction();
    bool Commit();

    // The database the query runs on (null when none was given).
    Database* GetDatabase() const { return m_database; }

    // The last execution's error; empty after a success.
    CString errorText;

private:
    bool Run(CString sql, const std::vector<CString>* values, bool asQuery);
    int RunPrepared(const CString& sql, const std::vector<CString>& values);
    // Resets the kept statement, binds the values and steps it once; 1 done, 0 failed.
    int RunKept(const CString& sql, const std::vector<CString>& values);
    bool IsKept(const CString& sql) const;
    void FreeResult();
    void FreePrepared();
    bool StartReading(const CString& pageSql, const CString& baseSql, int32_t pageSize);
    bool ServePage(const CString& baseSql, int32_t pageSize, int32_t offset);

    int32_t m_currentRow = -1;
    int32_t m_columnCount = 0;
    int32_t m_rowCount = 0;
    char** m_result = nullptr;
    bool m_endOfRows = false;
    Database* m_database;
    // The prepared statement of the last bound statement without result, its SQL text and
    // the connection it belongs to.
    sqlite3_stmt* m_prepared = nullptr;
    sqlite3* m_preparedConnection = nullptr;
    CString m_preparedSql;
    // Reused for the UTF-8 form of each bound value.
    std::string m_bindBuffer;
    // The reading of `ExecutePage` (null when none is open).
    struct PageRows;
    std::unique_ptr<PageRows> m_pages;
};
