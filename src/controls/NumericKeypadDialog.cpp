/*
 * Runs a modal keypad in which the edit field is the working copy of the number: keys change the
 * field's text, and `value` takes it over only when Accept ends the dialog with 5. Button clicks
 * arrive in OnCommand and typed characters in PreTranslateMessage; both use the same insert,
 * point, Backspace and sign methods, so the same rules hold for either. The inputs have to be set
 * before DoModal, because OnInitDialog reads them to fill and lay out the window, as
 * ShowNumericKeypad does.
 */
#include "controls/NumericKeypadDialog.h"

#include "controls/InputDialogLook.h"
#include "foundation/Conversions.h"
#include "platform/ui/Button.h"
#include "platform/ui/Edit.h"
#include "platform/ui/Gdi.h"
#include "platform/ui/Input.h"
#include "platform/ui/MessageBox.h"
#include "platform/ui/MessageQueue.h"
#include "platform/ui/Messages.h"
#include "platform/ui/Paint.h"
#include "platform/ui/Screen.h"
#include "runtime/AppState.h"

#include <algorithm>

using namespace ui;

namespace {

// One button of the template, in template units; the height is the same 17 for all of them and is
// given in KeypadTemplate.
struct Key {
    int id;
    const char16_t* caption;
    int x;
    int y;
    int width;
};

// In the order of the image keys: 1 to 9, point, 0, Backspace, OK, Cancel, Clear, sign.
constexpr Key kKeys[] = {
    {1170, u"1", 7, 7, 19},    {1171, u"2", 28, 7, 19},   {1172, u"3", 49, 7, 19},   {1173, u"4", 7, 26, 19},
    {1174, u"5", 28, 26, 19},  {1175, u"6", 49, 26, 19},  {1179, u"7", 7, 45, 19},   {1180, u"8", 28, 45, 19},
    {1181, u"9", 49, 45, 19},  {1182, u".", 7, 64, 19},   {1183, u"0", 28, 64, 19},  {1184, u"<--", 49, 64, 19},
    {1320, u"OK", 71, 26, 50}, {1321, u"Cancel", 71, 45, 50}, {1326, u"C", 92, 64, 29}, {1185, u"+ -", 71, 64, 19},
};
// Indexed by the digit. The ids are not consecutive (6 is 1175, 7 is 1179) and 0 comes after 9, so
// they cannot be computed from the digit; they must match the ids in kKeys.
constexpr int kDigitIds[10] = {1183, 1170, 1171, 1172, 1173, 1174, 1175, 1179, 1180, 1181};

DialogTemplate KeypadTemplate()
{
    DialogTemplate t;
    t.style = WS_POPUP | WS_CAPTION | DS_MODALFRAME | DS_SETFONT | DS_CENTER;
    t.cx = 128;
    t.cy = 90;
    // Being read-only, the field takes no typing of its own; text reaches it through the dialog's
    // methods. ES_NOHIDESEL keeps the selection visible while a key has the focus, so the user
    // sees what the next key will replace.
    t.items.push_back({u"EDIT", u"", NumericKeypadDialog::kFieldId,
                       WS_VISIBLE | WS_BORDER | ES_RIGHT | ES_READONLY | ES_AUTOHSCROLL | ES_NOHIDESEL, 71, 7, 50, 17});
    for (const Key& key : kKeys)
        t.items.push_back({u"BUTTON", key.caption, key.id, WS_VISIBLE, key.x, key.y, key.width, 17});
    return t;
}

}  // namespace

int NumericKeypadDialog::DigitKeyId(int digit)
{
    // 0 stands for no key when the digit is out of range, which also keeps the table access in
    // bounds.
    return digit >= 0 && digit <= 9 ? kDigitIds[digit] : 0;
}

NumericKeypadDialog::NumericKeypadDialog(HWND parent) : InputDialogBase(KeypadTemplate(), parent, kOkId, kCancelId) {}

NumericKeypadDialog::~NumericKeypadDialog()
{
    ReleaseLook();
}

BOOL NumericKeypadDialog::OnInitDialog()
{
    Dialog::OnInitDialog();
    SetWindowText(title);
    SetDlgItemText(kClearId, u"C");
    SetDlgItemText(kOkId, okCaption.IsEmpty() ? CString(u"OK") : okCaption);
    SetDlgItemText(kCancelId, cancelCaption.IsEmpty() ? CString(u"Cancel") : cancelCaption);
    // Hiding the key does not cover the hardware keyboard, so ToggleSign and PreTranslateMessage
    // test allowNegative again.
    if (!allowNegative)
        ::ui::ShowWindow(GetDlgItem(kSignId), SW_HIDE);
    ::ui::SetWindowText(Field(), value);
    ::ui::SendMessage(Field(), EM_SETPASSWORDCHAR, password ? u'*' : 0, 0);
    ApplyLook();
    ::ui::SetFocus(Field());
    ::ui::SendMessage(Field(), EM_SETSEL, 0, -1);
    ::ui::SendMessage(Field(), EM_SCROLLCARET, 0, 0);
    // FALSE tells the platform that the focus was set here; TRUE would let it move the focus to
    // its default control. The start text is fully selected at this point, so the first digit
    // replaces it.
    return FALSE;
}

