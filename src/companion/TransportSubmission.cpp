// One transport document to the tax authority: company checks, the document and its
// lines from the companion tables, the request message, the connection of the configured
// mode, the exchange (directly over TLS or relayed by the synchronisation server), the
// answer's checks and the document code stored in the header's additional fields. Every
// statement binds its outside values; nothing is sent unless the credentials were
// ciphered under a fresh session key.
#include "companion/TransportSubmission.h"

#include "companion/CompanionInterface.h"
#include "companion/CredentialCipher.h"
#include "companion/TlsExchange.h"
#include "companion/TransportDocument.h"
#include "companion/TransportMessage.h"
#include "foundation/Calendar.h"
#include "foundation/Conversions.h"
#include "foundation/DatePatterns.h"
#include "foundation/Files.h"
#include "foundation/StringCipher.h"
#include "foundation/TimeStamps.h"
#include "foundation/Tokenizer.h"
#include "foundation/XmlText.h"
#include "platform/Settings.h"
#include "platform/Threads.h"
#include "platform/ui/MessageBox.h"
#include "runtime/AppState.h"
#include "runtime/Query.h"
#include "sync/link/ServerLink.h"
#include "sync/link/SyncClient.h"
#include "sync/transfer/DataTransfer.h"

#include <memory>
#include <string>
#include <vector>

