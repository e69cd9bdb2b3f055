// Pictures of one page that holds a control of every kind (Label, bound label, Input,
// Button, Check, Combo, Radio group, List, Table with rows, Draw, Shape, Image, Chart and
// Looper) on the 240 x 320 and the 480 x 640 screens, for a person to look at:
// build/tests/controls/output/all-controls-*.png. Each picture is also checked for
// what it must hold: every control's window lies inside the page and the data controls
// were filled.
#include "ControlTestSupport.h"

#include "actions/ExecutionContext.h"
#include "controls/CMyChart.h"
#include "controls/CMyListCtrl.h"
#include "controls/CMyLooper.h"
#include "controls/DrawCommands.h"
#include "pages/PageScaling.h"
#include "platform/imaging/Image.h"
#include "platform/ui/Display.h"
#include "platform/ui/Screen.h"
#include "runtime/AppState.h"
#include "runtime/Database.h"

#include <filesystem>

namespace controls_test {
namespace {

using testing_support::DataColumn;
using testing_support::FieldValues;
using testing_support::kButtonControl;
using testing_support::kInputControl;
using testing_support::kLabelControl;
using testing_support::kTableControl;

using platform::imaging::Image;
using platform::imaging::RgbColor;

// Builds a one-page project in code, runs it and takes a screenshot while the page is still open.
// Shoot writes the picture, the data rows, the page and its controls into the project, opens it
// with its data database, registers a probe and then calls RunRoot. The page's first X13 action
// calls the probe, which fills the table, chart and looper, sets values, draws, compares window
// bounds and saves the file; the second action closes the page. Both tests use one design laid out
// for 240 x 320 and differ in the screen profile, which TearDown puts back.
constexpr int kCheck = static_cast<int>(ControlType::Check);
constexpr int kRadio = static_cast<int>(ControlType::Radio);
constexpr int kCombo = static_cast<int>(ControlType::Combo);
constexpr int kDraw = static_cast<int>(ControlType::Draw);
constexpr int kList = static_cast<int>(ControlType::List);
constexpr int kShape = static_cast<int>(ControlType::Shape);
constexpr int kImage = static_cast<int>(ControlType::Image);
constexpr int kChart = static_cast<int>(ControlType::Chart);
constexpr int kLooper = static_cast<int>(ControlType::Looper);
constexpr int kBoundLabel = static_cast<int>(ControlType::BoundLabel);

constexpr int kTableId = 20;
// The draw commands in Shoot spell this id out as CTRL(21), so a new number here has to go into
// those two texts as well.
constexpr int kDrawId = 21;
constexpr int kChartId = 30;
constexpr int kLooperId = 31;
constexpr int kItemLabelId = 32;

// Joins the fields with kSeparator between them. An empty field keeps its place: three fields with
// an empty last one give two separators, the second at the end of the text.
CString Fields(std::initializer_list<CString> fields)
{
    CString text;
    bool first = true;
    for (const CString& field : fields) {
        if (!first)
            text += kSeparator;
        text += field;
        first = false;
    }
    return text;
}

// The design rectangle and font of a control, then its own fields.
FieldValues At(int x, int y, int width, int height, FieldValues extra)
{
    // The extra fields are appended and replace nothing, so a name given both here and in extra
    // would stand in the list twice. Font size 8 goes to each control built through this helper.
    FieldValues fields = {{u"PGDXPS", IntToString(x)},     {u"PGDYPS", IntToString(y)}, {u"PGDWDT", IntToString(width)},
                          {u"PGDHGT", IntToString(height)}, {u"PGDFNS", u"8"}};
    fields.insert(fields.end(), extra.begin(), extra.end());
    return fields;
}

class AllControlsScreenshotTest : public ControlPageTest {
protected:
    // The screen profile is set through a free function and not kept in the fixture, so it is put
    // back to 240 x 320 for the tests that follow. The shared state lets go of m_data before the
    // database is closed, so that it does not point at a closed one while the base class tears
    // down.
    void TearDown() override
    {
        ui::SetScreenProfile(ui::ScreenProfile::Portrait240());
        state.dataDatabase = nullptr;
        m_data.Close();
        ControlPageTest::TearDown();
    }

