// The Chart control of a page: a static window that shows the rows of an SQL query (or
// of a project table) as a pie, bar or line chart. The page's loader builds it from its
// definition row, the page's refresh fills it (`FillFromQuery`), and it paints itself by
// handing its DC and fonts to the chart engine. A tap raises Click (X1), a right-button
// release or a press held on it (tap-and-hold) RClick (X18). Its value is its text, the
// chart title.
#pragma once

#include "controls/ChartEngine.h"
#include "pages/ControlBase.h"
#include "platform/ui/Static.h"

#include <memory>
#include <unordered_map>
#include <vector>

class ExecutionContext;
class DataSource;

// The chart kinds, the value of PGDSTP.
enum class ChartKind : int32_t {
    Pie = 1,
    Bar = 2,
    Line = 3,
    SeriesBar = 4,   // series key, label, value, colour per row
    SeriesLine = 5,
    ColumnBar = 6,   // label and one value column per series
    ColumnLine = 7,
};

class CMyChart : public ui::StaticControl, public ControlBase {
public:
    CMyChart();
    ~CMyChart() override;

    // ---- The control interface -----------------------------------------------------------
    ui::Window* GetWindow() override { return GetSafeHwnd() ? static_cast<ui::Window*>(this) : nullptr; }
    // The title font (also the window's) and the value-axis title font.
    void RecreateGdiObjects() override;
    // X1 gives Click, X18 RClick (case ignored); other codes are ignored.
    void SetEventFlags(const CString& events) override;
    void Relayout() override;
    void SetValue(const CString& newValue) override;
    CString GetValue() override;
    // The title; also the engine's. No repaint.
    void SetText(const CString& newText) override;
    CString GetText() override;
    int32_t CreateControl(ui::HWND parent, int32_t windowId) override;
    void DestroyControl() override;
    void LoadClassSettings(const ControlDefinitionRow& row, const ControlLoadContext& context) override;
    // The page's refresh reaches the chart's fill through the control interface: the
    // same as FillFromQuery (the arguments are not used).
    CString FillItems(int32_t first, int32_t second) override;

    // ---- Own operations ---------------------------------------------------------------------
    // A new, empty engine titled with the control's text.
    void ResetEngine();
    // The label font from a size in design units.
    void SetLabelFont(int32_t size);
    // Paints the whole control into the DC (the window's paint, or a memory DC when the
    // chart is saved as a picture).
    void DrawChart(ui::HDC dc);
    // Reads the rows the chart is bound to and rebuilds the engine; the empty text, or
    // the failure text for the page refresh.
    CString FillFromQuery();
    // The colour of a series key: the key's colour when known, else the row's colour
    // text, else the next palette colour without the back colour; new keys are noted.
    ui::COLORREF ColorForKey(const CString& key, const CString& rowColor,
                             std::unordered_map<CString, ui::COLORREF>& known);
    // The SELECT of a table-bound chart (source type 2) for a data source's quoting,
    // hint and prefix, with its filter and order; series lists of kinds 6 and 7 filled.
    CString ComposeTableQuery(DataSource& source, ExecutionContext& context, std::vector<CString>& seriesNames,
                              std::vector<CString>& seriesColors);

    // ---- Definition (the loader's columns in brackets) -----------------------------------------
    bool m_bHasClick = true;
    bool m_bHasRClick = true;
    CString m_strCategoryAxisTitle;  // PGDMSK
    CString m_strValueAxisTitle;     // PGDDFV
    CString m_strAxisMin;            // PGDMNV, empty = automatic
    CString m_strAxisMax;            // PGDMXV
    double m_dAxisStep = 0;          // PGDRHT, 0 = automatic
    CString m_strPointColor;         // PGDFCR, empty = the row's colour
    int32_t m_nGridLines = 0;        // PGDSGL, 2 = grid lines
    int32_t m_nLabelFontSize = 0;    // PGDSFS
    int32_t m_nChartKind = 0;        // PGDSTP
    int32_t m_nSourceType = 0;       // PGDTOS: 2 table, 3 SQL text
    CString m_strQuery;              // PGDSQA, an expression
    CString m_strProfileId;          // PGDIDP
    CString m_strDatabasePrefix;     // PGDDBP, prepared
    CString m_strTable;              // PGDCTB
    CString m_strValueColumns;       // PGDSFD (kinds 6, 7: U+0002 list)
    CString m_strLabelColumn;        // PGDCCL
    CString m_strColorColumn;        // PGDTPC (kinds 6, 7: U+0002 list of expressions)
    CString m_strSeriesColumn;       // PGDIM2 (kinds 6, 7: U+0002 list of expressions)
    CString m_strFormatMarker;       // PGDFVR
    CString m_strFilter;             // PGDFLT
    CString m_strOrderBy;            // PGDORB

    // ---- Points of the last fill ---------------------------------------------------------------
    int32_t m_nPointCount = 0;
    std::vector<CString> m_arrValueTexts;
    std::vector<CString> m_arrLabels;
    std::vector<ui::COLORREF> m_arrColors;
    std::vector<CString> m_arrSeriesKeys;
    bool m_bPieLegend = true;

    ChartEngine* Engine() const { return m_pEngine.get(); }

    // The release of the left button raises Click; a right-button release addressed to
    // the chart raises RClick in the message filter and is consumed.
    ui::LRESULT WindowProc(ui::UINT message, ui::WPARAM wParam, ui::LPARAM lParam) override;
    bool PreTranslateMessage(ui::MSG* msg) override;

protected:
    bool CreateWindowAt(ui::HWND parent, const ui::RECT& rect, ui::DWORD style, int32_t windowId) override;
    void Paint() override;

private:
    void OnLButtonUp();
    void RaiseChartEvent(const char16_t* eventCode, const char16_t* word);
    void FreeFonts();
    void BuildEngine();

    ui::HFONT m_pTitleFont = nullptr;
    ui::HFONT m_pAxisTitleFont = nullptr;
    ui::HFONT m_pLabelFont = nullptr;
    std::unique_ptr<ChartEngine> m_pEngine;
};
