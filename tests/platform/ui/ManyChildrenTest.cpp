// Parents of many children: a paint is clipped by the siblings above it, and a hit test
// finds the highest window, after the windows moved, were raised, lowered, hidden or
// shown (the parent keeps where its children stand in a grid that has to follow each
// change); and windows taken down leave the area under them painted again. Checked on
// the composed screen's pixels.
#include "UiTestSupport.h"

#include "platform/ui/Display.h"
#include "platform/ui/Gdi.h"
#include "platform/ui/Paint.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <vector>

namespace {

using namespace ui_test;

constexpr COLORREF kWhite = RGB(255, 255, 255);
constexpr COLORREF kRed = RGB(255, 0, 0);
constexpr COLORREF kBlue = RGB(0, 0, 255);
constexpr COLORREF kGreen = RGB(0, 160, 0);
constexpr COLORREF kGrey = RGB(128, 128, 128);

// Fills its client with one colour at each paint and counts the paints.
class SolidWindow : public ProbeWindow {
public:
    explicit SolidWindow(COLORREF color) : m_color(color)
    {
        handler = [this](UINT m, WPARAM, LPARAM, LRESULT*) {
            if (m == WM_ERASEBKGND)
                return true;
            if (m != WM_PAINT)
                return false;
            ++paints;
            PAINTSTRUCT ps;
            HDC dc = BeginPaint(m_hWnd, &ps);
            HBRUSH brush = CreateSolidBrush(m_color);
            RECT client = GetClientRect();
            FillRect(dc, &client, brush);
            EndPaint(m_hWnd, &ps);
            DeleteObject(brush);
            return true;
        };
    }
    int paints = 0;

private:
    COLORREF m_color;
};

// A page of 240 x 320 with a hundred small grey children along its bottom, so that it
// keeps its children in a grid.
struct CrowdedPage {
    SolidWindow page{kWhite};
    std::vector<std::unique_ptr<SolidWindow>> crowd;

