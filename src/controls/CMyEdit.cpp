// The Input control: an edit window joined to the page's control interface, with the
// filtering, corrections, checks and value forms of its input kinds.
#include "controls/CMyEdit.h"

#include "actions/Executor.h"
#include "actions/RaiseEvent.h"
#include "controls/BackColor.h"
#include "foundation/Conversions.h"
#include "foundation/DatePatterns.h"
#include "pages/CMyFormDlg.h"
#include "pages/ControlContainer.h"
#include "pages/ControlDefinitionRow.h"
#include "platform/ui/Messages.h"
#include "platform/ui/Paint.h"
#include "runtime/AppState.h"
#include "runtime/Variables.h"

#include <algorithm>

namespace {

constexpr char16_t kGroupSeparator = 29;  // sent by barcode scanners inside their data
constexpr int32_t kEnterKey = 13;

// Only the ASCII digits count; digits of other scripts are refused.
bool IsDigit(char16_t unit)
{
    return unit >= u'0' && unit <= u'9';
}

// TimeStamp is not among these kinds: GetValue and StoreTypedValue treat it in branches of their
// own.
bool IsDateOrTimeKind(InputKind kind)
{
    return kind == InputKind::Date || kind == InputKind::Time || kind == InputKind::DateTime;
}

// A value of a date or time kind through its pattern: parse by one, format by another.
CString ParseByKind(InputKind kind, const CString& text, const CString& pattern)
{
    // The default branch serves DateTime. Callers pass only the three date and time kinds;
    // StoreTypedValue turns TimeStamp into DateTime first.
    switch (kind) {
    case InputKind::Date: return ParseDateByPattern(text, pattern);
    case InputKind::Time: return ParseTimeByPattern(text, pattern);
    default: return ParseDateTimeByPattern(text, pattern);
    }
}

CString FormatByKind(InputKind kind, const CString& value, const CString& pattern)
{
    switch (kind) {
    case InputKind::Date: return FormatDate(value, pattern);
    case InputKind::Time: return FormatTime(value, pattern);
    default: return FormatDateTime(value, pattern);
    }
}

CString RemoveAll(CString text, char16_t unit)
{
    text.Remove(unit);
    return text;
}

}  // namespace

CMyEdit::CMyEdit()
{
    type = static_cast<int32_t>(ControlType::Input);
    backColor = u"255255255";
}

// The flag falls before the window is destroyed. KeyPressed and OnChildNotify hold their own
// reference to it, so when actions delete the Input beneath them they can see that and leave the
// members alone.
CMyEdit::~CMyEdit()
{
    *m_alive = false;
    DestroyWindow();
}

uint8_t CMyEdit::TypeFlag() const
{
    return Kind() == InputKind::Number ? kVariableNumber : kVariableText;
}

// ---- Loading ------------------------------------------------------------------------------

void CMyEdit::LoadClassSettings(const ControlDefinitionRow& row, const ControlLoadContext&)
{
    valueKind = row.Int(PGDIPT);
    settings.multiLine = row.Text(PGDSTP) == u"1";
    settings.displayPattern = row.Text(PGDMSK);
    settings.valuePattern = row.Text(PGDMKV);
    settings.stampPrefix = row.Text(PGDFCE);
    settings.allowNegative = row.Int(PGDANE) != 0;
    settings.autoFill = row.Int(PGDATF) == 1;
    settings.defaultValue = row.Text(PGDDFV);
    // Whether a limit exists is kept apart from its number, because zero is a limit too: "0" in
    // the row allows no characters, an empty text sets no limit. Minimum, maximum and decimals
    // follow the same scheme.
    settings.hasMaximumLength = !row.Text(PGDMXL).IsEmpty();
    settings.maximumLength = row.Int(PGDMXL);
    settings.hasMinimum = !row.Text(PGDMNV).IsEmpty();
    settings.minimum = row.Double(PGDMNV);
    settings.hasMaximum = !row.Text(PGDMXV).IsEmpty();
    settings.maximum = row.Double(PGDMXV);
    settings.hasDecimals = !row.Text(PGDDEC).IsEmpty();
    settings.decimals = row.Int(PGDDEC);
}

void CMyEdit::SetEventFlags(const CString& events)
{
    ControlBase::SetEventFlags(events);
    m_flags.Assign(*this);
}

