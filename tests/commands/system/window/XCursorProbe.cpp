// The X server's cursor through XFixes.
#include "XCursorProbe.h"

#include <X11/Xlib.h>
#include <X11/extensions/Xfixes.h>

namespace system_test {

XCursorProbe::XCursorProbe()
{
    Display* display = XOpenDisplay(nullptr);
    m_display = display;
    int event = 0;
    int error = 0;
    // The null test must come first, since XFixesQueryExtension needs an open connection.
    m_ready = display != nullptr && XFixesQueryExtension(display, &event, &error);
}

XCursorProbe::~XCursorProbe()
{
    // Tests the pointer, not m_ready: a connection to a server without XFixes is open too and must
    // be closed.
    if (m_display != nullptr)
        XCloseDisplay(static_cast<Display*>(m_display));
}

CursorPicture XCursorProbe::ShownOver(uint64_t window, int x, int y)
{
    CursorPicture picture;
    if (!m_ready)
        return picture;
    auto* display = static_cast<Display*>(m_display);
    // With None as source window the move is unconditional, and x and y count from the target
    // window's origin.
    XWarpPointer(display, None, static_cast<Window>(window), 0, 0, 0, 0, x, y);
    XSync(display, False);
    XFixesCursorImage* image = XFixesGetCursorImage(display);
    if (image == nullptr)
        return picture;
    picture.width = image->width;
    picture.height = image->height;
    picture.xhot = image->xhot;
    picture.yhot = image->yhot;
    // Copies the pixels row by row, 24 x 24 giving 576 values, before XFree releases them with the
    // image.
    picture.pixels.assign(image->pixels, image->pixels + static_cast<size_t>(image->width) * image->height);
    XFree(image);
    return picture;
}

}  // namespace system_test
