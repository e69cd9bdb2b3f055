// Writing resource-only modules: a 32-bit PE image with one ".rsrc" section and no
// code, laid out as the system's linker lays out resources (the three directory
// levels, then the data entries, the names and the data), so that the system's own
// tools and ours read it alike. The image is the same for the same resources.
#include "platform/Resources.h"

#include "platform/LastError.h"
#include "platform/OutsideFiles.h"
#include "platform/WholeFile.h"

#include <algorithm>
#include <fstream>
#include <map>

namespace platform {
namespace {

constexpr uint32_t kFileAlignment = 0x200;
constexpr uint32_t kSectionAlignment = 0x1000;
constexpr uint32_t kSectionRva = 0x1000;
// The headers end at 0x160 (0x40 + 4 + 20 + 224 + 40), so they fit in this one file-aligned block,
// and the section's bytes start right after it.
constexpr uint32_t kHeadersSize = 0x200;
constexpr uint32_t kPeOffset = 0x40;
constexpr uint16_t kOptionalHeaderSize = 224;
constexpr uint32_t kHighBit = 0x80000000u;

// Rounds up by integer division: AlignUp(98, 8) is 105 / 8 * 8 = 104, and a value already aligned
// stays as it is.
uint32_t AlignUp(uint32_t value, uint32_t alignment)
{
    return (value + alignment - 1) / alignment * alignment;
}

// Stores the low 16 bits, low byte first, and drops the rest. The bytes must already exist: the
// vector is indexed, never grown, so callers size it beforehand.
void Set16(std::vector<uint8_t>& out, size_t offset, uint32_t value)
{
    out[offset] = static_cast<uint8_t>(value);
    out[offset + 1] = static_cast<uint8_t>(value >> 8);
}

void Set32(std::vector<uint8_t>& out, size_t offset, uint32_t value)
{
    Set16(out, offset, value & 0xFFFF);
    Set16(out, offset + 2, value >> 16);
}

uint16_t Read16(std::span<const uint8_t> bytes, size_t offset)
{
    return static_cast<uint16_t>(bytes[offset] | bytes[offset + 1] << 8);
}

// The order of entries in a directory: names first, by their text, then numbers.
bool IdLess(const ResourceId& left, const ResourceId& right)
{
    if (left.IsNumber() != right.IsNumber())
        return !left.IsNumber();
    if (left.IsNumber())
        return left.Number() < right.Number();
    return left.Name().Str() < right.Name().Str();
}

// The 16 counted texts of a string-table block.
std::vector<std::u16string> ReadStringBlock(std::span<const uint8_t> block)
{
    // There are 16 slots whatever the block holds: a block cut short leaves the remaining texts
    // empty instead of failing.
    std::vector<std::u16string> strings(16);
    size_t offset = 0;
    for (auto& text : strings) {
        if (offset + 2 > block.size())
            break;
        const size_t length = Read16(block, offset);
        offset += 2;
        if (length * 2 > block.size() - offset)
            break;
        for (size_t unit = 0; unit < length; ++unit)
            text += static_cast<char16_t>(Read16(block, offset + unit * 2));
        offset += length * 2;
    }
    return strings;
}

}  // namespace

// Keeps at most one entry for each type, name and language: adding the same three again replaces
// the bytes in place. Build relies on this, since its sort then has no ties. The bytes are copied,
// so the caller's buffer may go afterwards.
void ResourceWriter::Add(const ResourceId& type, const ResourceId& name, std::span<const uint8_t> bytes,
                         uint16_t language)
{
    for (Entry& entry : m_entries) {
        if (entry.type == type && entry.name == name && entry.language == language) {
            entry.bytes.assign(bytes.begin(), bytes.end());
            return;
        }
    }
    m_entries.push_back({type, name, language, std::vector<uint8_t>(bytes.begin(), bytes.end())});
}

// Stores each image as an icon of its own, numbered upwards from firstIconId, then a group that
// lists them: from 5, three images become 5, 6 and 7. The ids must be free, because Add replaces
// an icon already stored under one of them, and must fit 16 bits.
void ResourceWriter::AddIconGroup(const ResourceId& name, uint16_t firstIconId, const std::vector<IconImage>& images)
{
    std::vector<uint8_t> group(6 + 14 * images.size(), 0);
    Set16(group, 2, 1);
    Set16(group, 4, static_cast<uint32_t>(images.size()));
    for (size_t i = 0; i < images.size(); ++i) {
        const IconImage& image = images[i];
        const uint16_t id = static_cast<uint16_t>(firstIconId + i);
        Add(kResourceIcon, id, image.data);
        const size_t entry = 6 + 14 * i;
        // One byte cannot hold 256, so a side of 256 or more is written as 0, the icon format's
        // way to say 256.
        group[entry] = static_cast<uint8_t>(image.width >= 256 ? 0 : image.width);
        group[entry + 1] = static_cast<uint8_t>(image.height >= 256 ? 0 : image.height);
        group[entry + 2] = static_cast<uint8_t>(image.bitCount < 8 ? 1 << image.bitCount : 0);
        Set16(group, entry + 4, 1);
        Set16(group, entry + 6, static_cast<uint32_t>(image.bitCount));
        Set32(group, entry + 8, static_cast<uint32_t>(image.data.size()));
        Set16(group, entry + 12, id);
    }
    Add(kResourceGroupIcon, name, group);
}

bool ResourceWriter::AddBitmapFile(const ResourceId& name, std::span<const uint8_t> bmpFile)
{
    constexpr size_t kFileHeaderSize = 14;
    if (bmpFile.size() <= kFileHeaderSize || bmpFile[0] != 'B' || bmpFile[1] != 'M')
        return false;
    const std::span<const uint8_t> dib = bmpFile.subspan(kFileHeaderSize);
    // Decoded only as a test: a bitmap that cannot be decoded is refused before anything is
    // stored.
    if (!DecodeBitmapResource(dib))
        return false;
    Add(kResourceBitmap, name, dib);
    return true;
}

// Strings are stored 16 to a block, so changing one means rewriting its block: the present texts
// are read back, one slot is replaced and the whole block is added again. Id 17 goes to block (17
// >> 4) + 1 = 2, slot 17 & 15 = 1, where LoadString looks for it.
void ResourceWriter::AddString(uint16_t id, const CString& text)
{
    const uint16_t blockId = static_cast<uint16_t>((id >> 4) + 1);
    std::vector<std::u16string> strings(16);
    for (const Entry& entry : m_entries) {
        if (entry.type == ResourceId(kResourceString) && entry.name == ResourceId(blockId) && entry.language == 0)
            strings = ReadStringBlock(entry.bytes);
    }
    strings[id & 15] = text.Str().substr(0, 0xFFFF);
    std::vector<uint8_t> block;
    // All 16 slots are written, the unused ones as a zero length, since a text is found only by
    // stepping over those before it.
    for (const std::u16string& string : strings) {
        block.push_back(static_cast<uint8_t>(string.size()));
        block.push_back(static_cast<uint8_t>(string.size() >> 8));
        for (char16_t unit : string) {
            block.push_back(static_cast<uint8_t>(unit));
            block.push_back(static_cast<uint8_t>(unit >> 8));
        }
    }
    Add(kResourceString, blockId, block);
}

// Entries already present with the same type, name and language are replaced. Add copies the
// bytes, so the module may be freed afterwards. If its resources cannot be listed, nothing is
// added.
void ResourceWriter::AddModule(ModuleHandle module)
{
    for (const ResourceEntry& entry : EnumerateResources(module))
        Add(entry.type, entry.name, entry.bytes, entry.language);
}

// An image takes two raw-data resources, id * 10 + 1 for its bytes and id * 10 + 2 for its file
// name: image 3 uses 31 and 32. FindImageResource reads the same pair, so the two must change
// together.
bool ResourceWriter::AddImage(int imageId, std::span<const uint8_t> bytes, const CString& fileName)
{
    // The limit is 6553, whose name id 65532 still fits 16 bits.
    if (imageId < 0 || imageId > (0xFFFF - 2) / 10)
        return false;
    Add(kResourceRcData, static_cast<uint16_t>(imageId * 10 + 1), bytes);
    std::vector<uint8_t> name;
    for (char16_t unit : fileName.Str()) {
        name.push_back(static_cast<uint8_t>(unit));
        name.push_back(static_cast<uint8_t>(unit >> 8));
    }
    name.push_back(0);
    name.push_back(0);
    Add(kResourceRcData, static_cast<uint16_t>(imageId * 10 + 2), name);
    return true;
}

std::vector<uint8_t> ResourceWriter::Build() const
{
    // The tree: type -> name -> language -> entry.
    std::vector<const Entry*> sorted;
    for (const Entry& entry : m_entries)
        sorted.push_back(&entry);
    // After the sort, entries of one type, and within it of one name, stand next to each other;
    // the grouping below compares only with the last node and needs this.
    std::sort(sorted.begin(), sorted.end(), [](const Entry* left, const Entry* right) {
        if (!(left->type == right->type))
            return IdLess(left->type, right->type);
        if (!(left->name == right->name))
            return IdLess(left->name, right->name);
        return left->language < right->language;
    });
    struct NameNode {
        ResourceId name;
        std::vector<const Entry*> languages;
    };
    struct TypeNode {
        ResourceId type;
        std::vector<NameNode> names;
    };
    std::vector<TypeNode> types;
    for (const Entry* entry : sorted) {
        if (types.empty() || !(types.back().type == entry->type))
            types.push_back({entry->type, {}});
        std::vector<NameNode>& names = types.back().names;
        if (names.empty() || !(names.back().name == entry->name))
            names.push_back({entry->name, {}});
        names.back().languages.push_back(entry);
    }

    // Offsets inside the section: directories, data entries, names, data.
    auto directorySize = [](size_t count) { return static_cast<uint32_t>(16 + 8 * count); };
    // First the offsets are fixed, then the section is written, because a directory holds offsets
    // of things that come after it. One numbered resource of 10 bytes gives the root at 0, its
    // type's directory at 24, the language directory at 48, the data entry at 72 and the data at
    // 88, 98 bytes in all.
    uint32_t offset = directorySize(types.size());
    std::vector<uint32_t> typeDirectories;
    for (const TypeNode& type : types) {
        typeDirectories.push_back(offset);
        offset += directorySize(type.names.size());
    }
    std::vector<std::vector<uint32_t>> languageDirectories;
    for (const TypeNode& type : types) {
        languageDirectories.emplace_back();
        for (const NameNode& name : type.names) {
            languageDirectories.back().push_back(offset);
            offset += directorySize(name.languages.size());
        }
    }
    const uint32_t dataEntries = offset;
    offset += static_cast<uint32_t>(16 * sorted.size());
    // A text used more than once, as a type or as a name, is stored once: emplace succeeds only
    // the first time, and only then is room set aside, 2 bytes for the length and 2 for each unit.
    std::map<std::u16string, uint32_t> nameOffsets;
    for (const TypeNode& type : types) {
        if (!type.type.IsNumber() && nameOffsets.emplace(type.type.Name().Str(), offset).second)
            offset += static_cast<uint32_t>(2 + 2 * type.type.Name().GetLength());
        for (const NameNode& name : type.names) {
            if (!name.name.IsNumber() && nameOffsets.emplace(name.name.Name().Str(), offset).second)
                offset += static_cast<uint32_t>(2 + 2 * name.name.Name().GetLength());
        }
    }
    std::vector<uint32_t> dataOffsets;
    for (const Entry* entry : sorted) {
        offset = AlignUp(offset, 8);
        dataOffsets.push_back(offset);
        offset += static_cast<uint32_t>(entry->bytes.size());
    }
    const uint32_t sectionSize = offset;

    std::vector<uint8_t> section(sectionSize, 0);
    // Fills one directory whose space was reserved above. The ids must come sorted, names first,
    // with targets in the same order.
    auto writeDirectory = [&](uint32_t at, const std::vector<ResourceId>& ids, const std::vector<uint32_t>& targets,
                              bool subdirectories) {
        const size_t named = std::count_if(ids.begin(), ids.end(), [](const ResourceId& id) { return !id.IsNumber(); });
        Set16(section, at + 12, static_cast<uint32_t>(named));
        Set16(section, at + 14, static_cast<uint32_t>(ids.size() - named));
        for (size_t i = 0; i < ids.size(); ++i) {
            const uint32_t entry = at + 16 + static_cast<uint32_t>(8 * i);
            // The high bit tells a name's offset from a number; in the second half it tells a
            // subdirectory from a data entry. Both offsets count from the start of the section.
            Set32(section, entry, ids[i].IsNumber() ? ids[i].Number() : kHighBit | nameOffsets.at(ids[i].Name().Str()));
            Set32(section, entry + 4, targets[i] | (subdirectories ? kHighBit : 0));
        }
    };
    std::vector<ResourceId> typeIds;
    for (const TypeNode& type : types)
        typeIds.push_back(type.type);
    writeDirectory(0, typeIds, typeDirectories, true);
    // Counts the entries in the order of the tree, which is also the order of sorted, and so picks
    // the matching data entry and the matching offset in dataOffsets.
    size_t entryIndex = 0;
    for (size_t t = 0; t < types.size(); ++t) {
        std::vector<ResourceId> nameIds;
        for (const NameNode& name : types[t].names)
            nameIds.push_back(name.name);
        writeDirectory(typeDirectories[t], nameIds, languageDirectories[t], true);
        for (size_t n = 0; n < types[t].names.size(); ++n) {
            std::vector<ResourceId> languageIds;
            std::vector<uint32_t> targets;
            for (const Entry* entry : types[t].names[n].languages) {
                languageIds.push_back(entry->language);
                const uint32_t dataEntry = dataEntries + static_cast<uint32_t>(16 * entryIndex);
                targets.push_back(dataEntry);
                // Unlike the directories' offsets, a data entry holds an address in the loaded
                // image, hence the added kSectionRva: data at 88 is written as 0x1058.
                Set32(section, dataEntry, kSectionRva + dataOffsets[entryIndex]);
                Set32(section, dataEntry + 4, static_cast<uint32_t>(entry->bytes.size()));
                std::copy(entry->bytes.begin(), entry->bytes.end(), section.begin() + dataOffsets[entryIndex]);
                ++entryIndex;
            }
            writeDirectory(languageDirectories[t][n], languageIds, targets, false);
        }
    }
    for (const auto& [name, at] : nameOffsets) {
        Set16(section, at, static_cast<uint32_t>(name.size()));
        for (size_t unit = 0; unit < name.size(); ++unit)
            Set16(section, at + 2 + 2 * unit, name[unit]);
    }

    // The headers: DOS header, PE signature, file header, optional header, one section.
    const uint32_t rawSize = AlignUp(sectionSize, kFileAlignment);
    // Fields not written below stay zero, among them the time stamp, so the time of writing does
    // not change the image.
    std::vector<uint8_t> image(kHeadersSize + rawSize, 0);
    image[0] = 'M';
    image[1] = 'Z';
    Set32(image, 0x3C, kPeOffset);
    size_t at = kPeOffset;
    image[at] = 'P';
    image[at + 1] = 'E';
    at += 4;
    Set16(image, at, 0x14C);                 // machine: 32-bit x86
    Set16(image, at + 2, 1);                 // one section
    Set16(image, at + 16, kOptionalHeaderSize);
    Set16(image, at + 18, 0x2102);           // a 32-bit executable image that is a library
    at += 20;
    Set16(image, at, 0x10B);                 // 32-bit optional header
    Set32(image, at + 8, rawSize);           // initialised data
    Set32(image, at + 24, kSectionRva);      // base of data
    Set32(image, at + 28, 0x10000000);       // image base
    Set32(image, at + 32, kSectionAlignment);
    Set32(image, at + 36, kFileAlignment);
    Set16(image, at + 40, 4);                // operating system version 4.0
    Set16(image, at + 48, 4);                // subsystem version 4.0
    Set32(image, at + 56, kSectionRva + AlignUp(std::max<uint32_t>(sectionSize, 1), kSectionAlignment));
    Set32(image, at + 60, kHeadersSize);
    Set16(image, at + 68, 2);                // subsystem: windows
    Set32(image, at + 72, 0x100000);         // stack and heap reserve and commit
    Set32(image, at + 76, 0x1000);
    Set32(image, at + 80, 0x100000);
    Set32(image, at + 84, 0x1000);
    Set32(image, at + 92, 16);               // data directories
    Set32(image, at + 96 + 2 * 8, kSectionRva);
    Set32(image, at + 96 + 2 * 8 + 4, sectionSize);
    at += kOptionalHeaderSize;
    const char name[8] = {'.', 'r', 's', 'r', 'c', 0, 0, 0};
    std::copy(std::begin(name), std::end(name), image.begin() + at);
    // The true size, without padding, beside the padded size in the file below. Parse takes the
    // smaller of the two, so the padding does not count as resources.
    Set32(image, at + 8, sectionSize);
    Set32(image, at + 12, kSectionRva);
    Set32(image, at + 16, rawSize);
    Set32(image, at + 20, kHeadersSize);
    Set32(image, at + 36, 0x40000040);       // initialised data, readable
    std::copy(section.begin(), section.end(), image.begin() + kHeadersSize);
    return image;
}

bool ResourceWriter::WriteFile(const std::filesystem::path& hostPath) const
{
    if (RefuseProtectedTarget(hostPath) != TargetRefusal::None)
        return false;
    const std::vector<uint8_t> image = Build();
    WholeFile file;
    file.KeepProgram();  // the program's own module, written again
    if (!file.Create(hostPath))
        return false;
    if (std::fwrite(image.data(), 1, image.size(), file.Stream()) != image.size()) {
        SetLastError(kErrorWriteFault);
        return false;
    }
    // The stream is buffered, so a full disk may show only here and not at fwrite; both are
    // reported as a write fault.
    if (!file.Commit()) {
        SetLastError(kErrorWriteFault);
        return false;
    }
    return true;
}

}  // namespace platform
