// Project modules written by our resource writer and read back as data files: resources
// by type and name, the system's errors for missing ones, the icon of a group chosen
// for 32 x 32, image resources, string tables; damaged modules fail cleanly; and the
// system's resource tool (wrestool) reads our modules as we do.
#include "platform/Resources.h"

#include "platform/DevicePath.h"
#include "platform/LastError.h"
#include "support/BuildPaths.h"
#include "support/DeviceFolder.h"
#include "support/TempDir.h"
#include "support/Tools.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <random>

namespace {

using platform::ResourceId;
using testing_support::TempDir;

std::vector<uint8_t> Bytes(const std::string& text)
{
    return std::vector<uint8_t>(text.begin(), text.end());
}

std::vector<uint8_t> ToVector(std::span<const uint8_t> bytes)
{
    return std::vector<uint8_t>(bytes.begin(), bytes.end());
}

// A square icon image of one colour with a transparent top-left pixel.
platform::IconImage SolidIcon(int size, uint32_t color)
{
    std::vector<uint32_t> pixels(static_cast<size_t>(size * size), color);
    pixels[0] = 0;
    return platform::MakeIconImage(size, size, pixels);
}

// A 24-bit .bmp file of 3 x 2 pixels, rows bottom-up as files keep them.
std::vector<uint8_t> SmallBitmapFile()
{
    const std::vector<uint8_t> dib = {
        40, 0, 0, 0, 3, 0, 0, 0, 2, 0, 0, 0, 1, 0, 24, 0, 0, 0, 0, 0, 24, 0, 0, 0,
        0,  0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,  0,
        // bottom row: blue, green, red, padding
        255, 0, 0, 0, 255, 0, 0, 0, 255, 0, 0, 0,
        // top row: white, black, grey, padding
        255, 255, 255, 0, 0, 0, 128, 128, 128, 0, 0, 0};
    std::vector<uint8_t> file = {'B', 'M', static_cast<uint8_t>(14 + dib.size()), 0, 0, 0, 0, 0, 0, 0, 54, 0, 0, 0};
    file.insert(file.end(), dib.begin(), dib.end());
    return file;
}

// The resources of a typical project module.
platform::ResourceWriter ProjectModule()
{
    platform::ResourceWriter writer;
    writer.AddIconGroup(1000, 1, {SolidIcon(16, 0xFF0000FF), SolidIcon(48, 0xFF00FF00), SolidIcon(32, 0xFFFF0000)});
    EXPECT_TRUE(writer.AddBitmapFile(1002, SmallBitmapFile()));
    EXPECT_TRUE(writer.AddImage(1, Bytes("\x89PNG image bytes"), u"logo.png"));
    writer.AddRcData(u"Config", Bytes("named data"));
    writer.AddRcData(300, Bytes(std::string("\0\1\2\3", 4)));
    writer.Add(u"CUSTOM", 7, Bytes("custom type"));
    writer.Add(platform::kResourceRcData, 301, Bytes("german"), 0x407);
    writer.Add(platform::kResourceRcData, 301, Bytes("english"), 0x409);
    writer.AddString(1, u"First");
    writer.AddString(17, u"Seventeenth");
    return writer;
}

class ResourcesTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_image = ProjectModule().Build();
        std::filesystem::create_directories(m_temp.Path() / "Demo");
        ASSERT_TRUE(ProjectModule().WriteFile(m_temp.Path() / "Demo" / "Demo.QIM"));
    }

    DeviceFolder m_temp;
    std::vector<uint8_t> m_image;
};

