// The companion users' keys against rows made independently of the module: the PKCS #8
// key by openssl genpkey, the protected private key by python3's PBKDF2 and openssl enc,
// the data key by openssl pkeyutl; texts enciphered by the module are read back by
// openssl enc.
#include "FiscalTestSupport.h"

#include "companion/CompanionInterface.h"
#include "companion/UserKeys.h"

namespace fiscal_test {
namespace {

// A key pair made once for the whole suite, in a folder of its own.
struct KeyPair {
    std::filesystem::path privatePem;
    std::filesystem::path publicPem;
    std::string privateBody;  // the PKCS #8 key's Base64 body, one line
};

class UserKeysTest : public FiscalTest {
protected:
    static void SetUpTestSuite()
    {
        if (!HasTool("openssl") || !HasTool("python3"))
            return;
        s_keys = new testing_support::TempDir;
        for (const char* name : {"alice", "bob"}) {
            KeyPair pair;
            pair.privatePem = s_keys->Path() / (std::string(name) + ".pem");
            pair.publicPem = s_keys->Path() / (std::string(name) + ".pub");
            RunTool({"openssl", "genpkey", "-algorithm", "RSA", "-pkeyopt", "rsa_keygen_bits:1024", "-out",
                     pair.privatePem.string()});
            RunTool({"openssl", "pkey", "-in", pair.privatePem.string(), "-pubout", "-out", pair.publicPem.string()});
            pair.privateBody = PemBody(ReadBytes(pair.privatePem));
            s_pairs[name] = pair;
        }
    }
    static void TearDownTestSuite()
    {
        delete s_keys;
        s_keys = nullptr;
    }

    void SetUp() override
    {
        if (s_keys == nullptr || s_pairs["alice"].privateBody.empty())
            GTEST_SKIP() << "openssl or python3 is not installed";
        FiscalTest::SetUp();
        WriteKeys({{"UserDataSalt", kSalt}, {"MigrationPassword", kMigration}});
        CompanionInterface companion(nullptr, &m_database, CString(), CString(), CString());
        companion.ReadUserData(u"nobody", u"");  // no key from an earlier test stays loaded
    }

    // The password cipher made by the tools: a fixed vector and openssl's AES-256-CBC
    // under python3's PBKDF2 key.
    static std::string ProtectWithPassword(const std::string& data, const std::string& password)
    {
        std::string key = RunTool({"python3", "-c",
                                   "import hashlib,sys; sys.stdout.write(hashlib.pbkdf2_hmac('sha256', "
                                   "sys.argv[1].encode(), sys.argv[2].encode('latin-1'), 10000).hex())",
                                   password, kSalt})
                              .output;
        const std::string vectorHex = "0f1e2d3c4b5a69788796a5b4c3d2e1f0";
        const std::string cipher =
            RunTool({"openssl", "enc", "-aes-256-cbc", "-K", key, "-iv", vectorHex}, data).output;
        std::string vector;
        for (size_t at = 0; at < vectorHex.size(); at += 2)
            vector += static_cast<char>(std::stoi(vectorHex.substr(at, 2), nullptr, 16));
        return Base64Of(vector + cipher);
    }

    // What openssl enc makes of the module's password cipher text; empty when it fails.
    static std::string OpenWithTools(const std::string& base64, const std::string& password)
    {
        const std::string bytes = FromBase64(base64);
        if (bytes.size() <= 16)
            return std::string();
        std::string key = RunTool({"python3", "-c",
                                   "import hashlib,sys; sys.stdout.write(hashlib.pbkdf2_hmac('sha256', "
                                   "sys.argv[1].encode(), sys.argv[2].encode('latin-1'), 10000).hex())",
                                   password, kSalt})
                              .output;
        std::string vectorHex;
        for (size_t index = 0; index < 16; ++index) {
            char digits[3];
            std::snprintf(digits, sizeof digits, "%02x", static_cast<unsigned char>(bytes[index]));
            vectorHex += digits;
        }
        const auto result =
            RunTool({"openssl", "enc", "-d", "-aes-256-cbc", "-K", key, "-iv", vectorHex}, bytes.substr(16));
        return result.exitCode == 0 ? result.output : std::string("<failed>");
    }

