// Resources of module files in the device's executable format (PE): loading a module
// as a data file (never running its code), finding a resource by type and name,
// string tables, icon groups and bitmaps; a writer of resource-only modules; and the
// running executable's own resources, which travel appended to the executable file.
// Turning icon and bitmap bytes into pictures on screen is the imaging layer's.
#pragma once

#include "platform/CString.h"
#include "platform/Library.h"

#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <vector>

namespace platform {

// The system's codes for a module that is no valid image and for missing resources.
constexpr uint32_t kErrorBadExeFormat = 193;
constexpr uint32_t kErrorResourceDataNotFound = 1812;  // the module has no resources
constexpr uint32_t kErrorResourceTypeNotFound = 1813;
constexpr uint32_t kErrorResourceNameNotFound = 1814;

// Standard resource types.
constexpr uint16_t kResourceCursor = 1;
constexpr uint16_t kResourceBitmap = 2;
constexpr uint16_t kResourceIcon = 3;
constexpr uint16_t kResourceMenu = 4;
constexpr uint16_t kResourceDialog = 5;
constexpr uint16_t kResourceString = 6;
constexpr uint16_t kResourceRcData = 10;
constexpr uint16_t kResourceGroupCursor = 12;
constexpr uint16_t kResourceGroupIcon = 14;
constexpr uint16_t kResourceVersion = 16;

// A resource type or name: a number from 1 to 65535, or a text. Texts are compared
// without regard to case (the writer stores them in upper case, as the system's
// resource compiler does); "#123" names the number 123.
class ResourceId {
public:
    ResourceId(uint16_t number) : m_number(number) {}
    ResourceId(const CString& name);
    ResourceId(const char16_t* name) : ResourceId(CString(name)) {}
    // A name taken as a text even when it reads "#123" (names found in a module).
    static ResourceId Named(const CString& name);

    bool IsNumber() const { return m_name.IsEmpty(); }
    uint16_t Number() const { return m_number; }
    const CString& Name() const { return m_name; }  // upper case; empty for numbers
    CString ToString() const;                       // "#123" or the name

    friend bool operator==(const ResourceId& left, const ResourceId& right)
    {
        return left.m_number == right.m_number && left.m_name == right.m_name;
    }

private:
    uint16_t m_number = 0;
    CString m_name;
};

// A resource found in a module: a view of its bytes inside the loaded module, valid
// until the module is freed (the executable's own resources stay for the whole run).
struct Resource {
    std::span<const uint8_t> bytes;
    uint16_t language = 0;
    bool found = false;

