// The companion users' keys: reading a user's keys with the password, re-protecting the
// private key with a new password (and leaving a migrated key in the ordinary form), and
// enciphering texts with the loaded data key. The loaded keys are the module's one
// shared state: held under a lock, wiped when they are replaced, never logged.
#include "companion/UserKeys.h"

#include "companion/CompanionInterface.h"
#include "foundation/Base64.h"
#include "foundation/CipherContainer.h"
#include "foundation/Digest.h"
#include "foundation/HexText.h"
#include "platform/Settings.h"
#include "runtime/Query.h"

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/rand.h>
#include <openssl/rsa.h>
#include <openssl/x509.h>

#include <memory>
#include <mutex>
#include <string>

namespace {

constexpr int kIterations = 10000;
constexpr size_t kBlock = 16;
constexpr const char16_t* kMigrationPrefix = u"MIGRATIONV50:";
constexpr const char16_t* kReadFailure = u"Error reading user data!\r\n";
constexpr const char16_t* kUpdateFailure = u"Error updating user data!\r\n";

// The keys of the user read last with the right password; both empty when none is loaded.
struct LoadedKeys {
    std::mutex lock;
    CString userKey;      // the data key, in clear
    CString privateKey;   // Base64 of the PKCS #8 private key, in clear
    CString user;         // whose keys they are
};

LoadedKeys& Loaded()
{
    static auto* keys = new LoadedKeys;  // lives until the program ends
    return *keys;
}

// Called with the lock held.
void UnloadKeys(LoadedKeys& keys)
{
    WipeText(keys.userKey);
    WipeText(keys.privateKey);
    keys.user.Empty();
}

std::string Utf8(const CString& text)
{
    return text.ToUtf8();
}

void WipeString(std::string& text)
{
    OPENSSL_cleanse(text.data(), text.size());
    text.clear();
}

// The 32-byte AES key of a password: PBKDF2-HMAC-SHA-256 of its UTF-8 bytes.
bool DeriveKey(const CString& password, const CString& salt, unsigned char key[32])
{
    std::string bytes = Utf8(password);
    CString hex = Pbkdf2Sha256Hex(bytes.data(), bytes.size(), salt, kIterations);
    WipeString(bytes);
    int count = 0;
    std::unique_ptr<unsigned char[]> derived = HexTextToBytes(hex, &count);
    WipeText(hex);
    if (!derived || count != 32)
        return false;
    std::copy(derived.get(), derived.get() + 32, key);
    OPENSSL_cleanse(derived.get(), 32);
    return true;
}

// The Base64 text's low bytes decoded, line breaks left out first when asked.
std::vector<unsigned char> DecodeBase64(const CString& text, bool removeLineBreaks)
{
    std::string narrow;
    narrow.reserve(static_cast<size_t>(text.GetLength()));
    for (char16_t unit : text.View()) {
        if (removeLineBreaks && (unit == u'\r' || unit == u'\n'))
            continue;
        narrow += static_cast<char>(unit & 0xFF);
    }
    Base64 coder;
    coder.Decode(narrow.data(), static_cast<int>(narrow.size()), false);
    const unsigned char* decoded = coder.GetDecodedData();
    return std::vector<unsigned char>(decoded, decoded + coder.GetDecodedLength());
}

CString EncodeBase64(const unsigned char* bytes, size_t count)
{
    Base64 coder;
    coder.Encode(bytes, static_cast<int>(count));
    return CString(coder.GetEncodedText());
}

CString Salt()
{
    return platform::GetKeySetting(kUserDataSaltSetting, CString());
}

CString MigrationPassword()
{
    return platform::GetKeySetting(kMigrationPasswordSetting, CString());
}

// Stores the private key enciphered with the password into the user's row.
CString StorePrivateKey(Database* database, const CString& user, const CString& privateKey, const CString& password,
                        const CString& salt)
{
    std::string bytes = Utf8(privateKey);
    const CString protectedKey =
        EncryptWithUserPassword(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(), password, salt);
    WipeString(bytes);
    if (protectedKey.IsEmpty())
        return CString(kUpdateFailure) + u"Unable to crypt user private key with new password.";
    Query query(database);
    // The user name and the key text are bound, never spliced into the statement.
    if (!query.ExecuteWithValues(
            u"Update BRUSR Set USRACL=SetString(USRACL, 6, ?, 7), USRST3='N' Where USRUSR=? COLLATE NOCASE",
            {protectedKey, user}))
        return CString(kUpdateFailure) + query.errorText;
    return CString();
}

}  // namespace

