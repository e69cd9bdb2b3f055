// Changing the received-file routes: the table is rebuilt with the change applied, so
// the other routes keep their order.
#include "runtime/ReceivedFileRoutes.h"

void ReceivedFileRoutes::Set(const CString& prefix, const CString& folder)
{
    std::vector<CString> newPrefixes;
    std::vector<CString> newFolders;
    bool found = false;
    for (size_t index = 0; index < prefixes.size(); ++index) {
        if (prefixes[index] == prefix) {
            found = true;
            if (folder.IsEmpty())
                continue;
            newPrefixes.push_back(prefixes[index]);
            newFolders.push_back(folder);
            continue;
        }
        newPrefixes.push_back(prefixes[index]);
        newFolders.push_back(folders[index]);
    }
    if (!found && !folder.IsEmpty()) {
        if (Count() == capacity)
            capacity *= 2;
        newPrefixes.push_back(prefix);
        newFolders.push_back(folder);
    }
    prefixes = std::move(newPrefixes);
    folders = std::move(newFolders);
}
