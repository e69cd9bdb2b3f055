// SENDFILE, GETFILE, LISTFILES and PRINTPDF of the sync client against the scripted
// server: uploads that xz unpacks to the originals with the header the write mode and
// the names give, the source deleted only after the server confirmed it, downloads
// packed by xz stored where the target says, a refused download sent again, the list
// and its count, the printing answer, and the failures of each.
#include "SyncClientSession.h"

#include "sync/link/SyncClientFileOperations.h"

#include "foundation/IniFile.h"
#include "platform/DevicePath.h"
#include "platform/TlsSocket.h"
#include "runtime/Database.h"
#include "runtime/Query.h"
#include "runtime/TextLimits.h"
#include "support/PeerFrames.h"

#include "support/SocatPair.h"
#include "support/SyncPeer.h"
#include "support/TempDir.h"
#include "support/TimeBounds.h"
#include "support/Tools.h"

#include <gtest/gtest.h>

#include <sys/socket.h>
#include <unistd.h>

#include <filesystem>
#include <random>
#include <fstream>
#include <sstream>

using namespace synclink;
using namespace synclink_tests;
using testing_support::EndOfCommunication;
using testing_support::PackWithXz;
using testing_support::PeerStep;
using testing_support::ReceivedCodes;
using testing_support::ReceivedPayloads;
using testing_support::SendDownload;
using testing_support::TakeUpload;
using testing_support::UnpackWithXz;

namespace {

using Script = std::vector<PeerStep>;

using testing_support::ReadBytes;

// Looks for an exact match at any position. The tests use it to show that a code is absent, so
// where in the conversation it might have come does not matter.
bool Has(const std::vector<std::string>& codes, const std::string& code)
{
    return std::find(codes.begin(), codes.end(), code) != codes.end();
}

// Skipping in SetUp keeps the test body from running, so no test of this fixture has to check for
// xz before it packs or unpacks with the tool.
class SyncClientFileOps : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!testing_support::HasTool("xz"))
            GTEST_SKIP() << "xz is not installed";
    }
};

// ---- SENDFILE -------------------------------------------------------------------------------

TEST_F(SyncClientFileOps, SendFileAnnouncesTheFunctionAndNameAndXzRestoresIt)
{
    // One upload: the arguments given to SendFile and the two parts of the announcing header that
    // depend on them, the function letter in front and the file name at the end.
    struct Case {
        int writeMode;
        const char* source;       // below the device folder, or a bare name in the outgoing folder
        const char16_t* remote;
        std::string function;
        std::string tail;
    };
    // Write modes 1 and 2 give R and A, while 0 and 3 both give C. An empty remote name falls back
    // to the source's own name, and a given one replaces it, so docs/a.txt sent as remote.txt is
    // announced as remote.txt.ZIP with no trace of its folder.
    const std::vector<Case> cases = {
        {1, "report.txt", u"", "R", "report.txt.ZIP"},
        {2, "report.txt", u"", "A", "report.txt.ZIP"},
        {0, "report.txt", u"", "C", "report.txt.ZIP"},
        {3, "report.txt", u"server.txt", "C", "server.txt.ZIP"},
        {1, "docs/a.txt", u"remote.txt", "R", "remote.txt.ZIP"},
    };
    for (const Case& c : cases) {
        SyncClientSession session;
        const std::string content = "line one\r\nline two " + std::string(c.source) + "\r\n";
        // A source without a slash is passed on as it stands and must be found in the outgoing
        // folder, so the file is written below out/. One with a slash is passed as a full device
        // path instead.
        const bool bare = std::string(c.source).find('/') == std::string::npos;
        session.folder.WriteFile(bare ? "out/" + std::string(c.source) : std::string(c.source), content);
        const CString source = bare ? CString::FromUtf8(c.source) : session.folder.Device(c.source);
        // The peer takes one upload announced by code 35 with a single data frame and answers 06.
        // The script must be running before the client is called, since SendFile talks to it at
        // once.
        ASSERT_TRUE(session.Start(TakeUpload("35", 1, "06", "OK") + EndOfCommunication()));
        EXPECT_EQ(session.client->SendFile(source, c.remote, c.writeMode, false), 0)
            << session.client->LastError().ToUtf8();
        EXPECT_TRUE(session.PeerFinished());

        const auto headers = ReceivedPayloads(session.peer, "35");
        const auto data = ReceivedPayloads(session.peer, "04");
        ASSERT_EQ(headers.size(), 1u);
        ASSERT_EQ(data.size(), 1u);
        // The header holds the packed size, not the original one, as ten digits with leading
        // zeros: 84 packed bytes after mode 1 would give R0000000084report.txt.ZIP. Ten digits and
        // the closing null fit into the 16 characters.
        char size[16];
        std::snprintf(size, sizeof size, "%010zu", data[0].size());
        EXPECT_EQ(headers[0], c.function + size + c.tail) << c.source << " mode " << c.writeMode;
        // Code 05 closes the data with the number of frames sent, here one, which lets the
        // receiver notice a lost frame.
        EXPECT_EQ(ReceivedPayloads(session.peer, "05"), std::vector<std::string>{"1"});
        bool unpacked = false;
        // Unpacking with the xz tool itself, not with the client's own code, shows that the upload
        // is a real xz stream and that the line ends came through unchanged.
        EXPECT_EQ(UnpackWithXz(data[0], &unpacked), content);
        EXPECT_TRUE(unpacked);
        EXPECT_TRUE(std::filesystem::exists(session.folder.Path() / (bare ? "out/" + std::string(c.source) : c.source)))
            << "kept without delete after sending";
        EXPECT_FALSE(std::filesystem::exists(session.folder.Path() / "out/Temp" / (std::string(c.source) + ".LZM")));
    }
}

