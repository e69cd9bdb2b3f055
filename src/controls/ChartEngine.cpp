// The chart engine: its model (pie points or series of values), the numbers derived
// from it, the frame shared by the axis charts (titles, legend, value range and value
// axis), and the drawers of the pie, bars, grouped bars, a line and several lines. All
// drawing goes through the DC handed over; sizes are pixels, computations in single
// precision truncate toward zero as the device's drawing does.
#include "controls/ChartEngine.h"

#include "foundation/Conversions.h"
#include "foundation/NumberFormat.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <new>
#include <unordered_map>

namespace {

// The flood fill scans at most this far right and down.
constexpr int kFillLimit = 10000;

constexpr ui::UINT kCentredText = ui::DT_CENTER | ui::DT_NOPREFIX;
constexpr ui::UINT kCategoryText = ui::DT_CENTER | ui::DT_NOCLIP | ui::DT_NOPREFIX;
constexpr ui::UINT kValueLabelText =
    ui::DT_RIGHT | ui::DT_VCENTER | ui::DT_SINGLELINE | ui::DT_NOCLIP | ui::DT_NOPREFIX;

CString FormatAxisValue(float value)
{
    return FormatNumber(static_cast<double>(value), 12, 5, false);
}

void DrawTextIn(ui::HDC dc, const CString& text, int left, int top, int right, int bottom, ui::UINT format)
{
    ui::RECT rect{left, top, right, bottom};
    ui::DrawText(dc, text, -1, &rect, format);
}

void Line(ui::HDC dc, int x1, int y1, int x2, int y2)
{
    ui::MoveToEx(dc, x1, y1, nullptr);
    ui::LineTo(dc, x2, y2);
}

void FillSolid(ui::HDC dc, int left, int top, int right, int bottom, ui::COLORREF color)
{
    ui::HBRUSH brush = ui::CreateSolidBrush(color);
    const ui::RECT rect{left, top, right, bottom};
    ui::FillRect(dc, &rect, brush);
    ui::DeleteObject(brush);
}

// Resizes a model array; on failure the array stays empty and false tells the caller to
// keep its capacity at 0.
template <typename T>
bool Allocate(std::vector<T>& array, int64_t count)
{
    array.clear();
    if (count < 1)
        return true;
    try {
        array.assign(static_cast<size_t>(count), T());
        return true;
    } catch (const std::bad_alloc&) {
        array.clear();
        array.shrink_to_fit();
        return false;
    } catch (const std::length_error&) {
        return false;
    }
}

template <typename T>
void Free(std::vector<T>& array)
{
    array.clear();
    array.shrink_to_fit();
}

}  // namespace

ui::SIZE MeasureText(ui::HDC dc, const CString& text)
{
    ui::SIZE size{0, 0};
    ui::GetTextExtentExPoint(dc, text, text.GetLength(), 0, nullptr, nullptr, &size);
    return size;
}

// The drawing set-up of every drawer: a 1-pixel pen of the drawing colour, the text
// background of pixel (0, 0), transparent text in the drawing colour and a first font;
// what was selected before comes back when the drawer ends.
struct ChartEngine::DrawingState {
    DrawingState(ui::HDC context, ui::COLORREF color, ui::HFONT font) : dc(context)
    {
        pen = ui::CreatePen(ui::PS_SOLID, 1, color);
        oldFont = ui::SelectObject(dc, font);
        oldPen = ui::SelectObject(dc, pen);
        oldBrush = static_cast<ui::HBRUSH>(ui::GetCurrentObject(dc, ui::OBJ_BRUSH));
        ui::SetBkColor(dc, ui::GetPixel(dc, 0, 0));
        ui::SetBkMode(dc, ui::TRANSPARENT);
        ui::SetTextColor(dc, color);
    }
    ~DrawingState()
    {
        if (oldBrush != nullptr)
            ui::SelectObject(dc, oldBrush);
        if (oldPen != nullptr)
            ui::SelectObject(dc, oldPen);
        if (oldFont != nullptr)
            ui::SelectObject(dc, oldFont);
        ui::DeleteObject(pen);
    }
    DrawingState(const DrawingState&) = delete;
    DrawingState& operator=(const DrawingState&) = delete;

    ui::HDC dc;
    ui::HPEN pen = nullptr;
    ui::HFONT oldFont = nullptr;
    ui::HPEN oldPen = nullptr;
    ui::HBRUSH oldBrush = nullptr;
};

