// Paths and files as the kernel gets them: a device name becomes the host's bytes or is
// refused (U+0000, a surrogate without its pair) before anything is looked at; a write
// through a link is judged at the link's end, present or absent; what is read is a file
// (a pipe without a writer, a socket, a device or a folder is refused at once); a change of
// mode stays on its file, below the device root.
#include "platform/HostFiles.h"

#include "platform/DevicePath.h"
#include "platform/FileSystem.h"
#include "platform/LastError.h"
#include "platform/OutsideFiles.h"
#include "platform/WholeFile.h"
#include "platform/WholeFileParts.h"
#include "support/DeviceFolder.h"
#include "support/HostNodes.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <optional>
#include <set>
#include <string>

namespace {

using testing_support::BoundSocket;
using testing_support::FileBytes;
using testing_support::ModeOf;
using testing_support::TempDir;

std::set<std::string> Listing(const std::filesystem::path& folder)
{
    std::set<std::string> names;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(folder))
        names.insert(entry.path().lexically_relative(folder).string());
    return names;
}

class HostFilesTest : public ::testing::Test {
protected:
    DeviceFolder m_device;
};

// Every unit a name can hold reaches the host as its UTF-8 bytes and is found again by the
// same device name; a U+0000 (where the system call would stop) and a surrogate without its
// pair (which has no UTF-8 form) are refused by every writer and reader, and nothing at all
// appears on the device.
TEST_F(HostFilesTest, ANameIsTheHostsBytesOrRefusedBeforeAnyCall)
{
    const std::filesystem::path root = m_device.Path();
    m_device.WriteFile("Windows/registry.dat", "the registry");
    m_device.WriteFile("In/source.txt", "source");
    struct Case {
        std::u16string units;  // put between "a" and "b" of the name
        bool held;
        std::string bytes;
    };
    std::vector<Case> cases;
    for (char16_t unit = 1; unit < 32; ++unit)
        cases.push_back({std::u16string(1, unit), true, std::string(1, static_cast<char>(unit))});
    cases.push_back({u"\uFFFF", true, "\xEF\xBF\xBF"});
    cases.push_back({u"\U0001F600", true, "\xF0\x9F\x98\x80"});  // a pair is one character
    cases.push_back({std::u16string(1, u'\0'), false, ""});
    cases.push_back({std::u16string(1, char16_t(0xD800)), false, ""});             // high alone
    cases.push_back({std::u16string(1, char16_t(0xDC00)), false, ""});             // low alone
    cases.push_back({std::u16string{char16_t(0xDC00), char16_t(0xD800)}, false, ""});  // reversed
    cases.push_back({std::u16string{char16_t(0xD83D), u'x'}, false, ""});          // high before a letter
    for (const Case& c : cases) {
        const CString name = u"a" + CString(c.units) + u"b.txt";
        SCOPED_TRACE(testing::PrintToString(name));
        ASSERT_EQ(name.GetLength(), static_cast<int>(6 + c.units.size()));
        const std::optional<std::string> bytes = platform::HostBytes(name);
        if (c.held) {
            ASSERT_TRUE(bytes.has_value());
            EXPECT_EQ(*bytes, "a" + c.bytes + "b.txt");
            const CString device = u"\\In\\" + name;
            EXPECT_TRUE(platform::WriteWholeFile(device, "held", 4));
            EXPECT_EQ(FileBytes(root / "In" / *bytes), "held");
            std::FILE* file = platform::OpenFile(device, u"rb");
            ASSERT_NE(file, nullptr);
            char read[8] = {};
            EXPECT_EQ(std::fread(read, 1, sizeof read, file), 4u);
            std::fclose(file);
            EXPECT_TRUE(platform::DeleteFile(device));
            continue;
        }
        EXPECT_FALSE(bytes.has_value());
        const std::set<std::string> before = Listing(root);
        // After a protected name, after a folder and alone: each the refused path.
        for (const CString& device : {u"\\Windows\\registry.dat" + name, u"\\Windows\\" + name + u"\\registry.dat",
                                      u"\\" + name}) {
            const std::filesystem::path host = platform::ResolvePath(device);
            EXPECT_TRUE(platform::IsRefusedHostPath(host));
            std::error_code error;
            EXPECT_FALSE(std::filesystem::exists(host, error));
            EXPECT_EQ(error, std::errc::filename_too_long);
            EXPECT_EQ(platform::OpenFile(device, u"wb"), nullptr);
            EXPECT_EQ(platform::GetLastError(), platform::kErrorInvalidName);
            EXPECT_EQ(platform::OpenFile(device, u"ab"), nullptr);
            EXPECT_EQ(platform::OpenFile(device, u"rb"), nullptr);
            EXPECT_EQ(platform::GetLastError(), platform::kErrorInvalidName);
            EXPECT_FALSE(platform::WriteWholeFile(device, "x", 1));
            EXPECT_EQ(platform::GetLastError(), platform::kErrorInvalidName);
            EXPECT_FALSE(platform::CreateDirectory(device));
            EXPECT_FALSE(platform::CopyFile(u"\\In\\source.txt", device, false));
            EXPECT_FALSE(platform::CopyFile(u"\\In\\source.txt", device, true));
            EXPECT_FALSE(platform::MoveFile(u"\\In\\source.txt", device, true));
            EXPECT_FALSE(platform::SetFileAttributes(device, platform::kFileAttributeReadOnly));
            EXPECT_FALSE(platform::RestrictToOwner(device));
            platform::OutsideFile outside;
            EXPECT_FALSE(outside.Create(device));
        }
        platform::OutsideFolder folder;
        ASSERT_TRUE(folder.Open(u"\\Windows"));
        platform::OutsideFile entry;
        EXPECT_FALSE(folder.StartFile(entry, u"registry.dat" + name));
        EXPECT_TRUE(platform::IsRefusedHostPath(folder.HostPath(u"registry.dat" + name)));
        EXPECT_EQ(Listing(root), before);
        EXPECT_EQ(FileBytes(root / "Windows/registry.dat"), "the registry");
        EXPECT_EQ(FileBytes(root / "In/source.txt"), "source");
    }
}

