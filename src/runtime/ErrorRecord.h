// The error record of one run of actions: the outcome of the last command that reached
// the end of its work (code, message, location text, action id). Commands fill it with
// `SetError` and empty it with `ClearError`; expressions read it through `ReadErrorField`
// as ERRORCODE, ERRORMSG, IERRORCODE and ERRORACTIONID.
#pragma once

#include "platform/CString.h"

#include <cstdint>

struct ErrorRecord {
    int32_t code = 0;     // 0 when no error is recorded; negative after a failure
    CString message;      // the failure's text as the user may see it
    CString location;     // area, ".", site number ("1.170"); chained sites joined by ";"
    int32_t actionId = 0; // ACTIDA of the failing action
};

// One record (the application state's while GLOBAL_KEYWORD_STATE is on) may be shared
// by runs on several threads (asynchronous action sets, fillers): the functions below
// fill, clear and read it under one lock, so a reader never sees half of a failure.

// Stores a failure, replacing what was there; a null record (a command run without an
// execution context) is ignored. A message past the cap on texts is kept as CappedMessage
// keeps it (runtime/StoredText.h).
void SetError(ErrorRecord* record, int32_t code, CString message, CString location, int32_t actionId);
// Code 0, empty texts, action id 0; a null record is ignored.
void ClearError(ErrorRecord* record);

// The four values that expressions read from the record.
enum class ErrorField {
    Code,      // ERRORCODE
    Message,   // ERRORMSG
    Location,  // IERRORCODE
    ActionId,  // ERRORACTIONID
};

// A field of the record as text; without a record the two numbers read "0" and the two
// texts are empty.
CString ReadErrorField(const ErrorRecord* record, ErrorField field);
// The code alone (0 without a record).
int32_t GetErrorCode(const ErrorRecord* record);

// The run counters (RECORDCOUNT, POPUP) are shared the same way: each store and read is
// one whole access. A null counter reads 0 and takes nothing.
void StoreCounter(int32_t* counter, int32_t value);
int32_t LoadCounter(const int32_t* counter);
