// The whole submission of a transport document from the companion tables: directly over
// TLS to a loopback stand-in of the tax authority (which logs the request; the test checks
// the framing, the XML, the Nonce with the authority's key and the credentials with the
// session key), relayed through the synchronisation server's scripted peer, with the
// connection of each mode brought up through the dial-up service; the answer's checks and
// the document code in DCCACL, and what is refused before anything is sent.
#include "companion/CredentialCipher.h"
#include "companion/TransportDocument.h"
#include "companion/TransportMessage.h"
#include "companion/TransportSubmission.h"

#include "TransportTestSupport.h"
#include "foundation/Base64.h"
#include "foundation/Calendar.h"
#include "foundation/Conversions.h"
#include "foundation/StringCipher.h"
#include "foundation/TimeStamps.h"
#include "foundation/Tokenizer.h"
#include "platform/DialUp.h"
#include "runtime/AppState.h"
#include "support/CompanionFixture.h"
#include "support/ScriptedPeer.h"
#include "support/SyncPeerRequests.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <ctime>

using namespace companion;
using namespace transport_tests;
using testing_support::PeerStep;
using Kind = testing_support::TestCertificates::Kind;
using Script = std::vector<PeerStep>;

namespace {

// Seals the production certificate file and stands in the settings. The test certificate file is
// sealed with TestCertificatePassphrase() instead, so neither passphrase opens the other file.
constexpr char kPassphrase[] = "Cert-Pass-42";
constexpr char kFieldKey[] = "Kd4Rw8Nq2Zt6Hv0Jx3Mb7Cs1Lp5Fg9Ye2Ua6Oi4Te8Wr3Qn7Bm1Xk0";
// Exactly 16 bytes, one full AES block. With the padding that openssl removes by default, its
// ciphertext is 32 bytes, so this length also covers the extra padding block.
const CString kServicePassword = u"senha-secreta-16";
// The fixture creates the companion file with this key and Submit opens it again through its own
// Database, so both must use the same one.
const CString kCompanionKey = u"companion-key";

// Wraps the inner elements in the HTTP head, the SOAP envelope and a namespaced response element,
// so the submission has to find its fields below several levels.
std::string Answer(const std::string& inner)
{
    return "HTTP/1.1 200 OK\r\nContent-Type: text/xml;charset=utf-8\r\n\r\n"
           "<S:Envelope xmlns:S=\"http://schemas.xmlsoap.org/soap/envelope/\"><S:Body>"
           "<ns2:envioDocumentoTransporteResponseElem xmlns:ns2=\"https://servicos.example/sgdtws/\">" +
           inner + "</ns2:envioDocumentoTransporteResponseElem></S:Body></S:Envelope>";
}

// Two tolerances are built in. The entity &#49; is the digit 1, so the code must be read as
// AT12345, and the number in lower case, gt a/17, must still match the requested GT A/17.
const std::string kSuccess = Answer(
    "<ReturnCode>0</ReturnCode><ReturnMessage>Documento registado.</ReturnMessage>"
    "<ATDocCodeID>AT&#49;2345</ATDocCodeID><DocumentNumber>gt a/17</DocumentNumber>");

// Builds a JSON string for the peer's answer commands. Only quotes, backslashes, CR and LF are
// escaped; other control characters would pass through as they are, so the texts given here must
// not contain them.
std::string Json(const std::string& text)
{
    std::string quoted = "\"";
    for (const char c : text) {
        // The backslash is only a prefix: the character itself is added by the last branch below.
        // A quote therefore becomes \" and a CR becomes the two characters \r.
        if (c == '"' || c == '\\')
            quoted += '\\';
        if (c == '\r')
            quoted += "\\r";
        else if (c == '\n')
            quoted += "\\n";
        else
            quoted += c;
    }
    return quoted + "\"";
}

std::string FromBase64(const std::string& text)
{
    Base64 coder;
    coder.Decode(text.data(), static_cast<int>(text.size()), false);
    // The length is given explicitly because the decoded bytes are ciphertext and may contain
    // zeros. The string copies them before the coder that holds them goes out of scope.
    return std::string(reinterpret_cast<const char*>(coder.GetDecodedData()),
                       static_cast<size_t>(coder.GetDecodedLength()));
}

// Returns the text between the first open mark and the next close mark after it, or an empty
// string if either is missing. For "<a>x</a>" with the marks <a> and </a> the result is x.
std::string Between(const std::string& text, const std::string& open, const std::string& close)
{
    const size_t start = text.find(open);
    if (start == std::string::npos)
        return {};
    const size_t end = text.find(close, start + open.size());
    return end == std::string::npos ? std::string() : text.substr(start + open.size(), end - start - open.size());
}

// Keeps the certificates, the authority peer and a companion file with one complete document. A
// test changes parameters or the peer's answer and calls Submit, which leaves its text in message;
// Additional then shows what became of DCCACL.
class TransportSubmissionTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!testing_support::HasTool("openssl") || !testing_support::PythonPeer::HasModule("ssl"))
            GTEST_SKIP() << "openssl or python3 with ssl is not installed";
        // The order matters: the client identity and the exported files build on what the setup
        // has made so far, and WriteSettings needs the authority's certificate body.
        ASSERT_TRUE(setup.MakeAuthority());
        ASSERT_TRUE(MakeClientIdentity(setup, kPassphrase));
        std::filesystem::create_directories(setup.Path() / "lib");
        std::filesystem::copy_file(setup.Host("client.pfx"), setup.Host("lib/Certificado_BRQ_EF.pfx"));
        // The same client key and certificate again, under the test file name and with the test
        // passphrase. TestAddressOnPort701SelectsTheTestCertificate depends on this file.
        ASSERT_TRUE(RunOpenSsl("pkcs12 -export -legacy -inkey " + setup.Host("client.key") + " -in " +
                               setup.Host("client.pem") + " -out " + setup.Host("lib/Certificado_BRQ_EF_Teste.pfx") +
                               " -passout pass:" + TestCertificatePassphrase().ToUtf8()));
        WriteSettings();
        platform::dialup::ResetService();
        owner.messages.SetDefaultCommMessages();

        companion = std::make_unique<testing_support::CompanionFixture>(setup.Host("companion.qdb"), kCompanionKey);
        // A complete and valid set, so each refusal test has to spoil just one value. The
        // ampersand in the company name makes the XML check fail if the name is written unescaped.
        const std::vector<std::pair<const char16_t*, CString>> parameters = {
            {u"COMPANY_TAXREGISTRATIONNUMBER", u"500000000"},
            {u"COMPANY_NAME", u"Empresa & Filhos"},
            {u"COMPANY_ADDRESS", u"Rua A, 1"},
            {u"COMPANY_CITY", u"Lisboa"},
            {u"COMPANY_POSTALCODE", u"1000-001 Lisboa"},
            {u"COMPANY_COUNTRY", u"PT"},
            {u"AT_USER", u"500000000/1"},
            {u"AT_PASSWORD", ScrambleText(kServicePassword, CredentialKey(), true)},
            {u"AT_COMMODE", u"0"},
            {u"BO_EXEDIR", u"C:\\BRQ"},
        };
        for (const auto& [key, value] : parameters)
            companion->SetParameter(key, value);
        const CString s(kAdditionalFieldSeparator);
        CString additional;
        // Field 24 belongs to no part of the submission under test. It is a marker that shows
        // whether storing the code rewrites only its own field.
        for (const auto& [field, value] : std::vector<std::pair<int, CString>>{{kLoadingDetailField, u"Armazém 3"},
                                                                                {kLoadingCityField, u"Porto"},
                                                                                {kLoadingPostalField, u"4000-123"},
                                                                                {kLoadingCountryField, u"PT"},
                                                                                {kStartDateField, u"20261215"},
                                                                                {kStartTimeField, u"083000"},
                                                                                {24, u"keep-24"}})
            additional = SetDelimitedFieldByChar(additional, field, value, kAdditionalFieldSeparator);
        // Kept as the reference text: after a refused submission DCCACL must equal it exactly, and
        // after an accepted one it may differ only in the code field.
        originalAdditional = additional;
        AddDocument(u"A");
    }
    void TearDown() override { platform::dialup::ResetService(); }

    // Inserts a header and two lines with number 17, told apart from other documents by the
    // series. A failed ASSERT ends only this helper; the calling test goes on with the failure
    // recorded.
    void AddDocument(const CString& series)
    {
        ASSERT_TRUE(companion->Insert(u"BRDCC", {{u"DCCEXR", u"2026"}, {u"DCCTPD", u"GT"}, {u"DCCSER", series},
                                                 {u"DCCNDC", u"17"}, {u"DCCACL", originalAdditional},
                                                 {u"DCCDTA", u"20261215"}, {u"DCCTSF", u"GT"},
                                                 {u"DCCNCT", u"PT123456789"}, {u"DCCNOM", u"Cliente"},
                                                 {u"DCCMOR", u"Av. B"}, {u"DCCLOC", u"Braga"},
                                                 {u"DCCCPT", u"4700-001"}, {u"DCCPAI", u"PT"}, {u"DCCTIP", u"A"}}));
        ASSERT_TRUE(companion->Insert(u"BRDCL", {{u"DCLEXR", u"2026"}, {u"DCLTPD", u"GT"}, {u"DCLSER", series},
                                                 {u"DCLNDC", u"17"}, {u"DCLLIN", u"2"}, {u"DCLDSA", u"Porcas"},
                                                 {u"DCLQTM", u"4"}, {u"DCLUND", u"KG"}, {u"DCLPSI", u"2.5"},
                                                 {u"DCLVLD", u"2"}, {u"DCLOTP", u"GR"}, {u"DCLOSR", u"B"},
                                                 {u"DCLOND", u"9"}}));
        ASSERT_TRUE(companion->Insert(u"BRDCL", {{u"DCLEXR", u"2026"}, {u"DCLTPD", u"GT"}, {u"DCLSER", series},
                                                 {u"DCLNDC", u"17"}, {u"DCLLIN", u"1"}, {u"DCLDSA", u"Parafusos"},
                                                 {u"DCLQTD", u"10"}, {u"DCLUND", u"UN"},
                                                 {u"DCLACL", CString(kAdditionalFieldSeparator, 24) + u"CX"},
                                                 {u"DCLPSI", u"0.5"}}));
    }

    // Replaces the whole settings file. Turning authority off drops the certificate that the Nonce
    // is encrypted for; turning trustPeer off drops the CA file, so the peer's certificate can no
    // longer be verified.
    void WriteSettings(const std::string& extra = {}, bool authority = true, bool trustPeer = true)
    {
        std::string text = "[Keys]\r\nTransportCertificatePassphrase=" + std::string(kPassphrase) +
                           "\r\nSyncRequestFieldKey=" + kFieldKey + "\r\n";
        if (trustPeer)
            text += "[Internet]\r\nTlsCaFile=\\server\\test-ca.pem\r\n";
        if (authority)
            text += "[TransportDocuments]\r\nAuthorityCertificate=" + setup.AuthorityBody() + "\r\n";
        setup.WriteSettings(text + extra);
    }

    void StartAuthority(const std::string& answer, int port = 0)
    {
        // Start has to come before the address is set, because the address takes the port that the
        // running peer reports.
        ASSERT_TRUE(authority.Start(setup, Kind::Valid, port));
        // The peer keeps this answer for each following request until Answer is called again;
        // tests with several submissions rely on that.
        authority.Answer("{\"body\": " + Json(answer) + "}");
        companion->SetParameter(u"AT_URLDOCTRANSPORTE",
                                u"https://127.0.0.1:" + IntToString(authority.Port()) + u"/sgdtws/documentosTransporte");
    }

    // One submission through a fresh interface over the companion file.
    CString Submit(const CString& series = u"A", uint32_t number = 17)
    {
        // The fixture's connection is closed first because the next lines open the same file
        // again. Later fixture calls work without an explicit reopening.
        companion->Close();
        Database database;
        // EXPECT and not ASSERT, since a fatal assertion returns without a value and so cannot
        // stand in a function that returns the code.
        EXPECT_TRUE(database.Open(u"\\companion.qdb", kCompanionKey, 5000, false));
        CompanionInterface fiscal(&owner, &database, u"\\lib", u"QC40", u"Versao 4.0 b");
        // Clears the text of an earlier submission, so that what a test reads in message belongs
        // to this call.
        message.Empty();
        const CString code = SubmitTransportDocument(fiscal, u"2026", u"GT", series, number, message);
        database.Close();
        return code;
    }

    CString Additional(const CString& series = u"A")
    {
        const auto rows = companion->Query(u"Select DCCACL From BRDCC Where DCCSER=?", {series});
        // The marker keeps a missing document apart from one whose DCCACL is empty.
        return rows.empty() ? CString(u"<none>") : rows[0][0];
    }

    TransportSetup setup;
    AuthorityPeer authority;
    AppState owner;
    std::unique_ptr<testing_support::CompanionFixture> companion;
    CString originalAdditional;
    CString message;
};

}  // namespace

