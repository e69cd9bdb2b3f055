// What tells whether anything changed in the databases of one connection since an
// earlier look. What is read once and kept across calls (the rows of a page reading, the
// actions of a page) takes a stamp as it reads and trusts what it kept only while the
// stamp stays the same.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

class Database;

// This connection's change count (its own writes), whether a transaction is open, and
// per attached database its name and file, its data version (commits of other
// connections), the pager's data version, which also counts this connection's own
// commits, schema changes among them (the change count leaves those out), and its schema
// version, which counts them before they are committed.
struct ChangeStamp {
    std::vector<int64_t> numbers;
    std::string names;
    bool operator==(const ChangeStamp&) const = default;
};

// Call with the connection's mutex held (sqlite3_db_mutex), so that no write of the
// connection falls between the stamp and the reading it vouches for; read the stamp
// first. False when a version could not be read.
bool ReadChangeStamp(Database& database, ChangeStamp& stamp);
