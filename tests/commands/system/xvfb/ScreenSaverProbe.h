// The X server's screen saver as its MIT-SCREEN-SAVER extension tells it, read on a
// connection of the test's own (Xlib stays in ScreenSaverProbe.cpp: its macros clash
// with the tests' names).
#pragma once

namespace system_test {

struct SaverState {
    bool read = false;          // the server answered
    bool on = false;            // the saver runs
    unsigned long idleMs = 0;   // how long no input came
};

SaverState ReadScreenSaver();

}  // namespace system_test
