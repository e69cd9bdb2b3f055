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

// A tag read from a replayed recording is served again on the next replay. Faults this
// guards against: a tag served after its recording changed in place, an evaluated body
// served from the replay before, a tag read under the other encoding served as it was.
TEST(TemplateRecording, ReplayedTagsFollowTheirRecording)
{
    for (const bool wide : {false, true}) {
        SCOPED_TRACE(wide ? "UTF-8 template" : "8-bit template");
        TemplateFolder folder;
        PrintContext context;
        folder.Open(context, std::string(wide ? "\xef\xbb\xbf" : "") + "<EF>");
        context.SetDataSlotCount(1);
        auto replay = [&context]() {
            context.SetLoopReplay(0, 0);
            std::vector<std::string> tags = ReadAllTags(context);
            context.SetLoopReplay(0, -1);
            return tags;
        };

        context.loopBody[0] =
            u"<CA 1 0 T L 0 5 30 -1><IM \"[<MM1>]\" 1 2 3 4 5><NC>\"x\"</NC><CT 1>As \"written\"</CT>";
        for (const char* value : {"first", "second"}) {
            context.memorySlots[1] = value;
            EXPECT_EQ(replay(), (std::vector<std::string>{"CA [1] [0] [T] [L] [0] [5] [30] [-1]",
                                                          "IM [1] [2] [3] [4] [5] {" + std::string(value) + "}",
                                                          "NC {x}", "CT [1] {As \"written\"}"}));
        }

        // The same length at the same place, other characters.
        context.loopBody[0] =
            u"<CA 1 1 T R 0 5 30 -1><IM \"[<MM1>]\" 1 2 3 4 5><NC>\"y\"</NC><CT 1>As \"Written\"</CT>";
        EXPECT_EQ(replay(), (std::vector<std::string>{"CA [1] [1] [T] [R] [0] [5] [30] [-1]",
                                                      "IM [1] [2] [3] [4] [5] {second}", "NC {y}",
                                                      "CT [1] {As \"Written\"}"}));
    }

    // One recording read by an 8-bit template (low bytes) and then by a UTF-8 one.
    TemplateFolder folder;
    PrintContext context;
    context.SetDataSlotCount(1);
    context.loopBody[0] = u"<CT 1>\u0141</CT>";
    for (const bool wide : {false, true}) {
        folder.Open(context, std::string(wide ? "\xef\xbb\xbf" : "") + "<EF>", wide ? "wide.txt" : "narrow.txt");
        context.SetLoopReplay(0, 0);
        EXPECT_EQ(ReadAllTags(context), std::vector<std::string>{wide ? "CT [1] {\u0141}" : "CT [1] {A}"});
    }
}

}  // namespace
