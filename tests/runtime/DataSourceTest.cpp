// Data sources over a real project database and data database: profiles read from
// MFTAB, MFODB, MFSYN and MFSPH, local and native SQLite access, linked projects, the
// error codes, and the remote side through a recording pool (and without any pool).
#include "DatabaseTestSupport.h"
#include "support/RecordingPool.h"

#include "foundation/CipherSettings.h"
#include "foundation/StringCipher.h"
#include "platform/FileSystem.h"
#include "runtime/DataSource.h"
#include "runtime/SqlText.h"

namespace {

using testing_support::RecordingPool;

// Checks how DataSource decides where a query runs: in the data database, in an SQLite file
// attached to it, or on a server reached through a pool. TestHost plays the application and hands
// out the databases, the list of attached aliases and the pool; DataSourceTest fills the project
// database with profiles before each test. A table name leads through MFTAB to a profile number
// and so to a row of MFODB; in the rows used here a nonzero ODBNUM leads on to MFSYN for the link
// settings. Connect or ConnectProcedure must come before Execute. The pool stays null until a test
// sets it, and a remote source then fails with -201.
class TestHost : public DataSourceHost {
public:
    Database* ProjectDatabase() override { return &project; }
    Database* DataDatabase() override { return &data; }
    CString LinkedProjects() override { return linkedProjects; }
    bool IsDatabaseAttached(const CString& alias) override
    {
        // The markers on both sides make this a whole-alias match: looking for "\x02Extra\x03"
        // cannot hit a longer alias that merely contains "Extra".
        return attached.Find(u"\x02" + alias + u"\x03") != -1;
    }
    // Returns an empty text on success and the engine's error text otherwise. The attach runs on
    // the data database, so the alias can be used as a prefix in queries there.
    CString AttachDatabase(const CString& alias, const CString& file, const CString& key) override
    {
        // Counted before the statement runs, so failed attempts count too.
        ++attachCalls;
        Query query(&data);
        // The engine needs the real path of the file, not the device path stored in the profile.
        const CString path = CString(platform::ResolvePath(file).string());
        // File and key are bound as values, so a key with an apostrophe such as "pa'ss" cannot end
        // the statement; the alias goes in as a quoted identifier.
        if (!query.ExecuteWithValues(u"Attach Database ? As " + QuoteIdentifier(alias) + u" Key ?", {path, key}))
            return query.errorText;
        // Reached only after a successful attach, so a failed alias is never listed and can be
        // tried again.
        attached += u"\x02" + alias + u"\x03";
        return CString();
    }
    RemoteConnectionPool* ServerPool() override { return pool; }
    int32_t TerminalCode() override { return 17; }
    // The literal is split because a hex escape takes every hex digit that follows: unsplit,
    // "003abc" would become part of the \x06 escape.
    CString IdentificationText() override { return u"\x06" u"003abcV4.0.0 2020-01-27"; }
    bool SqlInjectionOn() override { return true; }

