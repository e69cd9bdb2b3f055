// The chart engine: its model and derived numbers, the value axis' steps and bounds,
// the pie's slices and its flood fill (filled, never leaking), bar edges, grouped bars
// and lines, and pictures of every kind saved for a look.
#include "ChartTestSupport.h"

#include "controls/ChartEngine.h"

#include <cmath>
#include <set>

namespace {

using chart_test::Canvas;
using chart_test::MakeFont;

constexpr ui::COLORREF kWhite = ui::RGB(255, 255, 255);
constexpr ui::COLORREF kBlack = ui::RGB(0, 0, 0);
constexpr ui::COLORREF kRed = ui::RGB(220, 0, 0);
constexpr ui::COLORREF kGreen = ui::RGB(0, 160, 0);
constexpr ui::COLORREF kBlue = ui::RGB(0, 0, 255);
constexpr ui::COLORREF kOrange = ui::RGB(255, 140, 0);

class ChartEngineTest : public testing::Test {
protected:
    static void SetUpTestSuite() { ASSERT_TRUE(chart_test::EnsureDisplay()); }
    void SetUp() override
    {
        titleFont = MakeFont(14);
        axisFont = MakeFont(14);
        labelFont = MakeFont(11);
    }
    void TearDown() override
    {
        ui::DeleteObject(titleFont);
        ui::DeleteObject(axisFont);
        ui::DeleteObject(labelFont);
    }

    // One series of labelled values, as the fill builds kinds 2 and 3.
    static void OneSeries(ChartEngine& engine, const std::vector<std::pair<CString, float>>& values,
                          ui::COLORREF color)
    {
        engine.SetSeriesCount(1);
        engine.SetPointsPerSeries(static_cast<int>(values.size()));
        engine.AddSeries(CString(), color);
        for (const auto& [label, value] : values)
            engine.AddValue(label, value, color);
    }

