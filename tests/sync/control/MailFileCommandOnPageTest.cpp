// The mail message file command (169) as a project runs it: a message file on the device
// taken apart into five variables, its attachments listed and, with a folder, written
// there; an unreadable file fails at 1.599 and leaves every variable as it was.
#include "ActionRowsOnPage.h"

#include "actions/ReferenceAssignment.h"
#include "foundation/IniFile.h"
#include "platform/DevicePath.h"
#include "platform/DeviceSettings.h"
#include "platform/TlsSocket.h"
#include "runtime/Query.h"

#include <sys/socket.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

namespace on_page_test {
namespace {

using Reports = std::vector<std::vector<CString>>;

constexpr int kReadMailFile = 169;

constexpr char kPlainMessage[] = "From: Ana <ana@example.org>\r\nDate: Mon, 14 Dec 2026 10:00:00 +0000\r\n"
                                 "Subject: Plain\r\n\r\nfirst line\r\nsecond line\r\n";
// "aGVsbG8=" is "hello", "d29ybGQ=" is "world".
constexpr char kMultipartMessage[] =
    "From: bo@example.org\r\nDate: Tue, 15 Dec 2026 08:30:00 +0000\r\nSubject:   Two files  \r\n"
    "MIME-Version: 1.0\r\nContent-Type: multipart/mixed; boundary=\"B\"\r\n\r\n"
    "--B\r\nContent-Type: text/plain\r\n\r\nbody text\r\n"
    "--B\r\nContent-Type: application/octet-stream; name=\"a.bin\"\r\nContent-Transfer-Encoding: base64\r\n"
    "Content-Disposition: attachment; filename=\"a.bin\"\r\n\r\naGVsbG8=\r\n"
    "--B\r\nContent-Type: application/octet-stream\r\nContent-Transfer-Encoding: base64\r\n"
    "Content-Disposition: attachment; filename=\"b.txt\"\r\n\r\nd29ybGQ=\r\n--B--\r\n";

Row ReadMailFile(const CString& file, const CString& folder)
{
    return {kReadMailFile, Fields((u"\"" + file + u"\"¤VAR(1)¤VAR(2)¤VAR(3)¤VAR(4)¤VAR(5)¤\"" + folder + u"\"").GetString())};
}

Row ResultReport()
{
    return Report({u"ERRORCODE", u"IERRORCODE", u"ERRORMSG", u"VAR(1)", u"VAR(2)", u"VAR(3)", u"VAR(4)", u"VAR(5)"});
}

class MailFileCommandOnPageTest : public ActionRowsPageTest {
protected:
    // Puts "kept" into the five variables.
    Row Preset()
    {
        return Check(u"preset", [](CMyFormDlg& page) {
            for (const char16_t* name : {u"VAR(1)", u"VAR(2)", u"VAR(3)", u"VAR(4)", u"VAR(5)"})
                AssignToReference(page, name, u"kept", true, true, nullptr);
        });
    }
    void WriteDeviceFile(const std::string& name, const std::string& bytes)
    {
        std::ofstream(project.DeviceRoot() / name, std::ios::binary) << bytes;
    }
};

TEST_F(MailFileCommandOnPageTest, MessagesAreTakenApartAndAttachmentsWrittenOnlyIntoANamedFolder)
{
    WriteDeviceFile("plain.eml", kPlainMessage);
    WriteDeviceFile("multi.eml", kMultipartMessage);
    std::filesystem::create_directories(project.DeviceRoot() / "inbox");
    AddCasePage(1, {Preset(), ReadMailFile(u"\\missing.eml", u""), ResultReport(),
                    ReadMailFile(u"\\plain.eml", u""), ResultReport(),
                    ReadMailFile(u"\\multi.eml", u""), ResultReport(),
                    ReadMailFile(u"\\multi.eml", u"\\inbox"), ResultReport()});
    OpenProjectAndData();
    const Reports reports = RunCase(1);
    ASSERT_EQ(reports.size(), 4u);

    const std::vector<CString> missing = reports[0];
    EXPECT_EQ(missing[0], u"-1");
    EXPECT_EQ(missing[1], u"1.599");
    EXPECT_EQ(missing[2], u"Unable to open file: \\missing.eml");
    for (size_t index = 3; index < 8; ++index)
        EXPECT_EQ(missing[index], u"kept") << index;

    const std::vector<CString> plain = reports[1];
    EXPECT_EQ(plain[0], u"0") << Describe(plain);
    EXPECT_EQ(plain[3], u"Ana <ana@example.org>");
    EXPECT_EQ(plain[4], u"Mon, 14 Dec 2026 10:00:00 +0000");
    EXPECT_EQ(plain[5], u"Plain");
    EXPECT_NE(plain[6].Find(u"first line"), -1) << Describe(plain);
    EXPECT_EQ(plain[7], u"");

    const std::vector<CString> listed = reports[2];
    EXPECT_EQ(listed[0], u"0") << Describe(listed);
    EXPECT_EQ(listed[5], u"Two files");
    EXPECT_NE(listed[6].Find(u"body text"), -1) << Describe(listed);
    EXPECT_EQ(listed[7], u"a.bin;b.txt");
    EXPECT_FALSE(std::filesystem::exists(project.DeviceRoot() / "a.bin"));

    EXPECT_EQ(reports[3][0], u"0") << Describe(reports[3]);
    EXPECT_EQ(reports[3][7], u"a.bin;b.txt");
    std::ifstream first(project.DeviceRoot() / "inbox" / "a.bin", std::ios::binary);
    std::ifstream second(project.DeviceRoot() / "inbox" / "b.txt", std::ios::binary);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(first), {}), "hello");
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(second), {}), "world");
}

