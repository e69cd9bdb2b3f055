// Filling, clearing and reading the error record of a run of actions.
#include "runtime/ErrorRecord.h"

#include "foundation/Conversions.h"
#include "runtime/StoredText.h"
#include "runtime/TextLimits.h"

#include <atomic>
#include <mutex>
#include <utility>

namespace {

// Guards every record: failures are rare and short, one lock serves them all.
std::mutex g_recordLock;

}  // namespace

void SetError(ErrorRecord* record, int32_t code, CString message, CString location, int32_t actionId)
{
    if (!record)
        return;
    // Every failure's text comes here: none past the cap on texts is kept, whatever a
    // command built it from.
    if (!FitsTextCap(message.GetLength()))
        message = CappedMessage(message);
    std::lock_guard lock(g_recordLock);
    record->code = code;
    record->message = std::move(message);
    record->location = std::move(location);
    record->actionId = actionId;
}

void ClearError(ErrorRecord* record)
{
    if (!record)
        return;
    std::lock_guard lock(g_recordLock);
    record->code = 0;
    record->message.Empty();
    record->location.Empty();
    record->actionId = 0;
}

CString ReadErrorField(const ErrorRecord* record, ErrorField field)
{
    std::lock_guard lock(g_recordLock);
    switch (field) {
    case ErrorField::Code:
        return IntToString(record ? record->code : 0);
    case ErrorField::Message:
        return record ? record->message : CString();
    case ErrorField::Location:
        return record ? record->location : CString();
    case ErrorField::ActionId:
        return IntToString(record ? record->actionId : 0);
    }
    return CString();
}

int32_t GetErrorCode(const ErrorRecord* record)
{
    if (!record)
        return 0;
    std::lock_guard lock(g_recordLock);
    return record->code;
}

void StoreCounter(int32_t* counter, int32_t value)
{
    if (counter != nullptr)
        std::atomic_ref<int32_t>(*counter).store(value);
}

int32_t LoadCounter(const int32_t* counter)
{
    return counter != nullptr ? std::atomic_ref<int32_t>(*const_cast<int32_t*>(counter)).load() : 0;
}
