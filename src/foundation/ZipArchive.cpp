// ZipReader and ZipWriter: libzip on device paths, with the name and link checks that keep
// extracted files inside their folder and the size and CRC-32 checks of every streamed
// entry.
#include "foundation/ZipArchive.h"

#include "foundation/CompressedFile.h"

#include "platform/DevicePath.h"
#include "platform/DeviceSettings.h"
#include "platform/FileSystem.h"
#include "platform/HostFiles.h"
#include "platform/LastError.h"
#include "platform/OutsideFiles.h"
#include "platform/Threads.h"
#include "platform/WholeFile.h"
#include "platform/NumberSetting.h"

#include <zip.h>

#include <cstdio>
#include <filesystem>
#include <vector>

namespace {

constexpr size_t kChunk = 64 * 1024;

// The parts of an entry name, split at '/' and '\'.
std::vector<CString> NameParts(const CString& name)
{
    std::vector<CString> parts;
    CString part;
    for (int i = 0; i < name.GetLength(); ++i) {
        if (name[i] == u'/' || name[i] == u'\\') {
            parts.push_back(part);
            part.Empty();
        } else {
            part += name[i];
        }
    }
    parts.push_back(part);
    return parts;
}

CString NameAt(zip* archive, int64_t index)
{
    const char* text = zip_get_name(archive, static_cast<zip_uint64_t>(index), ZIP_FL_ENC_GUESS);
    return text != nullptr ? CString::FromUtf8(text) : CString();
}

}  // namespace

int64_t ConfiguredMaxArchiveEntries()
{
    return platform::NumberSetting(u"SyncLink", u"MaxArchiveEntries", kDefaultMaxArchiveEntries, 1, INT64_MAX);
}

uint64_t ConfiguredMaxExtracted()
{
    return static_cast<uint64_t>(platform::NumberSetting(u"SyncLink", u"MaxExtractedSize",
                                                         static_cast<int64_t>(kDefaultMaxExtracted), 1, INT64_MAX));
}

// ---- Reader ------------------------------------------------------------------------

ZipReader::~ZipReader()
{
    Close();
}

bool ZipReader::IsSafeEntryName(const CString& name)
{
    if (name.IsEmpty() || name[0] == u'/' || name[0] == u'\\' || name.Find(u':') >= 0)
        return false;
    for (const CString& part : NameParts(name))
        if (part.IsEmpty() || part == u"." || part == u"..")
            return false;
    return true;
}

CString ZipReader::LastNamePart(const CString& name)
{
    int last = name.ReverseFind(u'\\');
    if (last < 0)
        last = name.ReverseFind(u'/');
    return name.Mid(last + 1);
}

bool ZipReader::Open(const CString& path)
{
    Close();
    int code = 0;
    m_archive = zip_open(platform::ResolvePath(path).c_str(), ZIP_RDONLY, &code);
    m_ownerOnly = m_archive != nullptr && platform::IsOwnerOnly(path);
    m_extractLeft = ConfiguredMaxExtracted();
    m_pastBound = false;
    if (m_archive == nullptr)
        platform::SetLastError(code == ZIP_ER_NOENT ? platform::kErrorFileNotFound : platform::kErrorInvalidData);
    return m_archive != nullptr;
}

void ZipReader::Close()
{
    if (m_archive != nullptr)
        zip_discard(m_archive);
    m_archive = nullptr;
}

int64_t ZipReader::EntryCount() const
{
    return m_archive != nullptr ? zip_get_num_entries(m_archive, 0) : 0;
}

bool ZipReader::EntryName(int64_t index, CString& name) const
{
    if (m_archive == nullptr || index < 0 || index >= EntryCount())
        return false;
    const char* text = zip_get_name(m_archive, static_cast<zip_uint64_t>(index), ZIP_FL_ENC_GUESS);
    if (text == nullptr)
        return false;
    name = CString::FromUtf8(text);
    return true;
}

