// The application state: its starting values, the project stack (last pushed runs
// first), the named attached databases on a real data database, the identification
// text and the text comparison of the expression language.
#include "runtime/AppState.h"

#include "support/DeviceFolder.h"
#include "support/ProjectFixture.h"

#include "runtime/Database.h"
#include "runtime/DeviceIdentity.h"
#include "runtime/Query.h"

#include <gtest/gtest.h>

namespace {

TEST(AppStateTest, StartsWithTheDocumentedValues)
{
    AppState state;
    EXPECT_EQ(state.flags.productCode, CString(u"QC40"));
    EXPECT_EQ(state.numbers.decimalSeparator, CString(u"."));
    EXPECT_EQ(state.numbers.currencyDecimalPlaces, -1);
    EXPECT_EQ(state.lineBreak, CString(u"\r\n"));
    EXPECT_EQ(state.parameterSource, 2);
    EXPECT_EQ(state.scaling.fontScaling, 2);
    EXPECT_EQ(state.scaling.coordinateScaling, 2);
    for (double factor : state.scaling.scaleFactors)
        EXPECT_EQ(factor, 1.0);
    for (int handle : state.portHandles)
        EXPECT_EQ(handle, -1);
    for (int socket : state.sockets)
        EXPECT_EQ(socket, -1);
    EXPECT_EQ(state.projectDatabase, nullptr);
    EXPECT_EQ(state.dataDatabase, nullptr);
    EXPECT_EQ(state.terminalDatabase, nullptr);
    EXPECT_FALSE(state.keepGlobals);
    EXPECT_TRUE(state.projectStack.IsEmpty());
    // No task bar window: its height stays 25; the screen is the profile's.
    EXPECT_EQ(state.screen.taskBarHeight, 25);
    EXPECT_GT(state.screen.width, 0);
    EXPECT_GT(state.screen.height, 0);
    EXPECT_EQ(state.identificationText, BuildIdentificationText(state.deviceId));
}

TEST(AppStateTest, ProjectStackRunsTheLastPushedNameFirst)
{
    AppState state;
    state.PushProject(u"A");
    state.PushProject(u"B");
    EXPECT_EQ(state.projectStack, CString(u"\x0002" u"A\x0002" u"B"));
    CString name;
    ASSERT_TRUE(state.PopProject(name));
    EXPECT_EQ(name, CString(u"B"));
    ASSERT_TRUE(state.PopProject(name));
    EXPECT_EQ(name, CString(u"A"));
    EXPECT_FALSE(state.PopProject(name));
    EXPECT_TRUE(name.IsEmpty());

    // A text without the separator is an empty stack; an empty name is still an entry.
    state.projectStack = u"garbage";
    EXPECT_FALSE(state.PopProject(name));
    EXPECT_TRUE(state.projectStack.IsEmpty());
    state.PushProject(u"");
    EXPECT_TRUE(state.PopProject(name));
    EXPECT_TRUE(name.IsEmpty());
}

TEST(AppStateTest, IsDatabaseAttachedMatchesWholeAliasesExactly)
{
    const CString list = u"\x0002" u"SALES\x0003\x0002" u"BRQ\x0003";
    struct Case {
        const char16_t* alias;
        bool attached;
    } cases[] = {{u"SALES", true}, {u"BRQ", true}, {u"sales", false}, {u"SALE", false}, {u"ALES", false},
                 {u"", false}};
    for (const Case& c : cases)
        EXPECT_EQ(IsDatabaseAttached(list, c.alias), c.attached) << CString(c.alias).ToUtf8();
}

TEST(AppStateTest, AttachesAndDetachesNamedDatabasesOnTheDataDatabase)
{
    testing_support::ProjectFixture project(u"Main");
    project.Close();
    // A keyed side database and a name that would end the statement if it were pasted in.
    {
        Database side;
        ASSERT_TRUE(side.Open(u"\\Main\\Side.db", u"side-key", kDatabaseBusyTimeoutMs, false));
        Query query(&side);
        ASSERT_TRUE(query.Execute(u"Create Table T(V Text)"));
        ASSERT_TRUE(query.Execute(u"Insert Into T Values('side')"));
        ASSERT_TRUE(side.Close());
    }
    Database data;
    ASSERT_TRUE(data.Open(project.DataDevicePath(), project.DataKey(), kDatabaseBusyTimeoutMs, false));
    AppState state;
    state.dataDatabase = &data;

    EXPECT_EQ(state.AttachDatabase(u"", u"x", u""), CString(u"No database name specified!"));
    EXPECT_FALSE(state.AttachDatabase(u"S", u"", u"").IsEmpty());
    const CString file = u"\\main\\side.db";  // a device path, found without regard to case
    const CString oddAlias = u"Si\"de'; Drop Table x; --";
    EXPECT_TRUE(state.AttachDatabase(oddAlias, file, u"side-key").IsEmpty());
    EXPECT_TRUE(state.IsDatabaseAttached(oddAlias));
    EXPECT_FALSE(state.AttachDatabase(oddAlias, file, u"side-key").IsEmpty()) << "second attach of one alias";
    Query read(&data);
    ASSERT_TRUE(read.Execute(u"Select V From \"Si\"\"de'; Drop Table x; --\".T"));
    ASSERT_TRUE(read.MoveNext());
    EXPECT_EQ(read.GetField(0), CString(u"side"));

    // A wrong key fails and records nothing.
    EXPECT_FALSE(state.AttachDatabase(u"Other", file, u"wrong").IsEmpty());
    EXPECT_FALSE(state.IsDatabaseAttached(u"Other"));

    EXPECT_TRUE(state.DetachNamedDatabases().IsEmpty());
    EXPECT_TRUE(state.attachedDatabases.IsEmpty());
    EXPECT_FALSE(read.Execute(u"Select V From \"Si\"\"de'; Drop Table x; --\".T"));

    // An alias recorded but not attached stops the detach with its text and stays listed.
    state.attachedDatabases = u"\x0002" u"Ghost\x0003";
    EXPECT_EQ(state.DetachNamedDatabases().Left(33), CString(u"Error detaching database \"Ghost\"!"));
    EXPECT_TRUE(state.IsDatabaseAttached(u"Ghost"));
    state.dataDatabase = nullptr;
}

TEST(AppStateTest, TextLessOrEqualComparesUnitsAndTreatsAPrefixAsSmaller)
{
    struct Case {
        const char16_t* a;
        const char16_t* b;
        bool result;
    } cases[] = {
        {u"abc", u"abd", true}, {u"abd", u"abc", false}, {u"abc", u"abc", true}, {u"ab", u"abc", true},
        {u"abc", u"ab", false}, {u"", u"", true},        {u"", u"a", true},      {u"B", u"a", true},
        {u"a", u"B", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(TextLessOrEqual(c.a, c.b), c.result) << CString(c.a).ToUtf8() << " / " << CString(c.b).ToUtf8();
}

}  // namespace
