// CString: clamped substring operations, search and replace, case folding for the
// alphabets the devices ship with, a type-checked printf subset and UTF-8 conversion.
#include "platform/CString.h"

#include "platform/TextFind.h"
#include "platform/TextRules.h"
#include "platform/Utf8.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <ostream>

namespace {

using platform::AppendUtf8;

constexpr char16_t kReplacement = 0xFFFD;

// A negative limit is raised to 0 first, because std::clamp requires its lower bound not to exceed
// its upper one.
int ClampCount(int count, int limit)
{
    return std::clamp(count, 0, std::max(limit, 0));
}

bool InSet(char16_t unit, const CString& set)
{
    return set.View().find(unit) != std::u16string_view::npos;
}


}  // namespace

CString::CString(const char16_t* text)
{
    if (text)
        m_text = text;
}

// Copies exactly `count` units, zero units included, so the caller must have that many readable. A
// null pointer or a count of 0 or less gives an empty string.
CString::CString(const char16_t* text, int count)
{
    if (text && count > 0)
        m_text.assign(text, static_cast<size_t>(count));
}

CString::CString(char16_t unit, int repeat)
    : m_text(static_cast<size_t>(std::max(repeat, 0)), unit)
{
}

CString::CString(const char* utf8)
{
    // The null check has to come first: FromUtf8 takes a string_view, and building one from a null
    // pointer is undefined.
    if (utf8)
        *this = FromUtf8(utf8);
}

CString::CString(const std::string& utf8) : CString(FromUtf8(utf8)) {}

// Decodes UTF-8 as the device's converter does: each maximal invalid sequence (bad lead
// byte, missing continuation, overlong form, surrogate or value above U+10FFFF) becomes
// one U+FFFD; zero bytes are kept as U+0000.
CString CString::FromUtf8(std::string_view utf8)
{
    CString result;
    std::u16string& out = result.m_text;
    // The byte count is enough room for the result: one to three bytes give one unit, four bytes
    // give two, and each replacement consumes at least one byte.
    out.reserve(utf8.size());
    const auto* bytes = reinterpret_cast<const unsigned char*>(utf8.data());
    const size_t size = utf8.size();
    size_t i = 0;
    while (i < size) {
        const unsigned char lead = bytes[i];
        if (lead < 0x80) {
            out += static_cast<char16_t>(lead);
            ++i;
            continue;
        }
        int extra = 0;
        char32_t code = 0;
        char32_t minimum = 0;
        // C0 and C1 could only start overlong forms, and leads above F4 only values past U+10FFFF,
        // so they fall to the last branch together with stray continuation bytes.
        if (lead >= 0xC2 && lead <= 0xDF) {
            extra = 1, code = lead & 0x1F, minimum = 0x80;
        } else if (lead >= 0xE0 && lead <= 0xEF) {
            extra = 2, code = lead & 0x0F, minimum = 0x800;
        } else if (lead >= 0xF0 && lead <= 0xF4) {
            extra = 3, code = lead & 0x07, minimum = 0x10000;
        } else {
            out += kReplacement;
            ++i;
            continue;
        }
        size_t j = i + 1;
        bool valid = true;
        for (int k = 0; k < extra; ++k, ++j) {
            if (j >= size || (bytes[j] & 0xC0) != 0x80) {
                valid = false;
                break;
            }
            code = (code << 6) | (bytes[j] & 0x3F);
            // Reject overlong, surrogate and out-of-range forms at the earliest byte.
            if (k == 0) {
                // Fills the missing low bits with zeros to get the smallest value this prefix can
                // reach. The limits fall on second-byte boundaries, so later bytes cannot change
                // the verdict. ED A0 gives 0x360, shifted to 0xD800, a surrogate; E0 80 gives 0,
                // below 0x800; F4 90 gives 0x110000, past the end.
                const char32_t partial = code << (6 * (extra - 1));
                if ((extra == 2 && (partial < minimum || (partial >= 0xD800 && partial <= 0xDFFF))) ||
                    (extra == 3 && (partial < minimum || partial > 0x10FFFF))) {
                    valid = false;
                    // The second byte is then read again as a lead and, being a continuation byte,
                    // gets its own U+FFFD. ED A0 80 therefore decodes to three replacements.
                    j = i + 1;  // the lead byte alone is the invalid sequence
                    break;
                }
            }
        }
        if (!valid) {
            out += kReplacement;
            // With a missing continuation, `j` stands on the byte that did not fit, so E2 82 41
            // gives one U+FFFD followed by "A". `j` is at least i + 1, which keeps the loop
            // moving.
            i = j;  // resume at the byte that broke the sequence
            continue;
        }
        if (code >= 0x10000) {
            // Splits the 20 bits left after subtracting 0x10000 into two halves. U+1F600 leaves
            // 0xF600: the high ten bits 0x3D give D83D and the low ten bits 0x200 give DE00.
            code -= 0x10000;
            out += static_cast<char16_t>(0xD800 + (code >> 10));
            out += static_cast<char16_t>(0xDC00 + (code & 0x3FF));
        } else {
            out += static_cast<char16_t>(code);
        }
        i = j;
    }
    return result;
}

