// AES through libcrypto's EVP interface with our own padding rules, and the cipher
// container around it. Containers are streamed chunk by chunk through a sink (file or
// buffer) and a source (file or buffer); the text form writes every byte as three
// decimal digits and reads them back the way the C library reads a number.
#include "foundation/CipherContainer.h"

#include "foundation/CipherSettings.h"
#include "foundation/CryptoSupport.h"
#include "foundation/Digest.h"
#include "foundation/HexText.h"
#include "platform/Threads.h"

#include <openssl/evp.h>

#include <algorithm>
#include <cstring>
#include <new>

using crypto_support::FilePointer;
using crypto_support::OpenFile;

namespace {

constexpr int kBlock = 16;

// Long work looks at the run's end between its chunks, once for every 64 KiB of data: a
// container of less (a frame of the synchronisation link, a short text) never looks.
constexpr int64_t kBytesBetweenLooks = 64 * 1024;

// Whether the work stops here, `done` bytes in: the run's end unwinds it where the
// executor allows it; elsewhere the container fails as its cipher would.
bool StopsAt(int64_t done, int64_t& nextLook)
{
    if (done < nextLook)
        return false;
    nextLook = done + kBytesBetweenLooks;
    return platform::RunEndStopsWork();
}

const EVP_CIPHER* CipherFor(int mode, int keyLengthCode)
{
    static const EVP_CIPHER* const kEcb[] = {EVP_aes_128_ecb(), EVP_aes_192_ecb(), EVP_aes_256_ecb()};
    static const EVP_CIPHER* const kCbc[] = {EVP_aes_128_cbc(), EVP_aes_192_cbc(), EVP_aes_256_cbc()};
    if (mode == Rijndael::kModeEcb)
        return kEcb[keyLengthCode];
    if (mode == Rijndael::kModeCbc)
        return kCbc[keyLengthCode];
    return nullptr;
}

bool IsLetterCode(int value)
{
    return (value >= 'A' && value <= 'Z') || (value >= 'a' && value <= 'z');
}

// Three characters read as a decimal number the way the C library reads one (leading
// blanks and a sign, digits up to the first other character); the low 8 bits count.
unsigned char ReadDecimalTriple(const unsigned char* characters)
{
    int i = 0;
    while (i < 3 && (characters[i] == ' ' || (characters[i] >= '\t' && characters[i] <= '\r')))
        ++i;
    bool negative = false;
    if (i < 3 && (characters[i] == '+' || characters[i] == '-'))
        negative = characters[i++] == '-';
    int value = 0;
    for (; i < 3 && characters[i] >= '0' && characters[i] <= '9'; ++i)
        value = value * 10 + (characters[i] - '0');
    return static_cast<unsigned char>(negative ? -value : value);
}

}  // namespace

// ---- Rijndael ----

struct Rijndael::Context {
    struct Deleter {
        void operator()(EVP_CIPHER_CTX* context) const { EVP_CIPHER_CTX_free(context); }
    };
    std::unique_ptr<EVP_CIPHER_CTX, Deleter> cipher{EVP_CIPHER_CTX_new()};
};

Rijndael::Rijndael() : m_context(std::make_unique<Context>()) {}
Rijndael::~Rijndael() = default;

int Rijndael::Init(int mode, int direction, const unsigned char* key, int keyLengthCode,
                   const unsigned char* initialisationVector)
{
    m_valid = false;
    if (mode != kModeEcb && mode != kModeCbc && mode != kModeCfb1)
        return kBadMode;
    if (direction != kEncrypt && direction != kDecrypt)
        return kBadDirection;
    if (initialisationVector != nullptr)
        std::memcpy(m_vector, initialisationVector, sizeof m_vector);
    else
        std::memset(m_vector, 0, sizeof m_vector);
    if (keyLengthCode < kKey16Bytes || keyLengthCode > kKey32Bytes)
        return kBadKeyLength;
    if (key == nullptr)
        return kNoKey;
    m_mode = mode;
    m_direction = direction;
    if (mode != kModeCfb1) {
        EVP_CIPHER_CTX* cipher = m_context->cipher.get();
        if (cipher == nullptr ||
            EVP_CipherInit_ex(cipher, CipherFor(mode, keyLengthCode), nullptr, key, m_vector,
                              direction == kEncrypt ? 1 : 0) != 1)
            return kNotInitialised;
        EVP_CIPHER_CTX_set_padding(cipher, 0);
    }
    m_valid = true;
    return kSuccess;
}

