// Device paths on the host: lookup without regard to case, "..", mixed and doubled
// separators, new names keeping their spelling, mapping back, the program path and the
// working folder rule, and the start-up options.
#include "platform/DevicePath.h"
#include "platform/DeviceRoot.h"

#include "support/DeviceFolder.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <initializer_list>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace {

using testing_support::TempDir;

class DevicePathTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_temp.WriteFile("ToPDA/TRD_A_B.txt", "x");
        m_temp.WriteFile("Windows/Programs/Shop.lnk", "x");
        m_temp.WriteFile("Shop/Shop.QPR", "x");
        // Two spellings of one name: the exact one must win.
        m_temp.WriteFile("Twin/data.txt", "lower");
        m_temp.WriteFile("Twin/DATA.txt", "upper");
    }

    DeviceFolder m_temp;
};

TEST_F(DevicePathTest, ResolvesDevicePathsUnderTheRoot)
{
    const auto root = m_temp.Path();
    struct Case {
        const char16_t* device;
        std::filesystem::path host;
    } cases[] = {
        {u"\\ToPDA\\TRD_A_B.txt", root / "ToPDA/TRD_A_B.txt"},
        {u"\\topda\\trd_a_b.TXT", root / "ToPDA/TRD_A_B.txt"},           // case ignored
        {u"/ToPDA/TRD_A_B.txt", root / "ToPDA/TRD_A_B.txt"},             // "/" separates too
        {u"\\\\ToPDA//\\TRD_A_B.txt", root / "ToPDA/TRD_A_B.txt"},        // doubled separators
        {u"ToPDA\\TRD_A_B.txt", root / "ToPDA/TRD_A_B.txt"},             // relative to the root
        {u"\\WINDOWS\\programs\\shop.LNK", root / "Windows/Programs/Shop.lnk"},
        {u"\\Shop\\..\\Shop\\.\\Shop.QPR", root / "Shop/Shop.QPR"},
        {u"\\..\\..\\ToPDA", root / "ToPDA"},                              // never above the root
        {u"\\ToPDA\\..\\..\\..\\etc\\passwd", root / "etc/passwd"},
        {u"\\Twin\\DATA.txt", root / "Twin/DATA.txt"},                    // exact spelling wins
        {u"\\Twin\\data.txt", root / "Twin/data.txt"},
        {u"\\Twin\\Data.TXT", root / "Twin/DATA.txt"},                    // else the first by name
        {u"\\topda\\New File.txt", root / "ToPDA/New File.txt"},          // new names keep spelling
        {u"\\NewFolder\\Sub\\a.b", root / "NewFolder/Sub/a.b"},
        {u"", root},
        {u"\\", root},
    };
    for (const Case& c : cases)
        EXPECT_EQ(platform::ResolvePath(c.device), c.host) << CString(c.device);
}

TEST_F(DevicePathTest, MapsHostPathsBack)
{
    const auto root = m_temp.Path();
    EXPECT_EQ(platform::ToDevicePath(root / "ToPDA/TRD_A_B.txt"), CString(u"\\ToPDA\\TRD_A_B.txt"));
    EXPECT_EQ(platform::ToDevicePath(root), CString(u"\\"));
    EXPECT_EQ(platform::ToDevicePath(root / "a/../b"), CString(u"\\b"));
    EXPECT_EQ(platform::ToDevicePath(root.parent_path()), CString());
    EXPECT_EQ(platform::ToDevicePath("/etc/passwd"), CString());
    EXPECT_EQ(platform::ToDevicePath(platform::ResolvePath(u"\\topda\\trd_a_b.txt")), CString(u"\\ToPDA\\TRD_A_B.txt"));
}

TEST_F(DevicePathTest, NormalizesDevicePaths)
{
    EXPECT_EQ(platform::NormalizeDevicePath(u"a//b/./c/..\\d\\"), CString(u"\\a\\b\\d"));
    EXPECT_EQ(platform::NormalizeDevicePath(u"\\..\\"), CString(u"\\"));
}

TEST_F(DevicePathTest, WorkingFolderIsTheProgramFolderOnlyWithItsDatabase)
{
    platform::SetModuleFileName(u"\\Program Files\\Quorvel\\qclient.exe");
    EXPECT_EQ(platform::GetModuleFileName(), CString(u"\\Program Files\\Quorvel\\qclient.exe"));
    EXPECT_EQ(platform::GetWorkingFolder(), CString());
    m_temp.WriteFile("program files/QUORVEL/quorvel.qdb", "");
    EXPECT_EQ(platform::GetWorkingFolder(), CString(u"\\Program Files\\Quorvel"));
    platform::SetModuleFileName(u"\\qclient.exe");
    EXPECT_EQ(platform::GetWorkingFolder(), CString());
}

TEST(StartupOptions, AreTakenOutOfTheCommandLine)
{
    TempDir temp;
    const auto previousRoot = platform::GetDeviceRoot();
    const std::string root = (temp.Path() / "dev").string();
    const std::string libraries = "--library-path=/opt/a:/opt/b";
    std::string arguments[] = {"qclient", "--device-root", root, "Shop", "--program-path", "\\App\\q.exe", libraries, "2"};
    char* argv[8];
    for (int i = 0; i < 8; ++i)
        argv[i] = arguments[i].data();
    const std::vector<std::string> rest = platform::ApplyStartupOptions(8, argv);
    EXPECT_EQ(rest, (std::vector<std::string>{"qclient", "Shop", "2"}));
    EXPECT_EQ(platform::GetDeviceRoot(), temp.Path() / "dev");
    EXPECT_FALSE(std::filesystem::exists(temp.Path() / "dev")) << "made only by PrepareDeviceRoot, which says so";
    std::string problem;
    bool created = false;
    EXPECT_TRUE(platform::PrepareDeviceRoot(problem, created)) << problem;
    EXPECT_TRUE(created);
    EXPECT_TRUE(std::filesystem::is_directory(temp.Path() / "dev"));
    EXPECT_EQ(platform::GetModuleFileName(), CString(u"\\App\\q.exe"));
    EXPECT_EQ(platform::GetLibraryPath(), (std::vector<std::filesystem::path>{"/opt/a", "/opt/b"}));
    platform::SetDeviceRoot(previousRoot);
    platform::SetModuleFileName(u"\\Program Files\\Quorvel\\qclient.exe");
}

