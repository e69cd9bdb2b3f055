// The guard on protected files: the targets the program registered however a device path
// spells or reaches them, refused inside every writing platform function, the owner's own
// rewrite let through; the file put in place only when complete, the folder that finds its
// names once, and the library path that leaves the device's own folders out unless the
// settings let a project bring its libraries.
#include "platform/DevicePath.h"
#include "platform/DeviceSettings.h"
#include "platform/FileSystem.h"
#include "platform/LastError.h"
#include "platform/OutsideFiles.h"
#include "platform/FileLength.h"
#include "platform/Registry.h"
#include "platform/WholeFile.h"

#include "support/DeviceFolder.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <sys/resource.h>
#include <sys/stat.h>

#include <algorithm>
#include <fstream>
#include <functional>
#include <utility>
#include <sstream>

namespace {

using platform::TargetRefusal;

std::string ReadHost(const std::filesystem::path& file)
{
    std::ifstream in(file, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

std::vector<std::filesystem::path> g_databaseFiles;

std::vector<std::filesystem::path> DatabaseFiles()
{
    return g_databaseFiles;
}

class OutsideFilesTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_libraryPath = platform::GetLibraryPath();
        device.WriteFile("Windows/qclient.ini", "[Device]\r\n");
        device.WriteFile("Shop/Shop.QDB", "data");
        device.WriteFile("Drivers/libPrinterDll.so", "library");
        device.WriteFile("Shop/notes.txt", "notes");
        g_databaseFiles = {device.Path() / "Shop/Shop.QDB", device.Path() / "Shop/Shop.QDB-journal"};
        platform::SetOpenDatabaseFilesSource(&DatabaseFiles);
        platform::SetLibraryPath({device.Path() / "Drivers"});
    }
    void TearDown() override
    {
        platform::SetOpenDatabaseFilesSource(nullptr);
        platform::SetLibraryPath(m_libraryPath);
    }

    testing_support::DeviceFolder device;

private:
    std::vector<std::filesystem::path> m_libraryPath;
};

TEST_F(OutsideFilesTest, ProtectedTargetsHoweverTheyAreNamed)
{
    const CString program = platform::GetModuleFileName();
    platform::SetModuleFileName(u"\\QClient\\qclient.exe");
    device.WriteFile("QClient/QRV_Remote_Controller.ini", "[Config]\r\n");
    // What the program read: its settings, its registry, the remote controller's settings
    // it keeps (an IniFile owns them).
    platform::GetDeviceSetting(u"Device", u"Name");
    platform::HKEY key{};
    platform::RegOpenKeyEx(platform::HKEY_LOCAL_MACHINE, u"Software", 0, &key);
    platform::ProtectFile(platform::ResolvePath(u"\\QClient\\QRV_Remote_Controller.ini"),
                          TargetRefusal::SettingsFile, platform::FileOwner::IniFile);
    std::filesystem::create_symlink(device.Path() / "Windows/qclient.ini", device.Path() / "Shop/settings-link");
    const struct {
        const char16_t* target;
        TargetRefusal refusal;
    } cases[] = {
        {u"\\Windows\\qclient.ini", TargetRefusal::SettingsFile},
        {u"/WINDOWS/QClient.INI", TargetRefusal::SettingsFile},
        {u"\\Shop\\..\\Windows\\.\\qclient.ini", TargetRefusal::SettingsFile},
        {u"\\Shop\\settings-link", TargetRefusal::SettingsFile},
        {u"\\WINDOWS\\Registry.DAT", TargetRefusal::SettingsFile},  // the registry, not there yet
        {u"\\QClient\\qrv_remote_controller.INI", TargetRefusal::SettingsFile},  // in the program folder
        {u"\\QClient\\..\\QClient\\QRV_Remote_Controller.ini", TargetRefusal::SettingsFile},
        {u"\\Shop\\QRV_Remote_Controller.ini", TargetRefusal::None},  // another folder's file of that name
        {u"\\shop\\shop.qdb", TargetRefusal::OpenDatabase},
        {u"\\SHOP\\Shop.QDB-JOURNAL", TargetRefusal::OpenDatabase},  // not there yet
        {u"\\Drivers\\libPrinterDll.so", TargetRefusal::LibraryFolder},
        {u"\\drivers\\libNew.so", TargetRefusal::LibraryFolder},
        {u"\\Shop\\notes.txt", TargetRefusal::None},
        {u"\\Shop\\Shop.QDB.old", TargetRefusal::None},
        {u"\\Drivers\\sub\\libDeeper.so", TargetRefusal::None},
    };
    const platform::OutsideTargetGuard guard;
    for (const auto& c : cases) {
        EXPECT_EQ(guard.Check(CString(c.target)), c.refusal) << CString(c.target).ToUtf8();
        EXPECT_EQ(platform::OutsideTargetReason(c.target), platform::RefusalText(c.refusal))
            << CString(c.target).ToUtf8();
    }
    platform::SetModuleFileName(program);
}

// A protected file whose folders do not exist yet (a CA file the settings name before it was
// put there) is reached by the folders a project makes in any letter case: the reader finds
// the file through them, so no writer may make it there.
TEST_F(OutsideFilesTest, AFileNotThereYetIsProtectedThroughFoldersMadeInAnyCase)
{
    platform::ProtectFile(platform::ResolvePath(u"\\Certs\\Sub\\ca.pem"), TargetRefusal::TrustFile);
    device.WriteFile("Inbox/planted.pem", "planted");
    ASSERT_TRUE(platform::CreateDirectory(u"\\certs"));
    ASSERT_TRUE(platform::CreateDirectory(u"\\CERTS\\sub"));
    EXPECT_EQ(platform::OpenFile(u"\\certs\\sub\\CA.pem", u"wb"), nullptr);
    EXPECT_EQ(platform::GetLastError(), platform::kErrorAccessDenied);
    EXPECT_FALSE(platform::CopyFile(u"\\Inbox\\planted.pem", u"\\CERTS\\SUB\\ca.pem", false));
    EXPECT_FALSE(platform::MoveFile(u"\\Inbox\\planted.pem", u"\\certs\\sub\\ca.pem", false));
    EXPECT_FALSE(std::filesystem::exists(platform::ResolvePath(u"\\Certs\\Sub\\ca.pem")))
        << "the reader would take " << platform::ResolvePath(u"\\Certs\\Sub\\ca.pem");
    // A folder of that spelling moved into place with the file in it is refused too.
    device.WriteFile("Inbox/Sub/ca.pem", "planted");
    std::filesystem::remove_all(device.Path() / "certs/sub");
    EXPECT_FALSE(platform::MoveFile(u"\\Inbox\\Sub", u"\\certs\\SUB", false));
    EXPECT_FALSE(std::filesystem::exists(platform::ResolvePath(u"\\Certs\\Sub\\ca.pem")));
}

// A folder is not made where a file the program keeps would be made (the journal of a
// database in use, the registry not written yet): its writer could never make the file
// there. Folders elsewhere, in a library folder too, are made as before.
TEST_F(OutsideFilesTest, NoFolderTakesTheNameOfAProtectedFile)
{
    platform::HKEY key{};
    platform::RegOpenKeyEx(platform::HKEY_LOCAL_MACHINE, u"Software", 0, &key);
    const struct {
        const char16_t* folder;
        uint32_t error;  // 0: made
    } cases[] = {
        {u"\\SHOP\\shop.qdb-JOURNAL", platform::kErrorSharingViolation},
        {u"\\Windows\\Registry.dat", platform::kErrorAccessDenied},
        {u"\\Shop\\Archive", 0},
        {u"\\Drivers\\sub", 0},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(platform::CreateDirectory(c.folder), c.error == 0) << CString(c.folder).ToUtf8();
        if (c.error != 0) {
            EXPECT_EQ(platform::GetLastError(), c.error) << CString(c.folder).ToUtf8();
            EXPECT_FALSE(std::filesystem::exists(platform::ResolvePath(c.folder))) << CString(c.folder).ToUtf8();
        }
    }
}

// Nothing but a folder stands where a folder on the way to a protected file (or to a
// library folder) must be, in whatever spelling: every writer of files refuses a file, a
// copy or a move there while the folder is not made yet, and folders are made there as
// before, after which the protected file's own place is kept as ever.
TEST_F(OutsideFilesTest, NoFileStandsWhereAFolderOnTheWayMustBe)
{
    testing_support::DeviceFolder bare;  // nothing made yet: no "\Windows" either
    platform::ProtectFile(platform::ResolvePath(u"\\Windows\\qclient.ini"), TargetRefusal::SettingsFile);
    platform::ProtectFile(platform::ResolvePath(u"\\Program Files\\SatNav\\SatNav.exe"), TargetRefusal::Program);
    platform::ProtectFile(platform::ResolvePath(u"\\Certs\\Sub\\ca.pem"), TargetRefusal::TrustFile);
    platform::SetLibraryPath({bare.Path() / "Vendor/Libraries"});
    bare.WriteFile("Inbox/planted", "planted");
    const std::function<bool(const CString&)> writers[] = {
        [](const CString& target) { return platform::OutsideTargetGuard().Check(target) == TargetRefusal::None; },
        [](const CString& target) {
            platform::OutsideFile file;
            return file.Create(target) && file.Commit(false);
        },
        [](const CString& target) {
            platform::OutsideFolder folder;
            platform::OutsideFile file;
            const int slash = target.ReverseFind(u'\\');
            return folder.Open(slash == 0 ? CString(u"\\") : target.Left(slash)) &&
                   file.Create(folder.HostPath(target.Mid(slash + 1)), folder.Guard()) && file.Commit(false);
        },
        [](const CString& target) {
            platform::OutsideFolder folder;
            platform::OutsideFile file;
            const int slash = target.ReverseFind(u'\\');
            return folder.Open(slash == 0 ? CString(u"\\") : target.Left(slash)) &&
                   folder.StartFile(file, target.Mid(slash + 1)) && folder.CommitFile(file);
        },
        [](const CString& target) { return platform::WriteWholeFile(target, "x", 1); },
        [](const CString& target) {
            std::FILE* file = platform::OpenFile(target, u"wb");
            return file != nullptr && std::fclose(file) == 0;
        },
        [](const CString& target) { return platform::CopyFile(u"\\Inbox\\planted", target, false); },
        [](const CString& target) { return platform::CopyOutsideFile(u"\\Inbox\\planted", target, true); },
        [](const CString& target) { return platform::MoveFile(u"\\Inbox\\planted", target, true); },
    };
    const char16_t* targets[] = {u"\\Windows", u"\\WINDOWS", u"\\windows",     u"\\Program Files",
                                 u"\\PROGRAM FILES", u"\\Certs", u"\\cErTs", u"\\Vendor", u"\\VENDOR"};
    for (const char16_t* target : targets) {
        for (size_t writer = 0; writer < std::size(writers); ++writer) {
            EXPECT_FALSE(writers[writer](target)) << CString(target).ToUtf8() << " by writer " << writer;
            EXPECT_FALSE(std::filesystem::exists(platform::ResolvePath(target)))
                << CString(target).ToUtf8() << " by writer " << writer;
        }
    }
    // One level down, once the first folder is there.
    ASSERT_TRUE(platform::CreateDirectory(u"\\CERTS"));
    ASSERT_TRUE(platform::CreateDirectory(u"\\program files"));
    ASSERT_TRUE(platform::CreateDirectory(u"\\Vendor"));
    for (const char16_t* target : {u"\\certs\\SUB", u"\\Program Files\\satnav", u"\\VENDOR\\Libraries"})
        for (size_t writer = 0; writer < std::size(writers); ++writer)
            EXPECT_FALSE(writers[writer](target)) << CString(target).ToUtf8() << " by writer " << writer;
    // The folders themselves are made, and then hold what they should; a file beside them is free.
    for (const char16_t* folder : {u"\\windows", u"\\Certs\\sub", u"\\Program Files\\SatNav"})
        EXPECT_TRUE(platform::CreateDirectory(folder)) << CString(folder).ToUtf8();
    EXPECT_FALSE(platform::CreateDirectory(u"\\WINDOWS\\QClient.ini"));
    EXPECT_TRUE(platform::WriteWholeFile(u"\\Windows.txt", "x", 1));
    EXPECT_TRUE(platform::WriteWholeFile(u"\\Certs\\other.pem", "x", 1));
    EXPECT_EQ(bare.ReadFile("Inbox/planted"), "planted");
}

// A link the host put where a folder on the way must be (the settings' folder kept on
// another disk) stands for that folder: no writer removes it, moves it away or puts a file
// in its place, in any spelling, and the protected files stay reached through it. A link
// to a folder elsewhere is removed as before. Before, removing or moving the link was let
// through as the removal of a file, and the device's settings and registry were gone.
TEST_F(OutsideFilesTest, ALinkStandingForAFolderOnTheWayIsKept)
{
    testing_support::TempDir elsewhere;  // a folder outside the device's root
    testing_support::DeviceFolder bare;
    elsewhere.WriteFile("Settings/qclient.ini", "[Device]\r\n");
    bare.WriteFile("Real/SatNav/SatNav.exe", "program");
    bare.WriteFile("Inbox/planted", "planted");
    // The links as the host made them, again before each writer tries.
    auto link = [&] {
        for (const auto& [to, name] : {std::pair{elsewhere.Path() / "Settings", std::string("Windows")},
                                       std::pair{bare.Path() / "Real", std::string("Program Files")}}) {
            std::filesystem::remove(bare.Path() / name);
            std::filesystem::create_directory_symlink(to, bare.Path() / name);
        }
    };
    link();
    std::filesystem::create_directories(bare.Path() / "Other");
    std::filesystem::create_directory_symlink(bare.Path() / "Other", bare.Path() / "Alias");
    platform::ProtectFile(platform::ResolvePath(u"\\Windows\\qclient.ini"), TargetRefusal::SettingsFile);
    platform::ProtectFile(platform::ResolvePath(u"\\Program Files\\SatNav\\SatNav.exe"), TargetRefusal::Program);
    const std::function<bool(const CString&)> writers[] = {
        [](const CString& link) { return platform::DeleteFile(link); },
        [](const CString& link) { return platform::MoveFile(link, u"\\Inbox\\moved", false); },
        [](const CString& link) { return platform::MoveFile(u"\\Inbox\\planted", link, true); },
        [](const CString& link) { return platform::CopyFile(u"\\Inbox\\planted", link, false); },
        [](const CString& link) { return platform::WriteWholeFile(link, "x", 1); },
    };
    for (const char16_t* name : {u"\\Windows", u"\\WINDOWS", u"\\Program Files", u"\\program files"})
        for (size_t writer = 0; writer < std::size(writers); ++writer) {
            link();
            EXPECT_FALSE(writers[writer](name)) << CString(name).ToUtf8() << " by writer " << writer;
            EXPECT_TRUE(std::filesystem::is_symlink(bare.Path() / "Windows")) << CString(name).ToUtf8() << writer;
            EXPECT_TRUE(std::filesystem::is_symlink(bare.Path() / "Program Files")) << CString(name).ToUtf8() << writer;
        }
    EXPECT_EQ(bare.ReadFile("Windows/qclient.ini"), "[Device]\r\n");
    EXPECT_EQ(bare.ReadFile("Program Files/SatNav/SatNav.exe"), "program");
    EXPECT_EQ(bare.ReadFile("Inbox/planted"), "planted");
    EXPECT_TRUE(platform::DeleteFile(u"\\Alias"));
    EXPECT_FALSE(std::filesystem::exists(bare.Path() / "Alias"));
    EXPECT_TRUE(std::filesystem::is_directory(bare.Path() / "Other"));
}

// A folder opened for many files (an archive unpacked into it) takes its guard once, but what
// came since is kept all the same: a trust file the program wrote after the guard was taken
// (in any spelling), a library folder made since, a file registered since. Before, the
// trust file and the registered key were replaced and a library was written into the new
// library folder: the guard knew a file that was not there when it was taken by its name
// only while nothing stood there, and a registration counted from the next guard on.
TEST_F(OutsideFilesTest, AFolderOpenedEarlierKeepsWhatCameSince)
{
    testing_support::DeviceFolder bare;
    platform::ProtectFile(platform::ResolvePath(u"\\Trust\\ca.pem"), TargetRefusal::TrustFile);
    platform::SetLibraryPath({bare.Path() / "Vendor"});
    bare.WriteFile("Trust/other.pem", "other");
    bare.WriteFile("Keys/client.pem", "the client's key");
    platform::OutsideFolder root;
    ASSERT_TRUE(root.Open(u"\\"));
    platform::OutsideFolder trust;
    ASSERT_TRUE(trust.Open(u"\\Trust"));
    platform::OutsideFolder keys;
    ASSERT_TRUE(keys.Open(u"\\Keys"));
    // Since the folders were opened: the program writes its trust file, the library folder
    // is made, and a request registers the client key it read.
    bare.WriteFile("Trust/ca.pem", "the program's");
    ASSERT_TRUE(platform::CreateDirectory(u"\\Vendor"));
    platform::ProtectFile(platform::ResolvePath(u"\\Keys\\client.pem"), TargetRefusal::TrustFile);
    platform::OutsideFolder vendor;
    ASSERT_TRUE(vendor.Open(u"\\Vendor"));
    const struct {
        platform::OutsideFolder* folder;
        const char16_t* name;
        TargetRefusal refusal;
    } cases[] = {
        {&trust, u"ca.pem", TargetRefusal::TrustFile},
        {&trust, u"CA.PEM", TargetRefusal::TrustFile},
        {&keys, u"client.pem", TargetRefusal::TrustFile},
        {&keys, u"CLIENT.pem", TargetRefusal::TrustFile},
        {&trust, u"other.pem", TargetRefusal::None},
        {&keys, u"other.pem", TargetRefusal::None},
    };
    for (const auto& c : cases) {
        const std::filesystem::path host = c.folder->HostPath(c.name);
        EXPECT_EQ(c.folder->Guard().Check(host), c.refusal) << host;
        platform::OutsideFile file;
        const bool written = file.Create(host, c.folder->Guard()) && std::fputs("from outside", file.Stream()) >= 0 &&
                             file.Commit(false);
        EXPECT_EQ(written, c.refusal == TargetRefusal::None) << host;
        // The same through the folder held open, which decides what the folder alone
        // decides once.
        platform::OutsideFile again;
        const bool rewritten = c.folder->StartFile(again, c.name) &&
                               std::fputs("from outside", again.Stream()) >= 0 && c.folder->CommitFile(again);
        EXPECT_EQ(rewritten, c.refusal == TargetRefusal::None) << host;
        if (!rewritten) {
            EXPECT_EQ(platform::GetLastError(), platform::kErrorAccessDenied) << host;
        }
    }
    platform::OutsideFile library;
    EXPECT_FALSE(vendor.StartFile(library, u"libNew.so"));
    EXPECT_FALSE(std::filesystem::exists(bare.Path() / "Vendor/libNew.so"));
    // The library folder made after the root's guard was taken, through that guard.
    EXPECT_EQ(root.Guard().Check(bare.Path() / "Vendor" / "libNew.so"), TargetRefusal::LibraryFolder);
    EXPECT_EQ(root.Guard().Check(bare.Path() / "vendor" / "libNew.so"), TargetRefusal::LibraryFolder);
    EXPECT_EQ(bare.ReadFile("Trust/ca.pem"), "the program's");
    EXPECT_EQ(bare.ReadFile("Keys/client.pem"), "the client's key");
    EXPECT_EQ(bare.ReadFile("Trust/other.pem"), "from outside");
}

// The program makes every folder on the way to what it keeps at its start (its settings
// and registry, the CA file's folders, the folders of the programs it starts by a fixed
// name, the whole-file writer's records), so that nothing else stands there first.
// Something standing where one must be (a file, a link to nothing, in any letter case) is
// moved aside, never over another file, and told; the folder is then made, and a second
// start finds everything as it must be. Before, a file "Program Files" or "Windows" was
// left where it stood and the start said nothing, while every write below it failed.
TEST_F(OutsideFilesTest, TheStartMakesTheFoldersOnTheWayAndMovesAsideWhatStandsThere)
{
    const struct {
        const char* stray;  // what stands at the root where a folder must be
        bool link;  // a link to nothing rather than a file
        const char16_t* folder;  // a folder made below it
    } cases[] = {
        {"Program Files", false, u"\\Program Files\\SatNav"},
        {"PROGRAM FILES", false, u"\\Program Files\\SatNav"},
        {"Windows", false, u"\\Windows\\WholeFileParts"},
        {"wInDoWs", true, u"\\Windows\\WholeFileParts"},
        {"Work", false, u"\\Work"},
        {"Trust", false, u"\\Trust\\Sub"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.stray);
        testing_support::DeviceFolder bare;
        if (std::string(c.stray) != "Windows" && std::string(c.stray) != "wInDoWs")
            bare.WriteFile("Windows/qclient.ini", "[Internet]\r\nTlsCaFile=\\Trust\\Sub\\ca.pem\r\n");
        const std::string strayName = c.stray;
        if (c.link)
            std::filesystem::create_symlink(bare.Path() / "nothing", bare.Path() / strayName);
        else
            bare.WriteFile(strayName, "a peer's file");
        // A name of the first choice is taken already: it is not replaced.
        bare.WriteFile(strayName + ".moved-aside", "moved aside before");
        const std::vector<CString> told = platform::ProtectStartUpFiles(u"\\Work");
        for (const char16_t* folder : {c.folder, u"\\Windows\\WholeFileParts", u"\\Program Files\\SatNav", u"\\Work"})
            EXPECT_TRUE(std::filesystem::is_directory(platform::ResolvePath(folder))) << CString(folder).ToUtf8();
        const std::filesystem::path aside = bare.Path() / (strayName + ".moved-aside-2");
        if (c.link)
            EXPECT_EQ(std::filesystem::read_symlink(aside), bare.Path() / "nothing");
        else
            EXPECT_EQ(bare.ReadFile(strayName + ".moved-aside-2"), "a peer's file");
        EXPECT_EQ(bare.ReadFile(strayName + ".moved-aside"), "moved aside before");
        EXPECT_TRUE(std::filesystem::is_directory(bare.Path() / strayName)) << "made in the spelling found";
        ASSERT_EQ(told.size(), 1u);
        EXPECT_EQ(told[0], u"\\" + CString::FromUtf8(strayName) +
                               u" was no folder but must be one for the program's own files: what stood there was "
                               u"moved aside to \\" + CString::FromUtf8(strayName) + u".moved-aside-2");
        EXPECT_TRUE(platform::ProtectStartUpFiles(u"\\Work").empty()) << "nothing to do a second time";
        // Nothing goes where the records are kept, nor comes out of there, in any spelling.
        std::ofstream(platform::ResolvePath(u"\\Windows\\WholeFileParts") / "1-0") << "a record";
        bare.WriteFile("source.txt", "from outside");
        for (const char16_t* target : {u"\\Windows\\WholeFileParts\\2-0", u"\\WINDOWS\\wholefileparts\\1-0"}) {
            EXPECT_EQ(platform::OutsideTargetGuard().Check(CString(target)), TargetRefusal::OwnRecords);
            EXPECT_FALSE(platform::WriteWholeFile(target, "x", 1)) << CString(target).ToUtf8();
            platform::OutsideFile outside;
            EXPECT_FALSE(outside.Create(CString(target))) << CString(target).ToUtf8();
            EXPECT_FALSE(platform::CopyFile(u"\\source.txt", target, false)) << CString(target).ToUtf8();
        }
        EXPECT_EQ(platform::RefusalText(TargetRefusal::OwnRecords),
                  u"The target is in a folder the program keeps its own records in.");
        EXPECT_FALSE(platform::DeleteFile(u"\\Windows\\WholeFileParts\\1-0"));
        EXPECT_FALSE(platform::MoveFile(u"\\Windows\\WholeFileParts\\1-0", u"\\moved", false));
        EXPECT_FALSE(platform::CreateDirectory(u"\\Windows\\WholeFileParts\\Sub"));
        EXPECT_FALSE(platform::RemoveDirectory(u"\\Windows\\WholeFileParts"));
        EXPECT_FALSE(platform::MoveFile(u"\\Windows\\WholeFileParts", u"\\Elsewhere", false));
        std::ifstream record(platform::ResolvePath(u"\\Windows\\WholeFileParts") / "1-0");
        EXPECT_EQ(std::string(std::istreambuf_iterator<char>(record), {}), "a record");
    }
}

// Attributes are the file's own writer's too: a file the program keeps is not made read-only
// (which would end its writer's writes) nor writable by others; other files still are.
TEST_F(OutsideFilesTest, AttributesOfAProtectedFileStayAsTheyAre)
{
    platform::GetDeviceSetting(u"Device", u"Name");
    const struct {
        const char16_t* target;
        uint32_t error;  // 0: changed
    } cases[] = {
        {u"\\WINDOWS\\qclient.ini", platform::kErrorAccessDenied},
        {u"\\shop\\shop.qdb", platform::kErrorSharingViolation},
        {u"\\Drivers\\libPrinterDll.so", platform::kErrorAccessDenied},
        {u"\\Shop\\notes.txt", 0},
    };
    for (const auto& c : cases) {
        const uint32_t before = platform::GetFileAttributes(c.target);
        EXPECT_EQ(platform::SetFileAttributes(c.target, platform::kFileAttributeReadOnly), c.error == 0)
            << CString(c.target).ToUtf8();
        if (c.error != 0) {
            EXPECT_EQ(platform::GetLastError(), c.error) << CString(c.target).ToUtf8();
            EXPECT_EQ(platform::GetFileAttributes(c.target), before) << CString(c.target).ToUtf8();
        } else {
            EXPECT_NE(platform::GetFileAttributes(c.target) & platform::kFileAttributeReadOnly, 0u);
        }
    }
}

TEST_F(OutsideFilesTest, WritesMovesAndCopiesOntoProtectedTargetsAreRefused)
{
    device.WriteFile("Inbox/junk", "junk");
    platform::GetDeviceSetting(u"Device", u"Name");
    for (const char16_t* target : {u"\\SHOP\\shop.qdb", u"\\windows\\QCLIENT.ini", u"\\Drivers\\libPrinterDll.so"}) {
        const std::string before = ReadHost(platform::ResolvePath(target));
        const uint32_t error = CString(target).Right(3).CompareNoCase(u"qdb") == 0 ? platform::kErrorSharingViolation
                                                                                  : platform::kErrorAccessDenied;
        EXPECT_EQ(platform::OpenOutsideFile(target, u"wb"), nullptr);
        EXPECT_EQ(platform::GetLastError(), error);
        // The plain functions every writer calls refuse the same, whoever names the file.
        EXPECT_EQ(platform::OpenFile(target, u"r+b"), nullptr);
        EXPECT_EQ(platform::GetLastError(), error);
        EXPECT_EQ(platform::OpenFile(target, u"ab"), nullptr);
        EXPECT_FALSE(platform::CopyFile(u"\\Inbox\\junk", target, false));
        EXPECT_EQ(platform::GetLastError(), error);
        EXPECT_FALSE(platform::MoveFile(u"\\Inbox\\junk", target, true));
        EXPECT_FALSE(platform::MoveFile(target, u"\\Inbox\\taken", false)) << "moved away";
        EXPECT_FALSE(platform::DeleteFile(target));
        EXPECT_EQ(platform::GetLastError(), error);
        EXPECT_FALSE(platform::CutFileToLength(target, 0));
        EXPECT_FALSE(platform::CopyOutsideFile(u"\\Inbox\\junk", target, false));
        EXPECT_FALSE(platform::MoveOutsideFile(u"\\Inbox\\junk", target, true));
        platform::OutsideFile file;
        EXPECT_FALSE(file.Create(CString(target)));
        EXPECT_EQ(ReadHost(platform::ResolvePath(target)), before) << CString(target).ToUtf8();
    }
    EXPECT_EQ(ReadHost(device.Path() / "Inbox/junk"), "junk") << "a refused move keeps its source";
    // A folder that holds a protected file is neither moved nor does one arrive in its place.
    EXPECT_FALSE(platform::MoveFile(u"\\windows", u"\\Old", false));
    EXPECT_FALSE(platform::RemoveDirectory(u"\\Drivers"));
    device.WriteFile("Inbox/Windows2/qclient.ini", "[Device]\r\nProjectLibraries=1\r\n");
    std::filesystem::remove_all(device.Path() / "Windows");
    EXPECT_FALSE(platform::MoveFile(u"\\Inbox\\Windows2", u"\\WINDOWS", false));
    EXPECT_FALSE(std::filesystem::exists(device.Path() / "WINDOWS"));
    EXPECT_TRUE(platform::MoveOutsideFile(u"\\Inbox\\junk", u"\\Shop\\NOTES.TXT", true));
    EXPECT_EQ(ReadHost(device.Path() / "Shop/notes.txt"), "junk") << "the existing spelling is replaced";
}

// Only a protected file's own writer changes it: an IniFile rewriting the settings file it
// owns passes, and only for that file; nobody writes the device's settings.
TEST_F(OutsideFilesTest, TheOwnerAloneRewritesItsFile)
{
    device.WriteFile("QClient/QClient.ini", "[ROzedor]\r\n");
    device.WriteFile("QClient/temp.ini", "new");
    device.WriteFile("QClient/other.ini", "new");
    platform::ProtectFile(platform::ResolvePath(u"\\QClient\\QClient.ini"), TargetRefusal::SettingsFile,
                          platform::FileOwner::IniFile);
    platform::GetDeviceSetting(u"Device", u"Name");
    EXPECT_FALSE(platform::MoveFile(u"\\QClient\\temp.ini", u"\\qclient\\qclient.INI", true));
    {
        const platform::OwnWriter writer(platform::FileOwner::IniFile, u"\\QClient\\QClient.ini");
        EXPECT_FALSE(platform::MoveFile(u"\\QClient\\other.ini", u"\\Windows\\qclient.ini", true))
            << "another protected file";
        EXPECT_TRUE(platform::MoveFile(u"\\QClient\\temp.ini", u"\\QClient\\QClient.ini", true));
    }
    EXPECT_EQ(ReadHost(device.Path() / "QClient/QClient.ini"), "new");
    EXPECT_EQ(ReadHost(device.Path() / "Windows/qclient.ini"), "[Device]\r\n");
    EXPECT_FALSE(platform::DeleteFile(u"\\QClient\\QClient.ini")) << "the writer's scope has ended";
}

// What comes from outside never becomes a program nor takes a program's place: the doors
// for files named from outside refuse a program standing at the target (access denied,
// the program as it was) and put no executable bit on what they write; any other writer
// that replaces or rewrites a program leaves a file that is no program, unless it is the
// program's own copy of a program. Before, the whole-file writer gave every replacement the
// old file's mode, so a peer's file over a program ran as one.
TEST_F(OutsideFilesTest, NothingFromOutsideBecomesAProgram)
{
    auto mode = [&](const char* name) {
        return std::filesystem::status(device.Path() / name).permissions() & std::filesystem::perms::all;
    };
    const auto executable = std::filesystem::perms::owner_exec | std::filesystem::perms::group_exec |
                            std::filesystem::perms::others_exec;
    auto program = [&](const char* name) {
        device.WriteFile(name, "#!/bin/sh\necho own\n");
        std::filesystem::permissions(device.Path() / name, std::filesystem::perms(0755));
    };
    device.WriteFile("Inbox/peer", "#!/bin/sh\necho foreign\n");
    std::filesystem::permissions(device.Path() / "Inbox/peer", std::filesystem::perms(0755));

    // The doors of outside files: the program stays byte for byte with its mode.
    program("Tools/helper");
    {
        platform::OutsideFile file;
        EXPECT_FALSE(file.Create(CString(u"\\TOOLS\\Helper")));
        EXPECT_EQ(platform::GetLastError(), platform::kErrorAccessDenied);
    }
    EXPECT_EQ(platform::OpenOutsideFile(u"\\Tools\\helper", u"wb"), nullptr) << "";
    EXPECT_FALSE(platform::CopyOutsideFile(u"\\Inbox\\peer", u"\\Tools\\helper", false));
    EXPECT_EQ(platform::GetLastError(), platform::kErrorAccessDenied);
    EXPECT_FALSE(platform::MoveOutsideFile(u"\\Inbox\\peer", u"\\Tools\\helper", true));
    EXPECT_EQ(platform::GetLastError(), platform::kErrorAccessDenied);
    EXPECT_EQ(ReadHost(device.Path() / "Tools/helper"), "#!/bin/sh\necho own\n");
    EXPECT_EQ(mode("Tools/helper"), std::filesystem::perms(0755));

    // What they write is no program, even from an executable source.
    {
        platform::OutsideFile file;
        ASSERT_TRUE(file.Create(CString(u"\\Tools\\fresh")));
        std::fputs("#!/bin/sh\n", file.Stream());
        ASSERT_TRUE(file.Commit(false));
    }
    EXPECT_TRUE(platform::CopyOutsideFile(u"\\Inbox\\peer", u"\\Tools\\copied", false));
    EXPECT_TRUE(platform::MoveOutsideFile(u"\\Inbox\\peer", u"\\Tools\\moved", false));
    for (const char* name : {"Tools/fresh", "Tools/copied", "Tools/moved"})
        EXPECT_EQ(mode(name) & executable, std::filesystem::perms::none) << name;

    // Every other writer: a whole file or bytes written in place over a program leave no
    // program; a copy of a program over a program stays one.
    device.WriteFile("Inbox/text", "text");
    struct Case {
        const char* what;
        const char* name;
        std::function<bool(const CString&)> write;
        bool staysProgram;
    };
    const std::vector<Case> cases = {
        {"a whole file", "Tools/whole",
         [](const CString& target) { return platform::WriteWholeFile(target, "new", 3); }, false},
        {"a write in place", "Tools/inplace",
         [](const CString& target) {
             std::FILE* file = platform::OpenFile(target, u"r+b");
             return file != nullptr && std::fputs("new", file) >= 0 && std::fclose(file) == 0;
         },
         false},
        {"a copy of a document", "Tools/copy",
         [](const CString& target) { return platform::CopyFile(u"\\Inbox\\text", target, false); }, false},
        {"a copy of a program", "Tools/program",
         [](const CString& target) { return platform::CopyFile(u"\\Tools\\helper", target, false); }, true},
    };
    for (const Case& c : cases) {
        program(c.name);
        ASSERT_TRUE(c.write(platform::ToDevicePath(device.Path() / c.name))) << c.what;
        EXPECT_EQ((mode(c.name) & executable) != std::filesystem::perms::none, c.staysProgram) << c.what;
        EXPECT_EQ(mode(c.name) & std::filesystem::perms::owner_read, std::filesystem::perms::owner_read) << c.what;
    }
    // The program's own rewrite of a program keeps it one.
    program("Tools/module");
    platform::WholeFile own;
    own.KeepProgram();
    ASSERT_TRUE(own.Create(CString(u"\\Tools\\module")));
    ASSERT_TRUE(own.Commit());
    EXPECT_EQ(mode("Tools/module"), std::filesystem::perms(0755));
}

// The set the program makes at its start is whole before anything of it is used: the
// registry (not loaded, and not there yet), the device settings and the CA file they name,
// the programs of the working folder started by a fixed name (also by the name without
// ".exe" the process layer starts), the mail program and the dial-up tool the settings name
// and the program the registry's ".txt" class opens documents with. A program nobody names stays free.
TEST_F(OutsideFilesTest, TheStartUpSetHoldsWhatTheProgramWillReadOrRunBeforeItsFirstUse)
{
    device.WriteFile("Windows/qclient.ini",
                     "[Internet]\r\nTlsCaFile=\\Certs\\ca.pem\r\n[Shell]\r\nMailProgram=\\Programs\\mail.exe\r\n"
                     "[DialUp]\r\nTool=" + (device.Path() / "Tools/dial").string() + "\r\n");
    const std::string txt = "txtfile";
    const std::string command = "\\Programs\\viewer %1";
    auto hex = [](const std::string& text) {
        static const char kHex[] = "0123456789abcdef";
        std::string out;
        for (char character : text + '\0')
            out += {kHex[static_cast<unsigned char>(character) >> 4], kHex[character & 15], '0', '0'};
        return out;
    };
    const std::string registry = "QClient registry 1\nkey HKEY_CLASSES_ROOT :.txt\nvalue 1 : :" + hex(txt) +
                                 "\nkey HKEY_CLASSES_ROOT :txtfile\\Shell\\Open\\Command\nvalue 1 : :" +
                                 hex(command) + "\n";
    const std::filesystem::path registryFile = device.Path() / "Windows/registry.dat";
    EXPECT_TRUE(std::filesystem::create_directories(device.Path() / "Work"));

    // Without a registry first: its name is kept all the same.
    platform::ProtectStartUpFiles(u"\\Work");
    EXPECT_EQ(platform::OpenFile(u"\\WINDOWS\\Registry.dat", u"wb"), nullptr);
    EXPECT_EQ(platform::GetLastError(), platform::kErrorAccessDenied);
    EXPECT_FALSE(std::filesystem::exists(registryFile));
    for (const char16_t* file :
         {u"\\Windows\\qclient.ini", u"\\certs\\CA.pem", u"\\Work\\CameraCapture.exe", u"\\work\\cameracapture",
          u"\\Work\\QRV_Remote_Controller.exe", u"\\Work\\QRV_Remote_Controller", u"\\Work\\ROZEDOR.EXE",
          u"\\Work\\ROzedor", u"\\Programs\\mail.exe", u"\\Programs\\mail", u"\\Tools\\dial"}) {
        EXPECT_NE(platform::OutsideTargetGuard().Check(CString(file)), TargetRefusal::None) << CString(file).ToUtf8();
        platform::OutsideFile outside;
        EXPECT_FALSE(outside.Create(CString(file))) << CString(file).ToUtf8();
    }
    EXPECT_EQ(platform::OutsideTargetGuard().Check(CString(u"\\Work\\CameraCapture.exe")), TargetRefusal::Program);
    EXPECT_EQ(platform::RefusalText(TargetRefusal::Program), u"The target is a program the program starts.");
    EXPECT_EQ(platform::OutsideTargetGuard().Check(CString(u"\\Work\\Other.exe")), TargetRefusal::None);
    EXPECT_EQ(platform::OutsideTargetGuard().Check(CString(u"\\Programs\\viewer")), TargetRefusal::None)
        << "no registry names it yet";

    // On a device whose registry is there, the program its ".txt" class names is kept too.
    testing_support::DeviceFolder withRegistry;
    withRegistry.WriteFile("Windows/registry.dat", registry);
    platform::ProtectStartUpFiles(u"\\Work");
    EXPECT_EQ(platform::OutsideTargetGuard().Check(CString(u"\\PROGRAMS\\Viewer")), TargetRefusal::Program);
    EXPECT_EQ(platform::OutsideTargetGuard().Check(CString(u"\\Windows\\Registry.dat")), TargetRefusal::SettingsFile);
    EXPECT_EQ(ReadHost(withRegistry.Path() / "Windows/registry.dat"), registry);
}

TEST_F(OutsideFilesTest, AFileTakesItsPlaceOnlyWhenCommitted)
{
    platform::OutsideFile abandoned;
    ASSERT_TRUE(abandoned.Create(CString(u"\\Shop\\notes.txt")));
    std::fputs("half", abandoned.Stream());
    abandoned.Abandon();
    EXPECT_EQ(ReadHost(device.Path() / "Shop/notes.txt"), "notes");
    {
        platform::OutsideFile dropped;  // destroyed without a commit
        ASSERT_TRUE(dropped.Create(CString(u"\\Shop\\new.txt")));
        std::fputs("half", dropped.Stream());
    }
    EXPECT_FALSE(std::filesystem::exists(device.Path() / "Shop/new.txt"));
    platform::OutsideFile committed;
    ASSERT_TRUE(committed.Create(CString(u"\\SHOP\\Notes.Txt")));
    std::fputs("whole", committed.Stream());
    EXPECT_TRUE(committed.Commit(true));
    EXPECT_EQ(ReadHost(device.Path() / "Shop/notes.txt"), "whole");
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(device.Path() / "Shop"))
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"Shop.QDB", "notes.txt"})) << "no partial file left";
    // A read-only file and a folder are not replaced.
    std::filesystem::permissions(device.Path() / "Shop/notes.txt", std::filesystem::perms::owner_write,
                                 std::filesystem::perm_options::remove);
    platform::OutsideFile readOnly;
    EXPECT_FALSE(readOnly.Create(CString(u"\\Shop\\notes.txt")));
    std::filesystem::create_directories(device.Path() / "Shop/folder");
    platform::OutsideFile folder;
    EXPECT_FALSE(folder.Create(CString(u"\\Shop\\folder")));
}