    static std::string SealDataKey(const std::string& dataKey, const std::string& owner)
    {
        return Base64Of(
            RunTool({"openssl", "pkeyutl", "-encrypt", "-pubin", "-inkey", s_pairs[owner].publicPem.string()}, dataKey)
                .output);
    }

    // A BRUSR row: fields 0 to 3 of its own, the sealed data key, an unused field and the
    // protected private key.
    void AddUser(const CString& name, const std::string& sealedKey, const std::string& protectedKey)
    {
        const std::string list = "a\x07" "b\x07" "c\x07" "d\x07" + sealedKey + "\x07" "x\x07" + protectedKey;
        Query query(&m_database);
        ASSERT_TRUE(query.ExecuteWithValues(u"Insert Into BRUSR(USRUSR, USRACL, USRST3) Values(?, ?, 'S')",
                                            {name, CString(list)}));
    }

    std::vector<CString> Row(const CString& name)
    {
        Query query(&m_database);
        EXPECT_TRUE(query.ExecuteWithValues(
            u"Select ExtractString(USRACL, 6, 7), USRST3, USRACL From BRUSR Where USRUSR=?", {name}, true));
        if (!query.MoveFirst())
            return {};
        return {query.GetField(0), query.GetField(1), query.GetField(2)};
    }

    // A wrong password leaves the padding check to chance: about one cipher in 256 still
    // ends in a valid pad, and then the garbled private key fails on the data key. Either
    // way the read fails and no key is loaded.
    static void ExpectRefused(const CString& error)
    {
        EXPECT_TRUE(error == u"Error reading user data!\r\nUnable to access user private key!" ||
                    error == u"Error reading user data!\r\nUnable to access encryption key!")
            << error.ToUtf8();
    }

    // Alice with data key "DK-alice" under her password "pa$$wörd".
    void AddAlice()
    {
        AddUser(u"Alice", SealDataKey("DK-alice", "alice"), ProtectWithPassword(s_pairs["alice"].privateBody, kAlicePassword));
    }

