/*
 * Shows a modal on-screen keyboard over a text field and gives the edited text back to the caller.
 * ShowKeyboardDialog copies the request into the dialog and runs it; OnInitDialog then applies
 * look, captions and start states. Clicked keys arrive in OnCommand and hardware keys in
 * PreTranslateMessage, and both edit the read-only field through InsertText and the backspace
 * code. The check boxes for Caps Lock, Shift and accents hold the real state, so ReadStates must
 * run before the members copied from them are used. One key table supplies the template, the
 * character layers and the order of the image keys.
 */
#include "controls/KeyboardDialog.h"

#include "controls/InputDialogLook.h"
#include "platform/ui/Button.h"
#include "platform/ui/Edit.h"
#include "platform/ui/Gdi.h"
#include "platform/ui/Input.h"
#include "platform/ui/MessageQueue.h"
#include "platform/ui/Messages.h"
#include "platform/ui/Paint.h"
#include "platform/ui/Screen.h"
#include "runtime/AppState.h"

using namespace ui;

namespace {

// One row of the key table. Position and width go into the dialog template unchanged, and
// ApplyLook scales the finished controls afterwards.
struct Key {
    int id;
    int x;
    int y;
    int width;
    const char16_t* caption;  // the template's caption (the plain upper-case layer)
    // Also serves as the test for a character key: CharacterKeyId, LayerCharacter and OnCommand
    // treat a 0 here as a command key.
    char16_t accentLower;     // 0: no character key
    char16_t accentUpper;
};

// Shared by all keys of the table, in the same units as their positions.
constexpr int kKeyHeight = 13;

// The 63 keys in the order of the image keys.
constexpr Key kKeys[] = {
    {1249, 1, 35, 14, u"Q", u'à', u'À'}, {1256, 14, 35, 14, u"W", u'á', u'Á'}, {1235, 27, 35, 14, u"E", u'â', u'Â'},
    {1250, 41, 35, 14, u"R", u'ã', u'Ã'}, {1252, 54, 35, 14, u"T", u'ä', u'Ä'}, {1258, 67, 35, 14, u"Y", u'å', u'Å'},
    {1253, 80, 35, 14, u"U", u'è', u'È'}, {1240, 94, 35, 14, u"I", u'é', u'É'}, {1247, 107, 35, 14, u"O", u'ê', u'Ê'},
    {1248, 120, 35, 14, u"P", u'ë', u'Ë'},
    {1322, 1, 47, 14, u"A", u'ì', u'Ì'}, {1251, 14, 47, 14, u"S", u'í', u'Í'}, {1234, 27, 47, 14, u"D", u'î', u'Î'},
    {1236, 41, 47, 14, u"F", u'ï', u'Ï'}, {1237, 54, 47, 14, u"G", u'ñ', u'Ñ'}, {1238, 67, 47, 14, u"H", u'ò', u'Ò'},
    {1241, 80, 47, 14, u"J", u'ó', u'Ó'}, {1242, 94, 47, 14, u"K", u'ô', u'Ô'}, {1243, 107, 47, 14, u"L", u'õ', u'Õ'},
    {1246, 120, 47, 14, u"\"", u'ö', u'Ö'},
    {1259, 1, 59, 14, u"Z", u'ù', u'Ù'}, {1257, 14, 59, 14, u"X", u'ú', u'Ú'}, {1233, 27, 59, 14, u"C", u'û', u'Û'},
    {1255, 41, 59, 14, u"V", u'ü', u'Ü'}, {1226, 54, 59, 14, u"B", u'ß', u'ß'}, {1245, 67, 59, 14, u"N", u'þ', u'Þ'},
    {1244, 80, 59, 14, u"M", u'ý', u'Ý'}, {1261, 94, 59, 14, u";", u'æ', u'Æ'}, {1260, 107, 59, 14, u":", u'ð', u'Ð'},
    {1287, 120, 59, 14, u"_", u'ø', u'Ø'},
    {KeyboardDialog::kAccentId, 1, 72, 14, u"áü", 0, 0}, {KeyboardDialog::kSpaceId, 27, 72, 66, u"Space", 0, 0},
    {1290, 94, 72, 14, u",", u'ç', u'Ç'}, {KeyboardDialog::kEnterId, 107, 72, 27, u"Enter", 0, 0},
    {1263, 1, 87, 14, u"(", u'?', u'¿'}, {1264, 14, 87, 14, u")", u'!', u'¡'}, {1266, 27, 87, 14, u"[", u'¢', u'¢'},
    {1270, 41, 87, 14, u"]", u'¥', u'¥'}, {1286, 54, 87, 14, u"@", u'§', u'§'}, {1288, 67, 87, 14, u"€", u'£', u'£'},
    {1267, 94, 87, 14, u"1", u'<', u'<'}, {1268, 107, 87, 14, u"2", u'>', u'>'}, {1269, 120, 87, 14, u"3", u'\\', u'\\'},
    {1282, 1, 99, 14, u"%", u'$', u'$'}, {1274, 14, 99, 14, u"&&", u'¶', u'¶'}, {1271, 27, 99, 14, u"-", u'±', u'±'},
    {1272, 41, 99, 14, u"+", u'°', u'°'}, {1278, 54, 99, 14, u"*", u'º', u'º'}, {1279, 67, 99, 14, u"/", u'ª', u'ª'},
    {1275, 94, 99, 14, u"4", u'«', u'«'}, {1276, 107, 99, 14, u"5", u'»', u'»'}, {1277, 120, 99, 14, u"6", u'#', u'#'},
    {KeyboardDialog::kCapsLockId, 1, 111, 40, u"Caps Lock", 0, 0},
    {KeyboardDialog::kClearId, 54, 111, 27, u"Clear", 0, 0},
    {1283, 94, 111, 14, u"7", u'=', u'='}, {1284, 107, 111, 14, u"8", u'®', u'®'}, {1285, 120, 111, 14, u"9", u'©', u'©'},
    {KeyboardDialog::kShiftId, 1, 123, 40, u"Shift", 0, 0},
    {KeyboardDialog::kBackspaceId, 54, 123, 27, u"<-----", 0, 0},
    {1291, 107, 123, 14, u"0", u'{', u'{'}, {1289, 120, 123, 14, u".", u'}', u'}'},
};

// Null for an id that is not in the table, so callers must test the result.
const Key* FindKey(int id)
{
    for (const Key& key : kKeys)
        if (key.id == id)
            return &key;
    return nullptr;
}

// The plain character of a key: the template caption, lower case for letters.
char16_t PlainCharacter(const Key& key, bool upper)
{
    const char16_t c = key.caption[0];
    // A lone letter only: "Q" gives q unless upper is set, while digits and signs are the same in
    // both cases.
    if (c >= u'A' && c <= u'Z' && key.caption[1] == 0 && !upper)
        return static_cast<char16_t>(c - u'A' + u'a');
    return c;  // "&&" inserts one ampersand
}

DialogTemplate KeyboardTemplate()
{
    DialogTemplate t;
    t.style = WS_POPUP | WS_CAPTION | DS_MODALFRAME | DS_SETFONT | DS_CENTER;
    t.cx = 137;
    t.cy = 158;
    t.fontName = u"System";
    t.pointSize = 8;
    // Being read-only, the field takes no typed characters itself; its text is changed by the
    // dialog's own code. ES_NOHIDESEL keeps the selection visible while a key button has the
    // focus.
    t.items.push_back({u"EDIT", u"", KeyboardDialog::kFieldId,
                       WS_VISIBLE | WS_BORDER | WS_VSCROLL | ES_MULTILINE | ES_READONLY | ES_NOHIDESEL, 3, 1, 131,
                       31});
    for (const Key& key : kKeys) {
        DWORD style = WS_VISIBLE | BS_CENTER;
        // These three keys are automatic check boxes that look like buttons. Windows flips the
        // check mark before it reports the click, so the handlers just read the new state.
        if (key.id == KeyboardDialog::kAccentId || key.id == KeyboardDialog::kCapsLockId ||
            key.id == KeyboardDialog::kShiftId)
            style |= BS_AUTOCHECKBOX | BS_PUSHLIKE;
        t.items.push_back({u"BUTTON", key.caption, key.id, style, key.x, key.y, key.width, kKeyHeight});
    }
    t.items.push_back({u"BUTTON", u"OK", KeyboardDialog::kOkId, WS_VISIBLE, 2, 141, 50, 14});
    t.items.push_back({u"BUTTON", u"Cancel", KeyboardDialog::kCancelId, WS_VISIBLE, 84, 141, 50, 14});
    return t;
}

// Runs parallel to kCaptionIds and to the captions member: the same index means the same key in
// all three, so their orders must change together.
const char16_t* const kBuiltInCaptions[7] = {u"OK", u"Cancel", u"Space", u"Caps Lock", u"Shift", u"Clear", u"Enter"};
const int kCaptionIds[7] = {KeyboardDialog::kOkId,       KeyboardDialog::kCancelId, KeyboardDialog::kSpaceId,
                            KeyboardDialog::kCapsLockId, KeyboardDialog::kShiftId,  KeyboardDialog::kClearId,
                            KeyboardDialog::kEnterId};

}  // namespace

