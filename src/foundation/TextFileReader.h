// The text file reader: hands out a file one byte or one character at a time from a block
// buffer, after telling UTF-16 (byte-order mark FF FE), UTF-8 (EF BB BF) and 8-bit text
// apart. A caller may set a key text whose characters are subtracted, cyclically, from
// what is read. Callers assemble lines, fields and tags themselves.
#pragma once

#include "platform/CString.h"

#include <cstdio>
#include <string>
#include <vector>

class TextFileReader {
public:
    static constexpr int kEncodingUtf16 = 1;
    static constexpr int kEncoding8Bit = 2;
    static constexpr int kEncodingUtf8 = 3;

    // The file is read blockSize bytes (or UTF-16 units) at a time.
    explicit TextFileReader(int blockSize);
    virtual ~TextFileReader();
    TextFileReader(const TextFileReader&) = delete;
    TextFileReader& operator=(const TextFileReader&) = delete;

    // Opens the file and detects its encoding from its byte-order mark (the mark is not
    // part of the text). 1 when open, 0 when the file cannot be opened.
    int Open(const CString& path);
    // Opens the file as 8-bit bytes without looking for a byte-order mark.
    int OpenBinary(const CString& path);
    // 1 when the file was closed.
    int Close();
    // 1 when the file has met its end; asked after a read failed, it tells the end of the
    // file from a read error. Buffered data may still be unread at that point.
    int IsEndOfFile() const;

    // 1 with the next byte (8-bit files); 0 at the end or when not open.
    int ReadByte(unsigned char& byte)
    {
        // Most calls take the next byte of the block in hand; the rest go the long way.
        if (m_open && !m_wide && !m_keyed && m_position >= 0 && m_position < m_unitsHeld) {
            byte = m_bytes[static_cast<size_t>(m_position++)];
            return 1;
        }
        return ReadByteSlow(byte);
    }
    // 1 with the next character: a UTF-16 unit of a UTF-16 or UTF-8 file, or a byte of an
    // 8-bit file as the character of the same code (no code page); 0 at the end.
    int ReadChar(char16_t& unit)
    {
        if (m_open && !m_keyed && m_position >= 0 && m_position < m_unitsHeld) {
            const size_t at = static_cast<size_t>(m_position++);
            unit = m_wide ? m_chars[at] : char16_t(m_bytes[at]);
            return 1;
        }
        return ReadCharSlow(unit);
    }
    // Empties the text, then appends up to count bytes read with ReadByte, each as the
    // character of the same code; returns how many were read.
    int ReadChars(int count, CString& text);

    // The key must be set, and not be empty, before the first keyed read.
    void SetKey(const CString& key) { m_key = key; }
    void SetKeyed(bool keyed) { m_keyed = keyed; }

    bool IsOpen() const { return m_open; }
    bool IsWide() const { return m_wide; }
    int GetEncoding() const { return m_encoding; }

private:
    int FillBlock();
    int ReadUtf8Block();
    // What both reads do first (the next block read in when the buffer is used up): false
    // at the end; true with the buffer position valid.
    bool NextPosition();
    int ReadByteSlow(unsigned char& byte);
    int ReadCharSlow(char16_t& unit);
    char16_t NextKeyUnit();
    void ResetBuffer();
    int OpenStream(const CString& path);

    bool m_wide = false;
    int m_keyPosition = 0;
    CString m_key;
    bool m_keyed = false;
    // Holds up to one unit more than the block size: a four-byte UTF-8 sequence completed
    // at the end of a block gives two units.
    std::u16string m_chars;
    bool m_open = false;
    int m_encoding = kEncoding8Bit;
    int m_position = -1;
    int m_blockSize;
    std::vector<unsigned char> m_bytes;
    int m_unitsHeld = -1;
    std::FILE* m_file = nullptr;
};

// Reads up to n UTF-16 units' worth of a UTF-8 file into the buffer; a multi-byte sequence
// that a read cuts is completed, so every character arrives whole. 1 with the number of
// units in count (fewer than n at the end of the file), 0 after a read error. A file that
// ends inside its last character gives that character as one unit of a malformed
// sequence. A character that would not fit is left in the stream for
// the next call; one of two units cannot be read into a buffer of one unit (result 0).
int ReadUtf8Block(std::FILE* stream, char16_t* buffer, int n, int& count);
