// The built-in "libeay32" and "ssleay32": the linked OpenSSL 3 functions registered under
// the names the fiscal module binds. The RSA object functions are kept by OpenSSL 3 for
// older callers; this file alone asks for them, so their deprecation is silenced here.
// The initialisation functions and the version-flexible method of the older libraries
// are gone from OpenSSL 3 and are served by small wrappers around their present forms.
#define OPENSSL_SUPPRESS_DEPRECATED

#include "companion/OpenSslLibraries.h"

#include "foundation/Conversions.h"
#include "platform/Library.h"

#include <openssl/bio.h>
#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/pkcs12.h>
#include <openssl/rand.h>
#include <openssl/rsa.h>
#include <openssl/sha.h>
#include <openssl/ssl.h>
#include <openssl/x509.h>

#include <mutex>

namespace {

// Fills two tables of named exports with the addresses of linked OpenSSL functions, so that code
// asking the platform loader for an older library gets these instead. InstallOpenSslLibraries is
// the entry point and does the registration once per process; it must run before the first load
// that relies on it. Where OpenSSL 3 offers no function of the old name, a small wrapper is
// registered under that name. FunctionMessage words the error for callers whose binding fails.
constexpr const char* kCryptoLibrary = "libeay32";
constexpr const char* kTlsLibrary = "ssleay32";

// SSL_library_init: always 1 once the library is ready.
int LibraryInit()
{
    return OPENSSL_init_ssl(0, nullptr) == 1 ? 1 : 0;
}

void LoadErrorStrings()
{
    OPENSSL_init_ssl(OPENSSL_INIT_LOAD_SSL_STRINGS | OPENSSL_INIT_LOAD_CRYPTO_STRINGS, nullptr);
}

void AddAllAlgorithmsNoConfig()
{
    OPENSSL_init_crypto(OPENSSL_INIT_ADD_ALL_CIPHERS | OPENSSL_INIT_ADD_ALL_DIGESTS, nullptr);
}

// TLS_client_method negotiates the highest protocol version that both ends support and allow.
const SSL_METHOD* VersionFlexibleClientMethod()
{
    return TLS_client_method();
}

// The cast to void* drops the function's type, so the compiler cannot check a caller's view of it.
// Each alias in openssl_exports has to agree with the real function in parameters and calling
// convention.
template <typename Function>
void Export(const char* library, const char* name, Function* function)
{
    platform::RegisterSystemLibraryExport(library, name, reinterpret_cast<void*>(function));
}

void RegisterCryptoLibrary()
{
    // The strings are the lookup keys that callers pass to GetProcAddress. A misspelt one still
    // compiles and shows up only at run time, as a function that cannot be bound.
    const char* l = kCryptoLibrary;
    Export(l, "RSA_new", &RSA_new);
    Export(l, "RSA_free", &RSA_free);
    Export(l, "RSA_size", &RSA_size);
    Export(l, "RSA_sign", &RSA_sign);
    Export(l, "RSA_verify", &RSA_verify);
    Export(l, "RSA_public_encrypt", &RSA_public_encrypt);
    Export(l, "SHA1", &SHA1);
    Export(l, "RAND_bytes", &RAND_bytes);
    Export(l, "BIO_new", &BIO_new);
    Export(l, "BIO_s_mem", &BIO_s_mem);
    Export(l, "BIO_puts", &BIO_puts);
    Export(l, "BIO_vfree", &BIO_vfree);
    Export(l, "PEM_read_bio_RSAPrivateKey", &PEM_read_bio_RSAPrivateKey);
    Export(l, "PEM_read_bio_RSA_PUBKEY", &PEM_read_bio_RSA_PUBKEY);
    Export(l, "PEM_read_bio_X509", &PEM_read_bio_X509);
    Export(l, "X509_new", &X509_new);
    Export(l, "X509_free", &X509_free);
    Export(l, "X509_get_pubkey", &X509_get_pubkey);
    Export(l, "EVP_PKEY_get1_RSA", &EVP_PKEY_get1_RSA);
    Export(l, "EVP_PKEY_free", &EVP_PKEY_free);
    Export(l, "d2i_PKCS12_fp", &d2i_PKCS12_fp);
    Export(l, "PKCS12_parse", &PKCS12_parse);
    Export(l, "PKCS12_free", &PKCS12_free);
    Export(l, "OPENSSL_add_all_algorithms_noconf", &AddAllAlgorithmsNoConfig);
}

void RegisterTlsLibrary()
{
    const char* l = kTlsLibrary;
    Export(l, "SSL_library_init", &LibraryInit);
    Export(l, "SSL_load_error_strings", &LoadErrorStrings);
    Export(l, "SSL_get_error", &SSL_get_error);
    Export(l, "SSLv23_client_method", &VersionFlexibleClientMethod);
    Export(l, "SSL_CTX_new", &SSL_CTX_new);
    Export(l, "SSL_new", &SSL_new);
    Export(l, "SSL_set_fd", &SSL_set_fd);
    Export(l, "SSL_connect", &SSL_connect);
    Export(l, "SSL_write", &SSL_write);
    Export(l, "SSL_read", &SSL_read);
    Export(l, "SSL_CTX_use_certificate", &SSL_CTX_use_certificate);
    Export(l, "SSL_CTX_use_PrivateKey", &SSL_CTX_use_PrivateKey);
    Export(l, "SSL_ctrl", &SSL_ctrl);
    Export(l, "SSL_shutdown", &SSL_shutdown);
    Export(l, "SSL_free", &SSL_free);
    Export(l, "SSL_CTX_free", &SSL_CTX_free);
}

}  // namespace

void InstallOpenSslLibraries()
{
    static std::once_flag installed;
    // Threads arriving during the first call wait until the registration is complete, so none of
    // them returns to a half-filled table.
    std::call_once(installed, [] {
        RegisterCryptoLibrary();
        RegisterTlsLibrary();
        platform::MakeSystemLibraryFolderless(kCryptoLibrary);
        platform::MakeSystemLibraryFolderless(kTlsLibrary);
    });
}

namespace companion {

// The number replaces [FUNCTION] and the library text replaces [DLL_FILENAME]: number 107 gives
// "Erro ao carregar função 107 do" followed by the library. The function's name does not appear,
// so the number has to be matched with the caller's binding order.
CString FunctionMessage(int number, const CString& library)
{
    CString text = u"Erro ao carregar função [FUNCTION] do [DLL_FILENAME]!";
    text.Replace(CString(u"[FUNCTION]"), IntToString(number));
    text.Replace(CString(u"[DLL_FILENAME]"), library);
    return text;
}

}  // namespace companion
