// The numbered-file and whole-file commands as a project runs them: inputs made by iconv in
// every encoding are read back line by line and whole, what the commands write is
// checked byte for byte with od and converted back with iconv, and the delimiter search
// runs over one table of overlapping cases.
#include "SystemTestSupport.h"

#include "commands/system/NumberedFiles.h"
#include "runtime/AppState.h"

#include <algorithm>
#include <cstring>

namespace system_test {
namespace {

// Writes rows as readable text, runs them as pages of a project and compares everything the
// reports gave as one bracketed string from DescribeAll. Input files are put in place byte by byte
// before the run, and output files are read back as bytes or through command-line tools
// afterwards. The rows of a run share the numbered file slots, so a slot has to be opened before
// it is read or written, and closed before the test relies on its bytes being in the file. A
// failed step sets ERRORCODE to a negative number and IERRORCODE to the place that failed.
constexpr int kOpen = 99, kRead = 100, kWrite = 102, kClose = 104, kExists = 115, kReadWhole = 444,
              kWriteWhole = 445, kSetVariable = 33;

// Lets the tests write a command's fields in one literal with ¤ between them; Fields turns that
// into the row's parameter.
Row R(int code, const CString& fields)
{
    return {code, Fields(fields.GetString())};
}

// Holds 0 after success. Not every command resets it, so a report can show the status of an
// earlier row.
const char16_t* kStatus = u"ERRORCODE";
// Tells apart failures that share a status: -510 comes with 1.391 from opening, 1.395 from reading
// and 1.399 from writing.
const char16_t* kLocation = u"IERRORCODE";

// The text in an encoding as iconv writes it (8-bit is Windows-1252).
std::string Iconv(const std::string& utf8, const std::string& encoding)
{
    // A failed conversion marks the test as failed but does not stop it; the output is returned as
    // it is.
    const testing_support::ToolResult result = RunTool({"iconv", "-f", "UTF-8", "-t", encoding}, utf8);
    EXPECT_EQ(result.exitCode, 0);
    return result.output;
}

// -An leaves out the offsets and -v prints repeated lines in full, so the output is nothing but
// the bytes, each as a space and two hex digits.
std::string Od(const std::string& hostPath)
{
    return RunTool({"od", "-An", "-tx1", "-v", hostPath}).output;
}

using FileCommandsOnPageTest = SystemCommandTest;

// The encoding number is the one the commands take: 1 for UTF-16LE, 2 for 8-bit and 3 for UTF-8.
struct EncodedInput {
    const char* name;
    int encoding;
    std::string bytes;
};

std::vector<EncodedInput> IconvInputs(const std::string& utf8)
{
    // The marks are put in front by hand because iconv writes none for an encoding named with its
    // byte order. Number 3 stands twice, since UTF-8 is read the same with and without a mark.
    return {{"UTF-16LE with mark", 1, "\xFF\xFE" + Iconv(utf8, "UTF-16LE")},
            {"UTF-8 with mark", 3, "\xEF\xBB\xBF" + Iconv(utf8, "UTF-8")},
            {"UTF-8 without mark", 3, Iconv(utf8, "UTF-8")},
            {"8-bit", 2, Iconv(utf8, "CP1252")}};
}

// All four inputs hold the same text, so one expected string serves for every encoding.
TEST_F(FileCommandsOnPageTest, IconvInputsReadLineByLineAndWholeInEveryEncoding)
{
    // The inputs depend on the tool, so without it the test is skipped, not failed.
    if (!HasTool("iconv"))
        GTEST_SKIP() << "iconv is not installed";
    const std::vector<EncodedInput> inputs = IconvInputs("ab\r\n\xC3\xA7\xC3\xA9 \"<x>\"\r\nlast");
    std::vector<std::vector<Row>> pages;
    for (size_t i = 0; i < inputs.size(); ++i) {
        const CString file = u"\\Shop\\in\\f" + IntToString(static_cast<int>(i)) + u".txt";
        WriteBytes(file, inputs[i].bytes);
        const CString encoding = IntToString(inputs[i].encoding);
        // The last field of a read is the encode flag. It is set for the second line only, where
        // the quote comes out as <34> and the < as <60>, while the > stays. The fourth line read
        // meets the end of the file, gives -512 and empties VAR(3). The whole-file reads then run
        // once with the flag and once without.
        pages.push_back({R(kOpen, u"FILE(3)¤" + Quoted(file) + u"¤1¤" + encoding),
                         R(kRead, u"FILE(3)¤VAR(1)¤¤\"<13><10>\"¤0"),
                         R(kRead, u"FILE(3)¤VAR(2)¤¤\"<13><10>\"¤1"),
                         R(kRead, u"FILE(3)¤VAR(3)¤¤\"<13><10>\"¤0"),
                         Report({u"VAR(1)", u"VAR(2)", u"VAR(3)", kStatus}),
                         R(kRead, u"FILE(3)¤VAR(3)¤¤\"<13><10>\"¤0"),
                         Report({u"VAR(3)", kStatus, kLocation}),
                         R(kClose, u"FILE(3)"),
                         R(kReadWhole, Quoted(file) + u"¤VAR(4)¤" + encoding + u"¤1"),
                         R(kReadWhole, Quoted(file) + u"¤VAR(5)¤" + encoding + u"¤0"),
                         Report({u"VAR(4)", u"VAR(5)", kStatus})});
    }
    const auto results = RunPages(pages);
    for (size_t i = 0; i < inputs.size(); ++i) {
        SCOPED_TRACE(inputs[i].name);
        EXPECT_EQ(DescribeAll(results[i]),
                  "[ab][\xC3\xA7\xC3\xA9 <34><60>x><34>][last][0] [][-512][1.397] "
                  "[ab<13><10>\xC3\xA7\xC3\xA9 <34><60>x><34><13><10>last]"
                  "[ab\r\n\xC3\xA7\xC3\xA9 \"<x>\"\r\nlast][0]");
    }
}

TEST_F(FileCommandsOnPageTest, WrittenFilesHoldTheEncodingsBytesAndConvertBackWithIconv)
{
    if (!HasTool("iconv") || !HasTool("od"))
        GTEST_SKIP() << "iconv or od is not installed";
    struct Case {
        int encoding;
        const char* iconvName;
        const char* firstBytes;  // od of the first bytes
    };
    // x is 78 in all three. The ç is c3 a7 in UTF-8 and e7 in CP1252; for UTF-16 the pattern stops
    // after the mark and the x.
    const std::vector<Case> cases = {{1, "UTF-16LE", " ff fe 78 00"}, {3, "UTF-8", " 78 c3 a7"}, {2, "CP1252", " 78 e7"}};
    std::vector<std::vector<Row>> pages;
    for (const Case& c : cases) {
        const CString encoding = IntToString(c.encoding);
        const CString numbered = u"\\Shop\\out\\n" + encoding + u".txt";
        const CString whole = u"\\Shop\\out\\w" + encoding + u".txt";
        // The last field of a write is the decode flag: without it "<65>" is written as typed,
        // with it as A. The delimiter is decoded either way. Mode 2 starts the file and mode 3
        // appends to it, so "end" has to follow the two lines.
        pages.push_back({R(kOpen, u"FILE(1)¤" + Quoted(numbered) + u"¤2¤" + encoding),
                         R(kWrite, u"FILE(1)¤\"x\u00E7<65>\"¤\"<13><10>\"¤0"),
                         R(kWrite, u"FILE(1)¤\"<65>\"¤\"<13><10>\"¤1"),
                         R(kClose, u"FILE(1)"),
                         R(kOpen, u"FILE(1)¤" + Quoted(numbered) + u"¤3¤" + encoding),
                         R(kWrite, u"FILE(1)¤\"end\"¤\"\"¤0"),
                         R(kClose, u"FILE(1)"),
                         R(kWriteWhole, Quoted(whole) + u"¤\"x\u00E7<13><10><34>q<34>\"¤" + encoding + u"¤1"),
                         Report({kStatus})});
    }
    const auto results = RunPages(pages);
    for (size_t i = 0; i < cases.size(); ++i) {
        const Case& c = cases[i];
        SCOPED_TRACE(c.iconvName);
        EXPECT_EQ(DescribeAll(results[i]), "[0]");
        const CString encoding = IntToString(c.encoding);
        const std::string numbered = Host(u"\\Shop\\out\\n" + encoding + u".txt");
        const std::string whole = Host(u"\\Shop\\out\\w" + encoding + u".txt");
        // Compares only as many characters of the dump as the pattern has; the rest is covered by
        // converting the file back.
        EXPECT_EQ(Od(numbered).substr(0, std::string(c.firstBytes).size()), c.firstBytes);
        EXPECT_EQ(Od(whole).substr(0, std::string(c.firstBytes).size()), c.firstBytes);
        // Converted back, the files hold what was written; one mark at most, never for UTF-8.
        const std::string from = c.encoding == 1 ? "UTF-16" : c.iconvName;
        // Under the name "UTF-16" iconv uses up the mark at the start. A second mark written by
        // the append would stay in the output as a character and break the comparison.
        EXPECT_EQ(RunTool({"iconv", "-f", from, "-t", "UTF-8", numbered}).output, "x\xC3\xA7<65>\r\nA\r\nend");
        EXPECT_EQ(RunTool({"iconv", "-f", from, "-t", "UTF-8", whole}).output, "x\xC3\xA7\r\n\"q\"");
    }
}

// When a partial match breaks, the characters already matched may hold the start of the real
// delimiter. In "xaab" the second a breaks the match begun by the first and has to begin a new
// one, which gives "xa".
TEST_F(FileCommandsOnPageTest, DelimiterSearchFindsOverlappingDelimitersAsAStringSearchDoes)
{
    struct Case {
        const char* name;
        std::string bytes;    // 8-bit file content
        const char16_t* delimiter;
        int encode;
        const char* reads;    // each read's VAR(1) and ERRORCODE until the end
    };
    // The last read of a case shows a second rule. If the read before it ended at a delimiter, the
    // variable keeps its value at the end of the file, as in [cd][-512]; if that read took an
    // unfinished rest, the variable is emptied, as in [ab][0] [][-512].
    const std::vector<Case> cases = {
        {"line ends", "ab\r\ncd\r\n", u"<13><10>", 0, "[ab][0] [cd][0] [cd][-512]"},
        {"no final line end", "ab", u"<13><10>", 0, "[ab][0] [][-512]"},
        // A broken partial match is kept as read, also with the encode flag: a, CR, b.
        {"a lone CR stays in the line", "a\rb\r\nc", u"<13><10>", 1, "[a\rb][0] [c][0] [][-512]"},
        {"a lone CR at the end stays as read", "a\t\r", u"<13><10>", 1, "[a<9>\r][0] [][-512]"},
        {"CR CR LF with the encode flag", "\t\r\r\n<", u"<13><10>", 1, "[<9>\r][0] [<60>][0] [][-512]"},
        {"CR CR LF finds CR LF", "a\r\r\nb", u"<13><10>", 0, "[a\r][0] [b][0] [][-512]"},
        {"aab finds ab", "xaab-aab", u"ab", 0, "[xa][0] [-a][0] [-a][-512]"},
        {"aaab finds aab", "aaabz", u"aab", 0, "[a][0] [z][0] [][-512]"},
        {"abab inside ababc", "1ababc2", u"abc", 0, "[1ab][0] [2][0] [][-512]"},
        {"broken match as read", "<\r<\r\n", u"<13><10>", 1, "[<60>\r<60>][0] [<60>\r<60>][-512]"},
        {"overlap with the encode flag", "\r\r\r\r\n\t", u"<13><13><10>", 1, "[\r\r][0] [<9>][0] [][-512]"},
        {"delimiter never met", "abc", u"x", 0, "[abc][0] [][-512]"},
        {"empty delimiter reads nothing", "abc", u"", 0, "[][0] [][0]"},
    };
    std::vector<std::vector<Row>> pages;
    for (size_t i = 0; i < cases.size(); ++i) {
        const CString file = u"\\Shop\\delim\\d" + IntToString(static_cast<int>(i)) + u".txt";
        WriteBytes(file, cases[i].bytes);
        // VAR(1) starts out empty, because a read that meets the end can leave the old value in
        // place.
        std::vector<Row> rows = {R(kSetVariable, u"VAR(1)¤1¤\"\""), R(kOpen, u"FILE(5)¤" + Quoted(file) + u"¤1¤2")};
        // Each read shows as two brackets, so the number of [ divided by 2 is the number of reads:
        // 6 brackets give 3 reads for the first case. An expected text must therefore not contain
        // a [ of its own.
        const int reads = static_cast<int>(std::count(cases[i].reads, cases[i].reads + strlen(cases[i].reads), '[')) / 2;
        for (int read = 0; read < reads; ++read) {
            rows.push_back(R(kRead, u"FILE(5)¤VAR(1)¤¤\"" + CString(cases[i].delimiter) + u"\"¤" +
                                        IntToString(cases[i].encode)));
            rows.push_back(Report({u"VAR(1)", kStatus}));
        }
        rows.push_back(R(kClose, u"FILE(5)"));
        pages.push_back(rows);
    }
    const auto results = RunPages(pages);
    for (size_t i = 0; i < cases.size(); ++i) {
        SCOPED_TRACE(cases[i].name);
        EXPECT_EQ(DescribeAll(results[i]), cases[i].reads);
    }
}

// Slots 0 and 11 are refused, and so is a slot written without FILE( ), all with -510. Closing a
// slot that is not open gives -511.
TEST_F(FileCommandsOnPageTest, SlotNumbersMarksAndCounts)
{
    WriteBytes(u"\\Shop\\s\\big.txt", "\xFE\xFF\x00\x41");
    // Five characters in five bytes, with a tab and a < for the encode flag to act on and é as the
    // single byte E9.
    WriteBytes(u"\\Shop\\s\\plain.txt", "A\t<B\xE9");
    WriteBytes(u"\\Shop\\s\\empty.txt", "");
    const auto reports = RunRows({
        R(kOpen, u"FILE(0)¤\"\\Shop\\s\\plain.txt\"¤1¤2"), Report({kStatus, kLocation}),
        R(kRead, u"FILE(11)¤VAR(1)¤1¤¤0"), Report({kStatus, kLocation}),
        R(kWrite, u"1¤\"x\"¤\"\"¤0"), Report({kStatus, kLocation}),
        R(kClose, u"FILE(4)"), Report({kStatus, kLocation}),
        // FILE(65537) is slot 1; file(2) is slot 2.
        R(kOpen, u"FILE(65537)¤\"\\Shop\\s\\plain.txt\"¤1¤2"),
        R(kRead, u"file(1)¤VAR(1)¤5¤¤1"), R(kClose, u"FILE(1)"), Report({u"VAR(1)", kStatus}),
        R(kOpen, u"file(2)¤\"\\Shop\\s\\plain.txt\"¤1¤2"), R(kRead, u"FILE(2)¤VAR(1)¤5¤¤0"),
        R(kClose, u"FILE(2)"), R(kClose, u"FILE(2)"), Report({u"VAR(1)", kStatus, kLocation}),
        // A big-endian mark is no UTF-16 file here; an empty file is.
        R(kOpen, u"FILE(3)¤\"\\Shop\\s\\big.txt\"¤1¤1"), Report({kStatus, u"ERRORMSG", kLocation}),
        R(kClose, u"FILE(3)"), Report({kStatus}),
        R(kOpen, u"FILE(3)¤\"\\Shop\\s\\empty.txt\"¤1¤1"), Report({kStatus}),
        R(kClose, u"FILE(3)"),
        // Two missing folder levels fail; one is created.
        R(kOpen, u"FILE(4)¤\"\\Shop\\s\\x\\y\\z.txt\"¤2¤2"), Report({kStatus, kLocation}),
        R(kOpen, u"FILE(4)¤\"\\Shop\\s\\x\\z.txt\"¤2¤2"), R(kClose, u"FILE(4)"), Report({kStatus}),
        R(kOpen, u"FILE(4)¤\"\\Shop\\s\\x\\z.txt\"¤7¤2"), Report({kStatus, kLocation}),
    });
    // The read by count takes 5 characters from the file, so the encoded result may be longer:
    // A<9><60>Bé. A refused open leaves its slot closed, as the -511 after it shows, and the
    // unknown mode 7 fails at the same place, 1.392, as a missing folder.
    EXPECT_EQ(DescribeAll(reports),
              "[-510][1.391] [-510][1.395] [-510][1.399] [-511][1.404] [A<9><60>B\xC3\xA9][0] "
              "[A\t<B\xC3\xA9][-511][1.404] [-503][The file is not unicode!][1.393] [-511] [0] [-503][1.392] [0] "
              "[-503][1.392]");
}

TEST_F(FileCommandsOnPageTest, AppendingToUtf16AddsNoSecondMarkAndANewFileGetsOne)
{
    // Each file is closed before it is opened again, so that the append finds the mark already in
    // it.
    const auto reports = RunRows({
        R(kOpen, u"FILE(1)¤\"\\Shop\\a\\old.txt\"¤2¤1"), R(kWrite, u"FILE(1)¤\"a\"¤\"\"¤0"), R(kClose, u"FILE(1)"),
        R(kOpen, u"FILE(1)¤\"\\Shop\\a\\old.txt\"¤3¤1"), R(kWrite, u"FILE(1)¤\"b\"¤\"\"¤0"), R(kClose, u"FILE(1)"),
        R(kOpen, u"FILE(1)¤\"\\Shop\\a\\new.txt\"¤3¤1"), R(kWrite, u"FILE(1)¤\"c\"¤\"\"¤0"), R(kClose, u"FILE(1)"),
        // Writing to a slot opened for reading is a short write.
        R(kOpen, u"FILE(1)¤\"\\Shop\\a\\new.txt\"¤1¤1"), R(kWrite, u"FILE(1)¤\"d\"¤\"\"¤0"),
        Report({kStatus, kLocation}), R(kClose, u"FILE(1)")});
    EXPECT_EQ(DescribeAll(reports), "[-508][1.401]");
    // The literal is split after the mark because a hex escape would take the letter a as a
    // further digit. The length is given because the text contains zero bytes.
    EXPECT_EQ(ReadBytes(u"\\Shop\\a\\old.txt"), std::string("\xFF\xFE" "a\0b\0", 6));
    // Append mode on a file that did not exist wrote the mark itself. The refused "d" left no
    // trace.
    EXPECT_EQ(ReadBytes(u"\\Shop\\a\\new.txt"), std::string("\xFF\xFE" "c\0", 4));
}

// A slot opened again used to keep its earlier stream open for the rest of the run, its
// buffered bytes never written.
TEST_F(FileCommandsOnPageTest, ReopeningASlotClosesItsEarlierFile)
{
    // The check stands before the only close of the run, so nothing but the second open can have
    // brought "kept" into the first file.
    RunRows({R(kOpen, u"FILE(6)¤\"\\Shop\\r\\first.txt\"¤2¤2"), R(kWrite, u"FILE(6)¤\"kept\"¤\"\"¤0"),
             R(kOpen, u"FILE(6)¤\"\\Shop\\r\\second.txt\"¤2¤2"), R(kWrite, u"FILE(6)¤\"two\"¤\"\"¤0"),
             Check(u"first closed", [](CMyFormDlg&) { EXPECT_EQ(ReadBytes(u"\\Shop\\r\\first.txt"), "kept"); }),
             R(kClose, u"FILE(6)")});
    EXPECT_EQ(ReadBytes(u"\\Shop\\r\\second.txt"), "two");
    // Slot 6 is index 5; closing has to leave it null.
    EXPECT_EQ(state.files[5], nullptr);
}

TEST_F(FileCommandsOnPageTest, WholeFileEdgesAndTheFileTest)
{
    // One byte is too short to hold a mark, yet reading it as UTF-16 succeeds with an empty text.
    WriteBytes(u"\\Shop\\w\\one.bin", "A");
    // The mark, one whole character and a single left-over byte: five in all. The left-over byte
    // is dropped and the text is "A".
    WriteBytes(u"\\Shop\\w\\odd.bin", std::string("\xFF\xFE" "A\0B", 5));
    // Has no mark, so reading it as UTF-16 fails with -503 and VAR(1) keeps the "A" of the read
    // before.
    WriteBytes(u"\\Shop\\w\\plain.txt", "hello");
    const auto reports = RunRows({
        R(kReadWhole, u"\"\\Shop\\w\\one.bin\"¤VAR(1)¤1¤0"), Report({u"VAR(1)", kStatus}),
        R(kReadWhole, u"\"\\Shop\\w\\odd.bin\"¤VAR(1)¤1¤0"), Report({u"VAR(1)", kStatus}),
        R(kReadWhole, u"\"\\Shop\\w\\plain.txt\"¤VAR(1)¤1¤0"), Report({u"VAR(1)", kStatus, kLocation}),
        R(kReadWhole, u"\"\\Shop\\w\\none.txt\"¤VAR(1)¤3¤0"), Report({kStatus, kLocation}),
        R(kWriteWhole, u"\"\\Shop\\w\\e16.txt\"¤\"\"¤1¤0"),
        R(kWriteWhole, u"\"\\Shop\\w\\zero.txt\"¤\"ab<0>cd\"¤3¤1"),
        R(kWriteWhole, u"\"\\Shop\\w\\p\\q\\r.txt\"¤\"x\"¤3¤0"), Report({kStatus, kLocation}),
        R(kExists, u"\"\\Shop\\w\"¤VAR(2)"), R(kExists, u"\"\\Shop\\w\\*.bin\"¤VAR(3)"),
        R(kExists, u"\"\\Shop\\w\\*.zzz\"¤VAR(4)"), Report({u"VAR(2)", u"VAR(3)", u"VAR(4)", kStatus}),
    });
    // The last -503 comes from the write into two missing folder levels: the three file tests find
    // a folder, a pattern with a match and one without, and leave the status alone.
    EXPECT_EQ(DescribeAll(reports),
              "[][0] [A][0] [A][-503][1.1539] [-503][1.1538] [-503][1.1541] [1][1][0][-503]");
    // An empty text in encoding 1 still writes the two bytes of the mark.
    EXPECT_EQ(ReadBytes(u"\\Shop\\w\\e16.txt"), "\xFF\xFE");
    // The decoded <0> ends the text, so "cd" is not written.
    EXPECT_EQ(ReadBytes(u"\\Shop\\w\\zero.txt"), "ab");
}

// Names used to reach the file system one byte per character, so a name beyond Latin-1
// named another file.
TEST_F(FileCommandsOnPageTest, FilesOpenByTheirFullUnicodeNames)
{
    const CString name = u"\\Shop\\u\\\u0416\u20AC.txt";
    // Goes through all three ways to a file, writing whole, appending through a slot and reading
    // whole, so the name has to lead each of them to the same file.
    const auto reports = RunRows({
        R(kWriteWhole, Quoted(name) + u"¤\"whole\"¤3¤0"),
        R(kOpen, u"FILE(7)¤" + Quoted(name) + u"¤3¤3"), R(kWrite, u"FILE(7)¤\" and slot\"¤\"\"¤0"),
        R(kClose, u"FILE(7)"), R(kReadWhole, Quoted(name) + u"¤VAR(1)¤3¤0"), Report({u"VAR(1)", kStatus})});
    EXPECT_EQ(DescribeAll(reports), "[whole and slot][0]");
    EXPECT_EQ(ReadBytes(name), "whole and slot");
    // Looks for the UTF-8 bytes of the name directly, so a name mangled in the same way by every
    // command would still be noticed.
    EXPECT_TRUE(std::filesystem::exists(std::filesystem::path(Host(u"\\Shop\\u")) / "\xD0\x96\xE2\x82\xAC.txt"));
}

}  // namespace
}  // namespace system_test