// Follows one request from end to end: the returned code, the stored field, the HTTP head, the
// XML, and then the three encrypted values, opened with openssl independently of the program's own
// cipher code.
TEST_F(TransportSubmissionTest, DirectSubmissionSendsTheCipheredRequestAndStoresTheCode)
{
    StartAuthority(kSuccess);
    const std::time_t before = std::time(nullptr);
    EXPECT_EQ(Submit(), u"AT12345") << message.ToUtf8();
    EXPECT_TRUE(message.IsEmpty()) << message.ToUtf8();
    const CString stored = Additional();
    EXPECT_EQ(GetDelimitedField(stored, kDocumentCodeField, kAdditionalFieldSeparator), u"AT12345");
    EXPECT_EQ(GetDelimitedField(stored, 24, kAdditionalFieldSeparator), u"keep-24") << "other fields kept";
    // Blanking the code field on both sides leaves the rest to compare, so a change to another
    // field shows up even though the code itself is new.
    EXPECT_EQ(SetDelimitedFieldByChar(stored, kDocumentCodeField, CString(), kAdditionalFieldSeparator),
              SetDelimitedFieldByChar(originalAdditional, kDocumentCodeField, CString(), kAdditionalFieldSeparator));

    const auto lines = authority.Lines();
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(JsonField(lines[0], "requestLine"), "POST /sgdtws/documentosTransporte HTTP/1.0");
    // Names, values and order of the headers are compared as one text. The inner Json call turns
    // the byte count the peer measured into a quoted string, as header values are strings in the
    // log; Content-Length must therefore match the bytes received, not the characters.
    EXPECT_EQ(JsonField(lines[0], "headers"),
              "[[\"Content-Type\", \"text/xml;charset=utf-8\"], [\"Accept\", \"text/xml\"], [\"Host\", \"127.0.0.1:" +
                  std::to_string(authority.Port()) + "\"], [\"Content-Length\", " +
                  Json(JsonField(lines[0], "bodyBytes")) + "]]");
    // The peer saw the client's certificate, so the TLS handshake used the identity from the .pfx
    // file.
    EXPECT_EQ(JsonField(lines[0], "clientSubject"), "Device-0042");
    const std::string body = JsonField(lines[0], "body");
    setup.WriteFile("request.xml", body);
    // xmllint fails on XML that is not well formed, for instance on a bare ampersand from the
    // company name. Its errors go into the output so that a failure shows them.
    const auto lint = RunTool({"xmllint", "--noout", setup.Host("request.xml")}, {},
                              testing_support::ToolErrors::kIntoOutput);
    EXPECT_EQ(lint.exitCode, 0) << lint.output;
    EXPECT_NE(body.find("<wss:Username>500000000/1</wss:Username>"), std::string::npos);
    EXPECT_NE(body.find("<Line><ProductDescription>Parafusos</ProductDescription><Quantity>10</Quantity>"
                        "<UnitOfMeasure>CX</UnitOfMeasure><UnitPrice>0.5</UnitPrice></Line>"
                        "<Line><OrderReferences><OriginatingON>GR B/9</OriginatingON></OrderReferences>"
                        "<ProductDescription>Porcas</ProductDescription><Quantity>4</Quantity>"
                        "<UnitOfMeasure>KG</UnitOfMeasure><UnitPrice>2.0</UnitPrice></Line>"),
              std::string::npos)
        << body;

    // The authority's key opens the Nonce; the session key in it opens the credentials.
    setup.WriteFile("nonce.bin", FromBase64(Between(body, "<wss:Nonce>", "</wss:Nonce>")));
    std::string sessionKey;
    ASSERT_TRUE(RunOpenSsl("pkeyutl -decrypt -inkey " + setup.Host("authority.key") + " -in " + setup.Host("nonce.bin"),
                           {}, &sessionKey));
    // 16 bytes is the key length of AES-128. The size is asserted before Hex reads exactly 16
    // bytes from the buffer.
    ASSERT_EQ(sessionKey.size(), 16u);
    const std::string hexKey = Hex(reinterpret_cast<const unsigned char*>(sessionKey.data()), 16);
    std::string password, created;
    // ECB takes no initialisation vector, so the key is all that openssl needs. It also removes
    // the padding, so the result can be compared with the plain password directly.
    RunOpenSsl("enc -d -aes-128-ecb -K " + hexKey, FromBase64(Between(body, "<wss:Password>", "</wss:Password>")),
               &password);
    RunOpenSsl("enc -d -aes-128-ecb -K " + hexKey, FromBase64(Between(body, "<wss:Created>", "</wss:Created>")),
               &created);
    EXPECT_EQ(password, kServicePassword.ToUtf8());
    // 19 characters of date and time plus ".00Z" make 23, as in 2026-12-15T08:30:00.00Z. The
    // length is asserted first so that substr(19) below cannot be out of range.
    ASSERT_EQ(created.size(), 23u) << created;
    std::tm utc{};
    ASSERT_NE(strptime(created.c_str(), "%Y-%m-%dT%H:%M:%S", &utc), nullptr) << created;
    EXPECT_EQ(created.substr(19), ".00Z");
    // timegm reads the fields as UTC. mktime would take them as local time and shift the result by
    // the zone's offset, which would hide or fake an error in Created.
    const std::time_t sent = timegm(&utc);
    // Two minutes of slack cover a slow run, while a local time sent in place of UTC would be off
    // by far more in any zone other than UTC.
    EXPECT_LE(std::abs(sent - before), 120) << "Created is the UTC time: " << created;
}

