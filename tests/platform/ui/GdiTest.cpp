// Drawing: shapes follow the device's edge rules pixel for pixel, pattern brushes are
// aligned to the DC's origin, blits copy and leave out key colours, objects selected
// into a DC are not deleted, and text measures consistently (no glyph pixels compared).
#include "UiTestSupport.h"

#include "platform/ui/GdiInternal.h"

#include "platform/ScreenDpi.h"
#include "platform/ui/Display.h"
#include "platform/ui/Gdi.h"
#include "platform/ui/Paint.h"
#include "platform/ui/Screen.h"
#include "platform/ui/WindowInternal.h"
#include "support/BuildPaths.h"

#include <fontconfig/fontconfig.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

namespace {

using namespace ui_test;

constexpr COLORREF kWhite = RGB(255, 255, 255);
constexpr COLORREF kBlack = RGB(0, 0, 0);
constexpr COLORREF kRed = RGB(255, 0, 0);

// A memory DC with a white bitmap of the given size.
class Canvas {
public:
    Canvas(int width, int height)
    {
        dc = CreateCompatibleDC(nullptr);
        bitmap = CreateCompatibleBitmap(dc, width, height);
        previous = SelectObject(dc, bitmap);
        RECT all{0, 0, width, height};
        FillRect(dc, &all, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
    }
    ~Canvas()
    {
        SelectObject(dc, previous);
        DeleteDC(dc);
        DeleteObject(bitmap);
    }
    // The covered pixels' bounds (not white).
    RECT Bounds(int width, int height) const
    {
        RECT bounds{width, height, -1, -1};
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x)
                if (GetPixel(dc, x, y) != kWhite) {
                    bounds.left = std::min(bounds.left, x);
                    bounds.top = std::min(bounds.top, y);
                    bounds.right = std::max(bounds.right, x + 1);
                    bounds.bottom = std::max(bounds.bottom, y + 1);
                }
        return bounds;
    }
    HDC dc;
    HBITMAP bitmap;
    HBITMAP previous;
};

// The display's device context: the screen's resolution, memory DCs made from it; no
// other driver has one.
TEST(Gdi, DisplayDeviceContextOfTheScreen)
{
    const HDC display = CreateDC(u"display");
    ASSERT_NE(display, nullptr);
    EXPECT_EQ(GetDeviceCaps(display, LOGPIXELSY), GetScreenProfile().dpi);
    const HDC memory = CreateCompatibleDC(display);
    ASSERT_NE(memory, nullptr);
    const HBITMAP bitmap = CreateCompatibleBitmap(display, 30, 20);
    EXPECT_EQ(GetBitmapSize(bitmap).cx, 30);
    const HBITMAP previous = SelectObject(memory, bitmap);
    EXPECT_EQ(GetPixel(memory, 29, 19), RGB(0, 0, 0)) << "a new bitmap is black";
    SelectObject(memory, previous);
    EXPECT_TRUE(DeleteObject(bitmap));
    EXPECT_TRUE(DeleteDC(memory));
    EXPECT_TRUE(DeleteDC(display));
    EXPECT_EQ(CreateDC(u"WINSPOOL"), nullptr);
}

TEST(Gdi, RectangleCoversLeftTopButNotRightBottom)
{
    Canvas canvas(20, 20);
    HBRUSH red = CreateSolidBrush(kRed);
    HBRUSH old = SelectObject(canvas.dc, red);
    Rectangle(canvas.dc, 2, 3, 10, 8);
    EXPECT_EQ(canvas.Bounds(20, 20), (RECT{2, 3, 10, 8}));
    EXPECT_EQ(GetPixel(canvas.dc, 2, 3), kBlack);   // outline corners
    EXPECT_EQ(GetPixel(canvas.dc, 9, 7), kBlack);
    EXPECT_EQ(GetPixel(canvas.dc, 3, 4), kRed);     // interior
    EXPECT_EQ(GetPixel(canvas.dc, 8, 6), kRed);
    EXPECT_EQ(GetPixel(canvas.dc, 10, 8), kWhite);  // right and bottom edges left out
    // With the null pen the interior alone is filled, one pixel smaller.
    SelectObject(canvas.dc, static_cast<HPEN>(GetStockObject(NULL_PEN)));
    Rectangle(canvas.dc, 12, 12, 16, 16);
    EXPECT_EQ(GetPixel(canvas.dc, 12, 12), kRed);
    EXPECT_EQ(GetPixel(canvas.dc, 14, 14), kRed);
    EXPECT_EQ(GetPixel(canvas.dc, 15, 15), kWhite);
    SelectObject(canvas.dc, old);
    DeleteObject(red);
}

TEST(Gdi, EllipseStaysInsideItsBoundingBox)
{
    Canvas canvas(40, 40);
    Ellipse(canvas.dc, 5, 8, 25, 20);
    EXPECT_EQ(canvas.Bounds(40, 40), (RECT{5, 8, 25, 20}));
    EXPECT_EQ(GetPixel(canvas.dc, 15, 14), kWhite);  // white stock brush inside
}

TEST(Gdi, OnePixelEllipseOutlinesAreClosedForFourConnectedFills)
{
    // A fill that spreads to the four neighbours (the chart's pie fill) must not get from
    // outside an outline to its centre, whatever the ellipse's size.
    for (int width = 3; width <= 121; width += 6) {
        for (int height : {3, 8, width, width + 5}) {
            Canvas canvas(width + 4, height + 4);
            Ellipse(canvas.dc, 2, 2, 2 + width, 2 + height);
            std::vector<bool> seen(static_cast<size_t>((width + 4) * (height + 4)), false);
            std::vector<POINT> stack{{0, 0}};
            while (!stack.empty()) {
                const POINT p = stack.back();
                stack.pop_back();
                if (p.x < 0 || p.y < 0 || p.x >= width + 4 || p.y >= height + 4)
                    continue;
                const size_t index = static_cast<size_t>(p.y * (width + 4) + p.x);
                if (seen[index] || GetPixel(canvas.dc, p.x, p.y) != kWhite)
                    continue;
                seen[index] = true;
                stack.push_back({p.x + 1, p.y});
                stack.push_back({p.x - 1, p.y});
                stack.push_back({p.x, p.y + 1});
                stack.push_back({p.x, p.y - 1});
            }
            const int cx = 2 + width / 2;
            const int cy = 2 + height / 2;
            if (GetPixel(canvas.dc, cx, cy) == kWhite) {
                EXPECT_FALSE(seen[static_cast<size_t>(cy * (width + 4) + cx)]) << width << " x " << height;
            }
        }
    }
}

TEST(Gdi, PixelsOutsideTheClippingAreNeitherReadNorWritten)
{
    Canvas canvas(20, 20);
    IntersectClipRect(canvas.dc, 5, 5, 10, 10);
    EXPECT_EQ(GetPixel(canvas.dc, 4, 5), CLR_INVALID);
    EXPECT_EQ(SetPixel(canvas.dc, 10, 9, kRed), CLR_INVALID);
    EXPECT_EQ(SetPixel(canvas.dc, 9, 9, kRed), kRed);
    EXPECT_EQ(GetPixel(canvas.dc, 9, 9), kRed);
    SelectClipRect(canvas.dc, nullptr);
    EXPECT_EQ(GetPixel(canvas.dc, 10, 9), kWhite);
    EXPECT_EQ(GetPixel(canvas.dc, 25, 5), CLR_INVALID);  // outside the picture
}

TEST(Gdi, LinesLeaveOutTheirEndPointAndStylesHaveGaps)
{
    struct Case {
        int style;
        const char* expected;  // pixels 0..23 of row 0, '#' drawn
    };
    const Case cases[] = {
        {PS_SOLID, "####################...."},
        {PS_DOT, "###...###...###...##...."},
        {PS_DASH, "##################......"},
    };
    for (const Case& c : cases) {
        Canvas canvas(24, 3);
        HPEN pen = CreatePen(c.style, 1, kBlack);
        HPEN old = SelectObject(canvas.dc, pen);
        MoveToEx(canvas.dc, 0, 0, nullptr);
        LineTo(canvas.dc, 20, 0);
        std::string row;
        for (int x = 0; x < 24; ++x)
            row += GetPixel(canvas.dc, x, 0) == kBlack ? '#' : '.';
        EXPECT_EQ(row, c.expected) << "style " << c.style;
        SelectObject(canvas.dc, old);
        EXPECT_TRUE(DeleteObject(pen));
    }
}

TEST(Gdi, WidePenAndRoundRectStayNearTheirBox)
{
    Canvas canvas(40, 40);
    HPEN wide = CreatePen(PS_DOT, 3, kBlack);  // styled wide pens draw solid
    HPEN old = SelectObject(canvas.dc, wide);
    MoveToEx(canvas.dc, 5, 20, nullptr);
    LineTo(canvas.dc, 30, 20);
    EXPECT_EQ(GetPixel(canvas.dc, 10, 20), kBlack);
    EXPECT_EQ(GetPixel(canvas.dc, 11, 20), kBlack);
    EXPECT_EQ(GetPixel(canvas.dc, 10, 21), kBlack);
    SelectObject(canvas.dc, old);
    DeleteObject(wide);
    Canvas round(40, 40);
    RoundRect(round.dc, 4, 4, 30, 20, 8, 8);
    EXPECT_EQ(round.Bounds(40, 40), (RECT{4, 4, 30, 20}));
    EXPECT_EQ(GetPixel(round.dc, 4, 4), kWhite);  // the corner is rounded off
}

TEST(Gdi, PatternBrushIsAlignedToTheOriginOfTheDc)
{
    // An 8 x 8 pattern with one black pixel at (0, 0) and white elsewhere.
    std::vector<uint32_t> pixels(64, 0xFFFFFF);
    pixels[0] = 0x000000;
    HBITMAP tile = CreateBitmapFromPixels(8, 8, pixels);
    HBRUSH pattern = CreatePatternBrush(tile);
    DeleteObject(tile);  // the brush keeps its own copy

    Canvas canvas(32, 32);
    RECT area{3, 3, 30, 30};
    FillRect(canvas.dc, &area, pattern);
    for (int y = 3; y < 30; ++y)
        for (int x = 3; x < 30; ++x)
            ASSERT_EQ(GetPixel(canvas.dc, x, y) == kBlack, x % 8 == 0 && y % 8 == 0) << x << "," << y;

    // In a window the pattern starts at the client's origin, whatever the window's place.
    ProbeWindow window;
    ASSERT_TRUE(window.Create(u"Probe", u"", WS_POPUP | WS_VISIBLE | WS_BORDER, Rect(13, 21, 60, 60), HWND(), 0));
    PumpMessages();
    HDC dc = GetDC(window);
    RECT client = window.GetClientRect();
    FillRect(dc, &client, pattern);
    EXPECT_EQ(GetPixel(dc, 8, 8), kBlack);
    EXPECT_EQ(GetPixel(dc, 9, 8), kWhite);
    ReleaseDC(window, dc);
    POINT origin{8, 8};
    ClientToScreen(window, &origin);
    EXPECT_EQ(GetScreenPixel(origin.x, origin.y), kBlack);
    DeleteObject(pattern);
}

TEST(Gdi, MonochromePatternTakesTheTextAndBackgroundColours)
{
    const uint8_t rows[16] = {0x7F, 0, 0xFF, 0, 0xFF, 0, 0xFF, 0, 0xFF, 0, 0xFF, 0, 0xFF, 0, 0xFF, 0};
    HBITMAP tile = CreateBitmap(8, 8, 1, 1, rows);
    HBRUSH pattern = CreatePatternBrush(tile);
    Canvas canvas(8, 8);
    SetTextColor(canvas.dc, kRed);
    SetBkColor(canvas.dc, RGB(0, 0, 255));
    RECT all{0, 0, 8, 8};
    FillRect(canvas.dc, &all, pattern);
    EXPECT_EQ(GetPixel(canvas.dc, 0, 0), kRed);           // a 0 bit
    EXPECT_EQ(GetPixel(canvas.dc, 1, 0), RGB(0, 0, 255));  // a 1 bit
    DeleteObject(pattern);
    DeleteObject(tile);
}

TEST(Gdi, BlitsCopyStretchAndLeaveOutTheKeyColour)
{
    Canvas source(4, 4);
    SetPixel(source.dc, 0, 0, kRed);
    SetPixel(source.dc, 1, 0, RGB(0, 255, 0));
    Canvas target(10, 10);
    HBRUSH blue = CreateSolidBrush(RGB(0, 0, 255));
    RECT all{0, 0, 10, 10};
    FillRect(target.dc, &all, blue);

    EXPECT_TRUE(BitBlt(target.dc, 2, 2, 2, 1, source.dc, 0, 0, SRCCOPY));
    EXPECT_EQ(GetPixel(target.dc, 2, 2), kRed);
    EXPECT_EQ(GetPixel(target.dc, 3, 2), RGB(0, 255, 0));
    EXPECT_EQ(GetPixel(target.dc, 4, 2), RGB(0, 0, 255));

    EXPECT_TRUE(StretchBlt(target.dc, 0, 5, 4, 2, source.dc, 0, 0, 2, 1, SRCCOPY));
    EXPECT_EQ(GetPixel(target.dc, 1, 6), kRed);
    EXPECT_EQ(GetPixel(target.dc, 2, 5), RGB(0, 255, 0));

    FillRect(target.dc, &all, blue);
    EXPECT_TRUE(TransparentBlt(target.dc, 0, 0, 4, 4, source.dc, 0, 0, 4, 4, kWhite));
    EXPECT_EQ(GetPixel(target.dc, 0, 0), kRed);
    EXPECT_EQ(GetPixel(target.dc, 2, 2), RGB(0, 0, 255));  // white was the key
    DeleteObject(blue);
}

TEST(Gdi, SelectedObjectsAreNotDeletedAndSelectReturnsThePrevious)
{
    Canvas canvas(4, 4);
    HPEN pen = CreatePen(PS_SOLID, 1, kRed);
    HPEN original = SelectObject(canvas.dc, pen);
    EXPECT_EQ(original, GetStockObject(BLACK_PEN));
    EXPECT_FALSE(DeleteObject(pen));  // still selected
    EXPECT_EQ(SelectObject(canvas.dc, original), pen);
    EXPECT_TRUE(DeleteObject(pen));
    EXPECT_FALSE(DeleteObject(GetStockObject(WHITE_BRUSH)));
    // A bitmap sits in one memory DC at a time.
    HDC other = CreateCompatibleDC(nullptr);
    EXPECT_EQ(SelectObject(other, canvas.bitmap), nullptr);
    DeleteDC(other);
}

TEST(Gdi, ClippingAndViewportOrigin)
{
    Canvas canvas(20, 20);
    IntersectClipRect(canvas.dc, 5, 5, 10, 10);
    RECT all{0, 0, 20, 20};
    FillRect(canvas.dc, &all, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)));
    RECT box;
    EXPECT_EQ(GetClipBox(canvas.dc, &box), SIMPLEREGION);
    EXPECT_EQ(box, (RECT{5, 5, 10, 10}));
    EXPECT_EQ(GetPixel(canvas.dc, 0, 0), CLR_INVALID);  // outside the clipping
    SelectClipRect(canvas.dc, nullptr);
    EXPECT_EQ(canvas.Bounds(20, 20), (RECT{5, 5, 10, 10}));
    Canvas moved(20, 20);
    SetViewportOrgEx(moved.dc, 3, 4, nullptr);
    SetPixel(moved.dc, 0, 0, kRed);
    SetViewportOrgEx(moved.dc, 0, 0, nullptr);
    EXPECT_EQ(GetPixel(moved.dc, 3, 4), kRed);
}

