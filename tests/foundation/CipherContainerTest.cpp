// AES and the cipher container: published AES blocks and the openssl tool's output,
// the result codes of Rijndael, container sizes in both forms, header checks, file
// failures, and a round-trip property over sizes around the 5120-byte chunk.
#include "foundation/CipherContainer.h"

#include "foundation/StringCipher.h"

#include "support/Bytes.h"
#include "support/Tools.h"
#include "support/DeviceFolder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<unsigned char>;
using testing_support::HasTool;
using testing_support::RunTool;

// Encrypts and decrypts in memory, through files and from a stream, and holds the results against
// each other, published blocks and openssl. A full container is this 19-byte signature, two digits
// for the padding count, four fixed values and the body; the short form keeps only the two digits
// before the body. The body is cut into chunks of 5120 bytes, enciphered separately from a zero
// vector. The local Encrypt and Decrypt helpers carry most of the tests. Fixed values and key text
// also depend on the device settings file, so a container must be read under the settings it was
// made with.
const FileCipher::Signature kSignature = {1, 2, 3, 4, 5, 6, 7, 8, 9, 0, 1, 2, 3, 4, 5, 6, 7, 8, 9};

Bytes RandomBytes(size_t count, unsigned seed)
{
    return testing_support::RandomBytes<Bytes>(count, seed);
}

// Takes two digits at a time, so "0a" becomes the byte 10. An odd last digit is dropped, and a
// pair that does not start with a hexadecimal digit makes stoi throw.
Bytes FromHex(const std::string& hex)
{
    Bytes bytes;
    for (size_t i = 0; i + 1 < hex.size(); i += 2)
        bytes.push_back(static_cast<unsigned char>(std::stoi(hex.substr(i, 2), nullptr, 16)));
    return bytes;
}

// Writes the high half of a byte first and uses lower-case letters, because the result is compared
// as text with the published blocks: 0xC5 gives "c5".
std::string ToHex(const unsigned char* bytes, size_t count)
{
    static const char digits[] = "0123456789abcdef";
    std::string hex;
    for (size_t i = 0; i < count; ++i) {
        hex += digits[bytes[i] >> 4];
        hex += digits[bytes[i] & 15];
    }
    return hex;
}

// Uses a new cipher object per call, so no state passes between two containers. The check is an
// EXPECT because a gtest ASSERT cannot stand in a function that returns a value; after a failure
// the test goes on with whatever the container holds.
Bytes Encrypt(const Bytes& data, const std::string& password, bool textForm, bool fullHeader,
              const FileCipher::Signature& signature = kSignature)
{
    FileCipher cipher;
    Bytes container;
    EXPECT_EQ(cipher.EncryptBuffer(data.data(), static_cast<int64_t>(data.size()), password, signature, container,
                                   textForm, fullHeader),
              FileCipher::kSuccess);
    return container;
}

// Returns the result code and leaves checking it to the caller, since many tests expect a failure.
// On success the output must be one byte longer than the reported length; that closing zero is
// removed so that `plain` compares directly with the original data. On failure the output must be
// empty.
int Decrypt(const Bytes& container, const std::string& password, bool textForm, bool fullHeader, Bytes& plain,
            const FileCipher::Signature& signature = kSignature)
{
    FileCipher cipher;
    Bytes output;
    int64_t length = -1;
    // The null third argument selects the buffer as the source; the file test passes a path there
    // and no buffer.
    const int result = cipher.Decrypt(password, signature, nullptr, container.data(),
                                      static_cast<int64_t>(container.size()), output, length, textForm, fullHeader);
    if (result == FileCipher::kSuccess) {
        EXPECT_EQ(output.size(), static_cast<size_t>(length) + 1);
        EXPECT_EQ(output.back(), 0);  // the zero byte after the plain data
        output.pop_back();
    } else {
        EXPECT_TRUE(output.empty());
    }
    plain = output;
    return result;
}

TEST(Rijndael, PublishedBlocks)
{
    // FIPS 197, appendix C: the first block of the padded output is the cipher block.
    const Bytes plain = FromHex("00112233445566778899aabbccddeeff");
    const struct {
        int keyCode;
        const char* key;
        const char* block;
    } cases[] = {
        {Rijndael::kKey16Bytes, "000102030405060708090a0b0c0d0e0f", "69c4e0d86a7b0430d8cdb78070b4c55a"},
        {Rijndael::kKey24Bytes, "000102030405060708090a0b0c0d0e0f1011121314151617", "dda97ca4864cdfe06eaf70a0ec0d7191"},
        {Rijndael::kKey32Bytes, "000102030405060708090a0b0c0d0e0f101112131415161718191a1b1c1d1e1f",
         "8ea2b7ca516745bfeafc49904b496089"},
    };
    for (const auto& c : cases) {
        const Bytes key = FromHex(c.key);
        Rijndael encrypt;
        ASSERT_EQ(encrypt.Init(Rijndael::kModeEcb, Rijndael::kEncrypt, key.data(), c.keyCode), 0);
        unsigned char out[32];
        // Sixteen bytes already fill a block, so a whole padding block follows and the output
        // needs room for 32 bytes.
        EXPECT_EQ(encrypt.PadEncrypt(plain.data(), 16, out), 32);
        EXPECT_EQ(ToHex(out, 16), c.block);

        Rijndael decrypt;
        ASSERT_EQ(decrypt.Init(Rijndael::kModeEcb, Rijndael::kDecrypt, key.data(), c.keyCode), 0);
        unsigned char back[32];
        EXPECT_EQ(decrypt.PadDecrypt(out, 32, back), 16);
        EXPECT_EQ(Bytes(back, back + 16), plain);
        // BlockDecrypt counts in bits, both in its argument and in its result: 256 bits are the 32
        // bytes written above. Unlike PadDecrypt it leaves the padding in place, which lets the
        // next check look at it.
        EXPECT_EQ(decrypt.BlockDecrypt(out, 256, back), 256);
        EXPECT_EQ(Bytes(back + 16, back + 32), Bytes(16, 16));  // the whole padding block
    }
}

