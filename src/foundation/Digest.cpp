// Digests and checksums: SHA-256, HMAC-SHA-256 and PBKDF2 by the program's own SHA-256,
// MD5 through libcrypto (bound at its first use: without it the digest is the empty
// text), CRC-32 through zlib. Files are read as plain bytes in pieces, so lengths past
// 4 GiB digest exactly and no file is held in memory; a file that changes length while it
// is read gives the empty text, as a short read does.
#include "foundation/Digest.h"

#include "foundation/Conversions.h"
#include "foundation/CryptoSupport.h"
#include "foundation/HexText.h"
#include "platform/Sha256.h"
#include "platform/Threads.h"

#include <openssl/evp.h>
#include <zlib.h>

#include <algorithm>
#include <string>
#include <vector>

using crypto_support::FilePointer;
using crypto_support::OpenFile;

namespace {

// The bytes of a text, one per character: the low byte of each UTF-16 unit.
std::string LowBytesOfText(const CString& text)
{
    return std::string(StringToNarrow(text).get(), static_cast<size_t>(text.GetLength()));
}

constexpr size_t kStreamPiece = 1024;
constexpr size_t kWholeFilePiece = 64 * 1024;
constexpr size_t kHmacBlock = 64;

struct DigestContextDeleter {
    void operator()(EVP_MD_CTX* context) const { EVP_MD_CTX_free(context); }
};
using DigestContext = std::unique_ptr<EVP_MD_CTX, DigestContextDeleter>;

// Feeds a whole file to a digest in large pieces; false when the file cannot be opened
// or yields another number of bytes than its length said. A command that digests a file
// of gigabytes is ended by the run's end between two pieces.
// differs: digests-of-large-files
template <typename Feed>
bool FeedWholeFile(const CString& path, Feed&& feed)
{
    FilePointer file = OpenFile(path, "rb");
    if (!file)
        return false;
    const int64_t length = crypto_support::FileLength(file.get());
    if (length < 0)
        return false;
    std::vector<unsigned char> piece(kWholeFilePiece);
    int64_t total = 0;
    for (;;) {
        platform::ThrowIfRunEnding();
        const size_t got = std::fread(piece.data(), 1, piece.size(), file.get());
        if (got == 0)
            break;
        feed(piece.data(), got);
        total += static_cast<int64_t>(got);
    }
    return !std::ferror(file.get()) && total == length;
}

CString Sha256Hex(const unsigned char digest[32])
{
    return BytesToHex(digest, 32);
}

void HmacBytes(const void* key, size_t keyLength, const void* message, size_t count, unsigned char output[32])
{
    uint8_t digest[32];
    HmacSha256(static_cast<const uint8_t*>(key), keyLength, static_cast<const uint8_t*>(message), count, digest);
    std::copy(std::begin(digest), std::end(digest), output);
}

// A derivation of many rounds (a project may ask for 2^31) is ended by the run's end
// between two stretches of rounds.
void Pbkdf2Bytes(const void* password, size_t length, const std::string& salt, int iterations,
                 unsigned char output[32])
{
    FastPbkdf2HmacSha256(static_cast<const uint8_t*>(password), length,
                         reinterpret_cast<const uint8_t*>(salt.data()), salt.size(),
                         static_cast<uint32_t>(std::max(iterations, 1)), output, 32, &platform::ThrowIfRunEnding);
}

}  // namespace

// ---- Md5Digest ----

struct Md5Digest::Context {
    DigestContext digest{EVP_MD_CTX_new()};
};

Md5Digest::Md5Digest() : m_context(std::make_unique<Context>())
{
    Init();
}

Md5Digest::~Md5Digest() = default;

void Md5Digest::Init()
{
    m_failed = EVP_DigestInit_ex(m_context->digest.get(), EVP_md5(), nullptr) != 1;
    std::fill(std::begin(m_digest), std::end(m_digest), 0);
    m_finished = false;
}

void Md5Digest::Update(const void* bytes, size_t count)
{
    if (m_finished || m_failed || bytes == nullptr || count == 0)
        return;
    m_failed = EVP_DigestUpdate(m_context->digest.get(), bytes, count) != 1;
}

bool Md5Digest::UpdateFromFile(std::FILE* stream)
{
    if (stream == nullptr)
        return false;
    FilePointer owned(stream);
    unsigned char piece[kStreamPiece];
    size_t got;
    for (size_t pieces = 0; (got = std::fread(piece, 1, sizeof piece, stream)) > 0; ++pieces) {
        if (pieces % 64 == 0)
            platform::ThrowIfRunEnding();
        Update(piece, got);
    }
    return !std::ferror(stream);
}

void Md5Digest::Finalize()
{
    if (m_finished)
        return;
    unsigned int written = 0;
    m_failed = m_failed || EVP_DigestFinal_ex(m_context->digest.get(), m_digest, &written) != 1;
    if (m_failed)
        std::fill(std::begin(m_digest), std::end(m_digest), 0);
    m_finished = true;
}

CString Md5Digest::HexText() const
{
    return m_finished && !m_failed ? BytesToHex(m_digest, sizeof m_digest).MakeLower() : CString();
}

// ---- Hexadecimal results ----

CString Md5HexOfBytes(const void* bytes, size_t count)
{
    Md5Digest digest;
    digest.Update(bytes, count);
    digest.Finalize();
    return digest.Failed() ? CString() : BytesToHex(digest.Digest(), 16);
}

CString Md5HexOfFile(const CString& path)
{
    FilePointer file = OpenFile(path, "rb");
    if (!file)
        return CString();
    Md5Digest digest;
    if (!digest.UpdateFromFile(file.release()))
        return CString();
    digest.Finalize();
    return digest.Failed() ? CString() : BytesToHex(digest.Digest(), 16);
}

