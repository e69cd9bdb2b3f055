// Compressed files: the LZMA "alone" header, round trips, agreement with xz in both
// directions, the failure texts (missing source, undeletable target, cut-short file)
// with no target left behind, a header asking for too much memory, and the ZIP fallback.
#include "foundation/CompressedFile.h"

#include "support/Tools.h"
#include "support/DeviceFolder.h"
#include "support/TempDir.h"
#include "platform/FileSystem.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <random>
#include <string>
#include <vector>

namespace {

using testing_support::HasTool;
using testing_support::RunTool;

// Text-like data with repeats, as transfer files are, plus some noise.
std::string TransferLikeBytes(size_t count, unsigned seed)
{
    std::mt19937 random(seed);
    std::string bytes;
    while (bytes.size() < count) {
        bytes += "ROW\x08" + std::to_string(random() % 100000) + "\x08" "ARTICLE-" + std::to_string(random() % 500) +
                 "\x08" + std::string(random() % 8, ' ') + static_cast<char>(random()) + "\r\n";
    }
    bytes.resize(count);
    return bytes;
}

// The text begins with the prefix and has more after it.
bool HasPrefixAndMore(const CString& text, const CString& prefix)
{
    return text.GetLength() > prefix.GetLength() && text.Left(prefix.GetLength()) == prefix;
}

CString PathIn(const DeviceFolder& folder, const char* name)
{
    return folder.Device(name);
}

TEST(CompressedFile, LzmaRoundTripAndHeader)
{
    DeviceFolder folder;
    for (size_t size : {size_t{0}, size_t{1}, size_t{70000}, size_t{300000}}) {
        const std::string data = TransferLikeBytes(size, static_cast<unsigned>(size));
        folder.WriteFile("data.txt", data);
        ASSERT_EQ(CompressFile(2, PathIn(folder, "data.txt"), PathIn(folder, "data.txt.LZM")), CString());
        const std::string packed = folder.ReadFile("data.txt.LZM");
        ASSERT_GE(packed.size(), 13u);
        std::string header = "\x5D" + std::string("\x00\x00\x01\x00", 4);
        for (int i = 0; i < 8; ++i)
            header += static_cast<char>(static_cast<uint64_t>(size) >> (8 * i));
        EXPECT_EQ(packed.substr(0, 13), header) << size;
        if (size > 1000) {
            EXPECT_LT(packed.size(), size / 2);
        }

        ASSERT_EQ(UncompressFile(2, PathIn(folder, "data.txt.LZM"), PathIn(folder, "back.txt")), CString());
        EXPECT_EQ(folder.ReadFile("back.txt"), data) << size;
    }
}

TEST(CompressedFile, AgreesWithXzInBothDirections)
{
    if (!HasTool("xz"))
        GTEST_SKIP() << "xz not installed";
    DeviceFolder folder;
    const std::string data = TransferLikeBytes(200000, 3);
    const auto source = folder.WriteFile("data.txt", data);

    // xz reads what we write (size in the header, no end marker) ...
    ASSERT_EQ(CompressFile(2, PathIn(folder, "data.txt"), PathIn(folder, "ours.LZM")), CString());
    const auto unpacked = RunTool({"xz", "--format=lzma", "-dc", (folder.Path() / "ours.LZM").string()});
    EXPECT_EQ(unpacked.exitCode, 0);
    EXPECT_EQ(unpacked.output, data);

    // ... and we read what xz writes (unknown size, end marker).
    const auto packed = RunTool({"xz", "--format=lzma", "-1", "-c", source.string()});
    ASSERT_EQ(packed.exitCode, 0);
    folder.WriteFile("theirs.lzma", packed.output);
    ASSERT_EQ(UncompressFile(2, PathIn(folder, "theirs.lzma"), PathIn(folder, "back.txt")), CString());
    EXPECT_EQ(folder.ReadFile("back.txt"), data);
}

// The bounded uncompression decodes once: a stated size beyond the bound fails before
// decoding, an end-marker stream (xz) or a ZIP entry fails once its output passes the
// bound; the failure says so, leaves no part of a target and the file it would replace as
// it was, and a bound of exactly the size passes.
TEST(CompressedFile, BoundedUncompressionStopsAtTheBound)
{
    DeviceFolder folder;
    const std::string data = TransferLikeBytes(200000, 7);
    const auto source = folder.WriteFile("data.txt", data);
    ASSERT_EQ(CompressFile(2, PathIn(folder, "data.txt"), PathIn(folder, "ours.LZM")), CString());
    ASSERT_EQ(CompressFile(1, PathIn(folder, "data.txt"), PathIn(folder, "ours.zip")), CString());
    struct Packed {
        int method;
        const char* name;
    };
    std::vector<Packed> packed = {{2, "ours.LZM"}, {1, "ours.zip"}};
    if (HasTool("xz")) {
        const auto theirs = RunTool({"xz", "--format=lzma", "-1", "-c", source.string()});
        ASSERT_EQ(theirs.exitCode, 0);
        folder.WriteFile("theirs.lzma", theirs.output);
        packed.push_back({2, "theirs.lzma"});
    }
    const uint64_t size = data.size();
    for (const Packed& file : packed) {
        for (const uint64_t bound : {size, size + 1, size - 1, uint64_t{1000}, uint64_t{0}}) {
            SCOPED_TRACE(std::string(file.name) + " bound " + std::to_string(bound));
            bool tooLarge = true;
            const CString result =
                UncompressFileWithin(file.method, PathIn(folder, file.name), PathIn(folder, "back.txt"), bound, tooLarge);
            if (bound >= size) {
                EXPECT_EQ(result, CString());
                EXPECT_FALSE(tooLarge);
                EXPECT_EQ(folder.ReadFile("back.txt"), data);
            } else {
                EXPECT_TRUE(result.Find(u"Output larger than allowed") >= 0) << result.ToUtf8();
                EXPECT_TRUE(tooLarge);
                // The file of the run before stays whole, and no part of this one is left.
                EXPECT_EQ(folder.ReadFile("back.txt"), data);
                EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder.Path()),
                                        std::filesystem::directory_iterator()),
                          static_cast<std::ptrdiff_t>(packed.size() + 2));
            }
        }
    }
}

