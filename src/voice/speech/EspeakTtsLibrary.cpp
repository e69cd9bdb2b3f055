// QRV_TTS_DLL over espeak-ng: the speech library the voice engine loads by name. espeak-ng
// synthesises; the samples go to the PCM device the engine names (the device the
// program's other sounds use), opened when the library is initialised, so that a host
// without that output fails to initialise with the reason instead of speaking to nobody.
// Texts arrive in UTF-16 with the speak command's control sequences, which become SSML; a
// null result is success, otherwise an error text that stays valid until the next call.
#include "voice/VoiceLibraries.h"
#include "voice/speech/SpeechMarkup.h"

#include "platform/PcmOutput.h"

#include <espeak-ng/speak_lib.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>

#define TTS_EXPORT extern "C" __attribute__((visibility("default")))

namespace {

// How much the output holds ahead of what it plays, in microseconds.
constexpr unsigned kOutputLatencyUs = 200000;

std::mutex g_lock;
bool g_espeakStarted = false;
bool g_initialised = false;
// A text was handed to espeak-ng and not waited for (espeak_Synchronize waits for ever
// when espeak-ng was given nothing).
bool g_speaking = false;
std::u16string g_error;
std::string g_device = "default";
int g_sampleRate = 0;

// Written by espeak-ng's synthesis thread (through the callback), read by the caller's
// after espeak_Synchronize. A write failure stays until a call reports it.
std::mutex g_outputLock;
platform::PcmOutput* const g_outputObject = new platform::PcmOutput;
platform::PcmOutput& g_output = *g_outputObject;
std::string g_writeFailure;
uint64_t g_framesWritten = 0;
// The engine's library signal, set once the speech has reached bookmark 0 (the mark the
// speak command puts before a prompt's last character while recognition listens).
std::atomic<QrvFlag*> g_signal{nullptr};

// The output goes with the library, unless a write still holds it then (an output that
// takes nothing more, the process ending without waiting for it): closing it would wait
// for that write, so it is left to the process's end.
struct OutputEnd {
    ~OutputEnd()
    {
        if (!g_outputLock.try_lock())
            return;
        delete g_outputObject;
        g_outputLock.unlock();
    }
} g_outputEnd;

const QrvChar* Failure(const std::string& text)
{
    g_error.assign(text.begin(), text.end());
    return reinterpret_cast<const QrvChar*>(g_error.c_str());
}

std::u16string Text(const QrvChar* text)
{
    std::u16string out;
    for (; text != nullptr && *text != 0; ++text)
        out += static_cast<char16_t>(*text);
    return out;
}

// Whether espeak-ng's events of these samples hold bookmark 0.
bool ReachesBookmarkZero(const espeak_EVENT* events)
{
    for (const espeak_EVENT* event = events; event != nullptr && event->type != espeakEVENT_LIST_TERMINATED; ++event)
        if (event->type == espeakEVENT_MARK && event->id.name != nullptr && std::strcmp(event->id.name, "0") == 0)
            return true;
    return false;
}

// Raises the engine's signal for bookmark 0 once the samples up to it went to the output.
struct BookmarkSignal {
    bool reached;
    ~BookmarkSignal()
    {
        if (QrvFlag* signal = g_signal.load(); reached && signal != nullptr)
            signal->store(1);
    }
};

// Hands espeak-ng's samples to the output; a failure ends the text's synthesis. At the
// end of a text (no samples) the output plays what it holds: the text has been said once
// espeak-ng is done with it.
int WriteSamples(short* samples, int count, espeak_EVENT* events)
{
    const BookmarkSignal bookmark{ReachesBookmarkZero(events)};
    std::lock_guard<std::mutex> guard(g_outputLock);
    if (samples == nullptr) {
        std::string failure;
        if (g_output.IsOpen() && !g_output.Drain(failure) && g_writeFailure.empty())
            g_writeFailure = failure;
        return 0;
    }
    if (count <= 0)
        return 0;
    if (!g_output.IsOpen() || !g_writeFailure.empty())
        return 1;
    if (!g_output.Write(samples, static_cast<size_t>(count), g_writeFailure))
        return 1;
    g_framesWritten += static_cast<uint64_t>(count);
    return 0;
}

// The failure a write left since the last call, taken; empty when there was none.
std::string TakeWriteFailure()
{
    std::lock_guard<std::mutex> guard(g_outputLock);
    std::string failure;
    failure.swap(g_writeFailure);
    return failure;
}

// Opens the output for espeak-ng's samples (16-bit mono); false with the reason.
bool OpenOutput(std::string& failure)
{
    if (g_device.empty()) {
        failure = "No audio output is set for speech";
        return false;
    }
    std::lock_guard<std::mutex> guard(g_outputLock);
    g_writeFailure.clear();
    return g_output.Open(g_device, static_cast<unsigned>(g_sampleRate), 1, kOutputLatencyUs, failure);
}

// Waits until the output has played what it was given: the device drained, and at least
// the samples' own duration gone since `start` (an output that takes samples faster than
// it could play them, a file, does not end the speech early).
std::string WaitUntilPlayed(std::chrono::steady_clock::time_point start)
{
    uint64_t frames = 0;
    {
        std::lock_guard<std::mutex> guard(g_outputLock);
        std::string failure;
        if (!g_output.Drain(failure) && g_writeFailure.empty())
            g_writeFailure = failure;
        frames = g_framesWritten;
    }
    if (g_sampleRate > 0)
        std::this_thread::sleep_until(start + std::chrono::microseconds(frames * 1000000 / g_sampleRate));
    return TakeWriteFailure();
}

}  // namespace

