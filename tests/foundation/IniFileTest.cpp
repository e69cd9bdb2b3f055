// Settings files: reading sections and keys in any case, duplicates, line ends kept
// byte for byte on rewrite, UTF-16 and 8-bit files staying what they are, missing and
// empty files, and the refusal of texts that would break the file's lines.
#include "foundation/IniFile.h"

#include "platform/DevicePath.h"
#include "platform/SettingsBounds.h"
#include "support/DeviceFolder.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <string>

namespace {

using namespace std::string_literals;

class IniFileTest : public ::testing::Test {
protected:
    void SetUp() override { m_ini.SetFileName(u"\\Data\\QClient.ini"); }
    void Write(const std::string& bytes) { m_temp.WriteFile("Data/QClient.ini", bytes); }
    std::string Read() const { return m_temp.ReadFile("Data/QClient.ini"); }
    // The files of the INI file's folder and of the root: the rewrite leaves nothing behind.
    size_t CountFiles() const
    {
        size_t count = 0;
        for (const auto& entry : std::filesystem::recursive_directory_iterator(m_temp.Path()))
            count += entry.is_regular_file() ? 1 : 0;
        return count;
    }

    DeviceFolder m_temp;
    IniFile m_ini;
};

std::string Utf16(const std::u16string& text)
{
    std::string bytes = "\xFF\xFE";
    for (char16_t unit : text) {
        bytes += static_cast<char>(unit & 0xFF);
        bytes += static_cast<char>(unit >> 8);
    }
    return bytes;
}

TEST_F(IniFileTest, ReadsKeysOfSectionsInAnyCase)
{
    Write("top=1\r\n"
          "[Main]\r\n"
          "Name =  Value  \r\n"
          "  Indented=x\r\n"
          "Dup=first\r\n"
          "Zero=a\0b\r\n"
          "[main]\r\n"
          "Dup=second\r\n"
          "Only2=yes\r\n"
          "[Other] \r\n"
          "; c=comment\r\n"
          "[Odd]x]\r\n"
          "k=odd\r\n"
          "[Last]\n"
          "End=last"s);
    struct Case {
        const char16_t* section;
        const char16_t* key;
        const char16_t* value;
    } cases[] = {
        {u"Main", u"name", u"Value  "},      // blanks around "=" dropped, trailing ones kept
        {u"MAIN", u"Indented", u"default"},  // an indented key never matches
        {u"main", u"dup", u"first"},         // the first of duplicates
        {u"Main", u"Only2", u"yes"},         // every section of the name is searched
        {u"Main", u"zero", u"ab"},           // zero bytes add nothing
        {u"", u"top", u"default"},           // lines before the first section belong to none
        {u"main", u"; c", u"comment"},       // "[Other] " is no section line; no comments
        {u"Odd", u"k", u"odd"},              // the name ends at the first "]"
        {u"Last", u"END", u"last"},          // last line without a line end
        {u"Missing", u"End", u"default"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(m_ini.GetString(c.section, c.key, u"default"), CString(c.value)) << CString(c.section) << "/" << CString(c.key);
}

TEST_F(IniFileTest, MissingAndEmptyFiles)
{
    EXPECT_EQ(m_ini.GetString(u"S", u"k", u"d"), CString(u"d"));
    std::filesystem::create_directory(m_temp.Path() / "Data");
    EXPECT_EQ(m_ini.WriteString(u"S", u"k", u"v"), 1);
    EXPECT_EQ(Read(), "[S]\r\nk=v\r\n");
    EXPECT_EQ(m_ini.GetString(u"s", u"K", u"d"), CString(u"v"));

    Write("");
    EXPECT_EQ(m_ini.WriteString(u"S", u"k", u" v "), 1);
    EXPECT_EQ(Read(), "\r\n[S]\r\nk= v \r\n");
    EXPECT_EQ(CountFiles(), 1u);

    IniFile nowhere;
    nowhere.SetFileName(u"\\Missing\\Folder\\x.ini");
    EXPECT_EQ(nowhere.WriteString(u"S", u"k", u"v"), 0);
    EXPECT_EQ(CountFiles(), 1u);
}

TEST_F(IniFileTest, RewritesKeepEveryOtherLineAndItsLineEnd)
{
    struct Case {
        std::string before;
        const char16_t* section;
        const char16_t* key;
        const char16_t* value;
        std::string after;
    } cases[] = {
        // Replaced lines end in CR LF; others keep CR, LF or CR LF.
        {"[A]\rx=1\ny=2\n\n[B]\rz=3", u"a", u"Y", u"9", "[A]\rx=1\nY=9\r\n\n[B]\rz=3"},
        // A missing key goes before the next section line.
        {"[A]\r\nx=1\r\n\r\n[B]\r\n", u"A", u"n", u"new", "[A]\r\nx=1\r\n\r\nn=new\r\n[B]\r\n"},
        // The last section: appended on a line of its own, also after an open last line.
        {"[A]\r\n[B]\rz=3", u"B", u"n", u"v", "[A]\r\n[B]\rz=3\r\nn=v\r\n"},
        {"[A]\nz=3\n", u"A", u"n", u"v", "[A]\nz=3\nn=v\r\n"},
        // A new section follows an empty line when the file ended with a line end.
        {"[A]\r\nx=1\r\n", u"New", u"k", u"v", "[A]\r\nx=1\r\n\r\n[New]\r\nk=v\r\n"},
        {"[A]\r\nx=1", u"New", u"k", u"v", "[A]\r\nx=1\r\n[New]\r\nk=v\r\n"},
        // Duplicates in the section all take the value; a later section of the same
        // name stays untouched, and a key only there is added to the first.
        {"[A]\r\nd=1\r\nd = 2\r\n[a]\r\nd=3\r\n", u"A", u"d", u"x", "[A]\r\nd=x\r\nd=x\r\n[a]\r\nd=3\r\n"},
        {"[A]\r\nd=1\r\n[a]\r\nonly=3\r\n", u"A", u"only", u"x", "[A]\r\nd=1\r\nonly=x\r\n[a]\r\nonly=3\r\n"},
        // A section line followed by a blank is one for rewriting; "[" without "]" is copied.
        {"[A] \r\n[x=1\r\nx=2\r\n", u"A", u"x", u"9", "[A] \r\n[x=1\r\nx=9\r\n"},
        // Values are stored as given, neither trimmed nor escaped.
        {"[A]\r\n", u"A", u"k", u" a=b ; c ", "[A]\r\nk= a=b ; c \r\n"},
    };
    for (const Case& c : cases) {
        Write(c.before);
        EXPECT_EQ(m_ini.WriteString(c.section, c.key, c.value), 1) << c.before;
        EXPECT_EQ(Read(), c.after) << c.before;
        EXPECT_EQ(CountFiles(), 1u);
    }
}

TEST_F(IniFileTest, Utf16FilesStayUtf16AndEightBitFilesStayEightBit)
{
    Write(Utf16(u"[ROzedor]\r\nTerminal=\u03a9 01\r\nEncoding=Unicode\r\n"));
    EXPECT_EQ(m_ini.GetString(u"rozedor", u"terminal", u""), CString(u"\u03a9 01"));
    EXPECT_EQ(m_ini.WriteString(u"ROzedor", u"StartProject", u"Caf\u00e9 \u20ac\u4e2d"), 1);
    EXPECT_EQ(Read(), Utf16(u"[ROzedor]\r\nTerminal=\u03a9 01\r\nEncoding=Unicode\r\nStartProject=Caf\u00e9 \u20ac\u4e2d\r\n"));

    IniFile eightBit;
    eightBit.SetFileName(u"\\data\\qclient.INI");
    Write("[ROzedor]\r\nTerminal=\x80 \xE9\r\n");
    EXPECT_EQ(eightBit.GetString(u"ROzedor", u"Terminal", u""), CString(u"\u20ac \u00e9"));
    EXPECT_EQ(eightBit.WriteString(u"ROzedor", u"Terminal", u"\u00e9\u20ac\u4e2d"), 1);
    EXPECT_EQ(Read(), "[ROzedor]\r\nTerminal=\xE9\x80?\r\n");

    // A UTF-8 mark is three characters in front of the first section line.
    Write("\xEF\xBB\xBF[A]\r\nk=v\r\n[B]\r\nk=w\r\n");
    EXPECT_EQ(eightBit.GetString(u"A", u"k", u"lost"), CString(u"lost"));
    EXPECT_EQ(eightBit.GetString(u"B", u"k", u"lost"), CString(u"w"));
}

TEST_F(IniFileTest, TextsWithLineBreaksAreRefusedAndTheFileStaysAsItWas)
{
    const std::string before = "[A]\r\nk=v\r\n";
    Write(before);
    struct Case {
        const char16_t* section;
        const char16_t* key;
        const char16_t* value;
    } cases[] = {
        {u"A", u"k", u"v\r\n[Evil]\r\nx=1"},
        {u"A", u"k", u"line\n"},
        {u"A", u"k\rj", u"v"},
        {u"A\n", u"k", u"v"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(m_ini.WriteString(c.section, c.key, c.value), 0);
        EXPECT_EQ(Read(), before);
    }
    EXPECT_EQ(m_ini.GetString(u"Evil", u"x", u"none"), CString(u"none"));
    EXPECT_EQ(CountFiles(), 1u);
}

// A file that holds secrets is written readable by its owner only, and a file that is
// already so stays so through the rewrite (a temporary file beside it replaces it).
TEST_F(IniFileTest, OwnerOnlyFilesStaySoThroughEveryRewrite)
{
    namespace fs = std::filesystem;
    const fs::path file = m_temp.Path() / "Data" / "QClient.ini";
    const fs::perms ownerOnly = fs::perms::owner_read | fs::perms::owner_write;
    struct Case {
        const char* name;
        bool flag;              // SetOwnerOnly
        const char* existing;   // null: no file yet
        fs::perms before;
        bool expectOwnerOnly;
    } const cases[] = {
        {"new file, flag", true, nullptr, fs::perms::none, true},
        {"shared file, flag", true, "[A]\r\nk=1\r\n", fs::perms(0644), true},
        {"private file, no flag", false, "[A]\r\nk=1\r\n", ownerOnly, true},
        {"shared file, no flag", false, "[A]\r\nk=1\r\n", fs::perms(0644), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove(file);
        if (c.existing != nullptr) {
            Write(c.existing);
            fs::permissions(file, c.before);
        } else {
            fs::create_directories(file.parent_path());
        }
        IniFile ini;
        ini.SetFileName(u"\\Data\\QClient.ini");
        ini.SetOwnerOnly(c.flag);
        ASSERT_EQ(ini.WriteString(u"A", u"Password", u"secret"), 1);
        EXPECT_EQ((fs::status(file).permissions() & (fs::perms::group_all | fs::perms::others_all)) == fs::perms::none,
                  c.expectOwnerOnly);
        EXPECT_EQ(ini.GetString(u"A", u"Password", u""), CString(u"secret"));
    }
}

TEST_F(IniFileTest, ReadLineSplitsAtEveryKindOfLineEnd)
{
    Write("a\r\nb\rc\nd\r\re\r");
    ASSERT_EQ(m_ini.OpenRead(u"\\Data\\QClient.ini"), 1);
    struct Line {
        const char16_t* text;
        const char16_t* end;
    } lines[] = {{u"a", u"\r\n"}, {u"b", u"\r"}, {u"c", u"\n"}, {u"d", u"\r"}, {u"", u"\r"}, {u"e", u"\r"}};
    for (const Line& line : lines) {
        EXPECT_EQ(m_ini.ReadLine(), CString(line.text));
    }
    EXPECT_EQ(m_ini.ReadLine(), CString());
}

// A file of the given bytes, then `zeros` zero bytes (sparse where the host can: no disk
// is used), below the folder.
std::filesystem::path WithZeros(const DeviceFolder& folder, const std::string& relative, const std::string& bytes,
                                uint64_t zeros)
{
    const std::filesystem::path file = folder.WriteFile(relative, bytes);
    std::filesystem::resize_file(file, bytes.size() + zeros);
    return file;
}

// Every read takes at most its bounds of bytes and lines, zero bytes counted, and gives the
// default past them; a key found within them is given. Before, a run of zero bytes was
// neither stored nor counted: 56 on a sparse INI of 2 GB held its page for 57 s, and one
// of 1 TiB never ended.
TEST_F(IniFileTest, ReadsStopAtTheirBoundsWhateverTheFileHolds)
{
    const uint64_t lines = kIniFileMostLines;
    struct Case {
        const char* name;
        std::string head;    // the file's bytes before its zero bytes
        uint64_t zeros;
        bool programSettings;
        const char16_t* value;  // what GetString gives for [S] K
        bool pastBound;
    };
    const std::string lastLineKey = "[S]\n" + std::string(lines - 2, '\n') + "K=found\n";
    const Case cases[] = {
        {"2 GB of zero bytes after the key's section", "[S]\nX=", uint64_t{2} << 30, false, u"none", true},
        {"1 TiB of zero bytes", "", uint64_t{1} << 40, false, u"none", true},
        {"the key before a TiB of zero bytes", "[S]\nK=found\n", uint64_t{1} << 40, false, u"found", false},
        {"the key on the last line the bound takes", lastLineKey, 0, false, u"found", false},
        {"the key a line past the bound", "\n" + lastLineKey, 0, false, u"none", true},
        {"a settings file a byte past its bound", "[S]\nK=", platform::kSettingsFileMostBytes - 6 + 1, true,
         u"none", true},
        // Its last bytes the key's line without an end, after a line of zero bytes.
        {"a settings file at its bound",
         "[S]\n" + std::string(platform::kSettingsFileMostBytes - 12, '\0') + "\nK=found", 0, true, u"found", false},
        {"a settings file a line past its bound",
         std::string(platform::kSettingsFileMostLines, '\n') + "[S]\nK=found\n", 0, true, u"none", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        WithZeros(m_temp, "Data/QClient.ini", c.head, c.zeros);
        IniFile ini;
        ini.SetFileName(u"\\Data\\QClient.ini");
        if (c.programSettings)
            ini.SetProgramSettings();
        EXPECT_EQ(ini.GetString(u"S", u"K", u"none"), CString(c.value));
        EXPECT_EQ(ini.PastBound(), c.pastBound);
    }
}

// A line's zero units count against the longest line as every other unit.
TEST_F(IniFileTest, ZeroUnitsCountAgainstTheLongestLine)
{
    Write("[S]\nK=" + std::string(20, '\0') + "\n");
    m_ini.SetLongestLine(10);
    EXPECT_EQ(m_ini.GetString(u"S", u"K", u"none"), CString(u"none"));
    EXPECT_TRUE(m_ini.LineTooLong());
    m_ini.SetLongestLine(30);
    EXPECT_EQ(m_ini.GetString(u"S", u"K", u"none"), CString(u""));
    EXPECT_FALSE(m_ini.LineTooLong());
}

// A rewrite neither copies a source past its bounds nor writes a file its reader would not
// take whole: it fails and the file stays as it was.
TEST_F(IniFileTest, RewritesStayWithinTheBounds)
{
    struct Case {
        const char* name;
        std::string head;
        uint64_t zeros;
    };
    const Case cases[] = {
        {"a source of 1 TiB of zero bytes", "[S]\nK=old\n", uint64_t{1} << 40},
        // Exactly the most lines: the new section and its key would pass them.
        {"a source at the line bound", std::string(kIniFileMostLines, '\n'), 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::filesystem::path file = WithZeros(m_temp, "Data/QClient.ini", c.head, c.zeros);
        const uintmax_t size = std::filesystem::file_size(file);
        IniFile ini;
        ini.SetFileName(u"\\Data\\QClient.ini");
        EXPECT_EQ(ini.WriteString(u"New", u"K", u"v"), 0);
        EXPECT_EQ(std::filesystem::file_size(file), size);
        EXPECT_EQ(CountFiles(), 1u) << "a part was left";
    }
    Write("[S]\nK=old\n");
    EXPECT_EQ(m_ini.WriteString(u"S", u"K", u"new"), 1) << "a file within the bounds is written";
    EXPECT_EQ(Read(), "[S]\nK=new\r\n");
}

}  // namespace