// Both halves ask for deletion after sending; they differ in the server's answer. Code 37 must
// leave the source in place and code 06 must remove it, so deleting right after the last data
// frame would fail the first half.
TEST_F(SyncClientFileOps, SendFileDeletesTheSourceOnlyAfterTheServerConfirmedIt)
{
    {
        SyncClientSession session;
        session.folder.WriteFile("out/report.txt", "data");
        // After a refusal the client says 97, not the 98 of a normal end, and the script waits for
        // exactly that. The silence after it means that the client must finish without a further
        // answer.
        ASSERT_TRUE(session.Start(TakeUpload("35", 1, "37", "Disk full") +
                                  Script{PeerStep::Expect("97"), PeerStep::Silence()}));
        EXPECT_EQ(session.client->SendFile(u"report.txt", u"", 1, true), 17);
        // The server's reason follows the client's own message on a new line, so the caller sees
        // both which file failed and why.
        EXPECT_EQ(session.client->LastError(), u"Error sending file report.txt\r\nDisk full");
        EXPECT_TRUE(session.PeerFinished());
        EXPECT_TRUE(std::filesystem::exists(session.folder.Path() / "out/report.txt")) << "refused: kept";
        EXPECT_FALSE(Has(ReceivedCodes(session.peer), "98"));
    }
    {
        SyncClientSession session;
        session.folder.WriteFile("out/report.txt", "data");
        ASSERT_TRUE(session.Start(TakeUpload("35", 1, "06", "OK") + EndOfCommunication()));
        EXPECT_EQ(session.client->SendFile(u"report.txt", u"", 1, true), 0);
        EXPECT_TRUE(session.PeerFinished());
        EXPECT_FALSE(std::filesystem::exists(session.folder.Path() / "out/report.txt")) << "confirmed: deleted";
    }
}

// The packing fails before anything is announced, so the first message the peer expects is 97 and
// no 35 comes before it. The result is 16, apart from the 17 of a refusal by the server.
TEST_F(SyncClientFileOps, SendFileOfAMissingFileTellsTheServer)
{
    SyncClientSession session;
    ASSERT_TRUE(session.Start({PeerStep::Expect("97"), PeerStep::Silence()}));
    EXPECT_EQ(session.client->SendFile(u"missing.txt", u"", 1, false), 16);
    const CString shown = u"Error compressing file missing.txt\r\n";
    // Compared up to the line break; what follows it is the detail of the failure, which the test
    // leaves open.
    EXPECT_EQ(session.client->LastError().Left(shown.GetLength()), shown);
    EXPECT_TRUE(session.PeerFinished());
    const auto reasons = ReceivedPayloads(session.peer, "97");
    ASSERT_EQ(reasons.size(), 1u);
    // Searching backwards from position 0 can match at the very start alone, so this is a test for
    // a prefix.
    EXPECT_EQ(reasons[0].rfind("Error compressing file! ", 0), 0u);
}

// ---- GETFILE ---------------------------------------------------------------------------------

