// Message digests and checksums as the program writes them: MD5, SHA-256,
// HMAC-SHA-256, PBKDF2-HMAC-SHA-256 and CRC-32 over bytes, files and texts. The
// arithmetic is the program's own SHA-256 (platform/Sha256), libcrypto's for MD5 and
// zlib's; here live the text forms (upper-case hexadecimal, CRC-32 without leading zeros)
// and the byte form of texts: one byte per character, the low byte of each UTF-16 unit.
// File operations give the empty text when the file cannot be read, and MD5 when
// libcrypto fails it.
#pragma once

#include "platform/CString.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <memory>

// An MD5 computation in progress. Update after Finalize is ignored; HexText is empty
// before Finalize.
class Md5Digest {
public:
    Md5Digest();
    ~Md5Digest();
    Md5Digest(const Md5Digest&) = delete;
    Md5Digest& operator=(const Md5Digest&) = delete;

    void Init();
    void Update(const void* bytes, size_t count);
    // Feeds the rest of an open stream in reads of 1024 bytes, then closes the stream.
    // False when a read fails (the digest is then of the bytes read so far).
    bool UpdateFromFile(std::FILE* stream);
    void Finalize();
    // The 16 digest bytes; valid after Finalize.
    const unsigned char* Digest() const { return m_digest; }
    // The digest as 32 lower-case hexadecimal digits, or the empty text before Finalize
    // or when the digest failed.
    CString HexText() const;
    // Whether the library failed the digest (its bytes are then zeros).
    bool Failed() const { return m_failed; }

private:
    struct Context;
    std::unique_ptr<Context> m_context;
    unsigned char m_digest[16] = {};
    bool m_finished = false;
    bool m_failed = false;
};

// Hexadecimal results (upper case). File lengths are 64-bit and exact.
CString Md5HexOfBytes(const void* bytes, size_t count);
CString Md5HexOfFile(const CString& path);
CString Sha256HexOfBytes(const void* bytes, size_t count);
CString Sha256HexOfFile(const CString& path);
CString Crc32HexOfBytes(const void* bytes, size_t count);
CString Crc32HexOfFile(const CString& path);
CString Crc32HexOfText(const CString& text);
CString HmacSha256Hex(const void* message, size_t count, const CString& key);
CString HmacSha256OfFile(const CString& path, const CString& key);
CString Pbkdf2Sha256Hex(const void* password, size_t count, const CString& salt, int iterations);
CString Pbkdf2Sha256OfFile(const CString& path, const CString& salt, int iterations);

// Primitives with 32-byte outputs; texts contribute one byte per character.
void Sha256(const void* bytes, size_t count, unsigned char output[32]);
void Sha256OfText(const CString& text, unsigned char output[32]);
void HmacSha256(const CString& message, const CString& key, unsigned char output[32]);
// An iteration count below 2 gives the first HMAC block alone.
void Pbkdf2HmacSha256(const CString& password, const CString& salt, int iterations, unsigned char output[32]);
CString HmacSha256Text(const CString& message, const CString& key);
CString Pbkdf2HmacSha256Text(const CString& password, const CString& salt, int iterations);
