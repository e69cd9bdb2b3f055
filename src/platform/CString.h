// CString: the text type of the whole runtime. UTF-16 code units (char16_t) with value
// semantics; embedded U+0000 units are kept. Positions and lengths count code units.
// Out-of-range arguments are clamped the way the device's string class clamps them, so
// callers may pass a start past the end and get the empty text.
// Conversions to and from UTF-8 live here; 8-bit code pages live in the foundation.
#pragma once

#include <compare>
#include <cstdint>
#include <functional>
#include <iosfwd>
#include <string>
#include <string_view>
#include <variant>

class CString {
public:
    using Unit = char16_t;

    CString() = default;
    CString(const char16_t* text);                     // zero-terminated; null gives empty
    CString(const char16_t* text, int count);          // exactly count units
    CString(char16_t unit, int repeat = 1);
    CString(std::u16string text) : m_text(std::move(text)) {}
    CString(std::u16string_view text) : m_text(text) {}
    // UTF-8 (ASCII literals are the common case); invalid sequences become U+FFFD.
    CString(const char* utf8);
    CString(const std::string& utf8);

    static CString FromUtf8(std::string_view utf8);
    std::string ToUtf8() const;

    int GetLength() const { return static_cast<int>(m_text.size()); }
    bool IsEmpty() const { return m_text.empty(); }
    void Empty() { m_text.clear(); }

    char16_t GetAt(int index) const { return m_text.at(static_cast<size_t>(index)); }
    void SetAt(int index, char16_t unit) { m_text.at(static_cast<size_t>(index)) = unit; }
    char16_t operator[](int index) const { return GetAt(index); }

    // The units followed by a zero unit; valid until the text changes.
    const char16_t* GetString() const { return m_text.c_str(); }
    const std::u16string& Str() const { return m_text; }
    std::u16string_view View() const { return m_text; }

    CString Left(int count) const;
    CString Mid(int start) const;
    CString Mid(int start, int count) const;
    CString Right(int count) const;
    CString SpanIncluding(const CString& set) const;
    CString SpanExcluding(const CString& set) const;

    int Find(char16_t unit, int start = 0) const;
    int Find(const CString& part, int start = 0) const;
    int ReverseFind(char16_t unit) const;
    int FindOneOf(const CString& set) const;

    int Replace(char16_t oldUnit, char16_t newUnit);    // returns the number replaced
    int Replace(const CString& oldText, const CString& newText);  // left to right, no overlap
    int Remove(char16_t unit);                          // returns the number removed
    int Insert(int index, char16_t unit);               // returns the new length
    int Insert(int index, const CString& text);
    int Delete(int index, int count = 1);               // returns the new length

    CString& Trim();
    CString& Trim(char16_t unit);
    CString& Trim(const CString& set);
    CString& TrimLeft();
    CString& TrimLeft(char16_t unit);
    CString& TrimLeft(const CString& set);
    CString& TrimRight();
    CString& TrimRight(char16_t unit);
    CString& TrimRight(const CString& set);

    CString& MakeUpper();
    CString& MakeLower();
    CString& MakeReverse();

    // Ordinal comparison by code unit: negative, zero or positive.
    int Compare(const CString& other) const;
    // Comparison after folding both texts to lower case (Latin, Greek, Cyrillic).
    int CompareNoCase(const CString& other) const;

    // A writable buffer of at least minLength units (plus a terminating zero);
    // ReleaseBuffer then fixes the length: -1 means up to the first zero unit.
    char16_t* GetBuffer(int minLength = 0);
    char16_t* GetBufferSetLength(int length);
    void ReleaseBuffer(int newLength = -1);

    // printf-style formatting with type-checked arguments:
    // %d %i %u %x %X %o %c %s %f %e %g %%, flags "-+ 0#", width and precision
    // (numbers or '*'); length modifiers (h l ll I64 ...) are accepted and ignored.
    // %s takes a CString, a char16_t or char (UTF-8) text; %c a char16_t or an integer.
    template <typename... Args>
    void Format(const CString& format, const Args&... args)
    {
        const FormatArgument list[] = {FormatArgument(args)..., FormatArgument()};
        m_text = FormatList(format, list, sizeof...(Args)).m_text;
    }
    template <typename... Args>
    void AppendFormat(const CString& format, const Args&... args)
    {
        const FormatArgument list[] = {FormatArgument(args)..., FormatArgument()};
        m_text += FormatList(format, list, sizeof...(Args)).m_text;
    }
    template <typename... Args>
    static CString Formatted(const CString& format, const Args&... args)
    {
        CString text;
        text.Format(format, args...);
        return text;
    }

