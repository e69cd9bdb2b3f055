// The transfer encodings of mail parts: the choice from the content's statistics, line
// wrapping at 76 characters, quoted-printable with soft line breaks, base64 in lines of
// 76, line ends made CR LF throughout, and the doubling of leading dots that keeps
// content from ending the DATA phase.
#include "internet/MailMessage.h"

#include "platform/Threads.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

namespace internet::mime {
namespace {

constexpr std::string_view kBreakCharacters = " -;.,?!";

bool IsPrintable(unsigned char byte)
{
    return byte == 9 || byte == 10 || byte == 13 || (byte >= 0x20 && byte <= 0x7E);
}

// Calls `line(text, endedWithCr)` for each line of the text split at CR; an LF right
// after a CR belongs to that line end.
template <typename LineFunction>
void ForEachLine(std::string_view text, LineFunction line)
{
    size_t start = 0;
    while (start < text.size()) {
        const size_t cr = text.find('\r', start);
        if (cr == std::string_view::npos) {
            line(text.substr(start), false);
            return;
        }
        line(text.substr(start, cr - start), true);
        start = cr + 1;
        if (start < text.size() && text[start] == '\n')
            ++start;
    }
}

// Where a cut at `cut` must go so that it does not split a UTF-8 sequence: before the
// lead byte when the bytes from it up to the cut are the start of one well-formed
// sequence that goes on past the cut; otherwise the cut as it is (text in another
// code page keeps its full line width).
size_t SequenceStart(std::string_view line, size_t cut)
{
    if (cut == 0 || cut >= line.size() || (static_cast<unsigned char>(line[cut]) & 0xC0) != 0x80)
        return cut;
    size_t lead = cut;
    while (lead > 0 && cut - lead < 3 && (static_cast<unsigned char>(line[lead - 1]) & 0xC0) == 0x80)
        --lead;
    if (lead == 0)
        return cut;
    --lead;
    const auto first = static_cast<unsigned char>(line[lead]);
    const size_t length = first >= 0xF0 && first <= 0xF4 ? 4 : first >= 0xE0 ? 3 : first >= 0xC2 ? 2 : 0;
    if (first > 0xF4 || length <= cut - lead || lead == 0)
        return cut;
    return lead;
}

std::string_view UpToZero(const unsigned char* bytes, size_t count)
{
    const void* zero = std::memchr(bytes, 0, count);
    const size_t length = zero != nullptr ? static_cast<size_t>(static_cast<const unsigned char*>(zero) - bytes) : count;
    return {reinterpret_cast<const char*>(bytes), length};
}

// How many bytes of a content pass between two looks at the run's end (a multiple of 3).
constexpr size_t kLookEveryBytes = size_t{3} << 20;

// Base64 (the standard alphabet, "=" padding) in lines of 76 characters joined by CR LF,
// written in one pass: the form the Base64 coder's one long line takes once wrapped. An
// attachment of hundreds of megabytes is long work: its room is taken at once but laid out
// a piece at a time, and the run's end is looked at between the pieces.
std::string Base64Lines(const unsigned char* bytes, size_t count)
{
    static const char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    const size_t characters = (count + 2) / 3 * 4;
    const size_t total = characters + (characters > 0 ? (characters - 1) / kLineWidth * 2 : 0);
    // At most what one piece writes, its line ends included.
    constexpr size_t kPieceCharacters = kLookEveryBytes / 3 * 4 / kLineWidth * (kLineWidth + 2) + kLineWidth + 2;
    std::string out;
    out.reserve(total);
    // Within the room reserved the text never moves.
    char* const start = out.data();
    char* write = start;
    int column = 0;
    auto put = [&](char character) {
        if (column == kLineWidth) {
            *write++ = '\r';
            *write++ = '\n';
            column = 0;
        }
        *write++ = character;
        ++column;
    };
    size_t index = 0;
    for (; index + 3 <= count; index += 3) {
        if (index % kLookEveryBytes == 0) {
            platform::ThrowIfRunEnding();
            out.resize(std::min(total, static_cast<size_t>(write - start) + kPieceCharacters));
        }
        const uint32_t group = (uint32_t{bytes[index]} << 16) | (uint32_t{bytes[index + 1]} << 8) | bytes[index + 2];
        put(kAlphabet[group >> 18]);
        put(kAlphabet[(group >> 12) & 0x3F]);
        put(kAlphabet[(group >> 6) & 0x3F]);
        put(kAlphabet[group & 0x3F]);
    }
    out.resize(total);
    if (index < count) {
        const bool two = index + 1 < count;
        const uint32_t group = (uint32_t{bytes[index]} << 16) | (two ? uint32_t{bytes[index + 1]} << 8 : 0);
        put(kAlphabet[group >> 18]);
        put(kAlphabet[(group >> 12) & 0x3F]);
        put(two ? kAlphabet[(group >> 6) & 0x3F] : '=');
        put('=');
    }
    return out;
}

}  // namespace

TransferEncoding ChooseEncoding(const unsigned char* bytes, size_t count)
{
    if (count == 0)
        return Encoding7Bit;
    size_t printable = 0;
    bool longLine = false;
    size_t lineStart = 0;
    for (size_t index = 0; index < count; ++index) {
        if (index % kLookEveryBytes == 0)
            platform::ThrowIfRunEnding();
        if (IsPrintable(bytes[index]))
            ++printable;
        if (bytes[index] == '\r') {
            if (index >= lineStart && index - lineStart > static_cast<size_t>(kLineWidth))
                longLine = true;
            lineStart = index + 2;
        }
    }
    const size_t share = printable * 100 / count;
    if (share < 90)
        return EncodingBase64;
    if (longLine)
        return EncodingQuotedPrintable;
    return printable < count ? Encoding8Bit : Encoding7Bit;
}

const char* EncodingName(TransferEncoding encoding)
{
    switch (encoding) {
    case Encoding8Bit:
        return "8bit";
    case EncodingQuotedPrintable:
        return "quoted-printable";
    case EncodingBase64:
        return "base64";
    default:
        return "7bit";
    }
}

std::string WrapLines(std::string_view text, int width)
{
    std::string out;
    out.reserve(text.size() + text.size() / 60 * 2 + 2);
    const size_t limit = static_cast<size_t>(width);
    ForEachLine(text, [&](std::string_view line, bool endedWithCr) {
        while (line.size() > limit) {
            const size_t lastBreak = line.substr(0, limit).find_last_of(kBreakCharacters);
            const size_t cut = lastBreak != std::string_view::npos ? lastBreak + 1 : SequenceStart(line, limit);
            out.append(line.substr(0, cut));
            out.append("\r\n");
            line.remove_prefix(cut);
        }
        out.append(line);
        if (endedWithCr)
            out.append("\r\n");
    });
    return out;
}

std::string EncodeQuotedPrintable(std::string_view text)
{
    static const char kHex[] = "0123456789ABCDEF";
    std::string escaped;
    escaped.reserve(text.size() + text.size() / 8);
    for (const char character : text) {
        const auto byte = static_cast<unsigned char>(character);
        const bool control = byte < 0x20 && byte != '\r' && byte != '\n' && byte != '\t';
        if (byte == '=' || byte > 0x7E || control) {
            escaped += '=';
            escaped += kHex[byte >> 4];
            escaped += kHex[byte & 0x0F];
        } else {
            escaped += character;
        }
    }
    std::string out;
    out.reserve(escaped.size() + escaped.size() / 60 * 3 + 2);
    ForEachLine(escaped, [&](std::string_view view, bool endedWithCr) {
        std::string line(view);
        for (;;) {
            while (line.size() > static_cast<size_t>(kLineWidth)) {
                size_t cut = 75;
                if (line[74] == '=')
                    cut = 74;
                else if (line[73] == '=')
                    cut = 73;
                out.append(line, 0, cut);
                out.append("=\r\n");
                line.erase(0, cut);
            }
            if (!line.empty() && (line.back() == ' ' || line.back() == '\t')) {
                const char last = line.back();
                line.pop_back();
                line += last == ' ' ? "=20" : "=09";
                continue;
            }
            break;
        }
        out.append(line);
        if (endedWithCr)
            out.append("\r\n");
    });
    return out;
}

std::string ReplaceNonAscii(std::string_view text)
{
    std::string out(text);
    for (char& character : out) {
        if (static_cast<unsigned char>(character) > 126)
            character = '?';
    }
    return out;
}

std::string NormaliseLineEnds(std::string_view text)
{
    std::string out;
    out.reserve(text.size() + 16);
    for (size_t index = 0; index < text.size(); ++index) {
        const char character = text[index];
        if (character == '\r' || character == '\n') {
            out += "\r\n";
            if (character == '\r' && index + 1 < text.size() && text[index + 1] == '\n')
                ++index;
        } else {
            out += character;
        }
    }
    return out;
}

std::string DoubleLeadingDots(std::string_view text)
{
    std::string out;
    out.reserve(text.size() + 16);
    if (!text.empty() && text.front() == '.')
        out += '.';
    size_t start = 0;
    for (;;) {
        const size_t found = text.find("\r\n.", start);
        if (found == std::string_view::npos) {
            out.append(text.substr(start));
            return out;
        }
        out.append(text.substr(start, found + 3 - start));
        out += '.';
        start = found + 3;
    }
}

std::string EncodeContent(TransferEncoding encoding, const unsigned char* bytes, size_t count, TransferEncoding& used)
{
    used = encoding == EncodingAuto ? ChooseEncoding(bytes, count) : encoding;
    std::string result;
    switch (used) {
    case EncodingBase64:
        return Base64Lines(bytes, count);
    // differs: mail-lone-line-ends
    // A bare LF or CR would reach the wire as it is: a server that ends the DATA phase at
    // LF "." CR LF would take what follows as commands. Every line end becomes CR LF
    // first, so the dot doubling below sees every line start.
    case EncodingQuotedPrintable:
        result = EncodeQuotedPrintable(NormaliseLineEnds(UpToZero(bytes, count)));
        break;
    case Encoding8Bit:
        result = WrapLines(NormaliseLineEnds(UpToZero(bytes, count)));
        break;
    default:
        used = Encoding7Bit;
        result = WrapLines(NormaliseLineEnds(ReplaceNonAscii(UpToZero(bytes, count))));
        break;
    }
    return DoubleLeadingDots(result);
}

}  // namespace internet::mime
