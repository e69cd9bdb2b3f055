// The tables of socket error texts, one per failing call, as the clients show them.
#include "internet/SocketErrors.h"

#include <span>

namespace internet {
namespace {

// Turns a socket error code into English text, choosing by the call that failed as well as by the
// code. TableOf maps the step to one of four constant tables, SocketErrorDetail searches that
// table and falls back to the number itself, and SocketErrorText puts the base sentence in front.
// The tables are read-only and the functions keep no state between calls, so they can be called in
// any order.
struct ErrorText {
    int32_t code;
    const char16_t* text;
};

// The same code can carry another text in another table, as 10050 does here and in
// kSecureOptionTexts, so entries must not be merged across tables. Each text opens with a line
// break because it is appended to a base sentence that ends without one.
constexpr ErrorText kCreateTexts[] = {
    {10024, u"\r\nNo more socket descriptors are available!"},
    {10036, u"\r\nA blocking Windows Sockets 1.1 Specification call is in progress, or the service provider is still processing a callback function!"},
    {10041, u"\r\nThe specified protocol is the wrong type for this socket!"},
    {10043, u"\r\nThe specified protocol is not supported!"},
    {10044, u"\r\nThe specified socket type is not supported in this address family!"},
    {10047, u"\r\nThe specified address family is not supported!"},
    {10050, u"\r\nThe network subsystem or the associated service provider has failed!"},
    {10055, u"\r\nNo buffer space is available. The socket cannot be created!"},
    {10093, u"\r\nA successful WSAStartup call must occur before using the socket function!"},
};

// Code 10022 here blames the level or optval argument, while in kConnectTexts it means a listening
// socket. Passing the wrong step therefore gives a wrong explanation, not just a missing one.
constexpr ErrorText kSecureOptionTexts[] = {
    {10014, u"\r\nThe optval parameter is not in a valid part of the process address space or the optlen parameter is too small!"},
    {10022, u"\r\nThe level parameter is not valid, or the information in optval is not valid!"},
    {10036, u"\r\nA blocking Windows Sockets 1.1 Specification call is in progress, or the service provider is still processing a callback function!"},
    {10038, u"\r\nThe descriptor is not a socket!"},
    {10042, u"\r\nThe option is unknown or unsupported for the specified provider or the socket!"},
    {10050, u"\r\nThe network subsystem has failed!"},
    {10052, u"\r\nThe connection has timed out when SO_KEEPALIVE is set!"},
    {10057, u"\r\nThe connection has been reset when SO_KEEPALIVE is set!"},
    {10093, u"\r\nA successful WSAStartup call must occur before using the socket function!"},
};

// Code 10035 is listed here and in kConnectTexts only; under the other two steps it comes out as
// its number.
constexpr ErrorText kSecureIoctlTexts[] = {
    {10014, u"\r\nThe lpvInBuffer, lpvOutBuffer lpcbBytesReturned, lpOverlapped, or lpCompletionRoutine argument is not totally contained in a valid part of the user address space, or the cbInBuffer or cbOutBuffer argument is too small!"},
    {10022, u"\r\nThe dwIoControlCode parameter is not a valid command, a supplied input parameter is not acceptable, or the command is not applicable to the type of socket supplied!"},
    {10035, u"\r\nThe socket is marked as nonblocking and the requested operation would block!"},
    {10036, u"\r\nThe function is invoked when a callback is in progress!"},
    {10038, u"\r\nThe descriptor is not a socket!"},
    {10045, u"\r\nThe specified ioctl command cannot be realized. For example, the structures specified in SIO_SET_QOS cannot be satisfied!"},
    {10050, u"\r\nThe network subsystem has failed!"},
};

// A code stands once per table, since the search stops at the first match and a second entry would
// never be reached. The ascending order makes a duplicate easy to spot, but the search does not
// depend on it.
constexpr ErrorText kConnectTexts[] = {
    {10004, u"\r\nThe blocking Windows Sockets 1.1 Specification call was canceled, or the socket was closed!"},
    {10013, u"\r\nAn attempt to connect a datagram socket to a broadcast address failed because the setsockopt option SO_BROADCAST is not enabled!"},
    {10014, u"\r\nThe name or namelen parameter is not a valid part of the user address space, the namelen parameter is too small, or the name parameter contains incorrect address format for the associated address family!"},
    {10022, u"\r\nThe parameter s is a listening socket!"},
    {10035, u"\r\nThe socket is marked as nonblocking and the connection cannot be completed immediately!"},
    {10036, u"\r\nA blocking Windows Sockets 1.1 Specification call is in progress, or the service provider is still processing a callback function!"},
    {10037, u"\r\nA nonblocking connect call is in progress on the specified socket. To preserve backward compatibility, this error is reported as WSAEINVAL to Windows Sockets 1.1 Specification applications that link to either Winsock.dll or Wsock32.dll!"},
    {10038, u"\r\nThe descriptor is not a socket!"},
    {10047, u"\r\nAddresses in the specified family cannot be used with this socket!"},
    {10048, u"\r\nThe socket's local address is already in use and the socket was not marked to allow address reuse with SO_REUSEADDR. This error usually occurs when executing bind, but it could be delayed until the connect function if the bind was to a partially wildcard address (involving ADDR_ANY) and if a specific address needs to be committed at the time of the connect function!"},
    {10049, u"\r\nThe remote address is not a valid address (such as ADDR_ANY)!"},
    {10050, u"\r\nThe network subsystem has failed!"},
    {10051, u"\r\nThe network cannot be reached from this host at this time!"},
    {10055, u"\r\nNo buffer space is available. The socket cannot be connected!"},
    {10056, u"\r\nThe socket is already connected (connection-oriented sockets only)!"},
    {10060, u"\r\nAn attempt to connect timed out without establishing a connection.!"},
    {10061, u"\r\nThe attempt to connect was forcefully rejected!"},
    {10093, u"\r\nA successful WSAStartup call must occur before using the connect function!"},
};

// The span hides the different lengths of the tables from the caller. It stays valid after the
// return because the arrays have static storage.
std::span<const ErrorText> TableOf(SocketStep step)
{
    switch (step) {
    case SocketStep::Create:
        return kCreateTexts;
    case SocketStep::SecureOption:
        return kSecureOptionTexts;
    case SocketStep::SecureIoctl:
        return kSecureIoctlTexts;
    case SocketStep::Connect:
        return kConnectTexts;
    }
    // Reached only for a value outside the four enumerators. The empty span makes the search find
    // nothing, so the caller still gets the number text.
    return {};
}

}  // namespace

CString SocketErrorDetail(SocketStep step, int32_t code)
{
    for (const ErrorText& entry : TableOf(step)) {
        if (entry.code == code)
            return entry.text;
    }
    // A code such as 10054, which none of the tables lists, gives a line break and "(10054).", so
    // the number is not lost.
    return CString::Formatted(u"\r\n(%d).", code);
}

CString SocketErrorText(SocketStep step, int32_t code)
{
    // Only Connect has its own base sentence; both secure steps count as part of creating the
    // socket. Connect with 10061 gives "Error connecting socket!", a line break and "The attempt
    // to connect was forcefully rejected!".
    const CString base = step == SocketStep::Connect ? kErrorConnectingSocket : kErrorCreatingSocket;
    return base + SocketErrorDetail(step, code);
}

}  // namespace internet
