// The Chart control on fixture pages with a real SQLite data database: built by the
// page's loader, filled from a bound table and from SQL texts, drawn on the page and
// into a memory DC, its Click and RClick events, the composed SELECT, the series of
// the keyed and column kinds, and fill failures.
#include "ChartTestSupport.h"
#include "../pages/PageTestSupport.h"

#include "actions/ExecutionContext.h"
#include "controls/CMyChart.h"
#include "controls/Controls.h"
#include "platform/ui/Display.h"
#include "platform/ui/Messages.h"
#include "runtime/DataSource.h"

namespace {

using pages_test::kProbeCode;
using pages_test::kSeparator;
using testing_support::DataColumn;
using testing_support::FieldValues;

constexpr int kChartType = 12;
constexpr int kCloseFormCode = 23;
// These match the nine-digit colour texts in the data rows, three digits per channel: "255140000"
// is red 255, green 140, blue 0, the orange below.
constexpr ui::COLORREF kRed = ui::RGB(255, 0, 0);
constexpr ui::COLORREF kGreen = ui::RGB(0, 160, 0);
constexpr ui::COLORREF kBlue = ui::RGB(0, 0, 255);
constexpr ui::COLORREF kOrange = ui::RGB(255, 140, 0);

// Adds a data database to the page project fixture. A test adds its charts first, then calls
// RunPage, which opens project and data and hands the live page to the test's check.
class ChartControlTest : public pages_test::PageProjectTest {
protected:
    void SetUp() override
    {
        PageProjectTest::SetUp();
        RegisterControlClasses();
        // Replaces the trace output with a sink that drops it; TearDown takes the sink out again.
        SetPageTraceSink([](const CString&) {});
        project.AddPage(1, u"Charts", true, {{u"PAGEVN", u"X13"}, {u"PAGBCR", u"200220240"}});
        project.AddDataTable(1, u"Sales", {{u"Region"}, {u"Amount", 3, u"8", u"2"}, {u"Colour"}, {u"Shop"}});
        // The amounts are chosen so that the two orders differ: by amount descending it is North,
        // South, East, West, by region East, North, South, West. The first label of a chart thus
        // shows which order its query used.
        const std::vector<FieldValues> rows = {
            {{u"Region", u"North"}, {u"Amount", u"40"}, {u"Colour", u"255000000"}, {u"Shop", u"A"}},
            {{u"Region", u"South"}, {u"Amount", u"25"}, {u"Colour", u"000160000"}, {u"Shop", u"A"}},
            {{u"Region", u"East"}, {u"Amount", u"20"}, {u"Colour", u"000000255"}, {u"Shop", u"B"}},
            {{u"Region", u"West"}, {u"Amount", u"15"}, {u"Colour", u"255140000"}, {u"Shop", u"A"}},
        };
        for (const FieldValues& row : rows)
            project.InsertDataRow(u"Sales", row);
    }
    void TearDown() override
    {
        // Cleared before the database closes, so the shared state is not left pointing at a closed
        // one. The base class takes down its project last.
        state.dataDatabase = nullptr;
        data.Close();
        SetPageTraceSink(nullptr);
        PageProjectTest::TearDown();
    }

    // Opens the project before its data device, then publishes the database through the shared
    // state. The state holds only a pointer to the fixture's member, so the member must stay open
    // while the page runs.
    void Open()
    {
        OpenProject();
        ASSERT_TRUE(data.Open(project.DataDevicePath(), project.DataKey(), kDatabaseBusyTimeoutMs, false));
        state.dataDatabase = &data;
    }

    // A chart control row with the given settings over a default look.
    void AddChart(int id, const CString& name, const FieldValues& settings)
    {
        // The test's settings are appended after these defaults, so a name can occur twice: chart
        // 61 gives PGDFVR as 2.4 behind the 3.0 here.
        FieldValues values = {{u"PGDFNT", u"Tahoma"}, {u"PGDFNS", u"9"}, {u"PGDSFS", u"8"},
                              {u"PGDBCR", u"255255255"}, {u"PGDFNC", u"000000000"}, {u"PGDFVR", u"3.0"}};
        values.insert(values.end(), settings.begin(), settings.end());
        project.AddControl(1, id, kChartType, name, values);
    }

