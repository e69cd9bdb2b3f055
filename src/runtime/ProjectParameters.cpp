// Reading the project parameters when a project opens, with their conversions and
// defaults, and the first page's settings, rotated geometry and scale factors.
#include "runtime/ProjectParameters.h"

#include "foundation/CipherSettings.h"
#include "foundation/Conversions.h"
#include "foundation/StringCipher.h"
#include "foundation/SystemHelpers.h"
#include "platform/ui/Image.h"
#include "platform/ui/Window.h"
#include "runtime/AppState.h"
#include "runtime/Database.h"
#include "runtime/Query.h"
#include "runtime/TerminalParameters.h"

#include <algorithm>
#include <cmath>

namespace {

// The conversions of the parameter tables.
CString Text(Query& query, const char16_t* name)
{
    return GetTerminalParameter(&query, name);
}
int Integer(Query& query, const char16_t* name)
{
    return StringToInt(Text(query, name));
}
bool FlagOne(Query& query, const char16_t* name)
{
    // Only an exact 1 turns the flag on; 2 or -1 reads as off, unlike NonZero, where both read as
    // on.
    return Integer(query, name) == 1;
}
bool NonZero(Query& query, const char16_t* name)
{
    return Integer(query, name) != 0;
}
ui::COLORREF Colour(Query& query, const char16_t* name)
{
    return ColorFromString(Text(query, name));
}

// A key image of the on-screen keyboard from the project's icon module; null when it
// does not load.
std::unique_ptr<platform::imaging::Image> LoadKeyImage(AppState& state, const CString& name)
{
    auto image = std::make_unique<platform::imaging::Image>();
    // The loader fills the object in place and takes exifRotation from the state, so
    // ReadVersionParameter has to run before any key image is loaded. On failure the half-used
    // object is freed here and the caller stores null.
    if (!ui::LoadImageFile(name, state.GetIconModule(CString()), 0, *image, state.flags.exifRotation))
        return nullptr;
    return image;
}

int Truncate(double value)
{
    // Cuts toward zero and does not round: 66.67 becomes 66 and -2.7 becomes -2.
    return static_cast<int>(std::trunc(value));
}

}  // namespace

CString ReadDataKeyParameter(Query& query)
{
    return UnscrambleText(Text(query, u"DB_ENCRYPT_KEY"), StoredPasswordKey(), true);
}

void ReadVersionParameter(AppState& state, Query& query)
{
    // The trailing dot is part of the comparison, so "4.1.7" matches while "4.10.2" does not: its
    // first four characters are "4.10".
    state.flags.exifRotation = Text(query, u"QVERSION").Left(4) == CString(u"4.1.");
}

void ReadVoiceAndLanguageParameters(AppState& state, Query& query)
{
    state.flags.ttsReady = NonZero(query, u"Voice_TTS");
    state.flags.asrReady = NonZero(query, u"Voice_ASR");
    CString language = Text(query, u"DEF_LANG");
    // The language stays a text in the state; the number is only worked out to test it. "0" or
    // "-3" is replaced by "1", while "2" is kept as written.
    if (StringToInt(language) < 1)
        language = u"1";
    state.flags.multiLanguageText = language;
}

