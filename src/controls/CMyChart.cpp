// The Chart control: its definition columns, its window (a static of its own painting),
// fonts, Click and RClick, and the painting that hands the engine the DC. The filling
// from SQL is in CMyChartFill.cpp.
#include "controls/CMyChart.h"

#include "actions/RaiseEvent.h"
#include "foundation/Conversions.h"
#include "foundation/Fonts.h"
#include "foundation/Tokenizer.h"
#include "pages/CMyFormDlg.h"
#include "pages/ControlDefinitionRow.h"
#include "pages/PageScaling.h"
#include "pages/PageShapes.h"
#include "platform/ui/Input.h"
#include "platform/ui/Messages.h"
#include "platform/ui/Paint.h"

namespace {

// Ties a chart window to its definition, its three fonts and its engine, and turns its messages
// into page events. The definition row is copied into members first; creating the window and every
// relayout then build the fonts, which DrawChart only lends to the engine while it paints.
// Painting runs no query: it shows what the last fill left in m_pEngine and m_nPointCount, so a
// chart that has not been filled shows its background alone. Clicks and right-clicks end in
// RaiseChartEvent, after which the control may be gone, so the handlers return without touching a
// member.
constexpr char16_t kEventSeparator = u'\x02';
// Stands in for a column name in the select list, so that the fields after it keep their
// positions.
constexpr const char16_t* kEmptyLiteral = u"''";

}  // namespace

CMyChart::CMyChart()
{
    type = static_cast<int32_t>(ControlType::Chart);
}

CMyChart::~CMyChart()
{
    // The window goes before the fonts, because it was given the title font and must not outlive
    // it.
    DestroyWindow();
    m_pEngine.reset();
    FreeFonts();
}

void CMyChart::FreeFonts()
{
    // Walks the addresses of the members so that each one is really set to null. DestroyControl
    // and the destructor can then both call this without deleting a font twice.
    for (ui::HFONT* font : {&m_pTitleFont, &m_pAxisTitleFont, &m_pLabelFont}) {
        if (*font != nullptr)
            ui::DeleteObject(*font);
        *font = nullptr;
    }
}

// ---- Definition ------------------------------------------------------------------------------------

void CMyChart::LoadClassSettings(const ControlDefinitionRow& row, const ControlLoadContext& context)
{
    m_strCategoryAxisTitle = row.Text(PGDMSK);
    m_strValueAxisTitle = row.Text(PGDDFV);
    m_strAxisMin = row.Text(PGDMNV);
    m_strAxisMax = row.Text(PGDMXV);
    m_dAxisStep = row.Double(PGDRHT);
    m_strPointColor = row.Text(PGDFCR);
    m_nGridLines = row.Int(PGDSGL);
    m_nLabelFontSize = row.Int(PGDSFS);
    m_nChartKind = row.Int(PGDSTP);
    m_nSourceType = row.Int(PGDTOS);
    m_strQuery = row.Text(PGDSQA);
    m_strProfileId = row.Text(PGDIDP);
    // With a page the prefix is worked out from the page and the row; without one the column's raw
    // text has to do.
    m_strDatabasePrefix = context.page != nullptr ? EntrySourcePrefix(*context.page, row) : row.Text(PGDDBP);
    m_strTable = row.Text(PGDCTB);
    m_strValueColumns = row.Text(PGDSFD);
    m_strLabelColumn = row.Text(PGDCCL);
    m_strColorColumn = row.Text(PGDTPC);
    m_strSeriesColumn = row.Text(PGDIM2);
    m_strFormatMarker = row.Text(PGDFVR);
    m_strFilter = row.Text(PGDFLT);
    m_strOrderBy = row.Text(PGDORB);
    // The single-series kinds select an empty literal for a column they are not given.
    const bool columnKind = m_nChartKind == static_cast<int32_t>(ChartKind::ColumnBar) ||
                            m_nChartKind == static_cast<int32_t>(ChartKind::ColumnLine);
    // A pie without a colour column thus selects label, value and '', and the fill still finds a
    // field 2, reads it as empty and picks a palette colour. Kinds 6 and 7 are left alone because
    // their colour and series columns hold lists of expressions, not column names.
    if (!columnKind) {
        for (CString* column : {&m_strLabelColumn, &m_strColorColumn, &m_strSeriesColumn})
            if (column->IsEmpty())
                *column = kEmptyLiteral;
    }
    SetLabelFont(m_nLabelFontSize);
}

// ---- Control interface -----------------------------------------------------------------------------

void CMyChart::RecreateGdiObjects()
{
    if (GetWindow() == nullptr)
        return;
    const CMyFormDlg* owner = page;
    const FontHeightScaling scaling = [owner](int size) { return owner != nullptr ? ScaleFontSize(*owner, size) : size; };
    // The font size is kept once per orientation: index 1 for orientation 1, index 0 for any other
    // value.
    const int size = fontSize[Orientation() == 1 ? 1 : 0];
    ui::HFONT title = nullptr;
    ui::HFONT axisTitle = nullptr;
    CreateStyledFont(scaling, fontName, size, fontStyle, &title);
    CreateStyledFont(scaling, fontName, size, fontStyle, &axisTitle);
    // The window receives the new font before the old one is deleted below, so it never holds a
    // deleted handle.
    ui::Window::SetFont(title, ui::TRUE);
    for (ui::HFONT previous : {m_pTitleFont, m_pAxisTitleFont})
        if (previous != nullptr)
            ui::DeleteObject(previous);
    m_pTitleFont = title;
    m_pAxisTitleFont = axisTitle;
}

