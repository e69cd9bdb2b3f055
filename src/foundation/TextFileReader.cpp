// The text file reader: encoding detection from the byte-order mark, block filling for
// UTF-16, UTF-8 and 8-bit files (UTF-8 blocks are completed to whole characters), keyed
// reading, and the free UTF-8 block reader for callers with their own buffer.
#include "foundation/TextFileReader.h"

#include "platform/FileSystem.h"

#include <algorithm>
#include <optional>

namespace {

// Opens a device path for binary reading.
std::FILE* OpenForReading(const CString& path)
{
    return platform::OpenFile(path, u"rb");
}

// Bytes of the sequence that a lead byte starts: 2, 3 or 4; 0 for no lead byte form.
size_t SequenceLength(unsigned char lead)
{
    if ((lead & 0xE0) == 0xC0)
        return 2;
    if ((lead & 0xF0) == 0xE0)
        return 3;
    if ((lead & 0xF8) == 0xF0)
        return 4;
    return 0;
}

// Index of the lead byte of the sequence that the block ends in; none when the last byte
// is a single-byte character or no lead byte comes before the continuation bytes.
std::optional<size_t> LastLeadIndex(const std::string& bytes)
{
    if (bytes.empty() || !(static_cast<unsigned char>(bytes.back()) & 0x80))
        return std::nullopt;
    size_t lead = bytes.size() - 1;
    while (lead > 0 && (static_cast<unsigned char>(bytes[lead]) & 0xC0) == 0x80)
        --lead;
    if ((static_cast<unsigned char>(bytes[lead]) & 0xC0) != 0xC0)
        return std::nullopt;
    return lead;
}

// Reads the bytes that the last sequence of a full block still misses. A file that ends
// inside its last character keeps what came: the cut character reads as the one unit a
// malformed sequence gives, and the text before it is not lost. False after a read error.
// differs: utf8-cut-end-kept
bool CompleteCutSequence(std::FILE* stream, std::string& bytes)
{
    const auto lead = LastLeadIndex(bytes);
    if (!lead)
        return true;
    const size_t end = *lead + SequenceLength(static_cast<unsigned char>(bytes[*lead]));
    if (end <= bytes.size())
        return true;
    const size_t missing = end - bytes.size();
    const size_t had = bytes.size();
    bytes.resize(end);
    const size_t got = std::fread(bytes.data() + had, 1, missing, stream);
    bytes.resize(had + got);
    return got == missing || std::ferror(stream) == 0;
}

// Reads up to n bytes; a full block is completed to whole characters (as far as the file
// goes). False after a read error; full tells whether all n bytes came.
bool ReadUtf8Bytes(std::FILE* stream, size_t n, std::string& bytes, bool& full)
{
    bytes.resize(n);
    const size_t got = std::fread(bytes.data(), 1, n, stream);
    bytes.resize(got);
    full = got == n;
    if (!full)
        return std::feof(stream) != 0;
    return CompleteCutSequence(stream, bytes);
}

}  // namespace

TextFileReader::TextFileReader(int blockSize)
    : m_blockSize(std::max(blockSize, 0)), m_bytes(static_cast<size_t>(m_blockSize))
{
    m_chars.reserve(static_cast<size_t>(m_blockSize) + 1);
}

TextFileReader::~TextFileReader()
{
    if (m_open)
        Close();
    else if (m_file)
        std::fclose(m_file);
}

void TextFileReader::ResetBuffer()
{
    m_position = -1;
    m_unitsHeld = -1;
}

int TextFileReader::OpenStream(const CString& path)
{
    if (m_open)
        Close();
    // A reader opened again starts with an empty buffer instead of the rest of the
    // previous file.
    // differs: reader-reopen-empties-buffer
    ResetBuffer();
    m_file = OpenForReading(path);
    m_open = m_file != nullptr;
    return m_open ? 1 : 0;
}

int TextFileReader::Open(const CString& path)
{
    if (!OpenStream(path))
        return 0;
    unsigned char mark[3] = {0, 0, 0};
    if (std::fread(mark, 1, 2, m_file) == 2 && mark[0] == 0xFF && mark[1] == 0xFE) {
        m_encoding = kEncodingUtf16;
        m_wide = true;
        return 1;
    }
    std::rewind(m_file);
    if (std::fread(mark, 1, 3, m_file) == 3 && mark[0] == 0xEF && mark[1] == 0xBB && mark[2] == 0xBF) {
        m_encoding = kEncodingUtf8;
        m_wide = true;
        return 1;
    }
    // No mark, or the big-endian FE FF that is not recognised: 8-bit text.
    std::rewind(m_file);
    m_encoding = kEncoding8Bit;
    m_wide = false;
    return 1;
}

int TextFileReader::OpenBinary(const CString& path)
{
    if (!OpenStream(path))
        return 0;
    m_encoding = kEncoding8Bit;
    m_wide = false;
    return 1;
}

int TextFileReader::Close()
{
    if (!m_file)
        return 0;
    const bool closed = std::fclose(m_file) == 0;
    m_file = nullptr;
    if (!closed)
        return 0;
    m_open = false;
    return 1;
}

