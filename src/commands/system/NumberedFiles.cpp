// The numbered-file commands over the application state's ten C streams. A read to a
// delimiter searches the bytes the stream already holds and takes exactly those it uses,
// so a slot's position and end-of-file indicator stay those of a read character by
// character; the delimiter search falls back as a string search does.
#include "commands/system/NumberedFiles.h"

#include "actions/CommandSupport.h"
#include "actions/ReferenceAssignment.h"
#include "foundation/Conversions.h"
#include "foundation/TextEscapes.h"
#include "foundation/TextFileReader.h"
#include "foundation/TextSearch.h"
#include "expressions/CompiledChain.h"
#include "expressions/ParsedTextCache.h"
#include "pages/CMyFormDlg.h"
#include "platform/CodePage.h"
#include "platform/FileSystem.h"
#include "platform/StreamBuffer.h"
#include "runtime/AppState.h"
#include "runtime/TextLimits.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

namespace {

using namespace command_support;

constexpr char16_t kInvalidSlot[] = u"Invalid File Number!";
constexpr char16_t kNotOpen[] = u"The file is not open!";
constexpr char16_t kEndOfFile[] = u"End of file reached!";

// The slot number of a FILE(n) field: n evaluated and cut to a signed 16-bit number; 0
// for a field of any other form.
int CutSlotNumber(int value)
{
    return static_cast<int16_t>(static_cast<uint16_t>(static_cast<uint32_t>(value) & 0xFFFFu));
}

int SlotNumber(CMyFormDlg& page, const CString& field, const CommandArgs& args)
{
    const CString inner = ExtractBetween(u"FILE(", field, u")", true);
    if (inner.IsEmpty())
        return 0;
    return CutSlotNumber(StringToInt(EvaluateNumericField(page, inner, args.context)));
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

void AppendEncoded(std::u16string& result, char16_t character, int encoding, bool encode)
{
    if (encode && NeedsControlCode(character, encoding)) {
        unsigned char code = static_cast<unsigned char>(character);
        if (encoding != kFileEncoding8Bit && !platform::UnitToAnsiByte(character, code))
            code = static_cast<unsigned char>(platform::kDefaultAnsiChar);
        result += u'<';
        result += IntToString(code).View();
        result += u'>';
    } else {
        result += character;
    }
}

// differs: file-delimiter-string-search
// The delimiter search over the characters of one read: the result so far, and the pending
// partial match with its fallback. A mismatch keeps the longest end of the pending match
// that still begins the delimiter, so "aab" finds "ab". Characters that were part of a
// broken partial match go to the result as read, never in the <n> form (over a CR b CR LF
// with the delimiter CR LF the line is a, CR, b); the others go through the encode rule.
class DelimiterMatch {
public:
    DelimiterMatch(std::u16string_view delimiter, int encoding, bool encode)
        : m_delimiter(delimiter), m_encoding(encoding), m_encode(encode)
    {
        m_result.reserve(64);  // room for a usual line
    }

    bool Idle() const { return m_pending.empty(); }
    // Whether the character could begin the delimiter.
    bool Starts(char16_t character) const { return Same(character, m_delimiter[0]); }

    // One character; true when it completes the delimiter, which is then consumed.
    bool Take(char16_t character)
    {
        if (Same(character, m_delimiter[m_pending.size()])) {
            m_pending += character;
            return m_pending.size() == m_delimiter.size();
        }
        if (m_pending.empty()) {
            Append(character);
            return false;
        }
        const size_t matched = m_pending.size();
        m_pending += character;
        size_t drop = 0;
        for (;;) {
            ++drop;
            if (drop > m_pending.size())
                break;
            bool prefix = true;
            for (size_t i = drop; i < m_pending.size() && prefix; ++i)
                prefix = Same(m_pending[i], m_delimiter[i - drop]);
            if (prefix)
                break;
        }
        drop = std::min(drop, m_pending.size());
        // The characters of the broken match as read; the new one, when it begins no
        // match either, by the encode rule.
        m_result.append(m_pending, 0, std::min(drop, matched));
        if (drop > matched)
            Append(character);
        m_pending.erase(0, drop);
        return false;
    }
    // Characters that begin no match (the caller has checked), by the encode rule.
    template <typename Unit>
    void AppendRun(const Unit* units, size_t count)
    {
        if (m_encode) {
            for (size_t i = 0; i < count; ++i)
                Append(static_cast<char16_t>(units[i]));
            return;
        }
        const size_t had = m_result.size();
        m_result.resize(had + count);
        char16_t* out = m_result.data() + had;
        for (size_t i = 0; i < count; ++i)
            out[i] = static_cast<char16_t>(units[i]);
    }
    // UTF-16 units that begin no match, as little-endian byte pairs.
    void AppendLittleEndian(const unsigned char* bytes, size_t count)
    {
        if (m_encode || std::endian::native != std::endian::little) {
            for (size_t i = 0; i < count; ++i)
                Append(static_cast<char16_t>(bytes[2 * i] | (bytes[2 * i + 1] << 8)));
            return;
        }
        const size_t had = m_result.size();
        m_result.resize(had + count);
        std::memcpy(m_result.data() + had, bytes, 2 * count);
    }
    void Append(char16_t character)
    {
        if (m_encode)
            AppendEncoded(m_result, character, m_encoding, m_encode);
        else
            m_result.push_back(character);
    }

    // The end of the file: a pending partial match belongs to the result, as read.
    CString Finish()
    {
        m_result += m_pending;
        return Result();
    }
    CString Result() { return CString(std::move(m_result)); }
    // The characters gathered so far.
    size_t Length() const { return m_result.size(); }

private:
    bool Same(char16_t read, char16_t wanted) const
    {
        return m_encoding == kFileEncoding8Bit ? read == (wanted & 0xFF) : read == wanted;
    }

    std::u16string_view m_delimiter;
    int m_encoding;
    bool m_encode;
    std::u16string m_result;
    std::u16string m_pending;
};

// The length of a well-formed UTF-8 sequence at the start of the bytes, with its character
// in units (one or two); 0 when the bytes do not begin one, or end inside it.
size_t WellFormedUtf8(const unsigned char* bytes, size_t size, char16_t (&units)[2], int& count)
{
    const unsigned char lead = bytes[0];
    auto continuation = [&](size_t at, unsigned char low = 0x80, unsigned char high = 0xBF) {
        return at < size && bytes[at] >= low && bytes[at] <= high;
    };
    if (lead >= 0xC2 && lead <= 0xDF) {
        if (!continuation(1))
            return 0;
        units[0] = static_cast<char16_t>(((lead & 0x1F) << 6) | (bytes[1] & 0x3F));
        count = 1;
        return 2;
    }
    if (lead >= 0xE0 && lead <= 0xEF) {
        const unsigned char low = lead == 0xE0 ? 0xA0 : 0x80;
        const unsigned char high = lead == 0xED ? 0x9F : 0xBF;
        if (!continuation(1, low, high) || !continuation(2))
            return 0;
        units[0] = static_cast<char16_t>(((lead & 0x0F) << 12) | ((bytes[1] & 0x3F) << 6) | (bytes[2] & 0x3F));
        count = 1;
        return 3;
    }
    if (lead >= 0xF0 && lead <= 0xF4) {
        const unsigned char low = lead == 0xF0 ? 0x90 : 0x80;
        const unsigned char high = lead == 0xF4 ? 0x8F : 0xBF;
        if (!continuation(1, low, high) || !continuation(2) || !continuation(3))
            return 0;
        const char32_t code = (static_cast<char32_t>(lead & 0x07) << 18) | ((bytes[1] & 0x3F) << 12) |
                              ((bytes[2] & 0x3F) << 6) | (bytes[3] & 0x3F);
        units[0] = static_cast<char16_t>(0xD800 + ((code - 0x10000) >> 10));
        units[1] = static_cast<char16_t>(0xDC00 + ((code - 0x10000) & 0x3FF));
        count = 2;
        return 4;
    }
    return 0;
}

// The characters that one ReadCharacter call on UTF-8 would give at the start of the bytes,
// and how many bytes it would take; 0 when that call could look past the bytes or meet
// bytes that are not well formed (the caller then makes that call itself). A two- or
// three-byte character shares its call with the character after it, unless that one
// needs two units.
size_t Utf8Group(const unsigned char* bytes, size_t size, char16_t (&units)[2], int& count)
{
    const unsigned char lead = bytes[0];
    if (lead < 0x80) {
        units[0] = lead;
        count = 1;
        return 1;
    }
    if (lead < 0xC2 || lead > 0xF4) {
        units[0] = u'\xFFFD';
        count = 1;
        return 1;
    }
    const size_t first = WellFormedUtf8(bytes, size, units, count);
    if (first == 0 || count == 2)
        return first;
    if (first >= size)
        return 0;
    const unsigned char next = bytes[first];
    if (next < 0x80) {
        units[1] = next;
        count = 2;
        return first + 1;
    }
    char16_t second[2];
    int secondCount = 0;
    const size_t more = WellFormedUtf8(bytes + first, size - first, second, secondCount);
    if (more == 0)
        return 0;
    if (secondCount == 2)
        return first;  // left in the stream for the next call
    units[1] = second[0];
    count = 2;
    return first + more;
}

// Searches the bytes the stream holds; false when it holds none, or when the next
// character must be read from the stream (the caller reads it). done is set when the
// delimiter was found.
bool SearchBuffered(std::FILE* stream, int encoding, DelimiterMatch& match, char16_t first, bool& done)
{
    const std::string_view view = platform::BufferedBytes(stream);
    const auto* bytes = reinterpret_cast<const unsigned char*>(view.data());
    const size_t size = view.size();
    size_t taken = 0;
    if (encoding == kFileEncoding8Bit) {
        while (taken < size && !done) {
            if (match.Idle()) {
                const void* hit = std::memchr(bytes + taken, first & 0xFF, size - taken);
                const size_t end = hit ? static_cast<size_t>(static_cast<const unsigned char*>(hit) - bytes) : size;
                match.AppendRun(bytes + taken, end - taken);
                taken = end;
                if (taken == size)
                    break;
            }
            done = match.Take(bytes[taken++]);
        }
    } else if (encoding == kFileEncodingUtf16) {
        const size_t whole = size & ~size_t(1);
        auto unitAt = [&](size_t at) { return static_cast<char16_t>(bytes[at] | (bytes[at + 1] << 8)); };
        const auto low = static_cast<unsigned char>(first & 0xFF);
        const auto high = static_cast<unsigned char>(first >> 8);
        while (taken < whole && !done) {
            if (match.Idle()) {
                // The next unit equal to the delimiter's first: its low byte at a unit
                // boundary, followed by its high byte.
                size_t end = taken;
                for (size_t from = taken; from < whole;) {
                    const void* hit = std::memchr(bytes + from, low, whole - from);
                    end = hit ? static_cast<size_t>(static_cast<const unsigned char*>(hit) - bytes) : whole;
                    if (end == whole || ((end - taken) % 2 == 0 && bytes[end + 1] == high))
                        break;
                    from = end + 1;
                    end = whole;
                }
                match.AppendLittleEndian(bytes + taken, (end - taken) / 2);
                taken = end;
                if (taken == whole)
                    break;
            }
            done = match.Take(unitAt(taken));
            taken += 2;
        }
    } else {
        const bool asciiFirst = first < 0x80;
        char16_t units[2];
        int count = 0;
        while (taken < size && !done) {
            if (match.Idle() && asciiFirst) {
                size_t end = taken;
                while (end < size && bytes[end] < 0x80 && bytes[end] != first)
                    ++end;
                match.AppendRun(bytes + taken, end - taken);
                taken = end;
                if (taken == size)
                    break;
            }
            const size_t length = Utf8Group(bytes + taken, size - taken, units, count);
            if (length == 0)
                break;
            taken += length;
            // The delimiter ends in a character below 128, which never opens a group of
            // two: it completes only on the last character of a group.
            for (int u = 0; u < count && !done; ++u)
                done = match.Take(units[u]);
        }
    }
    platform::TakeBufferedBytes(stream, taken);
    return taken > 0;
}

// Reads up to the delimiter, which is consumed and not part of the result. A text that
// passes the cap before the delimiter comes is given up (tooLong set, the file read on
// to where it stopped): a file without its delimiter is not gathered whole.
CString ReadToDelimiter(std::FILE* stream, int encoding, const CString& delimiter, bool encode, bool& tooLong)
{
    if (delimiter.IsEmpty())
        return CString();
    DelimiterMatch match(delimiter.View(), encoding, encode);
    // UTF-8 groups characters in pairs per stream read; the bytes in hand are searched only
    // when that cannot change where the read stops.
    const bool searchBuffer = encoding != kFileEncodingUtf8 || delimiter.View().back() < 0x80;
    const char16_t first = delimiter[0];
    char16_t units[2];
    int count = 0;
    for (;;) {
        bool done = false;
        if (match.Length() > static_cast<size_t>(kMaxTextLength)) {
            tooLong = true;
            return CString();
        }
        if (searchBuffer && SearchBuffered(stream, encoding, match, first, done)) {
            if (done)
                return match.Result();
            continue;
        }
        if (!ReadCharacter(stream, encoding, units, count))
            return match.Finish();
        for (int u = 0; u < count; ++u) {
            if (match.Take(units[u])) {
                // A four-byte UTF-8 character whose first unit ends the delimiter cannot
                // be split in the stream: its second unit starts no new match and would
                // be lost, so it stays in the result of this read.
                for (int rest = u + 1; rest < count; ++rest)
                    match.Append(units[rest]);
                return match.Result();
            }
        }
    }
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
    std::u16string text;
    char16_t units[2];
    int got = 0;
    for (int i = 0; i < count && ReadCharacter(stream, encoding, units, got); ++i)
        AppendEncoded(text, units[0], encoding, encode);
    return CString(std::move(text));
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

namespace {

// A field of the read command cut once: its text, and its value when the text is a lone
// constant (a quoted text or a number), which evaluates the same every time.
struct ReadField {
    CString text;
    bool constant = false;
    CString value;
    int number = 0;  // StringToInt of the value, for a numeric field
};

// The fields of a read command, cut once per parameter text and kept per thread. The
// constants hold for the expression marker they were found with.
struct ReadFields {
    char16_t marker = 0;
    ReadField slot;  // the n of FILE(n); empty text for a field of another form
    ParsedReference reference;
    bool byCount = false;
    ReadField count;
    ReadField delimiter;  // value decoded with DecodeControlCodes
    ReadField flag;
};

bool IsConstant(const CString& text, char16_t marker)
{
    if (text.IsEmpty())
        return true;
    const HeldChain chain = FindCompiledChain(text, marker, 1);
    return chain->operators.empty() && chain->operands[0].kind == CompiledOperand::Kind::Constant;
}

ReadField CutField(CMyFormDlg& page, const CString& text, char16_t marker, bool numeric)
{
    ReadField field{text, IsConstant(text, marker), CString(), 0};
    if (field.constant)
        field.value = numeric ? EvaluateNumericField(page, text, nullptr) : EvaluateTextField(page, text, nullptr);
    if (field.constant && numeric)
        field.number = StringToInt(field.value);
    return field;
}

ReadFields CutReadFields(CMyFormDlg& page, const CString& parameters, char16_t marker)
{
    const std::vector<CString> fields = SplitPlain(parameters, kFieldSeparator);
    ReadFields cut;
    cut.marker = marker;
    cut.slot = CutField(page, ExtractBetween(u"FILE(", FieldAt(fields, 0), u")", true), marker, true);
    cut.reference = ParseReference(FieldAt(fields, 1));
    cut.byCount = !FieldAt(fields, 2).IsEmpty();
    cut.count = CutField(page, FieldAt(fields, 2), marker, true);
    cut.delimiter = CutField(page, FieldAt(fields, 3), marker, false);
    if (cut.delimiter.constant)
        cut.delimiter.value = DecodeControlCodes(cut.delimiter.value);
    cut.flag = CutField(page, FieldAt(fields, 4), marker, true);
    return cut;
}

int NumberOf(CMyFormDlg& page, const ReadField& field, const CommandArgs& args)
{
    return field.constant ? field.number : StringToInt(EvaluateNumericField(page, field.text, args.context));
}

}  // namespace

int32_t CmdFileRead(CMyFormDlg* page, CommandArgs args)
{
    thread_local ParsedTextCache<ReadFields> forms;
    const char16_t marker = page->Expressions().GetMarker();
    const auto form = forms.Find(
        args.parameters, [&](const CString& text) { return CutReadFields(*page, text, marker); },
        [&](const ReadFields& cut) { return cut.marker == marker; });
    const int slot = form->slot.text.IsEmpty() ? 0 : CutSlotNumber(NumberOf(*page, form->slot, args));
    const int count = form->byCount ? NumberOf(*page, form->count, args) : 0;
    CString evaluatedDelimiter;
    if (!form->delimiter.constant)
        evaluatedDelimiter = DecodeControlCodes(EvaluateTextField(*page, form->delimiter.text, args.context));
    const CString& delimiter = form->delimiter.constant ? form->delimiter.value : evaluatedDelimiter;
    const bool encode = NumberOf(*page, form->flag, args) == 1;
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
    if (feof_unlocked(stream)) {
        AssignToReference(*page, form->reference, CString(), true, true, args.context);
        Fail(args, -512, kEndOfFile, u"1.397");
        return 0;
    }
    const int encoding = state.fileEncodings[static_cast<size_t>(slot - 1)];
    // A count past the cap is refused before anything is read.
    if (form->byCount && RefuseTextPastCap(args, static_cast<uint64_t>(std::max(count, 0))))
        return 0;
    bool tooLong = false;
    const CString result = form->byCount ? ReadCount(stream, encoding, count, encode)
                                         : ReadToDelimiter(stream, encoding, delimiter, encode, tooLong);
    // Control codes written out make the text longer than the characters read.
    const uint64_t length = tooLong ? uint64_t{kMaxTextLength} + 1 : static_cast<uint64_t>(result.GetLength());
    if (RefuseTextPastCap(args, length))
        return 0;
    if (result.IsEmpty() && feof_unlocked(stream)) {
        Fail(args, -512, kEndOfFile, u"1.398");
        return 0;
    }
    AssignToReference(*page, form->reference, result, true, true, args.context);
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