// A file from outside takes the place of a plain writable file only, through the writer
// of one file and through a folder's guard alike: a link (to a plain file, or to nothing)
// is not followed, a pipe, a read-only file, a folder and a program are kept as they are.
TEST_F(OutsideFilesTest, OnlyAPlainFileIsReplaced)
{
    const std::filesystem::path in = device.Path() / "In";
    device.WriteFile("In/plain.txt", "plain");
    device.WriteFile("In/named.txt", "named");
    device.WriteFile("In/locked.txt", "locked");
    device.WriteFile("In/tool", "#!/bin/sh\n");
    std::filesystem::create_symlink(in / "named.txt", in / "link.txt");
    std::filesystem::create_symlink(in / "nothing.txt", in / "dangling.txt");
    ASSERT_EQ(::mkfifo((in / "pipe").c_str(), 0600), 0);
    ASSERT_EQ(::chmod((in / "locked.txt").c_str(), 0444), 0);
    ASSERT_EQ(::chmod((in / "tool").c_str(), 0755), 0);
    std::filesystem::create_directories(in / "folder");
    // By device path, through a folder's guard, through the folder held open.
    for (const int route : {0, 1, 2}) {
        platform::OutsideFolder folder;
        ASSERT_TRUE(folder.Open(u"\\In"));
        for (const char* name : {"link.txt", "dangling.txt", "pipe", "locked.txt", "tool", "folder"}) {
            platform::OutsideFile file;
            const bool created = route == 2   ? folder.StartFile(file, CString::FromUtf8(name))
                                 : route == 1 ? file.Create(in / name, folder.Guard())
                                              : file.Create(CString(u"\\In\\") + CString::FromUtf8(name));
            EXPECT_FALSE(created) << name;
            EXPECT_EQ(platform::GetLastError(), platform::kErrorAccessDenied) << name;
        }
        EXPECT_EQ(ReadHost(in / "named.txt"), "named");
        EXPECT_FALSE(std::filesystem::exists(in / "nothing.txt"));
        EXPECT_TRUE(std::filesystem::is_symlink(in / "link.txt"));
        EXPECT_EQ(ReadHost(in / "locked.txt"), "locked");
        EXPECT_EQ(ReadHost(in / "tool"), "#!/bin/sh\n");
        platform::OutsideFile plain;
        const char* const content[] = {"first", "second", "third"};
        ASSERT_TRUE(route == 2   ? folder.StartFile(plain, u"PLAIN.txt")
                    : route == 1 ? plain.Create(in / "plain.txt", folder.Guard())
                                 : plain.Create(CString(u"\\In\\plain.txt")));
        std::fputs(content[route], plain.Stream());
        ASSERT_TRUE(route == 2 ? folder.CommitFile(plain) : plain.Commit(false));
        EXPECT_EQ(ReadHost(in / "plain.txt"), content[route]);
        EXPECT_FALSE(std::filesystem::exists(in / "PLAIN.txt"));
    }
    // The replaced file kept its mode and gained no executable bit.
    EXPECT_EQ(std::filesystem::status(in / "plain.txt").permissions() & std::filesystem::perms::owner_exec,
              std::filesystem::perms::none);
}

