// The embedded project on a temporary device, with resources appended to a stand-in
// executable file: installed once and not again with the same stamp, again after the
// stamp file goes or while the update has not taken the package, the package waiting
// where the device's projects are kept, the further files and the terminal code kept across a delivered
// terminal database, a package-less executable that never records a stamp, and a file
// that cannot be created.
#include "runtime/EmbeddedProject.h"

#include "platform/Resources.h"
#include "runtime/Database.h"
#include "runtime/Query.h"
#include "runtime/TerminalParameters.h"
#include "support/DeviceFolder.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

namespace {

std::vector<uint8_t> Bytes(const std::string& text)
{
    return std::vector<uint8_t>(text.begin(), text.end());
}

class EmbeddedProjectTest : public ::testing::Test {
protected:
    // The device as the project tool makes it: no program folder; the install makes it.
    void SetUp() override
    {
        m_program = folder.WriteFile("host/qclient", "stand-in executable");
    }
    void TearDown() override { platform::SetExecutableFile({}); }

    // Appends the resources to the stand-in executable and reads them from there.
    void Carry(const platform::ResourceWriter& resources)
    {
        ASSERT_TRUE(platform::AppendResources(m_program, resources));
        platform::SetExecutableFile(m_program);
    }
    platform::ResourceWriter Project(const std::string& stamp, bool withPackage = true)
    {
        platform::ResourceWriter resources;
        resources.AddRcData(kEmbeddedNameResource, Bytes("Shop"));
        if (withPackage)
            resources.AddRcData(kEmbeddedPackageResource, Bytes("PK\x03\x04 package bytes"));
        resources.AddRcData(kEmbeddedStampResource, Bytes(stamp));
        return resources;
    }
    EmbeddedProjectResult Install()
    {
        return InstallEmbeddedProject(kProgramFolder, [this](const CString& text) { messages.push_back(text); });
    }

