// The listing line parser: the layout is chosen by the first byte, then each layout's
// own reader walks the line once.
#include "internet/FtpListing.h"

#include <cstring>
#include <initializer_list>

namespace internet {
namespace {

// Reads one line of a directory listing, in one of four layouts, into a name and a folder flag.
// ParseListingLine clears the entry and picks a reader by the first byte, a ';' or a leading
// digit; the reader returns 1 when the line fits and 0 otherwise. The name is not copied but
// points into the caller's line, without a terminator, so the line must outlive the entry. A
// reader may set the folder flag before it gives up, so the entry counts only after a 1.
constexpr char kMonths[] = "janfebmaraprmayjunjulaugsepoctnovdec";

bool IsDigit(char character)
{
    return character >= '0' && character <= '9';
}

// Facts end with a comma and the name follows the tab. In "+m824255902,/,\tdev" the second comma
// closes the fact that starts with '/', which sets the folder flag, and the tab leaves "dev" with
// length 3.
int ParseEplf(ListingEntry& entry, const char* line, int length)
{
    int position = 1;
    int factStart = 1;
    while (position < length) {
        const char character = line[position];
        if (character == '\t') {
            entry.name = line + position + 1;
            entry.nameLength = length - position - 1;
            return 1;
        }
        if (character == ',') {
            if (line[factStart] == '/')
                entry.folder = true;
            factStart = position + 1;
        }
        ++position;
    }
    return 0;
}

// Each state waits for one blank-delimited token, handled at the blank that ends it. For
// "-rw-r--r-- 1 root other 531 Jan 29 03:26 README", state 5 passes over 531 until Jan fits, 29
// leads to state 7, and the name starts after 03:26.
int ParseUnix(ListingEntry& entry, const char* line, int length)
{
    entry.folder = line[0] == 'd' || line[0] == 'l';
    int state = 1;
    int tokenStart = 0;
    for (int position = 1; position < length && state < 8; ++position) {
        if (line[position] != ' ' || line[position - 1] == ' ')
            continue;
        const char* token = line + tokenStart;
        const int tokenLength = position - tokenStart;
        switch (state) {
        case 1: state = 2; break;
        // A six-letter token starting with 'f', such as "folder", stands in for two columns, so
        // one state is skipped.
        case 2: state = tokenLength == 6 && token[0] == 'f' ? 4 : 3; break;
        case 3: state = 4; break;
        case 4: state = 5; break;
        case 5:
            // Staying here until a month name turns up lets lines with and without a group column
            // share the same states.
            if (ParseMonthName(token, tokenLength) >= 0)
                state = 6;
            break;
        case 6: state = 7; break;
        case 7:
            if (!((tokenLength == 4 && token[1] == ':') || (tokenLength == 5 && token[2] == ':') || tokenLength >= 4))
                return 0;
            // The name starts exactly one blank after the time or year and runs to the end of the
            // line, so blanks in it are kept.
            entry.name = line + position + 1;
            entry.nameLength = length - position - 1;
            state = 8;
            break;
        default: break;
        }
        // The next token starts after the run of blanks.
        tokenStart = position + 1;
        while (tokenStart < length && line[tokenStart] == ' ')
            ++tokenStart;
    }
    if (state != 8)
        return 0;
    // Cuts a link's target at the first arrow: "bin -> usr/bin" goes from length 14 to 3.
    if (line[0] == 'l') {
        for (int start = 0; start + 4 <= entry.nameLength; ++start) {
            if (std::memcmp(entry.name + start, " -> ", 4) == 0) {
                entry.nameLength = start;
                break;
            }
        }
    }
    // Lines whose second byte is a blank or '[' may pad the name with three further blanks; the
    // length test keeps at least one byte of name.
    if ((line[1] == ' ' || line[1] == '[') && entry.nameLength > 3 && std::memcmp(entry.name, "   ", 3) == 0) {
        entry.name += 3;
        entry.nameLength -= 3;
    }
    return 1;
}

// A cursor over the rest of a line for the VMS and DOS readers.
struct Cursor {
    const char* line;
    int length;
    int position;

