// The test project: creation of the keyed project and data files, inserts by column
// name checked against the project schema, and the plain SQLite reader the tests use.
#include "support/ProjectFixture.h"

#include "foundation/CipherSettings.h"
#include "foundation/StringCipher.h"
#include "platform/Settings.h"
#include "runtime/ProjectSchema.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <cstdlib>
#include <string>

namespace testing_support {

namespace {

// Builds the two SQLite files of a project for tests and reads them back. Each connection opens on
// first use and stays in m_project or m_data until Close. Inserts and queries go through Run to
// RunStatement, which turns an SQL error into a test failure. Project rows pass Insert, which
// looks their names up in the project schema; data rows pass InsertDataRow, which accepts just the
// tables that AddDataTable has recorded in m_dataTables, so that call must come first. Text is
// CString on the outside and UTF-8 where it meets SQLite.
std::string Utf8(const CString& text)
{
    return text.ToUtf8();
}

CString Number(int value)
{
    return CString(std::to_string(value));
}

// Opens (creating) a file and gives it the key; an empty key is no key.
sqlite3* OpenKeyed(const std::filesystem::path& file, const CString& key)
{
    sqlite3* database = nullptr;
    if (sqlite3_open_v2(file.string().c_str(), &database, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr) !=
        SQLITE_OK) {
        // SQLite can hand back a handle even when opening fails, so it is closed here too; closing
        // null does nothing.
        sqlite3_close(database);
        return nullptr;
    }
    const std::string keyBytes = Utf8(key);
    // The key has to be set before anything reads the file. sqlite3_key does not test it against
    // existing content, so a wrong key shows only when the first statement runs.
    if (!keyBytes.empty() &&
        sqlite3_key(database, keyBytes.data(), static_cast<int>(keyBytes.size())) != SQLITE_OK) {
        sqlite3_close(database);
        return nullptr;
    }
    return database;
}

// Adds or replaces a value in a row under construction (names compared without case).
void Put(FieldValues& values, const CString& name, const CString& value)
{
    // A match is replaced in place, so the column keeps its position and first spelling.
    for (auto& [existing, existingValue] : values) {
        if (existing.CompareNoCase(name) == 0) {
            existingValue = value;
            return;
        }
    }
    values.emplace_back(name, value);
}

// Lays extra over the defaults, so extra wins: PAGWDT 240 with an extra pagwdt 480 leaves one
// pair, PAGWDT 480.
FieldValues Merge(FieldValues values, const FieldValues& extra)
{
    for (const auto& [name, value] : extra)
        Put(values, name, value);
    return values;
}

// A name quoted as an SQL identifier (double quotes, inner ones doubled).
CString QuoteIdentifier(const CString& name)
{
    CString quoted = name;
    // Doubling comes before the outer quotes are added, or those would be doubled too: a"b becomes
    // "a""b".
    quoted.Replace(u"\"", u"\"\"");
    return CString(u"\"") + quoted + u"\"";
}

// Gives the type text that follows a column name in Create Table, with its leading space. Types 4
// to 6 fall to the default and are kept as text.
CString ColumnDefinition(const DataColumn& column)
{
    switch (column.type) {
    case 1: {
        // Sizes 0 to 255 give NVARCHAR, so 50 gives NVARCHAR(50), while 256 or a negative size
        // gives NTEXT. Text that is not a number counts as 0.
        const int size = std::atoi(Utf8(column.size).c_str());
        return size >= 0 && size <= 255 ? CString(u" NVARCHAR(") + Number(size) + u")" : CString(u" NTEXT");
    }
    case 2:
        return u" INT";
    case 3:
        return CString(u" NUMERIC(") + column.size + u"," + column.decimals + u")";
    default:
        return u" NTEXT";
    }
}

}  // namespace

// m_root is built from the path of m_dir, so m_dir must stay declared before it. A failure on the
// way returns early with the test marked failed but does not throw, so the object still exists
// afterwards.
ProjectFixture::ProjectFixture(const CString& name, const CString& dataKey)
    : m_root(m_dir.Path()), m_name(name), m_dataKey(dataKey)
{
    // SQLite creates a missing file but not its folder.
    std::filesystem::create_directories(ProjectFile().parent_path());
    sqlite3* project = Project();
    if (project == nullptr)
        return;
    for (const CString& statement : ProjectCreateStatements()) {
        if (!Run(project, statement, {}, nullptr))
            return;
    }
    // The parameter is a row of MFTER, so the create statements must have run before this.
    SetParameter(u"DB_ENCRYPT_KEY", ScrambleText(m_dataKey, StoredPasswordKey()));
    // Opening creates the data file even if no data table is ever added; AddProjectBeside needs it
    // there to copy.
    Data();
}

// Runs before the members are destroyed, so both files are closed before m_root and m_dir go.
ProjectFixture::~ProjectFixture()
{
    Close();
}

// The path as seen from the device root: the name Test gives \Test\Test.QPR. ProjectFile gives the
// host's path of the same file.
CString ProjectFixture::ProjectDevicePath() const
{
    return CString(u"\\") + m_name + u"\\" + m_name + u".QPR";
}

CString ProjectFixture::DataDevicePath() const
{
    return CString(u"\\") + m_name + u"\\" + m_name + u".QDB";
}

std::filesystem::path ProjectFixture::ProjectFile() const
{
    return m_dir.Path() / Utf8(m_name) / (Utf8(m_name) + ".QPR");
}

std::filesystem::path ProjectFixture::DataFile() const
{
    return m_dir.Path() / Utf8(m_name) / (Utf8(m_name) + ".QDB");
}

// After a failed open m_project stays null, so the next call tries, and reports, again. Callers
// pass the null on to RunStatement, which returns false without a second message.
sqlite3* ProjectFixture::Project()
{
    if (m_project == nullptr) {
        m_project = OpenKeyed(ProjectFile(), platform::GetSecretSetting(platform::SecretSetting::ProjectKey));
        // With synchronous=OFF an insert does not wait for the disk; what is given up is
        // durability over a power loss, in a file that lives in a temporary folder.
        if (m_project == nullptr)
            ADD_FAILURE() << "cannot open the project file " << ProjectFile();
        else
            sqlite3_exec(m_project, "PRAGMA synchronous=OFF", nullptr, nullptr, nullptr);
    }
    return m_project;
}

// Works as Project does, but with the fixture's own key in its plain form; an empty m_dataKey
// leaves the file without a key.
sqlite3* ProjectFixture::Data()
{
    if (m_data == nullptr) {
        m_data = OpenKeyed(DataFile(), m_dataKey);
        if (m_data == nullptr)
            ADD_FAILURE() << "cannot open the data file " << DataFile();
        else
            sqlite3_exec(m_data, "PRAGMA synchronous=OFF", nullptr, nullptr, nullptr);
    }
    return m_data;
}

// Setting the pointers to null is what lets Project and Data open again, and makes a second Close
// harmless. m_dataTables is kept, so tables made earlier remain known after reopening.
void ProjectFixture::Close()
{
    sqlite3_close(m_project);
    sqlite3_close(m_data);
    m_project = nullptr;
    m_data = nullptr;
}

bool ProjectFixture::Run(sqlite3* database, const CString& sql, const std::vector<CString>& parameters, Rows* rows)
{
    return RunStatement(database, sql, parameters, rows, false);
}

// Every name is checked before the statement runs, so an unknown one leaves the table unchanged.
// With no values both lists stay empty and the row takes the table's defaults.
bool ProjectFixture::Insert(const CString& tableName, const FieldValues& values)
{
    const ProjectTable* table = FindProjectTable(tableName);
    if (table == nullptr) {
        ADD_FAILURE() << "unknown project table " << tableName;
        return false;
    }
    // Names in the statement are always the schema's own spellings; values are bound.
    std::vector<CString> columns;
    std::vector<CString> parameters;
    for (const auto& [name, value] : values) {
        const ProjectColumn* column = FindProjectColumn(*table, name);
        if (column == nullptr) {
            ADD_FAILURE() << "unknown column " << name << " of " << CString(table->name);
            return false;
        }
        columns.push_back(column->name);
        parameters.push_back(value);
    }
    return Run(Project(), InsertStatement(table->name, columns), parameters, nullptr);
}

// The result of Insert is not passed on, but a failure still fails the test. Through Merge, extra
// can override any of these values, even the id.
void ProjectFixture::AddPage(int pageId, const CString& title, bool firstPage, const FieldValues& extra)
{
    Insert(u"MFPAG", Merge({{u"PAGIDJ", Number(pageId)},
                            {u"PAGFPG", firstPage ? u"1" : u"0"},
                            {u"PAGTIT", title},
                            {u"PAGFSC", u"1"},
                            {u"PAGWDT", u"240"},
                            {u"PAGHGT", u"320"},
                            {u"PAGHDD", u"1"},
                            {u"PAGBCR", u"255255255"}},
                           extra));
}

// Controls share one default position, so several on a page overlap unless extra moves them.
void ProjectFixture::AddControl(int pageId, int controlId, int type, const CString& name, const FieldValues& extra)
{
    Insert(u"MFPGD", Merge({{u"PGDIDJ", Number(pageId)},
                            {u"PGDIDC", Number(controlId)},
                            {u"PGDTIP", Number(type)},
                            {u"PGDNOM", name},
                            {u"PGDXPS", u"10"},
                            {u"PGDYPS", u"10"},
                            {u"PGDWDT", u"100"},
                            {u"PGDHGT", u"20"},
                            {u"PGDHDD", u"1"},
                            {u"PGDEDT", u"1"},
                            {u"PGDFOR", Number(controlId)},
                            {u"PGDFNT", u"Tahoma"},
                            {u"PGDFNS", u"9"},
                            {u"PGDFNC", u"000000000"},
                            {u"PGDBCR", u"255255255"}},
                           extra));
}

void ProjectFixture::AddAction(int pageId, int controlId, const CString& event, int order, int code,
                               const CString& parameter, const FieldValues& extra)
{
    // ACTIDA is numbered over the whole table, not per page: a highest value of 7 gives 8. Max
    // over no rows is NULL, which Coalesce makes 0, so the first action gets 1. The result is
    // empty only when the query failed, hence the check before next[0][0].
    const Rows next = QueryProject(u"Select Coalesce(Max(ACTIDA), 0) + 1 From MFACT");
    Insert(u"MFACT", Merge({{u"ACTIDJ", Number(pageId)},
                            {u"ACTIDC", Number(controlId)},
                            {u"ACTEVN", event},
                            {u"ACTORD", Number(order)},
                            {u"ACTACT", Number(code)},
                            {u"ACTPAR", parameter},
                            {u"ACTIDA", next.empty() ? CString(u"1") : next[0][0]}},
                           extra));
}

// Deleting first leaves a single row for the name, whether or not it had one.
void ProjectFixture::SetParameter(const CString& name, const CString& value)
{
    Run(Project(), u"Delete From MFTER Where TERPAR = ?", {name}, nullptr);
    Insert(u"MFTER", {{u"TERPAR", name}, {u"TERVAL", value}});
}

// One pass over the columns writes the MFTBC rows, the SQL text and the name list, so their order
// agrees. Table T with key A of type 2 and B of type 1, size 50, gives Create Table "T" ("A" INT,
// "B" NVARCHAR(50), M_SYN NVARCHAR(1),PRIMARY KEY ("A")).
void ProjectFixture::AddDataTable(int tableId, const CString& table, const std::vector<DataColumn>& columns)
{
    // Without a column the definition would begin with the comma before M_SYN, which is not valid
    // SQL.
    if (table.IsEmpty() || columns.empty()) {
        ADD_FAILURE() << "a data table needs a name and at least one column";
        return;
    }
    Insert(u"MFTAB", {{u"TABIDO", Number(tableId)}, {u"TABTAB", table}, {u"TABIDP", u"0"}, {u"TABSYN", u"Y"}});
    CString definition = CString(u"Create Table ") + QuoteIdentifier(table) + u" (";
    CString keys;
    std::vector<CString> names;
    for (size_t index = 0; index < columns.size(); ++index) {
        const DataColumn& column = columns[index];
        Insert(u"MFTBC", {{u"TBCIDO", Number(tableId)},
                          {u"TBCCOL", column.name},
                          {u"TBCTYP", Number(column.type)},
                          {u"TBCSIZ", column.size},
                          {u"TBCDEC", column.decimals},
                          {u"TBCKEY", column.key ? u"1" : u"0"},
                          {u"TBCORD", Number(static_cast<int>(index) + 1)},
                          {u"TBCSYN", u"Y"}});
        definition += CString(index > 0 ? u", " : u"") + QuoteIdentifier(column.name) + ColumnDefinition(column);
        if (column.key)
            keys += CString(keys.IsEmpty() ? u"" : u",") + QuoteIdentifier(column.name);
        names.push_back(CString(column.name).MakeUpper());
    }
    definition += u", M_SYN NVARCHAR(1)";
    // Several key columns form one composite key in column order; with none the clause is left
    // out, since an empty one is a syntax error.
    if (!keys.IsEmpty())
        definition += CString(u",PRIMARY KEY (") + keys + u")";
    definition += u")";
    // M_SYN has no MFTBC row, but must be in the list for InsertDataRow to accept it.
    names.push_back(u"M_SYN");
    // Recorded only once the table exists. The key is in upper case, as InsertDataRow looks it up.
    if (Run(Data(), definition, {}, nullptr))
        m_dataTables[CString(table).MakeUpper()] = names;
}

bool ProjectFixture::InsertDataRow(const CString& table, const FieldValues& values)
{
    const auto found = m_dataTables.find(CString(table).MakeUpper());
    if (found == m_dataTables.end()) {
        ADD_FAILURE() << "unknown data table " << table;
        return false;
    }
    FieldValues row = values;
    bool hasSyncFlag = false;
    for (const auto& [name, value] : row)
        hasSyncFlag = hasSyncFlag || name.CompareNoCase(u"M_SYN") == 0;
    if (!hasSyncFlag)
        row.emplace_back(u"M_SYN", u"Y");
    std::vector<CString> columns;
    std::vector<CString> parameters;
    for (const auto& [name, value] : row) {
        bool known = false;
        for (const CString& column : found->second)
            known = known || column.CompareNoCase(name) == 0;
        if (!known) {
            ADD_FAILURE() << "unknown column " << name << " of data table " << table;
            return false;
        }
        // The caller's spelling is used here, not the recorded one; SQLite matches column names
        // without regard to ASCII case.
        columns.push_back(QuoteIdentifier(name));
        parameters.push_back(value);
    }
    return Run(Data(), InsertStatement(QuoteIdentifier(table), columns), parameters, nullptr);
}

Rows ProjectFixture::QueryProject(const CString& sql, const std::vector<CString>& parameters)
{
    Rows rows;
    Run(Project(), sql, parameters, &rows);
    return rows;
}

Rows ProjectFixture::QueryData(const CString& sql, const std::vector<CString>& parameters)
{
    Rows rows;
    Run(Data(), sql, parameters, &rows);
    return rows;
}

// A null database returns false silently even when not quiet, because Project and Data have
// already reported it.
bool RunStatement(sqlite3* database, const CString& sql, const std::vector<CString>& parameters, Rows* rows,
                  bool quiet)
{
    if (database == nullptr)
        return false;
    sqlite3_stmt* statement = nullptr;
    const std::string text = Utf8(sql);
    // Only the first statement of the text is compiled; anything after it is ignored.
    if (sqlite3_prepare_v2(database, text.c_str(), -1, &statement, nullptr) != SQLITE_OK) {
        if (!quiet)
            ADD_FAILURE() << "cannot prepare \"" << text << "\": " << sqlite3_errmsg(database);
        return false;
    }
    for (size_t index = 0; index < parameters.size(); ++index) {
        const std::string value = Utf8(parameters[index]);
        // SQLite counts parameters from 1. SQLITE_TRANSIENT makes it copy the bytes, which is
        // needed because value ends with each pass.
        sqlite3_bind_text(statement, static_cast<int>(index + 1), value.data(), static_cast<int>(value.size()),
                          SQLITE_TRANSIENT);
    }
    int result;
    // Steps to the end even when nobody wants the rows, so that the statement completes.
    while ((result = sqlite3_step(statement)) == SQLITE_ROW) {
        if (rows == nullptr)
            continue;
        std::vector<CString> row;
        for (int column = 0; column < sqlite3_column_count(statement); ++column) {
            // The pointer holds only until the next step, so the text is converted at once; it is
            // null for an SQL NULL.
            const auto* value = reinterpret_cast<const char*>(sqlite3_column_text(statement, column));
            row.push_back(value ? CString::FromUtf8(value) : CString());
        }
        rows->push_back(std::move(row));
    }
    sqlite3_finalize(statement);
    if (result != SQLITE_DONE) {
        if (!quiet)
            ADD_FAILURE() << "\"" << text << "\" failed: " << sqlite3_errmsg(database);
        return false;
    }
    return true;
}

// Table T with columns A and B gives Insert Into T (A, B) Values (?, ?). Names go in as given, so
// quoting is up to the caller.
CString InsertStatement(const CString& table, const std::vector<CString>& columns)
{
    if (columns.empty())
        return CString(u"Insert Into ") + table + u" Default Values";
    CString names;
    CString markers;
    for (const CString& column : columns) {
        names += CString(names.IsEmpty() ? u"" : u", ") + column;
        markers += CString(markers.IsEmpty() ? u"?" : u", ?");
    }
    return CString(u"Insert Into ") + table + u" (" + names + u") Values (" + markers + u")";
}

bool ReadDatabase(const std::filesystem::path& file, const CString& key, const CString& sql, Rows& rows)
{
    rows.clear();
    // OpenKeyed would create a missing file, and a read must not leave one behind.
    if (!std::filesystem::exists(file))
        return false;
    sqlite3* database = OpenKeyed(file, key);
    if (database == nullptr)
        return false;
    // Quiet, because a wrong key first shows here and is an answer for the caller, not a test
    // failure.
    const bool ok = RunStatement(database, sql, {}, &rows, true);
    sqlite3_close(database);
    return ok;
}

void AddProjectBeside(const std::filesystem::path& deviceRoot, const CString& name,
                      const std::function<void(ProjectFixture&)>& fill)
{
    const std::filesystem::path target = deviceRoot / Utf8(name);
    ProjectFixture other(name);
    fill(other);
    // Both connections are closed before the files are copied, so no open handle stands between
    // the copy and the finished files.
    other.Close();
    std::filesystem::create_directories(target);
    std::filesystem::copy_file(other.ProjectFile(), target / other.ProjectFile().filename(),
                               std::filesystem::copy_options::overwrite_existing);
    std::filesystem::copy_file(other.DataFile(), target / other.DataFile().filename(),
                               std::filesystem::copy_options::overwrite_existing);
}

}  // namespace testing_support
