// The tests that need a real X server (run by RunOnXvfb.sh on a server of their own):
// the display runs in a window on it before the first test, as on a desktop.
#include "platform/ui/Display.h"

#include <gtest/gtest.h>

#include <cstdio>

int main(int argc, char** argv)
{
    testing::InitGoogleTest(&argc, argv);
    ui::DisplayOptions options;
    options.backEnd = ui::DisplayBackEnd::Window;
    if (!ui::StartDisplay(options) || ui::GetDisplayBackEnd() != ui::DisplayBackEnd::Window) {
        std::puts("the display did not open in a window");
        return 1;
    }
    const int result = RUN_ALL_TESTS();
    ui::StopDisplay();
    return result;
}