// What the frame of an axis chart leaves its drawer.
struct ChartEngine::AxisFrame {
    int plotLeft = 0;    // X0
    int plotWidth = 0;   // W
    int bottom = 0;      // B
    int plotHeight = 0;  // ph
    float min = 0;
    float max = 0;
    int labelWidth = 0;   // lw: widest category label
    int labelHeight = 0;  // lh: tallest category label

    // The y of a value. An empty or inverted range puts every value on the plot's bottom.
    float ValueY(float value) const
    {
        const float range = max - min;
        if (!(range > 0) || !std::isfinite(range))
            return static_cast<float>(bottom);
        return static_cast<float>(bottom) -
               (value - min) * static_cast<float>(plotHeight) * (1.0f / range);
    }
};

ChartEngine::ChartEngine() = default;
ChartEngine::~ChartEngine() = default;

void ChartEngine::SetAxisTitles(const CString& categoryTitle, const CString& valueTitle)
{
    m_strCategoryAxisTitle = categoryTitle;
    m_strValueAxisTitle = valueTitle;
}

void ChartEngine::SetPointCount(int32_t n)
{
    Free(m_arrPointLabels);
    Free(m_arrPointValues);
    Free(m_arrPointFractions);
    Free(m_arrColors);
    m_nPointCapacity = std::max(n, 0);
    m_nPointCount = 0;
    if (m_nPointCapacity >= 1 &&
        !(Allocate(m_arrPointLabels, m_nPointCapacity) && Allocate(m_arrPointValues, m_nPointCapacity) &&
          Allocate(m_arrPointFractions, m_nPointCapacity) && Allocate(m_arrColors, m_nPointCapacity))) {
        Free(m_arrPointLabels);
        Free(m_arrPointValues);
        Free(m_arrPointFractions);
        Free(m_arrColors);
        m_nPointCapacity = 0;
    }
}

void ChartEngine::AddPoint(const CString& label, float value, ui::COLORREF color)
{
    if (m_nPointCount >= m_nPointCapacity)
        return;
    m_arrPointLabels[m_nPointCount] = label;
    m_arrPointValues[m_nPointCount] = value;
    m_arrColors[m_nPointCount] = color;
    ++m_nPointCount;
}

void ChartEngine::AllocateValueSlots()
{
    Free(m_arrValueLabels);
    Free(m_arrValues);
    Free(m_arrValueColors);
    m_nValueCount = 0;
    const int64_t slots = static_cast<int64_t>(m_nPointsPerSeries) * m_nSeriesCapacity;
    // Every series takes as many slots as the longest: one long series among many short
    // ones would ask for the square of the points. Past the bound the chart is drawn
    // without values, as when the memory cannot be had.
    if (slots > kMaxValueSlots ||
        (slots >= 1 && !(Allocate(m_arrValueLabels, slots) && Allocate(m_arrValues, slots) &&
                         Allocate(m_arrValueColors, slots)))) {
        Free(m_arrValueLabels);
        Free(m_arrValues);
        Free(m_arrValueColors);
        m_nPointsPerSeries = 0;
    }
}

void ChartEngine::SetSeriesCount(int32_t n)
{
    Free(m_arrSeriesNames);
    Free(m_arrColors);
    m_nSeriesCapacity = std::max(n, 0);
    m_nSeriesCount = 0;
    if (m_nSeriesCapacity >= 1 &&
        !(Allocate(m_arrSeriesNames, m_nSeriesCapacity) && Allocate(m_arrColors, m_nSeriesCapacity))) {
        Free(m_arrSeriesNames);
        Free(m_arrColors);
        m_nSeriesCapacity = 0;
    }
    AllocateValueSlots();
}

void ChartEngine::SetPointsPerSeries(int32_t n)
{
    m_nPointsPerSeries = std::max(n, 0);
    AllocateValueSlots();
}

