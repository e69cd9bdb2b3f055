// The file listings over the platform's file search and the FTP connection (the TLS
// session's listings, or the plain-FTP layer's find calls), and their two commands.
#include "commands/system/FileListing.h"

#include "actions/CommandSupport.h"
#include "actions/ExecutionContext.h"
#include "actions/ReferenceAssignment.h"
#include "foundation/Conversions.h"
#include "foundation/SystemHelpers.h"
#include "foundation/TextEscapes.h"
#include "foundation/Tokenizer.h"
#include "internet/FtpConnection.h"
#include "pages/CMyFormDlg.h"
#include "platform/Clock.h"
#include "platform/DeviceSettings.h"
#include "platform/FileSystem.h"
#include "platform/LastError.h"
#include "platform/Threads.h"
#include "runtime/ErrorRecord.h"
#include "runtime/TextLimits.h"

#include <algorithm>
#include <vector>

namespace {

// A time bound set past a century is taken as a century, so the deadline stays a number.
constexpr int64_t kLongestListingSeconds = 100LL * 366 * 24 * 3600;

// differs: listing-depth-bounded
constexpr char16_t kTooDeep[] = u"Error listing the files!\r\nThe folders are nested too deeply!";

using command_support::Fail;
using command_support::FieldAt;
using command_support::SplitPlain;
using command_support::Succeed;
using command_support::kFieldSeparator;

// The count decides whether a separator is needed, not the text, so count and list must start
// together at zero and empty. With the separator ";" the names "a" and "b" give "a", then "a;b".
void Append(int32_t& count, CString& list, const CString& prefix, const CString& name, const CString& separator)
{
    ++count;
    if (count == 1)
        list = prefix + name;
    else
        list += separator + prefix + name;
}

// These two entries stand for the folder itself and its parent; following them would walk the same
// folders again.
bool IsDots(const CString& name)
{
    return name == u"." || name == u"..";
}

// The path one folder down: N + s + path, or the folder part, N, s and the rest.
CString DescendPath(const CString& path, const CString& name, char16_t separator)
{
    const int last = path.ReverseFind(separator);
    if (last < 0)
        return name + separator + path;
    return path.Left(last + 1) + name + path.Mid(last);
}

// The separator field: control codes decoded, a carriage return when empty.
CString SeparatorOf(CMyFormDlg& page, const CString& field, const CommandArgs& args)
{
    CString separator = DecodeControlCodes(EvaluateTextField(page, field, args.context));
    return separator.IsEmpty() ? CString(u"\r") : separator;
}

void StoreList(CMyFormDlg& page, const std::vector<CString>& fields, const CString& list, int32_t count,
               const CommandArgs& args)
{
    // Tested before either reference is written, so a list that is too long leaves both the list
    // and the count of the project as they were.
    if (command_support::RefuseTextPastCap(args, static_cast<uint64_t>(list.GetLength())))
        return;
    AssignToReference(page, FieldAt(fields, 2), list, true, true, args.context);
    AssignToReference(page, FieldAt(fields, 3), IntToString(count), true, false, args.context);
    Succeed(args);
}

// One level of the plain-FTP listing: the entries of a search, or none for a search
// that found nothing; false after the error was set.
bool FindEntries(internet::FtpHandle& handle, const CString& path, std::vector<internet::FtpEntry>& entries,
                 const CommandArgs& args)
{
    if (internet::FtpFindFiles(handle, path, entries))
        return true;
    // Read right after the failed search, before another call can replace the error.
    const uint32_t error = platform::GetLastError();
    // The extended error is taken as an empty result as well, so a folder without matches does not
    // end a recursive listing.
    if (error == internet::kErrorNoMoreFiles || error == internet::kInternetExtendedError) {
        // The caller may pass a list still filled by an earlier search; without this its old
        // entries would be taken for this one's.
        entries.clear();
        return true;
    }
    Fail(args, -1304, u"Error listing files!\r\n" + GetLastErrorText(true), u"1.772");
    return false;
}

// differs: answer-and-listing-time-bounded
// The entries one listing looked at, and how many it may; when it must have ended.
struct ListingBudget {
    // One budget is made per listing and passed by reference through all levels, so the limits
    // hold for the whole tree and not for each folder. The deadline is fixed when the object is
    // made.
    int64_t seen = 0;
    int64_t limit = platform::MaxListingEntries();
    // The seconds are limited before the multiplication: a century is 3,162,240,000 seconds, or
    // about 3.16 trillion milliseconds, which fits the 64-bit type with room for the clock's
    // value.
    int64_t deadlineMs = platform::GetClock().MonotonicMs() +
                         std::min<int64_t>(platform::MaxListingSeconds(), kLongestListingSeconds) * 1000;
};

// Counts one more entry the listing looked at: false past the bound on a listing's
// entries or its time, or once the list so far passed the cap on texts, with the failure
// reported. Both bounds fail the listing as memory does.
bool CountEntry(ListingBudget& budget, const CString& list, const CommandArgs& args)
{
    // Sees the list before the new entry is added, so it can pass the cap by one entry here;
    // StoreList tests the finished text once more.
    if (command_support::RefuseTextPastCap(args, static_cast<uint64_t>(list.GetLength())))
        return false;
    // The entry is counted before the comparison: with a limit of 3 the third entry passes and the
    // fourth fails.
    if (++budget.seen <= budget.limit && platform::GetClock().MonotonicMs() <= budget.deadlineMs)
        return true;
    Fail(args, kOutOfMemoryError, kOutOfMemoryMessage, kOutOfMemoryLocation);
    return false;
}

// Whether the listing is still within its time before it lists one more folder; the
// failure reported when not.
bool WithinTime(const ListingBudget& budget, const CommandArgs& args)
{
    // Needed beside CountEntry, because a folder without entries never gets there and a long row
    // of such folders would escape the deadline.
    if (platform::GetClock().MonotonicMs() <= budget.deadlineMs)
        return true;
    Fail(args, kOutOfMemoryError, kOutOfMemoryMessage, kOutOfMemoryLocation);
    return false;
}

// Lists the matches of one folder, then calls itself for the subfolders. A return of 0 means that
// the failure has already been reported, so every level passes it up without setting another.
int WalkLocalFiles(CMyFormDlg* page, int32_t& count, CString& list, const CString& pattern, const CString& prefix,
                   int type, const CString& separator, const CommandArgs& args, int depth, ListingBudget& seen)
{
    // The first level has depth 0, so the limit itself is still allowed and the level after it is
    // refused.
    if (depth > kMaxListingDepth) {
        Fail(args, -1, kTooDeep, u"1.771");
        return 0;
    }
    if (!WithinTime(seen, args))
        return 0;
    // Types 3 and 4 list folders, every other number lists files; types 2 and 4 stay in the
    // starting folder, the others go down.
    const bool folders = type == 3 || type == 4;
    platform::FileSearch search;
    // A search that does not start is no failure: a folder may hold no match for the mask while
    // its subfolders do.
    if (search.Start(pattern)) {
        do {
            // A walk of a large tree hears the run's end between two entries.
            platform::ThrowIfRunEnding();
            const platform::FileInfo& entry = search.Data();
            // In this loop "continue" goes to the condition, so the search still moves on to the
            // next entry.
            if (IsDots(entry.name))
                continue;
            // Entries of the unwanted kind count too, since the bound is on what the listing looks
            // at and not on what it keeps.
            if (!CountEntry(seen, list, args))
                return 0;
            const bool isFolder = (entry.attributes & platform::kFileAttributeDirectory) != 0;
            if (isFolder == folders)
                Append(count, list, prefix, entry.name, separator);
        } while (search.Next());
        // The loop also ends when reading on fails; only the "no more files" error marks a
        // complete listing.
        if (platform::GetLastError() != internet::kErrorNoMoreFiles) {
            Fail(args, -1, u"Error listing the files!\r\n" + GetLastErrorText(false), u"1.771");
            return 0;
        }
    }
    if (type == 2 || type == 4)
        return 1;
    // Splits the pattern at its last backslash: "C:\data\*.txt" gives the folder "C:\data" and the
    // mask "*.txt".
    const int last = pattern.ReverseFind(u'\\');
    const CString folder = last >= 0 ? pattern.Left(last) : CString();
    const CString mask = last >= 0 ? pattern.Mid(last + 1) : pattern;
    // Subfolders need a search of their own with "*.*", because their names need not match the
    // mask of the files wanted.
    platform::FileSearch subfolders;
    if (!subfolders.Start(folder + u"\\*.*"))
        return 1;
    // The names are collected before going down, so the error test after the loop sees the end of
    // this search and not one left by a deeper level.
    std::vector<CString> names;
    do {
        platform::ThrowIfRunEnding();
        const platform::FileInfo& entry = subfolders.Data();
        if ((entry.attributes & platform::kFileAttributeDirectory) != 0 && !IsDots(entry.name)) {
            if (!CountEntry(seen, list, args))
                return 0;
            names.push_back(entry.name);
        }
    } while (subfolders.Next());
    if (platform::GetLastError() != internet::kErrorNoMoreFiles) {
        Fail(args, -1, u"Error listing the files!\r\n" + GetLastErrorText(false), u"1.771");
        return 0;
    }
    // With the folder "C:\data", the mask "*.txt" and the subfolder "old", the next level searches
    // "C:\data\old\*.txt" and puts "old\" before its names. The entries of a folder thus stand
    // ahead of those of its subfolders.
    for (const CString& name : names) {
        if (WalkLocalFiles(page, count, list, folder + u"\\" + name + u"\\" + mask, prefix + name + u"\\", type,
                           separator, args, depth + 1, seen) == 0)
            return 0;
    }
    return 1;
}

// Works like the local walk, with the same budget and the same meaning of 0, over whichever of the
// two FTP layers the connection uses. Both branches add the files to the list and collect folder
// names; the descent at the end is common to them.
int WalkFtpFiles(CMyFormDlg* page, int32_t& count, CString& list, const CString& path, const CString& prefix,
                 bool recursive, const CString& separator, const CommandArgs& args, int depth, ListingBudget& seen)
{
    internet::FtpConnection* connection =
        page != nullptr && page->appState != nullptr ? internet::ActiveFtpConnection(*page->appState) : nullptr;
    if (connection == nullptr) {
        Fail(args, -1303, u"No active connection!", u"1.774");
        return 0;
    }
    if (depth > kMaxListingDepth) {
        Fail(args, -1304, kTooDeep, u"1.773");
        return 0;
    }
    if (!WithinTime(seen, args))
        return 0;
    // Path style 2 uses the slash and any other style the backslash, both in the paths sent to the
    // server and in the names listed.
    const char16_t remoteSeparator = connection->FtpPathStyle == 2 ? u'/' : u'\\';
    std::vector<CString> folders;
    if (connection->FtpTlsSession) {
        internet::FtpSession& session = *connection->FtpTlsSession;
        CString files;
        int fileCount = 0;
        if (!session.ListDirectory(path, &files, &fileCount, nullptr, nullptr, u"*")) {
            Fail(args, -1304, u"Error listing files!\r\n" + session.GetLastError(), u"1.1949");
            return 0;
        }
        // The session returns the names as one text joined with "*", so they are picked out by
        // index up to the count it gave.
        for (int index = 0; index < fileCount; ++index) {
            if (!CountEntry(seen, list, args))
                return 0;
            Append(count, list, prefix, GetDelimitedField(files, index, u'*'), separator);
        }
        if (!recursive)
            return 1;
        CString names;
        int folderCount = 0;
        if (!session.ListDirectory(prefix, nullptr, nullptr, &names, &folderCount, u"*")) {
            Fail(args, -1304, u"Error listing files!\r\n" + session.GetLastError(), u"1.1950");
            return 0;
        }
        for (int index = 0; index < folderCount; ++index) {
            if (!CountEntry(seen, list, args))
                return 0;
            folders.push_back(GetDelimitedField(names, index, u'*'));
        }
    } else {
        std::vector<internet::FtpEntry> entries;
        if (!FindEntries(*connection->FtpConnectHandle, path, entries, args))
            return 0;
        // The plain layer returns files and folders together, so each pass filters on the folder
        // flag. Entries skipped by the filter are not counted, unlike in the local walk.
        for (const internet::FtpEntry& entry : entries) {
            if (!entry.folder && !IsDots(entry.name)) {
                if (!CountEntry(seen, list, args))
                    return 0;
                Append(count, list, prefix, entry.name, separator);
            }
        }
        if (!recursive)
            return 1;
        if (!FindEntries(*connection->FtpConnectHandle, prefix + u"*.*", entries, args))
            return 0;
        for (const internet::FtpEntry& entry : entries) {
            if (entry.folder && !IsDots(entry.name)) {
                if (!CountEntry(seen, list, args))
                    return 0;
                folders.push_back(entry.name);
            }
        }
    }
    for (const CString& name : folders) {
        if (name.IsEmpty())
            continue;
        if (WalkFtpFiles(page, count, list, DescendPath(path, name, remoteSeparator), prefix + name + remoteSeparator,
                         recursive, separator, args, depth + 1, seen) == 0)
            return 0;
    }
    return 1;
}

}  // namespace

