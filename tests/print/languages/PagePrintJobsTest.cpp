// Page printer jobs through the print entry, from report templates drawn by the page run
// to a loopback TCP listener: copies come out as whole sets in page order (every copy
// rendered anew), each transmission's picture equals the page file the run left (the PCX
// inside TSPL, CPCL and EPL through pcxtoppm, the PCL raster and the ^GFB field through
// their decoders), the ESC/P jobs are framed per page, the page-counting run sends
// nothing and a send that fails stops the job.
#include "PrinterPeers.h"
#include "RasterDecoders.h"

#include "LabelTestSupport.h"
#include "platform/Clock.h"
#include "platform/ui/Display.h"
#include "support/Tools.h"

namespace {

using namespace raster_testing;
using label_testing::ReadBytes;
using printer_peers::LoopbackPrinter;
using testing_support::HasTool;
using testing_support::RunTool;

// Three pages of 50 x 30 mm, each with its number in large letters and a frame.
const std::string kThreePages =
    "<PP 50 30 1 1 1 1><FS 20><CT L 2 2 40>Page 1</CT><CX 1 1 46 26 0.5><EP>"
    "<CT L 2 2 40>Page 2</CT><CX 1 1 46 26 0.5><EP><CT L 2 2 40>Page 3</CT><CX 1 1 46 26 0.5><EF>";

// Goes through pcxtoppm so that two pictures are compared dot by dot, however their PCX bytes were
// encoded.
DotImage PcxDots(const std::string& pcx)
{
    return ReadPpm(RunTool({"pcxtoppm"}, pcx).output);
}

// Runs report templates against a loopback listener that lives for one test. Jobs run in the same
// test share that listener, the device folder and the context, so transmissions add up from job to
// job.
class PagePrintJobsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Checked before the display starts: pcxtoppm reads the PCX page files and bmptopnm the
        // BMP ones.
        if (!HasTool("pcxtoppm") || !HasTool("bmptopnm"))
            GTEST_SKIP() << "netpbm is not installed";
        // Pages are drawn with the window layer's GDI (headless here).
        ui::DisplayOptions options;
        options.backEnd = ui::DisplayBackEnd::Headless;
        ASSERT_TRUE(ui::StartDisplay(options));
        state.messages.SetDefaultPrintMessages();
        context.appState = &state;
        context.appFolder = u"\\";
        context.SetDataSlotCount(20);
        // With connection type 4 the job goes over TCP to the server and port below; the port is
        // the one the listener got.
        Profile().connectionType = 4;
        Profile().serverText = u"127.0.0.1";
        Profile().portText = CString(std::to_string(printer.Port()));
        Profile().waitTime = 1;
    }

    PrinterProfile& Profile() { return state.currentPrinter; }

    // The output device is left empty, unlike in LabelJob::Run, so the job goes to the profile's
    // connection instead of a file. Returns the print entry's result: 1 when the job went through,
    // 0 when it failed.
    int Run(int type, const std::string& text)
    {
        Profile().printerType = type;
        folder.WriteFile("report.txt", text);
        CString remote;
        return PrintReport(context, folder.Device("report.txt"), CString(), CString(), CString(), CString(), nullptr,
                           &remote, CString(), ui::HWND());
    }
    // Page files are named by page number, so a later copy or job that uses the same name replaces
    // them. Read them before the next Run.
    std::string PageFile(const std::string& name) { return ReadBytes(folder.Path() / "VUvuriri_Temp" / name); }
    std::string Errors() const { return context.errorText.ToUtf8(); }

    DeviceFolder folder;
    // Declaration order counts here: useClock takes clock, and context points to state, so each
    // must be built after, and destroyed before, what it refers to.
    platform::VirtualClock clock;
    platform::ScopedClock useClock{clock};
    LoopbackPrinter printer;
    AppState state;
    PrintContext context;
};

// The PCX a TSPL transmission downloads.
std::string TsplPcx(const std::string& transmission)
{
    // The header has a comma of its own, so the search for the comma that ends the length starts
    // behind the header. In DOWNLOAD F,"QuorvelT.PCX",1234, the length is 1234 and the picture is
    // the next 1234 bytes. It is cut by length because binary data may hold any byte, commas and
    // line ends included.
    const size_t lengthAt = std::string("DOWNLOAD F,\"QuorvelT.PCX\",").size();
    const size_t comma = transmission.find(',', lengthAt);
    const size_t length = std::stoul(transmission.substr(lengthAt, comma - lengthAt));
    return transmission.substr(comma + 1, length);
}

