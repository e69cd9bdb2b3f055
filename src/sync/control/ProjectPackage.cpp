// ProjectPackage: libzip behind the four reader operations of the installation, with the
// checks that keep an archive's entries inside the project folder.
#include "sync/control/ProjectPackage.h"

#include "platform/DevicePath.h"
#include "platform/FileSystem.h"

#include <zip.h>

#include <cstdio>
#include <vector>

namespace {

// Opens an archive read-only, gives its entries by index and unpacks one entry at a time into a
// folder. ExtractEntry builds on the rest: EntryName bounds the index, IsSafeEntryName vets the
// name, and NameParts splits it the same way for the check and for the target path, so the parts
// that were checked are the parts that get created. The open archive handle is the shared state;
// it is null while nothing is open, and Open, Close and the destructor release it.
constexpr size_t kChunk = 64 * 1024;

// The parts of an entry name, split at '/' and '\'.
std::vector<CString> NameParts(const CString& name)
{
    std::vector<CString> parts;
    CString part;
    for (int i = 0; i < name.GetLength(); ++i) {
        if (name[i] == u'/' || name[i] == u'\\') {
            // A separator at the start, at the end or after another one leaves an empty part:
            // "a//b" gives "a", "" and "b". IsSafeEntryName counts on this to refuse such names.
            parts.push_back(part);
            part.Empty();
        } else {
            part += name[i];
        }
    }
    // The last part is added even when it is empty, so the result holds at least one part and
    // ExtractEntry may call back() on it.
    parts.push_back(part);
    return parts;
}

}  // namespace

ProjectPackage::~ProjectPackage()
{
    Close();
}

bool ProjectPackage::IsSafeEntryName(const CString& name)
{
    if (name.IsEmpty() || name[0] == u'/' || name[0] == u'\\' || name.Find(u':') >= 0)
        return false;
    for (const CString& part : NameParts(name))
        if (part.IsEmpty() || part == u"." || part == u"..")
            return false;
    return true;
}

bool ProjectPackage::Open(const CString& path)
{
    Close();
    int code = 0;
    m_archive = zip_open(platform::ResolvePath(path).c_str(), ZIP_RDONLY, &code);
    return m_archive != nullptr;
}

int64_t ProjectPackage::EntryCount() const
{
    return m_archive != nullptr ? zip_get_num_entries(m_archive, 0) : 0;
}

bool ProjectPackage::EntryName(int64_t index, CString& name) const
{
    if (m_archive == nullptr || index < 0 || index >= EntryCount())
        return false;
    const char* text = zip_get_name(m_archive, static_cast<zip_uint64_t>(index), ZIP_FL_ENC_GUESS);
    if (text == nullptr)
        return false;
    name = CString(text);
    return true;
}

bool ProjectPackage::ExtractEntry(int64_t index, const CString& folder)
{
    CString name;
    if (!EntryName(index, name) || !IsSafeEntryName(name))
        return false;
    zip_stat_t stat;
    zip_stat_init(&stat);
    // The copy loop below is measured against the declared size, so an entry without one is
    // refused before a folder or file is made.
    if (zip_stat_index(m_archive, static_cast<zip_uint64_t>(index), 0, &stat) != 0 ||
        (stat.valid & ZIP_STAT_SIZE) == 0)
        return false;

    const std::vector<CString> parts = NameParts(name);
    CString target = folder;
    for (size_t i = 0; i + 1 < parts.size(); ++i) {
        target += u"\\" + parts[i];
        platform::CreateDirectory(target);  // an existing folder is fine
    }
    target += u"\\" + parts.back();

    zip_file_t* entry = zip_fopen_index(m_archive, static_cast<zip_uint64_t>(index), 0);
    if (entry == nullptr)
        return false;
    std::FILE* file = platform::OpenFile(target, u"wb");
    if (file == nullptr) {
        zip_fclose(entry);
        return false;
    }
    std::vector<char> buffer(kChunk);
    zip_uint64_t total = 0;
    bool ok = true;
    for (;;) {
        const zip_int64_t got = zip_fread(entry, buffer.data(), buffer.size());
        if (got < 0) {
            ok = false;
            break;
        }
        if (got == 0)
            break;
        total += static_cast<zip_uint64_t>(got);
        // The total is tested before the write, so a chunk that passes the declared size does not
        // reach the file.
        if (total > stat.size || std::fwrite(buffer.data(), 1, static_cast<size_t>(got), file) !=
                                     static_cast<size_t>(got)) {
            ok = false;
            break;
        }
    }
    // zip_fclose comes first in the condition so that the entry is closed after a failed read too;
    // a total below the declared size also counts as failure.
    ok = zip_fclose(entry) == 0 && ok && total == stat.size;
    ok = std::fclose(file) == 0 && ok;
    if (!ok)
        platform::DeleteFile(target);
    return ok;
}

void ProjectPackage::Close()
{
    if (m_archive != nullptr)
        zip_discard(m_archive);
    m_archive = nullptr;
}
