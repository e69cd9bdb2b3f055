// Recordings and replays as the reader owns them: the file's characters go into every
// open recording; a replay is read before the file, in a fixed order of sources, and
// ends with 0 at the end of its recording.
#include "TemplateReaderSupport.h"

#include <gtest/gtest.h>

using print_engine_testing::Describe;
using print_engine_testing::ReadAllTags;
using print_engine_testing::TemplateFolder;

namespace {

std::string ReadOne(PrintContext& context)
{
    CString name;
    TagArguments arguments;
    int count = 0;
    CString body;
    if (context.ReadTag(name, arguments, count, body) != 1)
        return "(none)";
    return Describe(name, arguments, count, body);
}

TEST(TemplateRecording, PageHeaderIsRecordedAsReadAndReplayedUntilItsEnd)
{
    for (const bool wide : {false, true}) {
        SCOPED_TRACE(wide ? "UTF-8 template" : "8-bit template");
        TemplateFolder folder;
        PrintContext context;
        folder.Open(context, std::string(wide ? "\xef\xbb\xbf" : "") +
                                 "<PH>\r\n<CT 1>Caf\xc3\xa9</CT>\r\n</PH><BR><EF>");
        EXPECT_EQ(ReadOne(context), "PH");
        context.pageHeaderCollecting = true;
        const std::string body = wide ? "Café" : "CafÃ©";
        EXPECT_EQ(ReadOne(context), "CT [1] {" + body + "}");
        EXPECT_EQ(ReadOne(context), "/PH");
        context.pageHeaderCollecting = false;
        EXPECT_EQ(context.pageHeaderText.ToUtf8(), "\r\n<CT 1>" + body + "</CT>\r\n</PH>");

        context.pageHeaderReplayPos = 0;
        EXPECT_EQ(ReadAllTags(context), (std::vector<std::string>{"CT [1] {" + body + "}", "/PH"}));
        context.pageHeaderReplayPos = -1;
        EXPECT_EQ(ReadAllTags(context), (std::vector<std::string>{"BR", "EF"}));
    }
}

TEST(TemplateRecording, EightBitReplayReproducesEveryByte)
{
    std::string bytes;
    for (int value = 1; value < 256; ++value)
        if (value != '<')
            bytes.push_back(static_cast<char>(value));
    TemplateFolder folder;
    PrintContext context;
    context.footerCollecting = true;
    folder.Open(context, "<CT 1>" + bytes + "</CT>");
    CString name;
    TagArguments arguments;
    int count = 0;
    CString fromFile;
    ASSERT_EQ(context.ReadTag(name, arguments, count, fromFile), 1);
    context.footerCollecting = false;
    context.footerReplayPos = 0;
    CString replayed;
    ASSERT_EQ(context.ReadTag(name, arguments, count, replayed), 1);
    EXPECT_EQ(replayed, fromFile);
    EXPECT_EQ(replayed.GetLength(), 254);
}

TEST(TemplateRecording, ReplaySourcesTakeTurnsInAFixedOrder)
{
    struct SourceCase {
        const char* label;
        void (*arrange)(PrintContext&);
        const char* tag;
    };
    const SourceCase cases[] = {
        {"page header before footer", [](PrintContext& c) { c.pageHeaderReplayPos = 0; c.footerReplayPos = 0; }, "HH"},
        {"footer before blocks", [](PrintContext& c) { c.footerReplayPos = 0; c.SetBlockReplay(0, 0); }, "FF"},
        {"lowest block first", [](PrintContext& c) { c.SetBlockReplay(2, 0); c.SetBlockReplay(1, 0); }, "B1"},
        {"block before loop", [](PrintContext& c) { c.SetLoopReplay(0, 0); c.SetBlockReplay(2, 0); }, "B2"},
        {"highest loop first", [](PrintContext& c) { c.SetLoopReplay(0, 0); c.SetLoopReplay(1, 0); }, "L1"},
        {"file last", [](PrintContext&) {}, "EF"},
    };
    for (const SourceCase& test : cases) {
        SCOPED_TRACE(test.label);
        TemplateFolder folder;
        PrintContext context;
        folder.Open(context, "<EF>");
        context.SetDataSlotCount(3);
        context.pageHeaderText = u"<HH>";
        context.footerBody = u"<FF>";
        context.blockBody = {u"<B0>", u"<B1>", u"<B2>"};
        context.loopBody = {u"<L0>", u"<L1>", u"<L2>"};
        test.arrange(context);
        EXPECT_EQ(ReadOne(context), test.tag);
        // The active replay ends at the end of its recording; the file is not reached.
        if (std::string(test.tag) != "EF") {
            EXPECT_EQ(ReadOne(context), "(none)");
        }
    }
}

TEST(TemplateRecording, LoopReplayFeedsTheRecordingsOfInnerSlots)
{
    TemplateFolder folder;
    PrintContext context;
    folder.Open(context, "<EF>");
    context.SetDataSlotCount(3);
    context.loopBody[1] = u"<LP 3 1><FS 1></LP>";
    context.SetLoopReplay(1, 0);
    context.SetLoopOpen(0, true);
    context.SetLoopOpen(2, true);
    context.SetBlockOpen(2, true);
    context.footerCollecting = true;
    EXPECT_EQ(ReadAllTags(context), (std::vector<std::string>{"LP [3] [1]", "FS [1]", "/LP"}));
    EXPECT_EQ(context.loopBody[2], CString(u"<LP 3 1><FS 1></LP>"));
    EXPECT_EQ(context.blockBody[2], CString(u"<LP 3 1><FS 1></LP>"));
    // Only slots inside the replayed loop record; the other recordings take file text only.
    EXPECT_TRUE(context.loopBody[0].IsEmpty());
    EXPECT_TRUE(context.footerBody.IsEmpty());

    context.SetLoopReplay(1, -1);
    EXPECT_EQ(ReadAllTags(context), std::vector<std::string>{"EF"});
    for (const CString* recording : {&context.loopBody[0], &context.footerBody})
        EXPECT_EQ(*recording, CString(u"<EF>"));
}

}  // namespace