TEST_F(PagePrintJobsTest, TsplCopiesArriveAsWholeSetsInOrder)
{
    // Two copies of three pages give six transmissions, in the order 1 2 3 1 2 3; page i of the
    // first set is therefore compared with index i + 3.
    ASSERT_EQ(Run(-20, "<NI 2>" + kThreePages), 1) << Errors();
    const std::vector<std::string> got = printer.Transmissions(6);
    ASSERT_EQ(got.size(), 6u);
    std::vector<DotImage> pages;
    for (const std::string& transmission : got) {
        // Each transmission asks for a single print, so the copies come from repeated
        // transmissions and not from a count given to the printer.
        EXPECT_NE(transmission.find("SIZE 50 mm,30 mm\r\nCLS\r\nPUTPCX 0,0,\"QuorvelT.PCX\"\r\nPRINT 1,1\r\n"),
                  std::string::npos);
        pages.push_back(PcxDots(TsplPcx(transmission)));
    }
    // The run's page files (of the second copy) are what was sent.
    for (int page = 0; page < 3; ++page) {
        SCOPED_TRACE(page + 1);
        EXPECT_EQ(pages[static_cast<size_t>(page)].width, 400);  // 50 mm at 8 dots per mm
        EXPECT_TRUE(pages[static_cast<size_t>(page)] == pages[static_cast<size_t>(page) + 3]) << "the same page in both sets";
        EXPECT_TRUE(pages[static_cast<size_t>(page) + 3] ==
                    PcxDots(PageFile("VUvuriri_ZEBRA_00" + std::to_string(page + 1) + ".PCX")));
        // Two blank pictures would compare equal too, so the page must also hold a fair number of
        // dots.
        EXPECT_GT(pages[static_cast<size_t>(page)].DotsFrom(0), 500);
    }
    EXPECT_FALSE(pages[0] == pages[1]);
    EXPECT_FALSE(pages[1] == pages[2]);
}

TEST_F(PagePrintJobsTest, PclPagesDecodeToTheirPageFiles)
{
    ASSERT_EQ(Run(-23, "<NI 2><PP 100 60 5 5 5 5><FS 20><CT L 2 2 80>PCL one</CT><CF 30 30 10 0.5>"
                       "<EP><CT L 2 2 80>PCL two</CT><LN 0 20 80 0 1><EF>"),
              1)
        << Errors();
    const std::vector<std::string> got = printer.Transmissions(4);
    ASSERT_EQ(got.size(), 4u);
    for (size_t i = 0; i < got.size(); ++i) {
        SCOPED_TRACE(i);
        // The literal is split because E is a hex digit and would otherwise be read as part of the
        // \x1b escape.
        EXPECT_EQ(got[i].substr(0, 2), "\x1b" "E");
        EXPECT_EQ(got[i].substr(got[i].size() - 6), "\x1b*rC\x1b" "E");
        // i % 2 + 2 maps 0 and 2 to 2, and 1 and 3 to 3, so both sets are held against the second
        // one.
        EXPECT_EQ(got[i], got[i % 2 + 2]) << "the copies repeat the set";
    }
    for (int page = 1; page <= 2; ++page) {
        SCOPED_TRACE(page);
        const DotImage file = PcxDots(PageFile("VUvuriri_PCL_00" + std::to_string(page) + ".PCX"));
        // Page 1 is got[2] and page 2 is got[3]: the second set, whose page files are the ones
        // left in the folder.
        const std::string& stream = got[static_cast<size_t>(page) + 1];
        // A landscape page is turned into portrait: the graphic is the page file's size.
        EXPECT_LT(file.width, file.height);
        EXPECT_NE(stream.find("\x1b*r" + std::to_string(file.height) + "T\x1b*r" + std::to_string(file.width) + "S"),
                  std::string::npos);
        // Decode the rows: pairs of (n, d), ESC *b1Y for a white row.
        DotImage decoded(file.width, file.height);
        size_t at = stream.find("\x1b*r1U") + 5;
        int row = 0;
        while (stream.compare(at, 4, "\x1b*rC") != 0) {
            if (stream.compare(at, 5, "\x1b*b1Y") == 0) {
                at += 5;
                ++row;
                continue;
            }
            // A row with dots reads ESC *b1m, a byte count, W and that many bytes; a count of 6
            // means three pairs. Anything else must end the test here, since the loop would not
            // move past it.
            ASSERT_EQ(stream.compare(at, 5, "\x1b*b1m"), 0) << "at " << at;
            const size_t w = stream.find('W', at);
            const int n = std::stoi(stream.substr(at + 5, w - at - 5));
            int x = 0;
            for (int p = 0; p < n; p += 2) {
                // The first byte of a pair is the repeat count less one: 3 followed by 0xFF stands
                // for four bytes, 32 set dots. The casts keep bytes above 127 from turning
                // negative where char is signed.
                const int repeat = static_cast<unsigned char>(stream[w + 1 + static_cast<size_t>(p)]) + 1;
                const int data = static_cast<unsigned char>(stream[w + 2 + static_cast<size_t>(p)]);
                for (int r = 0; r < repeat; ++r, x += 8)
                    for (int bit = 0; bit < 8 && x + bit < file.width; ++bit)
                        decoded.Set(x + bit, row, (data >> (7 - bit)) & 1);
            }
            at = w + 1 + static_cast<size_t>(n);
            ++row;
        }
        EXPECT_TRUE(decoded == file) << "pixel for pixel";
        EXPECT_GT(file.DotsFrom(0), 300);
    }
}

