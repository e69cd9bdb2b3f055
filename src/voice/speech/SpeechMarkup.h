// The speech library's text conversion: the control sequences that the speak command
// writes into texts (spell, normal, bookmark) become SSML for espeak-ng, and the
// program's speed and volume become espeak-ng's rate and amplitude.
#pragma once

#include <cstdint>
#include <string>

namespace speech {

// UTF-16 text with escape sequences to one SSML document in UTF-8: "\tn=spell\" opens a
// say-as of characters, "\tn=normal\" closes it, "\Mrk=n\" is a mark named n; any other
// escape sequence is dropped. The sequences are known in either case (the engine hands
// the texts over lower-cased). Markup characters of the text are escaped; unpaired
// surrogates become U+FFFD.
std::string ToSsml(const std::u16string& text);

// Speed 1..100 (50 the normal pace) to words per minute: 80 at 1, 175 at 50, 390 at 100.
int RateOfSpeed(int32_t speed);
// Volume 0..100 to espeak-ng's amplitude 0..200 (100 its normal loudness at 50).
int AmplitudeOfVolume(int32_t volume);

// The espeak-ng language of a language name the project gives ("American English",
// "German" ...); "en" when the name is not known.
const char* LanguageOfName(const std::u16string& name);

}  // namespace speech
