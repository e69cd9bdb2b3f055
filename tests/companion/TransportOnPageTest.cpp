// Operation ".3" of the encrypt command (306) as an MFACT row on a real page of a fixture
// project: the companion tables in the project's data database, the document submitted to
// the loopback stand-in of the tax authority or relayed through the scripted peer of the
// synchronisation server, the code stored into the reference; a failed connection
// activation shows its message box and becomes the command's error.
#include "ActionRowsOnPage.h"

#include "TransportTestSupport.h"
#include "companion/TransportMessage.h"
#include "companion/TransportSubmission.h"
#include "foundation/CipherSettings.h"
#include "foundation/StringCipher.h"
#include "foundation/Tokenizer.h"
#include "platform/DialUp.h"
#include "runtime/ErrorRecord.h"
#include "support/CompanionFixture.h"
#include "support/ScriptedPeer.h"
#include "support/SyncPeerRequests.h"

#include <gtest/gtest.h>

namespace {

using namespace on_page_test;
using namespace transport_tests;
using testing_support::PeerStep;
using Kind = testing_support::TestCertificates::Kind;

// The same passphrase seals the client's .pfx file in SetUp, goes into the settings and must come
// back as the third field the relay peer receives.
constexpr char kPassphrase[] = "Page-Pass-7";
constexpr char kFieldKey[] = "Kd4Rw8Nq2Zt6Hv0Jx3Mb7Cs1Lp5Fg9Ye2Ua6Oi4Te8Wr3Qn7Bm1Xk0";
const std::string kAccessCode = "Q1w2E3r4T5y6U7i8O9p0A1s2D3f4G5h6J7k8L9z0X1c2V3b4N5m6";

// The relayed answer. DocumentNumber has to name the document that SetUp inserts (GT, series A,
// number 7), because the submission compares it with the one it asked for.
const std::string kSuccess =
    "HTTP/1.1 200 OK\r\n\r\n<S:Envelope xmlns:S=\"http://schemas.xmlsoap.org/soap/envelope/\"><S:Body><r>"
    "<ReturnCode>0</ReturnCode><ATDocCodeID>PAGE-CODE-1</ATDocCodeID><DocumentNumber>GT A/7</DocumentNumber>"
    "</r></S:Body></S:Envelope>";

class TransportOnPageTest : public ActionRowsPageTest {
protected:
    // A skip here still runs TearDown, so everything created after the tool check may be missing
    // there. The page fixture's SetUp comes first because the project path and data key used below
    // come from it.
    void SetUp() override
    {
        ActionRowsPageTest::SetUp();
        if (!testing_support::HasTool("openssl") || !testing_support::PythonPeer::HasModule("ssl"))
            GTEST_SKIP() << "openssl or python3 with ssl is not installed";
        setup = std::make_unique<TransportSetup>(false);
        ASSERT_TRUE(setup->MakeAuthority());
        ASSERT_TRUE(MakeClientIdentity(*setup, kPassphrase));
        std::filesystem::create_directories(setup->Path() / "lib");
        // The copy needs the lib folder created just before. The row from Submit passes \lib as
        // its library folder, and the certificate is expected there under this name.
        std::filesystem::copy_file(setup->Host("client.pfx"), setup->Host("lib/Certificado_BRQ_EF.pfx"));
        setup->WriteSettings("[Keys]\r\nAccessCode=" + kAccessCode + "\r\nTransportCertificatePassphrase=" +
                             kPassphrase + "\r\nSyncRequestFieldKey=" + kFieldKey +
                             "\r\n[Internet]\r\nTlsCaFile=\\server\\test-ca.pem\r\n[TransportDocuments]\r\n"
                             "AuthorityCertificate=" +
                             setup->AuthorityBody() + "\r\n");
        state.messages.SetDefaultCommMessages();
        // Dial-up state, queued box answers and the box log are shared beyond one test. Emptying
        // them here lets a test expect exactly one box in the log.
        platform::dialup::ResetService();
        ui::ClearMessageBoxScript();
        ui::TakeMessageBoxLog();

        // The companion tables in the project's data database.
        companion = std::make_unique<testing_support::CompanionFixture>(
            platform::ResolvePath(project.DataDevicePath()), project.DataKey());
        // AT_PASSWORD is stored scrambled with the credential key, not as plain text. AT_COMMODE
        // is left out, so a test that wants a connection mode sets it itself. BO_EXEDIR ends in a
        // backslash, and the relayed certificate path still has just one before the file name.
        for (const auto& [key, value] : std::vector<std::pair<const char16_t*, CString>>{
                 {u"COMPANY_TAXREGISTRATIONNUMBER", u"500000000"}, {u"COMPANY_NAME", u"Empresa"},
                 {u"COMPANY_ADDRESS", u"Rua A"}, {u"COMPANY_CITY", u"Lisboa"}, {u"COMPANY_POSTALCODE", u"1000-001"},
                 {u"COMPANY_COUNTRY", u"PT"}, {u"AT_USER", u"500000000/2"},
                 {u"AT_PASSWORD", ScrambleText(u"senha", companion::CredentialKey(), true)},
                 {u"BO_EXEDIR", u"C:\\BRQ\\"}})
            companion->SetParameter(key, value);
        CString additional;
        // Each pass puts one value into its numbered field of the delimited text, which becomes
        // DCCACL. The document code is later stored in another field of the same text.
        for (const auto& [field, value] : std::vector<std::pair<int, CString>>{
                 {companion::kLoadingDetailField, u"Cais 1"}, {companion::kLoadingCityField, u"Porto"},
                 {companion::kLoadingPostalField, u"4000-001"}, {companion::kLoadingCountryField, u"PT"}})
            additional = companion::SetDelimitedFieldByChar(additional, field, value,
                                                            companion::kAdditionalFieldSeparator);
        ASSERT_TRUE(companion->Insert(u"BRDCC", {{u"DCCEXR", u"2026"}, {u"DCCTPD", u"GT"}, {u"DCCSER", u"A"},
                                                 {u"DCCNDC", u"7"}, {u"DCCACL", additional},
                                                 {u"DCCDTA", u"20261215"}, {u"DCCTIP", u"P"}}));
        // The line belongs to the document through the same exercise, type, series and number
        // (2026, GT, A, 7). If one of them differs, the document has no lines.
        ASSERT_TRUE(companion->Insert(u"BRDCL", {{u"DCLEXR", u"2026"}, {u"DCLTPD", u"GT"}, {u"DCLSER", u"A"},
                                                 {u"DCLNDC", u"7"}, {u"DCLLIN", u"1"}, {u"DCLDSA", u"Caixa"},
                                                 {u"DCLQTD", u"1"}, {u"DCLUND", u"UN"}, {u"DCLPSI", u"3"}}));
        // The fixture lets go of the data file here, and again after each helper's access, because
        // the page run opens the same database itself.
        companion->Close();
    }
    void TearDown() override
    {
        platform::dialup::ResetService();
        // The fixture works on a file of the project, so it is released before the page fixture
        // tears the project down. After a skipped SetUp the pointer is null and reset does
        // nothing.
        companion.reset();
        ActionRowsPageTest::TearDown();
    }