// Attachments named like a file the program keeps (the open data database in another
// letter case, the open project, an attached database, the device settings file, the
// working folder's QClient.ini the settings reader read, the CA file the TLS set-up loaded,
// a library in the folder libraries are loaded from) are skipped and still listed; the
// files stay byte for byte and the data database takes and keeps a row afterwards.
// Before, an attachment named like the running project's data database turned it into
// junk, and one named like the settings file turned certificate checks off.
TEST_F(MailFileCommandOnPageTest, AttachmentsNeverReplaceFilesTheProgramKeeps)
{
    const std::vector<std::string> names = {"shop.qdb", "Shop.QPR", "SIDE.db", "QClient.ini", "libPrinterDll.so",
                                            "CA.pem", "ok.txt"};
    std::string message = "From: x@example.org\r\nSubject: files\r\nContent-Type: multipart/mixed; boundary=\"B\"\r\n\r\n"
                          "--B\r\nContent-Type: text/plain\r\n\r\nbody\r\n";
    for (const std::string& name : names)
        message += "--B\r\nContent-Disposition: attachment; filename=\"" + name + "\"\r\n\r\njunk from outside\r\n";
    message += "--B--\r\n";
    WriteDeviceFile("junk.eml", message);
    for (const char* folder : {"Windows", "Drivers", "Certs"})
        std::filesystem::create_directories(project.DeviceRoot() / folder);
    WriteDeviceFile("Windows/qclient.ini", "[Internet]\r\nTlsAcceptAnyCertificate=0\r\nTlsCaFile=\\Certs\\ca.pem\r\n");
    WriteDeviceFile("QClient.ini", "[ROzedor]\r\nStartProject=Shop\r\n");
    WriteDeviceFile("Certs/ca.pem", "-----BEGIN CERTIFICATE-----\nnone\n-----END CERTIFICATE-----\n");
    WriteDeviceFile("Drivers/libPrinterDll.so", "the vendor's library");
    const std::vector<std::filesystem::path> libraryPath = platform::GetLibraryPath();
    platform::SetLibraryPath({project.DeviceRoot() / "Drivers"});

    AddCasePage(1, {ReadMailFile(u"\\junk.eml", u"\\SHOP"), ResultReport(),
                    ReadMailFile(u"\\junk.eml", u"\\windows"), ResultReport(),
                    ReadMailFile(u"\\junk.eml", u"\\Drivers"), ResultReport(),
                    ReadMailFile(u"\\junk.eml", u"\\"), ResultReport(),
                    ReadMailFile(u"\\junk.eml", u"\\certs"), ResultReport()});
    OpenProjectAndData();
    {
        Query attach(&data);
        ASSERT_TRUE(attach.Execute(u"ATTACH DATABASE '\\Shop\\side.db' AS side"));
    }
    // What the program reads: its settings through the settings reader, the CA file the
    // settings name through the TLS set-up (a handshake whose peer has gone).
    IniFile settings;
    settings.SetFileName(u"\\QClient.ini");
    settings.SetProgramSettings();
    settings.GetString(u"ROzedor", u"StartProject", CString());
    {
        const CString caFile = CString::FromUtf8(
            platform::ResolvePath(platform::GetDeviceSetting(u"Internet", u"TlsCaFile")).string());
        platform::TlsCheck check{u"127.0.0.1", caFile, false};
        int pair[2];
        ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM, 0, pair), 0);
        ::close(pair[1]);
        platform::TlsSession session;
        CString reason;
        EXPECT_FALSE(session.Handshake(pair[0], check, reason));
        ::close(pair[0]);
    }
    const std::vector<std::string> kept = {"Shop/Shop.QDB", "Shop/Shop.QPR", "Shop/side.db", "Windows/qclient.ini",
                                           "Drivers/libPrinterDll.so", "QClient.ini", "Certs/ca.pem"};
    auto read = [&](const std::string& name) {
        std::ifstream in(project.DeviceRoot() / name, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    };
    std::vector<std::string> before;
    for (const std::string& name : kept)
        before.push_back(read(name));
    const Reports reports = RunCase(1);
    platform::SetLibraryPath(libraryPath);
    ASSERT_EQ(reports.size(), 5u);
    for (const std::vector<CString>& report : reports) {
        EXPECT_EQ(report[0], u"0") << Describe(report);
        EXPECT_EQ(report[7], u"shop.qdb;Shop.QPR;SIDE.db;QClient.ini;libPrinterDll.so;CA.pem;ok.txt")
            << Describe(report);
    }
    for (size_t i = 0; i < kept.size(); ++i)
        EXPECT_TRUE(read(kept[i]) == before[i]) << kept[i];
    EXPECT_EQ(read("Shop/ok.txt"), "junk from outside");
    EXPECT_EQ(read("Windows/ok.txt"), "junk from outside");
    EXPECT_FALSE(std::filesystem::exists(project.DeviceRoot() / "Drivers/ok.txt")) << "nothing into a library folder";

    ExpectARowWrittenNowReadBackAfterReopening(u"after the mail");
}

}  // namespace
}  // namespace on_page_test
