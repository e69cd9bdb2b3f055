// The Chart's data: the SELECT of a table-bound chart (or the chart's SQL text), run once
// on the UI thread through a data source, read into the chart's point arrays and built
// into a new chart engine. Names, the filter and the order are shaped by the statement
// composer the data controls share. Failures come back as texts for the page refresh.
#include "controls/CMyChart.h"
#include "controls/StatementComposer.h"

#include "actions/ExecutionContext.h"
#include "expressions/EvaluateExpression.h"
#include "expressions/SqlReferences.h"
#include "foundation/Conversions.h"
#include "foundation/NumberFormat.h"
#include "foundation/TextSearch.h"
#include "foundation/Tokenizer.h"
#include "pages/CMyFormDlg.h"
#include "runtime/AppState.h"
#include "runtime/DataSource.h"

#include <algorithm>

namespace {

// Turns the rows a chart is bound to into a filled engine. FillFromQuery clears the old result,
// connects, obtains the SELECT and copies the rows into parallel arrays with one index per point,
// which BuildEngine then hands to the engine. The field order joins the query to the reading loop:
// label, value, colour for the simple kinds, the series key in front of these for kinds 4 and 5,
// and the label followed by one value per series for kinds 6 and 7. For the last two, series names
// and colours come from evaluated expressions, not from the rows. A change to either side must
// keep this order.
constexpr char16_t kListSeparator = u'\x02';
// Put before a failed query's text only; a failed connection returns its own text without it.
constexpr const char16_t* kFillError = u"Error filling a chart!\r\n";

// In these kinds one row gives a point for each value column, so points are rows times series.
bool IsColumnKind(int32_t kind)
{
    return kind == static_cast<int32_t>(ChartKind::ColumnBar) || kind == static_cast<int32_t>(ChartKind::ColumnLine);
}

// In these kinds each row gives one point and names the series it belongs to.
bool IsKeyedKind(int32_t kind)
{
    return kind == static_cast<int32_t>(ChartKind::SeriesBar) || kind == static_cast<int32_t>(ChartKind::SeriesLine);
}

std::vector<CString> SplitList(const CString& text)
{
    std::vector<CString> tokens;
    if (text.IsEmpty())
        return tokens;
    Tokenizer tokenizer(text, kListSeparator);
    while (tokenizer.HasMoreTokens())
        tokens.push_back(tokenizer.NextToken());
    return tokens;
}

CString Quoted(const CString& name)
{
    return u"\"" + name + u"\"";
}

}  // namespace

ui::COLORREF CMyChart::ColorForKey(const CString& key, const CString& rowColor,
                                   std::unordered_map<CString, ui::COLORREF>& known)
{
    // The first colour noted for a key wins, so a different colour text in a later row of the same
    // key has no effect.
    if (const auto found = known.find(key); found != known.end())
        return found->second;
    // The palette index is the number of keys known so far, including those that brought their own
    // colour: after two such keys, the third takes index 2.
    const ui::COLORREF color = !rowColor.IsEmpty()
                                   ? ColorFromString(rowColor)
                                   : GetSeriesColor(static_cast<int>(known.size()), ColorFromString(backColor));
    known.emplace(key, color);
    return color;
}