TEST_F(SyncClientFileOps, GetFileStoresWhereTheTargetSays)
{
    const std::string content = "fetched\r\ncontent\r\n";
    const std::string packed = PackWithXz(content);
    // One fetch: the target handed to GetFile, the place where the file must turn up, and the flag
    // that decides the first letter of the request.
    struct Case {
        const char* what;
        const char* target;          // "" empty; "@..." a full path below the device folder
        const char* stored;          // where it must end, below the device folder
        bool flag;
    };
    // A bare target lands in the incoming folder, a full path is used as given, and an empty
    // target takes the name of the remote file without its folder: remote/data.txt becomes
    // in/data.txt. The .LZM ending of the announced name is dropped.
    const std::vector<Case> cases = {
        {"bare target", "copy.txt", "in/copy.txt", true},
        {"full path", "@elsewhere/x.txt", "elsewhere/x.txt", false},
        {"no target", "", "in/data.txt", false},
    };
    for (const Case& c : cases) {
        SyncClientSession session;
        // Writing this placeholder brings the folder elsewhere into being, so the full path case
        // has a folder to store into.
        session.folder.WriteFile("elsewhere/.keep", "");
        ASSERT_TRUE(session.Start(Script{PeerStep::Expect("36")} +
                                  SendDownload("A", "data.txt.LZM", packed) + EndOfCommunication()));
        const std::string target = c.target;
        // The marker is cut off before the path is built: @elsewhere/x.txt becomes the device path
        // of elsewhere/x.txt. Anything else, the empty text included, goes to GetFile unchanged.
        const CString targetText =
            target.rfind('@', 0) == 0 ? session.folder.Device(target.substr(1)) : CString::FromUtf8(target);
        EXPECT_EQ(session.client->GetFile(u"remote/data.txt", targetText, 1, c.flag), 0)
            << c.what << ": " << session.client->LastError().ToUtf8();
        EXPECT_TRUE(session.PeerFinished());
        EXPECT_EQ(ReadBytes(session.folder.Path() / c.stored), content) << c.what;
        // Masking with the three executable bits leaves nothing if none of them is set for owner,
        // group or others; the read and write bits are left out of the check.
        EXPECT_EQ(std::filesystem::status(session.folder.Path() / c.stored).permissions() &
                      (std::filesystem::perms::owner_exec | std::filesystem::perms::group_exec |
                       std::filesystem::perms::others_exec),
                  std::filesystem::perms::none)
            << c.what << ": a received file is no program";
        // The flag becomes the first letter of the request, D for true and N for false, and the
        // remote name follows with its folder: Dremote/data.txt for the first case.
        EXPECT_EQ(ReceivedPayloads(session.peer, "36"),
                  std::vector<std::string>{std::string(c.flag ? "D" : "N") + "remote/data.txt"});
        EXPECT_EQ(ReceivedPayloads(session.peer, "06"), std::vector<std::string>{"OK"});
    }
}

// A wrong number of data frames does not end the fetch: the client answers NOTOK and goes on
// receiving, and the second, complete sending is the one that is stored.
TEST_F(SyncClientFileOps, GetFileTakesARefusedFileWhenItComesAgain)
{
    const std::string content = "second time lucky";
    const std::string packed = PackWithXz(content);
    SyncClientSession session;
    // Write mode 2 appends, so the earlier content makes a double store visible: had the refused
    // sending been written too, the file would hold more than the old bytes and one copy of the
    // new ones.
    session.folder.WriteFile("in/copy.txt", "old");
    // The first sending claims 5 data frames although this short file, packed, fits into one frame
    // of 1000 bytes. The second leaves the count right.
    ASSERT_TRUE(session.Start(Script{PeerStep::Expect("36")} +
                              SendDownload("R", "data.txt.LZM", packed, 1000, 5) +
                              SendDownload("R", "data.txt.LZM", packed) + EndOfCommunication()));
    EXPECT_EQ(session.client->GetFile(u"data.txt", u"copy.txt", 2, false), 0)
        << session.client->LastError().ToUtf8();
    EXPECT_TRUE(session.PeerFinished());
    EXPECT_EQ(ReadBytes(session.folder.Path() / "in/copy.txt"), "old" + content) << "appended once";
    const auto confirmations = ReceivedPayloads(session.peer, "06");
    ASSERT_EQ(confirmations.size(), 2u);
    // The literal is split after the escape because a hexadecimal escape takes in every hex digit
    // that follows, and the D of Did is one. The byte 08 separates the verdict from the reason.
    EXPECT_EQ(confirmations[0], "NOTOK\x08" "Did not receive correct number of data packets!");
    EXPECT_EQ(confirmations[1], "OK");
}

TEST_F(SyncClientFileOps, GetFileFailures)
{
    const std::string packed = PackWithXz("x");
    struct Case {
        const char* what;
        std::vector<PeerStep> script;
        int result;
        const char16_t* lastError;
    };
    // The results tell apart where a fetch broke off: 21 when the files end or the transfer is
    // aborted without a good file, 18 when an expected answer is missing, wrong or an error. Of
    // the texts the server sends, the one with code 37 is added to the last error; the text of the
    // 97 in the last case is not.
    const std::vector<Case> cases = {
        {"refused, then the end of the files",
         Script{PeerStep::Expect("36")} + SendDownload("R", "data.txt.LZM", packed, 1000, 3) +
             Script{PeerStep::Answer("07")},
         21, u"Error receiving files!"},
        {"refused, then nothing",
         Script{PeerStep::Expect("36")} + SendDownload("R", "data.txt.LZM", packed, 1000, 3) +
             Script{PeerStep::Silence()},
         18, u"Error receiving files!"},
        {"the server's error", {PeerStep::Expect("36"), PeerStep::Answer("37", "No such file")}, 18,
         u"Error receiving files!\r\nNo such file"},
        {"another answer", {PeerStep::Expect("36"), PeerStep::Answer("39", "x")}, 18, u"Error receiving files!"},
        {"no answer", {PeerStep::Expect("36"), PeerStep::Silence()}, 18, u"Error receiving files!"},
        {"the transfer aborted", {PeerStep::Expect("36"), PeerStep::Answer("03", "R0000000010data.txt.LZM"),
                                  PeerStep::Answer("97", "gone")},
         21, u"Error receiving files!"},
    };
    for (const Case& c : cases) {
        SyncClientSession session;
        ASSERT_TRUE(session.Start(c.script));
        EXPECT_EQ(session.client->GetFile(u"data.txt", u"", 1, false), c.result) << c.what;
        EXPECT_EQ(session.client->LastError(), CString(c.lastError)) << c.what;
        // The peer is finished before its records are read, so a late message from the client
        // cannot slip past the checks below.
        session.peer.Finish(5000);
        // No failed fetch may close the conversation with the 98 of a success, and none may leave
        // a file under the final name.
        EXPECT_FALSE(Has(ReceivedCodes(session.peer), "98")) << c.what;
        EXPECT_FALSE(std::filesystem::exists(session.folder.Path() / "in/data.txt")) << c.what;
    }
}

