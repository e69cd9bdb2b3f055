// QRV_TTS_DLL over espeak-ng: the speech library the voice engine loads by name, speaking
// through the host's audio output. Texts arrive in UTF-16 with the speak command's
// control sequences, which become SSML; a null result is success, otherwise an error
// text that stays valid until the next call.
#include "voice/VoiceLibraries.h"
#include "voice/speech/SpeechMarkup.h"

#include <espeak-ng/speak_lib.h>

#include <mutex>
#include <string>

#define TTS_EXPORT extern "C" __attribute__((visibility("default")))

namespace {

std::mutex g_lock;
bool g_initialised = false;
std::u16string g_error;

const QrvChar* Failure(const char* text)
{
    g_error.assign(text, text + std::char_traits<char>::length(text));
    return reinterpret_cast<const QrvChar*>(g_error.c_str());
}

std::u16string Text(const QrvChar* text)
{
    std::u16string out;
    for (; text != nullptr && *text != 0; ++text)
        out += static_cast<char16_t>(*text);
    return out;
}

}  // namespace

TTS_EXPORT const QrvChar* IInitialize(int32_t, const QrvChar*, const QrvChar* languageName, const QrvChar*,
                                      QrvFlag*, int32_t speed, int32_t volume)
{
    std::lock_guard<std::mutex> guard(g_lock);
    if (!g_initialised) {
        if (espeak_Initialize(AUDIO_OUTPUT_PLAYBACK, 0, nullptr, espeakINITIALIZE_DONT_EXIT) < 0)
            return Failure("espeak-ng has no audio output");
        g_initialised = true;
    }
    espeak_VOICE voice{};
    voice.languages = speech::LanguageOfName(Text(languageName));
    if (espeak_SetVoiceByProperties(&voice) != EE_OK)
        return Failure("espeak-ng has no voice for this language");
    espeak_SetParameter(espeakRATE, speech::RateOfSpeed(speed), 0);
    espeak_SetParameter(espeakVOLUME, speech::AmplitudeOfVolume(volume), 0);
    return nullptr;
}

// Mode 0 returns while the text is spoken; any other mode waits until it has been said
// (a prompt that recognition follows).
TTS_EXPORT const QrvChar* ISpeak(int32_t, const QrvChar* text, uint8_t mode)
{
    std::lock_guard<std::mutex> guard(g_lock);
    if (!g_initialised)
        return Failure("Speech is not initialised");
    const std::string ssml = speech::ToSsml(Text(text));
    if (espeak_Synth(ssml.c_str(), ssml.size() + 1, 0, POS_CHARACTER, 0, espeakCHARS_UTF8 | espeakSSML, nullptr,
                     nullptr) != EE_OK)
        return Failure("espeak-ng could not speak the text");
    if (mode != 0)
        espeak_Synchronize();
    return nullptr;
}

TTS_EXPORT const QrvChar* ISetSpeed(int32_t, int32_t speed)
{
    std::lock_guard<std::mutex> guard(g_lock);
    if (!g_initialised || espeak_SetParameter(espeakRATE, speech::RateOfSpeed(speed), 0) != EE_OK)
        return Failure("The speed could not be set");
    return nullptr;
}

TTS_EXPORT const QrvChar* ISetVolume(int32_t, int32_t volume)
{
    std::lock_guard<std::mutex> guard(g_lock);
    if (!g_initialised || espeak_SetParameter(espeakVOLUME, speech::AmplitudeOfVolume(volume), 0) != EE_OK)
        return Failure("The volume could not be set");
    return nullptr;
}

TTS_EXPORT const QrvChar* IStop()
{
    std::lock_guard<std::mutex> guard(g_lock);
    if (g_initialised)
        espeak_Cancel();
    return nullptr;
}

TTS_EXPORT const QrvChar* IUninitialize()
{
    std::lock_guard<std::mutex> guard(g_lock);
    if (g_initialised) {
        espeak_Terminate();
        g_initialised = false;
    }
    return nullptr;
}
