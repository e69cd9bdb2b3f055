// Windows printing through the PrinterCE component, seen by a recording component: the
// order of the job's calls (printer selection with its port and baud constants, network
// addresses, retries on the virtual clock, page set-up, counting pass, output file), the
// tags as component calls (texts and their positions, fonts, shapes, pictures, barcodes,
// page ends with header and footer), the line taking, and a missing component.
#include "PrinterCeRecorder.h"

#include "../engine/TagOperationsSupport.h"

#include "platform/Clock.h"
#include "platform/imaging/Image.h"
#include "print/engine/PrintReport.h"
#include "print/pages/PrinterCePrinting.h"
#include "runtime/AppState.h"
#include "support/DeviceFolder.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <tuple>

namespace {

using printerce_testing::Recording;
using printerce_testing::ScopedRecordingPrinterCe;

using testing_support::ReadBytes;

// Sets up one print job with its printer profile, context, folder, virtual clock and a recording
// component, so that a test sees a report as an ordered list of component calls. A test first
// adjusts the profile or the recording, then calls Print, and only then reads Calls, Body or
// Errors. Print gives 1 for a printed report and 0 for a failed one. Waits and retries advance the
// virtual clock, so the tests can compare exact milliseconds without real delays.
class PrinterCeJob {
public:
    explicit PrinterCeJob(int type = 3)
    {
        state.messages.SetDefaultPrintMessages();
        state.currentPrinter.printerType = type;
        context.appState = &state;
        context.SetDataSlotCount(20);
        // The folder is only named here, not created; the barcode and PCX tests create it
        // themselves because their jobs write a temporary picture below it.
        context.appFolder = folder.Device("app");
        // Port 1 and baud code 1 both have constants, so a test that leaves the profile alone gets
        // past the selection, as Select(3,0,0).
        state.currentPrinter.portNumber = 1;
        state.currentPrinter.baudRateCode = 1;
    }
    // Runs the template; to a file when `output` is given.
    int Print(const std::string& text, const std::string& output = std::string())
    {
        folder.WriteFile("report.txt", text);
        CString remote;
        // An empty output name passes an empty target, which leaves the job on the profile's
        // connection; a given name is placed inside the test's own folder.
        result = PrintReport(context, folder.Device("report.txt"), CString(), CString(), CString(), CString(), nullptr,
                             &remote, output.empty() ? CString() : folder.Device(output), ui::HWND());
        return result;
    }
    // Successive components of a job write into the same recording, so a failed attempt or a
    // counting pass stands in this list ahead of the printed run.
    const Recording& Calls() const { return *component.recording; }
    std::string Errors() const { return context.errorText.ToUtf8(); }
    // The calls of the body up to the end of the document; the templates start the body
    // with TP, which the job executes before it sets the first position.
    std::vector<std::string> Body() const
    {
        const std::vector<std::string>& all = Calls().calls;
        std::vector<std::string> body;
        bool in = false;
        for (const std::string& call : all) {
            // A printed job ends in NewPage, EndJob, Release, so the third entry from the end is
            // the closing page end. Comparing addresses as well as texts keeps an earlier NewPage
            // inside the body from ending the search.
            if (call == "NewPage" && &call == &all[all.size() - 3])
                break;
            // The flag is tested before it is set below, so the SetPosY that closes the page
            // set-up is not itself part of the body.
            if (in)
                body.push_back(call);
            if (call.rfind("SetPosY(", 0) == 0 && !in)
                in = true;
        }
        return body;
    }

