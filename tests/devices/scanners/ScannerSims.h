// What the scanner tests share: the folder of the simulated vendor libraries put first on
// the library path, the simulated library reached through the platform loader (the same
// instance the driver loaded, never a copy) with its `Sim_` controls, and the base of
// the tests that run scanner commands as MFACT rows on fixture pages.
#pragma once

#include "ActionRowsOnPage.h"

#include "devices/scanners/Scanners.h"
#include "platform/Clock.h"
#include "platform/DevicePath.h"
#include "platform/Library.h"
#include "platform/ui/MessageQueue.h"
#include "support/BuildPaths.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace scanner_test {

using namespace on_page_test;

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

// The simulated libraries' folder first on the library path; no export hidden.
class SimulatedLibraryPath {
public:
    SimulatedLibraryPath() : m_previous(platform::GetLibraryPath())
    {
        platform::SetLibraryPath({std::filesystem::path(testing_support::build_paths::qclient_scanner_sim_dir)});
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

// Scanner commands on fixture pages, with the simulated libraries on the path. The pages
// run on the system clock (their start-up waits for it); reads that the library answers
// end at once, and a read that times out waits its time-out.
class ScannerPageTest : public ActionRowsPageTest {
protected:
    void SetUp() override
    {
        ActionRowsPageTest::SetUp();
        state.StartRedirector();
    }
    void TearDown() override
    {
        // The drivers go before the redirector and the libraries' path.
        state.scannerDevices.reset();
        ActionRowsPageTest::TearDown();
    }

    scanners::ScannerDrivers& Drivers() { return scanners::GetScannerDrivers(state); }

    SimulatedLibraryPath m_path;
};

}  // namespace scanner_test