TEST_F(ResourcesTest, FindsResourcesByTypeAndName)
{
    platform::ModuleHandle module = platform::LoadLibraryAsDataFile(u"\\demo\\DEMO.qim");
    ASSERT_NE(module, nullptr);
    struct Case {
        ResourceId name;
        ResourceId type;
        std::string bytes;
        uint32_t error;  // 0: found
    } cases[] = {
        {u"Config", platform::kResourceRcData, "named data", 0},
        {u"CONFIG", platform::kResourceRcData, "named data", 0},
        {u"#300", platform::kResourceRcData, std::string("\0\1\2\3", 4), 0},
        {7, u"custom", "custom type", 0},
        {11, platform::kResourceRcData, "\x89PNG image bytes", 0},
        {301, platform::kResourceRcData, "german", 0},  // no neutral entry: the first language
        {1, platform::kResourceMenu, "", platform::kErrorResourceTypeNotFound},
        {999, platform::kResourceRcData, "", platform::kErrorResourceNameNotFound},
        {u"Other", platform::kResourceRcData, "", platform::kErrorResourceNameNotFound},
        {7, u"OTHERTYPE", "", platform::kErrorResourceTypeNotFound},
    };
    for (const Case& test : cases) {
        platform::SetLastError(0);
        const platform::Resource resource = platform::FindResource(module, test.name, test.type);
        if (test.error == 0) {
            ASSERT_TRUE(resource) << test.name.ToString();
            EXPECT_EQ(ToVector(resource.bytes), Bytes(test.bytes)) << test.name.ToString();
            EXPECT_EQ(resource.Size(), test.bytes.size());
        } else {
            EXPECT_FALSE(resource) << test.name.ToString();
            EXPECT_EQ(platform::GetLastError(), test.error) << test.name.ToString();
        }
    }
    EXPECT_EQ(platform::FindResource(module, 301, platform::kResourceRcData).language, 0x407);

    // The bitmap is the file without its file header, and turns back into the file.
    const platform::Resource bitmap = platform::FindResource(module, 1002, platform::kResourceBitmap);
    ASSERT_TRUE(bitmap);
    EXPECT_EQ(platform::BitmapResourceToFile(bitmap.bytes), SmallBitmapFile());
    const std::optional<platform::DecodedImage> pixels = platform::DecodeBitmapResource(bitmap.bytes);
    ASSERT_TRUE(pixels);
    EXPECT_EQ(pixels->pixels, (std::vector<uint32_t>{0xFFFFFFFF, 0xFF000000, 0xFF808080, 0xFF0000FF, 0xFF00FF00, 0xFFFF0000}));

    CString text;
    EXPECT_TRUE(platform::LoadString(module, 1, text));
    EXPECT_EQ(text, u"First");
    EXPECT_TRUE(platform::LoadString(module, 17, text));
    EXPECT_EQ(text, u"Seventeenth");
    EXPECT_FALSE(platform::LoadString(module, 2, text));
    EXPECT_EQ(platform::GetLastError(), platform::kErrorResourceNameNotFound);
    EXPECT_FALSE(platform::LoadString(module, 40, text));
    EXPECT_EQ(platform::GetLastError(), platform::kErrorResourceNameNotFound);

    EXPECT_EQ(platform::EnumerateResources(module).size(), 14u);
    EXPECT_TRUE(platform::FreeLibrary(module));
}

TEST_F(ResourcesTest, ImageResourcesCarryTheirFileName)
{
    platform::ModuleHandle module = platform::LoadLibraryFromMemory(m_image);
    ASSERT_NE(module, nullptr);
    const platform::ImageResource image = platform::FindImageResource(module, 1);
    ASSERT_TRUE(image);
    EXPECT_EQ(ToVector(image.bytes), Bytes("\x89PNG image bytes"));
    EXPECT_EQ(image.fileName, u"logo.png");
    // Ids whose resource numbers would not fit 16 bits are not found, rather than
    // wrapping round to another image.
    for (int id : {2, -1, 6553, 6554, 100000}) {
        platform::SetLastError(0);
        EXPECT_FALSE(platform::FindImageResource(module, id)) << id;
        EXPECT_EQ(platform::GetLastError(), platform::kErrorResourceNameNotFound) << id;
    }
    EXPECT_TRUE(platform::FreeLibrary(module));
}

