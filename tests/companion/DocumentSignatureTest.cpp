// Document signatures against the openssl tool: the key pairs come from openssl genrsa
// through the settings file, our signatures equal `openssl dgst -sha1 -sign` over the
// text's low bytes and pass `openssl dgst -sha1 -verify`.
#include "FiscalTestSupport.h"

#include "companion/CompanionInterface.h"
#include "platform/Library.h"

namespace fiscal_test {
namespace {

// One generated RSA pair in two forms: PEM files for the openssl tool, and the PEM bodies that go
// into the settings file as key values.
struct SigningPair {
    std::filesystem::path privatePem;  // PKCS #1
    std::filesystem::path publicPem;   // subject public key info
    std::string privateBody;
    std::string publicBody;
};

// The two pairs are made once for the suite, and each test writes them into its settings afresh in
// SetUp. A test can therefore replace the settings without touching the pairs the next test uses.
class DocumentSignatureTest : public FiscalTest {
protected:
    static void SetUpTestSuite()
    {
        // Returning here leaves s_keys null, which SetUp reads as the sign to skip each test.
        if (!HasTool("openssl") || !HasTool("python3"))
            return;
        s_keys = new testing_support::TempDir;
        for (const char* name : {"pt", "ao"}) {
            SigningPair pair;
            pair.privatePem = s_keys->Path() / (std::string(name) + ".pem");
            pair.publicPem = s_keys->Path() / (std::string(name) + ".pub");
            // A 1024-bit modulus makes every signature 128 bytes long, the size the length check
            // in the first test relies on. The -traditional option asks for PKCS #1 instead of
            // PKCS #8.
            RunTool({"openssl", "genrsa", "-traditional", "-out", pair.privatePem.string(), "1024"});
            RunTool({"openssl", "rsa", "-in", pair.privatePem.string(), "-pubout", "-out", pair.publicPem.string()});
            pair.privateBody = PemBody(ReadBytes(pair.privatePem));
            pair.publicBody = PemBody(ReadBytes(pair.publicPem));
            s_pairs[name] = pair;
        }
    }
    static void TearDownTestSuite()
    {
        delete s_keys;
        // With the pointer null again, a repeated run of the suite that finds no tools skips
        // instead of using a deleted folder.
        s_keys = nullptr;
    }

    void SetUp() override
    {
        // The null test comes first. GTEST_SKIP returns from SetUp, so neither the base set-up nor
        // the test body runs. The "ao" pair is the last one made, so its body stands for the whole
        // generation.
        if (s_keys == nullptr || s_pairs["ao"].publicBody.empty())
            GTEST_SKIP() << "openssl or python3 is not installed";
        FiscalTest::SetUp();
        ConfigureKeys();
    }

    void ConfigureKeys()
    {
        // Portugal's settings carry no suffix and Angola's end in AO. The tests switch between the
        // pairs by changing the country alone.
        WriteKeys({{"SigningPrivateKey", s_pairs["pt"].privateBody},
                   {"SigningPublicKey", s_pairs["pt"].publicBody},
                   {"SigningPrivateKeyAO", s_pairs["ao"].privateBody},
                   {"SigningPublicKeyAO", s_pairs["ao"].publicBody}});
    }

    // openssl's signature of the bytes, Base64.
    std::string OpensslSignature(const std::string& bytes, const std::string& pair)
    {
        // No input file is named, so openssl signs what arrives on its standard input. It writes
        // the raw signature, which is encoded here to compare with the text SignDocument returns.
        return Base64Of(
            RunTool({"openssl", "dgst", "-sha1", "-sign", s_pairs[pair].privatePem.string()}, bytes).output);
    }

    bool OpensslVerifies(const std::string& bytes, const CString& signature, const std::string& pair)
    {
        const std::filesystem::path file = s_keys->Path() / "signature.bin";
        // The stream is a temporary that closes at the end of this statement, so the whole
        // signature is on disk before openssl opens the file. Each call overwrites the previous
        // one.
        std::ofstream(file, std::ios::binary) << FromBase64(signature.ToUtf8());
        const auto result = RunTool(
            {"openssl", "dgst", "-sha1", "-verify", s_pairs[pair].publicPem.string(), "-signature", file.string()},
            bytes);
        // With -verify, openssl dgst exits with 0 only when the signature matches.
        return result.exitCode == 0;
    }

