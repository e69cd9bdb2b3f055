// The transport document request without a network: the body for each kind of document
// (addresses, status, customer tax number, lines), the postal code rule, the sub-field
// writer, the envelope as well-formed XML (checked by xmllint) and the HTTP framing.
#include "companion/TransportMessage.h"
#include "foundation/Tokenizer.h"

#include "support/TempDir.h"
#include "support/Tools.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace companion;
using testing_support::HasTool;
using testing_support::RunTool;

namespace {

// The separator as a string, so that it can be joined with + to other texts.
const CString kSep(kAdditionalFieldSeparator);

// A DCCACL text with the given sub-fields set (the others empty), 27 fields in all.
CString Additional(const std::vector<std::pair<int, CString>>& fields)
{
    // The writer pads a short text and replaces a field that exists, so the pairs may come in any
    // order.
    CString text;
    for (const auto& [index, value] : fields)
        text = SetDelimitedFieldByChar(text, index, value, kAdditionalFieldSeparator);
    // Writing an empty value at index 27 pads the text to 27 separators, so all lower indexes
    // exist even when they were not given.
    return SetDelimitedFieldByChar(text, 27, CString(), kAdditionalFieldSeparator);
}

// A document that builds without error for each kind: the loading address and the customer address
// are both complete. Each test then changes only what it is about, so a new required value must be
// added here too.
TransportDocument BaseDocument()
{
    TransportDocument d;
    // The postal code keeps its place name on purpose: the company address is expected to show it
    // uncut, while the loading address has it removed.
    d.company = {u"500000000", u"Empresa & Filhos", u"Rua A, 1", u"Lisboa", u"1000-001 Lisboa", u"PT"};
    d.documentType = u"GT";
    d.series = u"A";
    d.number = 17;
    // The header must have its full size before the assignments below, which index it directly.
    d.header.assign(kDocColumnCount, CString());
    d.header[kDocAdditional] = Additional({{kLoadingDetailField, u"Armazém 3"},
                                           {kLoadingCityField, u"Porto"},
                                           {kLoadingPostalField, u"4000-123 Porto"},
                                           {kLoadingCountryField, u"PT"},
                                           {kStartDateField, u"20261215"},
                                           {kStartTimeField, u"083000"}});
    d.header[kDocMovementDate] = u"20261215";
    d.header[kDocMovementType] = u"GT";
    // The prefix is there to be removed: the body is expected to show 123456789.
    d.header[kDocCustomerTaxId] = u"PT123456789";
    d.header[kDocCustomerName] = u"Cliente <Um>";
    d.header[kDocCustomerDetail] = u"Av. B";
    d.header[kDocCustomerCity] = u"Braga";
    d.header[kDocCustomerPostal] = u"4700-001";
    d.header[kDocCustomerCountry] = u"PT";
    // The small letter checks that the kind is compared without regard to case; the test of
    // incomplete addresses uses the capital.
    d.header[kDocKind] = u"a";
    // The sixth to eighth values describe the originating document. Empty, empty and 0 mean there
    // is none, so this line must not produce OrderReferences.
    d.lines = {{u"1", u"Parafusos", u"10", u"UN", u"0.5", u"", u"", u"0", u"", u""}};
    return d;
}

std::string Body(const TransportDocument& d, std::string* message = nullptr)
{
    CString body, text;
    const bool built = BuildTransportBody(d, body, text);
    if (message != nullptr)
        *message = text.ToUtf8();
    // A failed build returns its message in place of the body, so a missing part is reported
    // together with the reason.
    return built ? body.ToUtf8() : std::string("FAILED: ") + text.ToUtf8();
}

bool Has(const std::string& text, const std::string& part)
{
    return text.find(part) != std::string::npos;
}

}  // namespace