// Without an application state the dialog keeps the template's size and look. Otherwise the window
// is resized first, then the items are fitted, then the window is centred with its final size.
void NumericKeypadDialog::ApplyLook()
{
    if (appState == nullptr)
        return;
    const KeyboardSettings& look = appState->keyboard;
    const int dpi = appState->scaling.screenDpi;
    m_inputFont = CreateInputDialogFont(look.inputFont, look.inputFontSize, look.inputFontProperties, heightFactor, dpi);
    m_keyFont = CreateInputDialogFont(look.keyFont, look.keyFontSize, look.keyFontProperties, heightFactor, dpi);
    const RECT window = GetWindowRect();
    const int width = static_cast<int>(window.Width() * widthFactor);
    // 25 pixels of the height stay unscaled: the sum equals (height - 25) * factor + 25. A height
    // of 200 with factor 2 gives 400 - 25 = 375.
    const int height = static_cast<int>(window.Height() * heightFactor + 25 * (1 - heightFactor));
    ::ui::MoveWindow(m_hWnd, window.left, window.top, width, height, FALSE);
    std::vector<int> ids;
    for (const Key& key : kKeys)
        ids.push_back(key.id);
    // The ids keep the order of kKeys, on which the image keys made below depend.
    for (int id : ids)
        FitDialogItem(m_hWnd, GetDlgItem(id), widthFactor, heightFactor, m_keyFont, look.keyBorder);
    FitDialogItem(m_hWnd, Field(), widthFactor, heightFactor, m_inputFont, look.inputBorder);
    const ScreenProfile screen = GetScreenProfile();
    ::ui::MoveWindow(m_hWnd, std::max(0, (screen.width - width) / 2), std::max(0, (screen.height - height) / 2), width,
                     height, FALSE);
    if (look.keyKind >= 2)
        m_imageKeys = MakeImageKeys(*appState, m_hWnd, ids, m_keyFont);
}

// Expects a single character, as the caret moves on by one. The selection is cut out before the
// decimals are counted, so selected decimals can be replaced even when the limit is reached.
void NumericKeypadDialog::InsertKeyText(const CString& insert)
{
    const HWND field = Field();
    CString text = ::ui::GetWindowText(field);
    int start = 0;
    int end = 0;
    GetFieldSelection(field, start, end);
    text = text.Left(start) + text.Mid(end);
    bool allowed = true;
    const int point = text.Find(u'.');
    if (point >= 0) {
        // With decimalPlaces 2, "1.5" has one decimal and takes another digit, while "1.25" has
        // two and refuses it. A negative limit allows any number.
        const int after = text.GetLength() - point - 1;
        allowed = after < decimalPlaces || decimalPlaces < 0;
    }
    if (!allowed) {
        // Refused: the field keeps its text and selection.
        ::ui::SetFocus(field);
        ::ui::SendMessage(field, EM_SETSEL, start, start);
        return;
    }
    text = text.Left(start) + insert + text.Mid(start);
    ::ui::SetWindowText(field, text);
    PlaceFieldCaret(field, start + 1);
}

void NumericKeypadDialog::PointKey()
{
    const CString text = ::ui::GetWindowText(Field());
    // A second point, or any point in an integer field, is ignored; only the focus goes back to
    // the field.
    if (text.Find(u'.') >= 0 || integerOnly) {
        ::ui::SetFocus(Field());
        return;
    }
    InsertKeyText(u".");
}

void NumericKeypadDialog::Backspace()
{
    BackspaceInField(Field());
}

void NumericKeypadDialog::ToggleSign()
{
    if (!allowNegative)
        return;
    const HWND field = Field();
    CString text = ::ui::GetWindowText(field);
    int start = 0;
    int end = 0;
    GetFieldSelection(field, start, end);
    // The caret follows its digit as the text shifts by one: "12" with the caret at 2 becomes
    // "-12" with the caret at 3. Taking the sign away again moves it back, but not below 0 when it
    // stood before the minus.
    int caret = start;
    if (text.Left(1) == u"-") {
        text = text.Mid(1);
        caret = std::max(0, start - 1);
    } else {
        text = u"-" + text;
        caret = start + 1;
    }
    ::ui::SetWindowText(field, text);
    PlaceFieldCaret(field, caret);
}