namespace companion {

namespace {

// Ten characters, the count that DecodeStoredCredential passes to both Left and Mid; a prefix of
// another length needs both numbers changed as well.
constexpr char16_t kEncryptedPrefix[] = u"ENCRYPTED:";
constexpr char16_t kSubmitRequestError[] = u"Erro ao submeter pedido!\r\n";
constexpr char16_t kAnswerError[] = u"Erro na resposta ao pedido!\r\nCódigo de erro:";

// Cells are picked by position, so the column order has to stay that of TransportDocumentColumn.
// The text ends in "DCCNDC=" because the caller appends the document number's digits, while the
// three other key values are bound to the question marks.
constexpr char16_t kDocumentSelect[] =
    u"Select DCCANU, DCCACL, DCCDTA, DCCTSF, DCCNCT, DCCNOM, DCCMOR, DCCLOC, DCCCPT, DCCPAI, DCCEMO, DCCELO, "
    u"DCCECP, DCCEPA, DCCHOR, DCCVIA, DCCDTD, DCCHRD, DCCTIP From BRDCC Where DCCEXR=? And DCCTPD=? And DCCSER=? "
    u"And DCCNDC=";
// Stops before any condition: the caller appends the Where or Order By that suits the mode. A
// column inserted in the middle shifts the positions in ProfileColumn.
constexpr char16_t kProfileColumns[] =
    u"Select SYNTIP, SYNPRT, SYNBDR, SYNPAR, SYNDTB, SYNSTB, SYNFLX, SYNTMO, SYNTNT, SYNTMW, SYNREC, SYNTAB, SYNALT, "
    u"SYNNOM, SYNSRV, SYNTEL, SYNUSR, SYNPWD, SYNLAB, SYNLBA, SYNPMC, SYNUF2, SYNACL From BRSYN";

// Columns of the profile select.
enum ProfileColumn : int {
    // Positions in kProfileColumns counted from 0, with gaps for the columns that are selected but
    // not read here: SYNNOM is the fourteenth name, hence 13.
    kSynKind = 0,
    kSynPort = 1,
    kSynBaud = 2,
    kSynParity = 3,
    kSynDataBits = 4,
    kSynStopBits = 5,
    kSynTimeout = 7,
    kSynTries = 8,
    kSynWait = 9,
    kSynName = 13,
    kSynServer = 14,
    kSynPhone = 15,
    kSynMakerPassword = 20,
    // The highest position in use. SubmitTransportDocument sizes the profile row from it, so a
    // later column added to this enum has to be reflected there.
    kSynAdditional = 22,
};

// The rows of the query's result, each cell as text.
std::vector<std::vector<CString>> Rows(Query& query)
{
    std::vector<std::vector<CString>> rows;
    // No first row gives an empty list, which the callers report as a record that was not found.
    if (!query.MoveFirst())
        return rows;
    while (!query.IsEOF()) {
        std::vector<CString> row;
        for (int32_t i = 0; i < query.GetColumnCount(); ++i)
            row.push_back(query.GetField(i));
        rows.push_back(std::move(row));
        // Leaving on a failed step keeps the loop from adding the same row again and again when
        // the end is not signalled.
        if (!query.MoveNext())
            break;
    }
    return rows;
}

// The message without the secrets a peer's text might repeat.
// differs: error-texts-without-secrets
CString WithoutSecrets(CString text, const std::vector<CString>& secrets)
{
    // An empty secret is skipped because there is nothing to look for. The text is a copy, so the
    // caller's own string keeps its content.
    for (const CString& secret : secrets)
        if (!secret.IsEmpty())
            text.Replace(secret, CString(u"***"));
    return text;
}

// The exchange settings after the indirection of mode "6" has been resolved: mode, profile and
// connectionName then come from the T_ settings, and the rest of the submission does not need to
// know which set was read.
struct ServiceSettings {
    CString user;
    CString password;  // plain: a secret kept in memory only
    CString address;
    bool testMode = false;
    CString mode;
    CString profile;
    CString connectionName;
    int tco = 0;
    CString relayFolder;
};

// The connection activated for the exchange and hung up again on every way out.
class ActivatedConnection {
public:
    // Covers the early returns of SubmitTransportDocument, which leave without hanging up
    // themselves. After an explicit Deactivate it has no effect, since m_active is already false.
    ~ActivatedConnection() { const platform::RunEndNoUnwinding noUnwinding; Deactivate(); }
    bool Activate(const CString& name)
    {
        m_name = name;
        int32_t line = 0;
        // The result is kept in m_active, so a connection that failed to activate is not hung up
        // later.
        m_active = DataTransfer::ActivateConnection(nullptr, line, nullptr, m_handle, name, CString(), CString(),
                                                    CString());
        return m_active;
    }
    void Deactivate()
    {
        if (m_active)
            DataTransfer::DeactivateConnection(m_handle, m_name);
        // Makes a second call harmless: the normal path deactivates by hand and the destructor
        // then runs as well.
        m_active = false;
    }

private:
    CString m_name;
    platform::dialup::ConnectionHandle m_handle = 0;
    bool m_active = false;
};

// Ends the relayed communication of a client that is still connected.
void EndRelay(std::unique_ptr<synclink::SyncClient>& client)
{
    // The pointer is null in the direct modes, so callers need not ask which mode is running. The
    // order matters: the communication is ended while the link is still up, then the link is
    // closed, then the object is released.
    if (client) {
        client->EndCommunication();
        client->Disconnect();
        client.reset();
    }
}

}  // namespace

CString TestCertificatePassphrase()
{
    return platform::GetKeySetting(kTestCertificatePassphraseSetting, u"PROVAsrvkqmdlhz");
}

CString CertificatePassphrase()
{
    return platform::GetKeySetting(kCertificatePassphraseSetting, u"Tmj3ecxPTAy2tQ6w4ic6sZJGKw8g9236VWYc7");
}

CString CredentialKey()
{
    return platform::GetKeySetting(kCredentialKeySetting, u"Zt8pDb8Uj0Vm9Ar7Fq8Ow7D");
}

CString DecodeStoredCredential(CompanionInterface& companion, const CString& text)
{
    // The prefix is compared without regard to case, so "encrypted:QUJD" also hands "QUJD" to
    // DecryptText. A text without the prefix is taken as plain.
    if (text.IsEmpty() || text.Left(10).CompareNoCase(CString(kEncryptedPrefix)) != 0)
        return text;
    CString plain;
    // DecryptText assigns its result only on success, so after an error plain is still empty and
    // that is what the caller receives.
    const CString error = companion.DecryptText(text.Mid(10), plain);
    if (!error.IsEmpty())
        ui::MessageBox(ui::HWND(), error, CString(), ui::MB_OK);
    return plain;
}

}  // namespace companion

