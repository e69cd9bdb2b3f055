// The one attach service on a real data database: its refusals and failures with the
// texts callers report, the companion marker (the administrator check against the
// file's PWA parameter, then the companion key of the device setting), and the detach
// of every listed alias that stops at the first failure and keeps the rest.
#include "runtime/DatabaseAttach.h"

#include "runtime/AppState.h"
#include "runtime/Database.h"
#include "runtime/Query.h"
#include "support/ProjectFixture.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

namespace {

constexpr const char16_t* kSideFile = u"\\Main\\Side.db";
constexpr const char16_t* kCompanionFile = u"\\Main\\Brq.db";
constexpr const char* kCompanionKey = "the-companion-key";

class DatabaseAttachTest : public testing::Test {
protected:
    void SetUp() override
    {
        m_project.Close();
        const std::filesystem::path settings = m_project.DeviceRoot() / "Windows";
        std::filesystem::create_directories(settings);
        std::ofstream(settings / "qclient.ini") << "[Keys]\r\nCompanionDatabaseKey=" << kCompanionKey << "\r\n";
        Make(kSideFile, u"side-key", {u"Create Table T(V Text)", u"Insert Into T Values('side')"});
        Make(kCompanionFile, CString(kCompanionKey),
             {u"Create Table BRTER(TERPAR Text, TERVAL Text)", u"Insert Into BRTER Values('PWA', 'secret')",
              u"Create Table BRDOC(DOC Text)", u"Insert Into BRDOC Values('D1')"});
        ASSERT_TRUE(m_data.Open(m_project.DataDevicePath(), m_project.DataKey(), kDatabaseBusyTimeoutMs, false));
    }

    static void Make(const CString& file, const CString& key, std::initializer_list<CString> sql)
    {
        Database side;
        ASSERT_TRUE(side.Open(file, key, kDatabaseBusyTimeoutMs, false));
        Query query(&side);
        for (const CString& statement : sql)
            ASSERT_TRUE(query.Execute(statement));
        side.Close();
    }

    CString Read(const CString& sql)
    {
        Query query(&m_data);
        if (!query.Execute(sql) || !query.MoveFirst())
            return u"<none>";
        return query.GetField(0);
    }

    testing_support::ProjectFixture m_project{u"Main"};
    Database m_data;
    CString m_list;
};

TEST_F(DatabaseAttachTest, RefusalsAndFailuresSayWhy)
{
    ASSERT_EQ(AttachListedDatabase(&m_data, m_list, u"Side", kSideFile, u"side-key"), CString());
    const CString listed = m_list;
    struct Case {
        const char16_t* alias;
        const char16_t* file;
        const char16_t* key;
        CString result;  // whole text, or its start when it ends in "\r\n"
    } cases[] = {
        {u"", kSideFile, u"", u"No database name specified!"},
        {u"Other", u"", u"", u"No file name specified for database \"Other\"!"},
        // Refused by the list before any statement, even for another file.
        {u"Side", u"\\Main\\Missing.db", u"", u"A DataBase named \"Side\" is already connected!"},
        {u"Other", kSideFile, u"wrong", u"Error attaching database \"Other\" with file \"\\Main\\Side.db\"!\r\n"},
        // The list is exact while the engine is not: the engine refuses the name.
        {u"SIDE", kSideFile, u"side-key", u"Error attaching database \"SIDE\" with file \"\\Main\\Side.db\"!\r\n"},
        {u"Brq", kCompanionFile, u"BRQ:guess", u"Error connecting to BRQ database! Invalid administrator password!"},
        // Not a companion file: the check cannot read it.
        {u"Brq", kSideFile, u"BRQ:secret", u"Error connecting to BRQ database with file \"\\Main\\Side.db\"!\r\n"},
        // A marker in lower case is no marker: the text is the key, and it is wrong.
        {u"Brq", kCompanionFile, u"brq:secret", u"Error attaching database \"Brq\" with file \"\\Main\\Brq.db\"!\r\n"},
    };
    for (const Case& c : cases) {
        const CString result = AttachListedDatabase(&m_data, m_list, c.alias, c.file, c.key);
        if (c.result.Right(2) == CString(u"\r\n"))
            EXPECT_EQ(result.Left(c.result.GetLength()), c.result) << result.ToUtf8();
        else
            EXPECT_EQ(result, c.result);
        EXPECT_EQ(m_list, listed) << "a failed attach lists nothing: " << CString(c.alias).ToUtf8();
    }
    EXPECT_EQ(Read(u"Select V From Side.T"), CString(u"side"));

    // A companion file that is not there fails the check with nothing after the message,
    // and the check makes no empty database in its place.
    EXPECT_EQ(AttachListedDatabase(&m_data, m_list, u"Brq", u"\\Main\\None.db", u"BRQ:"),
              CString(u"Error connecting to BRQ database with file \"\\Main\\None.db\"!\r\n"));
    EXPECT_FALSE(std::filesystem::exists(m_project.DeviceRoot() / "Main" / "None.db"));
    EXPECT_EQ(m_list, listed);
}

TEST_F(DatabaseAttachTest, ACompanionKeyAttachesWithTheCompanionKeyOfTheSetting)
{
    // The application state's attach, which data sources use, is the same service.
    AppState state;
    state.dataDatabase = &m_data;
    EXPECT_EQ(state.AttachDatabase(u"Brq", kCompanionFile, u"BRQ:secret"), CString());
    EXPECT_TRUE(state.IsDatabaseAttached(u"Brq"));
    EXPECT_EQ(Read(u"Select DOC From Brq.BRDOC"), CString(u"D1"));
    EXPECT_EQ(state.DetachDatabase(u"Brq"), CString());
    EXPECT_EQ(state.DetachDatabase(u"Brq"), CString(u"A DataBase named \"Brq\" is not connected!"));
    EXPECT_EQ(Read(u"Select DOC From Brq.BRDOC"), CString(u"<none>"));
    state.dataDatabase = nullptr;

    // "BRQ:" alone checks an empty password, which a file without PWA has.
    Make(u"\\Main\\Bare.db", CString(kCompanionKey), {u"Create Table BRTER(TERPAR Text, TERVAL Text)"});
    EXPECT_EQ(CheckCompanionAdministrator(u"\\Main\\Bare.db", CString()), CString());
    EXPECT_EQ(AttachListedDatabase(&m_data, m_list, u"Bare", u"\\Main\\Bare.db", u"BRQ:"), CString());
}

TEST_F(DatabaseAttachTest, DetachingAllStopsAtTheFirstFailureAndKeepsTheRest)
{
    EXPECT_EQ(DetachAllListedDatabases(&m_data, m_list), CString()) << "nothing listed";
    ASSERT_EQ(AttachListedDatabase(&m_data, m_list, u"Side", kSideFile, u"side-key"), CString());
    m_list += u"\x02" u"Ghost\x03\x02" u"Last\x03";
    const CString result = DetachAllListedDatabases(&m_data, m_list);
    EXPECT_EQ(result.Left(34), CString(u"Error detaching database \"Ghost\"!\r"));
    EXPECT_EQ(m_list, CString(u"\x02" u"Ghost\x03\x02" u"Last\x03"));
    EXPECT_EQ(Read(u"Select V From Side.T"), CString(u"<none>")) << "the first one is detached";
}

}  // namespace
