// The headless display started on demand for the window tests and stopped once, by a
// global test environment, after all tests have run.
#include "SharedDisplay.h"

#include "platform/ui/Display.h"

#include <gtest/gtest.h>

namespace testing_support {

namespace {

bool g_started = false;

class StopDisplayAtEnd : public testing::Environment {
public:
    void TearDown() override
    {
        if (g_started)
            ui::StopDisplay();
        g_started = false;
    }
};

[[maybe_unused]] testing::Environment* const g_environment = testing::AddGlobalTestEnvironment(new StopDisplayAtEnd);

}  // namespace

bool EnsureHeadlessDisplay()
{
    if (g_started)
        return true;
    ui::DisplayOptions options;
    options.backEnd = ui::DisplayBackEnd::Headless;
    g_started = ui::StartDisplay(options);
    return g_started;
}

}  // namespace testing_support