// The font list the program matches in is its own for the whole run: the library never
// brings it up to date from the files, which would put the host's whole configuration in
// its place once a folder of it changed (a font package updated while the program runs).
// A list that would lack one of the files (a host without one of the folders) is refused,
// and the one in use stays: text is still drawn, in the faces it was drawn with.
TEST(Gdi, TheFontListStaysTheProgramsOwnAndOneLackingAFileIsRefused)
{
    EXPECT_EQ(FcConfigGetRescanInterval(nullptr), 0);
    FcConfig* const inUse = FcConfigGetCurrent();

    Canvas canvas(10, 10);
    HFONT font = CreateFont(-20, 0, 0, 0, FW_NORMAL, 0, 0, 0, 0, 0, 0, 0, 0, u"Tahoma");
    HFONT old = SelectObject(canvas.dc, font);
    SIZE before{};
    ASSERT_TRUE(GetTextExtentPoint32(canvas.dc, u"Wide text", -1, &before));
    ASSERT_GT(before.cx, 0);

    const std::filesystem::path empty = std::filesystem::path(QCLIENT_TEST_OUTPUT_DIR) / "no-fonts";
    std::filesystem::create_directories(empty);
    const std::string dejaVu = "/usr/share/fonts/truetype/dejavu";
    const struct {
        std::vector<std::string> folders;
        std::vector<std::string> files;
    } refused[] = {
        {{empty.string()}, {}},
        {{(empty / "missing").string()}, {}},
        // Fonts, but not the one the family asks for.
        {{dejaVu}, {dejaVu + "/DejaVuSans.ttf", (empty / "LiberationMono-Regular.ttf").string()}},
    };
    for (const auto& list : refused)
        EXPECT_FALSE(ui::detail::UseFontList(list.folders, list.files)) << list.folders.front();
    EXPECT_EQ(FcConfigGetCurrent(), inUse);

    HFONT again = CreateFont(-20, 0, 0, 0, FW_NORMAL, 0, 0, 0, 0, 0, 0, 0, 0, u"Tahoma");
    SelectObject(canvas.dc, again);
    SIZE after{};
    ASSERT_TRUE(GetTextExtentPoint32(canvas.dc, u"Wide text", -1, &after));
    EXPECT_EQ(after.cx, before.cx);
    SelectObject(canvas.dc, old);
    DeleteObject(font);
    DeleteObject(again);
}