TEST(Rijndael, ResultCodes)
{
    const Bytes key(32, 7);
    unsigned char out[64];
    const unsigned char in[32] = {};
    // Each row has exactly one wrong argument, so the code it expects can come from that argument
    // alone: mode 3, direction 2, key code 3, and finally a missing key.
    const struct {
        int mode, direction, keyCode;
        bool withKey;
        int result;
    } cases[] = {
        {3, 0, 2, true, Rijndael::kBadMode},
        {1, 2, 2, true, Rijndael::kBadDirection},
        {1, 0, 3, true, Rijndael::kBadKeyLength},
        {1, 0, 2, false, Rijndael::kNoKey},
    };
    for (const auto& c : cases) {
        Rijndael cipher;
        // Without this successful Init first, the three calls below would report an uninitialised
        // cipher even if a failed Init left the old state alone.
        cipher.Init(Rijndael::kModeCbc, Rijndael::kDecrypt, key.data(), 2);  // a failed Init undoes this
        EXPECT_EQ(cipher.Init(c.mode, c.direction, c.withKey ? key.data() : nullptr, c.keyCode), c.result);
        EXPECT_EQ(cipher.PadEncrypt(in, 16, out), Rijndael::kNotInitialised);
        EXPECT_EQ(cipher.PadDecrypt(in, 16, out), Rijndael::kNotInitialised);
        EXPECT_EQ(cipher.BlockDecrypt(in, 128, out), Rijndael::kNotInitialised);
    }

    Rijndael encrypt;
    ASSERT_EQ(encrypt.Init(Rijndael::kModeCbc, Rijndael::kEncrypt, key.data(), 2), 0);
    EXPECT_EQ(encrypt.PadDecrypt(in, 16, out), Rijndael::kWrongDirection);
    EXPECT_EQ(encrypt.BlockDecrypt(in, 128, out), Rijndael::kWrongDirection);
    // No input and a length of zero give 0 bytes and no error code, so a caller cannot take 0 as a
    // failure.
    EXPECT_EQ(encrypt.PadEncrypt(nullptr, 16, out), 0);
    EXPECT_EQ(encrypt.PadEncrypt(in, 0, out), 0);

    Rijndael decrypt;
    ASSERT_EQ(decrypt.Init(Rijndael::kModeCbc, Rijndael::kDecrypt, key.data(), 2), 0);
    // The two directions answer differently: padding encryption on a decrypting object reports
    // that it is not initialised, while decryption on an encrypting object, above, reports the
    // wrong direction.
    EXPECT_EQ(decrypt.PadEncrypt(in, 16, out), Rijndael::kNotInitialised);
    // Seventeen bytes are not a whole number of 16-byte blocks.
    EXPECT_EQ(decrypt.PadDecrypt(in, 17, out), Rijndael::kCorruptData);
    EXPECT_EQ(decrypt.PadDecrypt(in, 0, out), 0);
    EXPECT_EQ(decrypt.BlockDecrypt(in, 0, out), 0);
    // Deciphering zeros under this key gives no valid padding.
    EXPECT_EQ(decrypt.PadDecrypt(in, 32, out), Rijndael::kCorruptData);

    // Init accepts this mode; the refusal comes only from PadEncrypt, so a successful Init does
    // not mean that the padded calls will work.
    Rijndael feedback;
    EXPECT_EQ(feedback.Init(Rijndael::kModeCfb1, Rijndael::kEncrypt, key.data(), 2), 0);
    EXPECT_EQ(feedback.PadEncrypt(in, 16, out), Rijndael::kBadMode);
}

