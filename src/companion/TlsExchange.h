// One prepared HTTP request to the tax authority's web service over TLS with the device's
// client certificate (a PKCS #12 file), and everything the server sends back until it
// closes. The TLS functions are bound from the fiscal module's "ssleay32.dll" and
// "libeay32.dll"; the socket is the platform's. The server is checked as the device's
// other TLS clients check theirs (Internet settings TlsCaFile and TlsAcceptAnyCertificate).
#pragma once

#include "platform/CString.h"

#include <cstdint>

class CompanionInterface;

namespace companion {

// Device settings of the exchange (section kTransportSettings of CredentialCipher.h).
inline constexpr char16_t kTimeoutSetting[] = u"TimeoutSeconds";     // connect, handshake, each read
inline constexpr char16_t kMaxAnswerSetting[] = u"MaxAnswerBytes";   // bound of the answer
inline constexpr uint32_t kDefaultTimeoutSeconds = 60;
inline constexpr uint64_t kDefaultMaxAnswerBytes = 256ull * 1024 * 1024;

// Error numbers of the exchange beyond the handshake's and the write's.
inline constexpr int kAnswerTooLargeError = 230;
inline constexpr int kAnswerTimeoutError = 231;

uint32_t TransportTimeoutMilliseconds();
uint64_t TransportMaxAnswerBytes();

// Host and port of a service address as the exchange connects to them: every "http://"
// and "https://" removed, the text before the first "/", port 443 unless a ":" gives one.
void ServiceHostAndPort(const CString& address, CString& host, int& port);

// The answer (converted from UTF-8 once, whole); an empty text with the message set on
// failure. The request leaves only after the server passed the check.
CString SendTlsRequest(CompanionInterface& companion, const CString& address, const CString& request,
                       const CString& certificatePath, const CString& passphrase, CString& message);

}  // namespace companion
