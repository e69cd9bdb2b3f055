// Remote printing through the recording form of the drawing requests: the order of the
// requests of a two-page report, the measuring pass of a page as long as its content,
// the counting pass that sends nothing, the capabilities of the server's printer that
// are refused, and each failing request reported under its tag's code.
#include "PageTestSupport.h"

#include <memory>

namespace page_testing {
namespace {

class RemoteRun : public PageRunTest {
protected:
    void SetUp() override
    {
        PageRunTest::SetUp();
        auto recording = std::make_unique<RecordingDrawing>();
        remote = recording.get();
        context.remoteDrawing = std::move(recording);
        state.currentPrinter.printerType = -4;  // any type prints on the server's printer
    }
    bool Run(const std::string& text, const char16_t* document = u"Doc")
    {
        const CString path = Template(text);
        context.errorText.Empty();
        remote->requests.clear();
        if (context.ScanTemplate(path) == 0)
            return false;
        return RenderToBitmap(context, path, false, true, false, 0.0, true, document);
    }
    // The position in dots of the server's printer at 203 dots per inch.
    static int Dots(double millimetres, double origin = 0)
    {
        return static_cast<int>(millimetres * (203 * 0.03937007874) + origin);
    }

    RecordingDrawing* remote = nullptr;
};

TEST_F(RemoteRun, TwoPageReportSendsItsRequestsInOrder)
{
    ASSERT_TRUE(Run("<PP 100 50 0 0 0 0><FN Arial><FS 10><FC 255000000><CT L 10 0 50>one</CT><EP>"
                    "<BD 1><CT C 10 0 50>two</CT><CX 10 10 30 20 0><CF 50 30 5 0><LN 10 40 60 40 0><EF>"))
        << context.errorText.ToUtf8();
    // 203 dpi: FS 10 asks for -(10 x 202 / 72) = -28 (the resolution read back is 202.99...).
    const int h = 24;  // the recorded server's line height in dots
    const std::vector<std::string> expected = {
        "Connect Doc",
        "GetDeviceCaps",
        "SetFont 16 000 Arial",
        "SetFont -28 000 Arial",
        "SetFontColor 255000000",
        "DrawText one " + std::to_string(Dots(10)) + ",0," + std::to_string(Dots(60)) + "," + std::to_string(h) +
            " 2080",
        "NewPage",
        "SetFont -28 100 Arial",
        "DrawText two " + std::to_string(Dots(10)) + ",0," + std::to_string(Dots(60)) + "," + std::to_string(h) +
            " 2081",
        "FrameRect " + std::to_string(Dots(10)) + "," + std::to_string(Dots(10)) + "," + std::to_string(Dots(30)) +
            "," + std::to_string(Dots(20)),
        "Ellipse " + std::to_string(Dots(45)) + "," + std::to_string(Dots(25)) + "," + std::to_string(Dots(55)) + "," +
            std::to_string(Dots(35)),
        "DrawLine " + std::to_string(Dots(10)) + "," + std::to_string(Dots(40)) + "," + std::to_string(Dots(60)) + "," +
            std::to_string(Dots(40)) + " 1",
        "FinishDocument",
    };
    EXPECT_EQ(remote->requests, expected);
    EXPECT_EQ(context.pageNumber, 2);
}

// The margins less the printer's unprintable offsets move every position.
TEST_F(RemoteRun, MarginsAndOffsetsMoveThePositions)
{
    remote->offsetX = 30;
    remote->offsetY = 12;
    ASSERT_TRUE(Run("<PP 100 50 10 5 0 0><CT L 0 0 50>x</CT><EF>")) << context.errorText.ToUtf8();
    const double originX = static_cast<float>(10 * (203 * 0.03937007874) - 30);
    const double originY = static_cast<float>(5 * (203 * 0.03937007874) - 12);
    ASSERT_EQ(remote->requests.size(), 4u);
    EXPECT_EQ(remote->requests[2], "DrawText x " + std::to_string(Dots(0, originX)) + "," +
                                       std::to_string(Dots(0, originY)) + "," + std::to_string(Dots(50, originX)) +
                                       "," + std::to_string(Dots(3, originY)) + " 2080");
}

// A page as long as its content is measured first under the measuring document name;
// the measuring pass draws nothing but measures, sends fonts and ends its pages.
TEST_F(RemoteRun, AutomaticHeightMeasuresFirst)
{
    ASSERT_TRUE(Run("<PP 100 0 2 2 2 2><FN Arial><CT L 0 0 50>a</CT><CT L 0 -2 50>b</CT><EF>", u"Report"))
        << context.errorText.ToUtf8();
    const std::vector<std::string> expected = {
        "Connect Q_DETERMINE_HEIGHT_Q", "GetDeviceCaps", "SetFont 16 000 Arial", "FinishDocument",
        "Connect Report", "GetDeviceCaps", "SetFont 16 000 Arial",
        "DrawText a " + std::to_string(Dots(0, static_cast<float>(2 * 203 * 0.03937007874))),
    };
    ASSERT_GE(remote->requests.size(), 8u);
    for (size_t i = 0; i < 7; ++i)
        EXPECT_EQ(remote->requests[i], expected[i]) << i;
    // Two lines of 24 dots plus the margins of 4 mm.
    const float line = static_cast<float>(24 / (203 * 0.03937007874));
    EXPECT_FLOAT_EQ(context.pageHeight, line + line + 4.0f);
}

TEST_F(RemoteRun, CountingPassSendsNothing)
{
    context.countingPass = true;
    ASSERT_TRUE(Run("<PP 100 50 0 0 0 0><CT L 0 0 50>x</CT><EP><CT L 0 0 50>y</CT><EF>"))
        << context.errorText.ToUtf8();
    context.countingPass = false;
    EXPECT_TRUE(remote->requests.empty());
    EXPECT_EQ(context.pageNumber, 2);
}

// The server's printer decides the scale: capabilities that no printer has are refused
// with 725 before anything is drawn, and nothing divides by zero.
TEST_F(RemoteRun, AbsurdCapabilitiesAreRefused)
{
    struct Case {
        int resolution;
        int offsetX;
        int offsetY;
    };
    for (const Case& c : {Case{0, 0, 0}, Case{-300, 0, 0}, Case{2000000000, 0, 0}, Case{203, -5, 0},
                          Case{203, 0, -1}, Case{203, 500000, 0}}) {
        SCOPED_TRACE(c.resolution);
        remote->resolution = c.resolution;
        remote->offsetX = c.offsetX;
        remote->offsetY = c.offsetY;
        EXPECT_FALSE(Run("<PP 100 50 0 0 0 0><CT L 0 0 50>x</CT><EF>"));
        EXPECT_EQ(context.errorText.Left(4), CString(u"725:"));
        EXPECT_NE(context.errorText.Find(u"Invalid printer capabilities"), -1) << context.errorText.ToUtf8();
        EXPECT_EQ(remote->requests, (std::vector<std::string>{"Connect Doc", "GetDeviceCaps"}));
    }
}

// Every request that fails stops the run under the code of its tag, with the link's text.
TEST_F(RemoteRun, FailingRequestsCarryTheirTagsCodes)
{
    struct Case {
        std::string failing;
        std::string body;
        const char16_t* first;  // the first error line
    };
    const std::vector<Case> cases = {
        {"Connect", "", u"727:refused"},
        {"GetDeviceCaps", "", u"725:refused"},
        {"FinishDocument", "", u"726:refused"},
        {"NewPage", "<EP>", u"729:refused"},
        {"SetFont", "<BD 1>", u"730:refused"},
        {"SetFont", "<FS 12>", u"735:refused"},
        {"SetFontColor", "<FC 000255000>", u"736:refused"},
        {"FrameRect", "<CX 1 1 5 5 0>", u"739:refused"},
        {"Ellipse", "<CF 5 5 2 0>", u"741:refused"},
        {"DrawLine", "<LN 1 1 5 1 0>", u"742:refused"},
        {"GetTextHeight", "<CT L 1 1 20>x</CT>", u"743:refused"},
        {"DrawText", "<CT L 1 1 20>x</CT>", u"744:refused"},
        {"DrawText", "<PN L 1 1 20>", u"761:refused"},
        {"GetTextHeight", "<BR>", u"755:refused"},
        {"NewPage", "<CT L 1 45 20>x</CT><CT L 1 -2 20>y</CT><CT L 1 -2 20>z</CT>", u"728:refused"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.failing + " " + c.body);
        remote->failing = c.failing;
        EXPECT_FALSE(Run("<PP 100 50 0 0 0 0>" + c.body + "<EF>"));
        const int end = context.errorText.Find(u"\r\n");
        EXPECT_EQ(end < 0 ? context.errorText : context.errorText.Left(end), CString(c.first))
            << context.errorText.ToUtf8();
    }
}

}  // namespace
}  // namespace page_testing