SecretBytes::~SecretBytes()
{
    if (!m_bytes.empty())
        OPENSSL_cleanse(m_bytes.data(), m_bytes.size());
}

SecretBytes& SecretBytes::operator=(SecretBytes&& other) noexcept
{
    if (this != &other) {
        if (!m_bytes.empty())
            OPENSSL_cleanse(m_bytes.data(), m_bytes.size());
        m_bytes = std::move(other.m_bytes);
    }
    return *this;
}

void SecretBytes::resize(size_t count)
{
    if (count < m_bytes.size())
        OPENSSL_cleanse(m_bytes.data() + count, m_bytes.size() - count);
    m_bytes.resize(count);
}

CString SecretBytes::ToText() const
{
    return CString::FromUtf8(std::string_view(reinterpret_cast<const char*>(m_bytes.data()), m_bytes.size()));
}

void WipeText(CString& text)
{
    for (int index = 0; index < text.GetLength(); ++index)
        text.SetAt(index, u'\0');
    text.Empty();
}

CString EncryptWithUserPassword(const unsigned char* bytes, size_t length, const CString& password,
                                const CString& salt)
{
    if (length == 0)
        return CString();
    unsigned char key[32];
    if (!DeriveKey(password, salt, key))
        return CString();
    SecretBytes output(kBlock + kBlock * (length / kBlock + 1));
    CString result;
    if (RAND_bytes(output.data(), static_cast<int>(kBlock)) == 1) {
        Rijndael cipher;
        if (cipher.Init(Rijndael::kModeCbc, Rijndael::kEncrypt, key, Rijndael::kKey32Bytes, output.data()) ==
            Rijndael::kSuccess) {
            const int written = cipher.PadEncrypt(bytes, static_cast<int>(length), output.data() + kBlock);
            if (written > 0)
                result = EncodeBase64(output.data(), kBlock + static_cast<size_t>(written));
        }
    }
    OPENSSL_cleanse(key, sizeof key);
    return result;
}

std::optional<SecretBytes> DecryptWithUserPassword(const CString& text, const CString& password,
                                                   const CString& salt)
{
    unsigned char key[32];
    if (!DeriveKey(password, salt, key))
        return std::nullopt;
    std::vector<unsigned char> decoded = DecodeBase64(text, true);
    std::optional<SecretBytes> result;
    if (decoded.size() <= kBlock) {
        result.emplace();
    } else if ((decoded.size() - kBlock) % kBlock == 0) {
        const size_t count = decoded.size() - kBlock;
        SecretBytes plain(count);
        Rijndael cipher;
        if (cipher.Init(Rijndael::kModeCbc, Rijndael::kDecrypt, key, Rijndael::kKey32Bytes, decoded.data()) ==
                Rijndael::kSuccess &&
            cipher.BlockDecrypt(decoded.data() + kBlock, static_cast<int>(count * 8), plain.data()) ==
                static_cast<int>(count * 8)) {
            // PKCS #7: the last byte n from 1 to 16, and the last n bytes all n.
            const unsigned char pad = plain.data()[count - 1];
            bool valid = pad >= 1 && pad <= kBlock;
            for (size_t index = 0; valid && index < pad; ++index)
                valid = plain.data()[count - 1 - index] == pad;
            if (valid) {
                plain.resize(count - pad);
                result = std::move(plain);
            }
        }
    }
    OPENSSL_cleanse(key, sizeof key);
    return result;
}