bool CMyEdit::SetChangeEventEnabled(bool enabled)
{
    // The setting from before the call is returned, so a caller can switch the event off for a
    // while and then restore it.
    const bool previous = m_flags.IsSet(kChange);
    m_flags.Set(kChange, enabled);
    ControlBase::SetChangeEventEnabled(enabled);
    return previous;
}

// ---- Appearance ---------------------------------------------------------------------------

void CMyEdit::SetAlignment(int32_t code)
{
    alignment = code;
    if (GetWindow() == nullptr)
        return;
    // Codes other than 2 and 3 align left. Without a window the code is only stored, and
    // CreateControl turns it into a style.
    const ui::DWORD style = code == 2 ? ui::ES_CENTER : code == 3 ? ui::ES_RIGHT : ui::ES_LEFT;
    ModifyStyle(ui::ES_ALIGNMASK, style);
    ui::Window::Invalidate(ui::TRUE);
}

void CMyEdit::SetBackColor(const CString& colorText)
{
    // A copy: the text may be our own back colour, which the shared part overwrites (a
    // fault once: CreateControl lost a malformed or "-2" colour that way). The Input
    // knows no button face: every negative colour is transparent, and a text that is not
    // nine digits is black.
    const CString color = colorText;
    if (GetWindow() != nullptr)
        ui::Window::Invalidate(ui::TRUE);
    ControlBase::SetBackColor(BrushColorText(color));  // brush, then the refresh rule
    backColor = color;
}

void CMyEdit::SetBorder(int32_t kind)
{
    ControlBase::SetBorder(kind);
    if (GetWindow() == nullptr)
        return;
    // With a caption shape the window is placed again through LayoutRect, which takes in the
    // frame's insets; otherwise a repaint is enough.
    if (captionShape != nullptr)
        Relayout();
    else
        ui::Window::Invalidate(ui::TRUE);
}

void CMyEdit::SetReadOnly(bool readOnly)
{
    m_readOnly = readOnly;
    if (GetWindow() == nullptr)
        return;
    ui::EditControl::SetReadOnly(readOnly);
    // A read-only Input also leaves the tab order, and returns to it when it becomes writable.
    if (readOnly)
        ModifyStyle(ui::WS_TABSTOP, 0);
    else
        ModifyStyle(0, ui::WS_TABSTOP);
}

void CMyEdit::SetSelection(int32_t start, int32_t end, bool noScroll)
{
    if (GetWindow() != nullptr)
        SetSel(start, end, noScroll);
}

// ---- Window -------------------------------------------------------------------------------

ui::RECT CMyEdit::LayoutRect() const
{
    // The window lies inside the frame. For a rectangle of 10, 10, 110, 34 (left, top, right,
    // bottom) with insets of 2 across and 3 down and border kind 2, the result is 12, 14, 107, 31:
    // the border takes one more pixel at the top and at the right only.
    ui::RECT rect = ScaledRect();
    const FrameShape frame = GetFrameInsets();
    const int32_t framed = borderKind == 2 ? 1 : 0;
    rect.left += frame.insetX;
    rect.right -= frame.insetX + framed;
    rect.top += frame.insetY + framed;
    rect.bottom -= frame.insetY;
    return rect;
}

void CMyEdit::Relayout()
{
    if (GetWindow() == nullptr)
        return;
    RecreateGdiObjects();
    MoveWindow(LayoutRect(), ui::TRUE);
}