CString CMyChart::ComposeTableQuery(DataSource& source, ExecutionContext& context, std::vector<CString>& seriesNames,
                                    std::vector<CString>& seriesColors)
{
    // The quoting, hint and prefix are read from the data source, so it has to be connected before
    // this is called, as FillFromQuery does.
    SqlNaming naming;
    naming.quoteNames = source.uaqFlag;
    naming.noLockHint = source.noLock;
    naming.tablePrefix = source.tablePrefix;
    const bool quote = naming.quoteNames;
    CString query;
    if (IsColumnKind(m_nChartKind)) {
        // With quoting, label Month and value columns Plan and Actual give: Select "Month",
        // "Plan", "Actual".
        query = u"Select " + (quote ? Quoted(m_strLabelColumn) : m_strLabelColumn);
        const std::vector<CString> columns = SplitList(m_strValueColumns);
        // An empty entry is selected as a literal instead of being skipped, so that series s is
        // still found in field s + 1.
        for (const CString& column : columns)
            query += u", " + (column.IsEmpty() ? CString(u"''") : (quote ? Quoted(column) : column));
        // One name and one colour are added per value column, in the same order. The fill takes
        // its number of series from seriesNames, so the lists must stay equally long.
        for (size_t i = 0; i < columns.size(); ++i) {
            const int field = static_cast<int>(i);
            seriesNames.push_back(EvaluateExpression(*page, GetDelimitedField(m_strSeriesColumn, field, kListSeparator),
                                                     &context, 1, 1));
            seriesColors.push_back(EvaluateExpression(
                *page, GetDelimitedField(m_strColorColumn, field, kListSeparator), &context, 1, 1));
        }
    } else {
        // Without a value column the label is selected twice, which keeps the colour in its usual
        // field.
        const CString valuePart = m_strValueColumns.IsEmpty() ? m_strLabelColumn : m_strValueColumns;
        const bool keyed = IsKeyedKind(m_nChartKind);
        if (!quote) {
            query = u"Select " + (keyed ? m_strSeriesColumn + u", " : CString()) + m_strLabelColumn + u", " +
                    valuePart + u", " + m_strColorColumn;
        } else {
            // Every name is quoted at first, including a literal that stands for a column: Month,
            // Sales and '' become "Month", "Sales", "''". The replacement then strips the quotes
            // from the last one, before table, filter and order are added.
            query = u"Select \"" + (keyed ? m_strSeriesColumn + u"\", \"" : CString()) + m_strLabelColumn +
                    u"\", \"" + valuePart + u"\", \"" + m_strColorColumn + u"\"";
            // An empty-literal column stays a literal.
            query.Replace(CString(u"\"''\""), CString(u"''"));
        }
    }
    query += u" From " + ComposeTableReference(naming, m_strTable, true);
    const FilterAndOrder parts =
        ResolveChartFilterAndOrder(*page, &context, m_strFormatMarker, m_strFilter, m_strOrderBy, naming, query);
    AppendJoinFilterOrder(query, CString(), parts, IsSqlTextMarker(m_strFormatMarker));
    return query;
}

CString CMyChart::FillItems(int32_t, int32_t)
{
    return FillFromQuery();
}

