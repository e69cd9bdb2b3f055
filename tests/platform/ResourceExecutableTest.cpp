// The executable's own resources appended to a program file: written, read back
// through a null module, replaced without growing the file, removed to the original
// bytes; a program without them has none, and a damaged trailer is an error.
#include "platform/Resources.h"

#include "platform/LastError.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

namespace {

using testing_support::TempDir;

std::vector<uint8_t> Bytes(const std::string& text)
{
    return std::vector<uint8_t>(text.begin(), text.end());
}

std::string Text(std::span<const uint8_t> bytes)
{
    return std::string(bytes.begin(), bytes.end());
}

// The resources of an executable that carries a project.
platform::ResourceWriter EmbeddedProject(const std::string& stamp)
{
    platform::ResourceWriter writer;
    writer.AddRcData(10, Bytes("Démo"));
    writer.AddRcData(11, Bytes(std::string("PK\3\4 package", 13)));
    writer.AddRcData(12, Bytes(stamp));
    writer.AddRcData(13, Bytes("100\x05Quorvel.qdb\x02\x02"));
    writer.AddRcData(100, Bytes("configuration database"));
    return writer;
}

class ResourceExecutableTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_program = m_temp.WriteFile("qclient", m_original);
    }
    void TearDown() override { platform::SetExecutableFile({}); }

    TempDir m_temp;
    const std::string m_original = std::string("\x7F" "ELF program bytes", 18) + std::string(300, 'x');
    std::filesystem::path m_program;
};

TEST_F(ResourceExecutableTest, AppendedResourcesAreTheExecutablesOwn)
{
    ASSERT_TRUE(platform::AppendResources(m_program, EmbeddedProject("0000000000000001")));
    platform::SetExecutableFile(m_program);
    ASSERT_NE(platform::GetExecutableResources(), nullptr);
    const struct {
        uint16_t id;
        std::string bytes;
    } cases[] = {{10, "Démo"},
                 {11, std::string("PK\3\4 package", 13)},
                 {12, "0000000000000001"},
                 {13, "100\x05Quorvel.qdb\x02\x02"},
                 {100, "configuration database"}};
    for (const auto& test : cases) {
        const platform::Resource resource = platform::FindResource(nullptr, test.id, platform::kResourceRcData);
        ASSERT_TRUE(resource) << test.id;
        EXPECT_EQ(Text(resource.bytes), test.bytes) << test.id;
    }
    EXPECT_FALSE(platform::FindResource(nullptr, 14, platform::kResourceRcData));
    EXPECT_EQ(platform::GetLastError(), platform::kErrorResourceNameNotFound);
    const platform::Resource oldStamp = platform::FindResource(nullptr, 12, platform::kResourceRcData);

    // A new stamp replaces the resources appended before; the program's bytes stay.
    const auto firstSize = std::filesystem::file_size(m_program);
    ASSERT_TRUE(platform::AppendResources(m_program, EmbeddedProject("0000000000000002")));
    EXPECT_EQ(std::filesystem::file_size(m_program), firstSize);
    EXPECT_EQ(m_temp.ReadFile("qclient").substr(0, m_original.size()), m_original);
    platform::SetExecutableFile(m_program);
    EXPECT_EQ(Text(platform::FindResource(nullptr, 12, platform::kResourceRcData).bytes), "0000000000000002");
    EXPECT_EQ(Text(oldStamp.bytes), "0000000000000001");  // what was handed out stays readable

    // Merging keeps what the executable carried: the runtime's own pictures stay when
    // a project is embedded later.
    platform::ResourceWriter merged;
    merged.AddModule(platform::GetExecutableResources());
    merged.AddString(1, u"Quorvel Client");
    ASSERT_TRUE(platform::AppendResources(m_program, merged));
    platform::SetExecutableFile(m_program);
    EXPECT_EQ(Text(platform::FindResource(nullptr, 11, platform::kResourceRcData).bytes), std::string("PK\3\4 package", 13));
    CString text;
    EXPECT_TRUE(platform::LoadString(nullptr, 1, text));
    EXPECT_EQ(text, u"Quorvel Client");

    ASSERT_TRUE(platform::RemoveAppendedResources(m_program));
    EXPECT_EQ(m_temp.ReadFile("qclient"), m_original);
    ASSERT_TRUE(platform::RemoveAppendedResources(m_program));
}

TEST_F(ResourceExecutableTest, ProgramsWithoutResourcesHaveNone)
{
    // The test program itself carries none, nor does a plain file.
    for (const std::filesystem::path& file : {std::filesystem::path(), m_program}) {
        platform::SetExecutableFile(file);
        platform::SetLastError(0);
        EXPECT_EQ(platform::GetExecutableResources(), nullptr) << file;
        EXPECT_EQ(platform::GetLastError(), platform::kErrorResourceDataNotFound) << file;
        EXPECT_FALSE(platform::FindResource(nullptr, 10, platform::kResourceRcData)) << file;
        EXPECT_EQ(platform::GetLastError(), platform::kErrorResourceDataNotFound) << file;
    }

    // Trailers that promise more than the file holds, or a module that is no module.
    const std::string magic = "QCLRES01";
    const struct {
        std::string tail;
        uint32_t error;
    } cases[] = {
        {std::string("\xFF\xFF\xFF\xFF\xFF\xFF\xFF\xFF", 8) + magic, platform::kErrorBadExeFormat},
        {std::string("\x40\x01\0\0\0\0\0\0", 8) + magic, platform::kErrorBadExeFormat},
        {std::string("\x00\x00\0\0\0\0\0\0", 8) + magic, platform::kErrorBadExeFormat},
        {std::string(8, 0) + "QCLRES02", platform::kErrorResourceDataNotFound},
    };
    for (const auto& test : cases) {
        const auto file = m_temp.WriteFile("damaged", m_original + test.tail);
        platform::SetLastError(0);
        EXPECT_EQ(platform::LoadAppendedResources(file), nullptr);
        EXPECT_EQ(platform::GetLastError(), test.error);
        platform::SetExecutableFile(file);
        EXPECT_FALSE(platform::FindResource(nullptr, 10, platform::kResourceRcData));
        EXPECT_EQ(platform::GetLastError(), test.error);
    }
    EXPECT_EQ(platform::LoadAppendedResources(m_temp.Path() / "missing"), nullptr);
    EXPECT_EQ(platform::GetLastError(), platform::kErrorModNotFound);
    EXPECT_FALSE(platform::AppendResources(m_temp.Path() / "missing" / "qclient", EmbeddedProject("1")));
}

}  // namespace
