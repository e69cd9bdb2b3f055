// Whole-file reads (empty, missing and files past 32 bits), trailing backslashes and
// vendor libraries bound by their device names.
#include "foundation/Files.h"

#include "platform/DevicePath.h"
#include "support/BuildPaths.h"
#include "support/DeviceFolder.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <memory>

namespace {

using testing_support::TempDir;

// Only a backslash counts as a trailing separator, so "a/" still gets one, and an empty path
// becomes the root "\".
TEST(Files, EnsureTrailingBackslash)
{
    struct Case {
        const char16_t* path;
        const char16_t* result;
    } cases[] = {{u"\\Temp", u"\\Temp\\"}, {u"\\Temp\\", u"\\Temp\\"}, {u"", u"\\"}, {u"a/", u"a/\\"}};
    for (const Case& c : cases)
        EXPECT_EQ(EnsureTrailingBackslash(c.path), CString(c.result));
}

TEST(Files, ReadsWholeFiles)
{
    DeviceFolder temp;
    // The explicit length keeps the zero byte inside the data; a plain literal would end after
    // "ab".
    temp.WriteFile("ToPDA/data.bin", std::string("ab\0cd", 5));
    temp.WriteFile("empty.txt", "");

    // The path differs in case from the file written above and must still find it.
    EXPECT_EQ(GetFileLength(u"\\topda\\DATA.BIN"), 5u);
    EXPECT_EQ(GetFileLength(u"\\empty.txt"), 0u);
    // A length of 0 also stands for a missing file or a folder, so it cannot tell whether a file
    // exists.
    EXPECT_EQ(GetFileLength(u"\\missing.txt"), 0u);
    EXPECT_EQ(GetFileLength(u"\\ToPDA"), 0u);

    // 99 is a marker value that shows whether the call wrote the length.
    uint32_t length = 99;
    // The caller owns the returned array, which must be released with delete[].
    std::unique_ptr<unsigned char[]> buffer(ReadFileToBuffer(u"\\ToPDA\\data.bin", &length));
    ASSERT_NE(buffer, nullptr);
    EXPECT_EQ(length, 5u);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(buffer.get()), 5), std::string("ab\0cd", 5));

    // An empty file gives a non-null buffer of length 0; null is kept for failure, which leaves
    // the length untouched.
    buffer.reset(ReadFileToBuffer(u"\\empty.txt", &length));
    EXPECT_NE(buffer, nullptr);
    EXPECT_EQ(length, 0u);
    length = 99;
    buffer.reset(ReadFileToBuffer(u"\\missing.txt", &length));
    EXPECT_EQ(buffer, nullptr);
    EXPECT_EQ(length, 99u);
    buffer.reset(ReadFileToBuffer(u"\\ToPDA\\data.bin"));
    EXPECT_NE(buffer, nullptr);
}

// Regression: a file longer than 32 bits can count was read as a short buffer of its
// length's low 32 bits; it must be refused, while the 64-bit length stays exact.
TEST(Files, FilesPast32BitsAreMeasuredExactlyAndNotReadShort)
{
    DeviceFolder temp;
    const auto path = temp.WriteFile("huge.bin", "");
    std::error_code error;
    std::filesystem::resize_file(path, (1ull << 32) + 10, error);  // sparse: no disk space used
    if (error)
        GTEST_SKIP() << "no sparse files here";
    EXPECT_EQ(GetFileLength64(u"\\huge.bin"), (1ull << 32) + 10);
    // The 32-bit length keeps only the low bits: 2^32 + 10 comes back as 10. Sizes that may pass 4
    // GiB need GetFileLength64.
    EXPECT_EQ(GetFileLength(u"\\huge.bin"), 10u);
    uint32_t length = 0;
    EXPECT_EQ(ReadFileToBuffer(u"\\huge.bin", &length), nullptr);
}

TEST(Files, BindsVendorLibrariesByName)
{
    TempDir temp;
    // The library path is shared state, so it is saved here and put back at the end for later
    // tests.
    const auto previous = platform::GetLibraryPath();
    std::filesystem::copy_file(QCLIENT_FAKEVENDOR_PATH, temp.Path() / "Fakevendor.so");
    platform::SetLibraryPath({temp.Path()});
    // The device name ends in .dll, yet it must load the .so copied above.
    platform::ModuleHandle module = LoadLibraryByName(u"Fakevendor.dll");
    ASSERT_NE(module, nullptr);
    auto open = reinterpret_cast<int (*)(int)>(GetProcAddressByName(module, u"FakeScannerOpen"));
    ASSERT_NE(open, nullptr);
    EXPECT_EQ(open(1), 1001);
    EXPECT_EQ(GetProcAddressByName(module, u"Missing"), nullptr);
    // A null module gives a null address, so a failed load can be passed on to the lookup.
    EXPECT_EQ(GetProcAddressByName(nullptr, u"FakeScannerOpen"), nullptr);
    EXPECT_EQ(LoadLibraryByName(u"Other.dll"), nullptr);
    EXPECT_TRUE(platform::FreeLibrary(module));
    platform::SetLibraryPath(previous);
}

}  // namespace
