// The string cipher of stored passwords (five-digit groups, cyclic key, wrap-around,
// lenient reading of groups) and the buffer cipher of the synchronisation link.
#include "foundation/StringCipher.h"

#include <gtest/gtest.h>

#include <random>
#include <vector>

namespace {

TEST(StringCipher, ScramblesIntoFiveDigitGroups)
{
    const struct {
        CString text;
        CString key;
        const char* scrambled;
    } cases[] = {
        {u"A", u"B", "00131"},                      // 65 + 66
        {u"AB", u"", "0006500066"},                 // an empty key shifts nothing
        {u"\uFFFF", u"\u0002", "00001"},            // wrap-around past 65535
        {u"abc", u"\u0001\u0002", "000980010000100"},  // the key is reused cyclically
        {u"", u"key", ""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ScrambleText(c.text, c.key), CString(c.scrambled)) << c.text;
        EXPECT_EQ(UnscrambleText(CString(c.scrambled), c.key), c.text) << c.scrambled;
    }
}

TEST(StringCipher, StoredPasswordKeyIsReusedAfterTwentyCharacters)
{
    const CString key = StoredPasswordKey();
    ASSERT_EQ(key.GetLength(), 20);
    const CString text(u"abcdefghijklmnopqrstuvwxy");  // 25 characters
    const CString scrambled = ScrambleText(text, key);
    ASSERT_EQ(scrambled.GetLength(), 125);
    for (int i = 0; i < 25; ++i) {
        const int group = std::stoi(scrambled.Mid(5 * i, 5).ToUtf8());
        EXPECT_EQ(group, text[i] + key[i % 20]) << i;
    }
    EXPECT_EQ(UnscrambleText(scrambled, key), text);

    // Any text of UTF-16 units survives the round trip, and so does the unit form.
    std::mt19937 random(5);
    CString any;
    for (int i = 0; i < 200; ++i)
        any += static_cast<char16_t>(random());
    EXPECT_EQ(UnscrambleText(ScrambleText(any, key), key), any);
    EXPECT_EQ(UnscrambleText(ScrambleText(any, key, false), key, false), any);
    EXPECT_EQ(ScrambleText(u"A", u"B", false), CString(u"\u0083"));
}

TEST(StringCipher, UnscramblingReadsGroupsLeniently)
{
    const struct {
        const char16_t* scrambled;
        CString plain;
    } cases[] = {
        {u"0006500066x", u"AB"},       // the incomplete last group is ignored
        {u"1234", u""},                // no whole group
        {u"99999", u"\u869F"},         // 99999 keeps its low 16 bits
        {u"00065xx066", CString(u"A\0", 2)},   // a group of no leading digits reads 0
        {u"0066x", u"B"},              // reading stops at the first other character: 66
        {u" -001", u"\uFFFF"},         // blanks and a sign as the C library reads them
    };
    for (const auto& c : cases)
        EXPECT_EQ(UnscrambleText(c.scrambled, u""), c.plain) << CString(c.scrambled);
}

TEST(StringCipher, BufferCipherRoundTripAndPasswordCut)
{
    std::vector<unsigned char> data(6000);
    std::mt19937 random(9);
    for (auto& b : data)
        b = static_cast<unsigned char>(random());
    const CString longPassword(u"p\u00e4ssword-that-is-longer-than-32-bytes");  // the umlaut takes two bytes

    for (bool textForm : {false, true}) {
        std::vector<unsigned char> container;
        ASSERT_TRUE(EncryptBufferWithPassword(longPassword, data.data(), 6000, container, textForm, true));
        std::vector<unsigned char> plain;
        int64_t length = 0;
        ASSERT_TRUE(DecryptBufferWithPassword(longPassword, container.data(), static_cast<int64_t>(container.size()),
                                              plain, length, textForm, true));
        ASSERT_EQ(length, 6000);
        EXPECT_EQ(std::vector<unsigned char>(plain.begin(), plain.begin() + 6000), data);
        EXPECT_EQ(plain[6000], 0);

        // Only the first 32 UTF-8 bytes of the password count.
        const CString cut = CString::FromUtf8(longPassword.ToUtf8().substr(0, 32));
        std::vector<unsigned char> same;
        ASSERT_TRUE(EncryptBufferWithPassword(cut, data.data(), 6000, same, textForm, true));
        EXPECT_EQ(same, container);

        // Mismatched flags fail and hand over nothing.
        plain.assign(3, 1);
        EXPECT_FALSE(DecryptBufferWithPassword(longPassword, container.data(), static_cast<int64_t>(container.size()),
                                               plain, length, !textForm, true));
        EXPECT_TRUE(plain.empty());
    }
}

}  // namespace