// Starts a fresh budget and depth 0. The count and list are added to and not reset, so the caller
// passes them in as zero and empty.
int ListLocalFiles(CMyFormDlg* page, int32_t& count, CString& list, const CString& pattern, const CString& prefix,
                   int type, const CString& separator, const CommandArgs& args)
{
    ListingBudget seen;
    return WalkLocalFiles(page, count, list, pattern, prefix, type, separator, args, 0, seen);
}

// Starts its own budget like the local form; the connection is looked up inside the walk, at each
// level.
int ListFtpFiles(CMyFormDlg* page, int32_t& count, CString& list, const CString& path, const CString& prefix,
                 bool recursive, const CString& separator, const CommandArgs& args)
{
    ListingBudget seen;
    return WalkFtpFiles(page, count, list, path, prefix, recursive, separator, args, 0, seen);
}

int32_t CmdListLocalFiles(CMyFormDlg* page, CommandArgs args)
{
    if (page == nullptr)
        return 0;
    const std::vector<CString> fields = SplitPlain(args.parameters, kFieldSeparator);
    CString pattern = EvaluateTextField(*page, FieldAt(fields, 0), args.context);
    const int type = StringToInt(EvaluateNumericField(*page, FieldAt(fields, 1), args.context));
    const CString separator = SeparatorOf(*page, FieldAt(fields, 4), args);
    // A pattern that ends in a backslash names a folder, so "C:\data\" becomes "C:\data\*". The
    // emptiness test keeps the index from going below zero.
    if (!pattern.IsEmpty() && pattern[pattern.GetLength() - 1] == u'\\')
        pattern += u"*";
    int32_t count = 0;
    CString list;
    // The walk has already reported its failure, so the command leaves without touching the
    // references; a partly built list is not stored.
    if (ListLocalFiles(page, count, list, pattern, CString(), type, separator, args) == 0)
        return 0;
    StoreList(*page, fields, list, count, args);
    return 0;
}

int32_t CmdListFtpFiles(CMyFormDlg* page, CommandArgs args)
{
    if (page == nullptr || page->appState == nullptr)
        return 0;
    internet::FtpConnection* connection = internet::ActiveFtpConnection(*page->appState);
    // Tested before the fields are evaluated, and because the path below is normalised by the
    // connection itself.
    if (connection == nullptr) {
        Fail(args, -1303, u"No active connection!", u"1.774");
        return 0;
    }
    const std::vector<CString> fields = SplitPlain(args.parameters, kFieldSeparator);
    const CString path = connection->Normalise(EvaluateTextField(*page, FieldAt(fields, 0), args.context));
    // Only the value 1 asks for subfolders; any other number lists the one folder.
    const bool recursive = StringToInt(EvaluateNumericField(*page, FieldAt(fields, 1), args.context)) == 1;
    const CString separator = SeparatorOf(*page, FieldAt(fields, 4), args);
    int32_t count = 0;
    CString list;
    if (ListFtpFiles(page, count, list, path, CString(), recursive, separator, args) == 0)
        return 0;
    // Sets success or the refusal of an oversized text itself; the command's return value is 0
    // either way.
    StoreList(*page, fields, list, count, args);
    return 0;
}
