// A project on a temporary device for tests: \N\N.QPR keyed with the project key and
// holding every project table, \N\N.QDB keyed with a data key whose scrambled form is the
// project's DB_ENCRYPT_KEY. Rows go in by column name (everything else keeps its
// default), values always bound as statement parameters; a table or column the project
// schema does not know fails the test. Plain SQLite only, independent of the runtime.
#pragma once

#include "platform/CString.h"
#include "platform/DevicePath.h"
#include "support/TempDir.h"

#include <filesystem>
#include <functional>
#include <map>
#include <utility>
#include <vector>

struct sqlite3;

namespace testing_support {

// Column name and value pairs of one row, e.g. {{u"PAGIDJ", u"1"}, {u"PAGFPG", u"1"}}.
using FieldValues = std::vector<std::pair<CString, CString>>;
// Result rows of a query; NULL reads as the empty text.
using Rows = std::vector<std::vector<CString>>;

// One column of a user table of the data database, as MFTBC describes it.
struct DataColumn {
    CString name;
    int type = 1;            // 1 text, 2 integer, 3 decimal, 4 date, 5 time, 6 date and time
    CString size = u"50";    // type 1: characters; type 3: digits
    CString decimals = u"0"; // type 3 only
    bool key = false;
};

// Control kinds (PGDTIP) used by the convenience helpers.
inline constexpr int kLabelControl = 1;
inline constexpr int kInputControl = 2;
inline constexpr int kButtonControl = 5;
inline constexpr int kTableControl = 9;

class ProjectFixture {
public:
    // Creates the project N in a fresh device root that stays installed (ScopedDeviceRoot)
    // while the fixture lives.
    explicit ProjectFixture(const CString& name = u"Test", const CString& dataKey = u"fixture-data-key");
    ~ProjectFixture();
    ProjectFixture(const ProjectFixture&) = delete;
    ProjectFixture& operator=(const ProjectFixture&) = delete;

    const CString& Name() const { return m_name; }
    const CString& DataKey() const { return m_dataKey; }
    const std::filesystem::path& DeviceRoot() const { return m_dir.Path(); }
    CString ProjectDevicePath() const;  // "\N\N.QPR"
    CString DataDevicePath() const;     // "\N\N.QDB"
    std::filesystem::path ProjectFile() const;
    std::filesystem::path DataFile() const;

    // Inserts one row into a project table; false (and a test failure) when a name is
    // unknown or the insert fails.
    bool Insert(const CString& table, const FieldValues& values);

    // A page: id, title, shown, 240 x 320 full screen; the first page when asked.
    void AddPage(int pageId, const CString& title, bool firstPage = false, const FieldValues& extra = {});
    // A control of a page: visible, enabled, focus order = control id, 10,10 100 x 20.
    void AddControl(int pageId, int controlId, int type, const CString& name, const FieldValues& extra = {});
    // An action of a page (controlId -2) or control for an event code.
    void AddAction(int pageId, int controlId, const CString& event, int order, int code,
                   const CString& parameter, const FieldValues& extra = {});
    // A project parameter of MFTER, replacing an earlier value.
    void SetParameter(const CString& name, const CString& value);
    // A user table: its MFTAB and MFTBC rows (local, no profile) and the table itself in
    // the data database with the M_SYN column, in the layout the schema synchronisation
    // writes.
    void AddDataTable(int tableId, const CString& table, const std::vector<DataColumn>& columns);
    // A row of a user table made by AddDataTable; M_SYN is 'Y' unless given.
    bool InsertDataRow(const CString& table, const FieldValues& values);

    // Queries with bound text parameters on the project or data database.
    Rows QueryProject(const CString& sql, const std::vector<CString>& parameters = {});
    Rows QueryData(const CString& sql, const std::vector<CString>& parameters = {});

    // Closes both connections so that other code can open the files; the next use of the
    // fixture opens them again.
    void Close();

private:
    sqlite3* Project();
    sqlite3* Data();
    bool Run(sqlite3* database, const CString& sql, const std::vector<CString>& parameters, Rows* rows);

    TempDir m_dir;
    platform::ScopedDeviceRoot m_root;
    CString m_name;
    CString m_dataKey;
    sqlite3* m_project = nullptr;
    sqlite3* m_data = nullptr;
    std::map<CString, std::vector<CString>> m_dataTables;  // upper-case name -> columns
};

// Runs one statement with its parameters bound as text in order; the rows it gives go
// to rows when not null. A failure is a test failure unless quiet; false on failure.
bool RunStatement(sqlite3* database, const CString& sql, const std::vector<CString>& parameters, Rows* rows,
                  bool quiet);
// The insert statement of table for the named columns, one bound value each in their
// order ("Default Values" when there are none).
CString InsertStatement(const CString& table, const std::vector<CString>& columns);

// Another project beside the projects of a device root, for runs of several projects:
// the project N is made in a root of its own, filled by `fill`, then its two files are
// copied into deviceRoot\N (that root's installation is back when this returns).
void AddProjectBeside(const std::filesystem::path& deviceRoot, const CString& name,
                      const std::function<void(ProjectFixture&)>& fill);

// Opens a database file with a key (empty: none) and runs one query; false when the file
// does not open as a database of that key or the query fails.
bool ReadDatabase(const std::filesystem::path& file, const CString& key, const CString& sql, Rows& rows);

}  // namespace testing_support
