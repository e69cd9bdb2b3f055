// The headless display of the foundation's window tests: started on demand, stopped by
// a global test environment before the program leaves main.
#include "HeadlessDisplay.h"

#include "platform/ui/Display.h"

namespace foundation_test {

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

}  // namespace foundation_test
