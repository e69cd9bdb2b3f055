// Acceptance: the project loop itself. A project opens another one (17) with come-back
// and kept variables: the loop runs the other project, which reads and writes the
// globals and closes every page, and then runs the first project again, which sees what
// the other one left. Each project notes into its own data database.
#include "AcceptanceHarness.h"

#include <filesystem>
#include <functional>

namespace acceptance {
namespace {

using testing_support::ProjectFixture;

constexpr int kOpenOtherProjectCode = 17;

class ProjectLoopAcceptance : public AcceptanceTest {
protected:
    // Installs project `name` beside the test's own: made in a device root of its own,
    // with a first page whose OpenForm actions `opening` adds, then copied over.
    void InstallBeside(const CString& name, const std::function<void(ActionList&)>& opening)
    {
        const std::filesystem::path target = project.DeviceRoot() / name.ToUtf8();
        ProjectFixture other(name);
        other.AddPage(1, name, true, {{u"PAGEVN", u"X4"}});
        other.AddDataTable(900, u"FOUND", {{u"NAME", 1, u"50"}, {u"VALUE", 1, u"4000"}});
        ActionList actions(other, 1);
        opening(actions);
        other.Close();
        std::filesystem::create_directories(target);
        std::filesystem::copy_file(other.ProjectFile(), target / (name.ToUtf8() + ".QPR"));
        std::filesystem::copy_file(other.DataFile(), target / (name.ToUtf8() + ".QDB"));
    }
};

TEST_F(ProjectLoopAcceptance, AnotherProjectRunsAndTheFirstComesBackWithTheGlobalsKept)
{
    InstallBeside(u"Other", [](ActionList& actions) {
        actions.Note(u"other sees", u"VAR(1)").Assign(u"VAR(2)", true, Text(u"left by the other")).CloseAllPages();
    });
    OpenForm()
        .If(Compare(u"VAR(1)", u"=", Text(CString())))
        .Assign(u"VAR(1)", true, Text(u"set by the first"))
        .Note(u"first run", u"VAR(1)")
        // The other project, come-back 1, keep variables 1.
        .Add(kOpenOtherProjectCode, Fields({Text(u"Other"), u"1", u"1"}))
        .Note(u"never", Text(u"17 ends the list"))
        .Else()
        .Note(u"second run", u"VAR(2)")
        .CloseAllPages()
        .EndIf();
    RunToEnd();

    EXPECT_EQ(ReadFindings(), (Findings{{"first run", "set by the first"}, {"second run", "left by the other"}}));
    testing_support::Rows other;
    ASSERT_TRUE(testing_support::ReadDatabase(project.DeviceRoot() / "Other" / "Other.QDB", project.DataKey(),
                                              u"Select NAME, VALUE From FOUND", other));
    EXPECT_EQ(other, (testing_support::Rows{{u"other sees", u"set by the first"}}));
}

}  // namespace
}  // namespace acceptance
