// The registry commands as a project runs them: round trips of every value type, the
// path forms (root only, value under the root, default value), the refusals with their
// locations, short double words and a failed read that leaves its references alone.
#include "SystemCommandTestSupport.h"

#include "platform/Registry.h"

namespace system_test {
namespace {

// Writes values with rows of code 239, reads them back with rows of code 238, and compares what
// the page reports with expected texts. RunRows returns one report per Read row, while Error rows
// fill the shared errors list, both in row order, so the tests pair results with rows by position.
// Stored and direct platform calls go around the commands, to check the bytes a write left or to
// plant bytes for a read. The registry is reloaded around every test.
class RegistryOnPageTest : public SystemCommandsTest {
protected:
    // The base fixture comes up first and goes down last, so both reloads happen while it is in
    // place.
    void SetUp() override
    {
        SystemCommandsTest::SetUp();
        platform::ReloadRegistry();
    }
    void TearDown() override
    {
        platform::ReloadRegistry();
        SystemCommandsTest::TearDown();
    }
    // Only the path is turned into a literal here. Value and separator must arrive in field form:
    // a text carries its own quotes, a number such as -5 stands bare. The default separator is a
    // quoted empty text.
    static Row Set(const CString& path, int type, const CString& value, const CString& separator = u"\"\"")
    {
        return {239, Literal(path) + u'\x02' + IntToString(type) + u'\x02' + value + u'\x02' + separator};
    }
    // LVAR(1) receives the type and LVAR(2) the value. Every read uses the same two references, so
    // a Read row must come before the next Get overwrites them.
    static Row Get(const CString& path, const CString& separator = u"\"\"")
    {
        return {238, Literal(path) + Fields(u"¤LVAR(1)¤LVAR(2)¤") + separator};
    }
    static Row Read()
    {
        return Report({u"LVAR(1)", u"LVAR(2)"});
    }
    // The raw type and bytes of a stored value.
    static std::pair<uint32_t, std::vector<uint8_t>> Stored(const CString& key, const CString& name)
    {
        platform::HKEY handle{};
        std::pair<uint32_t, std::vector<uint8_t>> value;
        // A key that does not open gives type 0 and no bytes, so the caller's comparison fails
        // instead of using an invalid handle.
        if (platform::RegOpenKeyEx(platform::HKEY_LOCAL_MACHINE, key, platform::KEY_READ, &handle) != 0)
            return value;
        uint32_t size = 0;
        // The first query passes no buffer and only learns the size in bytes; the second fills the
        // buffer resized to it.
        platform::RegQueryValueEx(handle, name, &value.first, nullptr, &size);
        value.second.resize(size);
        platform::RegQueryValueEx(handle, name, &value.first, value.second.data(), &size);
        platform::RegCloseKey(handle);
        return value;
    }
};

TEST_F(RegistryOnPageTest, EveryTypeRoundTripsThroughAKeyPathThatIsCreated)
{
    const CString key = u"HKEY_LOCAL_MACHINE\\Software\\Sample\\Deep\\";
    // The type written and the type read back are separate fields because they can differ: 3 comes
    // back as 2, and 9 as 8.
    struct Case {
        const char16_t* name;
        int type;
        CString value;      // the value field as written
        CString separator;  // the separator field as written
        const char16_t* typeRead;
        CString valueRead;
        uint32_t registryType;
        std::vector<uint8_t> bytes;
    };
    // Numbers are stored low byte first, so -5 becomes FB FF FF FF. Texts take two bytes per
    // character plus a closing zero, which makes "héllo" 12 bytes, while None has no closing zero
    // and Bin takes one byte per character. Multi is split at its separator: each part ends with a
    // zero and one more ends the list, 14 bytes for a;b;c.
    const Case cases[] = {
        {u"Bin", 1, u"\"AB\"", u"\"\"", u"1", u"AB", platform::REG_BINARY, {0x41, 0x42}},
        {u"Dword", 2, u"-5", u"\"\"", u"2", u"-5", platform::REG_DWORD, {0xFB, 0xFF, 0xFF, 0xFF}},
        {u"Dword3", 3, u"7", u"\"\"", u"2", u"7", platform::REG_DWORD, {7, 0, 0, 0}},
        {u"Big", 4, u"1", u"\"\"", u"4", u"1", platform::REG_DWORD_BIG_ENDIAN, {1, 0, 0, 0}},
        {u"Text", 5, u"\"héllo\"", u"\"\"", u"5", u"héllo", platform::REG_SZ,
         {'h', 0, 0xE9, 0, 'l', 0, 'l', 0, 'o', 0, 0, 0}},
        {u"Expand", 6, u"\"%TEMP%\"", u"\"\"", u"6", u"%TEMP%", platform::REG_EXPAND_SZ,
         {'%', 0, 'T', 0, 'E', 0, 'M', 0, 'P', 0, '%', 0, 0, 0}},
        {u"Multi", 7, u"\"a;b;c\"", u"\";\"", u"7", u"a;b;c", platform::REG_MULTI_SZ,
         {'a', 0, 0, 0, 'b', 0, 0, 0, 'c', 0, 0, 0, 0, 0}},
        {u"None", 9, u"\"xy\"", u"\"\"", u"8", u"xy", platform::REG_NONE, {'x', 0, 'y', 0}},
    };
    std::vector<Row> rows;
    for (const Case& item : cases) {
        // Each case adds five rows, two of them Error and one Read. Case 3 therefore owns
        // errors[6] for its write, errors[7] for its read, and reports[3].
        rows.push_back(Set(key + item.name, item.type, Fields(item.value.GetString()), Fields(item.separator.GetString())));
        rows.push_back(Error());
        rows.push_back(Get(key + item.name, Fields(item.separator.GetString())));
        rows.push_back(Error());
        rows.push_back(Read());
    }
    const Reports reports = RunRows(rows);
    ASSERT_EQ(reports.size(), std::size(cases));
    for (size_t index = 0; index < std::size(cases); ++index) {
        const Case& item = cases[index];
        SCOPED_TRACE(CString(item.name).ToUtf8());
        EXPECT_EQ(errors[index * 2], Success());
        EXPECT_EQ(errors[index * 2 + 1], Success());
        EXPECT_EQ(reports[index][0], item.typeRead);
        EXPECT_EQ(reports[index][1], item.valueRead);
        const auto stored = Stored(u"Software\\Sample\\Deep", item.name);
        EXPECT_EQ(stored.first, item.registryType);
        EXPECT_EQ(stored.second, item.bytes);
    }
}

TEST_F(RegistryOnPageTest, BinaryZeroBytesMultiStringJoinsAndShortDoubleWordsRead)
{
    platform::HKEY key{};
    ASSERT_EQ(platform::RegCreateKeyEx(platform::HKEY_CURRENT_USER, u"Raw", platform::KEY_WRITE, &key, nullptr), 0);
    const uint8_t binary[] = {0x41, 0x00, 0xFF};
    platform::RegSetValueEx(key, u"Bin", platform::REG_BINARY, binary, 3);
    // Low byte first, 34 12 with the missing upper bytes as 0 is 0x1234, or 4660.
    const uint8_t shortWord[] = {0x34, 0x12};
    platform::RegSetValueEx(key, u"Short", platform::REG_DWORD, shortWord, 2);
    platform::RegSetValueEx(key, u"Empty", platform::REG_DWORD, nullptr, 0);
    // Sizes are passed in bytes: five two-byte units make 10, and the four of the list below make
    // 8.
    const char16_t multi[] = {u'x', 0, u'y', 0, 0};
    platform::RegSetValueEx(key, u"Multi", platform::REG_MULTI_SZ, reinterpret_cast<const uint8_t*>(multi), 10);
    const char16_t leadingEmpty[] = {0, u'y', 0, 0};
    platform::RegSetValueEx(key, u"Lead", platform::REG_MULTI_SZ, reinterpret_cast<const uint8_t*>(leadingEmpty), 8);
    platform::RegSetValueEx(key, u"NoList", platform::REG_MULTI_SZ, nullptr, 0);
    platform::RegCloseKey(key);
    const Reports reports = RunRows({Get(u"HKEY_CURRENT_USER\\Raw\\Bin"), Read(), Get(u"HKEY_CURRENT_USER\\Raw\\Short"),
                                     Read(), Get(u"HKEY_CURRENT_USER\\Raw\\Empty"), Read(),
                                     Get(u"HKEY_CURRENT_USER\\Raw\\Multi"), Read(),
                                     Get(u"hkey_current_user\\Raw\\Multi", u"\"<13><10>\""), Read(),
                                     Get(u"HKEY_CURRENT_USER\\Raw\\Lead", u"\",\""), Read(),
                                     Get(u"HKEY_CURRENT_USER\\Raw\\NoList"), Read()});
    ASSERT_EQ(reports.size(), 7u);
    // The explicit length of 3 keeps the zero in the middle; built from the bare literal, the text
    // would end after A.
    EXPECT_EQ(reports[0], (std::vector<CString>{u"1", CString(std::u16string(u"A\0\xFF", 3))}));
    // Missing bytes of a short double word read as 0.
    EXPECT_EQ(reports[1], (std::vector<CString>{u"2", u"4660"}));
    EXPECT_EQ(reports[2], (std::vector<CString>{u"2", u"0"}));
    // With an empty separator the parts are joined by a lone carriage return; the next read names
    // its own separator and gets both characters.
    EXPECT_EQ(reports[3], (std::vector<CString>{u"7", u"x\ry"}));
    EXPECT_EQ(reports[4], (std::vector<CString>{u"7", u"x\r\ny"}));
    // The empty first part adds neither text nor separator, so the result is y and not ",y".
    EXPECT_EQ(reports[5], (std::vector<CString>{u"7", u"y"}));
    EXPECT_EQ(reports[6], (std::vector<CString>{u"7", u""}));
}

TEST_F(RegistryOnPageTest, PathFormsAddressTheRootAndTheDefaultValue)
{
    // Without a backslash the path means the root's default value, and a trailing backslash means
    // the default value of the key before it.
    const Reports reports = RunRows({Set(u"HKEY_USERS", 5, u"\"root default\""), Error(), Get(u"HKEY_USERS"), Read(),
                                     Set(u"HKEY_USERS\\Port", 2, u"9"), Get(u"HKEY_USERS\\Port"), Read(),
                                     Set(u"HKEY_USERS\\Key\\", 5, u"\"key default\""), Get(u"HKEY_USERS\\Key\\"),
                                     Read()});
    // Only the first write is followed by an Error row, hence a single entry.
    EXPECT_EQ(errors, (std::vector<ErrorCopy>{Success()}));
    ASSERT_EQ(reports.size(), 3u);
    EXPECT_EQ(reports[0][1], u"root default");
    EXPECT_EQ(reports[1][1], u"9");
    EXPECT_EQ(reports[2][1], u"key default");
    platform::HKEY key{};
    // An empty subkey opens the root itself, which proves that Port was stored as a value there
    // and not as a key.
    ASSERT_EQ(platform::RegOpenKeyEx(platform::HKEY_USERS, u"", platform::KEY_READ, &key), 0);
    uint32_t type = 0, size = 0;
    EXPECT_EQ(platform::RegQueryValueEx(key, u"Port", &type, nullptr, &size), 0);
    platform::RegCloseKey(key);
}

TEST_F(RegistryOnPageTest, RefusalsReportTheirLocationsAndLeaveTheReferences)
{
    // Compared character for character, so spelling, order and line breaks must match what the
    // command reports.
    const CString invalid =
        u"Invalid Key! Key must start with one of the follwoing values:\r\nHKEY_CLASSES_ROOT\r\nHKEY_CURRENT_CONFIG\r\n"
        u"HKEY_CURRENT_USER\r\nHKEY_LOCAL_MACHINE\r\nHKEY_PERFORMANCE_DATA\r\nHKEY_PERFORMANCE_NLSTEXT\r\n"
        u"HKEY_PERFORMANCE_TEXT\r\nHKEY_USERS";
    // Both references are preset, and the single Read comes after all the refusals, so a change by
    // any of them would show. The write to Present creates the key, so the read of Other gets past
    // opening it and fails at the value.
    const Reports reports = RunRows({{33, Fields(u"LVAR(1)¤1¤\"kept\"")}, {33, Fields(u"LVAR(2)¤1¤\"kept\"")},
                                     Get(u"HKEY_CURRENT_CONFIG\\Software\\Value"), Error(), Get(u"\\Software\\Value"),
                                     Error(), Get(u"HKEY_LOCAL_MACHINE\\Missing\\Key\\Value"), Error(),
                                     Set(u"HKEY_LOCAL_MACHINE\\Present\\Value", 2, u"1"),
                                     Get(u"HKEY_LOCAL_MACHINE\\Present\\Other"), Error(),
                                     Set(u"HKEY_CURRENT_CONFIG\\Software\\Value", 2, u"1"), Error(), Read()});
    ASSERT_EQ(errors.size(), 5u);
    EXPECT_EQ(errors[0], Expect(-6, invalid, u"1.832"));
    EXPECT_EQ(errors[1], Expect(-6, invalid, u"1.832"));
    EXPECT_EQ(errors[2][0], u"-1801");
    EXPECT_EQ(errors[2][2], u"1.833");
    // Only the start of the message and the code 2 in brackets are checked, not the wording
    // between them.
    EXPECT_TRUE(errors[2][1].Find(u"Error opening Key!\r\n") == 0) << errors[2][1].ToUtf8();
    EXPECT_TRUE(errors[2][1].Find(u"(2)") > 0) << errors[2][1].ToUtf8();
    // A missing value has its own code and location, -1802 at 1.834, against -1801 at 1.833 for a
    // key that does not open.
    EXPECT_EQ(errors[3], Expect(-1802, u"Error querying value!\r\nThe key was not found!", u"1.834"));
    EXPECT_EQ(errors[4], Expect(-6, invalid, u"1.838"));
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_EQ(reports[0], (std::vector<CString>{u"kept", u"kept"}));
}

}  // namespace
}  // namespace system_test
