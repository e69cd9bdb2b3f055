// The Image on a running page: picture paths from the base and project folders, the six
// display modes and the transparency modes checked on the screen's pixels, the press
// effects (the sinking frame, the second picture, the timer that lets go of a pen slid
// away) with the Click and RClick events and their trace texts, and preloading.
#include "ControlTestSupport.h"

#include "controls/CMyImage.h"
#include "platform/Clock.h"
#include "platform/imaging/Image.h"
#include "platform/FileSystem.h"
#include "platform/ui/Display.h"
#include "platform/ui/Gdi.h"
#include "platform/ui/Image.h"
#include "platform/ui/Paint.h"
#include "platform/ui/MessageBox.h"
#include "support/HostileFiles.h"
#include "support/LargePictures.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <functional>

namespace controls_test {
namespace {

using platform::imaging::Color;
using platform::imaging::Image;
using platform::imaging::RgbColor;
constexpr int kImageControl = 11;

const ui::COLORREF kRed = ui::RGB(255, 0, 0);
const ui::COLORREF kGreen = ui::RGB(0, 255, 0);
const ui::COLORREF kBlue = ui::RGB(0, 0, 255);
const ui::COLORREF kMagenta = ui::RGB(255, 0, 255);
const ui::COLORREF kWhite = ui::RGB(255, 255, 255);
const ui::COLORREF kPage = ui::RGB(200, 200, 200);

class ImageTest : public ControlPageTest {
protected:
    void SetUp() override
    {
        ControlPageTest::SetUp();
        std::filesystem::create_directories(project.DeviceRoot() / "Pics");
        // 200 x 100: columns 0-49 red, 50-149 green, 150-199 blue.
        Save(u"\\Pics\\bands.bmp", 200, 100, [](int x, int) {
            return x < 50 ? RgbColor(255, 0, 0) : (x < 150 ? RgbColor(0, 255, 0) : RgbColor(0, 0, 255));
        });
        Save(u"\\Pics\\small.bmp", 40, 30, [](int, int) { return RgbColor(0, 255, 0); });
        Save(u"\\Pics\\red.bmp", 10, 10, [](int, int) { return RgbColor(255, 0, 0); });
        // 20 x 20: the left half (and so the top-left pixel) magenta, the right half green.
        Save(u"\\Pics\\keyed.bmp", 20, 20,
             [](int x, int) { return x < 10 ? RgbColor(255, 0, 255) : RgbColor(0, 255, 0); });
        // 20 x 20 with alpha: the top half clear, the bottom half opaque blue.
        Image alpha(20, 20, 24);
        alpha.AlphaCreate();
        for (int y = 0; y < 20; ++y)
            for (int x = 0; x < 20; ++x) {
                alpha.SetPixelColor(x, y, RgbColor(0, 0, 255));
                alpha.AlphaSet(x, y, y < 10 ? 255 : 0);  // rows counted from the bottom
            }
        ASSERT_TRUE(alpha.Save(u"\\Pics\\alpha.png", platform::imaging::kFormatPng));
    }

    // Writes a picture whose pixel (x, y from the top) has the colour of `color`.
    void Save(const CString& path, int width, int height, std::function<Color(int, int)> color)
    {
        Image image(static_cast<uint32_t>(width), static_cast<uint32_t>(height), 24);
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x)
                image.SetPixelColor(x, height - 1 - y, color(x, y));
        ASSERT_TRUE(image.Save(path, platform::imaging::kFormatBmp));
    }