// A link whose end is a protected file that is not there (or a protected program) is
// refused to every writer, as the file itself is: nothing is made at its end. A link to a
// plain file is written through as before, the link kept.
TEST_F(HostFilesTest, AWriteThroughALinkIsJudgedAtItsEndPresentOrAbsent)
{
    const std::filesystem::path root = m_device.Path();
    m_device.WriteFile("In/junk.bin", "junk");
    m_device.WriteFile("In/plain.txt", "plain");
    std::filesystem::create_directories(root / "Windows");
    std::filesystem::create_directories(root / "Program Files/SatNav");
    platform::ProtectFile(root / "Windows/qclient.ini", platform::TargetRefusal::SettingsFile);
    platform::ProtectFile(root / "Windows/registry.dat", platform::TargetRefusal::SettingsFile);
    platform::ProtectProgram(u"\\Program Files\\SatNav\\SatNav.exe");
    struct Link {
        const char* name;
        const char* to;
        const char* end;  // below the root
    } links[] = {
        {"In/dang.ini", "../Windows/qclient.ini", "Windows/qclient.ini"},
        {"In/reg.dat", "../Windows/registry.dat", "Windows/registry.dat"},
        {"In/chain", "dang.ini", "Windows/qclient.ini"},  // a link to the link
        {"In/sat.exe", "../Program Files/SatNav/SatNav.exe", "Program Files/SatNav/SatNav.exe"},
        {"In/absolute.ini", "", "Windows/qclient.ini"},  // by its host path
    };
    for (const Link& link : links) {
        SCOPED_TRACE(link.name);
        const std::filesystem::path to = *link.to ? std::filesystem::path(link.to) : root / link.end;
        std::filesystem::create_symlink(to, root / link.name);
        EXPECT_EQ(std::filesystem::weakly_canonical(platform::LinkEnd(root / link.name)),
                  std::filesystem::weakly_canonical(root / link.end));
        const CString device = m_device.Device(link.name);
        EXPECT_EQ(platform::OpenFile(device, u"wb"), nullptr);
        EXPECT_EQ(platform::OpenFile(device, u"ab"), nullptr);
        EXPECT_FALSE(platform::WriteWholeFile(device, "[Device]\r\nProjectLibraries=1\r\n", 29));
        EXPECT_FALSE(platform::CopyFile(u"\\In\\junk.bin", device, false));
        EXPECT_FALSE(platform::MoveFile(u"\\In\\junk.bin", device, true));
        EXPECT_FALSE(platform::CopyOutsideFile(u"\\In\\junk.bin", device, false));
        platform::OutsideFile outside;
        EXPECT_FALSE(outside.Create(device));
        EXPECT_FALSE(std::filesystem::exists(root / link.end));
        EXPECT_TRUE(std::filesystem::is_symlink(root / link.name));
    }
    EXPECT_EQ(FileBytes(root / "In/junk.bin"), "junk");
    // A protected name that is itself a link to nothing yet: its end is what the program
    // would read, and no writer makes it.
    std::filesystem::create_symlink("../In/planted.pem", root / "Windows/trust.pem");
    platform::ProtectFile(root / "Windows/trust.pem", platform::TargetRefusal::TrustFile);
    EXPECT_FALSE(platform::WriteWholeFile(u"\\In\\planted.pem", "key", 3));
    EXPECT_EQ(platform::OpenFile(u"\\In\\PLANTED.pem", u"wb"), nullptr);
    EXPECT_FALSE(platform::CopyFile(u"\\In\\junk.bin", u"\\In\\planted.pem", true));
    EXPECT_FALSE(platform::WriteWholeFile(u"\\Windows\\trust.pem", "key", 3));
    EXPECT_FALSE(std::filesystem::exists(root / "In/planted.pem"));
    // A link to a plain file of the device: the file is written, the link stays a link.
    std::filesystem::create_symlink("plain.txt", root / "In/toplain");
    EXPECT_TRUE(platform::WriteWholeFile(u"\\In\\toplain", "whole", 5));
    std::FILE* file = platform::OpenFile(u"\\In\\toplain", u"ab");
    ASSERT_NE(file, nullptr);
    std::fputs("+more", file);
    std::fclose(file);
    EXPECT_EQ(FileBytes(root / "In/plain.txt"), "whole+more");
    EXPECT_TRUE(std::filesystem::is_symlink(root / "In/toplain"));
}

