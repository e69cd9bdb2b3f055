// The TomTom navigator commands and the application state's interface operations as a
// project runs them, against a simulated "TomTomInterface.dll" built by the tests: the
// arguments the library receives, results mapped to messages, answers taken over and
// given back, coordinates between project and navigator units, and the load texts when
// the library or an export is missing.
#include "ActionRowsOnPage.h"

#include "platform/DevicePath.h"
#include "platform/Library.h"
#include "support/BuildPaths.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

namespace {

using namespace on_page_test;

// The simulated library, loaded by its device name (the instance the runtime loads).
class TomTomSim {
public:
    // The name is looked up along the current library path, so UseSimulation(true) has to run
    // before a TomTomSim is made. EXPECT_NE does not stop the constructor, so a failed load leaves
    // the handle null.
    TomTomSim() : m_module(platform::LoadLibrary(u"TomTomInterface.dll")) { EXPECT_NE(m_module, nullptr); }
    ~TomTomSim()
    {
        // Null when the load in the constructor failed; there is then nothing to release.
        if (m_module != nullptr)
            platform::FreeLibrary(m_module);
    }
    // Looks the export up on each call and casts it to the type the caller names. The cast checks
    // nothing, so name and signature must match the export exactly.
    template <typename Function>
    Function Get(const char* name) const
    {
        return reinterpret_cast<Function>(platform::GetProcAddress(m_module, name));
    }
    void Reset() const { Get<void (*)()>("Sim_Reset")(); }
    void SetResult(const char* name, int32_t result) const { Get<void (*)(const char*, int32_t)>("Sim_SetResult")(name, result); }
    void SetText(int index, const char* text) const { Get<void (*)(int32_t, const char*)>("Sim_SetText")(index, text); }
    // Counts the buffers the library has handed out and not yet got back; 0 means the runtime
    // released them all.
    int32_t Outstanding() const { return Get<int32_t (*)()>("Sim_Outstanding")(); }
    std::string Log() const
    {
        // The first call passes no buffer and only asks for the length. The second copies the text
        // with its closing zero, which the last resize drops: a log of 10 characters uses 11 bytes
        // and ends as 10.
        auto copy = Get<int32_t (*)(char*, int32_t)>("Sim_CallLog");
        std::string text(static_cast<size_t>(copy(nullptr, 0)) + 1, '\0');
        copy(text.data(), static_cast<int32_t>(text.size()));
        text.resize(text.size() - 1);
        return text;
    }

private:
    platform::ModuleHandle m_module;
};

class TomTomCommandsTest : public ActionRowsPageTest {
protected:
    void SetUp() override
    {
        ActionRowsPageTest::SetUp();
        // Kept so that TearDown can put back the path that was set before the test.
        previousPath = platform::GetLibraryPath();
        // Must come before the TomTomSim below, which finds the library through this path.
        UseSimulation(true);
        platform::SetHiddenExports({});
        sim = std::make_unique<TomTomSim>();
        sim->Reset();
        OpenProjectAndData();
        // With factor 1 the project works in degrees, and 45.12345 reaches the navigator as
        // 4512345. With factor 100000 both sides use the same units and the number passes
        // unscaled.
        state.flags.gpsUnitFactor = 1;
    }
    void TearDown() override
    {
        sim.reset();
        // Hidden exports and the library path are set through free functions, not held in the
        // fixture, so they would carry over into the next test.
        platform::SetHiddenExports({});
        platform::SetLibraryPath(previousPath);
        ActionRowsPageTest::TearDown();
    }
    // An empty path makes the runtime's load fail, even while the fixture's own handle keeps the
    // simulation loaded.
    static void UseSimulation(bool on)
    {
        if (on)
            platform::SetLibraryPath({std::filesystem::path(testing_support::build_paths::qclient_navigator_sim_dir)});
        else
            platform::SetLibraryPath({});
    }
    // A check row that records the error record's location text.
    Row Location(std::vector<CString>& locations)
    {
        // The counter gives each check row its own name. The row stores the location as it stands
        // when the row runs, so it belongs directly after the command it observes; the vector is
        // held by reference and must outlive the run.
        return Check(CString(u"location") + IntToString(static_cast<int32_t>(++checks)),
                     [this, &locations](CMyFormDlg&) { locations.push_back(state.sharedError.location); });
    }
    // Runs one page of rows; the values of its last report.
    std::vector<CString> RunRows(const std::vector<Row>& rows)
    {
        // Each call takes a new page number, so one test can run several pages in turn.
        AddCasePage(++pages, rows);
        return LastReport(RunCase(pages));
    }