// Restarts the chaining from the object's vector and runs count bytes (whole blocks).
int Rijndael::Run(const unsigned char* input, int count, unsigned char* output)
{
    EVP_CIPHER_CTX* cipher = m_context->cipher.get();
    if (EVP_CipherInit_ex(cipher, nullptr, nullptr, nullptr, m_vector, -1) != 1)
        return kNotInitialised;
    int written = 0;
    if (count > 0 && EVP_CipherUpdate(cipher, output, &written, input, count) != 1)
        return kCorruptData;
    return written;
}

int Rijndael::PadEncrypt(const unsigned char* input, int count, unsigned char* output)
{
    if (!m_valid || m_direction != kEncrypt)
        return kNotInitialised;
    if (input == nullptr || count <= 0)
        return 0;
    if (m_mode != kModeEcb && m_mode != kModeCbc)
        return kBadMode;
    const int whole = count / kBlock * kBlock;
    const int rest = count - whole;
    const auto padding = static_cast<unsigned char>(kBlock - rest);
    unsigned char last[kBlock];
    std::memcpy(last, input + whole, static_cast<size_t>(rest));
    std::memset(last + rest, padding, padding);
    // The chaining runs on from the whole blocks into the padded last block.
    EVP_CIPHER_CTX* cipher = m_context->cipher.get();
    if (Run(input, whole, output) < 0)
        return kCorruptData;
    int written = 0;
    if (EVP_CipherUpdate(cipher, output + whole, &written, last, kBlock) != 1)
        return kCorruptData;
    return whole + kBlock;
}

int Rijndael::BlockDecrypt(const unsigned char* input, int bits, unsigned char* output)
{
    if (!m_valid)
        return kNotInitialised;
    if (m_direction != kDecrypt)
        return kWrongDirection;
    if (input == nullptr || bits <= 0)
        return 0;
    if (m_mode != kModeEcb && m_mode != kModeCbc)
        return kBadMode;
    const int blocks = bits / 128;
    if (Run(input, blocks * kBlock, output) < 0)
        return kCorruptData;
    return blocks * 128;
}

int Rijndael::PadDecrypt(const unsigned char* input, int count, unsigned char* output)
{
    if (!m_valid)
        return kNotInitialised;
    if (m_direction != kDecrypt)
        return kWrongDirection;
    if (input == nullptr || count <= 0)
        return 0;
    if (count % kBlock != 0)
        return kCorruptData;
    if (m_mode != kModeEcb && m_mode != kModeCbc)
        return kBadMode;
    // All blocks but the last go straight to the output; the last one is checked here,
    // so the output never receives more than the plain bytes.
    const int leading = count - kBlock;
    if (Run(input, leading, output) < 0)
        return kCorruptData;
    unsigned char last[kBlock];
    int written = 0;
    if (EVP_CipherUpdate(m_context->cipher.get(), last, &written, input + leading, kBlock) != 1)
        return kCorruptData;
    const int padding = last[kBlock - 1];
    if (padding < 1 || padding > kBlock)
        return kCorruptData;
    for (int i = kBlock - padding; i < kBlock; ++i)
        if (last[i] != padding)
            return kCorruptData;
    std::memcpy(output + leading, last, static_cast<size_t>(kBlock - padding));
    return count - padding;
}

// ---- FileCipher: sinks and sources ----

// Where container or plain bytes go: a file or a growing buffer, as bytes or digits.
struct FileCipher::Sink {
    std::FILE* file = nullptr;
    std::vector<unsigned char>* buffer = nullptr;
    bool textForm = false;
    std::vector<unsigned char> digits;