TEST(TransportMessage, BodyCasesByKindFlagsAndValues)
{
    // The change is a plain function pointer, so the lambdas in the table cannot capture anything;
    // all they need must come through the document.
    struct Case {
        const char* name;
        void (*change)(TransportDocument&);
        std::vector<std::string> present;
        std::vector<std::string> absent;
    };
    // Expected parts that span several elements also fix their order and show that nothing stands
    // between them. Each case needs at least one present part, because a failed build would pass a
    // check for absent parts alone.
    const std::vector<Case> cases = {
        {"kind A: customer address, name, AddressTo from the customer, loading address from",
         [](TransportDocument&) {},
         {"<CustomerTaxID>123456789</CustomerTaxID><CustomerAddress><Addressdetail>Av. B</Addressdetail>"
          "<City>Braga</City><PostalCode>4700-001</PostalCode><Country>PT</Country></CustomerAddress>"
          "<CustomerName>Cliente &lt;Um&gt;</CustomerName>"
          "<AddressTo><Addressdetail>Av. B</Addressdetail><City>Braga</City><PostalCode>4700-001</PostalCode>"
          "<Country>PT</Country></AddressTo>"
          "<AddressFrom><Addressdetail>Armazém 3</Addressdetail><City>Porto</City><PostalCode>4000-123</PostalCode>"
          "<Country>PT</Country></AddressFrom>",
          "<MovementStatus>N</MovementStatus>", "<MovementDate>2026-12-15</MovementDate>",
          "<MovementStartTime>2026-12-15T08:30:00</MovementStartTime>",
          "<Line><ProductDescription>Parafusos</ProductDescription><Quantity>10</Quantity>"
          "<UnitOfMeasure>UN</UnitOfMeasure><UnitPrice>0.5</UnitPrice></Line>"
          "</doc:envioDocumentoTransporteRequestElem></soapenv:Body>",
          "<CompanyAddress><Addressdetail>Rua A, 1</Addressdetail><City>Lisboa</City>"
          "<PostalCode>1000-001 Lisboa</PostalCode><Country>PT</Country></CompanyAddress>"
          "<DocumentNumber>GT A/17</DocumentNumber>",
          "<CompanyName>Empresa &amp; Filhos</CompanyName>"},
         {"<OrderReferences>", "<MovementEndTime>", "<VehicleID>"}},
        {"kind P with a delivery address: AddressTo from the delivery address",
         [](TransportDocument& d) {
             // Only the delivery city is set. One value is enough to choose the delivery address,
             // its empty elements are left out, and nothing is filled in from the customer's
             // address in Braga.
             d.header[kDocKind] = u"P";
             d.header[kDocDeliveryCity] = u"Faro";
         },
         {"<AddressTo><City>Faro</City></AddressTo>"},
         {}},
        {"kind A without delivery, customer city only: AddressTo with only City, no Country",
         [](TransportDocument& d) {
             // With the city as the only value left, the customer still counts as having an
             // address, and both elements are written without the empty parts.
             d.header[kDocCustomerDetail] = CString();
             d.header[kDocCustomerPostal] = CString();
             d.header[kDocCustomerCountry] = CString();
         },
         {"<CustomerAddress><City>Braga</City></CustomerAddress>", "<AddressTo><City>Braga</City></AddressTo>"},
         {}},
        {"kind A, customer country alone counts as no address",
         [](TransportDocument& d) {
             // The country stays PT but does not make an address by itself. The name is cleared as
             // well, so that AddressFrom must follow the tax number directly.
             d.header[kDocCustomerDetail] = CString();
             d.header[kDocCustomerCity] = CString();
             d.header[kDocCustomerPostal] = CString();
             d.header[kDocCustomerName] = CString();
         },
         {"</CustomerTaxID><AddressFrom>"},
         {"<CustomerAddress>", "<AddressTo>", "<CustomerName>"}},
        {"reverse flag: AddressTo from the unchecked loading address, AddressFrom from the customer",
         [](TransportDocument& d) {
             // The flag is given as a small s and swaps the two addresses although the kind is
             // still A. The customer's address then takes the place of AddressFrom.
             d.header[kDocAdditional] = SetDelimitedFieldByChar(d.header[kDocAdditional], kReverseFlagField, u"s",
                                                                kAdditionalFieldSeparator);
             // An empty loading city stops the build when kind A uses it for AddressFrom. As
             // AddressTo it is not checked, and the empty element is written out.
             d.header[kDocAdditional] = SetDelimitedFieldByChar(d.header[kDocAdditional], kLoadingCityField,
                                                                CString(), kAdditionalFieldSeparator);
         },
         {"<AddressTo><Addressdetail>Armazém 3</Addressdetail><City></City><PostalCode>4000-123</PostalCode>"
          "<Country>PT</Country></AddressTo><AddressFrom><Addressdetail>Av. B</Addressdetail>"},
         {}},
        {"other kind: AddressTo from loading, AddressFrom from the customer, no customer elements",
         [](TransportDocument& d) { d.header[kDocKind] = u"X"; },
         {"</CustomerTaxID><AddressTo><Addressdetail>Armazém 3</Addressdetail>",
          "</AddressTo><AddressFrom><Addressdetail>Av. B</Addressdetail><City>Braga</City>"},
         {"<CustomerAddress>", "<CustomerName>"}},
        {"other kind with an empty loading detail: no AddressTo",
         [](TransportDocument& d) {
             // An empty kind is handled like X. Clearing the loading detail alone drops the whole
             // AddressTo, even though city, postal code and country are still set.
             d.header[kDocKind] = u"";
             d.header[kDocAdditional] = SetDelimitedFieldByChar(d.header[kDocAdditional], kLoadingDetailField,
                                                                CString(), kAdditionalFieldSeparator);
         },
         {"</CustomerTaxID><AddressFrom>"},
         {"<AddressTo>"}},
        {"cancelled wins over the status flag",
         [](TransportDocument& d) {
             // Both marks are set together: cancelled alone must decide, giving A and not the T
             // that the flag gives in the next case.
             d.header[kDocCancelled] = u"S";
             d.header[kDocAdditional] = SetDelimitedFieldByChar(d.header[kDocAdditional], kStatusFlagField, u"S",
                                                                kAdditionalFieldSeparator);
         },
         {"<MovementStatus>A</MovementStatus>"},
         {}},
        {"status flag gives T",
         [](TransportDocument& d) {
             // Without this flag and without a cancellation the status is N, as the first case
             // expects.
             d.header[kDocAdditional] = SetDelimitedFieldByChar(d.header[kDocAdditional], kStatusFlagField, u"S",
                                                                kAdditionalFieldSeparator);
         },
         {"<MovementStatus>T</MovementStatus>"},
         {}},
        {"empty customer tax id", [](TransportDocument& d) { d.header[kDocCustomerTaxId] = CString(); },
         {"<CustomerTaxID>999999990</CustomerTaxID>"}, {}},
        {"lower-case pt prefix removed", [](TransportDocument& d) { d.header[kDocCustomerTaxId] = u"pt987654321"; },
         {"<CustomerTaxID>987654321</CustomerTaxID>"}, {}},
        {"another country's prefix kept", [](TransportDocument& d) { d.header[kDocCustomerTaxId] = u"ES12345678Z"; },
         {"<CustomerTaxID>ES12345678Z</CustomerTaxID>"}, {}},
        {"end time, vehicle and a line with an origin",
         [](TransportDocument& d) {
             // The end time needs both date and time; it is written before the start time, and the
             // vehicle comes between the start time and the lines.
             d.header[kDocEndDate] = u"20261216";
             d.header[kDocEndTime] = u"180000";
             d.header[kDocVehicle] = u"AA-00-BB";
             // Type GT, series A and number 12 are joined to GT A/12, and the reference stands
             // before the description. The first line keeps its form without a reference.
             d.lines.push_back({u"2", u"Porcas", u"3", u"KG", u"1.25", u"GT", u"A", u"12", u"1", u"2026"});
         },
         {"<MovementEndTime>2026-12-16T18:00:00</MovementEndTime><MovementStartTime>",
          "</MovementStartTime><VehicleID>AA-00-BB</VehicleID><Line>",
          "<Line><OrderReferences><OriginatingON>GT A/12</OriginatingON></OrderReferences>"
          "<ProductDescription>Porcas</ProductDescription>"},
         {}},
        {"end date without time: no end time; empty start sub-fields give a bare T",
         [](TransportDocument& d) {
             // The base document has no end time, so setting the date alone must not produce the
             // element.
             d.header[kDocEndDate] = u"20261216";
             // Fifteen separators put the four loading values at indexes 15 to 18 and leave the
             // start date and time without content. The loading address stays complete so that the
             // build gets as far as the start time, where only the T between date and time
             // remains.
             d.header[kDocAdditional] = CString(u"\x0007\x0007\x0007\x0007\x0007\x0007\x0007\x0007\x0007\x0007"
                                                u"\x0007\x0007\x0007\x0007\x0007") +
                                        u"L" + kSep + u"C" + kSep + u"P" + kSep + u"PT";
         },
         {"<MovementStartTime>T</MovementStartTime>"},
         {"<MovementEndTime>"}},
        {"the values the service takes raw elsewhere are escaped here",
         [](TransportDocument& d) {
             // Between them the values hold the five characters that XML reserves, apart from the
             // greater-than sign, which the base customer name covers.
             d.company.taxNumber = u"5&0";
             // This changes MovementType only. DocumentNumber takes its type from d.documentType,
             // which is why it still begins with GT.
             d.header[kDocMovementType] = u"G<T";
             d.header[kDocCustomerTaxId] = u"1'2\"3";
             d.series = u"A&B";
         },
         {"<TaxRegistrationNumber>5&amp;0</TaxRegistrationNumber>", "<MovementType>G&lt;T</MovementType>",
          "<CustomerTaxID>1&apos;2&quot;3</CustomerTaxID>", "<DocumentNumber>GT A&amp;B/17</DocumentNumber>"},
         {}},
    };
    for (const Case& c : cases) {
        // Each case starts from a new document, so no change reaches the next one.
        TransportDocument d = BaseDocument();
        c.change(d);
        const std::string body = Body(d);
        for (const std::string& part : c.present)
            EXPECT_TRUE(Has(body, part)) << c.name << "\nmissing: " << part << "\nin: " << body;
        for (const std::string& part : c.absent)
            EXPECT_FALSE(Has(body, part)) << c.name << "\nunexpected: " << part;
    }
}