// A fetched file is bounded as a whole as it arrives (MaxUncompressedSize 1000: the packed
// file may hold 1000 + 31 + 4096 bytes), not only frame by frame: data frames past it
// are refused, and so is the byte past it of a frame the server then stalls in. The
// target keeps its bytes, no part of the file stays in the work folder and nothing is
// confirmed. Before, the whole file was taken and only its unpacking refused.
TEST_F(SyncClientFileOps, GetFileBoundsTheWholeFileAsItArrives)
{
    // Sizes chosen around the bound of 1000 + 31 + 4096 = 5127 bytes: five pieces make 5000 bytes
    // and are still allowed, so the bound falls 127 bytes into the next frame.
    const std::string piece(1000, 'p');
    const std::string announced(10000, 'q');
    const std::string framed = testing_support::PeerEncodeFrame(false, "04", 0, announced);
    // The frame is cut 4300 bytes into its payload of 10000, so its end never comes. With the five
    // pieces before it 9300 bytes have arrived, well past 5127, and the client has to refuse on
    // these bytes without a complete frame to look at.
    const std::string stalled = framed.substr(0, framed.find(announced) + 4300);
    // The header announces 6000 bytes, more than the bound of 5127.
    Script fivePieces = {PeerStep::Answer("03", "R0000006000data.txt.LZM")};
    for (int i = 0; i < 5; ++i)
        fivePieces.push_back(PeerStep::Answer("04", piece));
    const struct {
        const char* what;
        std::vector<PeerStep> script;
    } cases[] = {
        {"whole frames past the bound",
         Script{PeerStep::Expect("36")} + SendDownload("R", "data.txt.LZM", std::string(6000, 'p'))},
        {"a frame stalled past the bound",
         Script{PeerStep::Expect("36")} + fivePieces + Script{PeerStep::Raw(stalled), PeerStep::Silence()}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        SyncClientSession session;
        // The limit is a setting read from the device's ini file. The file is written as a whole,
        // so the field key has to go in along with the limit.
        session.folder.WriteFile("Windows/qclient.ini", std::string("[Keys]\r\nSyncRequestFieldKey=") + kTestFieldKey +
                                                            "\r\n[SyncLink]\r\nMaxUncompressedSize=1000\r\n");
        session.folder.WriteFile("in/copy.txt", "old");
        // A long time-out: a receive that waited for the stalled frame's end would hang here.
        ASSERT_TRUE(session.Start(c.script, [](SyncClientSettings& settings) { settings.timeout = 300; }));
        EXPECT_EQ(session.client->GetFile(u"data.txt", u"copy.txt", 1, false), 21)
            << session.client->LastError().ToUtf8();
        session.peer.Finish(5000);
        // Write mode 1 would replace the content, so the old bytes still being there shows that
        // the target was not touched before the file was complete.
        EXPECT_EQ(ReadBytes(session.folder.Path() / "in/copy.txt"), "old");
        EXPECT_FALSE(Has(ReceivedCodes(session.peer), "06"));
        // The walk goes through the subfolders too, so a partial file in a work folder below in/
        // is counted. The placeholder and the target itself are left out because the test put them
        // there.
        size_t leftInWork = 0;
        for (const auto& entry : std::filesystem::recursive_directory_iterator(session.folder.Path() / "in"))
            leftInWork += entry.is_regular_file() && entry.path().filename() != ".keep" &&
                                  entry.path().filename() != "copy.txt"
                              ? 1
                              : 0;
        EXPECT_EQ(leftInWork, 0u);
    }
}

// The server's error within the cap is kept as its first characters once the message
// around it takes it past the cap; past the cap it is refused as it arrives and never
// quoted. Before, the last error text held the server's text whole.
TEST_F(SyncClientFileOps, GetFileNeverQuotesAServerErrorPastTheCap)
{
    // The first message is 22 characters and a line break of two, so an error of the cap less 5
    // makes a text of the cap plus 19. That is past the cap, and the server's part is cut to 1000
    // characters followed by three dots. The second error is too long by itself and leaves the
    // bare message.
    const struct {
        const char* what;
        size_t length;
        CString lastError;
    } cases[] = {
        {"within the cap", size_t{kMaxTextLength} - 5,
         CString(u"Error receiving files!\r\n" + std::u16string(1000, u'e') + u"...")},
        {"past the cap", 20000000, u"Error receiving files!"},
    };
    for (const auto& c : cases) {
        SyncClientSession session;
        // A time-out would also give 18 and the bare message, just as the second case expects. The
        // long limit keeps a slow transfer of the 20000000 characters from passing for the
        // refusal.
        ASSERT_TRUE(session.Start(
            {PeerStep::Expect("36"), PeerStep::Answer("37", std::string(c.length, 'e'))},
            [](SyncClientSettings& settings) { settings.timeout = testing_support::LongLinkSeconds(); }));
        EXPECT_EQ(session.client->GetFile(u"data.txt", u"", 1, false), 18) << c.what;
        EXPECT_EQ(session.client->LastError(), c.lastError) << c.what;
        session.peer.Finish(5000);
    }
}

// A fetched file never takes the place of the device settings file, of an open or
// attached database (in any letter case), of a file in the folder libraries are loaded
// from or of a program (a file with an executable bit), whatever target the caller gives: the step fails as a failed move does, the
// target stays as it was, and the file's function file is set aside so that later
// fetches go on.
TEST_F(SyncClientFileOps, GetFileNeverReplacesTheSettingsFileOrAnOpenDatabase)
{
    const std::string packed = PackWithXz("from the server");
    // One protected target and the reason that must appear in the last error, so a refusal on
    // other grounds does not count as a pass.
    struct Case {
        const char* what;
        const char* target;  // below the device folder
        const char16_t* reason;
    };
    // Several targets differ in letter case from the file they stand for, such as QCLIENT.ini for
    // qclient.ini and certs/CA.pem for certs/ca.pem: the protection compares names without regard
    // to case. The journal is protected along with its database, since SQLite uses it to roll back
    // an unfinished change.
    const std::vector<Case> cases = {
        {"the settings file", "Windows/QCLIENT.ini", u"The target is the program's settings file."},
        {"an open database", "data/open.qdb", u"The target is a database in use."},
        {"the journal of an open database", "data/open.qdb-journal", u"The target is a database in use."},
        {"an open database in another case", "data/OPEN.QDB", u"The target is a database in use."},
        {"an attached database", "data/side.db", u"The target is a database in use."},
        {"a library in the library folder", "lib/libPrinterDll.so",
         u"The target is in a folder the program loads libraries from."},
        {"the working folder's QClient.ini", "qclient.INI", u"The target is the program's settings file."},
        {"the CA file a setting names", "certs/CA.pem",
         u"The target is a file the program trusts certificates or keys from."},
        {"a program no list names", "tools/helper", u"The target is a program."},
    };
    // The library path belongs to the whole process, not to a session. It is kept here and put
    // back at the end of each round so that other tests find it unchanged.
    const std::vector<std::filesystem::path> libraryPath = platform::GetLibraryPath();
    for (const Case& c : cases) {
        SyncClientSession session;
        session.folder.WriteFile("Windows/qclient.ini", "[Keys]\r\n");
        session.folder.WriteFile("data/.keep", "");
        session.folder.WriteFile("QClient.ini", "[Sinc1]\r\nPassword=secret\r\n");
        session.folder.WriteFile("certs/ca.pem", "-----BEGIN CERTIFICATE-----\nnone\n-----END CERTIFICATE-----\n");
        session.folder.WriteFile("tools/helper", "#!/bin/sh\necho own\n");
        // The executable bit is what makes this file a program; the script's text plays no part,
        // and neither its name nor its folder is on any list.
        std::filesystem::permissions(session.folder.Path() / "tools/helper", std::filesystem::perms(0755));
        // What the program read: its settings through the settings reader, the CA file
        // through the TLS set-up (a handshake whose peer has gone).
        IniFile settings;
        // This is the QClient.ini in the device's root folder, the one the target qclient.INI aims
        // at. The value read is dropped: the read is there for its effect, to make the file one
        // that the program has taken settings from.
        settings.SetFileName(u"\\QClient.ini");
        settings.SetProgramSettings();
        settings.GetString(u"Sinc1", u"Password", CString());
        {
            // A connected pair of local sockets stands in for a network link. With the far end
            // already closed the handshake fails at once instead of waiting, yet it is called with
            // the CA file, which is all this step is for.
            int pair[2];
            ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM, 0, pair), 0);
            ::close(pair[1]);
            platform::TlsSession tls;
            CString reason;
            const platform::TlsCheck check{u"127.0.0.1", CString::FromUtf8((session.folder.Path() / "certs/ca.pem").string()),
                                           false};
            EXPECT_FALSE(tls.Handshake(pair[0], check, reason));
            ::close(pair[0]);
        }
        // Must stay open while GetFile runs, because the refusal rests on the database being in
        // use. It is local to the round, so each case starts with a database of its own in a new
        // folder.
        Database inUse;
        ASSERT_TRUE(inUse.Open(session.folder.Device("data/open.qdb"), CString(), 1000, false));
        Query create(&inUse);
        ASSERT_TRUE(create.Execute(u"Create Table T (A TEXT)"));
        Query attach(&inUse);
        // Attached on the same connection, so side.db is in use without having been opened by
        // itself; its case would otherwise find a plain file name.
        ASSERT_TRUE(attach.Execute(u"Attach Database '" + session.folder.Device("data/side.db") + u"' As side"));
        session.folder.WriteFile("lib/libPrinterDll.so", "the vendor's library");
        // Set before the fetch, since the refusal depends on the folders in the path at that
        // moment.
        platform::SetLibraryPath({session.folder.Path() / "lib"});
        // Where letter case counts in file names, a target such as data/OPEN.QDB names no file.
        // The comparison then holds what ReadBytes gives for an absent file, and a file newly
        // stored under that name would still show.
        const std::string before = ReadBytes(session.folder.Path() / c.target);
        // The download itself is complete and correct, so the one thing left to fail is the move
        // to the target. No normal end of communication is scripted after it.
        ASSERT_TRUE(session.Start(Script{PeerStep::Expect("36")} + SendDownload("R", "data.txt.LZM", packed) +
                                  Script{PeerStep::Silence()}));
        EXPECT_EQ(session.client->GetFile(u"data.txt", session.folder.Device(c.target), 1, false), 21) << c.what;
        EXPECT_EQ(session.client->LastError(), u"Error renaming temporary file to target file!\r\n" + CString(c.reason))
            << c.what;
        EXPECT_EQ(ReadBytes(session.folder.Path() / c.target), before) << c.what;
        EXPECT_EQ(ReadBytes(session.folder.Path() / "Windows/qclient.ini"), "[Keys]\r\n") << c.what;
        EXPECT_TRUE(std::filesystem::exists(session.folder.Path() / "in/TempR/data.txt.FUN.BAD")) << c.what;
        session.peer.Finish(5000);
        Query insert(&inUse);
        // A write through the connection opened before the fetch shows that the database behind it
        // is still usable, beyond the bytes of the file being equal.
        EXPECT_TRUE(insert.Execute(u"Insert Into T Values('still ours')")) << c.what;
        platform::SetLibraryPath(libraryPath);
    }
}