    static constexpr const char* kAlicePassword = "pa$$w\xC3\xB6rd";
    static inline testing_support::TempDir* s_keys = nullptr;
    static inline std::map<std::string, KeyPair> s_pairs;
};

TEST_F(UserKeysTest, TheRightPasswordLoadsTheDataKeyWithTheNameInAnyCase)
{
    AddAlice();
    CompanionInterface companion(nullptr, &m_database, CString(), CString(), CString());
    EXPECT_EQ(companion.ReadUserData(u"ALICE", CString(kAlicePassword)), u"");
    EXPECT_EQ(companion.GetCurrentUserKey(), u"DK-alice");
    // A second interface sees the module-wide key.
    CompanionInterface other(nullptr, &m_database, CString(), CString(), CString());
    EXPECT_EQ(other.GetCurrentUserKey(), u"DK-alice");
}

TEST_F(UserKeysTest, FailedReadsLeaveNoKeyLoaded)
{
    AddAlice();
    // Bob's row holds a data key sealed for Alice: his private key cannot open it.
    AddUser(u"bob", SealDataKey("DK-bob", "alice"), ProtectWithPassword(s_pairs["bob"].privateBody, "bobpw"));
    // Dave's protected key is one fixed cipher (vector and text), whose padding "wrong"
    // is known to break, so the message is certain.
    AddUser(u"dave", SealDataKey("DK-dave", "alice"), ProtectWithPassword("a fixed private key text", "davepw"));
    CompanionInterface companion(nullptr, &m_database, CString(), CString(), CString());
    ExpectRefused(companion.ReadUserData(u"alice", u"wrong"));
    EXPECT_EQ(companion.GetCurrentUserKey(), u"");
    const struct {
        CString user;
        CString password;
        CString error;
    } cases[] = {
        {u"dave", u"wrong", u"Error reading user data!\r\nUnable to access user private key!"},
        {u"carol", u"x", u"Error reading user data!\r\nUser not found."},
        {u"x' Or '1'='1", u"x", u"Error reading user data!\r\nUser not found."},
        {u"bob", u"bobpw", u"Error reading user data!\r\nUnable to access encryption key!"},
    };
    for (const auto& c : cases) {
        ASSERT_EQ(companion.ReadUserData(u"alice", CString(kAlicePassword)), u"");
        ASSERT_EQ(companion.GetCurrentUserKey(), u"DK-alice");
        EXPECT_EQ(companion.ReadUserData(c.user, c.password), c.error) << c.user.ToUtf8();
        EXPECT_EQ(companion.GetCurrentUserKey(), u"") << c.user.ToUtf8();
    }
}

TEST_F(UserKeysTest, AUserWithoutKeysLoadsNoneAndTextsUseTheMigrationPassword)
{
    AddUser(u"clerk", "", "");
    CompanionInterface companion(nullptr, &m_database, CString(), CString(), CString());
    EXPECT_EQ(companion.ReadUserData(u"clerk", u"any"), u"");
    EXPECT_EQ(companion.GetCurrentUserKey(), u"");
    CString sealed;
    EXPECT_EQ(companion.EncryptText(u"secret \u00E9", sealed), u"");
    EXPECT_EQ(OpenWithTools(sealed.ToUtf8(), kMigration), "secret \xC3\xA9");
}

TEST_F(UserKeysTest, AMigratedKeyIsStoredUnderTheUsersPasswordOnFirstRead)
{
    AddUser(u"Alice", SealDataKey("DK-alice", "alice"),
            "MIGRATIONV50:" + ProtectWithPassword(s_pairs["alice"].privateBody, kMigration));
    CompanionInterface companion(nullptr, &m_database, CString(), CString(), CString());
    EXPECT_EQ(companion.ReadUserData(u"alice", CString(kAlicePassword)), u"");
    EXPECT_EQ(companion.GetCurrentUserKey(), u"DK-alice");
    const std::vector<CString> row = Row(u"Alice");
    ASSERT_EQ(row.size(), 3u);
    EXPECT_EQ(row[0].Find(u"MIGRATIONV50:"), -1);
    EXPECT_EQ(row[1], u"N");
    EXPECT_EQ(OpenWithTools(row[0].ToUtf8(), kAlicePassword), s_pairs["alice"].privateBody);
    EXPECT_EQ(row[2].Left(8), u"a\x07" u"b\x07" u"c\x07" u"d\x07");
    // The next read takes the ordinary route; a wrong password still opens nothing.
    EXPECT_EQ(companion.ReadUserData(u"alice", CString(kAlicePassword)), u"");
    ExpectRefused(companion.ReadUserData(u"alice", kMigration));
    EXPECT_EQ(companion.GetCurrentUserKey(), u"");
}

TEST_F(UserKeysTest, TextsOfTheDataKeyOpenWithOpensslAndComeBack)
{
    AddAlice();
    CompanionInterface companion(nullptr, &m_database, CString(), CString(), CString());
    ASSERT_EQ(companion.ReadUserData(u"alice", CString(kAlicePassword)), u"");
    CString lastSealed;
    for (const CString& text : {CString(u"x"), CString(u"sixteen bytes!!!"), CString(u"Ol\u00E1 \u4E16\u754C, AT password")}) {
        CString first, second, back;
        EXPECT_EQ(companion.EncryptText(text, first), u"");
        EXPECT_EQ(companion.EncryptText(text, second), u"");
        EXPECT_NE(first, second);  // a fresh vector each time
        EXPECT_EQ(OpenWithTools(first.ToUtf8(), "DK-alice"), text.ToUtf8());
        EXPECT_EQ(companion.DecryptText(second, back), u"");
        EXPECT_EQ(back, text);
        lastSealed = first;
    }
    // Made by the tools, opened by the module; line breaks in the text are ignored.
    CString opened;
    std::string made = ProtectWithPassword("from openssl", "DK-alice");
    made.insert(10, "\r\n");
    EXPECT_EQ(companion.DecryptText(CString(made), opened), u"");
    EXPECT_EQ(opened, u"from openssl");

    CString result = u"untouched";
    EXPECT_EQ(companion.EncryptText(CString(), result), u"Unable to encrypt text with user password!");
    EXPECT_EQ(companion.DecryptText(CString(Base64Of("only a vector...")), result), u"");
    EXPECT_EQ(result, u"");
    // A text cut short of its last block never opens. (A changed last byte is no sure
    // test: about one such text in 256 still ends in valid padding.)
    std::string damaged = FromBase64(lastSealed.ToUtf8());
    damaged.pop_back();
    result = u"untouched";
    EXPECT_EQ(companion.DecryptText(CString(Base64Of(damaged)), result), u"Unable to decrypt text with user password!");
    EXPECT_EQ(result, u"untouched");
}

TEST_F(UserKeysTest, ANewPasswordIsStoredOnlyForTheUserWhoseKeysAreLoaded)
{
    AddAlice();
    AddUser(u"bob", SealDataKey("DK-bob", "bob"), ProtectWithPassword(s_pairs["bob"].privateBody, "bobpw"));
    CompanionInterface companion(nullptr, &m_database, CString(), CString(), CString());
    const std::vector<CString> bobBefore = Row(u"bob");
    // Without a loaded key nothing changes.
    EXPECT_EQ(companion.UpdateUserPassword(u"bob", u"new"), u"");
    EXPECT_EQ(Row(u"bob"), bobBefore);

    ASSERT_EQ(companion.ReadUserData(u"alice", CString(kAlicePassword)), u"");
    // Alice's private key must never land in Bob's row.
    EXPECT_EQ(companion.UpdateUserPassword(u"bob", u"new"),
              u"Error updating user data!\r\nThe keys of that user are not loaded!");
    EXPECT_EQ(Row(u"bob"), bobBefore);
    EXPECT_EQ(companion.ReadUserData(u"bob", u"bobpw"), u"");
    EXPECT_EQ(companion.GetCurrentUserKey(), u"DK-bob");

    ASSERT_EQ(companion.ReadUserData(u"alice", CString(kAlicePassword)), u"");
    EXPECT_EQ(companion.UpdateUserPassword(u"ALICE", u"n\u00EAw"), u"");
    EXPECT_EQ(Row(u"Alice")[1], u"N");
    EXPECT_EQ(OpenWithTools(Row(u"Alice")[0].ToUtf8(), "n\xC3\xAAw"), s_pairs["alice"].privateBody);
    ExpectRefused(companion.ReadUserData(u"alice", CString(kAlicePassword)));
    EXPECT_EQ(companion.GetCurrentUserKey(), u"");
    EXPECT_EQ(companion.ReadUserData(u"alice", u"n\u00EAw"), u"");
    EXPECT_EQ(companion.GetCurrentUserKey(), u"DK-alice");
}

TEST_F(UserKeysTest, WithoutTheFixedValuesOperationsSayWhatIsNotConfigured)
{
    AddAlice();
    CompanionInterface companion(nullptr, &m_database, CString(), CString(), CString());
    WriteKeys({{"MigrationPassword", kMigration}});
    EXPECT_EQ(companion.ReadUserData(u"alice", CString(kAlicePassword)),
              u"Error reading user data!\r\nThe fiscal module's setting UserDataSalt (section Keys) is not configured!");
    WriteKeys({{"UserDataSalt", kSalt}});
    CString result = u"untouched";
    EXPECT_EQ(companion.EncryptText(u"abc", result),
              u"Unable to encrypt text with user password!\r\n"
              u"The fiscal module's setting MigrationPassword (section Keys) is not configured!");
    EXPECT_EQ(result, u"untouched");
    AddUser(u"old", SealDataKey("DK", "alice"), "MIGRATIONV50:" + ProtectWithPassword("k", kMigration));
    EXPECT_EQ(companion.ReadUserData(u"old", u"pw"),
              u"Error reading user data!\r\n"
              u"The fiscal module's setting MigrationPassword (section Keys) is not configured!");
    EXPECT_EQ(companion.GetCurrentUserKey(), u"");
}

}  // namespace
}  // namespace fiscal_test
