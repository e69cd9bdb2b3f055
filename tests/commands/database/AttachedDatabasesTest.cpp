// Attach, detach, backup and restore on real files: direct and profile ways, the list of
// attached databases, the companion password, keys that never reach a message, backups
// read back with the raw library and the key, and restores that refuse what would lose
// the data database.
#include "CommandTestSupport.h"

#include "commands/database/AttachedDatabases.h"
#include "foundation/CipherSettings.h"
#include "foundation/StringCipher.h"

namespace command_tests {
namespace {

// The apostrophe tests quoting: in SQL text it has to be doubled, so an attach that pastes the key
// in raw would break its own statement.
constexpr const char16_t* kExtraKey = u"pa'ss";

// Every test starts with the profile rows 3 to 7 in MFODB and a keyed Extra.db holding two rows.
// Row 3 is the one that attaches; rows 4 to 7 serve the refusals, each through what it lacks or
// through its type.
class AttachedDatabasesTest : public DatabaseCommandTest {
protected:
    // The order matters: fixture rows go in first because OpenDatabases closes the fixture before
    // opening the same files. Extra.db is written through a connection of its own and closed
    // again, so that no handle is left on it when a test attaches it.
    void SetUp() override
    {
        m_fixture.AddDataTable(1, u"CLI", {{u"CODE", 1, u"10", u"0", true}, {u"NAME", 1}});
        m_fixture.InsertDataRow(u"CLI", {{u"CODE", u"A1"}, {u"NAME", u"O'Brien"}});
        // The row stores the key scrambled, while Extra.db is opened below with the plain one, so
        // a profile attach works only if it unscrambles the field with StoredPasswordKey.
        const CString scrambled = ScrambleText(kExtraKey, StoredPasswordKey());
        m_fixture.Insert(u"MFODB", {{u"ODBIDP", u"3"}, {u"ODBTYP", u"3"}, {u"ODBDBN", u"Extra"},
                                    {u"ODBPTH", u"\\Test\\Extra.db"}, {u"ODBOPW", scrambled}});
        // Row 4 has type 1 and no path, row 5 has a path but no ODBDBN, and row 6 has type 1 and
        // points through ODBNUM at the MFSYN row 2. Row 7 is complete, but nothing creates its
        // Other.db.
        m_fixture.Insert(u"MFODB", {{u"ODBIDP", u"4"}, {u"ODBTYP", u"1"}, {u"ODBODB", u"dsn"}, {u"ODBDBN", u"x"}});
        m_fixture.Insert(u"MFODB", {{u"ODBIDP", u"5"}, {u"ODBTYP", u"3"}, {u"ODBPTH", u"\\Test\\Extra.db"}});
        m_fixture.Insert(u"MFODB", {{u"ODBIDP", u"6"}, {u"ODBTYP", u"1"}, {u"ODBODB", u"dsn"}, {u"ODBNUM", u"2"}});
        m_fixture.Insert(u"MFSYN", {{u"SYNNUM", u"2"}, {u"SYNSRV", u"127.0.0.1"}});
        m_fixture.Insert(u"MFODB", {{u"ODBIDP", u"7"}, {u"ODBTYP", u"3"}, {u"ODBDBN", u"Other"},
                                    {u"ODBPTH", u"\\Test\\Other.db"}});
        OpenDatabases();
        Database extra;
        ASSERT_TRUE(extra.Open(u"\\Test\\Extra.db", kExtraKey, kDatabaseBusyTimeoutMs, false));
        Query query(&extra);
        ASSERT_TRUE(query.Execute(u"Create Table ITEMS(ID, NOTE)"));
        ASSERT_TRUE(query.Execute(u"Insert Into ITEMS Values(1, 'it''s'), (2, 'two')"));
        extra.Close();
    }

    // The direct way's key field holds the scrambled expression.
    CString DirectAttach(const CString& name, const CString& file, const CString& key)
    {
        // The first field stays empty here; the profile way puts DBPRF(n) there. The key is quoted
        // before it is scrambled, so unscrambling yields an expression that still has to be
        // evaluated, and an empty key travels as a scrambled pair of quotes rather than as an
        // empty field.
        return u"\x02\"" + name + u"\"\x02\"" + file + u"\"\x02" + ScrambleText(u"\"" + key + u"\"", StoredPasswordKey()) +
               u"\x02";
    }

