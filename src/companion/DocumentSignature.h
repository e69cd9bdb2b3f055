// The document signature of the fiscal module: RSA PKCS #1 v1.5 with SHA-1 over the low
// bytes of a document text, with the key pair of the country setting ("AO" has its own,
// every other country shares one). The operations are CompanionInterface's
// (DocumentSignature.cpp); here are the names of the key settings.
#pragma once

#include "platform/CString.h"

#include <string>

// Settings of the "Keys" section: each a one-line Base64 body of the key (PKCS #1 RSA
// private key; subject-public-key-info public key) or the device path of a PEM file.
constexpr const char16_t* kSigningPrivateKeyAoSetting = u"SigningPrivateKeyAO";
constexpr const char16_t* kSigningPublicKeyAoSetting = u"SigningPublicKeyAO";
constexpr const char16_t* kSigningPrivateKeySetting = u"SigningPrivateKey";
constexpr const char16_t* kSigningPublicKeySetting = u"SigningPublicKey";

// The PEM text of a key setting's value (a Base64 body is given the marker lines of the
// PEM label); empty when the setting is empty or its file cannot be read.
std::string SigningKeyPem(const CString& settingValue, const char* pemLabel);