namespace system_test {
namespace {

// A read to the delimiter searches the bytes the stream holds (a block of 4096 here) and
// leaves the rest for the next read: the line end, a UTF-8 sequence or a surrogate pair
// cut by the block's end, and a read by count after it, come out as read whole.
TEST_F(FileCommandsOnPageTest, ReadsAcrossTheEndOfTheStreamsBlock)
{
    struct Input {
        const char* name;
        int encoding;
        std::string mark;
        std::u16string special;  // the characters the block's end cuts
        int firstFill;           // filler characters before them, from here on
    };
    // The fillers place the special characters just before byte 4096. For UTF-16LE at shift 0 the
    // mark and filler take 2 + 2 * 2042 = 4086 bytes and the specials 8 more, so the CR ends the
    // block and the LF starts the next. At shift 2 the cut falls inside the surrogate pair.
    const std::vector<Input> inputs = {
        {"UTF-16LE", 1, "\xFF\xFE", u"\u00E9\u20AC\U0001F600", 2042},
        {"8-bit", 2, "", u"\u00E9<", 4088},
        {"UTF-8", 3, "", u"\u00E9\u20AC\U0001F600", 4082},
        {"UTF-8 with mark", 3, "\xEF\xBB\xBF", u"\u00E9\u20AC\U0001F600", 4079},
    };
    // Each step moves the line by one character, so the cut passes through a different place on
    // each page.
    constexpr int kShifts = 10;
    std::vector<std::vector<Row>> pages;
    std::vector<CString> firstLines;
    for (const Input& input : inputs) {
        for (int shift = 0; shift < kShifts; ++shift) {
            const CString first = CString(u'x', input.firstFill + shift) + CString(input.special);
            firstLines.push_back(first);
            const CString file = u"\\Shop\\edge\\e" + IntToString(static_cast<int>(pages.size())) + u".txt";
            // The mark is added outside the encoding step, so the UTF-8 input can be written with
            // or without one.
            WriteBytes(file, input.mark + EncodeFileText(first + u"\r\nabcd\re\r\nend", input.encoding));
            std::vector<Row> rows = {R(kOpen, u"FILE(7)¤" + Quoted(file) + u"¤1¤" + IntToString(input.encoding))};
            // An empty count reads to the delimiter. The 3 takes "abc" by number from the bytes
            // left over, and the next read has to go on at "d", whose lone CR is no line end.
            for (const char16_t* count : {u"", u"3", u"", u"", u""}) {
                rows.push_back(R(kRead, u"FILE(7)¤VAR(1)¤" + CString(count) + u"¤\"<13><10>\"¤0"));
                rows.push_back(Report({u"VAR(1)", kStatus}));
            }
            rows.push_back(R(kClose, u"FILE(7)"));
            pages.push_back(rows);
        }
    }
    const auto results = RunPages(pages);
    // Pages were added input by input with kShifts each, so the quotient gives the input and the
    // remainder the shift.
    for (size_t i = 0; i < results.size(); ++i) {
        SCOPED_TRACE(std::string(inputs[i / kShifts].name) + " shift " + std::to_string(i % kShifts));
        ASSERT_EQ(results[i].size(), 5u);
        // Compared as a plain condition so that a failure prints the length, not thousands of
        // filler characters.
        EXPECT_TRUE(results[i][0][0] == firstLines[i]) << results[i][0][0].GetLength();
        EXPECT_EQ(DescribeAll({results[i].begin() + 1, results[i].end()}),
                  "[abc][0] [d\re][0] [end][0] [][-512]");
    }
}

// A slot opened to read and append: a write after a buffered read goes to the end of the
// file and leaves the stream there, so the next read meets the end ("1.398") and the
// variable keeps the line before.
TEST_F(FileCommandsOnPageTest, WritingBetweenReadsOfAnAppendSlot)
{
    // The second line is there to be skipped: if the stream went back to where the first read
    // stopped, the second read would give "two".
    WriteBytes(u"\\Shop\\rw\\log.txt", "one\r\ntwo\r\n");
    const auto reports = RunRows({
        R(kOpen, u"FILE(8)¤\"\\Shop\\rw\\log.txt\"¤3¤2"),
        R(kRead, u"FILE(8)¤VAR(1)¤¤\"<13><10>\"¤0"), Report({u"VAR(1)", kStatus}),
        R(kWrite, u"FILE(8)¤\"new\"¤\"<13><10>\"¤0"), Report({kStatus}),
        R(kRead, u"FILE(8)¤VAR(1)¤¤\"<13><10>\"¤0"), Report({u"VAR(1)", kStatus}),
        R(kClose, u"FILE(8)"),
    });
    EXPECT_EQ(DescribeAll(reports), "[one][0] [0] [one][-512]");
    // The new line stands after "two" although the slot had read only "one", so the write did not
    // go to the reading position.
    EXPECT_EQ(ReadBytes(u"\\Shop\\rw\\log.txt"), "one\r\ntwo\r\nnew\r\n");
}

}  // namespace
}  // namespace system_test
