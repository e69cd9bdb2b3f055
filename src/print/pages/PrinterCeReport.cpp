// The Windows printing job through the PrinterCE component (printer types -10 and 0 and
// above): creating the component, selecting the printer with the profile's port and baud
// constants (retried), the page set-up from NI, PR and PP, the body up to EF, the end of
// the document and its output file; and the interpreter's page functions: the page-room
// check, the footer, header, block and loop replays and the width-measured lines.
#include "print/pages/PrinterCePrinting.h"

#include "foundation/Conversions.h"
#include "foundation/SystemHelpers.h"
#include "platform/FileSystem.h"
#include "platform/Threads.h"
#include "print/engine/CommonTags.h"
#include "print/engine/LeadingTags.h"
#include "print/engine/PageBreaks.h"
#include "print/engine/PrintMessages.h"
#include "print/engine/TagNames.h"
#include "print/engine/TagReplays.h"
#include "print/engine/TextFitting.h"
#include "runtime/AppState.h"
#include "runtime/PrinterProfile.h"

#include <optional>

namespace {

// The printing messages the job reports with.
constexpr int kMessageSelecting = 3;
constexpr int kMessageInstruction = 6;
constexpr int kMessageLayoutEnd = 10;
// The file the component prints into when the file port is selected.
constexpr const char16_t* kComponentOutput = u"\\OUTPUT.PRN";
// The port constant of printing to a file, and the unit of millimetres.
constexpr int kPortFile = 8;
constexpr int kUnitMillimetres = 6;
// The page length of a page whose height follows its content.
constexpr float kEndlessPageHeight = 560.0f;
constexpr uint32_t kRetryWaitMs = 2000;
constexpr uint32_t kRecreateWaitMs = 1000;

void ResetJobState(PrintContext& context)
{
    ResetReportRun(context);
    ResetValueFormats(context, u"HH:MM:SS");
    context.loopBreakWithoutHeader = false;
    context.charMapCount = 0;
    context.tempFileNumber = 0;
    context.footerPlaced = false;
    context.pageHeaderReplaying = false;
    context.lastElementHeight = 0.0f;
    context.promptAnswerCount = 0;
}

// The baud constant of a baud rate code; none outside 1..9.
std::optional<int> BaudConstant(int code)
{
    switch (code) {
    case 1:
    case 2:
    case 3:
    case 5: return 0;
    case 4: return 1;
    case 6: return 2;
    case 7: return 3;
    case 8: return 4;
    case 9: return 5;
    default: return std::nullopt;
    }
}

// The port constant of a port number; none outside 1..9.
std::optional<int> PortConstant(int number)
{
    const int code = ComponentPortCode(number);
    if (code < 0)
        return std::nullopt;
    return code;
}

struct Selection {
    int printerType = 0;
    int connectionType = 0;
    int port = 0;
    int baud = 0;
    CString server;
    CString portText;
};

// The constants of the profile; false when the port or baud has none (nothing selects).
bool ComputeSelection(PrintContext& context, bool toFile, Selection& selection)
{
    PrinterProfile& profile = context.appState->currentPrinter;
    if (toFile)
        profile.connectionType = 2;  // the network rows no longer apply, for the rest of the run
    selection.printerType = profile.printerType;
    selection.connectionType = profile.connectionType;
    selection.server = profile.serverText;
    selection.portText = profile.portText;
    if (selection.printerType == -10)
        return true;  // the component's own choice: no constants
    const bool network = !toFile && profile.connectionType == 4;
    std::optional<int> baud = network ? std::optional<int>(0) : BaudConstant(profile.baudRateCode);
    std::optional<int> port;
    if (toFile)
        port = kPortFile;
    else if (profile.connectionType == 1)
        port = 3;
    else if (network)
        port = StringToInt(profile.portText) == 0 ? 9 : 10;
    else
        port = PortConstant(profile.portNumber);
    if (!baud || !port)
        return false;
    selection.port = *port;
    selection.baud = *baud;
    return true;
}

// Passes the network address when the profile has one, then selects; true when selected.
bool SelectPrinter(PrintContext& context, const Selection& selection)
{
    PrinterCeComponent& ce = *context.printerCe;
    if (selection.connectionType == 4) {
        int result = 0;
        if (StringToInt(selection.portText) == 0) {
            ce.PrinterCeSetAddress(selection.server, result);
        } else {
            ce.PrinterCeSetAddress(CString(u"+1"), result);
            ce.PrinterCeSetAddress(selection.server, result);
            ce.PrinterCeSetAddress(CString(u"+2"), result);
            ce.PrinterCeSetAddress(selection.portText, result);
        }
    }
    if (selection.printerType == -10) {
        ce.PrinterCeChoose(selection.printerType);
        return true;
    }
    int selected = 0;
    ce.PrinterCeSelect(selection.printerType, selection.port, selection.baud, selected);
    return selected != 0;
}

// The steps after the printer was selected; the caller releases the component.
int RunDocument(PrintContext& context, const CString& templatePath, const CString& outputFile)
{
    PrinterCeComponent& ce = *context.printerCe;
    ce.PrinterCeSelectSwitch(0);
    ce.PrinterCeMeasure(kUnitMillimetres);
    if (!OpenReportTemplate(context, templatePath, 4))
        return 0;
    LeadingTagReader tags{context, InterpretPrinterCeTag, IsTagNamed};
    if (!tags.Next(5) || !tags.TakeCopies(6, 7) || !tags.TakeResolution(688, 8))
        return 0;
    const int colour = context.pageHasColor ? 4 : 0;
    context.ResetMemorySlots();
    if (tags.Is(u"PP")) {
        if (tags.count != 6)
            return AddLeadingTagCountError(context, 9, u"PP");
        const float width = ToFloat(tags.arguments[0]);
        const float height = ToFloat(tags.arguments[1]);
        context.pageWidth = width;
        context.pageHeightGiven = height;
        context.pageArg3 = ToFloat(tags.arguments[2]);
        // The component places the body below the top margin: the page's room is its height
        // less both margins.
        // differs: printerce-page-room-margins
        context.pageArg4 = ToFloat(tags.arguments[3]);
        context.pageArg5 = ToFloat(tags.arguments[4]);
        context.pageArg6 = ToFloat(tags.arguments[5]);
        int accepted = 0;
        ce.PrinterCePageSize(5, 1, width, height == 0.0f ? kEndlessPageHeight : height, context.pageArg3,
                             context.pageArg4, context.pageArg5, context.pageArg6, accepted);
        if (accepted == 0) {
            context.AddError(10, PrintMessage(context, kMessageInstruction));
            return 0;
        }
        int kind = 2;
        context.pageHeight = kEndlessPageHeight;
        if (height != 0.0f) {
            const int type = context.Profile().printerType;
            const bool sheet = type == 9 || type == 10 || type == 11 || type == 12 || type == 13 || type == 17 ||
                               type == 20 || type == 32 || type == 49;
            kind = sheet ? 1 : 0;
            context.pageHeight = height;
        }
        int result = 0;
        ce.PrinterCePaper(kind, 0, 2, 2, colour, 1, 0, 0, result);
        ce.PrinterCeLineWidth(width);
        if (!tags.Next(11))
            return 0;
    } else {
        int result = 0;
        ce.PrinterCePaper(0, 0, 2, 2, colour, 1, 0, 0, result);
    }
    ce.PrinterCeVerticalPosition(context.cursorY);
    while (!tags.Is(u"EF")) {
        const bool held = context.conditionTrue != 0;
        if (InterpretPrinterCeTag(context, tags.name, tags.arguments, tags.count) == 0) {
            context.AddError(held ? 18 : 16, PrintMessage(context, kMessageLayoutEnd));
            return 0;
        }
    }
    if (context.countingPass) {
        ce.PrinterCeDiscard();
        return 1;
    }
    ce.PrinterCeNewPage();
    if (outputFile.IsEmpty()) {
        const int wait = context.Profile().waitTime;
        platform::Sleep(static_cast<uint32_t>(wait < 1 ? 1000 : wait));
    }
    CString error;
    if (!ce.PrinterCeEndJob(error)) {
        // The component could not hand the document on: the print did not happen.
        // differs: system-failure-texts
        context.AddError(kErrorPrinterCeNotPrinted, CString(u"Error printing the document!\r\n") + error);
        return 0;
    }
    return 1;
}

// The component's file moved onto the output file in one step: the old file stays until
// the new one replaces it.
// differs: print-output-replaced-in-one-step
int MoveOutput(PrintContext& context, const CString& outputFile)
{
    if (platform::MoveFile(CString(kComponentOutput), outputFile, true))
        return 1;
    context.AddError(kErrorPrinterCeOutputMove, CString(u"Error creating file!") + u"\r\n" + GetLastErrorText());
    return 0;
}

}  // namespace

