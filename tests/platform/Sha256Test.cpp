// HMAC-SHA-256 and the fast PBKDF2-HMAC-SHA-256 against libcrypto's and the published
// vectors, with the SHA instructions and with the portable compression: short, block-long
// and longer keys and passwords, messages and salts that end on either side of a padding
// boundary, several output blocks, and random inputs.
#include "platform/Sha256.h"

#include <gtest/gtest.h>
#include <openssl/evp.h>
#include <openssl/hmac.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

namespace {

// Byte i is seed + 7 * i modulo 256, so seed 0x31 gives 31 38 3F and so on. As 7 is odd, the
// values repeat only after 256 bytes; neighbouring 64-byte blocks therefore differ, and a block
// skipped or taken twice changes the digest.
std::vector<uint8_t> Pattern(size_t length, uint8_t seed)
{
    std::vector<uint8_t> bytes(length);
    for (size_t i = 0; i < length; ++i)
        bytes[i] = static_cast<uint8_t>(seed + 7 * i);
    return bytes;
}

// Gives the expected key from libcrypto. The parameters match Derive's, so a test hands both the
// same inputs and compares the results.
std::vector<uint8_t> Reference(const std::vector<uint8_t>& password, const std::vector<uint8_t>& salt,
                               uint32_t iterations, size_t length)
{
    // data() of an empty vector may be null. This byte gives libcrypto a valid address, and the
    // length of 0 keeps it from being read.
    static const char kNothing = 0;
    std::vector<uint8_t> output(length);
    PKCS5_PBKDF2_HMAC(password.empty() ? &kNothing : reinterpret_cast<const char*>(password.data()),
                      static_cast<int>(password.size()), salt.empty() ? nullptr : salt.data(),
                      static_cast<int>(salt.size()), static_cast<int>(iterations), EVP_sha256(),
                      static_cast<int>(length), output.data());
    return output;
}

// Runs the derivation under test. Empty passwords and salts go in as the vector's own data(),
// possibly null, with a length of 0.
std::vector<uint8_t> Derive(const std::vector<uint8_t>& password, const std::vector<uint8_t>& salt,
                            uint32_t iterations, size_t length)
{
    std::vector<uint8_t> output(length);
    FastPbkdf2HmacSha256(password.data(), password.size(), salt.data(), salt.size(), iterations, output.data(),
                         length);
    return output;
}

std::vector<uint8_t> Mac(const std::vector<uint8_t>& key, const std::vector<uint8_t>& data)
{
    uint8_t digest[32];
    HmacSha256(key.data(), key.size(), data.data(), data.size(), digest);
    // Copied into a vector so that EXPECT_EQ compares the contents; two plain arrays would compare
    // as addresses.
    return {digest, digest + 32};
}

std::vector<uint8_t> ReferenceMac(const std::vector<uint8_t>& key, const std::vector<uint8_t>& data)
{
    static const uint8_t kNothing = 0;
    std::vector<uint8_t> digest(32);
    unsigned int length = 0;
    HMAC(EVP_sha256(), key.empty() ? &kNothing : key.data(), static_cast<int>(key.size()),
         data.empty() ? &kNothing : data.data(), data.size(), digest.data(), &length);
    // length starts at 0, so if libcrypto reports no digest the vector ends up empty and cannot
    // equal the 32 bytes from Mac.
    digest.resize(length);
    return digest;
}

// Two digits make one byte: "5bdc" becomes 5B DC, and the 64 digits of a SHA-256 digest become 32
// bytes. An odd last digit is dropped by the i + 1 bound.
std::vector<uint8_t> FromHex(const std::string& hex)
{
    std::vector<uint8_t> bytes;
    for (size_t i = 0; i + 1 < hex.size(); i += 2)
        bytes.push_back(static_cast<uint8_t>(std::stoi(hex.substr(i, 2), nullptr, 16)));
    return bytes;
}

// The parameter picks the compression: true asks for the SHA instructions, false for the portable
// code. Each TEST_P below therefore runs once for either.
class FastPbkdf2Test : public ::testing::TestWithParam<bool> {
protected:
    void SetUp() override
    {
        SetFastPbkdf2ShaInstructions(GetParam());
        // Asked after the request above, since only then does the answer tell whether the
        // instructions are really in use. Without the skip, a processor lacking them would be
        // reported as having passed the ShaInstructions run.
        if (GetParam() && !FastPbkdf2UsesShaInstructions())
            GTEST_SKIP() << "the processor has no SHA instructions";
    }
    // The choice outlives the test object, so it is put back; otherwise whatever runs after a
    // Portable test would inherit the portable compression.
    void TearDown() override { SetFastPbkdf2ShaInstructions(true); }
};

TEST_P(FastPbkdf2Test, MatchesThePublishedVector)
{
    // RFC 7914, section 11: P = "passwd", S = "salt", c = 1, dkLen = 64.
    const std::string password = "passwd";
    const std::string salt = "salt";
    const std::vector<uint8_t> expected = {
        0x55, 0xac, 0x04, 0x6e, 0x56, 0xe3, 0x08, 0x9f, 0xec, 0x16, 0x91, 0xc2, 0x25, 0x44, 0xb6, 0x05,
        0xf9, 0x41, 0x85, 0x21, 0x6d, 0xde, 0x04, 0x65, 0xe6, 0x8b, 0x9d, 0x57, 0xc2, 0x0d, 0xac, 0xbc,
        0x49, 0xca, 0x9c, 0xcc, 0xf1, 0x79, 0xb6, 0x45, 0x99, 0x16, 0x64, 0xb3, 0x9d, 0x77, 0xef, 0x31,
        0x7c, 0x71, 0xb8, 0x45, 0xb1, 0xe3, 0x0b, 0xd5, 0x09, 0x11, 0x20, 0x41, 0xd3, 0xa1, 0x97, 0x83};
    // 64 bytes of output take two 32-byte blocks, so the second block's index is checked as well
    // as the first.
    EXPECT_EQ(Derive({password.begin(), password.end()}, {salt.begin(), salt.end()}, 1, 64), expected);
}

TEST_P(FastPbkdf2Test, MatchesLibcryptoOverLengthsAndCounts)
{
    struct Case {
        size_t password;
        size_t salt;
        uint32_t iterations;
        size_t output;
    };
    // HMAC hashes a key longer than 64 bytes first, hence passwords of 64 and 65. PBKDF2 appends a
    // 4-byte block index to the salt, and padding needs 9 bytes: 51 + 4 = 55 still fits one block,
    // 52 + 4 = 56 spills into the next, and 60 + 4 fills a block exactly. Outputs of 20, 33 and 80
    // cut the first, second and third output block short.
    const Case cases[] = {
        {0, 16, 1, 32},    {1, 0, 2, 32},      {6, 4, 3, 20},      {64, 16, 100, 32},  {65, 16, 100, 32},
        {200, 16, 10, 32}, {16, 51, 5, 32},    {16, 52, 5, 32},    {16, 55, 5, 32},    {16, 60, 5, 32},
        {16, 64, 5, 32},   {16, 119, 5, 32},   {16, 16, 5, 33},    {16, 16, 5, 80},    {32, 16, 64007, 32},
    };
    for (const Case& c : cases) {
        const std::vector<uint8_t> password = Pattern(c.password, 0x31);
        const std::vector<uint8_t> salt = Pattern(c.salt, 0xA5);
        EXPECT_EQ(Derive(password, salt, c.iterations, c.output), Reference(password, salt, c.iterations, c.output))
            << "password " << c.password << ", salt " << c.salt << ", iterations " << c.iterations << ", output "
            << c.output;
    }
}

// Random passwords, salts, counts and lengths (the seed is shown on a failure).
TEST_P(FastPbkdf2Test, MatchesLibcryptoOnRandomInputs)
{
    // A new seed each run; to replay a failure, put the traced seed here.
    const unsigned seed = std::random_device{}();
    SCOPED_TRACE("seed " + std::to_string(seed));
    std::mt19937 random(seed);
    // Gives 0 to limit - 1, so limit must be at least 1: with 0 the subtraction would wrap around.
    auto below = [&random](size_t limit) { return std::uniform_int_distribution<size_t>(0, limit - 1)(random); };
    auto bytes = [&](size_t length) {
        std::vector<uint8_t> out(length);
        for (uint8_t& byte : out)
            byte = static_cast<uint8_t>(below(256));
        return out;
    };
    for (int round = 0; round < 200; ++round) {
        // Up to 149 bytes, so passwords fall on both sides of the 64-byte block.
        const std::vector<uint8_t> password = bytes(below(150));
        const std::vector<uint8_t> salt = bytes(below(140));
        const uint32_t iterations = static_cast<uint32_t>(1 + below(40));
        // 1 to 100 bytes, which is one to four output blocks, the last often partial.
        const size_t length = 1 + below(100);
        ASSERT_EQ(Derive(password, salt, iterations, length), Reference(password, salt, iterations, length))
            << "password " << password.size() << ", salt " << salt.size() << ", iterations " << iterations
            << ", output " << length;
    }
}

TEST_P(FastPbkdf2Test, HmacMatchesThePublishedVectors)
{
    // RFC 4231, test cases 2 (a short key) and 6 (a key longer than a block).
    const std::string jefe = "Jefe";
    const std::string question = "what do ya want for nothing?";
    EXPECT_EQ(Mac({jefe.begin(), jefe.end()}, {question.begin(), question.end()}),
              FromHex("5bdcc146bf60754e6a042426089575c75a003f089d2739839dec58b964ec3843"));
    const std::string text = "Test Using Larger Than Block-Size Key - Hash Key First";
    // The 131-byte key is hashed down to 32 bytes before use, whereas "Jefe" above is only padded
    // with zeros to the block.
    EXPECT_EQ(Mac(std::vector<uint8_t>(131, 0xaa), {text.begin(), text.end()}),
              FromHex("60e431591ee0b67f0d8a26aacbf5b77f8e0bc6213728c5140546040f0ee37f54"));
}

TEST_P(FastPbkdf2Test, HmacMatchesLibcryptoOverLengths)
{
    // Keys and messages around the block (64) and padding (55, 56) boundaries, empty ones too.
    const size_t keys[] = {0, 1, 16, 32, 63, 64, 65, 200};
    // The inner hash begins with a 64-byte block made from the key, so the message's own length
    // decides the padding: 55 bytes leave room for the 9 padding bytes, 56 need another block, and
    // 119 and 120 repeat this one block later.
    const size_t messages[] = {0, 1, 55, 56, 63, 64, 65, 119, 120, 1000};
    for (size_t key : keys)
        for (size_t message : messages) {
            const std::vector<uint8_t> k = Pattern(key, 0x42);
            const std::vector<uint8_t> m = Pattern(message, 0x17);
            EXPECT_EQ(Mac(k, m), ReferenceMac(k, m)) << "key " << key << ", message " << message;
        }
}

// Bytes given piece by piece, in pieces that end inside and on block boundaries, digest as
// libcrypto digests them whole: plain and keyed.
TEST_P(FastPbkdf2Test, StreamsInPiecesMatchLibcrypto)
{
    // 1000 = 15 * 64 + 40, so Finish has a partly filled block to pad whatever the piece size.
    const std::vector<uint8_t> message = Pattern(1000, 0x5a);
    const std::vector<uint8_t> key = Pattern(100, 0x21);
    std::vector<uint8_t> expectedPlain(32);
    unsigned int length = 0;
    EVP_Digest(message.data(), message.size(), expectedPlain.data(), &length, EVP_sha256(), nullptr);
    const std::vector<uint8_t> expectedKeyed = ReferenceMac(key, message);
    // Pieces of 7 reach 63 bytes after nine calls, and the tenth fills the block with one byte and
    // carries six over. 64 stays aligned, 200 brings whole blocks and a rest in one call, and 1000
    // is the message at once.
    for (size_t piece : {size_t{1}, size_t{7}, size_t{63}, size_t{64}, size_t{65}, size_t{200}, size_t{1000}}) {
        Sha256Stream plain;
        Sha256Stream keyed(key.data(), key.size());
        for (size_t at = 0; at < message.size(); at += piece) {
            // The last piece may be shorter: in sevens, 142 pieces cover 994 bytes and 6 remain.
            const size_t count = std::min(piece, message.size() - at);
            plain.Update(message.data() + at, count);
            keyed.Update(message.data() + at, count);
        }
        uint8_t digest[32];
        plain.Finish(digest);
        EXPECT_EQ(std::vector<uint8_t>(digest, digest + 32), expectedPlain) << "pieces of " << piece;
        keyed.Finish(digest);
        EXPECT_EQ(std::vector<uint8_t>(digest, digest + 32), expectedKeyed) << "pieces of " << piece;
    }
}

// Derive is compared with itself here; that a count of 1 is right is checked by the published
// vector and the libcrypto table.
TEST_P(FastPbkdf2Test, AnIterationCountOfZeroCountsAsOne)
{
    const std::vector<uint8_t> password = Pattern(8, 1);
    const std::vector<uint8_t> salt = Pattern(16, 2);
    EXPECT_EQ(Derive(password, salt, 0, 32), Derive(password, salt, 1, 32));
}

// The lambda ends the test names in ShaInstructions or Portable instead of an index, so a failure
// tells which compression it came from.
INSTANTIATE_TEST_SUITE_P(Compressions, FastPbkdf2Test, ::testing::Values(true, false),
                         [](const ::testing::TestParamInfo<bool>& info) {
                             return std::string(info.param ? "ShaInstructions" : "Portable");
                         });

}  // namespace
