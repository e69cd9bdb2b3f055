// The client certificate file a web request names when its server asks for one: this build
// presents none, and says so for a file it can open, whatever the file's size.
#include "commands/system/ClientCertificate.h"

#include "support/DeviceFolder.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>

namespace {

// A file of 1 TiB (sparse: no disk is used) gets its answer at once: the file is opened,
// not read to its end. Before, it was read through to its last byte, holding the request
// (and the run's end) for minutes.
TEST(ClientCertificateTest, AFileOfAnySizeIsAnsweredAtOnce)
{
    DeviceFolder folder;
    const CString unsupported(u"Client certificates not supported on this version of the operating system");
    folder.WriteFile("small.pfx", "certificate");
    folder.WriteFile("huge.pfx", "certificate");
    std::filesystem::resize_file(folder.Path() / "huge.pfx", uint64_t{1} << 40);
    folder.WriteFile("empty.pfx", "");
    struct Case {
        const char* file;
        CString answer;
    } const cases[] = {
        {"small.pfx", unsupported},
        {"huge.pfx", unsupported},
        {"empty.pfx", CString(u"File not found or invalid!")},
        {"missing.pfx", CString(u"File not found or invalid!")},
    };
    for (const Case& c : cases)
        EXPECT_EQ(LoadClientCertificateFile(nullptr, folder.Device(c.file), CString()), c.answer) << c.file;
}

}  // namespace
