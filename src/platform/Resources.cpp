// Modules loaded as data files: the file is read whole into memory and only its
// headers, section table and resource tree are ever looked at. Every offset and size
// read from the file is checked against the bytes there before use, so a truncated or
// damaged module is an error, never a read outside the file.
#include "platform/Resources.h"

#include "platform/DevicePath.h"
#include "platform/HostFiles.h"
#include "platform/LastError.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <memory>
#include <mutex>
#include <unordered_map>

namespace platform {
namespace {

constexpr uint32_t kHighBit = 0x80000000u;
constexpr size_t kDirectorySize = 16;
constexpr size_t kDirectoryEntrySize = 8;
constexpr size_t kDataEntrySize = 16;
constexpr uint16_t kLanguageNeutral = 0;

// Does no bounds check: callers must first prove, with Fits or an equal test, that both bytes are
// there.
uint16_t Read16(std::span<const uint8_t> bytes, size_t offset)
{
    return static_cast<uint16_t>(bytes[offset] | bytes[offset + 1] << 8);
}

uint32_t Read32(std::span<const uint8_t> bytes, size_t offset)
{
    return static_cast<uint32_t>(Read16(bytes, offset)) | static_cast<uint32_t>(Read16(bytes, offset + 2)) << 16;
}

// Compares by subtraction, so a huge size cannot wrap a sum: with total 100 and offset 90, a size
// of 0xFFFFFFFF fails against the 10 bytes left. An offset equal to total passes with size 0.
bool Fits(size_t total, uint64_t offset, uint64_t size)
{
    return offset <= total && size <= total - offset;
}

struct Section {
    uint32_t virtualAddress = 0;
    uint32_t length = 0;  // the bytes the file holds for the section
    uint32_t fileOffset = 0;
};

// One loaded module: the file's bytes and where its sections lie.
class DataFileModule {
public:
    explicit DataFileModule(std::vector<uint8_t> file) : m_file(std::move(file)) {}