TEST_F(PagePrintJobsTest, EscPagesAreJobsOfTheirOwn)
{
    struct Case {
        int type;
        std::string before;
        std::string after;
    };
    // The NUL run is built by count, as a string literal would end at its first NUL. Type -31 has
    // no frame to check, so its empty strings match any job.
    const Case cases[] = {
        {-24, "\x1b" "3\x18\r\r", "\x1b@"},
        {-25, "\x1b@", "\x1b@"},
        {-29, "\x1b@", "\x1b@"},
        {-27, std::string(350, '\0') + "\x1b@\x1b" "ia\x01", "\x1a\x1b@"},
        {-31, "", ""},
    };
    // The listener keeps what earlier cases sent, so the total grows 3, 6, 9 and so on, and the
    // current case owns the last three.
    size_t sent = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.type);
        ASSERT_EQ(Run(c.type, kThreePages), 1) << Errors();
        sent += 3;
        const std::vector<std::string> got = printer.Transmissions(sent);
        ASSERT_EQ(got.size(), sent);
        for (size_t i = sent - 3; i < sent; ++i) {
            EXPECT_EQ(got[i].substr(0, c.before.size()), c.before);
            EXPECT_EQ(got[i].substr(got[i].size() - c.after.size()), c.after);
        }
        EXPECT_NE(got[sent - 3], got[sent - 2]);
        if (c.type == -24) {
            const std::string& job = got[sent - 1];
            // Takes off the 5 bytes of the opening and the 2 of the closing ESC @, 7 in all, which
            // leaves the bands alone.
            const Decoded bands = DecodeEscBands(job.substr(5, job.size() - 7));
            EXPECT_EQ(bands.error, "");
            const DotImage page = ReadPbm(RunTool({"bmptopnm"}, PageFile("VUvuriri_ESC_003.BMP")).output);
            // The decoded bands can reach beyond the page on the right and at the bottom. Cropping
            // cuts the columns; shortening the row-by-row dots to width times height cuts the rows
            // below.
            DotImage top = bands.image.Cropped(page.width);
            top.height = page.height;
            top.dots.resize(static_cast<size_t>(page.width) * page.height);
            EXPECT_TRUE(top == page) << "the last page's bands";
        }
    }
}

TEST_F(PagePrintJobsTest, ZebraBitmapPagesCarryTheirPageFiles)
{
    ASSERT_EQ(Run(-16, kThreePages), 1) << Errors();
    std::vector<std::string> got = printer.Transmissions(3);
    ASSERT_EQ(got.size(), 3u);
    for (int page = 1; page <= 3; ++page) {
        const std::string& zpl = got[static_cast<size_t>(page) - 1];
        // The label length of 240 is the page's 30 mm at 8 dots per mm.
        EXPECT_EQ(zpl.substr(0, 26), "^XA^MNN^MUD^PON^LL240^GFB,");
        EXPECT_EQ(zpl.substr(zpl.size() - 3), "^XZ");
        const DotImage file =
            ReadPbm(RunTool({"bmptopnm"}, PageFile("VUvuriri_ZEBRA_00" + std::to_string(page) + ".BMP")).output);
        EXPECT_TRUE(DecodeZplGraphic(zpl).image.Cropped(file.width) == file) << page;
    }
    for (int type : {-15, -17}) {
        SCOPED_TRACE(type);
        ASSERT_EQ(Run(type, kThreePages), 1) << Errors();
        // The three transmissions of type -16 come first, so the totals are 6 after type -15 and 9
        // after type -17.
        got = printer.Transmissions(type == -15 ? 6 : 9);
        const std::string& last = got.back();
        const std::string file = PageFile("VUvuriri_ZEBRA_003.PCX");
        // The page file must appear byte for byte; the last transmission is page 3, hence file
        // 003.
        const size_t at = last.find(file);
        ASSERT_NE(at, std::string::npos) << "the page file inside the stream";
        EXPECT_TRUE(PcxDots(last.substr(at, file.size())) == PcxDots(file));
        EXPECT_GT(PcxDots(file).DotsFrom(0), 500);
        EXPECT_EQ(last.substr(0, type == -15 ? 18 : 3), type == -15 ? "! 8 200 200 240 1\r" : "\nN\n");
    }
}

TEST_F(PagePrintJobsTest, CountingRunSendsNothingAndAFailedSendStops)
{
    // PT makes the entry count the pages first; only the real run sends.
    ASSERT_EQ(Run(-20, "<PP 50 30 1 1 1 1><PT L 2 2 10><EP><PT L 2 2 10><EF>"), 1) << Errors();
    // Had the counting run sent its pages as well, four transmissions would have arrived.
    EXPECT_EQ(printer.Transmissions(2).size(), 2u);
    EXPECT_EQ(context.totalPages, 2);

    // Points the profile at a free port, away from the listener, so the connection fails.
    Profile().portText = CString(std::to_string(testing_support::FreeLoopbackPort()));
    EXPECT_EQ(Run(-23, "<NI 2>" + kThreePages), 0);
    // The whole error text is compared, so a second message from a later page or copy would show
    // up here.
    EXPECT_EQ(Errors(), "195:Can't open port.");
    EXPECT_EQ(printer.Transmissions(2).size(), 2u);
}

}  // namespace