    Database project;
    Database data;
    CString linkedProjects;
    CString attached;
    int attachCalls = 0;
    RemoteConnectionPool* pool = nullptr;
};

// The order matters: ErrorsCarryTheirCodes uses index 1 to create MFODB alone, without MFSYN.
constexpr const char16_t* kProjectTables[] = {
    u"Create Table MFTAB(TABTAB Text, TABIDP Integer)",
    u"Create Table MFODB(ODBIDP Integer, ODBTYP Integer, ODBODB Text, ODBDBN Text, ODBOUS Text, ODBOPW Text, "
    u"ODBOLP Integer, ODBPRT Integer, ODBCST Text, ODBNUM Integer, ODBLTM Text, ODBRTM Text, ODBUAQ Text, "
    u"ODBNLO Text, ODBPRF Text, ODBPTH Text)",
    u"Create Table MFSYN(SYNNUM Integer, SYNSRV Text, SYNPRT Text, SYNTMO Text, SYNTNT Text, SYNTMW Text, "
    u"SYNMPW Text, SYNENC Text)",
    u"Create Table MFSPH(SPHIDS Integer, SPHIDP Integer, SPHNOM Text)",
};

// Gives each test a fresh project database, data database and side file under the device folder
// \P.
class DataSourceTest : public DeviceRootTest {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(platform::CreateDirectory(u"\\P"));
        ASSERT_TRUE(m_host.project.Open(u"\\P\\P.QPR", u"", kDatabaseBusyTimeoutMs, false));
        ASSERT_TRUE(m_host.data.Open(u"\\P\\P.QDB", u"", kDatabaseBusyTimeoutMs, false));
        for (const char16_t* sql : kProjectTables)
            Run(m_host.project, sql);
        Run(m_host.data, u"Create Table CLI(NAME Text, M_SYN Text)");
        Run(m_host.data, u"Insert Into CLI Values('Ana', 'Y')");
        // Stored scrambled, as a profile holds its passwords. The apostrophe shows up any place
        // where the deciphered text is pasted into a statement instead of being bound or quoted.
        const CString scrambled = ScrambleText(u"pa'ss", StoredPasswordKey());
        // The four placeholders are the passwords of profiles 1, 2 and 3 and, between the last
        // two, the connection string of profile 2. Profiles 1 and 4 both have type 1: ODBNUM 0
        // leaves the first local, while 9 makes the other remote and names a row that MFSYN lacks.
        Query query(&m_host.project);
        // 1: local profile with a prefix that is dropped; 2: remote ODBC-like profile;
        // 3: native SQLite access; 4: remote profile whose communication row is missing.
        ASSERT_TRUE(query.ExecuteWithValues(
            u"Insert Into MFODB Values(1, 1, 'dsn', 'db', 'user', ?, 0, 0, '', 0, '0', '0', '1', '1', 'dbo', ''),"
            u"(2, 2, 'server', 'Sales', 'sa', ?, 4, 1433, ?, 3, '1', '0', '0', '1', 'dbo', ''),"
            u"(3, 3, '', 'Extra', '', ?, 0, 0, '', 0, '0', '0', '0', '0', 'ignored', '\\P\\Extra.db'),"
            u"(4, 1, 'dsn', 'db', 'u', '', 0, 0, '', 9, '0', '0', '0', '0', '', '')",
            {scrambled, scrambled, scrambled, scrambled}));
        Run(m_host.project, u"Insert Into MFSYN Values(3, '10.0.0.5', '9263', '30', '3', '5', '" +
                                ScrambleText(u"comm", StoredPasswordKey()) + u"', '1')");
        // LOST leads to profile 4 and its missing link row, NOPROFILE to a number without any
        // MFODB row, and O'Brien to remote profile 2 through a name that needs escaping.
        Run(m_host.project, u"Insert Into MFTAB Values('CLI', 1), ('SALES', 2), ('EXTRA', 3), ('LOST', 4),"
                            u"('NOPROFILE', 99), ('O''Brien', 2)");
        Run(m_host.project, u"Insert Into MFSPH Values(7, 2, 'sp_Totals')");
        {
            // The key equals the deciphered password of profile 3, so attaching this file works
            // only if the profile's password is deciphered first. The block ends the connection's
            // life before a test attaches the file.
            Database extra;
            ASSERT_TRUE(extra.Open(u"\\P\\Extra.db", u"pa'ss", kDatabaseBusyTimeoutMs, false));
            Run(extra, u"Create Table ITEMS(ID)");
            Run(extra, u"Insert Into ITEMS Values(1), (2)");
        }
    }

    TestHost m_host;
};

