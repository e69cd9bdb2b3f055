// The protected files are what the program itself opens or will open: every file the
// settings readers (the program's QClient.ini through IniFile, the device settings), the set
// the launcher makes at its start (the registry, read or not), the database layer (the main
// file, an attached one and their journals, as the process's open descriptors show them)
// and the TLS set-up (the CA file a setting names) opened is refused to the platform's
// writers afterwards, and a file closed again is free. The files that hold
// a secret are readable by their owner only, also after a rewrite.
#include "foundation/IniFile.h"
#include "platform/DevicePath.h"
#include "platform/DeviceSettings.h"
#include "platform/FileSystem.h"
#include "platform/LastError.h"
#include "platform/OutsideFiles.h"
#include "platform/Registry.h"
#include "platform/TlsSocket.h"
#include "runtime/Database.h"
#include "runtime/DeviceFileVfs.h"
#include "runtime/Query.h"
#include "support/DeviceFolder.h"

#include <gtest/gtest.h>

#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>

namespace {

using platform::TargetRefusal;

// The regular files below the folder the process holds open now.
std::vector<std::filesystem::path> OpenFilesBelow(const std::filesystem::path& folder)
{
    std::vector<std::filesystem::path> files;
    const std::string prefix = std::filesystem::weakly_canonical(folder).string() + "/";
    for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd")) {
        std::error_code error;
        const std::filesystem::path target = std::filesystem::read_symlink(entry.path(), error);
        if (!error && target.string().rfind(prefix, 0) == 0 && std::filesystem::is_regular_file(target, error))
            files.push_back(target);
    }
    return files;
}

bool Protected(const std::filesystem::path& host)
{
    return platform::OutsideTargetGuard().Check(host) != TargetRefusal::None;
}

mode_t ModeOf(const std::filesystem::path& host)
{
    struct stat status {};
    ::stat(host.c_str(), &status);
    return status.st_mode & 0777;
}

class ProtectedSetTest : public ::testing::Test {
protected:
    testing_support::DeviceFolder device;
};

TEST_F(ProtectedSetTest, WhatTheReadersOpenIsProtected)
{
    device.WriteFile("QClient.ini", "[ROzedor]\r\nStartProject=Shop\r\n");
    device.WriteFile("Windows/qclient.ini", "[Internet]\r\nTlsCaFile=\\Certs\\ca.pem\r\n");
    device.WriteFile("Certs/ca.pem", "-----BEGIN CERTIFICATE-----\nnone\n-----END CERTIFICATE-----\n");

    IniFile ini;
    ini.SetFileName(u"\\QClient.ini");
    ini.SetProgramSettings();
    EXPECT_EQ(ini.GetString(u"ROzedor", u"StartProject", CString()), u"Shop");
    // The registry is read by no command here: the set the launcher makes at its start
    // holds it all the same.
    platform::ProtectStartUpFiles(CString());
    // The TLS set-up as a secure connection makes it: the CA file the settings name, loaded
    // by a handshake (which then fails, the peer having gone).
    platform::TlsCheck check;
    check.hostName = u"127.0.0.1";
    check.caFile = CString::FromUtf8(
        platform::ResolvePath(platform::GetDeviceSetting(u"Internet", u"TlsCaFile")).string());
    check.acceptAnyCertificate = false;
    int pair[2];
    ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM, 0, pair), 0);
    ::close(pair[1]);
    {
        platform::TlsSession session;
        CString reason;
        EXPECT_FALSE(session.Handshake(pair[0], check, reason));
    }
    ::close(pair[0]);

    std::filesystem::create_directories(device.Path() / "Shop");
    Database data;
    ASSERT_TRUE(data.Open(u"\\Shop\\Shop.QDB", CString(), kDatabaseBusyTimeoutMs, false));
    {
        Query query(&data);
        ASSERT_TRUE(query.Execute(u"ATTACH '\\Shop\\Side.db' AS side"));
        ASSERT_TRUE(query.Execute(u"CREATE TABLE side.T (A)"));
        ASSERT_TRUE(query.Execute(u"BEGIN"));
        ASSERT_TRUE(query.Execute(u"INSERT INTO side.T VALUES (1)"));  // a journal beside it
    }
    const std::vector<std::filesystem::path> open = OpenFilesBelow(device.Path());
    const std::vector<std::filesystem::path> registered = platform::ProtectedFiles();
    for (const char16_t* file : {u"\\QClient.ini", u"\\Windows\\qclient.ini", u"\\Windows\\registry.dat",
                                 u"\\Certs\\ca.pem"}) {
        const std::filesystem::path host = platform::ResolvePath(file);
        EXPECT_NE(std::find(registered.begin(), registered.end(), host), registered.end()) << host;
        EXPECT_TRUE(Protected(host)) << host;
        EXPECT_EQ(platform::OpenFile(file, u"wb"), nullptr) << host;  // the registry is not there yet
        EXPECT_EQ(platform::GetLastError(), platform::kErrorAccessDenied);
    }
    EXPECT_GE(open.size(), 3u) << "the data database, the attached one and its journal";
    for (const std::filesystem::path& file : open) {
        EXPECT_TRUE(Protected(file)) << file;
        EXPECT_FALSE(platform::DeleteFile(platform::ToDevicePath(file))) << file;
        EXPECT_EQ(platform::GetLastError(), platform::kErrorSharingViolation) << file;
    }
    EXPECT_TRUE(Protected(platform::ResolvePath(u"\\SHOP\\SIDE.DB-JOURNAL")));
    {
        Query query(&data);
        ASSERT_TRUE(query.Execute(u"COMMIT"));
        ASSERT_TRUE(query.Execute(u"DETACH side"));
    }
    EXPECT_FALSE(Protected(platform::ResolvePath(u"\\Shop\\Side.db"))) << "detached";
    data.Close();
    EXPECT_FALSE(Protected(platform::ResolvePath(u"\\Shop\\Shop.QDB"))) << "closed";
    EXPECT_TRUE(platform::DeleteFile(u"\\Shop\\Side.db"));
}