// With the display started, the font list in use holds only the folders of the
// program's font files (none of the host's other fonts) and every family the device
// faces stand for.
TEST(Gdi, TheFontListHoldsOnlyTheProgramsOwnFontFolders)
{
    FcPattern* pattern = FcPatternCreate();
    FcObjectSet* objects = FcObjectSetBuild(FC_FILE, FC_FAMILY, nullptr);
    FcFontSet* faces = FcFontList(nullptr, pattern, objects);
    FcObjectSetDestroy(objects);
    FcPatternDestroy(pattern);
    ASSERT_NE(faces, nullptr);
    std::vector<std::string> families;
    for (int face = 0; face < faces->nfont; ++face) {
        FcChar8* file = nullptr;
        ASSERT_EQ(FcPatternGetString(faces->fonts[face], FC_FILE, 0, &file), FcResultMatch);
        const std::string path = reinterpret_cast<const char*>(file);
        EXPECT_TRUE(path.rfind("/usr/share/fonts/truetype/dejavu/", 0) == 0 ||
                    path.rfind("/usr/share/fonts/truetype/liberation2/", 0) == 0)
            << path;
        FcChar8* family = nullptr;
        for (int index = 0; FcPatternGetString(faces->fonts[face], FC_FAMILY, index, &family) == FcResultMatch; ++index)
            families.emplace_back(reinterpret_cast<const char*>(family));
    }
    FcFontSetDestroy(faces);
    for (const char* wanted :
         {"DejaVu Sans", "DejaVu Sans Mono", "DejaVu Serif", "Liberation Sans", "Liberation Serif", "Liberation Mono"})
        EXPECT_NE(std::find(families.begin(), families.end(), wanted), families.end()) << wanted;
}

