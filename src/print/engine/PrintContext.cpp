// The print context as a whole (construction, the error list, the output buffer, memory
// and data slots, closing the port, the print job thread, the temporary folder) and its
// template reader: character sources (replays before the file), the tag syntax of both
// encodings, body tags, alias tags and the DF tag trace. What a tag does is left to the
// interpreters that receive it.
#include "print/engine/PrintContext.h"

#include "actions/ExecutionContext.h"
#include "expressions/EvaluateExpression.h"
#include "foundation/Conversions.h"
#include "pages/CMyFormDlg.h"
#include "platform/DevicePath.h"
#include "platform/FileSystem.h"
#include "platform/Settings.h"
#include "platform/Threads.h"
#include "platform/Time.h"
#include "print/engine/PrintMessages.h"
#include "print/engine/RemoteDrawing.h"
#include "print/engine/TagNames.h"
#include "print/engine/TagSubstitution.h"
#include "runtime/AppState.h"
#include "runtime/PrinterProfile.h"
#include "runtime/Query.h"
#include "runtime/TextLimits.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace {

constexpr int kTagTextInitialCapacity = 8192;
constexpr int kTemplateBlockSize = 4096;
constexpr char16_t kBlank = u' ';
constexpr int kOutputInitialCapacity = 8192;
constexpr int kPromptAnswerInitialCapacity = 10;

bool IsNameOf(TagKey key, KnownTag tag)
{
    return key.Is(tag);
}

char16_t ToUpperAscii(char16_t unit)
{
    return (unit >= u'a' && unit <= u'z') ? static_cast<char16_t>(unit - u'a' + u'A') : unit;
}

char16_t AsUnit(char unit) { return static_cast<char16_t>(static_cast<unsigned char>(unit)); }
char16_t AsUnit(char16_t unit) { return unit; }

// The recording the reader takes its characters from while one is replayed: the page
// header, the footer, the first block replayed or else the innermost loop replayed.
struct ReplaySource {
    const CString* text = nullptr;  // none: the characters come from the template file
    int* position = nullptr;
    int loopSlot = -1;  // a loop's replay also records the loops and blocks opened inside it
};

ReplaySource FindReplay(PrintContext& context)
{
    if (context.pageHeaderReplayPos >= 0)
        return {&context.pageHeaderText, &context.pageHeaderReplayPos};
    if (context.footerReplayPos >= 0)
        return {&context.footerBody, &context.footerReplayPos};
    for (size_t slot = 0; slot < static_cast<size_t>(context.slotsInPlay); ++slot)
        if (context.blockReplayPos[slot] >= 0)
            return {&context.blockBody[slot], &context.blockReplayPos[slot]};
    for (int slot = context.slotsInPlay - 1; slot >= 0; --slot) {
        const size_t index = static_cast<size_t>(slot);
        if (context.loopReplayPos[index] >= 0)
            return {&context.loopBody[index], &context.loopReplayPos[index], slot};
    }
    return {};
}

// A loop opened inside a replayed one records its own body.
void RecordInsideLoop(PrintContext& context, int loopSlot, char16_t unit)
{
    for (int inner = loopSlot + 1; inner < context.slotsInPlay; ++inner) {
        const size_t index = static_cast<size_t>(inner);
        if (context.loopOpen[index])
            context.loopBody[index] += unit;
        if (context.blockOpen[index])
            context.blockBody[index] += unit;
    }
}

// The next recorded character of a source: 1 taken, 0 recording done.
inline int TakeReplayed(PrintContext& context, const ReplaySource& source, char16_t& unit)
{
    const std::u16string_view units = source.text->View();
    int& position = *source.position;
    if (static_cast<size_t>(position) >= units.size())
        return 0;
    unit = units[static_cast<size_t>(position++)];
    if (source.loopSlot >= 0 && source.loopSlot + 1 < context.slotsInPlay)
        RecordInsideLoop(context, source.loopSlot, unit);
    return 1;
}

