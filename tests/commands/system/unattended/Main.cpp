// The tests of an unattended headless run (the program's own display mode): the display
// starts headless with nobody to answer before the first test, so every window that waits
// for a person takes its announced default and tells standard error.
#include "platform/ui/Display.h"

#include <gtest/gtest.h>

#include <cstdio>

int main(int argc, char** argv)
{
    testing::InitGoogleTest(&argc, argv);
    ui::DisplayOptions options;
    options.backEnd = ui::DisplayBackEnd::Headless;
    options.unattended = true;
    if (!ui::StartDisplay(options) || !ui::IsUnattended()) {
        std::puts("the unattended headless display did not start");
        return 1;
    }
    const int result = RUN_ALL_TESTS();
    ui::StopDisplay();
    return result;
}