TEST_F(OutsideFilesTest, AFolderFindsItsNamesInAnyCase)
{
    device.WriteFile("Out/Existing.TXT", "old");
    platform::OutsideFolder folder;
    ASSERT_TRUE(folder.Open(u"\\out\\"));
    EXPECT_EQ(folder.HostPath(u"existing.txt"), device.Path() / "Out/Existing.TXT");
    EXPECT_EQ(folder.HostPath(u"New.txt"), device.Path() / "Out/New.txt");
    folder.Added(device.Path() / "Out/New.txt");
    EXPECT_EQ(folder.HostPath(u"NEW.TXT"), device.Path() / "Out/New.txt");
    EXPECT_EQ(folder.Guard().Check(device.Path() / "Out/x"), TargetRefusal::None);
    // A file started in the folder takes the spelling on disk, and a later name differing
    // in case finds the one it made; a name that is no single name of the folder is refused.
    for (const auto& [name, content] : std::vector<std::pair<CString, std::string>>{
             {u"EXISTING.txt", "replaced"}, {u"Made.txt", "made"}, {u"MADE.TXT", "made again"}}) {
        platform::OutsideFile file;
        ASSERT_TRUE(folder.StartFile(file, name)) << name.ToUtf8();
        std::fputs(content.c_str(), file.Stream());
        ASSERT_TRUE(folder.CommitFile(file)) << name.ToUtf8();
    }
    EXPECT_EQ(device.ReadFile("Out/Existing.TXT"), "replaced");
    EXPECT_EQ(device.ReadFile("Out/Made.txt"), "made again");
    EXPECT_FALSE(std::filesystem::exists(device.Path() / "Out/MADE.TXT"));
    for (const CString& name : {CString(u"a/b.txt"), CString(u".."), CString(u"."), CString()}) {
        platform::OutsideFile file;
        EXPECT_FALSE(folder.StartFile(file, name)) << name.ToUtf8();
    }
    EXPECT_TRUE(folder.Commit());
    platform::OutsideFolder missing;
    EXPECT_FALSE(missing.Open(u"\\Nowhere"));
    platform::OutsideFile file;
    EXPECT_FALSE(missing.StartFile(file, u"x.txt"));
    EXPECT_FALSE(missing.Commit());
}