    CString& operator+=(const CString& other) { m_text += other.m_text; return *this; }
    CString& operator+=(char16_t unit) { m_text += unit; return *this; }
    CString& operator+=(const char16_t* text) { return *this += CString(text); }
    CString& operator+=(const char* utf8) { return *this += CString(utf8); }

    friend CString operator+(CString left, const CString& right) { return left += right; }
    friend CString operator+(CString left, char16_t unit) { return left += unit; }
    friend CString operator+(char16_t unit, const CString& right) { return CString(unit) += right; }
    friend CString operator+(CString left, const char16_t* right) { return left += right; }
    friend CString operator+(const char16_t* left, const CString& right) { return CString(left) += right; }
    friend CString operator+(CString left, const char* right) { return left += right; }
    friend CString operator+(const char* left, const CString& right) { return CString(left) += right; }

    friend bool operator==(const CString& left, const CString& right) { return left.m_text == right.m_text; }
    friend std::strong_ordering operator<=>(const CString& left, const CString& right)
    {
        return left.m_text <=> right.m_text;
    }
    friend bool operator==(const CString& left, const char16_t* right) { return left == CString(right); }
    friend bool operator==(const CString& left, const char* right) { return left == CString(right); }

    // One argument of Format, whatever the caller passed.
    struct FormatArgument {
        std::variant<std::monostate, long long, unsigned long long, double, std::u16string> value;
        bool isChar = false;
        FormatArgument() = default;
        FormatArgument(bool v) : value(static_cast<long long>(v)) {}
        FormatArgument(char v) : value(static_cast<long long>(v)), isChar(true) {}
        FormatArgument(char16_t v) : value(static_cast<long long>(v)), isChar(true) {}
        FormatArgument(wchar_t v) : value(static_cast<long long>(v)), isChar(true) {}
        FormatArgument(signed char v) : value(static_cast<long long>(v)) {}
        FormatArgument(short v) : value(static_cast<long long>(v)) {}
        FormatArgument(int v) : value(static_cast<long long>(v)) {}
        FormatArgument(long v) : value(static_cast<long long>(v)) {}
        FormatArgument(long long v) : value(v) {}
        FormatArgument(unsigned char v) : value(static_cast<unsigned long long>(v)) {}
        FormatArgument(unsigned short v) : value(static_cast<unsigned long long>(v)) {}
        FormatArgument(unsigned v) : value(static_cast<unsigned long long>(v)) {}
        FormatArgument(unsigned long v) : value(static_cast<unsigned long long>(v)) {}
        FormatArgument(unsigned long long v) : value(v) {}
        FormatArgument(float v) : value(static_cast<double>(v)) {}
        FormatArgument(double v) : value(v) {}
        FormatArgument(const CString& v) : value(v.m_text) {}
        FormatArgument(const char16_t* v) : value(CString(v).m_text) {}
        FormatArgument(const char* v) : value(CString(v).m_text) {}
        FormatArgument(const std::string& v) : value(CString(v).m_text) {}
    };

private:
    static CString FormatList(const CString& format, const FormatArgument* args, size_t count);

    std::u16string m_text;
};

// Case folding of one unit, shared with the foundation's comparisons.
char16_t ToUpperUnit(char16_t unit);
char16_t ToLowerUnit(char16_t unit);
// White space as the device classes it: tab to CR, blank, U+0085, U+00A0 and the
// Unicode space separators.
bool IsSpaceUnit(char16_t unit);

std::ostream& operator<<(std::ostream& stream, const CString& text);
// GoogleTest printer: quoted UTF-8 with control characters escaped.
void PrintTo(const CString& text, std::ostream* stream);

template <>
struct std::hash<CString> {
    size_t operator()(const CString& text) const noexcept { return std::hash<std::u16string>()(text.Str()); }
};