int32_t CMyEdit::CreateControl(ui::HWND parent, int32_t windowId)
{
    if (GetWindow() != nullptr) {
        Relayout();
        return 1;
    }
    ui::DWORD style = ui::WS_CHILD | ui::WS_TABSTOP | (ShowsOnCurrentPlane() ? ui::WS_VISIBLE : 0);
    // Only the Text kind can have several lines; there ES_WANTRETURN makes Enter start a new line.
    // The other kinds scroll sideways in one line.
    if (Kind() == InputKind::Text && settings.multiLine)
        style |= ui::ES_MULTILINE | ui::WS_VSCROLL | ui::ES_AUTOVSCROLL | ui::ES_WANTRETURN;
    else
        style |= ui::ES_AUTOHSCROLL;
    if (alignment == 2)
        style |= ui::ES_CENTER;
    else if (alignment == 3)
        style |= ui::ES_RIGHT;
    const bool created = ui::EditControl::Create(style, LayoutRect(), parent, static_cast<ui::UINT>(windowId));
    if (created) {
        // A text left from an earlier window would make HandleChange take the same text in the new
        // window for one already handled.
        m_changeHandledText.Empty();  // a new window starts empty
        SetWindowId(windowId);
        SetBackColor(backColor);
        Enable(enabled);
        SetReadOnly(m_readOnly);
        SetBorder(borderKind);
        // The mask character is set before SetValue fills the window, so the password does not
        // appear in plain letters first.
        if (Kind() == InputKind::Password)
            SetPasswordChar(u'*');
        SetMargins(2, 2);
        // Comes after the settings above, since putting the text in can already run the change
        // handling and its event.
        SetValue(value);
        ui::SetWindowPos(GetSafeHwnd(), ui::HWND_TOP, 0, 0, 0, 0, ui::SWP_NOMOVE | ui::SWP_NOSIZE);
    }
    RecreateGdiObjects();
    return created ? 1 : 0;
}

void CMyEdit::DestroyControl()
{
    if (GetWindow() == nullptr)
        return;
    // Must be read before the window goes, because GetValue then returns only the stored value.
    // For a TimeStamp this call makes a new stamp.
    value = GetValue();
    ControlBase::DestroyControl();
    SetWindowId(0);
}

// ---- Value --------------------------------------------------------------------------------

void CMyEdit::SetValue(const CString& newValue)
{
    value = newValue;
    m_storedValue = newValue;
    // Written even without a window, so the bound variables follow the value before the Input is
    // created.
    WriteBoundVariables(*this, newValue, TypeFlag());
    if (GetWindow() == nullptr)
        return;
    CString shown = newValue;
    // A date or time passes through a neutral form: it is parsed by the value pattern, formatted
    // back for m_storedValue, and formatted by the display pattern for the window. StoreTypedValue
    // goes the opposite way. An empty pattern leaves out its step, and an empty value skips them
    // all.
    if (IsDateOrTimeKind(Kind()) && !newValue.IsEmpty()) {
        CString canonical = newValue;
        if (!settings.valuePattern.IsEmpty()) {
            canonical = ParseByKind(Kind(), newValue, settings.valuePattern);
            m_storedValue = FormatByKind(Kind(), canonical, settings.valuePattern);
        }
        shown = settings.displayPattern.IsEmpty() ? canonical
                                                  : FormatByKind(Kind(), canonical, settings.displayPattern);
    }
    // The change handling can run actions that close the page. The handle is kept in a local so
    // that MarkChanged is called only while the window still exists.
    const ui::HWND self = GetSafeHwnd();
    SetTextAndHandleChange(shown);
    if (ui::IsWindow(self))
        MarkChanged();
}

CString CMyEdit::GetValue()
{
    if (GetWindow() == nullptr)
        return value;
    // The window shows the display form, so the stored value form is preferred; the window's text
    // serves only while nothing is stored.
    if (IsDateOrTimeKind(Kind()))
        return m_storedValue.IsEmpty() ? GetWindowText() : m_storedValue;
    // Reading a TimeStamp has effects: each call with a window makes a new stamp, shows it and
    // writes it to the bound variables. Two reads in a row are therefore not a way to compare
    // values.
    if (Kind() == InputKind::TimeStamp) {
        const CString stamp = settings.stampPrefix + GetTimeStampText(m_stampCounter);
        const ui::HWND self = GetSafeHwnd();
        SetTextAndHandleChange(stamp);
        if (ui::IsWindow(self))
            WriteBoundVariables(*this, stamp, kVariableText);
        return stamp;
    }
    return GetWindowText();
}

void CMyEdit::RefreshDisplayedValue()
{
    // Date and time kinds are filled only with autoFill set, whereas TimeStamp and TerminalCode
    // below are renewed regardless of it. The current moment is formatted by the value pattern
    // because SetValue expects its text in that form.
    if (settings.autoFill) {
        if (Kind() == InputKind::Date || Kind() == InputKind::Time) {
            CString date;
            CString time;
            GetCurrentDateTime(&date, &time);
            SetValue(Kind() == InputKind::Date ? FormatDate(date, settings.valuePattern)
                                               : FormatTime(time, settings.valuePattern));
        } else if (Kind() == InputKind::DateTime) {
            CString date;
            CString time;
            GetTimeStamp(m_stampCounter, date, time);
            SetValue(FormatDateTime(date + time, settings.valuePattern));
        }
    }
    if (Kind() == InputKind::TimeStamp) {
        SetValue(settings.stampPrefix + GetTimeStampText(m_stampCounter));
    } else if (Kind() == InputKind::TerminalCode) {
        // Without an application state the code is empty, and that empty text is shown and written
        // like any other.
        const CString code = appState != nullptr ? appState->terminalCode : CString();
        SetValue(code);
        WriteBoundVariables(*this, code, kVariableText);
    }
}