    // The action of code 306 with the access code and ".3": library folder, client
    // identification, version, exercise, type, series and number; the code into VAR(1).
    Row Submit()
    {
        const CString separator(u'\x02');
        // The password is a quoted string expression: the access code from the settings followed
        // by ".3", which selects the operation. It is scrambled with the key for stored passwords.
        const CString password = ScrambleText(u"\"" + CString(kAccessCode) + u".3\"", StoredPasswordKey(), true);
        // Parameters inside the data are parted by \x08, the action's own fields by \x02. The
        // literal is split before 2026, A and 7 because a hex escape takes every hex digit that
        // follows: "\x082026" would be read as one number.
        const CString data = u"\"\\lib\x08QC40\x08Versao 4\x08" u"2026\x08GT\x08" u"A\x08" u"7\"";
        return {306, u"0" + separator + password + separator + u"0" + separator + data + separator + u"VAR(1)" +
                         separator + u"0"};
    }
    // Copies the shared error while the page runs, so the row has to stand directly after Submit.
    // If it never runs, error stays empty and differs from the three expected strings.
    Row ErrorCheck()
    {
        return Check(u"error", [this](CMyFormDlg&) {
            error = {IntToString(state.sharedError.code), state.sharedError.message, state.sharedError.location};
        });
    }
    void Parameter(const CString& key, const CString& value)
    {
        companion->SetParameter(key, value);
        companion->Close();
    }
    // Reads the first BRDCC row, which is enough because SetUp inserts one document. An empty
    // result means either no row or no code in its field.
    CString StoredCode()
    {
        const auto rows = companion->Query(u"Select DCCACL From BRDCC");
        companion->Close();
        return rows.empty() ? CString() : GetDelimitedField(rows[0][0], companion::kDocumentCodeField,
                                                                    companion::kAdditionalFieldSeparator);
    }

    std::unique_ptr<TransportSetup> setup;
    std::unique_ptr<testing_support::CompanionFixture> companion;
    AuthorityPeer authority;
    std::vector<CString> error;
};

}  // namespace

