// Signing and verifying document texts through the crypto library "libeay32.dll", bound
// by name from the folder the caller names and freed before each operation returns. The
// key pairs are settings: until they are configured both operations fail with a clear
// message and sign nothing.
#include "companion/DocumentSignature.h"

#include "companion/CompanionInterface.h"
#include "companion/OpenSslLibraries.h"
#include "companion/UserKeys.h"
#include "foundation/Base64.h"
#include "foundation/Conversions.h"
#include "foundation/Files.h"
#include "platform/Library.h"
#include "platform/Settings.h"

#include <openssl/crypto.h>

#include <cstring>
#include <memory>
#include <type_traits>
#include <string>
#include <vector>

namespace {

using namespace openssl_exports;

// Signs a document text with the country's private key and checks signatures with its public key.
// Both operations take the key from the settings, turn it into PEM text, load the crypto library
// from the caller's folder, hash the low bytes of the text with SHA-1 and pass the digest to RSA.
// Signing finishes by verifying its own result, so it needs both halves of the pair configured.
// Scope-bound structs release the library, the RSA and BIO objects and the private key text on
// each return. Failures leave a message in the error argument.
constexpr const char16_t* kLibraryName = u"libeay32.dll";
constexpr const char16_t* kSignFailure = u"Erro ao assinar documento!\r\nErro nº: ";
constexpr const char16_t* kVerifyFailure = u"Erro ao verificar assinatura do documento!\r\nErro nº: ";
constexpr int kSha1Identifier = 64;  // NID_sha1
constexpr const char* kPrivateLabel = "RSA PRIVATE KEY";
constexpr const char* kPublicLabel = "PUBLIC KEY";

CString LoadFailure()
{
    CString message = u"Erro ao carregar [DLL_FILENAME]!";
    message.Replace(u"[DLL_FILENAME]", kLibraryName);
    return message;
}

CString MissingFunction(int number)
{
    CString message = u"Erro ao carregar função [FUNCTION] do [DLL_FILENAME]!";
    message.Replace(u"[FUNCTION]", IntToString(number));
    message.Replace(u"[DLL_FILENAME]", kLibraryName);
    return message;
}

// The library and its bound functions; the library is freed when this goes.
struct CryptoLibrary {
    platform::ModuleHandle module = nullptr;
    RsaNew rsaNew = nullptr;
    RsaFree rsaFree = nullptr;
    BioNew bioNew = nullptr;
    BioVfree bioVfree = nullptr;
    BioMemoryMethod bioMemory = nullptr;
    BioPuts bioPuts = nullptr;
    Sha1 sha1 = nullptr;
    PemRead readKey = nullptr;
    RsaSign rsaSign = nullptr;
    RsaVerify rsaVerify = nullptr;
    RsaSize rsaSize = nullptr;

    // Load sets the module back to null when a binding fails, so the library is not freed a second
    // time here.
    ~CryptoLibrary()
    {
        if (module != nullptr)
            platform::FreeLibrary(module);
    }

