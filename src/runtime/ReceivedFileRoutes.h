// The received-file routes: pairs of a file-name prefix and a destination folder, along
// which the data transfer puts away the files a synchronisation received. The
// application state keeps the table for the whole run, across projects; the route
// command changes it and the data transfer only reads it.
#pragma once

#include "platform/CString.h"

#include <vector>

struct ReceivedFileRoutes {
    // Room for this many routes; doubled when an addition finds the table full.
    int capacity = 10;
    // Parallel lists in the order the prefixes were first added; at most one route per
    // prefix (compared exactly) and no route with an empty folder.
    std::vector<CString> prefixes;
    std::vector<CString> folders;

    int Count() const { return static_cast<int>(prefixes.size()); }
    // The route of the prefix gets the folder (an empty folder removes it); a new prefix
    // is added after the last route.
    void Set(const CString& prefix, const CString& folder);
};