// A host folder for files outside the device root on another file system than the root
// (a memory file system), removed afterwards; none where the host has no such folder.
class OtherFileSystemFolder {
public:
    explicit OtherFileSystemFolder(const std::filesystem::path& root)
    {
        struct stat status {};
        struct stat rootStatus {};
        char pattern[] = "/dev/shm/qclient-other-XXXXXX";
        if (::stat("/dev/shm", &status) == 0 && ::stat(root.c_str(), &rootStatus) == 0 &&
            status.st_dev != rootStatus.st_dev && ::mkdtemp(pattern) != nullptr)
            m_path = pattern;
    }
    ~OtherFileSystemFolder()
    {
        std::error_code ignored;
        if (!m_path.empty())
            std::filesystem::remove_all(m_path, ignored);
    }
    const std::filesystem::path& Path() const { return m_path; }

private:
    std::filesystem::path m_path;
};

// A link out of the root is written through to its end, present or absent, on the same file
// system or another, by every writer alike: those that write the stream of a whole file, and
// those that write the file beside the target by its device name, which lies beside the
// link in the root (beside the end it had no device name, and such writers failed). The
// link stays, the end keeps its mode, and no part is left on either side.
TEST_F(HostFilesTest, AWriteThroughALinkOutOfTheRootLandsAtItsEnd)
{
    const std::filesystem::path root = m_device.Path();
    std::filesystem::create_directories(root / "Out");
    TempDir sameFileSystem;
    const OtherFileSystemFolder otherFileSystem(root);
    for (const std::filesystem::path& outside : {sameFileSystem.Path(), otherFileSystem.Path()}) {
        if (outside.empty())
            continue;  // no other file system on this host
        SCOPED_TRACE(outside.string());
        const std::filesystem::path host = outside / "host.txt";
        std::ofstream(host, std::ios::binary) << "the host's own";
        ASSERT_EQ(::chmod(host.c_str(), 0640), 0);
        std::error_code ignored;
        std::filesystem::remove(root / "Out/out.txt", ignored);
        std::filesystem::remove(root / "Out/absent.txt", ignored);
        std::filesystem::create_symlink(host, root / "Out/out.txt");
        std::filesystem::create_symlink(outside / "absent.txt", root / "Out/absent.txt");

        EXPECT_TRUE(platform::WriteWholeFile(u"\\Out\\out.txt", "stream", 6));
        EXPECT_EQ(FileBytes(host), "stream");
        for (const bool durable : {false, true}) {
            platform::WholeFile file;
            ASSERT_TRUE(file.Reserve(u"\\Out\\out.txt"));
            const CString staged = file.StagedPath();
            ASSERT_FALSE(staged.IsEmpty());
            EXPECT_EQ(platform::ResolvePath(staged).parent_path(), root / "Out");
            std::FILE* stream = platform::OpenFile(staged, u"wb");
            ASSERT_NE(stream, nullptr);
            std::fputs(durable ? "by name, durable" : "by name", stream);
            std::fclose(stream);
            EXPECT_TRUE(file.Commit(durable));
            EXPECT_EQ(FileBytes(host), durable ? "by name, durable" : "by name");
        }
        EXPECT_EQ(ModeOf(host), 0640u);
        EXPECT_TRUE(platform::WriteWholeFile(u"\\Out\\absent.txt", "made", 4));
        EXPECT_EQ(FileBytes(outside / "absent.txt"), "made");
        EXPECT_TRUE(std::filesystem::is_symlink(root / "Out/out.txt"));
        EXPECT_TRUE(std::filesystem::is_symlink(root / "Out/absent.txt"));
        EXPECT_EQ(Listing(root / "Out"), (std::set<std::string>{"absent.txt", "out.txt"}));
        EXPECT_EQ(Listing(outside), (std::set<std::string>{"absent.txt", "host.txt"}));
    }
}

