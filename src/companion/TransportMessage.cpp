// The transport document request: body, envelope and HTTP framing, built element by
// element in the order the service reads them. Every value is XML-escaped; the address
// checks are the only failures.
#include "companion/TransportMessage.h"

#include "foundation/Conversions.h"
#include "foundation/DatePatterns.h"
#include "foundation/TextEscapes.h"
#include "foundation/Tokenizer.h"
#include "foundation/XmlText.h"

namespace companion {

namespace {

// Turns a loaded document into the text of one HTTP POST in three steps: the body from header,
// company and line columns, the envelope that adds the security header around it, then the request
// line and headers. Each step takes the finished text of the one before, and the body relies on
// XML prefixes that the envelope declares. Values are escaped as they enter an element, so
// finished pieces are joined as they are and must not be escaped again. No state is shared between
// calls except one constant empty text. Building the body fails only when a required address lacks
// a part.
constexpr char16_t kSoapNamespace[] = u"http://schemas.xmlsoap.org/soap/envelope/";
constexpr char16_t kDocumentNamespace[] = u"https://servicos.portaldasfinancas.gov.pt/sgdtws/documentosTransporte/";
constexpr char16_t kSecurityNamespace[] = u"http://schemas.xmlsoap.org/ws/2002/12/secext";

constexpr char16_t kCustomerTaxIdDefault[] = u"999999990";

// A row may be shorter than the column asked for; a negative or too large index reads as empty
// text. The result is a reference into the row or to the static text, so it stays valid only as
// long as the row lives and is unchanged.
const CString& Column(const std::vector<CString>& row, int index)
{
    static const CString empty;
    return index >= 0 && static_cast<size_t>(index) < row.size() ? row[static_cast<size_t>(index)] : empty;
}

bool IsDigit(char16_t unit)
{
    return unit >= u'0' && unit <= u'9';
}

struct Address {
    CString detail;
    CString city;
    CString postalCode;
    CString country;