void ReadProjectParameters(AppState& state, Query& query)
{
    ProjectFlags& flags = state.flags;
    const CString keywordState = Text(query, u"GLOBAL_KEYWORD_STATE");
    // An empty parameter counts as on, so it has to be tested before the conversion; only a text
    // that converts to 0 switches the state off.
    flags.globalKeywordState = keywordState.IsEmpty() || StringToInt(keywordState) != 0;
    // Without a data database SQL_INJECTION_OFF is not even read, so the database has to be
    // attached to the state before this call.
    if (state.dataDatabase)
        state.dataDatabase->SetInjectionGuard(FlagOne(query, u"SQL_INJECTION_OFF"));
    flags.sqlInjectionOn = FlagOne(query, u"SQL_INJECTION_ON");
    flags.protectDataOnUpdate = FlagOne(query, u"UPDATE_PRJ_PROTECT_DATA");
    const int eventKey = Integer(query, u"EVN_KEY");
    // Modes 1 and 3 are kept; every other value, 0 included, becomes 2.
    flags.eventKeyMode = (eventKey == 1 || eventKey == 3) ? eventKey : 2;

    PageScaling& scaling = state.scaling;
    // The design size, bar heights and rotation mode feed SetRotatedGeometry and
    // ComputeScaleFactors, so they must be set before either runs. ReadResizeParameter may still
    // replace the rotation mode afterwards.
    scaling.designWidth = Integer(query, u"TER_TEDWDT");
    scaling.designHeight = Integer(query, u"TER_TEDHGT");
    scaling.upperBarHeight = Integer(query, u"TER_TEDUPB");
    scaling.lowerBarHeight = Integer(query, u"TER_TEDLOB");
    scaling.rotationMode = Integer(query, u"ROT_MOD");
    const int fontSizeMode = Integer(query, u"TER_TEDRTO");
    // Only -36 is translated, to -1; all other values pass through unchanged.
    scaling.fontSizeMode = fontSizeMode == -36 ? -1 : fontSizeMode;
    const int fontScaling = Integer(query, u"APP_RESIZE_FONT");
    // A 0 is stored as 2, so code reading fontScaling does not meet 0 from here.
    scaling.fontScaling = fontScaling == 0 ? 2 : fontScaling;
    flags.defaultModeFlag = Integer(query, u"DEF_MOD") == 2 ? 1 : 0;
    flags.alphaClear = NonZero(query, u"ALFCLR");
    flags.blockDeleteUpdateNoWhereOn = NonZero(query, u"BLOCK_DEL_UP_NO_WHERE_ON");
    flags.blockDeleteUpdateNoWhereOff = NonZero(query, u"BLOCK_DEL_UP_NO_WHERE_OFF");
    // Set for every project; no parameter controls it.
    flags.imagePreloading = true;
    flags.projectIdleTime = Integer(query, u"PRJ_IDLE_TIME");

    KeyboardSettings& keyboard = state.keyboard;
    const char16_t* const keyNames[] = {u"KB_BTN_OK",       u"KB_BTN_CANCEL", u"KB_BTN_SPACE", u"KB_BTN_CAPSLOCK",
                                        u"KB_BTN_SHIFT",    u"KB_BTN_CLEAR",  u"KB_BTN_ENTER"};
    // Names and texts are paired by index, so the name list must keep the order of keyTexts and
    // hold at least as many entries, or the loop would read past its end.
    for (size_t i = 0; i < keyboard.keyTexts.size(); ++i)
        keyboard.keyTexts[i] = Text(query, keyNames[i]);
    keyboard.backColor = Colour(query, u"KB_BACK_COLOR");
    keyboard.inputFont = Text(query, u"KB_IPT_FONT");
    keyboard.inputFontSize = Integer(query, u"KB_IPT_FSIZ");
    keyboard.inputFontProperties = Integer(query, u"KB_IPT_FPROP");
    keyboard.inputTextColor = Colour(query, u"KB_IPT_FCOLOR");
    keyboard.inputBackColor = Colour(query, u"KB_IPT_BCOLOR");
    keyboard.inputBorder = FlagOne(query, u"KB_IPT_BORD");
    keyboard.keyFont = Text(query, u"KB_BTN_FONT");
    keyboard.keyFontSize = Integer(query, u"KB_BTN_FSIZ");
    keyboard.keyFontProperties = Integer(query, u"KB_BTN_FPROP");
    keyboard.keyTextColor = Colour(query, u"KB_BTN_FCOLOR");
    keyboard.keyBackColor = Colour(query, u"KB_BTN_BCOLOR");
    keyboard.keyBorder = FlagOne(query, u"KB_BTN_BORD");
    // Images left from an earlier read are dropped first, since the branches below only assign a
    // slot when the key kind and a file name call for it.
    for (auto& image : state.keyboardImages)
        image.reset();
    keyboard.keyKind = Integer(query, u"KB_BTN_TYPE");
    keyboard.transparencyMode = Integer(query, u"KB_BTN_TRANS_MODE");
    keyboard.transparentColor = Colour(query, u"KB_BTN_TRANS_COLOR");
    // Kinds 0 and 1 load no image, 2 and 3 the first one only, and 4 both. The two names are
    // tested separately, so kind 4 may end up with just the second image.
    if (keyboard.keyKind > 1) {
        const CString first = Text(query, u"KB_BTN_IMG1");
        if (!first.IsEmpty())
            state.keyboardImages[0] = LoadKeyImage(state, first);
    }
    if (keyboard.keyKind == 4) {
        const CString second = Text(query, u"KB_BTN_IMG2");
        if (!second.IsEmpty())
            state.keyboardImages[1] = LoadKeyImage(state, second);
    }

    const CString gpsUnit = Text(query, u"GPS_UNIT");
    // The unit is a digit position turned into a power of ten: "1" gives 1, "3" gives 100 and "6"
    // gives 100000, the same factor as an empty parameter.
    flags.gpsUnitFactor = gpsUnit.IsEmpty() ? 100000.0 : std::pow(10.0, StringToDouble(gpsUnit) - 1.0);

    PopupMenuSettings& popupMenu = state.popupMenu;
    popupMenu.custom = FlagOne(query, u"POPUP_CUSTOM");
    // When the menu is not custom, the other fields keep whatever they held before, so readers
    // have to check custom first. The colours stay texts here, unlike those of the keyboard.
    if (popupMenu.custom) {
        popupMenu.font = Text(query, u"POPUP_FONT");
        popupMenu.fontSize = Integer(query, u"POPUP_FONT_SIZE");
        popupMenu.fontProperties = Integer(query, u"POPUP_FONT_PROPERTIES");
        popupMenu.fontColor = Text(query, u"POPUP_FONT_COLOR");
        popupMenu.backColor = Text(query, u"POPUP_BACK_COLOR");
        popupMenu.selectedFontColor = Text(query, u"POPUP_SEL_FONT_COLOR");
        popupMenu.selectedBackColor = Text(query, u"POPUP_SEL_BACK_COLOR");
        popupMenu.itemWidth = Integer(query, u"POPUP_WIDTH");
        popupMenu.itemHeight = Integer(query, u"POPUP_HEIGHT");
    }

    const CString productCode = Text(query, u"QRV_PRODUCT_CODE");
    flags.productCode = productCode.IsEmpty() ? CString(kDefaultProductCode) : productCode;
    NumberFormats& numbers = state.numbers;
    numbers.decimalSeparator = Text(query, u"DECIMAL_SEPARATOR");
    numbers.thousandSeparator = Text(query, u"THOUSAND_SEPARATOR");
    numbers.currencySymbol = Text(query, u"CURRENCY_SYMBOL");
    const CString places = Text(query, u"CURRENCY_DECIMAL_PLACES");
    // -1 marks an absent setting, which keeps it apart from a stored "0", meaning no decimal
    // places.
    numbers.currencyDecimalPlaces = places.IsEmpty() ? -1 : StringToInt(places);
}

