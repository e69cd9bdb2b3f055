// The icon module cache and the project icon, with resource-only modules built by the
// resource writer in a device folder: the main module, linked entries loaded once on
// first use (also when missing), and the icon size parameter.
#include "runtime/IconModule.h"

#include "platform/Resources.h"
#include "platform/Settings.h"
#include "runtime/Database.h"
#include "support/DeviceFolder.h"
#include "support/ProjectFixture.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <vector>

namespace {

using testing_support::ProjectFixture;

// A module whose only resource is a string telling which file it is, and optionally
// the project icon (16 and 32 pixel images) under the given group id.
void WriteModule(const std::filesystem::path& file, const CString& label,
                 std::optional<uint16_t> iconGroup = std::nullopt)
{
    platform::ResourceWriter writer;
    writer.AddString(1, label);
    if (iconGroup)
        writer.AddIconGroup(*iconGroup, 1,
                            {platform::MakeIconImage(16, 16, std::vector<uint32_t>(16 * 16, 0xFF0000FF)),
                             platform::MakeIconImage(32, 32, std::vector<uint32_t>(32 * 32, 0xFF00FF00))});
    std::filesystem::create_directories(file.parent_path());
    ASSERT_TRUE(writer.WriteFile(file));
}

// The label of a module, or "<none>" for a null one.
CString Label(platform::ModuleHandle module)
{
    CString text;
    if (!module)
        return u"<none>";
    return platform::LoadString(module, 1, text) ? text : CString(u"<no label>");
}

// ---- Module cache ---------------------------------------------------------------------------

TEST(IconModuleTest, EmptyNameGivesTheMainModuleEvenWhenMissing)
{
    DeviceFolder folder;
    IconModuleCache cache;
    cache.Open(u"\\App", u"Main", 2);
    EXPECT_EQ(cache.GetIconModule(u""), nullptr);
    EXPECT_EQ(cache.MainModule(), nullptr);

    WriteModule(folder.Path() / "App" / "Main.QIM", u"main");
    cache.Open(u"\\App", u"Main", 2);
    EXPECT_EQ(Label(cache.GetIconModule(u"")), u"main");
    EXPECT_EQ(cache.GetIconModule(u""), cache.MainModule());
}

TEST(IconModuleTest, WithoutLinkedProjectsEveryNameGivesNone)
{
    DeviceFolder folder;
    WriteModule(folder.Path() / "App" / "Main.QIM", u"main");
    WriteModule(folder.Path() / "App" / "B.QIM", u"B");
    IconModuleCache cache;
    cache.Open(u"\\App", u"Main", 0);
    for (const CString name : {u"B", u"B.", u"Main", u"."})
        EXPECT_EQ(cache.GetIconModule(name), nullptr) << name.ToUtf8();
    EXPECT_EQ(Label(cache.GetIconModule(u"")), u"main");
}

TEST(IconModuleTest, LinkedEntriesAreFilledInOrderOfFirstUse)
{
    DeviceFolder folder;
    WriteModule(folder.Path() / "App" / "B.QIM", u"B");
    WriteModule(folder.Path() / "App" / "C.QIM", u"C");
    IconModuleCache cache;
    cache.Open(u"\\App\\", u"Main", 2);
    struct Case {
        const char16_t* name;
        const char16_t* label;
    };
    const Case cases[] = {
        {u"B", u"B"},
        {u"B.", u"B"},       // a final point is dropped: the same entry
        {u"b", u"B"},        // another name (names compare exactly): the second entry, same file
        {u"C", u"<none>"},   // both entries taken by other names
        {u"B", u"B"},
        {u"", u"<none>"},    // no main module
    };
    for (const Case& test : cases)
        EXPECT_EQ(Label(cache.GetIconModule(test.name)), test.label) << CString(test.name).ToUtf8();
    EXPECT_EQ(cache.GetIconModule(u"B"), cache.GetIconModule(u"B."));
    EXPECT_NE(cache.GetIconModule(u"B"), cache.GetIconModule(u"b"));
}

TEST(IconModuleTest, MissingModuleIsLookedForOnceOnly)
{
    DeviceFolder folder;
    IconModuleCache cache;
    cache.Open(u"\\App", u"Main", 2);
    EXPECT_EQ(cache.GetIconModule(u"B"), nullptr);
    // The file appearing later is not seen: the entry keeps its null handle.
    WriteModule(folder.Path() / "App" / "B.QIM", u"B");
    EXPECT_EQ(cache.GetIconModule(u"B"), nullptr);
    EXPECT_EQ(cache.GetIconModule(u"B."), nullptr);
    // The entry is taken, so another project gets the second one.
    WriteModule(folder.Path() / "App" / "C.QIM", u"C");
    EXPECT_EQ(Label(cache.GetIconModule(u"C")), u"C");
    // A new project opening starts the entries afresh.
    cache.Open(u"\\App", u"Main", 1);
    EXPECT_EQ(Label(cache.GetIconModule(u"B")), u"B");
    cache.Release();
    EXPECT_EQ(cache.GetIconModule(u"B"), nullptr);
}

// ---- Project icon ---------------------------------------------------------------------------

TEST(IconModuleTest, ProjectIconAndItsSize)
{
    struct Case {
        const char16_t* parameter;  // null: not set
        int size;
    };
    const Case cases[] = {
        {u"16", 1}, {u"32", 2}, {u"24", 0}, {u"0", 0}, {nullptr, 0}, {u"large", 0}, {u"-16", 0},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.parameter ? CString(test.parameter).ToUtf8() : "unset");
        ProjectFixture project(u"Main");
        if (test.parameter)
            project.SetParameter(u"PRJ_ICON_SIZE", test.parameter);
        project.Close();
        WriteModule(project.DeviceRoot() / "Main" / "Main.QIM", u"main", kProjectIconResource);
        Database database;
        ASSERT_TRUE(database.Open(project.ProjectDevicePath(),
                                  platform::GetSecretSetting(platform::SecretSetting::ProjectKey),
                                  kDatabaseBusyTimeoutMs, false));
        ProjectIcon icon;
        LoadProjectIcon(icon, u"", u"Main", &database);
        ASSERT_TRUE(icon.icon);  // the icon is there even when no page will show it
        EXPECT_EQ(icon.icon->width, 32);
        EXPECT_EQ(icon.icon->height, 32);
        EXPECT_EQ(icon.size, test.size);
    }
}