    static inline testing_support::TempDir* s_keys = nullptr;
    static inline std::map<std::string, SigningPair> s_pairs;
};

// Pure ASCII, so its UTF-8 form is the same as its low bytes and can be given to openssl directly.
const CString kText = u"2026-12-15;2026-12-15T10:00:00;FT A/1;12.30;";

TEST_F(DocumentSignatureTest, SignaturesEqualOpensslsAndPassItsVerification)
{
    CompanionInterface companion(nullptr, &m_database, CString(), CString(), CString());
    // Each text stands beside the bytes that must be signed. U+00BA gives the single byte BA, not
    // the two bytes of UTF-8. U+0141 gives 41, so the third text is signed as "AAB"; its explicit
    // length 8 keeps the U+0000 and "tail" in the string, which a plain literal would lose.
    const std::vector<std::pair<CString, std::string>> texts = {
        {kText, kText.ToUtf8()},
        {u"Fatura n\u00BA 7 \u00E9", "Fatura n\xBA 7 \xE9"},
        // Units beyond U+00FF count by their low byte, and the text ends at U+0000.
        {CString(u"A\u0141B\0tail", 8), std::string("A\x41" "B")},
    };
    for (const auto& [text, lowBytes] : texts) {
        for (const char* country : {"PT", "AO"}) {
            SetCountry(CString(country));
            const std::string pair = std::string(country) == "AO" ? "ao" : "pt";
            // The old text shows that a successful call clears the error.
            CString error = u"earlier";
            const CString signature = companion.SignDocument(u"\\anywhere", text, error);
            EXPECT_EQ(error, u"");
            // 128 bytes make 43 Base64 groups of 4 characters, the last one padded: 172.
            EXPECT_EQ(signature.GetLength(), 172);
            // Equality can be asked for because PKCS #1 v1.5 signatures contain no random part.
            EXPECT_EQ(signature.ToUtf8(), OpensslSignature(lowBytes, pair)) << country;
            EXPECT_TRUE(OpensslVerifies(lowBytes, signature, pair)) << country;
            EXPECT_EQ(companion.SignDocument(u"\\other\\", text, error), signature);  // deterministic
            EXPECT_EQ(companion.VerifySignature(CString(), text, signature, error), 1);
            EXPECT_EQ(error, u"");
        }
    }
}

TEST_F(DocumentSignatureTest, VerificationRefusesOtherCountriesAndChangedTextsWithError6)
{
    CompanionInterface companion(nullptr, &m_database, CString(), CString(), CString());
    SetCountry(u"AO");
    CString error;
    // Both signatures cover the same text, so only the key tells them apart in the swapped cases
    // below.
    const CString angola = companion.SignDocument(CString(), kText, error);
    SetCountry(u"PT");
    const CString portugal = companion.SignDocument(CString(), kText, error);
    ASSERT_FALSE(angola.IsEmpty());
    ASSERT_FALSE(portugal.IsEmpty());
    const CString failure = u"Erro ao verificar assinatura do documento!\r\nErro n\u00BA: 6";
    // Line breaks in a signature are ignored.
    CString broken = portugal;
    broken.Insert(64, u"\r\n");
    // The first break added two characters, so 130 is 64 + 2 + 64: the signature now has lines of
    // 64, 64 and 44 characters.
    broken.Insert(130, u"\n");
    EXPECT_EQ(companion.VerifySignature(CString(), kText, broken, error), 1);
    // Two signatures checked under the other country's key, one text with a single digit changed,
    // and one signature far too short for the key.
    const struct {
        CString country;
        CString text;
        CString signature;
    } cases[] = {
        {u"PT", kText, angola},
        {u"AO", kText, portugal},
        {u"PT", u"2026-12-15;2026-12-15T10:00:00;FT A/1;12.31;", portugal},
        {u"PT", kText, u"AAAA"},
    };
    for (const auto& c : cases) {
        SetCountry(c.country);
        // Emptied so that the message found afterwards comes from this call and not from the
        // previous case.
        error.Empty();
        EXPECT_EQ(companion.VerifySignature(CString(), c.text, c.signature, error), 0);
        EXPECT_EQ(error, failure);
    }
}

TEST_F(DocumentSignatureTest, KeysAreNamedByBase64BodyOrPemFileAndMustBeConfigured)
{
    CompanionInterface companion(nullptr, &m_database, CString(), CString(), CString());
    // PEM files on the device, named by device path.
    folder.WriteFile("keys/pt.pem", ReadBytes(s_pairs["pt"].privatePem));
    folder.WriteFile("keys/pt.pub", ReadBytes(s_pairs["pt"].publicPem));
    // This replaces the whole set of keys written by SetUp, which is why Angola has none further
    // down.
    WriteKeys({{"SigningPrivateKey", "\\keys\\pt.pem"}, {"SigningPublicKey", "\\keys\\pt.pub"}});
    CString error;
    const CString signature = companion.SignDocument(CString(), kText, error);
    EXPECT_EQ(signature.ToUtf8(), OpensslSignature(kText.ToUtf8(), "pt"));
    // Not configured for Angola: nothing is signed and the message names the setting.
    SetCountry(u"AO");
    EXPECT_EQ(companion.SignDocument(CString(), kText, error), u"");
    EXPECT_EQ(error, u"Erro ao assinar documento!\r\n"
                     u"The fiscal module's setting SigningPrivateKeyAO (section Keys) is not configured!");
    EXPECT_EQ(companion.VerifySignature(CString(), kText, signature, error), 0);
    EXPECT_EQ(error, u"Erro ao verificar assinatura do documento!\r\n"
                     u"The fiscal module's setting SigningPublicKeyAO (section Keys) is not configured!");
    // A key that cannot be read is error 5; a private key whose public half is another
    // key never yields a signature.
    WriteKeys({{"SigningPrivateKeyAO", "bm90IGEga2V5"}, {"SigningPublicKeyAO", s_pairs["ao"].publicBody}});
    EXPECT_EQ(companion.SignDocument(CString(), kText, error), u"");
    EXPECT_EQ(error, u"Erro ao assinar documento!\r\nErro n\u00BA: 5");
    // Signing checks its result against the configured public key before handing it out. That is
    // why the mismatch appears as the verification message with error 6, although SignDocument was
    // called.
    WriteKeys({{"SigningPrivateKeyAO", s_pairs["pt"].privateBody}, {"SigningPublicKeyAO", s_pairs["ao"].publicBody}});
    EXPECT_EQ(companion.SignDocument(CString(), kText, error), u"");
    EXPECT_EQ(error, u"Erro ao verificar assinatura do documento!\r\nErro n\u00BA: 6");
}

// A key file past the bound on key files (the key, then a sparse run of zero bytes to 1 GiB)
// is no key and is not read: nothing is signed, as with a key file that cannot be read.
// Before, it was read whole into memory (up to 4 GiB) and its key used.
TEST_F(DocumentSignatureTest, AKeyFilePastItsBoundIsNotRead)
{
    CompanionInterface companion(nullptr, &m_database, CString(), CString(), CString());
    folder.WriteFile("keys/pt.pem", ReadBytes(s_pairs["pt"].privatePem));
    folder.WriteFile("keys/pt.pub", ReadBytes(s_pairs["pt"].publicPem));
    WriteKeys({{"SigningPrivateKey", "\\keys\\pt.pem"}, {"SigningPublicKey", "\\keys\\pt.pub"}});
    CString error;
    // The same files sign at their normal size, so the refusal below can come only from the
    // growth.
    EXPECT_FALSE(companion.SignDocument(CString(), kText, error).IsEmpty()) << error.ToUtf8();
    // Growing the file keeps the valid key at its start and appends zero bytes, so a reader that
    // ignored the size could still find the key.
    std::filesystem::resize_file(folder.Path() / "keys" / "pt.pem", uint64_t{1} << 30);
    EXPECT_EQ(companion.SignDocument(CString(), kText, error), u"");
    // The outcome is the message of a missing setting, not the error 5 that an unreadable key body
    // gets.
    EXPECT_EQ(error, u"Erro ao assinar documento!\r\n"
                     u"The fiscal module's setting SigningPrivateKey (section Keys) is not configured!");
}

TEST_F(DocumentSignatureTest, AMissingExportGivesItsNumberInTheLoadMessage)
{
    CompanionInterface companion(nullptr, &m_database, CString(), CString(), CString());
    CString error;
    // Made while every export is visible, so the verification cases have a genuine signature and
    // fail only over the hidden function.
    const CString signature = companion.SignDocument(CString(), kText, error);
    // Signing and verifying number their functions separately: RSA_new is 1 when signing and 21
    // when verifying.
    const struct {
        const char* hidden;
        bool signing;
        CString message;
    } cases[] = {
        {"RSA_new", true, u"Erro ao carregar fun\u00E7\u00E3o 1 do libeay32.dll!"},
        {"SHA1", true, u"Erro ao carregar fun\u00E7\u00E3o 7 do libeay32.dll!"},
        {"RSA_size", true, u"Erro ao carregar fun\u00E7\u00E3o 10 do libeay32.dll!"},
        {"RSA_new", false, u"Erro ao carregar fun\u00E7\u00E3o 21 do libeay32.dll!"},
        {"PEM_read_bio_RSA_PUBKEY", false, u"Erro ao carregar fun\u00E7\u00E3o 28 do libeay32.dll!"},
        {"RSA_verify", false, u"Erro ao carregar fun\u00E7\u00E3o 29 do libeay32.dll!"},
    };
    for (const auto& c : cases) {
        // Each call replaces the hidden set; otherwise RSA_new would still be reported in the SHA1
        // case. The same object has already signed, so the functions must be looked up again on
        // each call for this to take effect.
        platform::SetHiddenExports({c.hidden});
        error.Empty();
        if (c.signing)
            EXPECT_EQ(companion.SignDocument(u"\\lib", kText, error), u"");
        else
            EXPECT_EQ(companion.VerifySignature(u"\\lib", kText, signature, error), 0);
        EXPECT_EQ(error, c.message) << c.hidden;
    }
    // The hidden set belongs to the platform layer and not to the fixture, so it is cleared here
    // to keep it from reaching later tests.
    platform::SetHiddenExports({});
}

}  // namespace
}  // namespace fiscal_test
