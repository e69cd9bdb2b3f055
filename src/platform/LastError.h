// The thread's last error, as the device's system keeps it: a numeric code that every
// failing platform call leaves behind, the mapping from the host's errno values to those
// codes, and the system's English message text for each code.
#pragma once

#include "platform/CString.h"

#include <cstdint>

namespace platform {

// The error codes the runtime compares and shows (the device system's numbering).
enum ErrorCode : uint32_t {
    kErrorSuccess = 0,
    kErrorInvalidFunction = 1,
    kErrorFileNotFound = 2,
    kErrorPathNotFound = 3,
    kErrorTooManyOpenFiles = 4,
    kErrorAccessDenied = 5,
    kErrorInvalidHandle = 6,
    kErrorNotEnoughMemory = 8,
    kErrorInvalidData = 13,
    kErrorOutOfMemory = 14,
    kErrorNoMoreFiles = 18,
    kErrorWriteFault = 29,
    kErrorReadFault = 30,
    kErrorGenFailure = 31,
    kErrorSharingViolation = 32,
    kErrorHandleEof = 38,
    kErrorNotSupported = 50,
    kErrorFileExists = 80,
    kErrorInvalidParameter = 87,
    kErrorBrokenPipe = 109,
    kErrorDiskFull = 112,
    kErrorInsufficientBuffer = 122,
    kErrorInvalidName = 123,
    kErrorModNotFound = 126,
    kErrorProcNotFound = 127,
    kErrorDirNotEmpty = 145,
    kErrorBusy = 170,
    kErrorAlreadyExists = 183,
    kErrorFilenameExcedRange = 206,
    kErrorMoreData = 234,
    kErrorWaitTimeout = 258,
    kErrorNoMoreItems = 259,
    kErrorDirectory = 267,
    kErrorNotOwner = 288,
    kErrorIoPending = 997,
    kErrorBadPathname = 161,
    kErrorKeyDeleted = 1018,
    kErrorNoAssociation = 1155,
    kErrorInvalidWindowHandle = 1400,
    kErrorTimeout = 1460,
    kWsaEIntr = 10004,
    kWsaEBadF = 10009,
    kWsaEAcces = 10013,
    kWsaEFault = 10014,
    kWsaEInval = 10022,
    kWsaEMFile = 10024,
    kWsaEWouldBlock = 10035,
    kWsaEInProgress = 10036,
    kWsaEAlready = 10037,
    kWsaENotSock = 10038,
    kWsaEDestAddrReq = 10039,
    kWsaEMsgSize = 10040,
    kWsaEProtoType = 10041,
    kWsaENoProtoOpt = 10042,
    kWsaEProtoNoSupport = 10043,
    kWsaEOpNotSupp = 10045,
    kWsaEAfNoSupport = 10047,
    kWsaEAddrInUse = 10048,
    kWsaEAddrNotAvail = 10049,
    kWsaENetDown = 10050,
    kWsaENetUnreach = 10051,
    kWsaENetReset = 10052,
    kWsaEConnAborted = 10053,
    kWsaEConnReset = 10054,
    kWsaENoBufs = 10055,
    kWsaEIsConn = 10056,
    kWsaENotConn = 10057,
    kWsaEShutdown = 10058,
    kWsaETimedOut = 10060,
    kWsaEConnRefused = 10061,
    kWsaEHostDown = 10064,
    kWsaEHostUnreach = 10065,
    kWsaHostNotFound = 11001,
    kWsaTryAgain = 11002,
    kWsaNoRecovery = 11003,
    kWsaNoData = 11004,
};

void SetLastError(uint32_t code);
uint32_t GetLastError();

// The code for an errno value of a file, memory or process call.
uint32_t ErrorFromErrno(int error);
// The code for an errno value of a socket call (the WSA numbering).
uint32_t SocketErrorFromErrno(int error);
// Sets the last error from the current errno (file calls) and returns the code.
uint32_t SetLastErrorFromErrno();
uint32_t SetLastSocketErrorFromErrno();

// The system's message for a code in English, ending in "\r\n"; empty when the system
// has no message for it.
CString GetSystemMessage(uint32_t code);

// The last response text of the thread's last internet (FTP/HTTP) exchange, kept by the
// internet layer; empty when there is none.
void SetInternetResponseText(const CString& text);
CString GetInternetResponseText();

}  // namespace platform