int TextFileReader::IsEndOfFile() const
{
    return (m_open && m_file && std::feof(m_file)) ? 1 : 0;
}

int TextFileReader::ReadUtf8Block()
{
    std::string bytes;
    bool full = false;
    if (!ReadUtf8Bytes(m_file, static_cast<size_t>(m_blockSize), bytes, full))
        return 0;
    m_chars = CString::FromUtf8(bytes).Str();
    return static_cast<int>(m_chars.size());
}

int TextFileReader::FillBlock()
{
    switch (m_encoding) {
    case kEncodingUtf16: {
        // Whole little-endian units only: a final odd byte is never returned.
        std::vector<unsigned char> raw(2 * static_cast<size_t>(m_blockSize));
        const size_t units = std::fread(raw.data(), 2, static_cast<size_t>(m_blockSize), m_file);
        m_chars.resize(units);
        for (size_t i = 0; i < units; ++i)
            m_chars[i] = static_cast<char16_t>(raw[2 * i] | (raw[2 * i + 1] << 8));
        return static_cast<int>(units);
    }
    case kEncodingUtf8:
        return ReadUtf8Block();
    default:
        return static_cast<int>(std::fread(m_bytes.data(), 1, static_cast<size_t>(m_blockSize), m_file));
    }
}

bool TextFileReader::NextPosition()
{
    if (!m_open || m_unitsHeld == 0)
        return false;
    if (m_position == -1 || m_position == m_unitsHeld) {
        m_unitsHeld = FillBlock();
        if (m_unitsHeld == 0)
            return false;
        m_position = 0;
    }
    return true;
}

char16_t TextFileReader::NextKeyUnit()
{
    if (m_key.IsEmpty())
        return 0;
    if (m_keyPosition >= m_key.GetLength())
        m_keyPosition = 0;
    const char16_t unit = m_key[m_keyPosition];
    if (++m_keyPosition >= m_key.GetLength())
        m_keyPosition = 0;
    return unit;
}

int TextFileReader::ReadByteSlow(unsigned char& byte)
{
    if (!NextPosition())
        return 0;
    // A UTF-16 or UTF-8 file has its text in the character buffer: its low byte stands in.
    byte = m_wide ? static_cast<unsigned char>(m_chars[static_cast<size_t>(m_position)] & 0xFF)
                  : m_bytes[static_cast<size_t>(m_position)];
    if (m_keyed)
        byte = static_cast<unsigned char>(byte - (NextKeyUnit() & 0xFF));
    ++m_position;
    return 1;
}

int TextFileReader::ReadCharSlow(char16_t& unit)
{
    if (!NextPosition())
        return 0;
    unit = m_wide ? m_chars[static_cast<size_t>(m_position)] : char16_t(m_bytes[static_cast<size_t>(m_position)]);
    if (m_keyed)
        unit = static_cast<char16_t>(unit - NextKeyUnit());
    ++m_position;
    return 1;
}

int TextFileReader::ReadChars(int count, CString& text)
{
    text.Empty();
    int read = 0;
    unsigned char byte = 0;
    while (read < count && ReadByte(byte)) {
        text += static_cast<char16_t>(byte);
        ++read;
    }
    return read;
}

int ReadUtf8Block(std::FILE* stream, char16_t* buffer, int n, int& count)
{
    if (n <= 0) {
        count = 0;
        return 1;
    }
    int remaining = n;
    int converted = 0;
    std::string bytes;
    for (;;) {
        bool full = false;
        if (!ReadUtf8Bytes(stream, static_cast<size_t>(remaining), bytes, full))
            return 0;
        std::u16string units = CString::FromUtf8(bytes).Str();
        const size_t room = static_cast<size_t>(n - converted);
        if (units.size() > room) {
            // What does not fit goes back to the stream and starts the next call: mostly a
            // four-byte character completed at the end (one unit too many), but malformed
            // bytes taken in to complete a sequence give a unit each, so cut back, whole
            // sequences first, until the rest fits.
            // A buffer of one unit cannot take such a character at all: that is a failure.
            size_t keep = bytes.size();
            while (keep > 0 && units.size() > room) {
                const auto lead = LastLeadIndex(bytes.substr(0, keep));
                keep = lead ? *lead : keep - 1;
                units = CString::FromUtf8(std::string_view(bytes).substr(0, keep)).Str();
            }
            if ((keep == 0 && converted == 0) ||
                std::fseek(stream, -static_cast<long>(bytes.size() - keep), SEEK_CUR) != 0)
                return 0;
            std::copy(units.begin(), units.end(), buffer + converted);
            count = converted + static_cast<int>(units.size());
            return 1;
        }
        std::copy(units.begin(), units.end(), buffer + converted);
        converted += static_cast<int>(units.size());
        if (!full) {
            count = converted;
            return 1;
        }
        remaining -= static_cast<int>(units.size());
        if (remaining <= 0) {
            count = converted;
            return 1;
        }
    }
}