int InitPrinterCe(PrintContext& context)
{
    if (context.printerCeReady && context.printerCe != nullptr)
        return 1;
    // The component is used only when installed: nothing is copied or registered here.
    // differs: printerce-built-in
    context.printerCe = CreatePrinterCe();
    if (context.printerCe == nullptr) {
        context.printerCeReady = false;
        context.AddError(552, u"Failed to init PrinterCE!");
        return 0;
    }
    context.printerCeReady = true;
    return 1;
}

void ReleasePrinterCe(PrintContext& context)
{
    if (context.printerCe != nullptr)
        context.printerCe->PrinterCeRelease();
    context.printerCe.reset();
    context.printerCeReady = false;
}

int PrintThroughPrinterCe(PrintContext& context, const CString& templatePath, const CString& outputFile)
{
    ResetJobState(context);
    if (InitPrinterCe(context) == 0)
        return 0;
    Selection selection;
    if (context.appState == nullptr || !ComputeSelection(context, !outputFile.IsEmpty(), selection)) {
        // A port or baud rate without a constant reaches no printer: nothing is asked.
        ReleasePrinterCe(context);
        context.AddError(3, PrintMessage(context, kMessageSelecting));
        return 0;
    }
    context.printerCe->PrinterCeSelectSwitch(1);
    bool selected = SelectPrinter(context, selection);
    for (int attempt = 0; !selected && attempt < context.openAttempts; ++attempt) {
        // A set whose page ends tries no more: the printer counts as not selected.
        if (platform::SleepUnlessThreadStopped(kRetryWaitMs))
            break;
        ReleasePrinterCe(context);
        platform::Sleep(kRecreateWaitMs);
        if (InitPrinterCe(context) == 1) {
            context.printerCe->PrinterCeSelectSwitch(1);
            selected = SelectPrinter(context, selection);
        }
    }
    if (!selected) {
        context.AddError(3, PrintMessage(context, kMessageSelecting));
        ReleasePrinterCe(context);
        return 0;
    }
    const int result = RunDocument(context, templatePath, outputFile);
    context.CloseTemplate();
    ReleasePrinterCe(context);
    if (result == 0 || context.countingPass || outputFile.IsEmpty())
        return result;
    return MoveOutput(context, outputFile);
}

