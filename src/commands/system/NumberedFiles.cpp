// The numbered-file commands over the application state's ten C streams. Every read goes
// one character per stream read, so a slot's position and end-of-file indicator stay
// exact between actions; the delimiter search falls back as a string search does.
#include "commands/system/NumberedFiles.h"

#include "actions/CommandSupport.h"
#include "actions/ReferenceAssignment.h"
#include "foundation/Conversions.h"
#include "foundation/TextEscapes.h"
#include "foundation/TextFileReader.h"
#include "foundation/TextSearch.h"
#include "pages/CMyFormDlg.h"
#include "platform/CodePage.h"
#include "platform/FileSystem.h"
#include "runtime/AppState.h"

#include <algorithm>
#include <vector>

namespace {

using namespace command_support;

constexpr char16_t kInvalidSlot[] = u"Invalid File Number!";
constexpr char16_t kNotOpen[] = u"The file is not open!";
constexpr char16_t kEndOfFile[] = u"End of file reached!";

// The slot number of a FILE(n) field: n evaluated and cut to a signed 16-bit number; 0
// for a field of any other form.
int SlotNumber(CMyFormDlg& page, const CString& field, const CommandArgs& args)
{
    const CString inner = ExtractBetween(u"FILE(", field, u")", true);
    if (inner.IsEmpty())
        return 0;
    const int value = StringToInt(EvaluateNumericField(page, inner, args.context));
    return static_cast<int16_t>(static_cast<uint16_t>(static_cast<uint32_t>(value) & 0xFFFFu));
}

int NumberOf(CMyFormDlg& page, const CString& field, const CommandArgs& args)
{
    return StringToInt(EvaluateNumericField(page, field, args.context));
}

bool ValidSlot(int slot)
{
    return slot >= 1 && slot <= kFileCount;
}

void CloseSlot(AppState& state, int slot)
{
    std::FILE*& stream = state.files[static_cast<size_t>(slot - 1)];
    if (stream != nullptr)
        std::fclose(stream);
    stream = nullptr;
}

// One character of the slot's encoding; false at the end or on a failed read. A UTF-8
// character outside the basic plane gives two units. A slot belongs to the thread that
// runs its actions, so the stream's lock is not taken for every byte.
bool ReadCharacter(std::FILE* stream, int encoding, char16_t (&units)[2], int& count)
{
    if (encoding == kFileEncoding8Bit) {
        const int byte = getc_unlocked(stream);
        if (byte == EOF)
            return false;
        units[0] = static_cast<char16_t>(byte);
        count = 1;
        return true;
    }
    if (encoding == kFileEncodingUtf16) {
        const int low = getc_unlocked(stream);
        if (low == EOF)
            return false;
        const int high = getc_unlocked(stream);
        if (high == EOF)
            return false;
        units[0] = static_cast<char16_t>(low | (high << 8));
        count = 1;
        return true;
    }
    const int lead = getc_unlocked(stream);
    if (lead == EOF)
        return false;
    if (lead < 0x80) {
        units[0] = static_cast<char16_t>(lead);
        count = 1;
        return true;
    }
    if (lead < 0xC2 || lead > 0xF4) {
        // Not the start of a character: the system conversion gives the replacement mark.
        units[0] = u'\xFFFD';
        count = 1;
        return true;
    }
    // A lead byte: a block of two units holds the whole character (one unit for two- and
    // three-byte sequences, two for four-byte ones).
    ungetc(lead, stream);
    return ReadUtf8Block(stream, units, 2, count) == 1 && count > 0;
}

void AppendEncoded(CString& result, char16_t character, int encoding, bool encode)
{
    if (encode && NeedsControlCode(character, encoding)) {
        unsigned char code = static_cast<unsigned char>(character);
        if (encoding != kFileEncoding8Bit && !platform::UnitToAnsiByte(character, code))
            code = static_cast<unsigned char>(platform::kDefaultAnsiChar);
        result += u"<" + IntToString(code) + u">";
    } else {
        result += character;
    }
}

bool SameCharacter(char16_t read, char16_t wanted, int encoding)
{
    return encoding == kFileEncoding8Bit ? read == (wanted & 0xFF) : read == wanted;
}

// Reads up to the delimiter, which is consumed and not part of the result. A mismatch
// keeps the longest end of the pending match that still begins the delimiter, so
// "aab" finds "ab"; characters that leave the match go through the encode rule.
CString ReadToDelimiter(std::FILE* stream, int encoding, const CString& delimiter, bool encode)
{
    CString result;
    if (delimiter.IsEmpty())
        return result;
    result.GetBuffer(64);  // room for a usual line
    result.ReleaseBuffer(0);
    const int length = delimiter.GetLength();
    std::u16string pending;
    char16_t units[2];
    int count = 0;
    while (ReadCharacter(stream, encoding, units, count)) {
        for (int u = 0; u < count; ++u) {
            const char16_t character = units[u];
            if (SameCharacter(character, delimiter[static_cast<int>(pending.size())], encoding)) {
                pending += character;
                if (static_cast<int>(pending.size()) == length) {
                    // A four-byte UTF-8 character whose first unit ends the delimiter
                    // cannot be split in the stream: its second unit starts no new match
                    // and would be lost, so it stays in the result of this read.
                    for (int rest = u + 1; rest < count; ++rest)
                        AppendEncoded(result, units[rest], encoding, encode);
                    return result;
                }
                continue;
            }
            if (pending.empty()) {
                AppendEncoded(result, character, encoding, encode);
                continue;
            }
            pending += character;
            size_t drop = 0;
            for (;;) {
                ++drop;
                if (drop > pending.size())
                    break;
                bool prefix = true;
                for (size_t i = drop; i < pending.size() && prefix; ++i)
                    prefix = SameCharacter(pending[i], delimiter[static_cast<int>(i - drop)], encoding);
                if (prefix)
                    break;
            }
            drop = std::min(drop, pending.size());
            for (size_t i = 0; i < drop; ++i)
                AppendEncoded(result, pending[i], encoding, encode);
            pending.erase(0, drop);
        }
    }
    for (char16_t character : pending)
        AppendEncoded(result, character, encoding, encode);
    return result;
}

CString ReadCount(std::FILE* stream, int encoding, int count, bool encode)
{
    CString result;
    if (count <= 0)
        return result;
    if (encoding == kFileEncodingUtf8) {
        std::vector<char16_t> buffer(static_cast<size_t>(count));
        int produced = 0;
        if (ReadUtf8Block(stream, buffer.data(), count, produced) != 1)
            return result;
        result = CString(buffer.data(), produced);
        return encode ? EncodeControlCodes(result, false) : result;
    }
    char16_t units[2];
    int got = 0;
    for (int i = 0; i < count && ReadCharacter(stream, encoding, units, got); ++i)
        AppendEncoded(result, units[0], encoding, encode);
    return result;
}

}  // namespace

