// The table handle lookup of the database commands.
#include "commands/database/CommandSupport.h"

#include "runtime/TableHandle.h"
#include "runtime/TextLimits.h"

namespace database_commands {

int FindHandle(ActionPage& page, const CString& tableName)
{
    // Both a page without handles and a name without a match give -1, so callers need no null test
    // of their own.
    std::vector<TableHandle>* handles = page.TableHandles();
    return handles != nullptr ? FindTableHandle(*handles, tableName) : -1;
}

bool RefusedAsTooLong(const CommandArgs& args, int32_t sourceError)
{
    // True means that Fail has already been called with a fixed message and location, so the
    // caller should only return.
    if (sourceError == kTextTooLongError) {
        Fail(args, kTextTooLongError, kTextTooLongMessage, kTextTooLongLocation);
        return true;
    }
    if (sourceError == kOutOfMemoryError) {
        Fail(args, kOutOfMemoryError, kOutOfMemoryMessage, kOutOfMemoryLocation);
        return true;
    }
    return false;
}

}  // namespace database_commands