CString CMyChart::FillFromQuery()
{
    // Engine and count are cleared ahead of every early return, so a failed fill leaves the
    // background and not the points of the previous one.
    ResetEngine();
    m_nPointCount = 0;
    if (page == nullptr || appState == nullptr)
        return CString();
    std::unique_ptr<ExecutionContext> context = MakeExecutionContext(appState->globals, page->projectPrefix);
    const int32_t kind = m_nChartKind;
    // A chart can be filled without a window; there is then nothing to repaint.
    auto invalidate = [this] {
        if (ui::Window* window = GetWindow())
            window->Invalidate(ui::TRUE);
    };

    DataSource source(appState);
    std::vector<CString> seriesNames;
    std::vector<CString> seriesColors;
    CString query;
    if (m_nSourceType == 2) {
        // A table-bound chart connects by the project prefix and its table, while SQL text below
        // uses the chart's own database prefix and profile.
        if (!source.Connect(page->projectPrefix, CString(), m_strTable, true)) {
            invalidate();
            return source.errorText;
        }
        query = ComposeTableQuery(source, *context, seriesNames, seriesColors);
    } else if (m_nSourceType == 3) {
        if (!source.Connect(m_strDatabasePrefix, m_strProfileId, CString(), true)) {
            invalidate();
            return source.errorText;
        }
        query = EvaluateSqlExpression(*page, m_strQuery, context.get(), ExpressionOptions{});
        if (IsColumnKind(kind)) {
            // With SQL text the series are counted from the name list, not from the value columns:
            // one separator means two series, and an empty list still means one.
            const int count = CountChar(m_strSeriesColumn, kListSeparator) + 1;
            for (int i = 0; i < count; ++i) {
                seriesNames.push_back(EvaluateExpression(
                    *page, GetDelimitedField(m_strSeriesColumn, i, kListSeparator), context.get(), 1, 1));
                seriesColors.push_back(EvaluateExpression(
                    *page, GetDelimitedField(m_strColorColumn, i, kListSeparator), context.get(), 1, 1));
            }
        }
    }

    bool anyLabel = false;
    std::unordered_map<CString, ui::COLORREF> keyColors;
    int32_t read = 0;
    // Any other source type runs no query and ends as a successful fill with no points.
    if (m_nSourceType == 2 || m_nSourceType == 3) {
        if (!source.Execute(query)) {
            invalidate();
            // The text is copied before the source is closed, so the returned message does not
            // depend on what Close leaves behind.
            const CString error = source.errorText;
            source.Close();
            return kFillError + error;
        }
        const int32_t series = IsColumnKind(kind) ? static_cast<int32_t>(seriesNames.size()) : 1;
        const int32_t rows = source.GetRowCount();
        // The product is taken in 64 bits, as 100000 rows of 30000 series would overflow 32. The
        // clamp also turns a negative row count into zero points.
        const int64_t count = static_cast<int64_t>(rows) * series;
        m_nPointCount = static_cast<int32_t>(std::clamp<int64_t>(count, 0, INT32_MAX));
        // With no points expected the arrays keep their old contents, and the zero count keeps
        // them from being used.
        if (m_nPointCount > 0) {
            m_arrValueTexts.assign(static_cast<size_t>(m_nPointCount), CString());
            m_arrLabels.assign(static_cast<size_t>(m_nPointCount), CString());
            m_arrColors.assign(static_cast<size_t>(m_nPointCount), 0);
            m_arrSeriesKeys.clear();
            if (IsKeyedKind(kind) || IsColumnKind(kind))
                m_arrSeriesKeys.assign(static_cast<size_t>(m_nPointCount), CString());
        }
        // Keyed rows hold key, label, value and colour in fields 0 to 3; the other kinds start
        // with the label in field 0.
        const int labelColumn = IsKeyedKind(kind) ? 1 : 0;
        const ui::COLORREF back = ColorFromString(backColor);
        int palette = 0;
        // Each series makes its own pass over all rows, so its points lie together: 3 rows and 2
        // series put points 0 to 2 in the first series and 3 to 5 in the second.
        for (int32_t s = 0; s < series; ++s) {
            source.MoveFirst();
            // The second condition keeps the writes inside the arrays, should the source deliver
            // more rows than it counted.
            while (!source.IsEOF() && read < m_nPointCount) {
                ui::COLORREF keyColor = 0;
                if (IsKeyedKind(kind)) {
                    m_arrSeriesKeys[read] = source.GetField(0);
                    keyColor = ColorForKey(source.GetField(0), source.GetField(3), keyColors);
                } else if (IsColumnKind(kind)) {
                    m_arrSeriesKeys[read] = seriesNames[s];
                    keyColor = ColorForKey(seriesNames[s], seriesColors[s], keyColors);
                } else if (kind == static_cast<int32_t>(ChartKind::Pie)) {
                    // A single row with a label is enough to keep the pie's legend.
                    anyLabel = anyLabel || !source.GetField(0).IsEmpty();
                }
                m_arrLabels[read] = source.GetField(labelColumn);
                CString colorText;
                // For kinds 6 and 7 the series decides the colour. Otherwise the chart's own point
                // colour comes before the row's colour field.
                if (IsColumnKind(kind))
                    colorText = seriesColors[s];
                else
                    colorText = !m_strPointColor.IsEmpty() ? m_strPointColor : source.GetField(labelColumn + 2);
                // Only pie points without a colour of their own advance the palette: if the first
                // of three has one, the other two take indexes 0 and 1. Bars and lines fall back
                // to blue, and series points to the colour of their key.
                if (!colorText.IsEmpty())
                    m_arrColors[read] = ColorFromString(colorText);
                else if (kind == static_cast<int32_t>(ChartKind::Pie))
                    m_arrColors[read] = GetSeriesColor(palette++, back);
                else if (kind == static_cast<int32_t>(ChartKind::Bar) || kind == static_cast<int32_t>(ChartKind::Line))
                    m_arrColors[read] = ui::RGB(0, 0, 255);
                else
                    m_arrColors[read] = keyColor;
                // Field 0 is the label, so series 0 reads field 1. A table chart without a value
                // column takes its number from the label itself.
                if (IsColumnKind(kind))
                    m_arrValueTexts[read] = source.GetField(s + 1);
                else if (m_nSourceType == 2 && m_strValueColumns.IsEmpty())
                    m_arrValueTexts[read] = source.GetField(labelColumn);
                else
                    m_arrValueTexts[read] = source.GetField(labelColumn + 1);
                ++read;
                source.MoveNext();
            }
        }
        source.Close();
        // If the rows ended early the count drops to what was read, for example from 10 to 7, so
        // the unused tail of the arrays is never drawn.
        m_nPointCount = std::min(m_nPointCount, read);
    }

    // The legend is dropped only when rows were read and none had a label; an empty result leaves
    // it on.
    if (kind == static_cast<int32_t>(ChartKind::Pie))
        m_bPieLegend = !(read > 0 && !anyLabel);
    // BuildEngine reads the first point's colour for bars and lines, so it must not run without
    // points.
    if (m_nPointCount > 0)
        BuildEngine();
    invalidate();
    return CString();
}