TEST(Rijndael, EveryCallRestartsFromTheVectorAndMatchesOpenssl)
{
    const Bytes key = RandomBytes(32, 1);
    const Bytes vector = RandomBytes(16, 2);
    const Bytes data = RandomBytes(100, 3);
    Rijndael cipher;
    ASSERT_EQ(cipher.Init(Rijndael::kModeCbc, Rijndael::kEncrypt, key.data(), 2, vector.data()), 0);
    // 100 bytes pad up to the next multiple of 16, 112, which takes 12 bytes of padding.
    Bytes first(112), second(112);
    EXPECT_EQ(cipher.PadEncrypt(data.data(), 100, first.data()), 112);
    EXPECT_EQ(cipher.PadEncrypt(data.data(), 100, second.data()), 112);
    // If the chaining value of the first call carried over into the second, the same data would
    // come out different.
    EXPECT_EQ(first, second);

    // The skip comes after the checks that need no tool, so the restart from the vector is tested
    // on machines without openssl too.
    if (!HasTool("openssl"))
        GTEST_SKIP() << "openssl not installed";
    testing_support::TempDir folder;
    const auto path = folder.WriteFile("plain.bin", std::string(data.begin(), data.end()));
    const auto tool = RunTool({"openssl", "enc", "-aes-256-cbc", "-K", ToHex(key.data(), 32), "-iv",
                              ToHex(vector.data(), 16), "-in", path.string()});
    ASSERT_EQ(tool.exitCode, 0);
    EXPECT_EQ(std::string(first.begin(), first.end()), tool.output);

    // The 16-byte key is the first half of the same 32 bytes, hence the 16 in ToHex for the tool.
    // No vector is given, because ECB does not use one.
    Rijndael ecb;
    ASSERT_EQ(ecb.Init(Rijndael::kModeEcb, Rijndael::kEncrypt, key.data(), Rijndael::kKey16Bytes), 0);
    EXPECT_EQ(ecb.PadEncrypt(data.data(), 100, first.data()), 112);
    const auto ecbTool =
        RunTool({"openssl", "enc", "-aes-128-ecb", "-K", ToHex(key.data(), 16), "-in", path.string()});
    EXPECT_EQ(std::string(first.begin(), first.end()), ecbTool.output);
}

TEST(FileCipher, ContainerSizesAndPaddingCount)
{
    // The padding is 16 minus the length modulo 16, and the body is length plus padding: 5110
    // leaves 6 over, so 10 are added and the body is 5120. Empty data are the exception: the
    // header says 16, but no body follows.
    const struct {
        size_t length;
        size_t body;
        int padding;
    } cases[] = {{0, 0, 16},         {1, 16, 15},         {32, 48, 16},        {5110, 5120, 10},
                 {5120, 5136, 16},   {5121, 5136, 15},    {10240, 10256, 16},  {10250, 10256, 6}};
    for (const auto& c : cases) {
        const Bytes data = RandomBytes(c.length, 4);
        const Bytes full = Encrypt(data, "pw", false, true);
        // An ASSERT, because the lines below index into the container and would run past the end
        // of a shorter one.
        ASSERT_EQ(full.size(), 25 + c.body) << c.length;
        // The count is stored as two byte values from 0 to 9, not as characters: 15 is the bytes 1
        // and 5.
        EXPECT_EQ(10 * full[19] + full[20], c.padding);
        EXPECT_EQ(Bytes(full.begin(), full.begin() + 19), Bytes(kSignature.begin(), kSignature.end()));
        const Bytes brief = Encrypt(data, "pw", false, false);
        ASSERT_EQ(brief.size(), 2 + c.body);
        // The short form carries the same two digits and the same body, so the choice of header
        // has no influence on the enciphered bytes.
        EXPECT_EQ(Bytes(brief.begin(), brief.begin() + 2), Bytes(full.begin() + 19, full.begin() + 21));
        EXPECT_EQ(Bytes(brief.begin() + 2, brief.end()), Bytes(full.begin() + 25, full.end()));

        // The text form is every byte of the byte form as three digits.
        const Bytes text = Encrypt(data, "pw", true, true);
        std::string expected;
        for (unsigned char b : full) {
            // Three digits and the terminating zero; a byte of 7 becomes "007", so the text form
            // is exactly three times as long.
            char digits[4];
            std::snprintf(digits, sizeof digits, "%03u", b);
            expected += digits;
        }
        EXPECT_EQ(std::string(text.begin(), text.end()), expected);
    }
    // With no body only the header is left: 3 times 25 characters, and 3 times 2 below.
    EXPECT_EQ(Encrypt({}, "pw", true, true).size(), 75u);
    EXPECT_EQ(Encrypt({}, "pw", true, false).size(), 6u);
}

TEST(FileCipher, RoundTripOverSizesAroundTheChunk)
{
    std::mt19937 random(2024);
    // The fixed sizes lie on both sides of the limits where the padding changes: a block of 16, a
    // chunk of 5120, and 5104, from which the padding fills the last chunk.
    std::vector<size_t> sizes = {0, 1, 15, 16, 17, 5103, 5104, 5105, 5119, 5120, 5121, 10224, 10239, 10240, 10241};
    // Adds random sizes from 0 to 15359, that is up to two full chunks and a part. The generator
    // has a fixed seed, so a failing size comes up again on the next run.
    for (int i = 0; i < 40; ++i)
        sizes.push_back(static_cast<size_t>(5120 * (random() % 3) + random() % 5120));
    for (size_t size : sizes) {
        const Bytes data = RandomBytes(size, static_cast<unsigned>(size));
        // The two low bits of `form` run through the four combinations: bit 0 is the text form,
        // bit 1 the full header.
        for (int form = 0; form < 4; ++form) {
            const bool textForm = form & 1;
            const bool fullHeader = form & 2;
            Bytes plain;
            ASSERT_EQ(Decrypt(Encrypt(data, "secret", textForm, fullHeader), "secret", textForm, fullHeader, plain),
                      0);
            ASSERT_EQ(plain, data) << "size " << size << " form " << form;
        }
    }
}

