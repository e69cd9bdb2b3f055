// Keyed files opened with the key derived by the runtime (handed to the page cipher in
// its raw form) against the cipher's own derivation from the key text: each side reads
// and writes what the other wrote, the file keeps its salt, a wrong key still fails.
#include "DatabaseTestSupport.h"
#include "platform/TextRules.h"

#include <sqlite3.h>

#include <cctype>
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

// Every key text that the cipher takes as a raw key (no derivation) reaches it as it is:
// a file the cipher made with such a text is read and written by the runtime, and the
// cipher reads what the runtime wrote. Texts that merely look like one are derived.
TEST_F(DatabaseCipherKeyTest, RawKeyTextsReachTheCipherAsTheyAre)
{
    const std::string hexKey = "0123456789abcdef00112233445566778899aabbccddeeff0f1e2d3c4b5a6978";
    const std::string hexSalt = "a0b1c2d3e4f5061728394a5b6c7d8e9f";
    std::string upperKey = hexKey;
    for (char& c : upperKey)
        c = ToUpperAscii(c);
    const std::string bytesKey = "abcdefghijklmnopqrstuvwxyz012345";  // 32 bytes
    const std::string bytesSalt = "ABCDEFGHIJKLMNOP";                  // 16 bytes
    const struct {
        const char* form;
        std::string key;
    } cases[] = {
        {"raw: and the key in hexadecimal", "raw:" + hexKey},
        {"raw: and the key and salt in hexadecimal", "raw:" + hexKey + hexSalt},
        {"raw: and the key in bytes", "raw:" + bytesKey},
        {"raw: and the key and salt in bytes", "raw:" + bytesKey + bytesSalt},
        {"x' and the key in lower-case hexadecimal", "x'" + hexKey + "'"},
        {"X' and the key in upper-case hexadecimal", "X'" + upperKey + "'"},
        {"x' and the key and salt in hexadecimal", "x'" + hexKey + hexSalt + "'"},
        {"X' and the key and salt in mixed case", "X'" + upperKey + hexSalt + "'"},
        // Not raw keys: the cipher derives a key from these texts, and so does the runtime.
        {"x' with one hexadecimal digit short", "x'" + hexKey.substr(1) + "'"},
        {"x' with a letter that is no digit", "x'" + hexKey.substr(1) + "g'"},
        {"y' and the key in hexadecimal", "y'" + hexKey + "'"},
    };
    int number = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.form);
        const CString file = u"\raw" + CString(std::to_string(++number)) + u".qdb";
        sqlite3* made = OpenWithKeyText(file, c.key);
        ASSERT_EQ(sqlite3_exec(made, "Create Table T(A); Insert Into T Values('a')", nullptr, nullptr, nullptr),
                  SQLITE_OK);
        sqlite3_close(made);
        {
            Database database;
            ASSERT_TRUE(database.Open(file, CString::FromUtf8(c.key), kDatabaseBusyTimeoutMs, false));
            EXPECT_TRUE(database.TestKey());
            EXPECT_EQ(Scalar(database, u"Select A From T"), CString(u"a"));
            Run(database, u"Insert Into T Values('b')");
        }
        sqlite3* again = OpenWithKeyText(file, c.key);
        EXPECT_EQ(Values(again), "a;b;");
        sqlite3_close(again);
    }
}

}  // namespace