void ReadResizeParameter(AppState& state, Query& query)
{
    const int resize = Integer(query, u"APP_RESIZE");
    state.scaling.coordinateScaling = (resize == 1 || resize == 3) ? resize : 2;
    if (resize == 3) {
        // Scaling 3 needs a rotating mode: 3 is kept and anything else is forced to 2. The factors
        // come from the design size, so ReadProjectParameters must have run before.
        if (state.scaling.rotationMode != 3)
            state.scaling.rotationMode = 2;
        ComputeScaleFactors(state);
    }
}

void ComputeScaleFactors(AppState& state)
{
    PageScaling& scaling = state.scaling;
    // A design side of 0 would be a divisor below. On this early return the factors keep their
    // earlier values.
    if (scaling.coordinateScaling != 3 || scaling.designWidth <= 0 || scaling.designHeight <= 0)
        return;
    const double width = scaling.designWidth;
    const double height = scaling.designHeight;
    // Sorting the screen sides makes the factors independent of how the screen is turned at this
    // moment.
    const double larger = std::max(state.screen.width, state.screen.height);
    const double smaller = std::min(state.screen.width, state.screen.height);
    if (width > height) {
        scaling.scaleFactors[1] = larger / width;
        scaling.scaleFactors[2] = smaller / height;
        scaling.scaleFactors[3] = smaller / height;
        scaling.scaleFactors[4] = larger / width;
    } else {
        // Portrait and square designs come here. A 240 x 320 design on a 480 x 800 screen gives
        // 480/240 = 2, 800/240 = 3.33, 800/320 = 2.5 and 480/320 = 1.5.
        scaling.scaleFactors[1] = smaller / width;
        scaling.scaleFactors[2] = larger / width;
        scaling.scaleFactors[3] = larger / height;
        scaling.scaleFactors[4] = smaller / height;
    }
    // Element 0 is skipped because this function does not set it. A 320 x 240 design on a 320 x
    // 240 screen gives four exact 1.0 factors, so scaling is switched off.
    if (std::all_of(scaling.scaleFactors.begin() + 1, scaling.scaleFactors.end(),
                    [](double factor) { return factor == 1.0; }))
        scaling.coordinateScaling = 0;
}

