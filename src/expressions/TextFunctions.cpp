// The text functions.
#include "expressions/TextFunctions.h"

#include "foundation/Conversions.h"
#include "foundation/TextEscapes.h"
#include "foundation/Tokenizer.h"

#include <algorithm>
#include <cstdint>

namespace {

// An empty separator or fill stands for one blank.
CString OrBlank(const CString& text)
{
    return text.IsEmpty() ? CString(u" ") : text;
}

// `count` copies of the text.
CString Repeat(const CString& text, int count)
{
    std::u16string out;
    // A negative count is raised to 0 before the cast, which would otherwise turn it into a huge
    // size; the loop below then adds nothing.
    out.reserve(static_cast<size_t>(text.GetLength()) * static_cast<size_t>(std::max(count, 0)));
    for (int i = 0; i < count; ++i)
        out += text.Str();
    return CString(std::move(out));
}

}  // namespace

// ---- Plain operations --------------------------------------------------------------

CString CompleteText(const CString& text, CString fill, int length, int left, int right)
{
    // From here fill holds at least one unit, so step cannot be 0: the division below is defined
    // and the loop always advances.
    fill = OrBlank(fill);
    const int have = text.GetLength();
    if (have >= length || (left == 0 && right == 0) || length > kMaxFunctionTextLength)
        return text;
    // How many fills go in front and behind: the padding adds fill while the text is
    // shorter than length, in front first when both sides are padded.
    const int step = fill.GetLength();
    int front = 0;
    int back = 0;
    if (left != 0 && right != 0) {
        // Front and back take turns until the length is reached. With text "xy", fill "ab" and
        // length 7, reached goes 2, 4, 6, 8, giving front 2 and back 1; "ababxyab" is then cut to
        // "ababxya".
        for (int reached = have; reached < length;) {
            ++front;
            reached += step;
            if (reached >= length)
                break;
            ++back;
            reached += step;
        }
    } else {
        // Rounds up to whole fills: from 3 units to 8 with a fill of 2 gives (8 - 3 + 1) / 2 = 3
        // fills, 9 units, and the final Left cuts the surplus.
        const int count = (length - have + step - 1) / step;
        (left != 0 ? front : back) = count;
    }
    return (Repeat(fill, front) + text + Repeat(fill, back)).Left(length);
}

int FindText(const CString& text, const CString& part, int start)
{
    if (text.IsEmpty())
        return 0;
    // Widened before subtracting, so the smallest int as start does not overflow.
    const long long index = static_cast<long long>(start) - 1;
    // A part that is the single character U+0000 is not searched for: it counts as standing just
    // behind the text. "abc" gives 4 for a start of 1 to 3 and 0 for any other start.
    if (part.GetLength() == 1 && part[0] == u'\0')
        return index >= 0 && index <= text.GetLength() - 1 ? text.GetLength() + 1 : 0;
    // An index equal to the length is let through, so a start one past the last character is still
    // a valid place to search from.
    if (part.IsEmpty() || index < 0 || index > text.GetLength())
        return 0;
    const int found = text.Find(part, static_cast<int>(index));
    // Turns the 0-based index into a position from 1, which leaves 0 free to mean "not found".
    return found < 0 ? 0 : found + 1;
}

bool IsYesText(const CString& text)
{
    return text.CompareNoCase(CString(u"TRUE")) == 0 || text.CompareNoCase(CString(u"YES")) == 0 || text == u"1";
}

// ---- Functions ---------------------------------------------------------------------

CString FunctionLeft(FunctionArguments& arguments)
{
    // Each read takes the next argument, so the text must be fetched in its own statement before
    // the count.
    const TextValue text = arguments.SharedText();
    return text->Left(arguments.Int());
}

CString FunctionMid(FunctionArguments& arguments)
{
    const TextValue text = arguments.SharedText();
    // A start below 1 counts as 1; clamping before the subtraction also keeps the smallest int
    // from overflowing.
    const int start = std::max(arguments.Int(), 1) - 1;
    const int count = arguments.Int();
    // A negative count means everything from start to the end, while 0 is passed on as a real
    // count.
    return count < 0 ? text->Mid(start) : text->Mid(start, count);
}

CString FunctionRight(FunctionArguments& arguments)
{
    const TextValue text = arguments.SharedText();
    return text->Right(arguments.Int());
}