void ChartEngine::AddSeries(const CString& name, ui::COLORREF color)
{
    if (m_nSeriesCount >= m_nSeriesCapacity)
        return;
    m_arrSeriesNames[m_nSeriesCount] = name;
    m_arrColors[m_nSeriesCount] = color;
    ++m_nSeriesCount;
    // Fill up the series before this one to a whole number of slots.
    if (m_nPointsPerSeries <= 0)
        return;
    const ui::COLORREF previous = m_nSeriesCount >= 2 ? m_arrColors[m_nSeriesCount - 2] : 0;
    while (m_nValueCount % m_nPointsPerSeries != 0) {
        const int32_t before = m_nValueCount;
        AddValue(CString(), 0.0f, previous);
        if (m_nValueCount == before)
            break;
    }
}

void ChartEngine::AddValue(const CString& label, float value, ui::COLORREF color)
{
    if (static_cast<int64_t>(m_nValueCount) >= static_cast<int64_t>(m_arrValues.size()))
        return;
    m_arrValueLabels[m_nValueCount] = label;
    m_arrValues[m_nValueCount] = value;
    m_arrValueColors[m_nValueCount] = color;
    ++m_nValueCount;
}

int32_t ChartEngine::ComputeTotal() const
{
    float sum = 0;
    for (int32_t i = 0; i < m_nPointCount; ++i)
        sum += m_arrPointValues[i];
    return static_cast<int32_t>(static_cast<double>(sum) + 0.5);
}

void ChartEngine::ComputeFractions()
{
    const float total = static_cast<float>(m_nTotal);
    for (int32_t i = 0; i < m_nPointCount; ++i)
        m_arrPointFractions[i] = m_nTotal != 0 ? m_arrPointValues[i] / total : 0.0f;
}

void ChartEngine::ComputeXIntervals()
{
    m_fXIntervals = m_nSeriesCount >= 1 ? static_cast<float>(m_nValueCount / m_nSeriesCount - 1) : 0.0f;
}

ChartEngine::CategoryIndex ChartEngine::Categories() const
{
    CategoryIndex index;
    index.slotCategory.assign(static_cast<size_t>(std::max(m_nValueCount, 0)), -1);
    std::unordered_map<CString, int32_t> known;
    for (int32_t i = 0; i < m_nValueCount; ++i) {
        const CString& label = m_arrValueLabels[i];
        if (label.IsEmpty())
            continue;
        const auto [at, added] = known.try_emplace(label, static_cast<int32_t>(index.categories.size()));
        if (added)
            index.categories.push_back(label);
        index.slotCategory[static_cast<size_t>(i)] = at->second;
    }
    return index;
}

// ---- Flood fill ------------------------------------------------------------------------------

bool ChartEngine::FillRun(ui::HDC dc, int x, int y, ui::COLORREF fillColor, ui::COLORREF targetColor, int* above,
                          int* below)
{
    bool filled = false;
    auto visit = [&](int column) {
        if (ui::GetPixel(dc, column, y) != targetColor)
            return false;
        ui::SetPixel(dc, column, y, fillColor);
        filled = true;
        if (above != nullptr && y > 0 && *above < 0 && ui::GetPixel(dc, column, y - 1) == targetColor)
            *above = column;
        if (below != nullptr && y < kFillLimit && *below < 0 && ui::GetPixel(dc, column, y + 1) == targetColor)
            *below = column;
        return true;
    };
    if (above != nullptr)
        *above = -1;
    if (below != nullptr)
        *below = -1;
    for (int column = std::min(x, kFillLimit); column >= 0; --column)
        if (!visit(column))
            break;
    for (int column = x + 1; column <= kFillLimit; ++column)
        if (!visit(column))
            break;
    return filled;
}

int ChartEngine::FloodFill(ui::HDC dc, int x, int y, ui::COLORREF fillColor)
{
    const ui::COLORREF target = ui::GetPixel(dc, x, y);
    // A seed outside the DC, or a region already of the fill colour, has nothing to fill.
    if (target == ui::CLR_INVALID || target == fillColor)
        return 1;
    int above = -1;
    int below = -1;
    if (!FillRun(dc, x, y, fillColor, target, &above, &below))
        return 1;
    for (int row = y, column = above; column >= 0 && row > 0;) {
        --row;
        int next = -1;
        if (!FillRun(dc, column, row, fillColor, target, &next, nullptr))
            break;
        column = next;
    }
    for (int row = y, column = below; column >= 0 && row < kFillLimit;) {
        ++row;
        int next = -1;
        if (!FillRun(dc, column, row, fillColor, target, nullptr, &next))
            break;
        column = next;
    }
    return 1;
}

