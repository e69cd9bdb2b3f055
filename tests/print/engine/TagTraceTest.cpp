// The DF tag trace: every tag after a DF tag with a path is appended to that file as
// UTF-16LE records (read back here by iconv), until a DF tag with an empty body. A
// database, a library or the template itself is never written to.
#include "TemplateReaderSupport.h"
#include "support/Tools.h"

#include <gtest/gtest.h>

using print_engine_testing::ReadAllTags;
using print_engine_testing::TemplateFolder;
using testing_support::HasTool;
using testing_support::RunTool;

namespace {

std::string FromUtf16(const std::string& bytes)
{
    const auto result = RunTool({"iconv", "-f", "UTF-16LE", "-t", "UTF-8"}, bytes);
    EXPECT_EQ(result.exitCode, 0);
    return result.output;
}

TEST(TagTrace, TagsBetweenTraceTagsAreAppendedAsUtf16)
{
    if (!HasTool("iconv"))
        GTEST_SKIP() << "iconv is not installed";
    for (const bool wide : {false, true}) {
        SCOPED_TRACE(wide ? "UTF-8 template" : "8-bit template");
        TemplateFolder folder;
        folder.WriteFile("trace.txt", std::string("\xff\xfe" "E\0a\0r\0l\0i\0e\0r\0\r\0\n\0", 20));
        PrintContext context;
        folder.Open(context, std::string(wide ? "\xef\xbb\xbf" : "") +
                                 "<NI 1><DF>\"\\trace.txt\"</DF><FS 12><S1 \"select 'x' from t\">"
                                 "<CT L 0 0 50>Grün</CT><DF></DF><EF>");
        // The DF tags themselves never reach an interpreter.
        const std::string grun = wide ? "Grün" : "GrÃ¼n";
        EXPECT_EQ(ReadAllTags(context), (std::vector<std::string>{"NI [1]", "FS [12]", "SQ [1] {select 'x' from t}",
                                                                   "CT [L] [0] [0] [50] {" + grun + "}", "EF"}));
        EXPECT_FALSE(context.traceOn);
        EXPECT_EQ(FromUtf16(folder.ReadFile("trace.txt")),
                  "\xef\xbb\xbf" "Earlier\r\n"
                  "FS:12:\r\n\r\n\r\n"
                  "SQ:1:\r\nselect 'x' from t\r\n\r\n"
                  "CT:L:0:0:50:\r\n" + grun + "\r\n\r\n");
    }
}

TEST(TagTrace, TraceNeverWritesToADatabaseALibraryOrTheTemplate)
{
    const std::string sqliteHeader("SQLite format 3\0rest", 20);
    struct RefusedCase {
        const char* file;
        std::string contents;  // empty: the file does not exist before
    };
    const RefusedCase cases[] = {
        {"report.txt", ""},  // the template itself, spelt as written
        {"REPORT.TXT", ""},  // and in other letter case
        {"data.db", ""},
        {"Data.SQLITE", ""},
        {"printer.dll", ""},
        {"libprinter.so", ""},
        {"notes.txt", sqliteHeader},
        {"helper.bin", std::string("\x7f" "ELF\2\1\1", 7)},
    };
    for (const RefusedCase& test : cases) {
        SCOPED_TRACE(test.file);
        TemplateFolder folder;
        if (!test.contents.empty())
            folder.WriteFile(test.file, test.contents);
        const std::string templateText = std::string("<DF>\"\\") + test.file + "\"</DF><FS 12><EF>";
        PrintContext context;
        folder.Open(context, templateText);
        EXPECT_EQ(ReadAllTags(context), (std::vector<std::string>{"FS [12]", "EF"}));
        if (!test.contents.empty()) {
            EXPECT_EQ(folder.ReadFile(test.file), test.contents);
        } else if (std::string(test.file) != "REPORT.TXT") {
            EXPECT_EQ(std::filesystem::exists(folder.Path() / test.file), std::string(test.file) == "report.txt");
        }
    }
    TemplateFolder folder;
    PrintContext context;
    folder.Open(context, "<DF>\"\\report.txt\"</DF><FS 12><EF>");
    ReadAllTags(context);
    EXPECT_EQ(folder.ReadFile("report.txt"), "<DF>\"\\report.txt\"</DF><FS 12><EF>");
}

TEST(TagTrace, AnUnopenableTraceFileIsIgnored)
{
    TemplateFolder folder;
    PrintContext context;
    folder.Open(context, "<DF>\"\\no such folder\\trace.txt\"</DF><FS 12><EF>");
    EXPECT_EQ(ReadAllTags(context), (std::vector<std::string>{"FS [12]", "EF"}));
    EXPECT_FALSE(std::filesystem::exists(folder.Path() / "no such folder"));
}

// A DF tag is followed at once by the next tag; a long run of them is read in a loop, not
// by nested calls that would exhaust the stack.
TEST(TagTrace, ManyTraceTagsInARowDoNotNest)
{
    std::string templateText;
    for (int i = 0; i < 200000; ++i)
        templateText += "<DF></DF>";
    TemplateFolder folder;
    PrintContext context;
    folder.Open(context, templateText + "<EF>");
    EXPECT_EQ(ReadAllTags(context), std::vector<std::string>{"EF"});
}

}  // namespace
