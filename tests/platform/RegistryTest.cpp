// The registry file: values of every type round-trip through a reload from the file,
// keys compare without regard to case, and the calls give the device's result codes.
#include "platform/Registry.h"
#include "platform/SettingsBounds.h"

#include "platform/DevicePath.h"
#include "platform/LastError.h"
#include "support/DeviceFolder.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace {

using namespace platform;
using testing_support::TempDir;

class RegistryTest : public ::testing::Test {
protected:
    void SetUp() override { ReloadRegistry(); }
    void TearDown() override { ReloadRegistry(); }

    DeviceFolder m_temp;
};

std::vector<uint8_t> Query(HKEY key, const CString& name, uint32_t* type = nullptr)
{
    uint32_t size = 0;
    EXPECT_EQ(RegQueryValueEx(key, name, type, nullptr, &size), 0);
    std::vector<uint8_t> data(size);
    EXPECT_EQ(RegQueryValueEx(key, name, type, data.data(), &size), 0);
    return data;
}

TEST_F(RegistryTest, ValuesSurviveAReloadFromTheFile)
{
    HKEY key{};
    uint32_t disposition = 0;
    ASSERT_EQ(RegCreateKeyEx(HKEY_LOCAL_MACHINE, u"Software\\Sample Co\\Scanner", KEY_WRITE, &key, &disposition), 0);
    EXPECT_EQ(disposition, REG_CREATED_NEW_KEY);
    const uint8_t binary[] = {0x00, 0xFF, 0x25, 0x0A};
    const uint8_t multi[] = {'a', 0, 0, 0, 'b', 0, 0, 0, 0, 0};
    EXPECT_EQ(RegSetString(key, u"DLLSCANNERCONTROL", u"scan dll%\u00e9.dll"), 0);
    EXPECT_EQ(RegSetString(key, u"Path", u"%WINDIR%\\x", REG_EXPAND_SZ), 0);
    EXPECT_EQ(RegSetValueEx(key, u"List", REG_MULTI_SZ, multi, sizeof multi), 0);
    EXPECT_EQ(RegSetDword(key, u"Port", 1000), 0);
    EXPECT_EQ(RegSetValueEx(key, u"Raw", REG_BINARY, binary, sizeof binary), 0);
    EXPECT_EQ(RegSetValueEx(key, u"", REG_DWORD_BIG_ENDIAN, binary, 4), 0);
    EXPECT_EQ(RegSetValueEx(key, u"Empty value\r\nname", REG_SZ, nullptr, 0), 0);
    EXPECT_EQ(RegCloseKey(key), 0);
    EXPECT_TRUE(std::filesystem::exists(m_temp.Path() / "Windows" / "registry.dat"));

    ReloadRegistry();
    ASSERT_EQ(RegOpenKeyEx(HKEY_LOCAL_MACHINE, u"SOFTWARE\\sample co\\SCANNER", KEY_READ, &key), 0);
    uint32_t type = 0;
    const std::vector<uint8_t> text = Query(key, u"dllscannercontrol", &type);
    EXPECT_EQ(type, REG_SZ);
    EXPECT_EQ(CString(reinterpret_cast<const char16_t*>(text.data())), CString(u"scan dll%\u00e9.dll"));
    Query(key, u"Path", &type);
    EXPECT_EQ(type, REG_EXPAND_SZ);
    EXPECT_EQ(Query(key, u"List", &type), std::vector<uint8_t>(multi, multi + sizeof multi));
    EXPECT_EQ(type, REG_MULTI_SZ);
    EXPECT_EQ(Query(key, u"Port", &type), (std::vector<uint8_t>{0xE8, 0x03, 0, 0}));
    EXPECT_EQ(type, REG_DWORD);
    EXPECT_EQ(Query(key, u"Raw", &type), std::vector<uint8_t>(binary, binary + sizeof binary));
    EXPECT_EQ(Query(key, u"", &type), std::vector<uint8_t>(binary, binary + 4));
    EXPECT_EQ(type, REG_DWORD_BIG_ENDIAN);
    EXPECT_TRUE(Query(key, u"Empty value\r\nname", &type).empty());

    CString name;
    std::vector<CString> names;
    for (uint32_t i = 0; RegEnumValue(key, i, name, nullptr, nullptr) == 0; ++i)
        names.push_back(name);
    EXPECT_EQ(names, (std::vector<CString>{u"DLLSCANNERCONTROL", u"Path", u"List", u"Port", u"Raw", u"",
                                           u"Empty value\r\nname"}));
    EXPECT_EQ(RegCloseKey(key), 0);
}

