// Base64 text of bytes and bytes of Base64 text (the standard alphabet with "="
// padding). An object keeps the result of its last operation in buffers of its own;
// the encoder writes one unbroken line, the decoder can skip everything outside the
// alphabet (mail bodies) and accepts a last group without its padding.
#pragma once

#include <vector>

class Base64 {
public:
    // Four 6-bit values or three bytes, and how many of them are in use.
    struct Group {
        unsigned char values[4] = {0, 0, 0, 0};
        int count = 0;
    };

    Base64();
    virtual ~Base64();
    Base64(const Base64&) = delete;
    Base64& operator=(const Base64&) = delete;

    // Encodes the characters of a zero-terminated 8-bit text (without the terminator);
    // a null text does nothing.
    virtual void EncodeString(const char* text);
    // Encodes count bytes; the text is then read through GetEncodedText.
    virtual void Encode(const unsigned char* bytes, int count);
    // Decodes a zero-terminated 8-bit text; a null text does nothing.
    virtual void DecodeString(const char* text, bool skipOutsideAlphabet);
    // Decodes count characters; with the skip flag every character other than A-Z, a-z,
    // 0-9, "+", "/" and "=" is left out first. The bytes are then read through
    // GetDecodedData and their number through GetDecodedLength.
    virtual void Decode(const char* characters, int count, bool skipOutsideAlphabet);

    // The object's buffers, valid until the next operation; both are always followed
    // by at least one zero byte, so the encoded text is a zero-terminated text.
    virtual const unsigned char* GetDecodedData() const;
    virtual const char* GetEncodedText() const;
    // The exact number of bytes of the last decoding.
    int GetDecodedLength() const { return m_decodedLength; }

    // Sizes of the two buffers in bytes (they grow in steps of 4096).
    int GetEncodedCapacity() const { return static_cast<int>(m_encoded.size()); }
    int GetDecodedCapacity() const { return static_cast<int>(m_decoded.size()); }

protected:
    // Inner steps, open to subclasses.
    virtual void ReserveEncoded(int count);
    virtual void ReserveDecoded(int count);
    virtual void LoadEncodedInput(const char* characters, int count, bool skipOutsideAlphabet);
    virtual void LoadDecodedInput(const unsigned char* bytes, int count);
    virtual void EmitEncodedGroup(const Group& values);
    virtual void EmitDecodedGroup(const Group& bytes);
    virtual Group SplitGroup(const Group& bytes) const;
    virtual Group JoinGroup(const Group& values) const;
    virtual bool IsOutsideAlphabet(unsigned char character) const;

    // The table from character to value: 0-63 for the alphabet (also with the top bit
    // set), 255 for "=", 254 for everything else. Shared by all objects.
    static const unsigned char* BuildDecodeTable();

    std::vector<unsigned char> m_decoded;
    std::vector<unsigned char> m_encoded;
    int m_decodedDataLength = 0;  // bytes written by the decoder, three per group
    int m_decodedLength = 0;      // exact bytes of the last decoding
    int m_encodedDataLength = 0;  // characters in the encoded buffer
};