CString LowerCaseExtension(const CString& path)
{
    const int slash = path.FindOneOf(u"\\/") < 0 ? -1 : std::max(path.ReverseFind(u'\\'), path.ReverseFind(u'/'));
    const int dot = path.ReverseFind(u'.');
    if (dot < 0 || dot < slash)
        return CString();
    CString extension = path.Mid(dot + 1);
    return extension.MakeLower();
}


}  // namespace

void FreeSlotTable(ResultTable& table)
{
    if (table.textRows)
        delete[] table.rowTexts;
    else
        FreeResultTable(table.cells);
    table = ResultTable{};
}

// A tag read from a replayed recording is decided by the characters the reading took, so
// it is kept with them: where the same recording holds the same characters at the same
// position again, the reader serves what it made of them without reading them.
struct PrintContext::ReplayedTags {
    struct Tag {
        const CString* recording = nullptr;  // none: the slot is free
        size_t start = 0;
        bool wide = false;
        std::u16string units;
        CString name;
        std::vector<CString> arguments;
        bool hasBody = false;
        CString body;
    };
    static constexpr size_t kSlotCount = 64;
    // Longer tags are read each time: copying them would cost about as much.
    static constexpr size_t kMaxUnits = 512;
    std::array<Tag, kSlotCount> tags;

    Tag& SlotOf(const CString* recording, size_t start, bool wide)
    {
        const size_t hash = (reinterpret_cast<uintptr_t>(recording) >> 4) * 31 + start * 2 + (wide ? 1 : 0);
        return tags[hash % kSlotCount];
    }
};

PrintContext::PrintContext()
    : tagText8(kTagTextInitialCapacity), tagTextWide(kTagTextInitialCapacity),
      tagTextCapacity(kTagTextInitialCapacity)
{
    InitialiseJob();
}

PrintContext::PrintContext(CString folder, synclink::ServerLink* link, CMyFormDlg* runningPage)
    : tagText8(kTagTextInitialCapacity), tagTextWide(kTagTextInitialCapacity),
      tagTextCapacity(kTagTextInitialCapacity)
{
    appFolder = std::move(folder);
    remoteLink = link;
    if (link != nullptr)
        remoteDrawing = std::make_unique<ServerLinkDrawing>(*link);
    page = runningPage;
    m_jobOfCommand = true;
    InitialiseJob();
}

void PrintContext::InitialiseJob()
{
    outputBuffer.assign(kOutputInitialCapacity, 0);
    outputCapacity = kOutputInitialCapacity;
    outputLength = 0;
    promptAnswers.assign(kPromptAnswerInitialCapacity, CString());
    promptAnswerCount = 0;
    ResizeDataSlots(kInitialDataSlots);
}

PrintContext::~PrintContext()
{
    const platform::RunEndNoUnwinding noUnwinding;
    // The job thread only sets its flag; it is joined before anything it could see goes.
    m_jobThread.Join();
    // A port still open is closed without the waits of ClosePrinterPort.
    portHandle.Close();
    if (portSocket != platform::kInvalidSocket) {
        platform::CloseSocket(portSocket);
        portSocket = platform::kInvalidSocket;
    }
    for (ResultTable& table : dataSlotResult)
        FreeSlotTable(table);
    if (currentFont != nullptr)
        ui::DeleteObject(currentFont);
    if (gdiObject1 != nullptr)
        ui::DeleteObject(gdiObject1);
    if (gdiObject2 != nullptr)
        ui::DeleteObject(gdiObject2);
    if (printerCeReady && printerCe) {
        printerCe->PrinterCeRelease();
        printerCeReady = false;
    }
    // The job's temporary files go with the job (the runtime folder may be the root).
    if (m_jobOfCommand) {
        CString folder = appFolder;
        if (folder.Right(1) != u"\\")
            folder += u"\\";
        DeleteFolderTree(folder + kPrintTempFolder, true);
    }
    asciiCe.reset();
    printerCe.reset();
}