// ---- Frame of the axis charts ------------------------------------------------------------------

void ChartEngine::DrawLegend(ui::HDC dc, int left, int top, const std::vector<CString>& texts,
                             const std::vector<ui::COLORREF>& colors, int count)
{
    int widest = 0;
    int tallest = 0;
    for (int i = 0; i < count; ++i) {
        const ui::SIZE size = MeasureText(dc, texts[i]);
        widest = std::max(widest, static_cast<int>(size.cx));
        tallest = std::max(tallest, static_cast<int>(size.cy));
    }
    const int row = tallest < 13 ? 12 : tallest;
    for (int i = 0; i < count; ++i) {
        ui::ExtTextOut(dc, left + 40, top + (row + 5) * (i + 1), 0, nullptr, texts[i]);
        const int boxTop = top + (row + 5) + (row - 7) / 2 + (row + 5) * i;
        ui::Rectangle(dc, left + 15, boxTop, left + 28, boxTop + 12);
        FillSolid(dc, left + 16, boxTop + 1, left + 27, boxTop + 11, colors[i]);
    }
}

ChartEngine::AxisFrame ChartEngine::BeginAxisChart(ui::HDC dc, int x, int y, int w, int h, ui::HFONT titleFont,
                                                   ui::HFONT axisTitleFont, ui::HFONT labelFont,
                                                   const CString& minText, const CString& maxText, float step,
                                                   bool grid, bool legend)
{
    AxisFrame frame;
    // 1. Chart title.
    if (!m_strTitle.IsEmpty()) {
        ui::SelectObject(dc, titleFont);
        const int cy = MeasureText(dc, m_strTitle).cy;
        DrawTextIn(dc, m_strTitle, x, y, x + w, y + cy + 10, kCentredText);
        y += cy + 10;
        h -= cy + 10;
    }
    // 2. Category-axis title at the bottom.
    if (!m_strCategoryAxisTitle.IsEmpty()) {
        ui::SelectObject(dc, titleFont);
        const int cy = MeasureText(dc, m_strCategoryAxisTitle).cy;
        DrawTextIn(dc, m_strCategoryAxisTitle, x, y + h - cy, x + w, y + h, kCentredText);
        h -= cy + 5;
    }
    // 3. Value-axis title at the left.
    if (!m_strValueAxisTitle.IsEmpty()) {
        ui::SelectObject(dc, axisTitleFont);
        const ui::SIZE size = MeasureText(dc, m_strValueAxisTitle);
        const int top = (y + h) / 2 + size.cx / 2;
        DrawTextIn(dc, m_strValueAxisTitle, x, top, x + size.cx, top + size.cy, ui::DT_NOCLIP | ui::DT_NOPREFIX);
        x += size.cy + 5;
        w -= size.cy + 5;
    }
    // 4., 5. Label font; the legend of the series at the right.
    ui::SelectObject(dc, labelFont);
    if (legend) {
        int widest = 0;
        for (int32_t i = 0; i < m_nSeriesCount; ++i)
            widest = std::max(widest, static_cast<int>(MeasureText(dc, m_arrSeriesNames[i]).cx));
        const int legendWidth = widest + 40;
        DrawLegend(dc, x + w - legendWidth, y, m_arrSeriesNames, m_arrColors, m_nSeriesCount);
        w -= legendWidth;
    }
    // 6. Value range; an automatic axis always holds 0.
    float low = 0;
    float high = 0;
    for (int32_t i = 0; i < m_nValueCount; ++i) {
        low = std::min(low, m_arrValues[i]);
        high = std::max(high, m_arrValues[i]);
    }
    frame.min = minText.IsEmpty() ? low : static_cast<float>(StringToDouble(minText));
    frame.max = maxText.IsEmpty() ? high : static_cast<float>(StringToDouble(maxText));
    // 7. Category label sizes.
    for (int32_t i = 0; i < m_nValueCount; ++i) {
        const ui::SIZE size = MeasureText(dc, m_arrValueLabels[i]);
        frame.labelWidth = std::max(frame.labelWidth, static_cast<int>(size.cx));
        frame.labelHeight = std::max(frame.labelHeight, static_cast<int>(size.cy));
    }
    // 8.-10. Plot and value axis.
    frame.plotHeight = h - frame.labelHeight - 5;
    const int plotWidth = w - frame.labelWidth / 2;
    const int labelTextHeight = MeasureText(dc, u"1234567890.").cy;
    const int axisWidth = static_cast<int>(
        DrawValueAxis(dc, x, y, plotWidth, frame.plotHeight, frame.min, frame.max, step, labelTextHeight, grid));
    frame.plotLeft = x + axisWidth;
    frame.plotWidth = plotWidth - axisWidth;
    frame.bottom = y + frame.plotHeight;
    return frame;
}