int64_t ZipReader::FindEntry(const CString& name) const
{
    const int64_t count = EntryCount();
    for (int64_t index = 0; index < count; ++index)
        if (NameAt(m_archive, index).CompareNoCase(name) == 0)
            return index;
    return -1;
}

bool ZipReader::IsLinkEntry(int64_t index) const
{
    zip_uint8_t system = 0;
    zip_uint32_t attributes = 0;
    if (m_archive == nullptr ||
        zip_file_get_external_attributes(m_archive, static_cast<zip_uint64_t>(index), 0, &system, &attributes) != 0)
        return false;
    // A Unix entry keeps its mode in the upper half of the attributes; its type bits
    // 0120000 mark a symbolic link.
    constexpr zip_uint32_t kTypeBits = 0170000;
    constexpr zip_uint32_t kLinkType = 0120000;
    return system == ZIP_OPSYS_UNIX && ((attributes >> 16) & kTypeBits) == kLinkType;
}

bool ZipReader::EntrySize(int64_t index, uint64_t& size) const
{
    size = 0;
    if (m_archive == nullptr || index < 0 || index >= EntryCount())
        return false;
    zip_stat_t stat;
    zip_stat_init(&stat);
    if (zip_stat_index(m_archive, static_cast<zip_uint64_t>(index), 0, &stat) != 0 ||
        (stat.valid & ZIP_STAT_SIZE) == 0)
        return false;
    size = stat.size;
    return true;
}

bool ZipReader::ExtractEntryToFile(int64_t index, const CString& target)
{
    // The entry is written beside the target and takes its place only once it is
    // complete: a damaged entry leaves the file that stood there as it was. A read-only
    // file, a folder or a file the program keeps from outside is not replaced.
    uint64_t size = 0;
    platform::OutsideFile file;
    if (!EntryRoom(index, size) || !file.Create(platform::ResolvePath(target), platform::OutsideTargetGuard()) ||
        !WriteEntry(index, size, file) || !file.Commit(true))
        return false;
    m_extractLeft -= size;
    return true;
}

bool ZipReader::ExtractEntryInto(int64_t index, platform::OutsideFolder& folder, const CString& name)
{
    uint64_t size = 0;
    platform::OutsideFile file;
    if (!EntryRoom(index, size) || !folder.StartFile(file, name) || !WriteEntry(index, size, file) ||
        !folder.CommitFile(file))
        return false;
    m_extractLeft -= size;
    return true;
}

bool ZipReader::EntryRoom(int64_t index, uint64_t& size) const
{
    m_pastBound = false;
    if (!EntrySize(index, size))
        return false;
    // What one archive unpacks in all is bounded: an entry that would take the archive's
    // extractions past the bound is not written at all.
    if (size > m_extractLeft) {
        m_pastBound = true;
        platform::SetLastError(platform::kErrorInvalidData);
        return false;
    }
    return true;
}

bool ZipReader::WriteEntry(int64_t index, uint64_t size, platform::OutsideFile& file)
{
    zip_file_t* entry = zip_fopen_index(m_archive, static_cast<zip_uint64_t>(index), 0);
    if (entry == nullptr) {
        file.Abandon();
        return false;
    }
    m_buffer.resize(kChunk);
    char* buffer = m_buffer.data();
    zip_uint64_t total = 0;
    bool ok = true;
    for (;;) {
        // libzip checks the entry's CRC-32 as the last bytes are read: a mismatch is a
        // failed read here.
        // An entry of gigabytes is ended by the run's end between two chunks: the part
        // written is abandoned and the caller ends its command.
        if (platform::RunEndRequested()) {
            ok = false;
            break;
        }
        const zip_int64_t got = zip_fread(entry, buffer, kChunk);
        if (got <= 0) {
            ok = got == 0;
            break;
        }
        total += static_cast<zip_uint64_t>(got);
        if (total > size || std::fwrite(buffer, 1, static_cast<size_t>(got), file.Stream()) != static_cast<size_t>(got)) {
            ok = false;
            break;
        }
    }
    ok = zip_fclose(entry) == 0 && ok && total == size;
    if (!ok)
        file.Abandon();
    return ok;
}

