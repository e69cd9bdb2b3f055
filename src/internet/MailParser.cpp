// Header fields, encoded words, quoted-printable and base64 bodies and the top-level
// multipart walk of a raw message; attachment files are written through the platform's
// files under their base names only.
#include "internet/MailParser.h"

#include "foundation/Base64.h"
#include "foundation/Conversions.h"
#include "platform/CodePage.h"
#include "platform/CodePageConverter.h"
#include "platform/FileSystem.h"
#include "platform/OutsideFiles.h"
#include "platform/Threads.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

namespace internet::mail_parser {
namespace {

constexpr size_t npos = std::string_view::npos;

std::string Ansi(const CString& text)
{
    return platform::StringToAnsi(text);
}

// Where the field's name stands at a line start (or within the first two bytes of
// the current search start), npos when nowhere.
size_t FindField(std::string_view bytes, const std::string& name)
{
    if (name.empty())
        return npos;
    size_t searchStart = 0;
    for (;;) {
        const size_t match = bytes.find(name, searchStart);
        if (match == npos)
            return npos;
        if (match - searchStart < 2 || (match >= 2 && bytes[match - 2] == '\r' && bytes[match - 1] == '\n'))
            return match;
        searchStart = match + 1;
    }
}

CString Latin1(std::string_view bytes)
{
    std::u16string units;
    units.reserve(bytes.size());
    for (const char byte : bytes)
        units += static_cast<char16_t>(static_cast<unsigned char>(byte));
    return CString(std::move(units));
}

std::string LowBytes(const CString& text)
{
    std::string bytes;
    bytes.reserve(static_cast<size_t>(text.GetLength()));
    for (int index = 0; index < text.GetLength(); ++index)
        bytes += static_cast<char>(text[index] & 0xFF);
    return bytes;
}

// Whether the decoder keeps the character (with the skip flag only those of the alphabet
// and the padding).
bool KeptByDecoder(char character, bool skip)
{
    return !skip || (character >= 'A' && character <= 'Z') || (character >= 'a' && character <= 'z') ||
           (character >= '0' && character <= '9') || character == '+' || character == '/' || character == '=';
}

// A message's body of hundreds of megabytes is long work: it is decoded a piece at a time
// and the run's end is looked at between the pieces. Each piece but the last keeps a
// whole number of groups and gives all of its bytes (what the last group's padding drops
// is dropped at the text's end only), so the pieces give the bytes the whole text gives.
std::string DecodeBase64(std::string_view text, bool skip)
{
    constexpr size_t kPieceCharacters = size_t{4} << 20;
    Base64 coder;
    std::string bytes;
    bytes.reserve(text.size() / 4 * 3 + 3);
    size_t start = 0;
    do {
        platform::ThrowIfRunEnding();
        size_t end = start;
        size_t kept = 0;
        while (end < text.size() && kept < kPieceCharacters) {
            if (KeptByDecoder(text[end], skip))
                ++kept;
            ++end;
        }
        // What the decoder would skip after the piece belongs to it.
        while (end < text.size() && !KeptByDecoder(text[end], skip))
            ++end;
        const bool last = end == text.size();
        coder.Decode(text.data() + start, static_cast<int>(end - start), skip);
        const size_t length = last ? static_cast<size_t>(coder.GetDecodedLength()) : kept / 4 * 3;
        bytes.append(reinterpret_cast<const char*>(coder.GetDecodedData()), length);
        start = end;
    } while (start < text.size());
    return bytes;
}

// The bytes in a code page; false when the system has no such code page.
bool BytesToText(std::string_view bytes, int codePage, CString& text)
{
    switch (codePage) {
    case 65001:
        text = Utf8ToString(bytes.data(), static_cast<int>(bytes.size()));
        return true;
    case 0:
    case 1252:
        text = platform::AnsiToString(bytes);
        return true;
    case 28591:
        text = Latin1(bytes);
        return true;
    default:
        return platform::CodePageToString(codePage, bytes, text);
    }
}

bool IsUpperHexDigit(char16_t unit)
{
    return (unit >= u'0' && unit <= u'9') || (unit >= u'A' && unit <= u'F');
}

int HexValue(char16_t unit)
{
    return unit <= u'9' ? unit - u'0' : unit - u'A' + 10;
}

std::string WithoutLineBreaks(std::string_view text)
{
    std::string out;
    out.reserve(text.size());
    for (const char character : text) {
        if (character != '\r' && character != '\n')
            out += character;
    }
    return out;
}

CString StripQuotes(CString text)
{
    if (text.Left(1) == u"\"")
        text = text.Mid(1);
    if (text.Right(1) == u"\"")
        text = text.Left(text.GetLength() - 1);
    return text;
}

// Writes the bytes into the folder under the name, replacing a file there once they are
// all written. The sender names the file: one the program keeps from outside (an open
// database, the settings, a library folder's file) or that cannot be written is passed
// over, and no cut attachment stays. The folder's names were read once for the message,
// so each attachment costs the same however many came before it.
void SaveBytesToFile(platform::OutsideFolder& folder, const CString& name, std::string_view bytes)
{
    const std::filesystem::path host = folder.HostPath(name);
    platform::OutsideFile file;
    if (!file.Create(host, folder.Guard()))
        return;
    // Written a piece at a time, looking at the run's end between the pieces: an ended
    // command leaves no part of the file (an uncommitted file is abandoned).
    constexpr size_t kPieceBytes = size_t{4} << 20;
    for (size_t written = 0; written < bytes.size(); written += kPieceBytes) {
        platform::ThrowIfRunEnding();
        const size_t piece = std::min(kPieceBytes, bytes.size() - written);
        if (std::fwrite(bytes.data() + written, 1, piece, file.Stream()) != piece) {
            file.Abandon();
            return;
        }
    }
    if (file.Commit(false))
        folder.Added(host);
}

CString ParseMultipart(std::string_view bytes, bool listAttachments, const CString& folder, CString& list)
{
    CString boundary = GetHeaderParameter(u"Content-Type:", u"boundary", bytes);
    boundary.Trim();
    boundary = StripQuotes(boundary);
    if (boundary.IsEmpty())
        return GetSinglePartBody(bytes);
    list.Empty();
    CString text;
    CString folderPath = folder;
    if (folderPath.Right(1) != u"\\")
        folderPath += u"\\";
    // The attachment folder is read when the first attachment is saved; a folder that
    // cannot be read saves none (each is still listed).
    platform::OutsideFolder into;
    enum class FolderState { Unread, Open, Unreadable } intoState = FolderState::Unread;
    const std::string boundaryBytes = Ansi(boundary);
    const std::string delimiter = "\r\n--" + boundaryBytes;
    const size_t first = bytes.find(boundaryBytes);
    if (first == npos)
        return {};
    size_t partStart = bytes.find(delimiter, first + boundaryBytes.size());
    if (partStart == npos)
        return {};
    size_t partEnd = bytes.find(delimiter, partStart + delimiter.size());
    while (partEnd != npos) {
        platform::ThrowIfRunEnding();
        const size_t headerEnd = bytes.find("\r\n\r\n", partStart + delimiter.size());
        if (headerEnd == npos || headerEnd + 4 > partEnd)
            break;
        const std::string_view body = bytes.substr(headerEnd + 4, partEnd - headerEnd - 4);
        // differs: mail-attachments-parsed-safely
        // The part's own header block: a part without a transfer encoding never takes the
        // one of a later part.
        const std::string_view headers = bytes.substr(partStart, headerEnd + 4 - partStart);
        // Only this part is searched: a search running on to the end of the message for
        // every part would make the walk quadratic in the number of parts.
        const size_t fileName = bytes.substr(0, partEnd).find("filename=", partStart + boundaryBytes.size());
        if (fileName != npos) {
            CString name = GetHeaderField(u"filename=", bytes.substr(fileName));
            const int semicolon = name.Find(u';');
            if (semicolon >= 0)
                name = name.Left(semicolon);
            name = StripQuotes(name);
            CString encoding = GetHeaderField(u"Content-Transfer-Encoding:", headers);
            encoding.Trim();
            encoding.MakeUpper();
            // differs: mail-attachments-parsed-safely
            const CString usable = AttachmentFileName(name);
            if (listAttachments && !folder.IsEmpty() && !usable.IsEmpty()) {
                // A file that cannot be written is skipped; the name is still listed and the
                // rest of the message is read.
                const std::string content = encoding.Find(u"BASE64") >= 0 ? DecodeBase64(body, true) : std::string(body);
                if (intoState == FolderState::Unread)
                    intoState = into.Open(folderPath) ? FolderState::Open : FolderState::Unreadable;
                if (intoState == FolderState::Open)
                    SaveBytesToFile(into, usable, content);
            }
            if (listAttachments) {
                // Appended in place: the list is never copied per part.
                if (!list.IsEmpty())
                    list += u';';
                list += usable.IsEmpty() ? name : usable;
            }
        } else {
            CString partText = platform::AnsiToString(body);
            CString encoding = GetHeaderField(u"Content-Transfer-Encoding:", headers);
            encoding.MakeUpper();
            if (encoding.Find(u"BASE64") >= 0) {
                const std::string decoded = DecodeBase64(WithoutLineBreaks(LowBytes(partText)), true);
                partText = Utf8ToString(decoded.data(), static_cast<int>(decoded.size()));
            } else if (encoding.Find(u"QUOTED-PRINTABLE") >= 0) {
                partText = DecodeQuotedPrintable(partText, false);
            }
            text += partText;
        }
        partStart = partEnd;
        partEnd = bytes.find(delimiter, partEnd + delimiter.size());
    }
    return text;
}

// How many bytes a block of decoded UTF-8 holds at most before it becomes text.
constexpr size_t kUtf8BlockBytes = 64 * 1024;

// The length of the bytes up to a sequence the end cuts short (a lead byte among the
// last three without all the bytes it calls for), which stays for the next block; text
// made of the bytes before and after that point is the text of all of them together.
size_t WholeUtf8Sequences(std::string_view bytes)
{
    const size_t size = bytes.size();
    for (size_t back = 1; back <= 3 && back <= size; ++back) {
        const auto byte = static_cast<unsigned char>(bytes[size - back]);
        if ((byte & 0xC0) == 0x80)
            continue;
        const size_t needed = byte >= 0xC2 && byte <= 0xDF ? 2 : byte >= 0xE0 && byte <= 0xEF ? 3
                              : byte >= 0xF0 && byte <= 0xF4 ? 4 : 1;
        return back < needed ? size - back : size;
    }
    return size;
}

// Appends the text of the bytes up to a sequence their end cuts short (of all of them
// when `all`) to the units, and keeps only the rest of the bytes.
void TakeUtf8Block(std::string& bytes, std::u16string& units, bool all)
{
    const size_t whole = all ? bytes.size() : WholeUtf8Sequences(bytes);
    units += CString::FromUtf8(std::string_view(bytes).substr(0, whole)).Str();
    bytes.erase(0, whole);
}

// The text of decoded UTF-8 units into `decoded`, empty for none.
void StoreUnits(std::u16string& units, CString& decoded)
{
    if (units.empty())
        decoded.Empty();
    else
        decoded = CString(std::move(units));
}

// How many characters of a B-encoded word are decoded at a time.
constexpr size_t kBase64BlockCharacters = 64 * 1024;

// Decodes one encoded word ("=?charset?Q|B?text?=", white space around it ignored) into
// `decoded`; false when the text is not one, or its bytes do not fit its charset, and is
// to be taken as it stands. The text is read in place and decoded in one pass, so a
// header of many megabytes costs its length once. It is read as UTF-16 units, or as the
// bytes of a header that is all ASCII (each byte the unit it stands for).
template <typename View>
bool DecodeEncodedWordInto(View word, CString& decoded)
{
    using Unit = typename View::value_type;
    const auto unitAt = [&](size_t index) { return static_cast<char16_t>(static_cast<std::make_unsigned_t<Unit>>(word[index])); };
    while (!word.empty() && IsSpaceUnit(unitAt(0)))
        word.remove_prefix(1);
    while (!word.empty() && IsSpaceUnit(unitAt(word.size() - 1)))
        word.remove_suffix(1);
    const size_t size = word.size();
    if (size < 2 || unitAt(0) != u'=' || unitAt(1) != u'?' || unitAt(size - 2) != u'?' || unitAt(size - 1) != u'=')
        return false;
    size_t marks[4];
    int count = 0;
    for (size_t index = 0; index < word.size(); ++index) {
        if (unitAt(index) == u'?') {
            if (count == 4)
                return false;
            marks[count++] = index;
        }
    }
    if (count != 4)
        return false;
    const auto textOf = [&](size_t from, size_t to) {
        std::u16string units;
        for (size_t index = from; index < to; ++index)
            units += unitAt(index);
        return CString(std::move(units));
    };
    const CString charset = textOf(marks[0] + 1, marks[1]);
    const CString encoding = textOf(marks[1] + 1, marks[2]);
    const View encoded = word.substr(marks[2] + 1, marks[3] - marks[2] - 1);
    const auto encodedAt = [&](size_t index) {
        return static_cast<char16_t>(static_cast<std::make_unsigned_t<Unit>>(encoded[index]));
    };
    // Each unit's low byte, as the decoders read the text.
    std::string bytes;
    Base64 coder;
    std::string_view decodedBytes;
    if (encoding == u"Q") {
        // Quoted-printable with "_" for a blank: escapes of upper-case hex digits and
        // soft line breaks, read from the input only. UTF-8 bytes become text a block at
        // a time, so a long word holds no second copy of itself as bytes.
        const size_t length = encoded.size();
        // Hands each decoded byte to `take`.
        const auto decodeQ = [&](auto&& take) {
            for (size_t position = 0; position < length;) {
                const char16_t unit = encodedAt(position) == u'_' ? u' ' : encodedAt(position);
                if (unit == u'=' && position + 2 < length) {
                    const char16_t first = encodedAt(position + 1);
                    const char16_t second = encodedAt(position + 2);
                    if (IsUpperHexDigit(first) && IsUpperHexDigit(second)) {
                        take(static_cast<char>(HexValue(first) * 16 + HexValue(second)));
                        position += 3;
                        continue;
                    }
                    if (first == u'\r' && second == u'\n') {
                        position += 3;
                        continue;
                    }
                }
                take(static_cast<char>(unit & 0xFF));
                ++position;
            }
        };
        if (CodePageOfCharset(charset) == 65001) {
            // The text holds at most a unit per byte: counted first, it is made once.
            size_t count = 0;
            decodeQ([&count](char) { ++count; });
            std::u16string units;
            units.reserve(count);
            decodeQ([&](char byte) {
                if (bytes.size() >= kUtf8BlockBytes)
                    TakeUtf8Block(bytes, units, false);
                bytes += byte;
            });
            TakeUtf8Block(bytes, units, true);
            StoreUnits(units, decoded);
            return true;
        }
        bytes.reserve(length);
        decodeQ([&bytes](char byte) { bytes += byte; });
        decodedBytes = bytes;
    } else if (encoding == u"B") {
        // The characters without line breaks, read where they stand when there are none.
        std::string base64;
        std::string_view characters;
        bool inPlace = false;
        if constexpr (std::is_same_v<View, std::string_view>) {
            inPlace = encoded.find_first_of("\r\n") == std::string_view::npos;
            if (inPlace)
                characters = encoded;
        }
        if (!inPlace) {
            base64.reserve(encoded.size());
            for (size_t index = 0; index < encoded.size(); ++index) {
                const auto low = static_cast<char>(encodedAt(index) & 0xFF);
                if (low != '\r' && low != '\n')
                    base64 += low;
            }
            characters = base64;
        }
        // Decoded a block at a time, each of whole groups of four and not ending in "=":
        // only the last block holds the word's end, which alone the decoder reads apart
        // from the groups, so the blocks' bytes are the bytes of the whole. UTF-8 bytes
        // become text as they come.
        const bool utf8 = CodePageOfCharset(charset) == 65001;
        // Hands the bytes of each block to `take`.
        const auto decodeB = [&](auto&& take) {
            size_t start = 0;
            do {
                size_t end = characters.size();
                if (end - start > kBase64BlockCharacters) {
                    end = start + kBase64BlockCharacters;
                    while (end < characters.size() && characters[end - 1] == '=')
                        end += 4;
                    end = std::min(end, characters.size());
                }
                coder.Decode(characters.data() + start, static_cast<int>(end - start), false);
                take(std::string_view(reinterpret_cast<const char*>(coder.GetDecodedData()),
                                      static_cast<size_t>(coder.GetDecodedLength())));
                start = end;
            } while (start < characters.size());
        };
        if (utf8) {
            // The text's blocks are kept apart until its length is known, then joined in a
            // buffer of that size: not one of the most the bytes could make, twice the text
            // in fresh memory for every word of many megabytes.
            std::vector<std::u16string> blocks;
            size_t count = 0;
            const auto takeBlock = [&](bool all) {
                std::u16string block;
                TakeUtf8Block(bytes, block, all);
                count += block.size();
                blocks.push_back(std::move(block));
            };
            decodeB([&](std::string_view piece) {
                bytes.append(piece);
                if (bytes.size() >= kUtf8BlockBytes)
                    takeBlock(false);
            });
            takeBlock(true);
            std::u16string units;
            units.reserve(count);
            for (const std::u16string& block : blocks)
                units += block;
            StoreUnits(units, decoded);
            return true;
        }
        bytes.reserve(characters.size() / 4 * 3 + 3);
        decodeB([&](std::string_view piece) { bytes.append(piece); });
        decodedBytes = bytes;
    } else {
        return false;
    }
    if (decodedBytes.empty()) {
        decoded.Empty();
        return true;
    }
    return BytesToText(decodedBytes, CodePageOfCharset(charset), decoded);
}

bool IsAscii(std::string_view bytes)
{
    for (const char byte : bytes)
        if (static_cast<unsigned char>(byte) >= 0x80)
            return false;
    return true;
}

}  // namespace

CString GetHeaderField(const CString& name, std::string_view bytes)
{
    const std::string nameBytes = Ansi(name);
    const size_t match = FindField(bytes, nameBytes);
    if (match == npos)
        return {};
    size_t end = bytes.find('\r', match);
    if (end == npos)
        end = bytes.find('\n', match);
    if (end == npos)
        return {};
    const size_t start = match + nameBytes.size();
    if (end < start)
        return {};
    const std::string_view value = bytes.substr(start, end - start);
    CString decoded;
    // An ASCII header is its own UTF-16 text: an encoded word is decoded from its bytes
    // without a copy of it in another form.
    if (IsAscii(value) && DecodeEncodedWordInto(value, decoded))
        return decoded;
    CString text = Utf8ToString(value.data(), static_cast<int>(value.size()));
    return DecodeEncodedWordInto(text.View(), decoded) ? decoded : text;
}

CString GetHeaderParameter(const CString& name, const CString& parameter, std::string_view bytes)
{
    const std::string nameBytes = Ansi(name);
    const size_t match = FindField(bytes, nameBytes);
    if (match == npos)
        return {};
    auto lineEnd = [&](size_t from) {
        const size_t cr = bytes.find('\r', from);
        return cr != npos ? cr : bytes.find('\n', from);
    };
    size_t end = lineEnd(match);
    while (end != npos && ((end >= 1 && bytes[end - 1] == ';') || (end >= 2 && bytes[end - 2] == ';')))
        end = lineEnd(end + 2);
    if (end == npos)
        return {};
    const size_t start = match + nameBytes.size();
    if (end < start)
        return {};
    const CString value = platform::AnsiToString(bytes.substr(start, end - start));
    const int found = value.Find(parameter + u"=");
    if (found < 0)
        return {};
    CString result = value.Mid(found + parameter.GetLength() + 1);
    const int semicolon = result.Find(u';');
    return semicolon >= 0 ? result.Left(semicolon) : result;
}

int CodePageOfCharset(const CString& charset)
{
    CString name = charset;
    name.MakeLower();
    if (name.Find(u"utf8") >= 0 || name.Find(u"utf-8") >= 0)
        return 65001;
    if (name.Find(u"utf7") >= 0 || name.Find(u"utf-7") >= 0)
        return 65000;
    if (name.Left(8) == u"windows-")
        return StringToInt(name.Mid(8));
    if (name == u"iso-8859-8-i")
        return 38598;
    if (name.Left(8) == u"iso-8859") {
        // The number comes from the server: one too large for a code page names none
        // (and must not overflow the sum).
        const int number = StringToInt(name.Mid(9));
        return number >= 0 && number <= 0xFFFF ? 28590 + number : kNoCodePage;
    }
    return 0;
}

CString DecodeEncodedWord(const CString& text)
{
    CString decoded;
    return DecodeEncodedWordInto(text.View(), decoded) ? decoded : text;
}

CString DecodeQuotedPrintable(CString text, bool underscoresAsBlanks)
{
    if (underscoresAsBlanks)
        text.Replace(u'_', u' ');
    if (text.Find(u'=') < 0)
        return text;
    // One pass into a new text: an escape is read from the input only, so a decoded "="
    // never starts another one, and a soft line break lets the unit after it start one.
    const int length = text.GetLength();
    std::u16string out;
    out.reserve(static_cast<size_t>(length));
    int position = 0;
    while (position < length) {
        const char16_t unit = text[position];
        if (unit == u'=' && position + 2 < length) {
            const char16_t first = text[position + 1];
            const char16_t second = text[position + 2];
            if (IsUpperHexDigit(first) && IsUpperHexDigit(second)) {
                out += static_cast<char16_t>(HexValue(first) * 16 + HexValue(second));
                position += 3;
                continue;
            }
            if (first == u'\r' && second == u'\n') {
                position += 3;
                continue;
            }
        }
        out += unit;
        ++position;
    }
    return CString(std::move(out));
}

CString GetSinglePartBody(std::string_view bytes)
{
    const size_t separator = bytes.find("\r\n\r\n");
    if (separator == npos)
        return {};
    const std::string_view body = bytes.substr(separator + 4);
    CString encoding = GetHeaderField(u"Content-Transfer-Encoding:", bytes);
    encoding.MakeUpper();
    if (encoding.Find(u"BASE64") >= 0)
        return Latin1(DecodeBase64(body, true));
    if (encoding.Find(u"QUOTED-PRINTABLE") >= 0)
        return DecodeQuotedPrintable(platform::AnsiToString(body), false);
    return platform::AnsiToString(body);
}

CString AttachmentFileName(const CString& name)
{
    const int slash = std::max(name.ReverseFind(u'\\'), name.ReverseFind(u'/'));
    CString base = name.Mid(slash + 1);
    base.Trim();
    if (base.IsEmpty() || base == u"." || base == u"..")
        return {};
    for (int index = 0; index < base.GetLength(); ++index) {
        if (base[index] < 0x20)
            return {};
    }
    return base;
}

void AnalyseMessage(std::string_view bytes, bool listAttachments, const CString& folder, MailContent& content)
{
    // Trimmed in place: a long header is not copied again.
    content.date = GetHeaderField(u"Date:", bytes);
    content.date.Trim();
    content.from = GetHeaderField(u"From:", bytes);
    content.from.Trim();
    content.subject = GetHeaderField(u"Subject:", bytes);
    content.subject.Trim();
    CString type = GetHeaderField(u"Content-Type:", bytes);
    type.MakeUpper();
    content.attachmentList.Empty();
    if (type.Find(u"MULTIPART") >= 0)
        content.body = ParseMultipart(bytes, listAttachments, folder, content.attachmentList);
    else
        content.body = GetSinglePartBody(bytes);
}

}  // namespace internet::mail_parser