TEST(CompressedFile, FailuresLeaveNoTarget)
{
    DeviceFolder folder;
    const std::string data = TransferLikeBytes(100000, 4);
    folder.WriteFile("data.txt", data);
    ASSERT_EQ(CompressFile(2, PathIn(folder, "data.txt"), PathIn(folder, "data.LZM")), CString());

    EXPECT_EQ(CompressFile(2, PathIn(folder, "missing.txt"), PathIn(folder, "out.LZM")),
              CString("Error compressing file!\r\n\nError: Can not open input file\n"));
    EXPECT_FALSE(std::filesystem::exists(folder.Path() / "out.LZM"));
    EXPECT_EQ(UncompressFile(2, PathIn(folder, "missing.LZM"), PathIn(folder, "out.txt")),
              CString("Error uncompressing file!\r\n\nError: Can not open input file\n"));

    EXPECT_EQ(CompressFile(2, PathIn(folder, "data.txt"), PathIn(folder, "no-folder/out.LZM")),
              CString("Error compressing file!\r\n\nError: Can not open output file\n"));

    // A compressed file cut short: data error, and the partial target is deleted.
    const std::string packed = folder.ReadFile("data.LZM");
    for (size_t cut : {packed.size() / 2, size_t{13}, size_t{5}}) {
        folder.WriteFile("cut.LZM", packed.substr(0, cut));
        EXPECT_EQ(UncompressFile(2, PathIn(folder, "cut.LZM"), PathIn(folder, "out.txt")),
                  CString("Error uncompressing file!\r\n\nError: Data error\n"))
            << cut;
        EXPECT_FALSE(std::filesystem::exists(folder.Path() / "out.txt"));
    }
}

// The dictionary size comes from the header: a damaged one that asks for gigabytes is
// refused before anything is allocated, and no target is left.
TEST(CompressedFile, HugeDictionaryInTheHeaderIsRefused)
{
    DeviceFolder folder;
    // Properties 0x5D, a dictionary of 0xB3857911 bytes, a size of 35 bytes, then data.
    folder.WriteFile("huge.LZM", std::string("\x5D\x11\x79\x85\xB3\x23\0\0\0\0\0\0\0", 13) +
                                     std::string("\x00\x28\x9D\x49\xE7\x56\x43\xC8\x00\xD4", 10));
    EXPECT_EQ(UncompressFile(2, PathIn(folder, "huge.LZM"), PathIn(folder, "out.txt")),
              CString("Error uncompressing file!\r\n\nError: Can not allocate memory\n"));
    EXPECT_FALSE(std::filesystem::exists(folder.Path() / "out.txt"));
}