// The registry holds the device's stored passwords: its file is readable by its owner
// only, also when a file that others could read was there before.
TEST_F(RegistryTest, TheFileIsReadableByItsOwnerOnly)
{
    namespace fs = std::filesystem;
    const fs::path file = m_temp.Path() / "Windows" / "registry.dat";
    HKEY key{};
    uint32_t disposition = 0;
    for (int round = 0; round < 2; ++round) {
        ASSERT_EQ(RegCreateKeyEx(HKEY_LOCAL_MACHINE, u"Software\\Sample Co", KEY_WRITE, &key, &disposition), 0);
        EXPECT_EQ(RegSetString(key, u"Password", u"secret"), 0);
        EXPECT_EQ(RegCloseKey(key), 0);
        EXPECT_EQ(fs::status(file).permissions() & fs::perms::all, fs::perms::owner_read | fs::perms::owner_write)
            << "round " << round;
        fs::permissions(file, fs::perms(0644));
    }
}

TEST_F(RegistryTest, CallsGiveTheDeviceResultCodes)
{
    HKEY key{};
    EXPECT_EQ(RegOpenKeyEx(HKEY_CURRENT_USER, u"Missing", KEY_READ, &key), static_cast<long>(kErrorFileNotFound));
    ASSERT_EQ(RegCreateKeyEx(HKEY_CURRENT_USER, u"A\\B", KEY_WRITE, &key, nullptr), 0);
    HKEY same{};
    uint32_t disposition = 0;
    ASSERT_EQ(RegCreateKeyEx(HKEY_CURRENT_USER, u"a\\b", KEY_WRITE, &same, &disposition), 0);
    EXPECT_EQ(disposition, REG_OPENED_EXISTING_KEY);
    EXPECT_EQ(RegCloseKey(same), 0);
    EXPECT_EQ(RegCloseKey(same), static_cast<long>(kErrorInvalidHandle));

    EXPECT_EQ(RegQueryValueEx(key, u"None", nullptr, nullptr, nullptr), static_cast<long>(kErrorFileNotFound));
    EXPECT_EQ(RegSetString(key, u"Name", u"value"), 0);
    uint8_t small[4];
    uint32_t size = sizeof small;
    EXPECT_EQ(RegQueryValueEx(key, u"Name", nullptr, small, &size), static_cast<long>(kErrorMoreData));
    EXPECT_EQ(size, 12u);
    EXPECT_EQ(RegDeleteValue(key, u"NAME"), 0);
    EXPECT_EQ(RegDeleteValue(key, u"Name"), static_cast<long>(kErrorFileNotFound));

    CString name;
    EXPECT_EQ(RegEnumKeyEx(HKEY_CURRENT_USER, 0, name), 0);
    EXPECT_EQ(name, CString(u"A"));
    EXPECT_EQ(RegEnumKeyEx(HKEY_CURRENT_USER, 1, name), static_cast<long>(kErrorNoMoreItems));
    EXPECT_EQ(RegEnumValue(key, 0, name, nullptr, nullptr), static_cast<long>(kErrorNoMoreItems));

    EXPECT_EQ(RegDeleteKey(HKEY_CURRENT_USER, u"A"), static_cast<long>(kErrorAccessDenied));  // has a subkey
    EXPECT_EQ(RegDeleteKey(HKEY_CURRENT_USER, u"a\\B"), 0);
    EXPECT_EQ(RegDeleteKey(HKEY_CURRENT_USER, u"a\\B"), static_cast<long>(kErrorFileNotFound));
    // The handle of a deleted key is still a handle, but its key is gone.
    EXPECT_EQ(RegSetString(key, u"x", u"y"), static_cast<long>(kErrorKeyDeleted));
    EXPECT_EQ(RegCloseKey(key), 0);
    EXPECT_EQ(RegDeleteKey(HKEY_CURRENT_USER, u"A"), 0);
    EXPECT_EQ(RegEnumKeyEx(HKEY_CURRENT_USER, 0, name), static_cast<long>(kErrorNoMoreItems));

    // Roots are separate trees.
    ASSERT_EQ(RegCreateKeyEx(HKEY_CLASSES_ROOT, u".txt", KEY_WRITE, &key, nullptr), 0);
    EXPECT_EQ(RegSetString(key, u"Content Type", u"text/plain"), 0);
    EXPECT_EQ(RegCloseKey(key), 0);
    EXPECT_EQ(RegOpenKeyEx(HKEY_USERS, u".txt", KEY_READ, &key), static_cast<long>(kErrorFileNotFound));
    EXPECT_EQ(RegOpenKeyEx(static_cast<HKEY>(12345), u"", KEY_READ, &key), static_cast<long>(kErrorInvalidHandle));
}

TEST_F(RegistryTest, AnotherDeviceRootHasItsOwnRegistry)
{
    HKEY key{};
    ASSERT_EQ(RegCreateKeyEx(HKEY_LOCAL_MACHINE, u"Here", KEY_WRITE, &key, nullptr), 0);
    RegCloseKey(key);
    TempDir other;
    {
        ScopedDeviceRoot root(other.Path());
        EXPECT_EQ(RegOpenKeyEx(HKEY_LOCAL_MACHINE, u"Here", KEY_READ, &key), static_cast<long>(kErrorFileNotFound));
    }
    ASSERT_EQ(RegOpenKeyEx(HKEY_LOCAL_MACHINE, u"here", KEY_READ, &key), 0);
    RegCloseKey(key);
    // No temporary file stays beside the registry.
    int files = 0;
    for (const auto& entry : std::filesystem::directory_iterator(m_temp.Path() / "Windows")) {
        (void)entry;
        ++files;
    }
    EXPECT_EQ(files, 1);
}