KeyboardDialog::KeyboardDialog(HWND parent) : InputDialogBase(KeyboardTemplate(), parent, kOkId, kCancelId) {}

KeyboardDialog::~KeyboardDialog()
{
    ReleaseLook();
}

// Finds a key by its caption as the table spells it, so the ampersand key is found as "&&".
// Command keys such as Space are skipped, and 0 means no such key.
int KeyboardDialog::CharacterKeyId(const CString& plainCaption)
{
    for (const Key& key : kKeys)
        if (key.accentLower != 0 && plainCaption == CString(key.caption))
            return key.id;
    return 0;
}

// Picks the character a key types in the current layer. Key 1249 gives q or Q in the plain layer
// and à or À with accents. The 0 for command keys and unknown ids tells UpdateCaptions to leave
// the caption alone.
char16_t KeyboardDialog::LayerCharacter(int keyId, bool accents, bool upper)
{
    const Key* key = FindKey(keyId);
    if (key == nullptr || key->accentLower == 0)
        return 0;
    if (accents)
        return upper ? key->accentUpper : key->accentLower;
    return PlainCharacter(*key, upper);
}

BOOL KeyboardDialog::OnInitDialog()
{
    Dialog::OnInitDialog();
    // Comes before Enter is hidden below, because the image keys that may cover the buttons are
    // made here.
    ApplyLook();
    ShowWindow(SW_SHOWMAXIMIZED);
    SetWindowText(title);
    if (!enterAllowed) {
        ::ui::ShowWindow(GetDlgItem(kEnterId), SW_HIDE);
        // An image key is a window of its own, so hiding the Enter button does not hide the image
        // that stands for it.
        for (auto& key : m_imageKeys)
            if (key->GetSourceKey() == GetDlgItem(kEnterId))
                key->ShowWindow(SW_HIDE);
    }
    for (int i = 0; i < 7; ++i)
        SetDlgItemText(kCaptionIds[i], captions[i].IsEmpty() ? CString(kBuiltInCaptions[i]) : captions[i]);

    HWND field = Field();
    ::ui::SetWindowText(field, text);
    if (password) {
        // A field of several lines shows no password characters: make it again as one line.
        RECT rect;
        ::ui::GetWindowRect(field, &rect);
        // The rectangle is in screen coordinates, but a child window is placed in those of its
        // parent.
        MapWindowPoints(HWND(), m_hWnd, &rect);
        // The other style bits, read-only among them, carry over; horizontal scrolling lets a long
        // password run past the field's width.
        const DWORD style = (static_cast<DWORD>(GetWindowLong(field, GWL_STYLE)) & ~ES_MULTILINE) | ES_AUTOHSCROLL;
        ::ui::DestroyWindow(field);
        m_passwordField = std::make_unique<EditControl>();
        m_passwordField->Create(u"EDIT", text, style, rect, m_hWnd, kFieldId);
        m_passwordField->SetFont(m_inputFont ? m_inputFont : GetDialogFont());
        // The old handle died with the destroyed window, so it is fetched again before the
        // messages below use it.
        field = Field();
        ::ui::SendMessage(field, EM_SETPASSWORDCHAR, u'*', 0);
    } else {
        ::ui::SendMessage(field, EM_SETPASSWORDCHAR, 0, 0);
    }

    m_accents = false;
    CheckDlgButton(m_hWnd, kAccentId, BST_UNCHECKED);
    CheckDlgButton(m_hWnd, kCapsLockId, capsLock ? BST_CHECKED : BST_UNCHECKED);
    CheckDlgButton(m_hWnd, kShiftId, shift ? BST_CHECKED : BST_UNCHECKED);
    // The template already carries the upper-case captions, which are right when exactly one of
    // the two states is on. When both are on or both off the letters must change to lower case.
    if (capsLock == shift)
        UpdateCaptions();

    if (!keepTaskBar) {
        if (HWND taskBar = FindWindow(CString(u"HHTaskBar"))) {
            ::ui::EnableWindow(taskBar, FALSE);
            ::ui::ShowWindow(taskBar, SW_HIDE);
        }
    }
    ::ui::SetFocus(field);
    ::ui::SendMessage(field, EM_SETSEL, 0, -1);
    ::ui::SendMessage(field, EM_SCROLLCARET, 0, 0);
    // FALSE tells the dialog manager that the focus has been set here. The whole text is selected
    // at this point, so the first character typed replaces it.
    return FALSE;
}