void PrintContext::AddError(int code, const CString& message)
{
    if (!errorText.IsEmpty())
        errorText += u"\r\n";
    errorText += IntToString(code) + u":" + message;
}

void PrintContext::ReserveOutput(int count)
{
    const int needed = outputLength + count + 10;
    if (outputCapacity >= needed)
        return;
    int capacity = outputCapacity > 0 ? outputCapacity * 2 : kOutputInitialCapacity;
    while (capacity < needed)
        capacity *= 2;
    outputBuffer.resize(static_cast<size_t>(capacity));
    outputCapacity = capacity;
}

void PrintContext::WriteBytes(const void* bytes, int count)
{
    if (count <= 0)
        return;
    ReserveOutput(count);
    std::memcpy(outputBuffer.data() + outputLength, bytes, static_cast<size_t>(count));
    outputLength += count;
}

void PrintContext::WriteText(const CString& text)
{
    // Each unit's low byte, narrowed straight into the output.
    const int count = text.GetLength();
    if (count <= 0)
        return;
    ReserveOutput(count);
    unsigned char* out = outputBuffer.data() + outputLength;
    for (char16_t unit : text.View())
        *out++ = static_cast<unsigned char>(unit & 0xFF);
    outputLength += count;
}

void PrintContext::ResetMemorySlots()
{
    memorySlots = memorySlotsInitial;
}

void PrintContext::ResetPageBrushAndPen(uint32_t colour)
{
    if (gdiObject1 != nullptr)
        ui::DeleteObject(gdiObject1);
    if (gdiObject2 != nullptr)
        ui::DeleteObject(gdiObject2);
    gdiObject1 = ui::CreateSolidBrush(colour);
    gdiObject2 = ui::CreatePen(ui::PS_SOLID, 1, colour);
}

int PrintContext::GetDataSlot(int index)
{
    // A negative index is slot 0, which must then exist like any other (a context with
    // no slots left by SetDataSlotCount(0) would otherwise hand out an index past them).
    index = std::clamp(index, 0, kMaxDataSlots - 1);
    if (index >= dataSlotCount)
        ResizeDataSlots(index + 1);
    return index;
}

bool PrintContext::IsInLoop() const
{
    // Only the slots in play can have been opened.
    for (int slot = 0; slot < slotsInPlay; ++slot)
        if (loopOpen[static_cast<size_t>(slot)])
            return true;
    return false;
}

const PrinterProfile& PrintContext::Profile() const
{
    static const PrinterProfile kNone;
    return appState != nullptr ? appState->currentPrinter : kNone;
}

int PrintContext::ClosePrinterPort()
{
    const int kind = Profile().connectionType;
    if (kind == 3) {
        while (!jobThreadDone.load())
            platform::Sleep(1000);
        platform::Sleep(1000);
    }
    if (kind == 4 || kind == 5) {
        if (portSocket == platform::kInvalidSocket)
            return 0;
        const bool closed = platform::CloseSocket(portSocket);
        portSocket = platform::kInvalidSocket;
        return closed ? 1 : 0;
    }
    if (!portHandle.IsOpen())
        return 0;
    return portHandle.Close() ? 1 : 0;
}

void PrintContext::StartJobThread()
{
    // The thread of the previous job of this context has ended by now (its flag is set
    // before the next start); joining it keeps one owner for one thread.
    m_jobThread.Join();
    const bool started = m_jobThread.Start([this](std::stop_token) {
        std::srand(static_cast<unsigned>(platform::GetTickCount()));
        jobThreadDone.store(true);
    });
    if (!started)
        jobThreadDone.store(true);
}

void PrintContext::ResizeDataSlots(int count)
{
    const size_t size = static_cast<size_t>(count);
    for (size_t slot = size; slot < dataSlotResult.size(); ++slot)
        FreeSlotTable(dataSlotResult[slot]);
    dataSlotCount = count;
    slotsInPlay = std::min(slotsInPlay, count);
    dataSlotResult.resize(size);
    loopReplayPos.resize(size, -1);
    loopRowAdvance.resize(size, 0.0f);
    loopOpen.resize(size, false);
    loopBody.resize(size);
    blockOpen.resize(size, false);
    blockBody.resize(size);
    blockReplayPos.resize(size, -1);
}