    // Reads the headers; false when the bytes are no module image.
    bool Parse();
    // The file bytes at an address of the loaded image, when they lie in one section.
    std::optional<std::span<const uint8_t>> Range(uint32_t rva, uint32_t size) const;
    // The resource tree: from its start to the end of the section that holds it.
    std::optional<std::span<const uint8_t>> Tree() const;

private:
    // Must not change after construction: the spans given out by Range and Tree, and so the bytes
    // of the resources found, point into it.
    std::vector<uint8_t> m_file;
    std::vector<Section> m_sections;
    // Stays 0 when the headers name no resource directory; Tree then gives nothing, though the
    // module still loads.
    uint32_t m_resourceRva = 0;
};

bool DataFileModule::Parse()
{
    const std::span<const uint8_t> file(m_file);
    if (file.size() < 64 || file[0] != 'M' || file[1] != 'Z')
        return false;
    const uint32_t pe = Read32(file, 0x3C);
    if (!Fits(file.size(), pe, 24) || file[pe] != 'P' || file[pe + 1] != 'E' || file[pe + 2] != 0 || file[pe + 3] != 0)
        return false;
    const uint16_t sectionCount = Read16(file, pe + 6);
    const uint16_t optionalSize = Read16(file, pe + 20);
    const size_t optional = pe + 24;
    if (!Fits(file.size(), optional, optionalSize) || optionalSize < 2)
        return false;
    size_t directories = 0;
    size_t countOffset = 0;
    switch (Read16(file, optional)) {
    case 0x10B: directories = 96; countOffset = 92; break;   // 32-bit image
    case 0x20B: directories = 112; countOffset = 108; break;  // 64-bit image
    default: return false;
    }
    if (optionalSize < directories)
        return false;
    const uint32_t directoryCount = Read32(file, optional + countOffset);
    constexpr size_t kResourceDirectory = 2;
    // Both the count in the header and the header's real size must leave room for the third
    // directory: for a 32-bit image that is 96 + 24 = 120 bytes.
    if (directoryCount > kResourceDirectory && directories + (kResourceDirectory + 1) * 8 <= optionalSize)
        m_resourceRva = Read32(file, optional + directories + kResourceDirectory * 8);

    const size_t table = optional + optionalSize;
    if (!Fits(file.size(), table, uint64_t{sectionCount} * 40))
        return false;
    for (size_t i = 0; i < sectionCount; ++i) {
        const size_t header = table + i * 40;
        const uint32_t virtualSize = Read32(file, header + 8);
        Section section;
        section.virtualAddress = Read32(file, header + 12);
        uint32_t rawSize = Read32(file, header + 16);
        section.fileOffset = Read32(file, header + 20);
        // Bytes past the end of the file or past the section's size in memory are not
        // the section's.
        if (section.fileOffset >= file.size())
            rawSize = 0;
        else if (rawSize > file.size() - section.fileOffset)
            rawSize = static_cast<uint32_t>(file.size() - section.fileOffset);
        // A section is padded in the file, so the size in memory gives the true end: 0x200 in the
        // file with 98 in memory gives a length of 98. A size in memory of 0 leaves the file's
        // size in force.
        if (virtualSize != 0 && virtualSize < rawSize)
            rawSize = virtualSize;
        section.length = rawSize;
        m_sections.push_back(section);
    }
    return true;
}

// The section that holds the first byte must hold the whole range; a range that runs over its end
// is refused rather than continued in the next section.
std::optional<std::span<const uint8_t>> DataFileModule::Range(uint32_t rva, uint32_t size) const
{
    for (const Section& section : m_sections) {
        if (rva < section.virtualAddress || rva - section.virtualAddress >= section.length)
            continue;
        const uint32_t start = rva - section.virtualAddress;
        if (size > section.length - start)
            return std::nullopt;
        return std::span<const uint8_t>(m_file).subspan(section.fileOffset + start, size);
    }
    return std::nullopt;
}

// Offsets inside the tree count from the first byte of this span, which is why it starts at the
// resource directory and not at the section.
std::optional<std::span<const uint8_t>> DataFileModule::Tree() const
{
    if (m_resourceRva == 0)
        return std::nullopt;
    for (const Section& section : m_sections) {
        if (m_resourceRva >= section.virtualAddress && m_resourceRva - section.virtualAddress < section.length) {
            const uint32_t start = m_resourceRva - section.virtualAddress;
            return std::span<const uint8_t>(m_file).subspan(section.fileOffset + start, section.length - start);
        }
    }
    return std::nullopt;
}

// The live modules by handle. A handle is the module's address with the low bit set,
// so that it never equals a shared object's handle.
std::mutex g_modulesMutex;
// Guarded by g_modulesMutex. The modules are held by pointer, so their addresses, from which the
// handles are made, stay the same when the table grows.
std::unordered_map<uintptr_t, std::unique_ptr<DataFileModule>> g_modules;

// The lock covers only the lookup. The returned pointer is good until FreeDataFileModule drops the
// module, so no module may be freed while another call is still using it.
const DataFileModule* FindModule(ModuleHandle module)
{
    std::lock_guard lock(g_modulesMutex);
    auto found = g_modules.find(reinterpret_cast<uintptr_t>(module));
    return found == g_modules.end() ? nullptr : found->second.get();
}

ModuleHandle Register(std::vector<uint8_t> file)
{
    auto module = std::make_unique<DataFileModule>(std::move(file));
    // Parsed before it is registered, so bytes that are no module never get a handle and are
    // released on return.
    if (!module->Parse()) {
        SetLastError(kErrorBadExeFormat);
        return nullptr;
    }
    // Taken before the move below empties the pointer. The object is aligned to more than one
    // byte, which leaves the low bit of its address free for the mark.
    const uintptr_t handle = reinterpret_cast<uintptr_t>(module.get()) | 1u;
    std::lock_guard lock(g_modulesMutex);
    g_modules.emplace(handle, std::move(module));
    return reinterpret_cast<ModuleHandle>(handle);
}

// The module whose resources a handle names (null: the executable), or null with the
// last error set.
const DataFileModule* ResourceModule(ModuleHandle module)
{
    if (!module) {
        module = GetExecutableResources();
        if (!module)
            return nullptr;
    }
    // A handle without the mark is no data file and has no resources here; one with the mark that
    // is not in the table, such as one already freed, is an invalid handle below.
    if (!IsDataFileModule(module)) {
        SetLastError(kErrorResourceDataNotFound);
        return nullptr;
    }
    const DataFileModule* found = FindModule(module);
    if (!found)
        SetLastError(kErrorInvalidHandle);
    return found;
}

// A directory of the resource tree.
class TreeDirectory {
public:
    struct Entry {
        ResourceId id = ResourceId(uint16_t{0});
        uint32_t target = 0;  // offset of the subdirectory or data entry
        bool isDirectory = false;
    };