TEST_F(ResourcesTest, ChoosesTheIconImageThatFitsBest)
{
    platform::ModuleHandle module = platform::LoadLibraryFromMemory(m_image);
    ASSERT_NE(module, nullptr);
    // Equal distances prefer the larger image, which shrinks better than a small one grows.
    const std::pair<int, int> cases[] = {{32, 32}, {16, 16}, {48, 48}, {24, 32}, {40, 48}, {8, 16}, {64, 48}};
    for (const auto& [asked, chosen] : cases) {
        const std::optional<platform::IconImage> icon = platform::LoadIconImage(module, 1000, asked, asked);
        ASSERT_TRUE(icon) << asked;
        EXPECT_EQ(icon->width, chosen) << asked;
        EXPECT_EQ(icon->height, chosen) << asked;
        EXPECT_EQ(icon->bitCount, 32);
        EXPECT_FALSE(icon->isPng);
    }
    const std::optional<platform::IconImage> icon = platform::LoadIconImage(module, 1000, 32, 32);
    ASSERT_TRUE(icon);
    EXPECT_EQ(icon->data, SolidIcon(32, 0xFFFF0000).data);
    const std::optional<platform::DecodedImage> pixels = platform::DecodeIconImage(*icon);
    ASSERT_TRUE(pixels);
    EXPECT_EQ(pixels->pixels[0], 0u);
    EXPECT_EQ(pixels->pixels[1], 0xFFFF0000u);
    EXPECT_EQ(pixels->pixels.back(), 0xFFFF0000u);

    platform::SetLastError(0);
    EXPECT_FALSE(platform::LoadIconImage(module, 1001, 32, 32));
    EXPECT_EQ(platform::GetLastError(), platform::kErrorResourceNameNotFound);
    EXPECT_TRUE(platform::FreeLibrary(module));

    // Among images of the same size the deepest colour wins; images that are damaged
    // are passed over.
    platform::ResourceWriter writer;
    writer.AddIconGroup(1000, 1, {SolidIcon(32, 0xFF00FF00), SolidIcon(32, 0xFF0000FF)});
    std::vector<uint8_t> deep = SolidIcon(32, 0xFF00FF00).data;  // icon 1 becomes a 24-bit image
    deep[14] = 24;
    deep.resize(40 + 32 * 32 * 3 + 32 * 4);
    writer.Add(platform::kResourceIcon, 1, deep);
    writer.AddIconGroup(2000, 5, {SolidIcon(32, 0xFF000000), SolidIcon(16, 0xFF000000)});
    writer.Add(platform::kResourceIcon, 5, Bytes("not an image"));
    const std::vector<uint8_t> second = writer.Build();
    module = platform::LoadLibraryFromMemory(second);
    ASSERT_NE(module, nullptr);
    std::optional<platform::IconImage> chosen = platform::LoadIconImage(module, 1000, 32, 32);
    ASSERT_TRUE(chosen);
    EXPECT_EQ(chosen->data, SolidIcon(32, 0xFF0000FF).data);
    chosen = platform::LoadIconImage(module, 2000, 32, 32);
    ASSERT_TRUE(chosen);
    EXPECT_EQ(chosen->width, 16);
    EXPECT_TRUE(platform::FreeLibrary(module));
}

TEST_F(ResourcesTest, MissingAndForeignModulesGiveTheSystemsErrors)
{
    TempDir temp;
    const auto notModule = temp.WriteFile("plain.QIM", "MZ but nothing more than a text file, long enough to be read past the header");
    const auto empty = temp.WriteFile("empty.QIM", "");
    // Sparse files far past what a module holds: refused by their size, nothing of them
    // allocated or read (before, the whole size was allocated, zeroed and read).
    const auto large = temp.WriteFile("large.QIM", "MZ");
    const auto huge = temp.WriteFile("huge.QIM", "MZ");
    std::filesystem::resize_file(large, 512ull * 1024 * 1024);
    std::filesystem::resize_file(huge, 1ull << 40);
    struct Case {
        std::filesystem::path path;
        uint32_t error;
    } cases[] = {
        {temp.Path() / "missing.QIM", platform::kErrorModNotFound},
        {temp.Path(), platform::kErrorModNotFound},
        {notModule, platform::kErrorBadExeFormat},
        {empty, platform::kErrorBadExeFormat},
        {large, platform::kErrorNotEnoughMemory},
        {huge, platform::kErrorNotEnoughMemory},
    };
    for (const Case& test : cases) {
        platform::SetLastError(0);
        EXPECT_EQ(platform::LoadHostLibraryAsDataFile(test.path), nullptr) << test.path;
        EXPECT_EQ(platform::GetLastError(), test.error) << test.path;
    }
    EXPECT_EQ(platform::LoadLibraryAsDataFile(u"\\Demo\\Other.QIM"), nullptr);
    EXPECT_EQ(platform::GetLastError(), platform::kErrorModNotFound);

    // A module whose resource directory entry is cleared has no resources.
    std::vector<uint8_t> bare = m_image;
    const size_t directory = 0x40 + 24 + 96 + 2 * 8;
    std::fill(bare.begin() + directory, bare.begin() + directory + 8, 0);
    platform::ModuleHandle module = platform::LoadLibraryFromMemory(bare);
    ASSERT_NE(module, nullptr);
    EXPECT_FALSE(platform::FindResource(module, 1002, platform::kResourceBitmap));
    EXPECT_EQ(platform::GetLastError(), platform::kErrorResourceDataNotFound);
    EXPECT_EQ(platform::GetProcAddress(module, "DllMain"), nullptr);
    EXPECT_EQ(platform::GetLastError(), platform::kErrorProcNotFound);
    EXPECT_TRUE(platform::FreeLibrary(module));

    // A freed module is an invalid handle, not a crash; a shared object has no resources.
    EXPECT_FALSE(platform::FindResource(module, 1002, platform::kResourceBitmap));
    EXPECT_EQ(platform::GetLastError(), platform::kErrorInvalidHandle);
    EXPECT_FALSE(platform::FreeLibrary(module));
    EXPECT_EQ(platform::GetLastError(), platform::kErrorInvalidHandle);
    std::filesystem::copy_file(QCLIENT_FAKEVENDOR_PATH, m_temp.Path() / "Fakevendor.so");
    m_temp.WriteFile("Windows/qclient.ini", "[Device]\nProjectLibraries=1\n");  // a library by device path
    platform::ModuleHandle library = platform::LoadLibrary(CString(u"\\Fakevendor.so"));
    ASSERT_NE(library, nullptr);
    EXPECT_FALSE(platform::IsDataFileModule(library));
    EXPECT_FALSE(platform::FindResource(library, 1, platform::kResourceRcData));
    EXPECT_EQ(platform::GetLastError(), platform::kErrorResourceDataNotFound);
    EXPECT_TRUE(platform::FreeLibrary(library));
}