int RunPrinterCeFooter(PrintContext& context)
{
    return ReplayFooterOnce(context, InterpretPrinterCeTag);
}

int ReplayPrinterCePageHeader(PrintContext& context)
{
    return ReplayPageHeaderAndBlocks(context, InterpretPrinterCeTag);
}

int ReplayPrinterCeBlock(PrintContext& context, int slot)
{
    return ReplayBlockOnce(context, slot, InterpretPrinterCeTag);
}

int ReplayPrinterCeLoop(PrintContext& context, int slot)
{
    return ReplayLoopRows(context, slot, InterpretPrinterCeTag);
}

int EnsurePrinterCePageRoom(PrintContext& context, float y, float height)
{
    // The header of a new page never breaks the page it opens (it would open pages without end).
    if (context.pageHeaderReplaying)
        return 1;
    double usable = 0.0;
    if (context.pageHeight == 0.0f)
        usable = static_cast<double>(kEndlessPageHeight - context.pageArg4);
    else if (context.footerPlaced || context.footerHeight == 0.0 || context.footerReplayPos >= 0)
        usable = static_cast<double>(context.pageHeight - context.pageArg4 - context.pageArg6);
    else
        usable = context.footerHeight;
    if (static_cast<float>(usable + 0.1) >= y + height)
        return 1;

    PrinterCeComponent& ce = *context.printerCe;
    const FontState saved = SaveFont(context);
    if (!context.footerPlaced && context.footerReplayPos < 0 && RunPrinterCeFooter(context) == 0)
        return 0;
    if (context.countingPass)
        ce.PrinterCeVerticalPosition(0.0f);
    else
        ce.PrinterCeNewPage();
    ++context.pageNumber;
    context.loopOffsetY = 0.0f;
    context.cursorY = 0.0f;
    if (ReplayPrinterCePageHeader(context) == 0)
        return 0;
    ce.PrinterCeReadVerticalPosition(context.cursorY);
    if (context.fontBold != saved.bold)
        ce.PrinterCeSetBold(context.fontBold = saved.bold);
    if (context.fontItalic != saved.italic)
        ce.PrinterCeSetItalic(context.fontItalic = saved.italic);
    if (context.fontUnderline != saved.underline)
        ce.PrinterCeSetUnderline(context.fontUnderline = saved.underline);
    if (context.fontInverse != saved.inverse)
        ce.PrinterCeSetInverse(context.fontInverse = saved.inverse);
    if (context.fontName != saved.name)
        ce.PrinterCeSetFontName(context.fontName = saved.name);
    if (context.fontSize != saved.size) {
        context.fontSize = saved.size;
        ce.PrinterCeSetFontSize(-static_cast<int>(saved.size));
    }
    if (context.textColor != saved.colour) {
        context.textColor = saved.colour;
        ce.PrinterCeSetTextColor(static_cast<int>(saved.colour));
    }
    return 1;
}

CString TakePrinterCeLine(PrintContext& context, TextRest& text, float width)
{
    auto widthOf = [&](const CString& part) {
        float measured = 0.0f;
        context.printerCe->PrinterCeTextWidth(part, measured);
        return measured;
    };
    return TakeWordLine(text, width, widthOf, [&](const CString& part) { return FitTextLeft(context, part, width); });
}
