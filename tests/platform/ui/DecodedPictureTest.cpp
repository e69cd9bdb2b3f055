// Picture files loaded through the window layer: a file that fails to decode is
// remembered with its reason and not decoded again (a Looper of 75 items showing one
// lying file decoded it 75 times), until the file changes; loads of one file share one
// decoded picture. A count of the large allocations shows each decoding: this program's
// operator new counts them (support/FailingAllocations.h, this file only).
#include "platform/FileSystem.h"
#include "platform/imaging/Image.h"
#include "platform/ui/Image.h"
#include "support/DeviceFolder.h"
#include "support/FailingAllocations.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <vector>

namespace {

constexpr size_t kLarge = size_t{3} * 1024 * 1024;

// The count of large allocations so far, counting from the first call on.
size_t LargeAllocations()
{
    static const bool counting = [] {
        testing_support::CountAllocationsFrom(kLarge);
        return true;
    }();
    (void)counting;
    return testing_support::CountedAllocations();
}

}  // namespace

namespace {

// A GIF of 2000 x 2000 with 256 colours whose data ends after `dataBytes` bytes of LZW
// codes: the kit allocates the picture, then finds the data short.
std::vector<uint8_t> ShortGif(size_t dataBytes, uint8_t fill)
{
    std::vector<uint8_t> bytes = {'G', 'I', 'F', '8', '9', 'a', 0xD0, 0x07, 0xD0, 0x07, 0x87, 0, 0};
    bytes.resize(bytes.size() + 3 * 256, 0x40);
    const std::vector<uint8_t> frame = {0x2C, 0, 0, 0, 0, 0xD0, 0x07, 0xD0, 0x07, 0, 8};
    bytes.insert(bytes.end(), frame.begin(), frame.end());
    while (dataBytes > 0) {
        const size_t block = std::min<size_t>(dataBytes, 255);
        bytes.push_back(static_cast<uint8_t>(block));
        bytes.insert(bytes.end(), block, fill);
        dataBytes -= block;
    }
    bytes.push_back(0);
    bytes.push_back(0x3B);
    return bytes;
}

void Write(const CString& path, const std::vector<uint8_t>& bytes)
{
    std::FILE* file = platform::OpenFile(path, u"wb");
    ASSERT_NE(file, nullptr);
    ASSERT_EQ(std::fwrite(bytes.data(), 1, bytes.size(), file), bytes.size());
    ASSERT_EQ(std::fclose(file), 0);
}

TEST(DecodedPictureTest, AFailedDecodingIsRememberedUntilTheFileChanges)
{
    DeviceFolder root;
    ui::ForgetDecodedPictures();
    const CString path = u"\\short.gif";
    Write(path, ShortGif(3000, 0));
    // Each load: whether it decoded (a large allocation), and what it said.
    auto load = [&](bool& decoded) {
        const size_t before = LargeAllocations();
        std::string error;
        const std::shared_ptr<const ui::Image> picture = ui::LoadSharedImageFile(path, nullptr, 0, false, &error);
        decoded = LargeAllocations() > before;
        EXPECT_EQ(picture, nullptr);
        return error;
    };
    bool decoded = false;
    EXPECT_EQ(load(decoded), "Truncated GIF file");
    EXPECT_TRUE(decoded);
    for (int again = 0; again < 3; ++again) {
        EXPECT_EQ(load(decoded), "Truncated GIF file");
        EXPECT_FALSE(decoded) << "decoded again";
    }
    ui::Image copy;
    EXPECT_EQ(ui::LoadImageFile(path, nullptr, 0, copy, false), 0);
    EXPECT_FALSE(copy.IsValid());

    // The same size and, as likely as not, the same modification time: the content differs.
    Write(path, ShortGif(3000, 1));
    EXPECT_EQ(load(decoded), "Truncated GIF file");
    EXPECT_TRUE(decoded) << "a changed file is decoded";

    // Now a picture: every load shares the one decoded picture.
    ui::Image valid(2000, 2000, 8);
    std::vector<uint8_t> bytes;
    ASSERT_TRUE(valid.Encode(bytes, platform::imaging::kFormatGif));
    Write(path, bytes);
    const std::shared_ptr<const ui::Image> first = ui::LoadSharedImageFile(path, nullptr, 0, false);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->GetWidth(), 2000u);
    const size_t before = LargeAllocations();
    EXPECT_EQ(ui::LoadSharedImageFile(path, nullptr, 0, false), first);
    EXPECT_EQ(LargeAllocations(), before);
    ui::ForgetDecodedPictures();
}

}  // namespace