TEST(Gdi, FontHeightsAndSubstitutedFaces)
{
    EXPECT_EQ(SubstituteFontFace(u"Tahoma"), CString(u"DejaVu Sans"));
    EXPECT_EQ(SubstituteFontFace(u"courier new"), CString(u"Liberation Mono"));
    EXPECT_EQ(SubstituteFontFace(u"Arial"), CString(u"Liberation Sans"));
    EXPECT_EQ(SubstituteFontFace(u"Unheard Of"), CString(u"DejaVu Sans"));

    Canvas canvas(10, 10);
    TEXTMETRIC tm;
    // A negative height asks for the character height, a positive one for the cell.
    HFONT character = CreateFont(-20, 0, 0, 0, FW_NORMAL, 0, 0, 0, 0, 0, 0, 0, 0, u"Tahoma");
    HFONT old = SelectObject(canvas.dc, character);
    GetTextMetrics(canvas.dc, &tm);
    EXPECT_EQ(tm.tmHeight - tm.tmInternalLeading, 20);
    HFONT cell = CreateFont(20, 0, 0, 0, FW_BOLD, 1, 0, 0, 0, 0, 0, 0, 0, u"Courier New");
    SelectObject(canvas.dc, cell);
    GetTextMetrics(canvas.dc, &tm);
    EXPECT_NEAR(tm.tmHeight, 20, 1);
    EXPECT_EQ(tm.tmWeight, FW_BOLD);
    EXPECT_EQ(tm.tmItalic, 1);
    SIZE i;
    SIZE m;
    GetTextExtentPoint32(canvas.dc, u"iii", -1, &i);
    GetTextExtentPoint32(canvas.dc, u"MMM", -1, &m);
    EXPECT_EQ(i.cx, m.cx);  // the stand-in for Courier New is a fixed-pitch face
    LOGFONT lf;
    GetFontInfo(cell, &lf);
    EXPECT_EQ(lf.lfFaceName, CString(u"Courier New"));
    SelectObject(canvas.dc, old);
    DeleteObject(character);
    DeleteObject(cell);
}