TEST_F(TransportSubmissionTest, BadAnswersGiveTheirMessagesAndLeaveTheDocumentAlone)
{
    StartAuthority(kSuccess);
    // Each pair is an answer and the whole message it must give. A SOAP fault adds "(faultCode)"
    // behind its code, a ReturnCode other than 0 does not. An answer with neither is reported as a
    // fault with empty code and text, and an empty reply has a message of its own.
    const std::vector<std::pair<std::string, std::string>> cases = {
        {Answer("<S:Fault><faultcode>S:Client</faultcode><faultstring>Nonce inv&#225;lido</faultstring></S:Fault>"),
         "Erro na resposta ao pedido!\r\nCódigo de erro:S:Client(faultCode)\r\nMensagem de erro:Nonce inválido"},
        {Answer("<ReturnCode>-3</ReturnCode><ReturnMessage>Documento duplicado</ReturnMessage>"),
         "Erro na resposta ao pedido!\r\nCódigo de erro:-3\r\nMensagem de erro:Documento duplicado"},
        {Answer("<ReturnCode>0</ReturnCode><ATDocCodeID>X</ATDocCodeID><DocumentNumber>GT A/18</DocumentNumber>"),
         "A resposta retornou um número de documento diferente do pedido!\r\nDocumento pedido:GT A/17\r\n"
         "Documento retornado:GT A/18"},
        {Answer("<ReturnCode>0</ReturnCode><ATDocCodeID></ATDocCodeID><DocumentNumber>GT A/17</DocumentNumber>"),
         "A resposta retornou um ID de documento vazio!"},
        {Answer(""), "Erro na resposta ao pedido!\r\nCódigo de erro:(faultCode)\r\nMensagem de erro:"},
        {"", "Não recebi nenhuma resposta!"},
    };
    for (const auto& [answer, expected] : cases) {
        authority.Answer("{\"body\": " + Json(answer) + "}");
        EXPECT_TRUE(Submit().IsEmpty());
        EXPECT_EQ(message.ToUtf8(), expected);
        // A refused answer must not touch the document. Even in the case where a code X arrives
        // with the wrong number, nothing is stored.
        EXPECT_EQ(Additional(), originalAdditional);
    }
}

