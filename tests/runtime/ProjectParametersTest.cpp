// The project parameters on a real project database: conversions and defaults of the
// values that change meaning (EVN_KEY, APP_RESIZE_FONT, TER_TEDRTO, GPS_UNIT, empty
// texts), the statement guard of the data database, APP_RESIZE with the scale factors
// and rotation mode, the first page's settings and rotated geometry, and the splash.
#include "runtime/ProjectParameters.h"

#include "foundation/Conversions.h"

#include "runtime/AppState.h"
#include "runtime/Database.h"
#include "runtime/OpenProject.h"
#include "runtime/Query.h"
#include "support/ProjectFixture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <utility>
#include <vector>

namespace {

using testing_support::ProjectFixture;
using Parameters = std::vector<std::pair<CString, CString>>;

// Opens a project with the given parameters and reads them into a fresh state.
class ParameterReader {
public:
    // The order matters: the parameters and a first page are written through the fixture, which
    // then closes its files so that the two databases can open them. A test sets what else it
    // needs in the state and calls the Read functions itself.
    explicit ParameterReader(const Parameters& parameters)
    {
        for (const auto& [name, value] : parameters)
            m_project.SetParameter(name, value);
        m_project.AddPage(1, u"Home", true);
        m_project.Close();
        EXPECT_TRUE(m_database.Open(m_project.ProjectDevicePath(), ProjectDatabaseKey(), kDatabaseBusyTimeoutMs, true));
        EXPECT_TRUE(m_data.Open(m_project.DataDevicePath(), m_project.DataKey(), kDatabaseBusyTimeoutMs, false));
        // The state only points to the data database owned by this reader, which is how the
        // parameter functions can reach its statement guard.
        state.dataDatabase = &m_data;
        query = std::make_unique<Query>(&m_database);
    }
    // Members are destroyed in reverse order, so m_data goes before state. Clearing the pointer
    // first keeps the state from holding the address of a destroyed database.
    ~ParameterReader() { state.dataDatabase = nullptr; }

