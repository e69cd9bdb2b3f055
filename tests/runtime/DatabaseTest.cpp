// Database connections on real files: plain and keyed files, the key test, re-keying,
// the exclusive transaction and its commit at close, backup and restore.
#include "DatabaseTestSupport.h"

#include "platform/Clock.h"
#include "platform/FileSystem.h"

#include <sqlite3.h>

namespace {

// Drives Database against real files and judges the outcome from outside: by the bytes on disk, by
// a second connection, or by a value read back after reopening. Inner scopes end one connection
// before the next step looks at its file, so the check sees what was stored and not what a
// connection still holds. SQL goes through the inherited Run and Scalar, which each make a
// short-lived Query on the given connection. Key mismatches and lock conflicts are provoked on
// purpose, and the tests then check both the reported failure and what it left behind.
constexpr char kPlainHeader[] = "SQLite format 3";

// Searching backwards from position 0 can match only at the start, so this is a prefix test. Bytes
// that are empty or shorter than the header give false, so a false answer alone does not prove
// that a file is enciphered.
bool HasPlainHeader(const std::string& bytes) { return bytes.rfind(kPlainHeader, 0) == 0; }

class DatabaseTest : public DeviceRootTest {
protected:
    // The pauses between backup steps go through the clock; a virtual one skips them.
    platform::VirtualClock m_clock;
    // Declared after m_clock because members are built in order and destroyed in reverse: the
    // scoped clock refers to a clock that exists for its whole life.
    platform::ScopedClock m_useClock{m_clock};
};

TEST_F(DatabaseTest, OpensCreatesAndReadsPlainAndKeyedFiles)
{
    struct Case {
        const char16_t* file;
        const char16_t* key;
        bool plainOnDisk;
    };
    // The quote and semicolon in the second key would end a quoted SQL literal, so this case also
    // covers a key that cannot be pasted into a statement unescaped.
    for (const Case& c : {Case{u"\\plain.qdb", u"", true}, Case{u"\\keyed.qdb", u"s3cret'; key", false}}) {
        SCOPED_TRACE(CString(c.file).ToUtf8());
        {
            Database database;
            ASSERT_TRUE(database.Open(c.file, c.key, kDatabaseBusyTimeoutMs, false));
            EXPECT_TRUE(database.IsConnected());
            Run(database, u"Create Table T(A Text)");
            Run(database, u"Insert Into T Values('hello')");
        }
        // The connection above is gone by now, so the header is read from a finished file: plain
        // text for the empty key, something else for the keyed one.
        EXPECT_EQ(HasPlainHeader(HostBytes(c.file)), c.plainOnDisk);
        Database again;
        ASSERT_TRUE(again.Open(c.file, c.key, kDatabaseBusyTimeoutMs, false));
        EXPECT_TRUE(again.TestKey());
        EXPECT_EQ(Scalar(again, u"Select A From T"), CString(u"hello"));
    }
}

TEST_F(DatabaseTest, WrongKeyOpensButTestKeyAndQueriesAnswerNotADatabase)
{
    {
        Database database;
        ASSERT_TRUE(database.Open(u"\\k.qdb", u"right", kDatabaseBusyTimeoutMs, false));
        Run(database, u"Create Table T(A)");
    }
    {
        Database plain;
        ASSERT_TRUE(plain.Open(u"\\p.qdb", u"", kDatabaseBusyTimeoutMs, false));
        Run(plain, u"Create Table T(A)");
    }
    struct Case {
        const char16_t* file;
        const char16_t* key;
    };
    // The three ways to mismatch: another key, no key for a keyed file, and a key for a plain
    // file.
    for (const Case& c : {Case{u"\\k.qdb", u"wrong"}, Case{u"\\k.qdb", u""}, Case{u"\\p.qdb", u"any"}}) {
        Database database;
        // Open succeeds even with the wrong key, so a caller that needs to know must ask TestKey
        // or be ready for the first query to fail.
        ASSERT_TRUE(database.Open(c.file, c.key, kDatabaseBusyTimeoutMs, false));
        EXPECT_FALSE(database.TestKey());
        EXPECT_EQ(sqlite3_exec(database.Handle(), "Select * From sqlite_master", nullptr, nullptr, nullptr),
                  SQLITE_NOTADB);
        Query query(&database);
        EXPECT_FALSE(query.Execute(u"Select A From T"));
        // 26 is the value of SQLITE_NOTADB, the same code that the direct sqlite3_exec call
        // returns above.
        EXPECT_NE(query.errorText.Find(u"\n26:26\n"), -1) << query.errorText;
    }
}

TEST_F(DatabaseTest, OpenOnAConnectedDatabaseKeepsTheFirstFile)
{
    Database database;
    ASSERT_TRUE(database.Open(u"\\first.qdb", u"", kDatabaseBusyTimeoutMs, false));
    // Open answers true on a connected object but ignores its arguments: the name stays the first
    // one, the exclusive flag stays off and the second file is not even created.
    EXPECT_TRUE(database.Open(u"\\second.qdb", u"x", 5, true));
    EXPECT_EQ(database.GetFileName(), CString(u"\\first.qdb"));
    EXPECT_FALSE(database.IsExclusive());
    EXPECT_EQ(platform::GetFileAttributes(u"\\second.qdb"), platform::kInvalidFileAttributes);
}

TEST_F(DatabaseTest, ExclusiveOpenRefusesASecondOpenerAndCommitsAtClose)
{
    Database holder;
    ASSERT_TRUE(holder.Open(u"\\Quorvel.qdb", u"", kDatabaseBusyTimeoutMs, true));
    Run(holder, u"Create Table T(A)");
    Run(holder, u"Insert Into T Values(7)");

    Database second;
    // The refused Open leaves the object unconnected, which is what lets the same object be opened
    // again once the holder has closed.
    EXPECT_FALSE(second.Open(u"\\Quorvel.qdb", u"", kDatabaseBusyTimeoutMs, true));
    EXPECT_FALSE(second.IsConnected());

    // The table and the row were written inside the holder's exclusive transaction. Close has to
    // commit them, or the 7 read below would not be there.
    EXPECT_TRUE(holder.Close());
    EXPECT_TRUE(holder.GetCloseError().IsEmpty());
    ASSERT_TRUE(second.Open(u"\\Quorvel.qdb", u"", kDatabaseBusyTimeoutMs, true));
    EXPECT_EQ(Scalar(second, u"Select A From T"), CString(u"7"));
}

// A commit that fails at close (here a deferred foreign key still broken) used to be
// ignored: the changes were rolled back silently while the close looked clean.
TEST_F(DatabaseTest, AFailedCommitAtCloseIsReported)
{
    Database database;
    ASSERT_TRUE(database.Open(u"\\fk.qdb", u"", kDatabaseBusyTimeoutMs, true));
    Query query(&database);
    ASSERT_TRUE(query.Commit());
    ASSERT_TRUE(query.Execute(u"Pragma foreign_keys = ON"));
    ASSERT_TRUE(query.BeginExclusiveTransaction());
    Run(database, u"Create Table P(Id Integer Primary Key)");
    Run(database, u"Create Table C(P Integer References P(Id) Deferrable Initially Deferred)");
    // P has no row 42. The constraint is deferred, so the insert itself succeeds and the violation
    // first counts at the commit.
    Run(database, u"Insert Into C Values(42)");

    // A failed commit makes Close return false, yet the connection is still given up. The reason
    // has to be read from GetCloseError afterwards.
    EXPECT_FALSE(database.Close());
    EXPECT_FALSE(database.IsConnected());
    EXPECT_NE(database.GetCloseError().Find(u"FOREIGN KEY"), -1) << database.GetCloseError();
}

TEST_F(DatabaseTest, ClosedDatabaseIsReopenedByTheNextQuery)
{
    Database database;
    ASSERT_TRUE(database.Open(u"\\r.qdb", u"k", kDatabaseBusyTimeoutMs, true));
    Run(database, u"Create Table T(A)");
    database.Close();
    // The query reopens the connection with the file and key of the earlier Open. A count of 0,
    // not an error, shows that the table was committed by Close.
    EXPECT_EQ(Scalar(database, u"Select Count(*) From T"), CString(u"0"));
    EXPECT_TRUE(database.IsConnected());
    Database other;
    EXPECT_FALSE(other.Open(u"\\r.qdb", u"k", kDatabaseBusyTimeoutMs, true)) << "exclusive again after reopen";
}

TEST_F(DatabaseTest, NeverOpenedDatabaseCannotBeReopened)
{
    Database database;
    EXPECT_FALSE(database.Reopen());
    Query query(&database);
    EXPECT_FALSE(query.Execute(u" Select 1"));
    // The statement is appended to the error text exactly as given, including its leading space.
    EXPECT_EQ(query.errorText, CString(u"Error connecting to database!\n Select 1"));
}

TEST_F(DatabaseTest, ChangeKeyToAndFromEmpty)
{
    {
        Database database;
        ASSERT_TRUE(database.Open(u"\\rk.qdb", u"", kDatabaseBusyTimeoutMs, false));
        Run(database, u"Create Table T(A)");
        Run(database, u"Insert Into T Values('kept')");
        ASSERT_TRUE(database.ChangeKey(u"new key"));
    }
    EXPECT_FALSE(HasPlainHeader(HostBytes(u"\\rk.qdb")));
    {
        Database noKey;
        ASSERT_TRUE(noKey.Open(u"\\rk.qdb", u"", kDatabaseBusyTimeoutMs, false));
        EXPECT_FALSE(noKey.TestKey());
    }
    {
        Database database;
        ASSERT_TRUE(database.Open(u"\\rk.qdb", u"new key", kDatabaseBusyTimeoutMs, false));
        EXPECT_EQ(Scalar(database, u"Select A From T"), CString(u"kept"));
        // Two changes on one connection: from one key to another, then to the empty key, which
        // turns the file back into a plain one.
        ASSERT_TRUE(database.ChangeKey(u"other"));
        ASSERT_TRUE(database.ChangeKey(u""));
    }
    EXPECT_TRUE(HasPlainHeader(HostBytes(u"\\rk.qdb")));
    Database plain;
    ASSERT_TRUE(plain.Open(u"\\rk.qdb", u"", kDatabaseBusyTimeoutMs, false));
    EXPECT_EQ(Scalar(plain, u"Select A From T"), CString(u"kept"));
}

// Re-keying inside the exclusive transaction used to fail half-way (the cipher needs a
// VACUUM) and left the file unreadable with the old key and the new one alike.
TEST_F(DatabaseTest, ChangeKeyOnAnExclusiveDatabaseKeepsDataAndLock)
{
    // The old key is empty only when the new one is "k", so the rounds go from plain to "k", from
    // "k" to plain, and from "k" to "k2".
    for (const char16_t* newKey : {u"k", u"", u"k2"}) {
        const CString oldKey = CString(newKey) == CString(u"k") ? CString() : CString(u"k");
        // Each round creates table T anew under a different old key, so the file of the round
        // before must be gone.
        platform::DeleteFile(u"\\x.qdb");
        {
            Database database;
            ASSERT_TRUE(database.Open(u"\\x.qdb", oldKey, kDatabaseBusyTimeoutMs, true));
            Run(database, u"Create Table T(A)");
            Run(database, u"Insert Into T Values('row')");
            // The table and row are still uncommitted here, so ChangeKey must carry pending work
            // over as well as the key.
            ASSERT_TRUE(database.ChangeKey(newKey));
            Database second;
            // The second opener uses the new key, so its refusal comes from the lock and not from
            // a key mismatch.
            EXPECT_FALSE(second.Open(u"\\x.qdb", newKey, kDatabaseBusyTimeoutMs, true)) << "lock held again";
            EXPECT_TRUE(database.Close());
        }
        Database reader;
        ASSERT_TRUE(reader.Open(u"\\x.qdb", newKey, kDatabaseBusyTimeoutMs, false));
        EXPECT_EQ(Scalar(reader, u"Select A From T"), CString(u"row"));
    }
}

TEST_F(DatabaseTest, ChangeKeyInsideAnOpenTransactionIsRefusedAndKeepsTheOldKey)
{
    Database database;
    ASSERT_TRUE(database.Open(u"\\t.qdb", u"", kDatabaseBusyTimeoutMs, false));
    Run(database, u"Create Table T(A)");
    Run(database, u"Begin Transaction");
    Run(database, u"Insert Into T Values('pending')");
    EXPECT_FALSE(database.ChangeKey(u"new"));
    // The refused change leaves the transaction open and usable: the pending row can still be
    // committed, and the file then opens without a key.
    Run(database, u"Commit Transaction");
    database.Close();
    Database reader;
    ASSERT_TRUE(reader.Open(u"\\t.qdb", u"", kDatabaseBusyTimeoutMs, false));
    EXPECT_EQ(Scalar(reader, u"Select A From T"), CString(u"pending"));
}

TEST_F(DatabaseTest, BackupAndRestoreRoundTrip)
{
    Database database;
    ASSERT_TRUE(database.Open(u"\\data.qdb", u"own", kDatabaseBusyTimeoutMs, false));
    Run(database, u"Create Table T(A)");
    Run(database, u"Insert Into T Values('before')");

    EXPECT_FALSE(database.Backup(u"", u"\\Backup\\copy.qdb", true, false, true, u"given")) << "no folder";
    ASSERT_TRUE(platform::CreateDirectory(u"\\Backup"));
    ASSERT_TRUE(database.Backup(u"", u"\\Backup\\copy.qdb", true, false, true, u"given"));
    // With the fifth argument false the passed key is not used and the copy takes the source's own
    // key, which is why it is opened with "own" below. With true, as above, it takes "given".
    ASSERT_TRUE(database.Backup(u"main", u"\\own.qdb", false, false, false, u""));
    {
        Database copy;
        ASSERT_TRUE(copy.Open(u"\\Backup\\copy.qdb", u"given", kDatabaseBusyTimeoutMs, false));
        EXPECT_EQ(Scalar(copy, u"Select A From T"), CString(u"before"));
        Database own;
        ASSERT_TRUE(own.Open(u"\\own.qdb", u"own", kDatabaseBusyTimeoutMs, false));
        EXPECT_EQ(Scalar(own, u"Select A From T"), CString(u"before"));
    }

    Run(database, u"Update T Set A = 'after'");
    // The fourth argument true reverses the direction: the copy is written over the open database,
    // so 'after' becomes 'before' again.
    ASSERT_TRUE(database.Backup(u"", u"\\Backup\\copy.qdb", false, true, true, u"given"));
    EXPECT_EQ(Scalar(database, u"Select A From T"), CString(u"before"));
}

// A failed backup used to delete the destination file, even one that was there before
// (a text file, or a database of another key).
TEST_F(DatabaseTest, FailedBackupKeepsAFileThatExistedBefore)
{
    Database database;
    ASSERT_TRUE(database.Open(u"\\data.qdb", u"", kDatabaseBusyTimeoutMs, false));
    Run(database, u"Create Table T(A)");
    Run(database, u"Insert Into T Values('source')");
    {
        Database other;
        ASSERT_TRUE(other.Open(u"\\other.qdb", u"its key", kDatabaseBusyTimeoutMs, false));
        Run(other, u"Create Table Precious(A)");
        Run(other, u"Insert Into Precious Values('keep me')");
    }
    const std::string notes = std::string(5000, 'n');
    m_temp.WriteFile("notes.txt", notes);
    // Taken before the attempts, so the comparison below catches any changed byte and not just a
    // deleted file.
    const std::string otherBytes = HostBytes(u"\\other.qdb");

    EXPECT_FALSE(database.Backup(u"", u"\\notes.txt", false, false, true, u""));
    EXPECT_EQ(HostBytes(u"\\notes.txt"), notes);
    EXPECT_FALSE(database.Backup(u"", u"\\other.qdb", false, false, true, u"wrong key"));
    EXPECT_EQ(HostBytes(u"\\other.qdb"), otherBytes);

    Database other;
    ASSERT_TRUE(other.Open(u"\\other.qdb", u"its key", kDatabaseBusyTimeoutMs, false));
    EXPECT_EQ(Scalar(other, u"Select A From Precious"), CString(u"keep me"));

    // A failed restore changes nothing on this side either.
    EXPECT_FALSE(database.Backup(u"", u"\\notes.txt", false, true, true, u""));
    EXPECT_EQ(Scalar(database, u"Select A From T"), CString(u"source"));
}

// The copy used to retry a busy side for ever: a database that holds its exclusive write
// transaction (the project database) hung the backup command.
TEST_F(DatabaseTest, BackupGivesUpOnASideThatStaysBusy)
{
    Database database;
    ASSERT_TRUE(database.Open(u"\\locked.qdb", u"", kDatabaseBusyTimeoutMs, true));
    Run(database, u"Create Table T(A)");
    EXPECT_FALSE(database.Backup(u"", u"\\copy.qdb", false, false, false, u""));
    // The destination did not exist before, so here giving up must leave no file, unlike the case
    // above where an existing file has to stay.
    EXPECT_EQ(platform::GetFileAttributes(u"\\copy.qdb"), platform::kInvalidFileAttributes);
    EXPECT_TRUE(database.IsConnected());
}

TEST_F(DatabaseTest, BackupOfAMissingSchemaLeavesNoFileBehind)
{
    Database database;
    ASSERT_TRUE(database.Open(u"\\data.qdb", u"", kDatabaseBusyTimeoutMs, false));
    // The source schema is what fails here, while the destination is a valid new name, so any file
    // found afterwards would be a leftover of the attempt.
    EXPECT_FALSE(database.Backup(u"NoSuchSchema", u"\\new.qdb", false, false, false, u""));
    EXPECT_EQ(platform::GetFileAttributes(u"\\new.qdb"), platform::kInvalidFileAttributes);
}

TEST_F(DatabaseTest, FloatingPointCheckIsSilentOnAGoodBuild)
{
    int shown = 0;
    // Set before Open so that a message shown while opening is counted; one message is enough to
    // fail the test.
    SetDatabaseMessageBox([&](const CString&) { ++shown; });
    Database database;
    ASSERT_TRUE(database.Open(u"\\f.qdb", u"", kDatabaseBusyTimeoutMs, false));
    SetDatabaseMessageBox(nullptr);
    EXPECT_EQ(shown, 0);
}

}  // namespace