TEST(Gdi, DrawTextMeasuresBreaksAndStaysInItsBox)
{
    Canvas canvas(200, 100);
    SIZE extent;
    GetTextExtentPoint32(canvas.dc, u"Hello world", -1, &extent);
    RECT single{0, 0, 0, 0};
    const int height = DrawText(canvas.dc, u"Hello world", -1, &single, DT_CALCRECT | DT_SINGLELINE);
    EXPECT_EQ(single.right, extent.cx);
    EXPECT_EQ(height, extent.cy);
    // "&&" stands for one "&"; "&x" loses its "&" unless DT_NOPREFIX.
    RECT prefixed{0, 0, 0, 0};
    RECT plain{0, 0, 0, 0};
    DrawText(canvas.dc, u"&Save && go", -1, &prefixed, DT_CALCRECT | DT_SINGLELINE);
    DrawText(canvas.dc, u"Save & go", -1, &plain, DT_CALCRECT | DT_SINGLELINE | DT_NOPREFIX);
    EXPECT_EQ(prefixed.right, plain.right);
    // Word breaking gives more lines in a narrower box, none wider than the box.
    RECT narrow{0, 0, extent.cx / 2 + 10, 0};
    const int broken = DrawText(canvas.dc, u"Hello world", -1, &narrow, DT_CALCRECT | DT_WORDBREAK);
    EXPECT_EQ(broken, 2 * extent.cy);
    EXPECT_LE(narrow.right, extent.cx / 2 + 10);
    // Line ends count as breaks unless the text is one line.
    RECT lines{0, 0, 200, 0};
    EXPECT_EQ(DrawText(canvas.dc, u"a\r\nb\nc", -1, &lines, DT_CALCRECT), 3 * extent.cy);
    // An ellipsis keeps a long text inside its box.
    RECT box{10, 10, 60, 40};
    SetBkMode(canvas.dc, TRANSPARENT);
    DrawText(canvas.dc, u"A rather long text for a small box", -1, &box, DT_SINGLELINE | DT_END_ELLIPSIS | DT_NOCLIP);
    const RECT bounds = canvas.Bounds(200, 100);
    EXPECT_GE(bounds.left, 10);
    EXPECT_LE(bounds.right, 60);
    // Centred text sits in the middle of its box.
    Canvas centred(200, 40);
    RECT wide{0, 0, 200, 40};
    SetBkMode(centred.dc, TRANSPARENT);
    DrawText(centred.dc, u"Hi", -1, &wide, DT_CENTER | DT_VCENTER | DT_SINGLELINE);
    const RECT middle = centred.Bounds(200, 40);
    EXPECT_NEAR((middle.left + middle.right) / 2, 100, 3);
    EXPECT_NEAR((middle.top + middle.bottom) / 2, 20, 4);
}

