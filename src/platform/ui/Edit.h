// The edit control (window class "EDIT"): one line that scrolls sideways under the
// caret, or several lines that wrap (or scroll sideways with ES_AUTOHSCROLL) with an
// optional vertical scroll bar; password characters, read-only, alignment, margins,
// a caret and a selection moved by the stylus and the keys, cut/copy/paste through the
// layer's clipboard (Clipboard.h), a length limit, and the EN_* notifications to the
// parent. Every change of the text, typed or set by a message (WM_SETTEXT,
// EM_REPLACESEL, WM_PASTE ...), sends EN_UPDATE and then EN_CHANGE at once and as the
// last thing the change does, so a handler may set the text again (the change runs
// again inside it) or destroy the window. Characters reach the control as WM_CHAR:
// a subclass or a derived class that does not pass a character on keeps it out.
// Colours are asked of the parent with WM_CTLCOLOREDIT, or WM_CTLCOLORSTATIC while
// the control is read-only or disabled, before each paint.
#pragma once

#include "platform/ui/Window.h"

#include <vector>

class QFontMetrics;

namespace ui {

// Edit styles.
constexpr DWORD ES_LEFT = 0x0000;
constexpr DWORD ES_CENTER = 0x0001;
constexpr DWORD ES_RIGHT = 0x0002;
constexpr DWORD ES_MULTILINE = 0x0004;
constexpr DWORD ES_UPPERCASE = 0x0008;    // typed and pasted letters become upper case
constexpr DWORD ES_LOWERCASE = 0x0010;    // ... lower case
constexpr DWORD ES_PASSWORD = 0x0020;     // shows '*' (or EM_SETPASSWORDCHAR's) for each character
constexpr DWORD ES_AUTOVSCROLL = 0x0040;
constexpr DWORD ES_AUTOHSCROLL = 0x0080;  // one line: scrolls sideways; several lines: no wrapping
constexpr DWORD ES_NOHIDESEL = 0x0100;    // the selection shows also without the focus
constexpr DWORD ES_READONLY = 0x0800;
constexpr DWORD ES_WANTRETURN = 0x1000;   // several lines: Enter is a new line, not the default button
constexpr DWORD ES_NUMBER = 0x2000;       // only digits can be typed
constexpr DWORD ES_ALIGNMASK = 0x0003;

// Edit messages. Texts travel as `const CString*` in lParam, as WM_SETTEXT's do.
constexpr UINT EM_GETSEL = 0x00B0;             // wParam, lParam: DWORD* start, end (may be null); returns start | end << 16
constexpr UINT EM_SETSEL = 0x00B1;             // wParam anchor, lParam caret; (0, -1) all; anchor -1 removes the selection
constexpr UINT EM_GETRECT = 0x00B2;            // lParam RECT*: the formatting rectangle
constexpr UINT EM_LINESCROLL = 0x00B6;         // wParam characters sideways, lParam lines (several lines only)
constexpr UINT EM_SCROLLCARET = 0x00B7;
constexpr UINT EM_GETMODIFY = 0x00B8;
constexpr UINT EM_SETMODIFY = 0x00B9;          // wParam the flag
constexpr UINT EM_GETLINECOUNT = 0x00BA;
constexpr UINT EM_LINEINDEX = 0x00BB;          // wParam line (-1: the caret's) -> first character, -1 past the end
constexpr UINT EM_LINELENGTH = 0x00C1;         // wParam a character (-1: the caret's line) -> that line's length
constexpr UINT EM_REPLACESEL = 0x00C2;         // lParam const CString*; the limit applies
constexpr UINT EM_GETLINE = 0x00C4;            // wParam line, lParam char16_t* whose first unit gives its room
constexpr UINT EM_LIMITTEXT = 0x00C5;          // wParam the limit in characters (0: the largest)
constexpr UINT EM_SETLIMITTEXT = EM_LIMITTEXT;
constexpr UINT EM_CANUNDO = 0x00C6;            // always false: there is no undo
constexpr UINT EM_UNDO = 0x00C7;
constexpr UINT EM_LINEFROMCHAR = 0x00C9;       // wParam a character (-1: the caret) -> its line
constexpr UINT EM_SETPASSWORDCHAR = 0x00CC;    // wParam the character, 0 shows the text again
constexpr UINT EM_EMPTYUNDOBUFFER = 0x00CD;
constexpr UINT EM_GETFIRSTVISIBLELINE = 0x00CE;
constexpr UINT EM_SETREADONLY = 0x00CF;        // wParam the flag
constexpr UINT EM_GETPASSWORDCHAR = 0x00D2;
constexpr UINT EM_SETMARGINS = 0x00D3;         // wParam EC_* which, lParam left | right << 16
constexpr UINT EM_GETMARGINS = 0x00D4;
constexpr UINT EM_GETLIMITTEXT = 0x00D5;
constexpr UINT EM_POSFROMCHAR = 0x00D6;        // wParam a character -> x | y << 16, client coordinates
constexpr UINT EM_CHARFROMPOS = 0x00D7;        // lParam x | y << 16 -> character | line << 16
constexpr WPARAM EC_LEFTMARGIN = 0x0001;
constexpr WPARAM EC_RIGHTMARGIN = 0x0002;
constexpr WPARAM EC_USEFONTINFO = 0xFFFF;

// The clipboard messages, answered by edit controls.
constexpr UINT WM_CUT = 0x0300;
constexpr UINT WM_COPY = 0x0301;
constexpr UINT WM_PASTE = 0x0302;
constexpr UINT WM_CLEAR = 0x0303;
constexpr UINT WM_UNDO = 0x0304;

// Edit notifications (high word of WM_COMMAND's wParam; lParam the control).
constexpr UINT EN_SETFOCUS = 0x0100;
constexpr UINT EN_KILLFOCUS = 0x0200;
constexpr UINT EN_CHANGE = 0x0300;   // after the text changed and was laid out
constexpr UINT EN_UPDATE = 0x0400;   // just before EN_CHANGE
constexpr UINT EN_ERRSPACE = 0x0500;
constexpr UINT EN_MAXTEXT = 0x0501;  // typed or pasted text was cut at the limit
constexpr UINT EN_HSCROLL = 0x0601;
constexpr UINT EN_VSCROLL = 0x0602;

// The largest text an edit takes by default, and with a limit of 0.
constexpr int kEditDefaultLimit = 32767;
constexpr int kEditLargestLimit = 0x7FFFFFFE;

class EditControl : public Window {
public:
    EditControl() { m_lines.push_back(Line{}); }
    ~EditControl() override { DestroyWindow(); }
    bool Create(DWORD style, const RECT& rect, HWND parent, UINT id)
    {
        return Window::Create(u"EDIT", u"", style | WS_CHILD, rect, parent, id);
    }
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;