float ChartEngine::DrawValueAxis(ui::HDC dc, int x, int y, int width, int length, float min, float max, float step,
                                 int labelHeight, bool grid)
{
    const float range = max - min;
    const int th = labelHeight > 0 ? labelHeight : 1;
    if (step == 0 && range > 0) {
        const float perPixel = static_cast<float>(200.0 / (3.0 * th));
        double intervals = static_cast<double>(perPixel * static_cast<float>(length)) * 0.005;
        if (intervals <= 1)
            intervals = 1;
        const float raw = static_cast<float>(range / intervals);
        const float magnitude = static_cast<float>(std::pow(10.0, std::floor(std::log10(static_cast<double>(raw)))));
        step = raw;
        for (const float factor : {10.0f, 5.0f, 2.0f, 1.0f}) {
            const float candidate = factor * magnitude;
            if (intervals < static_cast<double>(range) / static_cast<double>(candidate))
                break;
            step = candidate;
        }
    }
    // Without a range or a positive step there is no sequence of labels: only zero.
    const bool valid = range > 0 && std::isfinite(range) && step > 0 && std::isfinite(step);

    // The label values: zero, the positive multiples upward, the negative ones downward,
    // summed in single precision, at most kMaxValueLabels each way.
    // differs: chart-axis-label-bound
    std::vector<float> values;
    if (min <= 0 && 0 <= max)
        values.push_back(0.0f);
    if (valid) {
        // An axis far from zero starts at the multiple just below (above) its range
        // instead of counting up (down) to it.
        float v = step;
        if (min / step > static_cast<float>(kMaxValueLabels))
            v = std::floor(min / step) * step;
        for (int n = 0; n < kMaxValueLabels && v <= max; ++n) {
            if (v >= min)
                values.push_back(v);
            const float next = v + step;
            if (next == v)
                break;
            v = next;
        }
        v = -step;
        if (-max / step > static_cast<float>(kMaxValueLabels))
            v = std::ceil(max / step) * step;
        for (int n = 0; n < kMaxValueLabels && v >= min; ++n) {
            if (v <= max)
                values.push_back(v);
            const float next = v - step;
            if (next == v)
                break;
            v = next;
        }
    }

    int labelWidth = MeasureText(dc, FormatAxisValue(0.0f)).cx;
    for (const float v : values)
        labelWidth = std::max(labelWidth, static_cast<int>(MeasureText(dc, FormatAxisValue(v)).cx));

    for (const float v : values) {
        const float yv = valid ? static_cast<float>(y + length) - (v - min) / range * static_cast<float>(length)
                               : static_cast<float>(y + length);
        DrawTextIn(dc, FormatAxisValue(v), x, static_cast<int>(yv - static_cast<float>(th)), x + labelWidth,
                   static_cast<int>(yv + static_cast<float>(th)), kValueLabelText);
        Line(dc, x + labelWidth + 5, static_cast<int>(yv), grid ? x + width : x + labelWidth + 10,
             static_cast<int>(yv));
    }
    return static_cast<float>(labelWidth + 5);
}

// ---- Pie -----------------------------------------------------------------------------------------

