// INI files, XML root elements and digests as a project runs them: INI bytes checked in
// both encodings, root elements compared with xmllint --xpath, digests with openssl dgst,
// python3's hashlib.pbkdf2_hmac and zlib.crc32.
#include "SystemTestSupport.h"
#include "platform/TextRules.h"

namespace system_test {
namespace {

// Runs INI, XML and digest commands as rows on real pages and compares what comes back with known
// answers. Each test builds rows from a command code and ¤-separated fields. The commands leave
// their results in VAR slots, and the Report rows placed between them collect those slots together
// with the error state. The checks run after the whole page has finished, so a slot that is used
// twice must be reported before it is overwritten. Expected values are fixed strings, exact file
// bytes or the output of xmllint, openssl and python3.
constexpr int kIniWrite = 55, kIniValue = 56, kXmlAttribute = 273, kXmlContent = 274, kXmlNames = 275,
              kDigest = 333, kSetVariable = 33;
// Reported after a command to show how it ended: the status reads 0 on success, and the location
// tells apart failures that share one status, such as 1.1484 and 1.169 for -508.
const char16_t* kStatus = u"ERRORCODE";
const char16_t* kLocation = u"IERRORCODE";

Row R(int code, const CString& fields)
{
    return {code, Fields(fields.GetString())};
}

using IniOnPageTest = SystemCommandTest;

// Widens each character by adding a zero byte, so k becomes 6B 00 after the FF FE mark. This is
// right for ASCII only; a byte above 7F would need a real conversion.
std::string Utf16WithMark(const std::string& ascii)
{
    std::string bytes = "\xFF\xFE";
    for (char c : ascii) {
        bytes += c;
        bytes += '\0';
    }
    return bytes;
}

TEST_F(IniOnPageTest, NewFilesTakeTheRuntimesEncodingAndListsStopAtAnEmptyItem)
{
    const std::string lines = "[S]\r\nk=v1\r\nb=true\r\n";
    const std::vector<std::pair<bool, std::string>> cases = {{false, lines}, {true, Utf16WithMark(lines)}};
    // The write commands make the INI files themselves, but their folder has to be there first.
    std::filesystem::create_directories(platform::ResolvePath(u"\\Shop\\ini"));
    std::vector<std::vector<Row>> pages;
    for (const auto& [unicode, bytes] : cases) {
        const CString file = unicode ? u"\\Shop\\ini\\u.ini" : u"\\Shop\\ini\\a.ini";
        // The check row runs only in RunPages, after this loop has ended, so the lambda needs its
        // own copy of the flag; a plain bool also avoids capturing a structured binding.
        const bool flag = unicode;
        // In the list form ¦ parts the items and § the parts of an item, and the empty item made
        // by ¦¦ ends the list. So "never" is not written, and VAR(5), set beforehand, still holds
        // "kept" because its item follows the gap. Reading "s" and "K" finds S and k, so case is
        // ignored; an absent key or file gives the default.
        pages.push_back({
            Check(unicode ? u"unicode" : u"8-bit", [this, flag](CMyFormDlg&) { state.unicodeIni = flag; }),
            R(kSetVariable, u"VAR(5)¤1¤\"kept\""),
            R(kIniWrite, Quoted(file) + u"¤\"S\"¤\"k\"¤\"v1\""),
            R(kIniWrite, Quoted(file) + u"¤\"S\"§\"b\"§\"true\"¦¦\"S\"§\"never\"§\"x\""), Report({kStatus}),
            R(kIniValue, Quoted(file) + u"¤\"s\"¤\"K\"¤VAR(1)¤\"d\""),
            R(kIniValue, Quoted(file) + u"¤\"S\"§\"b\"§VAR(2)§\"d\"¦\"S\"§\"none\"§VAR(3)§\"dflt\"¦¦\"S\"§\"k\"§VAR(5)§\"\""),
            R(kIniValue, u"\"\\Shop\\ini\\missing.ini\"¤\"S\"¤\"k\"¤VAR(4)¤\"gone\""),
            Report({u"VAR(1)", u"VAR(2)", u"VAR(3)", u"VAR(4)", u"VAR(5)", kStatus}),
            // A key with a line break cannot be written; later items are not tried.
            R(kIniWrite, Quoted(file) + u"¤\"S\"§\"bad\r\"§\"1\"¦\"S\"§\"after\"§\"2\""), Report({kStatus, kLocation}),
            R(kIniWrite, Quoted(file) + u"¤\"S\"¤\"bad\r\"¤\"1\""), Report({kStatus, kLocation}),
        });
    }
    const auto results = RunPages(pages);
    for (size_t i = 0; i < cases.size(); ++i) {
        SCOPED_TRACE(cases[i].first);
        // Both encodings must give the same reports. The two failed writes share -508, but the
        // list form reports location 1.1484 and the single form 1.169.
        EXPECT_EQ(DescribeAll(results[i]), "[0] [v1][true][dflt][gone][kept][0] [-508][1.1484] [-508][1.169]");
        // The exact bytes prove the encoding and line ends, and also that neither "never" nor
        // "after" reached the file.
        EXPECT_EQ(ReadBytes(cases[i].first ? u"\\Shop\\ini\\u.ini" : u"\\Shop\\ini\\a.ini"), cases[i].second);
    }
}

using XmlRootOnPageTest = SystemCommandTest;

TEST_F(XmlRootOnPageTest, RootElementsReadAsXmllintReadsThem)
{
    if (!HasTool("xmllint"))
        GTEST_SKIP() << "xmllint is not installed";
    // The repeated id tests two rules: reading the attribute gives the first value, 7&8 once
    // unescaped, while the list of names keeps both and counts 3.
    const std::string xml = "<answer id=\"7&amp;8\" State=\"ok\" id=\"late\"><a>1</a><b x=\"2\"/></answer>";
    const std::string textRoot = "<r k=\"&lt;v&gt;\">first &amp; second</r>";
    WriteBytes(u"\\Shop\\x\\a.xml", xml);
    WriteBytes(u"\\Shop\\x\\t.xml", textRoot);
    // xmllint refuses the duplicate attribute, so it reads a copy without it.
    WriteBytes(u"\\Shop\\x\\a1.xml", "<answer id=\"7&amp;8\" State=\"ok\"><a>1</a><b x=\"2\"/></answer>");
    // What xmllint prints, without its line ends (it ends every node it prints with one).
    const auto xpath = [](const CString& file, const std::string& path) {
        std::string output = RunTool({"xmllint", "--xpath", path, Host(file)}).output;
        std::erase(output, '\n');
        return output;
    };
    // Line ends are dropped from the command's text as they are from xmllint's, so the comparison
    // covers the markup and not how it is broken into lines.
    const auto withoutLineEnds = [](const CString& text) {
        std::string bytes = text.ToUtf8();
        std::erase(bytes, '\r');
        std::erase(bytes, '\n');
        return bytes;
    };
    // Code 444 fills VAR(1) and VAR(2) from the files, so it must come before the XML rows.
    // Attributes are asked for as "ID" and "state" to show that case is ignored. VAR(3) is reused
    // on an empty text after the first report, which shows whether a failure leaves the old value.
    const auto reports = RunRows({
        R(kSetVariable, u"VAR(9)¤1¤\"\""),
        {444, Fields(u"\"\\Shop\\x\\a.xml\"¤VAR(1)¤3¤0")},
        {444, Fields(u"\"\\Shop\\x\\t.xml\"¤VAR(2)¤3¤0")},
        R(kXmlAttribute, u"VAR(1)¤\"ID\"¤VAR(3)"), R(kXmlAttribute, u"VAR(1)¤\"state\"¤VAR(4)"),
        R(kXmlNames, u"VAR(1)¤VAR(5)¤VAR(6)¤\";\""), R(kXmlContent, u"VAR(1)¤VAR(7)"),
        R(kXmlContent, u"VAR(2)¤VAR(8)"), R(kXmlAttribute, u"VAR(2)¤\"k\"¤VAR(9)"),
        Report({u"VAR(3)", u"VAR(4)", u"VAR(5)", u"VAR(6)", u"VAR(7)", u"VAR(8)", u"VAR(9)", kStatus}),
        R(kXmlAttribute, u"\"\"¤\"id\"¤VAR(3)"), Report({u"VAR(3)", kStatus, kLocation}),
        R(kXmlNames, u"\"<root/>\"¤VAR(5)¤VAR(6)¤\"\""), Report({u"VAR(5)", u"VAR(6)", kStatus}),
        R(kXmlNames, u"VAR(2)¤VAR(5)¤VAR(6)¤\"\""), R(kXmlNames, u"VAR(1)¤VAR(5)¤VAR(6)¤\"\""),
        Report({u"VAR(5)"}),
    });
    ASSERT_EQ(reports.size(), 4u);
    const std::vector<CString>& first = reports[0];
    EXPECT_EQ(first[0].ToUtf8(), xpath(u"\\Shop\\x\\a1.xml", "string(/answer/@id)"));
    EXPECT_EQ(first[1].ToUtf8(), xpath(u"\\Shop\\x\\a1.xml", "string(/answer/@State)"));
    EXPECT_EQ(first[2].ToUtf8(), "id;State;id");
    EXPECT_EQ(first[3].ToUtf8(), "3");
    EXPECT_EQ(withoutLineEnds(first[4]), xpath(u"\\Shop\\x\\a1.xml", "/answer/*"));
    EXPECT_EQ(first[5].ToUtf8(), xpath(u"\\Shop\\x\\t.xml", "string(/r)"));
    EXPECT_EQ(first[6].ToUtf8(), xpath(u"\\Shop\\x\\t.xml", "string(/r/@k)"));
    EXPECT_EQ(first[7].ToUtf8(), "0");
    // The failed read leaves 7&8 in VAR(3). A root without attributes gives an empty list and 0.
    // An empty separator means a carriage return, and the second names call replaces the text in
    // VAR(5).
    EXPECT_EQ(DescribeAll({reports[1], reports[2], reports[3]}),
              "[7&8][-1004][1.900] [][0][0] [id\rState\rid]");
}

using DigestOnPageTest = SystemCommandTest;

// Only changes case: the input is already hex digits, which the tools print in lower case and the
// command in upper case.
std::string Hex(const std::string& text)
{
    std::string upper = text;
    for (char& c : upper)
        c = ToUpperAscii(c);
    return upper;
}

// The digest openssl dgst prints for the file, upper case.
std::string OpensslDigest(const std::vector<std::string>& options, const std::string& file)
{
    // With -r the digest comes first, followed by a space and the file name, so the text up to the
    // first space is the digest.
    std::vector<std::string> argv = {"openssl", "dgst", "-r"};
    argv.insert(argv.end(), options.begin(), options.end());
    argv.push_back(file);
    const std::string output = RunTool(argv).output;
    return Hex(output.substr(0, output.find(' ')));
}

// The argument reaches the code as sys.argv[1], which spares quoting a path inside the script. The
// line end that print adds is removed so results compare exactly.
std::string Python(const std::string& code, const std::string& argument)
{
    std::string output = RunTool({"python3", "-c", code, argument}).output;
    while (!output.empty() && output.back() == '\n')
        output.pop_back();
    return output;
}

TEST_F(DigestOnPageTest, DigestsOfTextsAndFilesMatchOpensslAndPython)
{
    if (!HasTool("openssl") || !HasTool("python3"))
        GTEST_SKIP() << "openssl or python3 is not installed";
    // As 37 is odd, i * 37 modulo 256 runs through all byte values, zero and line ends included:
    // 0, 37, 74, and 3 at i = 7. A file read as text would give another digest.
    std::string binary;
    for (int i = 0; i < 3000; ++i)
        binary += static_cast<char>((i * 37) & 0xFF);
    WriteBytes(u"\\Shop\\d\\data.bin", binary);
    WriteBytes(u"\\Shop\\d\\text.txt", "Quorvel \xE9t\xE9");
    // The length 8 is needed because the text holds zero bytes; without it the string would stop
    // after Q.
    WriteBytes(u"\\Shop\\d\\text16.txt", std::string("\xFF\xFEQ\0u\0\xE9\0", 8));
    const std::string data = Host(u"\\Shop\\d\\data.bin");
    const std::string text = Host(u"\\Shop\\d\\text.txt");
    const std::string text16 = Host(u"\\Shop\\d\\text16.txt");
    // The first field picks the digest: 1 CRC-32, 2 MD5, 3 SHA-256, 4 HMAC with SHA-256, 5 PBKDF2.
    // The second is 1 for a file and 0 for a text, and the third chooses 8-bit or UTF-16 for a
    // text.
    const auto reports = RunRows({
        R(kDigest, u"1¤1¤0¤\"\\Shop\\d\\data.bin\"¤VAR(1)"),
        R(kDigest, u"2¤1¤0¤\"\\Shop\\d\\data.bin\"¤VAR(2)"),
        R(kDigest, u"3¤1¤0¤\"\\Shop\\d\\data.bin\"¤VAR(3)"),
        R(kDigest, u"4¤1¤0¤\"\\Shop\\d\\data.bin\"¤VAR(4)¤\"secret key\""),
        R(kDigest, u"5¤1¤0¤\"\\Shop\\d\\data.bin\"¤VAR(5)¤\"salt\"¤1000"),
        R(kDigest, u"2¤0¤0¤\"Quorvel \u00E9t\u00E9\"¤VAR(6)"),
        R(kDigest, u"3¤0¤1¤\"Qu\u00E9\"¤VAR(7)"),
        R(kDigest, u"1¤0¤0¤\"\"¤VAR(8)"),
        R(kDigest, u"1¤0¤0¤\"a\"¤VAR(9)"),
        Report({u"VAR(1)", u"VAR(2)", u"VAR(3)", u"VAR(4)", u"VAR(5)", u"VAR(6)", u"VAR(7)", u"VAR(8)", u"VAR(9)",
                kStatus}),
        R(kDigest, u"3¤1¤0¤\"\\Shop\\d\\none.bin\"¤VAR(1)"), Report({u"VAR(1)", kStatus, u"ERRORMSG"}),
        R(kDigest, u"6¤0¤0¤\"abc\"¤VAR(2)"), Report({u"VAR(2)", kStatus}),
        R(kDigest, u"0¤0¤0¤\"abc\"¤VAR(3)"), Report({u"VAR(3)", kStatus}),
    });
    ASSERT_EQ(reports.size(), 4u);
    const std::vector<CString>& r = reports[0];
    EXPECT_EQ(r[0].ToUtf8(), Python("import zlib,sys; print('%X' % zlib.crc32(open(sys.argv[1],'rb').read()))", data));
    EXPECT_EQ(r[1].ToUtf8(), OpensslDigest({"-md5"}, data));
    EXPECT_EQ(r[2].ToUtf8(), OpensslDigest({"-sha256"}, data));
    EXPECT_EQ(r[3].ToUtf8(), OpensslDigest({"-sha256", "-hmac", "secret key"}, data));
    // The file's bytes act as the password; 32 derived bytes make 64 hex digits.
    EXPECT_EQ(r[4].ToUtf8(),
              Hex(Python("import hashlib,sys; print(hashlib.pbkdf2_hmac('sha256', open(sys.argv[1],'rb').read(), "
                         "b'salt', 1000, 32).hex())",
                         data)));
    EXPECT_EQ(r[5].ToUtf8(), OpensslDigest({"-md5"}, text));
    // The UTF-16 digest covers the byte order mark too, since the file it is compared with starts
    // with one.
    EXPECT_EQ(r[6].ToUtf8(), OpensslDigest({"-sha256"}, text16));
    // The CRC is printed without leading zeros, so that of an empty text is a single 0.
    EXPECT_EQ(r[7].ToUtf8(), "0");
    EXPECT_EQ(r[8].ToUtf8(), "E8B7BE43");
    EXPECT_EQ(r[9].ToUtf8(), "0");
    // A missing file and the kinds 6 and 0 each empty the target variable, which held a digest
    // before.
    EXPECT_EQ(DescribeAll({reports[1], reports[2], reports[3]}),
              "[][-503][Error opening file!] [][-6] [][-6]");
}

}  // namespace
}  // namespace system_test
