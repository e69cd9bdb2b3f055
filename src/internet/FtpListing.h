// The FTP listing line parser: one line of a "LIST" answer (EPLF, Unix long listings and
// their variants, VMS-style and DOS-style lines) gives the entry's name and whether it
// is a folder. A pure function over the line's bytes; the name points into the line.
#pragma once

namespace internet {

struct ListingEntry {
    const char* name = nullptr;  // first byte of the name, inside the line
    int nameLength = 0;
    bool folder = false;
};

// 0 to 11 for a three-letter English month abbreviation (any letter case), else -1.
int ParseMonthName(const char* token, int length);

// 1 when the line is recognised (entry filled), 0 otherwise.
int ParseListingLine(ListingEntry& entry, const char* line, int length);

}  // namespace internet