// Lines outside the DC's clip are neither laid out nor drawn, and a line longer than
// 2,048 characters draws only its part in view: what shows is the same pixels. Each
// text is drawn whole on one canvas and through a band of clip on another; inside the
// band both agree, for left, centred and right lines, an opaque background, word wrap
// and prefixes. A left-aligned line of 5,000 characters shows what its first 100 show.
TEST(Gdi, DrawTextShowsTheSameLinesInAClipBand)
{
    std::u16string words;
    for (int i = 0; i < 60; ++i)
        words += u"word" + std::u16string(1, static_cast<char16_t>(u'a' + i % 26)) + (i % 4 == 3 ? u" &x\n" : u" &x ");
    struct Case {
        const char* name;
        UINT format;
        bool opaque;
    } cases[] = {
        {"left, wrapped", DT_LEFT | DT_WORDBREAK, false},
        {"centred, wrapped, opaque", DT_CENTER | DT_WORDBREAK, true},
        {"right, wrapped, no prefix", DT_RIGHT | DT_WORDBREAK | DT_NOPREFIX, false},
        {"lines without wrap", DT_LEFT, true},
    };
    const CString text = CString(words) + u"\r\nsecond paragraph\nthird";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Canvas whole(160, 300);
        Canvas band(160, 300);
        for (Canvas* canvas : {&whole, &band}) {
            SetBkMode(canvas->dc, c.opaque ? OPAQUE : TRANSPARENT);
            SetBkColor(canvas->dc, RGB(200, 220, 240));
            SetTextColor(canvas->dc, RGB(10, 20, 30));
        }
        IntersectClipRect(band.dc, 0, 120, 160, 170);
        RECT box{5, 5, 155, 295};
        DrawText(whole.dc, text, -1, &box, c.format);
        box = RECT{5, 5, 155, 295};
        DrawText(band.dc, text, -1, &box, c.format);
        int differing = 0;
        int ink = 0;
        for (int y = 120; y < 170; ++y)
            for (int x = 0; x < 160; ++x) {
                differing += GetPixel(whole.dc, x, y) != GetPixel(band.dc, x, y) ? 1 : 0;
                ink += GetPixel(band.dc, x, y) != kWhite ? 1 : 0;
            }
        EXPECT_EQ(differing, 0);
        EXPECT_GT(ink, 50) << "lines stand in the band";
        SelectClipRect(band.dc, nullptr);
        EXPECT_EQ(GetPixel(band.dc, 20, 60), kWhite) << "nothing outside the clip";
    }

    std::u16string line;
    while (line.size() < 5000)
        line += u"word ";
    Canvas longLine(200, 30);
    Canvas shortLine(200, 30);
    RECT box{0, 0, 200, 30};
    DrawText(longLine.dc, CString(line), -1, &box, DT_LEFT | DT_SINGLELINE);
    box = RECT{0, 0, 200, 30};
    DrawText(shortLine.dc, CString(line.substr(0, 100)), -1, &box, DT_LEFT | DT_SINGLELINE);
    int differing = 0;
    for (int y = 0; y < 30; ++y)
        for (int x = 0; x < 200; ++x)
            differing += GetPixel(longLine.dc, x, y) != GetPixel(shortLine.dc, x, y) ? 1 : 0;
    EXPECT_EQ(differing, 0);
}

// The height a box of given lines needs is found without laying out what lies past it.
TEST(Gdi, TextHeightWithinStopsAtItsLimit)
{
    Canvas canvas(100, 100);
    SIZE extent;
    GetTextExtentPoint32(canvas.dc, u"a", -1, &extent);
    const CString lines = u"a\nb\nc\nd\ne";
    EXPECT_EQ(TextHeightWithin(canvas.dc, lines, DT_LEFT, 100, -1), 5 * extent.cy);
    EXPECT_EQ(TextHeightWithin(canvas.dc, lines, DT_LEFT, 100, 2 * extent.cy), 3 * extent.cy);
    EXPECT_EQ(TextHeightWithin(canvas.dc, u"one", DT_LEFT | DT_WORDBREAK, 100, 10 * extent.cy), extent.cy);
}