TEST(TransportMessage, IncompleteRequiredAddressesFailWithTheirMessages)
{
    struct Case {
        const char* kind;
        bool loading;  // the loading address (kinds A, P) or the customer's (others)
        // With loading set this is an index into the separated additional text, otherwise a column
        // of the header. The two ranges are unrelated and must not be mixed in a row.
        int field;
        const char* message;
    };
    // The address checked is the one that becomes AddressFrom: the loading address for kinds A and
    // P, the customer's for X. Both use the same four messages, so the customer rows speak of
    // loading too.
    const std::vector<Case> cases = {
        {"A", true, kLoadingDetailField, "O documento não tem indicado a morada de carga!"},
        {"A", true, kLoadingCityField, "O documento não tem indicado a localidade de carga!"},
        {"P", true, kLoadingPostalField, "O documento não tem indicado o código postal de carga!"},
        {"P", true, kLoadingCountryField, "O documento não tem indicado o país de carga!"},
        {"X", false, kDocCustomerDetail, "O documento não tem indicado a morada de carga!"},
        {"X", false, kDocCustomerCity, "O documento não tem indicado a localidade de carga!"},
        {"X", false, kDocCustomerPostal, "O documento não tem indicado o código postal de carga!"},
        {"X", false, kDocCustomerCountry, "O documento não tem indicado o país de carga!"},
    };
    for (const Case& c : cases) {
        TransportDocument d = BaseDocument();
        d.header[kDocKind] = c.kind;
        // One value is removed and the rest stay complete, so the message must name exactly that
        // value.
        if (c.loading)
            d.header[kDocAdditional] =
                SetDelimitedFieldByChar(d.header[kDocAdditional], c.field, CString(), kAdditionalFieldSeparator);
        else
            d.header[c.field] = CString();
        std::string message;
        CString body;
        CString text;
        EXPECT_FALSE(BuildTransportBody(d, body, text)) << c.kind << " " << c.field;
        EXPECT_EQ(text.ToUtf8(), c.message) << c.kind << " " << c.field;
    }
}