// Regression: a last chunk of 5104 to 5119 bytes pads up to exactly 5120 bytes and was
// read back as a full chunk, so its padding bytes came out as data.
TEST(FileCipher, LastChunkThatPadsToAFullChunkLosesItsPadding)
{
    // These sizes pad to exactly one, two or three chunks: 5104 + 16 and 5119 + 1 give 5120, 10224
    // + 16 gives 10240, 15359 + 1 gives 15360. With 5104 the plain chunk is 0x10 from end to end,
    // so removing more than one block of padding would show in the size.
    for (size_t size : {5104u, 5105u, 5119u, 10224u, 15359u}) {
        const Bytes data(size, 0x10);  // the data even look like padding
        Bytes plain;
        ASSERT_EQ(Decrypt(Encrypt(data, "pw", false, true), "pw", false, true, plain), 0);
        EXPECT_EQ(plain.size(), size);
    }
}

// Data that fill whole chunks end in the padding block as a 16-byte last chunk, so data
// whose last 16 bytes look like padding come back whole (they came back 16 bytes short,
// reported as success); a last chunk of 5104 to 5119 bytes still pads to a full chunk.
// Files, buffers and the synchronisation link's buffer cipher alike.
TEST(FileCipher, DataEndingLikePaddingComeBackWhole)
{
    const struct {
        size_t length;
        size_t body;
    } cases[] = {{1, 16}, {5104, 5120}, {5110, 5120}, {5119, 5120}, {5120, 5136}, {10224, 10240}, {10240, 10256}};
    DeviceFolder folder;
    for (const auto& c : cases) {
        Bytes data = RandomBytes(c.length, static_cast<unsigned>(c.length));
        // The limit of 16 keeps the start of the range inside the data when there is only one
        // byte.
        std::fill(data.end() - static_cast<std::ptrdiff_t>(std::min<size_t>(16, c.length)), data.end(), 0x10);
        for (int form = 0; form < 4; ++form) {
            const bool textForm = form & 1;
            const bool fullHeader = form & 2;
            SCOPED_TRACE("length " + std::to_string(c.length) + " form " + std::to_string(form));
            const Bytes container = Encrypt(data, "pw", textForm, fullHeader);
            // The text form triples the header as well as the body.
            EXPECT_EQ(container.size(), (textForm ? 3 : 1) * ((fullHeader ? 25 : 2) + c.body));
            Bytes plain;
            ASSERT_EQ(Decrypt(container, "pw", textForm, fullHeader, plain), 0);
            EXPECT_EQ(plain, data);

            folder.WriteFile("plain.bin", std::string(data.begin(), data.end()));
            FileCipher encrypt;
            ASSERT_EQ(encrypt.EncryptFile(folder.Device("plain.bin"), folder.Device("plain.enc"), "pw", kSignature,
                                          textForm, fullHeader),
                      0);
            const std::string file = folder.ReadFile("plain.enc");
            // The file writer must produce the same bytes as the buffer writer, so a container
            // made one way can be read the other way.
            EXPECT_EQ(file, std::string(container.begin(), container.end()));
            FileCipher decrypt;
            ASSERT_EQ(decrypt.DecryptFile(folder.Device("plain.enc"), folder.Device("back.bin"), "pw", kSignature,
                                          textForm, fullHeader),
                      0);
            EXPECT_EQ(folder.ReadFile("back.bin"), std::string(data.begin(), data.end()));
        }
        Bytes linked;
        ASSERT_TRUE(EncryptBufferWithPassword(u"link password", data.data(), static_cast<int64_t>(data.size()), linked,
                                              false, true));
        Bytes back;
        int64_t backLength = 0;
        ASSERT_TRUE(DecryptBufferWithPassword(u"link password", linked.data(), static_cast<int64_t>(linked.size()),
                                              back, backLength, false, true));
        // The length is returned separately, so only that many bytes of the buffer are compared.
        EXPECT_EQ(Bytes(back.begin(), back.begin() + backLength), data) << c.length;
    }
}