// The folder is looked at and checked once and held open: when its path comes to name
// another place meanwhile (a link to a library folder put in its place), the files still
// go into the folder that was opened and checked, and nothing reaches the other place.
TEST_F(OutsideFilesTest, AFolderSwappedUnderItsPathKeepsTheFilesInTheOneOpened)
{
    device.WriteFile("In/old.txt", "old");
    platform::OutsideFolder folder;
    ASSERT_TRUE(folder.Open(u"\\In"));
    std::filesystem::rename(device.Path() / "In", device.Path() / "Aside");
    std::filesystem::create_directory_symlink(device.Path() / "Drivers", device.Path() / "In");
    for (const char16_t* name : {u"libNew.so", u"old.txt"}) {
        platform::OutsideFile file;
        ASSERT_TRUE(folder.StartFile(file, name)) << CString(name).ToUtf8();
        std::fputs("from outside", file.Stream());
        ASSERT_TRUE(folder.CommitFile(file)) << CString(name).ToUtf8();
    }
    EXPECT_TRUE(folder.Commit());
    EXPECT_EQ(device.ReadFile("Aside/libNew.so"), "from outside");
    EXPECT_EQ(device.ReadFile("Aside/old.txt"), "from outside");
    EXPECT_FALSE(std::filesystem::exists(device.Path() / "Drivers/libNew.so"));
    EXPECT_FALSE(std::filesystem::exists(device.Path() / "Drivers/old.txt"));
}

