// The table handle lookup of the database commands.
#include "commands/database/CommandSupport.h"

#include "runtime/TableHandle.h"

namespace database_commands {

int FindHandle(ActionPage& page, const CString& tableName)
{
    std::vector<TableHandle>* handles = page.TableHandles();
    return handles != nullptr ? FindTableHandle(*handles, tableName) : -1;
}

}  // namespace database_commands
