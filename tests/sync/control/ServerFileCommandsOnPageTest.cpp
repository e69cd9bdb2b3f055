// The server file and service commands (189, 220, 221, 240, 304, 305) as a project runs
// them: MFACT rows on real pages of a fixture project, a TCP profile of MFSYN and the
// second-version test server on a loopback port; files compared byte for byte, what the
// server received unpacked with xz and read with pdfinfo. The error record after each
// case never holds a deciphered password.
#include "SyncTestSupport.h"

#include "runtime/TextLimits.h"
#include "platform/TextRules.h"

#include <algorithm>
#include <cctype>
#include <memory>
#include <mutex>
#include <random>
#include <set>

namespace sync_control_test {
namespace {

using testing_support::FileOperationsServer;
using testing_support::HasTool;
using testing_support::PackWithXz;
using testing_support::RunTool;
using testing_support::UnpackWithXz;

// A small PDF of one empty page, its cross-reference offsets counted.
std::string MinimalPdf()
{
    std::vector<std::string> objects = {
        "<< /Type /Catalog /Pages 2 0 R >>",
        "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 100] >>",
    };
    std::string pdf = "%PDF-1.4\n";
    std::vector<size_t> offsets;
    for (size_t i = 0; i < objects.size(); ++i) {
        offsets.push_back(pdf.size());
        pdf += std::to_string(i + 1) + " 0 obj\n" + objects[i] + "\nendobj\n";
    }
    const size_t xref = pdf.size();
    pdf += "xref\n0 " + std::to_string(objects.size() + 1) + "\n0000000000 65535 f \n";
    for (size_t offset : offsets) {
        char line[32];
        std::snprintf(line, sizeof line, "%010zu 00000 n \n", offset);
        pdf += line;
    }
    pdf += "trailer\n<< /Size " + std::to_string(objects.size() + 1) + " /Root 1 0 R >>\nstartxref\n" +
           std::to_string(xref) + "\n%%EOF\n";
    return pdf;
}

class ServerFileCommandsTest : public SyncPageTest {
protected:
    void SetUp() override
    {
        SyncPageTest::SetUp();
        if (!HasTool("xz"))
            GTEST_SKIP() << "xz is not installed";
        peer.SetPassword(kMakerPassword);
        ASSERT_TRUE(peer.StartTcp());
        AddProfile(u"1", u"3", CString(std::to_string(peer.Port())));
    }
    // No report of a case holds a deciphered password.
    static void ExpectNoSecrets(const std::vector<std::vector<CString>>& results)
    {
        for (const auto& values : results)
            for (const CString& value : values) {
                EXPECT_LT(value.Find(kMakerPassword), 0) << value.ToUtf8();
                EXPECT_LT(value.Find(kDialPassword), 0) << value.ToUtf8();
            }
    }
    testing_support::SyncPeer peer;
    FileOperationsServer server{peer};
};

TEST_F(ServerFileCommandsTest, SendAndGetFileMoveTheBytesUnchanged)
{
    std::mt19937 random(11);
    std::string content;
    while (content.size() < 5000)
        content += static_cast<char>(random() % 256);
    WriteBytes(Host("Temp/rows.dat"), content);
    WriteBytes(Host("Temp/keep.dat"), "kept");
    server.AddFile("\\Data\\Stock.txt", {"C", "Stock.txt.LZM", PackWithXz(content), 0}, 700);
    server.AddFile("a/b\\c/evil.txt", {"C", "evil.txt.LZM", PackWithXz("evil"), 0});
    AddProfile(u"9", u"5", u"1");

    const auto results = RunPages({
        // 220: send with the delete flag, to a server folder: the local name is appended.
        {{220, Fields(u"SYN(1)¤\"\\Temp\\rows.dat\"¤\"\\In\\\"¤1¤1¤1¤")}},
        // 221: fetch into a folder: the name after the last "\" is appended.
        {{221, Fields(u"SYN(1)¤\"\\Data\\Stock.txt\"¤\"\\Temp\\\"¤3¤0¤1¤")}},
        // 221: a server name with "/" and "\" adds no folder below the target.
        {{221, Fields(u"SYN(1)¤\"a/b\\c/evil.txt\"¤\"\\Temp\\\"¤3¤0¤1¤")}},
        // Empty sources: no connection at all.
        {{220, Fields(u"SYN(1)¤\"\"¤\"x\"¤1¤0¤1¤")}},
        {{221, Fields(u"SYN(1)¤\"\"¤\"x\"¤1¤0¤1¤")}},
        // A file the server does not hold.
        {{221, Fields(u"SYN(1)¤\"\\Data\\None.txt\"¤\"\\Temp\\\"¤3¤0¤1¤")}},
        // The profile's faults, reported under the command's location.
        {{221, Fields(u"SYN(8)¤\"\\Data\\Stock.txt\"¤\"\\Temp\\\"¤3¤0¤1¤")}},
        {{221, Fields(u"SYN(1 Or 1=1)¤\"\\Data\\Stock.txt\"¤\"\\Temp\\\"¤3¤0¤1¤")}},
        {{220, Fields(u"SYN(9)¤\"\\Temp\\keep.dat\"¤\"\"¤1¤0¤1¤")}},
    });
    ASSERT_EQ(results.size(), 9u);
    EXPECT_EQ(results[0], (std::vector<CString>{u"0", u"", u""}));
    EXPECT_EQ(results[1], (std::vector<CString>{u"0", u"", u""}));
    EXPECT_EQ(results[2], (std::vector<CString>{u"0", u"", u""}));
    EXPECT_EQ(results[3], (std::vector<CString>{u"-6", u"Source file name is empty!", u"1.792"}));
    EXPECT_EQ(results[4], (std::vector<CString>{u"-6", u"Source file name is empty!", u"1.794"}));
    ASSERT_EQ(results[5].size(), 3u);
    EXPECT_EQ(results[5][0], CString(u"-19"));
    EXPECT_EQ(results[5][2], CString(u"1.795;3.67"));
    EXPECT_EQ(results[6], (std::vector<CString>{u"-404", u"Error reading synchronization configuration!",
                                                u"1.795;3.58;3.4"}));
    EXPECT_EQ(results[7], (std::vector<CString>{u"-403", u"Error reading synchronization configuration!",
                                                u"1.795;3.58;3.3"}));
    ASSERT_EQ(results[8].size(), 3u);
    EXPECT_EQ(results[8][0], CString(u"-19"));
    EXPECT_EQ(results[8][1].Left(4), CString(u"(1) "));
    EXPECT_EQ(results[8][2], CString(u"1.793;3.65"));
    ExpectNoSecrets(results);

    const auto uploads = server.Uploads();
    ASSERT_EQ(uploads.size(), 1u);
    EXPECT_NE(uploads[0].header.find("\\In\\rows.dat"), std::string::npos) << uploads[0].header;
    bool unpacked = false;
    EXPECT_EQ(UnpackWithXz(uploads[0].data, &unpacked), content);
    EXPECT_TRUE(unpacked);
    EXPECT_FALSE(std::filesystem::exists(Host("Temp/rows.dat"))) << "deleted after the server confirmed it";
    EXPECT_EQ(ReadBytes(Host("Temp/Stock.txt")), content);
    EXPECT_EQ(ReadBytes(Host("Temp/evil.txt")), "evil");
    EXPECT_FALSE(std::filesystem::exists(Host("Temp/c"))) << "no folder of the server's name";
    EXPECT_EQ(ReadBytes(Host("Temp/keep.dat")), "kept");
}

// A file fetched from the server (221) in a project run through the program's launcher,
// before any command has read or started what it aims at: the registry (there or not
// yet), the programs the runtime starts by a fixed name, the CA file the settings name and
// the settings themselves are refused in every write mode (replace, append, and a new name
// beside an existing file), each byte for byte with its mode, or absent; a new file
// fetched beside them is placed and is no program. The third mode alone never replaces an
// existing file (it writes "Registry_1.dat" beside the registry): the first two are the
// ones that would.
class ServerFileStartUpSetTest : public ServerFileCommandsTest {
protected:
    ServerFileStartUpSetTest() { m_extraSettings = "[Internet]\r\nTlsCaFile=\\Certs\\ca.pem\r\n"; }

