// Certificates for the TLS tests, made at test time and never stored in the tree: a test
// CA and server identities signed by it for localhost and 127.0.0.1 (valid, expired, for
// another name) and a self-signed one. The CA certificate is written as a PEM file that
// the client under test is pointed at.
#pragma once

#include <openssl/evp.h>
#include <openssl/x509.h>

#include <filesystem>
#include <memory>
#include <string>

namespace testing_support {

// A certificate and its private key, as a TLS server presents them.
struct TlsIdentity {
    std::shared_ptr<X509> certificate;
    std::shared_ptr<EVP_PKEY> key;
};

class TestCertificates {
public:
    enum class Kind {
        Valid,        // signed by the test CA, localhost and 127.0.0.1, valid now
        Expired,      // signed by the test CA, ended yesterday
        OtherName,    // signed by the test CA, for other.example only
        SelfSigned,   // valid names, signed by itself
    };

    // Makes the CA and writes its certificate into the folder as "test-ca.pem".
    explicit TestCertificates(const std::filesystem::path& folder);

    const std::filesystem::path& CaFile() const { return m_caFile; }
    TlsIdentity Identity(Kind kind) const;

private:
    std::shared_ptr<X509> m_caCertificate;
    std::shared_ptr<EVP_PKEY> m_caKey;
    std::filesystem::path m_caFile;
};

}  // namespace testing_support