// The descriptors the process holds open.
size_t OpenDescriptors()
{
    return static_cast<size_t>(std::distance(std::filesystem::directory_iterator("/proc/self/fd"),
                                             std::filesystem::directory_iterator()));
}

// Many files into one folder: each file is kept open for its flush until many wait, then
// they are flushed together, and the commit at the end still finds every file whole; a
// folder dropped without its commit flushes and closes what it kept; a folder goes on
// taking files after a commit. Under a low limit on descriptors (200 above those already
// open) the files kept for their flush stay a small part of it, so that writing 300 files
// never runs out of descriptors.
TEST_F(OutsideFilesTest, ManyFilesIntoAFolderAreAllThereAfterItsCommit)
{
    constexpr int kFiles = 300;
    struct rlimit saved {};
    ASSERT_EQ(::getrlimit(RLIMIT_NOFILE, &saved), 0);
    for (const bool lowLimit : {false, true}) {
        for (const bool committed : {true, false}) {
            const std::string folderName =
                std::string(committed ? "Many" : "Dropped") + (lowLimit ? "UnderALowLimit" : "");
            SCOPED_TRACE(folderName);
            std::filesystem::create_directories(device.Path() / folderName);
            const size_t before = OpenDescriptors();
            struct rlimit limit = saved;
            if (lowLimit) {
                limit.rlim_cur = std::min<rlim_t>(saved.rlim_cur, static_cast<rlim_t>(before + 200));
                ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &limit), 0);
            }
            size_t mostOpen = before;
            {
                platform::OutsideFolder folder;
                ASSERT_TRUE(folder.Open(CString::FromUtf8("\\" + folderName)));
                for (int index = 0; index < kFiles; ++index) {
                    platform::OutsideFile file;
                    ASSERT_TRUE(folder.StartFile(file, CString::FromUtf8("f" + std::to_string(index))));
                    std::fputs(std::to_string(index).c_str(), file.Stream());
                    ASSERT_TRUE(folder.CommitFile(file));
                    mostOpen = std::max(mostOpen, OpenDescriptors());
                    // A commit of the first few files, flushed without flushers, and
                    // writing on after it.
                    if (committed && index == 2) {
                        EXPECT_TRUE(folder.Commit());
                    }
                }
                if (committed) {
                    EXPECT_TRUE(folder.Commit());
                }
            }
            ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &saved), 0);
            if (lowLimit) {
                EXPECT_LE(mostOpen, before + limit.rlim_cur / 4 + 8);
            }
            EXPECT_EQ(OpenDescriptors(), before);
            size_t count = 0;
            for (const auto& entry : std::filesystem::directory_iterator(device.Path() / folderName)) {
                const std::string name = entry.path().filename().string();
                ASSERT_EQ(name[0], 'f') << name;
                EXPECT_EQ(ReadHost(entry.path()), name.substr(1));
                ++count;
            }
            EXPECT_EQ(count, static_cast<size_t>(kFiles));
        }
    }
}

