// Session key, Nonce and enciphered credentials. Every object the Nonce needs is released
// on every path; the session key never leaves the caller's buffer except enciphered.
#include "companion/CredentialCipher.h"

#include "companion/CompanionInterface.h"
#include "companion/OpenSslLibraries.h"
#include "foundation/Base64.h"
#include "foundation/CipherContainer.h"
#include "foundation/Conversions.h"
#include "platform/CodePage.h"
#include "platform/DevicePath.h"
#include "platform/DeviceSettings.h"
#include "platform/FileSystem.h"
#include "platform/OutsideFiles.h"
#include "platform/Library.h"

#include <cstdio>
#include <vector>

namespace companion {

namespace {

// Enciphers the credentials of a request in two steps that share one 16-byte session key.
// CreateSessionKeyNonce loads the crypto library, binds its functions, obtains the authority
// certificate, draws random bytes into the caller's key buffer and returns them RSA-enciphered in
// Base64. EncryptWithSessionKey then enciphers each short text with that same buffer, so it needs
// a Nonce call that returned 1 first. The library handle lives in the CompanionInterface and is
// reused by later calls. Failures travel back through the message argument.
constexpr char16_t kSigningError[] = u"Erro ao assinar documento!\r\nErro nº: ";
constexpr int kRsaPkcs1Padding = 1;

CString LoadMessage(const CString& library)
{
    CString text = u"Erro ao carregar [DLL_FILENAME]!";
    text.Replace(CString(u"[DLL_FILENAME]"), library);
    return text;
}

// The functions of the Nonce, in binding order (numbers 101 to 113).
struct NonceFunctions {
    openssl_exports::X509New x509New = nullptr;
    openssl_exports::X509Free x509Free = nullptr;
    openssl_exports::BioNew bioNew = nullptr;
    openssl_exports::BioVfree bioVfree = nullptr;
    openssl_exports::BioMemoryMethod bioMemory = nullptr;
    openssl_exports::BioPuts bioPuts = nullptr;
    openssl_exports::PemRead pemReadX509 = nullptr;
    openssl_exports::X509GetPublicKey x509PublicKey = nullptr;
    openssl_exports::EvpPkeyGetRsa pkeyRsa = nullptr;
    openssl_exports::EvpPkeyFree pkeyFree = nullptr;
    openssl_exports::RsaPublicEncrypt rsaEncrypt = nullptr;
    openssl_exports::RsaSize rsaSize = nullptr;
    openssl_exports::RandBytes randBytes = nullptr;
};

// The number of the first missing function, 0 when all are bound.
int BindNonceFunctions(platform::ModuleHandle m, NonceFunctions& f)
{
    // Binding stops at the first missing export, and its number goes into the text built by
    // FunctionMessage. Numbers follow the order of the checks, from 101 for X509_new to 113 for
    // RAND_bytes, so moving a check without its number breaks that sequence.
    if (!BindExport(m, "X509_new", f.x509New))
        return 101;
    if (!BindExport(m, "X509_free", f.x509Free))
        return 102;
    if (!BindExport(m, "BIO_new", f.bioNew))
        return 103;
    if (!BindExport(m, "BIO_vfree", f.bioVfree))
        return 104;
    if (!BindExport(m, "BIO_s_mem", f.bioMemory))
        return 105;
    if (!BindExport(m, "BIO_puts", f.bioPuts))
        return 106;
    if (!BindExport(m, "PEM_read_bio_X509", f.pemReadX509))
        return 107;
    if (!BindExport(m, "X509_get_pubkey", f.x509PublicKey))
        return 108;
    if (!BindExport(m, "EVP_PKEY_get1_RSA", f.pkeyRsa))
        return 109;
    if (!BindExport(m, "EVP_PKEY_free", f.pkeyFree))
        return 110;
    if (!BindExport(m, "RSA_public_encrypt", f.rsaEncrypt))
        return 111;
    if (!BindExport(m, "RSA_size", f.rsaSize))
        return 112;
    if (!BindExport(m, "RAND_bytes", f.randBytes))
        return 113;
    return 0;
}

// The Base64 body on one line as a PEM certificate with lines of 64 characters.
CString PemFromBody(const CString& body)
{
    CString text = u"-----BEGIN CERTIFICATE-----\r\n";
    // Mid returns what is left for the last piece: a body of 130 characters gives lines of 64, 64
    // and 2.
    for (int i = 0; i < body.GetLength(); i += 64)
        text += body.Mid(i, 64) + u"\r\n";
    return text + u"-----END CERTIFICATE-----\r\n";
}

CString Base64Of(const unsigned char* bytes, int count)
{
    Base64 coder;
    coder.Encode(bytes, count);
    return CString::FromUtf8(coder.GetEncodedText());
}

}  // namespace

// Nothing here parses the certificate. A body that is not a valid certificate still comes back as
// PEM text, and is refused only when CreateSessionKeyNonce reads it, as failure 104.
CString AuthorityCertificatePem(CString& message)
{
    CString value = platform::GetDeviceSetting(kTransportSettings, kAuthorityCertificateSetting);
    value.Trim();
    if (value.IsEmpty()) {
        // differs: companion-requests-checked
        message = u"O certificado da autoridade tributária não está configurado!";
        return CString();
    }
    // A leading backslash marks a device path, since the Base64 alphabet has none. The emptiness
    // test above must come first, because this reads the first character.
    if (value[0] != u'\\')
        return PemFromBody(value);
    // The key the credentials are enciphered for: no writer of the program changes it.
    platform::ProtectFile(platform::ResolvePath(value), platform::TargetRefusal::TrustFile);
    FILE* file = platform::OpenFile(value, u"rb");
    std::string bytes;
    if (file != nullptr) {
        char buffer[4096];
        size_t got = 0;
        // The size is tested before each read, so a large file stops being read once 1 MiB is
        // held.
        while (bytes.size() < 1024 * 1024 && (got = std::fread(buffer, 1, sizeof buffer, file)) > 0)
            bytes.append(buffer, got);
        std::fclose(file);
    }
    // A file that could not be opened leaves the bytes empty and ends here too, with the same
    // message as a file lacking the marker. The marker may stand anywhere, so text before it is
    // accepted.
    if (bytes.find("-----BEGIN CERTIFICATE-----") == std::string::npos) {
        message = u"O certificado da autoridade tributária não pode ser lido: " + value;
        return CString();
    }
    return CString::FromUtf8(bytes);
}

void* LoadCryptoLibrary(CompanionInterface& companion, CString& message)
{
    // The built-in libraries have to be registered before the loader is asked for the path. A
    // handle already held skips both steps.
    if (companion.GetLibraryHandle() == nullptr) {
        InstallOpenSslLibraries();
        platform::ModuleHandle module = platform::LoadLibrary(companion.GetLibraryPath());
        if (module == nullptr) {
            message = LoadMessage(companion.GetLibraryPath());
            return nullptr;
        }
        companion.SetLibraryHandle(module);
    }
    return companion.GetLibraryHandle();
}

// Returns early while no OpenSSL object exists yet; from the first allocation on, control runs
// through one chain and one release section, so a new step belongs inside the chain and not in a
// return of its own.
int CreateSessionKeyNonce(CompanionInterface& companion, unsigned char* sessionKey, CString& nonce, CString& message)
{
    const CString country = companion.GetCountry();
    platform::ModuleHandle module = LoadCryptoLibrary(companion, message);
    if (module == nullptr)
        return 0;
    NonceFunctions f;
    if (const int missing = BindNonceFunctions(module, f)) {
        message = FunctionMessage(missing, companion.GetLibraryPath());
        // The handle is cleared together with the free, otherwise the next LoadCryptoLibrary would
        // hand out a module that is already released.
        platform::FreeLibrary(module);
        companion.SetLibraryHandle(nullptr);
        return 0;
    }
    // With the country "AO" there is no certificate to write; the step below refuses it.
    CString certificate;
    if (country != u"AO") {
        // A missing certificate ends the call with the message set by AuthorityCertificatePem. The
        // library stays loaded, as the interface still holds its handle.
        certificate = AuthorityCertificatePem(message);
        if (certificate.IsEmpty())
            return 0;
    }

    void* x509 = nullptr;
    void* bio = nullptr;
    void* publicKey = nullptr;
    void* rsa = nullptr;
    int failure = 0;
    std::vector<unsigned char> block;
    // Each step runs only when the one before it succeeded, and the failure number names the step
    // that stopped. These numbers overlap the binding numbers, but stand under a different
    // message: 104 here is an unreadable certificate, while in FunctionMessage it is a missing
    // BIO_vfree.
    if ((x509 = f.x509New()) == nullptr) {
        failure = 101;
    } else if ((bio = f.bioNew(f.bioMemory())) == nullptr) {
        failure = 102;
    } else if (f.bioPuts(bio, platform::StringToAnsi(certificate).c_str()) <= 0) {
        failure = 103;
    } else if (f.pemReadX509(bio, &x509, nullptr, nullptr) == nullptr) {
        failure = 104;
    } else if ((publicKey = f.x509PublicKey(x509)) == nullptr) {
        failure = 105;
    } else if ((rsa = f.pkeyRsa(publicKey)) == nullptr) {
        failure = 106;
    } else if (const int size = f.rsaSize(rsa); size <= 0) {
        failure = 107;
    } else {
        // The enciphered block is as long as the RSA modulus: a 2048-bit key gives 256 bytes,
        // which become 344 Base64 characters. Only those bytes are encoded, not the extra one.
        block.assign(static_cast<size_t>(size) + 1, 0);
        // RAND_bytes reports success only with 1, so any other result counts as failure. The nonce
        // is assigned only after both the draw and the encryption succeed.
        if (f.randBytes(sessionKey, kSessionKeyLength) != 1)
            failure = 108;
        else if (f.rsaEncrypt(kSessionKeyLength, sessionKey, block.data(), rsa, kRsaPkcs1Padding) != size)
            failure = 109;
        else
            nonce = Base64Of(block.data(), size);
    }
    // The RSA key is a counted reference of its own (get1), released like the others.
    if (rsa != nullptr) {
        // RSA_free is looked up by name here and is not part of NonceFunctions, so it has no
        // binding number.
        if (auto rsaFree = reinterpret_cast<openssl_exports::RsaFree>(platform::GetProcAddress(module, "RSA_free")))
            rsaFree(rsa);
    }
    if (publicKey != nullptr)
        f.pkeyFree(publicKey);
    if (bio != nullptr)
        f.bioVfree(bio);
    if (x509 != nullptr)
        f.x509Free(x509);
    std::fill(block.begin(), block.end(), 0);
    if (failure != 0) {
        message = kSigningError + IntToString(failure);
        return 0;
    }
    return 1;
}

CString EncryptWithSessionKey(CompanionInterface&, const CString& text, const unsigned char* sessionKey,
                              CString& message)
{
    // The limit applies to the bytes after the ANSI conversion, not to the characters of the text.
    const std::string bytes = platform::StringToAnsi(text);
    if (bytes.empty()) {
        message = u"Error encrypting password!";
        return CString();
    }
    if (bytes.size() > static_cast<size_t>(kMaxEncipheredTextBytes)) {
        message = u"Error encrypting password! The text is longer than " + IntToString(kMaxEncipheredTextBytes) +
                  u" bytes.";
        return CString();
    }
    Rijndael cipher;
    // Two AES blocks of 16 bytes: a text of 31 bytes plus one byte of padding fills them exactly.
    // The length check above keeps PadEncrypt inside this array, so the array and
    // kMaxEncipheredTextBytes must change together.
    unsigned char output[32] = {};
    if (cipher.Init(Rijndael::kModeEcb, Rijndael::kEncrypt, sessionKey, Rijndael::kKey16Bytes) != Rijndael::kSuccess) {
        message = u"Error encrypting password!";
        return CString();
    }
    const int count = cipher.PadEncrypt(reinterpret_cast<const unsigned char*>(bytes.data()),
                                        static_cast<int>(bytes.size()), output);
    if (count <= 0) {
        message = u"Error encrypting password!";
        return CString();
    }
    return Base64Of(output, count);
}

}  // namespace companion