TEST_F(DataSourceTest, WithoutAProfileTheDataDatabaseServes)
{
    // An empty, zero or negative profile number together with an empty table name means no profile
    // at all.
    for (const char16_t* id : {u"", u"0", u"-1"}) {
        DataSource source(&m_host);
        ASSERT_TRUE(source.Connect(u"", id, u"", true));
        EXPECT_TRUE(source.isLocal);
        EXPECT_TRUE(source.tablePrefix.IsEmpty());
        ASSERT_TRUE(source.Execute(u"Select NAME From CLI")) << source.errorText;
        ASSERT_TRUE(source.MoveFirst());
        EXPECT_EQ(source.GetField(0), CString(u"Ana"));
        EXPECT_EQ(source.GetRowCount(), 1);
        EXPECT_FALSE(source.MoveNext());
        EXPECT_TRUE(source.IsEOF());
    }
}

TEST_F(DataSourceTest, LocalProfilesByTableAndById)
{
    struct Case {
        const char16_t* profileId;
        const char16_t* table;
    };
    // Four ways to the data database: table CLI through MFTAB to profile 1, the number itself, the
    // number with blanks around it, and a table whose profile 99 does not exist.
    for (const Case& c : {Case{u"", u"CLI"}, Case{u"1", u""}, Case{u" 1 ", u""}, Case{u"", u"NOPROFILE"}}) {
        SCOPED_TRACE(CString(c.table).ToUtf8());
        DataSource source(&m_host);
        ASSERT_TRUE(source.Connect(u"", c.profileId, c.table, false)) << source.errorText;
        EXPECT_TRUE(source.isLocal);
        EXPECT_TRUE(source.tablePrefix.IsEmpty()) << "a local profile's prefix is dropped";
        EXPECT_TRUE(source.uaqFlag);
        // Profile 1 holds '1' in ODBNLO and still gives false here; remote profile 2 holds the
        // same '1' and gives true.
        EXPECT_FALSE(source.noLock);
        // Before the first execution there is no result, and reading must still answer: at the
        // end, with empty fields.
        EXPECT_TRUE(source.IsEOF());
        EXPECT_EQ(source.GetField(0), CString());
        // Connected without a query yet: the first execution makes it.
        ASSERT_TRUE(source.Execute(u"Select Count(*) From CLI")) << source.errorText;
        ASSERT_TRUE(source.MoveFirst());
        EXPECT_EQ(source.GetField(0), CString(u"1"));
    }
}

TEST_F(DataSourceTest, NativeSqliteAccessAttachesOnceUnderItsAlias)
{
    DataSource source(&m_host);
    ASSERT_TRUE(source.Connect(u"", u"", u"EXTRA", true)) << source.errorText;
    EXPECT_TRUE(source.isLocal);
    // The prefix comes from the database name 'Extra' in ODBDBN, which is also the alias; the
    // 'ignored' in ODBPRF has no effect.
    EXPECT_EQ(source.tablePrefix, CString(u"Extra."));
    EXPECT_EQ(source.sqliteFile, CString(u"\\P\\Extra.db"));
    ASSERT_TRUE(source.Execute(u"Select Count(*) From " + source.tablePrefix + u"ITEMS")) << source.errorText;
    ASSERT_TRUE(source.MoveFirst());
    EXPECT_EQ(source.GetField(0), CString(u"2"));

    // The second source reaches the same profile by number, finds the alias already listed and
    // must not attach again, which would fail on a name in use.
    DataSource again(&m_host);
    ASSERT_TRUE(again.Connect(u"", u"3", u"", true));
    EXPECT_EQ(m_host.attachCalls, 1);
}