    bool Put(const unsigned char* bytes, size_t count)
    {
        if (textForm) {
            digits.resize(3 * count);
            for (size_t i = 0; i < count; ++i) {
                digits[3 * i] = static_cast<unsigned char>('0' + bytes[i] / 100);
                digits[3 * i + 1] = static_cast<unsigned char>('0' + bytes[i] / 10 % 10);
                digits[3 * i + 2] = static_cast<unsigned char>('0' + bytes[i] % 10);
            }
            bytes = digits.data();
            count = digits.size();
        }
        if (buffer != nullptr) {
            buffer->insert(buffer->end(), bytes, bytes + count);
            return true;
        }
        return count == 0 || std::fwrite(bytes, 1, count, file) == count;
    }
};

// Where container or plain bytes come from: a file or a buffer, as bytes or digits.
struct FileCipher::Source {
    std::FILE* file = nullptr;
    const unsigned char* data = nullptr;
    int64_t size = 0;  // characters of the buffer
    int64_t position = 0;
    bool textForm = false;
    std::vector<unsigned char> digits;

    bool Get(unsigned char* bytes, size_t count)
    {
        const size_t raw = textForm ? 3 * count : count;
        const unsigned char* from;
        if (data != nullptr) {
            if (position + static_cast<int64_t>(raw) > size)
                return false;
            from = data + position;
            position += static_cast<int64_t>(raw);
        } else {
            digits.resize(raw);
            if (raw > 0 && std::fread(digits.data(), 1, raw, file) != raw)
                return false;
            from = digits.data();
        }
        if (textForm) {
            for (size_t i = 0; i < count; ++i)
                bytes[i] = ReadDecimalTriple(from + 3 * i);
        } else if (bytes != from) {
            std::memcpy(bytes, from, count);
        }
        return true;
    }
};

// ---- FileCipher ----

FileCipher::FileCipher() = default;
FileCipher::~FileCipher() = default;

void FileCipher::SetPassword(std::string_view password)
{
    m_password.fill(0);
    const size_t end = std::min<size_t>({password.size(), password.find('\0'), m_password.size() - 1});
    std::copy_n(password.begin(), end, m_password.begin());
}

void FileCipher::SetPaddingFromLength(int64_t length)
{
    m_dataLength = length;
    const int padding = kBlock - static_cast<int>(length % kBlock);
    m_header.fill(0);
    std::copy(m_signature.begin(), m_signature.end(), m_header.begin());
    m_header[19] = padding >= 10 ? 1 : 0;
    m_header[20] = padding >= 10 ? padding - 10 : padding;
    const std::array<int, 4> fixedValues = ContainerFixedValues();
    std::copy(fixedValues.begin(), fixedValues.end(), m_header.begin() + 21);
}

CString FileCipher::PasswordKeyText()
{
    Md5Digest digest;
    digest.Update(m_password.data(), std::strlen(reinterpret_cast<const char*>(m_password.data())));
    digest.Finalize();
    const std::array<bool, 16> lowerCase = ContainerKeyCaseTable();
    CString text;
    for (size_t i = 0; i < 16; ++i) {
        CString pair = BytesToHex(digest.Digest() + i, 1);
        text += lowerCase[i] ? pair.MakeLower() : pair;
    }
    return text;
}

int FileCipher::WriteHeader(Sink& sink, bool fullHeader)
{
    unsigned char bytes[kFullHeaderLength];
    int count = 0;
    for (int position = fullHeader ? 0 : 19; position <= (fullHeader ? 24 : 20); ++position)
        bytes[count++] = static_cast<unsigned char>(m_header[static_cast<size_t>(position)]);
    return sink.Put(bytes, static_cast<size_t>(count)) ? kSuccess : kOutputNotOpened;
}

