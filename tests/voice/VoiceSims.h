// What the voice tests share: the simulated speech libraries first on the library path,
// each reached through the platform loader (the instance the engine loads) with its
// `Sim_` controls, and a page test base whose application state has the program's voice
// services installed.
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
#include <string>
#include <vector>

namespace voice_test {

using namespace on_page_test;

using testing_support::SimLibrary;

// The speech libraries' folder first on the library path; no export hidden.
class SimulatedLibraryPath : public testing_support::SimulatedLibraryFolder {
public:
    SimulatedLibraryPath() : SimulatedLibraryFolder(testing_support::build_paths::qclient_voice_sim_dir) {}
};

class VoicePageTest : public ActionRowsPageTest {
protected:
    void SetUp() override
    {
        ActionRowsPageTest::SetUp();
        voice::InstallVoiceServices();
        asr.Reset();
        tts.Reset();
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

    SimulatedLibraryPath m_path;
    SimLibrary asr{u"QRV_ASR_DLL.dll"};
    SimLibrary tts{u"QRV_TTS_DLL.dll"};
};

}  // namespace voice_test
