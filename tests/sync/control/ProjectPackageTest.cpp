// Project packages built by python3's zipfile module and read through the package
// reader: entries extracted into the project folder with their folders, hostile entry
// names refused with nothing written anywhere on the device, and an entry that yields
// more bytes than it declares refused without a partial file.
#include "SyncTestSupport.h"

#include "sync/control/ProjectPackage.h"

#include <cstdlib>

namespace sync_control_test {
namespace {

class ProjectPackageTest : public SyncPageTest {
protected:
    // Writes a package with python3's zipfile: entries name -> text; with `declared`
    // the sizes of the first entry are rewritten to that count afterwards.
    void MakePackage(const std::filesystem::path& file, const std::vector<std::pair<std::string, std::string>>& entries,
                     int declared = -1)
    {
        std::string script = "import zipfile,struct\nwith zipfile.ZipFile(r'" + file.string() +
                             "','w',zipfile.ZIP_DEFLATED) as z:\n";
        for (const auto& [name, text] : entries)
            script += "    z.writestr(zipfile.ZipInfo(" + Quote(name) + "), " + Quote(text) + ")\n";
        if (declared >= 0) {
            // The uncompressed size of the first entry, in its local header (offset 22)
            // and its central directory record (offset 24).
            script += "b=bytearray(open(r'" + file.string() + "','rb').read())\n"
                      "struct.pack_into('<I',b,22," + std::to_string(declared) + ")\n"
                      "c=b.find(b'PK\\x01\\x02')\n"
                      "struct.pack_into('<I',b,c+24," + std::to_string(declared) + ")\n"
                      "open(r'" + file.string() + "','wb').write(b)\n";
        }
        const std::filesystem::path scriptFile = file.string() + ".py";
        WriteBytes(scriptFile, script);
        ASSERT_EQ(std::system((testing_support::SystemPython() + " '" + scriptFile.string() + "'").c_str()), 0) << script;
        std::filesystem::remove(scriptFile);
    }
    static std::string Quote(const std::string& text)
    {
        std::string quoted = "'";
        for (char c : text)
            quoted += c == '\\' || c == '\'' ? std::string("\\") + c : std::string(1, c);
        return quoted + "'";
    }
    // Every file and folder of the device (packages aside), sorted.
    std::string Listing()
    {
        std::vector<std::string> names;
        for (const auto& entry : std::filesystem::recursive_directory_iterator(project.DeviceRoot()))
            if (entry.path().extension() != ".QZP")
                names.push_back(entry.path().lexically_relative(project.DeviceRoot()).string());
        std::sort(names.begin(), names.end());
        std::string text;
        for (const std::string& name : names)
            text += name + "\n";
        return text;
    }
};

TEST_F(ProjectPackageTest, EntriesLandInTheProjectFolder)
{
    MakePackage(Host("QClient/ToPDA/Shop.QZP"), {{"Shop.QPR", "project"}, {"Images/Logo/a.bmp", "BM"}});
    ProjectPackage package;
    ASSERT_TRUE(package.Open(u"\\QClient\\ToPDA\\Shop.QZP"));
    ASSERT_EQ(package.EntryCount(), 2);
    CString name;
    ASSERT_TRUE(package.EntryName(1, name));
    EXPECT_EQ(name, u"Images/Logo/a.bmp");
    std::filesystem::create_directories(Host("QClient/Shop"));
    EXPECT_TRUE(package.ExtractEntry(0, u"\\QClient\\Shop"));
    EXPECT_TRUE(package.ExtractEntry(1, u"\\QClient\\Shop"));
    EXPECT_FALSE(package.ExtractEntry(2, u"\\QClient\\Shop"));
    package.Close();
    EXPECT_EQ(ReadBytes(Host("QClient/Shop/Shop.QPR")), "project");
    EXPECT_EQ(ReadBytes(Host("QClient/Shop/Images/Logo/a.bmp")), "BM");
}

TEST_F(ProjectPackageTest, HostileEntriesAreRefusedAndWriteNothing)
{
    std::filesystem::create_directories(Host("QClient/Shop"));
    const std::vector<std::pair<std::string, int>> cases = {
        {"../x", -1}, {"/x", -1}, {"C:\\x", -1}, {"a/../../x", -1}, {"a\\..\\..\\x", -1}, {"./x", -1},
        {"a//x", -1}, {"", -1},
        // Declares 4 bytes and inflates to 4,000.
        {"big.txt", 4},
    };
    for (const auto& [entryName, declared] : cases) {
        SCOPED_TRACE(entryName);
        MakePackage(Host("QClient/ToPDA/Bad.QZP"), {{entryName, std::string(4000, 'x')}}, declared);
        const std::string before = Listing();
        ProjectPackage package;
        ASSERT_TRUE(package.Open(u"\\QClient\\ToPDA\\Bad.QZP"));
        EXPECT_FALSE(package.ExtractEntry(0, u"\\QClient\\Shop"));
        package.Close();
        EXPECT_EQ(Listing(), before);
    }
    for (const char16_t* name : {u"a.txt", u"a/b.txt", u"a..b", u"..a"})
        EXPECT_TRUE(ProjectPackage::IsSafeEntryName(name)) << CString(name).ToUtf8();
}

TEST_F(ProjectPackageTest, AFileThatIsNoArchiveDoesNotOpen)
{
    WriteBytes(Host("QClient/ToPDA/Broken.QZP"), "not a zip");
    ProjectPackage package;
    EXPECT_FALSE(package.Open(u"\\QClient\\ToPDA\\Broken.QZP"));
    EXPECT_FALSE(package.Open(u"\\QClient\\ToPDA\\Missing.QZP"));
    EXPECT_EQ(package.EntryCount(), 0);
}

}  // namespace
}  // namespace sync_control_test