std::optional<SecretBytes> DecryptWithPrivateKey(const CString& cipherText, const CString& privateKey)
{
    std::vector<unsigned char> der = DecodeBase64(privateKey, true);
    const unsigned char* cursor = der.data();
    PKCS8_PRIV_KEY_INFO* info = d2i_PKCS8_PRIV_KEY_INFO(nullptr, &cursor, static_cast<long>(der.size()));
    OPENSSL_cleanse(der.data(), der.size());
    if (info == nullptr)
        return std::nullopt;
    EVP_PKEY* key = EVP_PKCS82PKEY(info);
    PKCS8_PRIV_KEY_INFO_free(info);
    if (key == nullptr)
        return std::nullopt;
    std::optional<SecretBytes> result;
    const std::vector<unsigned char> cipher = DecodeBase64(cipherText, false);
    EVP_PKEY_CTX* context = EVP_PKEY_CTX_new(key, nullptr);
    size_t length = 0;
    if (context != nullptr && EVP_PKEY_base_id(key) == EVP_PKEY_RSA && EVP_PKEY_decrypt_init(context) == 1 &&
        EVP_PKEY_CTX_set_rsa_padding(context, RSA_PKCS1_PADDING) == 1) {
        // A wrong key must fail, not give random bytes (libraries that offer implicit
        // rejection take this; older ones do not know it and fail without it anyway).
        EVP_PKEY_CTX_ctrl_str(context, "rsa_pkcs1_implicit_rejection", "0");
        if (EVP_PKEY_decrypt(context, nullptr, &length, cipher.data(), cipher.size()) == 1) {
            SecretBytes plain(length);
            if (EVP_PKEY_decrypt(context, plain.data(), &length, cipher.data(), cipher.size()) == 1) {
                plain.resize(length);
                result = std::move(plain);
            }
        }
    }
    EVP_PKEY_CTX_free(context);
    EVP_PKEY_free(key);
    return result;
}

CString CompanionInterface::ReadUserData(const CString& user, const CString& password)
{
    LoadedKeys& keys = Loaded();
    std::lock_guard<std::mutex> guard(keys.lock);
    UnloadKeys(keys);
    const CString salt = Salt();
    // differs: fixed-keys-configured
    if (salt.IsEmpty())
        return CString(kReadFailure) + FiscalSettingNotConfigured(kUserDataSaltSetting);
    Query query(m_database);
    // The user name is bound, never spliced into the statement.
    if (!query.ExecuteWithValues(u"Select ExtractString(USRACL, 4, 7), ExtractString(USRACL, 5, 7), "
                                 u"ExtractString(USRACL, 6, 7) From BRUSR Where USRUSR=? COLLATE NOCASE",
                                 {user}, true))
        return CString(kReadFailure) + query.errorText;
    if (!query.MoveFirst())
        return CString(kReadFailure) + u"User not found.";
    CString storedDataKey = query.GetField(0);
    CString storedPrivateKey = query.GetField(2);
    if (storedDataKey.IsEmpty())
        return CString();  // a user without keys: none is loaded

    CString privateKey;
    const CString prefix = kMigrationPrefix;
    if (storedPrivateKey.Left(prefix.GetLength()) == prefix) {
        const CString migration = MigrationPassword();
        // differs: fixed-keys-configured
        if (migration.IsEmpty())
            return CString(kReadFailure) + FiscalSettingNotConfigured(kMigrationPasswordSetting);
        std::optional<SecretBytes> plain =
            DecryptWithUserPassword(storedPrivateKey.Mid(prefix.GetLength()), migration, salt);
        if (!plain)
            return CString(kReadFailure) + u"Unable to access user private key!";
        privateKey = plain->ToText();
        // The key goes back under the user's own password, so the prefix never stays.
        const CString stored = StorePrivateKey(m_database, user, privateKey, password, salt);
        if (!stored.IsEmpty()) {
            WipeText(privateKey);
            return stored;
        }
    } else {
        std::optional<SecretBytes> plain = DecryptWithUserPassword(storedPrivateKey, password, salt);
        if (!plain)
            return CString(kReadFailure) + u"Unable to access user private key!";
        privateKey = plain->ToText();
    }
    std::optional<SecretBytes> dataKey = DecryptWithPrivateKey(storedDataKey, privateKey);
    if (!dataKey) {
        WipeText(privateKey);
        return CString(kReadFailure) + u"Unable to access encryption key!";
    }
    keys.userKey = dataKey->ToText();
    keys.privateKey = privateKey;
    WipeText(privateKey);
    keys.user = user;
    if (keys.userKey.IsEmpty() || keys.privateKey.IsEmpty())
        UnloadKeys(keys);  // a key is loaded only when both texts are there
    return CString();
}

