// The auto-connection 409 without a port type: which simulated libraries the device has
// and its OEM text decide the kind; the tries that fail before the one that succeeds
// leave no error behind; with nothing found -910 at "1.1452". Libraries are offered by
// linking the chosen simulated ones into a folder of their own on the library path.
#include "ScannerSims.h"

#include "platform/Registry.h"

#include "devices/scanners/AutoConnect.h"
#include "platform/Device.h"
#include "platform/Registry.h"
#include "support/TempDir.h"

#include <fstream>

namespace scanner_test {
namespace {

// Leading blanks and tabs are skipped and case is ignored, so "  mm3 sky" counts, while "XM3" has
// the letters too late and "MM" lacks the digit.
TEST(M3DeviceTest, TheOemTextNamesAnM3TerminalWhenItBeginsWithM3OrMm3)
{
    const struct {
        const char16_t* oem;
        bool m3;
    } cases[] = {{u"M3 Mobile", true}, {u"  mm3 sky", true}, {u"\tm3", true}, {u"XM3", false}, {u"", false},
                 {u"MM", false}};
    for (const auto& c : cases)
        EXPECT_EQ(scanners::IsM3Device(c.oem), c.m3) << CString(c.oem).ToUtf8();
}

// A test offers its libraries, and writes the OEM text where it matters, before it runs a page,
// because row 409 goes by what is there when it runs.
class AutoConnectTest : public ScannerPageTest {
protected:
    // Only these simulated libraries are on the library path.
    void OfferLibraries(const std::vector<std::string>& files)
    {
        // A fresh folder for each call keeps the links of an earlier case out of the folder
        // searched now.
        m_folder = std::make_unique<testing_support::TempDir>();
        const std::filesystem::path sims(testing_support::build_paths::qclient_scanner_sim_dir);
        // The link keeps its target as given, so a relative simulator folder would be resolved
        // from the temporary folder and not be found.
        for (const std::string& file : files)
            std::filesystem::create_symlink(sims / file, m_folder->Path() / file);
        platform::SetLibraryPath({m_folder->Path()});
    }
    void WriteOemInfo(const std::string& oem)
    {
        std::filesystem::create_directories(project.DeviceRoot() / "Windows");
        // Opening the file truncates it, so each case replaces the OEM text of the one before. The
        // unnamed stream closes at the end of the statement, which puts the text on disk before a
        // page runs.
        std::ofstream(project.DeviceRoot() / "Windows" / "qclient.ini", std::ios::binary)
            << "[Device]\r\nOemInfo=" + oem + "\r\n";
    }

