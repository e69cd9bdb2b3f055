// The input dialogs driven as a user would: taps on their keys (plain and image look),
// hardware keys, and the values they hand back: the keyboard's layers (Shift, Caps
// Lock, accents), its maximum length and Enter, the keypad's decimal rules, sign and
// bounds, the date and time dialog's exchange of "YYYYMMDD" and "HHMMSS". Pictures of
// the three dialogs at 240 x 320 and 480 x 640 are left in the output folder.
#include "controls/DateTimeDialog.h"
#include "controls/ImageKeyButton.h"
#include "controls/KeyboardDialog.h"
#include "controls/NumericKeypadDialog.h"
#include "platform/ui/Button.h"
#include "platform/ui/Display.h"
#include "platform/ui/Edit.h"
#include "platform/ui/Input.h"
#include "platform/ui/MessageBox.h"
#include "platform/ui/MessageQueue.h"
#include "platform/ui/Messages.h"
#include "platform/ui/Screen.h"
#include "platform/ui/TimePicker.h"
#include "runtime/AppState.h"
#include "support/BuildPaths.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>

namespace {

using namespace ui;

// The headless display for these tests (the test thread is the UI thread).
class DisplayEnvironment : public testing::Environment {
public:
    // A fatal failure here makes googletest skip the tests, so none of them runs without a
    // display.
    void SetUp() override
    {
        DisplayOptions options;
        options.backEnd = DisplayBackEnd::Headless;
        ASSERT_TRUE(StartDisplay(options));
    }
    void TearDown() override { StopDisplay(); }
};
// googletest takes ownership of the environment, so nothing here deletes it. Initialising a
// namespace-scope constant registers it before main starts the tests, which is early enough for
// SetUp to be called.
const auto* const kDisplay = testing::AddGlobalTestEnvironment(new DisplayEnvironment);

// A private message in the WM_APP range, which the system controls leave to applications, so it
// can't be mistaken for one of theirs.
constexpr UINT kRunScript = WM_APP + 77;

// A dialog that runs a test's script once it is open, inside its own modal loop.
template <typename D>
class Scripted : public D {
public:
    // Runs on the UI thread while DoModal is still waiting, so the script has to close the dialog
    // itself, by a key tap, a hardware key or EndDialog. Otherwise DoModal does not return and the
    // checks after it are not reached.
    std::function<void(Scripted&)> script;
    // The message is posted, not sent, so the script starts once the modal loop fetches messages,
    // after the dialog has finished its own set-up. The base result is passed on unchanged because
    // it decides who gets the first focus.
    BOOL OnInitDialog() override
    {
        const BOOL result = D::OnInitDialog();
        this->PostMessage(kRunScript);
        return result;
    }
    // Takes out the script message and hands the rest to the dialog under test, whose own handling
    // stays as it is.
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override
    {
        if (message == kRunScript) {
            if (script)
                script(*this);
            return 0;
        }
        return D::WindowProc(message, wParam, lParam);
    }
};

// The result is in screen coordinates, which is what TapAt is given. Halves are cut off: a window
// from 10 to 21 has its centre at 15.
POINT CentreOf(HWND window)
{
    RECT rect;
    GetWindowRect(window, &rect);
    return POINT{(rect.left + rect.right) / 2, (rect.top + rect.bottom) / 2};
}

// Pumping inside the call lets the click take effect before it returns, so a script can read the
// field on its next line. It works as a nested loop within the dialog's modal loop.
void Tap(HWND dialog, int id)
{
    TapAt(CentreOf(GetDlgItem(dialog, id)));
    PumpMessages();
}

// Serves keys as well as fields, since a key's caption is its window text. The keyboard tests use
// this to see which layer is showing.
CString FieldText(HWND dialog, int id)
{
    return GetWindowText(GetDlgItem(dialog, id));
}

// Equal start and end place the caret without a selection; different ones select the text between
// them, as 0 and 5 select the whole of "12.34".
void SetCaret(HWND dialog, int id, int start, int end)
{
    SendMessage(GetDlgItem(dialog, id), EM_SETSEL, start, end);
}

// The look of a project: a grey background, Tahoma keys, bordered field.
void FillLook(AppState& state, int keyKind)
{
    // A reference into the state, so the settings below take effect there directly. Calling this
    // again on the same state changes the look for dialogs opened afterwards.
    KeyboardSettings& look = state.keyboard;
    look.backColor = RGB(200, 210, 230);
    look.inputFont = u"Tahoma";
    look.inputFontSize = 10;
    look.inputBorder = true;
    look.keyFont = u"Tahoma";
    look.keyFontSize = 8;
    look.keyFontProperties = 2;
    look.keyBorder = true;
    look.keyKind = keyKind;
    look.keyTextColor = RGB(0, 0, 0);
    look.keyBackColor = RGB(240, 240, 200);
    // Taken from the screen profile current at this moment, so a test that switches profiles has
    // to do so before it calls this.
    state.scaling.screenDpi = GetScreenProfile().dpi;
}

// Creating the folder is harmless when it already exists; if it can't be created, the filesystem
// call throws and the test fails there.
std::string OutputPath(const char* name)
{
    std::filesystem::create_directories(QCLIENT_TEST_OUTPUT_DIR);
    return std::string(QCLIENT_TEST_OUTPUT_DIR) + "/" + name;
}

// A key is looked up by one fixed caption and keeps its id when the layer changes, so
// CharKey(u"Q") finds the same key while it shows "q" or "Q". The ampersand key is looked up as
// "&&", the way a button caption writes a single "&".
int CharKey(const char16_t* caption)
{
    return KeyboardDialog::CharacterKeyId(caption);
}

TEST(KeyboardDialog, LayersFollowShiftCapsLockAndTheAccentKey)
{
    AppState state;
    FillLook(state, 0);
    Scripted<KeyboardDialog> dialog;
    dialog.appState = &state;
    dialog.text = u"start";
    // Filled by the script and compared after DoModal has returned. The order of the push_back
    // calls is the order of the indexes below, so a new entry in the middle shifts the
    // expectations after it.
    std::vector<CString> seen;
    dialog.script = [&](Scripted<KeyboardDialog>& d) {
        const HWND h = d.GetSafeHwnd();
        // The start text is selected whole: the first key replaces it.
        Tap(h, CharKey(u"Q"));
        seen.push_back(FieldText(h, KeyboardDialog::kFieldId));
        seen.push_back(FieldText(h, CharKey(u"Q")));  // lower-case captions
        Tap(h, KeyboardDialog::kShiftId);
        seen.push_back(FieldText(h, CharKey(u"Q")));  // upper case while Shift is on
        Tap(h, CharKey(u"W"));                        // W, and Shift lets go
        seen.push_back(FieldText(h, CharKey(u"Q")));
        seen.push_back(IsDlgButtonChecked(h, KeyboardDialog::kShiftId) ? u"shift" : u"no shift");
        Tap(h, KeyboardDialog::kCapsLockId);
        Tap(h, CharKey(u"E"));
        Tap(h, KeyboardDialog::kShiftId);  // Caps Lock and Shift: lower case
        Tap(h, CharKey(u"R"));
        Tap(h, KeyboardDialog::kAccentId);  // accents, upper case (Caps Lock)
        // Read before the tap on the same key, so the caption and the character it inserts are
        // checked separately: the caption here, the "Ã" in the final text.
        seen.push_back(FieldText(h, CharKey(u"R")));
        Tap(h, CharKey(u"R"));
        Tap(h, KeyboardDialog::kCapsLockId);  // accents, lower case
        Tap(h, CharKey(u"T"));
        Tap(h, CharKey(u"1"));
        Tap(h, CharKey(u"&&"));
        Tap(h, KeyboardDialog::kAccentId);
        Tap(h, CharKey(u"&&"));
        seen.push_back(FieldText(h, CharKey(u"&&")));
        Tap(h, KeyboardDialog::kSpaceId);
        Tap(h, CharKey(u"€"));
        // Hardware keys: characters insert, the apostrophe is ignored, 8 is Backspace.
        TypeText(u"x'y");
        PumpMessages();
        // The pump before this has already put "xy" in the field, so the Backspace character
        // removes the "y". The characters are posted straight to the field because 0x0141 has to
        // arrive as one WM_CHAR value.
        PostMessage(GetDlgItem(h, KeyboardDialog::kFieldId), WM_CHAR, 8, 1);
        PostMessage(GetDlgItem(h, KeyboardDialog::kFieldId), WM_CHAR, 0x0141, 1);  // low 8 bits: 'A'
        PumpMessages();
        seen.push_back(FieldText(h, KeyboardDialog::kFieldId));
        Tap(h, KeyboardDialog::kOkId);
    };
    // 5 is what DoModal returns when a dialog is accepted, by its OK key or by hardware Enter; the
    // Cancel key gives 0. The same holds for the three dialogs tested here.
    EXPECT_EQ(dialog.DoModal(), 5);
    ASSERT_EQ(seen.size(), 8u);
    EXPECT_EQ(seen[0], CString(u"q"));
    EXPECT_EQ(seen[1], CString(u"q"));
    EXPECT_EQ(seen[2], CString(u"Q"));
    EXPECT_EQ(seen[3], CString(u"q"));
    EXPECT_EQ(seen[4], CString(u"no shift"));
    EXPECT_EQ(seen[5], CString(u"Ã"));
    EXPECT_EQ(seen[6], CString(u"&&"));
    // In order: q; W with Shift; E with Caps Lock; r with Caps Lock and Shift; Ã on the upper-case
    // accent layer; ä, < and ¶ from the T, 1 and ampersand keys on the lower-case one; then &, a
    // space and €. Typing adds x and y, the Backspace takes the y away, and 0x0141 cut to 0x41
    // adds A.
    EXPECT_EQ(seen[7], CString(u"qWErÃä<¶& €xA"));
    EXPECT_EQ(dialog.text, CString(u"qWErÃä<¶& €xA"));
}

TEST(KeyboardDialog, MaximumLengthEnterBackspaceAndCancel)
{
    AppState state;
    FillLook(state, 0);
    Scripted<KeyboardDialog> dialog;
    dialog.appState = &state;
    // One character longer than the maximum set below. The limit stops insertions but does not
    // shorten a text the caller passes in.
    dialog.text = u"abcd";
    dialog.maxLength = 3;
    dialog.enterAllowed = true;
    std::vector<CString> seen;
    dialog.script = [&](Scripted<KeyboardDialog>& d) {
        const HWND h = d.GetSafeHwnd();
        // The start text opens selected, and a key would replace it whole. With the caret at the
        // end, the tap on Z is a true insertion and meets the limit.
        SetCaret(h, KeyboardDialog::kFieldId, 4, 4);
        Tap(h, CharKey(u"Z"));  // longer than the maximum: kept, nothing inserted
        seen.push_back(FieldText(h, KeyboardDialog::kFieldId));
        // Two Backspaces turn "abcd" into "ab". Enter would add two characters, carriage return
        // and line feed, but with 2 of 3 places taken there is room for one.
        Tap(h, KeyboardDialog::kBackspaceId);
        Tap(h, KeyboardDialog::kBackspaceId);
        Tap(h, KeyboardDialog::kEnterId);  // one place left: the carriage return only
        seen.push_back(FieldText(h, KeyboardDialog::kFieldId));
        SetCaret(h, KeyboardDialog::kFieldId, 0, 0);
        Tap(h, KeyboardDialog::kBackspaceId);  // at 0: nothing
        seen.push_back(FieldText(h, KeyboardDialog::kFieldId));
        Tap(h, KeyboardDialog::kClearId);
        seen.push_back(FieldText(h, KeyboardDialog::kFieldId));
        d.SendMessage(WM_COMMAND, IDOK, 0);  // the platform's OK does nothing
        Tap(h, KeyboardDialog::kCancelId);
    };
    // The result of the Cancel key. Had WM_COMMAND with IDOK closed the dialog, the result would
    // not be the one from Cancel.
    EXPECT_EQ(dialog.DoModal(), 0);
    ASSERT_EQ(seen.size(), 4u);
    EXPECT_EQ(seen[0], CString(u"abcd"));
    EXPECT_EQ(seen[1], CString(u"ab\r"));
    EXPECT_EQ(seen[2], CString(u"ab\r"));
    EXPECT_EQ(seen[3], CString());
    // The field was edited and then cleared, yet the caller's text is as it was: edits reach it on
    // acceptance, not while typing.
    EXPECT_EQ(dialog.text, CString(u"abcd"));
}

TEST(KeyboardDialog, HardwareEnterAcceptsWhenEnterIsNotAllowedAndPasswordHidesTheText)
{
    AppState state;
    FillLook(state, 3);  // image keys with a bevel
    Scripted<KeyboardDialog> dialog;
    dialog.appState = &state;
    dialog.password = true;
    dialog.captions[0] = u"Done";
    bool enterHidden = false;
    size_t imageKeys = 0;
    CString okCaption;
    dialog.script = [&](Scripted<KeyboardDialog>& d) {
        const HWND h = d.GetSafeHwnd();
        // Reads the key's own visible bit. IsWindowVisible would also depend on the windows above
        // it and so could not tell a hidden key from a hidden dialog.
        enterHidden = !(GetWindowLong(GetDlgItem(h, KeyboardDialog::kEnterId), GWL_STYLE) & WS_VISIBLE);
        imageKeys = d.ImageKeys().size();
        okCaption = FieldText(h, KeyboardDialog::kOkId);
        Tap(h, CharKey(u"P"));  // a tap on the image key clicks the hidden key
        Tap(h, CharKey(u"4"));
        // enterAllowed is left at its default here, so the hardware key accepts the dialog instead
        // of adding a line break, and no tap on OK is needed.
        PressKey(VK_RETURN);
        PumpMessages();
    };
    EXPECT_EQ(dialog.DoModal(), 5);
    EXPECT_TRUE(enterHidden);
    // Depends on the keyboard's layout: a change to the keys that get an image changes this
    // number.
    EXPECT_EQ(imageKeys, 63u);
    EXPECT_EQ(okCaption, CString(u"Done"));
    EXPECT_EQ(dialog.text, CString(u"p4"));
}

// Image keys of kind 3 (a picture, another while pressed) drawn over keys of their own
// sizes: each paint shows the picture of the key's state, scaled to the key, with the
// transparent colour left out, also when the picture was converted at an earlier paint.
TEST(KeyboardDialog, ImageKeysShowThePictureOfTheirStateWithTheTransparentColourLeftOut)
{
    AppState state;
    FillLook(state, 4);
    state.keyboard.transparencyMode = 4;
    state.keyboard.transparentColor = RGB(255, 0, 255);
    // Picture 1: the left half magenta, the right half red; picture 2 all blue.
    auto picture = [](bool second) {
        // Much smaller than a key, so the picture has to be stretched. With two plain halves, or
        // one plain colour, a sample near either side still has an exact colour after scaling.
        auto image = std::make_unique<platform::imaging::Image>();
        image->Create(8, 8, 24);
        for (int y = 0; y < 8; ++y)
            for (int x = 0; x < 8; ++x)
                image->SetPixelColor(x, y, second ? platform::imaging::RgbColor(0, 0, 255)
                                                  : (x < 4 ? platform::imaging::RgbColor(255, 0, 255)
                                                           : platform::imaging::RgbColor(255, 0, 0)));
        return image;
    };
    // Index 0 is shown while the key is up and index 1 while it is held down. The state owns both
    // pictures and is declared before the dialog, so it outlives the keys that draw them.
    state.keyboardImages[0] = picture(false);
    state.keyboardImages[1] = picture(true);
    Scripted<KeyboardDialog> dialog;
    dialog.appState = &state;
    struct Seen {
        COLORREF left, right;
    };
    std::vector<Seen> seen;
    dialog.script = [&](Scripted<KeyboardDialog>& d) {
        ASSERT_FALSE(d.ImageKeys().empty());
        CTeclImage& key = *d.ImageKeys().front();
        const RECT client = key.GetClientRect();
        // Invalidate marks the key and UpdateWindow paints it at once, so the pixels read below
        // belong to the state the key is in now and not to an earlier paint.
        auto look = [&] {
            key.Invalidate(TRUE);
            key.UpdateWindow();
            // The client rectangle's right and bottom lie just outside the key, so minus 2 is one
            // pixel in from the last column or row. The samples near the lower corners fall in the
            // left and right halves of the picture.
            POINT left{1, client.bottom - 2};
            POINT right{client.right - 2, client.bottom - 2};
            ClientToScreen(key.GetSafeHwnd(), &left);
            ClientToScreen(key.GetSafeHwnd(), &right);
            seen.push_back({GetScreenPixel(left.x, left.y), GetScreenPixel(right.x, right.y)});
        };
        look();
        look();
        // Button down and up are sent as separate messages so that a paint can be looked at
        // between them. A Tap would have pressed and released the key before look could run.
        key.SendMessage(WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(2, 2));
        look();
        key.SendMessage(WM_LBUTTONUP, 0, MAKELPARAM(2, 2));
        look();
        Tap(d.GetSafeHwnd(), KeyboardDialog::kCancelId);
    };
    dialog.DoModal();
    const COLORREF back = state.keyboard.keyBackColor;
    // One pair for each look above: up, up again, held down, released. Magenta is left out, so the
    // left half shows the key's background; picture 2 has no magenta and covers both sides.
    const std::vector<std::pair<COLORREF, COLORREF>> expected = {
        {back, RGB(255, 0, 0)}, {back, RGB(255, 0, 0)}, {RGB(0, 0, 255), RGB(0, 0, 255)}, {back, RGB(255, 0, 0)}};
    ASSERT_EQ(seen.size(), expected.size());
    for (size_t i = 0; i < seen.size(); ++i) {
        EXPECT_EQ(seen[i].left, expected[i].first) << "paint " << i;
        EXPECT_EQ(seen[i].right, expected[i].second) << "paint " << i;
    }
}

// One row of the insertion test: the start text, the selection to set in it, the rules in force,
// the keys to tap and the field's text afterwards. A decimals value of -1 sets no limit.
struct KeypadCase {
    const char16_t* start;
    int caretStart;
    int caretEnd;
    int decimals;
    bool integerOnly;
    const char16_t* keys;  // digits, '.', '<' Backspace, 'C' Clear, '-' sign
    const char16_t* shown;
};

// Characters without a case of their own end at the sign key, so a mistyped key string taps the
// sign instead of failing.
int KeypadKey(char16_t key)
{
    if (key >= u'0' && key <= u'9')
        return NumericKeypadDialog::DigitKeyId(key - u'0');
    switch (key) {
    case u'.': return NumericKeypadDialog::kPointId;
    case u'<': return NumericKeypadDialog::kBackspaceId;
    case u'C': return NumericKeypadDialog::kClearId;
    default: return NumericKeypadDialog::kSignId;
    }
}

TEST(NumericKeypadDialog, InsertionKeepsToTheDecimalPlaces)
{
    // "12.3" with "45" takes the 4, giving "12.34", and refuses the 5. In the row that starts with
    // "98", the third Backspace finds an empty field and does nothing. In the last row the sign
    // turns "5" into "-5" with the caret still at the end, 2 makes "-52", and the second sign
    // gives "52".
    const KeypadCase cases[] = {
        {u"12.34", 5, 5, 2, false, u"5", u"12.34"},     // decimals used up
        {u"12.34", 0, 0, 2, false, u"9", u"12.34"},     // also before the point
        {u"12.3", 4, 4, 2, false, u"45", u"12.34"},
        {u"12345", 2, 2, 2, false, u".", u"12.345"},    // a point may give more decimals
        {u"1.5", 3, 3, 2, true, u".7", u"1.57"},        // integer only: the point does nothing
        {u"", 0, 0, 0, true, u"12.3", u"123"},
        {u"7", 1, 1, -1, false, u".12345", u"7.12345"}, // no limit
        {u"12.34", 0, 5, 2, false, u"8", u"8"},         // a selection is replaced
        {u"98", 2, 2, 2, false, u"<<<C1", u"1"},
        {u"5", 1, 1, 2, false, u"-2-", u"52"},          // sign toggles (caret moves with it)
    };
    AppState state;
    FillLook(state, 0);
    for (const KeypadCase& c : cases) {
        Scripted<NumericKeypadDialog> dialog;
        dialog.appState = &state;
        dialog.value = c.start;
        dialog.decimalPlaces = c.decimals;
        dialog.integerOnly = c.integerOnly;
        dialog.allowNegative = true;
        CString shown;
        dialog.script = [&](Scripted<NumericKeypadDialog>& d) {
            const HWND h = d.GetSafeHwnd();
            // Sets the row's own caret or selection, whatever the field opened with, since the
            // outcome depends on it: 8 is refused as a third decimal in "12.34" but accepted when
            // that text is selected.
            SetCaret(h, NumericKeypadDialog::kFieldId, c.caretStart, c.caretEnd);
            for (const char16_t* k = c.keys; *k != 0; ++k)
                Tap(h, KeypadKey(*k));
            shown = FieldText(h, NumericKeypadDialog::kFieldId);
            Tap(h, NumericKeypadDialog::kCancelId);
        };
        EXPECT_EQ(dialog.DoModal(), 0);
        EXPECT_EQ(shown, CString(c.shown)) << CString(c.start).ToUtf8() << " " << CString(c.keys).ToUtf8();
        // Cancel leaves the caller's value alone even though the field was changed.
        EXPECT_EQ(dialog.value, CString(c.start));
    }
}

TEST(NumericKeypadDialog, AcceptStripsLeadingZerosAndChecksTheBounds)
{
    struct Case {
        const char16_t* typed;
        const char16_t* minimum;
        const char16_t* maximum;
        int refusals;  // message boxes before the value passes (then Cancel)
        const char16_t* accepted;
    };
    // Zeros go from the front as long as a digit stays before the point or the end, so "00.5"
    // becomes "0.5" and "0" stays. A leading minus keeps "-007" as it is. An empty field passes
    // without bounds but not with a minimum. The rows with 9 and 10 show that bounds compare as
    // numbers: as texts, "10" would sort before "9" and give the opposite results.
    const Case cases[] = {
        {u"007", u"", u"", 0, u"7"},       {u"00.5", u"", u"", 0, u"0.5"}, {u"0", u"", u"", 0, u"0"},
        {u"-007", u"", u"", 0, u"-007"},   {u"", u"", u"", 0, u""},        {u"", u"1", u"", 1, nullptr},
        {u"10", u"", u"9", 1, nullptr},    {u"9", u"1", u"10", 0, u"9"},
    };
    AppState state;
    FillLook(state, 0);
    for (const Case& c : cases) {
        Scripted<NumericKeypadDialog> dialog;
        dialog.appState = &state;
        dialog.value = c.typed;
        // High enough that the limit on decimals plays no part in these rows.
        dialog.decimalPlaces = 99;
        dialog.allowNegative = true;
        dialog.minimum = c.minimum;
        dialog.maximum = c.maximum;
        CString stillShown;
        dialog.script = [&](Scripted<NumericKeypadDialog>& d) {
            const HWND h = d.GetSafeHwnd();
            // The message box waits in a loop of its own inside the tap on OK, so its answer has
            // to be queued before that tap.
            for (int i = 0; i < c.refusals; ++i)
                QueueMessageBoxAnswer(IDOK);
            Tap(h, NumericKeypadDialog::kOkId);
            // A refused value leaves the dialog open, so the script reads the field and then
            // cancels. For an accepted one the tap on OK has already ended the dialog.
            if (c.accepted == nullptr) {
                stillShown = FieldText(h, NumericKeypadDialog::kFieldId);
                Tap(h, NumericKeypadDialog::kCancelId);
            }
        };
        const intptr_t result = dialog.DoModal();
        if (c.accepted != nullptr) {
            EXPECT_EQ(result, 5) << CString(c.typed).ToUtf8();
            EXPECT_EQ(dialog.value, CString(c.accepted));
        } else {
            EXPECT_EQ(result, 0) << CString(c.typed).ToUtf8();
            EXPECT_EQ(stillShown, CString(c.typed));
        }
    }
}

TEST(NumericKeypadDialog, SignKeyAndHardwareKeysNeedNegativeNumbers)
{
    AppState state;
    FillLook(state, 0);
    for (const bool negative : {false, true}) {
        Scripted<NumericKeypadDialog> dialog;
        dialog.appState = &state;
        dialog.value = u"";
        // One decimal lets the typed keys meet two rules at once: the 4 in "-12.34x" is one
        // decimal too many, and the x is not a number key. The minus gets through when negative
        // numbers are allowed, giving "-12.3", and is dropped otherwise, giving "12.3".
        dialog.decimalPlaces = 1;
        dialog.allowNegative = negative;
        bool signShown = false;
        dialog.script = [&](Scripted<NumericKeypadDialog>& d) {
            const HWND h = d.GetSafeHwnd();
            signShown = (GetWindowLong(GetDlgItem(h, NumericKeypadDialog::kSignId), GWL_STYLE) & WS_VISIBLE) != 0;
            TypeText(u"-12.34x");
            PumpMessages();
            PressKey(VK_RETURN);
            PumpMessages();
        };
        EXPECT_EQ(dialog.DoModal(), 5);
        EXPECT_EQ(signShown, negative);
        EXPECT_EQ(dialog.value, CString(negative ? u"-12.3" : u"12.3"));
    }
}

TEST(DateTimeDialog, APartItCannotReadComesBackNegative)
{
    // The input dialog command refuses such a result ("Invalid date or time!").
    AppState state;
    FillLook(state, 0);
    Scripted<DateTimeDialog> dialog;
    dialog.appState = &state;
    dialog.showDate = true;
    dialog.dateText = u"20241231";
    dialog.script = [&](Scripted<DateTimeDialog>& d) {
        const HWND h = d.GetSafeHwnd();
        // With the calendar window gone, OK has no control to read the date from, which brings
        // about the failed read.
        DestroyWindow(GetDlgItem(h, DateTimeDialog::kCalendarId));
        Tap(h, DateTimeDialog::kOkId);
    };
    // The dialog still reports acceptance, so a caller has to look at the text as well as at the
    // result.
    EXPECT_EQ(dialog.DoModal(), 5);
    EXPECT_NE(dialog.dateText.Find(u'-'), -1) << dialog.dateText.ToUtf8();
}

TEST(DateTimeDialog, ExchangesDatesAndTimes)
{
    AppState state;
    FillLook(state, 0);
    CString today;
    CString now;
    {
        // Date only: the calendar shows the day; a tap on the 15th picks it.
        Scripted<DateTimeDialog> dialog;
        dialog.appState = &state;
        dialog.showDate = true;
        dialog.dateText = u"20241231";
        CString caption;
        dialog.script = [&](Scripted<DateTimeDialog>& d) {
            const HWND h = d.GetSafeHwnd();
            caption = FieldText(h, DateTimeDialog::kCancelId);
            // The handle is turned back into its control object because DayRect, the place of a
            // day in the month shown, is asked of the object and not through a window message.
            auto* calendar = dynamic_cast<MonthCalendarControl*>(Window::FromHandle(GetDlgItem(h, DateTimeDialog::kCalendarId)));
            ASSERT_NE(calendar, nullptr);
            RECT day = calendar->DayRect(15);
            POINT point{(day.left + day.right) / 2, (day.top + day.bottom) / 2};
            // DayRect is relative to the calendar, while TapAt is given screen positions.
            ClientToScreen(calendar->GetSafeHwnd(), &point);
            TapAt(point);
            PumpMessages();
            Tap(h, DateTimeDialog::kOkId);
        };
        EXPECT_EQ(dialog.DoModal(), 5);
        EXPECT_EQ(caption, CString(u"Cancel"));
        // The tap changes the day from 31 to 15; the year and month come from the start text.
        EXPECT_EQ(dialog.dateText, CString(u"20241215"));
        EXPECT_EQ(dialog.timeText.GetLength(), 6);  // the current time, filled in at opening
    }
    {
        // Invalid texts start at 1 January 2000 and 00:00:00; the time picker's value
        // comes back as six digits.
        Scripted<DateTimeDialog> dialog;
        dialog.appState = &state;
        dialog.showDate = true;
        dialog.showTime = true;
        // Month 13 and day 32 do not exist, and the time has four digits where six are needed, so
        // both texts are turned down.
        dialog.dateText = u"20241332";
        dialog.timeText = u"1230";
        dialog.okCaption = u"Take";
        CString okCaption;
        dialog.script = [&](Scripted<DateTimeDialog>& d) {
            const HWND h = d.GetSafeHwnd();
            okCaption = FieldText(h, DateTimeDialog::kOkId);
            SYSTEMTIME shown;
            SendMessage(GetDlgItem(h, DateTimeDialog::kTimeId), DTM_GETSYSTEMTIME, 0, reinterpret_cast<LPARAM>(&shown));
            // The parts are unsigned, so a sum of 0 means that hour, minute and second are each 0.
            EXPECT_EQ(shown.wHour + shown.wMinute + shown.wSecond, 0);
            // Copied from the picker's own value so that the date part stays valid when the
            // structure is sent back.
            SYSTEMTIME picked = shown;
            picked.wHour = 7;
            picked.wMinute = 5;
            picked.wSecond = 9;
            EXPECT_TRUE(SendMessage(GetDlgItem(h, DateTimeDialog::kTimeId), DTM_SETSYSTEMTIME, GDT_VALID,
                        reinterpret_cast<LPARAM>(&picked)));
            SendMessage(GetDlgItem(h, DateTimeDialog::kTimeId), DTM_GETSYSTEMTIME, 0, reinterpret_cast<LPARAM>(&shown));
            EXPECT_EQ(shown.wHour, 7);
            Tap(h, DateTimeDialog::kOkId);
        };
        EXPECT_EQ(dialog.DoModal(), 5);
        EXPECT_EQ(okCaption, CString(u"Take"));
        EXPECT_EQ(dialog.dateText, CString(u"20000101"));
        // One-digit parts are padded with a zero: 7, 5 and 9 become "07", "05" and "09".
        EXPECT_EQ(dialog.timeText, CString(u"070509"));
    }
    {
        // Time only: no calendar, the picker 5 pixels below the top, a shorter dialog;
        // image keys cancel like the buttons; the caller's values stay.
        FillLook(state, 2);
        Scripted<DateTimeDialog> dialog;
        dialog.appState = &state;
        dialog.showTime = true;
        // These start with values the checks below reject, so the test can't pass if the script
        // did not run.
        int pickerTop = -1;
        bool calendarShown = true;
        int height = 0;
        dialog.script = [&](Scripted<DateTimeDialog>& d) {
            const HWND h = d.GetSafeHwnd();
            RECT picker;
            GetWindowRect(GetDlgItem(h, DateTimeDialog::kTimeId), &picker);
            // An empty window handle stands for the screen. Mapping to the dialog's client area
            // makes the expected top of 5 independent of where the dialog is placed.
            MapWindowPoints(HWND(), h, &picker);
            pickerTop = picker.top;
            calendarShown = (GetWindowLong(GetDlgItem(h, DateTimeDialog::kCalendarId), GWL_STYLE) & WS_VISIBLE) != 0;
            height = d.GetWindowRect().Height();
            EXPECT_EQ(d.ImageKeys().size(), 2u);
            Tap(h, DateTimeDialog::kCancelId);
        };
        CString date = u"x";
        CString time = u"y";
        // Not a date on purpose: with the calendar hidden and the dialog cancelled, the text has
        // to come back untouched.
        dialog.dateText = date;
        EXPECT_EQ(dialog.DoModal(), 0);
        EXPECT_EQ(pickerTop, 5);
        EXPECT_FALSE(calendarShown);
        EXPECT_LT(height, GetScreenProfile().height / 3);
        EXPECT_EQ(dialog.dateText, date);
        EXPECT_EQ(dialog.timeText.GetLength(), 6);
        // With neither part asked for, the call returns 0 at once and leaves both texts alone. No
        // script is attached here that could close a dialog.
        DateTimeRequest neither;
        neither.showDate = false;
        EXPECT_EQ(ShowDateTimeDialog(state, neither, date, time), 0);
        EXPECT_EQ(date, CString(u"x"));
        EXPECT_EQ(time, CString(u"y"));
    }
}

// Pictures of the three dialogs at both screen sizes.
TEST(InputDialogs, Screenshots)
{
    // The profile is shared by the whole test program, so it is kept here and put back at the end
    // for tests that run later.
    const ScreenProfile saved = GetScreenProfile();
    const ScreenProfile profiles[2] = {ScreenProfile::Portrait240(), ScreenProfile::Portrait480()};
    const char* suffix[2] = {"240", "480"};
    for (int i = 0; i < 2; ++i) {
        // Comes before FillLook, which copies the profile's dpi into the state. The pump then lets
        // windows handle the change of screen before a dialog opens.
        SetScreenProfile(profiles[i]);
        PumpMessages();
        AppState state;
        FillLook(state, 0);
        {
            Scripted<KeyboardDialog> dialog;
            dialog.appState = &state;
            dialog.title = u"Customer name";
            // Umlauts and an ampersand, so the picture shows how the field draws characters beyond
            // plain letters.
            dialog.text = u"Müller & Söhne";
            dialog.enterAllowed = true;
            dialog.script = [&](Scripted<KeyboardDialog>& d) {
                // Handles waiting paint messages first, so that the picture shows the finished
                // dialog.
                PumpMessages();
                EXPECT_TRUE(SaveWindowScreenshot(d.GetSafeHwnd(), OutputPath((std::string("keyboard-") + suffix[i] + ".png").c_str())));
                // Ends the dialog directly, since the picture is wanted here and not a value.
                d.EndDialog(0);
            };
            dialog.DoModal();
        }
        {
            // The keypad is pictured with image keys; the state is shared by the three blocks, so
            // the plain look is set again before the date and time dialog.
            FillLook(state, 3);
            Scripted<NumericKeypadDialog> dialog;
            dialog.appState = &state;
            dialog.title = u"Quantity";
            dialog.value = u"12.5";
            dialog.allowNegative = true;
            dialog.decimalPlaces = 2;
            dialog.script = [&](Scripted<NumericKeypadDialog>& d) {
                PumpMessages();
                EXPECT_TRUE(SaveWindowScreenshot(d.GetSafeHwnd(), OutputPath((std::string("keypad-") + suffix[i] + ".png").c_str())));
                d.EndDialog(0);
            };
            dialog.DoModal();
        }
        {
            FillLook(state, 0);
            Scripted<DateTimeDialog> dialog;
            dialog.appState = &state;
            dialog.title = u"Delivery";
            dialog.showDate = true;
            dialog.showTime = true;
            dialog.dateText = u"20261214";
            dialog.timeText = u"134500";
            dialog.script = [&](Scripted<DateTimeDialog>& d) {
                PumpMessages();
                EXPECT_TRUE(SaveWindowScreenshot(d.GetSafeHwnd(), OutputPath((std::string("datetime-") + suffix[i] + ".png").c_str())));
                d.EndDialog(0);
            };
            dialog.DoModal();
        }
    }
    SetScreenProfile(saved);
    PumpMessages();
}

}  // namespace