int PrintContext::OpenTemplate(const CString& path)
{
    auto reader = std::make_unique<TextFileReader>(kTemplateBlockSize);
    if (templateKeyed) {
        // The key is subtracted from the characters as they are read. This keeps the
        // text from being read at a glance and protects nothing: anyone with the
        // program can read such a template.
        const CString key = platform::GetKeySetting(kTemplateKeySetting, CString());
        if (key.IsEmpty())
            return 0;
        reader->SetKey(key);
        reader->SetKeyed(true);
    }
    if (reader->Open(path) != 1)
        return 0;
    templateReader = std::move(reader);
    templatePath = path;
    return 1;
}

void PrintContext::CloseTemplate()
{
    if (templateReader) {
        templateReader->Close();
        templateReader.reset();
    }
}

void PrintContext::SetDataSlotCount(int count)
{
    ResizeDataSlots(0);
    ResizeDataSlots(count);
}

int PrintContext::NextReplayedUnit(char16_t& unit)
{
    const ReplaySource source = FindReplay(*this);
    return source.text != nullptr ? TakeReplayed(*this, source, unit) : -1;
}

bool PrintContext::RecordingPastCap() const
{
    const auto past = [](const CString& text) { return text.GetLength() > kMaxTextLength; };
    if ((footerCollecting && past(footerBody)) || (pageHeaderCollecting && past(pageHeaderText)))
        return true;
    for (int slot = 0; slot < slotsInPlay; ++slot)
        if ((loopOpen[slot] && past(loopBody[slot])) || (blockOpen[slot] && past(blockBody[slot])))
            return true;
    return false;
}

void PrintContext::RecordFileUnit(char16_t unit)
{
    if (footerCollecting)
        footerBody += unit;
    if (pageHeaderCollecting)
        pageHeaderText += unit;
    for (int slot = 0; slot < slotsInPlay; ++slot) {
        if (loopOpen[slot])
            loopBody[slot] += unit;
        if (blockOpen[slot])
            blockBody[slot] += unit;
    }
}

int PrintContext::NextTemplateChar(char& character)
{
    char16_t unit = 0;
    const int replayed = NextReplayedUnit(unit);
    if (replayed >= 0) {
        if (replayed == 1)
            character = static_cast<char>(unit & 0xFF);
        return replayed;
    }
    unsigned char byte = 0;
    if (!templateReader || templateReader->ReadByte(byte) != 1)
        return 0;
    character = static_cast<char>(byte);
    RecordFileUnit(byte);
    return 1;
}

int PrintContext::NextTemplateCharWide(char16_t& character)
{
    const int replayed = NextReplayedUnit(character);
    if (replayed >= 0)
        return replayed;
    if (!templateReader || templateReader->ReadChar(character) != 1)
        return 0;
    RecordFileUnit(character);
    return 1;
}

void PrintContext::ReserveTagText(int n)
{
    if (tagTextLength + n + 10 <= tagTextCapacity)
        return;
    int capacity = tagTextCapacity > 0 ? tagTextCapacity : kTagTextInitialCapacity;
    while (tagTextLength + n + 10 > capacity)
        capacity *= 2;
    tagText8.resize(static_cast<size_t>(capacity));
    tagTextWide.resize(static_cast<size_t>(capacity));
    tagTextCapacity = capacity;
}

void PrintContext::CollectTagUnit(char unit)
{
    if (tagTextLength + 11 > tagTextCapacity)
        ReserveTagText(1);
    tagText8[static_cast<size_t>(tagTextLength++)] = unit;
}

