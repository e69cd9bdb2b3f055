// AES and the program's cipher container. `Rijndael` is the AES block cipher with
// padded encryption and decryption in the ECB and CBC modes (libcrypto does the
// rounds). `FileCipher` makes and reads the container: a short header that marks it as
// the program's own and carries the padding count, then the data cut into chunks of
// 5120 bytes, each enciphered on its own with AES-256-CBC from a zero vector under a
// key derived from a password; in files or buffers, as bytes or as decimal digits.
#pragma once

#include "platform/CString.h"

#include <array>
#include <cstdint>
#include <memory>
#include <string_view>
#include <vector>

class Rijndael {
public:
    // Modes, directions and key length codes of Init.
    static constexpr int kModeEcb = 0;
    static constexpr int kModeCbc = 1;
    static constexpr int kModeCfb1 = 2;  // accepted by Init; no operation supports it
    static constexpr int kEncrypt = 0;
    static constexpr int kDecrypt = 1;
    static constexpr int kKey16Bytes = 0;
    static constexpr int kKey24Bytes = 1;
    static constexpr int kKey32Bytes = 2;

    // Result codes (negative on failure).
    static constexpr int kSuccess = 0;
    static constexpr int kBadMode = -1;
    static constexpr int kBadDirection = -2;
    static constexpr int kBadKeyLength = -3;
    static constexpr int kNoKey = -4;
    static constexpr int kNotInitialised = -5;
    static constexpr int kWrongDirection = -6;
    static constexpr int kCorruptData = -7;

    Rijndael();
    ~Rijndael();
    Rijndael(const Rijndael&) = delete;
    Rijndael& operator=(const Rijndael&) = delete;

    // Sets the object up; the vector is 16 bytes, all zero when null. A failure leaves
    // the object not initialised, so every later operation answers kNotInitialised.
    int Init(int mode, int direction, const unsigned char* key, int keyLengthCode,
             const unsigned char* initialisationVector = nullptr);
    // Enciphers count bytes with the padding of PKCS #7 (a whole block of 16 when count
    // is a multiple of 16); output must hold 16 * (count / 16 + 1) bytes, the result.
    // Every call starts the chaining from the object's vector again.
    int PadEncrypt(const unsigned char* input, int count, unsigned char* output);
    // Deciphers bits / 128 whole blocks without looking at padding; returns the bits.
    int BlockDecrypt(const unsigned char* input, int bits, unsigned char* output);
    // Deciphers and removes the padding; returns the number of plain bytes.
    int PadDecrypt(const unsigned char* input, int count, unsigned char* output);

private:
    int Run(const unsigned char* input, int count, unsigned char* output);

    struct Context;
    std::unique_ptr<Context> m_context;
    bool m_valid = false;
    int m_mode = 0;
    int m_direction = 0;
    unsigned char m_vector[16] = {};
};

class FileCipher {
public:
    using Signature = std::array<int, 19>;

    // Result codes.
    static constexpr int kSuccess = 0;
    static constexpr int kInputNotOpened = 1;
    static constexpr int kOutputNotOpened = 2;
    static constexpr int kInvalidHeader = 6;
    // The cipher failed, or the body does not fit the layout (a chunk that is not a
    // whole number of blocks, or a last chunk shorter than the padding count).
    static constexpr int kCipherFailed = 7;
    static constexpr int kOutOfMemory = 8;
    static constexpr int kWrongSignature = 9;

    static constexpr int kChunkSize = 5120;
    static constexpr int kFullHeaderLength = 25;
    static constexpr int kShortHeaderLength = 2;

    FileCipher();
    virtual ~FileCipher();
    FileCipher(const FileCipher&) = delete;
    FileCipher& operator=(const FileCipher&) = delete;

    // The password is taken up to its first zero byte and cut to 32 bytes.

    // Reads the whole input file and writes the container to the output file. The
    // header is written before the input is opened, so a missing input leaves an
    // output file that holds the header alone.
    int EncryptFile(const CString& inputPath, const CString& outputPath, std::string_view password,
                    const Signature& signature, bool textForm, bool fullHeader);
    // Makes the container of length bytes into output (resized to the container).
    int EncryptBuffer(const unsigned char* data, int64_t length, std::string_view password,
                      const Signature& signature, std::vector<unsigned char>& output, bool textForm,
                      bool fullHeader);
    // Reads a container file and writes the plain data to the output file; on a failure
    // in the body the part already written stays.
    int DecryptFile(const CString& inputPath, const CString& outputPath, std::string_view password,
                    const Signature& signature, bool textForm, bool fullHeader);
    // Reads a container from the input file when a path is given, otherwise from data.
    // On success output holds the plain bytes followed by one zero byte, which
    // outputLength does not count; on failure output is left empty.
    int Decrypt(std::string_view password, const Signature& signature, const CString* inputPath,
                const unsigned char* data, int64_t length, std::vector<unsigned char>& output,
                int64_t& outputLength, bool textForm, bool fullHeader);

    // Ends the MD5 fed with the password and returns the 32-character key text.
    CString PasswordKeyText();

private:
    friend class ContainerStreamReader;
    struct Sink;
    struct Source;

    void SetPassword(std::string_view password);
    void SetPaddingFromLength(int64_t length);
    int WriteHeader(Sink& sink, bool fullHeader);
    int ReadHeader(Source& source, bool fullHeader);
    int EncryptBody(Source& source, Sink& sink);
    int DecryptBody(Source& source, Sink& sink, int64_t bodyLength);
    int DecryptContainer(Source& source, Sink* fileSink, std::vector<unsigned char>* buffer,
                         int64_t& plainLength, bool fullHeader, const CString& outputPath);

    std::array<unsigned char, 33> m_password{};
    Signature m_signature{};
    std::array<int, kFullHeaderLength> m_header{};
    int64_t m_dataLength = 0;
};

// Reads a container (bytes, not the text form) as its bytes arrive, for a reader that must
// look at the plain data before the whole container is there: a peer's answer is judged
// by what it says while it comes. The container's length is known from the start. Each
// Take gives the plain bytes that the data are sure to begin with, all but the last
// chunk's padding and its last block (whose padding only the whole container tells);
// the whole container is still read by FileCipher::Decrypt, whose plain data begin with
// every byte given here.
class ContainerStreamReader {
public:
    ContainerStreamReader(std::string_view password, const FileCipher::Signature& signature, int64_t length,
                          bool fullHeader);
    ContainerStreamReader(const ContainerStreamReader&) = delete;
    ContainerStreamReader& operator=(const ContainerStreamReader&) = delete;

    // The next bytes of the container; the plain bytes that became sure are appended to
    // plain. FileCipher::kSuccess, or the code Decrypt gives once the bytes so far show the
    // container cannot be read (kInvalidHeader, kWrongSignature, kCipherFailed); after a
    // failure every Take fails alike. Bytes past the length fail with kCipherFailed.
    int Take(const unsigned char* data, size_t n, std::vector<unsigned char>& plain);
    // Plain bytes given so far.
    int64_t Given() const { return m_given; }

private:
    int StartBody();

    FileCipher m_container;  // the password, signature and header checks
    Rijndael m_blocks;       // the key's single-block decipher; the chaining is done here
    bool m_fullHeader;
    int64_t m_length;
    int64_t m_at = 0;        // container bytes taken
    int64_t m_sureEnd = 0;   // body bytes whose plain text is sure
    int64_t m_given = 0;
    int m_result = FileCipher::kSuccess;
    std::vector<unsigned char> m_pending;              // the header, then a part block
    std::array<unsigned char, 16> m_previous{};        // the chunk's last cipher block
};
