// The print context: the state of one print run that the printer-language interpreters
// share. This part holds the template reader: it takes characters from the template file
// or from a recording being replayed, splits them into tags (name, arguments, body),
// evaluates the bodies that need it, rewrites alias tags and writes the tag trace.
#pragma once

#include "foundation/TextFileReader.h"
#include "platform/CString.h"
#include "runtime/DataSource.h"

#include <array>
#include <memory>
#include <vector>

// Every interpreter hands the reader an array of this many arguments.
constexpr int kTagArgumentCount = 60;
using TagArguments = std::array<CString, kTagArgumentCount>;

class AppState;
class CMyFormDlg;
class PrinterCeTextMeasure;

class PrintContext {
public:
    PrintContext();
    ~PrintContext();
    PrintContext(const PrintContext&) = delete;
    PrintContext& operator=(const PrintContext&) = delete;

    // Opens the template for reading; 1 when open, 0 when it cannot be opened.
    int OpenTemplate(const CString& path);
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

    // One entry per data slot.
    std::vector<bool> loopOpen;
    std::vector<CString> loopBody;
    std::vector<int> loopReplayPos;
    std::vector<bool> blockOpen;
    std::vector<CString> blockBody;
    std::vector<int> blockReplayPos;
    int dataSlotCount = 0;

    // The tag trace (DF).
    CString traceFilePath;
    bool traceOn = false;

    // ---- Job state read and set by the tag operations (TagSubstitution, CommonTags,
    // ReportConditions, FieldFormat, TextFitting) ----
    static constexpr int kMemorySlotCount = 100;
    static constexpr int kMaxDataSlots = 100;
    static constexpr int kCharMapCapacity = 260;
    AppState* appState = nullptr;   // not owned; null in tests without a project
    CMyFormDlg* page = nullptr;     // not owned; bodies are evaluated on it when set
    CString errorText;              // "code:message" lines joined by "\r\n"
    void AddError(int code, const CString& message);
    std::array<CString, kMemorySlotCount> memorySlots;
    std::vector<DetachedResult> dataSlotResult;  // one per data slot; null: no rows yet
    // Clamps the index to 0..99, grows every per-slot array to hold it, returns it.
    int GetDataSlot(int index);
    CString reportText1, reportText2, reportText3, reportText4;
    CString dateFormat = u"YYYY-MM-DD";
    CString timeFormat = u"HH:MM:SS";
    CString decimalSeparator = u".";
    CString thousandsSeparator;
    CString lineEnd = u"\r\n";
    std::array<int, kCharMapCapacity> charMapFrom{};
    std::array<int, kCharMapCapacity> charMapTo{};
    int charMapCount = 0;
    CString fontName;
    float fontSize = 0.0f;
    float dotsPerMm = 8.0f;
    int printerType = 0;            // the current printer profile's type (PrintReport sets it)
    PrinterCeTextMeasure* printerCe = nullptr;  // the PrinterCE component's text measure, when made
    // Query prompt answers: asked once per print, replayed while replayAnswers is set.
    // promptAnswers holds the answers given (promptAnswerCapacity grows by doubling).
    std::vector<CString> promptAnswers;
    int promptAnswerCapacity = 10;
    int promptAnswerCount = 0;
    bool replayAnswers = false;
    // Templates stored with the template key (off unless a caller sets it).
    bool templateKeyed = false;
    // ---- end of the tag operations' job state ----

private:
    // The shared steps of both readers; Unit is char (8-bit) or char16_t (UTF-16).
    template <typename Unit>
    int ReadOneTag(CString& name, TagArguments& arguments, int& count, CString& body);
    int NextUnit(char& unit) { return NextTemplateChar(unit); }
    int NextUnit(char16_t& unit) { return NextTemplateCharWide(unit); }
    // Next recorded character of the active replay: 1 taken, 0 recording done, -1 none active.
    int NextReplayedUnit(char16_t& unit);
    void RecordFileUnit(char16_t unit);
    void CollectTagUnit(char unit);
    void CollectTagUnit(char16_t unit);
    CString CollectedTagText(char) const;
    CString CollectedTagText(char16_t) const;
    bool IsTraceFileAllowed(const CString& path) const;
    // A body's expression on the page (or its text without quotes), markers untouched.
    CString EvaluateBodyExpression(CString text);
};