int NormalizeFileEncoding(int encoding)
{
    return encoding == kFileEncodingUtf16 || encoding == kFileEncodingUtf8 ? encoding : kFileEncoding8Bit;
}

std::string EncodeFileText(const CString& text, int encoding)
{
    std::string bytes;
    if (encoding == kFileEncodingUtf16) {
        bytes.reserve(static_cast<size_t>(text.GetLength()) * 2);
        for (char16_t unit : text.View()) {
            bytes += static_cast<char>(unit & 0xFF);
            bytes += static_cast<char>(unit >> 8);
        }
    } else if (encoding == kFileEncodingUtf8) {
        const int zero = text.Find(u'\0');
        bytes = StringToUtf8(zero >= 0 ? text.Left(zero) : text);
    } else {
        bytes.reserve(static_cast<size_t>(text.GetLength()));
        for (char16_t unit : text.View())
            bytes += static_cast<char>(unit & 0xFF);
    }
    return bytes;
}

void CreateFileFolder(const CString& path)
{
    const int last = path.ReverseFind(u'\\');
    if (last > 0)
        platform::CreateDirectory(path.Left(last));
}

bool NeedsControlCode(char16_t character, int encoding)
{
    unsigned char code = static_cast<unsigned char>(character);
    if (encoding != kFileEncoding8Bit && !platform::UnitToAnsiByte(character, code))
        code = static_cast<unsigned char>(platform::kDefaultAnsiChar);
    return code < 32 || code == 34 || code == 60;
}

int32_t CmdFileOpen(CMyFormDlg* page, CommandArgs args)
{
    const std::vector<CString> fields = SplitPlain(args.parameters, kFieldSeparator);
    const int slot = SlotNumber(*page, FieldAt(fields, 0), args);
    const CString name = EvaluateTextField(*page, FieldAt(fields, 1), args.context);
    const int mode = NumberOf(*page, FieldAt(fields, 2), args);
    const int encoding = NormalizeFileEncoding(NumberOf(*page, FieldAt(fields, 3), args));
    if (!ValidSlot(slot)) {
        Fail(args, -510, kInvalidSlot, u"1.391");
        return 0;
    }
    AppState& state = *page->appState;
    // A slot opened again lets go of its earlier file first, which would otherwise stay
    // open for the rest of the run.
    CloseSlot(state, slot);
    CreateFileFolder(name);
    state.fileEncodings[static_cast<size_t>(slot - 1)] = encoding;
    const char16_t* modeText = mode == 1 ? u"rb" : mode == 2 ? u"wb" : mode == 3 ? u"a+b" : u"";
    bool existed = false;
    if (mode == 3 && encoding != kFileEncoding8Bit) {
        if (std::FILE* probe = platform::OpenFile(name, u"r")) {
            existed = true;
            std::fclose(probe);
        }
    }
    std::FILE* stream = platform::OpenFile(name, modeText);
    if (stream == nullptr) {
        Fail(args, -503, u"Error opening file!", u"1.392");
        return 0;
    }
    if (mode == 1 && encoding == kFileEncodingUtf16) {
        unsigned char mark[2];
        if (std::fread(mark, 1, 2, stream) == 2 && !(mark[0] == 0xFF && mark[1] == 0xFE)) {
            std::fclose(stream);
            Fail(args, -503, u"The file is not unicode!", u"1.393");
            return 0;
        }
    } else if (mode == 1 && encoding == kFileEncodingUtf8) {
        unsigned char mark[3];
        if (!(std::fread(mark, 1, 3, stream) == 3 && mark[0] == 0xEF && mark[1] == 0xBB && mark[2] == 0xBF))
            std::fseek(stream, 0, SEEK_SET);
    }
    if (encoding == kFileEncodingUtf16 && (mode == 2 || (mode == 3 && !existed))) {
        static const unsigned char kMark[2] = {0xFF, 0xFE};
        if (std::fwrite(kMark, 1, 2, stream) != 2) {
            std::fclose(stream);
            Fail(args, -508, u"Error writing unicode marker in file!", u"1.394");
            return 0;
        }
    }
    state.files[static_cast<size_t>(slot - 1)] = stream;
    Succeed(args);
    return 0;
}