// The files the settings name as whom the program trusts are kept from the moment the
// settings are read, not only once a secure connection has loaded them: a file written
// before the first connection would decide whom that connection trusts.
TEST_F(ProtectedSetTest, TrustFilesTheSettingsNameAreProtectedBeforeTheyAreLoaded)
{
    device.WriteFile("Windows/qclient.ini", "[Internet]\r\nTlsCaFile=\\Certs\\ca.pem\r\n"
                                            "[TransportDocuments]\r\nAuthorityCertificate=\\Certs\\authority.pem\r\n");
    device.WriteFile("Certs/ca.pem", "ca");
    platform::GetDeviceSetting(u"Device", u"Clock");  // any setting read
    for (const char16_t* file : {u"\\Certs\\ca.pem", u"\\certs\\AUTHORITY.pem"}) {
        EXPECT_EQ(platform::OpenFile(file, u"wb"), nullptr) << CString(file).ToUtf8();
        EXPECT_EQ(platform::GetLastError(), platform::kErrorAccessDenied);
        EXPECT_FALSE(platform::CopyFile(u"\\Windows\\qclient.ini", file, false)) << CString(file).ToUtf8();
    }
    EXPECT_EQ(device.ReadFile("Certs/ca.pem"), "ca");
    EXPECT_FALSE(std::filesystem::exists(device.Path() / "Certs/authority.pem"));
}

// The files that hold a password, a key or the synchronisation profiles are their owner's
// alone, made so when they are read and kept so when they are rewritten.
TEST_F(ProtectedSetTest, FilesWithSecretsAreTheOwnersAlone)
{
    device.WriteFile("QClient.ini", "[Sinc1]\r\nPassword=secret\r\n");
    device.WriteFile("Windows/qclient.ini", "[Keys]\r\nCompanionDatabaseKey=k\r\n");
    for (const char* name : {"QClient.ini", "Windows/qclient.ini"})
        std::filesystem::permissions(device.Path() / name, std::filesystem::perms(0644));

    IniFile ini;
    ini.SetFileName(u"\\QClient.ini");
    ini.SetProgramSettings();
    ini.GetString(u"Sinc1", u"Password", CString());
    EXPECT_EQ(ModeOf(device.Path() / "QClient.ini"), 0600u);
    EXPECT_EQ(ini.WriteString(u"Sinc1", u"Password", u"other"), 1) << "its own writer still rewrites it";
    EXPECT_EQ(ModeOf(device.Path() / "QClient.ini"), 0600u);
    IniFile fresh;
    fresh.SetFileName(u"\\QRV_Remote_Controller.ini");
    fresh.SetProgramSettings();
    EXPECT_EQ(fresh.WriteString(u"Config", u"Password", u"00001"), 1);
    EXPECT_EQ(ModeOf(device.Path() / "QRV_Remote_Controller.ini"), 0600u);

    platform::GetDeviceSetting(u"Keys", u"CompanionDatabaseKey");
    EXPECT_EQ(ModeOf(device.Path() / "Windows/qclient.ini"), 0600u);

    platform::HKEY key{};
    uint32_t disposition = 0;
    ASSERT_EQ(platform::RegCreateKeyEx(platform::HKEY_LOCAL_MACHINE, u"Software\\Q", 0, &key, &disposition), 0);
    ASSERT_EQ(platform::RegSetString(key, u"Password", u"secret"), 0);
    platform::RegCloseKey(key);
    EXPECT_EQ(ModeOf(device.Path() / "Windows/registry.dat"), 0600u);

    // What carries them out of their file is as private from its first byte: a copy of
    // the settings, and a backup of a database its owner alone may read (the terminal
    // database's profiles), new or over a file others could read. Before, a copy over an
    // existing file and every backup were readable by all.
    device.WriteFile("Readable.ini", "old");
    device.WriteFile("Readable.qdb", "");
    for (const char* name : {"Readable.ini", "Readable.qdb"})
        std::filesystem::permissions(device.Path() / name, std::filesystem::perms(0644));
    for (const char16_t* target : {u"\\Copy.ini", u"\\Readable.ini"}) {
        EXPECT_TRUE(platform::CopyFile(u"\\QClient.ini", target, false));
        EXPECT_EQ(ModeOf(platform::ResolvePath(target)), 0600u) << CString(target).ToUtf8();
    }
    {
        Database terminal;
        ASSERT_TRUE(terminal.Open(u"\\Terminal.qdb", CString(), kDatabaseBusyTimeoutMs, false));
        Query query(&terminal);
        ASSERT_TRUE(query.Execute(u"CREATE TABLE Profiles (Password)"));
        ASSERT_TRUE(query.Execute(u"INSERT INTO Profiles VALUES ('secret')"));
        ASSERT_TRUE(platform::RestrictToOwner(u"\\Terminal.qdb"));
        for (const char16_t* target : {u"\\Copy.qdb", u"\\Readable.qdb"}) {
            EXPECT_TRUE(terminal.Backup(CString(), target, false, false, false, CString()));
            EXPECT_EQ(ModeOf(platform::ResolvePath(target)), 0600u) << CString(target).ToUtf8();
        }
    }
    Database copy;
    ASSERT_TRUE(copy.Open(u"\\Readable.qdb", CString(), kDatabaseBusyTimeoutMs, false));
    Query read(&copy);
    ASSERT_TRUE(read.Execute(u"SELECT Password FROM Profiles", true));
    EXPECT_EQ(read.GetRowCount(), 1) << "the backup is whole";
}