    // False when the directory or an entry's name lies outside the tree.
    bool Read(std::span<const uint8_t> tree, uint32_t offset)
    {
        if (!Fits(tree.size(), offset, kDirectorySize))
            return false;
        const size_t count = size_t{Read16(tree, offset + 12)} + Read16(tree, offset + 14);
        // Checked before the reserve, so a false count cannot ask for more entries than the tree
        // has bytes for.
        if (!Fits(tree.size(), offset + kDirectorySize, count * kDirectoryEntrySize))
            return false;
        m_entries.clear();
        m_entries.reserve(count);
        for (size_t i = 0; i < count; ++i) {
            const size_t at = offset + kDirectorySize + i * kDirectoryEntrySize;
            const uint32_t name = Read32(tree, at);
            const uint32_t target = Read32(tree, at + 4);
            Entry entry;
            // With the high bit set, the rest is the offset of a text in the tree: a 16-bit length
            // and that many units. An empty text is refused along with one that runs past the end.
            if (name & kHighBit) {
                const uint32_t nameOffset = name & ~kHighBit;
                if (!Fits(tree.size(), nameOffset, 2))
                    return false;
                const uint16_t length = Read16(tree, nameOffset);
                if (length == 0 || !Fits(tree.size(), nameOffset + 2, size_t{length} * 2))
                    return false;
                std::u16string text(length, u'\0');
                for (uint16_t unit = 0; unit < length; ++unit)
                    text[unit] = static_cast<char16_t>(Read16(tree, nameOffset + 2 + unit * 2u));
                // Named and not the constructor: a stored text such as "#5" must remain a name and
                // not turn into the number 5.
                entry.id = ResourceId::Named(CString(std::move(text)));
            } else {
                entry.id = ResourceId(static_cast<uint16_t>(name));
            }
            entry.isDirectory = (target & kHighBit) != 0;
            entry.target = target & ~kHighBit;
            m_entries.push_back(std::move(entry));
        }
        return true;
    }

    const std::vector<Entry>& Entries() const { return m_entries; }