    // Binds the functions in order; the error text names the first one missing.
    bool Load(const CString& folder, bool signing, CString& error)
    {
        module = platform::LoadLibrary(EnsureTrailingBackslash(folder) + kLibraryName);
        if (module == nullptr) {
            error = LoadFailure();
            return false;
        }
        // Separate number ranges tell the two operations apart: signing binds functions 1 to 10,
        // verifying 21 to 29. A missing RSA_sign is reported as 9 and a missing RSA_verify as 29.
        const int base = signing ? 0 : 20;
        int number = base;
        // The number advances even after a failure, but the lookup is skipped, so the error keeps
        // naming the first missing function.
        auto bind = [&](auto& function, const char* name) {
            ++number;
            if (error.IsEmpty()) {
                void* address = platform::GetProcAddress(module, name);
                if (address == nullptr)
                    error = MissingFunction(number);
                else
                    function = reinterpret_cast<std::remove_reference_t<decltype(function)>>(address);
            }
        };
        // The lambda treats a non-empty error as an earlier failure, so text left over from the
        // caller would stop every binding.
        error.Empty();
        bind(rsaNew, "RSA_new");
        bind(rsaFree, "RSA_free");
        bind(bioNew, "BIO_new");
        bind(bioVfree, "BIO_vfree");
        bind(bioMemory, "BIO_s_mem");
        bind(bioPuts, "BIO_puts");
        bind(sha1, "SHA1");
        // Both readers share one signature, so a single pointer serves; which key format it
        // accepts depends on the operation that loaded the library.
        bind(readKey, signing ? "PEM_read_bio_RSAPrivateKey" : "PEM_read_bio_RSA_PUBKEY");
        if (signing) {
            bind(rsaSign, "RSA_sign");
            bind(rsaSize, "RSA_size");
        } else {
            bind(rsaVerify, "RSA_verify");
        }
        if (!error.IsEmpty()) {
            platform::FreeLibrary(module);
            module = nullptr;
            return false;
        }
        return true;
    }
};

// The text's low bytes up to its first U+0000.
std::string LowBytes(const CString& text)
{
    // Signing and verifying must both build their digest input here, or a genuine signature would
    // no longer match. U+00E9 becomes the byte E9, and U+20AC keeps only AC.
    std::string bytes;
    bytes.reserve(static_cast<size_t>(text.GetLength()));
    for (char16_t unit : text.View()) {
        if (unit == u'\0')
            break;
        bytes += static_cast<char>(unit & 0xFF);
    }
    return bytes;
}

// The RSA and I/O objects of one operation, released on every path.
struct KeyObjects {
    // The destructor calls functions of this library, so the CryptoLibrary must be declared before
    // this object; C++ then destroys it afterwards.
    const CryptoLibrary& library;
    void* rsa = nullptr;
    void* bio = nullptr;
    ~KeyObjects()
    {
        if (bio != nullptr)
            library.bioVfree(bio);
        if (rsa != nullptr)
            library.rsaFree(rsa);
    }
};

// The key setting of the country, by role.
const char16_t* KeySetting(const CString& country, bool privateKey)
{
    if (country == u"AO")
        return privateKey ? kSigningPrivateKeyAoSetting : kSigningPublicKeyAoSetting;
    return privateKey ? kSigningPrivateKeySetting : kSigningPublicKeySetting;
}

// Overwrites the key text when the scope ends, on early returns as well. The destructor body runs
// before the string's own destructor, so the buffer still exists at that point. OPENSSL_cleanse is
// used because an ordinary fill of memory about to be freed may be optimised away.
struct WipedString {
    std::string text;
    ~WipedString() { OPENSSL_cleanse(text.data(), text.size()); }
};

}  // namespace

// The most a signing key's PEM file holds, as for every key file the program reads.
constexpr uint64_t kMostKeyFileBytes = 1024 * 1024;

// For a file the label plays no part: its contents are returned unchanged and must carry their own
// marker lines. Only a Base64 body is wrapped with the label. The result holds key material in
// plain form, and wiping it is up to the caller, as SignDocument does through WipedString.
std::string SigningKeyPem(const CString& settingValue, const char* pemLabel)
{
    if (settingValue.IsEmpty())
        return std::string();
    // A Base64 body never holds a backslash; a device path always does.
    if (settingValue.Find(u'\\') >= 0) {
        // A key file is small: one past the bound is no key, and is not read whole.
        if (GetFileLength64(settingValue) > kMostKeyFileBytes)
            return std::string();
        uint32_t length = 0;
        std::unique_ptr<unsigned char[]> bytes(ReadFileToBuffer(settingValue, &length));
        if (!bytes)
            return std::string();
        std::string pem(reinterpret_cast<const char*>(bytes.get()), length);
        // The raw file buffer is a second copy of the key, wiped before unique_ptr releases it.
        OPENSSL_cleanse(bytes.get(), length);
        return pem;
    }
    std::string body;
    for (char16_t unit : settingValue.View())
        if (unit != u'\r' && unit != u'\n' && unit != u' ')
            body += static_cast<char>(unit & 0xFF);
    std::string pem = std::string("-----BEGIN ") + pemLabel + "-----\n";
    // Line breaks and spaces are already gone, so the body is cut afresh: 100 characters give
    // lines of 64 and 36.
    for (size_t at = 0; at < body.size(); at += 64)
        pem += body.substr(at, 64) + "\n";
    pem += std::string("-----END ") + pemLabel + "-----\n";
    OPENSSL_cleanse(body.data(), body.size());
    return pem;
}