void CMyEdit::StoreTypedValue()
{
    if (GetWindow() == nullptr)
        return;
    const InputKind kind = Kind();
    // The way back from SetValue: the shown text is parsed by the display pattern and formatted by
    // the value pattern. The result goes to m_storedValue, which GetValue returns for date and
    // time kinds. The member named value is not touched; DestroyControl brings it up to date.
    if (IsDateOrTimeKind(kind) || kind == InputKind::TimeStamp) {
        CString text = EditText();
        const InputKind patternKind = kind == InputKind::TimeStamp ? InputKind::DateTime : kind;
        if (!settings.displayPattern.IsEmpty())
            text = ParseByKind(patternKind, text, settings.displayPattern);
        if (!settings.valuePattern.IsEmpty())
            text = FormatByKind(patternKind, text, settings.valuePattern);
        m_storedValue = text;
        WriteBoundVariables(*this, text, TypeFlag());
        return;
    }
    WriteBoundVariables(*this, EditText(), TypeFlag());
}

// ---- Typing, corrections and checks ------------------------------------------------------------

bool CMyEdit::AcceptCharacter(char16_t character)
{
    // Besides the digits, four control codes pass unconditionally; what is neither of these, a
    // minus nor a point is refused.
    if (Kind() == InputKind::Number) {
        if (character == 3 || character == 8 || character == 22 || character == 24 || IsDigit(character))
            return true;
        const CString text = GetWindowText();
        // A minus is taken only at the very start, with nothing selected and none in the text yet:
        // "12" with the caret in front can become "-12". Whether negative numbers are allowed is
        // not asked here; LimitNumberText removes the sign afterwards if they are not.
        if (character == u'-') {
            int start = 0;
            int end = 0;
            GetSel(start, end);
            return start == 0 && end == 0 && text.Find(u'-') < 0;
        }
        if (character == u'.')
            return text.Find(u'.') < 0;
        return false;
    }
    // The separator is added at the end of the text, wherever the caret stood. Returning false
    // then stops the default handling of the same character, so that it is not processed twice.
    if (character == kGroupSeparator && !m_readOnly) {
        const int length = GetWindowText().GetLength();
        SetSel(length, length, true);
        ReplaceSel(CString(kGroupSeparator));
        if (GetSafeHwnd()) {
            const int end = GetWindowText().GetLength();
            SetSel(end, end);
        }
        return false;
    }
    return true;
}

CString CMyEdit::LimitNumberText(CString text) const
{
    // With two decimals "12.345" has its point at index 2 and is cut to 5 characters, "12.34".
    // With zero decimals or fewer the point goes as well, leaving "12". A text without a point is
    // not cut.
    const int point = text.Find(u'.');
    if (settings.hasDecimals && point >= 0)
        text = settings.decimals <= 0 ? text.Left(point) : text.Left(point + settings.decimals + 1);
    if (!settings.allowNegative)
        text = RemoveAll(text, u'-');
    return text;
}

void CMyEdit::SetWindowTextKeepingSelection(const CString& newText)
{
    // Setting the text moves the caret, so the selection is read first and put back afterwards,
    // limited to the new length: a caret at 5 in a text shortened to 4 characters ends at 4.
    int start = 0;
    int end = 0;
    GetSel(start, end);
    const ui::HWND self = GetSafeHwnd();
    SetTextAndHandleChange(newText);
    if (!ui::IsWindow(self))
        return;
    const int length = GetWindowText().GetLength();
    SetSel(std::min(start, length), std::min(end, length));
}

void CMyEdit::SetTextAndHandleChange(const CString& newText)
{
    const ui::HWND self = GetSafeHwnd();
    SetWindowText(newText);
    // Inside a notification the change is handled here directly, so the handling is finished when
    // this method returns. Should the window report the same change as well, HandleChange finds
    // the text already handled and does nothing.
    if (m_notificationDepth > 0 && ui::IsWindow(self))
        HandleChange();
}

