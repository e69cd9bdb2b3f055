// Coded byte text (control codes, quote and "<" as "<n>", code page characters) and GUID
// texts: shape, uniqueness and the fallback's date and time bytes.
#include "foundation/Guid.h"

#include "platform/Clock.h"

#include <gtest/gtest.h>

#include <ctime>
#include <set>
#include <string>

namespace {

// The byte's decimal value goes between the angle brackets, and "<" is coded too, so a literal one
// cannot be mistaken for the start of a code. ">" and 0x7F pass through.
TEST(CodedText, ControlCodesQuoteAndLessThanAreCoded)
{
    const struct {
        std::string bytes;
        CString text;
    } cases[] = {
        {"A\r\nB", u"A<13><10>B"},
        {"<", u"<60>"},
        {"\"", u"<34>"},
        {">", u">"},
        {std::string("\0x", 2), u"<0>x"},
        {"\x1f \x7f", u"<31> \u007f"},
        {"\x80\xe9", u"\u20ac\u00e9"},  // the system code page
    };
    for (const auto& c : cases)
        EXPECT_EQ(BytesToCodedText(reinterpret_cast<const unsigned char*>(c.bytes.data()),
                                   static_cast<int>(c.bytes.size())),
                  c.text);
    // The count decides how much is read, not a terminator; zero or a negative count gives an
    // empty text.
    EXPECT_EQ(BytesToCodedText(reinterpret_cast<const unsigned char*>("abc"), 0), CString());
    EXPECT_EQ(BytesToCodedText(reinterpret_cast<const unsigned char*>("abc"), -1), CString());
}

// Expects 8-4-4-4-12 digits in upper case with dashes between the groups. The fatal length check
// protects the indexing below, but it ends only this helper, not the calling test.
void ExpectGuidShape(const CString& guid)
{
    ASSERT_EQ(guid.GetLength(), 36) << guid;
    for (int i = 0; i < 36; ++i) {
        const char16_t unit = guid[i];
        if (i == 8 || i == 13 || i == 18 || i == 23)
            EXPECT_EQ(unit, u'-') << guid;
        else
            EXPECT_TRUE((unit >= u'0' && unit <= u'9') || (unit >= u'A' && unit <= u'F')) << guid;
    }
}

TEST(GuidText, ShapeAndUniqueness)
{
    std::set<std::u16string> seen;
    for (int i = 0; i < 100; ++i) {
        const CString guid = CreateGuidText();
        ExpectGuidShape(guid);
        EXPECT_TRUE(seen.insert(guid.Str()).second) << guid;
    }
}

TEST(GuidText, FallbackCarriesTheLocalDateAndTime)
{
    // 2 March 2021 at 14:05:09 local time, whatever the time zone.
    std::tm local{};
    // tm_year counts from 1900 and tm_mon from zero, so 2 means March.
    local.tm_year = 2021 - 1900;
    local.tm_mon = 2;
    local.tm_mday = 2;
    local.tm_hour = 14;
    local.tm_min = 5;
    local.tm_sec = 9;
    // Lets mktime work out whether daylight saving time applies.
    local.tm_isdst = -1;
    // The clock takes milliseconds, hence the factor 1000. The second value reappears as the first
    // eight digits of the GUID.
    platform::VirtualClock clock(static_cast<int64_t>(std::mktime(&local)) * 1000, 0x12345678);
    platform::ScopedClock installed(clock);

    const CString first = CreateFallbackGuidText();
    ExpectGuidShape(first);
    EXPECT_EQ(first.Left(9), CString("12345678-"));
    EXPECT_EQ(first.Right(17), CString("7E62-3401DD240200"));
    const CString second = CreateFallbackGuidText();
    // 0x12345691 - 0x12345678 is 0x19, or 25, so two texts made in the same second still differ.
    EXPECT_EQ(second.Left(9), CString("12345691-"));  // 25 ms later
    EXPECT_NE(first, second);

    // The two middle fields are small numbers from -32 to 32 in 16 bits.
    for (int i = 0; i < 50; ++i) {
        const CString guid = CreateFallbackGuidText();
        // Offsets of the second and third groups: 8 digits and a dash, then 4 digits and a dash.
        for (int start : {9, 14}) {
            // The cast restores the sign: FFE0 is read as 65504 and becomes -32.
            const int value = static_cast<int16_t>(std::stoi(guid.Mid(start, 4).ToUtf8(), nullptr, 16));
            EXPECT_GE(value, -32);
            EXPECT_LE(value, 32);
        }
    }
}

}  // namespace