// The fault: the ellipsis cut one character at a time and measured the whole rest again,
// and the extents measured every prefix: a text of 100,000 characters took minutes. The
// search that replaced both gives what the character-by-character cut gave, on texts with
// kerning, combining marks, joined scripts, surrogate pairs and no room at all.
TEST(Gdi, EllipsisAndFittingGiveWhatTheCutByCharactersGave)
{
    const std::vector<CString> texts{
        u"A rather long text for a small box",
        u"AVAWAYAT.Te.To.Ty,LT",
        u"iiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiWWWWWWWWWW",
        u"e\u0301e\u0301e\u0301e\u0301e\u0301a\u0308o\u0308u\u0308",
        u"\u0645\u0631\u062D\u0628\u0627 \u0628\u0627\u0644\u0639\u0627\u0644\u0645 \u0633\u0644\u0627\u0645",
        u"\u6F22\u5B57\u30C6\u30AD\u30B9\u30C8\u6F22\u5B57",
        u"ab\U0001F600cd\U0001F600\U0001F600ef",
        u"x",
        u"",
    };
    const int widths[] = {0, 1, 8, 15, 23, 40, 61, 97, 150, 400};
    Canvas measuring(10, 10);
    auto width = [&](const CString& text) {
        SIZE size{};
        GetTextExtentPoint32(measuring.dc, text, -1, &size);
        return static_cast<int>(size.cx);
    };
    for (const CString& text : texts) {
        for (const int box : widths) {
            SCOPED_TRACE(text.ToUtf8() + " in " + std::to_string(box));
            // What the cut by characters gave.
            CString expected = text;
            if (width(text) > box) {
                CString cut = text;
                while (!cut.IsEmpty() && width(cut + u"...") > box)
                    cut = cut.Left(cut.GetLength() - 1);
                expected = cut + u"...";
            }
            int fitting = 0;
            std::vector<int> extents;
            for (int i = 1; i <= text.GetLength(); ++i) {
                extents.push_back(width(text.Left(i)));
                if (extents.back() <= box)
                    fitting = i;
            }

            Canvas ellipsized(420, 30);
            Canvas plain(420, 30);
            RECT area{2, 2, 2 + box, 28};
            RECT same = area;
            DrawText(ellipsized.dc, text, -1, &area, DT_SINGLELINE | DT_NOPREFIX | DT_END_ELLIPSIS | DT_NOCLIP);
            DrawText(plain.dc, expected, -1, &same, DT_SINGLELINE | DT_NOPREFIX | DT_NOCLIP);
            for (int y = 0; y < 30; ++y)
                for (int x = 0; x < 420; ++x)
                    ASSERT_EQ(GetPixel(ellipsized.dc, x, y), GetPixel(plain.dc, x, y)) << "at " << x << "," << y;

            int fit = -1;
            std::vector<int> measured(static_cast<size_t>(text.GetLength()) + 1, -7);
            SIZE size{};
            ASSERT_TRUE(GetTextExtentExPoint(measuring.dc, text, -1, box, &fit, measured.data(), &size));
            EXPECT_EQ(fit, fitting);
            EXPECT_EQ(size.cx, width(text));
            for (int i = 0; i < fitting; ++i)
                EXPECT_EQ(measured[static_cast<size_t>(i)], extents[static_cast<size_t>(i)]) << "extent " << i;
        }
    }
}

TEST(Gdi, FocusRectangleIsUndoneBySecondCall)
{
    Canvas canvas(12, 12);
    RECT box{1, 1, 11, 11};
    DrawFocusRect(canvas.dc, &box);
    EXPECT_EQ(GetPixel(canvas.dc, 2, 2), kWhite);
    EXPECT_EQ(GetPixel(canvas.dc, 1, 1), kBlack);
    EXPECT_EQ(GetPixel(canvas.dc, 2, 1), kWhite);
    EXPECT_EQ(GetPixel(canvas.dc, 3, 1), kBlack);
    DrawFocusRect(canvas.dc, &box);
    EXPECT_EQ(canvas.Bounds(12, 12), (RECT{12, 12, -1, -1}));
}

TEST(Gdi, SystemMetricsFollowTheScreenProfile)
{
    ProbeWindow page;
    ASSERT_TRUE(page.Create(u"Probe", u"", WS_POPUP, Rect(0, 0, 10, 10), HWND(), 0));
    const ScreenProfile saved = GetScreenProfile();
    EXPECT_EQ(GetSystemMetrics(SM_CXSCREEN), 240);
    EXPECT_EQ(GetSystemMetrics(SM_CYSCREEN), 320);
    Canvas canvas(1, 1);
    EXPECT_EQ(GetDeviceCaps(canvas.dc, LOGPIXELSX), 96);
    SetScreenProfile(ScreenProfile::Portrait480().Landscape());
    EXPECT_EQ(GetSystemMetrics(SM_CXSCREEN), 640);
    EXPECT_EQ(GetSystemMetrics(SM_CYSCREEN), 480);
    EXPECT_EQ(GetDeviceCaps(canvas.dc, LOGPIXELSY), 192);
    EXPECT_EQ(platform::GetScreenDpi(), 192);  // the platform's reading follows the screen
    EXPECT_EQ(GetSystemMetrics(SM_CYCAPTION), 2 * saved.captionHeight);
    SetScreenProfile(saved);
    // Each turn of the screen tells the top-level windows.
    PumpMessages();
    const auto changes = page.Messages(WM_SETTINGCHANGE);
    ASSERT_EQ(changes.size(), 2u);
    EXPECT_EQ(changes[0].wParam, SETTINGCHANGE_RESET);
    EXPECT_EQ(GetSysColor(COLOR_WINDOW), kWhite);
    EXPECT_EQ(GetSysColor(COLOR_WINDOW | SYS_COLOR_INDEX_FLAG), kWhite);
}