void CMyChart::SetLabelFont(int32_t size)
{
    // The size is stored unscaled. Relayout and CreateControl pass it back in, and scaling a size
    // that was already scaled would change the font on each call.
    m_nLabelFontSize = size;
    if (m_pLabelFont != nullptr) {
        ui::DeleteObject(m_pLabelFont);
        m_pLabelFont = nullptr;
    }
    const CMyFormDlg* owner = page;
    const FontHeightScaling scaling = [owner](int value) { return owner != nullptr ? ScaleFontSize(*owner, value) : value; };
    CreateStyledFont(scaling, fontName, size, fontStyle, &m_pLabelFont);
}

void CMyChart::SetEventFlags(const CString& events)
{
    ControlBase::SetEventFlags(events);
    // Both flags start out true in the class, so they are cleared before the list is read. An
    // empty list therefore turns both events off, and "x18" alone leaves only the right click.
    m_bHasClick = false;
    m_bHasRClick = false;
    if (events.IsEmpty())
        return;
    Tokenizer tokens(events, kEventSeparator);
    while (tokens.HasMoreTokens()) {
        const CString token = tokens.NextToken();
        if (token.CompareNoCase(CString(u"X1")) == 0)
            m_bHasClick = true;
        else if (token.CompareNoCase(CString(u"X18")) == 0)
            m_bHasRClick = true;
    }
}

void CMyChart::Relayout()
{
    if (GetWindow() == nullptr)
        return;
    // The fonts are replaced before the move, so the repaint that MoveWindow asks for already uses
    // them.
    RecreateGdiObjects();
    SetLabelFont(m_nLabelFontSize);
    MoveWindow(ScaledRect(), ui::TRUE);
}

void CMyChart::SetValue(const CString& newValue)
{
    value = newValue;
    SetText(newValue);
}

CString CMyChart::GetValue()
{
    return GetText();
}

void CMyChart::SetText(const CString& newText)
{
    text = newText;
    // Without an engine the title is not lost: ResetEngine takes it from the text when it makes
    // one.
    if (m_pEngine)
        m_pEngine->SetTitle(newText);
}

CString CMyChart::GetText()
{
    return text;
}

bool CMyChart::CreateWindowAt(ui::HWND parent, const ui::RECT& rect, ui::DWORD style, int32_t windowId)
{
    if (!ui::StaticControl::Create(text, style | ui::SS_BITMAP, rect, parent, static_cast<ui::UINT>(windowId)))
        return false;
    // A press held on the chart is its right click (RClick), as on the device.
    ui::TakeTapAndHold(GetSafeHwnd());
    return true;
}

int32_t CMyChart::CreateControl(ui::HWND parent, int32_t windowId)
{
    // An existing window is kept and only laid out again, so repeated calls do not create a second
    // one.
    if (GetWindow() != nullptr) {
        Relayout();
        return 1;
    }
    const int32_t created = ControlBase::CreateControl(parent, windowId);
    // RecreateGdiObjects makes only the title and axis title fonts, and an earlier DestroyControl
    // has freed the label font, so it is built here.
    SetLabelFont(m_nLabelFontSize);
    return created;
}

void CMyChart::DestroyControl()
{
    if (GetWindow() == nullptr)
        return;
    // Window first, then fonts, as in the destructor. The engine and the points stay, so a window
    // created again can paint the same chart without a new fill.
    DestroyWindow();
    FreeFonts();
}

// ---- Messages ----------------------------------------------------------------------------------------

ui::LRESULT CMyChart::WindowProc(ui::UINT message, ui::WPARAM wParam, ui::LPARAM lParam)
{
    // The release is consumed even when the Click event is switched off.
    if (message == ui::WM_LBUTTONUP) {
        OnLButtonUp();
        return 0;  // not passed on
    }
    // The keyboard's request for the context menu (the Menu key, Shift+F10); the right
    // button's release raised its RClick before dispatch and asks for no menu besides.
    if (message == ui::WM_CONTEXTMENU && m_bHasRClick && ui::HWND::FromParam(wParam) == GetSafeHwnd()) {
        RaiseChartEvent(u"X18", u"Chart::RClick (");
        return 0;
    }
    return ui::StaticControl::WindowProc(message, wParam, lParam);
}

bool CMyChart::PreTranslateMessage(ui::MSG* msg)
{
    // Returning true keeps the release from being dispatched, so the default handling never turns
    // it into a WM_CONTEXTMENU that would raise RClick a second time.
    if (m_bHasRClick && msg != nullptr && msg->message == ui::WM_RBUTTONUP && msg->hwnd == GetSafeHwnd()) {
        RaiseChartEvent(u"X18", u"Chart::RClick (");
        return true;
    }
    return false;
}