void ChartEngine::DrawPie(ui::HDC dc, int x, int y, int w, int h, ui::COLORREF color, ui::HFONT titleFont,
                          ui::HFONT labelFont)
{
    DrawingState state(dc, color, labelFont);
    m_nTotal = ComputeTotal();
    ComputeFractions();

    int legendWidth = 0;
    if (m_bShowLegend) {
        int widest = 0;
        for (int32_t i = 0; i < m_nPointCount; ++i)
            widest = std::max(widest, static_cast<int>(MeasureText(dc, m_arrPointLabels[i]).cx));
        legendWidth = widest + 40;
    }
    int pw = w - legendWidth;

    if (!m_strTitle.IsEmpty()) {
        ui::SelectObject(dc, titleFont);
        const int cy = MeasureText(dc, m_strTitle).cy;
        DrawTextIn(dc, m_strTitle, x, y, x + pw, y + cy + 5, kCentredText);
        y += cy + 5;
        h -= cy + 5;
        ui::SelectObject(dc, labelFont);
    }
    if (m_nPointCount <= 0)
        return;

    // A square centred in what is left.
    if (pw < h) {
        y += (h - pw) / 2;
        h = pw;
    } else if (h < pw) {
        x += (pw - h) / 2;
        pw = h;
    }
    const int d = pw;
    if (d < 2)
        return;

    ui::HBRUSH background = ui::CreateSolidBrush(ui::GetPixel(dc, 0, 0));
    ui::SelectObject(dc, background);
    ui::Ellipse(dc, x, y, x + d, y + d);

    const int cx = x + d / 2;
    const int cy = y + d / 2;
    const float r = static_cast<float>(d) * 0.5f;
    // Values whose rounded total is 0 have no shares: the empty circle only.
    if (m_nTotal != 0) {
        Line(dc, cx, cy, x + d, cy);
        const float toRadians = 1.0f / 180.0f;
        float cumulative = 0;
        for (int32_t i = 0; i < m_nPointCount; ++i) {
            m_fSweep = m_arrPointFractions[i] * 360.0f;
            const float previous = cumulative;
            cumulative = i == 0 ? m_fSweep : m_fSweep + previous;
            m_fAngle = static_cast<float>(static_cast<float>(static_cast<double>(cumulative) * 3.14) * toRadians);
            m_fEndX = static_cast<float>(cx) + r * std::cos(m_fAngle);
            m_fEndY = static_cast<float>(cy) - r * std::sin(m_fAngle);
            Line(dc, cx, cy, static_cast<int>(m_fEndX + 0.5f), static_cast<int>(m_fEndY + 0.5f));

            const float middleDegrees = i == 0 ? m_fSweep * 0.5f : m_fSweep * 0.5f + previous;
            const float middle =
                static_cast<float>(static_cast<float>(static_cast<double>(middleDegrees) * 3.14) * toRadians);
            const float half = r * 0.5f;
            const int seedX = static_cast<int>(static_cast<float>(cx) + half * std::cos(middle) + 0.5f);
            const int seedY = static_cast<int>(static_cast<float>(cy) - half * std::sin(middle) + 0.5f);
            FloodFill(dc, seedX, seedY, m_arrColors[i]);
        }
    }

    if (m_bShowLegend)
        DrawLegend(dc, x + d, y, m_arrPointLabels, m_arrColors, m_nPointCount);
    ui::SelectObject(dc, state.oldBrush);
    ui::DeleteObject(background);
}

// ---- Bars and lines ------------------------------------------------------------------------------

void ChartEngine::DrawBars(ui::HDC dc, int x, int y, int w, int h, ui::COLORREF color, ui::HFONT titleFont,
                           ui::HFONT axisTitleFont, ui::HFONT labelFont, const CString& minText,
                           const CString& maxText, float step, bool grid)
{
    DrawingState state(dc, color, titleFont);
    const AxisFrame frame =
        BeginAxisChart(dc, x, y, w, h, titleFont, axisTitleFont, labelFont, minText, maxText, step, grid, false);
    const int n = m_nValueCount;
    if (n <= 0)
        return;
    const int slot = frame.plotWidth / n;
    const int inner = frame.plotWidth / (n + 2);
    const int margin = (slot - inner) / 2;
    const float zero = frame.ValueY(0);
    for (int i = 0; i < n; ++i) {
        const int left = frame.plotLeft + i * slot;
        DrawTextIn(dc, m_arrValueLabels[i], left, frame.bottom + 5, left + slot, frame.bottom + frame.labelHeight,
                   kCategoryText);
        const float v = frame.ValueY(m_arrValues[i]);
        const float top = m_arrValues[i] >= 0 ? v : zero;
        const float bottom = m_arrValues[i] >= 0 ? zero : v;
        FillSolid(dc, left + margin, static_cast<int>(top), left + slot - margin, static_cast<int>(bottom),
                  m_arrValueColors[i]);
    }
}