int FileCipher::ReadHeader(Source& source, bool fullHeader)
{
    const int count = fullHeader ? kFullHeaderLength : kShortHeaderLength;
    unsigned char bytes[kFullHeaderLength];
    if (!source.Get(bytes, static_cast<size_t>(count)))
        return kInvalidHeader;
    for (int i = 0; i < count; ++i)
        if (IsLetterCode(bytes[i]))
            return kInvalidHeader;
    m_header.fill(0);
    if (!fullHeader) {
        m_header[19] = bytes[0];
        m_header[20] = bytes[1];
        if (m_header[19] > 1 || (m_header[19] == 1 && m_header[20] > 6))
            return kInvalidHeader;
        return kSuccess;
    }
    for (int i = 0; i < count; ++i)
        m_header[static_cast<size_t>(i)] = bytes[i];
    const std::array<int, 4> fixedValues = ContainerFixedValues();
    for (size_t i = 0; i < fixedValues.size(); ++i)
        if (m_header[21 + i] != fixedValues[i])
            return kInvalidHeader;
    for (size_t i = 0; i < m_signature.size(); ++i)
        if (m_header[i] != m_signature[i])
            return kWrongSignature;
    return kSuccess;
}

int FileCipher::EncryptBody(Source& source, Sink& sink)
{
    const std::string key = PasswordKeyText().ToUtf8();
    Rijndael cipher;
    if (cipher.Init(Rijndael::kModeCbc, Rijndael::kEncrypt, reinterpret_cast<const unsigned char*>(key.data()),
                    Rijndael::kKey32Bytes) != Rijndael::kSuccess)
        return kCipherFailed;
    std::vector<unsigned char> plain(kChunkSize);
    std::vector<unsigned char> enciphered(kChunkSize + kBlock);
    int64_t nextLook = kBytesBetweenLooks;
    for (int64_t done = 0; done < m_dataLength;) {
        if (StopsAt(done, nextLook))
            return kCipherFailed;
        const int chunk = static_cast<int>(std::min<int64_t>(kChunkSize, m_dataLength - done));
        if (!source.Get(plain.data(), static_cast<size_t>(chunk)))
            return kInputNotOpened;
        const int written = cipher.PadEncrypt(plain.data(), chunk, enciphered.data());
        if (written < 0)
            return kCipherFailed;
        done += chunk;
        // differs: cipher-container-padding
        // A full chunk keeps its 5120 bytes (the padding block is not written), except the
        // last one: data that fill whole chunks end in that padding block, a last chunk of
        // 16 bytes that every reader keeps nothing of. Without it such data whose last 16
        // bytes look like padding could not be told from a padded last chunk of 5104 to
        // 5119 bytes. The shorter last chunk keeps its padding.
        const bool last = done == m_dataLength;
        if (!sink.Put(enciphered.data(), static_cast<size_t>(chunk == kChunkSize && !last ? kChunkSize : written)))
            return kOutputNotOpened;
    }
    return kSuccess;
}

int FileCipher::DecryptBody(Source& source, Sink& sink, int64_t bodyLength)
{
    const int padding = 10 * m_header[19] + m_header[20];
    const std::string key = PasswordKeyText().ToUtf8();
    Rijndael cipher;
    if (cipher.Init(Rijndael::kModeCbc, Rijndael::kDecrypt, reinterpret_cast<const unsigned char*>(key.data()),
                    Rijndael::kKey32Bytes) != Rijndael::kSuccess)
        return kCipherFailed;
    std::vector<unsigned char> enciphered(kChunkSize);
    std::vector<unsigned char> plain(kChunkSize);
    int64_t nextLook = kBytesBetweenLooks;
    for (int64_t done = 0; done < bodyLength;) {
        if (StopsAt(done, nextLook))
            return kCipherFailed;
        const int chunk = static_cast<int>(std::min<int64_t>(kChunkSize, bodyLength - done));
        const bool last = done + chunk == bodyLength;
        if (chunk % kBlock != 0 || (chunk < kChunkSize && chunk < padding))
            return kCipherFailed;
        if (!source.Get(enciphered.data(), static_cast<size_t>(chunk)))
            return kInputNotOpened;
        if (cipher.BlockDecrypt(enciphered.data(), chunk * 8, plain.data()) < 0)
            return kCipherFailed;
        int keep = chunk;
        if (chunk < kChunkSize) {
            keep = chunk - padding;
        } else if (last && padding >= 1 && padding <= kBlock) {
            // differs: cipher-container-full-last-chunk
            // A last chunk of 5104 to 5119 bytes pads up to exactly 5120 and looks like a
            // full chunk. A padding count below 16 can only come from such a chunk. With
            // 16 the container was either made so from 5104 bytes, or made elsewhere from
            // data that fill whole chunks without the closing padding block (ours always
            // write it); sixteen bytes of 16 are taken for padding. So data of a whole
            // number of chunks ending in sixteen bytes of 16, made elsewhere, come back
            // 16 bytes short: such a container cannot be told from the padded one.
            bool padded = padding < kBlock;
            if (!padded)
                padded = std::all_of(plain.end() - kBlock, plain.end(),
                                     [](unsigned char b) { return b == kBlock; });
            if (padded)
                keep = chunk - padding;
        }
        if (!sink.Put(plain.data(), static_cast<size_t>(keep)))
            return kOutputNotOpened;
        done += chunk;
    }
    return kSuccess;
}