void NumericKeypadDialog::Accept()
{
    CString accepted = ::ui::GetWindowText(Field());
    // "007" becomes "7" and "00" becomes "0"; "0.5" keeps its zero because of the point, and a
    // lone "0" is kept by the length test. A text that starts with a minus is not stripped.
    while (accepted.Left(1) == u"0" && accepted.Left(2) != u"0." && accepted.GetLength() > 1)
        accepted = accepted.Mid(1);
    // The bounds are compared as numbers, since as text "9" would sort after "10". A value outside
    // them leaves the dialog open with the field's text and `value` unchanged.
    if (!minimum.IsEmpty() && StringToDouble(accepted) < StringToDouble(minimum)) {
        MessageBox(m_hWnd, u"Invalid value!\r\nMinimum value is " + minimum + u"!", CString(), MB_OK);
        ::ui::SetFocus(Field());
        return;
    }
    if (!maximum.IsEmpty() && StringToDouble(accepted) > StringToDouble(maximum)) {
        MessageBox(m_hWnd, u"Invalid value!\r\nMaximum value is " + maximum + u"!", CString(), MB_OK);
        ::ui::SetFocus(Field());
        return;
    }
    value = accepted;
    EndDialog(5);
}

void NumericKeypadDialog::OnOK()
{
    // The platform's OK command is swallowed: the OK key and Enter accept.
}

BOOL NumericKeypadDialog::OnCommand(WPARAM wParam, LPARAM lParam)
{
    // Control notifications carry the control's window in lParam; commands without one, and
    // notifications other than clicks, go to the base class.
    if (HIWORD(wParam) != BN_CLICKED || lParam == 0)
        return Dialog::OnCommand(wParam, lParam);
    const int id = LOWORD(wParam);
    for (int digit = 0; digit <= 9; ++digit)
        if (kDigitIds[digit] == id) {
            InsertKeyText(CString(static_cast<char16_t>(u'0' + digit)));
            return TRUE;
        }
    switch (id) {
    case kPointId:
        PointKey();
        return TRUE;
    case kBackspaceId:
        Backspace();
        return TRUE;
    case kClearId:
        ::ui::SetWindowText(Field(), CString());
        ::ui::SetFocus(Field());
        return TRUE;
    case kSignId:
        ToggleSign();
        return TRUE;
    case kOkId:
        Accept();
        return TRUE;
    case kCancelId:
        EndDialog(0);
        return TRUE;
    default:
        return Dialog::OnCommand(wParam, lParam);
    }
}

// Each WM_CHAR ends here, whether or not the character is used, so none goes on to the focused
// control.
bool NumericKeypadDialog::PreTranslateMessage(MSG* msg)
{
    if (msg->message == WM_CHAR) {
        ::ui::SetFocus(Field());
        const int c = static_cast<int>(msg->wParam & 0xFF);
        // The low word of lParam is the repeat count of a held key; at least one insertion is
        // made.
        const int count = std::max(1, static_cast<int>(msg->lParam & 0xFFFF));
        const CString text = ::ui::GetWindowText(Field());
        if (c >= '0' && c <= '9') {
            for (int i = 0; i < count; ++i)
                InsertKeyText(CString(static_cast<char16_t>(c)));
        } else if (c == '.') {
            for (int i = 0; i < count; ++i)
                PointKey();
        } else if (c == 8) {
            for (int i = 0; i < count; ++i)
                Backspace();
        } else if (c == '+') {
            // Plus only removes a minus and minus only adds one, so repeating either does not flip
            // the sign back, unlike the sign key.
            if (allowNegative && text.Find(u'-') >= 0)
                ToggleSign();
        } else if (c == '-') {
            if (allowNegative && text.Find(u'-') < 0)
                ToggleSign();
        }
        return true;
    }
    if (msg->message == WM_KEYDOWN && msg->wParam == VK_RETURN) {
        // The base class handles Enter first, while the dialog is still running; Accept may end
        // it.
        const bool result = Dialog::PreTranslateMessage(msg);
        Accept();
        return result;
    }
    return Dialog::PreTranslateMessage(msg);
}


int ShowNumericKeypad(AppState& state, const NumericKeypadRequest& request, CString& value)
{
    NumericKeypadDialog dialog;
    // Needed before DoModal, as ApplyLook takes fonts, borders and scaling from it.
    dialog.appState = &state;
    dialog.title = request.title;
    dialog.allowNegative = request.allowNegative;
    dialog.password = request.password;
    dialog.minimum = request.minimum;
    dialog.maximum = request.maximum;
    dialog.decimalPlaces = request.decimalPlaces;
    dialog.integerOnly = request.integerOnly;
    dialog.widthFactor = request.widthFactor;
    dialog.heightFactor = request.heightFactor;
    dialog.okCaption = request.okCaption;
    dialog.cancelCaption = request.cancelCaption;
    dialog.value = value;
    const int result = static_cast<int>(dialog.DoModal());
    if (result == 5)
        value = dialog.value;
    return result;
}
