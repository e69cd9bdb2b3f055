// The one look-up of an X atom by its name on an xcb connection, for the window layer's
// files that speak to the X server themselves (the close request, the clipboard, other
// programs' windows).
#pragma once

#include <xcb/xcb.h>

#include <cstdlib>
#include <cstring>

namespace ui {

// The atom of the name, made if the server has none yet; XCB_ATOM_NONE when the server
// gives no answer (the connection broke).
inline xcb_atom_t InternAtom(xcb_connection_t* connection, const char* name)
{
    xcb_intern_atom_reply_t* reply = xcb_intern_atom_reply(
        connection, xcb_intern_atom(connection, 0, static_cast<uint16_t>(std::strlen(name)), name), nullptr);
    const xcb_atom_t atom = reply != nullptr ? reply->atom : static_cast<xcb_atom_t>(XCB_ATOM_NONE);
    std::free(reply);
    return atom;
}

}  // namespace ui