// The registry's file is read no further than its bounds, zero bytes counted: a file past
// them (a sparse one of 1 TiB, one a line too long) serves no call (14) and is told to
// the start, and a file at them is read. Before, a registry of 1 TiB was read line by line
// without end and held the start.
TEST_F(RegistryTest, AFilePastItsBoundsIsNotRead)
{
    const std::string header = "QClient registry 1\nkey HKEY_CURRENT_USER :Kept\nvalue 4 :Port :01000000\n";
    struct Case {
        const char* name;
        std::string bytes;
        uint64_t size;  // the file's size, zero bytes after `bytes`
        bool past;
    };
    const uint64_t lines = kRegistryMostLines;
    const Case cases[] = {
        {"1 TiB of zero bytes after the keys", header, uint64_t{1} << 40, true},
        {"a byte past the bound", header, kRegistryMostBytes + 1, true},
        {"at the bound", header, kRegistryMostBytes, false},
        {"a line past the bound", header + std::string(lines - 3 + 1, '\n'), 0, true},
        {"at the line bound", header + std::string(lines - 3, '\n'), 0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::filesystem::path file = m_temp.WriteFile("Windows/registry.dat", c.bytes);
        if (c.size > 0)
            std::filesystem::resize_file(file, c.size);
        ReloadRegistry();
        std::filesystem::path told;
        EXPECT_EQ(RegistryPastBound(told), c.past);
        HKEY key{};
        EXPECT_EQ(RegOpenKeyEx(HKEY_CURRENT_USER, u"Kept", KEY_READ, &key),
                  c.past ? static_cast<long>(kErrorOutOfMemory) : 0);
        if (!c.past) {
            EXPECT_EQ(Query(key, u"Port"), (std::vector<uint8_t>{1, 0, 0, 0}));
            RegCloseKey(key);
        } else {
            EXPECT_EQ(told, file);
            EXPECT_EQ(RegSetDword(HKEY_CURRENT_USER, u"New", 1), static_cast<long>(kErrorOutOfMemory));
            EXPECT_EQ(std::filesystem::file_size(file), c.size > 0 ? c.size : c.bytes.size())
                << "the registry was rewritten";
        }
    }
}

// A change that would take the file past its bounds fails as a full registry does, and
// the registry stays as it was, in the file and in memory.
TEST_F(RegistryTest, AChangePastTheBoundsFailsAndChangesNothing)
{
    HKEY key{};
    ASSERT_EQ(RegCreateKeyEx(HKEY_CURRENT_USER, u"Big", KEY_WRITE, &key, nullptr), 0);
    ASSERT_EQ(RegSetDword(key, u"Small", 7), 0);
    const std::string before = m_temp.ReadFile("Windows/registry.dat");
    // Two hexadecimal digits a byte: half the bound in bytes passes it.
    const std::vector<uint8_t> data(kRegistryMostBytes / 2, 0xAB);
    EXPECT_EQ(RegSetValueEx(key, u"Huge", REG_BINARY, data.data(), static_cast<uint32_t>(data.size())),
              static_cast<long>(kErrorOutOfMemory));
    EXPECT_EQ(m_temp.ReadFile("Windows/registry.dat"), before);
    EXPECT_EQ(RegQueryValueEx(key, u"Huge", nullptr, nullptr, nullptr), static_cast<long>(kErrorFileNotFound));
    EXPECT_EQ(Query(key, u"Small"), (std::vector<uint8_t>{7, 0, 0, 0}));
    RegCloseKey(key);
}

// Many keys and values side by side load in time that follows their number, not its
// square: the file's bound in lines, of keys of one parent, reads at once.
TEST_F(RegistryTest, AFileOfManyKeysOfOneParentLoads)
{
    std::string text = "QClient registry 1\n";
    const uint64_t keys = kRegistryMostLines / 2 - 1;
    for (uint64_t index = 0; index < keys; ++index)
        text += "key HKEY_USERS :Many\\K" + std::to_string(index) + "\nvalue 4 :V :0" + std::to_string(index % 10) +
                "000000\n";
    m_temp.WriteFile("Windows/registry.dat", text);
    ReloadRegistry();
    HKEY key{};
    ASSERT_EQ(RegOpenKeyEx(HKEY_USERS, u"many\\k" + CString(std::to_string(keys - 1)), KEY_READ, &key), 0);
    EXPECT_EQ(Query(key, u"v"), (std::vector<uint8_t>{static_cast<uint8_t>((keys - 1) % 10), 0, 0, 0}));
    RegCloseKey(key);
}

}  // namespace