void CMyEdit::HandleChange()
{
    // The control's own text, not a copy of the window's, and the lengths compared first
    // (the texts' own comparison walks their common length even when the lengths
    // differ): the change of a character at the end of a long text costs no more than
    // one in a short text.
    const CString& text = EditText();
    if (text.GetLength() == m_changeHandledText.GetLength() && text == m_changeHandledText)
        return;
    // Recorded before any correction or event, because both can lead back into this method and the
    // comparison above must then see the text now being handled.
    m_changeHandledText = EditText();
    // With the counter at 0 this change becomes number 1. One nested correction raises the counter
    // to 2, which is not above 1 + 1, so this change still raises its event. If the actions for
    // the corrected text changed it once more, the counter is 3 and this method stops.
    const uint64_t handled = ++m_changesHandled;
    const ui::HWND self = GetSafeHwnd();
    // Corrections come before the event, so that the event's actions find the variables written
    // and the text within its limits.
    CorrectChangedText();
    // A correction handles the change to its corrected text first (one nested handling);
    // the change that caused it raises its own event after. When the actions of the
    // corrected text changed the text again, their changes were handled inside: a second
    // event here would double the work at every level of a self-feeding change.
    if (m_changesHandled > handled + 1)
        return;
    if (ui::IsWindow(self))
        OnTextChanged();
}

void CMyEdit::CorrectChangedText()
{
    // The text is stored as typed first. If a correction follows, its nested handling stores
    // again, so the corrected text is the one that remains in the variables.
    StoreTypedValue();
    const InputKind kind = Kind();
    // A Text without a maximum length has nothing to correct, and leaving here avoids fetching the
    // window's text at each change.
    if (kind == InputKind::Text && !settings.hasMaximumLength)
        return;
    const CString text = GetWindowText();
    if (kind == InputKind::Text && settings.hasMaximumLength && text.GetLength() > settings.maximumLength) {
        // The character just typed (before the caret) comes out again.
        int start = 0;
        int end = 0;
        GetSel(start, end);
        // With a maximum of 5, typing X into "abcde" after the b gives "abXcde" with the caret at
        // 3. Left(2) and Mid(3) join to "abcde", and the caret goes back to 2. With the caret at 0
        // nothing is taken out here.
        CString corrected = start > 0 ? text.Left(start - 1) + text.Mid(start) : text;
        // Cuts what is still too long, for instance after several characters were inserted at
        // once. A negative maximum counts as 0 and empties the text.
        corrected = corrected.Left(std::max(settings.maximumLength, 0));
        const ui::HWND self = GetSafeHwnd();
        SetTextAndHandleChange(corrected);
        if (ui::IsWindow(self))
            SetSel(std::max(start - 1, 0), std::max(end - 1, 0));
        return;
    }
    CString corrected = text;
    if (kind == InputKind::Number) {
        corrected = LimitNumberText(text);
    } else if (IsDateOrTimeKind(kind)) {
        // differs: date-input-without-pattern
        // Without a display pattern there is nothing to hold the text to: it stays as
        // typed (filtering by an empty pattern would empty every text).
        if (settings.displayPattern.IsEmpty())
            return;
        const CString& pattern = settings.displayPattern;
        CString kept;
        // Digits stay, and so does each character that occurs anywhere in the pattern; its
        // position is not compared. Whether the text is a valid date or time is decided in
        // CheckOnFocusLoss.
        for (char16_t unit : text.Str())
            if (IsDigit(unit) || pattern.Find(unit) >= 0)
                kept += unit;
        // The pattern's length limits the text. In a time pattern "/PM" takes up three characters
        // that the typed text does not have, so a pattern of 14 characters with it allows 11.
        CString lengthPattern = pattern;
        if (kind == InputKind::Time)
            lengthPattern.Replace(CString(u"/PM"), CString());
        corrected = kept.Left(lengthPattern.GetLength());
    } else {
        return;
    }
    // Setting the text only when it differs ends the nesting: the handling of the corrected text
    // finds nothing more to correct.
    if (corrected != text)
        SetWindowTextKeepingSelection(corrected);
}

