// The per-thread last error code, the errno mapping and the system's message table.
#include "platform/LastError.h"
#include "platform/LastErrorDetail.h"

#include <cerrno>

namespace platform {
namespace {

// Keeps three values for each thread: a numeric error code, a detail text that belongs to that
// code, and an internet response text that stands apart. SetLastError stores the code and drops
// the detail, so a detail must be set after its code. The errno forms translate the current errno
// through one of two mappings, one general and one for sockets, and then go through SetLastError
// as well. The socket mapping hands what it does not know to the general one. GetSystemMessage
// uses none of this state and looks up a fixed text for the code it is given.
thread_local uint32_t t_lastError = 0;
// SetLastError does not touch this text; it stays until SetInternetResponseText replaces it on the
// same thread.
thread_local CString t_internetResponse;
// Describes the current code only. It is emptied whenever a code is stored, so it cannot be left
// over from an earlier failure.
thread_local CString t_lastErrorDetail;

// One row of the message table. GetSystemMessage compares codes row by row, so the rows need no
// numeric order (1400 stands before 1155), but a code listed twice would only ever yield its first
// text.
struct Message {
    uint32_t code;
    // Held without the line ending, which GetSystemMessage appends to the copy it returns.
    const char* text;
};

// The system's English texts; each one ends in "\r\n" as the system's formatter gives it.
constexpr Message kMessages[] = {
    {0, "The operation completed successfully."},
    {1, "Incorrect function."},
    {2, "The system cannot find the file specified."},
    {3, "The system cannot find the path specified."},
    {4, "The system cannot open the file."},
    {5, "Access is denied."},
    {6, "The handle is invalid."},
    {8, "Not enough storage is available to process this command."},
    {13, "The data is invalid."},
    {14, "Not enough storage is available to complete this operation."},
    {18, "There are no more files."},
    {29, "The system cannot write to the specified device."},
    {30, "The system cannot read from the specified device."},
    {31, "A device attached to the system is not functioning."},
    {32, "The process cannot access the file because it is being used by another process."},
    {38, "Reached the end of the file."},
    {50, "The request is not supported."},
    {80, "The file exists."},
    {87, "The parameter is incorrect."},
    {109, "The pipe has been ended."},
    {112, "There is not enough space on the disk."},
    {122, "The data area passed to a system call is too small."},
    {123, "The filename, directory name, or volume label syntax is incorrect."},
    {126, "The specified module could not be found."},
    {127, "The specified procedure could not be found."},
    {145, "The directory is not empty."},
    {161, "The specified path is invalid."},
    {170, "The requested resource is in use."},
    {183, "Cannot create a file when that file already exists."},
    {193, "The file is not a valid application."},
    {206, "The filename or extension is too long."},
    {234, "More data is available."},
    {258, "The wait operation timed out."},
    {259, "No more data is available."},
    {267, "The directory name is invalid."},
    {288, "Attempt to release mutex not owned by caller."},
    {997, "Overlapped I/O operation is in progress."},
    {1018, "Illegal operation attempted on a registry key that has been marked for deletion."},
    {1400, "Invalid window handle."},
    {1155, "No application is associated with the specified file for this operation."},
    {1168, "Element not found."},
    {1812, "The specified image file did not contain a resource section."},
    {1813, "The specified resource type cannot be found in the image file."},
    {1814, "The specified resource name cannot be found in the image file."},
    {1460, "This operation returned because the timeout period expired."},
    {10004, "A blocking operation was interrupted by a call to WSACancelBlockingCall."},
    {10009, "The file handle supplied is not valid."},
    {10013, "An attempt was made to access a socket in a way forbidden by its access permissions."},
    {10014, "The system detected an invalid pointer address in attempting to use a pointer argument in a call."},
    {10022, "An invalid argument was supplied."},
    {10024, "Too many open sockets."},
    {10035, "A non-blocking socket operation could not be completed immediately."},
    {10036, "A blocking operation is currently executing."},
    {10037, "An operation was attempted on a non-blocking socket that already had an operation in progress."},
    {10038, "An operation was attempted on something that is not a socket."},
    {10039, "A required address was omitted from an operation on a socket."},
    {10040, "A message sent on a datagram socket was larger than the internal message buffer or some other network limit, or the buffer used to receive a datagram into was smaller than the datagram itself."},
    {10041, "A protocol was specified in the socket function call that does not support the semantics of the socket type requested."},
    {10042, "An unknown, invalid, or unsupported option or level was specified in a getsockopt or setsockopt call."},
    {10043, "The requested protocol has not been configured into the system, or no implementation for it exists."},
    {10045, "The attempted operation is not supported for the type of object referenced."},
    {10047, "An address incompatible with the requested protocol was used."},
    {10048, "Only one usage of each socket address (protocol/network address/port) is normally permitted."},
    {10049, "The requested address is not valid in its context."},
    {10050, "A socket operation encountered a dead network."},
    {10051, "A socket operation was attempted to an unreachable network."},
    {10052, "The connection has been broken due to keep-alive activity detecting a failure while the operation was in progress."},
    {10053, "An established connection was aborted by the software in your host machine."},
    {10054, "An existing connection was forcibly closed by the remote host."},
    {10055, "An operation on a socket could not be performed because the system lacked sufficient buffer space or because a queue was full."},
    {10056, "A connect request was made on an already connected socket."},
    {10057, "A request to send or receive data was disallowed because the socket is not connected and (when sending on a datagram socket using a sendto call) no address was supplied."},
    {10058, "A request to send or receive data was disallowed because the socket had already been shut down in that direction with a previous shutdown call."},
    {10060, "A connection attempt failed because the connected party did not properly respond after a period of time, or established connection failed because connected host has failed to respond."},
    {10061, "No connection could be made because the target machine actively refused it."},
    {10064, "A socket operation failed because the destination host was down."},
    {10065, "A socket operation was attempted to an unreachable host."},
    {11001, "No such host is known."},
    {11002, "This is usually a temporary error during hostname resolution and means that the local server did not receive a response from an authoritative server."},
    {11003, "A non-recoverable error occurred during a database lookup."},
    {11004, "The requested name is valid, but no data of the requested type was found."},
    // The internet library's codes (FTP and HTTP).
    {12002, "The operation timed out."},
    {12003, "An extended error was returned from the server."},
    {12004, "An internal error occurred."},
    {12005, "The URL is invalid."},
    {12007, "The server name could not be resolved."},
    {12017, "The operation was canceled, usually because the handle on which the request was operating was closed before the operation completed."},
    {12029, "A connection with the server could not be established."},
    {12030, "The connection with the server was terminated abnormally."},
    {12037, "The date in the certificate is invalid or has expired."},
    {12038, "The host name in the certificate is invalid or does not match."},
    {12039, "The application is moving from a non-SSL to an SSL connection because of a redirect."},
    {12040, "The application is moving from an SSL to an non-SSL connection because of a redirect."},
    {12044, "The server is requesting client authentication."},
    {12045, "The certificate authority is invalid or incorrect."},
    {12055, "One or more errors were found in the Secure Sockets Layer (SSL) certificate sent by the server."},
    {12152, "The server returned an invalid or unrecognized response."},
    {12156, "The HTTP redirect request failed."},
    {12157, "An error occurred in the secure channel support."},
    {12168, "The redirection requires user confirmation."},
};

}  // namespace

// Storing any code, even success or the same code again, discards the thread's detail text.
// Calling this after SetLastErrorDetail therefore loses the detail.
void SetLastError(uint32_t code)
{
    t_lastError = code;
    if (!t_lastErrorDetail.IsEmpty())
        t_lastErrorDetail.Empty();
}

// Reading does not reset the code, and a code set on another thread is not seen here.
uint32_t GetLastError()
{
    return t_lastError;
}

// Maps errno values for files and general system calls. Several errno values share one code, so
// the result cannot be turned back into the errno. It only computes: neither errno nor the
// thread's last error changes.
uint32_t ErrorFromErrno(int error)
{
    switch (error) {
    case 0: return kErrorSuccess;
    case ENOENT: return kErrorFileNotFound;
    case ENOTDIR: return kErrorPathNotFound;
    case EACCES:
    case EPERM:
    case EROFS:
    // Opening a directory for writing fails with EISDIR on the host; it is reported as a refusal
    // of access, like a missing permission or a read-only file system.
    case EISDIR: return kErrorAccessDenied;
    case EBADF: return kErrorInvalidHandle;
    case ENOMEM: return kErrorNotEnoughMemory;
    case EEXIST: return kErrorAlreadyExists;
    case ENOTEMPTY: return kErrorDirNotEmpty;
    case ENOSPC:
    case EDQUOT: return kErrorDiskFull;
    case EINVAL: return kErrorInvalidParameter;
    case EBUSY:
    // Both mean that something else is using the object, so they become a sharing violation;
    // kErrorBusy is kept for EAGAIN below.
    case ETXTBSY: return kErrorSharingViolation;
    case EMFILE:
    case ENFILE: return kErrorTooManyOpenFiles;
    case ENAMETOOLONG: return kErrorFilenameExcedRange;
    case EPIPE: return kErrorBrokenPipe;
    case EIO: return kErrorGenFailure;
    case ETIMEDOUT: return kErrorTimeout;
    case ENOSYS:
    // On Linux ENOTSUP and EOPNOTSUPP have the same value, so an unsupported socket operation
    // passed to this function also ends here.
    case ENOTSUP: return kErrorNotSupported;
    case EAGAIN: return kErrorBusy;
    case ESRCH: return kErrorInvalidParameter;
    case ELOOP: return kErrorBadPathname;
    // An errno without a case of its own, such as EXDEV, becomes a general failure and can no
    // longer be told from EIO.
    default: return kErrorGenFailure;
    }
}

// The counterpart of ErrorFromErrno for socket calls. The same errno can give different codes in
// the two: ENOMEM is kErrorNotEnoughMemory there and kWsaENoBufs here. Callers must therefore
// choose by the kind of call that failed, not by the errno.
uint32_t SocketErrorFromErrno(int error)
{
    switch (error) {
    case 0: return kErrorSuccess;
    // An interrupted call has its own code here, whereas ErrorFromErrno would turn EINTR into a
    // general failure.
    case EINTR: return kWsaEIntr;
    case EBADF: return kWsaEBadF;
    case EACCES:
    case EPERM: return kWsaEAcces;
    case EFAULT: return kWsaEFault;
    case EINVAL: return kWsaEInval;
    case EMFILE:
    case ENFILE: return kWsaEMFile;
    case EAGAIN:
    case EINPROGRESS: return kWsaEWouldBlock;  // a pending non-blocking connect, as the device reports it
    // Linux gives EALREADY when connect is called again while an earlier attempt is pending. It
    // stays distinct from the first call's EINPROGRESS, so a caller can tell starting a connect
    // from repeating it.
    case EALREADY: return kWsaEAlready;
    case ENOTSOCK: return kWsaENotSock;
    case EDESTADDRREQ: return kWsaEDestAddrReq;
    case EMSGSIZE: return kWsaEMsgSize;
    case EPROTOTYPE: return kWsaEProtoType;
    case ENOPROTOOPT: return kWsaENoProtoOpt;
    case EPROTONOSUPPORT: return kWsaEProtoNoSupport;
    case EOPNOTSUPP: return kWsaEOpNotSupp;
    case EAFNOSUPPORT: return kWsaEAfNoSupport;
    case EADDRINUSE: return kWsaEAddrInUse;
    case EADDRNOTAVAIL: return kWsaEAddrNotAvail;
    case ENETDOWN: return kWsaENetDown;
    case ENETUNREACH: return kWsaENetUnreach;
    case ENETRESET: return kWsaENetReset;
    case ECONNABORTED: return kWsaEConnAborted;
    case ECONNRESET:
    // Writing to a connection that can no longer send gives EPIPE on the host. For a socket this
    // counts as a reset, not as the broken pipe that ErrorFromErrno reports.
    case EPIPE: return kWsaEConnReset;
    case ENOBUFS:
    case ENOMEM: return kWsaENoBufs;
    case EISCONN: return kWsaEIsConn;
    case ENOTCONN: return kWsaENotConn;
    case ESHUTDOWN: return kWsaEShutdown;
    case ETIMEDOUT: return kWsaETimedOut;
    case ECONNREFUSED: return kWsaEConnRefused;
    case EHOSTDOWN: return kWsaEHostDown;
    case EHOSTUNREACH: return kWsaEHostUnreach;
    // The result need not be a socket code: ENOENT comes back as kErrorFileNotFound, and an errno
    // unknown to both mappings as kErrorGenFailure.
    default: return ErrorFromErrno(error);
    }
}

// Must follow the failed call directly, since another library call in between may change errno.
// The stored code is also returned, so a caller can report it without a second lookup. With errno
// at 0 it records success.
uint32_t SetLastErrorFromErrno()
{
    const uint32_t code = ErrorFromErrno(errno);
    SetLastError(code);
    return code;
}

// Works like SetLastErrorFromErrno but with the socket mapping. SendEcho uses it straight after a
// failed sendto: with errno at ENETUNREACH, the thread's last error becomes kWsaENetUnreach.
uint32_t SetLastSocketErrorFromErrno()
{
    const uint32_t code = SocketErrorFromErrno(errno);
    SetLastError(code);
    return code;
}

// Searches the table from the top. Code 5 gives "Access is denied." followed by a carriage return
// and line feed; code 0 has a row too and gives the success text. The thread's last error is
// neither read nor changed.
CString GetSystemMessage(uint32_t code)
{
    for (const Message& message : kMessages) {
        // The narrow text has to become a CString before the addition, because a plain char
        // pointer and a UTF-16 literal cannot be added.
        if (message.code == code)
            return CString(message.text) + u"\r\n";
    }
    // An unknown code gives a wholly empty string without even the line ending, so callers can
    // test for emptiness and supply their own text.
    return CString();
}

// Attaches a text to the code already stored and leaves that code as it is. The order is
// SetLastError first, then this; the next SetLastError on the thread, direct or through the errno
// forms, removes the text again.
void SetLastErrorDetail(const CString& text)
{
    t_lastErrorDetail = text;
}

// Empty when no detail has been set since the thread's last SetLastError. It should be read before
// further calls that may store a code, as those would clear it.
CString GetLastErrorDetail()
{
    return t_lastErrorDetail;
}

// Replaces the thread's previous response text whole; passing an empty string is the way to clear
// it, since storing an error code does not.
void SetInternetResponseText(const CString& text)
{
    t_internetResponse = text;
}

// May return the text of an earlier exchange if nothing has replaced it since, so its presence
// alone does not show that the latest call failed. It is empty on a thread that has never set one.
CString GetInternetResponseText()
{
    return t_internetResponse;
}

}  // namespace platform
