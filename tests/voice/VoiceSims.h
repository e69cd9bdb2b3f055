// What the voice tests share: the speech libraries on the library path, the simulated
// ones reached through the platform loader (the instance the engine loads) with their
// `Sim_` controls, and a page test base whose application state has the program's voice
// services installed. The recognition library is always the simulation (the build makes
// none); the speech output library is the one the build makes over espeak-ng, or the
// simulation where a test needs what the real library cannot give: a failure on purpose,
// or the exact call the engine made.
#pragma once

#include "ActionRowsOnPage.h"

#include "platform/DevicePath.h"
#include "platform/Library.h"
#include "platform/ui/MessageQueue.h"
#include "support/BuildPaths.h"
#include "support/SimLibrary.h"
#include "voice/VoiceEngine.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

// The folder of the speech library the build makes.
namespace testing_support::build_paths {
extern const char* const qclient_speech_library_dir;
}  // namespace testing_support::build_paths

namespace voice_test {

using namespace on_page_test;

using testing_support::SimLibrary;

// Which QRV_TTS_DLL the engine loads.
enum class SpeechLibrary {
    Simulated,  // tests/voice/sim: records its calls, fails on request
    Built,      // the build's own, over espeak-ng, found first on the library path
};

// The speech libraries' folders on the library path (the build's speech library first
// when it is the one to load); no export hidden.
class VoiceLibraryPath {
public:
    explicit VoiceLibraryPath(SpeechLibrary speech) : m_previous(platform::GetLibraryPath())
    {
        std::vector<std::filesystem::path> folders;
        if (speech == SpeechLibrary::Built)
            folders.push_back(testing_support::build_paths::qclient_speech_library_dir);
        folders.push_back(testing_support::build_paths::qclient_voice_sim_dir);
        platform::SetLibraryPath(folders);
        platform::SetHiddenExports({});
    }
    ~VoiceLibraryPath()
    {
        platform::SetHiddenExports({});
        platform::SetLibraryPath(m_previous);
    }
    VoiceLibraryPath(const VoiceLibraryPath&) = delete;
    VoiceLibraryPath& operator=(const VoiceLibraryPath&) = delete;

private:
    std::vector<std::filesystem::path> m_previous;
};

class VoicePageTest : public ActionRowsPageTest {
protected:
    explicit VoicePageTest(SpeechLibrary speech = SpeechLibrary::Simulated) : m_path(speech)
    {
        if (speech == SpeechLibrary::Simulated)
            tts.emplace(u"QRV_TTS_DLL.dll");
    }
    void SetUp() override
    {
        ActionRowsPageTest::SetUp();
        voice::InstallVoiceServices();
        asr.Reset();
        if (tts)
            tts->Reset();
        asr.Get<void (*)(const SimHostCalls*)>("Sim_SetHost")(&testing_support::kPostHost);
    }
    void TearDown() override
    {
        state.voiceEngineOwner.reset();
        state.voiceEngine = nullptr;
        asr.Get<void (*)(const SimHostCalls*)>("Sim_SetHost")(nullptr);
        asr.Reset();
        ActionRowsPageTest::TearDown();
    }

    voice::VoiceEngine& Engine() { return voice::EngineOf(state); }
    void QueueAnswer(const char* text, int32_t score) const
    {
        asr.Get<void (*)(const char*, int32_t)>("Sim_QueueAnswer")(text, score);
    }
    bool DeliverPhrase(const char* text, int32_t score) const
    {
        return asr.Get<int32_t (*)(const char*, int32_t)>("Sim_DeliverPhrase")(text, score) != 0;
    }
    bool WaitIdle() const
    {
        auto pending = asr.Get<int32_t (*)()>("Sim_Pending");
        return ui::WaitServingSent([pending] { return pending() == 0; }, 10000);
    }
    // A multi-language row.
    void AddWord(int language, int id, int type, const CString& value)
    {
        project.Insert(u"MFMLV", {{u"MLVIDL", IntToString(language)},
                                  {u"MLVIDR", IntToString(id)},
                                  {u"MLVTYP", IntToString(type)},
                                  {u"MLVVAL", value}});
    }

    // The project's folder, as the program sets it when it opens the project (the folder
    // that holds its .QPR, which PFOLDER reads and voice profiles live in).
    void UseProjectFolder()
    {
        state.folders.applicationFolder = state.folders.workingFolder + u"\\" + project.Name();
    }

    VoiceLibraryPath m_path;
    SimLibrary asr{u"QRV_ASR_DLL.dll"};
    std::optional<SimLibrary> tts;  // the simulated speech library, when it is the one loaded
};

}  // namespace voice_test