CString FunctionReplace(FunctionArguments& arguments)
{
    CString text = arguments.Text();
    const CString old = arguments.Text();
    const CString replacement = arguments.Text();
    // Besides leaving the text alone, this keeps an empty search text out of the counting loop,
    // where it would never move at forward.
    if (old.IsEmpty())
        return text;
    // The result's length before it is made: a growth past the cap is refused.
    if (replacement.GetLength() > old.GetLength()) {
        // Only a longer replacement can make the text grow, so matches are counted just for that
        // case, in 64 bits because the product may exceed an int. "a" to "abc" in "banana" gives 6
        // + 3 * 2 = 12.
        int64_t count = 0;
        for (int at = text.Find(old); at >= 0; at = text.Find(old, at + old.GetLength()))
            ++count;
        if (text.GetLength() + count * (replacement.GetLength() - old.GetLength()) > kMaxFunctionTextLength)
            RefuseTextTooLong();
    }
    text.Replace(old, replacement);
    return text;
}

CString FunctionUppercase(FunctionArguments& arguments)
{
    CString text = arguments.WholeText();
    return text.MakeUpper();
}

CString FunctionLowercase(FunctionArguments& arguments)
{
    CString text = arguments.WholeText();
    return text.MakeLower();
}

CString FunctionExtractString(FunctionArguments& arguments)
{
    const TextValue text = arguments.SharedText();
    const int field = arguments.Int();
    const CString separator = OrBlank(arguments.Text());
    // A field number below 1 names no field.
    return field < 1 ? CString() : GetDelimitedFieldByText(*text, field - 1, separator);
}

CString FunctionSetString(FunctionArguments& arguments)
{
    const CString text = arguments.Text();
    const int field = arguments.Int();
    const CString separator = OrBlank(arguments.Text());
    const CString value = arguments.Text();
    // A field number below 1 names no field: the text stays as it is. One that would
    // make the text longer than the cap is refused.
    if (field < 1)
        return text;
    // An upper estimate: one separator per field up to the target, plus the whole old text and the
    // new value. Field 5 of "a;b" set to "x" counts 5 + 3 + 1 = 9.
    if (static_cast<long long>(field) * separator.GetLength() + text.GetLength() + value.GetLength() >
        kMaxFunctionTextLength)
        RefuseTextTooLong();
    return SetDelimitedField(text, field - 1, separator, value);
}

CString FunctionStringCount(FunctionArguments& arguments)
{
    const TextValue text = arguments.SharedText();
    return IntToString(CountSubstring(*text, arguments.Text()));
}

CString FunctionComplete(FunctionArguments& arguments)
{
    const CString text = arguments.Text();
    const CString fill = arguments.Text();
    const int length = arguments.Int();
    // Taken unevaluated to see whether it was given at all. If empty, the defaults pad on the
    // right and the fifth argument is not read; otherwise this text is evaluated as the left flag,
    // and the next argument is the right flag.
    const CString fourth = arguments.Raw();
    int left = 0;
    int right = 1;
    if (!fourth.IsEmpty()) {
        left = StringToInt(arguments.EvaluateNumber(fourth));
        right = arguments.Int();
    }
    // Padding past the cap is refused; a text already that long is returned unchanged.
    if (length > kMaxFunctionTextLength && text.GetLength() < length && (left != 0 || right != 0))
        RefuseTextTooLong();
    return CompleteText(text, fill, length, left, right);
}

CString FunctionTrim(FunctionArguments& arguments)
{
    CString text = arguments.Text();
    // Both flags are read before any trimming, in argument order: left, then right.
    const bool left = IsYesText(arguments.Text());
    const bool right = IsYesText(arguments.Text());
    if (left)
        text.TrimLeft();
    if (right)
        text.TrimRight();
    return text;
}

CString FunctionLength(FunctionArguments& arguments)
{
    return IntToString(arguments.SharedWholeText()->GetLength());
}

CString FunctionFind(FunctionArguments& arguments)
{
    const TextValue text = arguments.SharedText();
    const TextValue part = arguments.SharedText();
    return IntToString(FindText(*text, *part, arguments.Int()));
}

CString FunctionCharact(FunctionArguments& arguments)
{
    int code = arguments.WholeInt();
    // Codes outside one byte become 0 rather than wrapping, so 256 and -1 both act as 0.
    if (code < 0 || code > 255)
        code = 0;
    return CharToString(code, false);
}

CString FunctionAscii(FunctionArguments& arguments)
{
    const TextValue text = arguments.SharedWholeText();
    // Only the low byte of the first UTF-16 unit is given: U+20AC yields 0xAC, that is 172. An
    // empty text gives 0, the same as a leading U+0000.
    return IntToString(text->IsEmpty() ? 0 : (*text)[0] & 0xFF);
}