    CrowdedPage()
    {
        EXPECT_TRUE(page.Create(u"Probe", u"", WS_POPUP | WS_VISIBLE, Rect(0, 0, 240, 320), HWND(), 0));
        for (int i = 0; i < 100; ++i) {
            crowd.push_back(std::make_unique<SolidWindow>(kGrey));
            EXPECT_TRUE(crowd.back()->Create(u"Probe", u"", WS_CHILD | WS_VISIBLE,
                                             Rect((i % 50) * 4, 300 + (i / 50) * 8, 3, 3), page, 100 + i));
        }
    }
};

TEST(ManyChildren, ASiblingAboveClipsThePaintAndTakesTheTapWhereverItWent)
{
    CrowdedPage crowded;
    SolidWindow low(kBlue);
    ASSERT_TRUE(low.Create(u"Probe", u"", WS_CHILD | WS_VISIBLE, Rect(10, 10, 60, 60), crowded.page, 1));
    SolidWindow high(kRed);
    ASSERT_TRUE(high.Create(u"Probe", u"", WS_CHILD | WS_VISIBLE, Rect(40, 40, 50, 50), crowded.page, 2));
    // The later window stands below: raise it over `low` first.
    BringWindowToTop(high);
    PumpMessages();

    struct Point {
        int x;
        int y;
        COLORREF color;
        const Window* top;  // the window a hit test finds there (null: the page)
    };
    struct Case {
        const char* what;
        std::function<void()> change;
        std::vector<Point> points;
    };
    const Case cases[] = {
        {"raised over it", [] {}, {{45, 45, kRed, &high}, {15, 15, kBlue, &low}}},
        {"moved far away", [&] { high.MoveWindow(150, 200, 50, 50, TRUE); },
         {{45, 45, kBlue, &low}, {155, 205, kRed, &high}, {95, 95, kWhite, nullptr}}},
        {"moved back over its other corner", [&] { high.MoveWindow(0, 0, 20, 20, TRUE); },
         {{15, 15, kRed, &high}, {45, 45, kBlue, &low}, {155, 205, kWhite, nullptr}}},
        {"grown over all of it", [&] { high.MoveWindow(0, 0, 100, 100, TRUE); },
         {{15, 15, kRed, &high}, {65, 65, kRed, &high}}},
        {"hidden", [&] { high.ShowWindow(SW_HIDE); }, {{15, 15, kBlue, &low}, {65, 65, kBlue, &low}, {95, 95, kWhite, nullptr}}},
        {"shown again", [&] { high.ShowWindow(SW_SHOWNA); }, {{15, 15, kRed, &high}, {65, 65, kRed, &high}}},
        {"the lower one raised", [&] { BringWindowToTop(low); }, {{15, 15, kBlue, &low}, {95, 95, kRed, &high}}},
        {"put back to the top", [&] { SetWindowPos(high, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE); },
         {{15, 15, kRed, &high}}},
        {"put right after the lower one", [&] { SetWindowPos(high, low, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE); },
         {{15, 15, kBlue, &low}, {95, 95, kRed, &high}}},
        {"sent to the bottom", [&] {
             SetWindowPos(low, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
             SetWindowPos(high, HWND_BOTTOM, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
         },
         {{15, 15, kBlue, &low}, {2, 302, kGrey, nullptr}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        c.change();
        // Hit tests first: they must find the order as it now stands, before any paint.
        for (const Point& p : c.points) {
            if (p.color == kGrey)
                continue;
            const HWND expected = p.top ? p.top->GetSafeHwnd() : crowded.page.GetSafeHwnd();
            EXPECT_EQ(WindowFromPoint(POINT{p.x, p.y}), expected) << p.x << ", " << p.y;
            // The child lookup of the parent takes hidden windows too.
            const bool underHiddenHigh = !high.IsWindowVisible() && high.GetWindowRect().Contains(POINT{p.x, p.y});
            EXPECT_EQ(ChildWindowFromPoint(crowded.page, POINT{p.x, p.y}), underHiddenHigh ? high.GetSafeHwnd() : expected)
                << p.x << ", " << p.y;
        }
        // Each window paints its whole client again: only the windows above it keep
        // their pixels.
        low.Invalidate();
        high.Invalidate();
        PumpMessages();
        for (const Point& p : c.points)
            EXPECT_EQ(GetScreenPixel(p.x, p.y), p.color) << p.x << ", " << p.y;
    }
}

TEST(ManyChildren, TheAreaUnderWindowsTakenDownIsPaintedAgain)
{
    CrowdedPage crowded;
    SolidWindow under(kBlue);
    ASSERT_TRUE(under.Create(u"Probe", u"", WS_CHILD | WS_VISIBLE, Rect(20, 20, 40, 40), crowded.page, 1));
    // A staircase of 200 green windows over `under` and the page, each above the next.
    std::vector<std::unique_ptr<SolidWindow>> stairs;
    for (int i = 0; i < 200; ++i) {
        stairs.push_back(std::make_unique<SolidWindow>(kGreen));
        ASSERT_TRUE(stairs.back()->Create(u"Probe", u"", WS_CHILD | WS_VISIBLE, Rect(i / 2, i, 30, 30), crowded.page, 10 + i));
        SetWindowPos(*stairs.back(), HWND_BOTTOM, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
    }
    SetWindowPos(under, HWND_BOTTOM, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
    PumpMessages();
    ASSERT_EQ(GetScreenPixel(30, 30), kGreen);
    ASSERT_EQ(GetScreenPixel(5, 5), kGreen);

    // One taken down: what it covered alone is asked for at once, and painted.
    stairs.front()->DestroyWindow();
    RECT update{};
    EXPECT_TRUE(GetUpdateRect(crowded.page, &update, FALSE));
    EXPECT_TRUE(update.Contains(POINT{0, 0}));
    PumpMessages();
    EXPECT_EQ(GetScreenPixel(0, 0), kWhite);
    EXPECT_EQ(GetScreenPixel(5, 5), kGreen);  // the next step still covers it

    // The rest one by one, from the top: the page and `under` show again, everything
    // painted once after the last.
    const int pagePaints = crowded.page.paints;
    for (auto& stair : stairs)
        stair->DestroyWindow();
    PumpMessages();
    EXPECT_EQ(crowded.page.paints, pagePaints + 1);
    EXPECT_EQ(GetScreenPixel(5, 5), kWhite);
    EXPECT_EQ(GetScreenPixel(30, 30), kBlue);
    EXPECT_EQ(GetScreenPixel(59, 59), kBlue);
    EXPECT_EQ(GetScreenPixel(110, 210), kWhite);
    EXPECT_EQ(GetScreenPixel(1, 301), kGrey);
}

TEST(ManyChildren, AParentTakenDownRepaintsOnlyTheAreaItCovered)
{
    CrowdedPage crowded;
    SolidWindow beside(kBlue);
    ASSERT_TRUE(beside.Create(u"Probe", u"", WS_CHILD | WS_VISIBLE, Rect(150, 20, 40, 40), crowded.page, 1));
    auto panel = std::make_unique<SolidWindow>(kRed);
    ASSERT_TRUE(panel->Create(u"Probe", u"", WS_CHILD | WS_VISIBLE, Rect(10, 10, 100, 100), crowded.page, 2));
    std::vector<std::unique_ptr<SolidWindow>> items;
    for (int i = 0; i < 300; ++i) {
        items.push_back(std::make_unique<SolidWindow>(kGreen));
        ASSERT_TRUE(items.back()->Create(u"Probe", u"", WS_CHILD | WS_VISIBLE, Rect(i % 60, i / 6, 40, 20), *panel, 10 + i));
    }
    PumpMessages();
    ASSERT_EQ(GetScreenPixel(15, 15), kGreen);
    ASSERT_EQ(GetScreenPixel(105, 105), kRed);
    const int besidePaints = beside.paints;
    const int pagePaints = crowded.page.paints;

    panel->DestroyWindow();
    for (const auto& item : items)
        EXPECT_FALSE(IsWindow(item->GetSafeHwnd()));
    RECT update{};
    ASSERT_TRUE(GetUpdateRect(crowded.page, &update, FALSE));
    EXPECT_EQ(update, Rect(10, 10, 100, 100));
    PumpMessages();
    EXPECT_EQ(crowded.page.paints, pagePaints + 1);
    EXPECT_EQ(beside.paints, besidePaints);
    EXPECT_EQ(GetScreenPixel(15, 15), kWhite);
    EXPECT_EQ(GetScreenPixel(105, 105), kWhite);
    EXPECT_EQ(GetScreenPixel(160, 30), kBlue);
}

}  // namespace
