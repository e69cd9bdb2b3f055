// The ciphered credentials: the Nonce carries a fresh session key that the test authority's
// private key (openssl pkeyutl) recovers; texts enciphered with it decipher with openssl
// enc; the authority certificate comes from the settings only; the failures with
// their own codes, including a missing export and the country without a certificate.
#include "companion/CredentialCipher.h"

#include "TransportTestSupport.h"
#include "foundation/Base64.h"
#include "platform/Library.h"

#include <gtest/gtest.h>

using namespace companion;
using namespace transport_tests;

namespace {

// The bytes are copied out with their length while the coder still exists, so zero bytes inside a
// cipher block are kept.
std::string FromBase64(const CString& text)
{
    Base64 coder;
    const std::string narrow = text.ToUtf8();
    coder.Decode(narrow.data(), static_cast<int>(narrow.size()), false);
    return std::string(reinterpret_cast<const char*>(coder.GetDecodedData()),
                       static_cast<size_t>(coder.GetDecodedLength()));
}

// Gives each test an authority key pair and a settings file that carries its certificate. A skip
// or a failed ASSERT in SetUp keeps the test body from running, so the tests can rely on both
// being there.
class TransportCredentialTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!testing_support::HasTool("openssl"))
            GTEST_SKIP() << "openssl is not installed";
        ASSERT_TRUE(setup.MakeAuthority());
        // The setting holds the certificate body itself; the form that names a file is tried in
        // the device path test.
        setup.WriteSettings("[TransportDocuments]\r\nAuthorityCertificate=" + setup.AuthorityBody() + "\r\n");
    }
    void TearDown() override { platform::SetHiddenExports({}); }

    // The session key that the authority's private key recovers from the Nonce.
    std::string Recover(const CString& nonce)
    {
        // The cipher text goes through a file that pkeyutl reads with -in. The result of the run
        // is not checked here: a failed decryption shows up as a mismatch with the session key in
        // the calling test.
        setup.WriteFile("nonce.bin", FromBase64(nonce));
        std::string plain;
        RunOpenSsl("pkeyutl -decrypt -pkeyopt rsa_padding_mode:pkcs1 -inkey " + setup.Host("authority.key") +
                       " -in " + setup.Host("nonce.bin"),
                   {}, &plain);
        return plain;
    }

    std::string Decipher(const CString& base64, const unsigned char* key)
    {
        // With -K the key is taken as given, 16 bytes as 32 hex digits, with no salt or key
        // derivation. The enc tool also strips the block padding, so the result compares directly
        // with the plain text.
        std::string plain;
        RunOpenSsl("enc -d -aes-128-ecb -K " + Hex(key, kSessionKeyLength), FromBase64(base64), &plain);
        return plain;
    }

    // Each test calls OpenInterface itself, because the Angola test has to pass its own country
    // parameter; setup.companion is used only after that call.
    TransportSetup setup;
};

}  // namespace

TEST_F(TransportCredentialTest, NonceCarriesAFreshSessionKeyForTheAuthority)
{
    ASSERT_TRUE(setup.OpenInterface());
    unsigned char first[kSessionKeyLength] = {};
    unsigned char second[kSessionKeyLength] = {};
    CString nonce1, nonce2, message;
    ASSERT_EQ(CreateSessionKeyNonce(*setup.companion, first, nonce1, message), 1) << message.ToUtf8();
    ASSERT_EQ(CreateSessionKeyNonce(*setup.companion, second, nonce2, message), 1) << message.ToUtf8();
    // 256 bytes make 86 groups of three, the last one padded, and 86 * 4 = 344 characters. The
    // length therefore depends on the authority key having 2048 bits.
    EXPECT_EQ(nonce1.GetLength(), 344) << "Base64 of a 256-byte block";
    EXPECT_NE(nonce1, nonce2);
    EXPECT_NE(Hex(first, 16), Hex(second, 16));
    // Comparing whole strings also checks the length: the block must hold the 16 key bytes and
    // nothing more.
    EXPECT_EQ(Recover(nonce1), std::string(reinterpret_cast<const char*>(first), 16));
    EXPECT_EQ(Recover(nonce2), std::string(reinterpret_cast<const char*>(second), 16));
}

TEST_F(TransportCredentialTest, AuthorityCertificateFromADevicePathOrNotConfigured)
{
    ASSERT_TRUE(setup.OpenInterface());
    unsigned char key[kSessionKeyLength] = {};
    CString nonce, message;
    // The settings change while the interface stays open, and the next call follows them, so the
    // certificate setting must be read on each call and not kept from the first.
    setup.WriteSettings("[TransportDocuments]\r\nAuthorityCertificate=\\authority.pem\r\n");
    ASSERT_EQ(CreateSessionKeyNonce(*setup.companion, key, nonce, message), 1) << message.ToUtf8();
    EXPECT_EQ(Recover(nonce), std::string(reinterpret_cast<const char*>(key), 16));

    setup.WriteSettings("[TransportDocuments]\r\nAuthorityCertificate=\\missing.pem\r\n");
    // The successful call above filled the nonce. It is emptied so that the check further down
    // proves that neither of the next two failures writes one.
    nonce.Empty();
    EXPECT_EQ(CreateSessionKeyNonce(*setup.companion, key, nonce, message), 0);
    EXPECT_EQ(message, u"O certificado da autoridade tributária não pode ser lido: \\missing.pem");

    setup.WriteSettings("");
    EXPECT_EQ(CreateSessionKeyNonce(*setup.companion, key, nonce, message), 0);
    EXPECT_EQ(message, u"O certificado da autoridade tributária não está configurado!");
    EXPECT_TRUE(nonce.IsEmpty());

    // A value that is neither a path nor a usable certificate ends in the numbered message, apart
    // from the texts for an unreadable file and a missing setting.
    setup.WriteSettings("[TransportDocuments]\r\nAuthorityCertificate=bm90IGEgY2VydGlmaWNhdGU=\r\n");
    EXPECT_EQ(CreateSessionKeyNonce(*setup.companion, key, nonce, message), 0);
    EXPECT_EQ(message, u"Erro ao assinar documento!\r\nErro nº: 104");
}