TTS_EXPORT const QrvChar* ISetAudioOutput(const char* device)
{
    std::lock_guard<std::mutex> guard(g_lock);
    g_device = device != nullptr ? device : "";
    return nullptr;
}

TTS_EXPORT const QrvChar* IInitialize(int32_t, const QrvChar*, const QrvChar* languageName, const QrvChar*,
                                      QrvFlag* librarySignal, int32_t speed, int32_t volume)
{
    std::lock_guard<std::mutex> guard(g_lock);
    g_signal = librarySignal;
    if (!g_initialised) {
        if (!g_espeakStarted) {
            g_sampleRate = espeak_Initialize(AUDIO_OUTPUT_RETRIEVAL, 0, nullptr, espeakINITIALIZE_DONT_EXIT);
            if (g_sampleRate <= 0)
                return Failure("espeak-ng could not be started");
            espeak_SetSynthCallback(WriteSamples);
            g_espeakStarted = true;
        }
        std::string failure;
        if (!OpenOutput(failure))
            return Failure(failure);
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

// Mode 0 returns while the text is spoken; any other mode waits until it has been played
// (a prompt that recognition follows). A failure of the output while an earlier text was
// spoken is reported by the next speak.
TTS_EXPORT const QrvChar* ISpeak(int32_t, const QrvChar* text, uint8_t mode)
{
    std::lock_guard<std::mutex> guard(g_lock);
    if (!g_initialised)
        return Failure("Speech is not initialised");
    if (const std::string failure = TakeWriteFailure(); !failure.empty())
        return Failure(failure);
    const auto start = std::chrono::steady_clock::now();
    {
        std::lock_guard<std::mutex> output(g_outputLock);
        g_framesWritten = 0;
    }
    const std::string ssml = speech::ToSsml(Text(text));
    if (espeak_Synth(ssml.c_str(), ssml.size() + 1, 0, POS_CHARACTER, 0, espeakCHARS_UTF8 | espeakSSML, nullptr,
                     nullptr) != EE_OK)
        return Failure("espeak-ng could not speak the text");
    g_speaking = true;
    if (mode != 0) {
        espeak_Synchronize();
        g_speaking = false;
        if (const std::string failure = WaitUntilPlayed(start); !failure.empty())
            return Failure(failure);
    }
    return nullptr;
}

// The speed and the volume are espeak-ng's settings: a failure the output left while an
// earlier text was spoken is not theirs, and stays for the next speak to report.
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
    if (g_initialised) {
        espeak_Cancel();
        g_speaking = false;
        std::lock_guard<std::mutex> output(g_outputLock);
        g_output.Drop();
    }
    return nullptr;
}

// Ends espeak-ng once it has said what it was given and closes the output: what both
// hold is released, so that nothing of the library stays behind once it is unloaded.
TTS_EXPORT const QrvChar* IUninitialize()
{
    std::lock_guard<std::mutex> guard(g_lock);
    if (g_espeakStarted) {
        if (g_speaking)
            espeak_Synchronize();
        g_speaking = false;
        espeak_Terminate();
        g_espeakStarted = false;
    }
    {
        std::lock_guard<std::mutex> output(g_outputLock);
        g_output.Close();
    }
    g_initialised = false;
    return nullptr;
}