int FileCipher::EncryptFile(const CString& inputPath, const CString& outputPath, std::string_view password,
                            const Signature& signature, bool textForm, bool fullHeader)
{
    try {
        SetPassword(password);
        m_signature = signature;
        int64_t length = 0;
        if (FilePointer probe = OpenFile(inputPath, "rb"))
            length = std::max<int64_t>(crypto_support::FileLength(probe.get()), 0);
        SetPaddingFromLength(length);

        FilePointer output = OpenFile(outputPath, "wb");
        if (!output)
            return kOutputNotOpened;
        Sink sink;
        sink.file = output.get();
        sink.textForm = textForm;
        if (WriteHeader(sink, fullHeader) != kSuccess)
            return kOutputNotOpened;
        FilePointer input = OpenFile(inputPath, "rb");
        if (!input)
            return kInputNotOpened;
        Source source;
        source.file = input.get();
        const int result = EncryptBody(source, sink);
        if (result != kSuccess)
            return result;
        return std::fflush(output.get()) == 0 ? kSuccess : kOutputNotOpened;
    } catch (const std::bad_alloc&) {
        return kOutOfMemory;
    }
}

int FileCipher::EncryptBuffer(const unsigned char* data, int64_t length, std::string_view password,
                              const Signature& signature, std::vector<unsigned char>& output, bool textForm,
                              bool fullHeader)
{
    output.clear();
    try {
        SetPassword(password);
        m_signature = signature;
        if (data == nullptr)
            length = 0;
        length = std::max<int64_t>(length, 0);
        SetPaddingFromLength(length);
        // The exact size: the header and the data padded to whole blocks (a whole block
        // more when they fill them), nothing for empty data.
        const int64_t body = length > 0 ? (length / kBlock + 1) * kBlock : 0;
        const int64_t bytes = (fullHeader ? kFullHeaderLength : kShortHeaderLength) + body;
        std::vector<unsigned char> container;
        container.reserve(static_cast<size_t>(textForm ? 3 * bytes : bytes));
        Sink sink;
        sink.buffer = &container;
        sink.textForm = textForm;
        WriteHeader(sink, fullHeader);
        Source source;
        source.data = data;
        source.size = length;
        const int result = EncryptBody(source, sink);
        if (result != kSuccess)
            return result;
        output = std::move(container);
        return kSuccess;
    } catch (const std::bad_alloc&) {
        output.clear();
        return kOutOfMemory;
    }
}