// Lone surrogates cannot be written in UTF-8 and become U+FFFD.
std::string CString::ToUtf8() const
{
    std::string out;
    out.reserve(m_text.size());
    for (size_t i = 0; i < m_text.size(); ++i) {
        const char16_t unit = m_text[i];
        if (unit >= 0xD800 && unit <= 0xDBFF && i + 1 < m_text.size() && m_text[i + 1] >= 0xDC00 &&
            m_text[i + 1] <= 0xDFFF) {
            // Reverses the split made in FromUtf8: D83D DE00 gives 0x10000 + 0xF400 + 0x200 =
            // 0x1F600. The extra increment below skips the low half, which would otherwise be
            // written again as a lone surrogate.
            AppendUtf8(out, 0x10000 + ((char32_t(unit) - 0xD800) << 10) + (m_text[i + 1] - 0xDC00));
            ++i;
        } else if (unit >= 0xD800 && unit <= 0xDFFF) {
            AppendUtf8(out, kReplacement);
        } else {
            AppendUtf8(out, unit);
        }
    }
    return out;
}

CString CString::Left(int count) const
{
    return CString(m_text.substr(0, static_cast<size_t>(ClampCount(count, GetLength()))));
}

CString CString::Mid(int start) const
{
    // The whole length serves as "everything"; the two-argument form cuts it down to what remains
    // after `start`.
    return Mid(start, GetLength());
}

CString CString::Mid(int start, int count) const
{
    // `start` must be clamped before `count`, whose limit is computed from it. For "abcde", Mid(3,
    // 10) becomes (3, 2) and gives "de". A negative start moves to 0 without shortening the count,
    // so Mid(-2, 3) gives "abc".
    start = ClampCount(start, GetLength());
    count = ClampCount(count, GetLength() - start);
    return CString(m_text.substr(static_cast<size_t>(start), static_cast<size_t>(count)));
}

CString CString::Right(int count) const
{
    count = ClampCount(count, GetLength());
    return CString(m_text.substr(m_text.size() - static_cast<size_t>(count)));
}

// Takes the leading run of units found in `set`, so an empty set gives an empty string, while
// SpanExcluding returns the whole text for one.
CString CString::SpanIncluding(const CString& set) const
{
    size_t n = 0;
    while (n < m_text.size() && InSet(m_text[n], set))
        ++n;
    return CString(m_text.substr(0, n));
}

CString CString::SpanExcluding(const CString& set) const
{
    size_t n = 0;
    while (n < m_text.size() && !InSet(m_text[n], set))
        ++n;
    return CString(m_text.substr(0, n));
}

int CString::Find(char16_t unit, int start) const
{
    if (start < 0 || start >= GetLength())
        return -1;
    const size_t at = m_text.find(unit, static_cast<size_t>(start));
    return at == std::u16string::npos ? -1 : static_cast<int>(at);
}

