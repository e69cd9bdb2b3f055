// The screen's logical dots per inch, vertical: 96 until the window layer (or a test)
// sets the value of the screen in use.
#pragma once

namespace platform {

int GetScreenDpi();
void SetScreenDpi(int dpi);

}  // namespace platform
