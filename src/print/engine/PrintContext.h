// The print context: the state of one print job that the print engine, the printer-
// language interpreters and the back-ends share: job texts, output buffer, error list,
// memory and data slots, formatting, page and font state, the open port and the printer
// components. Its template reader takes characters from the template file or from a
// recording being replayed, splits them into tags (name, arguments, body), evaluates the
// bodies that need it, rewrites alias tags and writes the tag trace.
#pragma once

#include "foundation/SystemHelpers.h"
#include "foundation/TextFileReader.h"
#include "platform/CString.h"
#include "platform/Sockets.h"
#include "platform/Threads.h"
#include "platform/ui/Gdi.h"
#include "print/engine/PrintEngineDll.h"
#include "print/engine/PrinterComponents.h"
#include "print/engine/PrinterPortHandle.h"
#include "print/engine/PrnLibrary.h"

#include <array>
#include <atomic>
#include <cstdint>
#include <algorithm>
#include <memory>
#include <vector>

class AppState;
class CMyFormDlg;
class RemoteDrawing;
namespace synclink {
class ServerLink;
}
struct PrinterProfile;

// Every interpreter hands the reader an array of this many arguments.
constexpr int kTagArgumentCount = 60;
using TagArguments = std::array<CString, kTagArgumentCount>;

// Memory slots of a job (MM, RVAR) and the most data slots a template can address.
constexpr int kMemorySlotCount = 100;
constexpr int kMaxDataSlots = 100;
constexpr int kInitialDataSlots = 20;
// The folder of the job's temporary files under the runtime folder.
inline constexpr const char16_t* kPrintTempFolder = u"VUvuriri_Temp";

class PrintContext {
public:
    // A context without a runtime folder, link or page (the template reader alone).
    PrintContext();
    // The job of a print command: the runtime folder, the server link of a remote job
    // (not owned, may be null) and the page that runs the command.
    PrintContext(CString folder, synclink::ServerLink* link, CMyFormDlg* page);
    virtual ~PrintContext();
    PrintContext(const PrintContext&) = delete;
    PrintContext& operator=(const PrintContext&) = delete;

    // ---- The job as a whole ----------------------------------------------------------
    // Appends "code:message" to errorText, lines joined by "\r\n". Shows nothing.
    void AddError(int code, const CString& message);
    void WriteBytes(const void* bytes, int count);
    // Appends the low byte of each UTF-16 unit.
    void WriteText(const CString& text);
    // Grows the output buffer for count more bytes without appending.
    void ReserveOutput(int count);
    void ResetMemorySlots();
    // The index clamped to 0..99, with every slot up to it existing.
    int GetDataSlot(int index);
    bool IsInLoop() const;
    // Closes the open port of the profile's kind; 1 when closed, 0 when nothing was open
    // or closing failed.
    int ClosePrinterPort();
    // Starts the print job thread (done flag cleared by the caller before).
    void StartJobThread();
    // The current printer profile of the application state (an empty one without it).
    const PrinterProfile& Profile() const;

    // ---- Template pre-scan -----------------------------------------------------------
    // Reads the template once: colour, the page count, the page footer up to the first
    // /PF. 1 when the scan ended normally, 0 after an error it recorded.
    int ScanTemplate(CString path);

    // ---- Printer ports ---------------------------------------------------------------
    // Opens the profile's port, sends outputBuffer in chunks with a pause after each,
    // waits and closes. 1 sent; 0 after recording the error (buffer unchanged).
    int SendToPrinter(int chunkSize, int pause);
    // Writes outputBuffer beside the file and renames it into place, so that a failed write
    // leaves the file that was there. False after recording "Unable to open output file!"
    // (openCode) or "Unable to write to output file!" (writeCode).
    bool WriteOutputFile(const CString& path, int openCode, int writeCode);
    int OpenPrinterPort(const CString& name, CString& errorText);
    int WritePrinterPort(const void* bytes, int count, CString& errorText);
    int ConnectPrinterSocket();
    int SendTextToSocket(const CString& text);

    // Opens the template for reading; 1 when open, 0 when it cannot be opened.
    int OpenTemplate(const CString& path);
    // Closes the template and drops its reader; nothing when none is open.
    void CloseTemplate();
    // Sets how many data slots exist, each with empty loop and block recordings.
    void SetDataSlotCount(int count);

    // 1 with the next tag; 0 at the end of the input or at a malformed tag. Argument
    // slots past the count are empty after each read.
    int ReadTag(CString& name, TagArguments& arguments, int& count, CString& body);
    int ReadTagWide(CString& name, TagArguments& arguments, int& count, CString& body);
    int NextTemplateChar(char& character);
    int NextTemplateCharWide(char16_t& character);
    void ReserveTagText(int n);
    void ApplyTagAliases(CString& name, TagArguments& arguments, int& count, CString& body);
    CString EvaluateTagBody(CString text);
    void TraceTag(const CString& name, const TagArguments& arguments, int count, const CString& body);

    // The open template and its path (the tag trace never writes to it).
    std::unique_ptr<TextFileReader> templateReader;
    CString templatePath;