bool ZipReader::ExtractEntryBelow(int64_t index, const CString& folder)
{
    CString name;
    if (!EntryName(index, name) || !IsSafeEntryName(name) || IsLinkEntry(index))
        return false;
    const std::vector<CString> parts = NameParts(name);
    CString target = folder;
    for (size_t i = 0; i + 1 < parts.size(); ++i) {
        target += u"\\" + parts[i];
        platform::CreateDirectory(target);  // an existing folder is fine
    }
    return ExtractEntryToFile(index, target + u"\\" + parts.back());
}

// ---- Writer ------------------------------------------------------------------------

ZipWriter::~ZipWriter()
{
    Discard();
}

bool ZipWriter::Create(const CString& path)
{
    Discard();
    m_held.Reset();
    m_path = path;
    m_host = platform::ResolvePath(path);
    // libzip puts the archive in place itself at the close, by its name in the folder held
    // here: a file the program keeps is refused here and again there. A folder on the way
    // that is missing fails the close, as libzip's own close fails there.
    m_holds = m_held.Hold(m_host, false);
    if (m_holds ? platform::RefuseHeldName(m_held) != platform::TargetRefusal::None
                : platform::RefuseProtectedTarget(m_host) != platform::TargetRefusal::None)
        return false;
    int code = 0;
    m_archive = zip_open(
        (m_holds ? platform::DescriptorPath(m_held.GivenFolder(), m_held.GivenName()) : m_host).c_str(),
        ZIP_CREATE | ZIP_TRUNCATE, &code);
    // The close compresses every file added, gigabytes maybe: the run's end cancels it
    // between two of libzip's pieces, and the close fails with no part of the archive left.
    if (m_archive != nullptr)
        zip_register_cancel_callback_with_state(
            m_archive,
            [](zip_t*, void*) { return platform::RunEndRequested() ? 1 : 0; },
            nullptr, nullptr);
    return m_archive != nullptr;
}

int64_t ZipWriter::FindName(const CString& name) const
{
    const zip_int64_t count = zip_get_num_entries(m_archive, 0);
    for (zip_int64_t index = 0; index < count; ++index)
        if (NameAt(m_archive, index).CompareNoCase(name) == 0)
            return index;
    return -1;
}

bool ZipWriter::AddFile(const CString& sourcePath, const CString& name)
{
    if (m_archive == nullptr || name.IsEmpty())
        return false;
    platform::FileInfo info;
    // The library reads the source by its name when the archive is written: only a file
    // (a pipe would hold it for ever, a device never end).
    if (!platform::GetFileInfo(sourcePath, info) || (info.attributes & platform::kFileAttributeDirectory) != 0)
        return false;
    if (platform::IsSpecialFile(platform::ResolvePath(sourcePath))) {
        platform::SetLastError(platform::kErrorAccessDenied);
        return false;
    }
    zip_source_t* source = zip_source_file(m_archive, platform::ResolvePath(sourcePath).c_str(), 0, -1);
    if (source == nullptr)
        return false;
    m_ownerOnly = m_ownerOnly || platform::IsOwnerOnly(sourcePath);
    // differs: zip-add-replaces-by-name
    const int64_t existing = FindName(name);
    zip_int64_t index = existing;
    if (existing >= 0) {
        if (zip_file_replace(m_archive, static_cast<zip_uint64_t>(existing), source, 0) != 0 ||
            zip_file_rename(m_archive, static_cast<zip_uint64_t>(existing), name.ToUtf8().c_str(), ZIP_FL_ENC_UTF_8) !=
                0) {
            zip_source_free(source);
            return false;
        }
    } else {
        index = zip_file_add(m_archive, name.ToUtf8().c_str(), source, ZIP_FL_ENC_UTF_8);
        if (index < 0) {
            zip_source_free(source);
            return false;
        }
    }
    return zip_set_file_compression(m_archive, static_cast<zip_uint64_t>(index), ZIP_CM_DEFLATE, 0) == 0;
}