CString CompanionInterface::SignDocument(const CString& libraryFolder, const CString& text, CString& error)
{
    error.Empty();
    const CString country = GetCountry();
    const CString setting = KeySetting(country, true);
    WipedString key{SigningKeyPem(platform::GetKeySetting(setting, CString()), kPrivateLabel)};
    // differs: fixed-keys-configured
    if (key.text.empty()) {
        error = CString(u"Erro ao assinar documento!\r\n") + FiscalSettingNotConfigured(setting);
        return CString();
    }
    CString signature;
    {
        // The inner block ends the life of this library and its objects before VerifySignature
        // loads the library again for itself.
        CryptoLibrary library;
        if (!library.Load(libraryFolder, true, error))
            return CString();
        const std::string bytes = LowBytes(text);
        unsigned char digest[20];
        // The digits 1 to 7 appended to the failure text name the step that failed, starting with
        // the hash; they are not the binding numbers used by Load.
        if (library.sha1(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(), digest) == nullptr) {
            error = CString(kSignFailure) + u"1";
            return CString();
        }
        KeyObjects objects{library};
        if ((objects.rsa = library.rsaNew()) == nullptr) {
            error = CString(kSignFailure) + u"2";
            return CString();
        }
        if ((objects.bio = library.bioNew(library.bioMemory())) == nullptr) {
            error = CString(kSignFailure) + u"3";
            return CString();
        }
        if (library.bioPuts(objects.bio, key.text.c_str()) <= 0) {
            error = CString(kSignFailure) + u"4";
            return CString();
        }
        // The reader receives the address of the pointer, so the destructor of KeyObjects releases
        // whichever RSA object is there afterwards.
        if (library.readKey(objects.bio, &objects.rsa, nullptr, nullptr) == nullptr) {
            error = CString(kSignFailure) + u"5";
            return CString();
        }
        const int size = library.rsaSize(objects.rsa);
        if (size <= 0) {
            error = CString(kSignFailure) + u"6";
            return CString();
        }
        // RSA_sign needs room for a full modulus, which is why the size is asked of the key just
        // read. A 2048-bit key takes 256 bytes.
        std::vector<unsigned char> buffer(static_cast<size_t>(size) + 1);
        unsigned int length = 0;
        if (library.rsaSign(kSha1Identifier, digest, 20, buffer.data(), &length, objects.rsa) == 0) {
            error = CString(kSignFailure) + u"7";
            return CString();
        }
        Base64 coder;
        // A PKCS #1 v1.5 signature is as long as the modulus, so the key size is the number of
        // bytes to encode.
        coder.Encode(buffer.data(), size);
        signature = CString(coder.GetEncodedText());
    }
    // A key whose public half is not the configured public key never gives a signature.
    if (VerifySignature(libraryFolder, text, signature, error) != 1)
        return CString();
    return signature;
}

int CompanionInterface::VerifySignature(const CString& libraryFolder, const CString& text, const CString& signature,
                                        CString& error)
{
    error.Empty();
    const CString country = GetCountry();
    // Line breaks are dropped before decoding, so a signature wrapped over several lines gives the
    // same bytes as one on a single line.
    std::string narrow;
    for (char16_t unit : signature.View())
        if (unit != u'\r' && unit != u'\n')
            narrow += static_cast<char>(unit & 0xFF);
    Base64 decoder;
    decoder.Decode(narrow.data(), static_cast<int>(narrow.size()), false);
    // The decoded bytes are copied into a vector, whose size is later passed to RSA_verify as the
    // signature length.
    const std::vector<unsigned char> decoded(decoder.GetDecodedData(),
                                             decoder.GetDecodedData() + decoder.GetDecodedLength());
    const CString setting = KeySetting(country, false);
    const std::string key = SigningKeyPem(platform::GetKeySetting(setting, CString()), kPublicLabel);
    // differs: fixed-keys-configured
    if (key.empty()) {
        error = CString(u"Erro ao verificar assinatura do documento!\r\n") + FiscalSettingNotConfigured(setting);
        return 0;
    }
    CryptoLibrary library;
    if (!library.Load(libraryFolder, false, error))
        return 0;
    const std::string bytes = LowBytes(text);
    unsigned char digest[20];
    if (library.sha1(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(), digest) == nullptr) {
        error = CString(kVerifyFailure) + u"1";
        return 0;
    }
    KeyObjects objects{library};
    if ((objects.rsa = library.rsaNew()) == nullptr) {
        error = CString(kVerifyFailure) + u"2";
        return 0;
    }
    if ((objects.bio = library.bioNew(library.bioMemory())) == nullptr) {
        error = CString(kVerifyFailure) + u"3";
        return 0;
    }
    if (library.bioPuts(objects.bio, key.c_str()) <= 0) {
        error = CString(kVerifyFailure) + u"4";
        return 0;
    }
    if (library.readKey(objects.bio, &objects.rsa, nullptr, nullptr) == nullptr) {
        error = CString(kVerifyFailure) + u"5";
        return 0;
    }
    // RSA_verify gives 0 for a wrong signature as well as for one of the wrong length, so step 6
    // covers a changed text, a different key pair and an empty or damaged signature alike.
    if (library.rsaVerify(kSha1Identifier, digest, 20, decoded.data(), static_cast<unsigned int>(decoded.size()),
                          objects.rsa) == 0) {
        error = CString(kVerifyFailure) + u"6";
        return 0;
    }
    return 1;
}