TEST_F(TransportCredentialTest, CountryAngolaHasNoCertificateAndAlwaysFails)
{
    // SetUp has already configured a good authority certificate, so the failure can only come from
    // the country. Its number, 103, differs from the 104 of an unusable certificate.
    ASSERT_TRUE(setup.OpenInterface({{u"PBRQ", u"AO"}}));
    unsigned char key[kSessionKeyLength] = {};
    CString nonce, message;
    EXPECT_EQ(CreateSessionKeyNonce(*setup.companion, key, nonce, message), 0);
    EXPECT_EQ(message, u"Erro ao assinar documento!\r\nErro nº: 103");
    EXPECT_TRUE(nonce.IsEmpty());
}

TEST_F(TransportCredentialTest, MissingExportNamesItsNumberAndTheNextCallLoadsAgain)
{
    ASSERT_TRUE(setup.OpenInterface());
    unsigned char key[kSessionKeyLength] = {};
    CString nonce, message;
    // Each export is hidden alone, and the number in the message tells which one was missing.
    const std::vector<std::pair<std::string, int>> cases = {{"RAND_bytes", 113}, {"X509_new", 101},
                                                             {"PEM_read_bio_X509", 107}};
    for (const auto& [name, number] : cases) {
        platform::SetHiddenExports({name});
        EXPECT_EQ(CreateSessionKeyNonce(*setup.companion, key, nonce, message), 0);
        EXPECT_EQ(message, u"Erro ao carregar função " + CString(std::to_string(number)) +
                               u" do \\lib\\libeay32.dll!");
        // A failed binding must leave no library handle behind; otherwise a later call could go on
        // with a half-bound library.
        EXPECT_EQ(setup.companion->GetLibraryHandle(), nullptr) << name;
    }
    platform::SetHiddenExports({});
    // The same companion object recovers without being reopened, and after this success the handle
    // stays set.
    EXPECT_EQ(CreateSessionKeyNonce(*setup.companion, key, nonce, message), 1) << message.ToUtf8();
    EXPECT_NE(setup.companion->GetLibraryHandle(), nullptr);
}

TEST_F(TransportCredentialTest, TextsEncipherWithTheSessionKeyAndTooLongOnesAreRefused)
{
    ASSERT_TRUE(setup.OpenInterface());
    // A fixed key makes the output repeatable, which the comparison of two encryptions below
    // needs.
    const unsigned char key[kSessionKeyLength] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};
    CString message;
    const CString created = EncryptWithSessionKey(*setup.companion, u"2026-12-15T04:30:00.00Z", key, message);
    // The text has 23 bytes, padding brings it to 32, and 32 bytes give 11 Base64 groups of 4
    // characters: 44.
    EXPECT_EQ(created.GetLength(), 44);
    EXPECT_EQ(Decipher(created, key), "2026-12-15T04:30:00.00Z");
    EXPECT_EQ(EncryptWithSessionKey(*setup.companion, u"2026-12-15T04:30:00.00Z", key, message), created)
        << "ECB without a vector: the same text gives the same output";

    // The text fills one 16-byte block exactly, so the padding adds a whole second block and the
    // output has 32 bytes.
    const CString password = EncryptWithSessionKey(*setup.companion, u"senha-de-16-cars", key, message);
    EXPECT_EQ(FromBase64(password).size(), 32u);
    EXPECT_EQ(Decipher(password, key), "senha-de-16-cars");
    // 31 bytes is the upper limit: one byte of padding completes the second block. The 32 bytes
    // tried below would need a third.
    const CString longest = EncryptWithSessionKey(*setup.companion, CString(u'x', 31), key, message);
    EXPECT_EQ(Decipher(longest, key), std::string(31, 'x'));

    // The message is emptied before each refusal so that an old text cannot satisfy the check.
    // Empty and too long texts both return an empty result and differ only in the message.
    message.Empty();
    EXPECT_TRUE(EncryptWithSessionKey(*setup.companion, u"", key, message).IsEmpty());
    EXPECT_EQ(message, u"Error encrypting password!");
    message.Empty();
    EXPECT_TRUE(EncryptWithSessionKey(*setup.companion, CString(u'x', 32), key, message).IsEmpty());
    EXPECT_EQ(message, u"Error encrypting password! The text is longer than 31 bytes.");
}
