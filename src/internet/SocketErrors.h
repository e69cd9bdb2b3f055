// The English sentences of the socket failures that the mail and FTP clients report:
// a base sentence ("Error creating socket!", "Error connecting socket!") followed by the
// text of the failing call's table for the device's socket error code (WSA numbering),
// or "\r\n(" code ")." for a code that the table does not list.
#pragma once

#include "platform/CString.h"

#include <cstdint>

namespace internet {

// The call whose table explains the code.
enum class SocketStep {
    Create,       // creating the socket
    SecureOption, // switching the secure-socket layer on
    SecureIoctl,  // the secure-socket controls: certificate hook, flags, handshake
    Connect,      // connecting
};

constexpr char16_t kErrorCreatingSocket[] = u"Error creating socket!";
constexpr char16_t kErrorConnectingSocket[] = u"Error connecting socket!";

// The table's text for the code ("\r\n...!"), or "\r\n(" code ")." when it has none.
CString SocketErrorDetail(SocketStep step, int32_t code);
// The base sentence of the step followed by its detail.
CString SocketErrorText(SocketStep step, int32_t code);

}  // namespace internet