TEST_F(DataSourceTest, ErrorsCarryTheirCodes)
{
    // Each action has to return false, and the code and text left in the source are then compared.
    // With && the last call is the one that fails; with || the connect must fail first so that the
    // execution after it runs and leaves its own error.
    struct Case {
        const char* name;
        int32_t code;
        const char16_t* textStart;
        std::function<bool(DataSource&)> action;
    };
    const Case cases[] = {
        {"execute before any connect", -101, u"Not connected to local database!",
         [](DataSource& s) { return s.Execute(u"Select 1"); }},
        {"bad local SQL", -103, u"Error executing an SQL query!\r\nno such table: NOPE",
         [](DataSource& s) { return s.Connect(u"", u"", u"", true) && s.Execute(u"Select * From NOPE"); }},
        {"guard on the data database", -103, u"Error executing an SQL query!\r\nUnauthorized SQL Injection detected!",
         [](DataSource& s) { return s.Connect(u"", u"", u"", true) && s.Execute(u"Select 1; Delete From CLI"); }},
        {"remote execute after a failed connect", -201, u"Not connected to remote database!",
         [](DataSource& s) { return s.Connect(u"", u"", u"LOST", false) || s.Execute(u"x"); }},
        {"profile read fails", -401, u"Error reading ODBC configuration from the database!\r\nno such table",
         [](DataSource& s) { return s.Connect(u"Missing.", u"5", u"", true); }},
        {"communication profile table missing", -403,
         u"Error reading communication parameters from the project!\r\nno such table",
         [](DataSource& s) { return s.Connect(u"Other.", u"4", u"", true); }},
        {"communication profile row missing", -404,
         u"Error reading communication parameters from the project!\r\nSettings not found!",
         [](DataSource& s) { return s.Connect(u"", u"", u"LOST", true); }},
        {"procedure profile missing", -410, u"Stored Procedure configuration not found or invalid!",
         [](DataSource& s) { return s.ConnectProcedure(u"", u"8", true); }},
        {"procedure tables missing", -410, u"Error reading ODBC configuration from the database!\r\nno such table",
         [](DataSource& s) { return s.ConnectProcedure(u"Missing.", u"7", true); }},
        {"no synchronisation link yet", -201, u"Not connected to remote database!",
         [](DataSource& s) { return s.Connect(u"", u"", u"SALES", true); }},
    };
    // "Other." is a project whose MFODB has the remote profile 4 but no MFSYN table.
    const std::string otherPath = platform::ResolvePath(u"\\P\\Other.QPR").string();
    {
        // Profile 4 here has ODBNUM 2, so the source goes on to look for Other.MFSYN. The table
        // itself is absent, which gives -403; a table without the wanted row gives -404.
        Database other;
        ASSERT_TRUE(other.Open(u"\\P\\Other.QPR", u"", kDatabaseBusyTimeoutMs, false));
        Run(other, kProjectTables[1]);
        Run(other, u"Insert Into MFODB(ODBIDP, ODBTYP, ODBNUM) Values(4, 1, 2)");
    }
    // Attached to the project connection, because profiles are read there and the prefix "Other."
    // has to name a schema of it. "Missing." names none, hence "no such table".
    Query attach(&m_host.project);
    ASSERT_TRUE(attach.ExecuteWithValues(u"Attach Database ? As Other", {CString(otherPath)})) << attach.errorText;

    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        DataSource source(&m_host);
        EXPECT_FALSE(c.action(source));
        EXPECT_EQ(source.errorCode, c.code);
        // Only the start is compared, so the rest of the engine's message may vary.
        EXPECT_EQ(source.errorText.Left(CString(c.textStart).GetLength()), CString(c.textStart)) << source.errorText;
    }
}