    // Each pair is the stored value first and the shown text second. Positions count from 1 in
    // list order, so {s, Radio small} gets 1 and {l, Radio large} gets 2. The page number is fixed
    // at 1, the only page here.
    void AddAnswers(int id, const std::vector<std::pair<CString, CString>>& answers)
    {
        int position = 0;
        for (const auto& [value, shown] : answers)
            project.Insert(u"MFPGR", {{u"PGRIDJ", u"1"}, {u"PGRIDC", IntToString(id)}, {u"PGRRSP", value},
                                      {u"PGRSCR", shown}, {u"PGRPOS", IntToString(++position)}});
    }

    void MakePicture()
    {
        // A sky-and-grass landscape 160 x 80 with a sun.
        std::filesystem::create_directories(project.DeviceRoot() / "Pics");
        // The folder is made first because the save needs it. The Scene control names the same
        // file through PGDPTH and PGDLEP, so folder and file name have to match in both places.
        Image scene(160, 80, 24);
        for (int y = 0; y < 80; ++y)
            for (int x = 0; x < 160; ++x) {
                // Counts rows from the other end: y = 79 gives 0 and y = 0 gives 79. Sky therefore
                // covers y from 30 to 79 and grass y from 0 to 29.
                const int top = 79 - y;
                auto color = top < 50 ? RgbColor(120, 180, 240) : RgbColor(60, 160, 60);
                // The sun is a disc around x = 120, top = 20, with a radius just under 11: an
                // offset of (10, 4) gives 116 and is inside, (11, 0) gives 121 and is outside. It
                // replaces the sky color chosen above.
                if ((x - 120) * (x - 120) + (top - 20) * (top - 20) < 120)
                    color = RgbColor(250, 210, 40);
                scene.SetPixelColor(x, y, color);
            }
        ASSERT_TRUE(scene.Save(u"\\Pics\\scene.bmp", platform::imaging::kFormatBmp));
    }

    void AddData()
    {
        project.AddDataTable(1, u"ART", {DataColumn{u"COD", 1, u"20", u"0", true}, DataColumn{u"QTY", 3, u"8", u"2"},
                                         DataColumn{u"COLOUR"}});
        // The probe expects four rows in the table and four items in the looper, so a row added
        // here changes both numbers. The quantities add up to 100, which makes each one its own
        // percentage in the chart.
        const std::vector<std::array<const char16_t*, 3>> rows = {
            {u"Apples", u"40", u"220040040"}, {u"Pears", u"25", u"040160040"},
            {u"Plums", u"20", u"060060220"}, {u"Figs", u"15", u"240160000"}};
        for (const auto& [code, quantity, colour] : rows)
            project.InsertDataRow(u"ART", {{u"COD", code}, {u"QTY", quantity}, {u"COLOUR", colour}});
    }