void PrintContext::CollectTagUnit(char16_t unit)
{
    if (tagTextLength + 11 > tagTextCapacity)
        ReserveTagText(1);
    tagTextWide[static_cast<size_t>(tagTextLength++)] = unit;
}

CString PrintContext::CollectedTagText(char) const
{
    std::u16string text;
    text.reserve(static_cast<size_t>(tagTextLength));
    for (int i = 0; i < tagTextLength; ++i)
        text.push_back(AsUnit(tagText8[static_cast<size_t>(i)]));
    return CString(std::move(text));
}

CString PrintContext::CollectedTagText(char16_t) const
{
    return CString(tagTextWide.data(), tagTextLength);
}

// Appends the collected text to target in place, so an argument keeps its storage from
// one tag to the next.
void PrintContext::AppendCollectedTagText(CString& target, char) const
{
    const int start = target.GetLength();
    char16_t* units = target.GetBufferSetLength(start + tagTextLength) + start;
    for (int i = 0; i < tagTextLength; ++i)
        units[i] = AsUnit(tagText8[static_cast<size_t>(i)]);
}

void PrintContext::AppendCollectedTagText(CString& target, char16_t) const
{
    const int start = target.GetLength();
    char16_t* units = target.GetBufferSetLength(start + tagTextLength) + start;
    std::copy_n(tagTextWide.data(), tagTextLength, units);
}

int PrintContext::ReadTag(CString& name, TagArguments& arguments, int& count, CString& body)
{
    // Every tag of a job passes here, those of a loop's rows and copies too: a report of
    // millions of lines hears the run's end between two of them (the job's context goes
    // with its files as the command unwinds).
    platform::ThrowIfRunEnding();
    // A DF tag sets the trace and is followed at once by the next tag; a loop rather than
    // a nested call, so a run of DF tags cannot exhaust the stack.
    for (;;) {
        if (traceOn)
            body.Empty();
        // Tags seldom reach the high slots: those are only tested, four at a time and with
        // no branch per slot.
        constexpr size_t kLowSlots = 16;
        static_assert((kTagArgumentCount - kLowSlots) % 4 == 0);
        size_t used0 = 0;
        size_t used1 = 0;
        size_t used2 = 0;
        size_t used3 = 0;
        for (size_t slot = kLowSlots; slot < arguments.size(); slot += 4) {
            used0 |= arguments[slot].View().size();
            used1 |= arguments[slot + 1].View().size();
            used2 |= arguments[slot + 2].View().size();
            used3 |= arguments[slot + 3].View().size();
        }
        const bool highSlotsUsed = (used0 | used1 | used2 | used3) != 0;
        const size_t slotsToEmpty = highSlotsUsed ? arguments.size() : kLowSlots;
        for (size_t slot = 0; slot < slotsToEmpty; ++slot)
            if (!arguments[slot].IsEmpty())
                arguments[slot].Empty();
        const bool wide = templateReader && templateReader->GetEncoding() != TextFileReader::kEncoding8Bit;
        const int result = wide ? ReadOneTag<char16_t>(name, arguments, count, body)
                                : ReadOneTag<char>(name, arguments, count, body);
        if (result == 0)
            return 0;
        if (IsNameOf(TagKey(name), u"DF")) {
            traceFilePath = body;
            traceOn = !body.IsEmpty();
            continue;
        }
        if (traceOn)
            TraceTag(name, arguments, count, body);
        return 1;
    }
}

int PrintContext::ReadTagWide(CString& name, TagArguments& arguments, int& count, CString& body)
{
    return ReadTag(name, arguments, count, body);
}