int32_t CmdFileRead(CMyFormDlg* page, CommandArgs args)
{
    const std::vector<CString> fields = SplitPlain(args.parameters, kFieldSeparator);
    const int slot = SlotNumber(*page, FieldAt(fields, 0), args);
    const CString reference = FieldAt(fields, 1);
    const bool byCount = !FieldAt(fields, 2).IsEmpty();
    const int count = byCount ? NumberOf(*page, FieldAt(fields, 2), args) : 0;
    const CString delimiter = DecodeControlCodes(EvaluateTextField(*page, FieldAt(fields, 3), args.context));
    const bool encode = NumberOf(*page, FieldAt(fields, 4), args) == 1;
    if (!ValidSlot(slot)) {
        Fail(args, -510, kInvalidSlot, u"1.395");
        return 0;
    }
    AppState& state = *page->appState;
    std::FILE* stream = state.files[static_cast<size_t>(slot - 1)];
    if (stream == nullptr) {
        Fail(args, -511, kNotOpen, u"1.396");
        return 0;
    }
    if (std::feof(stream)) {
        AssignToReference(*page, reference, CString(), true, true, args.context);
        Fail(args, -512, kEndOfFile, u"1.397");
        return 0;
    }
    const int encoding = state.fileEncodings[static_cast<size_t>(slot - 1)];
    const CString result = byCount ? ReadCount(stream, encoding, count, encode)
                                   : ReadToDelimiter(stream, encoding, delimiter, encode);
    if (result.IsEmpty() && std::feof(stream)) {
        Fail(args, -512, kEndOfFile, u"1.398");
        return 0;
    }
    AssignToReference(*page, reference, result, true, true, args.context);
    Succeed(args);
    return 0;
}

int32_t CmdFileWrite(CMyFormDlg* page, CommandArgs args)
{
    const std::vector<CString> fields = SplitPlain(args.parameters, kFieldSeparator);
    const int slot = SlotNumber(*page, FieldAt(fields, 0), args);
    const CString data = EvaluateTextField(*page, FieldAt(fields, 1), args.context);
    const CString end = EvaluateTextField(*page, FieldAt(fields, 2), args.context);
    const bool decode = NumberOf(*page, FieldAt(fields, 3), args) == 1;
    if (!ValidSlot(slot)) {
        Fail(args, -510, kInvalidSlot, u"1.399");
        return 0;
    }
    AppState& state = *page->appState;
    std::FILE* stream = state.files[static_cast<size_t>(slot - 1)];
    if (stream == nullptr) {
        Fail(args, -511, kNotOpen, u"1.400");
        return 0;
    }
    const int encoding = state.fileEncodings[static_cast<size_t>(slot - 1)];
    const std::string bytes =
        EncodeFileText((decode ? DecodeControlCodes(data) : data) + DecodeControlCodes(end), encoding);
    if (!bytes.empty() && std::fwrite(bytes.data(), 1, bytes.size(), stream) != bytes.size()) {
        Fail(args, -508, u"Error writing to file!",
             encoding == kFileEncodingUtf16 ? u"1.401" : encoding == kFileEncodingUtf8 ? u"1.1971" : u"1.402");
        return 0;
    }
    Succeed(args);
    return 0;
}

int32_t CmdFileClose(CMyFormDlg* page, CommandArgs args)
{
    const std::vector<CString> fields = SplitPlain(args.parameters, kFieldSeparator);
    const int slot = SlotNumber(*page, FieldAt(fields, 0), args);
    if (!ValidSlot(slot)) {
        Fail(args, -510, kInvalidSlot, u"1.403");
        return 0;
    }
    AppState& state = *page->appState;
    std::FILE*& stream = state.files[static_cast<size_t>(slot - 1)];
    if (stream == nullptr) {
        Fail(args, -511, kNotOpen, u"1.404");
        return 0;
    }
    const bool closed = std::fclose(stream) == 0;
    stream = nullptr;
    if (!closed) {
        Fail(args, -504, u"Error closing file!", u"1.405");
        return 0;
    }
    Succeed(args);
    return 0;
}