// A container of 5120 bytes as another maker writes it: the header, then the one full
// chunk enciphered by openssl without the padding block. Ours reads it back whole; the
// one case a reader cannot tell apart (data of whole chunks ending in sixteen bytes of
// 16, made so elsewhere) is taken for a padded chunk of 5104 bytes.
TEST(FileCipher, AContainerOfWholeChunksMadeElsewhereReadsBack)
{
    if (!HasTool("openssl"))
        GTEST_SKIP() << "openssl not installed";
    DeviceFolder folder;
    // Fixes the settings that the hand-made container depends on: the four values that go into its
    // header below, and a case table under which the key text has lower-case letters, as the tool
    // prints its digest.
    folder.WriteFile("Windows/qclient.ini",
                     "[Keys]\nContainerFixedValues=1234\nContainerKeyCaseTable=1111111111111111\n");
    const std::string password = "pass phrase";
    const auto passwordFile = folder.WriteFile("password.txt", password);
    // The key text: the password's MD5 in lower-case hexadecimal digits, as 32 bytes.
    const std::string md5 = RunTool({"openssl", "dgst", "-md5", "-r", passwordFile.string()}).output.substr(0, 32);
    ASSERT_EQ(md5.size(), 32u);
    // The key is the 32 characters of the digest text, not its 16 bytes. They are turned into
    // hexadecimal once more because -K takes the key in that form, as 64 digits.
    const std::string key = ToHex(reinterpret_cast<const unsigned char*>(md5.data()), md5.size());

    Bytes endsLikePadding = RandomBytes(5120, 21);
    std::fill(endsLikePadding.end() - 16, endsLikePadding.end(), 0x10);
    // Both inputs fill exactly one chunk. The first comes back with 5120 bytes; the second ends in
    // sixteen bytes of 16, which are taken for padding, so 5120 - 16 = 5104 come back.
    const struct {
        Bytes data;
        size_t expected;
    } cases[] = {{RandomBytes(5120, 20), 5120}, {endsLikePadding, 5104}};
    for (const auto& c : cases) {
        const auto input = folder.WriteFile("chunk.bin", std::string(c.data.begin(), c.data.end()));
        // With -nopad the tool adds nothing, which works because 5120 is a multiple of 16;
        // otherwise the body would be 5136 bytes.
        const std::string body = RunTool({"openssl", "enc", "-aes-256-cbc", "-nopad", "-K", key, "-iv",
                                          "00000000000000000000000000000000", "-in", input.string()})
                                     .output;
        ASSERT_EQ(body.size(), 5120u);
        Bytes container(kSignature.begin(), kSignature.end());
        // A padding count of 16 as two digits, then the four fixed values from the settings file
        // written above.
        for (unsigned char value : {1, 6, 1, 2, 3, 4})
            container.push_back(value);
        container.insert(container.end(), body.begin(), body.end());
        Bytes text;
        for (unsigned char b : container) {
            char digits[4];
            std::snprintf(digits, sizeof digits, "%03u", b);
            text.insert(text.end(), digits, digits + 3);
        }
        Bytes plain;
        ASSERT_EQ(Decrypt(container, password, false, true, plain), 0);
        EXPECT_EQ(plain.size(), c.expected);
        EXPECT_EQ(plain, Bytes(c.data.begin(), c.data.begin() + static_cast<std::ptrdiff_t>(c.expected)));
        ASSERT_EQ(Decrypt(text, password, true, true, plain), 0);
        EXPECT_EQ(plain, Bytes(c.data.begin(), c.data.begin() + static_cast<std::ptrdiff_t>(c.expected)));
        // What ours writes differs only by the closing padding block.
        const Bytes ours = Encrypt(c.data, password, false, true);
        ASSERT_EQ(ours.size(), container.size() + 16);
        // Up to the closing block the two containers agree byte for byte, so a full chunk is
        // enciphered without padding of its own.
        EXPECT_EQ(Bytes(ours.begin(), ours.begin() + static_cast<std::ptrdiff_t>(container.size())), container);
    }
}

TEST(FileCipher, HeaderChecks)
{
    const Bytes data = RandomBytes(40, 5);
    const Bytes full = Encrypt(data, "pw", false, true);
    Bytes plain;

    FileCipher::Signature other = kSignature;
    // Still a digit, so the header passes as well formed and only the comparison of signatures
    // fails.
    other[7] = 0;
    EXPECT_EQ(Decrypt(full, "pw", false, true, plain, other), FileCipher::kWrongSignature);

    // Positions 0 and 12 lie in the signature, 19 is the tens digit of the padding count, 21 and
    // 24 are the first and last fixed value. A letter in the signature gives the invalid-header
    // code and not the wrong-signature one, so that code is kept for signatures made of digits.
    for (size_t position : {0u, 12u, 19u, 21u, 24u}) {
        Bytes changed = full;
        changed[position] = 'k';  // a letter anywhere
        EXPECT_EQ(Decrypt(changed, "pw", false, true, plain), FileCipher::kInvalidHeader) << position;
    }
    Bytes fixedChanged = full;
    // The remainder keeps the value a digit, turning 9 into 0, so the refusal must come from
    // comparing it with the expected fixed value.
    fixedChanged[22] = static_cast<unsigned char>((fixedChanged[22] + 1) % 10);
    EXPECT_EQ(Decrypt(fixedChanged, "pw", false, true, plain), FileCipher::kInvalidHeader);

    Bytes brief = Encrypt(data, "pw", false, false);
    // The short form accepts a padding count of 16 at most: 17 is refused here and 20 below.
    brief[0] = 1;
    brief[1] = 7;
    EXPECT_EQ(Decrypt(brief, "pw", false, false, plain), FileCipher::kInvalidHeader);
    brief[0] = 2;
    brief[1] = 0;
    EXPECT_EQ(Decrypt(brief, "pw", false, false, plain), FileCipher::kInvalidHeader);

    // One unit less than the header needs in each form: 24 of 25 bytes, 1 of 2 bytes, and 5 of 6
    // characters.
    EXPECT_EQ(Decrypt(Bytes(full.begin(), full.begin() + 24), "pw", false, true, plain), FileCipher::kInvalidHeader);
    EXPECT_EQ(Decrypt(Bytes{1}, "pw", false, false, plain), FileCipher::kInvalidHeader);
    const Bytes text = Encrypt(data, "pw", true, false);
    EXPECT_EQ(Decrypt(Bytes(text.begin(), text.begin() + 5), "pw", true, false, plain), FileCipher::kInvalidHeader);
}