TEST_F(DataSourceTest, RemoteProfileGoesToThePoolWithDecipheredPasswords)
{
    // Declared before the source, so it is destroyed after it and the source never outlives its
    // pool.
    RecordingPool pool;
    m_host.pool = &pool;
    DataSource source(&m_host);
    // With false as the last argument the profile is read now but the link is opened by the first
    // Execute; with true Connect opens it at once.
    ASSERT_TRUE(source.Connect(u"", u"", u"O'Brien", false)) << source.errorText;
    EXPECT_FALSE(source.isLocal);
    EXPECT_EQ(source.tablePrefix, CString(u"dbo."));
    EXPECT_TRUE(source.noLock);
    EXPECT_FALSE(source.uaqFlag);
    EXPECT_EQ(pool.opens, 0) << "opened on the first execution";

    ASSERT_TRUE(source.Execute(u"Select * From dbo.SALES"));
    EXPECT_EQ(pool.opens, 1);
    // The profile is put together from several places: address, port, timeout, tries, wait and
    // link password from MFSYN row 3, the database side from MFODB row 2, and terminal code 17
    // from the host.
    const RemoteConnectionProfile& p = pool.lastProfile;
    EXPECT_EQ(p.serverAddress, CString(u"10.0.0.5"));
    EXPECT_EQ(p.serverPort, 9263);
    EXPECT_EQ(p.timeout, 30);
    EXPECT_EQ(p.tries, 3);
    EXPECT_EQ(p.wait, 5);
    EXPECT_EQ(p.communicationPassword, CString(u"comm"));
    EXPECT_TRUE(p.encryptedLink);
    EXPECT_EQ(p.profileType, 2);
    EXPECT_EQ(p.serverName, CString(u"server"));
    EXPECT_EQ(p.databaseName, CString(u"Sales"));
    EXPECT_EQ(p.password, CString(u"pa'ss"));
    EXPECT_EQ(p.connectionString, CString(u"pa'ss"));
    EXPECT_EQ(p.olpValue, 4);
    EXPECT_EQ(p.databasePort, 1433);
    EXPECT_TRUE(p.ltmFlag);
    EXPECT_EQ(p.terminalCode, 17);
    EXPECT_TRUE(p.sqlInjectionOn);
    ASSERT_TRUE(source.MoveFirst());
    EXPECT_EQ(source.GetField(0), CString(u"remote"));
    EXPECT_EQ(source.GetColumnCount(), 2);
}

TEST_F(DataSourceTest, RemoteFailuresReleaseTheSlotAndTheNextExecutionReconnects)
{
    RecordingPool pool;
    m_host.pool = &pool;
    DataSource source(&m_host);
    ASSERT_TRUE(source.Connect(u"", u"2", u"", true));
    EXPECT_EQ(pool.opens, 1);

    // A positive answer counts as a failed statement: -202, with the pool's text after the
    // message. The slot is given back at once and no result is left to read.
    pool.nextAnswer = 4;
    EXPECT_FALSE(source.Execute(u"Update X Set A = 1"));
    EXPECT_EQ(source.errorCode, -202);
    EXPECT_EQ(source.errorText, CString(u"Error executing an SQL query in a remote database!\r\nthe link said no"));
    EXPECT_EQ(pool.releases, 1);
    EXPECT_TRUE(source.IsEOF());

    // A negative answer counts as a failed link, so the code is -201 although the pool did open.
    // The count of 2 shows that the release above made this execution open again.
    pool.nextAnswer = -7;
    EXPECT_FALSE(source.Execute(u"Select 1"));
    EXPECT_EQ(pool.opens, 2);
    EXPECT_EQ(source.errorCode, -201);
    EXPECT_EQ(source.errorText, CString(u"Error connecting to remote database!\r\nthe link said no"));

    // The source reopens after the negative answer as well, and now the opening itself is refused;
    // the text after the message tells the two -201 cases apart.
    pool.refuseOpen = true;
    EXPECT_FALSE(source.Execute(u"Select 1"));
    EXPECT_EQ(source.errorText, CString(u"Error connecting to remote database!\r\nserver unreachable"));
}

