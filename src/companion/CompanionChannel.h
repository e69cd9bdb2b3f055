// The request channel with the companion program that runs beside the runtime: the
// fields of a request and of its answer are BRTER parameters of the companion database,
// and two named auto-reset events tell the other side that something waits for it. The
// runtime waits for a request of the companion, answers it, or sends a request of its own
// and waits for the reply. The channel state lives in the application state, under a lock.
#pragma once

#include "platform/CString.h"
#include "platform/ui/Types.h"

#include <array>
#include <cstdint>

class AppState;

// The event the companion sets when its request or answer is ready; the runtime waits on it.
inline constexpr const char16_t* kCompanionRequestEventName = u"QuorvelWaitForBRQEventHandle";
// The event the runtime sets when its answer or request is ready; the companion waits on it.
inline constexpr const char16_t* kCompanionAnswerEventName = u"BRQWaitForQuorvelEventHandle";

inline constexpr size_t kCompanionValueCount = 9;
using CompanionValues = std::array<CString, kCompanionValueCount>;

// What a wait delivers: the request or answer code, the request type (0 for an answer)
// and the nine values.
struct CompanionMessage {
    int32_t code = 0;
    int32_t type = 0;
    CompanionValues values;
};

// How an operation failed: -1 (channel not initialised, events, time-out, wait), -101
// (the companion database cannot be opened) or -103 (a field cannot be read or written),
// and the location "6.n".
struct CompanionFailure {
    int32_t code = 0;
    CString location;
};

// Creates the events and opens the companion connection when needed (the same file path
// serves again; another path replaces it), brings the companion to the front and waits
// for its request (timeout in milliseconds, 0 for no limit); then brings the page window
// to the front and reads the request. The empty text on success, otherwise the message,
// with the code and location in `failure`.
CString WaitForCompanionRequest(AppState& state, ui::HWND page, const CString& file, int32_t timeout,
                                CompanionMessage& request, CompanionFailure& failure);

// Writes the answer fields, each on its own, and sets the answer event.
CString AnswerCompanionRequest(AppState& state, int32_t code, const CompanionValues& values,
                               CompanionFailure& failure);

// Writes a request in one transaction and sets the answer event (not with waitOnly), then
// waits for the companion's reply: an answer (type 0, the answer code and values) or a
// request of its own (QRequestAnswerCode still "-2": its code, type and values).
CString SendCompanionRequest(AppState& state, ui::HWND page, int32_t timeout, bool waitOnly, int32_t code,
                             const CompanionValues& values, CompanionMessage& reply, CompanionFailure& failure);

// Brings the first top-level window of the companion's process (BRQ_PID) to the front;
// nothing when the channel has no connection, the id is missing or 0, or no window has it.
void BringCompanionToFront(AppState& state);
