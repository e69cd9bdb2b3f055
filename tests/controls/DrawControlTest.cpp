// The Draw control on a running page: strokes and taps drawn by injected stylus input
// with their events, the stroke watch on a virtual clock, the drawing operations and
// commands checked pixel by pixel in the canvas, and drawings saved in every format and
// read back by netpbm and file(1).
#include "ControlTestSupport.h"

#include "controls/CMySignature.h"
#include "controls/DrawCommands.h"
#include "platform/Clock.h"
#include "platform/FileSystem.h"
#include "platform/imaging/Image.h"
#include "actions/ExecutionContext.h"
#include "platform/ui/Display.h"
#include "runtime/ErrorRecord.h"
#include "support/Tools.h"

#include <filesystem>

namespace controls_test {
namespace {

using testing_support::HasTool;
using testing_support::RunTool;

constexpr int kDrawControl = 7;
constexpr ui::COLORREF kBlack = ui::RGB(0, 0, 0);
constexpr ui::COLORREF kWhite = ui::RGB(255, 255, 255);
constexpr ui::COLORREF kRed = ui::RGB(255, 0, 0);

class DrawControlTest : public ControlPageTest {
protected:
    // Page 1 holding the Draw control 1 at (10, 10), 100 x 60 design units, with the given
    // extra columns; each of X10, X11, X12 runs a probe named after the event. The
    // after-open probe "run" runs the checks, then the page closes.
    void RunPage(const testing_support::FieldValues& extra, std::function<void(CMyFormDlg&, CMySignature&)> checks)
    {
        project.AddPage(1, u"Draw", true, {{u"PAGEVN", u"X13"}});
        testing_support::FieldValues columns{{u"PGDWDT", u"100"}, {u"PGDHGT", u"60"}};
        columns.insert(columns.end(), extra.begin(), extra.end());
        project.AddControl(1, 1, kDrawControl, u"SIG", columns);
        project.AddAction(1, 1, u"X10", 1, kProbeCode, u"down");
        project.AddAction(1, 1, u"X11", 1, kProbeCode, u"move");
        project.AddAction(1, 1, u"X12", 1, kProbeCode, u"up");
        ControlPageTest::RunPage([&](CMyFormDlg& page) {
            CMySignature* draw = ControlOf<CMySignature>(page, 1);
            ASSERT_NE(draw, nullptr);
            ASSERT_NE(draw->CanvasDc(), nullptr);
            checks(page, *draw);
        });
    }

    // Runs one action of the command table on the page, as the executor hands it over.
    static ErrorRecord RunCommand(CMyFormDlg& page, int32_t code, const CString& parameters, ErrorRecord errors = {})
    {
        ExecutionContext context;
        context.AttachRecords(&errors, nullptr, nullptr);
        CommandArgs args;
        args.actionId = 77;
        args.parameters = parameters;
        args.context = &context;
        switch (code) {
        case 15: CmdSaveDrawing(&page, args); break;
        case 177: CmdDrawSetStyle(&page, args); break;
        case 179: CmdDrawImageFile(&page, args); break;
        case 181: CmdDrawText(&page, args); break;
        case 251: CmdDrawRectangle(&page, args); break;
        case 252: CmdDrawEllipse(&page, args); break;
        case 334: CmdDrawLine(&page, args); break;
        default: ADD_FAILURE() << "no such draw command " << code;
        }
        return errors;
    }

    static ui::COLORREF At(CMySignature& draw, int x, int y) { return ui::GetPixel(draw.CanvasDc(), x, y); }

    // The screen point of a canvas pixel.
    static ui::POINT Screen(CMySignature& draw, int x, int y)
    {
        ui::POINT point{x, y};
        ui::ClientToScreen(draw.GetSafeHwnd(), &point);
        return point;
    }