using namespace companion;

// Works in stages, each of which returns an empty string when it fails: settings and their checks,
// document and lines, connection, ciphering, exchange, checks of the answer, and last the update
// of the row. The database is written only in that final step, after the answer has passed its
// checks. A non-empty return is the code the authority gave the document.
CString SubmitTransportDocument(CompanionInterface& companion, const CString& exercise, const CString& documentType,
                                const CString& series, uint32_t number, CString& message)
{
    const CString separator = companion.GetFieldSeparator();
    // Only the first character of the configured separator counts here; an empty setting falls
    // back to the control character of TransportMessage.h.
    const char16_t sep = separator.IsEmpty() ? kAdditionalFieldSeparator : separator[0];
    companion.SetLibraryPath(EnsureTrailingBackslash(companion.GetLibraryFolder()) + u"libeay32.dll");
    // One query object serves the settings and the statements below, which is why Rows copies each
    // result into strings before the next statement is run.
    Query query(companion.GetDatabase());

    TransportDocument document;
    document.documentType = documentType;
    document.series = series;
    document.number = number;
    TransportCompany& company = document.company;
    company.taxNumber = companion.GetSetting(query, u"COMPANY_TAXREGISTRATIONNUMBER");
    company.name = companion.GetSetting(query, u"COMPANY_NAME");
    company.address = companion.GetSetting(query, u"COMPANY_ADDRESS");
    company.city = companion.GetSetting(query, u"COMPANY_CITY");
    company.postalCode = companion.GetSetting(query, u"COMPANY_POSTALCODE");
    company.country = companion.GetSetting(query, u"COMPANY_COUNTRY");

    ServiceSettings service;
    service.user = companion.GetSetting(query, u"AT_USER");
    const CString storedPassword = companion.GetSetting(query, u"AT_PASSWORD");
    // The form of the stored password depends on whether a user's data key is loaded. Without one
    // the text is unscrambled with the credential key; with one it goes through
    // DecodeStoredCredential, which also accepts a plain text.
    service.password = companion.GetCurrentUserKey().IsEmpty() ? UnscrambleText(storedPassword, CredentialKey(), true)
                                                                : DecodeStoredCredential(companion, storedPassword);
    service.address = companion.GetSetting(query, u"AT_URLDOCTRANSPORTE");
    service.testMode = service.address.Find(CString(u":701"), 1) >= 1;
    service.mode = companion.GetSetting(query, u"AT_COMMODE");
    // Mode "6" only points to the second set of settings. The lookup is done once: a "6" found in
    // T_AT_COMMODE is not followed again and ends as a direct exchange without an activated
    // connection.
    if (service.mode == u"6") {
        service.mode = companion.GetSetting(query, u"T_AT_COMMODE");
        service.profile = companion.GetSetting(query, u"T_AT_COMPROFILE");
        service.connectionName = companion.GetSetting(query, u"T_AT_CONNECTIONNAME");
    } else {
        service.profile = companion.GetSetting(query, u"AT_COMPROFILE");
        service.connectionName = companion.GetSetting(query, u"AT_CONNECTIONNAME");
    }
    service.tco = StringToInt(companion.GetSetting(query, u"TCO"));
    service.relayFolder = companion.GetSetting(query, u"BO_EXEDIR");

    // Each entry refers to the company field instead of copying it, and pairs it with the message
    // for an empty value. The order of the entries decides which message appears when several are
    // missing.
    const struct {
        const CString& value;
        const char16_t* message;
    } checks[] = {
        {company.taxNumber, u"O NIF da empresa não está configurado!"},
        {company.name, u"O nome da empresa não está configurado!"},
        {company.address, u"A morada da empresa não está configurada!"},
        {company.city, u"A localidade da empresa não está configurada!"},
        {company.postalCode, u"O Código Postal da empresa não está configurado!"},
        {company.country, u"O País da empresa não está configurado!"},
    };
    for (const auto& check : checks) {
        if (check.value.IsEmpty()) {
            message = check.message;
            return CString();
        }
    }
    // Comes after the table so that an empty country gets the message about a missing setting and
    // not the one about an invalid country.
    if (company.country != u"PT") {
        message = u"O País da empresa não é válido!";
        return CString();
    }
    // The address becomes the request line and the Host header (or the relay's target):
    // blanks and control characters would let it add lines of its own.
    if (!IsUsableServiceAddress(service.address)) {
        // differs: companion-requests-checked
        message = u"O endereço do serviço não é válido!";
        return CString();
    }
    // Without the authority's certificate nothing can be ciphered: say so before any
    // connection is made.
    if (companion.GetCountry() != u"AO") {
        CString certificateMessage;
        // Only the presence of the certificate is tested here; the text is dropped, and the reason
        // for its absence becomes the caller's message.
        if (AuthorityCertificatePem(certificateMessage).IsEmpty()) {
            message = certificateMessage;
            return CString();
        }
    }

    // The number is an unsigned integer turned into digits, so it can be appended to the
    // statements; the text values of the key are bound instead.
    const CString numberText = UIntToString(number);
    // The order is that of the question marks in the document select and in the line select, which
    // share this list.
    const std::vector<CString> key = {exercise, documentType, series};
    if (!query.ExecuteWithValues(kDocumentSelect + numberText, key, true)) {
        message = u"Erro ao ler tabela BRDCC!";
        return CString();
    }
    const std::vector<std::vector<CString>> headers = Rows(query);
    if (headers.empty()) {
        message = u"Registo não encontrado em BRDCC!";
        return CString();
    }
    // Only the first row is used, should the key match more than one.
    document.header = headers.front();
    // Kept until the end, where the document code is put into this text and the whole is written
    // back. A row too short to hold the column counts as an empty text.
    const CString additional = document.header.size() > kDocAdditional ? document.header[kDocAdditional] : CString();

    // The columns follow TransportLineColumn. The quantity is DCLQTM, or DCLQTD when DCLQTM is 0.
    // The unit price takes the line's DCLVLD spread over DCLQTM off DCLPSI: 10 with a DCLVLD of 3
    // and a DCLQTM of 4 gives 10 - 0.75 = 9.25. When DCLQTM is 0 the divisor becomes 1, which
    // avoids a division by zero and gives 7. The factor 1.0 keeps the division from being cut to
    // whole numbers.
    const CString lineSelect =
        u"Select DCLLIN, DCLDSA, Case DCLQTM When 0 Then DCLQTD Else DCLQTM End, Case ExtractString(DCLACL,24,'" +
        separator + u"') When '' Then DCLUND Else ExtractString(DCLACL,24,'" + separator +
        u"') End, Round(DCLPSI-(1.0*DCLVLD/(Case DCLQTM When 0 Then 1 Else DCLQTM End)),5), DCLOTP, DCLOSR, DCLOND, "
        u"DCLOLN, DCLOEX From BRDCL Where DCLEXR=? And DCLTPD=? And DCLSER=? And DCLNDC=" +
        numberText + u" Order By DCLEXR, DCLTPD, DCLSER, DCLNDC, DCLLIN";
    // The address checks come before the lines are read, as the body is built in order.
    CString body;
    // This first call runs while document.lines is still empty and serves for its address checks;
    // an incomplete address ends the submission before the line select is run.
    if (!BuildTransportBody(document, body, message))
        return CString();
    if (!query.ExecuteWithValues(lineSelect, key, true)) {
        message = u"Erro ao ler tabela BRDCL!";
        return CString();
    }
    document.lines = Rows(query);
    // A document without lines is refused here, before any connection is activated.
    if (document.lines.empty()) {
        message = u"Registo não encontrado em BRDCL!";
        return CString();
    }
    // The same document, now with its lines; the body from this call is the one that goes into the
    // envelope.
    if (!BuildTransportBody(document, body, message))
        return CString();

    // The connection of the mode and, for the relayed modes, the synchronisation profile.
    const bool relayed = service.mode == u"1" || service.mode == u"2";
    CString connectionName;
    std::vector<CString> profile;
    if (relayed) {
        bool selected = false;
        if (service.mode == u"1") {
            // Mode "1" takes the profile numbered by TCO, with 0 read as 1. If TCO is 4 and no
            // such profile exists, the second select takes the one with the lowest SYNNUM.
            selected = query.Execute(CString(kProfileColumns) + u" Where SYNNUM=" +
                                         IntToString(service.tco == 0 ? 1 : service.tco),
                                     true);
            if (selected && Rows(query).empty())
                selected = query.Execute(CString(kProfileColumns) + u" Order By SYNNUM", true);
        } else if (service.profile.IsEmpty()) {
            selected = query.Execute(CString(kProfileColumns) + u" Where SYNNUM=1", true);
        } else {
            // Mode "2" has no such fallback: a configured profile that does not exist ends in the
            // "not found" message below.
            selected = query.ExecuteWithValues(CString(kProfileColumns) + u" Where SYNNUM=?", {service.profile}, true);
        }
        if (!selected) {
            message = u"Erro ao ler tabela BRSYN!";
            return CString();
        }
        // Rows begins with MoveFirst, so the result that mode "1" has already walked through to
        // test for emptiness is read again from its start.
        const std::vector<std::vector<CString>> profiles = Rows(query);
        if (profiles.empty()) {
            message = u"Registo não encontrado na tabela BRSYN!";
            return CString();
        }
        profile = profiles.front();
        // Guarantees that the positions of ProfileColumn can be indexed below; cells the row lacks
        // become empty texts.
        profile.resize(kSynAdditional + 1);
        // In the relayed modes only a profile of kind "3" names a connection to activate; with the
        // others the client connects without one.
        if (profile[kSynKind] == u"3")
            connectionName = profile[kSynName];
    } else if (service.mode == u"3") {
        connectionName = u"IID_DestNetInternet";
    } else if (service.mode == u"4") {
        connectionName = u"IID_DestNetCorp";
    } else if (service.mode == u"5") {
        connectionName = service.connectionName;
    }

    // Declared before the client on purpose to be kept: locals are destroyed in reverse order, so
    // on an early return the client goes first and the connection it runs over is hung up after
    // it.
    ActivatedConnection connection;
    // An empty name means that the mode needs no connection, which is not an error.
    if (!connectionName.IsEmpty() && !connection.Activate(connectionName)) {
        message = u"Erro ao activar ligação!";
        return CString();
    }

    // File and passphrase depend on the same flag and have to change together, since each
    // passphrase belongs to its own file.
    const CString certificateName = service.testMode ? kTestCertificateFile : kCertificateFile;
    const CString passphrase = service.testMode ? TestCertificatePassphrase() : CertificatePassphrase();
    const std::vector<CString> secrets = {passphrase, service.password};

    // Stays null in the direct modes; the shared failure path after the ciphering relies on
    // EndRelay accepting that.
    std::unique_ptr<synclink::SyncClient> client;
    if (relayed) {
        synclink::SyncClientSettings settings;
        settings.kind = StringToInt(profile[kSynKind]);
        settings.port = StringToInt(profile[kSynPort]);
        settings.server = profile[kSynServer];
        settings.phoneNumber = profile[kSynPhone];
        settings.timeout = StringToInt(profile[kSynTimeout]);
        settings.tries = StringToInt(profile[kSynTries]);
        settings.wait = StringToInt(profile[kSynWait]);
        settings.baudRate = StringToInt(profile[kSynBaud]);
        settings.parity = profile[kSynParity];
        settings.dataBits = StringToInt(profile[kSynDataBits]);
        settings.stopBits = StringToInt(profile[kSynStopBits]);
        settings.clientId = companion.GetClientIdentification();
        CString version = companion.GetVersionText();
        // Blanks in the version text become underscores, so "7 b" is sent as "7_b".
        version.Replace(CString(u" "), CString(u"_"));
        settings.deviceDescriptor = version;
        settings.statusControl1 = 0;
        settings.statusControl2 = 0;
        settings.password = DecodeStoredCredential(companion, profile[kSynMakerPassword]);
        // Field 0 of the additional text switches the link's cipher on; "s" and "S" both count,
        // and anything else leaves it off.
        CString cipherFlag = GetDelimitedField(profile[kSynAdditional], 0, sep);
        cipherFlag.MakeUpper();
        settings.cipher = cipherFlag == u"S";
        AppState* state = companion.GetAppState();
        if (state != nullptr)
            settings.terminalId = state->terminalIdentification;
        // The client is built on a reference to the state, so a null one has to be turned away
        // before that.
        if (state == nullptr) {
            // differs: companion-requests-checked
            message = kSubmitRequestError + CString(u"No application state!");
            return CString();
        }
        settings.terminalNumber = StringToInt(state->terminalCode);
        client = std::make_unique<synclink::SyncClient>(*state, settings);
        // Zero means connected. On failure there is no communication to end, so the client is
        // simply released, whereas failures after this point go through EndRelay.
        if (client->Connect() != 0) {
            // The profile's password is masked because the error text may come from the other
            // side.
            message = WithoutSecrets(kSubmitRequestError + client->LastError(), {settings.password});
            client.reset();
            return CString();
        }
        if (!client->SendMessage("96", CString())) {
            message = WithoutSecrets(kSubmitRequestError + client->LastError(), {settings.password});
            EndRelay(client);
            return CString();
        }
    }

// differs: companion-requests-checked
    // Fresh session key, Nonce and enciphered credentials. Nothing is sent when any of
    // them failed: the password would otherwise travel under a key never drawn.
    CString date, time, utcDate, utcTime;
    GetCurrentDateTime(&date, &time);
    LocalToUtc(date, time, utcDate, utcTime);
    // The time is converted to UTC first because the trailing Z declares it so; the fraction is
    // fixed. A local 15:30:00 one hour ahead of UTC ends in T14:30:00.00Z.
    const CString created = DateToIsoText(utcDate) + u"T" + TimeToIsoText(utcTime) + u".00Z";
    unsigned char sessionKey[kSessionKeyLength] = {};
    SecurityTexts security;
    // The order is essential: the first call draws the session key that the two others cipher
    // with, and && stops at the first failure, so neither text is ciphered without a drawn key. An
    // empty ciphered text counts as a failure too.
    const bool ciphered = CreateSessionKeyNonce(companion, sessionKey, security.nonce, message) == 1 &&
                          !(security.password = EncryptWithSessionKey(companion, service.password, sessionKey, message))
                               .IsEmpty() &&
                          !(security.created = EncryptWithSessionKey(companion, created, sessionKey, message)).IsEmpty();
    std::fill(std::begin(sessionKey), std::end(sessionKey), 0);
    if (!ciphered) {
        // In the relayed modes the link is already open by now and has to be ended here; an
        // activated connection is hung up by its destructor.
        EndRelay(client);
        return CString();
    }
    const CString request =
        BuildHttpRequest(service.address, BuildTransportEnvelope(service.user, security, body));

    CString answer;
    if (relayed) {
        // This path is for the relaying computer, built from its program folder, so the file
        // cannot be checked for on this device.
        const CString certificatePath = EnsureTrailingBackslash(service.relayFolder) + certificateName;
        // Sent as UTF-8 because Content-Length was counted in UTF-8 bytes; another encoding would
        // make the header disagree with the body as soon as an accented letter occurs.
        const std::string bytes = request.ToUtf8();
        std::vector<unsigned char> answerBytes;
        int answerLength = 0;
        if (client->RelayRawRequest(service.address, std::vector<unsigned char>(bytes.begin(), bytes.end()),
                                    certificatePath, passphrase, answerBytes, answerLength, 0) == 0) {
            // The reported length is kept within the buffer: -1 becomes 0, and 500 for a buffer of
            // 300 bytes becomes 300. A length of 0 leaves the answer empty, which is handled below
            // as no answer.
            const size_t length = std::min(static_cast<size_t>(std::max(answerLength, 0)), answerBytes.size());
            answer = CString::FromUtf8(std::string_view(reinterpret_cast<const char*>(answerBytes.data()), length));
        } else {
            message = WithoutSecrets(kSubmitRequestError + client->LastError(), secrets);
        }
        client.reset();
    } else {
        const CString certificatePath = EnsureTrailingBackslash(companion.GetLibraryFolder()) + certificateName;
        answer = SendTlsRequest(companion, service.address, request, certificatePath, passphrase, message);
    }
    // Hung up as soon as the exchange is over; checking the answer and updating the row need no
    // network.
    connection.Deactivate();

    if (answer.IsEmpty()) {
        // A reason already given by the exchange is kept; the general text only fills the gap when
        // there is none.
        if (message.IsEmpty())
            message = u"Não recebi nenhuma resposta!";
        return CString();
    }
    // An answer has arrived, so whatever text was left in message is dropped; it stays empty on
    // success.
    message.Empty();
    // Done before the tags are searched, so that tags and texts written as character references
    // are found as well.
    answer = DecodeCharacterReferences(answer);
    const CString returnCode = GetXmlTagText(answer, u"ReturnCode");
    // Without a return code the answer is read as a SOAP fault, whose code and text make up the
    // message.
    if (returnCode.IsEmpty()) {
        message = kAnswerError + GetXmlTagText(answer, u"faultcode") + u"(faultCode)\r\nMensagem de erro:" +
                  GetXmlTagText(answer, u"faultstring");
        return CString();
    }
    const CString returnMessage = GetXmlTagText(answer, u"ReturnMessage");
    if (StringToInt(returnCode) != 0) {
        message = kAnswerError + returnCode + u"\r\nMensagem de erro:" + returnMessage;
        return CString();
    }
    CString requested = RequestedDocumentNumber(documentType, series, number);
    CString returned = GetXmlTagText(answer, u"DocumentNumber");
    // Both sides are put in capitals, so "gt A/12" and "GT A/12" count as the same document; any
    // other difference means that the answer belongs to another one.
    requested.MakeUpper();
    returned.MakeUpper();
    if (requested != returned) {
        message = u"A resposta retornou um número de documento diferente do pedido!\r\nDocumento pedido:" + requested +
                  u"\r\nDocumento retornado:" + returned;
        return CString();
    }
    const CString code = GetXmlTagText(answer, u"ATDocCodeID");
    if (code.IsEmpty()) {
        message = u"A resposta retornou um ID de documento vazio!";
        return CString();
    }
    // Starts from the additional text read with the header, so its other fields are kept. A text
    // with fewer than 12 separators is first extended, which puts the code at its fixed position.
    const CString updated = SetDelimitedFieldByChar(additional, kDocumentCodeField, code, sep);
    // The new text comes first in the list because its question mark stands in the Set part, ahead
    // of the three key values. A failure here comes after the authority has accepted the document;
    // the caller then gets the message and no code.
    if (!query.ExecuteWithValues(u"Update BRDCC Set DCCACL=? Where DCCEXR=? And DCCTPD=? And DCCSER=? And DCCNDC=" +
                                     numberText,
                                 {updated, exercise, documentType, series})) {
        message = u"Erro ao actualizar documento na base de dados!";
        return CString();
    }
    return code;
}
