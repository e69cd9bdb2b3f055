// The chart engine of the Chart control: what one chart draws (titles, the legend flag,
// the points of a pie or the series of the axis charts with their values) and the
// drawers of every chart kind (pie, bars, grouped bars, a line, several lines) into a
// device context. It knows nothing of SQL, windows or the project; the Chart control
// fills it and hands it its device context and fonts. The pie is coloured by a flood
// fill of its own, since the device context has no pie or arc primitive.
#pragma once

#include "platform/CString.h"
#include "platform/ui/Gdi.h"

#include <cstdint>
#include <vector>

// The extent of the whole text in the DC's current font.
ui::SIZE MeasureText(ui::HDC dc, const CString& text);

class ChartEngine {
public:
    ChartEngine();
    ~ChartEngine();
    ChartEngine(const ChartEngine&) = delete;
    ChartEngine& operator=(const ChartEngine&) = delete;

    // ---- Building (the Chart's fill) -----------------------------------------------------
    void SetTitle(const CString& title) { m_strTitle = title; }
    void SetAxisTitles(const CString& categoryTitle, const CString& valueTitle);
    void SetShowLegend(bool show) { m_bShowLegend = show ? 1 : 0; }
    // Pie model: room for n points (earlier points discarded).
    void SetPointCount(int32_t n);
    // Ignored once the room is used up.
    void AddPoint(const CString& label, float value, ui::COLORREF color);
    // Series model: room for n series; the value slots are n × points per series, at most
    // kMaxValueSlots (more leaves no room for values).
    static constexpr int64_t kMaxValueSlots = int64_t{1} << 22;
    void SetSeriesCount(int32_t n);
    void SetPointsPerSeries(int32_t n);
    // Stores the series and fills the previous series up to a whole number of slots with
    // empty-labelled zeros in the previous series' colour (black for the first).
    void AddSeries(const CString& name, ui::COLORREF color);
    // Ignored once the slots are used up.
    void AddValue(const CString& label, float value, ui::COLORREF color);

    // ---- Derived numbers ---------------------------------------------------------------------
    // The pie values summed in single precision and rounded to an integer.
    int32_t ComputeTotal() const;
    // Each point's share of m_nTotal; all 0 while the total is 0.
    void ComputeFractions();
    // Values per series less one (0 without series).
    void ComputeXIntervals();

    // ---- Drawing ------------------------------------------------------------------------------
    // Chart kind 1: title, circle with one flood-filled slice per point, legend at the right.
    void DrawPie(ui::HDC dc, int x, int y, int w, int h, ui::COLORREF color, ui::HFONT titleFont,
                 ui::HFONT labelFont);
    // The axis charts: frame, value axis and their marks. `minText` and `maxText` fix the
    // value axis' ends (empty: automatic), `step` the step between value labels (0:
    // automatic), `grid` draws lines across the plot at each value label.
    void DrawBars(ui::HDC dc, int x, int y, int w, int h, ui::COLORREF color, ui::HFONT titleFont,
                  ui::HFONT axisTitleFont, ui::HFONT labelFont, const CString& minText, const CString& maxText,
                  float step, bool grid);
    void DrawGroupedBars(ui::HDC dc, int x, int y, int w, int h, ui::COLORREF color, ui::HFONT titleFont,
                         ui::HFONT axisTitleFont, ui::HFONT labelFont, const CString& minText,
                         const CString& maxText, float step, bool grid);
    void DrawLine(ui::HDC dc, int x, int y, int w, int h, ui::COLORREF color, ui::HFONT titleFont,
                  ui::HFONT axisTitleFont, ui::HFONT labelFont, const CString& minText, const CString& maxText,
                  float step, bool grid);
    void DrawLines(ui::HDC dc, int x, int y, int w, int h, ui::COLORREF color, ui::HFONT titleFont,
                   ui::HFONT axisTitleFont, ui::HFONT labelFont, const CString& minText, const CString& maxText,
                   float step, bool grid);

    // Value labels with ticks (or grid lines) down the left of a plot; returns the label
    // column's width plus 5. Draws at most kMaxValueLabels labels each way from zero.
    float DrawValueAxis(ui::HDC dc, int x, int y, int width, int length, float min, float max, float step,
                        int labelHeight, bool grid);
    static constexpr int kMaxValueLabels = 1000;