TEST(IconModuleTest, NoIconLeavesNoneAndNoSize)
{
    // Each case starts from an icon of an earlier project, which must be dropped.
    struct Case {
        const char* what;
        bool writeModule;
        std::optional<uint16_t> iconGroup;
    };
    const Case cases[] = {
        {"no module", false, std::nullopt},
        {"module without icons", true, std::nullopt},
        {"icon under another id", true, uint16_t{1001}},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.what);
        ProjectFixture project(u"Main");
        project.SetParameter(u"PRJ_ICON_SIZE", u"16");
        project.Close();
        if (test.writeModule)
            WriteModule(project.DeviceRoot() / "Main" / "Main.QIM", u"main", test.iconGroup);
        Database database;
        ASSERT_TRUE(database.Open(project.ProjectDevicePath(),
                                  platform::GetSecretSetting(platform::SecretSetting::ProjectKey),
                                  kDatabaseBusyTimeoutMs, false));
        ProjectIcon icon{platform::MakeIconImage(1, 1, {0xFFFFFFFF}), 2};
        LoadProjectIcon(icon, u"", u"Main", &database);
        EXPECT_FALSE(icon.icon);
        EXPECT_EQ(icon.size, 0);
    }
}

TEST(IconModuleTest, ProjectIconComesFromTheWorkingFolderNotTheApplicationFolder)
{
    DeviceFolder folder;
    WriteModule(folder.Path() / "App" / "Main.QIM", u"app", kProjectIconResource);
    ProjectIcon icon;
    LoadProjectIcon(icon, u"\\Work", u"Main", nullptr);
    EXPECT_FALSE(icon.icon);
    WriteModule(folder.Path() / "Work" / "Main" / "Main.QIM", u"work", kProjectIconResource);
    LoadProjectIcon(icon, u"\\Work", u"Main", nullptr);
    EXPECT_TRUE(icon.icon);
    EXPECT_EQ(icon.size, 0);  // no project database to read the size from
}

}  // namespace
