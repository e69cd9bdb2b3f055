// The companion database of the tests: its tables, rows by column name and bound queries.
#include "support/CompanionFixture.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <string>

namespace testing_support {

namespace {

// One column: its name and its declaration (type, collation and default).
struct CompanionColumn {
    const char16_t* name;
    // Pasted as it stands after the name in the Create Table statement, so it must be valid SQL.
    const char16_t* declaration;
};

// Each declaration pairs NOT NULL with a default, so Insert may name just some of a table's
// columns and the others still get a value.
constexpr const char16_t* kText = u"TEXT NOT NULL DEFAULT ''";
constexpr const char16_t* kInteger = u"INTEGER NOT NULL DEFAULT 0";
constexpr const char16_t* kDecimal = u"NUMERIC NOT NULL DEFAULT 0";

struct CompanionTable {
    const char16_t* name;
    std::vector<CompanionColumn> columns;
};

const std::vector<CompanionTable>& Tables()
{
    // BRTER has no key on purpose: a file may hold a parameter twice.
    static const std::vector<CompanionTable> tables = {
        {u"BRTER", {{u"TERPAR", kText}, {u"TERVAL", kText}, {u"TERST3", kText}}},
        {u"BRUSR", {{u"USRUSR", u"TEXT NOT NULL DEFAULT '' COLLATE NOCASE"}, {u"USRACL", kText}, {u"USRST3", kText}}},
        {u"BRDCC",
         {{u"DCCEXR", kText}, {u"DCCTPD", kText}, {u"DCCSER", kText}, {u"DCCNDC", kInteger}, {u"DCCANU", kText},
          {u"DCCACL", kText}, {u"DCCDTA", kText}, {u"DCCTSF", kText}, {u"DCCNCT", kText}, {u"DCCNOM", kText},
          {u"DCCMOR", kText}, {u"DCCLOC", kText}, {u"DCCCPT", kText}, {u"DCCPAI", kText}, {u"DCCEMO", kText},
          {u"DCCELO", kText}, {u"DCCECP", kText}, {u"DCCEPA", kText}, {u"DCCHOR", kText}, {u"DCCVIA", kText},
          {u"DCCDTD", kText}, {u"DCCHRD", kText}, {u"DCCTIP", kText}}},
        {u"BRDCL",
         {{u"DCLEXR", kText}, {u"DCLTPD", kText}, {u"DCLSER", kText}, {u"DCLNDC", kInteger}, {u"DCLLIN", kInteger},
          {u"DCLDSA", kText}, {u"DCLQTM", kDecimal}, {u"DCLQTD", kDecimal}, {u"DCLUND", kText}, {u"DCLACL", kText},
          {u"DCLPSI", kDecimal}, {u"DCLVLD", kDecimal}, {u"DCLOTP", kText}, {u"DCLOSR", kText}, {u"DCLOND", kInteger},
          {u"DCLOLN", kInteger}, {u"DCLOEX", kText}}},
        {u"BRSYN",
         {{u"SYNNUM", kInteger}, {u"SYNTIP", kInteger}, {u"SYNPRT", kInteger}, {u"SYNBDR", kInteger},
          {u"SYNPAR", kInteger}, {u"SYNDTB", kInteger}, {u"SYNSTB", kInteger}, {u"SYNFLX", kText},
          {u"SYNTMO", kInteger}, {u"SYNTNT", kInteger}, {u"SYNTMW", kInteger}, {u"SYNREC", kText},
          {u"SYNALT", kText}, {u"SYNNOM", kText}, {u"SYNSRV", kText}, {u"SYNTEL", kText}, {u"SYNUSR", kText},
          {u"SYNPWD", kText}, {u"SYNPMC", kText}, {u"SYNACL", kText}, {u"SYNTAB", kText}, {u"SYNLAB", kText},
          {u"SYNLBA", kText}, {u"SYNUF2", kText}}},
    };
    // Built once on first use and kept for the program's life, so the pointers FindTable and
    // FindColumn hand out stay valid.
    return tables;
}

// Compares without regard to case, as SQLite does for table names, so "brter" finds BRTER. Null
// means the table is not one of these.
const CompanionTable* FindTable(const CString& name)
{
    for (const CompanionTable& table : Tables()) {
        if (name.CompareNoCase(table.name) == 0)
            return &table;
    }
    return nullptr;
}

const CompanionColumn* FindColumn(const CompanionTable& table, const CString& name)
{
    for (const CompanionColumn& column : table.columns) {
        if (name.CompareNoCase(column.name) == 0)
            return &column;
    }
    return nullptr;
}

}  // namespace

// Creates the tables through Execute, whose first call also opens the file. Tables already in the
// file keep their columns and rows, so a fixture can be put on an existing database.
CompanionFixture::CompanionFixture(const std::filesystem::path& file, const CString& key)
    : m_file(file), m_key(key)
{
    for (const CompanionTable& table : Tables()) {
        CString columns;
        // The separator depends on whether the list is still empty: the first column gets none and
        // each later one is preceded by ", ", so no comma is left at the end.
        for (const CompanionColumn& column : table.columns)
            columns += CString(columns.IsEmpty() ? u"" : u", ") + column.name + u" " + column.declaration;
        Execute(CString(u"Create Table If Not Exists ") + table.name + u" (" + columns + u")");
    }
}

CompanionFixture::~CompanionFixture()
{
    Close();
}

// Opens the file on first need and again after Close(). The member is set only when opening and
// keying have both succeeded, so a failed attempt leaves it null and the next call tries afresh.
sqlite3* CompanionFixture::Connection()
{
    if (m_connection != nullptr)
        return m_connection;
    std::filesystem::create_directories(m_file.parent_path());
    sqlite3* database = nullptr;
    if (sqlite3_open_v2(m_file.string().c_str(), &database, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr) !=
        SQLITE_OK) {
        ADD_FAILURE() << "cannot open the companion file " << m_file;
        // SQLite usually gives a handle even when opening fails, and it has to be closed; closing
        // a null one does nothing.
        sqlite3_close(database);
        return nullptr;
    }
    // The key must be given before the first statement touches the file. An empty key skips the
    // step and the file is opened as a plain database.
    const std::string key = m_key.ToUtf8();
    if (!key.empty() && sqlite3_key(database, key.data(), static_cast<int>(key.size())) != SQLITE_OK) {
        ADD_FAILURE() << "cannot key the companion file " << m_file;
        sqlite3_close(database);
        return nullptr;
    }
    // The runtime's side holds its locks for a moment only; wait for them.
    sqlite3_busy_timeout(database, 10000);
    m_connection = database;
    return m_connection;
}

// Lets go of the file until the next statement, which opens it again through Connection(). Calling
// it twice is harmless, since sqlite3_close accepts null; the destructor relies on that.
void CompanionFixture::Close()
{
    sqlite3_close(m_connection);
    m_connection = nullptr;
}

// All statements pass through here, so each gets an open, keyed connection or fails. `rows` may be
// null when no result is wanted.
bool CompanionFixture::Run(const CString& sql, const std::vector<CString>& parameters, Rows* rows, bool quiet)
{
    sqlite3* database = Connection();
    if (database == nullptr)
        return false;
    return RunStatement(database, sql, parameters, rows, quiet);
}

// Checks the table and every column against the known tables before anything is written; an
// unknown name fails the test and inserts nothing.
bool CompanionFixture::Insert(const CString& tableName, const FieldValues& values)
{
    const CompanionTable* table = FindTable(tableName);
    if (table == nullptr) {
        ADD_FAILURE() << "unknown companion table " << tableName;
        return false;
    }
    // Names in the statement are always the table's own spellings; values are bound.
    std::vector<CString> columns;
    // Filled in step with `columns`, so the nth value is bound to the nth column named in the
    // statement.
    std::vector<CString> parameters;
    for (const auto& [name, value] : values) {
        const CompanionColumn* column = FindColumn(*table, name);
        if (column == nullptr) {
            ADD_FAILURE() << "unknown column " << name << " of " << CString(table->name);
            return false;
        }
        columns.push_back(column->name);
        parameters.push_back(value);
    }
    return Run(InsertStatement(table->name, columns), parameters, nullptr, false);
}

// Updates when the key exists and inserts otherwise. The table allows a parameter twice, and the
// update then changes all its rows; TERST3 is written only on insert.
void CompanionFixture::SetParameter(const CString& key, const CString& value)
{
    if (Query(u"Select 1 From BRTER Where TERPAR=?", {key}).empty())
        Insert(u"BRTER", {{u"TERPAR", key}, {u"TERVAL", value}, {u"TERST3", u"S"}});
    else
        Execute(u"Update BRTER Set TERVAL=? Where TERPAR=?", {value, key});
}

// A missing parameter and one stored as an empty text both give an empty string. When the key is
// there twice the first row returned counts, and the query sets no order.
CString CompanionFixture::Parameter(const CString& key)
{
    const Rows rows = Query(u"Select TERVAL From BRTER Where TERPAR=?", {key});
    return rows.empty() ? CString() : rows.front().front();
}

// Removes every row with the key, duplicates included; an absent key is no error.
void CompanionFixture::RemoveParameter(const CString& key)
{
    Execute(u"Delete From BRTER Where TERPAR=?", {key});
}

bool CompanionFixture::Execute(const CString& sql, const std::vector<CString>& parameters, bool quiet)
{
    return Run(sql, parameters, nullptr, quiet);
}

// Run's result is not passed on, so an empty list can mean no matching rows or a statement that
// failed.
Rows CompanionFixture::Query(const CString& sql, const std::vector<CString>& parameters)
{
    Rows rows;
    Run(sql, parameters, &rows, false);
    return rows;
}

// Gives the names in declaration order from the built-in list, without reading the file. An
// unknown table gives an empty list and, unlike in Insert, no test failure.
std::vector<CString> CompanionFixture::Columns(const CString& tableName)
{
    std::vector<CString> names;
    if (const CompanionTable* table = FindTable(tableName)) {
        for (const CompanionColumn& column : table->columns)
            names.emplace_back(column.name);
    }
    return names;
}

}  // namespace testing_support