    // The screen pixel at (x, y) of the control's client area.
    static ui::COLORREF PixelOf(CMyImage& image, int x, int y)
    {
        const ui::RECT rect = image.GetWindowRect();
        return ui::GetScreenPixel(rect.left + x, rect.top + y);
    }
};

TEST(ImagePaths, NamesBecomeFullPaths)
{
    AppState state;
    state.folders.applicationFolder = u"\\Shop";
    struct Case {
        const char16_t* folder;
        const char16_t* name;
        const char16_t* path;
    };
    const std::vector<Case> cases = {
        {u"", u"logo.png", u"\\Shop\\logo.png"},
        {u"", u"\\Images\\logo.png", u"\\Images\\logo.png"},
        {u"", u"sub\\logo.png", u"sub\\logo.png"},  // any backslash: used unchanged
        {u"\\Pics\\", u"\\a.bmp", u"\\Pics\\a.bmp"},
        {u"\\Pics\\", u"a.bmp", u"\\Pics\\a.bmp"},
        {u"\\Pics", u"a.bmp", u"\\Pics\\a.bmp"},
        {u"\\Pics", u"\\a.bmp", u"\\Pics\\a.bmp"},
        {u"\\Pics", u"", u""},
        {u"", u"RESOURCEID<3>", u"\\Shop\\RESOURCEID<3>"},
    };
    for (const Case& c : cases) {
        CMyImage image;
        image.appState = &state;
        image.SetBaseFolder(c.folder);
        image.SetValue(c.name);
        EXPECT_EQ(image.GetValue(), CString(c.path)) << CString(c.folder).ToUtf8() << " + " << CString(c.name).ToUtf8();
        EXPECT_EQ(image.value, CString(c.name));
        image.SetPicture(c.name);
        EXPECT_EQ(image.PicturePath(1), CString(c.path));
    }
}

TEST(ImageFit, FitSizeKeepsTheProportions)
{
    struct Case {
        int a, b, c, d, width, height;
    };
    const std::vector<Case> cases = {
        {200, 100, 100, 100, 100, 50}, {100, 200, 100, 100, 50, 100}, {10, 10, 30, 20, 20, 20},
        {3, 1, 100, 100, 100, 33},      {0, 10, 100, 100, 0, 0},
    };
    for (const Case& c : cases) {
        int32_t width = -1;
        int32_t height = -1;
        CMyImage::FitSizeKeepingProportions(c.a, c.b, c.c, c.d, width, height);
        EXPECT_EQ(width, c.width) << c.a << "x" << c.b << " in " << c.c << "x" << c.d;
        EXPECT_EQ(height, c.height) << c.a << "x" << c.b << " in " << c.c << "x" << c.d;
    }
}

TEST_F(ImageTest, DisplayModesPlaceThePicture)
{
    project.AddPage(1, u"Modes", true, {{u"PAGEVN", u"X13"}, {u"PAGBCR", u"200200200"}});
    project.AddControl(1, 1, kImageControl, u"Picture",
                       {{u"PGDWDT", u"100"}, {u"PGDHGT", u"100"}, {u"PGDBCR", u"255255255"}});
    struct Probe {
        int x, y;
        ui::COLORREF color;
    };
    struct Case {
        int mode;
        const char16_t* picture;
        std::vector<Probe> probes;
    };
    const std::vector<Case> cases = {
        // Stretched: the three bands across the whole area.
        {2, u"\\Pics\\bands.bmp", {{5, 50, kRed}, {50, 50, kGreen}, {95, 50, kBlue}, {50, 2, kGreen}, {50, 97, kGreen}}},
        {9, u"\\Pics\\bands.bmp", {{5, 50, kRed}, {95, 50, kBlue}}},
        // Fitted: 100 x 50, 25 pixels below the top.
        {3, u"\\Pics\\bands.bmp", {{50, 20, kWhite}, {50, 30, kGreen}, {10, 70, kRed}, {50, 80, kWhite}}},
        {5, u"\\Pics\\bands.bmp", {{50, 20, kWhite}, {50, 30, kGreen}, {95, 70, kBlue}, {50, 80, kWhite}}},
        // Centred in its own size: the middle 100 columns, no rows cut.
        {4, u"\\Pics\\bands.bmp", {{1, 1, kGreen}, {98, 98, kGreen}, {50, 50, kGreen}}},
        // A small picture: at the top left in its own size (modes 0 and 1), centred (4).
        {0, u"\\Pics\\small.bmp", {{20, 15, kGreen}, {60, 15, kWhite}, {20, 50, kWhite}}},
        {1, u"\\Pics\\small.bmp", {{39, 29, kGreen}, {41, 15, kWhite}}},
        {4, u"\\Pics\\small.bmp", {{50, 50, kGreen}, {29, 50, kWhite}, {31, 50, kGreen}, {50, 34, kWhite}}},
        // A large picture in mode 1: its own size, cut at the right.
        {1, u"\\Pics\\bands.bmp", {{10, 50, kRed}, {60, 50, kGreen}, {98, 50, kGreen}}},
        // Squeezed in mode 0 where it does not fit.
        {0, u"\\Pics\\bands.bmp", {{5, 50, kRed}, {95, 50, kBlue}}},
        // No picture: only the background.
        {2, u"", {{50, 50, kWhite}}},
        {2, u"\\Pics\\missing.bmp", {{50, 50, kWhite}}},
    };
    RunPage([&](CMyFormDlg& page) {
        CMyImage* image = ControlOf<CMyImage>(page, 1);
        ASSERT_NE(image, nullptr);
        EXPECT_EQ(image->type, 11);
        for (const Case& c : cases) {
            image->SetDisplayMode(c.mode);
            image->SetValue(c.picture);
            image->ui::Window::Invalidate(ui::TRUE);
            image->UpdateWindow();
            for (const Probe& p : c.probes)
                EXPECT_EQ(PixelOf(*image, p.x, p.y), p.color)
                    << "mode " << c.mode << " " << CString(c.picture).ToUtf8() << " at " << p.x << "," << p.y;
        }
    });
}

TEST_F(ImageTest, TransparencyModesLetThePageShowThrough)
{
    project.AddPage(1, u"Transparency", true, {{u"PAGEVN", u"X13"}, {u"PAGBCR", u"200200200"}});
    struct Case {
        int mode;
        const char16_t* color;
        const char16_t* picture;
        ui::COLORREF left;   // at (5, 10)
        ui::COLORREF right;  // at (15, 10)
    };
    const std::vector<Case> cases = {
        {1, u"", u"keyed.bmp", kMagenta, kGreen},
        {7, u"", u"keyed.bmp", kMagenta, kGreen},  // an unknown mode is opaque
        {2, u"", u"keyed.bmp", kPage, kGreen},
        {3, u"", u"keyed.bmp", kMagenta, kGreen},  // a BMP has no transparency of its own
        {4, u"000255000", u"keyed.bmp", kMagenta, kPage},
    };
    int id = 1;
    for (const Case& c : cases) {
        project.AddControl(1, id, kImageControl, u"Keyed" + IntToString(id),
                           {{u"PGDXPS", IntToString(10 + 30 * (id - 1))}, {u"PGDWDT", u"20"}, {u"PGDHGT", u"20"},
                            {u"PGDSTP", u"1"}, {u"PGDTPM", IntToString(c.mode)}, {u"PGDTPC", c.color},
                            {u"PGDBCR", u"-1"}, {u"PGDPTH", u"\\Pics"}, {u"PGDLEP", c.picture}});
        ++id;
    }
    // Alpha: the top half clear, the bottom half opaque blue.
    project.AddControl(1, id, kImageControl, u"Alpha",
                       {{u"PGDYPS", u"60"}, {u"PGDWDT", u"20"}, {u"PGDHGT", u"20"}, {u"PGDSTP", u"1"},
                        {u"PGDTPM", u"3"}, {u"PGDBCR", u"-1"}, {u"PGDPTH", u"\\Pics"}, {u"PGDLEP", u"alpha.png"}});
    RunPage([&](CMyFormDlg& page) {
        page.UpdateWindow();
        for (size_t i = 0; i < cases.size(); ++i) {
            CMyImage* image = ControlOf<CMyImage>(page, static_cast<int>(i) + 1);
            ASSERT_NE(image, nullptr);
            EXPECT_EQ(image->GetValue(), CString(u"\\Pics\\") + cases[i].picture);
            EXPECT_EQ(PixelOf(*image, 5, 10), cases[i].left) << "mode " << cases[i].mode;
            EXPECT_EQ(PixelOf(*image, 15, 10), cases[i].right) << "mode " << cases[i].mode;
        }
        CMyImage* alpha = ControlOf<CMyImage>(page, id);
        ASSERT_NE(alpha, nullptr);
        EXPECT_EQ(PixelOf(*alpha, 10, 5), kPage);
        EXPECT_EQ(PixelOf(*alpha, 10, 15), kBlue);
    });
}

TEST_F(ImageTest, PressEffectsClicksAndThePressTimer)
{
    project.AddPage(1, u"Press", true, {{u"PAGEVN", u"X13"}, {u"PAGBCR", u"200200200"}});
    project.AddControl(1, 1, kImageControl, u"Framed",
                       {{u"PGDWDT", u"60"}, {u"PGDHGT", u"40"}, {u"PGDBDE", u"2"}, {u"PGDBCR", u"255255255"},
                        {u"PGDEVN", Events({u"X1", u"X18"})}});
    project.AddControl(1, 2, kImageControl, u"Swap",
                       {{u"PGDYPS", u"80"}, {u"PGDWDT", u"60"}, {u"PGDHGT", u"40"}, {u"PGDBDE", u"3"},
                        {u"PGDSTP", u"2"}, {u"PGDPTH", u"\\Pics"}, {u"PGDLEP", u"red.bmp"}, {u"PGDIM2", u"small.bmp"},
                        {u"PGDEVN", Events({u"X1"})}});
    project.AddAction(1, 1, u"X1", 1, kProbeCode, u"click 1");
    project.AddAction(1, 1, u"X18", 1, kProbeCode, u"right 1");
    project.AddAction(1, 2, u"X1", 1, kProbeCode, u"click 2");
    std::vector<CString> events;
    SetControlEventObserver([&](const ControlBase&, const CString& code, const CString& start, const CString& end) {
        events.push_back(code + u"|" + start + u"|" + end);
    });
    RunPage([&](CMyFormDlg& page) {
        // The press timer runs on a clock of the test's own.
        platform::VirtualClock clock;
        platform::ScopedClock useClock(clock);
        CMyImage* framed = ControlOf<CMyImage>(page, 1);
        CMyImage* swap = ControlOf<CMyImage>(page, 2);
        ASSERT_TRUE(framed && swap);
        page.UpdateWindow();
        const ui::RECT rect = framed->GetWindowRect();
        const ui::POINT middle{(rect.left + rect.right) / 2, (rect.top + rect.bottom) / 2};
        // Released: white outer and light grey inner top-left lines, grey and dark grey
        // bottom-right lines.
        EXPECT_EQ(PixelOf(*framed, 0, 10), kWhite);
        EXPECT_EQ(PixelOf(*framed, 1, 10), ui::RGB(223, 223, 223));
        EXPECT_EQ(PixelOf(*framed, 59, 10), ui::RGB(127, 127, 127));
        EXPECT_EQ(PixelOf(*framed, 58, 10), ui::RGB(85, 85, 85));

        ui::InjectMouse(ui::WM_LBUTTONDOWN, middle);
        ui::PumpMessages();
        EXPECT_TRUE(framed->IsPressed());
        EXPECT_EQ(PixelOf(*framed, 0, 10), ui::RGB(127, 127, 127));
        EXPECT_EQ(PixelOf(*framed, 59, 10), kWhite);
        ui::InjectMouse(ui::WM_LBUTTONUP, middle);
        ui::PumpMessages();
        EXPECT_FALSE(framed->IsPressed());
        EXPECT_EQ(PixelOf(*framed, 0, 10), kWhite);

        // Pressed, then the pen slides away: the timer lets go; lifting it elsewhere
        // raises nothing.
        ui::InjectMouse(ui::WM_LBUTTONDOWN, middle);
        ui::PumpMessages();
        ui::InjectMouse(ui::WM_MOUSEMOVE, ui::POINT{200, 300});
        ui::PumpMessages();
        EXPECT_TRUE(framed->IsPressed());
        clock.Advance(CMyImage::kPressTimerMs + 10);
        ui::PumpMessages();
        EXPECT_FALSE(framed->IsPressed());
        EXPECT_EQ(PixelOf(*framed, 0, 10), kWhite);
        ui::InjectMouse(ui::WM_LBUTTONUP, ui::POINT{200, 300});
        ui::PumpMessages();

        // The right button.
        ui::InjectMouse(ui::WM_RBUTTONDOWN, middle);
        ui::InjectMouse(ui::WM_RBUTTONUP, middle);
        ui::PumpMessages();

        // Press effect 3: the second picture while pressed.
        const ui::RECT swapRect = swap->GetWindowRect();
        const ui::POINT swapMiddle{(swapRect.left + swapRect.right) / 2, (swapRect.top + swapRect.bottom) / 2};
        EXPECT_EQ(PixelOf(*swap, 30, 20), kRed);
        ui::InjectMouse(ui::WM_LBUTTONDOWN, swapMiddle);
        ui::PumpMessages();
        EXPECT_EQ(PixelOf(*swap, 30, 20), kGreen);
        ui::InjectMouse(ui::WM_LBUTTONUP, swapMiddle);
        ui::PumpMessages();
        EXPECT_EQ(PixelOf(*swap, 30, 20), kRed);
        // Without a second picture picture 1 stays while pressed.
        swap->SetPicture(u"");
        ui::InjectMouse(ui::WM_LBUTTONDOWN, swapMiddle);
        ui::PumpMessages();
        EXPECT_EQ(PixelOf(*swap, 30, 20), kRed);
        ui::InjectMouse(ui::WM_LBUTTONUP, swapMiddle);
        ui::PumpMessages();
    });
    SetControlEventObserver(nullptr);
    EXPECT_EQ(ProbesRun(), (std::vector<CString>{u"run", u"click 1", u"right 1", u"click 2", u"click 2"}));
    const std::vector<CString> expected = {
        u"X1|Image::Click (Framed) <<|Image::Click (Framed) >>",
        u"X18|Image::RClick (Framed) <<|Image::RClick (Framed) >>",
        u"X1|Image::Click (Swap) <<|Image::Click (Swap) >>",
        u"X1|Image::Click (Swap) <<|Image::Click (Swap) >>",
    };
    EXPECT_EQ(events, expected);
}

TEST_F(ImageTest, TheAlignmentCodePlacesTheText)
{
    project.AddPage(1, u"Text", true, {{u"PAGEVN", u"X13"}});
    project.AddControl(1, 1, kImageControl, u"Caption",
                       {{u"PGDWDT", u"120"}, {u"PGDHGT", u"90"}, {u"PGDTXT", u"Mm"}, {u"PGDBCR", u"255255255"}});
    struct Case {
        int code;
        char horizontal;  // l, c, r
        char vertical;    // t, m, b
    };
    const std::vector<Case> cases = {
        {1, 'l', 'm'}, {2, 'c', 'm'}, {3, 'r', 'm'}, {4, 'l', 't'}, {5, 'c', 't'},
        {6, 'r', 't'}, {7, 'l', 'b'}, {8, 'c', 'b'}, {9, 'r', 'b'}, {0, 'c', 'm'},
    };
    RunPage([&](CMyFormDlg& page) {
        CMyImage* image = ControlOf<CMyImage>(page, 1);
        ASSERT_NE(image, nullptr);
        for (const Case& c : cases) {
            image->SetAlignment(c.code);
            image->ui::Window::Invalidate(ui::TRUE);
            image->UpdateWindow();
            // The box of the text's ink inside the 120 x 90 client area.
            int left = 120, right = -1, top = 90, bottom = -1;
            for (int y = 0; y < 90; ++y)
                for (int x = 0; x < 120; ++x)
                    if (PixelOf(*image, x, y) != kWhite) {
                        left = std::min(left, x);
                        right = std::max(right, x);
                        top = std::min(top, y);
                        bottom = std::max(bottom, y);
                    }
            ASSERT_GE(right, 0) << "code " << c.code;
            const int middleX = (left + right) / 2;
            const int middleY = (top + bottom) / 2;
            if (c.horizontal == 'l')
                EXPECT_LT(left, 5) << "code " << c.code;
            else if (c.horizontal == 'r')
                EXPECT_GT(right, 114) << "code " << c.code;
            else
                EXPECT_NEAR(middleX, 60, 4) << "code " << c.code;
            if (c.vertical == 't')
                EXPECT_LT(top, 8) << "code " << c.code;
            else if (c.vertical == 'b')
                EXPECT_GT(bottom, 80) << "code " << c.code;
            else
                EXPECT_NEAR(middleY, 45, 6) << "code " << c.code;
        }
    });
}

TEST_F(ImageTest, PreloadingKeepsTheDecodedPicture)
{
    project.AddPage(1, u"Preload", true, {{u"PAGEVN", u"X13"}});
    project.AddControl(1, 1, kImageControl, u"Kept",
                       {{u"PGDWDT", u"20"}, {u"PGDHGT", u"20"}, {u"PGDPTH", u"\\Pics"}, {u"PGDLEP", u"red.bmp"}});
    RunPage([&](CMyFormDlg& page) {
        CMyImage* image = ControlOf<CMyImage>(page, 1);
        ASSERT_NE(image, nullptr);
        for (bool preload : {true, false}) {
            state.flags.imagePreloading = preload;
            image->ui::Window::Invalidate(ui::TRUE);
            image->UpdateWindow();
            EXPECT_EQ(image->IsPictureDecoded(0), preload);
            EXPECT_EQ(PixelOf(*image, 5, 5), kRed);
        }
        // Setting the value or the mode drops the decoded picture.
        state.flags.imagePreloading = true;
        image->ui::Window::Invalidate(ui::TRUE);
        image->UpdateWindow();
        ASSERT_TRUE(image->IsPictureDecoded(0));
        image->SetImageMode(1, 0);
        EXPECT_FALSE(image->IsPictureDecoded(0));
        // The window's end keeps the stored picture; a new window shows it again.
        image->DestroyControl();
        EXPECT_EQ(image->GetValue(), CString(u"\\Pics\\red.bmp"));
        ASSERT_EQ(image->CreateControl(page.GetSafeHwnd(), 1100), 1);
        image->UpdateWindow();
        EXPECT_EQ(PixelOf(*image, 5, 5), kRed);
    });
}

// An Image shows a picture within the program's bound of 64 Mi pixels whatever its layout
// takes in the host's codecs: a colour JPEG and an RGBA PNG of 8000 x 8000 (244 MiB in 32
// bits, past Qt's default limit of 128 MiB) are decoded.
TEST_F(ImageTest, APictureWithinTheProgramsBoundIsDecoded)
{
    for (const auto& [name, bytes] : {std::pair<CString, std::string>{u"big.jpg", testing_support::GreyColourJpeg(8000, 8000)},
                                      std::pair<CString, std::string>{u"big.png", testing_support::ZeroRgbaPng(8000, 8000)}}) {
        std::FILE* stream = platform::OpenFile(u"\\Pics\\" + name, u"wb");
        ASSERT_NE(stream, nullptr);
        ASSERT_EQ(std::fwrite(bytes.data(), 1, bytes.size(), stream), bytes.size());
        ASSERT_EQ(std::fclose(stream), 0);
    }
    project.AddPage(1, u"Big", true, {{u"PAGEVN", u"X13"}, {u"PAGBCR", u"200200200"}});
    project.AddControl(1, 1, kImageControl, u"Jpeg",
                       {{u"PGDWDT", u"40"}, {u"PGDHGT", u"40"}, {u"PGDPTH", u"\\Pics"}, {u"PGDLEP", u"big.jpg"}});
    project.AddControl(1, 2, kImageControl, u"Png",
                       {{u"PGDXPS", u"100"}, {u"PGDYPS", u"100"}, {u"PGDWDT", u"40"}, {u"PGDHGT", u"40"},
                        {u"PGDPTH", u"\\Pics"}, {u"PGDLEP", u"big.png"}});
    RunPage([&](CMyFormDlg& page) {
        state.flags.imagePreloading = true;
        for (int number : {1, 2}) {
            SCOPED_TRACE(number);
            CMyImage* image = ControlOf<CMyImage>(page, number);
            ASSERT_NE(image, nullptr);
            image->ui::Window::Invalidate(ui::TRUE);
            image->UpdateWindow();
            EXPECT_TRUE(image->IsPictureDecoded(0));
        }
        // The JPEG's mid grey on the screen.
        const ui::COLORREF grey = PixelOf(*ControlOf<CMyImage>(page, 1), 5, 5);
        EXPECT_NEAR(ui::GetRValue(grey), 128, 2);
        EXPECT_NEAR(ui::GetGValue(grey), 128, 2);
        EXPECT_NEAR(ui::GetBValue(grey), 128, 2);
    });
}

// A picture that the imaging layer refuses for the work its decoding would take (a JPEG
// of 100,000 scans took 47 s at every paint) shows as a picture that cannot be loaded
// does: the Image paints its background and its text, the page its colour, and neither
// tells anything.
TEST_F(ImageTest, ARefusedPictureShowsTheBackgroundAndTheTextAndTellsNothing)
{
    const std::vector<uint8_t> jpeg = testing_support::ProgressiveJpegWithExtraScans(100000);
    std::FILE* stream = platform::OpenFile(u"\\Pics\\scans.jpg", u"wb");
    ASSERT_NE(stream, nullptr);
    ASSERT_EQ(std::fwrite(jpeg.data(), 1, jpeg.size(), stream), jpeg.size());
    ASSERT_EQ(std::fclose(stream), 0);
    project.AddPage(1, u"Refused", true,
                    {{u"PAGEVN", u"X13"}, {u"PAGBCR", u"200200200"}, {u"PAGPTH", u"\\Pics"}, {u"PAGIMG", u"scans.jpg"}});
    project.AddControl(1, 1, kImageControl, u"Picture",
                       {{u"PGDWDT", u"100"}, {u"PGDHGT", u"100"}, {u"PGDBCR", u"255255255"}, {u"PGDTXT", u"Refused"},
                        {u"PGDFNC", u"000000000"}, {u"PGDLEP", u"\"\\Pics\\scans.jpg\""}});
    ui::TakeMessageBoxLog();
    RunPage([&](CMyFormDlg& page) {
        CMyImage* image = ControlOf<CMyImage>(page, 1);
        ASSERT_NE(image, nullptr);
        for (int paint = 0; paint < 3; ++paint) {
            image->ui::Window::Invalidate(ui::TRUE);
            image->UpdateWindow();
        }
        EXPECT_EQ(image->PicturePath(0), u"\\Pics\\scans.jpg");
        EXPECT_FALSE(image->IsPictureDecoded(0));
        EXPECT_EQ(PixelOf(*image, 3, 3), kWhite) << "the background";
        int ink = 0;
        for (int y = 0; y < 100; ++y)
            for (int x = 0; x < 100; ++x)
                ink += PixelOf(*image, x, y) == ui::RGB(0, 0, 0) ? 1 : 0;
        EXPECT_GT(ink, 10) << "the text";
        ui::POINT point{200, 250};
        ui::ClientToScreen(page.GetSafeHwnd(), &point);
        EXPECT_EQ(ui::GetScreenPixel(point.x, point.y), kPage) << "the page's colour";
    });
    EXPECT_TRUE(ui::TakeMessageBoxLog().empty());
}

// A repaint draws the picture as it was converted for its place at an earlier paint;
// a new picture, a new size, a new transparency mode, and (where the decoded picture is
// not kept) a file written anew show at the next paint. Each step is painted twice: the
// second paint draws what the first converted.
class ImageRepaintTest : public ImageTest, public testing::WithParamInterface<bool> {};

TEST_P(ImageRepaintTest, TheNextPaintShowsANewPictureSizeOrMode)
{
    const bool preload = GetParam();
    project.AddPage(1, u"Repaint", true, {{u"PAGEVN", u"X13"}, {u"PAGBCR", u"200200200"}});
    project.AddControl(1, 1, kImageControl, u"Picture",
                       {{u"PGDWDT", u"100"}, {u"PGDHGT", u"60"}, {u"PGDSTP", u"2"}, {u"PGDBCR", u"255255255"},
                        {u"PGDPTH", u"\\Pics"}, {u"PGDLEP", u"red.bmp"}});
    struct Probe {
        int x, y;
        ui::COLORREF color;
    };
    struct Step {
        const char* what;
        std::function<void(CMyImage&)> change;
        std::vector<Probe> probes;
    };
    const std::vector<Step> steps = {
        {"the first picture", [](CMyImage&) {}, {{50, 30, kRed}, {99, 59, kRed}}},
        // Bands stretched over 100: red to 24, green to 74, blue.
        {"a new picture", [](CMyImage& image) { image.SetValue(u"bands.bmp"); },
         {{10, 30, kRed}, {40, 30, kGreen}, {90, 30, kBlue}}},
        // Over 200: red to 49, green to 149, blue.
        {"a wider control",
         [](CMyImage& image) {
             image.SetWidth(200);
             image.Relayout();
         },
         {{40, 30, kRed}, {100, 30, kGreen}, {190, 30, kBlue}}},
        {"a taller control",
         [](CMyImage& image) {
             image.SetHeight(100);
             image.Relayout();
         },
         {{40, 90, kRed}, {190, 90, kBlue}}},
        {"green left out", [](CMyImage& image) { image.SetImageMode(4, kGreen); },
         {{40, 50, kRed}, {100, 50, kWhite}, {190, 50, kBlue}}},
        {"opaque again", [](CMyImage& image) { image.SetImageMode(1, 0); }, {{100, 50, kGreen}}},
        // The same name, a new file: read again where the decoded picture is not kept.
        {"the file written anew",
         [this](CMyImage&) { Save(u"\\Pics\\bands.bmp", 30, 30, [](int, int) { return RgbColor(0, 0, 255); }); },
         {{40, 50, GetParam() ? kRed : kBlue}, {100, 50, GetParam() ? kGreen : kBlue}}},
    };
    RunPage(
        [&](CMyFormDlg& page) {
            CMyImage* image = ControlOf<CMyImage>(page, 1);
            ASSERT_NE(image, nullptr);
            for (const Step& step : steps) {
                step.change(*image);
                for (int paint = 0; paint < 2; ++paint) {
                    image->ui::Window::Invalidate(ui::TRUE);
                    image->UpdateWindow();
                    for (const Probe& p : step.probes)
                        EXPECT_EQ(PixelOf(*image, p.x, p.y), p.color)
                            << step.what << ", paint " << paint << ", at " << p.x << "," << p.y;
                }
            }
        },
        [&] { state.flags.imagePreloading = preload; });
}

INSTANTIATE_TEST_SUITE_P(PreloadOnAndOff, ImageRepaintTest, testing::Bool());

// The picture converted once for its place shows the pixels that scaling the decoded
// picture into the control at every paint showed, also where the scale is not whole and
// a key colour is left out: compared pixel by pixel with that drawing made apart.
TEST_F(ImageTest, AConvertedPictureShowsThePixelsOfScalingItAtEachPaint)
{
    // Every pixel differs from its neighbours; a fifth of them the key colour.
    Save(u"\\Pics\\odd.bmp", 37, 23, [](int x, int y) {
        return (x + 2 * y) % 5 == 0 ? RgbColor(255, 0, 255)
                                    : RgbColor(static_cast<uint8_t>(7 * x), static_cast<uint8_t>(11 * y), 90);
    });
    Save(u"\\Pics\\wide.bmp", 211, 97, [](int x, int y) {
        return (x * y) % 7 == 0 ? RgbColor(255, 0, 255)
                                : RgbColor(static_cast<uint8_t>(x), static_cast<uint8_t>(2 * y), 40);
    });
    struct Case {
        const char16_t* picture;
        int width, height;  // the control
        int mode;           // transparency: 1 opaque, 4 magenta left out
    };
    const std::vector<Case> cases = {
        {u"odd.bmp", 101, 61, 1}, {u"odd.bmp", 101, 61, 4}, {u"wide.bmp", 61, 47, 1},
        {u"wide.bmp", 61, 47, 4}, {u"wide.bmp", 223, 131, 4},
    };
    project.AddPage(1, u"Scaled", true, {{u"PAGEVN", u"X13"}, {u"PAGBCR", u"200200200"}});
    project.AddControl(1, 1, kImageControl, u"Picture",
                       {{u"PGDWDT", u"100"}, {u"PGDHGT", u"100"}, {u"PGDSTP", u"2"}, {u"PGDBCR", u"255255255"},
                        {u"PGDPTH", u"\\Pics"}});
    RunPage([&](CMyFormDlg& page) {
        CMyImage* image = ControlOf<CMyImage>(page, 1);
        ASSERT_NE(image, nullptr);
        for (const Case& c : cases) {
            SCOPED_TRACE(testing::Message() << CString(c.picture).ToUtf8() << " in " << c.width << " x " << c.height
                                            << ", mode " << c.mode);
            image->SetImageMode(c.mode, kMagenta);
            image->SetValue(c.picture);
            image->SetWidth(c.width);
            image->SetHeight(c.height);
            image->Relayout();
            for (int paint = 0; paint < 2; ++paint) {
                image->ui::Window::Invalidate(ui::TRUE);
                image->UpdateWindow();
            }
            // The drawing made apart: the decoded picture scaled over the white control.
            const ui::RECT client = image->GetClientRect();
            Image decoded;
            ASSERT_TRUE(decoded.Load(CString(u"\\Pics\\") + c.picture, platform::imaging::kFormatBmp));
            ui::HDC screen = ui::GetDC(image->GetSafeHwnd());
            ui::HDC reference = ui::CreateCompatibleDC(screen);
            ui::HBITMAP pixels = ui::CreateCompatibleBitmap(screen, client.right, client.bottom);
            ui::HBITMAP previous = ui::SelectObject(reference, pixels);
            ui::HBRUSH white = ui::CreateSolidBrush(kWhite);
            ui::FillRect(reference, &client, white);
            ui::DeleteObject(white);
            ui::HBITMAP picture = ui::CreateBitmapFromImage(decoded);
            ui::HDC source = ui::CreateCompatibleDC(screen);
            ui::HBITMAP previousSource = ui::SelectObject(source, picture);
            const int width = static_cast<int>(decoded.GetWidth());
            const int height = static_cast<int>(decoded.GetHeight());
            if (c.mode == 4)
                ui::TransparentBlt(reference, 0, 0, client.right, client.bottom, source, 0, 0, width, height, kMagenta);
            else
                ui::StretchBlt(reference, 0, 0, client.right, client.bottom, source, 0, 0, width, height, ui::SRCCOPY);
            int differing = 0;
            for (int y = 0; y < client.bottom; ++y)
                for (int x = 0; x < client.right; ++x) {
                    const ui::COLORREF expected = ui::GetPixel(reference, x, y);
                    const ui::COLORREF shown = PixelOf(*image, x, y);
                    if (shown != expected && differing++ == 0)
                        ADD_FAILURE() << "first difference at " << x << "," << y << ": " << std::hex << shown
                                      << " shown, " << expected << " scaled";
                }
            EXPECT_EQ(differing, 0);
            ui::SelectObject(source, previousSource);
            ui::DeleteDC(source);
            ui::DeleteObject(picture);
            ui::SelectObject(reference, previous);
            ui::DeleteObject(pixels);
            ui::DeleteDC(reference);
            ui::ReleaseDC(image->GetSafeHwnd(), screen);
        }
    });
}

// With preloading on, the page's loading decodes both pictures: a hidden Image, never
// painted, has them; with preloading off it has none.
class ImagePreloadTest : public ImageTest, public testing::WithParamInterface<bool> {};

TEST_P(ImagePreloadTest, BothPicturesAreDecodedAsThePageLoads)
{
    const bool preload = GetParam();
    project.AddPage(1, u"Preload", true, {{u"PAGEVN", u"X13"}});
    project.AddControl(1, 1, kImageControl, u"Hidden",
                       {{u"PGDWDT", u"20"}, {u"PGDHGT", u"20"}, {u"PGDPTH", u"\\Pics"}, {u"PGDLEP", u"red.bmp"},
                        {u"PGDIM2", u"small.bmp"}, {u"PGDHDD", u"0"}});
    RunPage(
        [&](CMyFormDlg& page) {
            CMyImage* image = ControlOf<CMyImage>(page, 1);
            ASSERT_NE(image, nullptr);
            ASSERT_NE(image->GetWindow(), nullptr);
            EXPECT_FALSE(image->GetWindow()->IsWindowVisible());
            EXPECT_EQ(image->IsPictureDecoded(0), preload);
            EXPECT_EQ(image->IsPictureDecoded(1), preload);
        },
        [&] { state.flags.imagePreloading = preload; });
}

INSTANTIATE_TEST_SUITE_P(OnAndOff, ImagePreloadTest, testing::Bool());

}  // namespace
}  // namespace controls_test
