// The generic scanner commands 410, 411, 412, 414 and 415 over every scanner kind value:
// each calls the connected kind's own command (which reports under its own location),
// answers the kinds without such a command with their fixed refusal, or reports "Not
// connected!"; 410 resets the kind whatever its close reported. The serial stubs report
// their refusal.
#include "ScannerSims.h"

#include <array>
#include <map>

namespace scanner_test {
namespace {

struct Outcome {
    const char16_t* code;
    const char16_t* message;
    const char16_t* location;
};

constexpr Outcome kApiNotInitialized{u"-912", u"API not initialized!", nullptr};

// A location for each generic command, in the order 410, 411, 412, 414, 415.
using Locations = std::array<const char16_t*, 5>;

size_t Slot(int code)
{
    return code == 410 ? 0 : code == 411 ? 1 : code == 412 ? 2 : code == 414 ? 3 : 4;
}

// The kinds whose own command reports that its library is not loaded, at its location.
// The SCNAPI, DecodeAPI and bbappapi commands share their locations; the M3 close and set
// symbologies and the Unitech symbologies are answered apart.
const std::map<int32_t, Locations> kOwnLocations = {
    {scanners::kScannerScanApi, {u"1.2122", u"1.2124", u"1.2125", u"1.2127", u"1.2128"}},
    {scanners::kScannerBht, {u"1.2000", u"1.2002", u"1.2003", u"1.2005", u"1.2006"}},
    {scanners::kScannerDecoder, {u"1.1477", u"1.1479", u"1.1480", u"1.1482", u"1.1483"}},
    {scanners::kScannerM3, {nullptr, u"1.1912", u"1.1913", nullptr, u"1.1916"}},
    {scanners::kScannerPM, {u"1.2190", u"1.2192", u"1.2193", u"1.2195", u"1.2196"}},
    {scanners::kScannerNdsi, {u"1.2225", u"1.2227", u"1.2228", u"1.2230", u"1.2231"}},
    {scanners::kScannerDecodeApi, {u"1.1405", u"1.1407", u"1.1408", u"1.1410", u"1.1411"}},
    {scanners::kScannerScnApi, {u"1.1405", u"1.1407", u"1.1408", u"1.1410", u"1.1411"}},
    {scanners::kScannerBB, {u"1.1405", u"1.1407", u"1.1408", u"1.1410", u"1.1411"}},
    {scanners::kScannerUnitech, {u"1.1470", u"1.1472", u"1.1473", nullptr, nullptr}},
    {scanners::kScannerPsion, {u"1.1414", u"1.1416", u"1.1417", u"1.1924", u"1.1925"}},
    {scanners::kScannerNordicId, {u"1.2352", u"1.2354", u"1.2355", u"1.2357", u"1.2358"}},
};

// What a generic command gives on a kind (no driver's library loaded).
Outcome Expected(int32_t kind, int code)
{
    const size_t slot = Slot(code);
    // Without an engine the M3 close and set symbologies succeed doing nothing; the
    // Intermec close succeeds with nothing loaded; a serial scanner without a link has
    // nothing to close.
    if ((kind == scanners::kScannerM3 && (code == 410 || code == 414)) ||
        ((kind == scanners::kScannerIntermec || kind == scanners::kScannerSerial) && code == 410))
        return {u"0", u"", u""};
    // The other Intermec commands report code 1.
    if (kind == scanners::kScannerIntermec)
        return {u"1", u"Not initialized!", Locations{nullptr, u"1.1425", u"1.1426", u"1.1428", u"1.1429"}[slot]};
    if (kind == scanners::kScannerCipherLab && (code == 414 || code == 415))
        return {u"-917", u"Function not supported!", code == 414 ? u"1.1459" : u"1.1464"};
    // Its close with nothing loaded misses the selection export; enable and disable
    // find no library.
    if (kind == scanners::kScannerCipherLab && code == 410)
        return {u"-804", u"Error loading SetActiveBcReader function from CipherLab9xxxReaderDll_CE.dll!", u"1.1840"};
    if (kind == scanners::kScannerCipherLab && (code == 411 || code == 412))
        return {u"-912", u"Not connected to scanner!", code == 411 ? u"1.1727" : u"1.1734"};
    if (kind == scanners::kScannerUnitech && (code == 414 || code == 415))
        return {u"-917", u"Function not supported!", code == 414 ? u"1.1466" : u"1.1467"};
    if (kind == scanners::kScannerSerial && (code == 411 || code == 412))
        return {u"-912", u"Not connected!", code == 411 ? u"1.2174" : u"1.2176"};
    if (kind == scanners::kScannerSerial && (code == 414 || code == 415))
        return {u"-917", u"This function is not supported in Serial Barcode!", code == 414 ? u"1.2179" : u"1.2180"};
    if (const auto own = kOwnLocations.find(kind); own != kOwnLocations.end())
        return {kApiNotInitialized.code, kApiNotInitialized.message, own->second[slot]};
    // Kinds without a driver here, the unused values 8 and 11, and values outside 1 to 17.
    return {u"-912", u"Not connected!", Locations{u"1.1453", u"1.1454", u"1.1460", u"1.1462", u"1.1465"}[slot]};
}

class GenericScannerCommandsTest : public ScannerPageTest {};

TEST_F(GenericScannerCommandsTest, EachKindValueGetsItsOwnCommandItsRefusalOrNotConnected)
{
    std::vector<int32_t> kinds{-1, 99};
    for (int32_t kind = 0; kind <= 18; ++kind)
        kinds.push_back(kind);
    const int codes[] = {411, 412, 414, 415, 410};
    int pageId = 0;
    for (int32_t kind : kinds) {
        std::vector<Row> rows{Check(u"kind " + IntToString(kind), [this, kind](CMyFormDlg&) { Drivers().kind = kind; })};
        for (int code : codes) {
            rows.push_back({code, Fields(u"LVAR(1)¤LVAR(2)")});
            rows.push_back(ErrorReport());
        }
        AddCasePage(++pageId, rows);
    }
    OpenProjectAndData();
    pageId = 0;
    for (int32_t kind : kinds) {
        SCOPED_TRACE("kind " + std::to_string(kind));
        const Reports reports = RunCase(++pageId);
        ASSERT_EQ(reports.size(), std::size(codes));
        for (size_t i = 0; i < std::size(codes); ++i) {
            const Outcome expected = Expected(kind, codes[i]);
            EXPECT_EQ(reports[i], (std::vector<CString>{expected.code, expected.message, expected.location}))
                << codes[i] << " " << Describe(reports[i]);
        }
        EXPECT_EQ(Drivers().kind, 0) << "410 resets the kind, whatever its close reported";
    }
}

TEST_F(GenericScannerCommandsTest, AScannerConnectedByItsOwnCommandIsNotTheGenericCommandsScanner)
{
    SimLibrary sim{u"ScanAPI.dll"};
    sim.Reset();
    AddCasePage(1, {
        {560, u""},
        {411, Fields(u"LVAR(1)¤LVAR(2)")},
        Report({u"ERRORCODE", u"IERRORCODE"}),
        {562, Fields(u"LVAR(1)¤LVAR(2)")},
        Report({u"ERRORCODE", u"IERRORCODE"}),
        // Once the kind is ScanAPI, the generic commands reach it and 410 closes it.
        Check(u"kind 13", [this](CMyFormDlg&) { Drivers().kind = scanners::kScannerScanApi; }),
        {412, u""},
        Report({u"ERRORCODE"}),
        {410, u""},
        Report({u"ERRORCODE", u"IERRORCODE"}),
        {410, u""},
        ErrorReport(),
    });
    OpenProjectAndData();
    const Reports reports = RunCase(1);
    ASSERT_EQ(reports.size(), 5u);
    EXPECT_EQ(reports[0], (std::vector<CString>{u"-912", u"1.1454"}));
    EXPECT_EQ(reports[1], (std::vector<CString>{u"0", u""}));
    EXPECT_EQ(reports[2], (std::vector<CString>{u"0"}));
    EXPECT_EQ(reports[3], (std::vector<CString>{u"0", u""}));
    EXPECT_EQ(reports[4], (std::vector<CString>{u"-912", u"Not connected!", u"1.1453"}));
    EXPECT_FALSE(Drivers().scanApi.IsLoaded());
    const std::vector<std::string> calls = sim.CallLines();
    ASSERT_FALSE(calls.empty());
    EXPECT_EQ(calls.back(), "ScanAPI_UnInitialize()");
}

TEST_F(GenericScannerCommandsTest, TheSerialStubsReportTheirRefusal)
{
    struct Case {
        int32_t (*command)(CMyFormDlg*, CommandArgs);
        const char16_t* location;
    } cases[] = {
        {scanners::CmdScannerReadSerial, u"1.2178"},
        {scanners::CmdScannerSetSymbologiesSerial, u"1.2179"},
        {scanners::CmdScannerGetSymbologiesSerial, u"1.2180"},
    };
    for (const Case& c : cases) {
        ExecutionContext context;
        ErrorRecord record;
        context.AttachRecords(&record, nullptr, nullptr);
        c.command(nullptr, CommandArgs{42, CString(), &context});
        EXPECT_EQ(record.code, -917);
        EXPECT_EQ(record.message, CString(u"This function is not supported in Serial Barcode!"));
        EXPECT_EQ(record.location, CString(c.location));
        EXPECT_EQ(record.actionId, 42);
    }
}

}  // namespace
}  // namespace scanner_test