// A named file is read only when it is a file: a pipe without a writer, a socket, a link to
// a device that never ends and a folder are refused at once, by the one open every reader
// uses, by the stream open and by the copy, which writes nothing.
TEST_F(HostFilesTest, WhatIsReadIsAFileAndAnythingElseIsRefusedAtOnce)
{
    const std::filesystem::path root = m_device.Path();
    m_device.WriteFile("In/plain.txt", "plain");
    std::filesystem::create_directories(root / "In/folder");
    ASSERT_EQ(::mkfifo((root / "In/fifo").c_str(), 0600), 0);
    std::filesystem::create_symlink("/dev/zero", root / "In/zero");
    BoundSocket socket(root / "In/socket");
    ASSERT_TRUE(socket.Bound());
    for (const char* name : {"fifo", "zero", "socket", "folder"}) {
        SCOPED_TRACE(name);
        const std::filesystem::path host = root / "In" / name;
        platform::SetLastError(0);
        EXPECT_EQ(platform::OpenFileForReading(host), -1);
        EXPECT_EQ(platform::GetLastError(), platform::kErrorAccessDenied);
        const CString device = u"\\In\\" + CString::FromUtf8(name);
        EXPECT_EQ(platform::OpenFile(device, u"rb"), nullptr);
        EXPECT_EQ(platform::OpenFile(device, u"r"), nullptr);
        EXPECT_FALSE(platform::CopyFile(device, u"\\In\\copy.bin", false));
        EXPECT_FALSE(platform::CopyFile(device, u"\\In\\copy.bin", true));
        EXPECT_FALSE(std::filesystem::exists(root / "In/copy.bin"));
        EXPECT_TRUE(platform::IsSpecialFile(host) == (std::string(name) != "folder"));
    }
    // A file opens, and blocks again as any file does.
    const int descriptor = platform::OpenFileForReading(root / "In/plain.txt");
    ASSERT_GE(descriptor, 0);
    EXPECT_EQ(::fcntl(descriptor, F_GETFL) & O_NONBLOCK, 0);
    ::close(descriptor);
    EXPECT_FALSE(platform::IsSpecialFile(root / "In/plain.txt"));
    EXPECT_TRUE(platform::CopyFile(u"\\In\\plain.txt", u"\\In\\copy.bin", true));
    EXPECT_EQ(FileBytes(root / "In/copy.bin"), "plain");
}