// Called from OnChildNotify for EN_KILLFOCUS, with m_notificationDepth raised. A text replaced
// here therefore passes through HandleChange at once, which stores it and may raise the change
// event.
void CMyEdit::CheckOnFocusLoss()
{
    const InputKind kind = Kind();
    const CString text = GetWindowText();
    CString checked = text;
    // Date and time checks need a display pattern to check against and a stored value; without
    // either, the text stays as it is.
    const bool patterned = !settings.displayPattern.IsEmpty() && !m_storedValue.IsEmpty();
    if (kind == InputKind::Text) {
        if (settings.hasMaximumLength && text.GetLength() > settings.maximumLength)
            checked = text.Left(std::max(settings.maximumLength, 0));
    } else if (kind == InputKind::Number) {
        // A number out of range is emptied, not moved to the nearest limit: with a maximum of 20,
        // "25" becomes an empty text and not "20".
        if (settings.hasMinimum && StringToDouble(checked) < settings.minimum)
            checked.Empty();
        if (settings.hasMaximum && StringToDouble(checked) > settings.maximum)
            checked.Empty();
        checked = LimitNumberText(checked);
    } else if (kind == InputKind::Date && patterned) {
        if (IsValidDate(text, settings.displayPattern) == 0)
            checked.Empty();
    } else if (kind == InputKind::DateTime && patterned) {
        if (IsValidDateTime(text, settings.displayPattern) == 0)
            checked.Empty();
    } else if (kind == InputKind::Time && patterned) {
        // A one-digit hour gains its leading zero.
        if (text.GetLength() >= 2 && IsDigit(text[0]) && !IsDigit(text[1]) && settings.displayPattern.GetLength() >= 3 &&
            text[1] == settings.displayPattern[2])
            checked = u"0" + text;
        // The text checked here already has its added zero: under a pattern with a colon as third
        // character, "9:30" has become "09:30". An invalid time is emptied by the common step at
        // the end.
        if (IsValidTime(checked, settings.displayPattern) == 0) {
            checked.Empty();
        } else if (checked != text) {
            // The padded time is set and stored here, and the return keeps the common step below
            // from setting it a second time.
            const ui::HWND self = GetSafeHwnd();
            SetTextAndHandleChange(checked);
            if (ui::IsWindow(self))
                StoreTypedValue();
            return;
        }
    }
    if (checked != text)
        SetTextAndHandleChange(checked);
}

// ---- Events and keys ----------------------------------------------------------------------

void CMyEdit::OnTextChanged()
{
    // A false result means that the actions closed the page, so no member may be used after it.
    if (m_flags.IsSet(kChange) && !RaiseControlEvent(*this, u"X6", u"Input::Whenever Modified (", GetSafeHwnd()))
        return;
    // A transparent Input does not paint its own background. The page beneath has to be drawn
    // again, or the old letters would remain under the new ones.
    if (StringToInt(backColor) < 0 && container != nullptr && container->parentWindow) {
        const ui::RECT rect = ScaledRect();
        ui::InvalidateRect(container->parentWindow, &rect, ui::FALSE);
    }
}

ui::LRESULT CMyEdit::DefaultThenRaise(ui::UINT message, ui::WPARAM wParam, ui::LPARAM lParam, EventIndex event,
                                      const char16_t* traceWord)
{
    // The default handling comes first, so the event's actions find the focus or the caret already
    // changed. The handle shows whether the window survived, and m_dialogEdit keeps the event from
    // being raised.
    const ui::HWND self = GetSafeHwnd();
    const ui::LRESULT result = ui::EditControl::WindowProc(message, wParam, lParam);
    if (ui::IsWindow(self) && m_flags.IsSet(event) && !m_dialogEdit)
        RaiseControlEvent(*this, m_flags.Code(event), traceWord, self);
    return result;
}