    // Working buffers of the tag reader, 8-bit and UTF-16, of the same capacity.
    std::vector<char> tagText8;
    std::vector<char16_t> tagTextWide;
    int tagTextLength = 0;
    int tagTextCapacity = 0;

    // Bodies are evaluated only while this is 1.
    int conditionTrue = 1;
    CString projectPrefix;

    // Recordings: collected while the flag is set, replayed while the position is >= 0.
    CString pageHeaderText;
    bool pageHeaderCollecting = false;
    int pageHeaderReplayPos = -1;
    CString footerBody;
    bool footerCollecting = false;
    int footerReplayPos = -1;

    // One entry per data slot. The open flags and replay positions are set through
    // SetLoopOpen, SetBlockOpen, SetLoopReplay and SetBlockReplay, which keep
    // slotsInPlay: every character read goes past the slots below it only.
    std::vector<bool> loopOpen;
    std::vector<CString> loopBody;
    std::vector<int> loopReplayPos;
    std::vector<bool> blockOpen;
    std::vector<CString> blockBody;
    std::vector<int> blockReplayPos;
    int dataSlotCount = 0;
    int slotsInPlay = 0;  // 1 + the highest slot opened or replayed since the slots were made
    void SetLoopOpen(int slot, bool open) { loopOpen[static_cast<size_t>(SlotInPlay(slot))] = open; }
    void SetBlockOpen(int slot, bool open) { blockOpen[static_cast<size_t>(SlotInPlay(slot))] = open; }
    void SetLoopReplay(int slot, int position) { loopReplayPos[static_cast<size_t>(SlotInPlay(slot))] = position; }
    void SetBlockReplay(int slot, int position) { blockReplayPos[static_cast<size_t>(SlotInPlay(slot))] = position; }
    int SlotInPlay(int slot)
    {
        slotsInPlay = std::max(slotsInPlay, slot + 1);
        return slot;
    }

    // The tag trace (DF).
    CString traceFilePath;
    bool traceOn = false;

    // ---- Job and environment ---------------------------------------------------------
    AppState* appState = nullptr;
    CMyFormDlg* page = nullptr;
    synclink::ServerLink* remoteLink = nullptr;
    // The drawing requests of a remote job: made over remoteLink by the constructor; a
    // test may put a recording form in its place. Null for local printing.
    std::unique_ptr<RemoteDrawing> remoteDrawing;
    // True while the job draws through remoteDrawing (never in the counting pass).
    bool DrawsRemotely() const { return remoteDrawing != nullptr && !countingPass; }
    CString appFolder;
    CString templateFolder;
    CString errorText;
    // Templates stored with the template key (off unless a caller sets it).
    bool templateKeyed = false;

    // ---- Output ----------------------------------------------------------------------
    std::vector<unsigned char> outputBuffer;
    int outputCapacity = 0;
    int outputLength = 0;
    CString outputText;
    CString commandEndCr = u"\r";
    CString commandEndLf = u"\n";
    CString tsplLineEnd = u"\r\n";

    // ---- Memory slots ----------------------------------------------------------------
    std::array<CString, kMemorySlotCount> memorySlots;
    std::array<CString, kMemorySlotCount> memorySlotsInitial;

    // ---- Data slots (parallel to the loop and block recordings above) -----------------
    std::vector<ResultTable> dataSlotResult;
    std::vector<float> loopRowAdvance;
    CString openLoops;
    CString openBlocks;
    float loopOffsetY = 0;

    // ---- Formatting ------------------------------------------------------------------
    CString dateFormat = u"YYYY-MM-DD";
    CString timeFormat = u"HH:MM:SS";
    CString decimalSeparator = u".";
    CString thousandsSeparator;
    CString lineEnd = u"\r\n";
    std::array<int, 260> charMapFrom{};
    std::array<int, 260> charMapTo{};
    int charMapCount = 0;

    // ---- Page and pass state ---------------------------------------------------------
    int pageNumber = 1;
    int totalPages = 1;
    bool countingPass = false;
    bool needsPageCount = false;
    bool pageHasColor = false;
    int copiesLeft = -1;
    float pageWidth = 0;
    float pageHeight = 0;
    float pageHeightGiven = 0;
    float pageArg3 = 0;
    float pageArg4 = 0;
    float pageArg5 = 0;
    float pageArg6 = 0;
    float continuousPageLength = 0;
    float dotsPerMm = 8.0f;
    float cursorY = 0;
    float lineHeight = 0;
    float lastElementHeight = 0;
    double unitScale = 0;
    float textLine = 1.0f;
    int headerBlankLines = 0;
    double footerHeight = 0;
    bool footerPlaced = false;
    bool loopBreakWithoutHeader = false;
    CString appendText;
    // One flag per character of appendText: set where it came from a data value, which
    // the label languages never let become printer commands.
    std::vector<bool> appendTextFromData;
    bool appendMode = false;
    // Where the frame placeholder of the open label stands in outputBuffer (-1: none).
    int labelFramePos = -1;
    // Set while a new page's header and the blocks of its loops are replayed: they never
    // break the page they open.
    bool pageHeaderReplaying = false;
    int tempFileNumber = 0;
    int pageImageNumber = 1;
    // Remote printing: the margins in printer dots less the printer's unprintable
    // offsets, added to every x and y; 0 on a page bitmap.
    float remoteOriginX = 0;
    float remoteOriginY = 0;