    // Short forms of the messages (each sends its message, so subclasses see it).
    void GetSel(int& start, int& end) const;
    void SetSel(int start, int end, bool noScroll = false);
    void ReplaceSel(const CString& text);
    void LimitText(int limit);
    int GetLimitText() const;
    // The text as the control holds it (the window text while the window stands), read
    // without a copy: a handler of each change reads it at the cost of a short text.
    const CString& EditText() const { return m_text; }
    void SetPasswordChar(char16_t character);
    char16_t GetPasswordChar() const;
    void SetReadOnly(bool readOnly);
    void SetMargins(int left, int right);
    bool LineScroll(int lines, int characters = 0);
    int GetLineCount() const;
    int GetFirstVisibleLine() const;
    int LineIndex(int line = -1) const;
    int LineFromChar(int index = -1) const;
    bool GetModify() const;
    void SetModify(bool modified = true);
    void Cut();
    void Copy();
    void Paste();
    void Clear();

protected:
    virtual void Paint();

private:
    struct Line {
        int start = 0;   // first unit of the line
        int length = 0;  // units shown (without the line break)
        int next = 0;    // first unit of the following line
        int width = 0;   // several lines: the width of the units shown
    };

    bool IsMultiLine() const { return (GetStyle() & ES_MULTILINE) != 0; }
    bool Wraps() const { return IsMultiLine() && !(GetStyle() & ES_AUTOHSCROLL); }
    bool IsReadOnly() const { return (GetStyle() & ES_READONLY) != 0; }
    CString DisplayText() const;
    RECT FormatRect() const;
    int VisibleLines() const;
    void Layout();
    // The layout after the units [from, from + removed) were replaced by `inserted` units:
    // only their advances are measured, so a character typed at the end of a long text
    // costs the same as one typed into a short one.
    void LayoutAfterReplace(int from, int removed, int inserted);
    // Several lines: the line that starts at `lineStart`, cut to `width` when `wrap`.
    Line LineFrom(int lineStart, int width, bool wrap) const;
    // Several lines: lays out again the lines that the units [changedFrom, changedTo) of
    // the new text (`delta` more units than before) may change, and moves the others.
    void RelayoutLines(int changedFrom, int changedTo, int delta);
    // The widest line of several: a line's width added to or taken from the count.
    void NoteWidth(int width);
    void ForgetWidth(int width);
    // The advance of the shown unit at `index`, measured with `metrics` (0 for breaks,
    // tabs and the second half of a pair).
    int MeasureAdvance(const QFontMetrics& metrics, int index) const;
    int Advance(int index, int x) const;
    int PrefixX(const Line& line, int count) const;
    int LineWidth(const Line& line) const;
    int AlignOffset(const Line& line) const;
    int LineOfIndex(int index) const;
    POINT PositionOfIndex(int index) const;
    int IndexFromPoint(POINT point) const;
    int NextIndex(int index) const;
    int PreviousIndex(int index) const;
    int WordStart(int index) const;
    int WordEnd(int index) const;
    int SelectionStart() const { return m_anchor < m_caret ? m_anchor : m_caret; }
    int SelectionEnd() const { return m_anchor < m_caret ? m_caret : m_anchor; }
    void ClampScroll();
    bool ScrollCaretIntoView();
    void UpdateCaret();
    void UpdateScrollBar();
    void SelectionMoved();
    void SetTextInternal(const CString& text);
    // Replaces the units [from, to) of the text by `text` in place, then lays it out again.
    void ReplaceTextInternal(int from, int to, const CString& text);
    // Replaces the selection by `text`; with `userEdit` the limit and the letter-case
    // styles apply. Sends the notifications last; false when nothing changed.
    bool ReplaceSelection(CString text, bool userEdit);
    // Sends the notifications to the parent, stopping when the window is gone.
    void Notify(std::initializer_list<UINT> codes);
    void OnKeyDown(UINT key);
    void OnChar(char16_t character);
    void OnButtonDown(POINT point, WPARAM keys);
    void SelectWordAt(int index);
    void ScrollLines(int delta);