// A database registered as its owner's alone is 0600 from the moment SQLite creates it, and
// so are its rollback journal and write-ahead log; it is written and read as any other.
// Before, it was created 0644 and restricted only after it was open.
TEST_F(ProtectedSetTest, AnOwnerOnlyDatabaseAndItsJournalsAreCreatedTheOwnersAlone)
{
    std::filesystem::create_directories(device.Path() / "Secrets");
    KeepDatabaseOwnerOnly(u"\\SECRETS\\Owner.qdb");
    const std::filesystem::path main = device.Path() / "Secrets/owner.qdb";
    Database owner;
    ASSERT_TRUE(owner.Open(u"\\Secrets\\owner.qdb", CString(), kDatabaseBusyTimeoutMs, false));
    ASSERT_TRUE(std::filesystem::exists(main));
    EXPECT_EQ(ModeOf(main), 0600u);
    Query query(&owner);
    ASSERT_TRUE(query.Execute(u"PRAGMA journal_mode=PERSIST", true));
    ASSERT_TRUE(query.Execute(u"CREATE TABLE Profiles (Password)"));
    ASSERT_TRUE(query.Execute(u"INSERT INTO Profiles VALUES ('secret')"));
    ASSERT_TRUE(std::filesystem::exists(device.Path() / "Secrets/owner.qdb-journal"));
    EXPECT_EQ(ModeOf(device.Path() / "Secrets/owner.qdb-journal"), 0600u);
    ASSERT_TRUE(query.Execute(u"PRAGMA journal_mode=WAL", true));
    ASSERT_TRUE(query.Execute(u"INSERT INTO Profiles VALUES ('more')"));
    ASSERT_TRUE(std::filesystem::exists(device.Path() / "Secrets/owner.qdb-wal"));
    EXPECT_EQ(ModeOf(device.Path() / "Secrets/owner.qdb-wal"), 0600u);
    ASSERT_TRUE(query.Execute(u"SELECT COUNT(*) FROM Profiles", true));
    EXPECT_EQ(query.GetRowCount(), 1);
    EXPECT_EQ(ModeOf(main), 0600u);
}

// SQLite's journals are files like any other to the guard: a protected file that stands
// where a database's journal would be is neither opened for writing nor deleted (the
// database cannot be written there), while the journals of the program's own databases
// work as ever. Before, only main files were looked at, and the journal's name reached the
// protected file.
TEST_F(ProtectedSetTest, AJournalOrLogNameNeverReachesAProtectedFile)
{
    for (const char* name : {"Certs/ca.qdb-journal", "Certs/wal.qdb-wal"}) {
        SCOPED_TRACE(name);
        device.WriteFile(name, "trusted");
        platform::ProtectFile(device.Path() / name, TargetRefusal::TrustFile);
    }
    {
        Database rollback;
        ASSERT_TRUE(rollback.Open(u"\\Certs\\ca.qdb", CString(), kDatabaseBusyTimeoutMs, false));
        Query query(&rollback);
        EXPECT_FALSE(query.Execute(u"CREATE TABLE T (A)"));
    }
    {
        Database logged;
        ASSERT_TRUE(logged.Open(u"\\Certs\\wal.qdb", CString(), kDatabaseBusyTimeoutMs, false));
        Query query(&logged);
        query.Execute(u"PRAGMA journal_mode=WAL", true);
        EXPECT_FALSE(query.Execute(u"CREATE TABLE T (A)"));
    }
    EXPECT_EQ(device.ReadFile("Certs/ca.qdb-journal"), "trusted");
    EXPECT_EQ(device.ReadFile("Certs/wal.qdb-wal"), "trusted");
}

}  // namespace
