// The main of the window layer's tests: the test thread is the main UI thread and owns
// the application object, with the headless display (no machine display needed).
#include "platform/ui/Display.h"

#include <gtest/gtest.h>

int main(int argc, char** argv)
{
    testing::InitGoogleTest(&argc, argv);
    ui::DisplayOptions options;
    options.backEnd = ui::DisplayBackEnd::Headless;
    if (!ui::StartDisplay(options))
        return 1;
    const int result = RUN_ALL_TESTS();
    ui::StopDisplay();
    return result;
}