    ui::HFONT titleFont = nullptr;
    ui::HFONT axisFont = nullptr;
    ui::HFONT labelFont = nullptr;
};

// ---- Model ---------------------------------------------------------------------------------------

TEST_F(ChartEngineTest, SeriesAreFilledUpToWholeSlotsAndCapacitiesHold)
{
    ChartEngine engine;
    engine.SetSeriesCount(2);
    engine.SetPointsPerSeries(3);
    engine.AddSeries(u"A", kRed);
    engine.AddValue(u"x", 1, kRed);
    engine.AddValue(u"y", 2, kRed);
    engine.AddSeries(u"B", kBlue);
    engine.AddValue(u"x", 5, kBlue);
    ASSERT_EQ(engine.ValueCount(), 4);
    EXPECT_EQ(engine.ValueLabels()[2], CString());
    EXPECT_EQ(engine.Values()[2], 0.0f);
    EXPECT_EQ(engine.ValueColors()[2], kRed);  // the filler takes the previous series' colour
    EXPECT_EQ(engine.Values()[3], 5.0f);
    // A third series and values past the slots are ignored.
    engine.AddSeries(u"C", kGreen);
    EXPECT_EQ(engine.SeriesCount(), 2);
    for (int i = 0; i < 5; ++i)
        engine.AddValue(u"z", 9, kBlue);
    EXPECT_EQ(engine.ValueCount(), 6);

    ChartEngine pie;
    pie.SetPointCount(2);
    pie.AddPoint(u"a", 1, kRed);
    pie.AddPoint(u"b", 2, kBlue);
    pie.AddPoint(u"c", 3, kGreen);
    EXPECT_EQ(pie.PointCount(), 2);
    EXPECT_EQ(pie.PointLabels()[1], CString(u"b"));

    // Series padded to the longest one past the bound (one series of 100,000 values
    // beside 100,000 of one each would take 10^10 slots) leave no room for values.
    ChartEngine uneven;
    uneven.SetSeriesCount(100001);
    uneven.SetPointsPerSeries(100000);
    EXPECT_EQ(uneven.PointsPerSeries(), 0);
    uneven.AddSeries(u"long", kRed);
    uneven.AddValue(u"x", 1, kRed);
    EXPECT_EQ(uneven.ValueCount(), 0);

    // A negative count leaves no room rather than a bad allocation.
    pie.SetPointCount(-4);
    EXPECT_EQ(pie.PointCapacity(), 0);
    pie.AddPoint(u"a", 1, kRed);
    EXPECT_EQ(pie.PointCount(), 0);
}

TEST_F(ChartEngineTest, TotalsFractionsAndIntervals)
{
    struct Case {
        std::vector<float> values;
        int total;
        std::vector<float> fractions;
    };
    const std::vector<Case> cases = {
        {{1, 2, 3}, 6, {1.0f / 6, 2.0f / 6, 3.0f / 6}},
        {{2.4f, 2.4f}, 5, {0.48f, 0.48f}},
        {{0.3f, 0.3f}, 1, {0.3f, 0.3f}},
        {{0.2f, 0.1f}, 0, {0, 0}},  // a rounded total of 0 gives no shares
    };
    for (const Case& c : cases) {
        ChartEngine engine;
        engine.SetPointCount(static_cast<int>(c.values.size()));
        for (float v : c.values)
            engine.AddPoint(u"p", v, kRed);
        Canvas canvas(10, 10);
        engine.DrawPie(canvas.dc, 0, 0, 10, 10, kBlack, titleFont, labelFont);  // computes both
        EXPECT_EQ(engine.Total(), c.total);
        for (size_t i = 0; i < c.fractions.size(); ++i)
            EXPECT_NEAR(engine.PointFractions()[i], c.fractions[i], 1e-6);
    }

    ChartEngine line;
    OneSeries(line, {{u"a", 1}, {u"b", 2}, {u"c", 3}, {u"d", 4}, {u"e", 5}}, kBlue);
    line.ComputeXIntervals();
    EXPECT_EQ(line.XIntervals(), 4.0f);
    ChartEngine empty;
    empty.ComputeXIntervals();  // no series: no division
    EXPECT_EQ(empty.XIntervals(), 0.0f);
}

// ---- Value axis ------------------------------------------------------------------------------------

TEST_F(ChartEngineTest, AutomaticStepPicksTheSmallestCandidateThatFits)
{
    Canvas canvas(120, 240);
    ChartEngine engine;
    ui::SelectObject(canvas.dc, labelFont);
    ui::HPEN pen = ui::CreatePen(ui::PS_SOLID, 1, kBlack);
    ui::SelectObject(canvas.dc, pen);
    const int top = 20;
    const int length = 200;
    // Label height 13: n = 200 x 200 / 39 x 0.005, so the step is 20 for values 0 to 87.
    const int lw = static_cast<int>(engine.DrawValueAxis(canvas.dc, 0, top, 100, length, 0, 87, 0, 13, false)) - 5;
    for (int v = 0; v <= 87; ++v) {
        const int yv = static_cast<int>(static_cast<float>(top + length) - v / 87.0f * length);
        const bool tick = canvas.At(lw + 7, yv) == kBlack;
        EXPECT_EQ(tick, v % 20 == 0) << "value " << v;
    }
    ui::SelectObject(canvas.dc, ui::GetStockObject(ui::BLACK_PEN));
    ui::DeleteObject(pen);
}

TEST_F(ChartEngineTest, LabelsAreMultiplesOfTheStepFromZeroAndGridLinesCrossThePlot)
{
    Canvas canvas(200, 240);
    ChartEngine engine;
    ui::SelectObject(canvas.dc, labelFont);
    const int lw = static_cast<int>(engine.DrawValueAxis(canvas.dc, 0, 0, 180, 200, 10, 100, 20, 13, true)) - 5;
    auto yOf = [](float v) { return static_cast<int>(200.0f - (v - 10) / 90.0f * 200.0f); };
    for (float v : {20.0f, 40.0f, 60.0f, 80.0f, 100.0f})
        EXPECT_EQ(canvas.At(170, yOf(v)), kBlack) << v;  // a grid line reaches across
    EXPECT_EQ(canvas.At(170, yOf(30)), kWhite);
    EXPECT_EQ(canvas.At(lw + 7, 200), kWhite);  // 10 is the minimum, not a label
}

TEST_F(ChartEngineTest, DegenerateAxesEndAndDrawOnlyZero)
{
    // Fault guard: an empty range, a negative step, an inverted range or a step far too
    // small for its range used to give a loop without end; each now ends.
    struct Case {
        float min;
        float max;
        float step;
    };
    for (const Case& c : {Case{0, 0, 0}, Case{0, 100, -5}, Case{100, 10, 0}, Case{0, 1e9f, 1}, Case{-1e9f, 0, 0.5f}}) {
        Canvas canvas(100, 120);
        ChartEngine engine;
        ui::SelectObject(canvas.dc, labelFont);
        const float width = engine.DrawValueAxis(canvas.dc, 0, 0, 90, 100, c.min, c.max, c.step, 13, false);
        EXPECT_TRUE(std::isfinite(width));
        EXPECT_GT(width, 5);
    }
}

TEST_F(ChartEngineTest, AnAxisFarFromZeroStillGetsItsLabels)
{
    Canvas canvas(200, 240);
    ChartEngine engine;
    ui::SelectObject(canvas.dc, labelFont);
    const float min = 1000000;
    const int lw = static_cast<int>(engine.DrawValueAxis(canvas.dc, 0, 0, 180, 200, min, min + 100, 20, 13, false)) - 5;
    int ticks = 0;
    for (int y = 0; y <= 200; ++y)
        ticks += canvas.At(lw + 7, y) == kBlack ? 1 : 0;
    EXPECT_EQ(ticks, 6);  // 1000000, 1000020 ... 1000100
}

// ---- Pie -------------------------------------------------------------------------------------------

// No pixel of a slice's colour outside the circle, and none of another slice's colour
// inside a slice (radii at the cumulative degrees converted with 3.14), away from the
// centre and the outline. Where a thin slice narrows to less than a pixel the fill, one
// run a row, may leave its tip in the background colour.
void ExpectSlicesFilledAndNoLeak(const Canvas& canvas, int x, int y, int d, const std::vector<float>& values,
                                 const std::vector<ui::COLORREF>& colors, const std::string& what)
{
    const int cx = x + d / 2;
    const int cy = y + d / 2;
    const double r = d * 0.5;
    float total = 0;
    for (float v : values)
        total += v;
    const int rounded = static_cast<int>(static_cast<double>(total) + 0.5);
    std::vector<double> ends;
    float cumulative = 0;
    for (float v : values) {
        cumulative += v / static_cast<float>(rounded) * 360.0f;
        ends.push_back(cumulative * 3.14 / 180.0);
    }
    const std::set<ui::COLORREF> sliceColors(colors.begin(), colors.end());
    std::vector<int> counted(values.size(), 0);
    int leaks = 0;
    int misplaced = 0;
    std::string firstMisplaced;
    for (int py = 0; py < canvas.h; ++py) {
        for (int px = 0; px < canvas.w; ++px) {
            const ui::COLORREF c = canvas.At(px, py);
            const double dx = px - cx + 0.5;
            const double dy = cy - py - 0.5;
            const double distance = std::hypot(dx, dy);
            if (distance > r + 1.5) {
                leaks += sliceColors.count(c) ? 1 : 0;
                continue;
            }
            if (distance < 4 || distance > r - 2.5)
                continue;
            double angle = std::atan2(dy, dx);
            if (angle < 0)
                angle += 2 * 3.14159265358979;
            const double tolerance = 1.6 / distance;
            for (size_t i = 0; i < values.size(); ++i) {
                const double start = i == 0 ? 0.0 : ends[i - 1];
                if (angle > start + tolerance && angle < ends[i] - tolerance) {
                    if (c == colors[i])
                        ++counted[i];
                    else if (sliceColors.count(c) != 0 && ++misplaced == 1)
                        firstMisplaced = std::to_string(px) + "," + std::to_string(py) + " slice " + std::to_string(i);
                }
            }
        }
    }
    EXPECT_EQ(leaks, 0) << what << ": slice colour outside the circle";
    EXPECT_EQ(misplaced, 0) << what << ": another slice's colour inside a slice, first at " << firstMisplaced;
    for (size_t i = 0; i < values.size(); ++i) {
        // A slice wide enough to hold pixels away from its radii and the outline.
        if (values[i] / rounded * 2 * 3.14 * (r - 2.5) > 12.0) {
            EXPECT_GT(counted[i], 0) << what << ": slice " << i << " not filled";
        }
    }



}

TEST_F(ChartEngineTest, PieSlicesAreFilledInTheirQuadrants)
{
    Canvas canvas(200, 200);
    ChartEngine engine;
    engine.SetShowLegend(false);
    engine.SetPointCount(3);
    engine.AddPoint(u"one", 1, kRed);
    engine.AddPoint(u"two", 1, kGreen);
    engine.AddPoint(u"four", 2, kBlue);
    engine.DrawPie(canvas.dc, 5, 5, 190, 190, kBlack, titleFont, labelFont);
    // Centre (100, 100), radius 95: 90 degrees up-right red, up-left green, lower half blue.
    EXPECT_EQ(canvas.At(140, 60), kRed);
    EXPECT_EQ(canvas.At(60, 60), kGreen);
    EXPECT_EQ(canvas.At(60, 150), kBlue);
    EXPECT_EQ(canvas.At(140, 150), kBlue);
    EXPECT_EQ(canvas.At(2, 2), kWhite);
    EXPECT_EQ(canvas.At(197, 197), kWhite);
    ExpectSlicesFilledAndNoLeak(canvas, 5, 5, 190, {1, 1, 2}, {kRed, kGreen, kBlue}, "1,1,2");
    canvas.Save("chart-engine-pie-quadrants.png");
}

TEST_F(ChartEngineTest, PieFillNeverLeaksAcrossSizesAndShares)
{
    const std::vector<std::vector<float>> shares = {
        {1, 1, 2}, {3, 1}, {1, 2, 3, 4}, {5, 5, 5, 5, 5, 5, 5}, {10, 1, 7, 2, 9, 3}, {1, 1, 1}, {2, 7}, {9, 2, 2},
    };
    const std::vector<ui::COLORREF> palette = {kRed, kGreen, kBlue, kOrange, ui::RGB(128, 0, 128),
                                               ui::RGB(0, 128, 128), ui::RGB(128, 128, 0)};
    for (int d = 21; d <= 181; d += 8) {
        for (const auto& values : shares) {
            Canvas canvas(d + 20, d + 20);
            ChartEngine engine;
            engine.SetShowLegend(false);
            engine.SetPointCount(static_cast<int>(values.size()));
            std::vector<ui::COLORREF> colors;
            for (size_t i = 0; i < values.size(); ++i) {
                colors.push_back(palette[i % palette.size()]);
                engine.AddPoint(u"p", values[i], colors.back());
            }
            engine.DrawPie(canvas.dc, 10, 10, d, d, kBlack, titleFont, labelFont);
            ExpectSlicesFilledAndNoLeak(canvas, 10, 10, d, values, colors,
                                        "diameter " + std::to_string(d) + " with " + std::to_string(values.size()));
            if (HasFailure()) {
                canvas.Save("chart-engine-pie-failure.png");
                return;
            }
        }
    }
}

TEST_F(ChartEngineTest, PieEdgeCases)
{
    // Shares that do not reach a whole total leave the rest of the circle unfilled.
    {
        Canvas canvas(120, 120);
        ChartEngine engine;
        engine.SetShowLegend(false);
        engine.SetPointCount(2);
        engine.AddPoint(u"a", 0.3f, kRed);
        engine.AddPoint(u"b", 0.3f, kBlue);
        engine.DrawPie(canvas.dc, 10, 10, 100, 100, kBlack, titleFont, labelFont);
        EXPECT_EQ(canvas.At(80, 40), kRed);      // 0..108 degrees
        EXPECT_EQ(canvas.At(60 + 10, 80), kWhite);  // the remainder below the centre
        ExpectSlicesFilledAndNoLeak(canvas, 10, 10, 100, {0.3f, 0.3f}, {kRed, kBlue}, "0.3,0.3");
    }
    // A rounded total of 0: the empty circle only, no radius, no fill.
    {
        Canvas canvas(120, 120);
        ChartEngine engine;
        engine.SetShowLegend(false);
        engine.SetPointCount(1);
        engine.AddPoint(u"a", 0.2f, kRed);
        engine.DrawPie(canvas.dc, 10, 10, 100, 100, kBlack, titleFont, labelFont);
        EXPECT_EQ(canvas.Count(kRed), 0);
        EXPECT_EQ(canvas.At(60, 60), kWhite);
        EXPECT_EQ(canvas.At(10, 60), kBlack);  // the outline
    }
    // A wide rectangle gives a centred circle of its height; the legend sits at its right.
    {
        Canvas canvas(300, 120);
        ChartEngine engine;
        engine.SetPointCount(2);
        engine.AddPoint(u"apples", 1, kRed);
        engine.AddPoint(u"pears", 1, kBlue);
        engine.DrawPie(canvas.dc, 0, 0, 300, 100, kBlack, titleFont, labelFont);
        EXPECT_EQ(canvas.At(5, 50), kWhite);  // left of the centred circle
        EXPECT_GT(canvas.Count(kRed), 11 * 10);  // slice plus its legend box
    }
}

// ---- Bars --------------------------------------------------------------------------------------------

TEST_F(ChartEngineTest, BarEdgesFollowTheSlots)
{
    // Four values on a plot 200 pixels wide: slot 50, inner 33, margin 8, bars 34 wide.
    const std::vector<std::pair<CString, float>> values = {{u"A", 1}, {u"B", 2}, {u"C", 3}, {u"D", 4}};
    const int h = 180;
    // The frame's sizes, measured as the frame measures them.
    Canvas scratch(400, 400);
    ui::SelectObject(scratch.dc, labelFont);
    int lw = 0;
    int lh = 0;
    for (const auto& v : values) {
        lw = std::max(lw, static_cast<int>(MeasureText(scratch.dc, v.first).cx));
        lh = std::max(lh, static_cast<int>(MeasureText(scratch.dc, v.first).cy));
    }
    const int th = MeasureText(scratch.dc, u"1234567890.").cy;
    const int ph = h - lh - 5;
    ChartEngine probe;
    const int a = static_cast<int>(probe.DrawValueAxis(scratch.dc, 0, 0, 100, ph, 0, 4, 0, th, false));
    const int w = 200 + a + lw / 2;

    Canvas canvas(w, h);
    ChartEngine engine;
    OneSeries(engine, values, kBlue);
    engine.DrawBars(canvas.dc, 0, 0, w, h, kBlack, titleFont, axisFont, labelFont, CString(), CString(), 0, false);
    const int x0 = a;
    auto vy = [&](float v) { return static_cast<int>(static_cast<float>(ph) - v * static_cast<float>(ph) * 0.25f); };
    const int zero = vy(0);
    for (int i = 0; i < 4; ++i) {
        const int left = x0 + i * 50 + 8;
        const int right = x0 + i * 50 + 42;  // exclusive: 34 pixels
        const int top = vy(values[i].second);
        const int middle = (top + zero) / 2;
        EXPECT_EQ(canvas.At(left, middle), kBlue) << i;
        EXPECT_EQ(canvas.At(right - 1, middle), kBlue) << i;
        EXPECT_EQ(canvas.At(left - 1, middle), kWhite) << i;
        EXPECT_EQ(canvas.At(right, middle), kWhite) << i;
        EXPECT_EQ(canvas.At(left + 5, top), kBlue) << i;
        if (top > 0) {
            EXPECT_EQ(canvas.At(left + 5, top - 1), kWhite) << i;
        }
        EXPECT_EQ(canvas.At(left + 5, zero - 1), kBlue) << i;
        EXPECT_EQ(canvas.At(left + 5, zero), kWhite) << i;  // the bottom edge is left out
    }
    canvas.Save("chart-engine-bars-edges.png");
}

TEST_F(ChartEngineTest, NegativeBarsHangBelowTheZeroLine)
{
    Canvas canvas(240, 200);
    ChartEngine engine;
    OneSeries(engine, {{u"up", 5}, {u"down", -3}}, kGreen);
    engine.DrawBars(canvas.dc, 5, 5, 230, 190, kBlack, titleFont, axisFont, labelFont, CString(), CString(), 0,
                    false);
    // Column by column: the first bar's pixels lie above the second's.
    int firstBottom = -1;
    int secondTop = 1000;
    int secondBottom = -1;
    for (int y = 0; y < canvas.h; ++y) {
        for (int x = 0; x < canvas.w; ++x) {
            if (canvas.At(x, y) != kGreen)
                continue;
            if (x < 130)
                firstBottom = std::max(firstBottom, y);
            else {
                secondTop = std::min(secondTop, y);
                secondBottom = std::max(secondBottom, y);
            }
        }
    }
    ASSERT_GE(firstBottom, 0);
    EXPECT_EQ(secondTop, firstBottom + 1);  // both meet at the zero line
    EXPECT_GT(secondBottom, secondTop + 10);
}

TEST_F(ChartEngineTest, GroupedBarsLeaveTheMissingSeriesPlaceEmpty)
{
    Canvas canvas(300, 200);
    ChartEngine engine;
    engine.SetSeriesCount(2);
    engine.SetPointsPerSeries(2);
    engine.AddSeries(u"first", kRed);
    engine.AddValue(u"A", 3, kRed);
    engine.AddValue(u"B", 4, kRed);
    engine.AddSeries(u"second", kBlue);
    engine.AddValue(u"A", 2, kBlue);
    engine.DrawGroupedBars(canvas.dc, 0, 0, 300, 200, kBlack, titleFont, axisFont, labelFont, CString(), CString(),
                           0, false);
    // Columns holding red and blue bar pixels below the legend.
    std::vector<int> redColumns;
    std::vector<int> blueColumns;
    for (int x = 0; x < canvas.w; ++x) {
        bool red = false;
        bool blue = false;
        for (int y = 80; y < canvas.h; ++y) {
            red = red || canvas.At(x, y) == kRed;
            blue = blue || canvas.At(x, y) == kBlue;
        }
        if (red)
            redColumns.push_back(x);
        if (blue)
            blueColumns.push_back(x);
    }
    ASSERT_FALSE(redColumns.empty());
    ASSERT_FALSE(blueColumns.empty());
    // Group A: red then blue side by side; group B: red only, at the group's first place.
    EXPECT_EQ(blueColumns.front(), redColumns.front() + static_cast<int>(blueColumns.size()));
    EXPECT_GT(redColumns.back(), blueColumns.back());
    EXPECT_EQ(redColumns.size(), 2 * blueColumns.size());
    canvas.Save("chart-engine-grouped-bars.png");
}

// Categories come in the order their labels first appear across all series, and each
// series shows its first value of a category: B of the first series twice (only the
// first is drawn), A in both series side by side, C and D in one series each.
TEST_F(ChartEngineTest, GroupedBarsFollowTheFirstAppearanceOfEachCategory)
{
    const ui::COLORREF firstB = ui::RGB(200, 0, 0);
    const ui::COLORREF firstA = ui::RGB(0, 150, 0);
    const ui::COLORREF secondB = ui::RGB(0, 0, 200);
    const ui::COLORREF firstC = ui::RGB(200, 120, 0);
    const ui::COLORREF secondD = ui::RGB(120, 0, 160);
    const ui::COLORREF secondA = ui::RGB(0, 160, 160);
    Canvas canvas(400, 200);
    ChartEngine engine;
    engine.SetSeriesCount(2);
    engine.SetPointsPerSeries(4);
    engine.AddSeries(u"first", kBlack);
    engine.AddValue(u"B", 5, firstB);
    engine.AddValue(u"A", 3, firstA);
    engine.AddValue(u"B", 9, secondB);
    engine.AddValue(u"C", 2, firstC);
    engine.AddSeries(u"second", kBlack);
    engine.AddValue(u"D", 4, secondD);
    engine.AddValue(u"A", 6, secondA);
    engine.DrawGroupedBars(canvas.dc, 0, 0, 400, 200, kBlack, titleFont, axisFont, labelFont, CString(), CString(),
                           0, false);
    auto leftmost = [&](ui::COLORREF color) {
        for (int x = 0; x < canvas.w; ++x)
            for (int y = 0; y < canvas.h; ++y)
                if (canvas.At(x, y) == color)
                    return x;
        return -1;
    };
    EXPECT_EQ(leftmost(secondB), -1) << "a category's second value in a series is not drawn";
    const std::vector<int> order = {leftmost(firstB), leftmost(firstA), leftmost(secondA), leftmost(firstC),
                                    leftmost(secondD)};
    for (size_t i = 0; i < order.size(); ++i) {
        ASSERT_GE(order[i], 0) << i;
        if (i > 0) {
            EXPECT_LT(order[i - 1], order[i]) << i;
        }
    }
    // A's two bars touch: the second series' place follows the first's in the group.
    int firstAWidth = 0;
    for (int x = order[1]; x < canvas.w && canvas.At(x, 150) == firstA; ++x)
        ++firstAWidth;
    EXPECT_EQ(order[2], order[1] + firstAWidth);
}

// The lines of two series over the same categories in different orders: each point sits
// above its category (the categories in first appearance), whatever order the series
// read them in; a series lacking a category skips its place.
TEST_F(ChartEngineTest, LinePointsStandAboveTheirCategories)
{
    Canvas canvas(400, 200);
    ChartEngine engine;
    engine.SetSeriesCount(2);
    engine.SetPointsPerSeries(3);
    engine.AddSeries(u"one", kRed);
    engine.AddValue(u"X", 1, kRed);
    engine.AddValue(u"Y", 1, kRed);
    engine.AddValue(u"Z", 1, kRed);
    engine.AddSeries(u"two", kBlue);
    engine.AddValue(u"Z", 3, kBlue);
    engine.AddValue(u"X", 3, kBlue);
    engine.AddValue(CString(), 3, kBlue);  // a whole series: three x intervals of two
    // The axis up to 4 keeps every marker inside the picture.
    engine.DrawLines(canvas.dc, 0, 0, 400, 200, kBlack, titleFont, axisFont, labelFont, CString(), u"4", 0, false);
    // The columns each series' markers and lines cover, left of the legend.
    auto markerColumns = [&](ui::COLORREF color) {
        std::vector<int> columns;
        for (int x = 0; x < canvas.w - 80; ++x) {
            bool any = false;
            for (int y = 0; y < canvas.h; ++y)
                any = any || canvas.At(x, y) == color;
            if (any)
                columns.push_back(x);
        }
        return columns;
    };
    const std::vector<int> red = markerColumns(kRed);
    const std::vector<int> blue = markerColumns(kBlue);
    ASSERT_FALSE(red.empty());
    ASSERT_FALSE(blue.empty());
    // Series two has X then Z in category order (X first seen in series one): its points
    // take the places 0 and 1, the first two of series one.
    EXPECT_EQ(blue.front(), red.front());
    EXPECT_LT(blue.back() + 20, red.back());
    canvas.Save("chart-engine-lines-categories.png");
}

TEST_F(ChartEngineTest, SeriesChartsWithoutLabelsDrawNoMarks)
{
    // Fault guard: no category used to divide the plot width by zero; now only the
    // frame and the legend are drawn.
    for (int kind : {4, 5}) {
        Canvas canvas(240, 200);
        ChartEngine engine;
        engine.SetSeriesCount(2);
        engine.SetPointsPerSeries(2);
        engine.AddSeries(u"one", kRed);
        engine.AddValue(CString(), 3, kRed);
        engine.AddValue(CString(), 4, kRed);
        engine.AddSeries(u"two", kBlue);
        engine.AddValue(CString(), 1, kBlue);
        if (kind == 4)
            engine.DrawGroupedBars(canvas.dc, 0, 0, 240, 200, kBlack, titleFont, axisFont, labelFont, CString(),
                                   CString(), 0, false);
        else
            engine.DrawLines(canvas.dc, 0, 0, 240, 200, kBlack, titleFont, axisFont, labelFont, CString(), CString(),
                             0, false);
        EXPECT_EQ(canvas.Count(kRed), 11 * 10) << kind;  // the legend box alone
        EXPECT_EQ(canvas.Count(kBlue), 11 * 10) << kind;
    }
}

TEST_F(ChartEngineTest, LinesWithOneValueEachStandAtThePlotsLeftEdge)
{
    Canvas canvas(200, 160);
    ChartEngine engine;
    OneSeries(engine, {{u"only", 4}}, kRed);
    engine.DrawLine(canvas.dc, 0, 0, 200, 160, kBlack, titleFont, axisFont, labelFont, CString(), CString(), 0,
                    false);
    EXPECT_EQ(engine.XIntervals(), 0.0f);
    EXPECT_GT(canvas.Count(kRed), 10);  // the marker is drawn
}

// ---- Pictures of every kind ---------------------------------------------------------------------------

TEST_F(ChartEngineTest, PicturesOfEveryKind)
{
    const std::vector<std::pair<CString, float>> months = {
        {u"Jan", 12}, {u"Feb", 19}, {u"Mar", 7}, {u"Apr", 23}, {u"May", 15}, {u"Jun", -4}};
    {
        Canvas canvas(240, 180);
        ChartEngine engine;
        engine.SetTitle(u"Sales by region");
        engine.SetPointCount(4);
        engine.AddPoint(u"North", 40, kRed);
        engine.AddPoint(u"South", 25, kGreen);
        engine.AddPoint(u"East", 20, kBlue);
        engine.AddPoint(u"West", 15, kOrange);
        engine.DrawPie(canvas.dc, 5, 5, 230, 170, kBlack, titleFont, labelFont);
        EXPECT_FALSE(canvas.Save("chart-pie.png").empty());
    }
    {
        Canvas canvas(240, 180);
        ChartEngine engine;
        engine.SetTitle(u"Monthly result");
        engine.SetAxisTitles(u"Month", u"kEUR");
        OneSeries(engine, months, kBlue);
        engine.DrawBars(canvas.dc, 5, 5, 230, 170, kBlack, titleFont, axisFont, labelFont, CString(), CString(), 0,
                        true);
        EXPECT_FALSE(canvas.Save("chart-bars.png").empty());
    }
    {
        Canvas canvas(240, 180);
        ChartEngine engine;
        engine.SetTitle(u"Monthly result");
        OneSeries(engine, months, kRed);
        engine.DrawLine(canvas.dc, 5, 5, 230, 170, kBlack, titleFont, axisFont, labelFont, CString(), CString(), 0,
                        false);
        EXPECT_FALSE(canvas.Save("chart-line.png").empty());
    }
    {
        Canvas canvas(240, 180);
        ChartEngine engine;
        engine.SetTitle(u"Two shops");
        engine.SetSeriesCount(2);
        engine.SetPointsPerSeries(3);
        engine.AddSeries(u"Shop A", kRed);
        engine.AddValue(u"Q1", 10, kRed);
        engine.AddValue(u"Q2", 14, kRed);
        engine.AddValue(u"Q3", 9, kRed);
        engine.AddSeries(u"Shop B", kBlue);
        engine.AddValue(u"Q1", 6, kBlue);
        engine.AddValue(u"Q2", 11, kBlue);
        engine.AddValue(u"Q3", 13, kBlue);
        Canvas lines(240, 180);
        engine.DrawGroupedBars(canvas.dc, 5, 5, 230, 170, kBlack, titleFont, axisFont, labelFont, CString(),
                               CString(), 0, false);
        engine.DrawLines(lines.dc, 5, 5, 230, 170, kBlack, titleFont, axisFont, labelFont, CString(), CString(), 0,
                         true);
        EXPECT_FALSE(canvas.Save("chart-grouped-bars.png").empty());
        EXPECT_FALSE(lines.Save("chart-lines.png").empty());
    }
}

}  // namespace