    // Has to live as long as pages run, since the library path points into it.
    std::unique_ptr<testing_support::TempDir> m_folder;
};

TEST_F(AutoConnectTest, TheLibrariesPresentAndTheOemTextDecideTheKind)
{
    // Where several libraries fit, the expected kind is the one tried first. Together the rows fix
    // the order Intermec, Psion imager, CipherLab reader, ScanAPI, Nordic ID, M3, with Unitech
    // somewhere between Intermec and ScanAPI. A change to the order of tries has to be matched
    // here.
    struct Case {
        const char* name;
        std::vector<std::string> libraries;
        std::string oem;
        int32_t kind;
    } cases[] = {
        {"only ScanAPI: the earlier tries fail without a trace", {"ScanAPI.so"}, "Generic", scanners::kScannerScanApi},
        {"only BHT", {"BHTLib.so"}, "Generic", scanners::kScannerBht},
        {"Intermec comes before ScanAPI", {"ScanAPI.so", "IntermecDLL.so"}, "Generic", scanners::kScannerIntermec},
        {"the CipherLab reader comes after Intermec and before ScanAPI", {"ScanAPI.so", "ReaderAPI.so"}, "Generic",
         scanners::kScannerCipherLab},
        {"Intermec comes before the CipherLab reader", {"ReaderDll_CE.so", "IntermecDLL.so"}, "Generic",
         scanners::kScannerIntermec},
        {"DecodeAPI without a decoding device falls through to ScanAPI", {"DeviceApi.so", "DecodeAPI.so", "ScanAPI.so"},
         "Generic", scanners::kScannerScanApi},
        {"M3 libraries on an M3 terminal", {"M3Scanner.so", "M3Imager.so"}, "  mm3 sky", scanners::kScannerM3},
        {"M3 libraries on another device", {"M3Scanner.so", "M3Imager.so"}, "XM3", scanners::kScannerNone},
        {"nothing at all", {}, "M3", scanners::kScannerNone},
        {"Unitech with its scanner library comes before ScanAPI", {"USI.so", "UScanCtl.so", "ScanAPI.so"}, "Generic",
         scanners::kScannerUnitech},
        {"Unitech without the library the registry names falls through", {"USI.so", "ScanAPI.so"}, "Generic",
         scanners::kScannerScanApi},
        {"Intermec comes before Unitech", {"IntermecDLL.so", "USI.so", "UScanCtl.so"}, "Generic",
         scanners::kScannerIntermec},
        {"the Psion imager comes after Intermec and before the CipherLab reader",
         {"PsionDLL.so", "ReaderAPI.so", "ScanAPI.so"}, "Generic", scanners::kScannerPsion},
        {"the Psion SDK only on a device that says PSION", {"MdsdkCpp2005.so", "ScanAPI.so"}, "Psion Workabout Pro",
         scanners::kScannerPsion},
        {"the Psion SDK elsewhere falls through", {"MdsdkCpp2005.so", "ScanAPI.so"}, "Generic",
         scanners::kScannerScanApi},
        {"only the Nordic ID library", {"NordicIDDLL.so"}, "Generic", scanners::kScannerNordicId},
        {"ScanAPI comes before the Nordic ID library", {"NordicIDDLL.so", "ScanAPI.so"}, "Generic",
         scanners::kScannerScanApi},
        {"the Nordic ID library comes before M3", {"NordicIDDLL.so", "M3Scanner.so", "M3Imager.so"}, "M3",
         scanners::kScannerNordicId},
    };
    // The Unitech terminal's registry names its scanner library.
    platform::HKEY key{};
    uint32_t disposition = 0;
    // The key is there for all the cases, so the Unitech row that falls through does so because
    // UScanCtl.so is not offered, not because the registry names nothing.
    ASSERT_EQ(platform::RegCreateKeyEx(platform::HKEY_LOCAL_MACHINE, u"SOFTWARE\\Unitech America Inc.\\Scanner\\Settings",
                                       platform::KEY_WRITE, &key, &disposition),
              0);
    EXPECT_EQ(platform::RegSetString(key, u"DLLSCANNERCONTROL", u"UScanCtl.dll"), 0);
    platform::RegCloseKey(key);
    int pageId = 0;
    int32_t observed = -1;
    for (const Case& c : cases) {
        (void)c;
        // One page per case, numbered from 1 in the order of the table. The kind is read after the
        // error report and before row 410, while the connection just made still stands.
        AddCasePage(++pageId, {{409, u""},
                               ErrorReport(),
                               Check(u"kind", [&](CMyFormDlg&) { observed = Drivers().kind; }),
                               {410, u""}});
    }
    OpenProjectAndData();
    pageId = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        OfferLibraries(c.libraries);
        WriteOemInfo(c.oem);
        // Without this, a check that did not run would leave the kind of the previous case to be
        // compared.
        observed = -1;
        const Reports reports = RunCase(++pageId);
        ASSERT_EQ(reports.size(), 1u);
        // Finding nothing is the one outcome with an error. A success has to show 0 and two empty
        // texts even though earlier tries failed on the way.
        if (c.kind == scanners::kScannerNone)
            EXPECT_EQ(reports[0], (std::vector<CString>{u"-910", u"No supported scanner found or error connecting to "
                                                                  u"scanner!",
                                                        u"1.1452"}));
        else
            EXPECT_EQ(reports[0], (std::vector<CString>{u"0", u"", u""})) << Describe(reports[0]);
        EXPECT_EQ(observed, c.kind);
    }
}

// No row 410 stands between the two connections, so the second 409 meets a scanner that is still
// connected. The fields "0" and "" both ask for the automatic choice.
TEST_F(AutoConnectTest, ASecondAutoConnectionClosesTheScannerAndFindsItAgain)
{
    OfferLibraries({"ScanAPI.so"});
    int32_t first = -1;
    int32_t second = -1;
    AddCasePage(1, {{409, u"0"},
                    Check(u"first", [&](CMyFormDlg&) { first = Drivers().kind; }),
                    {409, u""},
                    Report({u"ERRORCODE"}),
                    Check(u"second", [&](CMyFormDlg&) { second = Drivers().kind; }),
                    {410, u""}});
    OpenProjectAndData();
    const Reports reports = RunCase(1);
    EXPECT_EQ(first, scanners::kScannerScanApi);
    EXPECT_EQ(second, scanners::kScannerScanApi);
    EXPECT_EQ(LastReport(reports), (std::vector<CString>{u"0"}));
}

// The field is compared as a number, so "1.0" switches on, and only with 1, so "2" switches off
// although it is not zero.
TEST_F(AutoConnectTest, TheSystemSwitchIsOnOnlyForExactlyOne)
{
    const struct {
        const char16_t* field;
        bool on;
    } cases[] = {{u"1", true}, {u"2", false}, {u"0", false}, {u"", false}, {u"1.0", true}};
    std::vector<bool> seen;
    std::vector<Row> rows;
    int index = 0;
    for (const auto& c : cases) {
        rows.push_back({399, c.field});
        rows.push_back(Check(u"switch " + IntToString(index++), [&](CMyFormDlg&) {
            seen.push_back(platform::GetLastSystemSwitch());
        }));
    }
    rows.push_back(Report({u"ERRORCODE"}));
    AddCasePage(1, rows);
    OpenProjectAndData();
    // The count runs on across tests, so only its growth during this page is compared.
    const uint32_t before = platform::GetSystemSwitchCount();
    const Reports reports = RunCase(1);
    // The values alone would not show a skipped row: "2", "0" and "" all leave the switch off.
    // Five calls for five rows prove that an off field also reaches the platform.
    EXPECT_EQ(platform::GetSystemSwitchCount() - before, std::size(cases));
    ASSERT_EQ(seen.size(), std::size(cases));
    for (size_t i = 0; i < std::size(cases); ++i)
        EXPECT_EQ(seen[i], cases[i].on) << CString(cases[i].field).ToUtf8();
    EXPECT_EQ(LastReport(reports), (std::vector<CString>{u"0"}));
}

}  // namespace
}  // namespace scanner_test