TEST_F(TransportSubmissionTest, NothingIsSentWhenTheSubmissionCannotBeTrustedOrIsIncomplete)
{
    StartAuthority(kSuccess);
    // The change spoils one thing in an otherwise valid state, and expected is the complete
    // message, so a case that fails for another reason is noticed.
    struct Case {
        const char* name;
        std::function<void()> change;
        CString expected;
    };
    // The cases reach different stages: settings, credentials, the address, company data, the
    // document and its lines. The untrusted server is the one case that gets as far as a
    // connection and stops in the TLS handshake. The password of 32 bytes is one over the limit of
    // 31.
    const std::vector<Case> cases = {
        {"no authority certificate", [this] { WriteSettings({}, false); },
         u"O certificado da autoridade tributária não está configurado!"},
        {"country AO", [this] { companion->SetParameter(u"PBRQ", u"AO"); },
         u"Erro ao assinar documento!\r\nErro nº: 103"},
        {"password longer than 31 bytes",
         [this] { companion->SetParameter(u"AT_PASSWORD", ScrambleText(CString(u'p', 32), CredentialKey(), true)); },
         u"Error encrypting password! The text is longer than 31 bytes."},
        {"empty password", [this] { companion->SetParameter(u"AT_PASSWORD", u""); }, u"Error encrypting password!"},
        {"untrusted server", [this] { WriteSettings({}, true, false); },
         u"Erro ao sumbmeter documento!\r\nErro nº: 211 - Error connecting ssl socket!\r\n"
         u"unable to get local issuer certificate"},
        {"address with a line break",
         [this] { companion->SetParameter(u"AT_URLDOCTRANSPORTE", u"https://127.0.0.1/ws\r\nX-Other: 1"); },
         u"O endereço do serviço não é válido!"},
        {"company country in lower case", [this] { companion->SetParameter(u"COMPANY_COUNTRY", u"pt"); },
         u"O País da empresa não é válido!"},
        {"no company city", [this] { companion->SetParameter(u"COMPANY_CITY", u""); },
         u"A localidade da empresa não está configurada!"},
        {"loading city missing",
         [this] {
             // Only the loading city is emptied; the other loading fields stay, so the message
             // must name this field.
             companion->Execute(u"Update BRDCC Set DCCACL=?",
                                {SetDelimitedFieldByChar(originalAdditional, kLoadingCityField, CString(),
                                                         kAdditionalFieldSeparator)});
         },
         u"O documento não tem indicado a localidade de carga!"},
        {"no lines", [this] { companion->Execute(u"Delete From BRDCL"); }, u"Registo não encontrado em BRDCL!"},
        {"no document", [this] { companion->Execute(u"Delete From BRDCC"); }, u"Registo não encontrado em BRDCC!"},
    };
    // Saved because it holds the peer's port and one of the cases overwrites it.
    const CString address = companion->Parameter(u"AT_URLDOCTRANSPORTE");
    for (const Case& c : cases) {
        // Each case starts from the complete document and settings.
        WriteSettings();
        // Removed and not set to a value, because the base parameters do not contain PBRQ at all.
        companion->RemoveParameter(u"PBRQ");
        companion->SetParameter(u"AT_PASSWORD", ScrambleText(kServicePassword, CredentialKey(), true));
        companion->SetParameter(u"AT_URLDOCTRANSPORTE", address);
        companion->SetParameter(u"COMPANY_COUNTRY", u"PT");
        companion->SetParameter(u"COMPANY_CITY", u"Lisboa");
        // Both tables are emptied before the document is added again; otherwise a second copy with
        // the same key would be inserted beside the first.
        companion->Execute(u"Delete From BRDCC");
        companion->Execute(u"Delete From BRDCL");
        AddDocument(u"A");
        // Has to come after the whole reset, which would otherwise undo the change.
        c.change();
        EXPECT_TRUE(Submit().IsEmpty()) << c.name;
        EXPECT_EQ(message, c.expected) << c.name << ": " << message.ToUtf8();
        // Looks for a logged request and does not demand an empty log, so a line about something
        // other than a request, such as a broken handshake, would not fail the case.
        for (const std::string& line : authority.Lines())
            EXPECT_EQ(line.find("requestLine"), std::string::npos) << c.name << ": the server saw a request";
    }
}