int CString::Find(const CString& part, int start) const
{
    // Unlike the search for a single unit, a start equal to the length is let through to the
    // search.
    if (start < 0 || start > GetLength())
        return -1;
    const size_t at = platform::FindPart(m_text, part.m_text, static_cast<size_t>(start));
    return at == std::u16string::npos ? -1 : static_cast<int>(at);
}

int CString::ReverseFind(char16_t unit) const
{
    const size_t at = m_text.rfind(unit);
    return at == std::u16string::npos ? -1 : static_cast<int>(at);
}

int CString::FindOneOf(const CString& set) const
{
    const size_t at = m_text.find_first_of(set.m_text);
    return at == std::u16string::npos ? -1 : static_cast<int>(at);
}

// Works in place and counts matches rather than changes, so replacing a unit with itself still
// returns how often it occurs.
int CString::Replace(char16_t oldUnit, char16_t newUnit)
{
    int count = 0;
    for (char16_t& unit : m_text) {
        if (unit == oldUnit) {
            unit = newUnit;
            ++count;
        }
    }
    return count;
}

int CString::Replace(const CString& oldText, const CString& newText)
{
    // An empty search text could match without moving `from` forward, and the loop below would not
    // end.
    if (oldText.IsEmpty())
        return 0;
    std::u16string out;
    int count = 0;
    size_t from = 0;
    for (size_t at; (at = platform::FindPart(m_text, oldText.m_text, from)) != std::u16string::npos;) {
        out.append(m_text, from, at - from);
        out += newText.m_text;
        // The search goes on behind the match in the old text, so inserted text is not searched
        // again. Replacing "aa" with "a" in "aaa" matches at 0, continues at 2, keeps the last "a"
        // and yields "aa" with a count of 1.
        from = at + oldText.m_text.size();
        ++count;
    }
    // `m_text` is replaced only now, so either argument may be this very string. Without a match
    // it keeps its contents and its buffer.
    if (count) {
        out.append(m_text, from, std::u16string::npos);
        m_text = std::move(out);
    }
    return count;
}

int CString::Remove(char16_t unit)
{
    const size_t before = m_text.size();
    std::erase(m_text, unit);
    return static_cast<int>(before - m_text.size());
}

int CString::Insert(int index, char16_t unit)
{
    return Insert(index, CString(unit));
}

// An index past the end appends and a negative one inserts at the front. The result is the new
// length, not the position.
int CString::Insert(int index, const CString& text)
{
    m_text.insert(static_cast<size_t>(ClampCount(index, GetLength())), text.m_text);
    return GetLength();
}

int CString::Delete(int index, int count)
{
    // A negative index becomes 0 but leaves `count` as it is: Delete(-1, 2) on "abcd" removes "ab"
    // and returns 2.
    index = std::max(index, 0);
    if (count > 0 && index < GetLength())
        m_text.erase(static_cast<size_t>(index), static_cast<size_t>(ClampCount(count, GetLength() - index)));
    return GetLength();
}

CString& CString::Trim()
{
    return TrimRight().TrimLeft();
}

CString& CString::Trim(char16_t unit)
{
    return TrimRight(unit).TrimLeft(unit);
}

CString& CString::Trim(const CString& set)
{
    return TrimRight(set).TrimLeft(set);
}

CString& CString::TrimLeft()
{
    const auto first = std::find_if_not(m_text.begin(), m_text.end(), IsSpaceUnit);
    m_text.erase(m_text.begin(), first);
    return *this;
}

CString& CString::TrimLeft(char16_t unit)
{
    return TrimLeft(CString(unit));
}

CString& CString::TrimLeft(const CString& set)
{
    const size_t first = m_text.find_first_not_of(set.m_text);
    // When every unit belongs to the set there is no first unit to keep, and the whole text goes.
    m_text.erase(0, first == std::u16string::npos ? m_text.size() : first);
    return *this;
}

CString& CString::TrimRight()
{
    while (!m_text.empty() && IsSpaceUnit(m_text.back()))
        m_text.pop_back();
    return *this;
}

CString& CString::TrimRight(char16_t unit)
{
    return TrimRight(CString(unit));
}