void KeyboardDialog::ApplyLook()
{
    // Without the application state the dialog keeps the plain look of its template.
    if (appState == nullptr)
        return;
    const KeyboardSettings& look = appState->keyboard;
    const int dpi = appState->scaling.screenDpi;
    m_inputFont = CreateInputDialogFont(look.inputFont, look.inputFontSize, look.inputFontProperties, heightFactor, dpi);
    m_keyFont = CreateInputDialogFont(look.keyFont, look.keyFontSize, look.keyFontProperties, heightFactor, dpi);

    // The window grows from its present corner first; centring has to wait until the new size is
    // known.
    const RECT window = GetWindowRect();
    ::ui::MoveWindow(m_hWnd, window.left, window.top, static_cast<int>(window.Width() * widthFactor),
                     static_cast<int>(window.Height() * heightFactor), FALSE);
    FitDialogItem(m_hWnd, Field(), widthFactor, heightFactor, m_inputFont, look.inputBorder);
    // Table order, then OK and Cancel; the same list is used for fitting the buttons and for
    // making the image keys.
    std::vector<int> ids;
    for (const Key& key : kKeys)
        ids.push_back(key.id);
    ids.push_back(kOkId);
    ids.push_back(kCancelId);
    for (int id : ids)
        FitDialogItem(m_hWnd, GetDlgItem(id), widthFactor, heightFactor, m_keyFont, look.keyBorder);
    // Centre over the screen (the dialog has no owner).
    const RECT moved = GetWindowRect();
    // On a screen 240 wide, a dialog of 200 starts at 20. One of 280 would start at -20 and is
    // held at 0, so its left edge stays visible.
    const ScreenProfile screen = GetScreenProfile();
    ::ui::MoveWindow(m_hWnd, std::max(0, (screen.width - moved.Width()) / 2),
                     std::max(0, (screen.height - moved.Height()) / 2), moved.Width(), moved.Height(), FALSE);
    if (look.keyKind >= 2)
        m_imageKeys = MakeImageKeys(*appState, m_hWnd, ids, m_keyFont);
}

