// The fiscal module's object: its country setting from BRTER and the library it owns.
#include "FiscalTestSupport.h"

#include "companion/CompanionInterface.h"
#include "companion/OpenSslLibraries.h"
#include "platform/Library.h"

namespace fiscal_test {
namespace {

using CompanionInterfaceTest = FiscalTest;

TEST_F(CompanionInterfaceTest, CountryIsOneOfTheEightCodesAfterUpperCasingElsePortugal)
{
    CompanionInterface companion(nullptr, &m_database, CString(), CString(), CString());
    EXPECT_EQ(companion.GetCountry(), u"PT");  // no row
    const std::vector<std::pair<CString, CString>> cases = {
        {u"ao", u"AO"}, {u"Pt", u"PT"}, {u"DE", u"PT"}, {u"", u"PT"}, {u"mz", u"MZ"}, {u"uk", u"UK"},
        {u" ES", u"PT"}, {u"FR", u"FR"}, {u"cv", u"CV"}, {u"Sd", u"SD"}, {u"es", u"ES"}};
    for (const auto& [stored, expected] : cases) {
        SetCountry(stored);
        EXPECT_EQ(companion.GetCountry(), expected) << stored.ToUtf8();
    }
}

TEST_F(CompanionInterfaceTest, SettingsAreReadByBoundKeyAndReturnedUnchanged)
{
    CompanionInterface companion(nullptr, &m_database, u"\\lib", u"client", u"1.0");
    EXPECT_EQ(companion.GetFieldSeparator(), u"\x07");
    EXPECT_EQ(companion.GetLibraryFolder(), u"\\lib");
    Query writer(&m_database);
    ASSERT_TRUE(writer.Execute(u"Insert Into BRTER Values('AT_USER', 'o''brien'), ('K''Q', 'quoted key')"));
    Query query(&m_database);
    EXPECT_EQ(companion.GetSetting(query, u"AT_USER"), u"o'brien");
    // A quote in the key is part of the key: it finds its own row and changes no SQL.
    EXPECT_EQ(companion.GetSetting(query, u"K'Q"), u"quoted key");
    EXPECT_EQ(companion.GetSetting(query, u"x' Or '1'='1"), u"");
    EXPECT_EQ(companion.GetSetting(query, u"MISSING"), u"");
    // Without the companion table the read fails quietly and the country is Portugal.
    ASSERT_TRUE(writer.Execute(u"Drop Table BRTER"));
    EXPECT_EQ(companion.GetSetting(query, u"AT_USER"), u"");
    EXPECT_EQ(companion.GetCountry(), u"PT");
}

TEST_F(CompanionInterfaceTest, TheLibraryHandedToTheInterfaceIsFreedOnceWithIt)
{
    InstallOpenSslLibraries();
    platform::ModuleHandle module = platform::LoadLibrary(u"\\lib\\libeay32.dll");
    ASSERT_NE(module, nullptr);
    const int before = platform::GetLibraryReferences(module);
    {
        CompanionInterface companion(nullptr, &m_database, u"\\lib", CString(), CString());
        companion.SetLibraryHandle(platform::LoadLibrary(u"\\lib\\libeay32.dll"));
        companion.SetLibraryPath(u"\\lib\\libeay32.dll");
        EXPECT_EQ(platform::GetLibraryReferences(module), before + 1);
    }
    EXPECT_EQ(platform::GetLibraryReferences(module), before);
    platform::FreeLibrary(module);
}

}  // namespace
}  // namespace fiscal_test