CString& CString::TrimRight(const CString& set)
{
    const size_t last = m_text.find_last_not_of(set.m_text);
    m_text.erase(last == std::u16string::npos ? 0 : last + 1);
    return *this;
}

CString& CString::MakeUpper()
{
    // Each unit maps to exactly one unit, so the length stays the same, and surrogates pass
    // through unchanged.
    std::transform(m_text.begin(), m_text.end(), m_text.begin(), ToUpperUnit);
    return *this;
}

CString& CString::MakeLower()
{
    std::transform(m_text.begin(), m_text.end(), m_text.begin(), ToLowerUnit);
    return *this;
}

CString& CString::MakeReverse()
{
    std::reverse(m_text.begin(), m_text.end());
    return *this;
}

int CString::Compare(const CString& other) const
{
    // The order is that of the 16-bit units, reduced to -1, 0 or 1. Characters beyond U+FFFF
    // therefore sort before U+E000 to U+FFFF, since their surrogates are smaller.
    const int order = m_text.compare(other.m_text);
    return order < 0 ? -1 : order > 0 ? 1 : 0;
}

// Folds both sides to lower case, which also decides how letters sort against signs: "_" (0x5F)
// comes before "A" here, as "A" counts as 0x61, but after it in Compare. If the common part is
// equal, the shorter text comes first.
int CString::CompareNoCase(const CString& other) const
{
    const size_t common = std::min(m_text.size(), other.m_text.size());
    for (size_t i = 0; i < common; ++i) {
        const char16_t a = ToLowerUnit(m_text[i]);
        const char16_t b = ToLowerUnit(other.m_text[i]);
        if (a != b)
            return a < b ? -1 : 1;
    }
    return m_text.size() == other.m_text.size() ? 0 : m_text.size() < other.m_text.size() ? -1 : 1;
}

// Grows the string to at least `minLength` units but never shortens it. The added units are zeros
// and count towards the length until ReleaseBuffer sets the real one. The pointer is valid only
// until the string is next resized or otherwise changed.
char16_t* CString::GetBuffer(int minLength)
{
    if (minLength > GetLength())
        m_text.resize(static_cast<size_t>(minLength), u'\0');
    return m_text.data();
}

// Unlike GetBuffer, this sets the exact length, so a longer text is cut.
char16_t* CString::GetBufferSetLength(int length)
{
    m_text.resize(static_cast<size_t>(std::max(length, 0)), u'\0');
    return m_text.data();
}

void CString::ReleaseBuffer(int newLength)
{
    // A negative length means the text ends at its first zero unit; with no zero in it, the length
    // stays. An explicit length can only shorten the string, so call GetBuffer with enough room
    // beforehand.
    if (newLength < 0) {
        const size_t zero = m_text.find(u'\0');
        if (zero != std::u16string::npos)
            m_text.resize(zero);
    } else {
        m_text.resize(std::min(static_cast<size_t>(newLength), m_text.size()));
    }
}