void KeyboardDialog::ReadStates()
{
    capsLock = IsDlgButtonChecked(m_hWnd, kCapsLockId) == BST_CHECKED;
    shift = IsDlgButtonChecked(m_hWnd, kShiftId) == BST_CHECKED;
    m_accents = IsDlgButtonChecked(m_hWnd, kAccentId) == BST_CHECKED;
}

void KeyboardDialog::UpdateCaptions()
{
    ReadStates();
    // Shift reverses Caps Lock: one of them alone gives upper case, both together give lower case
    // again.
    const bool upper = capsLock != shift;
    for (const Key& key : kKeys) {
        const char16_t c = LayerCharacter(key.id, m_accents, upper);
        if (c == 0)
            continue;
        // A single ampersand in a button caption would mark the next letter as a shortcut, so it
        // is doubled to be shown.
        SetDlgItemText(key.id, c == u'&' ? CString(u"&&") : CString(c));
    }
    // The same test as in ApplyLook, which makes the image keys from kind 2 upwards. They are
    // windows of their own and need a repaint after the buttons' captions change.
    if (appState != nullptr && appState->keyboard.keyKind >= 2)
        for (auto& key : m_imageKeys)
            key->Invalidate(TRUE);
}

// Replaces the selection with one character. With "abcd" and the selection from 1 to 3, the text
// shrinks to "ad", X makes it "aXd", and the caret goes to 2.
void KeyboardDialog::InsertText(const CString& insert)
{
    const HWND field = Field();
    CString current = ::ui::GetWindowText(field);
    ReadStates();
    int start = 0;
    int end = 0;
    GetFieldSelection(field, start, end);
    current = current.Left(start) + current.Mid(end);
    // A maximum of 0 means no limit. The length is taken after the selection is removed, so in a
    // full field a selected character can still be replaced.
    const bool inserted = maxLength == 0 || current.GetLength() < maxLength;
    if (inserted)
        current = current.Left(start) + insert + current.Mid(start);
    ::ui::SetWindowText(field, current);
    // Shift holds for one character, while Caps Lock stays. The caller has already chosen its
    // character, so releasing Shift here does not alter it.
    if (shift) {
        CheckDlgButton(m_hWnd, kShiftId, BST_UNCHECKED);
        UpdateCaptions();
    }
    // Setting the window text resets the caret, so it is placed again. The step of 1 relies on
    // insert being a single character.
    PlaceFieldCaret(field, inserted ? start + 1 : start);
}