void CMyChart::BuildEngine()
{
    // Adds to the engine that ResetEngine made at the start of this fill; on an engine already
    // filled, the points would be added to the old ones.
    ChartEngine& engine = *m_pEngine;
    engine.SetTitle(GetText());
    auto valueOf = [this](int32_t i) { return static_cast<float>(StringToDouble(m_arrValueTexts[i])); };
    const int32_t kind = m_nChartKind;
    if (kind == static_cast<int32_t>(ChartKind::Pie)) {
        engine.SetPointCount(m_nPointCount);
        for (int32_t i = 0; i < m_nPointCount; ++i)
            engine.AddPoint(m_arrLabels[i], valueOf(i), m_arrColors[i]);
    } else if (kind == static_cast<int32_t>(ChartKind::Bar) || kind == static_cast<int32_t>(ChartKind::Line)) {
        engine.SetAxisTitles(m_strCategoryAxisTitle, m_strValueAxisTitle);
        engine.SetSeriesCount(1);
        engine.SetPointsPerSeries(m_nPointCount);
        // There is one unnamed series, coloured like the first point, while each value below still
        // carries its own colour.
        engine.AddSeries(CString(), m_arrColors[0]);
        for (int32_t i = 0; i < m_nPointCount; ++i)
            engine.AddValue(m_arrLabels[i], valueOf(i), m_arrColors[i]);
    } else if (IsKeyedKind(kind) || IsColumnKind(kind)) {
        engine.SetAxisTitles(m_strCategoryAxisTitle, m_strValueAxisTitle);
        // The keys in order of first appearance, the key of each point, and the most
        // points one key holds; then each key's points in their order.
        std::vector<CString> keys;
        // Groups the points by key with a counting sort. Keys N, S, N, N, S give keys N and S,
        // counts 3 and 2, start 0, 3, 5 and byKey 0, 2, 3, 1, 4.
        std::vector<int32_t> counts;
        std::vector<int32_t> keyOf(static_cast<size_t>(m_nPointCount));
        std::unordered_map<CString, int32_t> known;
        for (int32_t i = 0; i < m_nPointCount; ++i) {
            // The current number of keys is the number a new key would get; for a key already
            // known, try_emplace keeps the old one.
            const auto [at, added] = known.try_emplace(m_arrSeriesKeys[i], static_cast<int32_t>(keys.size()));
            if (added) {
                keys.push_back(m_arrSeriesKeys[i]);
                counts.push_back(0);
            }
            keyOf[static_cast<size_t>(i)] = at->second;
            ++counts[static_cast<size_t>(at->second)];
        }
        std::vector<int32_t> start(keys.size() + 1, 0);
        for (size_t k = 0; k < keys.size(); ++k)
            start[k + 1] = start[k] + counts[k];
        std::vector<int32_t> byKey(static_cast<size_t>(m_nPointCount));
        // Holds the next free place of each key and moves on as points are placed. Going through
        // the points in order keeps the row order within a series.
        std::vector<int32_t> next(start.begin(), start.end() - 1);
        for (int32_t i = 0; i < m_nPointCount; ++i)
            byKey[static_cast<size_t>(next[static_cast<size_t>(keyOf[static_cast<size_t>(i)])]++)] = i;
        engine.SetSeriesCount(static_cast<int32_t>(keys.size()));
        // The longest series sets this number, 3 in the example; a shorter one simply adds fewer
        // values.
        engine.SetPointsPerSeries(counts.empty() ? 0 : *std::max_element(counts.begin(), counts.end()));
        for (size_t k = 0; k < keys.size(); ++k) {
            for (int32_t p = start[k]; p < start[k + 1]; ++p) {
                const int32_t i = byKey[static_cast<size_t>(p)];
                // A series is opened at its first point, before any of its values, and takes that
                // point's colour. Each key has at least one point, so none is left out.
                if (p == start[k])
                    engine.AddSeries(keys[k], m_arrColors[i]);
                engine.AddValue(m_arrLabels[i], valueOf(i), m_arrColors[i]);
            }
        }
    }
}