    // Fills the 4-connected region of the seed pixel's colour, one run per row upward and
    // downward from the seed row. Always 1.
    static int FloodFill(ui::HDC dc, int x, int y, ui::COLORREF fillColor);
    // Fills the run of target-coloured pixels through (x, y) on row y; notes one column
    // above and one below that continue the region (when asked). Whether it filled any.
    static bool FillRun(ui::HDC dc, int x, int y, ui::COLORREF fillColor, ui::COLORREF targetColor, int* above,
                        int* below);

    // ---- What the drawers read (also for tests) -----------------------------------------------
    const CString& Title() const { return m_strTitle; }
    const CString& CategoryAxisTitle() const { return m_strCategoryAxisTitle; }
    const CString& ValueAxisTitle() const { return m_strValueAxisTitle; }
    bool ShowsLegend() const { return m_bShowLegend != 0; }
    int32_t Total() const { return m_nTotal; }
    int32_t PointCapacity() const { return m_nPointCapacity; }
    int32_t PointCount() const { return m_nPointCount; }
    const std::vector<CString>& PointLabels() const { return m_arrPointLabels; }
    const std::vector<float>& PointValues() const { return m_arrPointValues; }
    const std::vector<float>& PointFractions() const { return m_arrPointFractions; }
    const std::vector<ui::COLORREF>& Colors() const { return m_arrColors; }
    int32_t SeriesCapacity() const { return m_nSeriesCapacity; }
    int32_t SeriesCount() const { return m_nSeriesCount; }
    const std::vector<CString>& SeriesNames() const { return m_arrSeriesNames; }
    int32_t PointsPerSeries() const { return m_nPointsPerSeries; }
    int32_t ValueCount() const { return m_nValueCount; }
    const std::vector<CString>& ValueLabels() const { return m_arrValueLabels; }
    const std::vector<float>& Values() const { return m_arrValues; }
    const std::vector<ui::COLORREF>& ValueColors() const { return m_arrValueColors; }
    float XIntervals() const { return m_fXIntervals; }

private:
    struct AxisFrame;
    struct DrawingState;
    // The set-up, titles, legend (when asked), value range, category label sizes and
    // value axis shared by the four axis drawers.
    AxisFrame BeginAxisChart(ui::HDC dc, int x, int y, int w, int h, ui::HFONT titleFont, ui::HFONT axisTitleFont,
                             ui::HFONT labelFont, const CString& minText, const CString& maxText, float step,
                             bool grid, bool legend);
    void DrawLegend(ui::HDC dc, int left, int top, const std::vector<CString>& texts,
                    const std::vector<ui::COLORREF>& colors, int count);
    // The distinct non-empty value labels in order of first appearance, and for each of
    // the first m_nValueCount slots the index of its label among them (-1: empty label).
    struct CategoryIndex {
        std::vector<CString> categories;
        std::vector<int32_t> slotCategory;
    };
    CategoryIndex Categories() const;
    void AllocateValueSlots();

    int32_t m_nTotal = 0;
    // Scratch of the pie drawing.
    float m_fAngle = 0;
    float m_fSweep = 0;
    float m_fEndX = 0;
    float m_fEndY = 0;
    int32_t m_nPointCapacity = 0;
    int32_t m_nPointCount = 0;
    CString m_strCategoryAxisTitle;
    CString m_strValueAxisTitle;
    int32_t m_bShowLegend = 1;
    CString m_strTitle;
    std::vector<CString> m_arrPointLabels;
    std::vector<float> m_arrPointValues;
    std::vector<float> m_arrPointFractions;
    std::vector<ui::COLORREF> m_arrColors;
    int32_t m_nSeriesCapacity = 0;
    int32_t m_nSeriesCount = 0;
    std::vector<CString> m_arrSeriesNames;
    int32_t m_nPointsPerSeries = 0;
    int32_t m_nValueCount = 0;
    std::vector<CString> m_arrValueLabels;
    std::vector<float> m_arrValues;
    std::vector<ui::COLORREF> m_arrValueColors;
    float m_fXIntervals = 0;
};