template <typename Unit>
int PrintContext::ReadOneTag(CString& name, TagArguments& arguments, int& count, CString& body)
{
    Unit unit{};
    // Until the tag is read nothing but the reading itself moves the replays, so the
    // recording being replayed (if any) is found once for all its characters. While no loop
    // opened inside it records them, they are taken straight from its text and the
    // position is stored back when the reading ends.
    const ReplaySource source = FindReplay(*this);
    struct DirectReplay {
        std::u16string_view units;
        int* position = nullptr;  // none: each character goes through TakeReplayed or the file
        size_t at = 0;
        void Store() const
        {
            if (position != nullptr)
                *position = static_cast<int>(at);
        }
        ~DirectReplay() { Store(); }
    } direct;
    if (source.text != nullptr && !(source.loopSlot >= 0 && source.loopSlot + 1 < slotsInPlay)) {
        direct.units = source.text->View();
        direct.position = source.position;
        direct.at = static_cast<size_t>(*source.position);
    }
    ReplayedTags::Tag* kept = nullptr;
    const size_t start = direct.at;
    if (direct.position != nullptr) {
        if (!m_replayedTags)
            m_replayedTags = std::make_unique<ReplayedTags>();
        kept = &m_replayedTags->SlotOf(source.text, start, sizeof(Unit) == 2);
        const size_t length = kept->units.size();
        if (kept->recording == source.text && kept->start == start && kept->wide == (sizeof(Unit) == 2) &&
            start + length <= direct.units.size() && direct.units.substr(start, length) == kept->units) {
            name = kept->name;
            count = static_cast<int>(kept->arguments.size());
            for (size_t i = 0; i < kept->arguments.size(); ++i)
                arguments[i] = kept->arguments[i];
            if (kept->hasBody)
                body = kept->body;
            direct.at = start + length;
            return 1;
        }
    }
    // A template of any size, a run of millions of units without a "<" too: the run's end is
    // heard every so many units read, and a tag's text or a recording (a loop's or a block's
    // body, a header, a footer) that grows past the cap on texts makes the tag malformed, as
    // no text of the program is longer.
    uint64_t unitsRead = 0;
    auto next = [&]() {
        if ((++unitsRead & 0xFFFF) == 0) {
            platform::ThrowIfRunEnding();
            if (RecordingPastCap())
                return false;
        }
        if (tagTextLength > kMaxTextLength) {
            tagTextLength = 0;
            return false;
        }
        if (direct.position != nullptr) {
            if (direct.at >= direct.units.size())
                return false;
            const char16_t replayed = direct.units[direct.at++];
            unit = static_cast<Unit>(sizeof(Unit) == 1 ? (replayed & 0xFF) : replayed);
            return true;
        }
        if (source.text == nullptr)
            return NextUnit(unit) == 1;
        char16_t replayed = 0;
        if (TakeReplayed(*this, source, replayed) != 1)
            return false;
        unit = static_cast<Unit>(sizeof(Unit) == 1 ? (replayed & 0xFF) : replayed);
        return true;
    };
    auto isNameUnit = [&]() { return AsUnit(unit) != u'>' && AsUnit(unit) != kBlank; };

    do {
        if (!next())
            return 0;
    } while (AsUnit(unit) != u'<');

    name.Empty();
    if (!next() || !isNameUnit())
        return 0;
    name += AsUnit(unit);
    if (AsUnit(unit) == u'/') {
        if (!next() || !isNameUnit())
            return 0;
        name += AsUnit(unit);
    }
    if (!next() || !isNameUnit())
        return 0;
    name += AsUnit(unit);

    count = 0;
    if (!next())
        return 0;
    if (AsUnit(unit) != u'>' && AsUnit(unit) != kBlank)
        return 0;
    bool tagEnded = AsUnit(unit) == u'>';
    while (!tagEnded) {
        tagTextLength = 0;
        bool quoted = false;
        for (;;) {
            if (!next())
                return 0;
            const char16_t c = AsUnit(unit);
            if (c == kBlank || c == u'>') {
                tagEnded = c == u'>';
                break;
            }
            if (c == u'"' || c == u'\'') {
                const char16_t quote = c;
                for (;;) {
                    if (!next())
                        return 0;
                    if (AsUnit(unit) == quote)
                        break;
                    CollectTagUnit(unit);
                }
                quoted = true;
                break;
            }
            CollectTagUnit(unit);
            if (c == u'<') {
                do {
                    if (!next())
                        return 0;
                    CollectTagUnit(unit);
                } while (AsUnit(unit) != u'>');
            }
        }
        if (quoted || tagTextLength > 0) {
            // The array holds 60 arguments; a 61st makes the tag malformed.
            if (count >= kTagArgumentCount)
                return 0;
            AppendCollectedTagText(arguments[static_cast<size_t>(count++)], Unit{});
        }
    }

    direct.Store();
    // The name is complete: it is folded once for the tests below.
    const TagKey key(name);
    const bool untilLessThan = IsNameOf(key, u"CT") || IsNameOf(key, u"DN") || IsNameOf(key, u"NC");
    const bool isImage = IsNameOf(key, u"IM");
    const bool quotedLessThan = IsNameOf(key, u"SQ") || IsNameOf(key, u"DF") || (isImage && count == 5);
    if (isImage && count == 6) {
        body = EvaluateTagBody(arguments[0]);
        for (int i = 0; i < 5; ++i)
            arguments[static_cast<size_t>(i)] = arguments[static_cast<size_t>(i + 1)];
        count = 5;
    } else if (untilLessThan || quotedLessThan) {
        tagTextLength = 0;
        bool insideQuotes = false;
        for (;;) {
            if (!next())
                return 0;
            const char16_t c = AsUnit(unit);
            if (c == u'<' && !insideQuotes)
                break;
            if (quotedLessThan && c == u'"')
                insideQuotes = !insideQuotes;
            CollectTagUnit(unit);
        }
        body = CollectedTagText(Unit{});
        const char16_t closing[] = {u'/', ToUpperAscii(name.GetAt(0)), ToUpperAscii(name.GetAt(1)), u'>'};
        for (char16_t expected : closing)
            if (!next() || AsUnit(unit) != expected)
                return 0;
        direct.Store();
        // CT and DN bodies are printed as written; the others are evaluated. A query's
        // markers are left to the query preparation, which inserts them as values.
        // differs: report-query-values
        const bool evaluated = !untilLessThan || IsNameOf(key, u"NC");
        if (conditionTrue == 1 && evaluated)
            body = IsNameOf(key, u"SQ") ? EvaluateBodyExpression(body) : EvaluateTagBody(body);
    }

    // The query aliases shift their arguments up by one and the loop aliases add one: the
    // array has no 61st element, so such a tag is malformed.
    const bool growingAlias = IsNameOf(key, u"S1") || IsNameOf(key, u"S2") || IsNameOf(key, u"S3") ||
                              IsNameOf(key, u"DT") || IsNameOf(key, u"D2");
    if (growingAlias && count >= kTagArgumentCount)
        return 0;
    // Kept for the next replay: tags whose reading evaluated nothing and that no alias
    // rewrites, their bodies read as written.
    const bool keptAsRead = !isImage && !quotedLessThan && !IsNameOf(key, u"NC") && !growingAlias &&
                            !IsNameOf(key, u"PD") && !IsNameOf(key, u"/DT") && !IsNameOf(key, u"/D2");
    if (kept != nullptr && keptAsRead && direct.at - start <= ReplayedTags::kMaxUnits) {
        kept->recording = source.text;
        kept->start = start;
        kept->wide = sizeof(Unit) == 2;
        kept->units.assign(direct.units.substr(start, direct.at - start));
        kept->name = name;
        kept->arguments.assign(arguments.begin(), arguments.begin() + count);
        kept->hasBody = untilLessThan;
        kept->body = untilLessThan ? body : CString();
    }
    ApplyTagAliases(name, arguments, count, body);
    return 1;
}

