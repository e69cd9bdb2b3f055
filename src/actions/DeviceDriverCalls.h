// The calls through which pages and commands reach optional device software: the
// capture-port driver ("cxport.dll", device "CTE0:") and the network packet logging
// driver ("netlog.dll", device "NLG0:"), each registered only for the length of one
// control call, and the RFIDJet reader library, loaded once and kept for the run. They
// report through their results; nothing is shown and no error record is touched.
#pragma once

#include "platform/CString.h"

#include <cstdint>

class AppState;

// Control codes the callers use. Their meaning belongs to the drivers.
constexpr uint32_t kCxPortStart = 1000;
constexpr uint32_t kCxPortStop = 1001;
constexpr uint32_t kNetLogStart = 1;
constexpr uint32_t kNetLogStop = 2;
constexpr uint32_t kNetLogWindow = 101;    // a 4-byte window handle
constexpr uint32_t kNetLogStartTag = 102;  // UTF-16 text with its zero, length in bytes
constexpr uint32_t kNetLogEndTag = 103;
constexpr uint32_t kNetLogNumber = 104;    // a 4-byte number
constexpr uint32_t kNetLogByte = 106;      // one byte

// Registers "cxport.dll" as CTE0:, opens it for reading, makes one control call with no
// buffers, closes and deregisters. On failure false with the error text: the system's
// text of the last error, or for a failed call with a non-zero error code that code in
// decimal, ":" and the system's text (a failed call with error code 0 counts as done).
bool CallCxPortDriver(uint32_t controlCode, CString& errorText);
// The same with "netlog.dll" as NLG0:, passing the input buffer (may be null) and its
// length in bytes; every failure gives the system's text of the last error alone.
bool CallNetLogDriver(uint32_t controlCode, const void* input, uint32_t inputSize, CString& errorText);
// Loads "RFIDJetDLL.dll" into the application state unless it holds it already; the
// empty text when the library is held afterwards, else the system's error text. The
// library is never unloaded here.
CString LoadRfidJetLibrary(AppState& state);
