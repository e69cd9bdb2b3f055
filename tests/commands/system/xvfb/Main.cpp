// The tests that need a real X server (run by RunOnXvfb.sh on a server of their own):
// the display runs in a window on it before the first test, as on a desktop. Without the
// window the run fails (1); the on-screen tests of window/ are built with
// QCLIENT_SKIP_WITHOUT_WINDOW and are skipped (77) instead, but in CI (CI is "true"),
// where the machine is set up to have a display, they fail too.
#include "platform/ui/Display.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

int main(int argc, char** argv)
{
    testing::InitGoogleTest(&argc, argv);
    // The list of the cases (each then runs as a test of its own on a server of its own)
    // needs no display.
    if (testing::GTEST_FLAG(list_tests))
        return RUN_ALL_TESTS();
    ui::DisplayOptions options;
    options.backEnd = ui::DisplayBackEnd::Window;
    if (!ui::StartDisplay(options) || ui::GetDisplayBackEnd() != ui::DisplayBackEnd::Window) {
#ifdef QCLIENT_SKIP_WITHOUT_WINDOW
        std::puts("the window back-end did not open");
        const char* ci = std::getenv("CI");
        return ci != nullptr && std::strcmp(ci, "true") == 0 ? 1 : 77;
#else
        std::puts("the display did not open in a window");
        return 1;
#endif
    }
    const int result = RUN_ALL_TESTS();
    ui::StopDisplay();
    return result;
}