ui::LRESULT CMyEdit::OnKillFocus(ui::WPARAM wParam, ui::LPARAM lParam)
{
    const ui::HWND self = GetSafeHwnd();
    const ui::HWND receiver = ui::HWND::FromParam(static_cast<uintptr_t>(wParam));
    // The default handling reports EN_KILLFOCUS, which runs the focus loss checks.
    const ui::LRESULT result = ui::EditControl::WindowProc(ui::WM_KILLFOCUS, wParam, lParam);
    // The receiver is null when no window gets the focus. The checks have run by then, but the
    // repaint, the writing of the variables and the event are left out.
    if (!ui::IsWindow(self) || !receiver)
        return result;
    if (StringToInt(backColor) < 0 && container != nullptr && container->parentWindow) {
        const ui::RECT rect = ScaledRect();
        ui::InvalidateRect(container->parentWindow, &rect, ui::TRUE);
        ui::UpdateWindow(container->parentWindow);
    }
    if (m_dialogEdit || !ui::IsWindow(self))
        return result;
    // Written before the event, so that its actions read the final value. For a TimeStamp,
    // GetValue makes a new stamp here, and its change handling is the reason for testing the
    // window once more below.
    WriteBoundVariables(*this, GetValue(), TypeFlag());
    if (ui::IsWindow(self) && m_flags.IsSet(kLoseFocus))
        RaiseControlEvent(*this, u"X3", u"Input::LooseFocus (", self);
    return result;
}

ui::LRESULT CMyEdit::OnKey(ui::UINT message, ui::WPARAM wParam, ui::LPARAM lParam)
{
    const int32_t key = static_cast<int32_t>(wParam);
    // Mode 1 acts when a key goes down, mode 3 when it goes down and again when it comes up, and
    // other modes only when it comes up. Without an application state mode 2 applies.
    const int mode = appState != nullptr ? appState->flags.eventKeyMode : 2;
    const bool chosen = message == ui::WM_KEYDOWN ? (mode == 1 || mode == 3) : mode != 1;
    // Enter runs no key action here and is not forwarded to the page; it goes straight to the
    // default handling.
    if (chosen && key != kEnterKey) {
        if (m_keyActionCount < 0)
            LoadInputKeyActions();
        const ui::HWND self = GetSafeHwnd();
        const bool unused = KeyPressed(key);
        if (!ui::IsWindow(self))
            return 0;  // the actions closed the page
        // A key is forwarded to the page only if neither the Input's event nor its key actions
        // used it. A used key still reaches the default handling below, so it keeps its effect in
        // the text.
        if (unused && !ForwardKeyToPage(*this, message, key))
            return 0;
    }
    return ui::EditControl::WindowProc(message, wParam, lParam);
}

bool CMyEdit::KeyPressed(int32_t keyCode)
{
    if (m_keyActionCount < 0)
        LoadInputKeyActions();
    // Set before anything runs, so that the actions can read which key started them.
    if (appState != nullptr)
        appState->lastKeyCode = keyCode;
    const std::shared_ptr<bool> alive = m_alive;
    const ui::HWND self = GetSafeHwnd();
    // The flag is tested first, through the local copy that outlives the object. The handle counts
    // only if there was a window at the start, so an Input without one is not taken for closed.
    auto gone = [&] { return !*alive || (self && !ui::IsWindow(self)); };
    bool eventRan = false;
    if (m_flags.IsSet(kKeyPressed)) {
        RaiseControlEvent(*this, u"X15", u"Input::KeyPressed (", name, self, &eventRan);
        // False also stands for a closed page: the caller then neither forwards the key nor goes
        // on with this Input.
        if (gone())
            return false;
    }
    bool keyActionRan = false;
    if (m_keyActionCount > 0 && page != nullptr) {
        // Copies: the actions may close the page and delete this Input meanwhile.
        std::vector<CommandArgs> records = m_keyActions;
        const std::vector<int32_t> codes = m_commandCodes;
        const std::vector<int32_t> keys = m_keyCodes;
        keyActionRan = ExecuteActions(*page, records, codes, id, CString(), CString(), keyCode, keys, nullptr,
                                      nullptr, nullptr, true);
        if (gone())
            return false;
    }
    // True means that the key is still free for the page.
    return !eventRan && !keyActionRan;
}

void CMyEdit::LoadInputKeyActions()
{
    // A negative count means not loaded yet, while zero means loaded without any actions. The rows
    // are thus read at the first key that needs them and not again after a successful read.
    if (m_keyActionCount >= 0)
        return;
    if (page == nullptr) {
        m_keyActionCount = 0;  // a free-standing Input has no actions to load
        return;
    }
    ActionRows rows;
    std::vector<int32_t> keys;
    if (!ReadKeyBoundActions(page->GetProjectDatabase(), page->projectPrefix, page->pageId, id, rows, keys)) {
        ShowActionMessage(kActionsReadErrorMessage);
        return;  // stays unloaded: the next key tries again
    }
    // The count is taken before the records are moved out, as a moved-from vector no longer tells
    // its size.
    m_keyActionCount = static_cast<int32_t>(rows.records.size());
    m_keyActions = std::move(rows.records);
    m_commandCodes = std::move(rows.codes);
    m_keyCodes = std::move(keys);
}