    // Looks at the entries one by one, so it does not depend on their being sorted; of equal ids
    // the first is found. The pointer is good until the next Read.
    const Entry* Find(const ResourceId& id) const
    {
        for (const Entry& entry : m_entries) {
            if (entry.id == id)
                return &entry;
        }
        return nullptr;
    }

private:
    std::vector<Entry> m_entries;
};

// The bytes a data entry of the tree points to.
std::optional<std::span<const uint8_t>> ReadDataEntry(const DataFileModule& module, std::span<const uint8_t> tree,
                                                      uint32_t offset)
{
    if (!Fits(tree.size(), offset, kDataEntrySize))
        return std::nullopt;
    // The data's address is one in the loaded image and not an offset in the tree, so Range
    // resolves it, and the bytes may lie in another section.
    return module.Range(Read32(tree, offset), Read32(tree, offset + 4));
}

Resource Fail(uint32_t code)
{
    SetLastError(code);
    return {};
}

// The most a module read as a data file may hold: far above any project's icons and
// strings, and a bound on what a file's size (a sparse file of a terabyte) makes the
// program allocate and read.
constexpr uint64_t kMostModuleBytes = 256ull * 1024 * 1024;

// The whole module file, read through one descriptor of the regular file opened (its size
// judged on that very file); false with the last error: module not found 126 for what
// cannot be opened or is no file, not enough memory 8 for a file past the bound.
bool ReadWholeFile(const std::filesystem::path& hostPath, std::vector<uint8_t>& bytes)
{
    const int descriptor = OpenFileForReading(hostPath);
    if (descriptor < 0) {
        SetLastError(kErrorModNotFound);
        return false;
    }
    struct stat status {};
    if (::fstat(descriptor, &status) != 0 || status.st_size < 0) {
        ::close(descriptor);
        SetLastError(kErrorModNotFound);
        return false;
    }
    if (static_cast<uint64_t>(status.st_size) > kMostModuleBytes) {
        ::close(descriptor);
        SetLastError(kErrorNotEnoughMemory);
        return false;
    }
    bytes.resize(static_cast<size_t>(status.st_size));
    size_t done = 0;
    // A read may return fewer bytes than asked, so it is repeated from where the last one stopped;
    // an interrupted read is tried again. If the file ends early, the short count is caught below
    // and the load fails.
    while (done < bytes.size()) {
        const ssize_t got = ::read(descriptor, bytes.data() + done, bytes.size() - done);
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            break;
        done += static_cast<size_t>(got);
    }
    ::close(descriptor);
    if (done != bytes.size()) {
        SetLastError(kErrorModNotFound);
        return false;
    }
    return true;
}

}  // namespace

// Text of the form "#123" is the number 123; anything else is a name, kept in upper case. A lone
// "#", "#12a" and "#70000" are names, the last because it passes 0xFFFF.
ResourceId::ResourceId(const CString& name)
{
    if (name.GetLength() > 1 && name[0] == u'#') {
        uint32_t number = 0;
        bool digits = true;
        // The loop stops at the first failure, so number is at most 65535 before a step, and one
        // more digit cannot overflow 32 bits.
        for (int i = 1; i < name.GetLength() && digits; ++i) {
            digits = name[i] >= u'0' && name[i] <= u'9';
            number = number * 10 + (name[i] - u'0');
            digits = digits && number <= 0xFFFF;
        }
        if (digits) {
            m_number = static_cast<uint16_t>(number);
            return;
        }
    }
    m_name = name;
    m_name.MakeUpper();
}

ResourceId ResourceId::Named(const CString& name)
{
    ResourceId id(uint16_t{0});
    id.m_name = name;
    id.m_name.MakeUpper();
    return id;
}

// A number is printed in the form the text constructor reads back: 101 gives "#101".
CString ResourceId::ToString() const
{
    return IsNumber() ? CString::Formatted(u"#%u", unsigned{m_number}) : m_name;
}

ModuleHandle LoadLibraryAsDataFile(const CString& devicePath)
{
    if (devicePath.IsEmpty()) {
        SetLastError(kErrorModNotFound);
        return nullptr;
    }
    return LoadHostLibraryAsDataFile(ResolvePath(devicePath));
}

ModuleHandle LoadHostLibraryAsDataFile(const std::filesystem::path& hostPath)
{
    std::vector<uint8_t> file;
    // A file under the size bound may still be too large for the memory at hand; that becomes a
    // last error like the other failures.
    try {
        if (!ReadWholeFile(hostPath, file))
            return nullptr;
    } catch (const std::bad_alloc&) {
        SetLastError(kErrorNotEnoughMemory);
        return nullptr;
    }
    return Register(std::move(file));
}

// The image is copied, so the caller's buffer need not outlive the call.
ModuleHandle LoadLibraryFromMemory(std::span<const uint8_t> image)
{
    return Register(std::vector<uint8_t>(image.begin(), image.end()));
}

bool IsDataFileModule(ModuleHandle module)
{
    return (reinterpret_cast<uintptr_t>(module) & 1u) != 0;
}

// The spans that FindResource and EnumerateResources gave for this module dangle afterwards, so
// whatever must last has to be copied first. A handle not in the table is an error and changes
// nothing.
bool FreeDataFileModule(ModuleHandle module)
{
    std::unique_ptr<DataFileModule> freed;
    {
        std::lock_guard lock(g_modulesMutex);
        auto found = g_modules.find(reinterpret_cast<uintptr_t>(module));
        if (found == g_modules.end()) {
            SetLastError(kErrorInvalidHandle);
            return false;
        }
        // Moved out under the lock but destroyed after it is released, so freeing a large file
        // does not hold up other lookups.
        freed = std::move(found->second);
        g_modules.erase(found);
    }
    return true;
}

// Walks three directories, type, then name, then language, each read afresh from the tree. A
// missing type or name has its own error; a structure that does not hold together is a bad format.
// The bytes of the result belong to the module.
Resource FindResource(ModuleHandle module, const ResourceId& name, const ResourceId& type)
{
    const DataFileModule* loaded = ResourceModule(module);
    if (!loaded)
        return {};
    const std::optional<std::span<const uint8_t>> tree = loaded->Tree();
    if (!tree)
        return Fail(kErrorResourceDataNotFound);

    TreeDirectory directory;
    if (!directory.Read(*tree, 0))
        return Fail(kErrorBadExeFormat);
    const TreeDirectory::Entry* typeEntry = directory.Find(type);
    if (!typeEntry)
        return Fail(kErrorResourceTypeNotFound);
    if (!typeEntry->isDirectory)
        return Fail(kErrorBadExeFormat);

    TreeDirectory names;
    if (!names.Read(*tree, typeEntry->target))
        return Fail(kErrorBadExeFormat);
    const TreeDirectory::Entry* nameEntry = names.Find(name);
    if (!nameEntry)
        return Fail(kErrorResourceNameNotFound);
    if (!nameEntry->isDirectory)
        return Fail(kErrorBadExeFormat);

    TreeDirectory languages;
    if (!languages.Read(*tree, nameEntry->target))
        return Fail(kErrorBadExeFormat);
    if (languages.Entries().empty())
        return Fail(kErrorResourceNameNotFound);
    // The neutral language wins; without it the first one listed is taken, so a directory listing
    // 1031 and then 1033 gives 1031.
    const TreeDirectory::Entry* language = languages.Find(kLanguageNeutral);
    if (!language)
        language = &languages.Entries().front();
    if (language->isDirectory || !language->id.IsNumber())
        return Fail(kErrorBadExeFormat);
    const std::optional<std::span<const uint8_t>> bytes = ReadDataEntry(*loaded, *tree, language->target);
    if (!bytes)
        return Fail(kErrorBadExeFormat);
    Resource resource;
    resource.bytes = *bytes;
    resource.language = language->id.Number();
    resource.found = true;
    return resource;
}

// All or nothing: a single broken entry empties the whole list, so an empty result can mean an
// error as well as a module without entries. The bytes listed point into the module.
std::vector<ResourceEntry> EnumerateResources(ModuleHandle module)
{
    std::vector<ResourceEntry> result;
    const DataFileModule* loaded = ResourceModule(module);
    if (!loaded)
        return result;
    const std::optional<std::span<const uint8_t>> tree = loaded->Tree();
    if (!tree) {
        SetLastError(kErrorResourceDataNotFound);
        return result;
    }
    // Entries of a damaged tree may point to the same directories again and again; no
    // tree of this size can list more entries than it has room for.
    size_t budget = tree->size() / kDirectoryEntrySize;
    auto malformed = [&result]() {
        result.clear();
        SetLastError(kErrorBadExeFormat);
        return std::vector<ResourceEntry>();
    };
    TreeDirectory types;
    if (!types.Read(*tree, 0))
        return malformed();
    for (const TreeDirectory::Entry& type : types.Entries()) {
        TreeDirectory names;
        if (!type.isDirectory || !names.Read(*tree, type.target))
            return malformed();
        if (names.Entries().size() > budget)
            return malformed();
        budget -= names.Entries().size();
        for (const TreeDirectory::Entry& name : names.Entries()) {
            TreeDirectory languages;
            if (!name.isDirectory || !languages.Read(*tree, name.target))
                return malformed();
            if (languages.Entries().size() > budget)
                return malformed();
            budget -= languages.Entries().size();
            for (const TreeDirectory::Entry& language : languages.Entries()) {
                const std::optional<std::span<const uint8_t>> bytes = ReadDataEntry(*loaded, *tree, language.target);
                if (language.isDirectory || !language.id.IsNumber() || !bytes)
                    return malformed();
                result.push_back({type.id, name.id, language.id.Number(), *bytes});
            }
        }
    }
    return result;
}

// Finds the block of 16 as AddString files it: id 17 is in block 2, slot 1. The lengths vary, so
// the slots before the wanted one must be stepped over one at a time, each checked against the
// block's end. On failure text is left alone.
bool LoadString(ModuleHandle module, uint32_t id, CString& text)
{
    if (id > 0xFFFF) {
        SetLastError(kErrorResourceNameNotFound);
        return false;
    }
    const Resource block = FindResource(module, static_cast<uint16_t>((id >> 4) + 1), kResourceString);
    if (!block)
        return false;
    size_t offset = 0;
    for (uint32_t index = 0; index <= (id & 15); ++index) {
        if (!Fits(block.bytes.size(), offset, 2)) {
            SetLastError(kErrorBadExeFormat);
            return false;
        }
        const uint16_t length = Read16(block.bytes, offset);
        if (!Fits(block.bytes.size(), offset + 2, size_t{length} * 2)) {
            SetLastError(kErrorBadExeFormat);
            return false;
        }
        if (index == (id & 15)) {
            // A zero length marks an unused slot, so an empty text cannot be told from a missing
            // one.
            if (length == 0) {
                SetLastError(kErrorResourceNameNotFound);
                return false;
            }
            std::u16string units(length, u'\0');
            for (uint16_t unit = 0; unit < length; ++unit)
                units[unit] = static_cast<char16_t>(Read16(block.bytes, offset + 2 + unit * 2u));
            text = CString(std::move(units));
            return true;
        }
        offset += 2 + size_t{length} * 2;
    }
    return false;
}

// Reads the pair of resources written by AddImage. The name is optional: without it found is still
// true and no file name is set, but the failed lookup has set the last error, so callers must go
// by found.
ImageResource FindImageResource(ModuleHandle module, int imageId)
{
    ImageResource image;
    if (imageId < 0 || imageId > (0xFFFF - 2) / 10) {
        SetLastError(kErrorResourceNameNotFound);
        return image;
    }
    const Resource data = FindResource(module, static_cast<uint16_t>(imageId * 10 + 1), kResourceRcData);
    if (!data)
        return image;
    image.bytes = data.bytes;
    image.found = true;
    if (const Resource name = FindResource(module, static_cast<uint16_t>(imageId * 10 + 2), kResourceRcData)) {
        std::u16string units;
        for (size_t at = 0; at + 1 < name.bytes.size(); at += 2) {
            const char16_t unit = static_cast<char16_t>(Read16(name.bytes, at));
            if (unit == 0)
                break;
            units += unit;
        }
        image.fileName = CString(std::move(units));
    }
    return image;
}

}  // namespace platform