// The environment's variables for one test, put back as they were afterwards.
class ScopedVariables {
public:
    explicit ScopedVariables(std::initializer_list<const char*> names)
    {
        for (const char* name : names) {
            const char* value = std::getenv(name);
            m_saved.emplace_back(name, value ? std::optional<std::string>(value) : std::nullopt);
        }
    }
    ~ScopedVariables()
    {
        for (const auto& [name, value] : m_saved) {
            if (value)
                ::setenv(name.c_str(), value->c_str(), 1);
            else
                ::unsetenv(name.c_str());
        }
    }

private:
    std::vector<std::pair<std::string, std::optional<std::string>>> m_saved;
};

// Without HOME (a service, a cron job, env -i) the default root lies in the user's own home
// from the password database. Before, it lay in the system's shared temporary folder,
// where another user could plant a device.
TEST(DefaultDeviceRoot, WithoutHomeIsInTheUsersOwnHome)
{
    const ScopedVariables saved{"HOME", "XDG_DATA_HOME", "QCLIENT_DEVICE_ROOT"};
    ::unsetenv("QCLIENT_DEVICE_ROOT");
    ::unsetenv("XDG_DATA_HOME");
    const passwd* user = ::getpwuid(::geteuid());
    ASSERT_NE(user, nullptr);
    const std::filesystem::path expected =
        std::filesystem::path(user->pw_dir) / ".local" / "share" / "qclient" / "device";
    for (const char* home : {static_cast<const char*>(nullptr), ""}) {
        SCOPED_TRACE(home ? "HOME empty" : "HOME unset");
        if (home)
            ::setenv("HOME", home, 1);
        else
            ::unsetenv("HOME");
        EXPECT_EQ(platform::DefaultDeviceRoot(), expected);
    }
    ::setenv("HOME", "/somewhere/else", 1);
    EXPECT_EQ(platform::DefaultDeviceRoot(), std::filesystem::path("/somewhere/else/.local/share/qclient/device"));
}

// A root another user controls is refused, as ssh refuses a key file others may write:
// one its group or every user may write in, one that belongs to another user (made so
// when the tests run as root). One this user alone may write in is taken, and a root
// that is made is made so. Before, only access() was asked, so a planted 0777 root ran.
TEST(PrepareDeviceRoot, RefusesARootAnotherUserControls)
{
    TempDir temp;
    const std::filesystem::path previous = platform::GetDeviceRoot();
    struct Case {
        const char* name;
        mode_t mode;
        bool otherOwner;
        const char* said;  // in the reason; null: taken
    };
    const Case cases[] = {
        {"0777", 0777, false, "may be written by every user (mode 0777)"},
        {"0775", 0775, false, "may be written by its group (mode 0775)"},
        {"0757", 0757, false, "may be written by every user (mode 0757)"},
        {"1777", 01777, false, "may be written by every user (mode 1777)"},
        {"0755", 0755, false, nullptr},
        {"0700", 0700, false, nullptr},
        {"another user's 0755", 0755, true, "belongs to another user (uid 65534)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.otherOwner && ::geteuid() != 0)
            continue;  // only root gives a folder away; the program test covers a root-owned root
        const std::filesystem::path root = temp.Path() / c.name;
        std::filesystem::create_directory(root);
        ASSERT_EQ(::chmod(root.c_str(), c.mode), 0);
        if (c.otherOwner) {
            ASSERT_EQ(::chown(root.c_str(), 65534, 65534), 0);
        }
        platform::SetDeviceRoot(root);
        std::string problem;
        bool created = true;
        EXPECT_EQ(platform::PrepareDeviceRoot(problem, created), c.said == nullptr) << problem;
        EXPECT_FALSE(created);
        if (c.said) {
            EXPECT_NE(problem.find("the device root " + root.string() + " " + c.said), std::string::npos) << problem;
        }
    }
    // Made where it is missing: this user's alone, whatever the umask.
    const mode_t mask = ::umask(0);
    const std::filesystem::path made = temp.Path() / "above" / "made";
    std::string option = "--device-root=" + made.string();
    std::string program = "qclient";
    char* argv[] = {program.data(), option.data()};
    platform::ApplyStartupOptions(2, argv);  // named, not made
    std::string problem;
    bool created = false;
    EXPECT_TRUE(platform::PrepareDeviceRoot(problem, created)) << problem;
    ::umask(mask);
    EXPECT_TRUE(created);
    struct stat status {};
    ASSERT_EQ(::stat(made.c_str(), &status), 0);
    EXPECT_EQ(status.st_mode & 07777, 0700u);
    created = true;
    EXPECT_TRUE(platform::PrepareDeviceRoot(problem, created)) << "a root it made is taken at the next start: " << problem;
    EXPECT_FALSE(created);
    platform::SetDeviceRoot(previous);
}

}  // namespace