TEST(CompressedFile, ExistingTargetIsReplacedOrReported)
{
    DeviceFolder folder;
    folder.WriteFile("data.txt", "new contents");
    folder.WriteFile("out.LZM", std::string(100000, 'o'));
    ASSERT_EQ(CompressFile(2, PathIn(folder, "data.txt"), PathIn(folder, "out.LZM")), CString());
    ASSERT_EQ(UncompressFile(2, PathIn(folder, "out.LZM"), PathIn(folder, "data.txt")), CString());
    EXPECT_EQ(folder.ReadFile("data.txt"), "new contents");

    // A read-only target cannot be deleted: the deletion message, nothing else done.
    folder.WriteFile("locked.LZM", "old");
    ASSERT_TRUE(platform::SetFileAttributes(folder.Device("locked.LZM"), platform::kFileAttributeReadOnly));
    const CString result = CompressFile(2, PathIn(folder, "data.txt"), PathIn(folder, "locked.LZM"));
    EXPECT_EQ(result, CString("Error deleting existing target file!\r\nAccess is denied.\r\n(5)")) << result;
    EXPECT_EQ(folder.ReadFile("locked.LZM"), "old");
    EXPECT_EQ(folder.ReadFile("data.txt"), "new contents");
}

// A target that is a link out of the device root is written at the link's end, as every
// whole-file writer writes it (it failed there, the file beside the end having no device
// name); the link stays and nothing else is left on either side.
TEST(CompressedFile, ATargetLinkedOutOfTheRootIsWrittenAtItsEnd)
{
    DeviceFolder folder;
    testing_support::TempDir outside;
    const std::string data = TransferLikeBytes(70000, 7);
    folder.WriteFile("data.txt", data);
    const std::filesystem::path packed = outside.WriteFile("packed.LZM", "old");
    const std::filesystem::path back = outside.WriteFile("back.txt", "old");
    std::filesystem::create_symlink(packed, folder.Path() / "packed.LZM");
    std::filesystem::create_symlink(back, folder.Path() / "back.txt");
    ASSERT_EQ(CompressFile(2, PathIn(folder, "data.txt"), PathIn(folder, "packed.LZM")), CString());
    ASSERT_EQ(UncompressFile(2, PathIn(folder, "packed.LZM"), PathIn(folder, "back.txt")), CString());
    EXPECT_EQ(testing_support::ReadBytes(back), data);
    EXPECT_TRUE(std::filesystem::is_symlink(folder.Path() / "packed.LZM"));
    EXPECT_TRUE(std::filesystem::is_symlink(folder.Path() / "back.txt"));
    size_t entries = 0;
    for (const auto& entry : std::filesystem::directory_iterator(folder.Path()))
        entries += entry.path().filename() != "" ? 1 : 0;
    EXPECT_EQ(entries, 3u);
    entries = 0;
    for (const auto& entry : std::filesystem::directory_iterator(outside.Path()))
        entries += entry.path().filename() != "" ? 1 : 0;
    EXPECT_EQ(entries, 2u);
}

TEST(CompressedFile, ZipFallback)
{
    DeviceFolder folder;
    const std::string data = TransferLikeBytes(50000, 5);
    folder.WriteFile("data.txt", data);
    ASSERT_EQ(CompressFile(1, PathIn(folder, "data.txt"), PathIn(folder, "data.zip")), CString());
    EXPECT_EQ(folder.ReadFile("data.zip").substr(0, 4), std::string("PK\x03\x04"));
    ASSERT_EQ(UncompressFile(1, PathIn(folder, "data.zip"), PathIn(folder, "back.txt")), CString());
    EXPECT_EQ(folder.ReadFile("back.txt"), data);

    folder.WriteFile("not.zip", "plain text, not an archive");
    const CString notZip = UncompressFile(1, PathIn(folder, "not.zip"), PathIn(folder, "back.txt"));
    EXPECT_TRUE(HasPrefixAndMore(notZip, "Error opening file for uncompression!\r\n")) << notZip;
    EXPECT_EQ(folder.ReadFile("back.txt"), data) << "a failed uncompression leaves the file it would replace";

    const CString missing = CompressFile(1, PathIn(folder, "missing.txt"), PathIn(folder, "m.zip"));
    EXPECT_TRUE(HasPrefixAndMore(missing, "Error compressing file!\r\n")) << missing;
    EXPECT_FALSE(std::filesystem::exists(folder.Path() / "m.zip"));
}

}  // namespace