// Runs every reader over a module and checks that failures leave one of the system's
// codes; the address sanitizer build checks that nothing reads outside the bytes. Whether
// the module loaded.
bool ReadEverything(std::span<const uint8_t> image)
{
    platform::SetLastError(0);
    platform::ModuleHandle module = platform::LoadLibraryFromMemory(image);
    if (!module) {
        EXPECT_EQ(platform::GetLastError(), platform::kErrorBadExeFormat);
        return false;
    }
    const std::array<uint32_t, 4> expected = {platform::kErrorBadExeFormat, platform::kErrorResourceDataNotFound,
                                              platform::kErrorResourceTypeNotFound,
                                              platform::kErrorResourceNameNotFound};
    auto checkError = [&expected]() {
        EXPECT_NE(std::find(expected.begin(), expected.end(), platform::GetLastError()), expected.end())
            << platform::GetLastError();
    };
    // A damaged tree may list a type or name twice; the first one is found.
    for (const platform::ResourceEntry& entry : platform::EnumerateResources(module)) {
        if (!platform::FindResource(module, entry.name, entry.type))
            checkError();
    }
    for (const auto& [name, type] : std::initializer_list<std::pair<ResourceId, ResourceId>>{
             {u"CONFIG", platform::kResourceRcData}, {300, platform::kResourceRcData}, {7, u"CUSTOM"}}) {
        if (!platform::FindResource(module, name, type))
            checkError();
    }
    if (const auto icon = platform::LoadIconImage(module, 1000, 32, 32))
        platform::DecodeIconImage(*icon);
    else
        checkError();
    if (const platform::Resource bitmap = platform::FindResource(module, 1002, platform::kResourceBitmap)) {
        platform::DecodeBitmapResource(bitmap.bytes);
        platform::BitmapResourceToFile(bitmap.bytes);
    }
    CString text;
    if (!platform::LoadString(module, 17, text))
        checkError();
    platform::FindImageResource(module, 1);
    EXPECT_TRUE(platform::FreeLibrary(module));
    return true;
}

TEST_F(ResourcesTest, DamagedModulesFailWithoutReadingOutsideTheFile)
{
    // The whole module loads and every resource it lists is found.
    ASSERT_TRUE(ReadEverything(m_image));
    platform::ModuleHandle whole = platform::LoadLibraryFromMemory(m_image);
    ASSERT_TRUE(whole);
    const auto entries = platform::EnumerateResources(whole);
    EXPECT_FALSE(entries.empty());
    for (const platform::ResourceEntry& entry : entries)
        EXPECT_TRUE(platform::FindResource(whole, entry.name, entry.type));
    EXPECT_TRUE(platform::FreeLibrary(whole));
    // Every truncation: one that cuts into the headers is refused.
    for (size_t length = 0; length < m_image.size(); ++length) {
        const bool loaded = ReadEverything(std::span<const uint8_t>(m_image).first(length));
        if (length < 0x40) {
            EXPECT_FALSE(loaded) << length;
        }
    }
    // Byte flips, most of them in the headers and the resource tree, where offsets are:
    // both damaged modules that load (and are read through) and refused ones occur.
    std::mt19937 random(20261214);
    int loadedDamaged = 0;
    int refusedDamaged = 0;
    for (int round = 0; round < 3000; ++round) {
        std::vector<uint8_t> damaged = m_image;
        const int flips = 1 + static_cast<int>(random() % 4);
        for (int flip = 0; flip < flips; ++flip) {
            const size_t limit = round % 4 == 0 ? damaged.size() : std::min<size_t>(damaged.size(), 0x200 + 0x380);
            const size_t at = random() % limit;
            damaged[at] = static_cast<uint8_t>(round % 3 == 0 ? random() : damaged[at] ^ (1u << (random() % 8)));
        }
        ++(ReadEverything(damaged) ? loadedDamaged : refusedDamaged);
    }
    EXPECT_GT(loadedDamaged, 0);
    EXPECT_GT(refusedDamaged, 0);
}