// The apostrophe appears in the search key (series O'B) and in the value to store (it's). Pasted
// into SQL text, either would end the string early.
TEST_F(TransportSubmissionTest, QuotesInTheKeyAndTheCodeAreValuesNotSql)
{
    AddDocument(u"O'B");
    StartAuthority(Answer("<ReturnCode>0</ReturnCode><ATDocCodeID>it's</ATDocCodeID>"
                          "<DocumentNumber>GT O&apos;B/17</DocumentNumber>"));
    // The answer's entity stays as the service wrote it; the comparison then fails cleanly.
    EXPECT_TRUE(Submit(u"O'B").IsEmpty());
    // Shows two steps of the comparison: the returned number is put into upper case, which turns
    // &apos; into &APOS;, and this named entity is not decoded.
    EXPECT_EQ(message, u"A resposta retornou um número de documento diferente do pedido!\r\nDocumento pedido:GT O'B/17"
                       u"\r\nDocumento retornado:GT O&APOS;B/17");
    authority.Answer("{\"body\": " +
                     Json(Answer("<ReturnCode>0</ReturnCode><ATDocCodeID>it's</ATDocCodeID>"
                                 "<DocumentNumber>GT O'B/17</DocumentNumber>")) +
                     "}");
    EXPECT_EQ(Submit(u"O'B"), u"it's") << message.ToUtf8();
    EXPECT_EQ(GetDelimitedField(Additional(u"O'B"), kDocumentCodeField, kAdditionalFieldSeparator), u"it's");
    // Document A has the same exercise, type and number 17. Its unchanged text shows that the
    // update also selects by series.
    EXPECT_EQ(Additional(u"A"), originalAdditional);
}

