// Reading a connection's change stamp: its change count and, per attached database,
// the versions SQLite keeps of what was committed.
#include "runtime/ChangeStamp.h"

#include "runtime/Database.h"

#include <sqlite3.h>

#include <cstdlib>
#include <span>
#include <string_view>

bool ReadChangeStamp(Database& database, ChangeStamp& stamp)
{
    sqlite3* connection = database.Handle();
    stamp.numbers.clear();
    stamp.names.clear();
    stamp.numbers.push_back(sqlite3_total_changes64(connection));
    stamp.numbers.push_back(sqlite3_get_autocommit(connection));
    std::string sql;
    auto pushPragma = [&](const char* name, const char* pragma) {
        sql.assign("PRAGMA \"");
        for (const char* c = name; *c; ++c)
            sql.append(*c == '"' ? 2 : 1, *c);
        sql.append("\".").append(pragma);
        int64_t value = 0;
        if (!database.RunKeptQuery(sql, {}, [&value](std::span<const std::string_view> columns) {
                if (!columns.empty())
                    value = std::strtoll(std::string(columns[0]).c_str(), nullptr, 10);
            }))
            return false;
        stamp.numbers.push_back(value);
        return true;
    };
    for (int i = 0; const char* name = sqlite3_db_name(connection, i); ++i) {
        const char* file = sqlite3_db_filename(connection, name);
        stamp.names.append(name).push_back('\0');
        stamp.names.append(file ? file : "").push_back('\0');
        // The pragma's read transaction brings the pager's data version up to date: one
        // look at the file (a page to decipher for a keyed one) serves both numbers.
        if (!pushPragma(name, "data_version"))
            return false;
        unsigned int pagerVersion = 0;
        if (sqlite3_file_control(connection, name, SQLITE_FCNTL_DATA_VERSION, &pagerVersion) == SQLITE_OK)
            stamp.numbers.push_back(pagerVersion);
        // The schema version also counts this connection's schema changes not committed
        // yet (a table dropped and made again inside a transaction held open).
        if (!pushPragma(name, "schema_version"))
            return false;
    }
    return true;
}