TEST(TransportMessage, PostalCodeIsCutOnlyForPortugueseCodesWithAPlaceName)
{
    struct Case {
        const char16_t* code;
        const char16_t* country;
        const char16_t* expected;
    };
    // The cut keeps the first eight characters. It needs the country PT in either case, a digit at
    // the start and a blank after the eighth character: 1000-0012 has a digit there and stays
    // whole. The fifth character need not be a hyphen, as 1000 001 shows.
    const std::vector<Case> cases = {
        {u"1000-001", u"PT", u"1000-001"},
        {u"1000-001 Lisboa", u"PT", u"1000-001"},
        {u"1000-001 Lisboa", u"pt", u"1000-001"},
        {u"1000-001 Lisboa", u"ES", u"1000-001 Lisboa"},
        {u"1000-0012", u"PT", u"1000-0012"},
        {u"1000 001 Lisboa", u"PT", u"1000 001"},
        {u"A000-001 Lisboa", u"PT", u"A000-001 Lisboa"},
        {u"12345678", u"PT", u"12345678"},
        {u"", u"PT", u""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(FormatPostalCode(c.code, c.country), CString(c.expected)) << CString(c.code).ToUtf8();
}

TEST(TransportMessage, DelimitedFieldWriterPadsOrReplaces)
{
    // The first text has one separator after a and four after b. Index 12 needs twelve before it,
    // so seven are added and then the value.
    const CString s = kSep;
    // Five separators: field 12 comes after seven more.
    EXPECT_EQ(SetDelimitedFieldByChar(u"a" + s + u"b" + s + s + s + s, 12, u"X", kAdditionalFieldSeparator),
              u"a" + s + u"b" + s + s + s + s + CString(kAdditionalFieldSeparator, 7) + u"X");
    // Twenty fields: the rest is kept.
    CString twenty;
    // Each field holds its own index, so a field that moved would be noticed in the comparison
    // below.
    for (int i = 0; i < 20; ++i)
        twenty += (i ? s : CString()) + CString(std::to_string(i));
    const CString replaced = SetDelimitedFieldByChar(twenty, 12, u"CODE", kAdditionalFieldSeparator);
    for (int i = 0; i < 20; ++i)
        EXPECT_EQ(GetDelimitedField(replaced, i, kAdditionalFieldSeparator),
                  i == 12 ? CString(u"CODE") : CString(std::to_string(i)));
    // Exactly twelve separators: the last field is replaced.
    const CString twelve = CString(kAdditionalFieldSeparator, 12) + u"old";
    // The old value ends with the text and not with a separator, and it must still be replaced as
    // a whole.
    EXPECT_EQ(SetDelimitedFieldByChar(twelve, 12, u"new", kAdditionalFieldSeparator),
              CString(kAdditionalFieldSeparator, 12) + u"new");
    // Index 0 needs no separator before it, so an empty text becomes just the value.
    EXPECT_EQ(SetDelimitedFieldByChar(u"", 0, u"v", kAdditionalFieldSeparator), CString(u"v"));
    EXPECT_EQ(SetDelimitedFieldByChar(u"a" + s + u"b", 0, u"v", kAdditionalFieldSeparator), u"v" + s + u"b");
}

TEST(TransportMessage, ServiceAddressGivesHostAndPath)
{
    struct Case {
        const char16_t* address;
        const char16_t* host;
        const char16_t* path;
    };
    // The port stays with the host, a missing path stays empty instead of becoming a slash, and
    // the scheme may be absent. In the last row everything from the second :// on is dropped,
    // which leaves /x as the path.
    const std::vector<Case> cases = {
        {u"https://servicos.example:701/sgdtws/documentosTransporte", u"servicos.example:701",
         u"/sgdtws/documentosTransporte"},
        {u"https://servicos.example", u"servicos.example", u""},
        {u"servicos.example/ws", u"servicos.example", u"/ws"},
        {u"http://a.example/x://b.example/y", u"a.example", u"/x"},
    };
    for (const Case& c : cases) {
        const ServiceTarget t = SplitServiceAddress(c.address);
        EXPECT_EQ(t.host, CString(c.host)) << CString(c.address).ToUtf8();
        EXPECT_EQ(t.path, CString(c.path)) << CString(c.address).ToUtf8();
    }
    EXPECT_TRUE(IsUsableServiceAddress(u"https://a.example:701/ws"));
    // The request puts the path into its first line and the host into a header. A blank, a tab or
    // a line break there would change how the request is split up, so such addresses are refused.
    for (const char16_t* bad : {u"https://a.example/ws\r\nX-Injected: 1", u"https://a.example/w s", u"a\tb"})
        EXPECT_FALSE(IsUsableServiceAddress(bad)) << CString(bad).ToUtf8();
}

TEST(TransportMessage, HttpFramingCountsTheEnvelopesUtf8Bytes)
{
    // The envelope has 11 characters, but ç and ã take two bytes each in UTF-8. Content-Length
    // must therefore be 13; counting characters would cut off the end of the body.
    const CString envelope = u"<x>ação</x>";
    const std::string request = BuildHttpRequest(u"https://host.example:701/sgdtws/x", envelope).ToUtf8();
    EXPECT_EQ(request,
              "POST /sgdtws/x HTTP/1.0\r\nContent-Type: text/xml;charset=utf-8\r\nAccept: text/xml\r\n"
              "Host: host.example:701\r\nContent-Length: 13\r\n\r\n<x>ação</x>");
    const std::string bare = BuildHttpRequest(u"https://host.example", envelope).ToUtf8();
    // The 16 characters are POST, two blanks, the eight of HTTP/1.0 and the line end. The path is
    // not replaced by a slash.
    EXPECT_EQ(bare.substr(0, 16), "POST  HTTP/1.0\r\n") << "an empty path leaves two blanks";
}

TEST(TransportMessage, EnvelopeIsWellFormedXml)
{
    if (!HasTool("xmllint"))
        GTEST_SKIP() << "xmllint is not installed";
    TransportDocument d = BaseDocument();
    // The vehicle, the description and the unit carry reserved characters, so a value written
    // without escaping would make xmllint fail.
    d.header[kDocVehicle] = u"V&1";
    d.lines.push_back({u"2", u"<b>\"x\"</b>", u"1", u"M'", u"2", u"GT", u"B", u"3", u"", u""});
    CString body, message;
    ASSERT_TRUE(BuildTransportBody(d, body, message)) << message.ToUtf8();
    // The three values are nonce, password and creation time, in that order. The user name is
    // escaped here, whereas the body is already XML and goes in as it is.
    const CString envelope = BuildTransportEnvelope(u"user&<1>", {u"bm9uY2U=", u"cA==", u"Yw=="}, body);
    const std::string text = envelope.ToUtf8();
    // Searching backwards from position 0 can only match at the start, so nothing may stand before
    // the envelope element, not even an XML declaration.
    EXPECT_EQ(text.rfind("<soapenv:Envelope xmlns:soapenv=\"http://schemas.xmlsoap.org/soap/envelope/\" xmlns:doc=", 0),
              0u);
    EXPECT_TRUE(Has(text, "<wss:Security xmlns:wss=\"http://schemas.xmlsoap.org/ws/2002/12/secext\">"
                          "<wss:UsernameToken><wss:Username>user&amp;&lt;1&gt;</wss:Username>"
                          "<wss:Nonce>bm9uY2U=</wss:Nonce><wss:Password>cA==</wss:Password>"
                          "<wss:Created>Yw==</wss:Created></wss:UsernameToken></wss:Security></soapenv:Header>"
                          "<soapenv:Body>"));
    EXPECT_EQ(text.find('\n'), std::string::npos);
    const testing_support::TempDir folder;
    const auto path = folder.WriteFile("envelope.xml", text);
    // The tool's error text is joined to its output so that a failure shows where the XML is
    // broken. It checks only that the text is well formed, not that it fits a schema.
    const auto lint = RunTool({"xmllint", "--noout", path.string()}, {}, testing_support::ToolErrors::kIntoOutput);
    EXPECT_EQ(lint.exitCode, 0) << lint.output;
}
