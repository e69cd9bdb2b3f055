// What the page tests share: the headless display, a fixture project opened the way a
// project run opens it (project database, application state with its scaling and
// screen), and probes: an action code
// whose command runs a test's function on the page while its modal loop runs.
#pragma once

#include "pages/Pages.h"
#include "runtime/AppState.h"
#include "runtime/Database.h"
#include "support/ProjectFixture.h"

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace pages_test {

// The code of the probe command: an action with this code calls the probe function
// registered under its parameter text.
constexpr int kProbeCode = 5;
// The close-current-page command (16) is stood in for: it ends the page with its code.
constexpr int kCloseCurrentPageCode = 16;
inline constexpr const char16_t* kSeparator = u"\x02";
inline constexpr const char16_t* kItem = u"\x04";
inline constexpr const char16_t* kPart = u"\x05";

bool EnsureHeadlessDisplay();
std::string TestOutputPath(const std::string& name);

class PageProjectTest : public testing::Test {
protected:
    static void SetUpTestSuite();
    void SetUp() override;
    void TearDown() override;

    // Opens the project database and fills the application state for a design of the
    // given size (the screen is the current screen profile).
    void OpenProject(int designWidth = 240, int designHeight = 320);
    // Runs page `pageId` as the root page; its close code.
    int32_t RunRoot(int pageId = 1);

    // Registers a probe under a name (the action's parameter text).
    void Probe(const CString& name, std::function<void(CMyFormDlg&)> function);
    // The close codes that open-page commands returned, in order.
    const std::vector<int32_t>& OpenPageResults() const;
    // The names of the probes that ran, in order.
    const std::vector<CString>& ProbesRun() const;
    // Tests of the real message box (5) and close-current-page (16) commands: the probe
    // moves to another code and 16 runs as bound. SetUp restores both.
    static void SetProbeCode(int code);
    static void UseRealCloseCurrentPage(bool on);

    testing_support::ProjectFixture project{u"Shop"};
    Database database;
    AppState state;
};

}  // namespace pages_test
