// Digests and checksums: published vectors in upper-case hexadecimal, the byte form of
// texts, CRC-32 without leading zeros, HMAC key lengths, file forms (missing, empty,
// large) and agreement with the openssl tool on the same files.
#include "foundation/Digest.h"

#include "support/Bytes.h"
#include "support/DeviceFolder.h"
#include "support/Tools.h"
#include "platform/TextRules.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>

namespace {

using testing_support::HasTool;
using testing_support::RandomBytes;
using testing_support::RunTool;

// The published constants are written in lower case, while the hex functions compared with them
// return upper case.
CString Upper(const char* hex)
{
    return CString(hex).MakeUpper();
}

// A text whose units are the given bytes.
CString TextOfBytes(const std::string& bytes)
{
    // Going through unsigned char matters for bytes from 0x80 up: where char is signed, 0xAA would
    // otherwise be sign-extended to the unit 0xFFAA instead of 0x00AA.
    CString text;
    for (unsigned char b : bytes)
        text += static_cast<char16_t>(b);
    return text;
}

// Checks each vector by two routes, bytes with a length and a text hashed into a raw digest. The
// messages are ASCII, so both routes must see the same bytes.
TEST(Digest, PublishedVectorsInUpperCaseHex)
{
    const struct {
        const char* message;
        const char* md5;
        const char* sha256;
    } cases[] = {
        {"", "d41d8cd98f00b204e9800998ecf8427e", "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
        {"abc", "900150983cd24fb0d6963f7d28e17f72", "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
        {"message digest", "f96b697d7cb7938d525a2f31aaf161d0",
         "f7846f55cf23e14eebeab5b4e1550cad5b509e3348fbc4efa3a1413d393cb650"},
        {"abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq", "8215ef0796a20bcaaae116d3876c664a",
         "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1"},
    };
    for (const auto& c : cases) {
        // Leaves out the terminating zero, so the empty message is hashed as zero bytes.
        const size_t length = std::char_traits<char>::length(c.message);
        EXPECT_EQ(Md5HexOfBytes(c.message, length), Upper(c.md5)) << c.message;
        EXPECT_EQ(Sha256HexOfBytes(c.message, length), Upper(c.sha256)) << c.message;
        // SHA-256 yields 32 bytes, which become 64 hex digits below.
        unsigned char digest[32];
        Sha256OfText(CString(c.message), digest);
        CString hex;
        for (unsigned char b : digest)
            hex.AppendFormat(u"%02X", b);
        EXPECT_EQ(hex, Upper(c.sha256));
    }
}

// The keys contain bytes above 0x7F, so they pass through TextOfBytes, which gives one unit per
// byte. The same MAC must come from the message as bytes and as text.
TEST(Digest, HmacVectorsAndKeyLengths)
{
    // RFC 4231 cases 1, 2 and 6 (a 131-byte key is hashed first).
    const struct {
        std::string key;
        std::string message;
        const char* mac;
    } cases[] = {
        {std::string(20, '\x0b'), "Hi There", "b0344c61d8db38535ca8afceaf0bf12b881dc200c9833da726e9376c2e32cff7"},
        {"Jefe", "what do ya want for nothing?", "5bdcc146bf60754e6a042426089575c75a003f089d2739839dec58b964ec3843"},
        {std::string(131, '\xaa'), "Test Using Larger Than Block-Size Key - Hash Key First",
         "60e431591ee0b67f0d8a26aacbf5b77f8e0bc6213728c5140546040f0ee37f54"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(HmacSha256Hex(c.message.data(), c.message.size(), TextOfBytes(c.key)), Upper(c.mac));
        EXPECT_EQ(HmacSha256Text(TextOfBytes(c.message), TextOfBytes(c.key)), Upper(c.mac));
    }

    // A key of 64 bytes is used as it is; one of 65 bytes stands for its SHA-256.
    for (size_t length : {64u, 65u}) {
        // HMAC-SHA-256 works on 64-byte blocks: a longer key is replaced by its digest, a shorter
        // one is padded with zeros. The 32-byte digest used as a key must therefore match the
        // 65-byte key and differ from the 64-byte one.
        const std::string key(length, 'k');
        unsigned char hashed[32];
        Sha256(key.data(), key.size(), hashed);
        const CString byDigest = HmacSha256Text(u"data", TextOfBytes(std::string(reinterpret_cast<char*>(hashed), 32)));
        // Compares two truth values, so the test fails both when 64 bytes are hashed too early and
        // when 65 bytes are not hashed.
        EXPECT_EQ(HmacSha256Text(u"data", TextOfBytes(key)) == byDigest, length == 65) << length;
    }
}

// The output is 32 bytes, one SHA-256 block. PBKDF2 derives its blocks independently, so this
// equals the start of a longer published key.
TEST(Digest, Pbkdf2VectorsAndLowIterationCounts)
{
    // The first 32 bytes of the RFC 7914 vectors.
    EXPECT_EQ(Pbkdf2HmacSha256Text(u"passwd", u"salt", 1),
              Upper("55ac046e56e3089fec1691c22544b605f94185216dde0465e68b9d57c20dacbc"));
    EXPECT_EQ(Pbkdf2Sha256Hex("Password", 8, u"NaCl", 80000),
              Upper("4ddcd8f60b98be21830cee5ef22701f9641a4418d04c0414aeff08876b34ab56"));
    // Zero and negative iteration counts act as one iteration; they neither fail nor give an empty
    // text.
    EXPECT_EQ(Pbkdf2HmacSha256Text(u"passwd", u"salt", 0), Pbkdf2HmacSha256Text(u"passwd", u"salt", 1));
    EXPECT_EQ(Pbkdf2HmacSha256Text(u"passwd", u"salt", -5), Pbkdf2HmacSha256Text(u"passwd", u"salt", 1));
}

// The checksum is printed as a plain hex number: "c" has the CRC 06B9DF6F and gives seven digits,
// and the empty text gives a single 0. Code that compares with a fixed eight-digit form must pad
// first.
TEST(Digest, Crc32TextHasNoLeadingZerosAndUsesLowBytes)
{
    const struct {
        CString text;
        const char* crc;
    } cases[] = {{u"c", "6B9DF6F"}, {u"", "0"}, {u"123456789", "CBF43926"}, {u"\u0161", "E8B7BE43"}};
    for (const auto& c : cases)
        EXPECT_EQ(Crc32HexOfText(c.text), CString(c.crc)) << c.text;
    // Only the low byte of each unit counts: U+0161 is reduced to 0x61, the letter a, so different
    // texts can share a checksum.
    EXPECT_EQ(Crc32HexOfText(u"\u0161"), Crc32HexOfText(u"a"));
    EXPECT_EQ(Crc32HexOfText(u"caf\u00e9"), Crc32HexOfBytes("caf\xe9", 4));
}

// Walks the object through its states: no text before Finalize, input split over several updates,
// a finished digest that ignores further input, and a restart by Init. Its text is lower case,
// unlike that of the hex functions.
TEST(Digest, Md5DigestStatesAndLowerCaseText)
{
    Md5Digest digest;
    EXPECT_EQ(digest.HexText(), CString());
    digest.Update("ab", 2);
    digest.Update("c", 1);
    digest.Finalize();
    EXPECT_EQ(digest.HexText(), CString("900150983cd24fb0d6963f7d28e17f72"));
    digest.Update("more", 4);  // ignored once finished
    digest.Finalize();
    EXPECT_EQ(digest.HexText(), CString("900150983cd24fb0d6963f7d28e17f72"));
    // Init discards the finished state; finalizing with no input then gives the MD5 of zero bytes,
    // which shows that nothing of "abc" remains.
    digest.Init();
    digest.Finalize();
    EXPECT_EQ(digest.HexText(), CString("d41d8cd98f00b204e9800998ecf8427e"));
}

// The byte functions serve as the reference for the file functions, so a difference points at the
// reading of the file.
TEST(Digest, FileFormsMatchTheByteFormsAndFailEmpty)
{
    DeviceFolder folder;
    // 70000 bytes is more than 64 KiB and not a multiple of it, so a reader with buffers up to
    // that size needs several reads and a partial last one.
    const std::string bytes = RandomBytes(70000, 3);
    folder.WriteFile("data.bin", bytes);
    folder.WriteFile("empty.bin", "");
    folder.WriteFile("small.bin", "short key");
    folder.WriteFile("sub/x.bin", "x");
    const CString data = folder.Device("data.bin");
    const CString empty = folder.Device("empty.bin");
    const CString small = folder.Device("small.bin");
    const CString missing = folder.Device("missing.bin");

    EXPECT_EQ(Md5HexOfFile(data), Md5HexOfBytes(bytes.data(), bytes.size()));
    EXPECT_EQ(Sha256HexOfFile(data), Sha256HexOfBytes(bytes.data(), bytes.size()));
    EXPECT_EQ(Crc32HexOfFile(data), Crc32HexOfBytes(bytes.data(), bytes.size()));
    EXPECT_EQ(HmacSha256OfFile(data, u"key"), HmacSha256Hex(bytes.data(), bytes.size(), u"key"));
    EXPECT_EQ(Pbkdf2Sha256OfFile(data, u"salt", 3), Pbkdf2Sha256Hex(bytes.data(), bytes.size(), u"salt", 3));
    EXPECT_EQ(Pbkdf2Sha256OfFile(small, u"salt", 3), Pbkdf2Sha256Hex("short key", 9, u"salt", 3));

    // An existing empty file has a real digest, and its CRC is "0". An empty result text therefore
    // stands for a failed read, as checked below for a missing file and a folder.
    EXPECT_EQ(Md5HexOfFile(empty), CString("D41D8CD98F00B204E9800998ECF8427E"));
    EXPECT_EQ(Crc32HexOfFile(empty), CString("0"));
    EXPECT_EQ(Sha256HexOfFile(empty), Sha256HexOfBytes("", 0));

    for (const CString& result : {Md5HexOfFile(missing), Sha256HexOfFile(missing), Crc32HexOfFile(missing),
                                  HmacSha256OfFile(missing, u"k"), Pbkdf2Sha256OfFile(missing, u"s", 2)})
        EXPECT_EQ(result, CString());
    // A folder cannot be read as a file.
    EXPECT_EQ(Sha256HexOfFile(folder.Device("sub")), CString());
    EXPECT_EQ(Md5HexOfFile(folder.Device("sub")), CString());
}

// The openssl tool's digest line "...= <hex>" reduced to upper-case hex.
CString ToolHex(const std::string& output)
{
    std::string hex;
    // Starts after the last "= ", because letters a to f in the file name would otherwise be taken
    // for digits. Output without that mark is read from its beginning. Separators drop out:
    // "4D:DC" becomes "4DDC".
    const size_t start = output.rfind("= ") == std::string::npos ? 0 : output.rfind("= ") + 2;
    for (size_t i = start; i < output.size(); ++i)
        if (IsAsciiHexDigit(output[i]))
            hex += ToUpperAscii(output[i]);
    return CString(hex);
}

TEST(Digest, AgreesWithTheOpensslTool)
{
    if (!HasTool("openssl"))
        GTEST_SKIP() << "openssl not installed";
    DeviceFolder folder;
    const auto path = folder.WriteFile("data.bin", RandomBytes(12345, 5));
    const CString file = folder.Device("data.bin");
    const std::string name = path.string();

    EXPECT_EQ(Md5HexOfFile(file), ToolHex(RunTool({"openssl", "dgst", "-md5", name}).output));
    EXPECT_EQ(Sha256HexOfFile(file), ToolHex(RunTool({"openssl", "dgst", "-sha256", name}).output));
    EXPECT_EQ(HmacSha256OfFile(file, u"s3cret"),
              ToolHex(RunTool({"openssl", "dgst", "-sha256", "-hmac", "s3cret", name}).output));
    // The key length of 32 matches the fixed output size of Pbkdf2HmacSha256Text; the digest,
    // password, salt and count must likewise agree with the call below.
    const auto kdf = RunTool({"openssl", "kdf", "-keylen", "32", "-kdfopt", "digest:SHA256", "-kdfopt",
                              "pass:hunter2", "-kdfopt", "salt:NaCl", "-kdfopt", "iter:1000", "PBKDF2"});
    // Stops here if the tool failed, so its output is not compared as though it were a key.
    ASSERT_EQ(kdf.exitCode, 0);
    EXPECT_EQ(Pbkdf2HmacSha256Text(u"hunter2", u"NaCl", 1000), ToolHex(kdf.output));
}

// Regression: the bit length in the last SHA-256 block was kept in 32 bits, so every
// file of 512 MiB or more digested wrongly. The file is sparse and costs no disk.
TEST(Digest, Sha256OfAFileOf512MiBAndMoreIsExact)
{
    if (!HasTool("openssl"))
        GTEST_SKIP() << "openssl not installed";
    DeviceFolder folder;
    const auto path = folder.Path() / "large.bin";
    {
        // The inner scope closes the stream, so "head" is in the file before it is lengthened and
        // read.
        std::ofstream out(path, std::ios::binary);
        out << "head";
    }
    // 512 MiB is 2^29 bytes or 2^32 bits, the first length a 32-bit bit count cannot hold; the 3
    // extra bytes would leave it at 24. The added part reads as zeros.
    std::filesystem::resize_file(path, (512ull << 20) + 3);
    EXPECT_EQ(Sha256HexOfFile(folder.Device("large.bin")),
              ToolHex(RunTool({"openssl", "dgst", "-sha256", path.string()}).output));
}

}  // namespace