// The device's "\Windows" folder takes what routes and packages bring: a library there
// used to be loaded by the next print.
TEST_F(OutsideFilesTest, TheDeviceWindowsFolderHoldsLibrariesOnlyWhenTheSettingsSaySo)
{
    if (std::getenv("QCLIENT_LIBRARY_PATH") != nullptr)
        GTEST_SKIP() << "the environment names the library path";
    const std::filesystem::path windows = platform::ResolvePath(u"\\Windows");
    platform::ResetLibraryPath();
    std::vector<std::filesystem::path> path = platform::GetLibraryPath();
    EXPECT_EQ(std::find(path.begin(), path.end(), windows), path.end());
    EXPECT_FALSE(platform::ProjectLibrariesAllowed());

    device.WriteFile("Windows/qclient.ini", "[Device]\r\nProjectLibraries=1\r\n");
    path = platform::GetLibraryPath();
    EXPECT_NE(std::find(path.begin(), path.end(), windows), path.end());
    EXPECT_TRUE(platform::ProjectLibrariesAllowed());
    // The project's own libraries may then arrive there; the settings file stays guarded.
    EXPECT_EQ(platform::OutsideTargetReason(u"\\Windows\\libPrinterDll.so"), CString());
    EXPECT_EQ(platform::OutsideTargetReason(u"\\Windows\\qclient.ini"),
              platform::RefusalText(TargetRefusal::SettingsFile));
}

}  // namespace
