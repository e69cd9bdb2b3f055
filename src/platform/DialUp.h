// The dial-up (RAS) service as the synchronisation steps reach it: a synchronous dial of a
// phone-book entry, the hang-up, the list of active connections (with the "buffer too
// small" answer of a first call sized for one entry) and the connection-status query.
// The service is the host's NetworkManager (DialUpHost.h); tests may put an in-process
// stand-in in its place: a phone book, a scripted outcome of the next dial, a call log.
#pragma once

#include "platform/CString.h"

#include <cstdint>
#include <string>
#include <vector>

namespace platform::dialup {

using ConnectionHandle = std::uintptr_t;  // 0: none

// Field limits of the dial-parameter record, in characters.
inline constexpr int kMaxEntryName = 20;
inline constexpr int kMaxPhoneNumber = 128;
inline constexpr int kMaxCallbackNumber = 48;
inline constexpr int kMaxUserName = 256;
inline constexpr int kMaxPassword = 256;
inline constexpr int kMaxDomain = 15;

// Sizes of the platform records.
inline constexpr std::uint32_t kConnectionRecordSize = 52;
inline constexpr std::uint32_t kStatusRecordSize = 304;

// Result codes.
inline constexpr std::uint32_t kSuccess = 0;
inline constexpr std::uint32_t kNotEnoughMemory = 8;
inline constexpr std::uint32_t kBufferTooSmall = 603;
inline constexpr std::uint32_t kInvalidHandle = 6;
inline constexpr std::uint32_t kInvalidSize = 632;
inline constexpr std::uint32_t kCannotFindPhoneBookEntry = 623;
inline constexpr std::uint32_t kParameterTooLong = 87;

// Connection state of the status query.
inline constexpr std::uint32_t kStateConnected = 0x2000;
inline constexpr std::uint32_t kStateDisconnected = 0x2001;

struct DialParameters {
    CString entryName;
    CString phoneNumber;
    CString callbackNumber;
    CString userName;
    CString password;  // a secret: never logged
    CString domain;
};

struct ConnectionEntry {
    std::uint32_t size = kConnectionRecordSize;
    ConnectionHandle handle = 0;
    CString entryName;
};

// Dials synchronously; the handle may be set even when the dial fails. A parameter longer
// than its record field is refused before anything is dialled.
std::uint32_t Dial(const DialParameters& parameters, ConnectionHandle& handle);
std::uint32_t HangUp(ConnectionHandle handle);
// Fills up to bufferSize / kConnectionRecordSize entries (the first entry's size field
// must be kConnectionRecordSize); count receives the number of active connections, and
// kBufferTooSmall with bufferSize set to what is needed when they do not fit.
std::uint32_t EnumConnections(ConnectionEntry* entries, std::uint32_t& bufferSize, std::uint32_t& count);
std::uint32_t GetConnectStatus(ConnectionHandle handle, std::uint32_t statusSize, std::uint32_t& state);

// ---- The stand-in: each call below but IsConnected and CallLog puts it in place ----------
// How the next dial of an entry ends.
enum class DialOutcome { Connect, Fail, FailWithHandle };

// Empties the phone book, the connections, the scripted outcomes and the log.
void ResetService();
void AddPhoneBookEntry(const CString& name);
// The outcome of the next dial (Connect when none is scripted); failures answer `error`.
void ScriptNextDial(DialOutcome outcome, std::uint32_t error = 691);
// A connection of the entry in the list, up or listed but not connected; returns its handle.
ConnectionHandle SetConnection(const CString& name, bool connected);
bool IsConnected(const CString& name);
// Every call in order: "Dial <entry> <phone> <user>", "HangUp <handle>", "Enum <buffer>",
// "Status <handle>" (never a password).
std::vector<std::string> CallLog();

}  // namespace platform::dialup
