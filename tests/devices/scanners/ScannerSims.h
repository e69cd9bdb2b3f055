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
#include "support/SimLibrary.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace scanner_test {

using namespace on_page_test;

using testing_support::HostPost;
using testing_support::HostSetEvent;
using testing_support::kEventHost;
using testing_support::kPostAndEventHost;
using testing_support::kPostHost;
using testing_support::SimLibrary;
using testing_support::Units;

// The scanner libraries' folder first on the library path; no export hidden.
class SimulatedLibraryPath : public testing_support::SimulatedLibraryFolder {
public:
    SimulatedLibraryPath() : SimulatedLibraryFolder(testing_support::build_paths::qclient_scanner_sim_dir) {}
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
