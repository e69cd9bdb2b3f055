// The file and folder copy of command 40 over the platform's file search and copy. A
// destination inside the source would otherwise be copied into itself without end: the
// walk never enters a folder at or below the destination, however it is named (a link
// that leads into the source names it too).
#include "commands/system/FolderCopy.h"

#include "actions/CommandSupport.h"
#include "actions/ReferenceAssignment.h"
#include "foundation/SystemHelpers.h"
#include "pages/CMyFormDlg.h"
#include "platform/DevicePath.h"
#include "platform/FileIdentity.h"
#include "platform/FileSystem.h"
#include "platform/LastError.h"
#include "platform/Threads.h"

namespace {

using namespace command_support;

bool EndsWithBackslash(const CString& path)
{
    return !path.IsEmpty() && path[path.GetLength() - 1] == u'\\';
}

CString WithBackslash(const CString& path)
{
    return EndsWithBackslash(path) ? path : path + u'\\';
}

CString WithoutBackslash(const CString& path)
{
    return EndsWithBackslash(path) ? path.Left(path.GetLength() - 1) : path;
}

bool Exists(const CString& path)
{
    return platform::GetFileAttributes(path) != platform::kInvalidFileAttributes;
}

void CreateIfMissing(const CString& folder)
{
    if (!folder.IsEmpty() && !Exists(folder))
        platform::CreateDirectory(folder);
}

bool IsDots(const CString& name)
{
    return name == u"." || name == u"..";
}

// Whether the path is the folder or lies below it (both device paths, case ignored).
bool AtOrBelow(const CString& path, const CString& folder)
{
    const CString normal = platform::NormalizeDevicePath(path);
    const CString top = platform::NormalizeDevicePath(folder);
    if (normal.CompareNoCase(top) == 0)
        return true;
    const CString prefix = top == u"\\" ? top : top + u'\\';
    return normal.GetLength() > prefix.GetLength() && normal.Left(prefix.GetLength()).CompareNoCase(prefix) == 0;
}

// The destination to keep out of the walk: itself when it lies inside the source, else
// nothing (a source inside its destination is walked whole).
CString GuardOf(const CString& source, const CString& destination)
{
    return AtOrBelow(destination, source) ? WithoutBackslash(destination) : CString();
}

// Whether the walk leaves the folder out: the destination it copies into, by its name or
// as the same folder on disk (the top destination reached under another name), and the
// guarded folder with what lies below it.
bool Skipped(const CString& folder, const CString& destination, const CString& guard, const CString& top)
{
    return folder.CompareNoCase(WithoutBackslash(destination)) == 0 || (!guard.IsEmpty() && AtOrBelow(folder, guard)) ||
           platform::IsSameFile(folder, top);
}

// Whether the run is ending: the walk looks before each entry, and a copy it ended is no
// failure of the command. The run's end unwinds the command where the executor allows
// it; elsewhere the walk ends with true here.
bool RunEnding()
{
    return platform::RunEndStopsWork();
}

// A destination longer than the copy's path buffer fails as the system fails it.
bool FitsPath(const CString& path)
{
    if (path.GetLength() <= kMaxCopyPath)
        return true;
    platform::SetLastError(platform::kErrorFilenameExcedRange);
    return false;
}

// Where a walk reports its faults: a destination or copy that fails, and a search that
// ends in error (just after a skipped folder or otherwise).
struct CopyFaults {
    const char16_t* copyLocation;
    int32_t searchCode;
    const char16_t* searchPrefix;
    const char16_t* searchAfterSkip;
    const char16_t* searchOtherwise;
};

constexpr CopyFaults kTreeFaults{u"1.120", -501, u"", u"1.1389", u"1.1390"};
constexpr CopyFaults kMatchFaults{u"1.123", -502, u"Error searching files!\r\n", u"1.122", u"1.124"};

int CopyTree(const CommandArgs& args, CString source, CString destination, bool failIfExists, const CString& guard,
             const CString& top);

// Copies what the pattern finds in the folder into the destination (both ending in a
// backslash), walking the folders it finds except the guarded one and the copy's top
// destination.
int CopyEntries(const CommandArgs& args, const CString& pattern, const CString& folder, const CString& destination,
                bool failIfExists, const CString& guard, const CString& top, const CopyFaults& faults)
{
    if (!FitsPath(WithoutBackslash(destination))) {
        Fail(args, -501, GetLastErrorText(), faults.copyLocation);
        return 0;
    }
    CreateIfMissing(WithoutBackslash(destination));
    platform::FileSearch search;
    if (!search.Start(pattern))
        return 1;
    bool afterSkip = false;
    do {
        if (RunEnding())
            return 0;
        const platform::FileInfo& entry = search.Data();
        const CString from = folder + entry.name;
        const CString to = destination + entry.name;
        if ((entry.attributes & platform::kFileAttributeDirectory) != 0) {
            if (IsDots(entry.name))
                continue;
            if (Skipped(from, destination, guard, top)) {
                afterSkip = true;
                continue;
            }
            if (!CopyTree(args, from, to, failIfExists, guard, top))
                return 0;
        } else if (!FitsPath(to) || !platform::CopyFile(from, to, failIfExists)) {
            if (RunEnding())
                return 0;
            Fail(args, -501, GetLastErrorText(), faults.copyLocation);
            return 0;
        }
        afterSkip = false;
    } while (search.Next());
    if (platform::GetLastError() != platform::kErrorNoMoreFiles) {
        Fail(args, faults.searchCode, faults.searchPrefix + GetLastErrorText(),
             afterSkip ? faults.searchAfterSkip : faults.searchOtherwise);
        return 0;
    }
    return 1;
}

int CopyTree(const CommandArgs& args, CString source, CString destination, bool failIfExists, const CString& guard,
             const CString& top)
{
    source = WithBackslash(source);
    destination = WithBackslash(destination);
    return CopyEntries(args, source + u"*.*", source, destination, failIfExists, guard, top, kTreeFaults);
}

}  // namespace

