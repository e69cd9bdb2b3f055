// The espeak-ng speech library's text conversion: the speak command's control sequences
// as SSML (checked well-formed by xmllint), and the speed, volume and language mappings.
#include "voice/speech/SpeechMarkup.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <unistd.h>

namespace {

// A sequence is an escape character, a backslash, name=value and a closing backslash. Spelling
// holds from kSpell until kNormal or the end of the text.
const std::u16string kSpell = u"\x1b\\tn=spell\\";
const std::u16string kNormal = u"\x1b\\tn=normal\\";

TEST(SpeechMarkup, ControlSequencesBecomeSsml)
{
    // Literals such as "\x1b" u"b" are split because a hex escape takes every hex digit after it,
    // so "\x1bb" would be one character. XML 1.0 cannot hold U+0007, which becomes a space, and a
    // lone surrogate becomes U+FFFD, the bytes ef bf bd.
    const struct {
        const char* name;
        std::u16string text;
        std::string ssml;
    } cases[] = {
        {"plain", u"hello", "<speak>hello</speak>"},
        {"spelled with a name inside",
         kSpell + u"ab" + kNormal + u"dot" + kSpell + u"1" + kNormal,
         "<speak><say-as interpret-as=\"characters\">ab</say-as>dot"
         "<say-as interpret-as=\"characters\">1</say-as></speak>"},
        {"spelling left open is closed", kSpell + u"x9", "<speak><say-as interpret-as=\"characters\">x9</say-as></speak>"},
        {"normal without spelling", kNormal + u"a", "<speak>a</speak>"},
        {"bookmark", u"go\x1b\\Mrk=0\\on", "<speak>go<mark name=\"0\"/>on</speak>"},
        // The engine lower-cases every text it hands over, the sequences with it.
        {"bookmark lower-cased", u"hell\x1b\\mrk=0\\o", "<speak>hell<mark name=\"0\"/>o</speak>"},
        {"spelling in capitals", u"\x1b\\TN=SPELL\\ab\x1b\\Tn=Normal\\",
         "<speak><say-as interpret-as=\"characters\">ab</say-as></speak>"},
        {"unknown sequence dropped", u"a\x1b\\vol=5\\b", "<speak>ab</speak>"},
        {"escape without sequence", u"a\x1b" u"b", "<speak>ab</speak>"},
        {"markup characters", u"<b> & \"q\"", "<speak>&lt;b&gt; &amp; &quot;q&quot;</speak>"},
        {"non-ASCII and surrogates", u"\u00e9\U0001F600", "<speak>\xc3\xa9\xf0\x9f\x98\x80</speak>"},
        {"lone surrogate", std::u16string(1, char16_t(0xD800)), "<speak>\xef\xbf\xbd</speak>"},
        {"control character", u"a\x07" u"b", "<speak>a b</speak>"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(speech::ToSsml(c.text), c.ssml) << c.name;
}

TEST(SpeechMarkup, EveryConversionIsWellFormedXml)
{
    // The process id keeps test processes running at the same time from overwriting each other's
    // file.
    const std::filesystem::path file =
        std::filesystem::temp_directory_path() / ("qclient-ssml-" + std::to_string(getpid()) + ".xml");
    // These are the inputs likeliest to break the XML: markup characters in spelled text, a quote
    // inside the bookmark's name attribute, spelling opened with nothing after it, and a sequence
    // without its closing backslash.
    const std::u16string texts[] = {kSpell + u"<&>" + kNormal + u"\x1b\\Mrk=<\"\\", u"\x1b\\Mrk=&\\" + kSpell,
                                    u"a\x01\x1b\\tn=spell"};
    for (const std::u16string& text : texts) {
        // The temporary stream is destroyed at the end of this statement, which flushes and closes
        // the file before xmllint reads it.
        std::ofstream(file, std::ios::binary) << speech::ToSsml(text);
        // A missing xmllint also gives a non-zero status, so the test needs the tool installed.
        EXPECT_EQ(std::system(("xmllint --noout " + file.string() + " 2>/dev/null").c_str()), 0);
    }
    std::filesystem::remove(file);
}

TEST(SpeechMarkup, SpeedVolumeAndLanguage)
{
    // Speeds outside the range are held to 80 and 390. The scale bends at 50: the lower half spans
    // 95, the upper 215.
    EXPECT_EQ(speech::RateOfSpeed(-4), 80);
    EXPECT_EQ(speech::RateOfSpeed(1), 80);
    EXPECT_EQ(speech::RateOfSpeed(50), 175);
    EXPECT_EQ(speech::RateOfSpeed(100), 390);
    EXPECT_EQ(speech::RateOfSpeed(250), 390);
    // Volume is doubled and held to 0..200, so 150 gives 200 and not 300.
    EXPECT_EQ(speech::AmplitudeOfVolume(-5), 0);
    EXPECT_EQ(speech::AmplitudeOfVolume(50), 100);
    EXPECT_EQ(speech::AmplitudeOfVolume(150), 200);
    EXPECT_STREQ(speech::LanguageOfName(u"American English"), "en-us");
    EXPECT_STREQ(speech::LanguageOfName(u"British English"), "en-gb");
    EXPECT_STREQ(speech::LanguageOfName(u"Brazilian Portuguese"), "pt-br");
    // Letter case does not matter, and an unknown name falls back to "en".
    EXPECT_STREQ(speech::LanguageOfName(u"GERMAN"), "de");
    EXPECT_STREQ(speech::LanguageOfName(u"Klingon"), "en");
}

}  // namespace
