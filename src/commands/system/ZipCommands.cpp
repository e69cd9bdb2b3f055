// The zip commands over the shared zip reader and writer. An archive is rebuilt under a
// temporary name and only a finished one replaces it; extraction keeps every file inside
// the target folder and writes nothing when any entry could escape it.
#include "commands/system/ZipCommands.h"

#include "actions/CommandSupport.h"
#include "actions/ReferenceAssignment.h"
#include "commands/system/NumberedFiles.h"
#include "foundation/Conversions.h"
#include "foundation/SystemHelpers.h"
#include "foundation/TextEscapes.h"
#include "foundation/ZipArchive.h"
#include "pages/CMyFormDlg.h"
#include "platform/DevicePath.h"
#include "platform/DeviceSettings.h"
#include "platform/FileSystem.h"
#include "platform/OutsideFiles.h"
#include "platform/Threads.h"
#include "runtime/AppState.h"

#include <vector>

namespace {

using namespace command_support;

// A relative archive path names a file of the working folder.
CString ArchivePath(CMyFormDlg& page, const CString& path)
{
    if (path.IsEmpty() || path[0] == u'\\' || path[0] == u'/')
        return path;
    const CString folder = page.appState != nullptr ? page.appState->folders.workingFolder : platform::GetWorkingFolder();
    return folder + u'\\' + path;
}

// differs: outside-names-stay-in-folder
// Whether an entry of the name (not a link) may be written into a folder under its last
// name part: not absolute, and a last part that names a file.
bool ExtractableName(const CString& name)
{
    if (name.IsEmpty() || name[0] == u'\\' || name[0] == u'/' || name.Find(u':') >= 0)
        return false;
    const CString last = ZipReader::LastNamePart(name);
    return !(last.IsEmpty() || last == u"." || last == u".." || last.Find(u'/') >= 0 || last.Find(u'\\') >= 0);
}

bool ExtractableEntry(const ZipReader& reader, int64_t index)
{
    CString name;
    return reader.EntryName(index, name) && !reader.IsLinkEntry(index) && ExtractableName(name);
}

// A folder entry's name (not a link) ("a/b/"): nothing to write, as every file lands in
// the target folder.
bool IsFolderName(const CString& name)
{
    if (name.GetLength() < 2)
        return false;
    const char16_t last = name[name.GetLength() - 1];
    const CString inner = name.Left(name.GetLength() - 1);
    return (last == u'/' || last == u'\\') && ZipReader::IsSafeEntryName(inner);
}

}  // namespace

CString TransferZipEntries(const CString& archivePath, ZipReader& reader, ZipWriter& writer)
{
    if (!FileExists(archivePath))
        return CString();
    if (!reader.Open(archivePath))
        return u"Error opening zip file!";
    if (!writer.AddEntriesOf(reader)) {
        reader.Close();
        return u"Error zipping file to transfer from old archive!";
    }
    return CString();
}

int32_t CmdZipAdd(CMyFormDlg* page, CommandArgs args)
{
    const std::vector<CString> fields = SplitPlain(args.parameters, kFieldSeparator);
    const CString archive = ArchivePath(*page, EvaluateTextField(*page, FieldAt(fields, 0), args.context));
    const CString list = EvaluateTextField(*page, FieldAt(fields, 1), args.context);
    const CString temporary = archive + u".TMP";

    ZipWriter writer;
    if (!writer.Create(temporary)) {
        Fail(args, -503, u"Error creating zip file!", u"1.1111");
        return 0;
    }
    // The reader of the old archive serves its entries until the writer is closed.
    ZipReader reader;
    if (!TransferZipEntries(archive, reader, writer).IsEmpty()) {
        writer.Discard();
        writer.RemoveFile();
        Fail(args, -514, u"Error trasnfering old files to new zip file!", u"1.1112");
        return 0;
    }
    for (const CString& item : SplitPlain(list, u'\r')) {
        if (item.IsEmpty())
            continue;
        if (!writer.AddFile(item, item.Mid(item.ReverseFind(u'\\') + 1))) {
            writer.Discard();
            writer.RemoveFile();
            Fail(args, -508, u"Error adding file to zip!", u"1.1113");
            return 0;
        }
    }
    const bool closed = writer.Close();
    reader.Close();
    if (!closed) {
        writer.RemoveFile();
        // A close the run's end cancelled ends the command there.
        platform::ThrowIfRunEnding();
        Fail(args, -504, u"Error closing zip file!", u"1.1114");
        return 0;
    }
    // differs: whole-files
    // One rename replaces the old archive: until it succeeds the old one stays whole. It is
    // made in the folder the archive was written in.
    if (!writer.MoveOnto(archive)) {
        writer.RemoveFile();
        Fail(args, -514, u"Error renaming zip file!", u"1.1115");
        return 0;
    }
    Succeed(args);
    return 0;
}