// With no AT_COMMODE set, the request goes straight to the authority peer. The code has to arrive
// both in VAR(1) and in the document's DCCACL.
TEST_F(TransportOnPageTest, DirectSubmissionStoresTheCodeInTheReference)
{
    ASSERT_TRUE(authority.Start(*setup, Kind::Valid));
    // The peer takes its answer as JSON, so the line breaks are written as the escapes \\r\\n and
    // become real CR LF only when the peer reads them. The body is the whole HTTP answer, status
    // line included.
    authority.Answer("{\"body\": \"" + std::string("HTTP/1.1 200 OK\\r\\n\\r\\n<r><ReturnCode>0</ReturnCode>"
                                                   "<ATDocCodeID>PAGE-CODE-1</ATDocCodeID>"
                                                   "<DocumentNumber>GT A/7</DocumentNumber></r>") +
                     "\"}");
    // The port is known only once the peer runs, so the address is set after Start.
    Parameter(u"AT_URLDOCTRANSPORTE", u"https://localhost:" + IntToString(authority.Port()) + u"/sgdtws/x");
    AddCasePage(1, {Submit(), ErrorCheck(), Report({u"VAR(1)"})});
    OpenProjectAndData();
    const auto reports = RunCase(1);
    EXPECT_EQ(LastReport(reports), std::vector<CString>{u"PAGE-CODE-1"});
    EXPECT_EQ(error, (std::vector<CString>{u"0", u"", u""}));
    EXPECT_EQ(StoredCode(), u"PAGE-CODE-1");
    ASSERT_EQ(authority.Lines().size(), 1u);
}

// Mode 5 dials the connection named in AT_CONNECTIONNAME, and the phone book was reset without an
// entry NOSUCH. The activation fails first, so no authority peer is started for this test.
TEST_F(TransportOnPageTest, FailedActivationShowsItsBoxAndBecomesTheCommandsError)
{
    Parameter(u"AT_URLDOCTRANSPORTE", u"https://localhost:1/sgdtws/x");
    Parameter(u"AT_COMMODE", u"5");
    Parameter(u"AT_CONNECTIONNAME", u"NOSUCH");
    // Queued before the page runs, so the box that the failed activation shows finds its answer
    // waiting.
    ui::QueueMessageBoxAnswer(0);
    AddCasePage(1, {Submit(), ErrorCheck(), Report({u"VAR(1)"})});
    OpenProjectAndData();
    RunCase(1);
    EXPECT_EQ(error, (std::vector<CString>{u"-1", u"Erro ao activar ligação!", u"1.1825"}));
    const auto boxes = ui::TakeMessageBoxLog();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].text, u"Error connecting to: NOSUCH");
    EXPECT_EQ(StoredCode(), u"");
}

TEST_F(TransportOnPageTest, RelayedSubmissionGoesThroughTheSynchronisationServer)
{
    testing_support::ScriptedPeer peer(false);
    peer.IgnoreKeepAlive();
    ASSERT_TRUE(peer.ListenOnLoopback());
    // The peer expects request 53 (address, certificate path, passphrase) and then 54, and answers
    // with "OK" plus the byte length of the answer followed by its data. The order of the steps is
    // part of the check.
    ASSERT_TRUE(peer.Start(testing_support::IdentifiedSession() +
                           std::vector<PeerStep>{PeerStep::Expect("53"), PeerStep::Expect("54")} +
                           testing_support::DataAnswer("OK" + std::to_string(kSuccess.size()), {kSuccess}) +
                           testing_support::EndOfCommunication()));
    // The profile carries the port of the listening peer, so it can be inserted only after
    // ListenOnLoopback. It is the only profile, and AT_COMPROFILE is not set.
    companion->Insert(u"BRSYN", {{u"SYNNUM", u"1"}, {u"SYNTIP", u"3"}, {u"SYNPRT", IntToString(peer.Port())},
                                 {u"SYNSRV", u"127.0.0.1"}, {u"SYNTMO", u"2"}});
    Parameter(u"AT_URLDOCTRANSPORTE", u"https://servicos.example/sgdtws/x");
    Parameter(u"AT_COMMODE", u"2");
    AddCasePage(1, {Submit(), ErrorCheck(), Report({u"VAR(1)"})});
    OpenProjectAndData();
    const auto reports = RunCase(1);
    EXPECT_EQ(LastReport(reports), std::vector<CString>{u"PAGE-CODE-1"});
    EXPECT_EQ(error, (std::vector<CString>{u"0", u"", u""}));
    EXPECT_TRUE(peer.Finish(5000));
    for (const std::string& failure : peer.Failures())
        ADD_FAILURE() << "peer: " << failure;
    // The certificate path sent to the server is built from BO_EXEDIR, not from the \lib folder of
    // the action: the file is named as the server's machine knows it.
    const auto target = testing_support::RequestFields(testing_support::ReceivedPayloads(peer, "53").at(0), true);
    EXPECT_EQ(target, (std::vector<CString>{u"https://servicos.example/sgdtws/x", u"C:\\BRQ\\Certificado_BRQ_EF.pfx",
                                            CString(kPassphrase)}));
    EXPECT_EQ(StoredCode(), u"PAGE-CODE-1");
}
