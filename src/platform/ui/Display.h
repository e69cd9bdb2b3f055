// The display: the screen picture composed from the visible top-level windows (each
// drawn from its own surface, bottom to top), shown by one of two back-ends.
// Headless keeps the picture only (tests and machines without a display; input comes
// through Input.h, pictures leave as PNG files); an unattended headless run tells on
// standard error what a person would have seen. The window back-end shows it in a window
// of the screen profile's size and turns mouse and keys into stylus and key input.
// The thread that starts the display is the main UI thread: Qt's events are served
// while it waits in its message queue.
#pragma once

#include "platform/ui/Screen.h"
#include "platform/ui/Types.h"

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace ui {

enum class DisplayBackEnd {
    Automatic,  // the window when the machine has a display, otherwise headless
    Headless,
    Window,
};

struct DisplayOptions {
    DisplayBackEnd backEnd = DisplayBackEnd::Automatic;
    ScreenProfile profile;
    std::string title = "QClient";
    // A headless run that nobody watches (the program's own): each top-level window's
    // title is written to standard error when it opens, and each message box as one
    // block (title, text, buttons, the answer taken); a box takes its scripted answer,
    // else its default button, at once. The window back-end ignores it.
    bool unattended = false;
};

// Makes the application object when there is none (on the calling thread, with the
// "offscreen" platform for headless) and starts the back-end. Returns false when the
// window back-end cannot be opened.
bool StartDisplay(const DisplayOptions& options = {});
// Closes the back-end and ends the application object StartDisplay made (call it on
// the main thread before the program returns from main).
void StopDisplay();
DisplayBackEnd GetDisplayBackEnd();  // Headless or Window once started
// The host's requests to end the run: the window manager's close button of the window
// back-end's window, (either back-end) SIGTERM, SIGINT or SIGHUP, and the window
// back-end's display going away (its server ended, the connection to it broke).
enum class HostCloseRequest {
    CloseButton,
    TerminateSignal,  // SIGTERM
    InterruptSignal,  // SIGINT (Ctrl+C)
    DisplayGone,
    HangUpSignal,  // SIGHUP (the terminal or the session went away)
};
// What the host's close request does, run on the main thread from its event loop, its
// serving waits or its queue's reads, whichever comes first; nothing when none is set
// (null). While a handler is set, each request first asks for the run's end
// (platform::RunEndRequested, which every wait of every thread hears), and SIGTERM, SIGINT
// and SIGHUP reach the handler instead of ending the process; a further such signal ends the
// process as the signal does by default only when the run has not ended within 10 s of
// the first. Setting a handler starts a new run (the run's end is no longer asked for).
// False when the signals could not be caught (they then end the process as by default).
// The display going away asks for the run's end whether a handler is set or not, from the
// thread that reads the display's events as it finds the connection broken, whatever the
// main thread is doing; from
// then on the window back-end runs as headless (GetDisplayBackEnd) and nothing touches
// the display again: no drawing, clipboard, tray icon or screen saver.
bool SetHostCloseHandler(std::function<void(HostCloseRequest)> handler);
// Whether Qt's X11 platform reads the display's events through the program's own
// xcb_wait_for_event and xcb_poll_for_queued_event (exported from the program), which is
// where a page busy with long work hears the window's close: waits up to `milliseconds` for
// its reader's first call. True without a window on an X server. A Qt that reads its events
// another way would bring the close to a busy page only once the page is free.
bool ReadsDisplayEventsThroughProgram(int milliseconds);
// Blocks SIGTERM, SIGINT and SIGHUP (not SIGHUP when the process started with it ignored,
// as under nohup) on the calling thread and starts the thread of this layer that
// takes them from then on, for the whole process. The program calls it first thing, before
// any thread exists, so that every thread inherits the block and none runs a handler at an
// arbitrary point of its own. While a close handler is set the signals go to it; while
// none is (during start-up, and once it is removed) they act as on a thread that does not
// block them, so by default the process ends by the signal at once.
void BlockTerminationSignals();
// True once the window back-end's display has gone away (until StopDisplay).
bool DisplayGone();
namespace detail {
// Runs the handler for the requests that came from outside the main thread (the
// signals); on the main thread only, elsewhere it does nothing.
void ServeHostCloseRequests();
}  // namespace detail
bool IsUnattended();                  // started headless with DisplayOptions::unattended

// The panel: the screen as a person sees it on the device. While the display is turned
// (ChangeDisplaySettingsEx, DeviceShell.h) and the host's own display does not carry the
// turn, the panel shows the screen turned counter-clockwise by 90, 180 or 270 degrees
// (the turn of DMDO_90, DMDO_180, DMDO_270); the window back-end shows the panel and its
// mouse points reach the screen turned back.
int GetPanelTurn();  // degrees, counter-clockwise
POINT PanelToScreen(POINT panel);
POINT ScreenToPanel(POINT screen);

// The panel's picture (what the window back-end shows), or the picture of one window
// (its area on the unturned screen), as PNG files.
bool SaveScreenshot(const std::string& path);
bool SaveWindowScreenshot(HWND hwnd, const std::string& path);
// One pixel of the composed screen (CLR_INVALID outside it).
COLORREF GetScreenPixel(int x, int y);
// The whole composed screen as 0x00RRGGBB pixels, row by row; `width` and `height`
// receive its size.
std::vector<uint32_t> GetScreenPixels(int& width, int& height);

}  // namespace ui