    // Runs the page; `check` runs once it is up, then the page closes.
    void RunPage(std::function<void(CMyFormDlg&)> check)
    {
        // The two actions run in their numbered order: the probe first, which calls the check
        // while the page is up, then the close that lets RunRoot return. They are added before
        // Open, as they are part of the project being opened.
        project.AddAction(1, -2, u"X13", 1, kProbeCode, u"up");
        project.AddAction(1, -2, u"X13", 2, kCloseFormCode, u"");
        Probe(u"up", std::move(check));
        Open();
        EXPECT_EQ(RunRoot(), 0);
        // Guards against an empty pass: if the page never reached its probe, the check and all its
        // expectations would not have run.
        ASSERT_FALSE(ProbesRun().empty());
        EXPECT_EQ(ProbesRun().front(), CString(u"up"));
    }

    // Null when the page has no control of that id or when it is of another class.
    static CMyChart* ChartOf(CMyFormDlg& page, int id)
    {
        return dynamic_cast<CMyChart*>(page.Controls()->FindControlById(id));
    }

    // Counts exact colour matches only, with right and bottom exclusive. The page has to be
    // painted before, so callers update the window first.
    static int CountOnScreen(const ui::RECT& rect, ui::COLORREF color)
    {
        int n = 0;
        for (int y = rect.top; y < rect.bottom; ++y)
            for (int x = rect.left; x < rect.right; ++x)
                n += ui::GetScreenPixel(x, y) == color ? 1 : 0;
        return n;
    }