void ChartEngine::DrawGroupedBars(ui::HDC dc, int x, int y, int w, int h, ui::COLORREF color, ui::HFONT titleFont,
                                  ui::HFONT axisTitleFont, ui::HFONT labelFont, const CString& minText,
                                  const CString& maxText, float step, bool grid)
{
    DrawingState state(dc, color, titleFont);
    const AxisFrame frame =
        BeginAxisChart(dc, x, y, w, h, titleFont, axisTitleFont, labelFont, minText, maxText, step, grid, true);
    const CategoryIndex found = Categories();
    const std::vector<CString>& categories = found.categories;
    const int nc = static_cast<int>(categories.size());
    // Without a category or a series there is nothing to place.
    if (nc == 0 || m_nSeriesCount <= 0)
        return;
    const int slot = frame.plotWidth / nc;
    const int inner = frame.plotWidth / (nc + 1);
    const int margin = (slot - inner) / 2;
    const int barWidth = inner / m_nSeriesCount;
    const float zero = frame.ValueY(0);
    // The bar of series s in category c is the series' first value of that category:
    // found in one pass over each series and kept per category, series in order.
    const int64_t slots = m_nValueCount;
    std::vector<std::vector<std::pair<int32_t, int64_t>>> bars(static_cast<size_t>(nc));
    std::vector<int32_t> seenBy(static_cast<size_t>(nc), -1);
    for (int32_t s = 0; s < m_nSeriesCount; ++s) {
        for (int32_t k = 0; k < m_nPointsPerSeries; ++k) {
            const int64_t at = static_cast<int64_t>(s) * m_nPointsPerSeries + k;
            if (at >= slots)
                break;
            const int32_t c = found.slotCategory[static_cast<size_t>(at)];
            if (c < 0 || seenBy[static_cast<size_t>(c)] == s)
                continue;
            seenBy[static_cast<size_t>(c)] = s;
            bars[static_cast<size_t>(c)].emplace_back(s, at);
        }
    }
    for (int c = 0; c < nc; ++c) {
        const int left = frame.plotLeft + c * slot;
        DrawTextIn(dc, categories[c], left, frame.bottom + 5, left + slot, frame.bottom + frame.labelHeight,
                   kCategoryText);
        for (const auto& [s, at] : bars[static_cast<size_t>(c)]) {
            const float value = m_arrValues[at];
            const float v = frame.ValueY(value);
            const float top = value >= 0 ? v : zero;
            const float bottom = value >= 0 ? zero : v;
            FillSolid(dc, left + margin + s * barWidth, static_cast<int>(top), left + margin + (s + 1) * barWidth,
                      static_cast<int>(bottom), m_arrValueColors[at]);
        }
    }
}

void ChartEngine::DrawLine(ui::HDC dc, int x, int y, int w, int h, ui::COLORREF color, ui::HFONT titleFont,
                           ui::HFONT axisTitleFont, ui::HFONT labelFont, const CString& minText,
                           const CString& maxText, float step, bool grid)
{
    ComputeXIntervals();
    DrawingState state(dc, color, titleFont);
    const AxisFrame frame =
        BeginAxisChart(dc, x, y, w, h, titleFont, axisTitleFont, labelFont, minText, maxText, step, grid, false);

    ui::COLORREF lineColor = color;
    for (int32_t s = 0; s < m_nSeriesCount; ++s) {
        if (m_arrSeriesNames[s].IsEmpty()) {
            lineColor = m_arrColors[s];
            break;
        }
    }
    ui::HPEN pen = ui::CreatePen(ui::PS_SOLID, 1, lineColor);
    ui::HBRUSH brush = ui::CreateSolidBrush(lineColor);
    ui::SelectObject(dc, pen);
    ui::SelectObject(dc, brush);

    int currentX = frame.plotLeft;
    int currentY = frame.bottom;
    for (int32_t i = 0; i < m_nValueCount; ++i) {
        // A single value per series has no interval: it stands at the plot's left edge.
        const float position = m_fXIntervals != 0 ? static_cast<float>(i) / m_fXIntervals : 0.0f;
        const int px = static_cast<int>(position * static_cast<float>(frame.plotWidth) +
                                        static_cast<float>(frame.plotLeft));
        const int py = static_cast<int>(frame.ValueY(m_arrValues[i]));
        if (i > 0)
            Line(dc, currentX, currentY, px, py);
        ui::Ellipse(dc, px - 3, py - 3, px + 3, py + 3);
        Line(dc, px, frame.bottom, px, frame.bottom + 4);
        DrawTextIn(dc, m_arrValueLabels[i], px - frame.labelWidth, frame.bottom + 5, px + frame.labelWidth,
                   frame.bottom + frame.labelHeight, kCategoryText);
        currentX = px;
        currentY = py;
    }
    ui::SelectObject(dc, state.pen);
    ui::SelectObject(dc, state.oldBrush);
    ui::DeleteObject(pen);
    ui::DeleteObject(brush);
}

