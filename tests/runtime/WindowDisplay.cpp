// The headless display of the runtime's window tests: started on demand, stopped by a
// global test environment before the program leaves main; and the output folder of
// the tests' pictures.
#include "WindowDisplay.h"

#include "platform/ui/Display.h"

#include <filesystem>

namespace runtime_test {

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

std::string TestOutputPath(const std::string& name)
{
    const std::filesystem::path folder = QCLIENT_TEST_OUTPUT_DIR;
    std::filesystem::create_directories(folder);
    return (folder / name).string();
}

}  // namespace runtime_test