// The screen read one pixel at a time or whole: the topmost window's surface where
// windows overlap, the background elsewhere, nothing outside the screen.
TEST(Gdi, TheScreenIsReadPixelByPixelOrWhole)
{
    ProbeWindow below;
    ProbeWindow above;
    ASSERT_TRUE(below.Create(u"Probe", u"", WS_POPUP | WS_VISIBLE, Rect(10, 20, 50, 40), HWND(), 0));
    // The upper window reaches past the screen's right edge.
    ASSERT_TRUE(above.Create(u"Probe", u"", WS_POPUP | WS_VISIBLE, Rect(40, 30, 220, 20), HWND(), 0));
    PumpMessages();
    const struct {
        HWND window;
        COLORREF colour;
    } fills[] = {{below, kRed}, {above, kBlack}};
    for (const auto& fill : fills) {
        HDC dc = GetDC(fill.window);
        HBRUSH brush = CreateSolidBrush(fill.colour);
        const RECT all{0, 0, 300, 300};
        FillRect(dc, &all, brush);
        DeleteObject(brush);
        ReleaseDC(fill.window, dc);
    }
    const COLORREF background = GetSysColor(COLOR_BACKGROUND);
    const struct {
        int x;
        int y;
        COLORREF expected;
    } cases[] = {
        {10, 20, kRed},         {59, 59, kRed},   {45, 25, kRed},   {40, 30, kBlack}, {59, 49, kBlack},
        {239, 30, kBlack},      {60, 59, background}, {9, 20, background}, {0, 0, background},
        {239, 319, background}, {240, 30, CLR_INVALID}, {-1, 0, CLR_INVALID}, {0, 320, CLR_INVALID},
    };
    int width = 0;
    int height = 0;
    const std::vector<uint32_t> whole = GetScreenPixels(width, height);
    ASSERT_EQ(width, 240);
    ASSERT_EQ(height, 320);
    ASSERT_EQ(whole.size(), size_t{240 * 320});
    for (const auto& c : cases) {
        EXPECT_EQ(GetScreenPixel(c.x, c.y), c.expected) << c.x << "," << c.y;
        if (c.expected == CLR_INVALID)
            continue;
        // The whole screen holds 0x00RRGGBB, a COLORREF 0x00BBGGRR.
        const uint32_t pixel = whole[static_cast<size_t>(c.y) * 240 + static_cast<size_t>(c.x)];
        EXPECT_EQ(RGB((pixel >> 16) & 0xFF, (pixel >> 8) & 0xFF, pixel & 0xFF), c.expected) << c.x << "," << c.y;
    }
}

// A window nothing has drawn on yet shows white on the screen, and holds no picture: a
// window too big for a whole surface is cut to whole rows from the top, and under the
// cut the screen shows what lies below it. Neither window is painted here (no messages
// are pumped), so neither is given its picture.
TEST(Gdi, AWindowNotYetDrawnOnShowsWhiteAndHoldsNoPicture)
{
    ProbeWindow below;
    ASSERT_TRUE(below.Create(u"Probe", u"", WS_POPUP | WS_VISIBLE, Rect(0, 0, 240, 320), HWND(), 0));
    {
        HDC dc = GetDC(below);
        HBRUSH brush = CreateSolidBrush(kRed);
        const RECT all{0, 0, 240, 320};
        FillRect(dc, &all, brush);
        DeleteObject(brush);
        ReleaseDC(below, dc);
    }
    ProbeWindow blank;
    ASSERT_TRUE(blank.Create(u"Probe", u"", WS_POPUP | WS_VISIBLE, Rect(20, 20, 40, 40), HWND(), 0));
    // 10,000 pixels wide: a surface holds 3,355 of its 5,000 rows, the last of them on
    // the screen's row 4.
    constexpr int kTallWidth = 10000;
    const int keptRows = static_cast<int>(ui::detail::kMaxSurfacePixels / kTallWidth);
    const int top = 5 - keptRows;
    ProbeWindow tall;
    ASSERT_TRUE(tall.Create(u"Probe", u"", WS_POPUP | WS_VISIBLE, Rect(100, top, kTallWidth, 5000), HWND(), 0));
    const struct {
        int x;
        int y;
        COLORREF expected;
    } cases[] = {
        {20, 20, kWhite}, {59, 59, kWhite}, {19, 20, kRed}, {60, 59, kRed},   // the blank window
        {100, 0, kWhite}, {239, 4, kWhite}, {100, 5, kRed}, {239, 319, kRed}, // the tall one, cut
        {99, 0, kRed},
    };
    for (const auto& c : cases)
        EXPECT_EQ(GetScreenPixel(c.x, c.y), c.expected) << c.x << "," << c.y;
    for (const HWND window : {HWND(blank), HWND(tall)}) {
        ui::detail::Guard guard(ui::detail::WindowLock());
        const ui::detail::WindowRecord* record = ui::detail::Find(window);
        ASSERT_NE(record, nullptr);
        EXPECT_TRUE(record->surface->blank);
        EXPECT_TRUE(record->surface->image.isNull());
    }
    // Drawn on, the window is given its picture, white but for what was drawn.
    HDC dc = GetDC(blank);
    SetPixel(dc, 1, 1, kBlack);
    ReleaseDC(blank, dc);
    EXPECT_EQ(GetScreenPixel(21, 21), kBlack);
    EXPECT_EQ(GetScreenPixel(22, 22), kWhite);
}

}  // namespace