namespace {

// One parsed "%" directive. -1 means that a width or precision was not given, which differs from
// 0: "%.0f" prints no decimals, while "%f" falls back to six.
struct FormatSpec {
    std::string flags;
    int width = -1;
    int precision = -1;
    char conversion = 0;
};

// Builds a narrow printf directive for one numeric conversion and runs it.
std::string FormatNumber(const FormatSpec& spec, const CString::FormatArgument& arg)
{
    std::string directive = "%" + spec.flags;
    if (spec.width >= 0)
        directive += std::to_string(spec.width);
    if (spec.precision >= 0)
        directive += "." + std::to_string(spec.precision);
    char buffer[512];
    const char c = spec.conversion;
    // Floating conversions bypass the printf directive: DoubleText makes the digits, and sign and
    // padding are added here. An integer argument is converted to double, and one of any other
    // type prints as 0.
    if (c == 'f' || c == 'F' || c == 'e' || c == 'E' || c == 'g' || c == 'G') {
        double value = 0;
        if (auto* d = std::get_if<double>(&arg.value))
            value = *d;
        else if (auto* i = std::get_if<long long>(&arg.value))
            value = static_cast<double>(*i);
        else if (auto* u = std::get_if<unsigned long long>(&arg.value))
            value = static_cast<double>(*u);
        const auto has = [&](char flag) { return spec.flags.find(flag) != std::string::npos; };
        std::string text = DoubleText(value, c, spec.precision, has('#'));
        // A plus sign wins over a space, as in printf. Negative values, -0.0 included, already
        // carry their minus.
        if (text.front() != '-' && (has('+') || has(' ')))
            text.insert(text.begin(), has('+') ? '+' : ' ');
        const size_t width = static_cast<size_t>(std::max(spec.width, 0));
        if (text.size() < width) {
            if (has('-'))
                text.append(width - text.size(), ' ');
            else if (has('0') && std::isfinite(value))
                text.insert(IsAsciiDigit(text.front()) ? 0 : 1, width - text.size(), '0');
            else
                text.insert(0, width - text.size(), ' ');
        }
        return text;
    }
    long long value = 0;
    if (auto* i = std::get_if<long long>(&arg.value))
        value = *i;
    else if (auto* u = std::get_if<unsigned long long>(&arg.value))
        value = static_cast<long long>(*u);
    else if (auto* d = std::get_if<double>(&arg.value))
        value = static_cast<long long>(*d);
    if (c == 'd' || c == 'i') {
        // The value was widened to long long above, so the directive needs "ll" whatever length
        // the format text named.
        directive += "lld";
        std::snprintf(buffer, sizeof buffer, directive.c_str(), value);
    } else {
        // Unsigned conversions of a signed argument take its 32-bit pattern, as on the
        // device, unless the value needs 64 bits.
        unsigned long long bits = static_cast<unsigned long long>(value);
        // -1 becomes 0xFFFFFFFF, so "%x" prints eight digits "ffffffff" rather than sixteen. A
        // signed value outside the 32-bit range keeps all its bits.
        if (std::holds_alternative<long long>(arg.value) && value >= INT32_MIN && value <= INT32_MAX)
            bits = static_cast<uint32_t>(value);
        directive += "ll";
        directive += c;
        std::snprintf(buffer, sizeof buffer, directive.c_str(), bits);
    }
    return buffer;
}

// The width counts UTF-16 units and never cuts a longer text. Filling is done with spaces even
// when the "0" flag is set.
std::u16string Pad(std::u16string text, const FormatSpec& spec)
{
    if (spec.width > static_cast<int>(text.size())) {
        const size_t fill = static_cast<size_t>(spec.width) - text.size();
        if (spec.flags.find('-') != std::string::npos)
            text.append(fill, u' ');
        else
            text.insert(0, fill, u' ');
    }
    return text;
}

}  // namespace