    Database data;
};

TEST_F(ChartControlTest, APageShowsAPieFromItsTableAndBarsFromSql)
{
    AddChart(20, u"SalesPie",
             {{u"PGDXPS", u"0"}, {u"PGDYPS", u"0"}, {u"PGDWDT", u"240"}, {u"PGDHGT", u"150"}, {u"PGDSTP", u"1"},
              {u"PGDTOS", u"2"}, {u"PGDCTB", u"Sales"}, {u"PGDCCL", u"Region"}, {u"PGDSFD", u"Amount"},
              {u"PGDTPC", u"Colour"}, {u"PGDTXT", u"Sales by region"}, {u"PGDORB", u"Amount Desc"}});
    // The third selected column is the colour. It is the empty literal here, so all bars fall back
    // to the default blue that the screen count below relies on.
    AddChart(21, u"SalesBars",
             {{u"PGDXPS", u"0"}, {u"PGDYPS", u"155"}, {u"PGDWDT", u"240"}, {u"PGDHGT", u"160"}, {u"PGDSTP", u"2"},
              {u"PGDTOS", u"3"}, {u"PGDSQA", u"Select Region, Amount, '' From Sales Order By Region"},
              {u"PGDSGL", u"2"}, {u"PGDTXT", u"Amounts"}, {u"PGDMSK", u"Region"}});
    RunPage([&](CMyFormDlg& page) {
        CMyChart* pie = ChartOf(page, 20);
        CMyChart* bars = ChartOf(page, 21);
        ASSERT_NE(pie, nullptr);
        ASSERT_NE(bars, nullptr);
        EXPECT_EQ(pie->m_strSeriesColumn, CString(u"''")) << "an empty column becomes the empty literal";
        // The page's refresh fills it through the control interface.
        EXPECT_EQ(static_cast<ControlBase*>(pie)->FillItems(0, 0), CString());
        EXPECT_EQ(bars->FillFromQuery(), CString());
        // Asserted rather than expected, because the arrays are indexed right after it.
        ASSERT_EQ(pie->m_nPointCount, 4);
        EXPECT_EQ(pie->m_arrLabels[0], CString(u"North"));  // ordered by amount, descending
        EXPECT_EQ(pie->m_arrColors[0], kRed);
        ASSERT_NE(pie->Engine(), nullptr);
        EXPECT_EQ(pie->Engine()->PointCount(), 4);
        EXPECT_EQ(pie->Engine()->Title(), CString(u"Sales by region"));
        ASSERT_EQ(bars->m_nPointCount, 4);
        EXPECT_EQ(bars->m_arrLabels[0], CString(u"East"));
        EXPECT_EQ(bars->m_arrColors[0], kBlue) << "no colour text: pure blue";
        EXPECT_EQ(bars->Engine()->ValueCount(), 4);
        EXPECT_EQ(bars->Engine()->CategoryAxisTitle(), CString(u"Region"));

        // Paints at once; the pixel counts below read the screen and would otherwise see whatever
        // was there before.
        page.UpdateWindow();
        const ui::RECT pieRect = pie->GetWindowRect();
        const ui::RECT barRect = bars->GetWindowRect();
        // The lower bounds fall with the slices: North's red has 40 of 100, South's green 25,
        // West's orange 15.
        EXPECT_GT(CountOnScreen(pieRect, kRed), 500);
        EXPECT_GT(CountOnScreen(pieRect, kGreen), 200);
        EXPECT_GT(CountOnScreen(pieRect, kOrange), 100);
        EXPECT_GT(CountOnScreen(barRect, kBlue), 500);
        EXPECT_TRUE(ui::SaveScreenshot(pages_test::TestOutputPath("chart-page.png")));
    });
}

TEST_F(ChartControlTest, LineKindsFromSqlAndADrawingIntoAMemoryDc)
{
    // Kind 5: series key, label, value, colour per row; kind 7: label and one column per
    // series, names and colours from expressions.
    AddChart(30, u"ByShop",
             {{u"PGDXPS", u"0"}, {u"PGDYPS", u"0"}, {u"PGDWDT", u"240"}, {u"PGDHGT", u"150"}, {u"PGDSTP", u"5"},
              {u"PGDTOS", u"3"}, {u"PGDSQA", u"Select Shop, Region, Amount, '' From Sales Order By Region"},
              {u"PGDTXT", u"By shop"}});
    // For this kind the series names and colours are separator-joined lists matched to the value
    // columns by position: Amount is "Full" in red, Amount / 2 is "Half" in blue.
    AddChart(31, u"Columns",
             {{u"PGDXPS", u"0"}, {u"PGDYPS", u"155"}, {u"PGDWDT", u"240"}, {u"PGDHGT", u"160"}, {u"PGDSTP", u"7"},
              {u"PGDTOS", u"3"}, {u"PGDSQA", u"Select Region, Amount, Amount / 2 From Sales Order By Region"},
              {u"PGDIM2", CString(u"Full") + kSeparator + u"Half"},
              {u"PGDTPC", CString(u"255000000") + kSeparator + u"000000255"}, {u"PGDTXT", u"Two columns"}});
    RunPage([&](CMyFormDlg& page) {
        CMyChart* keyed = ChartOf(page, 30);
        CMyChart* columns = ChartOf(page, 31);
        ASSERT_NE(keyed, nullptr);
        ASSERT_NE(columns, nullptr);
        EXPECT_EQ(keyed->FillFromQuery(), CString());
        EXPECT_EQ(columns->FillFromQuery(), CString());
        // Ordered by region, shop B (East) comes first with one point, A with three: 2
        // series of 3 slots, B's filled up with two empty-labelled zeros.
        const ChartEngine* engine = keyed->Engine();
        ASSERT_NE(engine, nullptr);
        EXPECT_EQ(engine->SeriesCount(), 2);
        EXPECT_EQ(engine->PointsPerSeries(), 3);
        EXPECT_EQ(engine->SeriesNames()[0], CString(u"B"));
        // Two series of three slots make 6 values. Series B fills slots 0 to 2 and has only East,
        // so slot 1 is the first filler.
        EXPECT_EQ(engine->ValueCount(), 6);
        EXPECT_EQ(engine->ValueLabels()[1], CString());
        EXPECT_EQ(engine->Values()[1], 0.0f);
        // Four rows with two value columns each give 8 points.
        EXPECT_EQ(columns->m_nPointCount, 8);
        EXPECT_EQ(columns->Engine()->SeriesCount(), 2);
        EXPECT_EQ(columns->Engine()->SeriesNames()[1], CString(u"Half"));
        EXPECT_EQ(columns->Engine()->Colors()[1], kBlue);
        // Values are stored series by series: 0 to 3 are the full amounts, 4 to 7 the halves.
        // Index 4 is therefore the first region of the second series, East, with 20 / 2 = 10.
        EXPECT_FLOAT_EQ(columns->Engine()->Values()[4], 10.0f);  // East's half

        page.UpdateWindow();
        EXPECT_GT(CountOnScreen(columns->GetWindowRect(), kRed), 20);
        EXPECT_TRUE(ui::SaveScreenshot(pages_test::TestOutputPath("chart-page-lines.png")));

        // The same chart drawn into a memory DC, as the command that saves a chart does.
        const ui::RECT client = columns->GetClientRect();
        // Starts out black, so the white read at (1, 1) must have been painted by DrawChart.
        chart_test::Canvas canvas(client.right, client.bottom, ui::RGB(0, 0, 0));
        columns->DrawChart(canvas.dc);
        EXPECT_EQ(canvas.At(1, 1), ui::RGB(255, 255, 255));
        EXPECT_GT(canvas.Count(kRed), 20);
        EXPECT_FALSE(canvas.Save("chart-memory-dc.png").empty());
    });
}

TEST_F(ChartControlTest, ClickAndRightClickRaiseTheirEvents)
{
    // The lower-case "x1" must still match the X1 event.
    AddChart(40, u"Tap", {{u"PGDSTP", u"1"}, {u"PGDTOS", u"0"}, {u"PGDEVN", CString(u"x1") + kSeparator + u"X18"}});
    AddChart(41, u"Quiet", {{u"PGDSTP", u"1"}, {u"PGDTOS", u"0"}, {u"PGDYPS", u"100"}});
    project.AddAction(1, 40, u"X1", 1, kProbeCode, u"click");
    project.AddAction(1, 40, u"X18", 1, kProbeCode, u"rclick");
    // The quiet chart has an action for X1 although its event list is empty. Should the click be
    // raised all the same, it would show up in the list of probes.
    project.AddAction(1, 41, u"X1", 1, kProbeCode, u"quiet click");
    RunPage([&](CMyFormDlg& page) {
        CMyChart* tap = ChartOf(page, 40);
        CMyChart* quiet = ChartOf(page, 41);
        ASSERT_NE(tap, nullptr);
        ASSERT_NE(quiet, nullptr);
        EXPECT_TRUE(tap->m_bHasClick);
        EXPECT_TRUE(tap->m_bHasRClick);
        EXPECT_FALSE(quiet->m_bHasClick) << "an empty event list removes Click";
        tap->SendMessage(ui::WM_LBUTTONUP, 0, 0);
        // The right-button release is handed straight to PreTranslateMessage, whose result tells
        // whether the chart took it: true with the event listed, false without.
        ui::MSG message{};
        message.hwnd = tap->GetSafeHwnd();
        message.message = ui::WM_RBUTTONUP;
        EXPECT_TRUE(tap->PreTranslateMessage(&message));
        message.hwnd = quiet->GetSafeHwnd();
        EXPECT_FALSE(quiet->PreTranslateMessage(&message));
        quiet->SendMessage(ui::WM_LBUTTONUP, 0, 0);
    });
    // Compares the whole list, so an extra, missing or reordered event fails as well.
    EXPECT_EQ(ProbesRun(), (std::vector<CString>{u"up", u"click", u"rclick"}));
}

TEST_F(ChartControlTest, FillFailuresAndEmptyResultsLeaveTheBackgroundOnly)
{
    // Four ways to end up with little to draw: a query that fails, one without rows (the largest
    // amount is 40), a chart with no query or table, and one whose points all have empty labels.
    AddChart(50, u"Broken", {{u"PGDSTP", u"2"}, {u"PGDTOS", u"3"}, {u"PGDSQA", u"Select Nothing From Nowhere"}});
    AddChart(51, u"Empty", {{u"PGDSTP", u"2"}, {u"PGDTOS", u"3"},
                            {u"PGDSQA", u"Select Region, Amount, '' From Sales Where Amount > 1000"}});
    AddChart(52, u"Unbound", {{u"PGDSTP", u"2"}, {u"PGDTOS", u"1"}});
    AddChart(53, u"Blank", {{u"PGDSTP", u"1"}, {u"PGDTOS", u"3"}, {u"PGDSQA", u"Select '', Amount, '' From Sales"}});
    RunPage([&](CMyFormDlg& page) {
        CMyChart* broken = ChartOf(page, 50);
        const CString error = broken->FillFromQuery();
        // Position 0 means the error starts with this heading; the rest of the message is left
        // open.
        EXPECT_EQ(error.Find(u"Error filling a chart!\r\n"), 0) << error.ToUtf8();
        EXPECT_EQ(broken->m_nPointCount, 0);
        // A failed fill still leaves an engine behind, holding no values, so the chart can be
        // drawn afterwards.
        ASSERT_NE(broken->Engine(), nullptr);
        EXPECT_EQ(broken->Engine()->ValueCount(), 0);
        EXPECT_EQ(ChartOf(page, 51)->FillFromQuery(), CString());
        EXPECT_EQ(ChartOf(page, 51)->m_nPointCount, 0);
        EXPECT_EQ(ChartOf(page, 52)->FillFromQuery(), CString());
        EXPECT_EQ(ChartOf(page, 52)->m_nPointCount, 0);
        CMyChart* blank = ChartOf(page, 53);
        EXPECT_EQ(blank->FillFromQuery(), CString());
        EXPECT_EQ(blank->m_nPointCount, 4);
        EXPECT_FALSE(blank->m_bPieLegend) << "every label empty: no legend";
        // The title is the value; a colour text that is not nine digits paints white.
        broken->SetValue(u"Title");
        EXPECT_EQ(broken->GetText(), CString(u"Title"));
        EXPECT_EQ(broken->GetValue(), CString(u"Title"));
        // Set directly on the field with no setter call, so DrawChart has to work out the colour
        // from the text each time it draws.
        broken->backColor = u"12";
        chart_test::Canvas canvas(40, 40, ui::RGB(0, 0, 0));
        broken->DrawChart(canvas.dc);
        EXPECT_EQ(canvas.At(10, 10), ui::RGB(255, 255, 255));
        // A negative back colour shows the page's background.
        broken->backColor = u"-1";
        // Drawn over the same canvas, which is white from the previous call, so the page colour
        // must really be painted and not just left alone.
        broken->DrawChart(canvas.dc);
        EXPECT_EQ(page.backgroundColor, ui::RGB(200, 220, 240));
        EXPECT_EQ(canvas.At(10, 10), page.backgroundColor);
        // A kind outside 1 to 7 paints its background only, even with points.
        blank->m_nChartKind = 8;
        const ui::RECT client = blank->GetClientRect();
        chart_test::Canvas whole(client.right, client.bottom, ui::RGB(0, 0, 0));
        blank->DrawChart(whole.dc);
        // Every pixel must be the chart's own white back colour, so a single mark of title, axis
        // or bar would fail this.
        EXPECT_EQ(whole.Count(ui::RGB(255, 255, 255)), client.right * client.bottom);
    });
}

TEST_F(ChartControlTest, TheTableSelectFollowsTheSourcesQuotingHintAndPrefix)
{
    AddChart(60, u"Hinted", {{u"PGDSTP", u"2"}, {u"PGDTOS", u"2"}, {u"PGDCTB", u"Sales"}, {u"PGDCCL", u"Region"},
                             {u"PGDSFD", u"Amount"}, {u"PGDTPC", u"Colour"}, {u"PGDFLT", u"Amount > 10"}});
    AddChart(61, u"Grouped", {{u"PGDSTP", u"2"}, {u"PGDTOS", u"2"}, {u"PGDCTB", u"Sales"}, {u"PGDCCL", u"Region"},
                              {u"PGDFVR", u"2.4"}, {u"PGDFLT", u"   group by Region"}});
    RunPage([&](CMyFormDlg& page) {
        auto context = MakeExecutionContext(state.globals, CString());
        // Filled by ComposeTableQuery as further results; this test looks only at the query text
        // it returns.
        std::vector<CString> names;
        std::vector<CString> colors;
        // A profile that names no quoting, asks for the hint and has a table prefix.
        DataSource profile(&state);
        profile.uaqFlag = false;
        profile.noLock = true;
        profile.tablePrefix = u"dbo.";
        // Each setting shows in the text: no quotes around names, "dbo." before the table and
        // "(nolock)" behind it. The plain condition of the filter gets its Where from the
        // composer.
        EXPECT_EQ(ChartOf(page, 60)->ComposeTableQuery(profile, *context, names, colors),
                  CString(u"Select Region, Amount, Colour From dbo.Sales (nolock) Where Amount > 10"));

        // The local database: names quoted. The label column stands in for the missing
        // value column, the empty colour column stays a literal, and a GROUP BY filter
        // written in lower case after blanks is not made a WHERE.
        DataSource local(&state);
        const CString query = ChartOf(page, 61)->ComposeTableQuery(local, *context, names, colors);
        // Position 0 ties down the start of the query up to "group", which also shows that the
        // filter's three leading blanks shrink to one.
        EXPECT_EQ(query.Find(u"Select \"Region\", \"Region\", '' From \"Sales\" group"), 0) << query.ToUtf8();
        EXPECT_EQ(query.Find(u"Where"), -1) << query.ToUtf8();
        EXPECT_EQ(ChartOf(page, 61)->FillFromQuery(), CString());
        // Grouping by region keeps four rows, as each region occurs once.
        EXPECT_EQ(ChartOf(page, 61)->m_nPointCount, 4);
        // Label and value come from the same column here, so the value text is the region's name
        // and not a number.
        EXPECT_EQ(ChartOf(page, 61)->m_arrValueTexts[0], ChartOf(page, 61)->m_arrLabels[0]);
    });
}

}  // namespace