// Port 701 in the address is what selects the test certificate file and its passphrase. Ports
// below 1024 normally need root to listen on, hence the skip.
TEST_F(TransportSubmissionTest, TestAddressOnPort701SelectsTheTestCertificate)
{
    if (geteuid() != 0)
        GTEST_SKIP() << "port 701 needs root";
    StartAuthority(kSuccess, 701);
    companion->SetParameter(u"AT_URLDOCTRANSPORTE", u"https://127.0.0.1:701/sgdtws/documentosTransporte");
    EXPECT_EQ(Submit(), u"AT12345") << message.ToUtf8();
    // Without the test file the production file with its passphrase would not do.
    std::filesystem::remove(setup.Host("lib/Certificado_BRQ_EF_Teste.pfx"));
    // The production file is still in the folder, yet the submission fails and names the missing
    // test file: there is no fallback from one to the other.
    EXPECT_TRUE(Submit().IsEmpty());
    EXPECT_EQ(message, u"Erro ao sumbmeter documento!\r\nErro nº: 201\r\nError reading: \\lib\\Certificado_BRQ_EF_Teste.pfx");
}

// Runs four submissions of the same document against one peer. From the second on, the document
// already carries a code, and it is accepted again all the same.
TEST_F(TransportSubmissionTest, ModesActivateTheirConnections)
{
    StartAuthority(kSuccess);
    namespace dialup = platform::dialup;
    dialup::AddPhoneBookEntry(u"GPRS");
    struct Case {
        const char* name;
        std::vector<std::pair<const char16_t*, CString>> parameters;
        std::vector<std::string> log;
        bool accepted;
    };
    // The cases build on each other, since their parameters are not reset: AT_CONNECTIONNAME stays
    // NONE after the third. In mode 6 the T_ parameters replace the normal ones, so GPRS is
    // dialled and not NONE. A 6 found there again does not loop but submits directly.
    const std::vector<Case> cases = {
        {"mode 3", {{u"AT_COMMODE", u"3"}}, {}, true},
        {"mode 5 dials and hangs up", {{u"AT_COMMODE", u"5"}, {u"AT_CONNECTIONNAME", u"GPRS"}}, {"Dial GPRS  ", "HangUp"}, true},
        {"mode 6 takes the test parameters",
         {{u"AT_COMMODE", u"6"}, {u"T_AT_COMMODE", u"5"}, {u"T_AT_CONNECTIONNAME", u"GPRS"}, {u"AT_CONNECTIONNAME", u"NONE"}},
         {"Dial GPRS  ", "HangUp"}, true},
        {"mode 6 with 6 again is direct", {{u"AT_COMMODE", u"6"}, {u"T_AT_COMMODE", u"6"}}, {}, true},
    };
    for (const Case& c : cases) {
        for (const auto& [key, value] : c.parameters)
            companion->SetParameter(key, value);
        // Empties the call log so that it holds one case only. The phone book entry is added again
        // afterwards because the reset may not keep it.
        dialup::ResetService();
        dialup::AddPhoneBookEntry(u"GPRS");
        const CString code = Submit();
        const auto log = dialup::CallLog();
        std::vector<std::string> calls;
        // Entries that begin with HangUp are cut to that word, so the text behind it does not
        // matter. Dial entries are compared in full.
        for (const std::string& entry : log)
            calls.push_back(entry.rfind("HangUp", 0) == 0 ? "HangUp" : entry);
        EXPECT_EQ(calls, c.log) << c.name;
        if (c.accepted) {
            EXPECT_EQ(code, u"AT12345") << c.name << ": " << message.ToUtf8();
        } else {
            EXPECT_TRUE(code.IsEmpty()) << c.name;
            EXPECT_EQ(message, u"Erro ao activar ligação!") << c.name;
        }
    }
}