    explicit operator bool() const { return found; }
    uint32_t Size() const { return static_cast<uint32_t>(bytes.size()); }
};

// One resource of a module, as listed by EnumerateResources.
struct ResourceEntry {
    ResourceId type = ResourceId(uint16_t{0});
    ResourceId name = ResourceId(uint16_t{0});
    uint16_t language = 0;
    std::span<const uint8_t> bytes;
};

// Loads a module file as a data file. Null with last error 126 when the file is
// missing or unreadable and 193 when it is no valid module image. The handle works
// with FreeLibrary (Library.h) and the functions below; GetProcAddress refuses it.
ModuleHandle LoadLibraryAsDataFile(const CString& devicePath);
// The same for a host file (tools and tests).
ModuleHandle LoadHostLibraryAsDataFile(const std::filesystem::path& hostPath);
// The same for a module image held in memory (the bytes are copied).
ModuleHandle LoadLibraryFromMemory(std::span<const uint8_t> image);
// Whether a handle is (or was, before it was freed) a module loaded as a data file.
bool IsDataFileModule(ModuleHandle module);
// Frees a data-file module; false with last error 6 for any other handle.
bool FreeDataFileModule(ModuleHandle module);

// Finds a resource. A null module means the running executable's own resources. A
// missing resource leaves last error 1813 (no such type) or 1814 (no such name); a
// module without resources 1812; a resource tree or data outside the file 193; a
// handle that is no data-file module 1812 (shared objects carry no resources) or 6
// (a freed module). The language-neutral entry is taken when there is one, else the
// first one.
Resource FindResource(ModuleHandle module, const ResourceId& name, const ResourceId& type);
// Every resource of a module in the order of its resource tree; empty with last
// error when the module has none or the tree is malformed.
std::vector<ResourceEntry> EnumerateResources(ModuleHandle module);

// Reads string id of the module's string table (blocks of 16 counted texts). False
// with last error 1813/1814 when the block or the string is missing or empty.
bool LoadString(ModuleHandle module, uint32_t id, CString& text);

// An image resource of a project module: RCDATA n * 10 + 1 holds the image's bytes
// and RCDATA n * 10 + 2, when present, its file name (UTF-16 ending with a zero
// unit). Ids that do not fit a resource number are not found (1814).
struct ImageResource {
    std::span<const uint8_t> bytes;
    CString fileName;  // empty when the module gives none
    bool found = false;
    explicit operator bool() const { return found; }
};
ImageResource FindImageResource(ModuleHandle module, int imageId);

// One image of an icon: as the icon resource holds it (a BITMAPINFOHEADER with the
// doubled height, the palette, the colour rows and the AND-mask rows; or a PNG file),
// with its real size and colour depth read from the image itself.
struct IconImage {
    int width = 0;
    int height = 0;
    int bitCount = 0;
    bool isPng = false;
    std::vector<uint8_t> data;
};

// The image of group icon `name` that fits width x height best: the smallest size
// difference, a larger image before an equally distant smaller one, then the deepest
// colour, then the first in the group. Images that are missing or malformed are left
// out. Last error as FindResource gives it, or 193 when no image of the group is valid.
std::optional<IconImage> LoadIconImage(ModuleHandle module, const ResourceId& name, int width, int height);
// The images of an icon file (.ico); nullopt when the file is malformed.
std::optional<std::vector<IconImage>> ParseIconFile(std::span<const uint8_t> file);
// A 32-bit icon image of width x height pixels given as 0xAARRGGBB, top row first;
// pixels with alpha 0 are also transparent in the AND mask.
IconImage MakeIconImage(int width, int height, const std::vector<uint32_t>& pixels);

// Pixels decoded from an icon image or a bitmap: 0xAARRGGBB, top row first.
struct DecodedImage {
    int width = 0;
    int height = 0;
    std::vector<uint32_t> pixels;
};
// Decodes an uncompressed DIB icon image of 1, 4, 8, 16, 24 or 32 bits per pixel;
// transparent where the AND mask is set (and, at 32 bits, as its alpha says). PNG
// images, pictures of more than 2^25 pixels and anything malformed give nullopt.
std::optional<DecodedImage> DecodeIconImage(const IconImage& image);
// Decodes a bitmap resource (a DIB without file header) of the same depths; pixels are
// opaque.
std::optional<DecodedImage> DecodeBitmapResource(std::span<const uint8_t> dib);
// A .bmp file of a bitmap resource (the 14-byte file header put in front), for
// loaders that read bitmap files; empty when the DIB is malformed.
std::vector<uint8_t> BitmapResourceToFile(std::span<const uint8_t> dib);

// Builds a resource-only module (a PE image without code) from resources added to it.
// Adding a resource with the type, name and language of an earlier one replaces it.
class ResourceWriter {
public:
    void Add(const ResourceId& type, const ResourceId& name, std::span<const uint8_t> bytes, uint16_t language = 0);
    void AddRcData(const ResourceId& name, std::span<const uint8_t> bytes) { Add(kResourceRcData, name, bytes); }
    // A group icon and its images as icon resources firstIconId, firstIconId + 1, ...
    void AddIconGroup(const ResourceId& name, uint16_t firstIconId, const std::vector<IconImage>& images);
    // A bitmap from the bytes of a .bmp file; false when they are no bitmap file.
    bool AddBitmapFile(const ResourceId& name, std::span<const uint8_t> bmpFile);
    // A string table entry (strings of one block of 16 are kept together).
    void AddString(uint16_t id, const CString& text);
    // Every resource of a loaded module (keeping what it is merged into otherwise).
    void AddModule(ModuleHandle module);
    // An image of a project module with its file name (see FindImageResource); false
    // when the id does not fit a resource number.
    bool AddImage(int imageId, std::span<const uint8_t> bytes, const CString& fileName);

    bool IsEmpty() const { return m_entries.empty(); }
    std::vector<uint8_t> Build() const;
    // Writes the module to a host file; false with last error when it cannot.
    bool WriteFile(const std::filesystem::path& hostPath) const;

private:
    struct Entry {
        ResourceId type;
        ResourceId name;
        uint16_t language;
        std::vector<uint8_t> bytes;
    };
    std::vector<Entry> m_entries;
};

// The running executable's own resources: a resource-only module appended to the
// executable file, followed by a 16-byte trailer: the module's size as a 64-bit
// little-endian number and the eight bytes "QCLRES01". Loaded once, on first use;
// null when the executable carries none (last error 1812).
ModuleHandle GetExecutableResources();
// Reads resources from another host file in place of the running executable (tests and
// tools); an empty path goes back to the running executable. Resources handed out
// before stay readable.
void SetExecutableFile(const std::filesystem::path& hostPath);
// Loads the resources appended to a host file; null with last error 1812 when it
// carries none and 193 when they are malformed.
ModuleHandle LoadAppendedResources(const std::filesystem::path& hostPath);
// Appends the writer's module to a host file, replacing resources appended before;
// false with last error when the file cannot be rewritten.
bool AppendResources(const std::filesystem::path& hostPath, const ResourceWriter& resources);
// Removes appended resources from a host file (true also when it carries none).
bool RemoveAppendedResources(const std::filesystem::path& hostPath);

}  // namespace platform
