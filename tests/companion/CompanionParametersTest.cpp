// Companion parameters and the companion connection on real files made by the companion
// fixture: missing keys, quotes and hostile keys kept as data, inserts marked "S" and
// updates that leave the row state, failures with the texts callers report; a plain file
// opened plain, a keyed one with the key of the device setting; the fixture's files read
// by the sqlite3 tool and by the raw library with the key.
#include "companion/CompanionDatabase.h"
#include "companion/CompanionParameters.h"

#include "platform/DevicePath.h"
#include "runtime/Database.h"
#include "runtime/DatabaseAttach.h"
#include "runtime/Query.h"
#include "support/CompanionFixture.h"
#include "support/Tools.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

namespace {

using testing_support::CompanionFixture;
using testing_support::Rows;

constexpr const char16_t* kFile = u"\\Shop\\Brq.db";
constexpr const char* kKey = "companion-test-key+$!/.*";

class CompanionParametersTest : public testing::Test {
protected:
    void SetUp() override
    {
        m_project.Close();
        const std::filesystem::path settings = m_project.DeviceRoot() / "Windows";
        std::filesystem::create_directories(settings);
        std::ofstream(settings / "qclient.ini") << "[Keys]\r\nCompanionDatabaseKey=" << kKey << "\r\n";
    }

    static std::filesystem::path Host(const CString& devicePath) { return platform::ResolvePath(devicePath); }

