// One template written as UTF-16LE, UTF-8 and 8-bit text (by iconv) reads to the same
// tags; without a byte-order mark a UTF-16 or UTF-8 file is read byte by byte.
#include "TemplateReaderSupport.h"
#include "support/Tools.h"

#include <gtest/gtest.h>

using print_engine_testing::ReadAllTags;
using print_engine_testing::TemplateFolder;
using testing_support::HasTool;
using testing_support::RunTool;

namespace {

// UTF-8 source text; every character also exists in ISO-8859-1.
const std::string kTemplate =
    "<NI 1>\r\n<PP 100 0 0 0 0 0>\r\n<FS 12><CT L 0 0 50>Größe: 5 €uro</CT>\r\n"
    "<XX 'à b' \"ç>d\" [<MM 3>] ñ>\r\n<S1 \"select name from t where a<'é'\">\r\n<EF>";

const std::vector<std::string> kTags = {
    "NI [1]", "PP [100] [0] [0] [0] [0] [0]", "FS [12]", "CT [L] [0] [0] [50] {Größe: 5 €uro}",
    "XX [à b] [ç>d] [[<MM 3>]] [ñ]", "SQ [1] {select name from t where a<'é'}", "EF"};

std::string Convert(const std::string& text, const std::string& to)
{
    const auto result = RunTool({"iconv", "-f", "UTF-8", "-t", to}, text);
    EXPECT_EQ(result.exitCode, 0) << to;
    return result.output;
}

TEST(TemplateEncoding, EveryEncodingReadsToTheSameTags)
{
    if (!HasTool("iconv"))
        GTEST_SKIP() << "iconv is not installed";
    struct EncodingCase {
        const char* label;
        std::string bytes;
        std::vector<std::string> tags;
    };
    // The euro sign is not Latin-1: the 8-bit file spells it with the code page's E.
    std::string latin1Source = kTemplate;
    latin1Source.replace(latin1Source.find("€"), std::string("€").size(), "E");
    std::vector<std::string> latin1Tags = kTags;
    latin1Tags[3] = "CT [L] [0] [0] [50] {Größe: 5 Euro}";
    const EncodingCase cases[] = {
        {"UTF-16LE with mark", "\xff\xfe" + Convert(kTemplate, "UTF-16LE"), kTags},
        {"UTF-8 with mark", "\xef\xbb\xbf" + kTemplate, kTags},
        {"8-bit", Convert(latin1Source, "ISO-8859-1"), latin1Tags},
        {"UTF-16LE without mark", Convert(kTemplate, "UTF-16LE"), {}},
        {"UTF-16BE with mark", "\xfe\xff" + Convert(kTemplate, "UTF-16BE"), {}},
    };
    for (const EncodingCase& test : cases) {
        SCOPED_TRACE(test.label);
        TemplateFolder folder;
        PrintContext context;
        folder.Open(context, test.bytes);
        EXPECT_EQ(ReadAllTags(context), test.tags);
    }
}

TEST(TemplateEncoding, UnmarkedUtf8IsReadByteByByte)
{
    TemplateFolder folder;
    PrintContext context;
    folder.Open(context, "<CT 1>é</CT>");
    // Each byte of the UTF-8 sequence is its own character.
    EXPECT_EQ(ReadAllTags(context), std::vector<std::string>{"CT [1] {Ã©}"});
}

}  // namespace

namespace {

// Templates stored with the template key: read with the key of the "ReportTemplateKey" setting
// when the context asks for it; without a configured key such a template does not open.
TEST(TemplateEncoding, KeyedTemplatesNeedTheKeySetting)
{
    const std::string key = "test-key";
    const std::string plain = "<FS 12><CT L 0 0 50>keyed</CT><EF>";
    std::string stored;
    for (size_t i = 0; i < plain.size(); ++i)
        stored.push_back(static_cast<char>(plain[i] + key[i % key.size()]));

    TemplateFolder folder;
    folder.WriteFile("report.txt", stored);
    PrintContext withoutKey;
    withoutKey.templateKeyed = true;
    EXPECT_EQ(withoutKey.OpenTemplate(folder.Device("report.txt")), 0);

    folder.WriteFile("Windows/qclient.ini", "[Keys]\r\nReportTemplateKey=" + key + "\r\n");
    PrintContext keyed;
    keyed.templateKeyed = true;
    ASSERT_EQ(keyed.OpenTemplate(folder.Device("report.txt")), 1);
    EXPECT_EQ(ReadAllTags(keyed), (std::vector<std::string>{"FS [12]", "CT [L] [0] [0] [50] {keyed}", "EF"}));

    // The flag is off unless set: the same file is then read as it is stored.
    PrintContext unkeyed;
    ASSERT_EQ(unkeyed.OpenTemplate(folder.Device("report.txt")), 1);
    EXPECT_TRUE(ReadAllTags(unkeyed).empty());
}

}  // namespace