int FileCipher::DecryptContainer(Source& source, Sink* fileSink, std::vector<unsigned char>* buffer,
                                 int64_t& plainLength, bool fullHeader, const CString& outputPath)
{
    const int headerLength = fullHeader ? kFullHeaderLength : kShortHeaderLength;
    const int64_t length = source.textForm ? source.size / 3 : source.size;
    if (length < headerLength)
        return kInvalidHeader;
    int result = ReadHeader(source, fullHeader);
    if (result != kSuccess)
        return result;
    const int64_t bodyLength = length - headerLength;

    FilePointer output;
    Sink bufferSink;
    Sink* sink = fileSink;
    if (buffer != nullptr) {
        buffer->reserve(static_cast<size_t>(bodyLength + 1));
        bufferSink.buffer = buffer;
        sink = &bufferSink;
    } else {
        output = OpenFile(outputPath, "wb");
        if (!output)
            return kOutputNotOpened;
        fileSink->file = output.get();
    }
    result = DecryptBody(source, *sink, bodyLength);
    if (result != kSuccess)
        return result;
    if (output && std::fflush(output.get()) != 0)
        return kOutputNotOpened;
    if (buffer != nullptr) {
        plainLength = static_cast<int64_t>(buffer->size());
        buffer->push_back(0);
    }
    return kSuccess;
}

int FileCipher::DecryptFile(const CString& inputPath, const CString& outputPath, std::string_view password,
                            const Signature& signature, bool textForm, bool fullHeader)
{
    try {
        SetPassword(password);
        m_signature = signature;
        FilePointer input = OpenFile(inputPath, "rb");
        if (!input)
            return kInputNotOpened;
        Source source;
        source.file = input.get();
        source.size = std::max<int64_t>(crypto_support::FileLength(input.get()), 0);
        source.textForm = textForm;
        Sink sink;
        int64_t plainLength = 0;
        return DecryptContainer(source, &sink, nullptr, plainLength, fullHeader, outputPath);
    } catch (const std::bad_alloc&) {
        return kOutOfMemory;
    }
}

int FileCipher::Decrypt(std::string_view password, const Signature& signature, const CString* inputPath,
                        const unsigned char* data, int64_t length, std::vector<unsigned char>& output,
                        int64_t& outputLength, bool textForm, bool fullHeader)
{
    output.clear();
    outputLength = 0;
    try {
        SetPassword(password);
        m_signature = signature;
        FilePointer input;
        Source source;
        source.textForm = textForm;
        if (inputPath != nullptr) {
            input = OpenFile(*inputPath, "rb");
            if (!input)
                return kInputNotOpened;
            source.file = input.get();
            source.size = std::max<int64_t>(crypto_support::FileLength(input.get()), 0);
        } else {
            source.data = data;
            source.size = data != nullptr ? std::max<int64_t>(length, 0) : 0;
        }
        std::vector<unsigned char> plain;
        int64_t plainLength = 0;
        const int result = DecryptContainer(source, nullptr, &plain, plainLength, fullHeader, CString());
        if (result != kSuccess)
            return result;
        output = std::move(plain);
        outputLength = plainLength;
        return kSuccess;
    } catch (const std::bad_alloc&) {
        output.clear();
        outputLength = 0;
        return kOutOfMemory;
    }
}

// ---- ContainerStreamReader ----

namespace {

constexpr size_t kStreamSlice = 64 * 1024;  // bytes deciphered in one call at most
constexpr size_t kBlockBytes = kBlock;

}  // namespace

ContainerStreamReader::ContainerStreamReader(std::string_view password, const FileCipher::Signature& signature,
                                             int64_t length, bool fullHeader)
    : m_fullHeader(fullHeader), m_length(std::max<int64_t>(length, 0))
{
    m_container.SetPassword(password);
    m_container.m_signature = signature;
    const std::string key = m_container.PasswordKeyText().ToUtf8();
    // CBC from a zero vector at each chunk's start: single blocks here, chained below.
    if (m_blocks.Init(Rijndael::kModeEcb, Rijndael::kDecrypt, reinterpret_cast<const unsigned char*>(key.data()),
                      Rijndael::kKey32Bytes) != Rijndael::kSuccess)
        m_result = FileCipher::kCipherFailed;
    else if (m_length < (fullHeader ? FileCipher::kFullHeaderLength : FileCipher::kShortHeaderLength))
        m_result = FileCipher::kInvalidHeader;
}