// (A failed activation shows its message box: the page test has it.)

// The relayed modes against the synchronisation server's scripted peer.
class TransportRelayTest : public TransportSubmissionTest {
protected:
    // Puts the identified session in front of the script, so a test lists only the steps of its
    // own exchange. The host under .example is a reserved name: the address is only passed on to
    // the peer and need not resolve.
    bool StartRelay(const Script& script)
    {
        peer.IgnoreKeepAlive();
        if (!peer.ListenOnLoopback() || !peer.Start(testing_support::IdentifiedSession() + script))
            return false;
        companion->SetParameter(u"AT_URLDOCTRANSPORTE", u"https://servicos.example/sgdtws/documentosTransporte");
        return true;
    }
    // Needs the peer to be listening, because the row stores its port. The name is the dial-up
    // connection that belongs to the profile; empty means none is given.
    void AddProfile(int number, const CString& kind, const CString& name = CString())
    {
        ASSERT_TRUE(companion->Insert(u"BRSYN", {{u"SYNNUM", IntToString(number)}, {u"SYNTIP", kind},
                                                 {u"SYNPRT", IntToString(peer.Port())}, {u"SYNSRV", u"127.0.0.1"},
                                                 {u"SYNTMO", u"2"}, {u"SYNNOM", name}, {u"SYNPMC", u"sync-password"}}));
    }
    // Reports each failure of the peer with its text and then returns one result, so a test shows
    // which step went wrong and not just that the exchange did.
    bool PeerFinished()
    {
        const bool finished = peer.Finish(5000);
        for (const std::string& failure : peer.Failures())
            ADD_FAILURE() << "peer: " << failure;
        return finished && peer.Failures().empty();
    }
    testing_support::ScriptedPeer peer{false};
};

