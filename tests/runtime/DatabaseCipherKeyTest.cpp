// Keyed files opened with the key derived by the runtime (handed to the page cipher in
// its raw form) against the cipher's own derivation from the key text: each side reads
// and writes what the other wrote, the file keeps its salt, a wrong key still fails.
#include "DatabaseTestSupport.h"

#include <sqlite3.h>

#include <string>

namespace {

class DatabaseCipherKeyTest : public DeviceRootTest {
protected:
    // The cipher's own way: the key text given to SQLite as it is.
    static sqlite3* OpenWithKeyText(const CString& devicePath, const std::string& key)
    {
        sqlite3* connection = nullptr;
        EXPECT_EQ(sqlite3_open(platform::ResolvePath(devicePath).string().c_str(), &connection), SQLITE_OK);
        EXPECT_EQ(sqlite3_key(connection, key.data(), static_cast<int>(key.size())), SQLITE_OK);
        return connection;
    }

    static std::string Values(sqlite3* connection)
    {
        std::string values;
        sqlite3_stmt* statement = nullptr;
        if (sqlite3_prepare_v2(connection, "Select A From T Order By A", -1, &statement, nullptr) != SQLITE_OK)
            return "<" + std::string(sqlite3_errmsg(connection)) + ">";
        while (sqlite3_step(statement) == SQLITE_ROW)
            values += std::string(reinterpret_cast<const char*>(sqlite3_column_text(statement, 0))) + ";";
        sqlite3_finalize(statement);
        return values;
    }
};

TEST_F(DatabaseCipherKeyTest, FilesOfTheCiphersOwnDerivationAreReadAndWrittenAlike)
{
    // A short key, a key with characters beyond ASCII, a key longer than a hash block.
    const CString keys[] = {CString(u"k"), CString(u"Cl\u00e9 \u00fcber"), CString(std::string(100, 'z'))};
    int number = 0;
    for (const CString& key : keys) {
        const CString file = u"\\keyed" + CString(std::to_string(++number)) + u".qdb";
        sqlite3* made = OpenWithKeyText(file, key.ToUtf8());
        ASSERT_EQ(sqlite3_exec(made, "Create Table T(A); Insert Into T Values('a')", nullptr, nullptr, nullptr),
                  SQLITE_OK);
        sqlite3_close(made);
        const std::string salt = HostBytes(file).substr(0, 16);
        {
            Database database;
            ASSERT_TRUE(database.Open(file, key, kDatabaseBusyTimeoutMs, false));
            EXPECT_TRUE(database.TestKey());
            EXPECT_EQ(Scalar(database, u"Select A From T"), CString(u"a"));
            // A schema change rewrites the first page, where the salt is.
            Run(database, u"Create Table U(B)");
            Run(database, u"Insert Into T Values('b')");
        }
        EXPECT_EQ(HostBytes(file).substr(0, 16), salt);
        sqlite3* again = OpenWithKeyText(file, key.ToUtf8());
        EXPECT_EQ(Values(again), "a;b;") << key.ToUtf8();
        sqlite3_close(again);

        Database wrong;
        ASSERT_TRUE(wrong.Open(file, key + u"x", kDatabaseBusyTimeoutMs, false));
        EXPECT_FALSE(wrong.TestKey());
    }
}

TEST_F(DatabaseCipherKeyTest, ANewKeyedFileIsReadByTheCiphersOwnDerivation)
{
    {
        Database database;
        ASSERT_TRUE(database.Open(u"\\new.qdb", u"secret", kDatabaseBusyTimeoutMs, true));
        Run(database, u"Create Table T(A)");
        Run(database, u"Insert Into T Values('n')");
    }
    {
        // Opened again: the key now goes to the cipher derived.
        Database database;
        ASSERT_TRUE(database.Open(u"\\new.qdb", u"secret", kDatabaseBusyTimeoutMs, false));
        Run(database, u"Insert Into T Values('o')");
    }
    sqlite3* connection = OpenWithKeyText(u"\\new.qdb", "secret");
    EXPECT_EQ(Values(connection), "n;o;");
    sqlite3_close(connection);
}

}  // namespace