int32_t CmdZipList(CMyFormDlg* page, CommandArgs args)
{
    const std::vector<CString> fields = SplitPlain(args.parameters, kFieldSeparator);
    const CString archive = ArchivePath(*page, EvaluateTextField(*page, FieldAt(fields, 0), args.context));
    CString separator = DecodeControlCodes(EvaluateTextField(*page, FieldAt(fields, 3), args.context));
    if (separator.IsEmpty())
        separator = u"\r";
    ZipReader reader;
    if (!reader.Open(archive)) {
        Fail(args, -503, u"Error opening zip file!", u"1.1119");
        return 0;
    }
    // An archive of more entries than a listing may look at is refused before its first
    // name is read, as a file listing of too many entries fails.
    if (RefuseValuesPastBound(args, reader.EntryCount() > platform::MaxListingEntries())) {
        reader.Close();
        return 0;
    }
    CString names;
    int32_t count = 0;
    CString name;
    while (reader.EntryName(count, name)) {
        if (count > 0)
            names += separator;
        names += name;
        ++count;
        // An archive of countless or endless names is not listed past the cap on texts.
        if (RefuseTextPastCap(args, static_cast<uint64_t>(names.GetLength()))) {
            reader.Close();
            return 0;
        }
    }
    reader.Close();
    AssignToReference(*page, FieldAt(fields, 1), names, true, true, args.context);
    AssignToReference(*page, FieldAt(fields, 2), IntToString(count), true, false, args.context);
    Succeed(args);
    return 0;
}

int32_t CmdZipExtract(CMyFormDlg* page, CommandArgs args)
{
    const std::vector<CString> fields = SplitPlain(args.parameters, kFieldSeparator);
    const CString archive = ArchivePath(*page, EvaluateTextField(*page, FieldAt(fields, 0), args.context));
    const int number = StringToInt(EvaluateNumericField(*page, FieldAt(fields, 1), args.context));
    const CString entryName = EvaluateTextField(*page, FieldAt(fields, 2), args.context);
    const CString target = EvaluateTextField(*page, FieldAt(fields, 3), args.context);

    ZipReader reader;
    if (!reader.Open(archive)) {
        Fail(args, -503, u"Error opening zip file!", u"1.1116");
        return 0;
    }
    if (number > 0 || !entryName.IsEmpty()) {
        int64_t index = number - 1;
        if (number <= 0) {
            index = reader.FindEntry(entryName);
            if (index < 0) {
                Fail(args, -509, u"Error unzipping file! File not found!", u"1.1117");
                return 0;
            }
        }
        CreateFileFolder(target);
        if (index >= reader.EntryCount() || !ExtractableEntry(reader, index) ||
            !reader.ExtractEntryToFile(index, target)) {
            // An extraction the run's end stopped ends the command there.
            platform::ThrowIfRunEnding();
            Fail(args, -507, u"Error unzipping file!", u"1.1118");
            return 0;
        }
        Succeed(args);
        return 0;
    }
    // differs: zip-extraction-checked-first
    // Every entry is checked before the first is written: an archive with one entry that
    // could leave the folder writes nothing at all.
    // So is an archive whose entries together declare more than one unpacking may write.
    // So is an archive of more entries than one extraction may write: each costs a file.
    const int64_t count = reader.EntryCount();
    if (count > ConfiguredMaxArchiveEntries()) {
        Fail(args, -507, u"Error unzipping file!", u"1.1118");
        return 0;
    }
    // Each entry's name is read once: the files to write keep their index and last name.
    uint64_t declared = 0;
    std::vector<std::pair<int64_t, CString>> files;
    for (int64_t index = 0; index < count; ++index) {
        CString name;
        if (!reader.EntryName(index, name)) {
            Fail(args, -507, u"Error unzipping file!", u"1.1118");
            return 0;
        }
        const bool link = reader.IsLinkEntry(index);
        if (!link && IsFolderName(name))
            continue;  // folders inside the archive are not recreated
        uint64_t size = 0;
        if (link || !ExtractableName(name) || !reader.EntrySize(index, size) ||
            size > reader.ExtractionRoom() - declared) {
            Fail(args, -507, u"Error unzipping file!", u"1.1118");
            return 0;
        }
        declared += size;
        files.emplace_back(index, ZipReader::LastNamePart(name));
    }
    const CString folder = !target.IsEmpty() && target[target.GetLength() - 1] == u'\\' ? target : target + u'\\';
    CreateFileFolder(folder);
    // The folder's names are read once and what was written is made lasting once at the
    // end: the cost stays linear in the entries.
    platform::OutsideFolder into;
    if (!into.Open(folder)) {
        Fail(args, -507, u"Error unzipping file!", u"1.1118");
        return 0;
    }
    for (const auto& [index, name] : files) {
        if (!reader.ExtractEntryInto(index, into, name)) {
            into.Commit();
            platform::ThrowIfRunEnding();
            Fail(args, -507, u"Error unzipping file!", u"1.1118");
            return 0;
        }
    }
    if (!into.Commit()) {
        Fail(args, -507, u"Error unzipping file!", u"1.1118");
        return 0;
    }
    Succeed(args);
    return 0;
}
