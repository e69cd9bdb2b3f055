// The ciphered credentials of a transport document request: a fresh 16-byte session key
// enciphered with the tax authority's public RSA key (the Nonce) and texts enciphered with
// that key by AES-128 in ECB mode, all in Base64. The RSA and random functions are bound
// from the crypto library "libeay32.dll" of the fiscal module's library folder, whose
// handle the interface keeps for the TLS exchange too. The authority's certificate is a
// device setting; there is no built-in one.
#pragma once

#include "platform/CString.h"

class CompanionInterface;

namespace companion {

inline constexpr int kSessionKeyLength = 16;
// The AES output area holds two blocks, so a text may have at most 31 bytes.
inline constexpr int kMaxEncipheredTextBytes = 31;

// Device settings of the transport documents (section kTransportSettings).
inline constexpr char16_t kTransportSettings[] = u"TransportDocuments";
// The authority certificate: its Base64 body on one line, or the device path ("\...") of
// a PEM file. No default.
inline constexpr char16_t kAuthorityCertificateSetting[] = u"AuthorityCertificate";

// The authority certificate as PEM text; empty with the message set when the setting is
// missing or its file cannot be read.
CString AuthorityCertificatePem(CString& message);

// The interface's crypto library, loaded from its library path when it holds none; null
// with "Erro ao carregar ...!" in the message when it cannot be loaded.
void* LoadCryptoLibrary(CompanionInterface& companion, CString& message);

// Draws the session key and makes the Nonce; 1 on success, 0 with the message set (the
// key is then not to be used).
int CreateSessionKeyNonce(CompanionInterface& companion, unsigned char* sessionKey, CString& nonce,
                          CString& message);
// The Base64 form of the enciphered text; empty with the message set for an empty text or
// one of more than 31 bytes.
CString EncryptWithSessionKey(CompanionInterface& companion, const CString& text, const unsigned char* sessionKey,
                              CString& message);

}  // namespace companion