void CMyChart::OnLButtonUp()
{
    if (m_bHasClick)
        RaiseChartEvent(u"X1", u"Chart::Click (");
}

void CMyChart::RaiseChartEvent(const char16_t* eventCode, const char16_t* word)
{
    if (page == nullptr)
        return;
    // Both log texts are made before the event runs. For a chart named Sales the first reads
    // "Chart::Click (Sales) <<" and the second ends in ">>".
    const CString start = word + name + u") <<";
    const CString end = word + name + u") >>";
    // The actions may close the page and destroy this control: nothing touches it after.
    RaiseEvent(*page, page->pageId, id, CString(eventCode), start, end, nullptr, true);
}

// ---- Painting ----------------------------------------------------------------------------------------

void CMyChart::Paint()
{
    ui::PAINTSTRUCT ps;
    ui::HDC dc = ui::BeginPaint(GetSafeHwnd(), &ps);
    if (!dc)
        return;
    DrawChart(dc);
    ui::EndPaint(GetSafeHwnd(), &ps);
}

void CMyChart::DrawChart(ui::HDC dc)
{
    ui::RECT client = GetWindow() != nullptr ? GetClientRect() : ui::RECT{};
    // Without a window the size comes from the scaled rectangle moved to the origin: left 20 and
    // right 220 give a width of 200. This lets a chart be drawn into a memory DC.
    if (GetWindow() == nullptr) {
        const ui::RECT scaled = ScaledRect();
        client = ui::RECT{0, 0, scaled.right - scaled.left, scaled.bottom - scaled.top};
    }
    const int w = client.right - client.left;
    const int h = client.bottom - client.top;
    ui::SelectClipRect(dc, &client);

    const ui::RECT area{0, 0, w, h};
    // Any negative back colour counts as transparent here, not just -1.
    if (StringToInt(backColor) < 0) {
        // Transparent: the page under the control (its colour, background picture and
        // Shapes, wherever the window now lies); nothing when that cannot be had.
        if (ui::HBRUSH under = MakePageBrushUnder(*this)) {
            ui::FillRect(dc, &area, under);
            ui::DeleteObject(under);
        }
    } else {
        ui::HBRUSH brush = ui::CreateSolidBrush(ColorFromStringOrWhite(backColor));
        ui::FillRect(dc, &area, brush);
        ui::DeleteObject(brush);
    }

    // The count is tested as well as the engine, because a fill that failed or found no rows
    // leaves a new engine with no points.
    if (m_pEngine && m_nPointCount > 0) {
        const ui::COLORREF color = ColorFromString(foreColor);
        const int x = 5;
        const int y = 5;
        // Leaves a margin of 5 on each side: a client width of 200 gives the engine 190.
        const int cw = w - 10;
        const int ch = h - 10;
        const float step = static_cast<float>(m_dAxisStep);
        const bool grid = m_nGridLines == 2;
        ChartEngine& engine = *m_pEngine;
        // The keyed and the column kinds share their drawing calls, since BuildEngine has already
        // turned both into series of points.
        switch (static_cast<ChartKind>(m_nChartKind)) {
        case ChartKind::Pie:
            // The legend choice belongs to the control, and each fill makes a new engine, so it is
            // handed over at every paint.
            engine.SetShowLegend(m_bPieLegend);
            engine.DrawPie(dc, x, y, cw, ch, color, m_pTitleFont, m_pLabelFont);
            break;
        case ChartKind::Bar:
            engine.DrawBars(dc, x, y, cw, ch, color, m_pTitleFont, m_pAxisTitleFont, m_pLabelFont, m_strAxisMin,
                            m_strAxisMax, step, grid);
            break;
        case ChartKind::Line:
            engine.DrawLine(dc, x, y, cw, ch, color, m_pTitleFont, m_pAxisTitleFont, m_pLabelFont, m_strAxisMin,
                            m_strAxisMax, step, grid);
            break;
        case ChartKind::SeriesBar:
        case ChartKind::ColumnBar:
            engine.DrawGroupedBars(dc, x, y, cw, ch, color, m_pTitleFont, m_pAxisTitleFont, m_pLabelFont,
                                   m_strAxisMin, m_strAxisMax, step, grid);
            break;
        case ChartKind::SeriesLine:
        case ChartKind::ColumnLine:
            engine.DrawLines(dc, x, y, cw, ch, color, m_pTitleFont, m_pAxisTitleFont, m_pLabelFont, m_strAxisMin,
                             m_strAxisMax, step, grid);
            break;
        default: break;  // other kinds show the background only
        }
    }
    // A null rectangle removes the clipping, so the caller gets the DC back without the chart's
    // limits.
    ui::SelectClipRect(dc, nullptr);
}

void CMyChart::ResetEngine()
{
    // Replaces the engine and destroys the former one, so a pointer taken from Engine() does not
    // survive this call. The point arrays and their count are not touched; FillFromQuery sets the
    // count to zero itself.
    m_pEngine = std::make_unique<ChartEngine>();
    m_pEngine->SetTitle(GetText());
}