CString CompanionInterface::UpdateUserPassword(const CString& user, const CString& newPassword)
{
    LoadedKeys& keys = Loaded();
    std::lock_guard<std::mutex> guard(keys.lock);
    if (keys.userKey.IsEmpty() || keys.privateKey.IsEmpty())
        return CString();
    // Another user's row would receive this user's private key and lose its own data
    // key for good.
    // differs: companion-requests-checked
    if (keys.user.CompareNoCase(user) != 0)
        return CString(kUpdateFailure) + u"The keys of that user are not loaded!";
    const CString salt = Salt();
    // differs: fixed-keys-configured
    if (salt.IsEmpty())
        return CString(kUpdateFailure) + FiscalSettingNotConfigured(kUserDataSaltSetting);
    return StorePrivateKey(m_database, user, keys.privateKey, newPassword, salt);
}

namespace {

// The salt and password that protect texts: the loaded user's key, or the migration
// password while no user is loaded. The setting that is missing, or an empty text.
CString TextCipherSecrets(CString& salt, CString& password)
{
    salt = Salt();
    {
        LoadedKeys& keys = Loaded();
        std::lock_guard<std::mutex> guard(keys.lock);
        password = keys.userKey;
    }
    if (password.IsEmpty())
        password = MigrationPassword();
    if (!salt.IsEmpty() && !password.IsEmpty())
        return CString();
    WipeText(password);
    // differs: fixed-keys-configured
    return FiscalSettingNotConfigured(salt.IsEmpty() ? kUserDataSaltSetting : kMigrationPasswordSetting);
}

}  // namespace

CString CompanionInterface::EncryptText(const CString& text, CString& result)
{
    const CString failure = u"Unable to encrypt text with user password!";
    CString salt;
    CString password;
    if (const CString missing = TextCipherSecrets(salt, password); !missing.IsEmpty())
        return failure + u"\r\n" + missing;
    std::string bytes = Utf8(text);
    result = EncryptWithUserPassword(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(), password, salt);
    WipeString(bytes);
    WipeText(password);
    return result.IsEmpty() ? failure : CString();
}

CString CompanionInterface::DecryptText(const CString& text, CString& result)
{
    const CString failure = u"Unable to decrypt text with user password!";
    CString salt;
    CString password;
    if (const CString missing = TextCipherSecrets(salt, password); !missing.IsEmpty())
        return failure + u"\r\n" + missing;
    std::optional<SecretBytes> plain = DecryptWithUserPassword(text, password, salt);
    WipeText(password);
    if (!plain)
        return failure;
    result = plain->ToText();
    return CString();
}

CString CompanionInterface::GetCurrentUserKey() const
{
    LoadedKeys& keys = Loaded();
    std::lock_guard<std::mutex> guard(keys.lock);
    return keys.userKey;
}