// A pipe standing at a name written to is written as it stands, as before, but a pipe that
// nobody reads fails at once instead of holding the writer in its open.
TEST_F(HostFilesTest, AWriteToAPipeNobodyReadsFailsAtOnce)
{
    const std::filesystem::path root = m_device.Path();
    std::filesystem::create_directories(root / "Out");
    ASSERT_EQ(::mkfifo((root / "Out/fifo").c_str(), 0600), 0);
    EXPECT_EQ(platform::OpenFile(u"\\Out\\fifo", u"wb"), nullptr);
    EXPECT_EQ(platform::OpenFile(u"\\Out\\fifo", u"ab"), nullptr);
    EXPECT_FALSE(platform::WriteWholeFile(u"\\Out\\fifo", "x", 1));
    // With a reader, the bytes go to it.
    const int reader = ::open((root / "Out/fifo").c_str(), O_RDONLY | O_NONBLOCK);
    ASSERT_GE(reader, 0);
    EXPECT_TRUE(platform::WriteWholeFile(u"\\Out\\fifo", "x", 1));
    char got = 0;
    EXPECT_EQ(::read(reader, &got, 1), 1);
    EXPECT_EQ(got, 'x');
    ::close(reader);
    EXPECT_EQ(std::filesystem::symlink_status(root / "Out/fifo").type(), std::filesystem::file_type::fifo);
}

