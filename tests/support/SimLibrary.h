// What the tests of every simulated vendor library share: the library reached through
// the platform loader (the same instance a driver loaded, never a copy) with its `Sim_`
// controls, the host calls handed to it, and the simulated libraries' folder put first
// on the library path for as long as a test runs.
#pragma once

#include "devices/scanners/sim/SimHost.h"
#include "platform/CString.h"
#include "platform/DevicePath.h"
#include "platform/Library.h"
#include "platform/Threads.h"
#include "platform/ui/MessageQueue.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

namespace testing_support {

// The host calls a simulated library gets: a post to a window of the window layer and
// the setting of an event the driver waits on.
inline int32_t HostPost(uint64_t window, uint32_t message, uint64_t wParam, int64_t lParam)
{
    return ui::PostMessage(ui::HWND::FromValue(window), message, static_cast<ui::WPARAM>(wParam),
                           static_cast<ui::LPARAM>(lParam));
}

inline int32_t HostSetEvent(void* event)
{
    static_cast<platform::Event*>(event)->Set();
    return 1;
}

// The host tables: posts only, events only, and both.
inline constexpr SimHostCalls kPostHost{HostPost, nullptr, nullptr, nullptr};
inline constexpr SimHostCalls kEventHost{nullptr, nullptr, nullptr, HostSetEvent};
inline constexpr SimHostCalls kPostAndEventHost{HostPost, nullptr, nullptr, HostSetEvent};

// The units of a zero-terminated text, as the simulated libraries take them.
inline std::vector<uint16_t> Units(const char16_t* text)
{
    std::vector<uint16_t> units;
    for (const char16_t* unit = text; *unit != 0; ++unit)
        units.push_back(*unit);
    return units;
}

// A simulated vendor library, loaded by its vendor file name.
class SimLibrary {
public:
    explicit SimLibrary(const char16_t* name) : m_module(platform::LoadLibrary(name))
    {
        EXPECT_NE(m_module, nullptr) << "the simulated library " << CString(name).ToUtf8();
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

    // The module, as the loader counts its references (GetLibraryReferences).
    platform::ModuleHandle Module() const { return m_module; }
    void Reset() const { Get<void (*)()>("Sim_Reset")(); }
    // The log of export calls, one per line.
    std::string CallLog() const
    {
        auto copy = Get<int32_t (*)(char*, int32_t)>("Sim_CallLog");
        std::string text(static_cast<size_t>(copy(nullptr, 0)) + 1, '\0');
        copy(text.data(), static_cast<int32_t>(text.size()));
        text.resize(text.size() - 1);
        return text;
    }
    std::vector<std::string> CallLines() const
    {
        std::vector<std::string> lines;
        const std::string log = CallLog();
        size_t start = 0;
        for (size_t end = log.find('\n'); end != std::string::npos; end = log.find('\n', start)) {
            lines.push_back(log.substr(start, end - start));
            start = end + 1;
        }
        return lines;
    }
    // The calls whose lines start with prefix, in order.
    std::vector<std::string> CallsStartingWith(const std::string& prefix) const
    {
        std::vector<std::string> found;
        for (const std::string& line : CallLines())
            if (line.rfind(prefix, 0) == 0)
                found.push_back(line);
        return found;
    }
    // The calls of one export, in order.
    std::vector<std::string> Calls(const std::string& name) const { return CallsStartingWith(name + "("); }
    void ClearLog() const { Get<void (*)()>("Sim_ClearLog")(); }
    void FailNext(const char* exportName, int32_t code) const
    {
        Get<void (*)(const char*, int32_t)>("Sim_FailNext")(exportName, code);
    }
    // Waits (serving sends to this thread) until the library's own thread is idle.
    bool WaitIdle() const
    {
        auto pending = Get<int32_t (*)()>("Sim_Pending");
        return ui::WaitServingSent([pending] { return pending() == 0; }, 10000);
    }

private:
    platform::ModuleHandle m_module;
};

// A folder of simulated libraries first on the library path; no export hidden.
class SimulatedLibraryFolder {
public:
    explicit SimulatedLibraryFolder(const std::filesystem::path& folder) : m_previous(platform::GetLibraryPath())
    {
        platform::SetLibraryPath({folder});
        platform::SetHiddenExports({});
    }
    ~SimulatedLibraryFolder()
    {
        platform::SetHiddenExports({});
        platform::SetLibraryPath(m_previous);
    }
    SimulatedLibraryFolder(const SimulatedLibraryFolder&) = delete;
    SimulatedLibraryFolder& operator=(const SimulatedLibraryFolder&) = delete;

private:
    std::vector<std::filesystem::path> m_previous;
};

}  // namespace testing_support