void PrintContext::ApplyTagAliases(CString& name, TagArguments& arguments, int& count, CString& body)
{
    auto loopOverSlot = [&](const char16_t* slot) {
        name = u"LP";
        arguments[1] = arguments[0];
        arguments[0] = slot;
        ++count;
    };
    const TagKey key(name);
    if (IsNameOf(key, u"S1") || IsNameOf(key, u"S2") || IsNameOf(key, u"S3")) {
        const CString slot(name.GetAt(1));
        for (int i = count; i > 0; --i)
            arguments[static_cast<size_t>(i)] = arguments[static_cast<size_t>(i - 1)];
        arguments[0] = slot;
        body = arguments[static_cast<size_t>(count)];
        name = u"SQ";
    } else if (IsNameOf(key, u"PD") && count == 0) {
        arguments[0] = u"2";
        count = 1;
    } else if (IsNameOf(key, u"DT")) {
        loopOverSlot(u"2");
    } else if (IsNameOf(key, u"/DT") || IsNameOf(key, u"/D2")) {
        name = u"/LP";
    } else if (IsNameOf(key, u"D2")) {
        loopOverSlot(u"3");
    }
}

CString PrintContext::EvaluateBodyExpression(CString text)
{
    if (page) {
        // The body is an expression of the project language, evaluated on the page for the
        // template's project; RVAR(n) reads memory slot n. The evaluator reports its own
        // errors, and the text it gives back is the body.
        std::unique_ptr<ExecutionContext> run =
            appState ? MakeExecutionContext(appState->globals, projectPrefix)
                     : std::make_unique<ExecutionContext>(projectPrefix, nullptr);
        ExpressionOptions options;
        options.reportVariables = memorySlots.data();
        options.reportVariableCount = kMemorySlotCount;
        return EvaluateExpression(*page, text, run.get(), 1, 1, options);
    }
    // Without a page to evaluate on, the body's literal text stands without its quotes.
    text.Remove(u'"');
    return text;
}