TEST(FileCipher, CorruptBodiesAreRefusedAndWrongPasswordsAreNotDetected)
{
    // 5200 bytes make one full chunk and a last chunk of 80 + 16 = 96 bytes; cutting off 3 leaves
    // 93, which is no multiple of 16.
    const Bytes data = RandomBytes(5200, 6);
    const Bytes container = Encrypt(data, "pw", false, true);
    Bytes plain;
    // A last chunk that is not a whole number of blocks.
    EXPECT_EQ(Decrypt(Bytes(container.begin(), container.end() - 3), "pw", false, true, plain),
              FileCipher::kCipherFailed);
    // A last chunk shorter than the padding count (the full header's count is not
    // range-checked: tens 9 give 90 and more).
    Bytes full = Encrypt(Bytes(3, 1), "pw", false, true);
    // Three bytes take 13 of padding, stored as 1 and 3. A tens digit of 9 makes that 93, more
    // than the 16 bytes of the only block.
    full[19] = 9;
    EXPECT_EQ(Decrypt(full, "pw", false, true, plain), FileCipher::kCipherFailed);
    // An empty body reads as no data whatever the count says.
    EXPECT_EQ(Decrypt(Bytes{1, 6}, "pw", false, false, plain), 0);
    EXPECT_TRUE(plain.empty());

    // A wrong password still reports success. The size comes out right because the padding of a
    // short last chunk is removed by the header's count, not by the deciphered bytes, so a caller
    // has to recognise wrong data by its content.
    ASSERT_EQ(Decrypt(container, "other", false, true, plain), 0);
    EXPECT_EQ(plain.size(), data.size());
    EXPECT_NE(plain, data);
}

TEST(FileCipher, PasswordIsCutTo32BytesAndKeyTextFollowsTheCaseTable)
{
    const Bytes data = RandomBytes(100, 8);
    // 36 characters, so the last four have no effect on the key.
    const std::string longPassword = "0123456789abcdefghijklmnopqrstuvwxyz";
    EXPECT_EQ(Encrypt(data, longPassword, false, true), Encrypt(data, longPassword.substr(0, 32), false, true));
    EXPECT_NE(Encrypt(data, "a", false, true), Encrypt(data, "b", false, true));

    FileCipher cipher;
    Bytes ignored;
    // An encryption of no data is enough to make the cipher derive its key text, which is all that
    // is wanted here.
    cipher.EncryptBuffer(data.data(), 0, "abc", kSignature, ignored, false, true);
    const CString key = cipher.PasswordKeyText();
    ASSERT_EQ(key.GetLength(), 32);
    // This is the well-known MD5 of "abc". Upper case is used for the comparison because the case
    // table decides which letters of the key text are capitals.
    EXPECT_EQ(CString(key).MakeUpper(), CString("900150983CD24FB0D6963F7D28E17F72"));
}

TEST(FileCipher, FilesAndTheirFailures)
{
    DeviceFolder folder;
    // Two full chunks and a last one of 1760 bytes, so the file code has to read and write more
    // than once.
    const Bytes data = RandomBytes(12000, 9);
    folder.WriteFile("plain.bin", std::string(data.begin(), data.end()));
    const CString plainPath = folder.Device("plain.bin");
    const CString containerPath = folder.Device("plain.enc");
    const CString backPath = folder.Device("back.bin");
    const CString missing = folder.Device("missing.bin");
    // The folder in this path is not created, so the file cannot be opened for writing.
    const CString unwritable = folder.Device("no-folder/x.bin");

    for (bool textForm : {false, true}) {
        FileCipher encrypt;
        ASSERT_EQ(encrypt.EncryptFile(plainPath, containerPath, "pw", kSignature, textForm, true), 0);
        EXPECT_EQ(folder.ReadFile("plain.enc"),
                  [&] {
                      const Bytes buffer = Encrypt(data, "pw", textForm, true);
                      return std::string(buffer.begin(), buffer.end());
                  }());
        FileCipher decrypt;
        ASSERT_EQ(decrypt.DecryptFile(containerPath, backPath, "pw", kSignature, textForm, true), 0);
        EXPECT_EQ(folder.ReadFile("back.bin"), std::string(data.begin(), data.end()));

        // The buffer reader also takes a container file.
        FileCipher reader;
        Bytes output;
        int64_t length = 0;
        // With a path given, the buffer is null and its size 0; the output has the same form as
        // when reading from memory.
        ASSERT_EQ(reader.Decrypt("pw", kSignature, &containerPath, nullptr, 0, output, length, textForm, true), 0);
        EXPECT_EQ(Bytes(output.begin(), output.begin() + length), data);
    }

    FileCipher cipher;
    // The output is opened and gets its header before the input is found missing, so this call
    // replaces the good container from the loop above.
    EXPECT_EQ(cipher.EncryptFile(missing, containerPath, "pw", kSignature, false, true), FileCipher::kInputNotOpened);
    EXPECT_EQ(folder.ReadFile("plain.enc").size(), 25u);  // the header alone stays
    EXPECT_EQ(cipher.EncryptFile(plainPath, unwritable, "pw", kSignature, false, true), FileCipher::kOutputNotOpened);
    EXPECT_EQ(cipher.DecryptFile(missing, backPath, "pw", kSignature, false, true), FileCipher::kInputNotOpened);
    // By now the container file is only a header, but it still opens, so the failure reported is
    // that of the output.
    EXPECT_EQ(cipher.DecryptFile(containerPath, unwritable, "pw", kSignature, false, true), FileCipher::kOutputNotOpened);
}

