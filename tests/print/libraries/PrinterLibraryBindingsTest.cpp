// The printer library bindings against the simulated GT10DLL.DLL, prnlib.dll and
// bbappapi.dll: the load codes of every missing entry point (a simulation built without
// it), the opening failures, the arguments each call passes, the failure protocol of the
// PRN print calls with its continuation rules, and the texts of the bbappapi printer.
#include "PrintSims.h"

#include "print/engine/BBPrinter.h"
#include "print/engine/PrintEngineDll.h"
#include "print/engine/PrnLibrary.h"
#include "support/DeviceFolder.h"

#include "../sim/VendorLayouts.h"

#include <cstddef>
#include <filesystem>
#include <fstream>
#include <type_traits>

namespace {

// ---- The program's entry point types against the vendors' layouts ----------------------------
// A type passes a library the same way as the vendor's when it is the same type or, for
// the point and box records, a pointer to a record of the same size and field layout.
template <typename Program, typename Vendor>
constexpr bool kSameArgument = std::is_same_v<Program, Vendor>;
// Pointers to two different structs are different types, so the general rule would reject this
// pair. Equal size and an equal offset of y stand in for type identity here.
template <>
constexpr bool kSameArgument<const PrintEnginePoint*, const vendor_layout::Point*> =
    sizeof(PrintEnginePoint) == sizeof(vendor_layout::Point) &&
    offsetof(PrintEnginePoint, y) == offsetof(vendor_layout::Point, y);
// Size alone would miss reordered fields: swapping right and bottom leaves the struct as large as
// before but changes their offsets, so the offsets are compared too.
template <>
constexpr bool kSameArgument<const PrintEngineRect*, const vendor_layout::Rect*> =
    sizeof(PrintEngineRect) == sizeof(vendor_layout::Rect) &&
    offsetof(PrintEngineRect, top) == offsetof(vendor_layout::Rect, top) &&
    offsetof(PrintEngineRect, right) == offsetof(vendor_layout::Rect, right) &&
    offsetof(PrintEngineRect, bottom) == offsetof(vendor_layout::Rect, bottom);

// Any pair that is not two plain function pointers ends here as false, so a wrong declaration
// fails the static_assert below with its message.
template <typename Program, typename Vendor>
struct SameEntryPoint : std::false_type {};
// Chosen for two function pointers. The return types must be identical, since the allowance for
// point and box records applies to arguments only.
template <typename R1, typename... A1, typename R2, typename... A2>
struct SameEntryPoint<R1 (*)(A1...), R2 (*)(A2...)> {
    static constexpr bool value = [] {
        // The fold walks both parameter lists in step and would not compile with lists of
        // different length. The discarded branch turns that case into a plain false. For two empty
        // lists the fold is true, so the return type alone decides.
        if constexpr (sizeof...(A1) != sizeof...(A2))
            return false;
        else
            return std::is_same_v<R1, R2> && (kSameArgument<A1, A2> && ...);
    }();
};

// The name is pasted to form both types: PRNOpen compares PRNOpenFunction with
// vendor_layout::PRNOpenFunction. The check runs at compile time, because a call through a wrongly
// typed pointer found by name would otherwise go unnoticed until it ran.
#define EXPECT_VENDOR_LAYOUT(name)                                                                       \
    static_assert(SameEntryPoint<name##Function, vendor_layout::name##Function>::value,                  \
                  #name " is not declared as the vendor's library lays it out")
EXPECT_VENDOR_LAYOUT(IInitialize);
EXPECT_VENDOR_LAYOUT(IUninitialize);
EXPECT_VENDOR_LAYOUT(ISetFont);
EXPECT_VENDOR_LAYOUT(IStartPage);
EXPECT_VENDOR_LAYOUT(IEndPage);
EXPECT_VENDOR_LAYOUT(IEndDoc);
EXPECT_VENDOR_LAYOUT(IAbortDoc);
EXPECT_VENDOR_LAYOUT(IPrintImage);
EXPECT_VENDOR_LAYOUT(IPrintRectangle);
EXPECT_VENDOR_LAYOUT(IPrintEllipse);
EXPECT_VENDOR_LAYOUT(IPrintPolyLine);
EXPECT_VENDOR_LAYOUT(IPrintText);
EXPECT_VENDOR_LAYOUT(PRNOpen);
EXPECT_VENDOR_LAYOUT(PRNClose);
EXPECT_VENDOR_LAYOUT(PRNInitializePrinter);
EXPECT_VENDOR_LAYOUT(PRNTextOut);
EXPECT_VENDOR_LAYOUT(PRNBMPOut);
EXPECT_VENDOR_LAYOUT(PRNGetLastError);
EXPECT_VENDOR_LAYOUT(PRNGetPrinterProperty);
EXPECT_VENDOR_LAYOUT(BBPrinterOpen);
EXPECT_VENDOR_LAYOUT(BBPrinterInit);
EXPECT_VENDOR_LAYOUT(BBPrinterClose);
EXPECT_VENDOR_LAYOUT(BBPrinterWaitUntilPrintEnd);
EXPECT_VENDOR_LAYOUT(BBPrinterPrintBitmap);
EXPECT_VENDOR_LAYOUT(InitPrinter);
EXPECT_VENDOR_LAYOUT(PrintImage);
EXPECT_VENDOR_LAYOUT(DeInit);
EXPECT_VENDOR_LAYOUT(PrintBitmap);
#undef EXPECT_VENDOR_LAYOUT

using print_sims::SimLibrary;
using print_sims::SimulatedLibraryPath;

// Pairs the entry point left out of the simulation with the code Load must return for it.
struct MissingEntryCase {
    const char* entryPoint;
    int code;
};

// ---- Loading ------------------------------------------------------------------------------

TEST(PrinterLibraryLoadTest, AMissingEntryPointGivesItsCodeAndFreesTheLibrary)
{
    SimulatedLibraryPath path;
    // Codes start at 2 because 1 is the answer when the library itself is not found. The last two
    // entry points share code 7, so only the error text tells them apart.
    const std::vector<MissingEntryCase> prn = {
        {"PRNOpen", 2}, {"PRNClose", 3}, {"PRNInitializePrinter", 4}, {"PRNTextOut", 5},
        {"PRNBMPOut", 6}, {"PRNGetLastError", 7}, {"PRNGetPrinterProperty", 7},
    };
    for (const MissingEntryCase& c : prn) {
        SCOPED_TRACE(c.entryPoint);
        // The variant must be in place before Load, which looks up the entry points. A new binding
        // on each pass keeps the state of one failure out of the next.
        path.Use(c.entryPoint);
        PrnLibrary library;
        EXPECT_EQ(library.Load(), c.code);
        EXPECT_FALSE(library.IsLoaded());
        EXPECT_EQ(library.ErrorText(), CString(u"Error loading ") + CString(c.entryPoint) + u" function from dll!");
        // Nothing runs on a library that was freed again.
        SimLibrary sim(u"prnlib.dll");
        EXPECT_EQ(sim.Calls(), std::vector<std::string>{});
    }
    const std::vector<MissingEntryCase> bb = {
        {"BBPrinterOpen", 2}, {"BBPrinterInit", 3}, {"BBPrinterClose", 4},
        {"BBPrinterWaitUntilPrintEnd", 5}, {"BBPrinterPrintBitmap", 6},
    };
    // Here each entry point has a code of its own, 2 to 6, so the code alone identifies what is
    // missing.
    for (const MissingEntryCase& c : bb) {
        SCOPED_TRACE(c.entryPoint);
        path.Use(c.entryPoint);
        BBPrinter printer;
        EXPECT_EQ(printer.Load(), c.code);
        EXPECT_FALSE(printer.IsLoaded());
        EXPECT_EQ(printer.ErrorText(), CString(u"Error loading ") + CString(c.entryPoint) + u" function from dll!");
    }
    // The codes run from 2 to 13 in the order of this list, so inserting an entry point in the
    // middle would shift the codes after it.
    const std::vector<MissingEntryCase> engine = {
        {"IInitialize", 2}, {"IUninitialize", 3}, {"ISetFont", 4}, {"IStartPage", 5},
        {"IEndPage", 6}, {"IEndDoc", 7}, {"IAbortDoc", 8}, {"IPrintImage", 9},
        {"IPrintRectangle", 10}, {"IPrintEllipse", 11}, {"IPrintPolyLine", 12}, {"IPrintText", 13},
    };
    for (const MissingEntryCase& c : engine) {
        SCOPED_TRACE(c.entryPoint);
        path.Use(c.entryPoint);
        PrintEngineDll library;
        EXPECT_EQ(library.Load(u"\\QClient\\GT10DLL.DLL", 1, 2, 3, 4, 5, 6), c.code);
        EXPECT_FALSE(library.IsLoaded());
        EXPECT_EQ(library.StartPage(), 1) << "a binding that is not loaded calls nothing";
    }
}

TEST(PrinterLibraryLoadTest, ALibraryMissingFromThePathGivesOne)
{
    SimulatedLibraryPath path;
    // Constructing SimulatedLibraryPath already makes the simulations loadable, so the path is
    // emptied after it. Code 1 then means that the library was not found, as opposed to found but
    // incomplete.
    platform::SetLibraryPath({});
    PrnLibrary prn;
    EXPECT_EQ(prn.Load(), 1);
    EXPECT_EQ(prn.ErrorText(), CString(u"Error loading prnlib.dll"));
    BBPrinter printer;
    EXPECT_EQ(printer.Load(), 1);
    EXPECT_EQ(printer.ErrorText(), CString(u"Error loading bbappapi.dll"));
    PrintEngineDll engine;
    EXPECT_EQ(engine.Load(u"GT10DLL.DLL", 0, 0, 0, 0, 0, 0), 1);
}

// A library that a project package put into the working folder never runs: the path the
// print-DLL back-end gives names the library, which is looked for on the library path only.
TEST(PrinterLibraryLoadTest, LibrariesLoadThroughTheLibraryPathOnly)
{
    DeviceFolder device;
    std::filesystem::create_directories(device.Path() / "QClient");
    const std::filesystem::path simulated(testing_support::build_paths::qclient_print_sim_dir);
    // The copy is a working library at exactly the path passed to Load below. A loader that
    // resolved that path in the device folder would find it and return 0 instead of 1.
    std::filesystem::copy_file(simulated / "GT10DLL.so", device.Path() / "QClient" / "GT10DLL.DLL");
    SimulatedLibraryPath path;
    platform::SetLibraryPath({});
    PrintEngineDll engine;
    EXPECT_EQ(engine.Load(u"\\QClient\\GT10DLL.DLL", 0, 0, 0, 0, 0, 0), 1);
    EXPECT_FALSE(engine.IsLoaded());

    // With the simulations back on the library path the identical call succeeds, which shows that
    // the path caused the failure above and not the name or the arguments. Reusing the same object
    // also shows that a failed Load does not block a later one.
    path.Use("");
    EXPECT_EQ(engine.Load(u"\\QClient\\GT10DLL.DLL", 0, 0, 0, 0, 0, 0), 0);
    EXPECT_TRUE(engine.IsLoaded());
    EXPECT_EQ(engine.Unload(), 0);
}

TEST(PrinterLibraryLoadTest, OpeningFailuresCloseAndFreeThePrnLibrary)
{
    SimulatedLibraryPath path;
    // The simulation is held open beside the binding, so results can be arranged before Load and
    // the log read after the binding has closed.
    SimLibrary sim(u"prnlib.dll");
    struct Case {
        const char* failing;
        int code;
        const char16_t* text;
        std::vector<std::string> calls;
    };
    // Load opens, initialises and then asks for the continuation status, stopping at the first
    // failure. PRNClose follows in each case, even when PRNOpen itself was refused; the bbappapi
    // binding below differs in this.
    const std::vector<Case> cases = {
        {"PRNOpen", -100, u"Error opening printer driver!", {"PRNOpen()", "PRNClose()"}},
        {"PRNInitializePrinter", -101, u"Error initializing printer!",
         {"PRNOpen()", "PRNInitializePrinter()", "PRNClose()"}},
        {"PRNGetPrinterProperty", -102, u"Error getting printer continuation status!",
         {"PRNOpen()", "PRNInitializePrinter()", "PRNGetPrinterProperty()", "PRNClose()"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.failing);
        sim.Reset();
        // The first call of the named entry point answers 9. Load returns its own fixed code for
        // the failed step, so the 9 shows up in none of the expected values.
        sim.SetResult(c.failing, 1, 9);
        PrnLibrary library;
        EXPECT_EQ(library.Load(), c.code);
        EXPECT_FALSE(library.IsLoaded());
        EXPECT_EQ(library.ErrorText(), CString(c.text));
        EXPECT_EQ(sim.Calls(), c.calls);
    }
}

TEST(PrinterLibraryLoadTest, BBPrinterOpensInitialisesAndCloses)
{
    SimulatedLibraryPath path;
    SimLibrary sim(u"bbappapi.dll");
    {
        // An answer of 0 from BBPrinterOpen means there is no printer handle, so Load gives -100
        // and has nothing to pass to BBPrinterClose.
        sim.SetResult("BBPrinterOpen", 1, 0);
        BBPrinter printer;
        EXPECT_EQ(printer.Load(), -100);
        EXPECT_EQ(printer.ErrorText(), CString(u"Error opening printer driver!"));
        EXPECT_FALSE(printer.IsLoaded());
    }
    EXPECT_EQ(sim.Calls(), (std::vector<std::string>{"BBPrinterOpen(0)"})) << "no close without a printer";
    sim.Reset();
    {
        sim.SetResult("BBPrinterInit", 1, 5);
        BBPrinter printer;
        EXPECT_EQ(printer.Load(), 0) << "what BBPrinterInit answers is not looked at";
        // The handle 0x4242 is 16962 in decimal, which is how it appears as the first argument in
        // the log below.
        EXPECT_EQ(printer.Printer(), 0x4242u);
    }
    // The log is read after the inner scope has ended, because it is the destructor that adds the
    // BBPrinterClose call.
    EXPECT_EQ(sim.Calls(),
              (std::vector<std::string>{"BBPrinterOpen(0)", "BBPrinterInit(16962)", "BBPrinterClose(16962)"}))
        << "destroying a loaded binding closes it";
}

// ---- The PRN print calls and their continuation rules -------------------------------------

struct ContinuationCase {
    const char* name;
    int status;                    // the continuation status the printer reports
    std::vector<int> textResults;  // results of the PRNTextOut calls in turn (0 when not given)
    int lastError;
    // Receives a binding that is already loaded, so one loop can drive texts, bitmaps, ESC F and
    // the job calls alike.
    std::function<int(PrnLibrary&)> call;
    int result;
    std::vector<std::string> sent;  // the PRNTextOut and PRNGetLastError calls after loading
    const char16_t* errorText = u"";
};

// A refused output takes one of two paths. With continuation status 1 the binding sends ESC E, and
// an accepted ESC E turns the failure into success. With status 0, or when ESC E is refused as
// well, it reads the last error and sends the cancel character.
TEST(PrnLibraryTest, ContinuationRules)
{
    SimulatedLibraryPath path;
    SimLibrary sim(u"prnlib.dll");
    const auto text = [](PrnLibrary& library) { return library.PrintText(u"AB"); };
    // The file does not exist, so the bitmap fails without an arranged result. The rows using it
    // therefore start at the ESC E or at the cancel.
    const auto bitmap = [](PrnLibrary& library) { return library.PrintBitmap(u"\\missing.bmp"); };
    // The log gives the length first and writes control characters as \x and two hex digits, so
    // ESC and E count as 2 characters although they take five here.
    const std::string escE = "PRNTextOut(2,\\x1BE)";
    const std::string cancel = "PRNTextOut(1,\\x18)";
    // Example with status 1 and results {4, 13}: the text is answered 4, ESC E is answered 13, the
    // last error is read, the cancel is sent and the call returns -1. EndJob has its own results:
    // in mode 1 an answer of 13 gives INT32_MIN, while 16 gives the last error 5. If the last
    // error is 0, the refused answer itself is returned, such as 7, so that a failure does not
    // look like success.
    const std::vector<ContinuationCase> cases = {
        {"a text accepted", 0, {}, 0, text, 0, {"PRNTextOut(2,AB)"}},
        {"an empty text calls nothing", 0, {}, 0, [](PrnLibrary& l) { return l.PrintText(u""); }, 0, {}},
        {"status 1: a failed text ended by an accepted ESC E succeeds", 1, {4}, 0, text, 0,
         {"PRNTextOut(2,AB)", escE}},
        {"status 0: a failed text is cancelled", 0, {4}, 0, text, -2,
         {"PRNTextOut(2,AB)", "PRNGetLastError()", cancel}},
        {"status 1: ESC E answered 13 cancels the job", 1, {4, 13}, 0, text, -1,
         {"PRNTextOut(2,AB)", escE, "PRNGetLastError()", cancel}},
        // Fault caught: a refused ESC E whose cancel found no error code counted as printed.
        {"status 1: a refused ESC E fails even when the last error is 0", 1, {4, 7}, 0, text, -1,
         {"PRNTextOut(2,AB)", escE, "PRNGetLastError()", cancel}},
        {"EndJob in mode 1 answered 13 gives 0x80000000", 0, {13}, 0,
         [](PrnLibrary& l) { return l.EndJob(1); }, INT32_MIN, {escE, "PRNGetLastError()", cancel}},
        {"EndJob in mode 1 answered 12 to 15 only", 0, {16}, 5, [](PrnLibrary& l) { return l.EndJob(1); }, 5,
         {escE, "PRNGetLastError()", cancel}},
        {"EndJob in mode 0 answered 13 gives the last error", 0, {13}, 5,
         [](PrnLibrary& l) { return l.EndJob(0); }, 5, {escE, "PRNGetLastError()", cancel}},
        {"EndJob refused with last error 0 is still a failure", 0, {7}, 0,
         [](PrnLibrary& l) { return l.EndJob(0); }, 7, {escE, "PRNGetLastError()", cancel}},
        {"EndJob accepted", 0, {}, 0, [](PrnLibrary& l) { return l.EndJob(1); }, 0, {escE}},
        {"Finish ends the job in the continuation status's mode", 1, {13}, 0,
         [](PrnLibrary& l) { return l.Finish(); }, 0, {escE, "PRNGetLastError()", cancel}},
        {"CancelJob gives the last error", 0, {}, 9, [](PrnLibrary& l) { return l.CancelJob(); }, 9,
         {"PRNGetLastError()", cancel}},
        {"ESC F alone for 0", 0, {}, 0, [](PrnLibrary& l) { return l.SendEscF(0); }, 0, {"PRNTextOut(2,\\x1BF)"}},
        {"ESC F and the character", 0, {}, 0, [](PrnLibrary& l) { return l.SendEscF(3); }, 0,
         {"PRNTextOut(3,\\x1BF\\x03)"}},
        {"ESC F refused, status 0", 0, {4}, 0, [](PrnLibrary& l) { return l.SendEscF(3); }, -2,
         {"PRNTextOut(3,\\x1BF\\x03)", "PRNGetLastError()", cancel}},
        {"a bitmap the library cannot read, status 1, ESC E accepted", 1, {}, 0, bitmap, 0, {escE}},
        {"a bitmap the library cannot read, status 1, ESC E refused", 1, {7}, 3, bitmap, -2,
         {escE, "PRNGetLastError()", cancel}, u"Error printing image file!"},
        {"a bitmap the library cannot read, status 0", 0, {}, 3, bitmap, -3, {"PRNGetLastError()", cancel},
         u"Error printing image file!"},
    };
    for (const ContinuationCase& c : cases) {
        SCOPED_TRACE(c.name);
        sim.Reset();
        // Both values are set before Load, because Load itself asks the printer for the
        // continuation status and the binding acts on what it read.
        sim.Get<void (*)(int32_t)>("Sim_SetContinuationStatus")(c.status);
        sim.Get<void (*)(int32_t)>("Sim_SetLastError")(c.lastError);
        PrnLibrary library;
        ASSERT_EQ(library.Load(), 0);
        EXPECT_EQ(library.ContinuationStatus(), c.status);
        // Calls are counted from 1, so element i sets the answer of call i + 1: {4, 13} makes the
        // first PRNTextOut answer 4 and the second 13.
        for (size_t i = 0; i < c.textResults.size(); ++i)
            if (c.textResults[i] != 0)
                sim.SetResult("PRNTextOut", static_cast<int32_t>(i + 1), c.textResults[i]);
        // Removes the calls made by Load from the log. Reset would not do here, since the status
        // and results just arranged must still apply to the call under test.
        sim.ClearLog();
        EXPECT_EQ(c.call(library), c.result);
        // Other entry points are filtered out, so the rows describe only the text and error
        // traffic that the continuation rules decide.
        std::vector<std::string> sent;
        for (const std::string& call : sim.Calls())
            if (call.starts_with("PRNTextOut") || call.starts_with("PRNGetLastError"))
                sent.push_back(call);
        EXPECT_EQ(sent, c.sent);
        // A refused text or job call leaves the error text empty; of these rows only the failed
        // bitmaps set one.
        EXPECT_EQ(library.ErrorText(), CString(c.errorText));
    }
}

TEST(PrnLibraryTest, EveryOperationOfAClosedBindingSaysSo)
{
    // No library is loaded or put on the path, so each operation has to notice the closed state by
    // itself.
    PrnLibrary library;
    const std::vector<std::function<int()>> operations = {
        [&] { return library.PrintText(u"x"); }, [&] { return library.PrintBitmap(u"x"); },
        [&] { return library.SendEscF(1); },     [&] { return library.EndJob(1); },
        [&] { return library.Finish(); },        [&] { return library.CancelJob(); },
        [&] { return library.ReadContinuationStatus(); },
    };
    // A refused ESC E after a text also gives -1, so the error text is checked as well: it is what
    // separates a closed binding from a refused print.
    for (const auto& operation : operations) {
        EXPECT_EQ(operation(), -1);
        EXPECT_EQ(library.ErrorText(), CString(u"Printer not initialized!"));
    }
    // Closing a binding that was never opened counts as success, unlike the operations above.
    EXPECT_EQ(library.Close(), 0);
}

TEST(PrnLibraryTest, TheBitmapFileReachesTheLibraryAsAWideName)
{
    DeviceFolder device;
    // The umlaut and accent would be damaged by a narrowing conversion of the name. The short
    // content is enough, as the simulation only hands the bytes back.
    std::ofstream(device.Path() / "pägé.bmp", std::ios::binary) << "BMpage";
    SimulatedLibraryPath path;
    SimLibrary sim(u"prnlib.dll");
    PrnLibrary library;
    ASSERT_EQ(library.Load(), 0);
    EXPECT_EQ(library.PrintBitmap(u"\\pägé.bmp"), 0);
    ASSERT_EQ(sim.PageCount(), 1);
    EXPECT_EQ(sim.PageName(0), "\\pägé.bmp");
    // Matching bytes show that the simulated library could open the file by the name it received,
    // beyond merely logging that name.
    EXPECT_EQ(sim.PageBytes(0), "BMpage");
    EXPECT_EQ(library.Close(), 0);
    EXPECT_EQ(sim.Calls().back(), "PRNClose()");
}

// ---- bbappapi.dll printer ---------------------------------------------------------------------

TEST(BBPrinterTest, PrintoutResultsAndTexts)
{
    SimulatedLibraryPath path;
    SimLibrary sim(u"bbappapi.dll");
    struct Case {
        const char* name;
        uint32_t waitResult;
        int result;
        const char16_t* text;
    };
    // A wait result of 0 is success; the other values give -2, with the value in the text. The
    // largest 32-bit value tells the formats apart, as a signed one would print -1.
    const std::vector<Case> cases = {
        {"the printout ended", 0, 0, u""},
        {"BBPrinterWaitUntilPrintEnd returning 7", 7, -2, u"Error finishing printout(7)!"},
        {"the value is written unsigned", 0xFFFFFFFFu, -2, u"Error finishing printout(4294967295)!"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        sim.Reset();
        sim.Get<void (*)(uint32_t)>("Sim_SetWaitResult")(c.waitResult);
        BBPrinter printer;
        ASSERT_EQ(printer.Load(), 0);
        EXPECT_EQ(printer.WaitUntilPrintEnd(), c.result);
        EXPECT_EQ(printer.ErrorText(), CString(c.text));
    }
    sim.Reset();
    BBPrinter printer;
    ASSERT_EQ(printer.Load(), 0);
    EXPECT_EQ(printer.PrintBitmap(u"\\none.bmp"), -2);
    EXPECT_EQ(printer.ErrorText(), CString(u"Error printing image file!"));
    // The missing file still reaches the library with the printer handle, so the -2 comes after
    // the call and not from a check made before it.
    EXPECT_EQ(sim.Calls().back(), "BBPrinterPrintBitmap(16962,\\none.bmp,0)");
    EXPECT_EQ(printer.Close(), 0);
    // After Close the same object answers -1 instead of -2, which lets a caller tell a closed
    // printer from a failed printout.
    EXPECT_EQ(printer.PrintBitmap(u"\\none.bmp"), -1);
    EXPECT_EQ(printer.WaitUntilPrintEnd(), -1);
    EXPECT_EQ(printer.ErrorText(), CString(u"Printer not initialized!"));
}

// ---- GT10DLL.DLL ------------------------------------------------------------------------------

TEST(PrintEngineDllTest, EveryCallPassesZeroAndTheEngineFirst)
{
    SimulatedLibraryPath path;
    SimLibrary sim(u"GT10DLL.DLL");
    PrintEngineDll library;
    EXPECT_EQ(library.StartPage(), 1) << "before Load";
    EXPECT_EQ(library.Unload(), 1) << "before Load";
    ASSERT_EQ(library.Load(u"\\QClient\\GT10DLL.DLL", 1, -2, 3, 4, 5, 6), 0);
    // The engine value 0x6710 is 26384 in decimal, the second argument of every logged call after
    // IInitialize.
    EXPECT_EQ(library.Engine(), 0x6710u);
    const std::array<PrintEnginePoint, 2> points = {{{1, 2}, {30, 40}}};
    // The flags alternate so that two neighbours passed in the wrong order would change the
    // 1,0,1,0 expected in the log.
    EXPECT_EQ(library.SetFont(u"Tahoma", 12, true, false, true, false), 0);
    EXPECT_EQ(library.StartPage(), 0);
    // Filled in by the binding as an output. It starts at 0, so the 24 checked below can only come
    // from the call.
    int32_t height = 0;
    EXPECT_EQ(library.PrintText(u"Grüße", PrintEngineRect{5, 6, 7, 8}, 2, height), 0);
    EXPECT_EQ(height, 24) << "the printed height the library reports";
    EXPECT_EQ(library.PrintRectangle(1, 2, 3, 4), 0);
    EXPECT_EQ(library.PrintEllipse(5, 6, 7, 8), 0);
    EXPECT_EQ(library.PrintPolyLine(points.data(), 2), 0);
    // Only the first IPrintImage is refused. The 33 comes back unchanged, and the page and
    // document calls after it still go through, so a failed picture does not shut the binding.
    sim.SetResult("IPrintImage", 1, 33);
    EXPECT_EQ(library.PrintImage(u"\\a.bmp", 9, 10, height), 33) << "the library's result";
    EXPECT_EQ(library.EndPage(), 0);
    EXPECT_EQ(library.EndDoc(), 0);
    EXPECT_EQ(library.AbortDoc(), 0);
    EXPECT_EQ(library.Unload(), 0);
    EXPECT_FALSE(library.IsLoaded());
    // The log starts with IInitialize, so the StartPage and Unload calls made before Load reached
    // no library. IInitialize has no engine argument yet, since the engine exists only once it has
    // succeeded.
    EXPECT_EQ(sim.Calls(), (std::vector<std::string>{
                               "IInitialize(0,1,-2,3,4,5,6)",
                               "ISetFont(0,26384,Tahoma,12,1,0,1,0)",
                               "IStartPage(0,26384)",
                               "IPrintText(0,26384,Grüße,5,6,7,8,2)",
                               "IPrintRectangle(0,26384,1,2,3,4)",
                               "IPrintEllipse(0,26384,5,6,7,8)",
                               "IPrintPolyLine(0,26384,1,2 30,40,2)",
                               "IPrintImage(0,26384,\\a.bmp,9,10)",
                               "IEndPage(0,26384)",
                               "IEndDoc(0,26384)",
                               "IAbortDoc(0,26384)",
                               "IUninitialize(0,26384)",
                           }));
    // A refused initialisation opened no document: the library is freed again without
    // IUninitialize, and the next load starts afresh. Before, it stayed loaded and the
    // next load reused it.
    sim.Reset();
    // Counted while the binding is unloaded, so it covers only references held elsewhere. The same
    // count after the refused load proves that the binding gave back the one it took.
    const int held = platform::GetLibraryReferences(sim.Module());
    sim.SetResult("IInitialize", 1, 44);
    EXPECT_EQ(library.Load(u"GT10DLL.DLL", 0, 0, 0, 0, 0, 0), 44) << "IInitialize's result";
    EXPECT_FALSE(library.IsLoaded());
    EXPECT_EQ(platform::GetLibraryReferences(sim.Module()), held) << "the library was freed";
    EXPECT_EQ(library.StartPage(), 1) << "nothing is called without the library";
    // Unload answers 1 as it did before the first Load, so a refused load leaves the binding in
    // the same state as a new one.
    EXPECT_EQ(library.Unload(), 1);
    EXPECT_EQ(sim.CallCount("IUninitialize"), 0);
    EXPECT_EQ(sim.CallCount("IStartPage"), 0);
}

}  // namespace