int ContainerStreamReader::StartBody()
{
    FileCipher::Source source;
    source.data = m_pending.data();
    source.size = static_cast<int64_t>(m_pending.size());
    const int read = m_container.ReadHeader(source, m_fullHeader);
    m_pending.clear();
    if (read != FileCipher::kSuccess)
        return read;
    const int padding = 10 * m_container.m_header[19] + m_container.m_header[20];
    const int64_t body = m_length - (m_fullHeader ? FileCipher::kFullHeaderLength : FileCipher::kShortHeaderLength);
    if (body == 0)
        return FileCipher::kSuccess;
    // Every chunk but the last holds kChunkSize bytes; the last one's layout is known now.
    const int64_t last = body - (body - 1) / FileCipher::kChunkSize * FileCipher::kChunkSize;
    if (last % kBlock != 0 || (last < FileCipher::kChunkSize && last < padding))
        return FileCipher::kCipherFailed;
    // A short last chunk loses its padding; a full one may lose up to its last block.
    // differs: cipher-container-full-last-chunk
    m_sureEnd = body - (last < FileCipher::kChunkSize ? padding : kBlock);
    return FileCipher::kSuccess;
}

int ContainerStreamReader::Take(const unsigned char* data, size_t n, std::vector<unsigned char>& plain)
{
    if (m_result != FileCipher::kSuccess)
        return m_result;
    if (static_cast<int64_t>(n) > m_length - m_at)
        return m_result = FileCipher::kCipherFailed;
    const int64_t headerLength = m_fullHeader ? FileCipher::kFullHeaderLength : FileCipher::kShortHeaderLength;
    if (m_at < headerLength) {
        const size_t take = static_cast<size_t>(std::min<int64_t>(static_cast<int64_t>(n), headerLength - m_at));
        m_pending.insert(m_pending.end(), data, data + take);
        m_at += static_cast<int64_t>(take);
        data += take;
        n -= take;
        if (m_at < headerLength)
            return FileCipher::kSuccess;
        if ((m_result = StartBody()) != FileCipher::kSuccess)
            return m_result;
    }
    static constexpr unsigned char kZeroVector[kBlockBytes] = {};
    while (n > 0) {
        const size_t take = std::min(n, kStreamSlice);
        std::vector<unsigned char> blocks(m_pending);
        blocks.insert(blocks.end(), data, data + take);
        m_at += static_cast<int64_t>(take);
        data += take;
        n -= take;
        const size_t whole = blocks.size() / kBlockBytes * kBlockBytes;
        int64_t offset = m_at - headerLength - static_cast<int64_t>(blocks.size());  // body offset of blocks[0]
        m_pending.assign(blocks.begin() + static_cast<std::ptrdiff_t>(whole), blocks.end());
        if (whole == 0)
            continue;
        std::vector<unsigned char> out(whole);
        if (m_blocks.BlockDecrypt(blocks.data(), static_cast<int>(whole * 8), out.data()) < 0)
            return m_result = FileCipher::kCipherFailed;
        const int64_t start = offset;
        for (size_t i = 0; i < whole; i += kBlockBytes, offset += kBlock) {
            const unsigned char* chain = offset % FileCipher::kChunkSize == 0 ? kZeroVector
                                         : i == 0                          ? m_previous.data()
                                                                           : blocks.data() + i - kBlockBytes;
            for (size_t j = 0; j < kBlockBytes; ++j)
                out[i + j] ^= chain[j];
        }
        std::copy(blocks.begin() + static_cast<std::ptrdiff_t>(whole - kBlockBytes),
                  blocks.begin() + static_cast<std::ptrdiff_t>(whole), m_previous.begin());
        if (start < m_sureEnd) {
            const size_t sure = static_cast<size_t>(std::min<int64_t>(static_cast<int64_t>(whole), m_sureEnd - start));
            plain.insert(plain.end(), out.begin(), out.begin() + static_cast<std::ptrdiff_t>(sure));
            m_given += static_cast<int64_t>(sure);
        }
    }
    return FileCipher::kSuccess;
}
