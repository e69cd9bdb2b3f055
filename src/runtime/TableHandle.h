// The page's handles of the project tables its controls show: where each table lives
// (the data database, an SQLite file attached under a profile's alias, or a remote
// database through the server), the Select of the bound columns, the filter and order
// texts and the rows of the last query with their cursor. The page builds them when it
// opens (`CreateTableHandles`) and frees them with itself; the database commands query
// and move them. `BoundControl` is what a page tells of one control's data bindings.
#pragma once

#include "foundation/SystemHelpers.h"
#include "platform/CString.h"
#include "runtime/DataSource.h"
#include "runtime/Variables.h"

#include <cstdint>
#include <vector>

class Database;

// The format marker that makes filter and order texts SQL texts with references; any
// other marker makes them expressions of the project language.
inline constexpr const char16_t* kSqlTextFormatMarker = u"2.4";

// One control's bindings and value, in the page's control order.
struct BoundControl {
    int32_t controlId = 0;
    CString sourceTable;    // PGDSID: the table the control reads (or a lookup's table)
    CString listField;      // PGDSFD: empty for a control bound to a table handle
    CString dataField;      // PGDDFD: the column the control reads
    CString saveTable;      // PGDTID: the table the control writes to
    CString saveField;      // PGDTFD: the column it writes to; empty when not bound
    bool mandatory = false; // PGDMND = 1
    int32_t valueKind = 0;  // PGDIPT: 2 marks a numeric value
    CString value;          // the control's current value
};

struct TableHandle {
    TableHandle() = default;
    ~TableHandle();
    TableHandle(TableHandle&& other) noexcept;
    TableHandle& operator=(TableHandle&& other) noexcept;
    TableHandle(const TableHandle&) = delete;
    TableHandle& operator=(const TableHandle&) = delete;

    CString name;                       // compared without regard to case
    CString baseSelect;                 // "Select <bound columns> From <table>"
    CString formatMarker = u"3.0";
    CString whereText;                  // as the project wrote them
    CString orderText;
    CString whereSql;                   // after expansion by the last query
    CString orderSql;
    bool remote = false;
    int32_t databaseType = 1;           // ODBTYP; 3 = SQLite file attached under `alias`
    CString alias;                      // ODBDBN of a type-3 profile
    CString password;                   // its key (unscrambled)
    CString attachedFile;               // ODBPTH of a type-3 profile
    RemoteConnectionProfile profile;    // copies of the remote profile values
    bool quoteNames = true;
    bool noLockHint = false;
    CString tablePrefix;                // "" / alias + "." / ODBPRF + "."
    bool queried = false;
    ResultTable rows;                   // owned: cells (local) or text rows (remote)

    // Frees the rows held and leaves the table empty (cursor -1, not queried).
    void ReleaseRows();
};

// The first handle whose name equals the name without regard to case; -1 when none (an
// empty name matches no handle).
int FindTableHandle(const std::vector<TableHandle>& handles, const CString& name);

// Shown when a table's profile cannot be read while the handles are built.
inline constexpr const char16_t* kHandleProfileReadError = u"Error reading ODBC configuration from the database!\r\n";
// Shown when the page's bound tables cannot be read while the handles are built.
inline constexpr const char16_t* kHandleControlsReadError = u"Error reading the controls of the page!";

// Builds the handles of a page: one per table that some Input, Combo or Label control
// (PGDTIP 2, 3, 12) of the page reads, with the profile copies of its data source and
// the Select of the columns its reading controls show (controls in page order). A
// profile that cannot be read ends the building with the message; the handles built so
// far stay (the later ones keep no name). A failing read of the tables shows its message
// and builds none.
std::vector<TableHandle> CreateTableHandles(DataSourceHost* host, const CString& pageIdText,
                                            const CString& projectPrefix, const std::vector<BoundControl>& controls,
                                            const ShowMessageFunction& showMessage);

// The Select of one handle (its bound columns in control order, quoted or bare, with the
// prefix and the hint).
CString BuildHandleSelect(const TableHandle& handle, const std::vector<BoundControl>& controls);