// The four operations one after another against the second-version test server, over
// loopback TCP and over a serial cable (socat): larger files in several acknowledged
// data frames each way.
class FileOperationsOnTheServer : public ::testing::TestWithParam<bool> {};

// The parameter is true for the serial link and false for TCP. The suite is not built on the
// fixture above, so it has to look for xz itself.
TEST_P(FileOperationsOnTheServer, SendFetchListAndPrint)
{
    if (!testing_support::HasTool("xz"))
        GTEST_SKIP() << "xz is not installed";
    const bool serial = GetParam();
    // Made for both kinds of link but checked for the serial one alone, so a machine without socat
    // still runs the TCP case.
    testing_support::SocatPair pair;
    if (serial && !pair.Ready())
        GTEST_SKIP() << pair.Error();
    DeviceFolder folder;
    // The client knows the port as COM1: and the ini file leads that name to one end of the cable;
    // the peer opens the other end. TCP needs no entry.
    folder.WriteFile("Windows/qclient.ini", serial ? "[SerialPorts]\r\nCOM1:=" + pair.First() + "\r\n" : "");
    folder.WriteFile("in/.keep", "");
    // The fixed seed gives the same content in each run. Random letters pack badly: one of 26
    // holds about 4.7 bits, so 6000 of them need around 3500 bytes, which keeps the packed file
    // above the 2000 that the test requires. Repeated text would shrink into a single frame.
    std::mt19937 random(7);
    std::string content;
    while (content.size() < 6000)
        content += static_cast<char>('a' + random() % 26);
    folder.WriteFile("out/rows.txt", content);
    folder.WriteFile("docs/doc.pdf", "%PDF " + content.substr(0, 3000));

    testing_support::SyncPeer peer;
    testing_support::FileOperationsServer server(peer);
    const std::string packed = PackWithXz(content);
    ASSERT_GT(packed.size(), 2000u) << "several data frames";
    // At 700 bytes a frame, more than 2000 packed bytes need at least three data frames.
    server.AddFile("rows.txt", {"C", "rows.txt.LZM", packed, 0}, 700);
    server.SetList("rows.txt*doc.pdf");
    server.SetPrintAnswer("1");
    ASSERT_TRUE(serial ? peer.StartTty(pair.Second(), false) : peer.StartTcp());

    AppState owner;
    owner.messages.SetDefaultCommMessages();
    SyncClientSettings settings;
    // Kind 1 is the serial link and 3 is TCP, and the port changes its meaning with it: the number
    // of the COM port for the one, the TCP port of the peer for the other.
    settings.kind = serial ? 1 : 3;
    settings.port = serial ? 1 : peer.Port();
    settings.server = u"127.0.0.1";
    settings.timeout = 2;
    settings.incomingFolder = folder.Device("in");
    settings.outgoingFolder = folder.Device("out");
    settings.clientId = u"QC40";
    // Each operation gets a new client that is destroyed at the end of its statement, so the four
    // calls make four separate sessions, one after another.
    const auto client = [&] { return std::make_unique<SyncClient>(owner, settings); };

    // The order matters: the upload removes out/rows.txt once it is confirmed, so the copy found
    // later in the incoming folder can come from the download alone.
    EXPECT_EQ(client()->SendFile(u"rows.txt", u"", 1, true), 0);
    EXPECT_EQ(client()->GetFile(u"rows.txt", u"", 3, false), 0);
    CString list;
    int count = 0;
    EXPECT_EQ(client()->ListFiles(u"\\", true, list, count), 0);
    EXPECT_EQ(client()->PrintPdf(u"Doc", folder.Device("docs/doc.pdf"), 2), 0);
    // The client can return before the server has finished its side, so the records below are read
    // after all four sessions are through.
    ASSERT_TRUE(peer.WaitForSessions(4, 10000));

    const auto uploads = server.Uploads();
    // Sending and printing both upload, in this order; fetching and listing add nothing here.
    ASSERT_EQ(uploads.size(), 2u);
    EXPECT_GT(uploads[0].frames, 1);
    EXPECT_EQ(uploads[0].count, uploads[0].frames);
    EXPECT_EQ(uploads[0].header.substr(0, 1), "R");
    // The name starts at 11, after one function letter and ten digits for the size.
    EXPECT_EQ(uploads[0].header.substr(11), "rows.txt.ZIP");
    EXPECT_EQ(UnpackWithXz(uploads[0].data), content);
    // A print header has two numbers of ten digits and no function letter, so its text starts at
    // 20.
    EXPECT_EQ(uploads[1].header.substr(20), "Doc");
    EXPECT_EQ(UnpackWithXz(uploads[1].data), "%PDF " + content.substr(0, 3000));
    EXPECT_FALSE(std::filesystem::exists(folder.Path() / "out/rows.txt")) << "deleted after the server confirmed it";
    EXPECT_EQ(ReadBytes(folder.Path() / "in/rows.txt"), content);
    EXPECT_EQ(server.DownloadAnswers(), std::vector<std::string>{"OK"});
    EXPECT_EQ(list, u"rows.txt*doc.pdf");
    EXPECT_EQ(count, 2);
    // The fetch with flag false asks with N, the listing with flag true asks with S, and the
    // uploads are not among the requests.
    EXPECT_EQ(server.Requests(), (std::vector<std::string>{"Nrows.txt", "S\\"}));
}

