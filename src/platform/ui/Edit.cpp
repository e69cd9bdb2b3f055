// The edit control: text, selection and caret, layout into lines, scrolling, painting,
// the keys and the stylus, the clipboard messages and the notifications.
#include "platform/ui/Edit.h"

#include "platform/ui/Caret.h"
#include "platform/ui/Clipboard.h"
#include "platform/ui/GdiInternal.h"
#include "platform/ui/Input.h"
#include "platform/ui/MessageQueue.h"
#include "platform/ui/Paint.h"
#include "platform/ui/Screen.h"
#include "platform/ui/WindowInternal.h"

#include <QFontMetrics>

#include <algorithm>
#include <cstdlib>

namespace ui {

namespace {

// Two taps this close in time and place make a double tap (a word is selected).
constexpr DWORD kDoubleTapMs = 500;
constexpr int kDoubleTapDistance = 4;
// Lines scrolled for one WHEEL_DELTA of wheel movement.
constexpr int kWheelLines = 3;

// A character outside the 16-bit range takes two units, a high surrogate and then a low one.
// Indices into the text count units, so the steps below use these two tests to move over such a
// pair as one character.
bool IsLowSurrogate(char16_t unit) { return unit >= 0xDC00 && unit <= 0xDFFF; }
bool IsHighSurrogate(char16_t unit) { return unit >= 0xD800 && unit <= 0xDBFF; }
bool IsBreak(char16_t unit) { return unit == u'\r' || unit == u'\n'; }
bool IsSpace(char16_t unit) { return unit == u' ' || unit == u'\t'; }
// Punctuation counts as part of a word, since only spaces, tabs and breaks end one: "a,b" is a
// single word for the word keys and the double tap.
bool IsWordUnit(char16_t unit) { return !IsSpace(unit) && !IsBreak(unit); }

// The length of the line break at `index` (2 for "\r\n", 1 for a lone "\r" or "\n").
int BreakLength(const CString& text, int index)
{
    // An index at or past the end gives 0, so callers may add the result to an index without
    // testing for the end of the text first.
    if (index >= text.GetLength() || !IsBreak(text[index]))
        return 0;
    return text[index] == u'\r' && index + 1 < text.GetLength() && text[index + 1] == u'\n' ? 2 : 1;
}

// Upper case wins when both styles are set. ReplaceSelection calls this for user edits only; text
// that arrives by WM_SETTEXT keeps its case.
CString ApplyCase(CString text, DWORD style)
{
    if (style & ES_UPPERCASE)
        text.MakeUpper();
    else if (style & ES_LOWERCASE)
        text.MakeLower();
    return text;
}

// Negative values reach the messages as a wide unsigned parameter. Only the low 32 bits are kept
// and read as signed, so -1 comes back as -1 whether the sender widened it with zeros or with
// ones.
int SignedParam(uintptr_t value)
{
    return static_cast<int32_t>(static_cast<uint32_t>(value));
}

}  // namespace

// ---- short forms ----

void EditControl::GetSel(int& start, int& end) const
{
    // The positions are taken through the two pointers and not from the message's result, which
    // packs them into 16 bits each and is -1 once either is above 65535.
    DWORD s = 0;
    DWORD e = 0;
    ::ui::SendMessage(m_hWnd, EM_GETSEL, reinterpret_cast<WPARAM>(&s), reinterpret_cast<LPARAM>(&e));
    start = static_cast<int>(s);
    end = static_cast<int>(e);
}

// EM_SETSEL moves the selection without scrolling, so bringing the caret into view takes a second
// message, left out for noScroll.
void EditControl::SetSel(int start, int end, bool noScroll)
{
    ::ui::SendMessage(m_hWnd, EM_SETSEL, static_cast<WPARAM>(start), static_cast<LPARAM>(end));
    if (!noScroll)
        ::ui::SendMessage(m_hWnd, EM_SCROLLCARET, 0, 0);
}

// The parameter is the address of a CString, not of characters, and the handler reads it as such.
// The text counts as a user edit there: case style, length limit and the fit test of a one-line
// control apply to it, while the read-only style is not asked.
void EditControl::ReplaceSel(const CString& text)
{
    ::ui::SendMessage(m_hWnd, EM_REPLACESEL, 0, reinterpret_cast<LPARAM>(&text));
}

// A limit of 0 stands for the largest one, kEditLargestLimit. A text already longer than a new
// limit is not cut.
void EditControl::LimitText(int limit) { ::ui::SendMessage(m_hWnd, EM_LIMITTEXT, static_cast<WPARAM>(limit), 0); }
int EditControl::GetLimitText() const { return static_cast<int>(::ui::SendMessage(m_hWnd, EM_GETLIMITTEXT, 0, 0)); }
void EditControl::SetPasswordChar(char16_t c) { ::ui::SendMessage(m_hWnd, EM_SETPASSWORDCHAR, c, 0); }
char16_t EditControl::GetPasswordChar() const
{
    return static_cast<char16_t>(::ui::SendMessage(m_hWnd, EM_GETPASSWORDCHAR, 0, 0));
}
void EditControl::SetReadOnly(bool readOnly) { ::ui::SendMessage(m_hWnd, EM_SETREADONLY, readOnly ? 1 : 0, 0); }
void EditControl::SetMargins(int left, int right)
{
    ::ui::SendMessage(m_hWnd, EM_SETMARGINS, EC_LEFTMARGIN | EC_RIGHTMARGIN, MAKELPARAM(left, right));
}
// The horizontal amount travels in wParam and the lines in lParam, the reverse of this method's
// parameters. False means the control has one line only.
bool EditControl::LineScroll(int lines, int characters)
{
    return ::ui::SendMessage(m_hWnd, EM_LINESCROLL, static_cast<WPARAM>(characters), static_cast<LPARAM>(lines)) != 0;
}
int EditControl::GetLineCount() const { return static_cast<int>(::ui::SendMessage(m_hWnd, EM_GETLINECOUNT, 0, 0)); }
int EditControl::GetFirstVisibleLine() const
{
    return static_cast<int>(::ui::SendMessage(m_hWnd, EM_GETFIRSTVISIBLELINE, 0, 0));
}
int EditControl::LineIndex(int line) const
{
    return static_cast<int>(::ui::SendMessage(m_hWnd, EM_LINEINDEX, static_cast<WPARAM>(line), 0));
}
int EditControl::LineFromChar(int index) const
{
    return static_cast<int>(::ui::SendMessage(m_hWnd, EM_LINEFROMCHAR, static_cast<WPARAM>(index), 0));
}
bool EditControl::GetModify() const { return ::ui::SendMessage(m_hWnd, EM_GETMODIFY, 0, 0) != 0; }
void EditControl::SetModify(bool modified) { ::ui::SendMessage(m_hWnd, EM_SETMODIFY, modified ? 1 : 0, 0); }
void EditControl::Cut() { ::ui::SendMessage(m_hWnd, WM_CUT, 0, 0); }
void EditControl::Copy() { ::ui::SendMessage(m_hWnd, WM_COPY, 0, 0); }
void EditControl::Paste() { ::ui::SendMessage(m_hWnd, WM_PASTE, 0, 0); }
void EditControl::Clear() { ::ui::SendMessage(m_hWnd, WM_CLEAR, 0, 0); }

// ---- layout ----

CString EditControl::DisplayText() const
{
    // The result has one character for each unit of m_text, so an index into the text is good for
    // the shown text as well. A control of several lines ignores the password character.
    if (!m_passwordChar || IsMultiLine())
        return m_text;
    return CString(m_passwordChar, m_text.GetLength());
}

// The area the text is laid out in, in client coordinates. It is never narrower than 1 pixel nor
// lower than one line, however small the control or large the margins, so widths and row counts
// taken from it stay usable. For one line in a client area 30 high with a line height of 16, 14
// pixels are spare and the text starts at 7.
RECT EditControl::FormatRect() const
{
    RECT box = GetClientRect();
    box.left += m_leftMargin;
    box.right = std::max(box.left + 1, box.right - m_rightMargin);
    if (IsMultiLine()) {
        box.top += 1;
    } else {
        // One line stands in the middle of a taller control.
        const int spare = box.Height() - m_lineHeight;
        box.top += spare > 0 ? spare / 2 : 0;
    }
    box.bottom = std::max(box.top + m_lineHeight, box.bottom);
    return box;
}

// Counts whole lines only: a client area 100 high with the text starting at 1 and lines of 16
// gives 99 / 16 = 6. At least 1 is returned, which keeps paging and the scroll limits working in a
// control lower than a line.
int EditControl::VisibleLines() const
{
    const RECT box = GetClientRect();
    return std::max(1, (box.bottom - FormatRect().top) / std::max(1, m_lineHeight));
}

// The width of the unit at `index` when it stands `x` pixels from the start of its line. Only a
// shown tab depends on x: it reaches to the next multiple of eight average widths. With an average
// width of 6 the stops are 48 apart, so a tab at x 50 is 46 wide, and one exactly at 48 takes the
// full 48. The index must be below the text's length.
int EditControl::Advance(int index, int x) const
{
    const CString& text = m_text;
    if (index < text.GetLength() && text[index] == u'\t' && !(m_passwordChar && !IsMultiLine())) {
        const int stop = std::max(1, m_averageWidth * 8);
        return (x / stop + 1) * stop - x;
    }
    return m_advances[static_cast<size_t>(index)];
}

// The x, from the line's start, at which unit `count` of the line begins. The sums of one line are
// remembered, the line last asked for, and only the missing ones are added, so repeated questions
// along a long line do not start over. Entry 0 is never written here and keeps the 0 it got from
// the resize.
int EditControl::PrefixX(const Line& line, int count) const
{
    count = std::clamp(count, 0, line.length);
    // The remembered sums are known by the line's start alone. Whatever changes text, font or
    // advances must therefore cut m_prefixValid back, as Layout and LayoutAfterReplace do, or old
    // positions would be returned for a line that starts at the same index.
    if (line.start != m_prefixStart) {
        m_prefixStart = line.start;
        m_prefixValid = 0;
    }
    if (m_prefixX.size() < static_cast<size_t>(line.length) + 1)
        m_prefixX.resize(static_cast<size_t>(line.length) + 1);
    for (; m_prefixValid < count; ++m_prefixValid) {
        const int x = m_prefixX[static_cast<size_t>(m_prefixValid)];
        m_prefixX[static_cast<size_t>(m_prefixValid) + 1] = x + Advance(line.start + m_prefixValid, x);
    }
    return m_prefixX[static_cast<size_t>(count)];
}

int EditControl::LineWidth(const Line& line) const
{
    // The layout stores no width for a one-line control, so its width is summed on demand.
    return IsMultiLine() ? line.width : PrefixX(line, line.length);
}

// The distance from the left of the format area to the line's first unit. In an area 100 wide a
// line of 39 leaves 60 spare: 30 when centred, 60 when right-aligned. A line that fills the area
// or is wider starts at 0, so scrolling begins at its left end.
int EditControl::AlignOffset(const Line& line) const
{
    const DWORD align = GetStyle() & ES_ALIGNMASK;
    if (align == ES_LEFT)
        return 0;
    const RECT box = FormatRect();
    const int spare = box.Width() - 1 - LineWidth(line);  // one pixel for the caret
    if (spare <= 0)
        return 0;
    return align == ES_CENTER ? spare / 2 : spare;
}

// Every unit gets an entry of its own, so advances and text share their indices. The high half of
// a pair carries the width of the whole character and the low half 0. Breaks take no room, and a
// tab is 0 here because Advance works out its width from its place in the line.
int EditControl::MeasureAdvance(const QFontMetrics& metrics, int index) const
{
    // The shown text: one line of a password shows its character in place of each unit.
    const bool hidden = m_passwordChar && !IsMultiLine();
    const int length = m_text.GetLength();
    const char16_t unit = hidden ? m_passwordChar : m_text[index];
    if (IsBreak(unit) || unit == u'\t' || IsLowSurrogate(unit))
        return 0;
    if (IsHighSurrogate(unit) && index + 1 < length) {
        const QChar pair[2] = {QChar(unit), QChar(hidden ? m_passwordChar : m_text[index + 1])};
        return metrics.horizontalAdvance(QString(pair, 2));
    }
    return metrics.horizontalAdvance(QChar(unit));
}

// Brings the layout up to date after m_text has changed, while m_advances still describes the text
// before the change. The sizes must fit together: replacing "b" in "abc" by "xy" gives 3 - 1 + 2 =
// 4, the new length. If they do not, everything is laid out anew. The line height and average
// width are not measured again, so a change of font needs Layout.
void EditControl::LayoutAfterReplace(int from, int removed, int inserted)
{
    const int length = m_text.GetLength();
    if (from < 0 || removed < 0 || inserted < 0 || from + removed > static_cast<int>(m_advances.size()) ||
        static_cast<int>(m_advances.size()) - removed + inserted != length) {
        Layout();
        return;
    }
    const QFontMetrics metrics(detail::QtFont(GetFont()));
    const auto at = m_advances.begin() + from;
    m_advances.erase(at, at + removed);
    m_advances.insert(m_advances.begin() + from, static_cast<size_t>(inserted), 0);
    // The unit before the change may have become (or stopped being) half of a pair.
    const int first = std::max(0, from - 1);
    const int last = std::min(length, from + inserted + 1);
    for (int i = first; i < last; ++i)
        m_advances[static_cast<size_t>(i)] = MeasureAdvance(metrics, i);
    // The x worked out from a line start before the change stay up to the change.
    m_prefixValid = first < m_prefixStart ? 0 : std::min(m_prefixValid, first - m_prefixStart);
    if (IsMultiLine())
        RelayoutLines(first, last, inserted - removed);
    else
        m_lines.assign(1, Line{0, length, length});
    // Comes after the lines are settled, since the scroll limits are worked out from their number
    // and widths.
    ClampScroll();
}

// Lays out the one line that starts at `lineStart`: its length without the break, the start of the
// line after it, and its width. With units 3 wide and a width of 12, "ab cd" reaches x 9 after the
// space, "c" still fits at 12, and "d" would reach 15, so the line is cut after the space: length
// 3, next 3, width 9.
EditControl::Line EditControl::LineFrom(int lineStart, int width, bool wrap) const
{
    const int length = m_text.GetLength();
    int x = 0;
    int lastBreak = -1;
    int lastBreakX = 0;
    int i = lineStart;
    while (i < length && !IsBreak(m_text[i])) {
        const char16_t unit = m_text[i];
        // Two exceptions to the cut below: a space never starts a new line but hangs over the
        // edge, and the first unit of a line is taken even when it is wider than the control.
        // Without the second a very narrow control would produce empty lines without end.
        const int w = Advance(i, x);
        if (wrap && !IsSpace(unit) && x + w > width && i > lineStart) {
            // Cut after the last space of the line, or inside a word longer than the line.
            if (lastBreak > lineStart)
                return Line{lineStart, lastBreak - lineStart, lastBreak, lastBreakX};
            return Line{lineStart, i - lineStart, i, x};
        }
        x += w;
        if (IsSpace(unit)) {
            lastBreak = i + 1;
            lastBreakX = x;
        }
        ++i;
    }
    // At the end of the text the break length is 0, so the next start equals the length; otherwise
    // it lies behind the break.
    return Line{lineStart, i - lineStart, i + BreakLength(m_text, i), x};
}

// The text and its advances are already the new ones here, while m_lines still has the old
// positions. The changed range is given in the new text, and `delta` is what an old position
// behind the change must be moved by. With lines at 0, 10 and 20 and two units inserted at 5, the
// old line at 10 is met again when a new line starts at 12.
void EditControl::RelayoutLines(int changedFrom, int changedTo, int delta)
{
    // A line's cut depends on the units up to the start of the line after next at most:
    // the lines from two before the first changed unit's are laid out again, until one
    // starts past the change where a line started before (shifted by the change); from
    // there on the lines are the old ones, moved.
    const int length = m_text.GetLength();
    const int width = FormatRect().Width() - 1;
    const bool wrap = Wraps();
    const size_t firstLine = static_cast<size_t>(std::max(0, LineOfIndex(changedFrom) - 2));
    std::vector<Line> laidOut;
    size_t resume = m_lines.size();  // the first old line kept
    size_t old = firstLine;
    for (int start = m_lines[firstLine].start;;) {
        if (start >= changedTo) {
            // Both sequences of starts only grow, so `old` moves forward through the lines once
            // and is never set back.
            while (old < m_lines.size() && m_lines[old].start + delta < start)
                ++old;
            if (old < m_lines.size() && m_lines[old].start + delta == start) {
                resume = old;
                break;
            }
        }
        const Line line = LineFrom(start, width, wrap);
        laidOut.push_back(line);
        // The end was reached without meeting an old line: `resume` still stands behind the last
        // one, and all old lines from firstLine on are replaced.
        if (line.start + line.length == length)
            break;
        start = line.next;
    }
    // The widths of the replaced lines are taken out of the count before the lines are erased, as
    // they are read from them.
    for (size_t i = firstLine; i < resume; ++i)
        ForgetWidth(m_lines[i].width);
    for (const Line& line : laidOut)
        NoteWidth(line.width);
    // The kept lines hold the same units as before, so only their positions move; length and width
    // stay.
    for (size_t i = resume; i < m_lines.size(); ++i) {
        m_lines[i].start += delta;
        m_lines[i].next += delta;
    }
    m_lines.erase(m_lines.begin() + static_cast<std::ptrdiff_t>(firstLine),
                  m_lines.begin() + static_cast<std::ptrdiff_t>(resume));
    m_lines.insert(m_lines.begin() + static_cast<std::ptrdiff_t>(firstLine), laidOut.begin(), laidOut.end());
    // No line of the greatest known width is left, so the next lower one has to be searched. If
    // widths were 50, 80 and 60 and the line of 80 became 40, the count fell to 0 and this pass
    // finds 60. While another line of 80 remains, the pass is spared.
    if (m_widestLines == 0) {
        m_widest = 0;
        for (const Line& line : m_lines)
            NoteWidth(line.width);
    }
}

// m_widest is the width of the widest line and m_widestLines the number of lines that have it. The
// count lets a line be taken away again without looking at all the others.
void EditControl::NoteWidth(int width)
{
    if (width > m_widest) {
        m_widest = width;
        m_widestLines = 1;
    } else if (width == m_widest) {
        ++m_widestLines;
    }
}

// Only lowers the count; m_widest still holds the old width when it reaches 0. The caller must
// then gather the widths again, as RelayoutLines does.
void EditControl::ForgetWidth(int width)
{
    if (width == m_widest && m_widestLines > 0)
        --m_widestLines;
}

// Works everything out from the whole text. The order matters: the format area of one line needs
// the line height, tabs need the average width, and the cutting of lines needs the advances.
// m_lines has at least one line afterwards, even for an empty text, and the other methods index
// into it without testing.
void EditControl::Layout()
{
    const QFont& font = detail::QtFont(GetFont());
    const QFontMetrics metrics(font);
    m_lineHeight = std::max(1, metrics.height());
    m_averageWidth = std::max(1, metrics.averageCharWidth());
    const int length = m_text.GetLength();
    m_advances.assign(static_cast<size_t>(length), 0);
    for (int i = 0; i < length; ++i)
        m_advances[static_cast<size_t>(i)] = MeasureAdvance(metrics, i);
    m_prefixValid = 0;

    m_lines.clear();
    if (!IsMultiLine()) {
        // The width is left out here; LineWidth sums it when asked.
        m_lines.push_back(Line{0, length, length});
        ClampScroll();
        return;
    }
    // One pixel is kept back for the caret, so that it can stand behind a full line.
    const int width = FormatRect().Width() - 1;
    const bool wrap = Wraps();
    m_widest = 0;
    m_widestLines = 0;
    for (int start = 0;;) {
        const Line line = LineFrom(start, width, wrap);
        m_lines.push_back(line);
        NoteWidth(line.width);
        // A text ending in a break gets an empty last line, on which the caret can stand. "a\r\n"
        // first gives a line of length 1 with 0 + 1 different from 3, so the loop goes on at 3 and
        // adds a line of length 0, which ends it.
        if (line.start + line.length == length)
            break;
        start = line.next;
    }
    ClampScroll();
}

int EditControl::LineOfIndex(int index) const
{
    // The last line that starts at or before the index (the lines' starts only grow).
    const auto after = std::upper_bound(m_lines.begin(), m_lines.end(), index,
                                        [](int at, const Line& line) { return at < line.start; });
    return after == m_lines.begin() ? 0 : static_cast<int>(after - m_lines.begin()) - 1;
}

// The upper left corner of the unit, in client coordinates. Text scrolled out to the left or above
// gives negative values. An index inside a line break is placed at the end of its line, as PrefixX
// limits the count to the line's length.
POINT EditControl::PositionOfIndex(int index) const
{
    const RECT box = FormatRect();
    const int lineIndex = LineOfIndex(index);
    const Line& line = m_lines[static_cast<size_t>(lineIndex)];
    const int x = box.left + AlignOffset(line) + PrefixX(line, index - line.start) - m_scrollX;
    const int y = box.top + (lineIndex - (IsMultiLine() ? m_firstLine : 0)) * m_lineHeight;
    return POINT{x, y};
}

// The counterpart of PositionOfIndex. It finds an index for points outside the text too: the row
// is limited to the existing lines, a point left of the line gives its start and one to the right
// its end.
int EditControl::IndexFromPoint(POINT point) const
{
    const RECT box = FormatRect();
    int lineIndex = 0;
    if (IsMultiLine()) {
        // Plain division would round towards 0 and put a point just above the text on the first
        // shown row. This form gives -1 for 1 to 16 pixels above it and -2 for 17 to 32 with a
        // line height of 16, so dragging above the control moves up through the text.
        const int row = point.y < box.top ? -1 - (box.top - point.y - 1) / m_lineHeight
                                          : (point.y - box.top) / m_lineHeight;
        lineIndex = std::clamp(m_firstLine + row, 0, static_cast<int>(m_lines.size()) - 1);
    }
    const Line& line = m_lines[static_cast<size_t>(lineIndex)];
    const int target = point.x - box.left - AlignOffset(line) + m_scrollX;
    int x = 0;
    for (int i = 0; i < line.length; ++i) {
        const int w = Advance(line.start + i, x);
        // The nearer edge of an ordinary unit is taken: for one 10 wide, the first 5 pixels put
        // the caret before it and the rest behind it.
        if (target < x + (w + 1) / 2) {
            int index = line.start + i;
            if (index > 0 && IsLowSurrogate(m_text[index]))
                --index;
            return index;
        }
        x += w;
    }
    return line.start + line.length;
}

// One step to the right for the caret. A line break and a surrogate pair are passed whole, so the
// caret does not stop inside them: in "a\r\nb" index 1 leads to 3. At the end it stays.
int EditControl::NextIndex(int index) const
{
    const int length = m_text.GetLength();
    if (index >= length)
        return length;
    const int breakLength = BreakLength(m_text, index);
    if (breakLength)
        return index + breakLength;
    ++index;
    if (index < length && IsLowSurrogate(m_text[index]))
        ++index;
    return index;
}

// The reverse of NextIndex: in "a\r\nb" index 3 leads back to 1. At the start it stays.
int EditControl::PreviousIndex(int index) const
{
    if (index <= 0)
        return 0;
    --index;
    if (index > 0 && m_text[index] == u'\n' && m_text[index - 1] == u'\r')
        --index;
    else if (index > 0 && IsLowSurrogate(m_text[index]))
        --index;
    return index;
}

int EditControl::WordStart(int index) const
{
    // Back over spaces, then over the word before them.
    while (index > 0 && !IsWordUnit(m_text[index - 1]) && !IsBreak(m_text[index - 1]))
        --index;
    // With only spaces between the index and a line break, the step goes over the break to the end
    // of the line before. In "x\r\n  y" index 5 first goes back to 3 and then to 1.
    if (index > 0 && IsBreak(m_text[index - 1]))
        return PreviousIndex(index);
    while (index > 0 && IsWordUnit(m_text[index - 1]))
        --index;
    return index;
}

// Goes to the start of the next word, not to the end of this one: in "foo  bar" index 0 leads to
// 5. A line break ends the walk, and only an index that stands right at a break passes over it.
int EditControl::WordEnd(int index) const
{
    const int length = m_text.GetLength();
    if (index < length && IsBreak(m_text[index]))
        return NextIndex(index);
    while (index < length && IsWordUnit(m_text[index]))
        ++index;
    while (index < length && IsSpace(m_text[index]))
        ++index;
    return index;
}

// Keeps both scroll positions within the text. Sideways, 2 pixels beyond the widest line may be
// shown, which leaves room for the caret at its end: a widest line of 150 in an area of 100 allows
// up to 52. Downwards the last page stays full: 20 lines with 6 visible allow a first line up to
// 14.
void EditControl::ClampScroll()
{
    const int widest = IsMultiLine() ? m_widest : LineWidth(m_lines.front());
    const int room = FormatRect().Width();
    m_scrollX = std::clamp(m_scrollX, 0, std::max(0, widest + 2 - room));
    if (IsMultiLine())
        m_firstLine = std::clamp(m_firstLine, 0, std::max(0, static_cast<int>(m_lines.size()) - VisibleLines()));
    else
        m_firstLine = 0;
}

// Returns whether the view moved. It brings the scroll bar along but neither repaints nor places
// the caret; both are left to the caller.
bool EditControl::ScrollCaretIntoView()
{
    const int oldX = m_scrollX;
    const int oldLine = m_firstLine;
    const int lineIndex = LineOfIndex(m_caret);
    if (IsMultiLine()) {
        const int visible = VisibleLines();
        if (lineIndex < m_firstLine)
            m_firstLine = lineIndex;
        else if (lineIndex >= m_firstLine + visible)
            m_firstLine = lineIndex - visible + 1;
    }
    if (!Wraps()) {
        const Line& line = m_lines[static_cast<size_t>(lineIndex)];
        const int caretX = AlignOffset(line) + PrefixX(line, m_caret - line.start);
        // When the caret is outside, the view moves a quarter of the width further than needed, so
        // the next few units typed do not scroll again. With a room of 100, no scroll and the
        // caret at 120, the new position is 120 - 100 + 2 + 25 = 47, which ClampScroll may still
        // lower when the text is shorter.
        const int room = FormatRect().Width();
        if (caretX < m_scrollX)
            m_scrollX = std::max(0, caretX - room / 4);
        else if (caretX > m_scrollX + room - 2)
            m_scrollX = caretX - room + 2 + room / 4;
    }
    ClampScroll();
    if (m_scrollX != oldX || m_firstLine != oldLine) {
        UpdateScrollBar();
        return true;
    }
    return false;
}

void EditControl::UpdateScrollBar()
{
    if (!IsMultiLine() || !(GetStyle() & WS_VSCROLL))
        return;
    SCROLLINFO info;
    info.fMask = SIF_RANGE | SIF_PAGE | SIF_POS | SIF_DISABLENOSCROLL;
    // With the range ending at the last line and a page of the visible lines, the furthest
    // position of the thumb is the number of lines less the visible ones, the same limit
    // ClampScroll keeps for m_firstLine.
    info.nMin = 0;
    info.nMax = static_cast<int>(m_lines.size()) - 1;
    info.nPage = static_cast<UINT>(VisibleLines());
    info.nPos = m_firstLine;
    SetScrollInfo(m_hWnd, SB_VERT, &info, TRUE);
}

void EditControl::UpdateCaret()
{
    // Only the window with the focus may place the caret; otherwise a text changed from the
    // program would move the caret another control is showing.
    if (::ui::GetFocus() != m_hWnd)
        return;
    POINT at = PositionOfIndex(m_caret);
    const RECT client = GetClientRect();
    if (at.y < 0 || at.y >= client.bottom)
        at.y = -10000;  // the caret's line is scrolled away
    SetCaretPos(std::max(0, at.x), at.y);
}

void EditControl::SelectionMoved()
{
    // Scrolling comes first, because the caret's place on the screen is worked out from the scroll
    // positions.
    ScrollCaretIntoView();
    Invalidate(FALSE);
    UpdateCaret();
}

// ---- changes ----

void EditControl::Notify(std::initializer_list<UINT> codes)
{
    // The handles and the id are fetched before the first message, since a handler may destroy
    // this control. The window is tested before each code, so nothing is sent for a control that
    // is gone.
    const HWND self = m_hWnd;
    const HWND parent = GetParent();
    const int id = GetDlgCtrlID();
    if (!parent)
        return;
    for (UINT code : codes) {
        if (!IsWindow(self))
            return;
        ::ui::SendMessage(parent, WM_COMMAND, MAKEWPARAM(id, static_cast<int>(code)), static_cast<LPARAM>(self.Value()));
    }
}

// The window's own copy is set by calling the default procedure directly. Sending WM_SETTEXT would
// come back to this control's handler, which calls this method.
void EditControl::SetTextInternal(const CString& text)
{
    m_text = text;
    ::ui::DefWindowProc(m_hWnd, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(&m_text));
    Layout();
}

void EditControl::ReplaceTextInternal(int from, int to, const CString& text)
{
    const int oldLength = m_text.GetLength();
    m_text.Delete(from, to - from);
    m_text.Insert(from, text);
    // The window's copy of the text changes in the same place (an edit has no caption to
    // draw again); a copy that differs in length is replaced whole.
    {
        // The lock covers the change of the window's copy only and is released before the layout.
        detail::Guard guard(detail::WindowLock());
        if (detail::WindowRecord* r = detail::Find(m_hWnd)) {
            if (r->text.GetLength() == oldLength) {
                r->text.Delete(from, to - from);
                r->text.Insert(from, text);
            } else {
                r->text = m_text;
            }
        }
    }
    LayoutAfterReplace(from, to - from, text.GetLength());
}

bool EditControl::ReplaceSelection(CString text, bool userEdit)
{
    // User edits get the case style, the length limit and the fit test; deletions pass false and
    // skip all three. The result is false when the text stayed as it was.
    const int from = SelectionStart();
    const int to = SelectionEnd();
    bool maxed = false;
    if (userEdit) {
        text = ApplyCase(text, GetStyle());
        // The selected text is going away, so its length counts as free: with a limit of 10, a
        // text of 8 and 3 selected, 10 - 5 = 5 units may come in. A text already above the limit
        // gives 0, not a negative room.
        const int room = std::max(0, m_limit - (m_text.GetLength() - (to - from)));
        if (text.GetLength() > room) {
            int keep = room;
            if (keep > 0 && text[keep - 1] == u'\r' && text[keep] == u'\n')
                --keep;  // never half a line break
            text = text.Left(keep);
            maxed = true;
        }
    }
    if (userEdit && !IsMultiLine() && !(GetStyle() & ES_AUTOHSCROLL) && !text.IsEmpty()) {
        // One line that does not scroll takes only what fits into it.
        CString updated = m_text.Left(from);
        updated += text;
        updated += m_text.Mid(to);
        const QFontMetrics metrics(detail::QtFont(GetFont()));
        const CString shown = m_passwordChar ? CString(m_passwordChar, updated.GetLength()) : updated;
        if (metrics.horizontalAdvance(QString::fromUtf16(shown.GetString(), shown.GetLength())) >
            FormatRect().Width() - 1) {
            Notify({EN_MAXTEXT});
            return false;
        }
    }
    if (text.IsEmpty() && from == to) {
        if (maxed)
            Notify({EN_MAXTEXT});
        return false;
    }
    // The caret goes behind the new text with nothing selected. These members must be right before
    // the scrolling below, which looks up the caret's line in the new layout.
    m_anchor = m_caret = from + text.GetLength();
    m_modified = true;
    m_desiredX = -1;
    ReplaceTextInternal(from, to, text);
    ScrollCaretIntoView();
    UpdateScrollBar();
    Invalidate(FALSE);
    UpdateCaret();
    // The last thing the change does: handlers may change the text again or destroy us.
    if (maxed)
        Notify({EN_MAXTEXT, EN_UPDATE, EN_CHANGE});
    else
        Notify({EN_UPDATE, EN_CHANGE});
    return true;
}

// ---- input ----

void EditControl::OnKeyDown(UINT key)
{
    // A negative key state means the key is down. The movement keys only work out the new caret
    // here and share the end of the method, which sets the selection; the editing keys return from
    // within the switch.
    const bool shift = GetKeyState(static_cast<int>(VK_SHIFT)) < 0;
    const bool control = GetKeyState(static_cast<int>(VK_CONTROL)) < 0;
    const bool multi = IsMultiLine();
    const bool hadSelection = m_anchor != m_caret;
    int caret = m_caret;
    bool keepColumn = false;
    switch (key) {
    case VK_LEFT:
        // With a selection and no Shift, the arrow only removes the selection and leaves the caret
        // at that side of it, without a further step.
        if (hadSelection && !shift)
            caret = SelectionStart();
        else
            caret = control ? WordStart(m_caret) : PreviousIndex(m_caret);
        break;
    case VK_RIGHT:
        if (hadSelection && !shift)
            caret = SelectionEnd();
        else
            caret = control ? WordEnd(m_caret) : NextIndex(m_caret);
        break;
    case VK_UP:
    case VK_DOWN:
    case VK_PRIOR:
    case VK_NEXT: {
        if (!multi) {
            caret = (key == VK_UP || key == VK_PRIOR) ? PreviousIndex(m_caret) : NextIndex(m_caret);
            break;
        }
        const int lineIndex = LineOfIndex(m_caret);
        // A page is one line less than is visible, so a line of the old page stays in sight: 6
        // visible lines give a step of 5.
        const int step = (key == VK_UP || key == VK_DOWN) ? 1 : std::max(1, VisibleLines() - 1);
        const int target = std::clamp(lineIndex + ((key == VK_UP || key == VK_PRIOR) ? -step : step), 0,
                                      static_cast<int>(m_lines.size()) - 1);
        // The column the caret aims for while it moves up and down, so passing a short line does
        // not pull it to the left for good. It is taken at the first such step, with the scroll
        // added so that scrolling does not falsify it; -1 means none, which other movements and
        // edits set again.
        if (m_desiredX < 0)
            m_desiredX = PositionOfIndex(m_caret).x + m_scrollX;
        // A page key moves the view by as many lines as the caret, so the caret keeps its row
        // until the text's start or end stops the view. The limit must be applied before the row
        // is turned into a point below.
        if (key == VK_PRIOR || key == VK_NEXT)
            m_firstLine += target - lineIndex;
        ClampScroll();
        const RECT box = FormatRect();
        caret = IndexFromPoint(POINT{m_desiredX - m_scrollX, box.top + (target - m_firstLine) * m_lineHeight});
        keepColumn = true;
        break;
    }
    case VK_HOME:
        caret = (control || !multi) ? 0 : m_lines[static_cast<size_t>(LineOfIndex(m_caret))].start;
        break;
    case VK_END:
        if (control || !multi) {
            caret = m_text.GetLength();
        } else {
            const Line& line = m_lines[static_cast<size_t>(LineOfIndex(m_caret))];
            // A line that ends in a break has its next start behind that break. The two are equal
            // only for a wrapped line or the last line, which is how the test below tells them
            // apart.
            caret = line.start + line.length;
            // A wrapped line ends before its last space, so the caret stays on it.
            if (caret == line.next && caret < m_text.GetLength() && caret > line.start)
                caret = PreviousIndex(caret);
        }
        break;
    case VK_DELETE:
        if (IsReadOnly())
            return;
        if (shift) {
            ::ui::SendMessage(m_hWnd, WM_CUT, 0, 0);
            return;
        }
        if (!hadSelection) {
            if (m_caret >= m_text.GetLength())
                return;
            // With nothing selected, the character behind the caret is selected and then removed
            // like any selection, so a "\r\n" or a surrogate pair goes as a whole.
            m_anchor = NextIndex(m_caret);
        }
        ReplaceSelection(CString(), false);
        return;
    case VK_INSERT:
        if (control)
            ::ui::SendMessage(m_hWnd, WM_COPY, 0, 0);
        else if (shift)
            ::ui::SendMessage(m_hWnd, WM_PASTE, 0, 0);
        return;
    default:
        return;
    }
    m_caret = caret;
    // The anchor is the fixed end of the selection: with Shift it stays and the selection grows or
    // shrinks, without it the selection ends up empty.
    if (!shift)
        m_anchor = caret;
    if (!keepColumn)
        m_desiredX = -1;
    SelectionMoved();
}

// Ctrl+C, Ctrl+V and Ctrl+X arrive as the characters 3, 22 and 24 and are passed on as clipboard
// messages. Backspace is handled here as character 8, while Delete is a key of OnKeyDown.
void EditControl::OnChar(char16_t character)
{
    switch (character) {
    case 3:
        ::ui::SendMessage(m_hWnd, WM_COPY, 0, 0);
        return;
    case 22:
        ::ui::SendMessage(m_hWnd, WM_PASTE, 0, 0);
        return;
    case 24:
        ::ui::SendMessage(m_hWnd, WM_CUT, 0, 0);
        return;
    case 8:
        if (IsReadOnly())
            return;
        if (m_anchor == m_caret) {
            if (m_caret == 0)
                return;
            // Selects one step back, so Backspace also removes a whole line break or surrogate
            // pair.
            m_anchor = PreviousIndex(m_caret);
        }
        ReplaceSelection(CString(), false);
        return;
    case u'\r':
    case u'\n':
        // Either character is stored as "\r\n". It counts as a user edit, so a break that does not
        // fit the length limit whole is left out.
        if (IsMultiLine() && !IsReadOnly())
            ReplaceSelection(u"\r\n", true);
        return;
    case u'\t':
        if (IsMultiLine() && !IsReadOnly())
            ReplaceSelection(u"\t", true);
        return;
    default:
        break;
    }
    if (character < 0x20 || character == 0x7F || IsReadOnly())
        return;
    // Digits are demanded of typed characters only; WM_PASTE and EM_REPLACESEL do not come through
    // here.
    if ((GetStyle() & ES_NUMBER) && (character < u'0' || character > u'9'))
        return;
    ReplaceSelection(CString(character), true);
}

void EditControl::SelectWordAt(int index)
{
    if (m_passwordChar && !IsMultiLine()) {
        m_anchor = 0;  // a password shows no words
        m_caret = m_text.GetLength();
        return;
    }
    int start = index;
    int end = index;
    const int length = m_text.GetLength();
    // A run is made of units of the same kind as the one at `index`, all word units or all spaces,
    // and never crosses a break: index 4 of "foo  bar" selects the two spaces, 3 to 5. `index` is
    // held by reference, so its change below also changes the kind compared with.
    const auto inRun = [&](int i) {
        return i >= 0 && i < length && !IsBreak(m_text[i]) && (IsWordUnit(m_text[i]) == IsWordUnit(m_text[index]));
    };
    if (index >= length || IsBreak(m_text[index])) {
        // At the end of a line: the word before the caret.
        if (index == 0 || IsBreak(m_text[index - 1])) {
            // An empty line or an empty text has no word; the caret is just placed.
            m_anchor = m_caret = index;
            return;
        }
        index = index - 1;
        start = end = index;
    }
    while (inRun(start - 1))
        --start;
    while (inRun(end))
        ++end;
    m_anchor = start;
    m_caret = end;
}

void EditControl::OnButtonDown(POINT point, WPARAM keys)
{
    if (!TakeFocusForPress(true))
        return;  // an EN_SETFOCUS handler moved the focus away or closed us
    // The difference is taken in unsigned arithmetic, so it stays right when the millisecond count
    // wraps round to 0 between the taps.
    const DWORD now = GetMessageTime();
    const bool doubleTap = m_clickValid && now - m_lastClickTime <= kDoubleTapMs &&
                           std::abs(point.x - m_lastClickPoint.x) <= kDoubleTapDistance &&
                           std::abs(point.y - m_lastClickPoint.y) <= kDoubleTapDistance;
    const int index = IndexFromPoint(point);
    if (doubleTap) {
        SelectWordAt(index);
        // A third quick tap counts as a first one again. The double tap starts no drag, so moving
        // the stylus afterwards does not change the selected word.
        m_clickValid = false;
    } else {
        const bool extend = (keys & MK_SHIFT) || GetKeyState(static_cast<int>(VK_SHIFT)) < 0;
        m_caret = index;
        if (!extend)
            m_anchor = index;
        m_dragging = true;
        // The capture brings the moves and the release to this control even outside its area,
        // which lets a drag select beyond the edge.
        SetCapture(m_hWnd);
        m_clickValid = true;
        m_lastClickTime = now;
        m_lastClickPoint = point;
    }
    m_desiredX = -1;
    SelectionMoved();
}

// Positive values show later lines. The caret keeps its index and only its place on the screen
// changes; when the limit stops the move, nothing is redrawn.
void EditControl::ScrollLines(int delta)
{
    if (!IsMultiLine() || delta == 0)
        return;
    const int old = m_firstLine;
    m_firstLine += delta;
    ClampScroll();
    if (m_firstLine != old) {
        UpdateScrollBar();
        Invalidate(FALSE);
        UpdateCaret();
    }
}

// ---- painting ----

void EditControl::Paint()
{
    PAINTSTRUCT ps;
    HDC dc = BeginPaint(m_hWnd, &ps);
    if (!dc)
        return;
    const bool enabled = IsWindowEnabled() != FALSE;
    // A read-only or disabled edit asks for the colours of a static control, so the parent can
    // tell it from one that takes input.
    const UINT request = (IsReadOnly() || !enabled) ? WM_CTLCOLORSTATIC : WM_CTLCOLOREDIT;
    HBRUSH brush = GetControlColors(m_hWnd, dc, request);
    const RECT client = GetClientRect();
    if (brush)
        FillRect(dc, &client, brush);
    const COLORREF textColor = enabled ? GetTextColor(dc) : GetSysColor(COLOR_GRAYTEXT);
    HFONT font = GetFont();
    HGDIOBJ previous = font ? SelectObject(dc, static_cast<HGDIOBJ>(font)) : nullptr;
    SetBkMode(dc, TRANSPARENT);

    const RECT box = FormatRect();
    // Sideways the text is held inside the margins, which matters once it is scrolled; downwards
    // the whole client area is open, so a partly visible last line is still drawn.
    IntersectClipRect(dc, box.left, client.top, box.right, client.bottom);
    // Without the focus the selection is kept but not shown, unless the style ES_NOHIDESEL asks
    // for it.
    const bool showSelection =
        m_anchor != m_caret && (::ui::GetFocus() == m_hWnd || (GetStyle() & ES_NOHIDESEL));
    const int selFrom = SelectionStart();
    const int selTo = SelectionEnd();
    const CString shown = DisplayText();
    const int first = IsMultiLine() ? m_firstLine : 0;
    // One line more than the whole visible ones, for the part of a line at the lower edge.
    const int last = IsMultiLine() ? std::min<int>(static_cast<int>(m_lines.size()), first + VisibleLines() + 1) : 1;
    HBRUSH highlight = GetSysColorBrush(COLOR_HIGHLIGHT);
    for (int lineIndex = first; lineIndex < last; ++lineIndex) {
        const Line& line = m_lines[static_cast<size_t>(lineIndex)];
        const int y = box.top + (lineIndex - first) * m_lineHeight;
        const int left = box.left + AlignOffset(line) - m_scrollX;
        // Runs of the line: before, inside and after the selection.
        const int end = line.start + line.length;
        // A line from 10 to 20 with 14 to 17 selected gives the bounds 10, 14, 17, 20. A selection
        // elsewhere is limited to an edge of the line and its run is empty; with nothing to show
        // the bounds are 10, 20, 20, 20, and only the first run is drawn.
        const int bounds[4] = {line.start, showSelection ? std::clamp(selFrom, line.start, end) : end,
                               showSelection ? std::clamp(selTo, line.start, end) : end, end};
        for (int run = 0; run < 3; ++run) {
            const int from = bounds[run];
            const int to = bounds[run + 1];
            if (to <= from)
                continue;
            const int x = left + PrefixX(line, from - line.start);
            std::vector<int> widths;
            CString part;
            // Counted from the start of the line, not of the run, because tab stops depend on it.
            int pen = x - left;
            for (int i = from; i < to; ++i) {
                const int w = Advance(i, pen);
                // The widths are handed to the drawing, so every unit stands exactly where the
                // caret and the stylus look for it. A tab is drawn as a space as wide as its stop
                // demands.
                widths.push_back(w);
                part += shown[i] == u'\t' ? u' ' : shown[i];
                pen += w;
            }
            const bool selected = showSelection && run == 1;
            if (selected) {
                RECT band{x, y, x + (pen - (x - left)), y + m_lineHeight};
                FillRect(dc, &band, highlight);
            }
            SetTextColor(dc, selected ? GetSysColor(COLOR_HIGHLIGHTTEXT) : textColor);
            ExtTextOut(dc, x, y, 0, nullptr, part, widths.data());
        }
    }
    // The font is taken out of the device context before the painting ends.
    if (previous)
        SelectObject(dc, previous);
    EndPaint(m_hWnd, &ps);
}

// ---- the window procedure ----

LRESULT EditControl::WindowProc(UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message) {
    case WM_CREATE: {
        // The base class goes first, then its text is taken over. The layout must run here, before
        // any other message, because it makes the first line that the other handlers rely on.
        const LRESULT result = Window::WindowProc(message, wParam, lParam);
        if (GetStyle() & ES_PASSWORD)
            m_passwordChar = u'*';
        m_text = GetWindowText();
        Layout();
        UpdateScrollBar();
        return result;
    }
    case WM_DESTROY:
        if (::ui::GetFocus() == m_hWnd)
            DestroyCaret();
        return Window::WindowProc(message, wParam, lParam);
    case WM_PAINT:
        Paint();
        return 0;
    case WM_ERASEBKGND:
        return 1;  // the paint fills the background with the parent's brush
    case WM_SETTEXT: {
        const CString* text = reinterpret_cast<const CString*>(lParam);
        // Caret and scroll go back to the start before the text changes, as the old positions may
        // lie behind the end of the new text. The notification comes last, since its handlers may
        // change or destroy the control.
        m_anchor = m_caret = 0;
        m_scrollX = 0;
        m_firstLine = 0;
        m_modified = false;
        m_desiredX = -1;
        SetTextInternal(text ? *text : CString());
        UpdateScrollBar();
        Invalidate(FALSE);
        UpdateCaret();
        Notify({EN_UPDATE, EN_CHANGE});
        return TRUE;
    }
    case WM_SETFONT: {
        // The base class takes the new font first; the layout measures with what GetFont returns.
        const LRESULT result = Window::WindowProc(message, wParam, lParam);
        Layout();
        ScrollCaretIntoView();
        UpdateScrollBar();
        if (::ui::GetFocus() == m_hWnd) {
            // The caret is as high as a line and a twelfth of that wide, at least 1 pixel, so a
            // new font needs a new caret.
            CreateCaret(m_hWnd, std::max(1, m_lineHeight / 12), m_lineHeight);
            UpdateCaret();
            ShowCaret(m_hWnd);
        }
        if (LOWORD(static_cast<uintptr_t>(lParam)))
            Invalidate(FALSE);
        return result;
    }
    case WM_SIZE:
    case WM_STYLECHANGED: {
        if (message == WM_STYLECHANGED) {
            // A character chosen by EM_SETPASSWORDCHAR is kept; the star is put in only when the
            // style is there without one. Losing the style shows the text again.
            const bool password = (GetStyle() & ES_PASSWORD) != 0;
            if (password && !m_passwordChar)
                m_passwordChar = u'*';
            else if (!password)
                m_passwordChar = 0;
        }
        Layout();
        ScrollCaretIntoView();
        UpdateScrollBar();
        Invalidate(FALSE);
        UpdateCaret();
        return Window::WindowProc(message, wParam, lParam);
    }
    case WM_ENABLE:
        Invalidate(FALSE);
        return Window::WindowProc(message, wParam, lParam);
    case WM_SETFOCUS:
        CreateCaret(m_hWnd, std::max(1, m_lineHeight / 12), m_lineHeight);
        UpdateCaret();
        ShowCaret(m_hWnd);
        Invalidate(FALSE);
        Notify({EN_SETFOCUS});
        return 0;
    case WM_KILLFOCUS:
        DestroyCaret();
        // Losing the focus ends a drag, so later moves no longer change the selection.
        m_dragging = false;
        Invalidate(FALSE);
        Notify({EN_KILLFOCUS});
        return 0;
    case WM_GETDLGCODE: {
        // Tab is not claimed, so a dialog can use it to move on. Return is claimed only for
        // several lines with ES_WANTRETURN, and only when the question comes with that very key
        // message.
        LRESULT code = DLGC_WANTCHARS | DLGC_HASSETSEL | DLGC_WANTARROWS;
        const MSG* msg = reinterpret_cast<const MSG*>(lParam);
        if (msg && IsMultiLine() && (GetStyle() & ES_WANTRETURN) &&
            ((msg->message == WM_KEYDOWN && msg->wParam == VK_RETURN) ||
             (msg->message == WM_CHAR && msg->wParam == u'\r')))
            code |= DLGC_WANTMESSAGE;
        return code;
    }
    case WM_KEYDOWN:
        OnKeyDown(static_cast<UINT>(wParam));
        return 0;
    case WM_CHAR:
        OnChar(static_cast<char16_t>(wParam));
        return 0;
    case WM_LBUTTONDOWN:
        OnButtonDown(POINT{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)}, wParam);
        return 0;
    case WM_LBUTTONDBLCLK:
        SelectWordAt(IndexFromPoint(POINT{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)}));
        SelectionMoved();
        return 0;
    case WM_MOUSEMOVE:
        if (m_dragging && GetCapture() == m_hWnd) {
            const int index = IndexFromPoint(POINT{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)});
            if (index != m_caret) {
                m_caret = index;
                SelectionMoved();
            }
        }
        return 0;
    case WM_LBUTTONUP:
        if (m_dragging) {
            // Cleared before the capture is given up, so the drag is already over when
            // WM_CAPTURECHANGED arrives.
            m_dragging = false;
            if (GetCapture() == m_hWnd)
                ReleaseCapture();
        }
        return 0;
    case WM_CAPTURECHANGED:
        m_dragging = false;
        return 0;
    case WM_VSCROLL: {
        if (!IsMultiLine())
            return 0;
        const int visible = VisibleLines();
        int target = m_firstLine;
        switch (LOWORD(wParam)) {
        case SB_LINEUP: target -= 1; break;
        case SB_LINEDOWN: target += 1; break;
        case SB_PAGEUP: target -= visible; break;
        case SB_PAGEDOWN: target += visible; break;
        case SB_THUMBPOSITION:
        case SB_THUMBTRACK: target = detail::ThumbPosition(m_hWnd, SB_VERT, wParam); break;
        case SB_TOP: target = 0; break;
        // One past the last line; the limit in ClampScroll brings it back to the last full page.
        case SB_BOTTOM: target = static_cast<int>(m_lines.size()); break;
        default: return 0;
        }
        const int old = m_firstLine;
        ScrollLines(target - m_firstLine);
        if (m_firstLine != old)
            Notify({EN_VSCROLL});
        return 0;
    }
    case WM_MOUSEWHEEL:
        if (!IsMultiLine())
            return Window::WindowProc(message, wParam, lParam);
        // A turn away from the user is positive and must show earlier lines, hence the minus: 120
        // gives -120 * 3 / 120 = -3 lines.
        ScrollLines(-static_cast<int16_t>(HIWORD(wParam)) * kWheelLines / WHEEL_DELTA);
        return 0;
    case WM_CUT:
        // Cutting is refused for a password because the copy would put nothing on the clipboard
        // and the text would be lost. After the copy the window is tested again before its members
        // are used.
        if (IsReadOnly() || m_passwordChar || m_anchor == m_caret)
            return 0;
        ::ui::SendMessage(m_hWnd, WM_COPY, 0, 0);
        if (IsWindow(m_hWnd))
            ReplaceSelection(CString(), false);
        return 0;
    case WM_COPY:
        // A password never leaves the control.
        if (m_passwordChar || m_anchor == m_caret)
            return 0;
        SetClipboardText(m_hWnd, m_text.Mid(SelectionStart(), SelectionEnd() - SelectionStart()));
        return 0;
    case WM_PASTE: {
        CString text;
        if (IsReadOnly() || !GetClipboardText(m_hWnd, &text))
            return 0;
        if (!IsMultiLine()) {
            const int cut = text.FindOneOf(u"\r\n");
            if (cut >= 0)
                text = text.Left(cut);  // one line takes the first line of the text
        }
        ReplaceSelection(text, true);
        return 0;
    }
    case WM_CLEAR:
        if (!IsReadOnly() && m_anchor != m_caret)
            ReplaceSelection(CString(), false);
        return 0;
    case WM_UNDO:
    // The control keeps no undo record, so each of these answers that nothing was or can be
    // undone.
    case EM_UNDO:
    case EM_CANUNDO:
        return FALSE;
    case EM_EMPTYUNDOBUFFER:
        return 0;
    case EM_GETSEL: {
        const int start = SelectionStart();
        const int end = SelectionEnd();
        if (wParam)
            *reinterpret_cast<DWORD*>(wParam) = static_cast<DWORD>(start);
        if (lParam)
            *reinterpret_cast<DWORD*>(lParam) = static_cast<DWORD>(end);
        return (start > 0xFFFF || end > 0xFFFF) ? -1 : MAKELPARAM(start, end);
    }
    case EM_SETSEL: {
        const int length = m_text.GetLength();
        int anchor = SignedParam(wParam);
        int caret = SignedParam(static_cast<uintptr_t>(lParam));
        if (anchor == -1) {
            m_anchor = m_caret;  // only removes the selection
        } else {
            // A negative or too large end means the end of the text, so 0 and -1 select
            // everything. The start may lie behind the end; the caret is at the end given.
            if (caret < 0 || caret > length)
                caret = length;
            anchor = std::clamp(anchor, 0, length);
            m_anchor = anchor;
            m_caret = caret;
        }
        m_desiredX = -1;
        Invalidate(FALSE);
        UpdateCaret();
        return 0;
    }
    case EM_SCROLLCARET:
        if (ScrollCaretIntoView())
            Invalidate(FALSE);
        UpdateCaret();
        return TRUE;
    case EM_REPLACESEL: {
        const CString* text = reinterpret_cast<const CString*>(lParam);
        ReplaceSelection(text ? *text : CString(), true);
        return 0;
    }
    case EM_LIMITTEXT:
        m_limit = wParam == 0 ? kEditLargestLimit : static_cast<int>(std::min<WPARAM>(wParam, kEditLargestLimit));
        return 0;
    case EM_GETLIMITTEXT:
        return m_limit;
    case EM_SETPASSWORDCHAR: {
        const char16_t character = static_cast<char16_t>(wParam);
        if (IsMultiLine())
            return 0;  // several lines never hide their text
        const DWORD style = GetStyle();
        const DWORD wanted = character ? (style | ES_PASSWORD) : (style & ~ES_PASSWORD);
        // Set before the style, so that a style change arriving at WM_STYLECHANGED finds the
        // chosen character and does not put the star in its place.
        m_passwordChar = character;
        if (wanted != style)
            SetWindowLong(m_hWnd, GWL_STYLE, static_cast<intptr_t>(wanted));
        Layout();
        ScrollCaretIntoView();
        Invalidate(FALSE);
        UpdateCaret();
        return 0;
    }
    case EM_GETPASSWORDCHAR:
        return m_passwordChar;
    case EM_SETREADONLY:
        ModifyStyle(wParam ? 0 : ES_READONLY, wParam ? ES_READONLY : 0);
        Invalidate(FALSE);
        return TRUE;
    case EM_SETMARGINS: {
        int left = LOWORD(static_cast<uintptr_t>(lParam));
        int right = HIWORD(static_cast<uintptr_t>(lParam));
        if (wParam == EC_USEFONTINFO)
            left = right = m_averageWidth / 2;
        if (wParam & EC_LEFTMARGIN || wParam == EC_USEFONTINFO)
            m_leftMargin = left;
        if (wParam & EC_RIGHTMARGIN || wParam == EC_USEFONTINFO)
            m_rightMargin = right;
        // The margins change the width the lines are wrapped to, so the lines are cut again.
        Layout();
        ScrollCaretIntoView();
        Invalidate(FALSE);
        UpdateCaret();
        return 0;
    }
    case EM_GETMARGINS:
        return MAKELPARAM(m_leftMargin, m_rightMargin);
    case EM_GETRECT:
        if (lParam)
            *reinterpret_cast<RECT*>(lParam) = FormatRect();
        return 0;
    case EM_GETMODIFY:
        return m_modified ? TRUE : FALSE;
    case EM_SETMODIFY:
        m_modified = wParam != 0;
        return 0;
    case EM_GETLINECOUNT:
        return static_cast<LRESULT>(m_lines.size());
    case EM_GETFIRSTVISIBLELINE:
        return IsMultiLine() ? m_firstLine : 0;
    case EM_LINEINDEX: {
        const int line = SignedParam(wParam);
        // A negative line asks for the line of the caret; a line beyond the last gives -1.
        const int index = line < 0 ? LineOfIndex(m_caret) : line;
        return index < static_cast<int>(m_lines.size()) ? m_lines[static_cast<size_t>(index)].start : -1;
    }
    case EM_LINELENGTH: {
        const int character = SignedParam(wParam);
        const int index = character < 0 ? m_caret : std::min(character, m_text.GetLength());
        return m_lines[static_cast<size_t>(LineOfIndex(index))].length;
    }
    case EM_LINEFROMCHAR: {
        const int character = SignedParam(wParam);
        return LineOfIndex(character < 0 ? m_caret : std::min(character, m_text.GetLength()));
    }
    case EM_GETLINE: {
        const int line = SignedParam(wParam);
        char16_t* buffer = reinterpret_cast<char16_t*>(lParam);
        if (!buffer || line < 0 || line >= static_cast<int>(m_lines.size()))
            return 0;
        // The caller puts the size of the buffer, in units, into its first unit. It is read before
        // the copy overwrites it. No terminating zero is written, so the caller must use the
        // returned count.
        const int room = buffer[0];
        const Line& l = m_lines[static_cast<size_t>(line)];
        const int count = std::min(room, l.length);
        std::copy(m_text.GetString() + l.start, m_text.GetString() + l.start + count, buffer);
        return count;
    }
    case EM_LINESCROLL: {
        if (!IsMultiLine())
            return FALSE;
        const int old = m_scrollX;
        if (!Wraps())
            m_scrollX += SignedParam(wParam) * m_averageWidth;
        // ScrollLines repaints for a vertical move only; the sideways move is limited and compared
        // afterwards and repaints on its own.
        ScrollLines(static_cast<int>(lParam));
        ClampScroll();
        if (m_scrollX != old) {
            Invalidate(FALSE);
            UpdateCaret();
        }
        return TRUE;
    }
    case EM_POSFROMCHAR: {
        const int index = std::clamp(SignedParam(wParam), 0, m_text.GetLength());
        const POINT at = PositionOfIndex(index);
        return MAKELPARAM(at.x, at.y);
    }
    case EM_CHARFROMPOS: {
        const POINT at{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
        const int index = IndexFromPoint(at);
        return MAKELPARAM(index, LineOfIndex(index));
    }
    default:
        return Window::WindowProc(message, wParam, lParam);
    }
}

}  // namespace ui
