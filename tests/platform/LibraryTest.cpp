// Vendor libraries loaded by their device name: ".dll" names find ".so" and "lib...so"
// files in the library path without regard to case; missing libraries and exports
// leave 126 and 127.
#include "platform/Library.h"

#include "platform/CurlOptions.h"
#include "platform/DevicePath.h"
#include "platform/LastError.h"
#include "platform/SystemLibrary.h"
#include "support/BuildPaths.h"
#include "support/DeviceFolder.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <string>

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

int WriterProbe()
{
    return 7;
}

// A name a project gives GetProcAddress, or one made at run time, reaches no file writer
// of a library, built in or loaded, and the host libraries bound by name give none
// either; libcurl's option setter refuses the options with which libcurl writes files.
TEST_F(LibraryTest, TheLoadersResolveNoFileWriter)
{
    platform::RegisterSystemLibraryExport("WriterProbe", "rename", reinterpret_cast<void*>(&WriterProbe));
    platform::RegisterSystemLibraryExport("WriterProbe", "ProbeRead", reinterpret_cast<void*>(&WriterProbe));
    platform::ModuleHandle module = platform::LoadLibrary(u"WriterProbe.dll");
    ASSERT_NE(module, nullptr);
    const std::string made = std::string("ren") + "ame";
    platform::SetLastError(0);
    EXPECT_EQ(platform::GetProcAddress(module, made.c_str()), nullptr);
    EXPECT_EQ(platform::GetLastError(), platform::kErrorProcNotFound);
    EXPECT_EQ(platform::GetProcAddress(module, "ProbeRead"), reinterpret_cast<void*>(&WriterProbe));
    EXPECT_TRUE(platform::FreeLibrary(module));

    void* libc = platform::OpenSystemLibrary("libc.so.6");
    ASSERT_NE(libc, nullptr);
    for (const char* name : {made.c_str(), "unlink", "fopen", "open", "system", "syscall", "dlsym", "execve",
                             "posix_spawn"}) {
        EXPECT_EQ(platform::SystemLibraryFunction(libc, name), nullptr) << name;
    }
    EXPECT_NE(platform::SystemLibraryFunction(libc, "strlen"), nullptr);
    // The list's first and last names and names next to its entries: only a whole name
    // of the list, in its own case, is refused.
    struct Name {
        const char* name;
        bool refused;
    };
    for (const Name& name : {Name{"BIO_new_fd", true}, Name{"zip_source_filep_create", true}, Name{"open", true},
                             Name{"__open_2", true}, Name{"ope", false}, Name{"openx", false}, Name{"Open", false},
                             Name{"BIO_new_f", false}, Name{"zip_source_filep_create_", false}, Name{"", false},
                             Name{"snd_pcm_open", false}, Name{nullptr, false}}) {
        EXPECT_EQ(platform::IsFileWriterName(name.name), name.refused) << (name.name ? name.name : "(null)");
    }

    struct Option {
        long number;
        bool refused;
    };
    // The cookie jar, alt-svc cache, HSTS cache and SSH known hosts; then URL, cookie file
    // (read only), write function and user agent.
    for (const Option& option :
         {Option{10082, true}, Option{10287, true}, Option{10300, true}, Option{10183, true}, Option{10002, false},
          Option{10031, false}, Option{20011, false}, Option{10018, false}}) {
        EXPECT_EQ(platform::IsFileWritingCurlOption(option.number), option.refused) << option.number;
    }
    platform::CurlOptionSetter unbound;
    int handle = 0;
    EXPECT_EQ(unbound(&handle, 10002, "http://127.0.0.1/"), platform::kCurlOptionRefused);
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