int CopyOneFile(const CString& source, CString destination, bool failIfExists)
{
    const CString name = source.Mid(source.ReverseFind(u'\\') + 1);
    if (EndsWithBackslash(destination))
        destination += name;
    const int last = destination.ReverseFind(u'\\');
    if (last > 0)
        CreateIfMissing(destination.Left(last));
    return platform::CopyFile(source, destination, failIfExists) ? 1 : 0;
}

int CopyFolderTree(const CommandArgs& args, const CString& source, const CString& destination, bool failIfExists)
{
    return CopyTree(args, source, destination, failIfExists, GuardOf(source, destination), destination);
}

int CopyMatchingFiles(const CommandArgs& args, const CString& pattern, const CString& destinationFolder,
                      bool failIfExists)
{
    const CString folder = pattern.Left(pattern.ReverseFind(u'\\') + 1);
    const CString destination = WithBackslash(destinationFolder);
    const CString guard = folder.IsEmpty() ? CString() : GuardOf(folder, destination);
    return CopyEntries(args, pattern, folder, destination, failIfExists, guard, WithoutBackslash(destination),
                       kMatchFaults);
}

int32_t CmdCopyFiles(CMyFormDlg* page, CommandArgs args)
{
    const CString& text = args.parameters;
    const int first = text.Find(u'\x02');
    const int second = first >= 0 ? text.Find(u'\x02', first + 1) : -1;
    const CString sourceField = first >= 0 ? text.Left(first) : CString();
    const CString destinationField = second >= 0 ? text.Mid(first + 1, second - first - 1) : CString();
    const bool overwrite = !text.IsEmpty() && text[text.GetLength() - 1] == u'1';
    const CString source = EvaluateTextField(*page, sourceField, args.context);
    CString destination = EvaluateTextField(*page, destinationField, args.context);

    int ok = 0;
    if (EndsWithBackslash(source)) {
        ok = CopyFolderTree(args, WithoutBackslash(source), WithoutBackslash(destination), !overwrite);
    } else if (source.Find(u'*') >= 0) {
        ok = CopyMatchingFiles(args, source, WithoutBackslash(destination), !overwrite);
    } else {
        ok = CopyOneFile(source, destination, !overwrite);
        if (!ok && RunEnding())
            return 0;
        if (!ok) {
            Fail(args, -501, GetLastErrorText(), u"1.121");
            return 0;
        }
    }
    if (ok)
        Succeed(args);
    return 0;
}