bool ZipWriter::AddEntriesOf(const ZipReader& reader)
{
    if (m_archive == nullptr || reader.m_archive == nullptr)
        return false;
    m_ownerOnly = m_ownerOnly || reader.m_ownerOnly;
    const int64_t count = reader.EntryCount();
    for (int64_t index = 0; index < count; ++index) {
        const CString name = NameAt(reader.m_archive, index);
        zip_source_t* source = zip_source_zip(m_archive, reader.m_archive, static_cast<zip_uint64_t>(index), 0, 0, -1);
        if (source == nullptr)
            return false;
        // A name the old archive holds twice keeps its later entry, the one a reader of
        // the old archive could not reach by name anyway.
        if (zip_file_add(m_archive, name.ToUtf8().c_str(), source, ZIP_FL_ENC_UTF_8 | ZIP_FL_OVERWRITE) < 0) {
            zip_source_free(source);
            return false;
        }
    }
    return true;
}

bool ZipWriter::Close()
{
    if (m_archive == nullptr)
        return false;
    if (zip_get_num_entries(m_archive, 0) == 0) {
        // libzip writes no file for an archive without entries: write the end record alone.
        Discard();
        static const unsigned char kEmptyArchive[22] = {'P', 'K', 5, 6};
        if (!m_holds)
            return platform::WriteWholeFile(m_path, kEmptyArchive, sizeof kEmptyArchive);
        m_held.LookAgain();
        if (platform::RefuseHeldName(m_held) != platform::TargetRefusal::None)
            return false;
        platform::WholeFile file;
        if (!file.CreateIn(m_held.GivenFolder(), m_held.GivenFolderPath(), m_held.GivenName(),
                           m_held.GivenExists() ? &m_held.GivenStatus() : nullptr))
            return false;
        if (std::fwrite(kEmptyArchive, 1, sizeof kEmptyArchive, file.Stream()) != sizeof kEmptyArchive) {
            file.Abandon();
            return false;
        }
        return file.Commit();
    }
    // libzip writes the archive beside its target with the target's mode (or the default
    // one when there is none yet): an owner-only archive's target is made the owner's
    // alone before a byte is written. An archive is no program, whatever stood there: the
    // executable bits of a program it replaced are taken off it. All of it in the folder
    // held since Create.
    bool ok = false;
    if (!m_holds) {
        platform::SetLastError(platform::kErrorPathNotFound);
    } else {
        m_held.LookAgain();
        const std::string& name = m_held.GivenName();
        ok = platform::RefuseHeldName(m_held) == platform::TargetRefusal::None &&
             (!m_ownerOnly ||
              (m_held.GivenExists()
                   ? platform::SetFileModeIn(m_held.GivenFolder(), name, [](unsigned) { return 0600u; })
                   : platform::CreateOwnerOnlyFileIn(m_held, name))) &&
             zip_close(m_archive) == 0;
    }
    if (!ok)
        zip_discard(m_archive);
    m_archive = nullptr;
    return ok && platform::SetFileModeIn(m_held.GivenFolder(), m_held.GivenName(),
                                         [](unsigned mode) { return mode & 07666u; });
}

bool ZipWriter::MoveOnto(const CString& path)
{
    const std::filesystem::path host = platform::ResolvePath(path);
    if (!m_holds || host.parent_path() != m_host.parent_path())
        return platform::MoveFile(m_path, path, true);
    return platform::MoveFileIn(m_held, m_held.GivenName(), host.filename().string());
}

void ZipWriter::RemoveFile()
{
    if (m_holds)
        (void)platform::DeleteFileIn(m_held, m_held.GivenName());
    else
        (void)platform::DeleteFile(m_path);
}

void ZipWriter::Discard()
{
    if (m_archive != nullptr)
        zip_discard(m_archive);
    m_archive = nullptr;
    m_ownerOnly = false;
}