    static constexpr const char16_t* kProgramFolder = u"\\Program Files\\Quorvel";
    DeviceFolder folder;
    std::vector<CString> messages;

private:
    std::filesystem::path m_program;
};

TEST_F(EmbeddedProjectTest, WithoutANameThereIsNoEmbeddedProject)
{
    EXPECT_TRUE(Install().name.IsEmpty());  // no resources at all
    platform::ResourceWriter resources;
    resources.AddRcData(kEmbeddedNameResource, Bytes(""));
    resources.AddRcData(kEmbeddedStampResource, Bytes("1"));
    Carry(resources);
    const EmbeddedProjectResult result = Install();
    EXPECT_TRUE(result.name.IsEmpty());
    EXPECT_TRUE(result.modeWord.IsEmpty());
    EXPECT_FALSE(result.failed);
}

TEST_F(EmbeddedProjectTest, InstallsOnceAndAgainOnlyWhenTheStampChangesOrGoes)
{
    Carry(Project("2026121400000001"));
    const auto program = folder.Path() / "Program Files" / "Quorvel";
    const auto waiting = folder.Path() / "ToPDA" / "Shop.QZP";

    // No terminal database in the program folder: the device's projects are kept at the
    // root, and the package waits in the root's \ToPDA where the update looks.
    EmbeddedProjectResult first = Install();
    EXPECT_EQ(first.name, CString(u"Shop"));
    EXPECT_EQ(first.modeWord, CString(u"2"));
    EXPECT_EQ(folder.ReadFile("ToPDA/Shop.QZP"), std::string("PK\x03\x04 package bytes"));
    EXPECT_FALSE(std::filesystem::exists(program / "ToPDA" / "Shop.QZP"));

    // The stamp waits for the update: a package still waiting (a failed update) records
    // nothing, and the next start installs again.
    RecordEmbeddedStamp(first);
    EXPECT_FALSE(std::filesystem::exists(program / "Shop" / "Shop.QPT"));
    EXPECT_EQ(Install().modeWord, CString(u"2"));
    std::filesystem::remove(waiting);  // the update took it
    RecordEmbeddedStamp(first);
    EXPECT_EQ(folder.ReadFile("Program Files/Quorvel/Shop/Shop.QPT"), "2026121400000001");

    // Same stamp: nothing written again, no update.
    EmbeddedProjectResult second = Install();
    EXPECT_EQ(second.name, CString(u"Shop"));
    EXPECT_TRUE(second.modeWord.IsEmpty());
    EXPECT_FALSE(std::filesystem::exists(waiting));

    // A new executable stamp installs again; so does a deleted stamp file.
    Carry(Project("2026121400000002"));
    const EmbeddedProjectResult third = Install();
    EXPECT_EQ(third.modeWord, CString(u"2"));
    std::filesystem::remove(waiting);
    RecordEmbeddedStamp(third);
    EXPECT_EQ(folder.ReadFile("Program Files/Quorvel/Shop/Shop.QPT"), "2026121400000002");
    std::filesystem::remove(program / "Shop" / "Shop.QPT");
    EXPECT_EQ(Install().modeWord, CString(u"2"));
    EXPECT_TRUE(std::filesystem::exists(waiting));
    EXPECT_TRUE(messages.empty());
}

TEST_F(EmbeddedProjectTest, FurtherFilesAreWrittenAndTheTerminalCodeSurvives)
{
    // The device's terminal database with its code, in the program's folder (a device
    // the program has run on before).
    std::filesystem::create_directories(folder.Path() / "Program Files" / "Quorvel");
    {
        Database terminal;
        ASSERT_TRUE(terminal.Open(u"\\Program Files\\Quorvel\\Quorvel.qdb", u"", kDatabaseBusyTimeoutMs, false));
        Query query(&terminal);
        ASSERT_TRUE(query.Execute(u"Create Table MFTER (TERPAR Text, TERVAL Text, TERSYN Text)"));
        ASSERT_TRUE(SetTerminalParameter(&query, u"COD", u"42", false));
        ASSERT_TRUE(terminal.Close());
    }
    // A delivered terminal database with another code, and a text file.
    const std::filesystem::path delivered = folder.Path() / "delivered.qdb";
    {
        Database made;
        ASSERT_TRUE(made.Open(u"\\delivered.qdb", u"", kDatabaseBusyTimeoutMs, false));
        Query query(&made);
        ASSERT_TRUE(query.Execute(u"Create Table MFTER (TERPAR Text, TERVAL Text, TERSYN Text)"));
        ASSERT_TRUE(SetTerminalParameter(&query, u"COD", u"1", false));
        ASSERT_TRUE(query.Execute(u"Insert Into MFTER (TERPAR, TERVAL) Values ('NEW', 'yes')"));
        ASSERT_TRUE(made.Close());
    }
    std::vector<uint8_t> databaseBytes;
    {
        const std::string bytes = folder.ReadFile("delivered.qdb");
        databaseBytes.assign(bytes.begin(), bytes.end());
    }
    platform::ResourceWriter resources = Project("7");
    resources.AddRcData(uint16_t{200}, databaseBytes);
    resources.AddRcData(uint16_t{201}, Bytes("line 1\r\nline 2\r\n"));
    resources.AddRcData(kEmbeddedFilesResource,
                        Bytes("200\x05Quorvel.qdb\x02" "201\x05readme.txt\x02" "999\x05missing.txt\x02\x02"
                              "201\x05" "after-the-end.txt"));
    Carry(resources);
    EXPECT_EQ(Install().modeWord, CString(u"2"));
    EXPECT_TRUE(messages.empty());
    // With the terminal database in the program folder the device works there: so does
    // the update, and the package waits in its \ToPDA.
    EXPECT_EQ(folder.ReadFile("Program Files/Quorvel/ToPDA/Shop.QZP"), std::string("PK\x03\x04 package bytes"));
    EXPECT_EQ(folder.ReadFile("Program Files/Quorvel/readme.txt"), "line 1\r\nline 2\r\n");
    EXPECT_FALSE(std::filesystem::exists(folder.Path() / "Program Files" / "Quorvel" / "missing.txt"));
    EXPECT_FALSE(std::filesystem::exists(folder.Path() / "Program Files" / "Quorvel" / "after-the-end.txt"));
    Database terminal;
    ASSERT_TRUE(terminal.Open(u"\\Program Files\\Quorvel\\Quorvel.qdb", u"", kDatabaseBusyTimeoutMs, false));
    Query query(&terminal);
    EXPECT_EQ(GetTerminalParameter(&query, u"COD"), CString(u"42"));
    EXPECT_EQ(GetTerminalParameter(&query, u"NEW"), CString(u"yes"));
}

TEST_F(EmbeddedProjectTest, AListOfOnlyASeparatorWritesNothing)
{
    platform::ResourceWriter resources = Project("7");
    resources.AddRcData(kEmbeddedFilesResource, Bytes("\x02"));
    Carry(resources);
    EXPECT_EQ(Install().modeWord, CString(u"2"));
    size_t entries = 0;
    for (const auto& entry : std::filesystem::directory_iterator(folder.Path() / "Program Files" / "Quorvel")) {
        (void)entry;
        ++entries;
    }
    EXPECT_EQ(entries, 0u);  // the package waits at the root; the stamp after the update
}

TEST_F(EmbeddedProjectTest, WithoutAPackageNoStampIsRecordedAndEveryStartUpdates)
{
    Carry(Project("7", false));
    EXPECT_EQ(Install().modeWord, CString(u"2"));
    EXPECT_FALSE(std::filesystem::exists(folder.Path() / "Program Files" / "Quorvel" / "Shop" / "Shop.QPT"));
    EXPECT_EQ(Install().modeWord, CString(u"2"));
}

TEST_F(EmbeddedProjectTest, AFileThatCannotBeCreatedEndsTheStart)
{
    platform::ResourceWriter resources = Project("7");
    resources.AddRcData(uint16_t{201}, Bytes("text"));
    resources.AddRcData(kEmbeddedFilesResource, Bytes("201\x05no-such-folder\\file.txt"));
    Carry(resources);
    const EmbeddedProjectResult result = Install();
    EXPECT_TRUE(result.failed);
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0], CString(u"Error creating file!\r\n\\Program Files\\Quorvel\\no-such-folder\\file.txt"));
    EXPECT_FALSE(std::filesystem::exists(folder.Path() / "Program Files" / "Quorvel" / "Shop" / "Shop.QPT"));
}


// A stamp file of 1 TiB (sparse, the stamp and then zero bytes) is read no further than a
// stamp may be: it matches nothing and the start installs again, at once. Before, it was
// read whole into memory one byte at a time, holding the start.
TEST_F(EmbeddedProjectTest, AStampFileOfAnySizeIsReadNoFurtherThanAStamp)
{
    Carry(Project("2026121400000001"));
    const auto stamp = folder.Path() / "Program Files" / "Quorvel" / "Shop" / "Shop.QPT";
    std::filesystem::create_directories(stamp.parent_path());
    folder.WriteFile("Program Files/Quorvel/Shop/Shop.QPT", "2026121400000001");
    EXPECT_TRUE(Install().modeWord.IsEmpty()) << "the stamp as recorded matches";
    std::filesystem::resize_file(stamp, uint64_t{1} << 40);
    EXPECT_EQ(Install().modeWord, CString(u"2"));
}

}  // namespace