// The names Tcp and Serial take the place of the index in the test's name, so a failure or a skip
// shows which link it belongs to.
INSTANTIATE_TEST_SUITE_P(LinkKinds, FileOperationsOnTheServer, ::testing::Values(false, true),
                         [](const auto& info) { return info.param ? "Serial" : "Tcp"; });

// ---- LISTFILES -------------------------------------------------------------------------------

TEST_F(SyncClientFileOps, ListFilesGivesTheListAndItsCount)
{
    // One answer of the server and what the caller must find afterwards in the result, the list,
    // the count and the last error.
    struct Case {
        const char* what;
        std::vector<PeerStep> answer;
        int result;
        const char16_t* list;
        int count;
        const char16_t* lastError;
    };
    // The star separates names, so two stars make three names, but an empty list counts 0 and not
    // 1. Text travels as UTF-8: the bytes C3 A9 arrive as one é, in a name as well as in an error.
    // In the failing cases list and count keep the values they had before the call.
    const std::vector<Case> cases = {
        {"three names", Script{PeerStep::Answer("39", "a.txt*b \xc3\xa9.txt*c.txt")} +
                            EndOfCommunication(),
         0, u"a.txt*b é.txt*c.txt", 3, u""},
        {"no names", Script{PeerStep::Answer("39", "")} + EndOfCommunication(), 0, u"", 0, u""},
        {"the server's error", {PeerStep::Answer("37", "No folder \xc3\xa9")}, 20, u"old", -1,
         u"Error receiving files!\r\nNo folder é"},
        {"another answer", {PeerStep::Answer("40", "")}, 21, u"old", -1, u"Error! Invalid answer!"},
        {"no answer", {PeerStep::Silence()}, 19, u"old", -1, u"Error receiving answer!"},
    };
    for (const Case& c : cases) {
        SyncClientSession session;
        ASSERT_TRUE(session.Start(Script{PeerStep::Expect("38")} + c.answer));
        // Values that no answer produces, so that an output left alone can be told from one that
        // was set to empty or to zero.
        CString list = u"old";
        int count = -1;
        EXPECT_EQ(session.client->ListFiles(u"\\Reports", true, list, count), c.result) << c.what;
        EXPECT_EQ(list, CString(c.list)) << c.what;
        EXPECT_EQ(count, c.count) << c.what;
        EXPECT_EQ(session.client->LastError(), CString(c.lastError)) << c.what;
        session.peer.Finish(5000);
        // The request is the same in each case, since the cases part after it: S for the true
        // flag, then the folder as given.
        EXPECT_EQ(ReceivedPayloads(session.peer, "38"), std::vector<std::string>{"S\\Reports"});
    }
}

