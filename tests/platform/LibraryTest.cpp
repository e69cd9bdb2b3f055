// Vendor libraries loaded by their device name: ".dll" names find ".so" and "lib...so"
// files in the library path without regard to case; missing libraries and exports
// leave 126 and 127.
#include "platform/Library.h"

#include "platform/DevicePath.h"
#include "platform/LastError.h"
#include "support/BuildPaths.h"
#include "support/DeviceFolder.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

namespace {

using testing_support::TempDir;

class LibraryTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_previous = platform::GetLibraryPath();
        std::filesystem::create_directories(m_temp.Path() / "first");
        std::filesystem::create_directories(m_temp.Path() / "second");
        std::filesystem::copy_file(QCLIENT_FAKEVENDOR_PATH, m_temp.Path() / "second" / "libM3Scanner.so");
        std::filesystem::copy_file(QCLIENT_FAKEVENDOR_PATH, m_temp.Path() / "second" / "Fakevendor.so");
        platform::SetLibraryPath({m_temp.Path() / "first", m_temp.Path() / "second"});
    }
    void TearDown() override { platform::SetLibraryPath(m_previous); }

    TempDir m_temp;
    std::vector<std::filesystem::path> m_previous;
};

TEST_F(LibraryTest, LoadsByDeviceNameAndBindsExports)
{
    for (const char16_t* name : {u"Fakevendor.dll", u"FAKEVENDOR.DLL", u"fakevendor", u"M3Scanner.dll", u"m3scanner.DLL"}) {
        platform::ModuleHandle module = platform::LoadLibrary(name);
        ASSERT_NE(module, nullptr) << CString(name);
        auto open = reinterpret_cast<int (*)(int)>(platform::GetProcAddress(module, "FakeScannerOpen"));
        ASSERT_NE(open, nullptr);
        EXPECT_EQ(open(7), 1007);
        auto version = reinterpret_cast<const char* (*)()>(platform::GetProcAddress(module, "FakeScannerVersion"));
        ASSERT_NE(version, nullptr);
        EXPECT_STREQ(version(), "Fakevendor 1.0");

        platform::SetLastError(0);
        EXPECT_EQ(platform::GetProcAddress(module, "NoSuchExport"), nullptr);
        EXPECT_EQ(platform::GetLastError(), platform::kErrorProcNotFound);
        EXPECT_TRUE(platform::FreeLibrary(module));
    }
}

TEST_F(LibraryTest, MissingLibrariesAndHandlesFail)
{
    for (const char16_t* name : {u"Missing.dll", u"", u".dll"}) {
        platform::SetLastError(0);
        EXPECT_EQ(platform::LoadLibrary(name), nullptr) << CString(name);
        EXPECT_EQ(platform::GetLastError(), platform::kErrorModNotFound) << CString(name);
    }
    EXPECT_EQ(platform::GetProcAddress(nullptr, "FakeScannerOpen"), nullptr);
    EXPECT_FALSE(platform::FreeLibrary(nullptr));
}

TEST_F(LibraryTest, AFolderOfThePathAndADevicePathFindTheLibrary)
{
    DeviceFolder device;
    std::filesystem::create_directories(device.Path() / "Windows");
    std::filesystem::copy_file(QCLIENT_FAKEVENDOR_PATH, device.Path() / "Windows" / "RfidApi32.so");
    platform::SetLibraryPath({platform::ResolvePath(u"\\Windows")});
    platform::ModuleHandle module = platform::LoadLibrary(u"rfidapi32.dll");
    ASSERT_NE(module, nullptr);
    EXPECT_TRUE(platform::FreeLibrary(module));
    // A device path names the file itself, but only where the settings let a project
    // bring its own libraries: routes, packages, downloads and archives write the device's
    // folders, and a file they brought must not become code the program runs.
    platform::SetLastError(0);
    EXPECT_EQ(platform::LoadLibrary(u"\\windows\\RFIDAPI32.so"), nullptr);
    EXPECT_EQ(platform::GetLastError(), platform::kErrorAccessDenied);
    device.WriteFile("Windows/qclient.ini", "[Device]\nProjectLibraries=1\n");
    module = platform::LoadLibrary(u"\\windows\\RFIDAPI32.so");
    ASSERT_NE(module, nullptr);
    EXPECT_TRUE(platform::FreeLibrary(module));
    platform::SetLastError(0);
    EXPECT_EQ(platform::LoadLibrary(u"\\Windows\\Missing.dll"), nullptr);
    EXPECT_EQ(platform::GetLastError(), platform::kErrorModNotFound);
}

}  // namespace
