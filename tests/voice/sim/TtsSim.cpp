// A simulated QRV_TTS_DLL: logs every export with its arguments (texts narrowed to
// ASCII) and answers an export with an error text when armed.
#include "../../devices/scanners/sim/SimSupport.h"
#include "voice/VoiceLibraries.h"

#include <string>

namespace {

// Six engine exports share one pattern: write a line to g_library, then return what Result finds
// armed under the export's own name, null meaning success. Logging comes first, so a call that
// fails is in the log too. The Sim_ exports work on the same g_library to arm failures and to read
// or clear the log.
sim::Library g_library;
std::mutex g_lock;
// Outlives Result because callers get a bare pointer into it; the next failure overwrites the
// text.
std::u16string g_error;

std::string Narrow(const QrvChar* text)
{
    std::string out;
    // Null gives the same empty string as empty text; a unit from 0x80 up becomes one '?'.
    for (; text != nullptr && *text != 0; ++text)
        out += static_cast<char>(*text < 0x80 ? *text : '?');
    return out;
}

const QrvChar* Result(const char* name)
{
    const int32_t code = g_library.TakeFailure(name);
    if (code == 0)
        return nullptr;
    std::lock_guard<std::mutex> guard(g_lock);
    const std::string text = std::string(name) + " failed (" + std::to_string(code) + ")";
    // Widening char by char is enough for ASCII: code 5 for ISpeak gives "ISpeak failed (5)".
    g_error.assign(text.begin(), text.end());
    return reinterpret_cast<const QrvChar*>(g_error.c_str());
}

}  // namespace

SIM_EXPORT const QrvChar* IInitialize(int32_t reserved, const QrvChar* folder, const QrvChar* languageName,
                                      const QrvChar* voiceName, QrvFlag* librarySignal, int32_t speed, int32_t volume)
{
    // The signal's address would vary between runs, so only its presence is logged.
    g_library.Log("IInitialize(" + std::to_string(reserved) + "|" + Narrow(folder) + "|" + Narrow(languageName) + "|" +
                  Narrow(voiceName) + "|" + (librarySignal ? "signal" : "(null)") + "|" + std::to_string(speed) + "|" +
                  std::to_string(volume) + ")");
    return Result("IInitialize");
}

// The unnamed first argument stays out of the log: "one" with mode 1 gives "ISpeak(one|1)".
SIM_EXPORT const QrvChar* ISpeak(int32_t, const QrvChar* text, uint8_t mode)
{
    g_library.Log("ISpeak(" + Narrow(text) + "|" + std::to_string(mode) + ")");
    return Result("ISpeak");
}

SIM_EXPORT const QrvChar* ISetSpeed(int32_t, int32_t speed)
{
    g_library.Log("ISetSpeed(" + std::to_string(speed) + ")");
    return Result("ISetSpeed");
}

SIM_EXPORT const QrvChar* ISetVolume(int32_t, int32_t volume)
{
    g_library.Log("ISetVolume(" + std::to_string(volume) + ")");
    return Result("ISetVolume");
}

SIM_EXPORT const QrvChar* IStop()
{
    g_library.Log("IStop()");
    return Result("IStop");
}

SIM_EXPORT const QrvChar* IUninitialize()
{
    g_library.Log("IUninitialize()");
    return Result("IUninitialize");
}

SIM_EXPORT void Sim_Reset() { g_library.Reset(); }
SIM_EXPORT int32_t Sim_CallLog(char* buffer, int32_t size) { return g_library.CopyLog(buffer, size); }
SIM_EXPORT void Sim_ClearLog() { g_library.ClearLog(); }
SIM_EXPORT void Sim_FailNext(const char* exportName, int32_t code) { g_library.FailNext(exportName, code); }