// ---- PRINTPDF --------------------------------------------------------------------------------

TEST_F(SyncClientFileOps, PrintPdfUploadsAndReadsTheServersAnswer)
{
    // One answer to a printing job whose upload has already been confirmed, with the result and
    // the last error it must lead to.
    struct Case {
        const char* what;
        std::vector<PeerStep> answer;
        int result;
        const char16_t* lastError;
    };
    // Code 23 carries the verdict in its first character: 1 is success, and after 0 the rest is
    // the reason, so 0Paper jam gives the last error Paper jam. A wrong code gives 19 and silence
    // 18, each with the client's own message.
    const std::vector<Case> cases = {
        {"printed", Script{PeerStep::Answer("23", "1")} + EndOfCommunication(), 0, u""},
        {"refused", {PeerStep::Answer("23", "0Paper jam")}, 20, u"Paper jam"},
        {"another answer", {PeerStep::Answer("24", "1")}, 19, u"Error! Invalid answer!"},
        {"no answer", {PeerStep::Silence()}, 18, u"Error receiving answer!"},
    };
    for (const Case& c : cases) {
        SyncClientSession session;
        const std::string pdf = "%PDF-1.4 test document";
        session.folder.WriteFile("docs/invoice.pdf", pdf);
        // Two answers are needed: 06 confirms the upload, then the case's answer tells about the
        // printing. A confirmed upload alone is no success, as the last case shows.
        ASSERT_TRUE(session.Start(TakeUpload("22", 1, "06", "OK") + c.answer));
        EXPECT_EQ(session.client->PrintPdf(u"Invoice 12", session.folder.Device("docs/invoice.pdf"), 3), c.result)
            << c.what;
        EXPECT_EQ(session.client->LastError(), CString(c.lastError)) << c.what;
        session.peer.Finish(5000);
        const auto headers = ReceivedPayloads(session.peer, "22");
        const auto data = ReceivedPayloads(session.peer, "04");
        ASSERT_EQ(headers.size(), 1u);
        ASSERT_EQ(data.size(), 1u);
        char fields[32];
        // Two numbers of ten digits each: the caller's 3 and a packed size of 90 would give
        // 00000000030000000090 in front of Invoice 12. The 20 digits and the closing null fit into
        // the 32 characters.
        std::snprintf(fields, sizeof fields, "%010d%010zu", 3, data[0].size());
        EXPECT_EQ(headers[0], std::string(fields) + "Invoice 12") << "number, size, text: no file function";
        EXPECT_EQ(UnpackWithXz(data[0]), pdf);
        EXPECT_TRUE(std::filesystem::exists(session.folder.Path() / "docs/invoice.pdf")) << "never deleted";
    }
}

// With kind 0 each operation must give up with 1 before it does anything else. The files named
// here do not exist, so a SendFile that tried to pack first would return 16 instead.
TEST_F(SyncClientFileOps, EveryOperationNeedsALinkKind)
{
    SyncClientSession session;
    ASSERT_TRUE(session.Start({PeerStep::Silence()}, [](SyncClientSettings& s) { s.kind = 0; }));
    CString list;
    int count = 0;
    EXPECT_EQ(session.client->SendFile(u"a.txt", u"", 1, false), 1);
    EXPECT_EQ(session.client->GetFile(u"a.txt", u"", 1, false), 1);
    EXPECT_EQ(session.client->ListFiles(u"", false, list, count), 1);
    EXPECT_EQ(session.client->PrintPdf(u"", u"a.pdf", 0), 1);
    // The peer gets a short while in which a message could still arrive, so the empty record below
    // means that nothing was sent, not that the test looked too early.
    session.peer.Finish(200);
    EXPECT_TRUE(session.peer.Received().empty());
}

}  // namespace