    bool AtEnd() const { return position >= length; }
    // Moves to the first of the stop bytes; false when the line ends first.
    bool SkipTo(const char* stops)
    {
        while (position < length && std::strchr(stops, line[position]) == nullptr)
            ++position;
        return position < length;
    }
    // Moves past a run of the byte; false when the line ends in it.
    bool SkipRun(char byte)
    {
        while (position < length && line[position] == byte)
            ++position;
        return position < length;
    }
};

int ParseVms(ListingEntry& entry, const char* line, int length)
{
    // Not null here, since ParseListingLine calls this reader only after it has found a ';'.
    const char* semicolon = static_cast<const char*>(std::memchr(line, ';', static_cast<size_t>(length)));
    int nameLength = static_cast<int>(semicolon - line);
    bool folder = false;
    // "ANNOUNCE.DIR;1" gives length 12, then 8 without the suffix, and a folder; a bare ".DIR"
    // stays a file name.
    if (nameLength > 4 && std::memcmp(line + nameLength - 4, ".DIR", 4) == 0) {
        nameLength -= 4;
        folder = true;
    }
    // The rest of the line is walked only to prove the layout, and the entry is filled after the
    // last check.
    Cursor cursor{line, length, nameLength};
    if (!cursor.SkipTo(" ") || !cursor.SkipRun(' '))  // version
        return 0;
    if (!cursor.SkipTo(" ") || !cursor.SkipRun(' '))  // size
        return 0;
    if (!cursor.SkipTo("-") || !cursor.SkipRun('-'))  // day
        return 0;
    const int monthStart = cursor.position;
    if (!cursor.SkipTo("-"))
        return 0;
    if (ParseMonthName(line + monthStart, cursor.position - monthStart) < 0)
        return 0;
    if (!cursor.SkipRun('-') || !cursor.SkipTo(" ") || !cursor.SkipRun(' '))  // year
        return 0;
    if (!cursor.SkipTo(":") || !cursor.SkipRun(':'))  // hour
        return 0;
    if (!cursor.SkipTo(": "))  // minutes
        return 0;
    entry.name = line;
    entry.nameLength = nameLength;
    entry.folder = folder;
    return 1;
}

int ParseDos(ListingEntry& entry, const char* line, int length)
{
    Cursor cursor{line, length, 0};
    if (!cursor.SkipTo("-") || !cursor.SkipRun('-'))  // month
        return 0;
    if (!cursor.SkipTo("-") || !cursor.SkipRun('-'))  // day
        return 0;
    if (!cursor.SkipTo(" ") || !cursor.SkipRun(' '))  // year
        return 0;
    if (!cursor.SkipTo(":") || !cursor.SkipRun(':'))  // hour
        return 0;
    if (!cursor.SkipTo("AP"))  // minutes
        return 0;
    // Steps over "AM" or "PM" one byte at a time: for "PM" the 'A' round matches nothing, then 'P'
    // and 'M' each advance. A line that ends here has no name and is rejected.
    for (const char marker : {'A', 'P', 'M'}) {
        if (line[cursor.position] == marker && ++cursor.position >= length)
            return 0;
    }
    if (!cursor.SkipRun(' '))
        return 0;
    const bool folder = line[cursor.position] == '<';
    if (!cursor.SkipTo(" ") || !cursor.SkipRun(' '))  // folder mark or size
        return 0;
    // SkipRun succeeded, so at least one byte of name is left.
    entry.name = line + cursor.position;
    entry.nameLength = length - cursor.position;
    entry.folder = folder;
    return 1;
}

}  // namespace

// Returns 0 for January to 11 for December, so callers test for a value below 0, not for zero.
// Each letter may be in either case: "JAN", "Jan" and "jan" all match.
int ParseMonthName(const char* token, int length)
{
    if (length != 3)
        return -1;
    for (int month = 0; month < 12; ++month) {
        bool same = true;
        for (int index = 0; index < 3 && same; ++index) {
            const char wanted = kMonths[month * 3 + index];
            same = token[index] == wanted || token[index] == wanted - ('a' - 'A');
        }
        if (same)
            return month;
    }
    return -1;
}

int ParseListingLine(ListingEntry& entry, const char* line, int length)
{
    entry = ListingEntry{};
    // Two bytes are the minimum because ParseUnix looks at line[1].
    if (line == nullptr || length < 2)
        return 0;
    switch (line[0]) {
    case '+': return ParseEplf(entry, line, length);
    case '-':
    case 'b':
    case 'c':
    case 'd':
    case 'l':
    case 'p':
    case 's': return ParseUnix(entry, line, length);
    default: break;
    }
    // Tested before the digit, so that a VMS name such as "2024.TXT;1" does not go to the DOS
    // reader.
    if (std::memchr(line, ';', static_cast<size_t>(length)) != nullptr)
        return ParseVms(entry, line, length);
    if (IsDigit(line[0]))
        return ParseDos(entry, line, length);
    return 0;
}

}  // namespace internet