TEST_F(DataSourceTest, TransactionsLocalAsSavepointsRemoteAsNamed)
{
    RecordingPool pool;
    m_host.pool = &pool;
    DataSource remote(&m_host);
    // Procedure 7 in MFSPH leads to profile 2, so this source is remote without any table name.
    ASSERT_TRUE(remote.ConnectProcedure(u"", u"7", true)) << remote.errorText;
    EXPECT_EQ(remote.procedureName, CString(u"sp_Totals"));
    ASSERT_TRUE(remote.BeginTransaction(u"T1"));
    ASSERT_TRUE(remote.CommitTransaction(u"T1"));
    // An empty name must leave no trailing blank in the statement sent.
    ASSERT_TRUE(remote.RollbackTransaction(u""));
    // The extra parentheses keep the macro from splitting the braced list at its commas.
    EXPECT_EQ(pool.executed,
              (std::vector<CString>{u"Begin Transaction T1", u"Commit Transaction T1", u"Rollback Transaction"}));

    DataSource local(&m_host);
    ASSERT_TRUE(local.Connect(u"", u"", u"CLI", true));
    // Blanks and quotes in the name work only if it is quoted as a savepoint identifier.
    ASSERT_TRUE(local.BeginTransaction(u"import \"A\""));
    ASSERT_TRUE(local.Execute(u"Insert Into CLI Values('Rui', 'N')"));
    ASSERT_TRUE(local.RollbackTransaction(u"import \"A\""));
    ASSERT_TRUE(local.Execute(u"Select Count(*) From CLI"));
    ASSERT_TRUE(local.MoveFirst());
    // Still 1: the rollback took the row 'Rui' out again, otherwise the count would be 2.
    EXPECT_EQ(local.GetField(0), CString(u"1"));
    // The result leaves the source as an object of its own; it has one row because a count gives
    // one.
    DetachedResult rows = local.DetachResult();
    ASSERT_TRUE(rows);
    EXPECT_EQ(ResultGetRowCount(rows.get()), 1);
}

TEST_F(DataSourceTest, LinkedProjectsAreSearchedAfterTheGivenOne)
{
    // Two linked projects; only the second defines table STOCK, with a remote profile.
    for (const char16_t* name : {u"L1", u"L2"}) {
        const CString file = u"\\P\\" + CString(name) + u".QPR";
        {
            Database linked;
            ASSERT_TRUE(linked.Open(file, u"", kDatabaseBusyTimeoutMs, false));
            for (const char16_t* sql : kProjectTables)
                Run(linked, sql);
        }
        // The linked files become schemas of the project connection, so the inserts below reach L2
        // through its prefix.
        Query attach(&m_host.project);
        ASSERT_TRUE(attach.ExecuteWithValues(u"Attach Database ? As " + QuoteIdentifier(name),
                                             {CString(platform::ResolvePath(file).string())}));
    }
    Run(m_host.project, u"Insert Into L2.MFTAB Values('STOCK', 5)");
    Run(m_host.project, u"Insert Into L2.MFODB(ODBIDP, ODBTYP, ODBNUM, ODBPRF) Values(5, 1, 6, 'wh')");
    Run(m_host.project, u"Insert Into L2.MFSYN(SYNNUM, SYNSRV) Values(6, 'linked-server')");
    // The empty entry in the middle and the separator at the end must be skipped, not searched as
    // a project without a name.
    m_host.linkedProjects = u"L1;;L2;";

    EXPECT_EQ(GetTableSchemaPrefix(&m_host, u"STOCK"), CString(u"L2."));
    EXPECT_EQ(GetTableSchemaPrefix(&m_host, u"CLI"), CString()) << "the main project defines it";
    // Empty is also the answer for a table found nowhere, so it does not prove that the main
    // project defines it.
    EXPECT_EQ(GetTableSchemaPrefix(&m_host, u"NONE"), CString());

    RecordingPool pool;
    m_host.pool = &pool;
    DataSource source(&m_host);
    // L1 is searched first and has no STOCK, so L2 supplies it: profile 5, then link row 6. Both
    // must be read from L2, since the main project has neither number.
    ASSERT_TRUE(source.Connect(u"L1.", u"", u"STOCK", true)) << source.errorText;
    EXPECT_FALSE(source.isLocal);
    EXPECT_EQ(source.tablePrefix, CString(u"wh."));
    EXPECT_EQ(pool.lastProfile.serverAddress, CString(u"linked-server"));

    // With linked projects listed, a table of the main project still resolves to its own local
    // profile.
    DataSource main(&m_host);
    ASSERT_TRUE(main.Connect(u"", u"", u"CLI", true)) << main.errorText;
    EXPECT_TRUE(main.isLocal);
}

}  // namespace
