// The request of one transport document to the tax authority's web service: the SOAP
// envelope with its WS-Security header and document body, and its HTTP/1.0 framing. The
// builders take the rows as the submission read them and the three security texts, so
// the message is made (and tested) without a network; reading the rows, ciphering the
// credentials and sending are left to TransportSubmission and its helpers.
#pragma once

#include "platform/CString.h"

#include <cstdint>
#include <vector>

namespace companion {

// Separates the sub-fields of the additional-field texts (DCCACL, DCLACL, SYNACL).
inline constexpr char16_t kAdditionalFieldSeparator = u'\x0007';

// Columns of the document row, in the order of the header select.
enum TransportDocumentColumn : int {
    kDocCancelled = 0,   // DCCANU
    kDocAdditional,      // DCCACL
    kDocMovementDate,    // DCCDTA
    kDocMovementType,    // DCCTSF
    kDocCustomerTaxId,   // DCCNCT
    kDocCustomerName,    // DCCNOM
    kDocCustomerDetail,  // DCCMOR
    kDocCustomerCity,    // DCCLOC
    kDocCustomerPostal,  // DCCCPT
    kDocCustomerCountry, // DCCPAI
    kDocDeliveryDetail,  // DCCEMO
    kDocDeliveryCity,    // DCCELO
    kDocDeliveryPostal,  // DCCECP
    kDocDeliveryCountry, // DCCEPA
    kDocTime,            // DCCHOR (not used by the message)
    kDocVehicle,         // DCCVIA
    kDocEndDate,         // DCCDTD
    kDocEndTime,         // DCCHRD
    kDocKind,            // DCCTIP
    kDocColumnCount
};

// Columns of a line row, in the order of the line select.
enum TransportLineColumn : int {
    kLineNumber = 0,  // DCLLIN (ordering only)
    kLineDescription,
    kLineQuantity,
    kLineUnit,
    kLineUnitPrice,
    kLineOriginType,    // DCLOTP
    kLineOriginSeries,  // DCLOSR
    kLineOriginNumber,  // DCLOND
    kLineOriginLine,    // DCLOLN (not used)
    kLineOriginYear,    // DCLOEX (not used)
    kLineColumnCount
};

// Sub-fields of DCCACL that the message and the submission use.
inline constexpr int kLoadingDetailField = 15;
inline constexpr int kLoadingCityField = 16;
inline constexpr int kLoadingPostalField = 17;
inline constexpr int kLoadingCountryField = 18;
inline constexpr int kStatusFlagField = 19;
inline constexpr int kStartDateField = 20;
inline constexpr int kStartTimeField = 21;
inline constexpr int kDocumentCodeField = 12;
inline constexpr int kReverseFlagField = 26;

struct TransportCompany {
    CString taxNumber;   // COMPANY_TAXREGISTRATIONNUMBER
    CString name;        // COMPANY_NAME
    CString address;     // COMPANY_ADDRESS
    CString city;        // COMPANY_CITY
    CString postalCode;  // COMPANY_POSTALCODE
    CString country;     // COMPANY_COUNTRY
};

// Everything the body is made of. Rows shorter than their column count read as empty.
struct TransportDocument {
    TransportCompany company;
    CString documentType;
    CString series;
    uint32_t number = 0;
    std::vector<CString> header;              // TransportDocumentColumn order
    std::vector<std::vector<CString>> lines;  // TransportLineColumn order
};

// The three texts of the UsernameToken (see CredentialCipher.h).
struct SecurityTexts {
    CString nonce;
    CString password;
    CString created;
};

// Where the request goes: the host (with its port when the address names one) and the
// path ("" when the address has no "/" after the host).
struct ServiceTarget {
    CString host;
    CString path;
};

// The text with field n replaced by the value; separators are added until there are n.
CString SetDelimitedFieldByChar(const CString& text, int n, const CString& value, char16_t separator);

// A Portuguese postal code "NNNN-NNN place" cut to its two groups; anything else as it is.
CString FormatPostalCode(const CString& postalCode, const CString& country);

// "type series/number", as the request carries it and the answer must repeat it.
CString RequestedDocumentNumber(const CString& documentType, const CString& series, uint32_t number);

// The soapenv:Body element; false with one of the four address messages when an address
// that must be complete is not.
bool BuildTransportBody(const TransportDocument& document, CString& body, CString& message);
// The envelope: header with the user name and the security texts, then the body.
CString BuildTransportEnvelope(const CString& user, const SecurityTexts& security, const CString& body);
// Host and path of a service address.
ServiceTarget SplitServiceAddress(const CString& address);
// False for an address holding a blank or a control character, which would otherwise
// reach the request line and the Host header as they are.
bool IsUsableServiceAddress(const CString& address);
// The HTTP request around the envelope; Content-Length counts the envelope's UTF-8 bytes.
CString BuildHttpRequest(const CString& address, const CString& envelope);

}  // namespace companion