// TCO asks for profile 9, which does not exist, so mode 1 falls back to profile 4, the lower of
// the two. Both profiles point to the same port; only the dialled connection, GPRS and not OTHER,
// tells which one was taken.
TEST_F(TransportRelayTest, ModeOneFallsBackToTheLowestProfileAndRelaysTheRequest)
{
    ASSERT_TRUE(StartRelay(Script{PeerStep::Expect("53"), PeerStep::Expect("54")} +
                           testing_support::DataAnswer("OK" + std::to_string(kSuccess.size()), {kSuccess}) +
                           testing_support::EndOfCommunication()));
    AddProfile(4, u"3", u"GPRS");
    AddProfile(7, u"3", u"OTHER");
    platform::dialup::AddPhoneBookEntry(u"GPRS");
    companion->SetParameter(u"AT_COMMODE", u"1");
    companion->SetParameter(u"TCO", u"9");
    EXPECT_EQ(Submit(), u"AT12345") << message.ToUtf8();
    EXPECT_TRUE(PeerFinished());
    const auto target = testing_support::RequestFields(testing_support::ReceivedPayloads(peer, "53").at(0), true);
    EXPECT_EQ(target, (std::vector<CString>{u"https://servicos.example/sgdtws/documentosTransporte",
                                            u"C:\\BRQ\\Certificado_BRQ_EF.pfx", CString(kPassphrase)}));
    const std::string request = testing_support::ReceivedPayloads(peer, "54").at(0);
    // The relayed request is the full HTTP text. Its first line has only the path, and Host has no
    // port because the address names none; the direct test expects the port there.
    EXPECT_EQ(request.rfind("POST /sgdtws/documentosTransporte HTTP/1.0\r\n", 0), 0u);
    EXPECT_NE(request.find("Host: servicos.example\r\n"), std::string::npos);
    const auto log = platform::dialup::CallLog();
    ASSERT_FALSE(log.empty());
    EXPECT_EQ(log.front(), "Dial GPRS  ") << "the lowest profile's connection";
    EXPECT_EQ(GetDelimitedField(Additional(), kDocumentCodeField, kAdditionalFieldSeparator), u"AT12345");
}

// A server's refusal that repeats the certificate's passphrase reaches the message without
// it (the text used to be copied as it stood).
TEST_F(TransportRelayTest, ARefusalThatRepeatsThePassphraseNamesNoSecret)
{
    // The refusal is "NOTOK17", the separator \x08 and the server's text. Only the text behind the
    // separator reaches the message, with the passphrase replaced by three asterisks.
    ASSERT_TRUE(StartRelay(Script{PeerStep::Expect("53"), PeerStep::Expect("54"),
                                  PeerStep::Answer("52", std::string("NOTOK17\x08" "Wrong passphrase ") + kPassphrase)} +
                           testing_support::EndOfCommunication()));
    AddProfile(2, u"3");
    companion->SetParameter(u"AT_COMMODE", u"2");
    companion->SetParameter(u"AT_COMPROFILE", u"2");
    EXPECT_TRUE(Submit().IsEmpty());
    EXPECT_EQ(message, u"Erro ao submeter pedido!\r\nWrong passphrase ***");
    EXPECT_TRUE(PeerFinished());
}

TEST_F(TransportRelayTest, ModeTwoRefusalAndMissingProfile)
{
    // The literal is split after \x08 because the C of Certificate is a hex digit and would
    // otherwise be read as part of the escape.
    ASSERT_TRUE(StartRelay(Script{PeerStep::Expect("53"), PeerStep::Expect("54"),
                                  PeerStep::Answer("52", "NOTOK17\x08" "Certificate expired")} +
                           testing_support::EndOfCommunication()));
    AddProfile(2, u"3");
    companion->SetParameter(u"AT_COMMODE", u"2");
    companion->SetParameter(u"AT_COMPROFILE", u"2");
    EXPECT_TRUE(Submit().IsEmpty());
    EXPECT_EQ(message, u"Erro ao submeter pedido!\r\nCertificate expired");
    EXPECT_TRUE(PeerFinished());
    EXPECT_EQ(Additional(), originalAdditional);

    // Profile 2 is still in the table, but in mode 2 a profile number that is not found is an
    // error, unlike the fallback of mode 1. The peer has already finished; the submission must
    // stop before it needs a connection.
    companion->SetParameter(u"AT_COMPROFILE", u"5");
    EXPECT_TRUE(Submit().IsEmpty());
    EXPECT_EQ(message, u"Registo não encontrado na tabela BRSYN!");
}