    void AddControls()
    {
        // Shared by the Combo (6) and the List (8). The probe later selects by the stored values G
        // and B, so these have to stay among the answers.
        const std::vector<std::pair<CString, CString>> colours{{u"R", u"Red"}, {u"G", u"Green"}, {u"B", u"Blue"}};
        // Positions are written for a page 240 wide: the left column runs from 5 to 115 and the
        // right one from 125 to 235. The lowest controls end at 222 + 68 = 290.
        project.AddControl(1, 1, kLabelControl, u"Title",
                           At(5, 2, 110, 16, {{u"PGDTXT", u"All controls"}, {u"PGDFNP", u"1"}, {u"PGDBCR", u"-1"}}));
        project.AddControl(1, 2, kBoundLabel, u"Bound",
                           At(125, 2, 110, 16, {{u"PGDTXT", u"Bound label"}, {u"PGDJTF", u"3"},
                                                {u"PGDBCR", u"255255200"}}));
        project.AddControl(1, 3, kInputControl, u"Name",
                           At(5, 22, 110, 20, {{u"PGDIPT", u"1"}, {u"PGDDFV", u"Typed text"}}));
        project.AddControl(1, 4, kButtonControl, u"Ok", At(125, 21, 110, 22, {{u"PGDTXT", u"Button"}}));
        project.AddControl(1, 5, kCheck, u"Done", At(5, 46, 110, 20, {{u"PGDTXT", u"Check box"}, {u"PGDSTP", u"1"}}));
        project.AddControl(1, 6, kCombo, u"Colour",
                           At(125, 46, 110, 20, {{u"PGDOPT", u"2"}, {u"PGDTOS", u"1"}, {u"PGDELH", u"80"}}));
        AddAnswers(6, colours);
        project.AddControl(1, 7, kRadio, u"Size", At(5, 70, 110, 40, {{u"PGDOPT", u"2"}, {u"PGDTOS", u"1"}, {u"PGDBCR", u"230230255"}}));
        AddAnswers(7, {{u"s", u"Radio small"}, {u"l", u"Radio large"}});
        project.AddControl(1, 8, kList, u"Kind", At(125, 70, 110, 40, {{u"PGDOPT", u"2"}, {u"PGDTOS", u"1"}}));
        AddAnswers(8, colours);

        project.AddControl(1, kTableId, kTableControl, u"Items",
                           At(5, 114, 230, 60,
                              {{u"PGDTOS", u"2"}, {u"PGDFVR", u"2.4"}, {u"PGDORB", u"COD"}, {u"PGDSHD", u"1"},
                               {u"PGDFNC", u"000000000"}, {u"PGDBCR", u"255255255"}}));
        const FieldValues columns[2] = {{{u"PTDSCI", u"COD"}, {u"PTDTXT", u"Fruit"}, {u"PTDIPT", u"1"}},
                                        {{u"PTDSCI", u"QTY"}, {u"PTDTXT", u"Qty"}, {u"PTDIPT", u"2"}, {u"PTDALI", u"3"}}};
        // Writes one MFPTD row for each table column: the fields both share, then the column's own
        // from the array above. PTDORD is k + 1, so Fruit is 1 and Qty is 2.
        for (int k = 0; k < 2; ++k) {
            FieldValues values = {{u"PTDIDC", IntToString(kTableId)}, {u"PTDPAR", u"0"},
                                  {u"PTDORD", IntToString(k + 1)},    {u"PTDIDP", u"ART"},
                                  {u"PTDWDT", u"100"},                {u"PTDVSB", u"1"},
                                  {u"PTDCAL", u"0"}};
            values.insert(values.end(), columns[k].begin(), columns[k].end());
            project.Insert(u"MFPTD", values);
        }

        project.AddControl(1, kDrawId, kDraw, u"Sign", At(5, 178, 70, 40, {{u"PGDBDR", u"1"}, {u"PGDBCR", u"255255255"}}));
        project.AddControl(1, 22, kShape, u"Box",
                           At(80, 178, 40, 40, {{u"PGDSTP", u"2"}, {u"PGDLHG", u"2"}, {u"PGDFCR", u"000000000"},
                                                {u"PGDBCR", u"255200000"}}));
        project.AddControl(1, 23, kImage, u"Scene",
                           At(125, 178, 110, 40, {{u"PGDSTP", u"3"}, {u"PGDPTH", u"\\Pics"}, {u"PGDLEP", u"scene.bmp"},
                                                  {u"PGDTXT", u"Image"}, {u"PGDJTF", u"8"}, {u"PGDFNC", u"255255255"},
                                                  {u"PGDBCR", u"040040040"}}));

        project.AddControl(1, kChartId, kChart, u"Pie",
                           At(5, 222, 110, 68,
                              {{u"PGDFNT", u"Tahoma"}, {u"PGDSFS", u"8"}, {u"PGDBCR", u"255255255"},
                               {u"PGDFNC", u"000000000"}, {u"PGDFVR", u"3.0"}, {u"PGDSTP", u"1"}, {u"PGDTOS", u"2"},
                               {u"PGDCTB", u"ART"}, {u"PGDCCL", u"COD"}, {u"PGDSFD", u"QTY"}, {u"PGDTPC", u"COLOUR"},
                               {u"PGDTXT", u"Chart"}, {u"PGDORB", u"QTY Desc"}}));
        project.AddControl(1, kLooperId, kLooper, u"Loop",
                           At(125, 222, 110, 68,
                              {{u"PGDTOS", u"2"}, {u"PGDFVR", u"2.4"}, {u"PGDORB", u"COD"}, {u"PGDCWP", u"110"},
                               {u"PGDCHP", u"18"}, {u"PGDNCP", u"0"}, {u"PGDLOP", u"1"}, {u"PGDSLT", u"2"},
                               {u"PGDSRB", u"-2"}, {u"PGDBDR", u"1"}}));
        // PGDPID carries the looper's id, which makes this label part of the looper and not a
        // control placed directly on the page.
        project.AddControl(1, kItemLabelId, kLabelControl, u"Code",
                           At(2, 1, 100, 16, {{u"PGDPID", IntToString(kLooperId)}, {u"PGDBCR", u"-1"}}));
        // Ties the COD column of ART to the item label. The CTRL text is built from kItemLabelId,
        // so it follows the constant.
        project.Insert(u"MFPTD", {{u"PTDIDC", IntToString(kLooperId)}, {u"PTDPAR", u"0"}, {u"PTDORD", u"1"},
                                  {u"PTDIDP", u"ART"}, {u"PTDSCI", u"COD"},
                                  {u"PTDTCT", u"CTRL(" + IntToString(kItemLabelId) + u")"}, {u"PTDTPR", u"0"}});
    }

