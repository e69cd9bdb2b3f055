// The files of a database stay in the folder the database was opened in: once its folder
// is held, a folder on the way that another program swaps for a link to "\Windows" takes
// nothing of the database, its rollback journal, write-ahead log or shared memory there,
// and removes nothing there, whatever the journal mode. Before, every journal and log was
// opened and removed by its path again: through the link, into "\Windows", over what
// stood there. Two connections to one file still see each other's locks, and a keyed
// database is enciphered in its log as in its file.
#include "DatabaseTestSupport.h"
#include "runtime/DeviceFileVfs.h"

#include <sqlite3.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <string>

namespace {

std::string FileText(const std::filesystem::path& file)
{
    std::ifstream in(file, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// Every name in the folder with its bytes (no link followed).
std::map<std::string, std::string> Listing(const std::filesystem::path& folder)
{
    std::map<std::string, std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder))
        names[entry.path().filename().string()] = entry.is_regular_file() ? FileText(entry.path()) : "<other>";
    return names;
}

sqlite3* OpenThroughDevice(const std::string& devicePath)
{
    sqlite3* connection = nullptr;
    EXPECT_EQ(sqlite3_open_v2(devicePath.c_str(), &connection, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE,
                              DeviceFileVfsName()),
              SQLITE_OK);
    return connection;
}

int Exec(sqlite3* connection, const std::string& sql)
{
    return sqlite3_exec(connection, sql.c_str(), nullptr, nullptr, nullptr);
}

class DeviceFileVfsTest : public DeviceRootTest {};

TEST_F(DeviceFileVfsTest, AFolderSwappedForALinkAfterTheOpenTakesNothingOfTheDatabase)
{
    const std::filesystem::path root = m_temp.Path();
    std::filesystem::create_directories(root / "Windows");
    const struct {
        const char* mode;
        const char* leftInFolder;  // what the mode keeps beside the file once closed
    } cases[] = {{"DELETE", nullptr}, {"PERSIST", "data.db-journal"}, {"TRUNCATE", "data.db-journal"},
                 {"WAL", nullptr}};
    int number = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.mode);
        const std::string folder = "In/m" + std::to_string(++number);
        std::filesystem::create_directories(root / folder);
        // What stands in "\Windows" under the names SQLite gives the files beside it.
        for (const char* suffix : {"-journal", "-wal", "-shm"})
            m_temp.WriteFile("Windows/data.db" + std::string(suffix), "not the database's");
        const std::map<std::string, std::string> windows = Listing(root / "Windows");
        {
            Database database;
            ASSERT_TRUE(database.Open(m_temp.Device(folder + "/data.db"), CString(), kDatabaseBusyTimeoutMs, false));
            ASSERT_TRUE(Run(database, u"PRAGMA journal_mode=" + CString(c.mode)));
            ASSERT_TRUE(Run(database, u"Create Table T (A)"));
            ASSERT_TRUE(Run(database, u"Insert Into T Values ('before')"));
            // Another program swaps the folder for a link to "\Windows".
            std::filesystem::rename(root / folder, root / (folder + "-held"));
            std::filesystem::create_directory_symlink("../Windows", root / folder);
            ASSERT_TRUE(Run(database, u"Insert Into T Values ('after')"));
            ASSERT_TRUE(Run(database, u"Begin"));
            ASSERT_TRUE(Run(database, u"Insert Into T Values ('in a transaction')"));
            ASSERT_TRUE(Run(database, u"Commit"));
            EXPECT_EQ(Scalar(database, u"Select Count(*) From T"), u"3");
        }
        EXPECT_EQ(Listing(root / "Windows"), windows) << "nothing made, written or removed through the link";
        const std::map<std::string, std::string> held = Listing(root / (folder + "-held"));
        EXPECT_EQ(held.count("data.db-wal") + held.count("data.db-shm"), 0u) << "the log is checkpointed and removed";
        EXPECT_EQ(held.count("data.db-journal"), c.leftInFolder != nullptr ? 1u : 0u);
        Database again;
        ASSERT_TRUE(again.Open(m_temp.Device(folder + "-held/data.db"), CString(), kDatabaseBusyTimeoutMs, false));
        EXPECT_EQ(Scalar(again, u"Select Group_Concat(A, ';') From T"), u"before;after;in a transaction");
    }
}

