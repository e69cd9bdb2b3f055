// OpenSSL, bound at its first use: the program starts without libcrypto and libssl (their
// loading, relocation and the library context OpenSSL builds when first asked for an
// algorithm). Its headers reach the library from macros (SSL_CTX_set_mode and the other
// control macros, OPENSSL_free), so the functions the program uses are defined here under
// their own names and forward to the bound libraries. Without a library a forwarder gives
// its type's empty value: the call that begins a use (a context, a digest, a key read)
// fails and what would take its result is never reached.
#define OPENSSL_SUPPRESS_DEPRECATED

#include "platform/SystemLibrary.h"

#include <openssl/bio.h>
#include <openssl/crypto.h>
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/pkcs12.h>
#include <openssl/provider.h>
#include <openssl/rand.h>
#include <openssl/rsa.h>
#include <openssl/sha.h>
#include <openssl/ssl.h>
#include <openssl/x509.h>
#include <openssl/x509_vfy.h>

namespace {

// Each name here becomes a member of CryptoLibrary, which its forwarder below names. A new
// function needs both its entry here and a forwarder; a forwarder without the entry does not
// compile.
#define QCLIENT_LIBCRYPTO_FUNCTIONS(F)                                                                                 \
    F(BIO_new) F(BIO_puts) F(BIO_s_mem) F(BIO_vfree) F(ERR_clear_error) F(ERR_error_string_n) F(ERR_get_error)         \
    F(EVP_CIPHER_CTX_free) F(EVP_CIPHER_CTX_new) F(EVP_CIPHER_CTX_set_padding) F(EVP_CipherInit_ex)                    \
    F(EVP_CipherUpdate) F(EVP_DigestFinal_ex) F(EVP_DigestInit_ex) F(EVP_DigestUpdate) F(EVP_MD_CTX_free)              \
    F(EVP_MD_CTX_new) F(EVP_PKCS82PKEY) F(EVP_PKEY_CTX_ctrl_str) F(EVP_PKEY_CTX_free) F(EVP_PKEY_CTX_new)              \
    F(EVP_PKEY_CTX_set_rsa_padding) F(EVP_PKEY_decrypt) F(EVP_PKEY_decrypt_init) F(EVP_PKEY_free)                      \
    F(EVP_PKEY_get1_RSA) F(EVP_PKEY_get_base_id) F(EVP_aes_128_cbc) F(EVP_aes_128_ecb) F(EVP_aes_192_cbc)              \
    F(EVP_aes_192_ecb) F(EVP_aes_256_cbc) F(EVP_aes_256_ecb) F(EVP_md5) F(OPENSSL_cleanse) F(OPENSSL_init_crypto)      \
    F(OSSL_PROVIDER_load) F(OSSL_PROVIDER_unload) F(PEM_read_bio_RSAPrivateKey) F(PEM_read_bio_RSA_PUBKEY)             \
    F(PEM_read_bio_X509) F(PKCS12_free) F(PKCS12_parse) F(PKCS8_PRIV_KEY_INFO_free) F(RAND_bytes) F(RSA_free)          \
    F(RSA_new) F(RSA_public_encrypt) F(RSA_sign) F(RSA_size) F(RSA_verify) F(SHA1) F(X509_VERIFY_PARAM_set1_host)      \
    F(X509_VERIFY_PARAM_set1_ip_asc) F(X509_free) F(X509_get_pubkey) F(X509_new) F(X509_verify_cert_error_string)      \
    F(d2i_PKCS12_fp) F(d2i_PKCS8_PRIV_KEY_INFO)
// The two libraries must be of the same major version, because objects pass between them: the
// parameters that SSL_get0_param takes from libssl are changed by X509_VERIFY_PARAM_set1_host in
// libcrypto.
QCLIENT_SYSTEM_LIBRARY(CryptoLibrary, Crypto, "libcrypto.so.3", QCLIENT_LIBCRYPTO_FUNCTIONS)

#define QCLIENT_LIBSSL_FUNCTIONS(F)                                                                                    \
    F(OPENSSL_init_ssl) F(SSL_CTX_ctrl) F(SSL_CTX_free) F(SSL_CTX_load_verify_locations) F(SSL_CTX_new)                \
    F(SSL_CTX_set_client_cert_cb) F(SSL_CTX_set_default_verify_paths) F(SSL_CTX_set_msg_callback)                      \
    F(SSL_CTX_set_verify) F(SSL_CTX_use_PrivateKey) F(SSL_CTX_use_certificate) F(SSL_SESSION_free) F(SSL_connect)      \
    F(SSL_ctrl) F(SSL_free) F(SSL_get0_param) F(SSL_get1_session) F(SSL_get_error) F(SSL_get_verify_result)            \
    F(SSL_new) F(SSL_pending) F(SSL_read) F(SSL_read_ex) F(SSL_set_fd) F(SSL_set_session) F(SSL_set_verify)            \
    F(SSL_shutdown) F(SSL_write) F(SSL_write_ex) F(TLS_client_method)
QCLIENT_SYSTEM_LIBRARY(SslLibrary, Ssl, "libssl.so.3", QCLIENT_LIBSSL_FUNCTIONS)

template <typename Function, typename... Arguments>
auto Call(Function* CryptoLibrary::*member, Arguments... arguments)
{
    // The class in the member pointer picks this overload or the one for libssl, so a forwarder
    // cannot ask the wrong library for a name. Arguments travel by value, which suits the pointers
    // and integers of this interface; results written through a pointer still reach the caller.
    return platform::CallSystemFunction(Crypto(), member, arguments...);
}

template <typename Function, typename... Arguments>
auto Call(Function* SslLibrary::*member, Arguments... arguments)
{
    return platform::CallSystemFunction(Ssl(), member, arguments...);
}

}  // namespace