CString CString::FormatList(const CString& format, const FormatArgument* args, size_t count)
{
    std::u16string out;
    const std::u16string& f = format.m_text;
    size_t next = 0;
    // Hands out the arguments in order. Once they run out it returns a shared default one, so a
    // format with too many directives does not read past the array.
    auto take = [&]() -> const FormatArgument& {
        static const FormatArgument missing;
        return next < count ? args[next++] : missing;
    };
    // For "*" widths and precisions. An argument that is not an integer is still consumed and
    // counts as 0.
    auto takeInt = [&]() -> int {
        const FormatArgument& arg = take();
        if (auto* i = std::get_if<long long>(&arg.value))
            return static_cast<int>(*i);
        if (auto* u = std::get_if<unsigned long long>(&arg.value))
            return static_cast<int>(*u);
        return 0;
    };
    for (size_t i = 0; i < f.size(); ++i) {
        if (f[i] != u'%') {
            out += f[i];
            continue;
        }
        // A "%" at the very end of the format is dropped, as is a directive that ends before its
        // conversion letter.
        if (++i >= f.size())
            break;
        if (f[i] == u'%') {
            out += u'%';
            continue;
        }
        FormatSpec spec;
        // Leading zeros are consumed here as flags, so "%05d" gives the flag "0" and the width 5.
        while (i < f.size() && std::u16string_view(u"-+ 0#").find(f[i]) != std::u16string_view::npos)
            spec.flags += static_cast<char>(f[i++]);
        if (i < f.size() && f[i] == u'*') {
            spec.width = takeInt();
            // A negative width from an argument means left alignment, as in printf: -6 becomes the
            // "-" flag and the width 6.
            if (spec.width < 0) {
                spec.flags += '-';
                spec.width = -spec.width;
            }
            ++i;
        }
        for (; i < f.size() && f[i] >= u'0' && f[i] <= u'9'; ++i)
            spec.width = std::max(spec.width, 0) * 10 + (f[i] - u'0');
        if (i < f.size() && f[i] == u'.') {
            // A point with no digits after it means precision 0. A negative precision taken from
            // an argument also counts as 0.
            spec.precision = 0;
            ++i;
            if (i < f.size() && f[i] == u'*') {
                spec.precision = std::max(takeInt(), 0);
                ++i;
            }
            for (; i < f.size() && f[i] >= u'0' && f[i] <= u'9'; ++i)
                spec.precision = spec.precision * 10 + (f[i] - u'0');
        }
        // Length modifiers are skipped because each argument carries its own type. The digits are
        // there for "I64" and "I32"; those of width and precision are already consumed at this
        // point.
        while (i < f.size() && std::u16string_view(u"hlLqjztwI6432").find(f[i]) != std::u16string_view::npos)
            ++i;
        if (i >= f.size())
            break;
        spec.conversion = static_cast<char>(f[i]);
        // The argument is taken before the conversion is known, so an unknown letter uses one up
        // too. Such a directive is written back as "%" and the letter, without its flags and
        // width.
        const FormatArgument& arg = take();
        switch (f[i]) {
        case u's':
        case u'S': {
            std::u16string text;
            // An argument that holds no text prints as an empty string, still padded to the width.
            // The precision then limits the text in UTF-16 units.
            if (auto* s = std::get_if<std::u16string>(&arg.value))
                text = *s;
            if (spec.precision >= 0 && static_cast<size_t>(spec.precision) < text.size())
                text.resize(static_cast<size_t>(spec.precision));
            out += Pad(std::move(text), spec);
            break;
        }
        case u'c':
        case u'C': {
            std::u16string text;
            if (auto* c = std::get_if<long long>(&arg.value))
                text = char16_t(*c);
            else if (auto* u = std::get_if<unsigned long long>(&arg.value))
                text = char16_t(*u);
            out += Pad(std::move(text), spec);
            break;
        }
        case u'd': case u'i': case u'u': case u'x': case u'X': case u'o':
        case u'f': case u'F': case u'e': case u'E': case u'g': case u'G':
            out += FromUtf8(FormatNumber(spec, arg)).m_text;
            break;
        default:
            out += u'%';
            out += f[i];
            break;
        }
    }
    return CString(std::move(out));
}

