// The keys of the companion product's users and the password cipher that protects them:
// a user's PKCS #8 private key is kept enciphered with the user's password, the data key
// enciphered with the user's RSA public key. The operations of CompanionInterface that
// read and re-protect them are in UserKeys.cpp; here are the cipher functions they use.
#pragma once

#include "platform/CString.h"

#include <optional>
#include <vector>

// The names of the two fixed values in the settings' "Keys" section.
constexpr const char16_t* kUserDataSaltSetting = u"UserDataSalt";
constexpr const char16_t* kMigrationPasswordSetting = u"MigrationPassword";

// Bytes that are overwritten with zeros when they go.
class SecretBytes {
public:
    SecretBytes() = default;
    explicit SecretBytes(size_t count) : m_bytes(count) {}
    ~SecretBytes();
    SecretBytes(SecretBytes&& other) noexcept : m_bytes(std::move(other.m_bytes)) {}
    SecretBytes& operator=(SecretBytes&& other) noexcept;
    SecretBytes(const SecretBytes&) = delete;
    SecretBytes& operator=(const SecretBytes&) = delete;

    unsigned char* data() { return m_bytes.data(); }
    const unsigned char* data() const { return m_bytes.data(); }
    size_t size() const { return m_bytes.size(); }
    void resize(size_t count);
    // The bytes as UTF-8 text.
    CString ToText() const;

private:
    std::vector<unsigned char> m_bytes;
};

// Overwrites a text's units with zeros and empties it.
void WipeText(CString& text);

// Base64 (one line) of a 16-byte random vector followed by the AES-256-CBC cipher text of
// the bytes with PKCS #7 padding, under the PBKDF2-HMAC-SHA-256 key (10000 iterations) of
// the password's UTF-8 bytes and the salt's low bytes. Empty for no bytes and on failure.
CString EncryptWithUserPassword(const unsigned char* bytes, size_t length, const CString& password,
                                const CString& salt);
// The bytes back; nothing when the padding or the block count is wrong (normally a wrong
// password). A text of one vector or less gives no bytes.
std::optional<SecretBytes> DecryptWithUserPassword(const CString& text, const CString& password,
                                                   const CString& salt);
// RSA PKCS #1 v1.5 deciphering of the Base64 cipher text (big-endian, as RSA writes it)
// with the Base64 PKCS #8 private key; nothing on any failure.
std::optional<SecretBytes> DecryptWithPrivateKey(const CString& cipherText, const CString& privateKey);