    AppState state;
    std::unique_ptr<Query> query;
    Database& Data() { return m_data; }

private:
    // Declared before the databases and therefore destroyed after them, so the fixture's files
    // outlive both connections.
    ProjectFixture m_project{u"Params"};
    Database m_database;
    Database m_data;
};

TEST(ProjectParametersTest, ConversionsAndDefaults)
{
    {
        SCOPED_TRACE("absent parameters");
        ParameterReader reader(Parameters{});
        // Set beforehand to show that an absent parameter is not skipped: the read replaces the
        // point with empty text.
        reader.state.numbers.decimalSeparator = u".";
        ReadProjectParameters(reader.state, *reader.query);
        ReadVoiceAndLanguageParameters(reader.state, *reader.query);
        EXPECT_EQ(reader.state.numbers.decimalSeparator, CString());
        EXPECT_EQ(reader.state.numbers.currencyDecimalPlaces, -1);
        EXPECT_EQ(reader.state.flags.eventKeyMode, 2);
        EXPECT_EQ(reader.state.scaling.fontScaling, 2);
        EXPECT_EQ(reader.state.flags.gpsUnitFactor, 100000.0);
        EXPECT_EQ(reader.state.flags.productCode, CString(u"QC40"));
        EXPECT_TRUE(reader.state.flags.globalKeywordState);
        EXPECT_EQ(reader.state.flags.multiLanguageText, CString(u"1"));
        EXPECT_FALSE(reader.Data().IsInjectionGuardOn());
    }
    {
        SCOPED_TRACE("given parameters");
        // The values are picked to differ from the defaults above or to need converting.
        // QRV_PRODUCT_CODE is present but empty and must give the same QC40 as an absent one; both
        // SQL_INJECTION parameters are given together.
        ParameterReader reader({{u"EVN_KEY", u"3"},
                                {u"APP_RESIZE_FONT", u"1"},
                                {u"TER_TEDRTO", u"-36"},
                                {u"GPS_UNIT", u"3"},
                                {u"QRV_PRODUCT_CODE", u""},
                                {u"CURRENCY_DECIMAL_PLACES", u"2"},
                                {u"GLOBAL_KEYWORD_STATE", u"0"},
                                {u"SQL_INJECTION_OFF", u"1"},
                                {u"SQL_INJECTION_ON", u"1"},
                                {u"DEF_MOD", u"2"},
                                {u"DEF_LANG", u"0"},
                                {u"Voice_TTS", u"5"},
                                {u"KB_BTN_OK", u"Go"},
                                {u"KB_BACK_COLOR", u"255000000"},
                                {u"POPUP_CUSTOM", u"1"},
                                {u"POPUP_WIDTH", u"90"}});
        ReadProjectParameters(reader.state, *reader.query);
        ReadVoiceAndLanguageParameters(reader.state, *reader.query);
        EXPECT_EQ(reader.state.flags.eventKeyMode, 3);
        EXPECT_EQ(reader.state.scaling.fontScaling, 1);
        // TER_TEDRTO is given as -36, and the mode kept in the state is -1.
        EXPECT_EQ(reader.state.scaling.fontSizeMode, -1);
        // GPS_UNIT 3 gives 100 where the absent parameter gave 100000. The factor is compared with
        // a tolerance, so it need not be exact in its last digits.
        EXPECT_NEAR(reader.state.flags.gpsUnitFactor, 100.0, 1e-9);
        EXPECT_EQ(reader.state.flags.productCode, CString(u"QC40"));
        EXPECT_EQ(reader.state.numbers.currencyDecimalPlaces, 2);
        EXPECT_FALSE(reader.state.flags.globalKeywordState);
        EXPECT_TRUE(reader.Data().IsInjectionGuardOn());
        EXPECT_TRUE(reader.state.flags.sqlInjectionOn);
        EXPECT_EQ(reader.state.flags.defaultModeFlag, 1);
        // The same text as without any parameters, although DEF_LANG is given as 0.
        EXPECT_EQ(reader.state.flags.multiLanguageText, CString(u"1"));
        EXPECT_TRUE(reader.state.flags.ttsReady);
        EXPECT_FALSE(reader.state.flags.asrReady);
        EXPECT_EQ(reader.state.keyboard.keyTexts[0], CString(u"Go"));
        // The colour is nine digits, three for each part: 255000000 is 255, 000, 000, which is
        // pure red.
        EXPECT_EQ(reader.state.keyboard.backColor, ui::RGB(255, 0, 0));
        EXPECT_EQ(reader.state.popupMenu.itemWidth, 90);
    }
    {
        SCOPED_TRACE("the data key and the version");
        ParameterReader reader(Parameters{{u"QVERSION", u"4.0.9"}});
        ReadVersionParameter(reader.state, *reader.query);
        EXPECT_FALSE(reader.state.flags.exifRotation);
        // The project stores this key scrambled, so getting the fixture's plain default back shows
        // that the read also unscrambles it.
        EXPECT_EQ(ReadDataKeyParameter(*reader.query), CString(u"fixture-data-key"));
    }
}

TEST(ProjectParametersTest, ResizeScalesByTheScreenAndTheDesign)
{
    struct Case {
        int designWidth, designHeight, screenWidth, screenHeight;
        const char16_t* resize;
        const char16_t* rotation;
        int scaling;
        int rotationMode;
        // In order: screen width by design width, screen height by design width, screen height by
        // design height, screen width by design height. For 240x320 on 480x640 that is 480/240 =
        // 2, 640/240 = 2.67, 640/320 = 2 and 480/320 = 1.5. The cases that do not end in scaling 3
        // leave all four at 1.
        double factors[4];
    } cases[] = {
        {240, 320, 480, 640, u"3", u"1", 3, 2, {2.0, 640.0 / 240.0, 2.0, 1.5}},
        {240, 320, 240, 320, u"3", u"3", 3, 3, {1.0, 320.0 / 240.0, 1.0, 0.75}},
        {320, 240, 320, 240, u"3", u"2", 0, 2, {1.0, 1.0, 1.0, 1.0}},
        {240, 320, 480, 640, u"1", u"1", 1, 1, {1.0, 1.0, 1.0, 1.0}},
        {240, 320, 480, 640, u"7", u"1", 2, 1, {1.0, 1.0, 1.0, 1.0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.designWidth << "x" << c.designHeight << " on " << c.screenWidth << "x"
                                        << c.screenHeight << " resize " << CString(c.resize).ToUtf8());
        ParameterReader reader({{u"APP_RESIZE", c.resize},
                                {u"ROT_MOD", c.rotation},
                                {u"TER_TEDWDT", IntToString(c.designWidth)},
                                {u"TER_TEDHGT", IntToString(c.designHeight)}});
        // The screen size is not a project parameter, so it has to be in the state before the
        // factors are worked out.
        reader.state.screen.width = c.screenWidth;
        reader.state.screen.height = c.screenHeight;
        ReadProjectParameters(reader.state, *reader.query);
        ReadResizeParameter(reader.state, *reader.query);
        EXPECT_EQ(reader.state.scaling.coordinateScaling, c.scaling);
        // The mode is not always ROT_MOD as given: with APP_RESIZE 3 the first case turns 1 into
        // 2, while the cases with 1 and 7 keep it at 1.
        EXPECT_EQ(reader.state.scaling.rotationMode, c.rotationMode);
        // The four factors sit at indexes 1 to 4 of the state's array; index 0 is not checked.
        for (int i = 0; i < 4; ++i)
            EXPECT_NEAR(reader.state.scaling.scaleFactors[static_cast<size_t>(i + 1)], c.factors[i], 1e-9) << i;
    }
}

TEST(ProjectParametersTest, FirstPageSettingsAndRotatedGeometry)
{
    ProjectFixture project(u"Pages");
    // The hex escape in PAGEVN ends at the S only because S is not a hex digit; a letter from A to
    // F there would become part of the character. The second set of position and size columns
    // differs from the first, so the checks show which set a mode uses.
    project.AddPage(1, u"Home", true,
                    {{u"PAGWDT", u"240"}, {u"PAGHGT", u"294"}, {u"PAGXPS", u"12"}, {u"PAGYPS", u"30"},
                     {u"PAGTBR", u"1"}, {u"PAGSBR", u"0"}, {u"PAGIMG", u"back.png"}, {u"PAGEVN", u"X1\x0002S_(3)"},
                     {u"PAGXP2", u"1"}, {u"PAGYP2", u"2"}, {u"PAGWD2", u"320"}, {u"PAGHG2", u"200"}});
    project.Close();
    Database database;
    ASSERT_TRUE(database.Open(project.ProjectDevicePath(), ProjectDatabaseKey(), kDatabaseBusyTimeoutMs, false));
    Query row(&database);
    ASSERT_TRUE(row.Execute(kFirstPageStatement));
    // FirstPageFromRow takes its values from the query's current row, so the query must stand on a
    // row before the call.
    ASSERT_TRUE(row.MoveFirst());

    AppState state;
    state.folders.applicationFolder = u"\\Pages";
    state.scaling.designWidth = 240;
    state.scaling.designHeight = 320;
    state.scaling.upperBarHeight = 26;
    // The mode is set before the row is read because FirstPageFromRow also fills the rotated
    // geometry. The bar height of 26 and the design size of 240x320 enter the expected numbers
    // below.
    state.scaling.rotationMode = 2;
    FirstPageSettings page = FirstPageFromRow(state, row);
    EXPECT_EQ(page.pageId, 1);
    EXPECT_EQ(page.title, CString(u"Home"));
    EXPECT_TRUE(page.fullScreen);
    EXPECT_EQ(page.backgroundImage, CString(u"\\Pages\\back.png"));
    EXPECT_TRUE(page.eventFlags.IsSet(PageEvent::Click));
    EXPECT_FALSE(page.eventFlags.IsSet(PageEvent::OpenForm));
    EXPECT_EQ(page.geometry.height, 294);
    // Full screen, mode 2: width and height swap, the title bar moves between them.
    EXPECT_EQ(page.rotatedGeometry.width, 294 + 26);
    // 240 - 26 = 214, and the width above is 294 + 26 = 320. The stored second size, 320x200,
    // would have given another height, so mode 2 works from the first one.
    EXPECT_EQ(page.rotatedGeometry.height, 240 - 26);
    EXPECT_EQ(page.rotatedGeometry.left, 9);   // 12 * 240 / 320
    EXPECT_EQ(page.rotatedGeometry.top, 40);   // 30 * 320 / 240

    state.scaling.rotationMode = 3;
    // Mode 3 uses the page's second size instead: the width is PAGWD2 as stored, 320, and the
    // height is PAGHG2 plus the allowance, 200 + 5 = 205. The page is changed by hand here, since
    // SetRotatedGeometry works on the settings and reads no row.
    state.scaling.titleBarAllowance = 5;
    page.titleBar = false;
    page.geometry.height = 294 + 5;
    SetRotatedGeometry(state, page);
    EXPECT_EQ(page.rotatedGeometry.width, 320);
    EXPECT_EQ(page.rotatedGeometry.height, 205);

    // The same page has already been through modes 2 and 3, so this also shows that leaving
    // rotation resets the flag.
    state.scaling.rotationMode = 1;
    SetRotatedGeometry(state, page);
    EXPECT_FALSE(page.rotated);
}

TEST(ProjectParametersTest, SplashIsReadOnlyWithAPicture)
{
    // Without a picture the other splash parameters do not count: the duration stays 0 although
    // 500 is stored. A null text function is accepted here.
    ParameterReader none(Parameters{{u"PRJ_SPLASH_DUR", u"500"}});
    EXPECT_TRUE(ReadSplashParameters(*none.query, nullptr).picture.IsEmpty());
    EXPECT_EQ(ReadSplashParameters(*none.query, nullptr).duration, 0);

    ParameterReader given({{u"PRJ_SPLASH", u"logo.png"},
                           {u"PRJ_SPLASH_DUR", u"500"},
                           {u"PRJ_SPLASH_TEXT", u"VAR(1)"},
                           {u"PRJ_SPLASH_TEXT_BCOLOR", u"-1"},
                           {u"PRJ_SPLASH_TRANS_MODE", u"4"},
                           {u"PRJ_SPLASH_HALIGN", u"3"}});
    // The function puts its text in angle brackets, which shows where it was applied: the splash
    // text comes back as <VAR(1)>, while the picture and the background colour come back without
    // brackets.
    const SplashSettings splash =
        ReadSplashParameters(*given.query, [](const CString& text) { return u"<" + text + u">"; });
    EXPECT_EQ(splash.picture, CString(u"logo.png"));
    EXPECT_EQ(splash.duration, 500);
    EXPECT_EQ(splash.text, CString(u"<VAR(1)>"));
    EXPECT_EQ(splash.textBackground, CString(u"-1"));
    EXPECT_EQ(splash.transparencyMode, 4);
    EXPECT_EQ(splash.transparentColor, ui::RGB(255, 255, 255));  // no colour given: white
    EXPECT_EQ(splash.horizontalAlignment, 3);
}

}  // namespace