// ---- Messages -----------------------------------------------------------------------------

ui::LRESULT CMyEdit::WindowProc(ui::UINT message, ui::WPARAM wParam, ui::LPARAM lParam)
{
    switch (message) {
    case ui::WM_CHAR: {
        // A refused character ends here and never reaches the edit window. AcceptCharacter may
        // have inserted it itself by then, as it does with the group separator.
        if (!AcceptCharacter(static_cast<char16_t>(wParam)))
            return 0;
        const ui::HWND self = GetSafeHwnd();
        const ui::LRESULT result = ui::EditControl::WindowProc(message, wParam, lParam);
        // Stores after the default handling, when the character is in the text. HandleChange
        // stores only if the text differs from the one last handled; this call does not depend on
        // that.
        if (ui::IsWindow(self))
            StoreTypedValue();
        return result;
    }
    case ui::WM_SETFOCUS:
        return DefaultThenRaise(message, wParam, lParam, kGetFocus, u"Input::GetFocus (");
    case ui::WM_LBUTTONUP:
        return DefaultThenRaise(message, wParam, lParam, kClick, u"Input::Click (");
    case ui::WM_LBUTTONDBLCLK:
        return DefaultThenRaise(message, wParam, lParam, kDoubleClick, u"Input::DoubleClick (");
    case ui::WM_KILLFOCUS:
        return OnKillFocus(wParam, lParam);
    case ui::WM_KEYDOWN:
    case ui::WM_KEYUP:
        return OnKey(message, wParam, lParam);
    case ui::WM_RBUTTONUP:
        // Without the flag the message goes on to the default handling, which asks for the context
        // menu.
        if (m_flags.IsSet(kRightClick)) {
            // Consumed: the right button goes no further once its event ran.
            RaiseControlEvent(*this, u"X18", u"Input::RClick (", GetSafeHwnd());
            return 0;
        }
        break;
    case ui::WM_CONTEXTMENU:
        // The keyboard's request (the Menu key, Shift+F10), also while editing text; the
        // right button's release raised its RClick above and asks for no menu besides.
        if (m_flags.IsSet(kRightClick) && ui::HWND::FromParam(wParam) == GetSafeHwnd()) {
            RaiseControlEvent(*this, u"X18", u"Input::RClick (", GetSafeHwnd());
            return 0;
        }
        break;
    case ui::WM_VSCROLL:
    case ui::WM_MOUSEWHEEL:
        // A coloured or transparent background is drawn again under the scrolled text.
        ui::Window::Invalidate(ui::TRUE);
        break;
    default:
        break;
    }
    return ui::EditControl::WindowProc(message, wParam, lParam);
}

bool CMyEdit::OnChildNotify(ui::UINT message, ui::WPARAM wParam, ui::LPARAM lParam, ui::LRESULT* result)
{
    if (message != ui::WM_COMMAND)
        return ui::EditControl::OnChildNotify(message, wParam, lParam, result);
    const ui::UINT code = ui::HIWORD(wParam);
    // Other notifications are left to the caller by returning false.
    if (code != ui::EN_CHANGE && code != ui::EN_KILLFOCUS)
        return false;
    // The object may be gone when the handling returns (actions may close the page).
    const std::shared_ptr<bool> alive = m_alive;
    // While this is above zero, SetTextAndHandleChange handles its changes itself. It is a count
    // and not a flag because a notification can arrive inside another one.
    ++m_notificationDepth;
    if (code == ui::EN_CHANGE) {
        HandleChange();
    } else {
        CheckOnFocusLoss();
    }
    // The counter is a member, so it may be lowered only if the object still exists; the flag is
    // read through the local copy.
    if (*alive)
        --m_notificationDepth;
    if (result != nullptr)
        *result = 0;
    // Only EN_CHANGE is reported as finished. EN_KILLFOCUS returns false although its checks have
    // run, so the caller can process it further.
    return code == ui::EN_CHANGE;
}