// A change of mode acts on the file at the end of the name's links when it lies below the
// device root and is a file or a folder; a link out of the root (at the last name, by "..",
// or a linked folder on the way), a link to a pipe and a device are left as they are; a file
// of the root is changed whichever links lead to it (absolute ones among them, which
// openat2 alone refused while the way without it took them). The same with the kernel's
// openat2 and fchmodat2 and without them, as on an older kernel (the open is looked at
// afterwards, the mode changed through the process's view of it).
TEST_F(HostFilesTest, AModeChangeStaysOnItsFileBelowTheRoot)
{
    const std::filesystem::path root = m_device.Path();
    for (const bool older : {false, true}) {
        SCOPED_TRACE(older ? "without openat2 and fchmodat2" : "with the kernel's calls");
        std::optional<platform::ScopedOlderKernel> kernel;
        if (older)
            kernel.emplace();
        const std::string folder = older ? "Older" : "Kernel";
        const CString device = u"\\" + CString::FromUtf8(folder) + u"\\";
        const std::filesystem::path here = root / folder;
        TempDir outside;
        const std::filesystem::path host = outside.WriteFile("host.ini", "the host's own");
        ASSERT_EQ(::chmod(host.c_str(), 0644), 0);
        ASSERT_EQ(::chmod(outside.Path().c_str(), 0755), 0);
        m_device.WriteFile(folder + "/inside.ini", "inside");
        ASSERT_EQ(::chmod((here / "inside.ini").c_str(), 0644), 0);
        std::filesystem::create_directories(here / "sub");
        ASSERT_EQ(::chmod((here / "sub").c_str(), 0755), 0);
        ASSERT_EQ(::mkfifo((here / "fifo").c_str(), 0644), 0);
        std::filesystem::create_symlink(host, here / "qclient.ini");
        std::filesystem::create_symlink("../../" + outside.Path().filename().string() + "/host.ini",
                                        here / "relative.ini");
        std::filesystem::create_symlink(outside.Path(), here / "outdir");
        std::filesystem::create_symlink("fifo", here / "tofifo");
        std::filesystem::create_symlink("/dev/null", here / "tonull");
        std::filesystem::create_symlink("inside.ini", here / "toinside");
        std::filesystem::create_symlink("sub", here / "tosub");

        for (const char* refused : {"qclient.ini", "relative.ini", "outdir\\host.ini", "outdir", "tofifo", "fifo",
                                    "tonull"}) {
            SCOPED_TRACE(refused);
            const CString name = device + CString::FromUtf8(refused);
            platform::SetLastError(0);
            EXPECT_FALSE(platform::RestrictToOwner(name));
            EXPECT_EQ(platform::GetLastError(), platform::kErrorAccessDenied);
            EXPECT_FALSE(platform::SetFileAttributes(name, platform::kFileAttributeReadOnly));
        }
        EXPECT_FALSE(platform::SetHostFileMode(host, 0600));
        EXPECT_FALSE(platform::SetHostFileMode("/dev/null", 0600));
        EXPECT_EQ(ModeOf(host), 0644u);
        EXPECT_EQ(ModeOf(outside.Path()), 0755u);
        EXPECT_EQ(ModeOf(here / "fifo"), 0644u);
        EXPECT_TRUE(std::filesystem::is_symlink(here / "qclient.ini"));

        // Below the root, through a link or not: the file (or folder) itself changes, the
        // link stays.
        EXPECT_TRUE(platform::RestrictToOwner(device + u"toinside"));
        EXPECT_EQ(ModeOf(here / "inside.ini"), 0600u);
        EXPECT_TRUE(platform::IsOwnerOnly(device + u"toinside"));
        EXPECT_TRUE(platform::SetFileAttributes(device + u"inside.ini", platform::kFileAttributeReadOnly));
        EXPECT_EQ(ModeOf(here / "inside.ini"), 0400u);
        EXPECT_TRUE(platform::SetFileAttributes(device + u"inside.ini", 0));
        EXPECT_EQ(ModeOf(here / "inside.ini"), 0600u);
        EXPECT_TRUE(platform::SetFileAttributes(device + u"tosub", platform::kFileAttributeReadOnly));
        EXPECT_EQ(ModeOf(here / "sub"), 0555u);
        EXPECT_TRUE(platform::SetFileAttributes(device + u"tosub", 0));
        EXPECT_EQ(ModeOf(here / "sub"), 0755u);
        EXPECT_TRUE(std::filesystem::is_symlink(here / "toinside"));
        EXPECT_TRUE(std::filesystem::is_symlink(here / "tosub"));

        // A file of the root reached by an absolute link, at the last name or as a folder on
        // the way, or by a walk that leaves the root and comes back: where a writer lands
        // through the link, the mode changes too, whichever way the kernel is asked.
        const std::string around = "../../" + root.filename().string() + "/" + folder;
        std::filesystem::create_symlink(here / "inside.ini", here / "absfile");
        std::filesystem::create_symlink(here, here / "absdir");
        std::filesystem::create_symlink(around + "/inside.ini", here / "around.ini");
        std::filesystem::create_symlink(around, here / "arounddir");
        for (const char* way : {"absfile", "absdir\\inside.ini", "around.ini", "arounddir\\inside.ini"}) {
            SCOPED_TRACE(way);
            const CString name = device + CString::FromUtf8(way);
            ASSERT_EQ(::chmod((here / "inside.ini").c_str(), 0644), 0);
            EXPECT_TRUE(platform::WriteWholeFile(name, way, std::strlen(way)));
            EXPECT_EQ(FileBytes(here / "inside.ini"), way);
            EXPECT_TRUE(platform::RestrictToOwner(name));
            EXPECT_EQ(ModeOf(here / "inside.ini"), 0600u);
            EXPECT_TRUE(platform::SetFileAttributes(name, platform::kFileAttributeReadOnly));
            EXPECT_EQ(ModeOf(here / "inside.ini"), 0400u);
            EXPECT_TRUE(platform::SetFileAttributes(name, 0));
        }
        for (const char* link : {"absfile", "absdir", "around.ini", "arounddir"})
            EXPECT_TRUE(std::filesystem::is_symlink(here / link)) << link;
    }
}

}  // namespace