// Case mapping for Basic Latin, Latin-1, Latin Extended-A, Greek and Cyrillic: the
// alphabets of the devices' languages. Other units map to themselves.
char16_t ToUpperUnit(char16_t c)
{
    if (c < 0x80)
        return (c >= u'a' && c <= u'z') ? char16_t(c - 0x20) : c;
    // The small letters of Latin-1 lie 0x20 above their capitals; 0xF7 is the division sign and
    // has no case.
    if (c >= 0xE0 && c <= 0xFE && c != 0xF7)
        return char16_t(c - 0x20);
    if (c == 0xFF)
        return 0x178;
    // The micro sign goes to the Greek capital mu, which ToLowerUnit turns into U+03BC, not back
    // into U+00B5.
    if (c == 0xB5)
        return 0x39C;
    if (c >= 0x100 && c <= 0x17F) {
        if (c == 0x131)
            return u'I';
        if (c == 0x17F)
            return u'S';
        // Capitals and small letters alternate here, but the parity changes between ranges: U+0101
        // goes to the even U+0100, while U+013A goes to the odd U+0139. U+0138, U+0149 and U+0178
        // lie outside both patterns and stay as they are.
        const bool pairsFromEven = (c <= 0x137) || (c >= 0x14A && c <= 0x177);
        if (pairsFromEven)
            return (c & 1) ? char16_t(c - 1) : c;
        if ((c >= 0x139 && c <= 0x148) || (c >= 0x179 && c <= 0x17E))
            return (c & 1) ? c : char16_t(c - 1);
        return c;
    }
    if (c >= 0x3B1 && c <= 0x3C9 && c != 0x3C2)
        return char16_t(c - 0x20);
    // Final sigma shares its capital with the ordinary sigma; subtracting 0x20 would give 0x3A2,
    // which is unassigned.
    if (c == 0x3C2)
        return 0x3A3;
    if (c >= 0x3AC && c <= 0x3AF) {
        // The accented capitals have a gap at 0x387, so no single offset fits: 0x3AC goes to 0x386
        // but 0x3AD to 0x388.
        static const char16_t tonos[] = {0x386, 0x388, 0x389, 0x38A};
        return tonos[c - 0x3AC];
    }
    if (c == 0x3CC)
        return 0x38C;
    if (c == 0x3CD || c == 0x3CE)
        return char16_t(c - 0x3F);
    if (c >= 0x430 && c <= 0x44F)
        return char16_t(c - 0x20);
    if (c >= 0x450 && c <= 0x45F)
        return char16_t(c - 0x50);
    return c;
}

// Mirrors the ranges of ToUpperUnit, but the two do not always undo each other: final sigma
// becomes U+03A3 in upper case and U+03C3 when lowered again. CompareNoCase uses only this
// function, so it keeps the two small sigmas apart.
char16_t ToLowerUnit(char16_t c)
{
    if (c < 0x80)
        return (c >= u'A' && c <= u'Z') ? char16_t(c + 0x20) : c;
    if (c >= 0xC0 && c <= 0xDE && c != 0xD7)
        return char16_t(c + 0x20);
    if (c == 0x178)
        return 0xFF;
    if (c >= 0x100 && c <= 0x17F) {
        if (c == 0x130)
            return u'i';
        const bool pairsFromEven = (c <= 0x137) || (c >= 0x14A && c <= 0x177);
        if (pairsFromEven)
            return (c & 1) ? c : char16_t(c + 1);
        if ((c >= 0x139 && c <= 0x148) || (c >= 0x179 && c <= 0x17E))
            return (c & 1) ? char16_t(c + 1) : c;
        return c;
    }
    if (c >= 0x391 && c <= 0x3A9 && c != 0x3A2)
        return char16_t(c + 0x20);
    if (c == 0x386)
        return 0x3AC;
    // The offset 0x25 takes 0x388 to 0x3AD and 0x38A to 0x3AF, undoing the table in ToUpperUnit.
    if (c >= 0x388 && c <= 0x38A)
        return char16_t(c + 0x25);
    if (c == 0x38C)
        return 0x3CC;
    if (c == 0x38E || c == 0x38F)
        return char16_t(c + 0x3F);
    if (c >= 0x410 && c <= 0x42F)
        return char16_t(c + 0x20);
    if (c >= 0x400 && c <= 0x40F)
        return char16_t(c + 0x50);
    return c;
}

// Decides what Trim removes. The no-break spaces U+00A0 and U+202F count as space; the zero-width
// U+200B and U+FEFF do not.
bool IsSpaceUnit(char16_t c)
{
    return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
           (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F ||
           c == 0x3000;
}

std::string LowerAscii(std::string text)
{
    for (char& byte : text)
        byte = ToLowerAscii(byte);
    return text;
}

bool EqualsIgnoringAsciiCase(std::string_view a, std::string_view b)
{
    // The sizes must be compared first, since std::equal reads as many bytes from `b` as `a` has.
    return a.size() == b.size() &&
           std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) { return ToLowerAscii(x) == ToLowerAscii(y); });
}

bool StartsIgnoringAsciiCase(std::string_view text, std::string_view prefix)
{
    return text.size() >= prefix.size() && EqualsIgnoringAsciiCase(text.substr(0, prefix.size()), prefix);
}