// While open, the write-ahead log and the shared memory stand beside the file in the held
// folder, and a second connection opened by the folder's new name shares them.
TEST_F(DeviceFileVfsTest, TheLogOfAnOpenDatabaseStaysBesideItsFile)
{
    const std::filesystem::path root = m_temp.Path();
    std::filesystem::create_directories(root / "Windows");
    std::filesystem::create_directories(root / "In/sw");
    sqlite3* first = OpenThroughDevice("\\In\\sw\\data.db");
    ASSERT_EQ(Exec(first, "PRAGMA journal_mode=WAL; Create Table T (A); Insert Into T Values (1)"), SQLITE_OK);
    std::filesystem::rename(root / "In/sw", root / "In/held");
    std::filesystem::create_directory_symlink("../Windows", root / "In/sw");
    ASSERT_EQ(Exec(first, "Insert Into T Values (2)"), SQLITE_OK);
    EXPECT_TRUE(std::filesystem::is_regular_file(root / "In/held/data.db-wal"));
    EXPECT_TRUE(std::filesystem::is_regular_file(root / "In/held/data.db-shm"));
    EXPECT_TRUE(std::filesystem::is_empty(root / "Windows"));
    sqlite3* second = OpenThroughDevice("\\In\\held\\data.db");
    sqlite3_stmt* count = nullptr;
    ASSERT_EQ(sqlite3_prepare_v2(second, "Select Count(*) From T", -1, &count, nullptr), SQLITE_OK);
    ASSERT_EQ(sqlite3_step(count), SQLITE_ROW);
    EXPECT_EQ(sqlite3_column_int(count, 0), 2) << "the second connection reads the first one's log";
    sqlite3_finalize(count);
    sqlite3_close(second);
    sqlite3_close(first);
    EXPECT_TRUE(std::filesystem::is_empty(root / "Windows"));
}

// Locks are the file's: a second connection to the same file is kept out while the first
// one writes, and gets in once it is done, in either journal mode.
TEST_F(DeviceFileVfsTest, TwoConnectionsToOneFileSeeEachOthersLocks)
{
    for (const char* mode : {"DELETE", "WAL"}) {
        SCOPED_TRACE(mode);
        const std::string name = std::string("\\locks-") + mode + ".db";
        sqlite3* first = OpenThroughDevice(name);
        sqlite3* second = OpenThroughDevice(name);
        ASSERT_EQ(Exec(first, std::string("PRAGMA journal_mode=") + mode + "; Create Table T (A)"), SQLITE_OK);
        ASSERT_EQ(Exec(first, "Begin Immediate; Insert Into T Values (1)"), SQLITE_OK);
        EXPECT_EQ(Exec(second, "Begin Immediate"), SQLITE_BUSY);
        ASSERT_EQ(Exec(first, "Commit"), SQLITE_OK);
        EXPECT_EQ(Exec(second, "Begin Immediate; Insert Into T Values (2); Commit"), SQLITE_OK);
        EXPECT_EQ(Exec(first, "Begin Exclusive"), SQLITE_OK);
        EXPECT_EQ(Exec(second, "Begin Immediate"), SQLITE_BUSY);
        EXPECT_EQ(Exec(first, "Commit"), SQLITE_OK);
        sqlite3_close(second);
        sqlite3_close(first);
    }
}

// The page cipher keeps its place above the files: a keyed database's pages are
// enciphered in its file and in its write-ahead log alike.
TEST_F(DeviceFileVfsTest, AKeyedDatabaseIsEncipheredInItsFileAndItsLog)
{
    const std::string marker = "a-plain-text-marker-of-this-test";
    Database database;
    ASSERT_TRUE(database.Open(u"\\keyed.db", u"a key", kDatabaseBusyTimeoutMs, false));
    ASSERT_TRUE(Run(database, u"Create Table T (A)"));
    ASSERT_TRUE(Run(database, u"PRAGMA journal_mode=WAL"));
    ASSERT_TRUE(Run(database, u"Insert Into T Values ('" + CString::FromUtf8(marker) + u"')"));
    const std::string log = HostBytes(u"\\keyed.db-wal");
    ASSERT_FALSE(log.empty());
    EXPECT_EQ(log.find(marker), std::string::npos);
    EXPECT_EQ(HostBytes(u"\\keyed.db").find(marker), std::string::npos);
    EXPECT_EQ(Scalar(database, u"Select A From T"), CString::FromUtf8(marker));
}

}  // namespace