    void RunAndCheck(bool withRegistry)
    {
        std::filesystem::permissions(Host("Windows/qclient.ini"), std::filesystem::perms(0600));
        WriteBytes(Host("Certs/ca.pem"), "-----BEGIN CERTIFICATE-----\nown\n");
        if (withRegistry)
            WriteBytes(Host("Windows/registry.dat"), "QClient registry 1\n");
        for (const char* program : {"CameraCapture.exe", "QRV_Remote_Controller.exe", "ROzedor.exe"}) {
            WriteBytes(Host(program), "#!/bin/sh\necho own\n");
            std::filesystem::permissions(Host(program), std::filesystem::perms(0755));
        }
        struct Kept {
            bool exists = false;
            std::string bytes;
            std::filesystem::perms mode = std::filesystem::perms::none;
            bool operator==(const Kept&) const = default;
        };
        auto take = [&](const std::string& relative) {
            Kept kept;
            kept.exists = std::filesystem::exists(Host(relative));
            if (kept.exists) {
                kept.bytes = ReadBytes(Host(relative));
                kept.mode = std::filesystem::status(Host(relative)).permissions();
            }
            return kept;
        };
        struct Target {
            const char16_t* local;  // as the project names it
            const char* kept;       // as it stands below the device root
        };
        const std::vector<Target> targets = {
            {u"\\WINDOWS\\Registry.dat", "Windows/registry.dat"},
            {u"\\cameracapture.exe", "CameraCapture.exe"},
            {u"\\CameraCapture", "CameraCapture"},
            {u"\\QRV_Remote_Controller.EXE", "QRV_Remote_Controller.exe"},
            {u"\\ROzedor.exe", "ROzedor.exe"},
            {u"\\Certs\\CA.pem", "Certs/ca.pem"},
            {u"\\Windows\\QClient.ini", "Windows/qclient.ini"},
        };
        server.AddFile("\\Data\\peer.sh", {"C", "peer.sh.LZM", PackWithXz("#!/bin/sh\necho foreign\n"), 0});
        std::vector<Kept> before;
        std::vector<Row> rows;
        const std::vector<CString> modes = {u"1", u"2", u"3"};
        for (const Target& target : targets) {
            before.push_back(take(target.kept));
            for (const CString& mode : modes) {
                rows.push_back({221, Fields((u"SYN(1)¤\"\\Data\\peer.sh\"¤\"" + CString(target.local) + u"\"¤" +
                                             mode + u"¤0¤1¤")
                                                .GetString())});
                rows.push_back(Report({u"ERRORCODE"}));
            }
        }
        ASSERT_EQ(before[0].exists, withRegistry);
        // The names of the folders the targets stand in: no file appears beside them either.
        auto names = [&] {
            std::set<std::string> found;
            for (const char* folder : {"", "Windows", "Certs"})
                for (const auto& entry : std::filesystem::directory_iterator(Host(folder)))
                    found.insert(entry.path().lexically_relative(project.DeviceRoot()).string());
            return found;
        };
        const std::set<std::string> namesBefore = names();
        rows.push_back({221, Fields(u"SYN(1)¤\"\\Data\\peer.sh\"¤\"\\Temp\\fetched.sh\"¤3¤0¤1¤")});
        rows.push_back(Report({u"ERRORCODE"}));
        rows.push_back({23, u""});
        AddFirstPageRows(project, rows);

        const auto reports = RunLauncher(u"Shop");
        ASSERT_EQ(reports.size(), targets.size() * modes.size() + 1);
        for (size_t i = 0; i < targets.size(); ++i) {
            SCOPED_TRACE(targets[i].kept);
            for (size_t m = 0; m < modes.size(); ++m)
                EXPECT_NE(reports[i * modes.size() + m][0], u"0") << "mode " << modes[m].ToUtf8();
            EXPECT_TRUE(take(targets[i].kept) == before[i]) << "changed";
        }
        // Nor beside them: a new name of the targets' stems (another spelling, "_1").
        for (const std::string& name : names()) {
            if (namesBefore.count(name) != 0)
                continue;
            std::string lower = std::filesystem::path(name).filename().string();
            std::transform(lower.begin(), lower.end(), lower.begin(), ToLowerAscii);
            for (const char* stem : {"registry", "cameracapture", "qrv_remote_controller", "rozedor", "ca", "qclient"})
                EXPECT_NE(lower.rfind(stem, 0), 0u) << name << " appeared";
        }
        EXPECT_EQ(Describe(reports.back()), "[0]");
        EXPECT_EQ(ReadBytes(Host("Temp/fetched.sh")), "#!/bin/sh\necho foreign\n");
        EXPECT_EQ(std::filesystem::status(Host("Temp/fetched.sh")).permissions() &
                      (std::filesystem::perms::owner_exec | std::filesystem::perms::group_exec |
                       std::filesystem::perms::others_exec),
                  std::filesystem::perms::none);
    }
};

TEST_F(ServerFileStartUpSetTest, AFetchedFileNeverReachesWhatTheProgramRunsOrTrusts)
{
    RunAndCheck(true);
}

TEST_F(ServerFileStartUpSetTest, AFetchedFileNeverMakesTheRegistryNotThereYet)
{
    RunAndCheck(false);
}

TEST_F(ServerFileCommandsTest, ListFilesJoinsTheNamesWithTheSeparatorAndCountsThem)
{
    server.SetList("a.txt*b.txt*c.txt");
    const auto results = RunPages(
        {
            {{240, Fields(u"SYN(1)¤\"\\Orders\\\"¤1¤VAR(1)¤VAR(2)¤\"<44>\"¤1¤")}},
            {{240, Fields(u"SYN(1)¤\"\"¤0¤VAR(1)¤¤\"\"¤1¤")}},
        },
        {u"VAR(1)", u"VAR(2)"});
    ASSERT_EQ(results.size(), 2u);
    EXPECT_EQ(results[0], (std::vector<CString>{u"a.txt,b.txt,c.txt", u"3", u"0", u"", u""}));
    EXPECT_EQ(results[1], (std::vector<CString>{u"a.txt\rb.txt\rc.txt", u"3", u"0", u"", u""}))
        << "an empty count field stores nothing";
    EXPECT_EQ(server.Requests(), (std::vector<std::string>{"S\\Orders\\*.*", "N*.*"}));
}

// Names joined by a separator of nine million characters make a list past the cap on
// texts: neither the list nor the count is stored. Before, the list was (22,500,000
// characters).
TEST_F(ServerFileCommandsTest, AListPastTheCapOnTextsStoresNothing)
{
    server.SetList("a.txt*b.txt*c.txt");
    const auto results = RunPages(
        {
            {{33, Fields(u"VAR(1)¤1¤\"old\"")},
             {33, Fields(u"VAR(2)¤1¤\"old\"")},
             {240, Fields(u"SYN(1)¤\"\"¤0¤VAR(1)¤VAR(2)¤COMPLETE(\"\"°201\"-\"°2019000000)¤1¤")}},
        },
        {u"VAR(1)", u"VAR(2)"});
    ASSERT_EQ(results.size(), 1u);
    EXPECT_EQ(results[0], (std::vector<CString>{u"old", u"old", u"-9996",
                                                u"Text too long! A text holds at most 16777216 characters.",
                                                u"1.9996"}));
}

// A server that stalls after the byte that takes its list past the cap: the list is
// refused at that byte with the cap's error, not waited for to the link's time-out.
TEST_F(ServerFileCommandsTest, AListIsRefusedAtTheByteThatPassesTheCap)
{
    // Made before the request comes, and kept by the handler for as long as it runs.
    const auto list = std::make_shared<const std::string>(20000000, 'n');
    peer.SetHandler("38", [list](testing_support::SyncPeerSession& session, const std::string&) {
        // The frame's start, code and length (14 bytes) and one byte past the cap.
        return session.SendFirstBytes("39", *list, 14 + 16777217);
    });
    // A time-out far longer than the answer takes to come, also on a loaded machine: only
    // the refusal at the byte past the cap ends this receive in time.
    AddProfile(u"2", u"3", CString(std::to_string(peer.Port())), {{u"SYNTMO", LongLinkTimeout()}});
    const auto results = RunPages({{{33, Fields(u"VAR(1)¤1¤\"old\"")},
                                    {240, Fields(u"SYN(2)¤\"\"¤0¤VAR(1)¤VAR(2)¤\"\"¤1¤")}}},
                                  {u"VAR(1)", u"VAR(2)"});
    ASSERT_EQ(results.size(), 1u);
    EXPECT_EQ(results[0], (std::vector<CString>{u"old", u"", u"-9996",
                                                u"Text too long! A text holds at most 16777216 characters.",
                                                u"1.9996"}));
}

TEST_F(ServerFileCommandsTest, PingAnswersOneOrZeroAndStillSucceedsWhenTheServerIsDown)
{
    AddProfile(u"2", u"3", u"1");  // nobody listens on port 1
    const auto results = RunPages(
        {
            {{304, Fields(u"SYN(1)¤VAR(3)¤1¤")}},
            {{304, Fields(u"SYN(2)¤VAR(3)¤1¤")}},
            // Not silent: the communication window opens over the page and closes by itself.
            {{304, Fields(u"SYN(1)¤VAR(3)¤0¤")}},
        },
        {u"VAR(3)"});
    ASSERT_EQ(results.size(), 3u);
    EXPECT_EQ(results[2], (std::vector<CString>{u"1", u"0", u"", u""}));
    EXPECT_EQ(results[0], (std::vector<CString>{u"1", u"0", u"", u""}));
    EXPECT_EQ(results[1], (std::vector<CString>{u"0", u"0", u"", u""}));
}

TEST_F(ServerFileCommandsTest, ServerInfoStoresItsFourFields)
{
    peer.SetServerInfo("Server 7\x08" "12\x08" "line 1\rline 2\x08" "x\ry");
    const auto results = RunPages(
        {
            {{305, Fields(u"SYN(1)¤VAR(4)¤VAR(5)¤VAR(6)¤VAR(7)¤\"; \"¤1¤")}},
            {{305, Fields(u"SYN(1)¤VAR(4)¤VAR(5)¤VAR(6)¤VAR(7)¤\"\"¤1¤")}},
        },
        {u"VAR(4)", u"VAR(5)", u"VAR(6)", u"VAR(7)"});
    ASSERT_EQ(results.size(), 2u);
    EXPECT_EQ(results[0], (std::vector<CString>{u"Server 7", u"line 1; line 2", u"x; y", u"12", u"0", u"", u""}));
    EXPECT_EQ(results[1], (std::vector<CString>{u"Server 7", u"line 1\rline 2", u"x\ry", u"12", u"0", u"", u""}));
}

// Server information that would make a text past the cap on texts is refused with the
// cap's error and stores none of the four fields: a name too long as it comes, and lines
// that the separator makes too long. Before, 20,000,000 characters were stored.
// A server whose information answers come one after the other from a list.
class ServerInfoAnswersTest : public SyncPageTest {
protected:
    void SetUp() override
    {
        SyncPageTest::SetUp();
        peer.SetPassword(kMakerPassword);
        peer.SetHandler("30", [this](testing_support::SyncPeerSession& session, const std::string&) {
            std::string info;
            {
                const std::lock_guard guard(lock);
                if (!infos.empty()) {
                    info = infos.front();
                    infos.erase(infos.begin());
                }
            }
            return session.Send("31", info);
        });
        // Between its requests the device works through answers of 16 MiB and more: the
        // peer waits for it as long as the profile waits for the peer.
        peer.SetSilenceLimit(testing_support::LongLinkSeconds() * 1000);
        ASSERT_TRUE(peer.StartTcp());
        // Answers of 16 MiB and more: the profile waits as long as a loaded machine needs to
        // make and send them (the fixture's profile waits two seconds).
        AddProfile(u"1", u"3", CString(std::to_string(peer.Port())), {{u"SYNTMO", LongLinkTimeout()}});
    }
    std::mutex lock;
    std::vector<std::string> infos;
    testing_support::SyncPeer peer;
};

TEST_F(ServerInfoAnswersTest, ServerInfoPastTheCapOnTextsStoresNothing)
{
    std::string lines;
    for (int i = 0; i < 6000000; ++i)
        lines += i == 0 ? "l" : "\rl";
    {
        const std::lock_guard guard(lock);
        infos = {std::string(16777217, 'n') + "\x08" "12\x08" "a\x08" "b",
                 "Server 7\x08" "12\x08" + lines + "\x08" "b",
                 "Server 7\x08" "12\x08" + lines + "\x08" "b"};
    }
    const auto results = RunPages(
        {
            {{305, Fields(u"SYN(1)¤VAR(4)¤VAR(5)¤VAR(6)¤VAR(7)¤\"\"¤1¤")}},
            {{305, Fields(u"SYN(1)¤VAR(4)¤VAR(5)¤VAR(6)¤VAR(7)¤\"; \"¤1¤")}},
            {{305, Fields(u"SYN(1)¤VAR(4)¤VAR(5)¤VAR(6)¤VAR(7)¤\";\"¤1¤")}},
        },
        {u"VAR(4)", u"VAR(7)"});
    ASSERT_EQ(results.size(), 3u);
    const std::vector<CString> capped = {u"", u"", u"-9996", u"Text too long! A text holds at most 16777216 characters.",
                                         u"1.9996"};
    EXPECT_EQ(results[0], capped);
    EXPECT_EQ(results[1], capped) << "six million lines joined with two characters";
    EXPECT_EQ(results[2], (std::vector<CString>{u"Server 7", u"12", u"0", u"", u""})) << "joined with one they fit";
}

// Server information is judged as it arrives, plain or enciphered: a name that passes the
// cap is refused at the byte (enciphered, the cipher block) that takes it one past, with
// the cap's error and nothing stored, while the server stalls after those bytes. Before,
// the answer was read whole first, and the stall ran into the link's time-out.
TEST_F(ServerInfoAnswersTest, ServerInfoIsRefusedAtTheBytesThatPassTheCap)
{
    const std::string info = std::string(size_t{kMaxTextLength} + 4096, 'n') + "\x08" "12\x08" "a\x08" "b";
    // The frame's start, code and long length (13 bytes), then the name up to one past the
    // cap; enciphered, the cipher's header (25) and the blocks up to the one that holds it.
    const size_t plainStall = 13 + size_t{kMaxTextLength} + 1;
    const size_t encipheredStall = 13 + 25 + (size_t{kMaxTextLength} + 1 + 15) / 16 * 16;
    std::vector<size_t> sent;
    peer.SetHandler("30", [&](testing_support::SyncPeerSession& session, const std::string&) {
        const std::lock_guard guard(lock);
        sent.push_back(sent.empty() ? plainStall : encipheredStall);
        return session.SendFirstBytes("31", info, sent.back());
    });
    AddProfile(u"2", u"3", CString(std::to_string(peer.Port())), {{u"SYNENC", u"1"}, {u"SYNTMO", LongLinkTimeout()}});
    const auto results = RunPages(
        {
            {{33, Fields(u"VAR(4)¤1¤\"old\"")}, {305, Fields(u"SYN(1)¤VAR(4)¤VAR(5)¤VAR(6)¤VAR(7)¤\"\"¤1¤")}},
            {{305, Fields(u"SYN(2)¤VAR(4)¤VAR(5)¤VAR(6)¤VAR(7)¤\"\"¤1¤")}},
        },
        {u"VAR(4)", u"VAR(7)"});
    ASSERT_EQ(results.size(), 2u);
    const std::vector<CString> capped = {u"old", u"", u"-9996",
                                         u"Text too long! A text holds at most 16777216 characters.", u"1.9996"};
    EXPECT_EQ(results[0], capped) << "plain";
    EXPECT_EQ(results[1], capped) << "enciphered";
    const std::lock_guard guard(lock);
    EXPECT_EQ(sent, (std::vector<size_t>{plainStall, encipheredStall}));
    EXPECT_EQ(peer.EncipheredIdentifications(), 1);
}

TEST_F(ServerFileCommandsTest, PrintPdfHandsTheServerTheSamePdf)
{
    if (!HasTool("pdfinfo"))
        GTEST_SKIP() << "pdfinfo is not installed";
    const std::string pdf = MinimalPdf();
    WriteBytes(Host("Temp/doc.pdf"), pdf);
    server.SetPrintAnswer("1");
    const auto results = RunPages({{{189, Fields(u"SYN(1)¤\"\\Temp\\doc.pdf\"¤\"Office\"¤2¤1¤")}}});
    ASSERT_EQ(results.size(), 1u);
    EXPECT_EQ(results[0], (std::vector<CString>{u"0", u"", u""}));
    const auto uploads = server.Uploads();
    ASSERT_EQ(uploads.size(), 1u);
    const std::string received = UnpackWithXz(uploads[0].data);
    EXPECT_EQ(received, pdf);
    testing_support::TempDir out;
    WriteBytes(out.Path() / "received.pdf", received);
    const auto info = RunTool({"pdfinfo", (out.Path() / "received.pdf").string()});
    EXPECT_EQ(info.exitCode, 0);
    EXPECT_NE(info.output.find("Pages:"), std::string::npos) << info.output;
    EXPECT_NE(info.output.find("200 x 100"), std::string::npos) << info.output;
}

TEST_F(ServerFileCommandsTest, ARefusedPrintReportsTheServersText)
{
    WriteBytes(Host("Temp/doc.pdf"), MinimalPdf());
    server.SetPrintAnswer("0No printer");
    const auto results = RunPages({{{189, Fields(u"SYN(1)¤\"\\Temp\\doc.pdf\"¤\"Office\"¤2¤1¤")}}});
    ASSERT_EQ(results.size(), 1u);
    ASSERT_EQ(results[0].size(), 3u);
    EXPECT_EQ(results[0][0], CString(u"-19"));
    EXPECT_EQ(results[0][1].Left(5), CString(u"(20) "));
    EXPECT_EQ(results[0][2], CString(u"1.600;3.71"));
    ExpectNoSecrets(results);
}

}  // namespace
}  // namespace sync_control_test