namespace {

std::string CharsOf(double value, std::chars_format form, int precision)
{
    // The widest text: 309 digits before the point of the largest double, the point and
    // `precision` digits, or a mantissa of as many digits and an exponent.
    std::string text(static_cast<size_t>(precision) + 330, '\0');
    // `precision` must not be negative, as the buffer size is computed from it. The longest fixed
    // text takes a sign, 309 digits, the point and the decimals, 311 + precision in all, so the
    // conversion always fits.
    const auto result = std::to_chars(text.data(), text.data() + text.size(), value, form, precision);
    text.resize(static_cast<size_t>(result.ptr - text.data()));
    return text;
}

// The decimal exponent printf's %e gives the value at `digits` significant digits.
int DecimalExponent(double value, int digits)
{
    // Reading the exponent from the formatted text takes rounding into account: 9.99 at two digits
    // is "1.0e+01", so the exponent is 1, not 0.
    const std::string text = CharsOf(value, std::chars_format::scientific, digits - 1);
    const size_t e = text.find('e');
    int exponent = 0;
    // std::from_chars accepts a minus but not a plus, so a plus is stepped over.
    if (e != std::string::npos)
        std::from_chars(text.data() + e + (text[e + 1] == '+' ? 2 : 1), text.data() + text.size(), exponent);
    return exponent;
}

}  // namespace

std::string DoubleText(double value, char conversion, int precision, bool alternate)
{
    const char form = ToLowerAscii(conversion);
    precision = precision < 0 ? 6 : precision;
    std::string text;
    // Infinities and NaN are dealt with first, so the exponent logic and CharsOf see only finite
    // values. signbit also catches the sign of a NaN, which a comparison with 0 would miss.
    if (!std::isfinite(value)) {
        text = std::signbit(value) ? "-" : "";
        text += std::isnan(value) ? "nan" : "inf";
    } else if (form == 'f') {
        text = CharsOf(value, std::chars_format::fixed, precision);
    } else if (form == 'e') {
        text = CharsOf(value, std::chars_format::scientific, precision);
    } else if (!alternate) {
        text = CharsOf(value, std::chars_format::general, std::max(precision, 1));
    } else {
        // %#g: printf's choice between the two forms, trailing zeros kept.
        const int digits = std::max(precision, 1);
        const int exponent = DecimalExponent(value, digits);
        // The decimals are what remains of the significant digits after those before the point.
        // With six digits, 1.5 has exponent 0 and five decimals, "1.50000"; 0.00001234 has
        // exponent -5 and becomes "1.23400e-05".
        text = exponent >= -4 && exponent < digits
                   ? CharsOf(value, std::chars_format::fixed, digits - 1 - exponent)
                   : CharsOf(value, std::chars_format::scientific, digits - 1);
    }
    // The alternate form always shows a point: with precision 0, 5 becomes "5." or "5.e+00". This
    // must come before the change to upper case, because it looks for a small "e".
    if (alternate && std::isfinite(value) && text.find('.') == std::string::npos) {
        const size_t e = text.find('e');
        text.insert(e == std::string::npos ? text.size() : e, 1, '.');
    }
    if (conversion != form)
        std::transform(text.begin(), text.end(), text.begin(), ToUpperAscii);
    return text;
}

std::ostream& operator<<(std::ostream& stream, const CString& text)
{
    return stream << text.ToUtf8();
}

void PrintTo(const CString& text, std::ostream* stream)
{
    static const char hex[] = "0123456789ABCDEF";
    std::string out = "u\"";
    for (char16_t unit : text.Str()) {
        if (unit == u'"' || unit == u'\\') {
            out += '\\';
            out += static_cast<char>(unit);
        } else if (unit < 0x20 || unit == 0x7F || (unit >= 0xD800 && unit <= 0xDFFF)) {
            out += "\\u";
            for (int shift = 12; shift >= 0; shift -= 4)
                out += hex[(unit >> shift) & 0xF];
        } else {
            out += CString(unit).ToUtf8();
        }
    }
    *stream << out << '"';
}