    testing_support::ProjectFixture m_project{u"Shop"};
};

TEST_F(CompanionParametersTest, ReadsGiveTheFirstValueOrEmptyAndNeedATarget)
{
    CompanionFixture file(Host(kFile));
    file.SetParameter(u"PWA", u"secret");
    file.Insert(u"BRTER", {{u"TERPAR", u"TWICE"}, {u"TERVAL", u"first"}});
    file.Insert(u"BRTER", {{u"TERPAR", u"TWICE"}, {u"TERVAL", u"second"}});
    file.Close();

    Database database;
    ASSERT_EQ(OpenCompanionDatabase(database, kFile), CompanionOpenResult::Opened);
    Query query(&database);
    struct Case {
        const char16_t* key;
        const char16_t* value;
    };
    for (const Case& item : {Case{u"PWA", u"secret"}, Case{u"MISSING", u""}, Case{u"TWICE", u"first"},
                             Case{u"pwa", u""}, Case{u"x' Or TERPAR='PWA", u""}}) {
        CString value = u"before";
        EXPECT_EQ(ReadCompanionParameter(query, item.key, &value), CString()) << CString(item.key).ToUtf8();
        EXPECT_EQ(value, CString(item.value)) << CString(item.key).ToUtf8();
    }

    // Without a target nothing runs, so even a closed connection gives no error.
    Database closed;
    Query idle(&closed);
    EXPECT_EQ(ReadCompanionParameter(idle, u"PWA", nullptr), CString());
    CString untouched = u"kept";
    EXPECT_TRUE(ReadCompanionParameter(idle, u"PWA", &untouched).Find(u"Error reading parameter from BRQ Database!\r\n") == 0);
    EXPECT_EQ(untouched, CString(u"kept"));
}

TEST_F(CompanionParametersTest, WritesInsertMarkedRowsAndUpdateEveryRowOfTheKey)
{
    CompanionFixture file(Host(kFile));
    file.Insert(u"BRTER", {{u"TERPAR", u"TWICE"}, {u"TERVAL", u"a"}, {u"TERST3", u"N"}});
    file.Insert(u"BRTER", {{u"TERPAR", u"TWICE"}, {u"TERVAL", u"b"}, {u"TERST3", u"X"}});
    file.Close();

    Database database;
    ASSERT_EQ(OpenCompanionDatabase(database, kFile), CompanionOpenResult::Opened);
    Query query(&database);
    const CString quoted = u"O'Brien's ''car''; Drop Table BRTER; --";
    const CString hostileKey = u"K'); Delete From BRTER; --";
    EXPECT_EQ(WriteCompanionParameter(query, u"QRequestP1", quoted), CString());
    EXPECT_EQ(WriteCompanionParameter(query, hostileKey, u"v"), CString());
    EXPECT_EQ(WriteCompanionParameter(query, u"TWICE", u"both"), CString());
    EXPECT_EQ(WriteCompanionParameter(query, u"QRequestP1", u"again"), CString());
    database.Close();

    EXPECT_EQ(file.Query(u"Select TERPAR, TERVAL, TERST3 From BRTER Order By rowid"),
              (Rows{{u"TWICE", u"both", u"N"},
                    {u"TWICE", u"both", u"X"},
                    {u"QRequestP1", u"again", u"S"},
                    {hostileKey, u"v", u"S"}}));
    // The quoted value went in unchanged before it was replaced.
    ASSERT_TRUE(database.Open(kFile, CString(), kDatabaseBusyTimeoutMs, false));
    Query check(&database);
    ASSERT_EQ(WriteCompanionParameter(check, u"QUOTED", quoted), CString());
    CString value;
    ASSERT_EQ(ReadCompanionParameter(check, u"QUOTED", &value), CString());
    EXPECT_EQ(value, quoted);
}

TEST_F(CompanionParametersTest, FailuresNameTheReadOrTheSaveAndWriteNothing)
{
    // A file without BRTER fails the look-up: nothing is written.
    Database bare;
    ASSERT_TRUE(bare.Open(u"\\Shop\\Bare.db", CString(), kDatabaseBusyTimeoutMs, false));
    Query onBare(&bare);
    const CString readFailed = u"Error reading parameter from BRQ Database!\r\n";
    EXPECT_EQ(WriteCompanionParameter(onBare, u"PWA", u"x").Find(readFailed), 0);
    CString value;
    EXPECT_EQ(ReadCompanionParameter(onBare, u"PWA", &value).Find(readFailed), 0);

    // An insert that the file refuses gives the save message.
    CompanionFixture file(Host(kFile));
    file.Execute(u"Create Trigger NoNew Before Insert On BRTER Begin Select Raise(Abort, 'refused'); End");
    file.Close();
    Database database;
    ASSERT_EQ(OpenCompanionDatabase(database, kFile), CompanionOpenResult::Opened);
    Query query(&database);
    const CString error = WriteCompanionParameter(query, u"PWA", u"x");
    EXPECT_EQ(error.Find(u"Error saving parameter to BRQ Database!\r\nrefused"), 0) << error;
}

TEST_F(CompanionParametersTest, PlainFilesOpenPlainAndKeyedFilesWithTheSettingKey)
{
    CompanionFixture plain(Host(u"\\Shop\\Plain.db"));
    plain.SetParameter(u"QRequestCode", u"12");
    plain.SetParameter(u"QRequestP1", u"plain value");
    plain.Close();
    CompanionFixture keyed(Host(kFile), CString(kKey));
    keyed.SetParameter(u"QRequestCode", u"34");
    keyed.Close();

    for (const auto& [file, expected] : {std::pair{u"\\Shop\\Plain.db", u"12"}, std::pair{kFile, u"34"}}) {
        Database database;
        ASSERT_EQ(OpenCompanionDatabase(database, file), CompanionOpenResult::Opened) << CString(file).ToUtf8();
        Query query(&database);
        CString value;
        EXPECT_EQ(ReadCompanionParameter(query, u"QRequestCode", &value), CString());
        EXPECT_EQ(value, CString(expected));
    }

    // The keyed file is enciphered with exactly that key; the raw library reads it so.
    Rows rows;
    EXPECT_FALSE(testing_support::ReadDatabase(Host(kFile), CString(), u"Select TERVAL From BRTER", rows));
    ASSERT_TRUE(testing_support::ReadDatabase(Host(kFile), CString(kKey), u"Select TERVAL From BRTER", rows));
    EXPECT_EQ(rows, (Rows{{u"34"}}));

    // The channel fields of a plain companion file are ordinary rows for the sqlite3 tool.
    if (!testing_support::HasTool("sqlite3"))
        GTEST_SKIP() << "sqlite3 is not installed";
    const testing_support::ToolResult result = testing_support::RunTool(
        {"sqlite3", Host(u"\\Shop\\Plain.db").string(), "Select TERPAR || '=' || TERVAL From BRTER Order By TERPAR"});
    EXPECT_EQ(result.exitCode, 0);
    EXPECT_EQ(result.output, "QRequestCode=12\nQRequestP1=plain value\n");
}

TEST_F(CompanionParametersTest, CompanionAttachUsesTheFixtureFileAndRefusesAWrongPassword)
{
    CompanionFixture companion(Host(kFile), CompanionDatabaseKey());
    companion.SetParameter(u"PWA", u"admin");
    companion.Insert(u"BRUSR", {{u"USRUSR", u"Maria"}, {u"USRACL", u"a\x07" u"b"}});
    companion.Close();

    Database data;
    ASSERT_TRUE(data.Open(m_project.DataDevicePath(), m_project.DataKey(), kDatabaseBusyTimeoutMs, false));
    CString list;
    EXPECT_EQ(AttachListedDatabase(&data, list, u"Brq", kFile, u"BRQ:Admin"),
              CString(u"Error connecting to BRQ database! Invalid administrator password!"));
    EXPECT_TRUE(list.IsEmpty());
    // A companion file that is not there is refused, and not made.
    EXPECT_EQ(AttachListedDatabase(&data, list, u"Brq", u"\\Shop\\Gone.db", u"BRQ:"),
              CString(u"Error connecting to BRQ database with file \"\\Shop\\Gone.db\"!\r\n"));
    EXPECT_FALSE(std::filesystem::exists(Host(u"\\Shop\\Gone.db")));
    ASSERT_EQ(AttachListedDatabase(&data, list, u"Brq", kFile, u"BRQ:admin"), CString());
    Query query(&data);
    ASSERT_TRUE(query.Execute(u"Select ExtractString(USRACL, 1, 7) From BRUSR Where USRUSR='MARIA'"));
    ASSERT_TRUE(query.MoveFirst());
    EXPECT_EQ(query.GetField(0), CString(u"b"));
    EXPECT_EQ(DetachAllListedDatabases(&data, list), CString());
}

}  // namespace