void ChartEngine::DrawLines(ui::HDC dc, int x, int y, int w, int h, ui::COLORREF color, ui::HFONT titleFont,
                            ui::HFONT axisTitleFont, ui::HFONT labelFont, const CString& minText,
                            const CString& maxText, float step, bool grid)
{
    ComputeXIntervals();
    DrawingState state(dc, color, titleFont);
    const AxisFrame frame =
        BeginAxisChart(dc, x, y, w, h, titleFont, axisTitleFont, labelFont, minText, maxText, step, grid, true);
    const CategoryIndex found = Categories();
    const std::vector<CString>& categories = found.categories;
    const int nc = static_cast<int>(categories.size());
    // Without a category there is nothing to place.
    if (nc == 0 || m_nSeriesCount <= 0)
        return;
    auto positionX = [&](int index) {
        const float position = m_fXIntervals != 0 ? static_cast<float>(index) / m_fXIntervals : 0.0f;
        return static_cast<int>(position * static_cast<float>(frame.plotWidth) + static_cast<float>(frame.plotLeft));
    };
    for (int k = 0; k < nc; ++k) {
        const int xk = positionX(k);
        Line(dc, xk, frame.bottom, xk, frame.bottom + 4);
        DrawTextIn(dc, categories[k], xk - frame.labelWidth, frame.bottom + 5, xk + frame.labelWidth,
                   frame.bottom + frame.labelHeight, kCategoryText);
    }
    // Slots past the values added (the last series is not filled up) hold nothing.
    const int64_t slots = m_nValueCount;
    // Per series, the first slot of each category (valid where firstOwner is the series)
    // and the first slot of an empty label, which the positions past the categories find.
    std::vector<int64_t> firstSlot(static_cast<size_t>(nc), -1);
    std::vector<int32_t> firstOwner(static_cast<size_t>(nc), -1);
    for (int32_t s = 0; s < m_nSeriesCount; ++s) {
        int64_t firstEmpty = -1;
        for (int32_t k = 0; k < m_nPointsPerSeries; ++k) {
            const int64_t at = static_cast<int64_t>(s) * m_nPointsPerSeries + k;
            if (at >= slots)
                break;
            const int32_t c = found.slotCategory[static_cast<size_t>(at)];
            if (c < 0) {
                if (firstEmpty < 0)
                    firstEmpty = at;
            } else if (firstOwner[static_cast<size_t>(c)] != s) {
                firstOwner[static_cast<size_t>(c)] = s;
                firstSlot[static_cast<size_t>(c)] = at;
            }
        }
        int currentX = frame.plotLeft;
        int currentY = frame.bottom;
        ui::HPEN pen = ui::CreatePen(ui::PS_SOLID, 1, m_arrColors[s]);
        ui::HBRUSH brush = ui::CreateSolidBrush(m_arrColors[s]);
        ui::HPEN previousPen = ui::SelectObject(dc, pen);
        ui::HBRUSH previousBrush = ui::SelectObject(dc, brush);
        int j = 0;
        for (int c = 0; c < m_nPointsPerSeries; ++c) {
            int64_t at = -1;
            if (c < nc)
                at = firstOwner[static_cast<size_t>(c)] == s ? firstSlot[static_cast<size_t>(c)] : -1;
            else
                at = firstEmpty;
            if (at < 0)
                continue;
            const int px = positionX(j);
            const int py = static_cast<int>(frame.ValueY(m_arrValues[at]));
            if (c > 0)
                Line(dc, currentX, currentY, px, py);
            ui::Ellipse(dc, px - 3, py - 3, px + 3, py + 3);
            ++j;
            currentX = px;
            currentY = py;
        }
        ui::SelectObject(dc, previousPen);
        ui::SelectObject(dc, previousBrush);
        ui::DeleteObject(pen);
        ui::DeleteObject(brush);
    }
}
