// The SQLite build the runtime depends on: page encryption through sqlite3_key and
// sqlite3_rekey, SOUNDEX, the JSON functions and the raised attach limit.
#include "support/TempDir.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <string>

namespace {

// Opens real databases through the linked SQLite and checks what the library itself does with
// them. The helper holds one connection for its lifetime and applies a key right after opening,
// before any statement can touch the file. The key test wraps its early connections in blocks, so
// each one closes the file before the next opens it with another key.
class Db {
public:
    explicit Db(const std::string& path, const std::string& key = "")
    {
        EXPECT_EQ(sqlite3_open(path.c_str(), &m_db), SQLITE_OK);
        if (!key.empty()) {
            EXPECT_EQ(sqlite3_key(m_db, key.data(), static_cast<int>(key.size())), SQLITE_OK);
        }
    }
    ~Db() { sqlite3_close(m_db); }
    int Exec(const std::string& sql) { return sqlite3_exec(m_db, sql.c_str(), nullptr, nullptr, nullptr); }
    std::string Scalar(const std::string& sql)
    {
        sqlite3_stmt* statement = nullptr;
        // Remains when preparing or stepping fails, so a failed query differs from a NULL or empty
        // value, which both return "".
        std::string value = "<error>";
        if (sqlite3_prepare_v2(m_db, sql.c_str(), -1, &statement, nullptr) == SQLITE_OK &&
            sqlite3_step(statement) == SQLITE_ROW) {
            const auto* text = sqlite3_column_text(statement, 0);
            value = text ? reinterpret_cast<const char*>(text) : "";
        }
        sqlite3_finalize(statement);
        return value;
    }
    sqlite3* Handle() { return m_db; }

private:
    sqlite3* m_db = nullptr;
};

TEST(SqliteCipher, KeyedDatabaseNeedsItsKey)
{
    testing_support::TempDir dir;
    const std::string path = (dir.Path() / "data.QDB").string();
    {
        Db db(path, "secret");
        ASSERT_EQ(db.Exec("create table t(a); insert into t values('hidden')"), SQLITE_OK);
    }
    EXPECT_EQ(dir.ReadFile("data.QDB").find("hidden"), std::string::npos);
    EXPECT_EQ(dir.ReadFile("data.QDB").find("SQLite format 3"), std::string::npos);
    {
        // Opening and keying succeed even with the wrong key; the mismatch shows only when the
        // first statement reads the file.
        Db wrong(path, "other");
        EXPECT_NE(wrong.Exec("select * from sqlite_master limit 1"), SQLITE_OK);
    }
    {
        Db plain(path);
        EXPECT_NE(plain.Exec("select * from sqlite_master limit 1"), SQLITE_OK);
    }
    {
        Db right(path, "secret");
        EXPECT_EQ(right.Scalar("select a from t"), "hidden");
        EXPECT_EQ(sqlite3_rekey(right.Handle(), "new", 3), SQLITE_OK);
    }
    Db rekeyed(path, "new");
    EXPECT_EQ(rekeyed.Scalar("select a from t"), "hidden");
}

TEST(SqliteCipher, BuildOptions)
{
    Db db(":memory:");
    EXPECT_EQ(db.Scalar("select soundex('Robert')"), "R163");
    EXPECT_EQ(db.Scalar("select json_extract('{\"a\":[1,2]}', '$.a[1]')"), "2");
    EXPECT_EQ(db.Scalar("select 2.9"), "2.9");
    // A new limit of -1 changes nothing and returns the current one.
    EXPECT_EQ(sqlite3_limit(db.Handle(), SQLITE_LIMIT_ATTACHED, -1), 125);
    // 1 is serialized mode: threads may share a connection.
    EXPECT_EQ(sqlite3_threadsafe(), 1);
}

}  // namespace