    // ---- Fonts -----------------------------------------------------------------------
    CString fontName;
    float fontSize = 0;
    bool fontBold = false;
    bool fontItalic = false;
    bool fontUnderline = false;
    bool fontInverse = false;
    bool fontStrikeout = false;
    uint32_t textColor = 0;
    // The font SelectFont made last (owned, deleted with the context) and the font it
    // replaced in the page's device context at its first call (selected back by the
    // owner of that device context before releasing it).
    ui::HFONT currentFont = nullptr;
    ui::HFONT previousFont = nullptr;
    // The page run's brush of frames and pen of circle outlines, in the text colour
    // (owned, deleted with the context or when the colour changes).
    ui::HBRUSH gdiObject1 = nullptr;
    ui::HPEN gdiObject2 = nullptr;
    // Replaces both by a solid brush and a one-dot solid pen of the colour.
    void ResetPageBrushAndPen(uint32_t colour);

    // ---- Report texts ("[<EXR>]", "[<TIP>]"/"[<TPD>]", "[<SER>]", "[<NUM>]") ------------
    CString reportText1;
    CString reportText2;
    CString reportText3;
    CString reportText4;

    // ---- Port ------------------------------------------------------------------------
    PrinterPortHandle portHandle;
    platform::Socket portSocket = platform::kInvalidSocket;
    std::atomic<bool> jobThreadDone{true};
    int openAttempts = 3;

    // ---- Printer components (owned) --------------------------------------------------
    std::unique_ptr<PrinterCeComponent> printerCe;
    bool printerCeReady = false;
    std::unique_ptr<AsciiCeComponent> asciiCe;
    CString imageFileName;
    // The printer library of a run of the print-engine library (-8) or the PRN library
    // (-28): loaded for the run, unloaded and dropped at its end; null outside it.
    std::unique_ptr<PrintEngineDll> printEngineDll;
    std::unique_ptr<PrnLibrary> prnLibrary;

    // ---- Query prompts ---------------------------------------------------------------
    std::vector<CString> promptAnswers;
    int promptAnswerCount = 0;
    bool replayAnswers = false;
    // ---- Tag operations (TagSubstitution): how many answers were given; a replay
    // past them refuses its query. ----
    int promptAnswersGiven = 0;

private:
    // The shared steps of both readers; Unit is char (8-bit) or char16_t (UTF-16).
    template <typename Unit>
    int ReadOneTag(CString& name, TagArguments& arguments, int& count, CString& body);
    int NextUnit(char& unit) { return NextTemplateChar(unit); }
    int NextUnit(char16_t& unit) { return NextTemplateCharWide(unit); }
    // Next recorded character of the active replay: 1 taken, 0 recording done, -1 none active.
    int NextReplayedUnit(char16_t& unit);
    void RecordFileUnit(char16_t unit);
    // Whether an open recording holds more than the cap on texts.
    bool RecordingPastCap() const;
    void CollectTagUnit(char unit);
    void CollectTagUnit(char16_t unit);
    CString CollectedTagText(char) const;
    CString CollectedTagText(char16_t) const;
    void AppendCollectedTagText(CString& target, char) const;
    void AppendCollectedTagText(CString& target, char16_t) const;
    bool IsTraceFileAllowed(const CString& path) const;
    // A body's expression on the page (or its text without quotes), markers untouched.
    CString EvaluateBodyExpression(CString text);
    // Tags read from replayed recordings, served again while a recording holds the same
    // characters where such a tag was read (loop rows, repeated headers and footers).
    struct ReplayedTags;
    std::unique_ptr<ReplayedTags> m_replayedTags;

    void InitialiseJob();
    void ResizeDataSlots(int count);
    // One attempt to open the profile's port of each kind.
    bool TryOpenPort(int connectionType, int baudCode, CString& errorText);
    // One chunk to the open port; 0 after recording the error and closing.
    int SendChunk(int connectionType, const unsigned char* bytes, int count);
    void ClosePortOfKind(int connectionType);

    // The print job thread of the AsciiCE text back-end, owned and joined here.
    platform::Thread m_jobThread;
    // Made for a print command: the temporary folder under appFolder is the job's.
    bool m_jobOfCommand = false;
};

// Frees the table a data slot holds and leaves the slot without one.
void FreeSlotTable(ResultTable& table);

// Closes the context's template when a run leaves its scope, however it leaves.
class TemplateCloser {
public:
    explicit TemplateCloser(PrintContext& context) : m_context(context) {}
    ~TemplateCloser() { const platform::RunEndNoUnwinding noUnwinding; m_context.CloseTemplate(); }
    TemplateCloser(const TemplateCloser&) = delete;
    TemplateCloser& operator=(const TemplateCloser&) = delete;

private:
    PrintContext& m_context;
};