FirstPageSettings FirstPageFromRow(const AppState& state, const Query& row)
{
    auto text = [&row](int column) { return row.GetField(column); };
    auto number = [&row](int column) { return StringToInt(row.GetField(column)); };
    auto flag = [&row](int column) { return StringToInt(row.GetField(column)) == 1; };

    FirstPageSettings page;
    // From position 2 on, the row runs one place ahead of kPageColumns: full screen is 2 here, but
    // PAGFSC has index 1 there. A column added in the middle shifts every later number.
    page.pageId = number(0);
    page.fullScreen = flag(2);
    page.title = text(7);
    page.positioned = flag(8);
    page.titleBar = flag(28);
    page.bottomBar = flag(29);
    // Needs titleBar, which is why columns 28 and 29 are read ahead of the geometry. Without a
    // title bar the page grows by the allowance: a row height of 294 and an allowance of 26 give
    // 320.
    const int allowance = page.titleBar ? 0 : state.scaling.titleBarAllowance;
    page.geometry = PageRect{number(9), number(10), number(3), number(4) + allowance};
    page.backColor = text(11);
    const CString image = text(13);
    if (!image.IsEmpty()) {
        const CString folder = text(14);
        // The row's own folder wins and the application folder stands in when it is empty. Without
        // an image name no path is built, so a lone folder has no effect.
        page.backgroundImage = (folder.IsEmpty() ? state.folders.applicationFolder : folder) + u"\\" + image;
    }
    page.imageX = number(15);
    page.imageY = number(16);
    // True when the column is 1, the value the page table lists as shown.
    page.hidden = flag(19);
    page.imageMode = number(20);
    ParseFormEventFlags(page.eventFlags, text(21));
    // Stored without the title bar allowance, unlike the primary geometry; SetRotatedGeometry adds
    // it when it copies this rectangle.
    page.secondGeometry = PageRect{number(22), number(23), number(24), number(25)};
    page.verticalScroll = flag(26);
    page.horizontalScroll = flag(27);
    // This is the window class of the Windows CE task bar. Where no such window exists, the bar
    // counts as not visible.
    const ui::HWND taskBar = ui::FindWindow(CString(u"HHTaskBar"));
    page.taskBarVisible = taskBar && ui::IsWindowVisible(taskBar);
    // Must come last, as it reads the bars, the full-screen flag and both rectangles set above.
    SetRotatedGeometry(state, page);
    return page;
}