namespace {

// A held name's end as a path below the root (its folder's path as walked), or "-" when it
// could not be held, with whether a link at the name was followed.
std::string HeldEnd(const std::filesystem::path& root, const std::filesystem::path& path, bool follow)
{
    platform::HeldName held;
    if (!held.Hold(path, follow))
        return "-";
    std::string end = held.Path().lexically_relative(root).string();
    if (held.ThroughLink())
        end += " via " + held.GivenPath().lexically_relative(root).string();
    if (held.Exists() && S_ISLNK(held.Status().st_mode))
        end += " (a link)";
    return end;
}

}  // namespace

// A name is walked to from the root one folder at a time, links on the way followed as the
// kernel follows them and a link at the name to the end of its chain when asked, with the
// kernel's call for a walk without links and without it.
TEST_F(HostFilesTest, ANameIsHeldInTheFolderItsWalkEndsIn)
{
    const std::filesystem::path root = m_device.Path();
    std::filesystem::create_directories(root / "Windows");
    std::filesystem::create_directories(root / "In/deep");
    m_device.WriteFile("In/plain.txt", "plain");
    m_device.WriteFile("In/deep/file.txt", "file");
    std::filesystem::create_symlink("../Windows", root / "In/win");
    std::filesystem::create_symlink(root / "Windows", root / "In/abswin");
    std::filesystem::create_symlink("../Windows/qclient.ini", root / "In/dang.ini");
    std::filesystem::create_symlink("dang.ini", root / "In/chain.ini");
    std::filesystem::create_symlink("deep/../plain.txt", root / "In/up.txt");
    std::filesystem::create_symlink("loop2", root / "In/loop1");
    std::filesystem::create_symlink("loop1", root / "In/loop2");
    std::filesystem::create_symlink("floop2", root / "In/floop1");
    std::filesystem::create_symlink("floop1", root / "In/floop2");
    std::filesystem::create_symlink("../Missing/x", root / "In/nowhere");
    struct Case {
        const char* path;
        bool follow;
        const char* end;
    } cases[] = {
        {"In/plain.txt", true, "In/plain.txt"},
        {"In/new.txt", true, "In/new.txt"},
        {"In/win/registry.dat", false, "Windows/registry.dat"},
        {"In/abswin/registry.dat", true, "Windows/registry.dat"},
        {"In/dang.ini", true, "Windows/qclient.ini via In/dang.ini"},
        {"In/dang.ini", false, "In/dang.ini (a link)"},
        {"In/chain.ini", true, "Windows/qclient.ini via In/chain.ini"},
        {"In/up.txt", true, "In/plain.txt via In/up.txt"},
        // A chain longer than the kernel follows ends at its last link (40 links on).
        {"In/loop1", true, "In/loop1 via In/loop1 (a link)"},
        {"In/floop1/x", true, "-"},
        {"In/plain.txt/x", true, "-"},
        {"Missing/x", true, "-"},
        {"In/nowhere", true, "-"},
        {"In/nowhere", false, "In/nowhere (a link)"},
    };
    for (bool older : {false, true}) {
        std::optional<platform::ScopedOlderKernel> kernel;
        if (older)
            kernel.emplace();
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.path) + (older ? " without openat2" : ""));
            EXPECT_EQ(HeldEnd(root, root / c.path, c.follow), c.end);
        }
    }
}