CString PrintContext::EvaluateTagBody(CString text)
{
    return SubstituteMarkers(*this, EvaluateBodyExpression(std::move(text)));
}

bool PrintContext::IsTraceFileAllowed(const CString& path) const
{
    // The trace appends to a file the template names: never to a database, a library or
    // the template itself.
    // differs: print-trace-refuses-data-files
    static const char16_t* const kRefused[] = {u"db", u"db3", u"sqlite", u"sqlite3", u"sdf", u"dll",
                                               u"so", u"exe", u"dylib"};
    const CString extension = LowerCaseExtension(path);
    for (const char16_t* refused : kRefused)
        if (extension == CString(refused))
            return false;
    // Existing names resolve without regard to case, so every spelling of the template
    // path resolves to the same host file.
    if (!templatePath.IsEmpty() && platform::ResolvePath(path) == platform::ResolvePath(templatePath))
        return false;
    if (FILE* existing = platform::OpenFile(path, u"rb")) {
        char header[16] = {};
        const size_t read = std::fread(header, 1, sizeof header, existing);
        std::fclose(existing);
        if (read == sizeof header && std::memcmp(header, "SQLite format 3", 16) == 0)
            return false;
        if (read >= 4 && std::memcmp(header, "\x7f" "ELF", 4) == 0)
            return false;
        if (read >= 2 && header[0] == 'M' && header[1] == 'Z')
            return false;
    }
    return true;
}

void PrintContext::TraceTag(const CString& name, const TagArguments& arguments, int count, const CString& body)
{
    if (!IsTraceFileAllowed(traceFilePath))
        return;
    CString record = name + u":";
    for (int i = 0; i < count && i < kTagArgumentCount; ++i)
        record += arguments[static_cast<size_t>(i)] + u":";
    record += u"\r\n" + body + u"\r\n\r\n";
    FILE* file = platform::OpenFile(traceFilePath, u"a+b");
    if (!file)
        return;
    std::string bytes;
    bytes.reserve(static_cast<size_t>(record.GetLength()) * 2);
    for (char16_t unit : record.Str()) {
        bytes.push_back(static_cast<char>(unit & 0xFF));
        bytes.push_back(static_cast<char>(unit >> 8));
    }
    std::fwrite(bytes.data(), 1, bytes.size(), file);
    std::fclose(file);
}
