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
#include "../devices/scanners/sim/SimHost.h"
#include "voice/VoiceEngine.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

namespace voice_test {

using namespace on_page_test;

class SimLibrary {
public:
    explicit SimLibrary(const char16_t* name) : m_module(platform::LoadLibrary(name))
    {
        EXPECT_NE(m_module, nullptr) << CString(name).ToUtf8();
    }
    ~SimLibrary()
    {
        if (m_module != nullptr)
            platform::FreeLibrary(m_module);
    }
    SimLibrary(const SimLibrary&) = delete;
    SimLibrary& operator=(const SimLibrary&) = delete;

    template <typename Function>
    Function Get(const char* name) const
    {
        auto* entry = reinterpret_cast<Function>(platform::GetProcAddress(m_module, name));
        EXPECT_NE(entry, nullptr) << name;
        return entry;
    }
    void Reset() const { Get<void (*)()>("Sim_Reset")(); }
    std::vector<std::string> CallLines() const
    {
        auto copy = Get<int32_t (*)(char*, int32_t)>("Sim_CallLog");
        std::string text(static_cast<size_t>(copy(nullptr, 0)) + 1, '\0');
        copy(text.data(), static_cast<int32_t>(text.size()));
        text.resize(text.size() - 1);
        std::vector<std::string> lines;
        size_t start = 0;
        for (size_t end = text.find('\n'); end != std::string::npos; end = text.find('\n', start)) {
            lines.push_back(text.substr(start, end - start));
            start = end + 1;
        }
        return lines;
    }
    // The calls of one export, in order.
    std::vector<std::string> Calls(const std::string& name) const
    {
        std::vector<std::string> found;
        for (const std::string& line : CallLines())
            if (line.rfind(name + "(", 0) == 0)
                found.push_back(line);
        return found;
    }
    void ClearLog() const { Get<void (*)()>("Sim_ClearLog")(); }
    void FailNext(const char* exportName, int32_t code) const
    {
        Get<void (*)(const char*, int32_t)>("Sim_FailNext")(exportName, code);
    }

private:
    platform::ModuleHandle m_module;
};

inline int32_t HostPost(uint64_t window, uint32_t message, uint64_t wParam, int64_t lParam)
{
    return ui::PostMessage(ui::HWND::FromValue(window), message, static_cast<ui::WPARAM>(wParam),
                           static_cast<ui::LPARAM>(lParam));
}
inline const SimHostCalls kHost{HostPost, nullptr, nullptr, nullptr};

class SimulatedLibraryPath {
public:
    SimulatedLibraryPath() : m_previous(platform::GetLibraryPath())
    {
        platform::SetLibraryPath({std::filesystem::path(testing_support::build_paths::qclient_voice_sim_dir)});
        platform::SetHiddenExports({});
    }
    ~SimulatedLibraryPath()
    {
        platform::SetHiddenExports({});
        platform::SetLibraryPath(m_previous);
    }

private:
    std::vector<std::filesystem::path> m_previous;
};

class VoicePageTest : public ActionRowsPageTest {
protected:
    void SetUp() override
    {
        ActionRowsPageTest::SetUp();
        voice::InstallVoiceServices();
        asr.Reset();
        tts.Reset();
        asr.Get<void (*)(const SimHostCalls*)>("Sim_SetHost")(&kHost);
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
