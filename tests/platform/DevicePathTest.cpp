// Device paths on the host: lookup without regard to case, "..", mixed and doubled
// separators, new names keeping their spelling, mapping back, the program path and the
// working folder rule, and the start-up options.
#include "platform/DevicePath.h"

#include "support/DeviceFolder.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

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

}  // namespace
