// The profile stamp on a real page: a Table and a Looper over a table whose database
// profile is a native SQLite file keep the data source they built until a profile
// changes. The page's actions fill both, the table's profile is pointed at another file
// (as the synchronisation subsystem's profile update does), code 118 changes a
// synchronisation profile, and the refill reads the other file. Code 118 used to write a
// stamp that neither control read, so the refill kept reading the first file.
#include "DataPageSupport.h"

#include "controls/CMyListCtrl.h"
#include "controls/CMyLooper.h"
#include "foundation/CipherSettings.h"
#include "foundation/StringCipher.h"

#include <vector>

namespace data_pages_test {
namespace {

constexpr int kTableId = 10;
constexpr int kLooperId = 20;
constexpr int kItemLabelId = 21;
constexpr const char16_t* kSideKey = u"side-key";

class ProfileStampTest : public DataPageTest {
protected:
    void MakeProject()
    {
        MakeSideDatabase(u"\\Shop\\One.db", kSideKey,
                         {u"Create Table ART(COD Text)", u"Insert Into ART Values('one-a'), ('one-b')"});
        MakeSideDatabase(u"\\Shop\\Two.db", kSideKey,
                         {u"Create Table ART(COD Text)", u"Insert Into ART Values('two-a'), ('two-b'), ('two-c')"});
        project.Insert(u"MFODB", {{u"ODBIDP", u"3"}, {u"ODBTYP", u"3"}, {u"ODBDBN", u"One"},
                                  {u"ODBPTH", u"\\Shop\\One.db"}, {u"ODBNUM", u"0"},
                                  {u"ODBOPW", ScrambleText(kSideKey, StoredPasswordKey())}});
        project.Insert(u"MFTAB", {{u"TABTAB", u"ART"}, {u"TABIDP", u"3"}});
        project.Insert(u"MFSYN", {{u"SYNNUM", u"1"}, {u"SYNDSC", u"Office"}, {u"SYNSRV", u"server-1"}});
        project.AddPage(1, u"Items", true, {{u"PAGEVN", u"X13"}});
        AddTable(1, kTableId, u"COD");
        AddColumn(kTableId, 1, u"ART", u"COD", {{u"PTDIPT", u"1"}});
        project.AddControl(1, kLooperId, kLooperControl, u"Loop",
                           {{u"PGDTOS", u"2"}, {u"PGDFVR", u"2.4"}, {u"PGDORB", u"COD"}, {u"PGDXPS", u"0"},
                            {u"PGDYPS", u"130"}, {u"PGDWDT", u"200"}, {u"PGDHGT", u"100"}, {u"PGDCWP", u"100"},
                            {u"PGDCHP", u"20"}, {u"PGDNCP", u"0"}, {u"PGDLOP", u"1"}, {u"PGDSLT", u"2"},
                            {u"PGDSRB", u"-2"}});
        project.AddControl(1, kItemLabelId, testing_support::kLabelControl, u"Code",
                           {{u"PGDPID", u"20"}, {u"PGDXPS", u"0"}, {u"PGDYPS", u"0"}, {u"PGDWDT", u"90"},
                            {u"PGDHGT", u"18"}});
        AddColumn(kLooperId, 1, u"ART", u"COD", {{u"PTDTCT", u"CTRL(21)"}, {u"PTDTPR", u"0"}});
        int order = 0;
        const auto action = [&](int code, const CString& parameters) {
            project.AddAction(1, -2, u"X13", ++order, code, parameters);
        };
        action(21, Params({u"1", u"0", u"2"}));
        action(kProbeCode, u"first");
        action(kProbeCode, u"move profile");
        action(118, Params({u"SYN(1)", u"6", u"\"server-2\""}));
        action(33, Capture(20, u"ERRORCODE"));
        action(21, Params({u"1", u"0", u"2"}));
        action(kProbeCode, u"second");
        action(kCloseCurrentPageCode, u"");
        OpenDatabases();
    }

    // What the Table shows and the Looper's items hold, in order.
    static std::vector<CString> Shown(CMyFormDlg& page)
    {
        std::vector<CString> shown;
        if (auto* table = ControlOf<CMyListCtrl>(page, kTableId)) {
            for (int row = 0; row < table->GetRowCount(); ++row)
                shown.push_back(u"table " + table->GetCellText(row, 0));
        }
        if (auto* looper = ControlOf<CMyLooper>(page, kLooperId)) {
            for (int item = 0; item < looper->GetItemCount(); ++item) {
                ControlContainer* cell = looper->GetItem(item);
                shown.push_back(u"looper " + (cell != nullptr ? cell->GetControlValueById(kItemLabelId) : CString()));
            }
        }
        return shown;
    }
};

TEST_F(ProfileStampTest, ARefillAfterAProfileChangeUsesTheChangedProfile)
{
    MakeProject();
    std::vector<CString> first;
    std::vector<CString> second;
    Probe(u"first", [&](CMyFormDlg& page) { first = Shown(page); });
    Probe(u"move profile", [&](CMyFormDlg&) {
        Query update(&database);
        EXPECT_TRUE(update.Execute(u"Update MFODB Set ODBDBN = 'Two', ODBPTH = '\\Shop\\Two.db' Where ODBIDP = 3"))
            << update.errorText.ToUtf8();
    });
    Probe(u"second", [&](CMyFormDlg& page) { second = Shown(page); });
    RunRoot();
    EXPECT_EQ(first, (std::vector<CString>{u"table one-a", u"table one-b", u"looper one-a", u"looper one-b"}));
    EXPECT_EQ(Global(20), CString(u"0")) << "code 118 succeeded";
    EXPECT_EQ(second, (std::vector<CString>{u"table two-a", u"table two-b", u"table two-c", u"looper two-a",
                                            u"looper two-b", u"looper two-c"}));
    EXPECT_EQ(state.profileStamp.Text().GetLength(), 14);
}

}  // namespace
}  // namespace data_pages_test