    // The country does not count: an address with nothing but a country is treated as absent, and
    // the next choice is used instead.
    bool Present() const { return !detail.IsEmpty() || !city.IsEmpty() || !postalCode.IsEmpty(); }
};

// The first empty part of an address that must be complete, as its message; empty when
// all four parts are there.
CString MissingPart(const Address& address)
{
    if (address.detail.IsEmpty())
        return u"O documento não tem indicado a morada de carga!";
    if (address.city.IsEmpty())
        return u"O documento não tem indicado a localidade de carga!";
    if (address.postalCode.IsEmpty())
        return u"O documento não tem indicado o código postal de carga!";
    if (address.country.IsEmpty())
        return u"O documento não tem indicado o país de carga!";
    return CString();
}

// Only the value is escaped; the tag is written as given, so it must be a fixed name. An empty
// value still gives an opening and a closing tag.
CString Element(const char16_t* tag, const CString& value)
{
    // differs: transport-document-escaped
    return CString(u"<") + tag + u">" + XmlEscapeText(value) + u"</" + tag + u">";
}

// The address element: every non-empty part, or all four parts when required.
CString AddressElement(const char16_t* tag, const Address& address, bool required)
{
    CString text = CString(u"<") + tag + u">";
    if (required || !address.detail.IsEmpty())
        text += Element(u"Addressdetail", address.detail);
    if (required || !address.city.IsEmpty())
        text += Element(u"City", address.city);
    // The postal code is shortened here, using the country of the same address. The company's own
    // postal code does not pass through this function and is sent as stored.
    if (required || !address.postalCode.IsEmpty())
        text += Element(u"PostalCode", FormatPostalCode(address.postalCode, address.country));
    if (required || !address.country.IsEmpty())
        text += Element(u"Country", address.country);
    return text + u"</" + tag + u">";
}

// Cancellation is tested first, so a cancelled document gives A even when its status flag is also
// S. Both tests need a capital S; anything else ends as N.
CString MovementStatus(const std::vector<CString>& header, const CString& additional)
{
    if (Column(header, kDocCancelled) == u"S")
        return u"A";
    if (GetDelimitedField(additional, kStatusFlagField, kAdditionalFieldSeparator) == u"S")
        return u"T";
    return u"N";
}

// The prefix is recognised in either case: "pt123456789" becomes "123456789". Other country
// prefixes stay in the number.
CString CustomerTaxId(const CString& value)
{
    if (value.IsEmpty())
        return kCustomerTaxIdDefault;
    if (value.Left(2).CompareNoCase(CString(u"PT")) == 0)
        return value.Mid(2);
    return value;
}

}  // namespace

CString SetDelimitedFieldByChar(const CString& text, int n, const CString& value, char16_t separator)
{
    return SetDelimitedField(text, n, CString(separator), value);
}

// Cuts a place name written after a Portuguese code: "1000-001 LISBOA" becomes "1000-001". The
// length test comes first because the shape test reads the ninth character. That character must
// not be a digit, so "1000-0012" is returned whole, as is any code of another country.
CString FormatPostalCode(const CString& postalCode, const CString& country)
{
    if (postalCode.GetLength() <= 8)
        return postalCode;
    if (country.CompareNoCase(CString(u"PT")) != 0)
        return postalCode;
    const CString& p = postalCode;
    const bool shaped = IsDigit(p[0]) && IsDigit(p[1]) && IsDigit(p[2]) && IsDigit(p[3]) && !IsDigit(p[4]) &&
                        IsDigit(p[5]) && IsDigit(p[6]) && IsDigit(p[7]) && !IsDigit(p[8]);
    return shaped ? p.Left(8) : p;
}

// Type GT, series A and number 15 give "GT A/15".
CString RequestedDocumentNumber(const CString& documentType, const CString& series, uint32_t number)
{
    return documentType + u" " + series + u"/" + UIntToString(number);
}

// Works on a local text and assigns the body only at the end, so a failure leaves the caller's
// body as it was and puts the reason in the message. Success empties the message.
bool BuildTransportBody(const TransportDocument& document, CString& body, CString& message)
{
    const std::vector<CString>& h = document.header;
    const CString& additional = Column(h, kDocAdditional);
    // Several values share one header column as separated fields; this reads one of them by its
    // number.
    const auto sub = [&](int field) { return GetDelimitedField(additional, field, kAdditionalFieldSeparator); };
    const TransportCompany& company = document.company;

    CString text = u"<soapenv:Body><doc:envioDocumentoTransporteRequestElem>";
    text += Element(u"TaxRegistrationNumber", company.taxNumber);
    text += Element(u"CompanyName", company.name);
    text += u"<CompanyAddress>";
    text += Element(u"Addressdetail", company.address);
    text += Element(u"City", company.city);
    text += Element(u"PostalCode", company.postalCode);
    text += Element(u"Country", company.country);
    text += u"</CompanyAddress>";
    text += Element(u"DocumentNumber", RequestedDocumentNumber(document.documentType, document.series, document.number));
    text += Element(u"MovementStatus", MovementStatus(h, additional));
    text += Element(u"MovementDate", DateToIsoText(Column(h, kDocMovementDate)));
    text += Element(u"MovementType", Column(h, kDocMovementType));
    text += Element(u"CustomerTaxID", CustomerTaxId(Column(h, kDocCustomerTaxId)));

    const Address customer{Column(h, kDocCustomerDetail), Column(h, kDocCustomerCity), Column(h, kDocCustomerPostal),
                           Column(h, kDocCustomerCountry)};
    const Address delivery{Column(h, kDocDeliveryDetail), Column(h, kDocDeliveryCity), Column(h, kDocDeliveryPostal),
                           Column(h, kDocDeliveryCountry)};
    const Address loading{sub(kLoadingDetailField), sub(kLoadingCityField), sub(kLoadingPostalField),
                          sub(kLoadingCountryField)};
    const CString customerName = Column(h, kDocCustomerName);
    CString kind = Column(h, kDocKind);
    kind.MakeUpper();
    const CString reverseFlag = sub(kReverseFlagField);
    const bool reverse = reverseFlag == u"S" || reverseFlag == u"s";

    // For these two kinds the goods leave from the loading address and go to the other party,
    // unless the reverse flag swaps the ends. Every other kind takes the customer as the origin.
    if (kind == u"A" || kind == u"P") {
        if (customer.Present())
            text += AddressElement(u"CustomerAddress", customer, false);
        if (!customerName.IsEmpty())
            text += Element(u"CustomerName", customerName);
        // The delivery address wins over the customer's. With neither present the pointer is null
        // and that end of the movement is left out.
        const Address* other = delivery.Present() ? &delivery : customer.Present() ? &customer : nullptr;
        if (!reverse) {
            if (other != nullptr)
                text += AddressElement(u"AddressTo", *other, false);
            message = MissingPart(loading);
            if (!message.IsEmpty())
                return false;
            text += AddressElement(u"AddressFrom", loading, true);
        } else {
            // With the ends swapped, the loading address is the destination and is not checked for
            // completeness: its missing parts go out as empty elements.
            text += AddressElement(u"AddressTo", loading, true);
            if (other != nullptr)
                text += AddressElement(u"AddressFrom", *other, false);
        }
    } else {
        // The detail alone decides whether a destination is written; once it is, all four parts
        // appear, even empty ones.
        if (!loading.detail.IsEmpty())
            text += AddressElement(u"AddressTo", loading, true);
        message = MissingPart(customer);
        if (!message.IsEmpty())
            return false;
        text += AddressElement(u"AddressFrom", customer, true);
    }

    const CString& endDate = Column(h, kDocEndDate);
    const CString& endTime = Column(h, kDocEndTime);
    // The end is optional and needs both date and time, while the start is written in every case.
    if (!endDate.IsEmpty() && !endTime.IsEmpty())
        text += Element(u"MovementEndTime", DateToIsoText(endDate) + u"T" + TimeToIsoText(endTime));
    text += Element(u"MovementStartTime",
                    DateToIsoText(sub(kStartDateField)) + u"T" + TimeToIsoText(sub(kStartTimeField)));
    if (!Column(h, kDocVehicle).IsEmpty())
        text += Element(u"VehicleID", Column(h, kDocVehicle));

    for (const std::vector<CString>& line : document.lines) {
        text += u"<Line>";
        const CString& originType = Column(line, kLineOriginType);
        const CString& originSeries = Column(line, kLineOriginSeries);
        const CString& originNumber = Column(line, kLineOriginNumber);
        // One of the three is enough for a reference. An origin number that converts to 0 does not
        // count by itself, but the element carries its text as stored.
        if (!originType.IsEmpty() || !originSeries.IsEmpty() || StringToInt(originNumber) != 0)
            text += u"<OrderReferences>" +
                    Element(u"OriginatingON", originType + u" " + originSeries + u"/" + originNumber) +
                    u"</OrderReferences>";
        text += Element(u"ProductDescription", Column(line, kLineDescription));
        text += Element(u"Quantity", Column(line, kLineQuantity));
        text += Element(u"UnitOfMeasure", Column(line, kLineUnit));
        text += Element(u"UnitPrice", Column(line, kLineUnitPrice));
        text += u"</Line>";
    }
    text += u"</doc:envioDocumentoTransporteRequestElem></soapenv:Body>";
    body = text;
    message.Empty();
    return true;
}

// The body goes in unescaped because it is already markup. It uses the soapenv and doc prefixes
// declared on the root here, so renaming one means changing both functions.
CString BuildTransportEnvelope(const CString& user, const SecurityTexts& security, const CString& body)
{
    CString text = CString(u"<soapenv:Envelope xmlns:soapenv=\"") + kSoapNamespace + u"\" xmlns:doc=\"" +
                   kDocumentNamespace + u"\">";
    text += CString(u"<soapenv:Header><wss:Security xmlns:wss=\"") + kSecurityNamespace + u"\">";
    text += u"<wss:UsernameToken>";
    text += Element(u"wss:Username", user);
    text += Element(u"wss:Nonce", security.nonce);
    text += Element(u"wss:Password", security.password);
    text += Element(u"wss:Created", security.created);
    text += u"</wss:UsernameToken></wss:Security></soapenv:Header>";
    text += body;
    text += u"</soapenv:Envelope>";
    return text;
}

ServiceTarget SplitServiceAddress(const CString& address)
{
    CString rest = address;
    const int scheme = address.Find(CString(u"://"));
    if (scheme >= 0) {
        rest = address.Mid(scheme + 3);
        const int next = rest.Find(CString(u"://"));
        if (next >= 0)
            rest = rest.Left(next);
    }
    ServiceTarget target;
    const int slash = rest.Find(u'/');
    if (slash < 0) {
        target.host = rest;
    } else {
        target.host = rest.Left(slash);
        target.path = rest.Mid(slash);
    }
    return target;
}

// The address is written unescaped into the request line and the Host header, where a space would
// end the path and a line break would end the header. An empty address passes.
bool IsUsableServiceAddress(const CString& address)
{
    for (const char16_t unit : address.View())
        if (unit <= u' ' || unit == u'\x7f')
            return false;
    return true;
}

CString BuildHttpRequest(const CString& address, const CString& envelope)
{
    const ServiceTarget target = SplitServiceAddress(address);
    // The length counts UTF-8 bytes, the form in which the request is sent, not characters: "ç" is
    // one character but two bytes. Counting characters would make the server stop before the end
    // of the envelope.
    const size_t length = envelope.ToUtf8().size();
    // Under HTTP/1.0 the server closes the connection after its answer by default, and
    // SendTlsRequest reads until that close.
    CString request = u"POST " + target.path + u" HTTP/1.0\r\n";
    request += u"Content-Type: text/xml;charset=utf-8\r\n";
    request += u"Accept: text/xml\r\n";
    request += u"Host: " + target.host + u"\r\n";
    request += u"Content-Length: " + CString(std::to_string(length)) + u"\r\n\r\n";
    request += envelope;
    return request;
}

}  // namespace companion