    // The order matters: project and data are written before they are opened, and the databases,
    // scaling state and probe are in place before RunRoot builds the page.
    void Shoot(const char* file)
    {
        MakePicture();
        AddData();
        project.AddPage(1, u"Everything", true,
                        {{u"PAGTBR", u"1"}, {u"PAGBCR", u"235235225"}, {u"PAGEVN", CString(u"X13")}});
        AddControls();
        project.AddAction(1, -2, u"X13", 1, kProbeCode, u"shoot");
        // The close has to come after the probe, because the screenshot needs a live page.
        project.AddAction(1, -2, u"X13", 2, 23, u"");
        OpenProject(240, 320);
        ASSERT_TRUE(m_data.Open(project.DataDevicePath(), project.DataKey(), 1000, false));
        state.dataDatabase = &m_data;
        state.flags.alphaClear = true;  // fixed answers are filled while the page is built
        state.screen.taskBarHeight = ui::GetTaskBarHeight();
        state.scaling.coordinateScaling = 3;
        state.scaling.upperBarHeight = 26;
        state.scaling.lowerBarHeight = 26;
        bool shot = false;
        // Only registered here; it runs inside RunRoot when the first action is reached. It may
        // capture shot by reference because RunRoot returns before this function does.
        Probe(u"shoot", [&](CMyFormDlg& page) {
            ControlContainer& controls = *page.Controls();
            // The cast gives null both for a missing control and for one of another class, so the
            // null checks below cover both cases.
            auto* table = dynamic_cast<CMyListCtrl*>(controls.FindControlById(kTableId));
            auto* chart = dynamic_cast<CMyChart*>(controls.FindControlById(kChartId));
            auto* looper = dynamic_cast<CMyLooper*>(controls.FindControlById(kLooperId));
            ASSERT_NE(table, nullptr);
            ASSERT_NE(chart, nullptr);
            ASSERT_NE(looper, nullptr);
            ASSERT_EQ(table->FillRows(kFillInline), CString());
            // The call goes through ControlBase so that the two-argument FillItems is looked up
            // there. As with the other two fills, an empty text means there was no error.
            ASSERT_EQ(static_cast<ControlBase*>(chart)->FillItems(0, 0), CString());
            ASSERT_EQ(looper->FillItems(kLooperFillInline), CString());
            // Lets messages left by the fills be handled before the counts are read.
            ui::PumpMessages();
            EXPECT_EQ(table->GetRowCount(), 4);
            EXPECT_EQ(looper->GetItemCount(), 4);

            // Values are the stored ones, not the shown texts: G stands for Green, l for Radio
            // large and B for Blue.
            controls.SetControlValueById(5, u"1");
            controls.SetControlValueById(6, u"G");
            controls.SetControlValueById(7, u"l");
            controls.SetControlValueById(8, u"B");
            ExecutionContext context;
            ErrorRecord errors;
            context.AttachRecords(&errors, nullptr, nullptr);
            // Calls a command function directly instead of through an action row, so the context
            // and its error record have to be supplied here. Both outlive the calls.
            auto draw = [&](std::int32_t (*command)(CMyFormDlg*, CommandArgs), const CString& parameters) {
                command(&page, CommandArgs{77, parameters, &context});
            };
            // The ellipse takes nine fields with an empty last one, the line eight. The quotation
            // marks around the color belong to the field itself.
            draw(CmdDrawEllipse, Fields({u"CTRL(21)", u"8", u"6", u"26", u"26", u"\"000000255\"", u"2", u"0", u""}));
            draw(CmdDrawLine, Fields({u"CTRL(21)", u"5", u"34", u"65", u"6", u"\"200000000\"", u"2", u"1"}));

            // Every control's window lies inside the page's client area.
            const ui::RECT client = page.GetClientRect();
            // The list is kept by hand: a control added to AddControls is checked only once its id
            // stands here. Ids 7, 22 and 32 are not in it.
            for (int id : {1, 2, 3, 4, 5, 6, 8, kTableId, kDrawId, 23, kChartId, kLooperId}) {
                ui::Window* window = controls.FindControlById(id)->GetWindow();
                ASSERT_NE(window, nullptr) << id;
                ui::RECT rect = window->GetWindowRect();
                // A RECT stores left, top, right, bottom in a row, so the address of left serves
                // as the POINT (left, top) and the address of right as (right, bottom). Both
                // corners move from screen to page coordinates; with the page's client origin at
                // screen (0, 26), a corner at (5, 28) becomes (5, 2).
                ui::ScreenToClient(page.GetSafeHwnd(), reinterpret_cast<ui::POINT*>(&rect.left));
                ui::ScreenToClient(page.GetSafeHwnd(), reinterpret_cast<ui::POINT*>(&rect.right));
                EXPECT_GE(rect.left, client.left) << id;
                EXPECT_GE(rect.top, client.top) << id;
                // The right and bottom edges lie just past the last pixel, so a window that ends
                // exactly at the client edge still counts as inside.
                EXPECT_LE(rect.right, client.right) << id;
                EXPECT_LE(rect.bottom, client.bottom) << id;
            }
            // Repaints the page and handles what is pending, so that the values set above are on
            // the screen before it is saved.
            page.Invalidate(ui::TRUE);
            page.UpdateWindow();
            ui::PumpMessages();
            EXPECT_TRUE(ui::SaveScreenshot(TestOutputPath(file)));
            // A failed ASSERT in the probe leaves only the lambda, and RunRoot carries on. The
            // flag is set last, so the check after the run also catches a probe that stopped early
            // or was not reached.
            shot = true;
        });
        EXPECT_EQ(RunRoot(), 0);
        EXPECT_TRUE(shot);
    }

    // A member and not a local of Shoot, because state.dataDatabase keeps pointing at it until
    // TearDown.
    Database m_data;
};

TEST_F(AllControlsScreenshotTest, On240By320)
{
    Shoot("all-controls-240x320.png");
}

TEST_F(AllControlsScreenshotTest, On480By640)
{
    // Has to come before Shoot, which opens the project and runs the page on the current profile.
    // The design stays the 240 x 320 one, so this run also exercises the scaling.
    ui::SetScreenProfile(ui::ScreenProfile::Portrait480());
    Shoot("all-controls-480x640.png");
}

}  // namespace
}  // namespace controls_test