void KeyboardDialog::Backspace()
{
    BackspaceInField(Field());
}

void KeyboardDialog::Clear()
{
    ::ui::SetWindowText(Field(), CString());
    ::ui::SetFocus(Field());
}

void KeyboardDialog::Accept()
{
    // Read before the dialog ends, while the field still exists. ShowKeyboardDialog takes the text
    // over when it sees the result 5.
    text = ::ui::GetWindowText(Field());
    EndDialog(5);
}

void KeyboardDialog::OnOK()
{
    // The platform's OK command is swallowed: only the OK key accepts.
}

BOOL KeyboardDialog::OnCommand(WPARAM wParam, LPARAM lParam)
{
    const int id = LOWORD(wParam);
    // Button clicks carry the control's handle in lParam; commands without one, and other
    // notifications, go to the base class.
    if (HIWORD(wParam) != BN_CLICKED || lParam == 0)
        return Dialog::OnCommand(wParam, lParam);
    switch (id) {
    case kOkId:
        Accept();
        return TRUE;
    case kCancelId:
        EndDialog(0);
        return TRUE;
    case kClearId:
        Clear();
        return TRUE;
    case kBackspaceId:
        Backspace();
        return TRUE;
    case kSpaceId:
        InsertText(u" ");
        return TRUE;
    case kEnterId:
        // Two calls, because InsertText moves the caret by one character each time.
        InsertText(u"\r");
        InsertText(u"\n");
        return TRUE;
    case kCapsLockId:
    case kShiftId:
    case kAccentId:
        UpdateCaptions();
        return TRUE;
    default:
        break;
    }
    if (const Key* key = FindKey(id); key != nullptr && key->accentLower != 0) {
        // The members may be older than the last toggle, so they are refreshed before the layer is
        // chosen. With Caps Lock on and Shift off, key 1249 inserts Q.
        ReadStates();
        InsertText(CString(LayerCharacter(id, m_accents, capsLock != shift)));
        return TRUE;
    }
    return Dialog::OnCommand(wParam, lParam);
}

bool KeyboardDialog::PreTranslateMessage(MSG* msg)
{
    // The hardware Enter key arrives here as a key press that the dialog manager would
    // turn into the swallowed OK command: it is handled as the character 13.
    const bool enterKey = msg->message == WM_KEYDOWN && msg->wParam == VK_RETURN;
    if (msg->message == WM_CHAR || enterKey) {
        ::ui::SetFocus(Field());
        const int c = enterKey ? 13 : static_cast<int>(msg->wParam & 0xFF);
        // The low 16 bits of lParam hold the repeat count, so a held key reported once with a
        // count of 3 inserts three characters. Enter counts once.
        const int count = enterKey ? 1 : std::max(1, static_cast<int>(msg->lParam & 0xFFFF));
        // Code 39, the apostrophe, is not inserted. Of the codes below 32, just 8 and 13 have an
        // effect.
        if (c >= 32 && c != 39) {
            for (int i = 0; i < count; ++i)
                InsertText(CString(static_cast<char16_t>(c)));
        } else if (c == 8) {
            for (int i = 0; i < count; ++i)
                Backspace();
        } else if (c == 13) {
            // In a single-line request the hardware Enter key works like the OK key.
            if (enterAllowed) {
                InsertText(u"\r");
                InsertText(u"\n");
            } else {
                Accept();
            }
        }
        // Reporting the key press as handled keeps it from the dialog manager and from being
        // translated into a character 13, which would insert a second line break.
        if (enterKey)
            return true;
        // The field is read-only: passing the character on changes nothing.
    }
    return Dialog::PreTranslateMessage(msg);
}


// The text goes in as the start value and comes out changed only when the result is 5; on Cancel,
// result 0, the caller's text is left as it was. The fields must be filled before DoModal, because
// OnInitDialog reads them.
int ShowKeyboardDialog(AppState& state, const KeyboardRequest& request, CString& text)
{
    KeyboardDialog dialog;
    dialog.appState = &state;
    dialog.title = request.title;
    dialog.maxLength = request.maxLength;
    dialog.password = request.password;
    dialog.enterAllowed = request.enterAllowed;
    dialog.keepTaskBar = request.keepTaskBar;
    dialog.widthFactor = request.widthFactor;
    dialog.heightFactor = request.heightFactor;
    dialog.captions = request.captions;
    dialog.capsLock = request.capsLock;
    dialog.shift = request.shift;
    dialog.text = text;
    const int result = static_cast<int>(dialog.DoModal());
    if (result == 5)
        text = dialog.text;
    return result;
}
