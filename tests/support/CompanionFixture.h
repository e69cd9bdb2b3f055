// A database of the companion back-office product for tests: the file with its five
// tables BRTER, BRUSR, BRDCC, BRDCL and BRSYN and their columns, plain or keyed with a
// given key. Rows go in by column name (unnamed columns read as empty, numbers as 0),
// values always bound; an unknown table or column fails the test. Plain SQLite only,
// independent of the runtime. Each object owns one connection, so a peer thread playing
// the companion program makes an object of its own over the same file.
#pragma once

#include "platform/CString.h"
#include "support/ProjectFixture.h"

#include <filesystem>
#include <vector>

struct sqlite3;

namespace testing_support {

class CompanionFixture {
public:
    // Opens the file (a host path), creating it and any missing table; an empty key keeps
    // it plain. A keyed file must be opened again with the same key.
    explicit CompanionFixture(const std::filesystem::path& file, const CString& key = CString());
    ~CompanionFixture();
    CompanionFixture(const CompanionFixture&) = delete;
    CompanionFixture& operator=(const CompanionFixture&) = delete;

    const std::filesystem::path& File() const { return m_file; }

    // Inserts one row into a companion table; false (and a test failure) when a name is
    // unknown or the insert fails.
    bool Insert(const CString& table, const FieldValues& values);
    // A BRTER parameter: written over every row of the key, or inserted with TERST3 "S".
    void SetParameter(const CString& key, const CString& value);
    // The first BRTER value of the key; empty when there is none.
    CString Parameter(const CString& key);
    // Removes every BRTER row of the key.
    void RemoveParameter(const CString& key);

    // Statements and queries with bound text parameters; a failure fails the test unless
    // `quiet` is given (then only the result says so).
    bool Execute(const CString& sql, const std::vector<CString>& parameters = {}, bool quiet = false);
    Rows Query(const CString& sql, const std::vector<CString>& parameters = {});

    // Closes the connection; the next use opens it again.
    void Close();

    // The column names of a companion table as created here (empty for an unknown table).
    static std::vector<CString> Columns(const CString& table);

private:
    sqlite3* Connection();
    bool Run(const CString& sql, const std::vector<CString>& parameters, Rows* rows, bool quiet);

    std::filesystem::path m_file;
    CString m_key;
    sqlite3* m_connection = nullptr;
};

}  // namespace testing_support
