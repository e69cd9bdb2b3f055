// The template reader on 8-bit templates: tag syntax, arguments, bodies, aliases and the
// argument limit, each as a template and the tags it reads to.
#include "TemplateReaderSupport.h"

#include <gtest/gtest.h>

using print_engine_testing::ReadAllTags;
using print_engine_testing::TemplateFolder;

namespace {

// Opens short templates and checks the tags that ReadTag delivers for them. Most tests go through
// ReadAllTags, which stops at the first result other than 1, so a malformed tag and the end of the
// text look alike: the list just ends there. An EF written last in a template therefore shows
// whether reading got past the tags before it. Tests about the count, the argument slots or the
// passed-in body call ReadTag directly and keep their variables from one call to the next.
struct ReadCase {
    const char* templateText;
    std::vector<std::string> tags;  // what the reader delivers before it returns 0
};

TEST(TemplateReader, ReadsTagsOfTheTemplateLanguage)
{
    // Quotes around a body are dropped for SQ, NC and IM, which are evaluated, but kept for CT. An
    // unquoted body ends at the first '<', so "a<b" is refused while the quoted select may contain
    // one. Opening names may be in lower case, yet the closing "</ct>" of a body is not accepted.
    // S1 to S3 become SQ with their digit put in front and the last argument moved to the body:
    // "<s2 5 "select a from t">" reads as SQ [2] [5] with the select as body.
    const ReadCase cases[] = {
        {"<FS 12>", {"FS [12]"}},
        {"<fs 12>", {"fs [12]"}},
        {"<FS  12 >", {"FS [12]"}},
        {"<TS \"\">", {"TS []"}},
        {"<TS>", {"TS"}},
        {"<FS 12> <BR>\r\nsome text\r\n<EF>", {"FS [12]", "BR", "EF"}},
        {"<CT L 70 0 20>Price</CT>", {"CT [L] [70] [0] [20] {Price}"}},
        {"<ct L 70 0 20>Price</CT>", {"ct [L] [70] [0] [20] {Price}"}},
        {"<ct L 70 0 20>Price</ct><EF>", {}},
        {"<XX 1 [<MM 3>] 'a b' \"c>d\">", {"XX [1] [[<MM 3>]] [a b] [c>d]"}},
        {"<XX ab\"c d\"e>", {"XX [abc d] [e]"}},
        {"<XX 'it\"s' \"it's\">", {"XX [it\"s] [it's]"}},
        {"<CT 1>a<b</CT>", {}},
        {"<CT 1>\"q\"</CT>", {"CT [1] {\"q\"}"}},
        {"<DN 2 1 0 0 0>x</DN>", {"DN [2] [1] [0] [0] [0] {x}"}},
        {"<SQ 1>\"select a from t where a<3\"</SQ><EF>", {"SQ [1] {select a from t where a<3}", "EF"}},
        {"<SQ 1>select a from t where a<3</SQ>", {}},
        {"<NC>\"\x1b@\"</NC>", {"NC {\x1b@}"}},
        {"<DF></DF><EF>", {"EF"}},
        {"<IM \"logo.bmp\" 10 20 30 40 1>", {"IM [10] [20] [30] [40] [1] {logo.bmp}"}},
        {"<IM 10 20 30 40 1>\"logo.bmp\"</IM>", {"IM [10] [20] [30] [40] [1] {logo.bmp}"}},
        {"<IM 10 20 30 40><EF>", {"IM [10] [20] [30] [40]", "EF"}},
        {"<IF 1 = 1 0></IF>", {"IF [1] [=] [1] [0]", "/IF"}},
        {"<A>", {}},
        {"<ABC>", {}},
        {"< X>", {}},
        {"<>", {}},
        {"</ X>", {}},
        {"<EF", {}},
        {"<EF>", {"EF"}},
        {"<FS \"12>", {}},
        {"<FS [<MM 3", {}},
        {"<CT 1>Price", {}},
        {"<CT 1>Price</C", {}},
        {"", {}},
        // Aliases.
        {"<S1 \"select a from t\">", {"SQ [1] {select a from t}"}},
        {"<s2 5 \"select a from t\">", {"SQ [2] [5] {select a from t}"}},
        {"<DT 4>", {"LP [2] [4]"}},
        {"<D2 4>", {"LP [3] [4]"}},
        {"</DT></d2>", {"/LP", "/LP"}},
        {"<PD>", {"PD [2]"}},
        {"<PD 1>", {"PD [1]"}},
    };
    for (const ReadCase& test : cases) {
        SCOPED_TRACE(test.templateText);
        TemplateFolder folder;
        PrintContext context;
        folder.Open(context, test.templateText);
        EXPECT_EQ(ReadAllTags(context), test.tags);
    }
}

TEST(TemplateReader, BodiesAreEvaluatedOnlyWhileTheConditionHolds)
{
    TemplateFolder folder;
    PrintContext context;
    folder.Open(context, "<SQ 1>\"select 1\"</SQ><NC>\"x\"</NC><IM \"a.bmp\" 1 2 3 4 5>");
    // With the condition at 0 the tags are still delivered, but the SQ and NC bodies come back as
    // written, quotes included.
    context.conditionTrue = 0;
    // The six-argument image is evaluated whatever the condition says.
    EXPECT_EQ(ReadAllTags(context),
              (std::vector<std::string>{"SQ [1] {\"select 1\"}", "NC {\"x\"}", "IM [1] [2] [3] [4] [5] {a.bmp}"}));
}

TEST(TemplateReader, BodyOfATagWithoutOneIsLeftAsPassed)
{
    TemplateFolder folder;
    PrintContext context;
    folder.Open(context, "<FS 12>");
    CString name;
    TagArguments arguments;
    int count = -1;
    // ReadTag does not clear the body for a tag that has none, so a caller that reuses the
    // variable must empty it between reads, as ReadAllTags does.
    CString body = u"kept";
    ASSERT_EQ(context.ReadTag(name, arguments, count, body), 1);
    EXPECT_EQ(body, CString(u"kept"));
}

// Fault caught: the arguments of an earlier, longer tag stayed in the unused slots, where
// an interpreter reading past the count saw them.
TEST(TemplateReader, UnusedArgumentSlotsAreEmptiedAtEachRead)
{
    TemplateFolder folder;
    PrintContext context;
    // LN fills slots 0 to 4 and BR has no arguments, so text left in one of those slots could only
    // come from LN.
    folder.Open(context, "<LN 1 2 3 4 5><BR>");
    CString name;
    TagArguments arguments;
    int count = 0;
    CString body;
    ASSERT_EQ(context.ReadTag(name, arguments, count, body), 1);
    ASSERT_EQ(count, 5);
    ASSERT_EQ(context.ReadTag(name, arguments, count, body), 1);
    EXPECT_EQ(count, 0);
    for (const CString& argument : arguments)
        EXPECT_TRUE(argument.IsEmpty());
}

// Builds one tag whose arguments are their own indexes, followed by EF: name "XX" and count 3 give
// "<XX 0 1 2><EF>". The tail goes inside the tag, after the last argument.
std::string TagWithArguments(const std::string& name, int count, const std::string& tail = "")
{
    std::string text = "<" + name;
    for (int i = 0; i < count; ++i)
        text += " " + std::to_string(i);
    return text + tail + "><EF>";
}

TEST(TemplateReader, ArgumentArrayHoldsSixty)
{
    struct LimitCase {
        std::string templateText;
        int tagsRead;
    };
    // The limit applies after an alias has added its own argument: S1 with 59 makes 60 and is
    // read, with 60 it makes 61 and is refused, although its last argument would have become the
    // body. Blanks at the end do not count, but an empty quoted argument does. The expected 2 is
    // the tag and its EF; a refused tag also keeps EF from being read.
    const LimitCase cases[] = {
        {TagWithArguments("XX", 60), 2},
        {TagWithArguments("XX", 60, "   "), 2},
        {TagWithArguments("XX", 61), 0},
        {TagWithArguments("XX", 60, " \"\""), 0},
        {TagWithArguments("S1", 59), 2},
        {TagWithArguments("S1", 60), 0},
        {TagWithArguments("DT", 59), 2},
        {TagWithArguments("DT", 60), 0},
        {TagWithArguments("D2", 60), 0},
    };
    for (const LimitCase& test : cases) {
        SCOPED_TRACE(test.templateText);
        TemplateFolder folder;
        PrintContext context;
        folder.Open(context, test.templateText);
        EXPECT_EQ(ReadAllTags(context).size(), static_cast<size_t>(test.tagsRead));
    }
}

TEST(TemplateReader, AliasWithAllItsArgumentsKeepsTheLastAsBody)
{
    TemplateFolder folder;
    PrintContext context;
    // The arguments 0 to 58 with the alias digit 3 in front fill all 60 slots. Moving the last
    // one, 58, to the body leaves 59, so slot 58 holds 57.
    folder.Open(context, TagWithArguments("S3", 59));
    CString name;
    TagArguments arguments;
    int count = 0;
    CString body;
    ASSERT_EQ(context.ReadTag(name, arguments, count, body), 1);
    EXPECT_EQ(name, CString(u"SQ"));
    EXPECT_EQ(count, 59);
    EXPECT_EQ(arguments[0], CString(u"3"));
    EXPECT_EQ(arguments[58], CString(u"57"));
    EXPECT_EQ(body, CString(u"58"));
}

TEST(TemplateReader, LongArgumentsAndBodiesGrowTheTagBuffers)
{
    const std::string longText(20000, 'x');
    TemplateFolder folder;
    PrintContext context;
    folder.Open(context, "<FS " + longText + "><CT 1>" + longText + "</CT>");
    EXPECT_EQ(ReadAllTags(context),
              (std::vector<std::string>{"FS [" + longText + "]", "CT [1] {" + longText + "}"}));
    // 32768 is the first power of two that holds 20000 characters. Both buffers have that size
    // although this template is 8-bit, and the equally long body after the argument does not
    // enlarge them further.
    EXPECT_EQ(context.tagTextCapacity, 32768);
    EXPECT_EQ(context.tagText8.size(), 32768u);
    EXPECT_EQ(context.tagTextWide.size(), 32768u);
}

TEST(TemplateReader, WithoutATemplateThereIsNoTag)
{
    PrintContext context;
    // Reading before a template has been opened must return a result other than 1 instead of using
    // a reader that does not exist.
    EXPECT_TRUE(ReadAllTags(context).empty());
    EXPECT_EQ(context.OpenTemplate(u"\\no such folder\\report.txt"), 0);
}

}  // namespace