    CString m_text;
    int m_anchor = 0;
    int m_caret = 0;
    int m_limit = kEditDefaultLimit;
    char16_t m_passwordChar = 0;
    bool m_modified = false;
    int m_leftMargin = 1;
    int m_rightMargin = 1;
    int m_scrollX = 0;        // pixels scrolled sideways
    int m_firstLine = 0;      // several lines: the top line shown
    int m_desiredX = -1;      // Up/Down keep this column
    std::vector<Line> m_lines;
    std::vector<int> m_advances;  // width of each unit of the shown text (tabs: 0, worked out per line)
    // The x of each index from the start of the line that starts at m_prefixStart (the
    // last line asked for), worked out as far as it was asked for (m_prefixValid + 1
    // entries); a change at an index drops those after it.
    mutable std::vector<int> m_prefixX{0};
    mutable int m_prefixStart = 0;
    mutable int m_prefixValid = 0;
    // Several lines: the width of the widest line, and how many lines are that wide
    // (0: worked out again from every line).
    int m_widest = 0;
    int m_widestLines = 0;
    int m_lineHeight = 12;
    int m_averageWidth = 6;
    bool m_dragging = false;
    bool m_clickValid = false;
    DWORD m_lastClickTime = 0;
    POINT m_lastClickPoint;
};

}  // namespace ui