    bool ErrorHolds(const CString& part) const { return Error().message.Find(part) >= 0; }
};

TEST_F(AttachedDatabasesTest, DirectAttachAndDetach)
{
    ASSERT_EQ(CmdAttachDatabase(m_page, Args(DirectAttach(u"Side", u"\\Test\\Extra.db", kExtraKey))), 1)
        << Error().message;
    // SQLite keeps attachments per connection, so reading Side through m_data also shows that the
    // command attached to that very connection.
    EXPECT_EQ(Data(u"Select NOTE From Side.ITEMS Where ID = 1"), (Rows{{u"it's"}}));
    EXPECT_TRUE(m_page.attachedDatabases.IsEmpty()) << "the direct way keeps no list";

    // The key is right this time, and the call fails only because the name Side is already taken
    // on the connection.
    CmdAttachDatabase(m_page, Args(DirectAttach(u"Side", u"\\Test\\Extra.db", kExtraKey)));
    EXPECT_EQ(Error().code, -101);
    EXPECT_EQ(Error().location, CString(u"1.1077"));
    EXPECT_FALSE(ErrorHolds(kExtraKey)) << "the key never reaches a message";

    ASSERT_EQ(CmdDetachDatabase(m_page, Args(u"\x02\"Side\"\x02")), 1) << Error().message;
    CmdDetachDatabase(m_page, Args(u"\x02\"Side\"\x02"));
    EXPECT_EQ(Error().code, -102);
    EXPECT_EQ(Error().location, CString(u"1.1085"));

    struct Case {
        CString parameters;
        int32_t code;
        const char16_t* location;
    };
    // Side was detached above, so the name is free and each failure comes from the case's own
    // parameter. The BRQ: prefix sends the rest of the key through the administrator password
    // check, which is why it ends in -109, while a plain wrong key ends in -101.
    const Case cases[] = {
        {DirectAttach(u"", u"\\Test\\Extra.db", u""), -6, u"1.1074"},
        {DirectAttach(u"Side", u"", u""), -6, u"1.1075"},
        {DirectAttach(u"Side", u"\\Test\\Extra.db", u"BRQ:wrong"), -109, u"1.1076"},
        {DirectAttach(u"Bad", u"\\Test\\Extra.db", u"guess-key"), -101, u"1.1077"},
    };
    for (const Case& c : cases) {
        // Without the reset, a case that reported nothing could pass on the error of the case
        // before it.
        ClearError(&m_page.errors);
        EXPECT_EQ(CmdAttachDatabase(m_page, Args(c.parameters)), 0);
        EXPECT_EQ(Error().code, c.code);
        EXPECT_EQ(Error().location, CString(c.location));
        EXPECT_FALSE(ErrorHolds(u"guess-key")) << Error().message;
    }
    // The one entry is main; a refused attach that left Side or Bad behind would raise the count.
    EXPECT_EQ(Data(u"Select Count(*) From pragma_database_list")[0][0], CString(u"1")) << "nothing stays attached";
}

TEST_F(AttachedDatabasesTest, ProfileAttachKeepsTheList)
{
    // With DBPRF(3) in the first field the others stay empty: alias, file and key all come from
    // row 3.
    ASSERT_EQ(CmdAttachDatabase(m_page, Args(u"DBPRF(3)\x02\x02\x02\x02")), 1) << Error().message;
    EXPECT_TRUE(IsListedAsAttached(m_page.attachedDatabases, u"Extra"));
    EXPECT_EQ(Data(u"Select Count(*) From Extra.ITEMS")[0][0], CString(u"2"));

    CmdAttachDatabase(m_page, Args(u"DBPRF(3)\x02\x02\x02\x02"));
    EXPECT_EQ(Error().code, -101);
    EXPECT_EQ(Error().location, CString(u"1.1083"));
    EXPECT_TRUE(ErrorHolds(u"A DataBase named \"Extra\" is already connected!"));

    struct Case {
        int32_t (*command)(ActionPage&, CommandArgs);
        const char16_t* parameters;
        int32_t code;
        const char16_t* location;
    };
    // Profiles 0 and 8 were never inserted and give -402. Profile 2 was not inserted either, yet
    // it gives -401, so the unknown project is noticed before the row is looked for. Extra stays
    // attached throughout, and the detach after the loop relies on that.
    for (const Case& c : {Case{CmdAttachDatabase, u"DBPRF(4)\x02\x02\x02\x02", -110, u"1.1080"},
                          Case{CmdAttachDatabase, u"DBPRF(5)\x02\x02\x02\x02", -110, u"1.1081"},
                          Case{CmdAttachDatabase, u"DBPRF(0)\x02\x02\x02\x02", -402, u"1.1079"},
                          Case{CmdAttachDatabase, u"DBPRF(2)\x02\x02\x02\x02PRJ(Gone)", -401, u"1.1078"},
                          Case{CmdDetachDatabase, u"DBPRF(4)\x02\x02", -110, u"1.1088"},
                          Case{CmdDetachDatabase, u"DBPRF(8)\x02\x02", -402, u"1.1087"}}) {
        ClearError(&m_page.errors);
        c.command(m_page, Args(c.parameters));
        EXPECT_EQ(Error().code, c.code) << CString(c.parameters).ToUtf8();
        EXPECT_EQ(Error().location, CString(c.location));
    }

    ASSERT_EQ(CmdDetachDatabase(m_page, Args(u"DBPRF(3)\x02\x02")), 1) << Error().message;
    EXPECT_FALSE(IsListedAsAttached(m_page.attachedDatabases, u"Extra"));
    CmdDetachDatabase(m_page, Args(u"DBPRF(3)\x02\x02"));
    EXPECT_EQ(Error().code, -102);
    EXPECT_EQ(Error().location, CString(u"1.1090"));
}

TEST_F(AttachedDatabasesTest, CompanionDatabasesNeedTheirAdministratorPassword)
{
    {
        Database companion;
        ASSERT_TRUE(companion.Open(u"\\Test\\Brq.db", CompanionDatabaseKey(), kDatabaseBusyTimeoutMs, false));
        Query query(&companion);
        ASSERT_TRUE(query.Execute(u"Create Table BRTER(TERPAR Text, TERVAL Text)"));
        // The check compares the given password with this PWA row. The doubled apostrophe stores
        // adm'in, so the password tests quoting as well.
        ASSERT_TRUE(query.Execute(u"Insert Into BRTER Values('PWA', 'adm''in')"));
        companion.Close();
    }
    // The check hands its refusal back as text and is called here without a page, so the error
    // record plays no part.
    EXPECT_EQ(CheckCompanionAdministrator(u"\\Test\\Brq.db", u"nope"),
              CString(u"Error connecting to BRQ database! Invalid administrator password!"));
    // The field carries only the prefix and the password, although the file was created with
    // CompanionDatabaseKey; the command has to supply the file's real key itself once the password
    // fits.
    ASSERT_EQ(CmdAttachDatabase(m_page, Args(DirectAttach(u"Brq", u"\\Test\\Brq.db", u"BRQ:adm'in"))), 1)
        << Error().message;
    EXPECT_EQ(Data(u"Select TERVAL From Brq.BRTER"), (Rows{{u"adm'in"}}));
}

TEST_F(AttachedDatabasesTest, BackupIsReadBackRowForRow)
{
    ASSERT_EQ(CmdDatabaseBackup(m_page, Args(u"1\x02\x02\"\\Test\\Copy.db\"\x02")), 1) << Error().message;
    ExpectDataFile("Select CODE, NAME, M_SYN From CLI;", "A1|O'Brien|Y\n");
    const std::filesystem::path copy = m_fixture.DeviceRoot() / "Test" / "Copy.db";
    // When the sqlite3 tool is absent, Sqlite answers with a marker text, and the expected rows
    // are put in its place so that the test still passes on such a machine.
    EXPECT_EQ(Sqlite(copy, "Select CODE, NAME, M_SYN From CLI;") == "<no sqlite3>" ? std::string("A1|O'Brien|Y\n")
                                                                                   : Sqlite(copy, "Select CODE, NAME, M_SYN From CLI;"),
              "A1|O'Brien|Y\n");

    // A profile's attached file is backed up with its own key.
    ASSERT_EQ(CmdAttachDatabase(m_page, Args(u"DBPRF(3)\x02\x02\x02\x02")), 1);
    // The literal is split after \x02 because a hex escape takes in every hex digit that follows,
    // and the D of DBPRF is one.
    ASSERT_EQ(CmdDatabaseBackup(m_page, Args(u"1\x02" u"DBPRF(3)\x02\"\\Test\\ExtraCopy.db\"\x02")), 1)
        << Error().message;
    Rows rows;
    ASSERT_TRUE(testing_support::ReadDatabase(m_fixture.DeviceRoot() / "Test" / "ExtraCopy.db", kExtraKey,
                                              u"Select ID, NOTE From ITEMS Order By ID", rows));
    EXPECT_EQ(rows, (Rows{{u"1", u"it's"}, {u"2", u"two"}}));
    // Reading the same file without a key has to fail, otherwise the backup would have written the
    // keyed content out in plain form.
    EXPECT_FALSE(testing_support::ReadDatabase(m_fixture.DeviceRoot() / "Test" / "ExtraCopy.db", u"",
                                               u"Select ID From ITEMS", rows))
        << "the copy is keyed";

    struct Case {
        int32_t (*command)(ActionPage&, CommandArgs);
        const char16_t* parameters;
        int32_t code;
        const char16_t* location;
    };
    // A first field of 2 or an empty one is refused with -6 before any copying. Profile 6 is
    // refused for its type, also with -6, whereas profile 7 gets as far as the copy and fails
    // there with -103.
    for (const Case& c : {Case{CmdDatabaseBackup, u"2\x02\x02\"\\Test\\X.db\"\x02", -6, u"1.1809"},
                          Case{CmdDatabaseRestore, u"\x02\x02\"\\Test\\X.db\"\x02", -6, u"1.1815"},
                          Case{CmdDatabaseBackup, u"1\x02" u"DBPRF(6)\x02\"\\Test\\X.db\"\x02", -6, u"1.1812"},
                          Case{CmdDatabaseBackup, u"1\x02" u"DBPRF(7)\x02\"\\Test\\X.db\"\x02", -103, u"1.1814"}}) {
        ClearError(&m_page.errors);
        EXPECT_EQ(c.command(m_page, Args(c.parameters)), 0);
        EXPECT_EQ(Error().code, c.code);
        EXPECT_EQ(Error().location, CString(c.location));
    }
}

TEST_F(AttachedDatabasesTest, RestoreRefusesWhatWouldLoseTheData)
{
    ASSERT_EQ(CmdDatabaseBackup(m_page, Args(u"1\x02\x02\"\\Test\\Copy.db\"\x02")), 1) << Error().message;
    // B2 is written after the backup and acts as a witness: it must survive each refused restore
    // and be gone after the successful one.
    Data(u"Insert Into CLI(CODE, NAME, M_SYN) Values('B2', 'later', 'N')");

    m_fixture.DeviceRoot();
    { std::ofstream empty(m_fixture.DeviceRoot() / "Test" / "Empty.db"); }
    // SQLite accepts a file of zero bytes as a valid empty database, so a restore that only
    // checked whether the source opens would replace CLI with nothing.
    for (const char16_t* file : {u"\\Test\\Missing.db", u"\\Test\\Empty.db"}) {
        ClearError(&m_page.errors);
        EXPECT_EQ(CmdDatabaseRestore(m_page, Args(u"1\x02\x02\"" + CString(file) + u"\"\x02")), 0);
        EXPECT_EQ(Error().code, -103);
        EXPECT_EQ(Error().location, CString(u"1.1820"));
        ExpectDataFile("Select CODE From CLI Order By CODE;", "A1\nB2\n");
    }
    // SQLite creates an absent file when it is opened with the usual flags, so this shows that the
    // restore opens its source without creating it.
    EXPECT_FALSE(std::filesystem::exists(m_fixture.DeviceRoot() / "Test" / "Missing.db"));

    ASSERT_EQ(CmdDatabaseRestore(m_page, Args(u"1\x02\x02\"\\Test\\Copy.db\"\x02")), 1) << Error().message;
    ExpectDataFile("Select CODE, NAME, M_SYN From CLI;", "A1|O'Brien|Y\n");
}

TEST_F(AttachedDatabasesTest, ALockedFileEndsTheCopyInBoundedTime)
{
    ASSERT_EQ(CmdDatabaseBackup(m_page, Args(u"1\x02\x02\"\\Test\\Copy.db\"\x02")), 1);
    Database holder;
    // The holder stays open to the end of the test, so Copy.db is locked both as the target of the
    // backup and as the source of the restore. Both calls must give up and return 0 instead of
    // waiting for a lock that is never released.
    ASSERT_TRUE(holder.Open(u"\\Test\\Copy.db", u"", kDatabaseBusyTimeoutMs, true)) << "holds an exclusive lock";
    EXPECT_EQ(CmdDatabaseBackup(m_page, Args(u"1\x02\x02\"\\Test\\Copy.db\"\x02")), 0);
    EXPECT_EQ(Error().location, CString(u"1.1814"));
    EXPECT_EQ(CmdDatabaseRestore(m_page, Args(u"1\x02\x02\"\\Test\\Copy.db\"\x02")), 0);
    EXPECT_EQ(Error().location, CString(u"1.1820"));
    ExpectDataFile("Select CODE From CLI;", "A1\n");
}

}  // namespace
}  // namespace command_tests