    DeviceFolder folder;
    // The context holds a pointer to this state, so the state is declared first and destroyed last
    // of the two.
    AppState state;
    PrintContext context;
    int result = 0;
    platform::VirtualClock clock;
    // Must stay below the clock it refers to: members are built in this order and destroyed in
    // reverse, so the clock outlives its use.
    platform::ScopedClock useClock{clock};
    ScopedRecordingPrinterCe component;
};

// Turns literals into the strings that the recording holds. The round brackets of the call also
// matter inside EXPECT_EQ, where the commas of a bare braced list would be taken as separators of
// macro arguments.
std::vector<std::string> Lines(std::initializer_list<const char*> lines)
{
    return std::vector<std::string>(lines.begin(), lines.end());
}

TEST(PrinterCeJob, SelectsThePrinterWithTheProfilesConstants)
{
    struct Case {
        const char* name;
        int type;
        int connection;
        int port;
        const char* portText;
        int baud;
        std::vector<std::string> selection;
    };
    // Serial rows translate both codes: port 9 with baud code 9 becomes 17 and 5. Connection 1
    // selects 3 whatever the port number says, yet still translates the baud code. Connection 4
    // gives 9 or 10 depending on the port text, where "0" counts as no port, and sends the address
    // before selecting. Type -10 leaves the choice to the component and makes no Select call.
    const Case cases[] = {
        {"COM1 at baud code 1", 3, 0, 1, "", 1, Lines({"Select(3,0,0)"})},
        {"COM9 at baud code 9", 3, 0, 9, "", 9, Lines({"Select(3,17,5)"})},
        {"COM3 at baud code 4", 7, 0, 3, "", 4, Lines({"Select(7,4,1)"})},
        {"AsciiCE connection", 3, 1, 5, "", 6, Lines({"Select(3,3,2)"})},
        {"network without port", 3, 4, 0, "0", 0, Lines({"SetAddress(printhost)", "Select(3,9,0)"})},
        {"network with port", 3, 4, 0, "9100", 0,
         Lines({"SetAddress(+1)", "SetAddress(printhost)", "SetAddress(+2)", "SetAddress(9100)", "Select(3,10,0)"})},
        {"the component's own choice", -10, 0, 0, "", 0, Lines({"Choose(-10)"})},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PrinterCeJob job(c.type);
        job.state.currentPrinter.connectionType = c.connection;
        job.state.currentPrinter.portNumber = c.port;
        job.state.currentPrinter.portText = CString(c.portText);
        job.state.currentPrinter.serverText = u"printhost";
        job.state.currentPrinter.baudRateCode = c.baud;
        EXPECT_EQ(job.Print("<EF>"), 1) << job.Errors();
        const std::vector<std::string>& calls = job.Calls().calls;
        ASSERT_GE(calls.size(), 3u + c.selection.size());
        EXPECT_EQ(calls[1], "SelectSwitch(1)");
        // The selection stands between the two SelectSwitch calls from index 2 on. For the network
        // case with a port it has five entries, so SelectSwitch(0) is expected at index 7 and
        // Measure(6) at index 8.
        EXPECT_EQ(std::vector<std::string>(calls.begin() + 2, calls.begin() + 2 + static_cast<long>(c.selection.size())),
                  c.selection);
        EXPECT_EQ(calls[2 + c.selection.size()], "SelectSwitch(0)");
        EXPECT_EQ(calls[3 + c.selection.size()], "Measure(6)");
    }
}

// A port or baud rate without a constant reached the component with whatever happened
// to be passed; now nothing is selected and nothing printed.
TEST(PrinterCeJob, APortOrBaudWithoutConstantSelectsNothing)
{
    // Each pair spoils one value and keeps the other at a valid 1, so a port and a baud rate are
    // each shown to stop the job alone.
    for (const auto& [port, baud] : {std::pair{12, 1}, {0, 1}, {1, 0}, {1, 10}}) {
        PrinterCeJob job;
        job.state.currentPrinter.portNumber = port;
        job.state.currentPrinter.baudRateCode = baud;
        EXPECT_EQ(job.Print("<CT L 0 0 50>x</CT><EF>"), 0);
        EXPECT_EQ(job.Errors(), "3:Error selecting printer.");
        // Without an opening bracket the name also matches SelectSwitch, so this shows that the
        // job stops before it even touches the switch.
        EXPECT_EQ(job.Calls().Count("Select"), 0) << job.Calls().Joined();
        EXPECT_EQ(job.Calls().Count("PrintText"), 0);
    }
}

TEST(PrinterCeJob, SelectionIsRetriedOnTheClock)
{
    PrinterCeJob job;
    // One result is used up per attempt: two refusals, then success on the third.
    job.component.recording->selectResults = {0, 0, 1};
    const int64_t start = job.clock.MonotonicMs();
    EXPECT_EQ(job.Print("<EF>"), 1) << job.Errors();
    std::vector<std::string> creations;
    for (const std::string& call : job.Calls().calls)
        if (call.rfind("Create@", 0) == 0)
            creations.push_back(call.substr(7));
    // A refused selection is followed by a wait of 3000 ms and a newly created component, so the
    // creations stand at 0, 3000 and 6000 ms after the start. Each of the three is released, which
    // the count of Release below confirms.
    EXPECT_EQ(creations, (std::vector<std::string>{std::to_string(start), std::to_string(start + 3000),
                                                  std::to_string(start + 6000)}));
    EXPECT_EQ(job.Calls().Count("Select("), 3);
    EXPECT_EQ(job.Calls().Count("Release"), 3);

    // This second fixture lives inside the first one's scope, so its clock and component are in
    // use from here on and are given back before those of the first.
    PrinterCeJob never;
    // Five refusals are more than the job asks for, so it is the job's own limit of four attempts
    // that ends the loop, not the end of this list.
    never.component.recording->selectResults = {0, 0, 0, 0, 0};
    EXPECT_EQ(never.Print("<EF>"), 0);
    EXPECT_EQ(never.Errors(), "3:Error selecting printer.");
    EXPECT_EQ(never.Calls().Count("Select("), 4) << "the first attempt and three more";
    EXPECT_EQ(never.Calls().calls.back(), "Release");
}

TEST(PrinterCeJob, PageSetUpFromTheLeadingTags)
{
    struct Case {
        const char* name;
        int type;
        const char* text;
        std::vector<std::string> setUp;
    };
    // Without PP neither PageSize nor LineWidth is called. The first number of Paper is 0 for
    // printer type 3, 1 for type 9 with a given height and 2 when the height is 0. A colour tag
    // changes the fifth number from 0 to 4 and is itself executed before Paper. The colour
    // 255000000 carries red in its first three digits and reaches the component as 255, red in the
    // lowest byte as in a Windows COLORREF.
    const Case cases[] = {
        {"a page of 297 mm on a roll printer", 3, "<NI 1><PR 8><PP 210 297 5 6 7 8><EF>",
         Lines({"PageSize(5,1,210,297,5,6,7,8)", "Paper(0,0,2,2,0,1,0,0)", "LineWidth(210)", "SetPosY(0)"})},
        {"a sheet printer", 9, "<PP 210 297 0 0 0 0><EF>",
         Lines({"PageSize(5,1,210,297,0,0,0,0)", "Paper(1,0,2,2,0,1,0,0)", "LineWidth(210)", "SetPosY(0)"})},
        {"height 0: 560 mm pages", 9, "<PP 80 0 0 0 0 0><EF>",
         Lines({"PageSize(5,1,80,560,0,0,0,0)", "Paper(2,0,2,2,0,1,0,0)", "LineWidth(80)", "SetPosY(0)"})},
        {"no PP", 3, "<EF>", Lines({"Paper(0,0,2,2,0,1,0,0)", "SetPosY(0)"})},
        {"colour in the template", 3, "<FC 255000000><EF>",
         Lines({"SetTextColour(255)", "Paper(0,0,2,2,4,1,0,0)", "SetPosY(0)"})},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PrinterCeJob job(c.type);
        EXPECT_EQ(job.Print(c.text), 1) << job.Errors();
        const std::vector<std::string>& calls = job.Calls().calls;
        const auto at = std::find(calls.begin(), calls.end(), "Measure(6)");
        ASSERT_NE(at, calls.end());
        // Measure(6) marks the end of the selection, so the set-up is read from the call right
        // after it, and a missing or additional call shifts the comparison.
        EXPECT_EQ(std::vector<std::string>(at + 1, at + 1 + static_cast<long>(c.setUp.size())), c.setUp);
        EXPECT_EQ(std::vector<std::string>(calls.end() - 3, calls.end()),
                  Lines({"NewPage", "EndJob", "Release"}));
    }
}

TEST(PrinterCeJob, ErrorsOfTheLeadingTags)
{
    struct Case {
        const char* text;
        const char* error;
    };
    // The same faulty CT reports 38 in both places, but the second line depends on where it
    // stands: 5 among the leading tags, 18 once TP has begun the body. A template without EF gives
    // 18 alone. Messages are joined by CR LF in the order they arise.
    const Case cases[] = {
        {"<NI 1 2><EF>", "6:Wrong Number of arguments for the function:NI"},
        {"<CT L 0 0>x</CT><EF>", "38:Wrong Number of arguments for the function:CT\r\n5:Error reading printer layout."},
        {"<PR><EF>", "688:Wrong Number of arguments for the function:PR"},
        {"<PP 1 2 3><EF>", "9:Wrong Number of arguments for the function:PP"},
        {"<TP><CT L 0 0>x</CT><EF>", "38:Wrong Number of arguments for the function:CT\r\n"
                           "18:Error reading printer layout or end of layout not found!"},
        {"<TP><CT L 0 0 5>no end", "18:Error reading printer layout or end of layout not found!"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        PrinterCeJob job;
        EXPECT_EQ(job.Print(c.text), 0);
        EXPECT_EQ(job.Errors(), c.error);
        // A failed job still gives its component back, but must not end the document, since that
        // would hand a half-built report to the printer.
        EXPECT_EQ(job.Calls().calls.back(), "Release");
        EXPECT_EQ(job.Calls().Count("EndJob"), 0);
    }
}

TEST(PrinterCeJob, CountingPassIsDiscarded)
{
    PrinterCeJob job;
    // PT prints the total number of pages, which is not known while page 1 is being printed, so
    // the report runs once for counting before it is printed.
    EXPECT_EQ(job.Print("<CT L 0 0 50>page</CT><EP><PT L 0 0 50><EF>"), 1) << job.Errors();
    const std::string calls = job.Calls().Joined();
    EXPECT_NE(calls.find("Discard\nRelease\n"), std::string::npos) << calls;
    EXPECT_EQ(job.Calls().Count("Discard"), 1);
    EXPECT_EQ(job.Calls().Count("EndJob"), 1);
    EXPECT_TRUE(job.Calls().Has("PrintText(2)")) << "the printed run knows the two pages";
    // The counting pass ends its page without a new page on the component.
    EXPECT_EQ(job.Calls().Count("NewPage"), 2) << calls;
}

TEST(PrinterCeJob, OutputFileReplacesTheTargetAndNetworkRowsNoLongerApply)
{
    PrinterCeJob job;
    job.state.currentPrinter.connectionType = 4;
    job.state.currentPrinter.serverText = u"printhost";
    job.state.currentPrinter.portText = u"9100";
    // The target already exists, so the job has to replace a file and not just create one.
    job.folder.WriteFile("out.prn", "old contents");
    const int64_t start = job.clock.MonotonicMs();
    EXPECT_EQ(job.Print("<CT L 0 0 50>to file</CT><EF>", "out.prn"), 1) << job.Errors();
    EXPECT_TRUE(job.Calls().Has("Select(3,8,0)")) << job.Calls().Joined();
    EXPECT_EQ(job.Calls().Count("SetAddress"), 0);
    // The job writes the changed connection into the caller's profile, where it remains after the
    // job: 4 goes in and 2 comes out.
    EXPECT_EQ(job.state.currentPrinter.connectionType, 2);
    EXPECT_EQ(job.clock.MonotonicMs(), start) << "no wait after a document to a file";
    const std::string written = ReadBytes(job.folder.Path() / "out.prn");
    // The recording component puts its calls into the file as its output, so finding the text
    // there proves that this job's document arrived under the requested name.
    EXPECT_NE(written.find("PrintText(to file)\n"), std::string::npos) << written;
    EXPECT_FALSE(std::filesystem::exists(job.folder.Path() / "OUTPUT.PRN"));
}

TEST(PrinterCeJob, AFailedMoveKeepsTheOldFileAndReports714)
{
    PrinterCeJob job;
    std::filesystem::create_directories(job.folder.Path() / "out.prn");
    // A directory that is not empty cannot be replaced by a file, which makes the last step of the
    // job fail although the printing itself went through. The temporary stream is closed at the
    // end of this statement, so the file is complete before the job starts.
    std::ofstream(job.folder.Path() / "out.prn" / "keep.txt") << "kept";
    EXPECT_EQ(job.Print("<EF>", "out.prn"), 0);
    // Searching backwards from position 0 can only match at the start, so this tests the first
    // message and leaves the text after it open.
    EXPECT_EQ(job.Errors().rfind("714:Error creating file!\r\n", 0), 0u) << job.Errors();
    EXPECT_TRUE(std::filesystem::exists(job.folder.Path() / "out.prn" / "keep.txt"));
}

TEST(PrinterCeJob, WaitsTheProfilesTimeAfterThePrintedDocument)
{
    // A wait of 0 or less falls back to 1000 ms; a positive one is used as it is.
    for (const auto& [wait, expected] : {std::pair{0, 1000}, {-5, 1000}, {250, 250}}) {
        PrinterCeJob job;
        job.state.currentPrinter.waitTime = wait;
        const int64_t start = job.clock.MonotonicMs();
        EXPECT_EQ(job.Print("<EF>"), 1);
        EXPECT_EQ(job.clock.MonotonicMs() - start, expected);
    }
}

// A document that the component could not hand on counted as printed.
TEST(PrinterCeJob, ADocumentTheComponentCannotHandOnIsAnError)
{
    PrinterCeJob job;
    job.component.recording->endJobError = u"The print server has no default printer";
    // Two copies are asked for so that the count below can show that the failure of the first one
    // ends the loop.
    EXPECT_EQ(job.Print("<NI 2><EF>"), 0);
    EXPECT_EQ(job.Errors(), "1971:Error printing the document!\r\nThe print server has no default printer");
    EXPECT_EQ(job.Calls().Count("EndJob"), 1) << "no further copy";
    EXPECT_EQ(job.Calls().calls.back(), "Release");
}

TEST(PrinterCeJob, WithoutTheComponentTheJobFailsAtOnceWith552)
{
    PrinterCeJob job;
    // Takes away the factory that the fixture has just installed. Unlike a refused selection, a
    // component that cannot be created is not tried again, so the clock must stand still.
    SetPrinterCeFactory(nullptr);
    const int64_t start = job.clock.MonotonicMs();
    EXPECT_EQ(job.Print("<EF>"), 0);
    EXPECT_EQ(job.Errors(), "552:Failed to init PrinterCE!");
    EXPECT_EQ(job.clock.MonotonicMs(), start);
}

TEST(PrinterCeJob, CopiesLoopThroughWholeDocuments)
{
    PrinterCeJob job;
    // A copy is a whole document with its own EndJob. DN 2 therefore prints in the second of the
    // three runs only, while CT prints in all three.
    EXPECT_EQ(job.Print("<NI 3><DN 2 L 0 0 50>second</DN><CT L 0 -2 50>every</CT><EF>"), 1) << job.Errors();
    EXPECT_EQ(job.Calls().Count("EndJob"), 3);
    EXPECT_EQ(job.Calls().Count("PrintText(every)"), 3);
    EXPECT_EQ(job.Calls().Count("PrintText(second)"), 1) << "DN prints on the copy whose number it names";
}

// One tag, or a short run of them, with the exact calls it adds to the body; an empty list means
// that the tag leaves the component alone.
struct TagCase {
    const char* name;
    const char* text;
    std::vector<std::string> calls;
};

// Text at an absolute y sets the position twice, text at -1 once and only to the current line. The
// alignment decides the x: at 3 with a width of 50, left starts at 3, right at 3 + 50 = 53 and
// centred at 3 + 25 = 28. The recording component measures 2 mm per character, so a width of 5 mm
// keeps two characters of "abcdef".
TEST(PrinterCeTags, TagsBecomeComponentCalls)
{
    const TagCase cases[] = {
        {"CT at an absolute y", "<CT L 3 10 50>abc</CT>",
         Lines({"SetPosY(10)", "SetPosY(10)", "SetAlignment(0)", "SetPosX(3)", "PrintText(abc)"})},
        {"CT right and centred", "<CT R 3 10 50>ab</CT><CT C 3 -1 50>cd</CT>",
         Lines({"SetPosY(10)", "SetPosY(10)", "SetAlignment(1)", "SetPosX(53)", "PrintText(ab)", "SetPosY(10)",
                "SetAlignment(2)", "SetPosX(28)", "PrintText(cd)"})},
        {"CT cut to its width", "<CT L 0 0 5>abcdef</CT>",
         Lines({"SetPosY(0)", "SetPosY(0)", "SetAlignment(0)", "SetPosX(0)", "PrintText(ab)"})},
        {"CT of width 0 prints nothing", "<CT L 0 0 0>abc</CT>",
         Lines({"SetPosY(0)", "SetPosY(0)", "SetAlignment(0)", "SetPosX(0)"})},
        {"an empty CT at -1 does not move", "<CT L 0 -1 20></CT>", Lines({"SetAlignment(0)", "SetPosX(0)"})},
        // An empty DN or /AP still prints, but stays where the component stands (without
        // NI the copy is -1).
        {"an empty DN at -1 prints without moving", "<CT L 0 20 50>a</CT><DN -1 L 0 -1 20></DN>",
         Lines({"SetPosY(20)", "SetPosY(20)", "SetAlignment(0)", "SetPosX(0)", "PrintText(a)", "SetAlignment(0)",
                "SetPosX(0)", "PrintText()"})},
        {"an empty /AP at -1 prints without moving", "<CT L 0 20 50>a</CT><AP></AP R 0 -1 20>",
         Lines({"SetPosY(20)", "SetPosY(20)", "SetAlignment(0)", "SetPosX(0)", "PrintText(a)", "SetAlignment(1)",
                "SetPosX(20)", "PrintText()"})},
        {"a DN at -1 moves to the cursor line", "<CT L 0 20 50>a</CT><DN -1 L 0 -1 20>b</DN>",
         Lines({"SetPosY(20)", "SetPosY(20)", "SetAlignment(0)", "SetPosX(0)", "PrintText(a)", "SetPosY(20)",
                "SetAlignment(0)", "SetPosX(0)", "PrintText(b)"})},
        {"a PN at -1 always moves", "<CT L 0 20 50>a</CT><PN L 0 -1 20>",
         Lines({"SetPosY(20)", "SetPosY(20)", "SetAlignment(0)", "SetPosX(0)", "PrintText(a)", "SetPosY(20)",
                "SetAlignment(0)", "SetPosX(0)", "PrintText(1)"})},
        {"FS 10", "<FS 10>", Lines({"SetFontSize(-10)"})},
        {"FC pure red", "<FC 255000000>", Lines({"SetTextColour(255)"})},
        {"font flags", "<BD 1><IT 2><UN 0><ST 1><FN Arial>",
         Lines({"SetBold(1)", "SetItalic(1)", "SetUnderline(0)", "SetStrikeout(1)", "SetFontName(Arial)"})},
        {"LN 0 vertical is a bar 0.2 wide", "<LN 10 5 10 20 0>",
         Lines({"LineWidth(0)", "SetFillMode(0)", "SetFillColour(0)", "DrawRectangle(10,5,10.2,20)",
                "SetFillMode(1)"})},
        {"LN -0.3 vertical moves right by 0.7", "<LN 10 5 10 20 -0.3>",
         Lines({"LineWidth(0)", "SetFillMode(0)", "SetFillColour(0)", "DrawRectangle(10.7,5,11,20)",
                "SetFillMode(1)"})},
        {"LN horizontal", "<LN 0 5 30 5 0.5>",
         Lines({"LineWidth(0)", "SetFillMode(0)", "SetFillColour(0)", "DrawRectangle(0,5,30,5.5)",
                "SetFillMode(1)"})},
        {"LN sloping of thickness 0", "<LN 0 0 10 10 0>", Lines({"LineWidth(0)", "DrawLine(0,0,10,10)"})},
        {"CX below the last item", "<CT L 0 20 50>a</CT><CX 1 -1 9 4 0.3>",
         Lines({"SetPosY(20)", "SetPosY(20)", "SetAlignment(0)", "SetPosX(0)", "PrintText(a)", "LineWidth(0.3)",
                "DrawRectangle(1,20,9,24)"})},
        {"CF", "<CF 10 10 5 0.2>", Lines({"LineWidth(0.2)", "DrawCircle(10,10,5)"})},
        {"BR without a gap", "<BR>", Lines({"SetAlignment(0)", "PrintText(CRLF)"})},
        {"BR with a gap", "<BR 7>", Lines({"SetPosY(7)"})},
        {"AP collects", "<AP><CT L 0 0 9>a</CT><BR><CT L 0 0 9>b</CT></AP L 1 2 40>",
         Lines({"SetPosY(2)", "SetPosY(2)", "SetAlignment(0)", "SetPosX(1)", "PrintText(a\r\nb)"})},
        {"PN", "<PN R 0 3 10>", Lines({"SetPosY(3)", "SetPosY(3)", "SetAlignment(1)", "SetPosX(10)", "PrintText(1)"})},
        {"DN of another copy", "<DN 5 L 0 0 9>x</DN>", Lines({})},
        {"NI, PR, PP, TP in the body do nothing", "<NI 2><PR 3><PP 1 2 3 4 5 6><TP>", Lines({})},
        {"IM of mode 2 without the file", "<IM 0 0 10 10 2>missing.bmp</IM>", Lines({})},
        {"IM of a given height", "<IM 2 3 10 12 1>pic.bmp</IM>",
         Lines({"SetPosY(3)", "SetAlignment(0)", "DrawPicture(pic.bmp,2,3,10,12,1)", "SetPosY(15)"})},
        {"IB with empty data", "<IB 0 1 1 2 -2 50 10 0 2 3 0 0 0 0>", Lines({})},
    };
    for (const TagCase& c : cases) {
        SCOPED_TRACE(c.name);
        PrinterCeJob job;
        // TP ends the leading tags, so the tag under test runs as part of the body, which is what
        // Body cuts out. The page is 200 mm high, so none of the cases reaches a page break.
        EXPECT_EQ(job.Print(std::string("<PP 100 200 0 0 0 0><TP>") + c.text + "<EF>"), 1) << job.Errors();
        EXPECT_EQ(job.Body(), c.calls) << job.Calls().Joined();
    }
}

TEST(PrinterCeTags, MemoFieldsOverLines)
{
    struct Case {
        const char* name;
        const char* value;
        const char* tag;
        std::vector<std::string> printed;
        float loopOffset;
    };
    // At 2 mm per character a width of 10 holds five, so "aa bb" fits. A line is 5 mm high: a
    // height of 11 takes two lines, as a third would need 15, and the rest is dropped. Without a
    // bound, the lines after the first push later content down, by 2 x 5 = 10 for three lines and
    // by 5 for two.
    const Case cases[] = {
        {"bounded by its height", "aa bb cc dd ee", "<CM 0 1 T L 0 0 10 -1 11>", Lines({"aa bb", "cc dd"}), 0},
        {"unbounded with absolute y", "aa bb cc dd ee", "<CM 0 1 T L 0 0 10 -1 -1>",
         Lines({"aa bb", "cc dd", "ee"}), 10},
        {"line breaks", "one\r\ntwo", "<CM 0 1 T L 0 0 40 -1 -1>", Lines({"one", "two"}), 5},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PrinterCeJob job;
        job.context.memorySlots[1] = CString(c.value);
        job.context.memorySlotsInitial[1] = CString(c.value);
        EXPECT_EQ(job.Print(std::string("<PP 100 200 0 0 0 0>") + c.tag + "<EF>"), 1) << job.Errors();
        std::vector<std::string> printed;
        // The prefix "PrintText(" has ten characters; taking eleven off the length also removes
        // the closing bracket.
        for (const std::string& call : job.Calls().calls)
            if (call.rfind("PrintText(", 0) == 0)
                printed.push_back(call.substr(10, call.size() - 11));
        EXPECT_EQ(printed, c.printed) << job.Calls().Joined();
        EXPECT_FLOAT_EQ(job.context.loopOffsetY, c.loopOffset);
    }
}

TEST(PrinterCeTags, BarcodeMovesThePositionByTheDrawnHeight)
{
    // The code stands at y 20 and is 40 wide and 10 high. Upright, it moves the position to 20 +
    // 10 = 30; turned by 90 degrees it is 40 high and moves it to 60. At 270 degrees the component
    // reports no height, and the job must still arrive at 60. The first tuple fixes the element
    // type, so the others can be plain braces.
    for (const auto& [rotation, ownHeight, expected] :
         {std::tuple{0, 10.0f, "SetPosY(30)"}, {90, 40.0f, "SetPosY(60)"}, {270, 0.0f, "SetPosY(60)"}}) {
        SCOPED_TRACE(rotation);
        PrinterCeJob job;
        std::filesystem::create_directories(job.folder.Path() / "app");
        job.component.recording->pictureHeight = ownHeight;
        job.context.memorySlots[1] = u"12345678";
        job.context.memorySlotsInitial[1] = u"12345678";
        const std::string tag = "<IB 0 1 1 2 20 40 10 0 2 3 " + std::to_string(rotation) + " 0 0 0>";
        EXPECT_EQ(job.Print("<PP 100 200 0 0 0 0><TP>" + tag + "<EF>"), 1) << job.Errors();
        const std::vector<std::string> body = job.Body();
        ASSERT_EQ(body.size(), 4u) << job.Calls().Joined();
        EXPECT_EQ(body[0], "SetPosY(20)");
        // Width and height go out as 0 and 0, which leaves the size to the picture itself; the
        // height the component reports is then what moves the position.
        EXPECT_EQ(body[2], "DrawPicture(VUvuriri_TempFile_0.bmp,2,20,0,0,1)");
        EXPECT_EQ(body[3], expected) << "below the picture as drawn, not by the width argument";
    }
}

TEST(PrinterCeTags, PicturesOfUnknownHeightAndPcxFiles)
{
    PrinterCeJob job;
    std::filesystem::create_directories(job.folder.Path() / "app");
    platform::imaging::Image picture(16, 24, 24);
    // The mixed case of the extension checks that PCX files are recognised whatever the spelling.
    ASSERT_TRUE(picture.Save(job.folder.Device("logo.PcX"), platform::imaging::kFormatPcx));
    ASSERT_TRUE(picture.Save(job.folder.Device("logo.bmp"), platform::imaging::kFormatBmp));
    // The component knows no height: the picture's own 24 rows are converted (3 mm); the PCX
    // file at the position the component left is drawn from a BMP copy.
    EXPECT_EQ(job.Print("<PP 100 200 0 0 0 0><TP><IM 1 2 0 0 0>\\logo.bmp</IM><IM 1 -2 10 4 3>\\logo.PcX</IM><EF>"),
              1)
        << job.Errors();
    // The 24 rows count as 3 mm, so the first picture ends at 2 + 3 = 5. The second starts there
    // and has a given height of 4, which leads to 9.
    EXPECT_EQ(job.Body(), Lines({"SetPosY(2)", "SetAlignment(0)", "DrawPicture(logo.bmp,1,2,0,0,0)", "SetPosY(5)",
                                 "SetAlignment(0)", "DrawPicture(VUvuriri_TempFile_0.bmp,1,5,10,4,1)", "SetPosY(9)"}))
        << job.Calls().Joined();
    EXPECT_TRUE(std::filesystem::exists(job.folder.Path() / "app" / "VUvuriri_Temp" / "VUvuriri_TempFile_0.bmp"));
}

TEST(PrinterCeTags, PageBreaksReplayFooterAndHeader)
{
    PrinterCeJob job;
    // The footer from 30 mm is replayed at each page end until PF prints it in place.
    EXPECT_EQ(job.Print("<PP 100 60 0 0 0 0><PH><FS 8><CT L 0 0 50>head</CT></PH><FS 12><CT L 0 10 50>one</CT>"
                        "<CT L 0 -2 50>two</CT><BR 11><CT L 0 -2 50>three</CT><EP><CT L 0 -2 50>four</CT>"
                        "<PF 30><CT L 0 50 50>foot</CT></PF><EF>"),
              1)
        << job.Errors();
    std::vector<std::string> flow;
    for (const std::string& call : job.Calls().calls)
        if (call.rfind("PrintText(", 0) == 0 || call == "NewPage" || call.rfind("SetFontSize", 0) == 0)
            flow.push_back(call);
    // The gap of 11 leaves "three" no room above the footer, so page 2 starts by an automatic
    // break, and the font size 12 is set again after the header. After EP it is not: "four"
    // follows the header's size 8 directly.
    EXPECT_EQ(flow, Lines({"SetFontSize(-8)", "PrintText(head)", "SetFontSize(-12)", "PrintText(one)",
                           "PrintText(two)", "PrintText(foot)", "NewPage", "SetFontSize(-8)", "PrintText(head)",
                           "SetFontSize(-12)", "PrintText(three)", "PrintText(foot)", "NewPage", "SetFontSize(-8)",
                           "PrintText(head)", "PrintText(four)", "PrintText(foot)", "NewPage"}))
        << job.Calls().Joined();
    EXPECT_EQ(job.context.pageNumber, 3);
}

// The component places the body below the top margin, so the page holds its height less
// both margins: a line that would end inside the bottom 20 mm of a 60 mm page with a top
// margin of 20 mm goes to the next page.
TEST(PrinterCeTags, TheTopMarginShortensThePagesRoom)
{
    PrinterCeJob job;
    // Of the four margins only the top one is set, so 60 - 20 - 0 = 40 mm remain. The line at 10
    // fits, the one at 45 does not and opens page 2.
    EXPECT_EQ(job.Print("<PP 100 60 0 20 0 0><FS 12><CT L 0 10 50>high</CT><CT L 0 45 50>low</CT><EF>"), 1)
        << job.Errors();
    std::vector<std::string> flow;
    for (const std::string& call : job.Calls().calls)
        if (call.rfind("PrintText(", 0) == 0 || call == "NewPage")
            flow.push_back(call);
    EXPECT_EQ(flow, Lines({"PrintText(high)", "NewPage", "PrintText(low)", "NewPage"})) << job.Calls().Joined();
    EXPECT_EQ(job.context.pageNumber, 2);
}

// EP replays the recorded footer also after PF printed it in place on the page (a
// regression: it was left out), at the same place; the end of the report does not.
TEST(PrinterCeTags, PageEndReplaysAFooterPrintedInPlace)
{
    PrinterCeJob job;
    EXPECT_EQ(job.Print("<PP 100 60 0 0 0 0><CT L 0 5 50>body</CT><PF 30><CT L 0 50 50>foot</CT></PF><EP>"
                        "<CT L 0 5 50>next</CT><EF>"),
              1)
        << job.Errors();
    std::vector<std::string> flow;
    for (const std::string& call : job.Calls().calls)
        if (call.rfind("PrintText(", 0) == 0 || call == "NewPage" || call.rfind("SetPosY", 0) == 0)
            flow.push_back(call);
    // The footer appears twice on page 1, once from PF and once from EP, both at 50. Page 2 has
    // none, because no PF runs on it and the end of the report replays nothing.
    EXPECT_EQ(flow, Lines({"SetPosY(5)", "SetPosY(5)", "PrintText(body)", "SetPosY(5)", "SetPosY(50)", "SetPosY(50)",
                           "PrintText(foot)", "SetPosY(50)", "SetPosY(50)", "PrintText(foot)", "NewPage",
                           "SetPosY(5)", "SetPosY(5)", "PrintText(next)", "NewPage"}))
        << job.Calls().Joined();
}

// An EP inside the footer ends the page without replaying the footer from inside itself,
// which would never end (the stack ran out).
TEST(PrinterCeTags, PageEndInsideTheFooterEndsOnePage)
{
    PrinterCeJob job;
    EXPECT_EQ(job.Print("<PP 100 60 0 0 0 0><CT L 0 5 50>body</CT><EP><CT L 0 5 50>next</CT>"
                        "<PF 30><CT L 0 50 50>foot</CT><EP></PF><EF>"),
              1)
        << job.Errors();
    std::vector<std::string> flow;
    for (const std::string& call : job.Calls().calls)
        if (call.rfind("PrintText(", 0) == 0 || call == "NewPage")
            flow.push_back(call);
    // On page 1 EP replays the footer, whose own EP gives one NewPage before the outer one gives
    // the second. Later PF prints "foot" in place, and its EP does replay the footer once, as no
    // replay is under way; that accounts for the second "foot" and two page ends. The last NewPage
    // closes the report.
    EXPECT_EQ(flow, Lines({"PrintText(body)", "PrintText(foot)", "NewPage", "NewPage", "PrintText(next)",
                           "PrintText(foot)", "PrintText(foot)", "NewPage", "NewPage", "NewPage"}))
        << job.Calls().Joined();
}

TEST(PrinterCeTags, LoopsReplayPerRow)
{
    PrinterCeJob job;
    // The template counts data slots from 1, so LP 1 and CA 1 read the slot filled here at index
    // 0.
    print_engine_testing::FillSlot(job.context, 0, {{u"a"}, {u"b"}, {u"c"}});
    EXPECT_EQ(job.Print("<PP 100 200 0 0 0 0><LP 1 6><CA 1 0 T L 0 2 20 -1></LP><EF>"),
              1)
        << job.Errors();
    std::vector<std::string> positions;
    for (const std::string& call : job.Calls().calls)
        if (call.rfind("PrintText(", 0) == 0)
            positions.push_back(call);
    EXPECT_EQ(positions, Lines({"PrintText(a)", "PrintText(b)", "PrintText(c)"})) << job.Calls().Joined();
    // The step of 6 applies between rows, so they stand at 2, 8 and 14, and the offset ends at 2 x
    // 6 = 12, not at 18.
    EXPECT_TRUE(job.Calls().Has("SetPosY(14)"));
    EXPECT_FLOAT_EQ(job.context.loopOffsetY, 12.0f);
}

TEST(PrinterCeLines, TakesLinesByMeasuredWidth)
{
    struct Case {
        const char* text;
        float width;
        const char* line;
        const char* rest;
    };
    // At 2 mm per character, 16 mm hold all eight of "aa bb cc", so an exact fit counts as
    // fitting. A line break consumes only the CR and leaves the LF at the head of the rest. A word
    // too long for the line is cut and its remainder dropped up to the next space: 6 mm take "abc"
    // and go on with "ij". A leading space can be the break itself, which gives an empty line.
    const Case cases[] = {
        {"", 10, "", ""},
        {"ab\r\ncd", 10, "ab", "\ncd"},
        {"abcdefgh", 10, "abcde", ""},
        {"aa bb cc", 10, "aa bb", "cc"},
        {"aa bb cc", 16, "aa bb cc", ""},
        {"abcdefgh ij", 6, "abc", "ij"},
        {" aa", 4, "", "aa"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        PrinterCeJob job;
        // The function measures with the component in the context. No job runs here to create one,
        // so the test does it.
        job.context.printerCe = CreatePrinterCe();
        TextRest text{CString(c.text)};
        EXPECT_EQ(TakePrinterCeLine(job.context, text, c.width).ToUtf8(), c.line);
        // The text itself is not shortened; the start index moves forward, so what is left is read
        // from there.
        EXPECT_EQ(text.text.Mid(text.from).ToUtf8(), c.rest);
    }
}

}  // namespace