CString Sha256HexOfBytes(const void* bytes, size_t count)
{
    unsigned char digest[32];
    Sha256(bytes, count, digest);
    return Sha256Hex(digest);
}

CString Sha256HexOfFile(const CString& path)
{
    Sha256Stream stream;
    if (!FeedWholeFile(path, [&](const unsigned char* bytes, size_t count) { stream.Update(bytes, count); }))
        return CString();
    uint8_t digest[32];
    stream.Finish(digest);
    return Sha256Hex(digest);
}

CString Crc32HexOfBytes(const void* bytes, size_t count)
{
    uLong crc = crc32(0L, Z_NULL, 0);
    const auto* b = static_cast<const Bytef*>(bytes);
    while (b != nullptr && count > 0) {
        const uInt piece = static_cast<uInt>(std::min<size_t>(count, 1u << 30));
        crc = crc32(crc, b, piece);
        b += piece;
        count -= piece;
    }
    return CString::Formatted(u"%X", static_cast<unsigned long>(crc));
}

CString Crc32HexOfFile(const CString& path)
{
    FilePointer file = OpenFile(path, "rb");
    if (!file)
        return CString();
    uLong crc = crc32(0L, Z_NULL, 0);
    unsigned char piece[kStreamPiece];
    size_t got;
    for (size_t pieces = 0; (got = std::fread(piece, 1, sizeof piece, file.get())) > 0; ++pieces) {
        if (pieces % 64 == 0)
            platform::ThrowIfRunEnding();
        crc = crc32(crc, piece, static_cast<uInt>(got));
    }
    if (std::ferror(file.get()))
        return CString();
    return CString::Formatted(u"%X", static_cast<unsigned long>(crc));
}

CString Crc32HexOfText(const CString& text)
{
    const std::string bytes = LowBytesOfText(text);
    return Crc32HexOfBytes(bytes.data(), bytes.size());
}

CString HmacSha256Hex(const void* message, size_t count, const CString& key)
{
    const std::string keyBytes = LowBytesOfText(key);
    unsigned char digest[32];
    static const unsigned char kNoMessage = 0;
    HmacBytes(keyBytes.data(), keyBytes.size(), message ? message : &kNoMessage, message ? count : 0, digest);
    return Sha256Hex(digest);
}

CString HmacSha256OfFile(const CString& path, const CString& key)
{
    const std::string keyBytes = LowBytesOfText(key);
    Sha256Stream stream(reinterpret_cast<const uint8_t*>(keyBytes.data()), keyBytes.size());
    if (!FeedWholeFile(path, [&](const unsigned char* bytes, size_t count) { stream.Update(bytes, count); }))
        return CString();
    uint8_t digest[32];
    stream.Finish(digest);
    return Sha256Hex(digest);
}

CString Pbkdf2Sha256Hex(const void* password, size_t count, const CString& salt, int iterations)
{
    unsigned char key[32];
    Pbkdf2Bytes(password, password ? count : 0, LowBytesOfText(salt), iterations, key);
    return Sha256Hex(key);
}

CString Pbkdf2Sha256OfFile(const CString& path, const CString& salt, int iterations)
{
    // The file is the HMAC key: up to one block it is used as it is, a longer one by
    // its SHA-256 (exactly what HMAC does with a long key), so the file is streamed.
    std::vector<unsigned char> head;
    Sha256Stream stream;
    if (!FeedWholeFile(path, [&](const unsigned char* bytes, size_t count) {
            if (head.size() <= kHmacBlock)
                head.insert(head.end(), bytes, bytes + std::min(count, kHmacBlock + 1 - head.size()));
            stream.Update(bytes, count);
        }))
        return CString();
    if (head.size() > kHmacBlock) {
        uint8_t digest[32];
        stream.Finish(digest);
        head.assign(std::begin(digest), std::end(digest));
    }
    unsigned char key[32];
    Pbkdf2Bytes(head.data(), head.size(), LowBytesOfText(salt), iterations, key);
    return Sha256Hex(key);
}

// ---- Primitives ----

void Sha256(const void* bytes, size_t count, unsigned char output[32])
{
    uint8_t digest[32];
    Sha256Digest(static_cast<const uint8_t*>(bytes), bytes ? count : 0, digest);
    std::copy(std::begin(digest), std::end(digest), output);
}

void Sha256OfText(const CString& text, unsigned char output[32])
{
    const std::string bytes = LowBytesOfText(text);
    Sha256(bytes.data(), bytes.size(), output);
}

void HmacSha256(const CString& message, const CString& key, unsigned char output[32])
{
    const std::string messageBytes = LowBytesOfText(message);
    const std::string keyBytes = LowBytesOfText(key);
    HmacBytes(keyBytes.data(), keyBytes.size(), messageBytes.data(), messageBytes.size(), output);
}

void Pbkdf2HmacSha256(const CString& password, const CString& salt, int iterations, unsigned char output[32])
{
    const std::string passwordBytes = LowBytesOfText(password);
    Pbkdf2Bytes(passwordBytes.data(), passwordBytes.size(), LowBytesOfText(salt), iterations, output);
}

CString HmacSha256Text(const CString& message, const CString& key)
{
    unsigned char digest[32];
    HmacSha256(message, key, digest);
    return Sha256Hex(digest);
}

CString Pbkdf2HmacSha256Text(const CString& password, const CString& salt, int iterations)
{
    unsigned char key[32];
    Pbkdf2HmacSha256(password, salt, iterations, key);
    return Sha256Hex(key);
}