void SetRotatedGeometry(const AppState& state, FirstPageSettings& page)
{
    const PageScaling& scaling = state.scaling;
    const int allowance = page.titleBar ? 0 : scaling.titleBarAllowance;
    // The primary height already holds the allowance; the row's own height does not.
    const int rowHeight = page.geometry.height - allowance;
    const double width = scaling.designWidth;
    const double height = scaling.designHeight;
    // Cleared first, so that rotation modes other than 2 and 3 leave with the flag off and the
    // rotated rectangle untouched.
    page.rotated = false;
    if (scaling.rotationMode == 2) {
        PageRect& rotated = page.rotatedGeometry;
        // Positions are scaled by the ratio of the design sides. For a 240 x 320 design, left 40
        // becomes 40 * 0.75 = 30 and top 50 becomes 66. A zero divisor yields 0.
        rotated.left = height != 0 ? Truncate(page.geometry.left * (width / height)) : 0;
        rotated.top = width != 0 ? Truncate(page.geometry.top * (height / width)) : 0;
        if (page.fullScreen) {
            // A full-screen page swaps its sides instead of scaling them. Each bar shown then
            // gives its height to the width and takes it from the height: 240 x 294 with only a 26
            // high title bar turns into 320 x 214.
            rotated.width = rowHeight;
            rotated.height = page.geometry.width;
            if (page.titleBar) {
                rotated.width += scaling.upperBarHeight;
                rotated.height -= scaling.upperBarHeight;
            }
            if (page.bottomBar) {
                rotated.width += scaling.lowerBarHeight;
                rotated.height -= scaling.lowerBarHeight;
            }
        } else {
            // Other pages scale each side by itself: with a 240 x 320 design, a row height of 200
            // becomes 150 and a width of 100 becomes 133.
            rotated.height = height != 0 ? Truncate(rowHeight * (width / height)) : 0;
            rotated.width = width != 0 ? Truncate(page.geometry.width * (height / width)) : 0;
        }
        // Added after the scaling, so the allowance itself is never scaled; it is 0 for a page
        // with a title bar.
        rotated.height += allowance;
    } else if (scaling.rotationMode == 3) {
        page.rotatedGeometry = page.secondGeometry;
        page.rotatedGeometry.height += allowance;
    } else {
        return;
    }
    // The rotated rectangle is filled in either way; this flag alone depends on the present state
    // of the screen.
    page.rotated = IsScreenRotated(scaling.designWidth, scaling.designHeight) != 0;
}

SplashSettings ReadSplashParameters(Query& query, const std::function<CString(const CString&)>& evaluate)
{
    SplashSettings splash;
    splash.picture = Text(query, u"PRJ_SPLASH");
    if (splash.picture.IsEmpty())
        return splash;
    splash.duration = Integer(query, u"PRJ_SPLASH_DUR");
    splash.transparencyMode = Integer(query, u"PRJ_SPLASH_TRANS_MODE");
    splash.transparentColor = ColorFromStringOrWhite(Text(query, u"PRJ_SPLASH_TRANS_COLOR"));
    const CString text = Text(query, u"PRJ_SPLASH_TEXT");
    // Calling an empty std::function would throw, so without an evaluator the text is used as
    // stored.
    splash.text = evaluate ? evaluate(text) : text;
    splash.fontName = Text(query, u"PRJ_SPLASH_FNAME");
    splash.fontSize = Integer(query, u"PRJ_SPLASH_FSIZE");
    splash.fontProperties = Integer(query, u"PRJ_SPLASH_FPROPERTIES");
    splash.textColor = ColorFromStringOrWhite(Text(query, u"PRJ_SPLASH_FCOLOR"));
    // Kept as text because "-1" stands for no background, which a converted colour could not
    // express.
    splash.textBackground = Text(query, u"PRJ_SPLASH_TEXT_BCOLOR");
    splash.verticalAlignment = Integer(query, u"PRJ_SPLASH_VALIGN");
    splash.horizontalAlignment = Integer(query, u"PRJ_SPLASH_HALIGN");
    return splash;
}
