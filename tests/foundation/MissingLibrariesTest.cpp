// The libraries bound at their first use, made to count as missing
// (platform::RefuseSystemLibraryForTests) as on a device without them: each use fails as
// its own failure does, with its message where it has one, and never crashes; given back,
// the same use works. jansson, libzip and libcrypto are reached through functions of their
// own names (foundation/JsonLibrary.cpp, ZipLibrary.cpp, platform/OpenSslLibrary.cpp),
// giflib and libffi through their tables.
#include "foundation/CompressedFile.h"
#include "foundation/Digest.h"
#include "foundation/TextEscapes.h"
#include "platform/NativeCall.h"
#include "platform/SystemLibrary.h"
#include "platform/imaging/Image.h"

#include "support/DeviceFolder.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace {

// Refuses a library for one scope.
class RefusedLibrary {
public:
    explicit RefusedLibrary(const char* fileName) : m_fileName(fileName)
    {
        platform::RefuseSystemLibraryForTests(m_fileName, true);
    }
    ~RefusedLibrary() { platform::RefuseSystemLibraryForTests(m_fileName, false); }
    RefusedLibrary(const RefusedLibrary&) = delete;
    RefusedLibrary& operator=(const RefusedLibrary&) = delete;

private:
    const char* m_fileName;
};

// A GIF of one white pixel.
const std::string kOnePixelGif("GIF89a\x01\x00\x01\x00\x80\x00\x00\xff\xff\xff\x00\x00\x00"
                               ",\x00\x00\x00\x00\x01\x00\x01\x00\x00\x02\x02\x44\x01\x00;",
                               35);

int32_t AddThree(int32_t value)
{
    return value + 3;
}

// One use of a library: true when it worked; `failure` says how it failed.
struct LibraryUse {
    const char* fileName;
    std::function<bool(std::string& failure)> use;
};

TEST(MissingLibrariesTest, EachUseFailsAsWithoutTheLibraryAndWorksWhenItIsBack)
{
    DeviceFolder folder;
    folder.WriteFile("data.txt", "a line to compress\r\n");
    const std::vector<LibraryUse> uses = {
        {"libjansson.so.4",
         [](std::string& failure) {
             json_error_t error{};
             JsonLoad outcome = JsonLoad::Loaded;
             json_t* value = LoadJson("[1, \"two\"]", 0, &error, &outcome);
             failure = error.text;
             const bool loaded = value != nullptr && outcome == JsonLoad::Loaded;
             json_decref(value);
             return loaded;
         }},
        {"libzip.so.4",
         [&folder](std::string& failure) {
             failure = CompressFile(1, folder.Device("data.txt"), folder.Device("data.zip")).ToUtf8();
             return failure.empty();
         }},
        {"libgif.so.7",
         [](std::string& failure) {
             platform::imaging::Image image;
             const bool decoded = image.Decode(reinterpret_cast<const uint8_t*>(kOnePixelGif.data()),
                                               kOnePixelGif.size(), platform::imaging::kFormatGif);
             failure = decoded ? "" : "not decoded";
             return decoded && image.GetWidth() == 1 && image.GetHeight() == 1;
         }},
        {"libcrypto.so.3",
         [](std::string& failure) {
             // The digest of "abc" (RFC 1321): the empty text when the library fails it.
             const CString md5 = Md5HexOfBytes("abc", 3);
             failure = md5.IsEmpty() ? "no digest" : "";
             return md5 == CString(u"900150983CD24FB0D6963F7D28E17F72");
         }},
        {"libffi.so.8",
         [](std::string& failure) {
             platform::NativeValue result;
             const bool called = platform::CallNative(reinterpret_cast<void*>(&AddThree),
                                                      {platform::NativeValue{platform::NativeType::Int32, 4, 0, 0}},
                                                      platform::NativeType::Int32, result);
             failure = called ? "" : "not called";
             return called && result.integer == 7;
         }},
    };
    for (const LibraryUse& use : uses) {
        SCOPED_TRACE(use.fileName);
        std::string failure;
        {
            const RefusedLibrary refused(use.fileName);
            EXPECT_FALSE(use.use(failure));
            EXPECT_FALSE(failure.empty());
        }
        EXPECT_TRUE(use.use(failure)) << failure;
    }
    // Without libzip the compression names its failure, and leaves no archive behind.
    const RefusedLibrary refused("libzip.so.4");
    const CString text = CompressFile(1, folder.Device("data.txt"), folder.Device("other.zip"));
    EXPECT_EQ(text, CString(u"Error opening file for compression!\r\nThe compression library (libzip) is missing"));
    EXPECT_FALSE(std::filesystem::exists(folder.Path() / "other.zip"));
}

}  // namespace
