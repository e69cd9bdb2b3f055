// Filling, clearing and reading the error record of a run of actions.
#include "runtime/ErrorRecord.h"

#include "foundation/Conversions.h"

#include <utility>

void SetError(ErrorRecord* record, int32_t code, CString message, CString location, int32_t actionId)
{
    if (!record)
        return;
    record->code = code;
    record->message = std::move(message);
    record->location = std::move(location);
    record->actionId = actionId;
}

void ClearError(ErrorRecord* record)
{
    if (!record)
        return;
    record->code = 0;
    record->message.Empty();
    record->location.Empty();
    record->actionId = 0;
}

CString ReadErrorField(const ErrorRecord* record, ErrorField field)
{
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
