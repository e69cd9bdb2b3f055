// The crypto and TLS libraries of the fiscal module, "libeay32.dll" and "ssleay32.dll",
// built into the program: their exports carry the names the module binds and are served
// by the linked OpenSSL 3, the older names by their present forms. They stand for their
// names in every folder, so no library of those names is loaded from a project's folder.
#pragma once

#include "platform/CString.h"
#include "platform/Library.h"

#include <cstddef>

// Registers both libraries with the library loader (once; later calls do nothing).
void InstallOpenSslLibraries();

namespace companion {

// Binds one export of a loaded library by name; false when the library lacks it.
template <typename Function>
bool BindExport(platform::ModuleHandle module, const char* name, Function& function)
{
    function = reinterpret_cast<Function>(platform::GetProcAddress(module, name));
    return function != nullptr;
}

// The message when the function numbered `number` cannot be bound from `library`.
CString FunctionMessage(int number, const CString& library);

}  // namespace companion

// The export types the module binds, in the older libraries' own terms (opaque objects).
namespace openssl_exports {

using RsaNew = void* (*)();
using RsaFree = void (*)(void* rsa);
using RsaSize = int (*)(const void* rsa);
using RsaSign = int (*)(int type, const unsigned char* digest, unsigned int digestLength, unsigned char* signature,
                        unsigned int* signatureLength, void* rsa);
using RsaVerify = int (*)(int type, const unsigned char* digest, unsigned int digestLength,
                          const unsigned char* signature, unsigned int signatureLength, void* rsa);
using RsaPublicEncrypt = int (*)(int length, const unsigned char* from, unsigned char* to, void* rsa, int padding);
using Sha1 = unsigned char* (*)(const unsigned char* bytes, size_t length, unsigned char* digest);
using RandBytes = int (*)(unsigned char* buffer, int count);
using BioNew = void* (*)(const void* method);
using BioMemoryMethod = const void* (*)();
using BioPuts = int (*)(void* bio, const char* text);
using BioVfree = void (*)(void* bio);
// PEM_read_bio_RSAPrivateKey, PEM_read_bio_RSA_PUBKEY, PEM_read_bio_X509.
using PemRead = void* (*)(void* bio, void** object, void* passwordCallback, void* userData);
using X509New = void* (*)();
using X509Free = void (*)(void* certificate);
using X509GetPublicKey = void* (*)(void* certificate);
using EvpPkeyGetRsa = void* (*)(void* key);
using EvpPkeyFree = void (*)(void* key);

}  // namespace openssl_exports