    static void Stylus(ui::UINT message, CMySignature& draw, int x, int y)
    {
        ui::InjectMouse(message, Screen(draw, x, y), message == ui::WM_LBUTTONUP ? 0 : ui::MK_LBUTTON);
        ui::PumpMessages();
    }
};

CString Fields(std::initializer_list<CString> fields)
{
    CString text;
    bool first = true;
    for (const CString& field : fields) {
        if (!first)
            text += kSeparator;
        text += field;
        first = false;
    }
    return text;
}

TEST_F(DrawControlTest, StrokesDotsAndTheirEvents)
{
    RunPage({{u"PGDEVN", Events({u"X10", u"X11", u"X12"})}}, [&](CMyFormDlg&, CMySignature& draw) {
        EXPECT_EQ(draw.type, 7);
        EXPECT_FALSE(draw.IsDrawnOn());
        // A stroke from (10, 10) to (40, 10) in black, one pixel wide.
        Stylus(ui::WM_LBUTTONDOWN, draw, 10, 10);
        Stylus(ui::WM_MOUSEMOVE, draw, 40, 10);
        Stylus(ui::WM_LBUTTONUP, draw, 40, 10);
        EXPECT_EQ(At(draw, 25, 10), kBlack);
        EXPECT_EQ(At(draw, 25, 12), kWhite);
        EXPECT_TRUE(draw.IsDrawnOn());

        // A tap leaves a 2 x 2 dot whatever the pen width.
        draw.SetPenWidth(5);
        draw.SetPenColor(kRed);
        Stylus(ui::WM_LBUTTONDOWN, draw, 60, 30);
        Stylus(ui::WM_LBUTTONUP, draw, 60, 30);
        for (auto [x, y] : {std::pair{60, 30}, {61, 30}, {60, 31}, {61, 31}})
            EXPECT_EQ(At(draw, x, y), kRed) << x << "," << y;
        for (auto [x, y] : {std::pair{59, 30}, {62, 30}, {60, 29}, {60, 32}})
            EXPECT_EQ(At(draw, x, y), kWhite) << x << "," << y;
        EXPECT_FALSE(draw.IsBlackAndWhiteOnly());
    });
    EXPECT_EQ(ProbesRun(), (std::vector<CString>{u"run", u"down", u"move", u"up", u"down", u"up"}));
}

TEST_F(DrawControlTest, DisabledOrSilentControls)
{
    // Disabled: the events run, nothing is drawn and nothing counts as drawn.
    RunPage({{u"PGDEVN", Events({u"X10", u"X11", u"X12"})}, {u"PGDEDT", u"0"}}, [&](CMyFormDlg&, CMySignature& draw) {
        EXPECT_TRUE(draw.IsWindowEnabled()) << "only the flag says disabled";
        Stylus(ui::WM_LBUTTONDOWN, draw, 10, 10);
        Stylus(ui::WM_MOUSEMOVE, draw, 40, 10);
        Stylus(ui::WM_LBUTTONUP, draw, 40, 10);
        Stylus(ui::WM_LBUTTONDOWN, draw, 20, 20);
        Stylus(ui::WM_LBUTTONUP, draw, 20, 20);
        EXPECT_EQ(At(draw, 25, 10), kWhite);
        EXPECT_EQ(At(draw, 20, 20), kWhite);
        EXPECT_FALSE(draw.IsDrawnOn());
    });
    EXPECT_EQ(ProbesRun(), (std::vector<CString>{u"run", u"down", u"move", u"up", u"down", u"up"}));
}

TEST_F(DrawControlTest, AnEmptyEventListRaisesNothingButDraws)
{
    RunPage({{u"PGDEVN", u""}}, [&](CMyFormDlg&, CMySignature& draw) {
        Stylus(ui::WM_LBUTTONDOWN, draw, 10, 10);
        Stylus(ui::WM_MOUSEMOVE, draw, 10, 40);
        Stylus(ui::WM_LBUTTONUP, draw, 10, 40);
        EXPECT_EQ(At(draw, 10, 25), kBlack);
        EXPECT_TRUE(draw.IsDrawnOn());
    });
    EXPECT_EQ(ProbesRun(), (std::vector<CString>{u"run"}));
}

TEST_F(DrawControlTest, LeavingTheControlEndsTheStrokeWithinOneWatchTick)
{
    RunPage({{u"PGDEVN", Events({u"X12"})}}, [&](CMyFormDlg&, CMySignature& draw) {
        platform::VirtualClock clock;
        platform::ScopedClock scoped(clock);
        Stylus(ui::WM_LBUTTONDOWN, draw, 10, 10);
        Stylus(ui::WM_MOUSEMOVE, draw, 30, 10);
        EXPECT_TRUE(draw.IsPenDown());
        // Out of the control: the segment towards the point is drawn, then the watch
        // lifts the pen.
        Stylus(ui::WM_MOUSEMOVE, draw, 30, 200);
        clock.Advance(250);
        ui::PumpMessages();
        EXPECT_FALSE(draw.IsPenDown());
        // Moves draw no more; the release outside still raises X12 and draws no dot.
        Stylus(ui::WM_MOUSEMOVE, draw, 60, 20);
        Stylus(ui::WM_LBUTTONUP, draw, 30, 200);
        EXPECT_EQ(At(draw, 30, 50), kBlack) << "the segment up to the edge";
        EXPECT_EQ(At(draw, 45, 15), kWhite) << "nothing after the pen was lifted";
    });
    EXPECT_EQ(ProbesRun(), (std::vector<CString>{u"run", u"up"}));
}

TEST_F(DrawControlTest, ShapesTextAndClears)
{
    RunPage({}, [&](CMyFormDlg& page, CMySignature& draw) {
        // Thickness 3 on a box 4 wide: two frames, the third would have no width.
        RunCommand(page, 251, Fields({u"CTRL(1)", u"10", u"10", u"4", u"10", u"\"000000000\"", u"3", u"0", u""}));
        EXPECT_EQ(At(draw, 10, 12), kBlack);
        EXPECT_EQ(At(draw, 11, 12), kBlack);
        EXPECT_EQ(At(draw, 12, 12), kBlack) << "the second frame's right side";
        EXPECT_EQ(At(draw, 13, 12), kBlack);
        EXPECT_EQ(At(draw, 11, 11), kBlack);
        EXPECT_EQ(At(draw, 12, 13), kBlack);

        // A filled rectangle and an exact partial clear of (10, 20)-(40, 60).
        RunCommand(page, 251,
                   Fields({u"CTRL(1)", u"5", u"15", u"60", u"50", u"\"000000000\"", u"1", u"1", u"\"000000000\""}));
        draw.Clear(10, 20, 30, 40);
        EXPECT_EQ(At(draw, 10, 20), kWhite);
        EXPECT_EQ(At(draw, 39, 59), kWhite);
        EXPECT_EQ(At(draw, 9, 20), kBlack);
        EXPECT_EQ(At(draw, 40, 20), kBlack);
        EXPECT_EQ(At(draw, 10, 19), kBlack);

        // A partial clear keeps the drawn-on state; a whole clear resets it.
        ui::InjectMouse(ui::WM_LBUTTONDOWN, Screen(draw, 80, 5), ui::MK_LBUTTON);
        ui::InjectMouse(ui::WM_LBUTTONUP, Screen(draw, 80, 5));
        ui::PumpMessages();
        ASSERT_TRUE(draw.IsDrawnOn());
        draw.Clear(0, 0, 10, 10);
        EXPECT_TRUE(draw.IsDrawnOn());
        draw.Clear(0, 0, 0, 0);
        EXPECT_FALSE(draw.IsDrawnOn());
        EXPECT_EQ(At(draw, 30, 30), kWhite);

        // An unfilled ellipse over a stroke leaves the stroke visible inside it.
        RunCommand(page, 334, Fields({u"CTRL(1)", u"20", u"30", u"60", u"30", u"\"000000000\"", u"1", u"1"}));
        RunCommand(page, 252, Fields({u"CTRL(1)", u"10", u"10", u"80", u"40", u"\"000000000\"", u"1", u"0", u""}));
        EXPECT_EQ(At(draw, 40, 30), kBlack);
        EXPECT_EQ(At(draw, 10, 30), kBlack) << "the ellipse's left end";
        EXPECT_EQ(At(draw, 40, 20), kWhite);

        // A dashed line of width 2 is drawn solid.
        draw.Clear(0, 0, 0, 0);
        RunCommand(page, 334, Fields({u"CTRL(1)", u"0", u"45", u"90", u"45", u"\"000000000\"", u"2", u"2"}));
        for (int x = 0; x < 80; ++x)
            ASSERT_EQ(At(draw, x, 45), kBlack) << x;
        // Width 1 dashed has gaps.
        RunCommand(page, 334, Fields({u"CTRL(1)", u"0", u"50", u"90", u"50", u"\"000000000\"", u"1", u"2"}));
        int gaps = 0;
        for (int x = 0; x < 80; ++x)
            gaps += At(draw, x, 50) == kWhite ? 1 : 0;
        EXPECT_GT(gaps, 10);
        EXPECT_TRUE(draw.IsBlackAndWhiteOnly());

        // Text without a style: "System" 12, black, left-aligned even after a centre
        // alignment was set.
        draw.Clear(0, 0, 0, 0);
        draw.SetAlignment(1);
        RunCommand(page, 181, Fields({u"CTRL(1)", u"0", u"0", u"100", u"30", u"\"Il & W\""}));
        EXPECT_EQ(draw.TextAlignment(), 0);
        int firstInk = -1;
        for (int x = 0; x < 100 && firstInk < 0; ++x)
            for (int y = 0; y < 30; ++y)
                if (At(draw, x, y) != kWhite) {
                    firstInk = x;
                    break;
                }
        EXPECT_GE(firstInk, 0);
        EXPECT_LT(firstInk, 5) << "left-aligned";
        draw.UpdateWindow();
        EXPECT_TRUE(ui::SaveScreenshot(TestOutputPath("draw-shapes.png")));

        // A red line spoils black and white for good, even once cleared.
        RunCommand(page, 334, Fields({u"CTRL(1)", u"0", u"55", u"90", u"55", u"\"255000000\"", u"1", u"1"}));
        draw.Clear(0, 0, 0, 0);
        EXPECT_FALSE(draw.IsBlackAndWhiteOnly());
    });
}

TEST_F(DrawControlTest, StyleCommandAndFieldRules)
{
    RunPage({}, [&](CMyFormDlg& page, CMySignature& draw) {
        struct Case {
            CString parameters;
            ui::COLORREF color;
            int width;
            int alignment;
        };
        const std::vector<Case> cases = {
            {Fields({u"CTRL(1)", u"3", u"4"}), kBlack, 4, 0},                       // width in pixels, unscaled
            {Fields({u"CTRL(1)", u"1", u"\"255000000\""}), kRed, 4, 0},            // pen colour
            {Fields({u"CTRL(1)", u"1", u"\"red\""}), kBlack, 4, 0},               // not nine digits: black
            {Fields({u"CTRL(1)", u"2", u"\"Arial\"", u"10", u"0", u"3", u""}), kBlack, 4, 2},  // right
            {Fields({u"CTRL(1)", u"2", u"\"Arial\"", u"10", u"0", u"1", u""}), kBlack, 4, 0},  // 1 is left
            {Fields({u"CTRL(1)", u"2", u"\"Arial\"", u"10", u"0", u"2", u""}), kBlack, 4, 1},  // centre
            {Fields({u"VAR(1)", u"3", u"9"}), kBlack, 4, 1},                     // not a control reference
            {Fields({u"CTRL(1", u"3", u"9"}), kBlack, 4, 1},                     // no closing parenthesis
            {Fields({u"CTRL(2)", u"3", u"9"}), kBlack, 4, 1},                    // no such Draw control
        };
        for (const Case& c : cases) {
            RunCommand(page, 177, c.parameters);
            EXPECT_EQ(draw.PenColor(), c.color) << c.parameters;
            EXPECT_EQ(draw.PenWidth(), c.width) << c.parameters;
            EXPECT_EQ(draw.TextAlignment(), c.alignment) << c.parameters;
        }

        // Coordinates drop their fraction before scaling: 10.9 is drawn at 10.
        draw.Clear(0, 0, 0, 0);
        RunCommand(page, 251, Fields({u"CTRL(1)", u"10.9", u"10.9", u"5", u"5", u"\"000000000\"", u"1", u"0", u""}));
        EXPECT_EQ(At(draw, 10, 10), kBlack);
        EXPECT_EQ(At(draw, 11, 11), kWhite);
    });
}

TEST_F(DrawControlTest, ImageFilesAndTheirErrors)
{
    RunPage({}, [&](CMyFormDlg& page, CMySignature& draw) {
        // A 4 x 4 picture: white with a red left half.
        platform::imaging::Image picture(4, 4, 24);
        for (long y = 0; y < 4; ++y)
            for (long x = 0; x < 4; ++x)
                picture.SetPixelColor(x, y, x < 2 ? platform::imaging::RgbColor(255, 0, 0)
                                                  : platform::imaging::RgbColor(255, 255, 255));
        ASSERT_TRUE(picture.Save(u"\\half.bmp", platform::imaging::kFormatBmp));

        const ui::COLORREF grey = ui::RGB(128, 128, 128);
        struct Case {
            int transparency;
            ui::COLORREF rightHalf;  // what the white half of the picture leaves
        };
        for (const Case& c : {Case{1, kWhite}, Case{5, grey}, Case{3, grey}}) {
            draw.SetBackColor(u"128128128");
            draw.Clear(0, 0, 0, 0);
            const ErrorRecord errors =
                RunCommand(page, 179, Fields({u"CTRL(1)", u"0", u"0", u"0", u"0", u"1", u"0", u"\"\\half.bmp\"",
                                              IntToString(c.transparency), u""}));
            EXPECT_EQ(errors.code, 0) << errors.message;
            EXPECT_EQ(At(draw, 0, 0), kRed) << c.transparency;
            EXPECT_EQ(At(draw, 3, 3), c.rightHalf) << c.transparency;
            EXPECT_EQ(At(draw, 4, 0), grey) << "natural size";
        }

        // Fit mode 2 with width and height 0 stretches over the rest of the canvas.
        draw.SetBackColor(u"255255255");
        draw.Clear(0, 0, 0, 0);
        RunCommand(page, 179, Fields({u"CTRL(1)", u"10", u"10", u"0", u"0", u"2", u"0", u"\"\\half.bmp\"", u"1", u""}));
        const int w = draw.CanvasWidth();
        const int h = draw.CanvasHeight();
        EXPECT_EQ(At(draw, 10, 10), kRed);
        EXPECT_EQ(At(draw, 10 + (w - 10) / 4, h - 1), kRed);
        EXPECT_EQ(At(draw, w - 1, h - 1), kWhite);
        EXPECT_EQ(At(draw, 9, 9), kWhite);

        // A missing file: -14 with its message and place; the next command keeps it. The
        // black-and-white flag is gone anyway.
        CMySignature fresh;
        ErrorRecord errors = RunCommand(
            page, 179, Fields({u"CTRL(1)", u"0", u"0", u"0", u"0", u"1", u"0", u"\"\\none.bmp\"", u"1", u""}));
        EXPECT_EQ(errors.code, -14);
        EXPECT_EQ(errors.message, CString(u"Unable to load file!"));
        EXPECT_EQ(errors.location, CString(u"1.601"));
        EXPECT_EQ(errors.actionId, 77);
        errors = RunCommand(page, 181, Fields({u"CTRL(1)", u"0", u"0", u"10", u"10", u"\"x\""}), errors);
        EXPECT_EQ(errors.code, -14);
        EXPECT_EQ(fresh.DrawImageFile(0, 0, 0, 0, 1, u"\\none.bmp", 0, 1, 0), CString(u"Unable to load file!"));
        EXPECT_FALSE(fresh.IsBlackAndWhiteOnly());

        // No such Draw control: nothing is drawn and the record is cleared.
        errors = RunCommand(page, 179,
                            Fields({u"CTRL(9)", u"0", u"0", u"0", u"0", u"1", u"0", u"\"\\half.bmp\"", u"1", u""}),
                            errors);
        EXPECT_EQ(errors.code, 0);
        EXPECT_EQ(errors.message, CString());
        EXPECT_EQ(errors.location, CString());
    });
}

TEST_F(DrawControlTest, ResizingKeepsTheDrawingAtTheTopLeft)
{
    RunPage({{u"PGDBCR", u"000000255"}}, [&](CMyFormDlg&, CMySignature& draw) {
        const ui::COLORREF blue = ui::RGB(0, 0, 255);
        draw.DrawLine(0, 5, 200, 5, kRed, 1, kDrawPenSolid);
        const int width = draw.CanvasWidth();
        draw.SetWidth(160);
        EXPECT_GT(draw.CanvasWidth(), width);
        EXPECT_EQ(At(draw, width - 1, 5), kRed);
        EXPECT_EQ(At(draw, width + 5, 5), blue) << "the new area has the back colour";
        draw.SetWidth(40);
        EXPECT_EQ(draw.CanvasWidth(), draw.GetClientRect().right);
        EXPECT_EQ(At(draw, 10, 5), kRed);
    });
}

// ---- Saving ------------------------------------------------------------------------------------

// No temporary picture is left anywhere on the device.
void ExpectNoTemporaryPicture(const std::filesystem::path& root)
{
    for (const auto& entry : std::filesystem::recursive_directory_iterator(root))
        if (entry.path().filename().string().rfind("tempBMP", 0) == 0)
            ADD_FAILURE() << "left behind: " << entry.path();
}

// What file(1) says about a file.
std::string Describe(const std::filesystem::path& file)
{
    return RunTool({"file", "-b", file.string()}).output;
}

TEST_F(DrawControlTest, SavedInEveryFormatAndReadBackByOtherTools)
{
    if (!HasTool("file") || !HasTool("bmptopnm") || !HasTool("jpegtopnm") || !HasTool("giftopnm") ||
        !HasTool("pcxtoppm"))
        GTEST_SKIP() << "file or netpbm is missing";
    // The device as the project tool leaves it: the project's folder and nothing else; the
    // temporary picture goes to the working folder, which every device has.
    const std::filesystem::path root = project.DeviceRoot();
    RunPage({{u"PGDBDR", u"1"}}, [&](CMyFormDlg& page, CMySignature& draw) {
        draw.DrawLine(0, 10, 60, 10, kBlack, 1, kDrawPenSolid);
        struct Case {
            CString name;
            CString format;
            const char* tool;
            const char* describes;  // what file(1) must say of a black-and-white drawing
        };
        const std::vector<Case> blackAndWhite = {
            {u"bw.bmp", u"1", "bmptopnm", "x 1"},
            {u"bw.jpg", u"0", "jpegtopnm", "components 1"},
            {u"bw.gif", u"3", "giftopnm", "GIF image data"},
            {u"bw.pcx", u"4", "pcxtoppm", "PCX"},
            {u"bw.img", u"9", "bmptopnm", "x 1"},
        };
        for (const Case& c : blackAndWhite) {
            const ErrorRecord errors = RunCommand(page, 15, Fields({u"CTRL(1)", u"\"\\" + c.name + u"\"", c.format}));
            ASSERT_EQ(errors.code, 0) << c.name << ": " << errors.message;
            const std::filesystem::path file = root / c.name.ToUtf8();
            EXPECT_NE(Describe(file).find(c.describes), std::string::npos) << c.name << ": " << Describe(file);
            const auto pnm = RunTool({c.tool, file.string()});
            EXPECT_EQ(pnm.exitCode, 0) << c.name;
            EXPECT_FALSE(pnm.output.empty()) << c.name;
        }
        // The picture's size is the window's less its frame; the line is where it was.
        platform::imaging::Image bmp(u"\\bw.bmp", platform::imaging::kFormatBmp);
        ASSERT_TRUE(bmp.IsValid());
        const ui::RECT outer = draw.GetWindowRect();
        EXPECT_EQ(bmp.GetWidth(), static_cast<uint32_t>(outer.right - outer.left - 2));
        EXPECT_EQ(bmp.GetHeight(), static_cast<uint32_t>(outer.bottom - outer.top - 2));
        EXPECT_EQ(bmp.GetBpp(), 1u);
        EXPECT_EQ(bmp.GetPixelColor(5, bmp.GetHeight() - 1 - 10), platform::imaging::RgbColor(0, 0, 0));
        EXPECT_EQ(bmp.GetPixelColor(5, bmp.GetHeight() - 1 - 12), platform::imaging::RgbColor(255, 255, 255));
        platform::imaging::Image pcx(u"\\bw.pcx", platform::imaging::kFormatPcx);
        EXPECT_EQ(pcx.GetBpp(), 1u);

        // One red line: 24-bit JPEG, PCX as deep as the temporary BMP, GIF of 8 bits.
        draw.DrawLine(0, 20, 60, 20, kRed, 1, kDrawPenSolid);
        for (const CString& name : {CString(u"c.jpeg"), CString(u"c.pcx"), CString(u"c.gif")})
            ASSERT_EQ(RunCommand(page, 15, Fields({u"CTRL(1)", u"\"\\" + name + u"\"", u"0"})).code, 0) << name;
        EXPECT_NE(Describe(root / "c.jpeg").find("components 3"), std::string::npos) << Describe(root / "c.jpeg");
        EXPECT_EQ(platform::imaging::Image(u"\\c.pcx", platform::imaging::kFormatPcx).GetBpp(), 24u);
        const auto ppm = RunTool({"giftopnm", (root / "c.gif").string()});
        EXPECT_EQ(ppm.exitCode, 0);
        EXPECT_EQ(ppm.output.rfind("P6", 0), 0u) << "a colour picture";

        ExpectNoTemporaryPicture(root);
    });
}

// The fault: the temporary picture went to the program's folder, which the device layout
// users have does not hold, so JPEG, GIF and PCX failed with -1 at 1.136;1.138 there.
TEST_F(DrawControlTest, SaveFailuresNameTheirPlace)
{
    RunPage({}, [&](CMyFormDlg& page, CMySignature&) {
        struct Case {
            CString parameters;
            int32_t code;
            CString location;
        };
        const std::vector<Case> cases = {
            {Fields({u"CTRL(1)", u"\"\\missing\\a.bmp\"", u"1"}), -1, u"1.136;1.138"},
            {Fields({u"CTRL(1)", u"\"\\missing\\a.jpg\"", u"2"}), -506, u"1.136;1.141"},
            {Fields({u"CTRL(4)", u"\"\\a.bmp\"", u"1"}), -310, u"1.137"},
        };
        for (const Case& c : cases) {
            const ErrorRecord errors = RunCommand(page, 15, c.parameters);
            EXPECT_EQ(errors.code, c.code) << c.parameters;
            EXPECT_EQ(errors.location, c.location) << c.parameters;
            EXPECT_EQ(errors.actionId, 77);
        }
        const ErrorRecord notFound = RunCommand(page, 15, cases[2].parameters);
        EXPECT_EQ(notFound.message, CString(u"Error saving draw!\r\nControl not found"));
        ExpectNoTemporaryPicture(project.DeviceRoot());
        EXPECT_FALSE(std::filesystem::exists(project.DeviceRoot() / "Program Files")) << "nothing made beside it";
    });
}

}  // namespace
}  // namespace controls_test