// What the guard judged is what a writer changes: a folder on the way swapped for a link to
// the program's own folder after the look (as another program may at any moment) moves
// nothing. The file started in the plain folder is put in place there, under the folder's
// new name, and nothing, neither the file nor a part of it, reaches the registry's folder,
// also when the writer writes the file beside the target by its device name.
TEST_F(HostFilesTest, AFolderSwappedAfterTheLookTakesTheWriteWithIt)
{
    const std::filesystem::path root = m_device.Path();
    std::filesystem::create_directories(root / "Windows");
    std::filesystem::create_directories(root / "In/sw");
    platform::ProtectFile(root / "Windows/registry.dat", platform::TargetRefusal::SettingsFile);
    std::filesystem::create_symlink("../Windows", root / "In/swlink");
    m_device.WriteFile("In/junk.bin", "junk");
    auto swap = [&root] {
        ASSERT_EQ(::renameat2(AT_FDCWD, (root / "In/sw").c_str(), AT_FDCWD, (root / "In/swlink").c_str(),
                              RENAME_EXCHANGE),
                  0);
    };
    // Started, then the folder swapped, then committed.
    for (bool staged : {false, true}) {
        SCOPED_TRACE(staged ? "over a file" : "a new file");
        if (staged)
            m_device.WriteFile("In/sw/registry.dat", "old");
        platform::WholeFile file;
        ASSERT_TRUE(file.Create(CString(u"\\In\\sw\\registry.dat")));
        std::fputs("new", file.Stream());
        swap();
        EXPECT_TRUE(file.Commit());
        swap();
        EXPECT_EQ(FileBytes(root / "In/sw/registry.dat"), "new");
        EXPECT_EQ(Listing(root / "Windows"), std::set<std::string>{});
        EXPECT_EQ(Listing(root / "In/sw"), std::set<std::string>{"registry.dat"});
        std::filesystem::remove(root / "In/sw/registry.dat");
    }
    // A writer that writes the staged file by its device name (an archive's, a cipher's)
    // writes the file its start made, in the plain folder.
    {
        platform::WholeFile file;
        ASSERT_TRUE(file.Reserve(u"\\In\\sw\\registry.dat"));
        swap();
        std::FILE* stream = platform::OpenFile(file.StagedPath(), u"wb");
        ASSERT_NE(stream, nullptr);
        std::fputs("by name", stream);
        std::fclose(stream);
        EXPECT_TRUE(file.Commit());
        swap();
        EXPECT_EQ(FileBytes(root / "In/sw/registry.dat"), "by name");
        EXPECT_EQ(Listing(root / "Windows"), std::set<std::string>{});
        std::filesystem::remove(root / "In/sw/registry.dat");
    }
    // A file abandoned after the swap is removed from where it was started.
    {
        platform::WholeFile file;
        ASSERT_TRUE(file.Create(CString(u"\\In\\sw\\registry.dat")));
        swap();
        file.Abandon();
        swap();
        EXPECT_EQ(Listing(root / "In/sw"), std::set<std::string>{});
        EXPECT_EQ(Listing(root / "Windows"), std::set<std::string>{});
    }
    // A part a command makes under a name of its own and then abandons is removed from the
    // folder it was made in, not under that name through the link.
    {
        m_device.WriteFile("Windows/Temp_1234", "another's");
        {
            platform::NamedPart part;
            ASSERT_TRUE(part.Reserve(u"\\In\\sw\\Temp_1234"));
            swap();
        }
        swap();
        EXPECT_EQ(Listing(root / "In/sw"), std::set<std::string>{});
        EXPECT_EQ(FileBytes(root / "Windows/Temp_1234"), "another's");
        std::filesystem::remove(root / "Windows/Temp_1234");
    }
    // While the link stands, every writer is refused: the name through it is the registry.
    swap();
    platform::NamedPart part;
    EXPECT_FALSE(part.Reserve(u"\\In\\sw\\registry.dat"));
    EXPECT_FALSE(platform::WriteWholeFile(u"\\In\\sw\\registry.dat", "junk", 4));
    EXPECT_EQ(platform::OpenFile(u"\\In\\sw\\registry.dat", u"ab"), nullptr);
    EXPECT_FALSE(platform::CopyFile(u"\\In\\junk.bin", u"\\In\\sw\\registry.dat", true));
    EXPECT_FALSE(platform::CopyFile(u"\\In\\junk.bin", u"\\In\\sw\\registry.dat", false));
    EXPECT_FALSE(platform::MoveFile(u"\\In\\junk.bin", u"\\In\\sw\\registry.dat", true));
    EXPECT_FALSE(platform::CreateDirectory(u"\\In\\sw\\registry.dat"));
    swap();
    EXPECT_EQ(Listing(root / "Windows"), std::set<std::string>{});
}