TEST(FileCipher, BodyChunksAreAes256CbcFromAZeroVectorAsOpensslMakesThem)
{
    if (!HasTool("openssl"))
        GTEST_SKIP() << "openssl not installed";
    testing_support::TempDir folder;
    // One full chunk and 700 bytes, so both a chunk without padding and a padded last chunk are
    // compared with the tool.
    const Bytes data = RandomBytes(5120 + 700, 10);
    const Bytes container = Encrypt(data, "pass phrase", false, false);
    FileCipher cipher;
    Bytes ignored;
    // The length 0 skips the data: the call only derives the key text that the tool needs.
    cipher.EncryptBuffer(data.data(), 0, "pass phrase", kSignature, ignored, false, false);
    const std::string key = cipher.PasswordKeyText().ToUtf8();
    const std::vector<std::string> command = {"openssl", "enc", "-aes-256-cbc", "-K",
                                              ToHex(reinterpret_cast<const unsigned char*>(key.data()), 32),
                                              "-iv", "00000000000000000000000000000000", "-in"};
    // The command ends in "-in", so the path has to be the last argument added.
    const auto run = [&](const std::filesystem::path& path) {
        std::vector<std::string> argv = command;
        argv.push_back(path.string());
        return RunTool(argv).output;
    };

    const auto first = folder.WriteFile("first.bin", std::string(data.begin(), data.begin() + 5120));
    // The rest is enciphered by itself from the zero vector. It can match the end of the container
    // only if the chaining starts again at the second chunk.
    const auto rest = folder.WriteFile("rest.bin", std::string(data.begin() + 5120, data.end()));
    const std::string firstChunk = run(first);
    const std::string lastChunk = run(rest);
    ASSERT_EQ(firstChunk.size(), 5136u);
    // The tool pads its input to 5136 bytes, while a chunk in the middle of a container has no
    // padding, so the tool's last 16 bytes are left out.
    EXPECT_EQ(std::string(container.begin() + 2, container.begin() + 2 + 5120), firstChunk.substr(0, 5120));
    EXPECT_EQ(std::string(container.begin() + 2 + 5120, container.end()), lastChunk);
}

}  // namespace

namespace {

// The container's fixed values are settings: the device settings file may replace them,
// and a malformed value falls back to the built-in one.
TEST(FileCipher, FixedValuesComeFromTheDeviceSettings)
{
    DeviceFolder folder;
    const Bytes data = RandomBytes(50, 12);
    // Must be made before the settings file is written, since it stands for the built-in values in
    // the comparisons below.
    const Bytes builtIn = Encrypt(data, "pw", false, true);

    folder.WriteFile("Windows/qclient.ini", "[Keys]\nContainerFixedValues=1234\nContainerKeyCaseTable=1111111111111111\n");
    // The same call in the same process now gives another result, so the settings take effect
    // without a restart.
    const Bytes configured = Encrypt(data, "pw", false, true);
    EXPECT_EQ(Bytes(configured.begin() + 21, configured.begin() + 25), (Bytes{1, 2, 3, 4}));
    // The case table changes the letters of the key text and with them the key, so the body
    // differs as well as the header.
    EXPECT_NE(Bytes(configured.begin() + 25, configured.end()), Bytes(builtIn.begin() + 25, builtIn.end()));
    Bytes plain;
    // Containers made under other fixed values are refused at the header, even with the right
    // password.
    EXPECT_EQ(Decrypt(builtIn, "pw", false, true, plain), FileCipher::kInvalidHeader);
    ASSERT_EQ(Decrypt(configured, "pw", false, true, plain), 0);
    EXPECT_EQ(plain, data);

    // One value contains a letter and the other has too few digits. Both have to fall back,
    // because a single one left in force would change the header or the body.
    folder.WriteFile("Windows/qclient.ini", "[Keys]\nContainerFixedValues=12a4\nContainerKeyCaseTable=11\n");
    EXPECT_EQ(Encrypt(data, "pw", false, true), builtIn);
}

}  // namespace

namespace {

// Feeds a container to a stream reader in pieces of `piece` bytes; after each piece the
// plain bytes given must be exactly those of the whole blocks come so far, up to the sure
// end. The plain bytes given in all.
Bytes StreamInPieces(const Bytes& container, bool fullHeader, size_t piece, size_t sureEnd)
{
    // The bytes before the body: 19 + 2 + 4, or the two padding digits alone.
    const size_t header = fullHeader ? 25 : 2;
    ContainerStreamReader reader("pw", kSignature, static_cast<int64_t>(container.size()), fullHeader);
    Bytes given;
    for (size_t at = 0; at < container.size(); at += piece) {
        // The last piece is cut to what is left, so the reader is not handed bytes past the end of
        // the container.
        const size_t n = std::min(piece, container.size() - at);
        EXPECT_EQ(reader.Take(container.data() + at, n, given), FileCipher::kSuccess);
        // Until the header is complete there is no body; the test also keeps the unsigned
        // subtraction from wrapping round.
        const size_t body = at + n > header ? at + n - header : 0;
        // The division rounds down to whole blocks. With a full header and pieces of 13, 39 bytes
        // hold 14 of the body and give nothing, while 52 hold 27 and give 16. Once the sure end is
        // reached the count stops growing.
        EXPECT_EQ(given.size(), std::min(body / 16 * 16, sureEnd)) << "after " << at + n << " bytes";
        EXPECT_EQ(reader.Given(), static_cast<int64_t>(given.size()));
    }
    return given;
}

}  // namespace

