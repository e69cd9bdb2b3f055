// The transport document submission's own settings and helpers beside
// SubmitTransportDocument (declared in TransportDocument.h): the certificate passphrases
// and the credential key (secrets of the device settings' Keys section, never logged or
// shown) and the decoding of stored credentials.
#pragma once

#include "platform/CString.h"

class CompanionInterface;

namespace companion {

// Names of the secrets in the Keys section; their defaults are the program's own values.
inline constexpr char16_t kTestCertificatePassphraseSetting[] = u"TransportTestCertificatePassphrase";
inline constexpr char16_t kCertificatePassphraseSetting[] = u"TransportCertificatePassphrase";
inline constexpr char16_t kCredentialKeySetting[] = u"TransportCredentialKey";

// The client certificate files, in the library folder (direct) or the relaying PC's
// program folder (relayed).
inline constexpr char16_t kCertificateFile[] = u"Certificado_BRQ_EF.pfx";
inline constexpr char16_t kTestCertificateFile[] = u"Certificado_BRQ_EF_Teste.pfx";

CString TestCertificatePassphrase();
CString CertificatePassphrase();
CString CredentialKey();

// A text that begins with "ENCRYPTED:" (case ignored) deciphered with the current user's
// key; any other text as it is. A deciphering error is shown in a message box and the
// (possibly empty) deciphered text is returned all the same.
CString DecodeStoredCredential(CompanionInterface& companion, const CString& text);

}  // namespace companion