    std::vector<std::filesystem::path> previousPath;
    std::unique_ptr<TomTomSim> sim;
    // Number of the last page added by RunRows. A test that adds page 1 itself, as the first one
    // does, must not mix that with RunRows, which also starts at 1.
    int pages = 0;
    int checks = 0;
};

TEST_F(TomTomCommandsTest, WithoutTheLibraryEveryCommandGivesTheLoadTextThenALaterCallLoadsIt)
{
    // Set before the page runs, so the first four commands find no library; the install row then
    // makes it available in the middle of the same page.
    UseSimulation(false);
    std::vector<CString> locations;
    AddCasePage(1, {{172, Fields(u"LVAR(1)")}, Report({u"ERRORCODE", u"ERRORMSG", u"LVAR(1)"}), Location(locations),
                    {171, u""}, Report({u"ERRORCODE", u"ERRORMSG"}), Location(locations),
                    {121, u""}, Report({u"ERRORCODE", u"ERRORMSG"}), Location(locations),
                    {119, Fields(u"LVAR(2)¤LVAR(3)¤0")}, Report({u"ERRORCODE", u"ERRORMSG"}), Location(locations),
                    Check(u"install", [](CMyFormDlg&) { UseSimulation(true); }),
                    {121, u""}, Report({u"ERRORCODE", u"ERRORMSG"})});
    const auto reports = RunCase(1);
    // Fatal, because the reports are read by index below.
    ASSERT_EQ(reports.size(), 5u);
    const CString loadText = u"Error loading TomTomInterface.dll!";
    // The output variable of the failed query stays empty.
    EXPECT_EQ(reports[0], (std::vector<CString>{u"-1", loadText, u""}));
    for (size_t n = 1; n < 4; ++n)
        EXPECT_EQ(reports[n], (std::vector<CString>{u"-1", loadText}));
    // One location for each failed command in page order: 172 gives 1.550, 171 gives 1.549, 121
    // gives 1.551 and 119 gives 1.440.
    EXPECT_EQ(locations, (std::vector<CString>{u"1.550", u"1.549", u"1.551", u"1.440"}));
    // The earlier failures are not remembered: the same command 121 now loads the library and
    // clears the error.
    EXPECT_EQ(reports[4], (std::vector<CString>{u"0", u""}));
    // The fixture's handle and the runtime's load reach the same library instance, so the
    // runtime's call shows up in this log.
    EXPECT_NE(sim->Log().find("TomTomPutOnForeground()"), std::string::npos);
}

TEST_F(TomTomCommandsTest, InitialisationAndForegroundResults)
{
    struct Case {
        int code;
        const char* exportName;
        int32_t result;
        const char16_t* message;
    } cases[] = {
        {171, "TomTomInitialize", 0, u""},
        {171, "TomTomInitialize", -2, u"Error initializing TomTom!\r\nReturned Code: -2"},
        {121, "TomTomPutOnForeground", 7, u"Error putting TomTom on foreground!\r\nReturned Code: 7"},
    };
    for (const Case& c : cases) {
        // The result stays set for later calls of that export, so the -2 for initialising is still
        // in force when 121 runs; the message for 121 carries only its own 7.
        sim->SetResult(c.exportName, c.result);
        EXPECT_EQ(RunRows({{c.code, u""}, Report({u"ERRORMSG"})}), (std::vector<CString>{c.message}));
    }
    // The library itself still loads; one export that cannot be found is enough for the second
    // load text.
    platform::SetHiddenExports({"TomTomInitialize"});
    EXPECT_EQ(RunRows({{171, u""}, Report({u"ERRORMSG"})}),
              (std::vector<CString>{u"Error loading TomTomInterface functions!"}));
}

TEST_F(TomTomCommandsTest, IsRunningStoresOneOrZero)
{
    auto setRunning = sim->Get<void (*)(int32_t)>("Sim_SetRunning");
    // A value other than 0 and 1 shows that the answer is normalised: 5 is stored as 1.
    setRunning(5);
    EXPECT_EQ(RunRows({{172, Fields(u"LVAR(1)")}, Report({u"ERRORCODE", u"LVAR(1)"})}),
              (std::vector<CString>{u"0", u"1"}));
    setRunning(0);
    EXPECT_EQ(RunRows({{172, Fields(u"LVAR(1)")}, Report({u"LVAR(1)"})}), (std::vector<CString>{u"0"}));
}

TEST_F(TomTomCommandsTest, CoordinatesFromTheNavigatorAndTheirBuffersGivenBack)
{
    // Text 0 is the first coordinate and text 1 the second, both in navigator units. At factor 1
    // they are divided by 100000: 4512345 becomes 45.12345 and -750000 becomes -7.5.
    sim->SetText(0, "4512345");
    sim->SetText(1, "-750000");
    EXPECT_EQ(RunRows({{119, Fields(u"LVAR(1)¤LVAR(2)¤1")}, Report({u"ERRORCODE", u"LVAR(1)", u"LVAR(2)"})}),
              (std::vector<CString>{u"0", u"45.12345", u"-7.5"}));
    // The second argument is the command's third field; left empty, as in the next run, it arrives
    // as 0.
    EXPECT_NE(sim->Log().find("TomTomGetCoordinates(0,1)"), std::string::npos);
    EXPECT_EQ(sim->Outstanding(), 0);

    // GPS_UNIT empty: the navigator's units are the project's.
    state.flags.gpsUnitFactor = 100000;
    EXPECT_EQ(RunRows({{119, Fields(u"LVAR(1)¤LVAR(2)¤")}, Report({u"LVAR(1)", u"LVAR(2)"})}),
              (std::vector<CString>{u"4512345", u"-750000"}));
    EXPECT_NE(sim->Log().find("TomTomGetCoordinates(0,0)"), std::string::npos);

    struct Case {
        int32_t result;
        const char16_t* code;
        const char16_t* message;
        const char16_t* first;
    } cases[] = {
        // Outside the error range: success, the empty outputs read as 0.
        {5, u"0", u"", u"0"},
        {-1, u"-1", u"Error initializing TomTom!", u"old"},
        {-3, u"-1", u"Error executing comand on TomTom!", u"old"},
    };
    for (const Case& c : cases) {
        sim->SetResult("TomTomGetCoordinates", c.result);
        // Row 33 first puts "old" into LVAR(1), so an output left alone can be told from one that
        // was stored. Result 5 replaces it with 0, while -1 and -3 leave it standing.
        EXPECT_EQ(RunRows({{33, Fields(u"LVAR(1)¤1¤\"old\"")}, {119, Fields(u"LVAR(1)¤LVAR(2)¤0")},
                           Report({u"ERRORCODE", u"ERRORMSG", u"LVAR(1)"})}),
                  (std::vector<CString>{c.code, c.message, c.first}))
            << c.result;
    }
    // What the library handed out goes back to it also when the call failed.
    EXPECT_EQ(sim->Outstanding(), 0);
    // The command needs the releasing export as well, and is refused when only that one is
    // missing.
    platform::SetHiddenExports({"TomTomFreeCharPBuffer"});
    EXPECT_EQ(RunRows({{119, Fields(u"LVAR(1)¤LVAR(2)¤0")}, Report({u"ERRORMSG"})}),
              (std::vector<CString>{u"Error loading TomTomInterface functions!"}));
}

TEST_F(TomTomCommandsTest, LocationInfoStoresNothingOnAFailureButGivesEveryBufferBack)
{
    sim->SetText(0, "Street");
    sim->SetText(1, "City");
    // A text holding just the character with code 1 is expected back as an empty string.
    sim->SetText(2, "\x01");
    sim->SetText(3, "Country");
    EXPECT_EQ(RunRows({{122, Fields(u"\"45.12345\"¤\"-7.5\"¤LVAR(1)¤LVAR(2)¤LVAR(3)¤LVAR(4)")},
                       Report({u"ERRORCODE", u"LVAR(1)", u"LVAR(2)", u"LVAR(3)", u"LVAR(4)"})}),
              (std::vector<CString>{u"0", u"Street", u"City", u"", u"Country"}));
    // Quoted coordinates are converted like plain numbers: "45.12345" is logged as 4512345.
    EXPECT_NE(sim->Log().find("TomTomGetLocationInfo(0,4512345,-750000)"), std::string::npos);
    EXPECT_EQ(sim->Outstanding(), 0);
    sim->SetResult("TomTomGetLocationInfo", -3);
    std::vector<CString> locations;
    EXPECT_EQ(RunRows({{122, Fields(u"\"1\"¤\"2\"¤LVAR(1)¤LVAR(2)¤LVAR(3)¤LVAR(4)")}, Location(locations),
                       Report({u"ERRORCODE", u"ERRORMSG", u"LVAR(1)"})}),
              (std::vector<CString>{u"-1", u"Error executing comand on TomTom!", u""}));
    EXPECT_EQ(locations, (std::vector<CString>{u"1.552"}));
    EXPECT_EQ(sim->Outstanding(), 0);
}

TEST_F(TomTomCommandsTest, NavigateAndShowByKind)
{
    // The first field picks the kind: 0, empty or 1 lead to coordinates, 2 to an address and 3 to
    // a postal code. Fractions of a navigator unit are cut, so 4512345.9 at factor 100000 is sent
    // as 4512345. U+0141 keeps its low byte 0x41 and arrives as A.
    struct Case {
        int code;
        const char16_t* fields;
        double factor;
        const char* logged;
    } cases[] = {
        {120, u"0¤45.12345¤-7.5¤\"Home\"", 1, "TomTomNavigateToCoordinates(0,4512345,-750000,Home)"},
        {120, u"¤45.12345¤-7.5¤\"Home\"", 1, "TomTomNavigateToCoordinates(0,4512345,-750000,Home)"},
        {120, u"1¤4512345.9¤1¤\"\"", 100000, "TomTomNavigateToCoordinates(0,4512345,1,)"},
        {120, u"2¤\"Main St\"¤\"1\"¤\"Town\"¤\"NL\"", 1, "TomTomNavigateToAddress(0,Main St,1,Town,NL)"},
        {120, u"3¤\"1234\"¤\"AB\"¤\"NL\"", 1, "TomTomNavigateToPostalCode(0,1234,AB,NL)"},
        {123, u"0¤45.12345¤-7.5", 1, "TomTomShowCoordinatesOnMap(0,4512345,-750000)"},
        {123, u"2¤\"a\"¤\"b\"¤\"c\"¤\"d\"", 1, "TomTomShowAddressOnMap(0,a,b,c,d)"},
        // A fifth field is not read for a postal code.
        {123, u"3¤\"1234\"¤\"AB\"¤\"NL\"¤\"extra\"", 1, "TomTomShowPostalCodeOnMap(0,1234,AB,NL)"},
        // Only the low byte of a character reaches the library.
        {120, u"3¤\"\u0141\"¤\"b\"¤\"c\"", 1, "TomTomNavigateToPostalCode(0,A,b,c)"},
    };
    for (const Case& c : cases) {
        state.flags.gpsUnitFactor = c.factor;
        EXPECT_EQ(RunRows({{c.code, Fields(c.fields)}, Report({u"ERRORCODE"})}), (std::vector<CString>{u"0"}));
        // The added line end makes the match run to the end of the entry, so extra arguments after
        // the expected ones would fail.
        EXPECT_NE(sim->Log().find(std::string(c.logged) + "\n"), std::string::npos) << c.logged << "\n" << sim->Log();
    }
    // Result ranges: -5 is an error for coordinates and success for an address.
    sim->SetResult("TomTomNavigateToCoordinates", -5);
    // Both exports get the same code, so only the kind of target decides whether it counts as an
    // error.
    sim->SetResult("TomTomNavigateToAddress", -5);
    EXPECT_EQ(RunRows({{120, Fields(u"0¤1¤1¤\"\"")}, Report({u"ERRORMSG"})}),
              (std::vector<CString>{u"Error executing comand on TomTom!"}));
    EXPECT_EQ(RunRows({{120, Fields(u"2¤\"a\"¤\"b\"¤\"c\"¤\"d\"")}, Report({u"ERRORCODE"})}),
              (std::vector<CString>{u"0"}));
}

// A coordinate without a 32-bit value in navigator units is refused, never wrapped.
TEST_F(TomTomCommandsTest, CoordinatesOutsideTheNavigatorsRangeAreRefused)
{
    std::vector<CString> locations;
    // Taken before the page runs; an unchanged log at the end proves that no refused command
    // reached the library.
    const std::string before = sim->Log();
    // At factor 1 a coordinate is multiplied by 100000, so 45123450 would become 4512345000000,
    // far above the 32-bit limit of 2147483647. Each command pairs one such value with a valid
    // one, so a single bad coordinate is enough to refuse it.
    EXPECT_EQ(RunRows({{120, Fields(u"0¤45123450¤1¤\"\"")}, Location(locations),
                       {123, Fields(u"0¤1¤-45123450")}, Location(locations),
                       {122, Fields(u"\"1\"¤\"99999999999\"¤LVAR(1)¤¤¤")}, Location(locations),
                       Report({u"ERRORCODE", u"ERRORMSG"})}),
              (std::vector<CString>{u"-1", u"Coordinate out of the navigator's range!"}));
    EXPECT_EQ(locations, (std::vector<CString>{u"1.441", u"1.442", u"1.552"}));
    EXPECT_EQ(sim->Log(), before);
}

}  // namespace