// A container read as it arrives gives its plain data block by block, all of them but
// the padding of a short last chunk and the last block of a full one; what it gives is
// always the beginning of what the whole container reads back as.
TEST(ContainerStreamReader, GivesThePlainDataAsItsBlocksArrive)
{
    for (size_t size : {0u, 1u, 15u, 16u, 17u, 5103u, 5104u, 5119u, 5120u, 5121u, 10240u, 10241u}) {
        Bytes data = RandomBytes(size, static_cast<unsigned>(size) + 7);
        if (size == 5104)
            std::fill(data.end() - 16, data.end(), 0x10);  // ends like padding
        for (const bool fullHeader : {true, false}) {
            const Bytes container = Encrypt(data, "pw", false, fullHeader);
            const size_t body = container.size() - (fullHeader ? 25 : 2);
            // The length of the last chunk, from 1 to 5120. Subtracting 1 first makes a body of
            // 5120 count as one full chunk and not as a chunk with an empty one after it; a body
            // of 5136 leaves 16.
            const size_t last = body == 0 ? 0 : body - (body - 1) / 5120 * 5120;
            // For a short last chunk the header's count tells where the data end. In a full one
            // the last 16 bytes may be data or padding, so they are held back: 5119 bytes of data
            // have a body of 5120 and give 5104.
            const size_t sureEnd = body == 0 ? 0 : last < 5120 ? size : body - 16;
            // Single bytes, pieces that fit neither the block nor the header, pieces that cross a
            // chunk border, and the whole container at once.
            for (size_t piece : {size_t{1}, size_t{13}, size_t{4096}, container.size() + 1}) {
                SCOPED_TRACE("size " + std::to_string(size) + " full " + std::to_string(fullHeader) + " piece " +
                             std::to_string(piece));
                const Bytes given = StreamInPieces(container, fullHeader, piece, sureEnd);
                ASSERT_LE(given.size(), data.size());
                EXPECT_TRUE(std::equal(given.begin(), given.end(), data.begin()));
            }
        }
    }
}

// A container that cannot be read fails as soon as its bytes show it, with the code the
// whole container's reading gives; until then it is taken.
TEST(ContainerStreamReader, UnreadableContainersFailAsSoonAsTheyShowIt)
{
    const Bytes good = Encrypt(RandomBytes(100, 3), "pw", false, true);
    Bytes otherSignature = good;
    // Flips the lowest bit, so the first digit 1 becomes 0. It stays a digit, which makes this a
    // wrong signature and not a malformed header.
    otherSignature[0] ^= 1;
    Bytes lettered = good;
    lettered[3] = 'A';
    Bytes notWholeBlocks = good;
    notWholeBlocks.push_back(0);
    Bytes paddingPastTheChunk = Encrypt(RandomBytes(3, 4), "pw", false, true);  // one block, 13 of padding
    paddingPastTheChunk[19] = 1;
    // The header now counts 19 bytes of padding, more than the single block of 16 that follows.
    paddingPastTheChunk[20] = 9;  // padding 19 in a last chunk of 16
    // The four cases fail at byte 25, where the header is complete. The body's faults show there
    // too, because the reader is told the total size beforehand and can set it against the block
    // size and the padding count.
    const struct {
        const char* what;
        Bytes container;
        size_t failsAt;  // the byte count whose taking fails
        int result;
    } cases[] = {
        {"another signature", otherSignature, 25, FileCipher::kWrongSignature},
        {"a letter in the header", lettered, 25, FileCipher::kInvalidHeader},
        {"a body not of whole blocks", notWholeBlocks, 25, FileCipher::kCipherFailed},
        {"padding longer than the last chunk", paddingPastTheChunk, 25, FileCipher::kCipherFailed},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Bytes plain;
        // Reading the whole container first confirms the code that the stream reader is then held
        // to.
        ASSERT_EQ(Decrypt(c.container, "pw", false, true, plain), c.result);
        ContainerStreamReader reader("pw", kSignature, static_cast<int64_t>(c.container.size()), true);
        Bytes given;
        // One byte short of a full header nothing is judged yet, not even the letter that has
        // already arrived.
        EXPECT_EQ(reader.Take(c.container.data(), c.failsAt - 1, given), FileCipher::kSuccess);
        EXPECT_EQ(reader.Take(c.container.data() + c.failsAt - 1, 1, given), c.result);
        // Later bytes do not revive a failed reader. The smallest container here has 25 + 16
        // bytes, so these 16 are still inside it.
        EXPECT_EQ(reader.Take(c.container.data() + c.failsAt, 16, given), c.result) << "a failure stays";
        EXPECT_TRUE(given.empty());
    }
    // Shorter than a header: refused before a byte; more bytes than announced: refused.
    ContainerStreamReader tooShort("pw", kSignature, 24, true);
    Bytes given;
    EXPECT_EQ(tooShort.Take(good.data(), 1, given), FileCipher::kInvalidHeader);
    ContainerStreamReader overlong("pw", kSignature, static_cast<int64_t>(good.size()) - 1, true);
    EXPECT_EQ(overlong.Take(good.data(), good.size(), given), FileCipher::kCipherFailed);
}
