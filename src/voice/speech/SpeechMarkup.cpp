// Text conversion of the espeak-ng speech library.
#include "voice/speech/SpeechMarkup.h"

#include "platform/TextRules.h"
#include "platform/Utf8.h"

#include <algorithm>
#include <cstring>

namespace speech {
namespace {

using platform::AppendUtf8;


// Takes a whole code point, so surrogate pairs must be joined before the call. The quote is
// escaped because mark names also pass through here into a double-quoted attribute.
void AppendEscaped(std::string& out, uint32_t code)
{
    switch (code) {
    case u'<': out += "&lt;"; break;
    case u'>': out += "&gt;"; break;
    case u'&': out += "&amp;"; break;
    case u'"': out += "&quot;"; break;
    default:
        // Control characters other than line breaks and tabs have no place in XML.
        if (code < 0x20 && code != u'\n' && code != u'\r' && code != u'\t')
            out += ' ';
        else
            AppendUtf8(out, code);
    }
}

// Whether the text holds the ASCII word at `at`, letters in either case: the engine
// hands every text over lower-cased, its control sequences with it.
bool StartsWith(const std::u16string& text, size_t at, const char* ascii)
{
    const size_t length = std::strlen(ascii);
    // The subtraction is unsigned, so `at` must not exceed the text's size; ToSsml calls this only
    // after finding a closing backslash beyond `open`.
    if (text.size() - at < length)
        return false;
    for (size_t i = 0; i < length; ++i) {
        const char16_t unit = text[at + i];
        // Units outside ASCII become 0, which matches no letter of the word. A bare narrowing
        // would turn U+0174 into 't'.
        const char lowered = unit < 0x80 ? ToLowerAscii(static_cast<char>(unit)) : '\0';
        if (lowered != ToLowerAscii(ascii[i]))
            return false;
    }
    return true;
}

}  // namespace

std::string ToSsml(const std::u16string& text)
{
    std::string out = "<speak>";
    bool spelling = false;
    for (size_t i = 0; i < text.size();) {
        const char16_t unit = text[i];
        if (unit == 0x1B) {
            // An escape sequence runs from the escape to the second backslash.
            const size_t open = i + 1;
            const size_t close = open < text.size() && text[open] == u'\\' ? text.find(u'\\', open + 1)
                                                                            : std::u16string::npos;
            // Without both backslashes only the escape character is dropped; what follows it is
            // read as ordinary text.
            if (close == std::u16string::npos) {
                ++i;
                continue;
            }
            if (StartsWith(text, open, "\\tn=spell\\")) {
                // The flag keeps say-as from nesting when spell is repeated, and normal from
                // closing an element that was never opened.
                if (!spelling)
                    out += "<say-as interpret-as=\"characters\">";
                spelling = true;
            } else if (StartsWith(text, open, "\\tn=normal\\")) {
                if (spelling)
                    out += "</say-as>";
                spelling = false;
            } else if (StartsWith(text, open, "\\Mrk=")) {
                out += "<mark name=\"";
                // Five characters, "\Mrk=", precede the name. A name of 0 yields the mark that
                // ReachesBookmarkZero looks for.
                for (size_t k = open + 5; k < close; ++k)
                    AppendEscaped(out, text[k]);
                out += "\"/>";
            }
            i = close + 1;
            continue;
        }
        uint32_t code = unit;
        if (unit >= 0xD800 && unit <= 0xDBFF && i + 1 < text.size() && text[i + 1] >= 0xDC00 && text[i + 1] <= 0xDFFF) {
            // For D83D DE00 this gives 0x10000 + 0xF400 + 0x200 = 0x1F600. The extra increment
            // below consumes the second unit.
            code = 0x10000 + ((uint32_t(unit) - 0xD800) << 10) + (uint32_t(text[i + 1]) - 0xDC00);
            ++i;
        } else if (unit >= 0xD800 && unit <= 0xDFFF) {
            code = 0xFFFD;
        }
        AppendEscaped(out, code);
        ++i;
    }
    // A text may end while still spelling; the element is closed here so that the SSML stays
    // well-formed.
    if (spelling)
        out += "</say-as>";
    out += "</speak>";
    return out;
}

int RateOfSpeed(int32_t speed)
{
    const int s = std::clamp<int32_t>(speed, 1, 100);
    // Both branches give 175 at 50. Multiplying before dividing keeps the integer steps fine:
    // speed 25 gives 80 + 2280 / 49 = 126, speed 75 gives 175 + 107 = 282.
    return s <= 50 ? 80 + (s - 1) * 95 / 49 : 175 + (s - 50) * 215 / 50;
}

int AmplitudeOfVolume(int32_t volume)
{
    return std::clamp<int32_t>(volume, 0, 100) * 2;
}

const char* LanguageOfName(const std::u16string& name)
{
    std::string lower;
    // The '?' occurs in no table word, so a non-ASCII letter cannot cause a false match.
    for (char16_t unit : name)
        lower += unit < 0x80 ? ToLowerAscii(static_cast<char>(unit)) : '?';
    static const struct {
        const char* word;
        const char* language;
    } kNames[] = {{"american", "en-us"}, {"british", "en-gb"}, {"brazil", "pt-br"},  {"english", "en"},
                  {"german", "de"},      {"french", "fr"},     {"spanish", "es"},    {"italian", "it"},
                  {"portuguese", "pt"},  {"dutch", "nl"},      {"swedish", "sv"},    {"danish", "da"},
                  {"norwegian", "nb"},   {"finnish", "fi"},    {"polish", "pl"},     {"czech", "cs"},
                  {"russian", "ru"},     {"greek", "el"},      {"turkish", "tr"},    {"hungarian", "hu"},
                  {"japanese", "ja"},    {"chinese", "cmn"},   {"korean", "ko"},     {"slovenian", "sl"}};
    // The more specific words come first, so "American English" is en-us and "Brazilian
    // Portuguese" pt-br.
    for (const auto& entry : kNames)
        if (lower.find(entry.word) != std::string::npos)
            return entry.language;
    // An empty name ends here too, so IInitialize still has a language to ask for when it was
    // given none.
    return "en";
}

}  // namespace speech