extern "C" {

// Begins the use of a memory buffer together with BIO_s_mem. The caller owns the result and gives
// it back with BIO_vfree.
BIO* BIO_new(const BIO_METHOD* type)
{
    return Call(&CryptoLibrary::BIO_new, type);
}

int BIO_puts(BIO* bp, const char* buf)
{
    return Call(&CryptoLibrary::BIO_puts, bp, buf);
}

// The method table belongs to the library and is not freed.
const BIO_METHOD* BIO_s_mem()
{
    return Call(&CryptoLibrary::BIO_s_mem);
}

void BIO_vfree(BIO* a)
{
    Call(&CryptoLibrary::BIO_vfree, a);
}

// The error queue belongs to the calling thread. Old entries left in it can mislead SSL_get_error,
// so it is to be emptied before the TLS operation whose result will be examined.
void ERR_clear_error()
{
    Call(&CryptoLibrary::ERR_clear_error);
}

// The length bounds what is written, the closing zero included. Without the library the buffer
// stays untouched, so it should hold a text beforehand.
void ERR_error_string_n(unsigned long e, char* buf, size_t len)
{
    Call(&CryptoLibrary::ERR_error_string_n, e, buf, len);
}

// Takes the oldest error out of the queue, so a second call gives the next one. 0 means an empty
// queue and is also the value without the library.
unsigned long ERR_get_error()
{
    return Call(&CryptoLibrary::ERR_get_error);
}

void EVP_CIPHER_CTX_free(EVP_CIPHER_CTX* c)
{
    Call(&CryptoLibrary::EVP_CIPHER_CTX_free, c);
}

EVP_CIPHER_CTX* EVP_CIPHER_CTX_new()
{
    return Call(&CryptoLibrary::EVP_CIPHER_CTX_new);
}

// With padding on, a decrypting update holds back the last block for a final call, and the list
// above has none. For 32 bytes of AES data in one update that means 16 bytes out with padding on
// and 32 with it off.
int EVP_CIPHER_CTX_set_padding(EVP_CIPHER_CTX* c, int pad)
{
    return Call(&CryptoLibrary::EVP_CIPHER_CTX_set_padding, c, pad);
}

// A null cipher or key keeps what an earlier call set, so cipher, key and initial vector may come
// in separate calls.
int EVP_CipherInit_ex(EVP_CIPHER_CTX* ctx, const EVP_CIPHER* cipher, ENGINE* impl, const unsigned char* key, const unsigned char* iv, int enc)
{
    return Call(&CryptoLibrary::EVP_CipherInit_ex, ctx, cipher, impl, key, iv, enc);
}

// The count written to outl may differ from inl, as incomplete blocks are kept in the context
// until more input comes.
int EVP_CipherUpdate(EVP_CIPHER_CTX* ctx, unsigned char* out, int* outl, const unsigned char* in, int inl)
{
    return Call(&CryptoLibrary::EVP_CipherUpdate, ctx, out, outl, in, inl);
}

// Ends the digest: the context needs another EVP_DigestInit_ex before it takes data again.
int EVP_DigestFinal_ex(EVP_MD_CTX* ctx, unsigned char* md, unsigned int* s)
{
    return Call(&CryptoLibrary::EVP_DigestFinal_ex, ctx, md, s);
}

int EVP_DigestInit_ex(EVP_MD_CTX* ctx, const EVP_MD* type, ENGINE* impl)
{
    return Call(&CryptoLibrary::EVP_DigestInit_ex, ctx, type, impl);
}

int EVP_DigestUpdate(EVP_MD_CTX* ctx, const void* d, size_t cnt)
{
    return Call(&CryptoLibrary::EVP_DigestUpdate, ctx, d, cnt);
}

void EVP_MD_CTX_free(EVP_MD_CTX* ctx)
{
    Call(&CryptoLibrary::EVP_MD_CTX_free, ctx);
}

EVP_MD_CTX* EVP_MD_CTX_new()
{
    return Call(&CryptoLibrary::EVP_MD_CTX_new);
}

// The key is an object of its own. Freeing it with EVP_PKEY_free does not free p8, which needs
// PKCS8_PRIV_KEY_INFO_free.
EVP_PKEY* EVP_PKCS82PKEY(const PKCS8_PRIV_KEY_INFO* p8)
{
    return Call(&CryptoLibrary::EVP_PKCS82PKEY, p8);
}

// Takes the option and its value as text. Success is a positive result; an option the key type
// does not know gives a negative one, so a test for non-zero is not enough.
int EVP_PKEY_CTX_ctrl_str(EVP_PKEY_CTX* ctx, const char* type, const char* value)
{
    return Call(&CryptoLibrary::EVP_PKEY_CTX_ctrl_str, ctx, type, value);
}

void EVP_PKEY_CTX_free(EVP_PKEY_CTX* ctx)
{
    Call(&CryptoLibrary::EVP_PKEY_CTX_free, ctx);
}

EVP_PKEY_CTX* EVP_PKEY_CTX_new(EVP_PKEY* pkey, ENGINE* e)
{
    return Call(&CryptoLibrary::EVP_PKEY_CTX_new, pkey, e);
}

// Has effect only after EVP_PKEY_decrypt_init, which sets the operation and its default padding.
int EVP_PKEY_CTX_set_rsa_padding(EVP_PKEY_CTX* ctx, int pad_mode)
{
    return Call(&CryptoLibrary::EVP_PKEY_CTX_set_rsa_padding, ctx, pad_mode);
}

// With a null out only the needed size is written to outlen. Otherwise outlen must hold the room
// in the buffer on entry and has the true length afterwards.
int EVP_PKEY_decrypt(EVP_PKEY_CTX* ctx, unsigned char* out, size_t* outlen, const unsigned char* in, size_t inlen)
{
    return Call(&CryptoLibrary::EVP_PKEY_decrypt, ctx, out, outlen, in, inlen);
}

int EVP_PKEY_decrypt_init(EVP_PKEY_CTX* ctx)
{
    return Call(&CryptoLibrary::EVP_PKEY_decrypt_init, ctx);
}

void EVP_PKEY_free(EVP_PKEY* pkey)
{
    Call(&CryptoLibrary::EVP_PKEY_free, pkey);
}

// Gives a reference of its own, to be released with RSA_free apart from the key it came from.
RSA* EVP_PKEY_get1_RSA(EVP_PKEY* pkey)
{
    return Call(&CryptoLibrary::EVP_PKEY_get1_RSA, pkey);
}

// The headers turn EVP_PKEY_base_id into this name, so callers that use the older spelling arrive
// here too.
int EVP_PKEY_get_base_id(const EVP_PKEY* pkey)
{
    return Call(&CryptoLibrary::EVP_PKEY_get_base_id, pkey);
}

// This and the other cipher getters give a description owned by the library: it is shared, holds
// no key and is not freed.
const EVP_CIPHER* EVP_aes_128_cbc()
{
    return Call(&CryptoLibrary::EVP_aes_128_cbc);
}

const EVP_CIPHER* EVP_aes_128_ecb()
{
    return Call(&CryptoLibrary::EVP_aes_128_ecb);
}

const EVP_CIPHER* EVP_aes_192_cbc()
{
    return Call(&CryptoLibrary::EVP_aes_192_cbc);
}

const EVP_CIPHER* EVP_aes_192_ecb()
{
    return Call(&CryptoLibrary::EVP_aes_192_ecb);
}

const EVP_CIPHER* EVP_aes_256_cbc()
{
    return Call(&CryptoLibrary::EVP_aes_256_cbc);
}

const EVP_CIPHER* EVP_aes_256_ecb()
{
    return Call(&CryptoLibrary::EVP_aes_256_ecb);
}

const EVP_MD* EVP_md5()
{
    return Call(&CryptoLibrary::EVP_md5);
}

void OPENSSL_cleanse(void* ptr, size_t len)
{
    Call(&CryptoLibrary::OPENSSL_cleanse, ptr, len);
}

// The older set-up names, such as OpenSSL_add_all_algorithms, are macros that end in this call.
int OPENSSL_init_crypto(uint64_t opts, const OPENSSL_INIT_SETTINGS* settings)
{
    return Call(&CryptoLibrary::OPENSSL_init_crypto, opts, settings);
}

// Goes to libssl in spite of its prefix. The macro SSL_library_init leads here.
int OPENSSL_init_ssl(uint64_t opts, const OPENSSL_INIT_SETTINGS* settings)
{
    return Call(&SslLibrary::OPENSSL_init_ssl, opts, settings);
}

// A null context means the default one. Loading any provider explicitly keeps the default provider
// from being loaded by itself, so a caller that needs both loads both.
OSSL_PROVIDER* OSSL_PROVIDER_load(OSSL_LIB_CTX* libctx, const char* name)
{
    return Call(&CryptoLibrary::OSSL_PROVIDER_load, libctx, name);
}

int OSSL_PROVIDER_unload(OSSL_PROVIDER* prov)
{
    return Call(&CryptoLibrary::OSSL_PROVIDER_unload, prov);
}

// The parameter called out is the source that is read from. Without a callback, u is taken as the
// passphrase text when it is not null.
RSA* PEM_read_bio_RSAPrivateKey(BIO* out, RSA** x, pem_password_cb* cb, void* u)
{
    return Call(&CryptoLibrary::PEM_read_bio_RSAPrivateKey, out, x, cb, u);
}

// Reads the key in its SubjectPublicKeyInfo form ("BEGIN PUBLIC KEY"), not the bare RSA form.
RSA* PEM_read_bio_RSA_PUBKEY(BIO* out, RSA** x, pem_password_cb* cb, void* u)
{
    return Call(&CryptoLibrary::PEM_read_bio_RSA_PUBKEY, out, x, cb, u);
}

X509* PEM_read_bio_X509(BIO* out, X509** x, pem_password_cb* cb, void* u)
{
    return Call(&CryptoLibrary::PEM_read_bio_X509, out, x, cb, u);
}

void PKCS12_free(PKCS12* a)
{
    Call(&CryptoLibrary::PKCS12_free, a);
}

// On success the key and the certificate belong to the caller, who frees each of them as well as
// p12.
int PKCS12_parse(PKCS12* p12, const char* pass, EVP_PKEY** pkey, X509** cert, STACK_OF(X509)** ca)
{
    return Call(&CryptoLibrary::PKCS12_parse, p12, pass, pkey, cert, ca);
}

void PKCS8_PRIV_KEY_INFO_free(PKCS8_PRIV_KEY_INFO* a)
{
    Call(&CryptoLibrary::PKCS8_PRIV_KEY_INFO_free, a);
}

// Only 1 means that the buffer was filled. The 0 given without the library leaves it as it was, so
// the result has to be checked before the bytes are used.
int RAND_bytes(unsigned char* buf, int num)
{
    return Call(&CryptoLibrary::RAND_bytes, buf, num);
}

void RSA_free(RSA* r)
{
    Call(&CryptoLibrary::RSA_free, r);
}

RSA* RSA_new()
{
    return Call(&CryptoLibrary::RSA_new);
}

// The library reports an error as -1 while a missing library gives 0, so only a positive count is
// a success. The output needs RSA_size bytes, 256 for a key of 2048 bits.
int RSA_public_encrypt(int flen, const unsigned char* from, unsigned char* to, RSA* rsa, int padding)
{
    return Call(&CryptoLibrary::RSA_public_encrypt, flen, from, to, rsa, padding);
}

// The input is the finished digest, not the message, and type names the digest that made it. The
// signature buffer needs RSA_size bytes.
int RSA_sign(int type, const unsigned char* m, unsigned int m_length, unsigned char* sigret, unsigned int* siglen, RSA* rsa)
{
    return Call(&CryptoLibrary::RSA_sign, type, m, m_length, sigret, siglen, rsa);
}

int RSA_size(const RSA* rsa)
{
    return Call(&CryptoLibrary::RSA_size, rsa);
}

// 1 is a match. A signature that does not match and a missing library both give 0.
int RSA_verify(int type, const unsigned char* m, unsigned int m_length, const unsigned char* sigbuf, unsigned int siglen, RSA* rsa)
{
    return Call(&CryptoLibrary::RSA_verify, type, m, m_length, sigbuf, siglen, rsa);
}

// With a null md the digest lands in a static buffer that the next such call overwrites, so
// threads need buffers of their own.
unsigned char* SHA1(const unsigned char* d, size_t n, unsigned char* md)
{
    return Call(&CryptoLibrary::SHA1, d, n, md);
}

// The header's control macros, such as SSL_CTX_set_mode, arrive here with their command number.
// What larg, parg and the result mean depends on that command.
long SSL_CTX_ctrl(SSL_CTX* ctx, int cmd, long larg, void* parg)
{
    return Call(&SslLibrary::SSL_CTX_ctrl, ctx, cmd, larg, parg);
}

// Drops one reference. Sessions made from the context hold their own, so it lives on until the
// last of them is freed.
void SSL_CTX_free(SSL_CTX* ctx)
{
    Call(&SslLibrary::SSL_CTX_free, ctx);
}

// Either path may be null, but not both.
int SSL_CTX_load_verify_locations(SSL_CTX* ctx, const char* CAfile, const char* CApath)
{
    return Call(&SslLibrary::SSL_CTX_load_verify_locations, ctx, CAfile, CApath);
}

SSL_CTX* SSL_CTX_new(const SSL_METHOD* meth)
{
    return Call(&SslLibrary::SSL_CTX_new, meth);
}

void SSL_CTX_set_client_cert_cb(SSL_CTX* ctx, int (*client_cert_cb)(SSL* ssl, X509** x509, EVP_PKEY** pkey))
{
    Call(&SslLibrary::SSL_CTX_set_client_cert_cb, ctx, client_cert_cb);
}

int SSL_CTX_set_default_verify_paths(SSL_CTX* ctx)
{
    return Call(&SslLibrary::SSL_CTX_set_default_verify_paths, ctx);
}

void SSL_CTX_set_msg_callback(SSL_CTX* ctx, void (*cb)(int write_p, int version, int content_type, const void* buf, size_t len, SSL* ssl, void* arg))
{
    Call(&SslLibrary::SSL_CTX_set_msg_callback, ctx, cb);
}

void SSL_CTX_set_verify(SSL_CTX* ctx, int mode, SSL_verify_cb callback)
{
    Call(&SslLibrary::SSL_CTX_set_verify, ctx, mode, callback);
}

// Takes a reference of its own, so the caller still frees its key. If a certificate is already
// set, the key must belong to it.
int SSL_CTX_use_PrivateKey(SSL_CTX* ctx, EVP_PKEY* pkey)
{
    return Call(&SslLibrary::SSL_CTX_use_PrivateKey, ctx, pkey);
}

int SSL_CTX_use_certificate(SSL_CTX* ctx, X509* x)
{
    return Call(&SslLibrary::SSL_CTX_use_certificate, ctx, x);
}

void SSL_SESSION_free(SSL_SESSION* ses)
{
    Call(&SslLibrary::SSL_SESSION_free, ses);
}

int SSL_connect(SSL* ssl)
{
    return Call(&SslLibrary::SSL_connect, ssl);
}

// The macros for a single session end here, SSL_set_tlsext_host_name among them.
long SSL_ctrl(SSL* ssl, int cmd, long larg, void* parg)
{
    return Call(&SslLibrary::SSL_ctrl, ssl, cmd, larg, parg);
}

void SSL_free(SSL* ssl)
{
    Call(&SslLibrary::SSL_free, ssl);
}

// The parameters stay the session's property and must not be freed. Changes to them count for the
// handshake only when made before SSL_connect.
X509_VERIFY_PARAM* SSL_get0_param(SSL* ssl)
{
    return Call(&SslLibrary::SSL_get0_param, ssl);
}

// Unlike a get0 call this adds a reference, which the caller releases with SSL_SESSION_free.
SSL_SESSION* SSL_get1_session(SSL* ssl)
{
    return Call(&SslLibrary::SSL_get1_session, ssl);
}

// Must follow the failed operation on the same thread with no other OpenSSL call between, since it
// also looks at that thread's error queue.
int SSL_get_error(const SSL* s, int ret_code)
{
    return Call(&SslLibrary::SSL_get_error, s, ret_code);
}

// 0 is X509_V_OK and also the value without the library, so this result means something only for a
// session whose handshake was completed.
long SSL_get_verify_result(const SSL* ssl)
{
    return Call(&SslLibrary::SSL_get_verify_result, ssl);
}

SSL* SSL_new(SSL_CTX* ctx)
{
    return Call(&SslLibrary::SSL_new, ctx);
}

// Counts bytes already decrypted and waiting in the session. A poll of the socket does not show
// them, so a reader that waits must ask here first.
int SSL_pending(const SSL* s)
{
    return Call(&SslLibrary::SSL_pending, s);
}

int SSL_read(SSL* ssl, void* buf, int num)
{
    return Call(&SslLibrary::SSL_read, ssl, buf, num);
}

// Returns only 1 or 0; the number of bytes comes through readbytes. SSL_read puts both into its
// one result.
int SSL_read_ex(SSL* ssl, void* buf, size_t num, size_t* readbytes)
{
    return Call(&SslLibrary::SSL_read_ex, ssl, buf, num, readbytes);
}

// The descriptor remains the caller's: freeing the session does not close it.
int SSL_set_fd(SSL* s, int fd)
{
    return Call(&SslLibrary::SSL_set_fd, s, fd);
}

// To resume a session it must be set before SSL_connect. The connection takes its own reference,
// so the caller still frees the one it holds.
int SSL_set_session(SSL* to, SSL_SESSION* session)
{
    return Call(&SslLibrary::SSL_set_session, to, session);
}

void SSL_set_verify(SSL* s, int mode, SSL_verify_cb callback)
{
    Call(&SslLibrary::SSL_set_verify, s, mode, callback);
}

// 0 means that the closing notice was sent but the peer's has not come yet, so it is no error by
// itself.
int SSL_shutdown(SSL* s)
{
    return Call(&SslLibrary::SSL_shutdown, s);
}

int SSL_write(SSL* ssl, const void* buf, int num)
{
    return Call(&SslLibrary::SSL_write, ssl, buf, num);
}

int SSL_write_ex(SSL* s, const void* buf, size_t num, size_t* written)
{
    return Call(&SslLibrary::SSL_write_ex, s, buf, num, written);
}

const SSL_METHOD* TLS_client_method()
{
    return Call(&SslLibrary::TLS_client_method);
}

// A namelen of 0 lets the library measure the name. The name is copied, so the caller's text need
// not outlive the call.
int X509_VERIFY_PARAM_set1_host(X509_VERIFY_PARAM* param, const char* name, size_t namelen)
{
    return Call(&CryptoLibrary::X509_VERIFY_PARAM_set1_host, param, name, namelen);
}

int X509_VERIFY_PARAM_set1_ip_asc(X509_VERIFY_PARAM* param, const char* ipasc)
{
    return Call(&CryptoLibrary::X509_VERIFY_PARAM_set1_ip_asc, param, ipasc);
}

void X509_free(X509* a)
{
    Call(&CryptoLibrary::X509_free, a);
}

// Adds a reference to the certificate's key, to be released with EVP_PKEY_free.
EVP_PKEY* X509_get_pubkey(X509* x)
{
    return Call(&CryptoLibrary::X509_get_pubkey, x);
}

X509* X509_new()
{
    return Call(&CryptoLibrary::X509_new);
}

// The text belongs to the library and is not freed. Without the library it is null, which a caller
// must allow for before making a string of it.
const char* X509_verify_cert_error_string(long n)
{
    return Call(&CryptoLibrary::X509_verify_cert_error_string, n);
}

PKCS12* d2i_PKCS12_fp(FILE* fp, PKCS12** p12)
{
    return Call(&CryptoLibrary::d2i_PKCS12_fp, fp, p12);
}

// On success the pointer behind in moves past the bytes that were read, so the caller passes a
// copy of its buffer's start and keeps the original.
PKCS8_PRIV_KEY_INFO* d2i_PKCS8_PRIV_KEY_INFO(PKCS8_PRIV_KEY_INFO** a, const unsigned char** in, long len)
{
    return Call(&CryptoLibrary::d2i_PKCS8_PRIV_KEY_INFO, a, in, len);
}
}  // extern "C"
