// The built-in "libeay32.dll" and "ssleay32.dll": found by name in every folder (a file of
// that name in the folder is never loaded), their exports served by the linked OpenSSL,
// the older names by their present forms, and the tests' hidden exports reach them.
#include "companion/OpenSslLibraries.h"

#include "platform/LastError.h"
#include "platform/Library.h"
#include "support/DeviceFolder.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Every export that the fiscal module, the credential ciphering and the TLS exchange bind.
const std::vector<std::string> kCryptoExports = {
    "RSA_new", "RSA_free", "RSA_size", "RSA_sign", "RSA_verify", "RSA_public_encrypt", "SHA1", "RAND_bytes",
    "BIO_new", "BIO_s_mem", "BIO_puts", "BIO_vfree", "PEM_read_bio_RSAPrivateKey", "PEM_read_bio_RSA_PUBKEY",
    "PEM_read_bio_X509", "X509_new", "X509_free", "X509_get_pubkey", "EVP_PKEY_get1_RSA", "EVP_PKEY_free",
    "d2i_PKCS12_fp", "PKCS12_parse", "PKCS12_free", "OPENSSL_add_all_algorithms_noconf"};
// The order matters at the end of both lists: the hidden export test takes the last name of each,
// so a name added after SSL_CTX_free becomes the one it hides.
const std::vector<std::string> kTlsExports = {
    "SSL_library_init", "SSL_load_error_strings", "SSL_get_error", "SSLv23_client_method", "SSL_CTX_new",
    "SSL_new", "SSL_set_fd", "SSL_connect", "SSL_write", "SSL_read", "SSL_CTX_use_certificate",
    "SSL_CTX_use_PrivateKey", "SSL_ctrl", "SSL_shutdown", "SSL_free", "SSL_CTX_free"};

class OpenSslLibrariesTest : public ::testing::Test {
protected:
    void SetUp() override { InstallOpenSslLibraries(); }
    // Hiding is a process-wide setting, and a failed ASSERT leaves a test before its own reset, so
    // it is cleared here to keep it out of the next test.
    void TearDown() override { platform::SetHiddenExports({}); }
    DeviceFolder folder;
};

TEST_F(OpenSslLibrariesTest, EveryFolderAndSpellingGivesTheBuiltInLibraryAndNeverAFile)
{
    // A file of the name in the folder would fail to load as a library: the built-in one wins.
    folder.WriteFile("lib/libeay32.dll", "not a library");
    // Both file endings are planted, so neither name can be picked up in place of the built-in
    // library.
    folder.WriteFile("lib/libeay32.so", "not a library");
    // The spellings cover a bare name, the folder with the planted files, capitals, a folder this
    // test does not create, and a drive path with forward slashes.
    const std::vector<CString> names = {u"libeay32.dll", u"\\lib\\libeay32.dll", u"\\lib\\LIBEAY32.DLL",
                                        u"\\none\\libeay32.dll", u"\\lib\\libeay32.dll", u"C:/x/libeay32.dll"};
    platform::ModuleHandle first = nullptr;
    for (const CString& name : names) {
        platform::ModuleHandle module = platform::LoadLibrary(name);
        ASSERT_NE(module, nullptr) << name.ToUtf8();
        if (first == nullptr)
            first = module;
        // The handle kept in first was already freed in its own pass, yet every later load must
        // give the same value. It is only compared here, not used.
        EXPECT_EQ(module, first) << name.ToUtf8();
        EXPECT_TRUE(platform::FreeLibrary(module));
    }
    platform::ModuleHandle tls = platform::LoadLibrary(u"\\lib\\ssleay32.dll");
    ASSERT_NE(tls, nullptr);
    EXPECT_NE(tls, first);
    EXPECT_TRUE(platform::FreeLibrary(tls));
}

TEST_F(OpenSslLibrariesTest, EveryExportIsBoundAndHiddenExportsAreMissing)
{
    for (const auto& [library, exports] :
         std::vector<std::pair<CString, std::vector<std::string>>>{{u"libeay32.dll", kCryptoExports},
                                                                    {u"ssleay32.dll", kTlsExports}}) {
        platform::ModuleHandle module = platform::LoadLibrary(library);
        ASSERT_NE(module, nullptr);
        for (const std::string& name : exports)
            EXPECT_NE(platform::GetProcAddress(module, name.c_str()), nullptr) << name;
        // A name outside both lists must give null from either library.
        EXPECT_EQ(platform::GetProcAddress(module, "RSA_generate_key"), nullptr);
        // This hides OPENSSL_add_all_algorithms_noconf in the first pass and SSL_CTX_free in the
        // second, both just shown to resolve.
        platform::SetHiddenExports({exports.back()});
        // The error starts at 0, so the 127 read below can only come from the failed lookup.
        platform::SetLastError(0);
        EXPECT_EQ(platform::GetProcAddress(module, exports.back().c_str()), nullptr);
        EXPECT_EQ(platform::GetLastError(), 127u);
        // The reset has to come before the next pass, which expects all names of its own list to
        // resolve.
        platform::SetHiddenExports({});
        platform::FreeLibrary(module);
    }
}

TEST_F(OpenSslLibrariesTest, OlderNamesServeTheirPresentForms)
{
    platform::ModuleHandle tls = platform::LoadLibrary(u"\\any\\ssleay32.dll");
    platform::ModuleHandle crypto = platform::LoadLibrary(u"\\any\\libeay32.dll");
    ASSERT_NE(tls, nullptr);
    ASSERT_NE(crypto, nullptr);
    // The casts restate the C prototypes with void* for OpenSSL's own types. Nothing checks them
    // against the real functions, so a wrong signature would show only as a bad call.
    auto init = reinterpret_cast<int (*)()>(platform::GetProcAddress(tls, "SSL_library_init"));
    auto strings = reinterpret_cast<void (*)()>(platform::GetProcAddress(tls, "SSL_load_error_strings"));
    auto method = reinterpret_cast<const void* (*)()>(platform::GetProcAddress(tls, "SSLv23_client_method"));
    auto contextNew = reinterpret_cast<void* (*)(const void*)>(platform::GetProcAddress(tls, "SSL_CTX_new"));
    auto contextFree = reinterpret_cast<void (*)(void*)>(platform::GetProcAddress(tls, "SSL_CTX_free"));
    auto algorithms =
        reinterpret_cast<void (*)()>(platform::GetProcAddress(crypto, "OPENSSL_add_all_algorithms_noconf"));
    auto random = reinterpret_cast<int (*)(unsigned char*, int)>(platform::GetProcAddress(crypto, "RAND_bytes"));
    // All seven pointers are tested before the first call, since calling a null one would crash
    // the test program instead of failing the test.
    ASSERT_TRUE(init && strings && method && contextNew && contextFree && algorithms && random);
    EXPECT_EQ(init(), 1);
    strings();
    algorithms();
    ASSERT_NE(method(), nullptr);
    void* context = contextNew(method());
    // EXPECT is enough here because SSL_CTX_free accepts null.
    EXPECT_NE(context, nullptr);
    contextFree(context);
    unsigned char first[16] = {}, second[16] = {};
    EXPECT_EQ(random(first, 16), 1);
    EXPECT_EQ(random(second, 16), 1);
    // Both buffers start as zeros, so a function that returned 1 without writing would leave them
    // equal and fail here. Two real 16-byte draws match with a chance of 1 in 2^128.
    EXPECT_NE(std::string(first, first + 16), std::string(second, second + 16));
    platform::FreeLibrary(tls);
    platform::FreeLibrary(crypto);
}

}  // namespace