TEST_F(ResourcesTest, IconFilesBecomeIconGroups)
{
    // An icon file of two images, as icon editors write them.
    const std::vector<platform::IconImage> images = {SolidIcon(16, 0xFF123456), SolidIcon(32, 0xFF654321)};
    std::vector<uint8_t> file = {0, 0, 1, 0, 2, 0};
    uint32_t offset = 6 + 16 * 2;
    for (const platform::IconImage& image : images) {
        const uint32_t size = static_cast<uint32_t>(image.data.size());
        const uint8_t entry[16] = {static_cast<uint8_t>(image.width), static_cast<uint8_t>(image.height), 0, 0, 1, 0, 32, 0,
                                   static_cast<uint8_t>(size), static_cast<uint8_t>(size >> 8), 0, 0,
                                   static_cast<uint8_t>(offset), static_cast<uint8_t>(offset >> 8), 0, 0};
        file.insert(file.end(), std::begin(entry), std::end(entry));
        offset += size;
    }
    for (const platform::IconImage& image : images)
        file.insert(file.end(), image.data.begin(), image.data.end());

    const std::optional<std::vector<platform::IconImage>> parsed = platform::ParseIconFile(file);
    ASSERT_TRUE(parsed);
    ASSERT_EQ(parsed->size(), 2u);
    EXPECT_EQ((*parsed)[1].width, 32);
    EXPECT_EQ((*parsed)[1].data, images[1].data);
    for (size_t length : {size_t{0}, size_t{5}, size_t{20}, file.size() - 1})
        EXPECT_FALSE(platform::ParseIconFile(std::span<const uint8_t>(file).first(length))) << length;

    // wrestool writes a group back as an icon file; we read it as the images we wrote.
    if (!testing_support::HasTool("wrestool"))
        GTEST_SKIP() << "wrestool (icoutils) is not installed";
    const auto module = m_temp.Path() / "Demo" / "Demo.QIM";
    const auto extracted = m_temp.Path() / "icon.ico";
    ASSERT_EQ(testing_support::RunTool({"wrestool", "-x", "-t", "14", "-n", "1000", "-o", extracted.string(),
                                        module.string()})
                  .exitCode,
              0);
    const std::string icoBytes = m_temp.ReadFile("icon.ico");
    const std::optional<std::vector<platform::IconImage>> fromTool =
        platform::ParseIconFile(std::span(reinterpret_cast<const uint8_t*>(icoBytes.data()), icoBytes.size()));
    ASSERT_TRUE(fromTool);
    ASSERT_EQ(fromTool->size(), 3u);
    EXPECT_EQ((*fromTool)[0].data, SolidIcon(16, 0xFF0000FF).data);
    EXPECT_EQ((*fromTool)[1].data, SolidIcon(48, 0xFF00FF00).data);
    EXPECT_EQ((*fromTool)[2].data, SolidIcon(32, 0xFFFF0000).data);

    // Raw resources come out byte for byte, named ones included.
    const std::pair<std::string, std::string> raw[] = {{"-t 10 -n CONFIG", "named data"},
                                                        {"-t 10 -n 11", "\x89PNG image bytes"},
                                                        {"-t CUSTOM -n 7", "custom type"}};
    for (const auto& [selection, bytes] : raw) {
        std::vector<std::string> extract = testing_support::Words("wrestool -x --raw " + selection);
        extract.insert(extract.end(), {"-o", (m_temp.Path() / "raw.bin").string(), module.string()});
        ASSERT_EQ(testing_support::RunTool(extract).exitCode, 0) << selection;
        EXPECT_EQ(m_temp.ReadFile("raw.bin"), bytes) << selection;
    }
}

}  // namespace
