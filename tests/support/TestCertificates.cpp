// Test certificates built with OpenSSL's X.509 calls: EC P-256 keys, SHA-256 signatures.
#include "support/TestCertificates.h"

#include <openssl/pem.h>
#include <openssl/x509v3.h>

#include <cstdio>
#include <stdexcept>

namespace testing_support {
namespace {

std::shared_ptr<EVP_PKEY> NewKey()
{
    EVP_PKEY* key = EVP_EC_gen("P-256");
    if (key == nullptr)
        throw std::runtime_error("no EC key");
    // The deleter travels with the pointer, so a key handed out in a TlsIdentity outlives the
    // TestCertificates it came from.
    return {key, EVP_PKEY_free};
}

void AddExtension(X509* certificate, X509* issuer, int nid, const char* value)
{
    X509V3_CTX context;
    X509V3_set_ctx_nodb(&context);
    // Some extension values are worked out from the issuer or the subject, so both certificates go
    // into the context. For a self-signed certificate they are the same object.
    X509V3_set_ctx(&context, issuer, certificate, nullptr, nullptr, 0);
    X509_EXTENSION* extension = X509V3_EXT_conf_nid(nullptr, &context, nid, value);
    if (extension == nullptr)
        throw std::runtime_error("bad extension");
    // The certificate takes a copy, appended at the end by the -1, so the extension is still ours
    // to free.
    X509_add_ext(certificate, extension, -1);
    X509_EXTENSION_free(extension);
}

std::shared_ptr<X509> NewCertificate(EVP_PKEY* key, const char* commonName, long serial, long fromSeconds,
                                     long toSeconds, X509* issuer, EVP_PKEY* issuerKey, const char* altNames, bool ca)
{
    X509* certificate = X509_new();
    // The version field counts from zero: 2 stands for X.509 version 3, the one that allows
    // extensions.
    X509_set_version(certificate, 2);
    ASN1_INTEGER_set(X509_get_serialNumber(certificate), serial);
    // Both limits are offsets from the present moment in seconds; -3600 makes the certificate
    // valid since an hour ago.
    X509_gmtime_adj(X509_getm_notBefore(certificate), fromSeconds);
    X509_gmtime_adj(X509_getm_notAfter(certificate), toSeconds);
    X509_set_pubkey(certificate, key);
    X509_NAME* name = X509_get_subject_name(certificate);
    X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC, reinterpret_cast<const unsigned char*>(commonName), -1, -1, 0);
    // Without an issuer the certificate is its own signer. Its subject must be filled in by now,
    // because the issuer name is copied from it.
    X509* signer = issuer != nullptr ? issuer : certificate;
    X509_set_issuer_name(certificate, X509_get_subject_name(signer));
    if (ca) {
        AddExtension(certificate, signer, NID_basic_constraints, "critical,CA:TRUE");
        AddExtension(certificate, signer, NID_key_usage, "critical,keyCertSign,cRLSign");
    } else {
        AddExtension(certificate, signer, NID_basic_constraints, "CA:FALSE");
        AddExtension(certificate, signer, NID_ext_key_usage, "serverAuth");
    }
    if (altNames != nullptr)
        AddExtension(certificate, signer, NID_subject_alt_name, altNames);
    // Signing comes last, since the signature covers the names, dates, key and extensions set
    // above; a later change would invalidate it. Without an issuer key the certificate's own key
    // signs.
    X509_sign(certificate, issuerKey != nullptr ? issuerKey : key, EVP_sha256());
    return {certificate, X509_free};
}

}  // namespace

TestCertificates::TestCertificates(const std::filesystem::path& folder)
{
    m_caKey = NewKey();
    m_caCertificate = NewCertificate(m_caKey.get(), "QClient Test CA", 1, -3600, 86400 * 30, nullptr, nullptr,
                                     nullptr, true);
    m_caFile = folder / "test-ca.pem";
    FILE* file = std::fopen(m_caFile.c_str(), "wb");
    if (file == nullptr)
        throw std::runtime_error("cannot write the CA file");
    // Only the certificate is written; the CA's private key stays in memory.
    PEM_write_X509(file, m_caCertificate.get());
    std::fclose(file);
}

TlsIdentity TestCertificates::Identity(Kind kind) const
{
    TlsIdentity identity;
    // Each call makes a fresh key, so two identities of the same kind differ although they share a
    // serial number.
    identity.key = NewKey();
    const char* names = "DNS:localhost,IP:127.0.0.1";
    switch (kind) {
    case Kind::Valid:
        identity.certificate = NewCertificate(identity.key.get(), "localhost", 2, -3600, 86400, m_caCertificate.get(),
                                              m_caKey.get(), names, false);
        break;
    case Kind::Expired:
        // Valid from three days ago until one day ago. All but the dates and the serial is as in
        // Valid, so a refusal can be put down to the expiry.
        identity.certificate = NewCertificate(identity.key.get(), "localhost", 3, -86400 * 3, -86400,
                                              m_caCertificate.get(), m_caKey.get(), names, false);
        break;
    case Kind::OtherName:
        // The common name changes along with the alternative names, so that no "localhost" is left
        // to match.
        identity.certificate = NewCertificate(identity.key.get(), "other.example", 4, -3600, 86400,
                                              m_caCertificate.get(), m_caKey.get(), "DNS:other.example", false);
        break;
    case Kind::SelfSigned:
        // Null issuer and issuer key make it sign itself; names and dates are good, which leaves
        // the missing CA signature as the ground for refusal.
        identity.certificate =
            NewCertificate(identity.key.get(), "localhost", 5, -3600, 86400, nullptr, nullptr, names, false);
        break;
    }
    return identity;
}

}  // namespace testing_support
