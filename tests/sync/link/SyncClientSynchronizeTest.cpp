// SINCRONIZE against the second-version test server: uploads that xz restores, downloads
// made with xz applied by R, A and C, over loopback TCP, a socat pty and the modem
// dialogue; the fault cases as a table; received files put in place through their
// function files; a session cut at every frame followed by a clean one; the keep-alive
// while files are compressed and uncompressed.
#include "sync/link/SyncClient.h"

#include "foundation/CompressedFile.h"
#include "runtime/AppState.h"
#include "support/DeviceFolder.h"
#include "support/ScriptedPeer.h"
#include "support/SocatPair.h"
#include "support/SyncPeer.h"
#include "support/TempDir.h"
#include "support/Tools.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <memory>
#include <random>
#include <set>

using namespace synclink;
using testing_support::HasTool;
using testing_support::RunTool;
using testing_support::SyncDownload;
using testing_support::SyncPeer;
using testing_support::SyncPeerSession;

namespace {

// xz reads the bytes from a file: a tool fed through its standard input while its
// output fills the other pipe would wait for ever on a large file.
std::string RunXz(const std::vector<std::string>& options, const std::string& data, bool& ok)
{
    testing_support::TempDir folder;
    const std::filesystem::path input = folder.WriteFile("input", data);
    std::vector<std::string> argv = {"xz", "--format=lzma", "-c"};
    argv.insert(argv.end(), options.begin(), options.end());
    argv.push_back(input.string());
    const auto result = RunTool(argv);
    ok = result.exitCode == 0;
    return result.output;
}

std::string Xz(const std::string& data)
{
    bool ok = false;
    return RunXz({}, data, ok);
}

std::string Unxz(const std::string& data)
{
    bool ok = false;
    const std::string output = RunXz({"-d"}, data, ok);
    return ok ? output : "<not restorable>";
}

std::string RandomBytes(size_t n, unsigned seed)
{
    std::mt19937 generator(seed);
    std::string bytes(n, '\0');
    for (char& c : bytes)
        c = static_cast<char>(generator() & 0xFF);
    return bytes;
}

std::vector<std::string> FilesIn(const std::filesystem::path& folder)
{
    std::vector<std::string> names;
    if (!std::filesystem::exists(folder))
        return names;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        if (entry.is_regular_file())
            names.push_back(entry.path().filename().string());
    }
    std::sort(names.begin(), names.end());
    return names;
}

enum class Transport { Tcp, Serial, Modem };

class Synchronisation : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!HasTool("xz"))
            GTEST_SKIP() << "xz is not installed";
        m_state.messages.SetDefaultCommMessages();
        std::filesystem::create_directories(m_folder.Path() / "ToPDA");
        std::filesystem::create_directories(m_folder.Path() / "ToPC");
    }

    // Starts the server on the transport; false (with the reason) when socat is missing.
    bool StartPeer(Transport transport, std::string& reason)
    {
        m_transport = transport;
        if (transport == Transport::Tcp)
            return m_peer->StartTcp();
        m_pair = std::make_unique<testing_support::SocatPair>();
        if (!m_pair->Ready()) {
            reason = m_pair->Error();
            return false;
        }
        m_folder.WriteFile("Windows/qclient.ini", "[SerialPorts]\r\nCOM3:=" + m_pair->First() + "\r\n" + m_settingsTail);
        return m_peer->StartTty(m_pair->Second(), transport == Transport::Modem);
    }

    SyncClientSettings Settings() const
    {
        SyncClientSettings settings;
        settings.kind = m_transport == Transport::Tcp ? 3 : m_transport == Transport::Serial ? 1 : 2;
        settings.port = m_transport == Transport::Tcp ? m_peer->Port() : 3;
        settings.server = u"127.0.0.1";
        settings.phoneNumber = u"5551234";
        settings.timeout = m_timeoutSeconds;
        settings.tries = 0;
        settings.incomingFolder = m_folder.Device("ToPDA");
        settings.outgoingFolder = m_folder.Device("ToPC\\");
        settings.clientId = u"QC40";
        settings.terminalNumber = 3;
        settings.terminalId = u"00000000000042";
        settings.password = u"pw";
        return settings;
    }

    void Settle(const char* text)
    {
        m_settingsTail = text;
        m_folder.WriteFile("Windows/qclient.ini", m_settingsTail);
    }

    void Out(const std::string& name, const std::string& data) const { m_folder.WriteFile("ToPC/" + name, data); }
    std::string In(const std::string& name) const { return m_folder.ReadFile("ToPDA/" + name); }
    std::vector<std::string> OutgoingFiles() const { return FilesIn(m_folder.Path() / "ToPC"); }
    std::vector<std::string> WorkFiles() const { return FilesIn(m_folder.Path() / "ToPDA" / "Temp"); }

    int Synchronize(int endOfFiles = 1)
    {
        SyncClient client(m_state, Settings());
        const int result = client.Synchronize(endOfFiles);
        m_lastError = client.LastError().ToUtf8();
        return result;
    }

    AppState m_state;
    DeviceFolder m_folder;
    std::unique_ptr<SyncPeer> m_peer = std::make_unique<SyncPeer>();
    std::unique_ptr<testing_support::SocatPair> m_pair;
    Transport m_transport = Transport::Tcp;
    std::string m_settingsTail;
    std::string m_lastError;
    int m_timeoutSeconds = 2;
};

TEST_F(Synchronisation, UploadsAndDownloadsOverEveryLinkKind)
{
    for (const Transport transport : {Transport::Tcp, Transport::Serial, Transport::Modem}) {
        SCOPED_TRACE(static_cast<int>(transport));
        m_peer = std::make_unique<SyncPeer>();
        std::filesystem::remove_all(m_folder.Path() / "ToPDA");
        std::filesystem::remove_all(m_folder.Path() / "ToPC");
        std::string reason;
        if (!StartPeer(transport, reason)) {
            ADD_FAILURE() << "no line: " << reason;
            continue;
        }
        const std::string binary = RandomBytes(5000, 7);
        const std::map<std::string, std::pair<std::string, std::string>> uploads = {
            {"ORDERS.QDF", {"A", "order 1\r\norder 2\r\n"}},
            {"TRF_B_A.TXT", {"A", "rows\r\n"}},
            {"data.bin", {"R", binary}},
            {"empty.txt", {"R", ""}},
        };
        for (const auto& [name, upload] : uploads)
            Out(name, upload.second);
        // Downloads: a new file, an append to a UTF-16 file whose mark is not repeated,
        // and a copy beside two existing files.
        m_folder.WriteFile("ToPDA/LOG.TXT", std::string("\xFF\xFE" "a\0", 4));
        m_folder.WriteFile("ToPDA/DATA.TXT", "old");
        m_folder.WriteFile("ToPDA/DATA_1.TXT", "older");
        m_peer->QueueDownload({"R", "NEW.TXT.LZM", Xz("fresh rows"), 0});
        m_peer->QueueDownload({"A", "LOG.TXT.LZM", Xz(std::string("\xFF\xFE" "b\0", 4)), 0});
        m_peer->QueueDownload({"C", "DATA.TXT.LZM", Xz("copy"), 0});
        m_peer->QueueDownload({"R", "BIG.BIN.LZM", Xz(binary), 0});

        EXPECT_EQ(Synchronize(), 0) << m_lastError;
        EXPECT_EQ(m_lastError, "");
        const auto stored = m_peer->Uploads();
        ASSERT_EQ(stored.size(), uploads.size());
        for (const auto& upload : stored) {
            ASSERT_GE(upload.name.size(), 4u);
            const std::string name = upload.name.substr(0, upload.name.size() - 4);
            ASSERT_EQ(upload.name.substr(upload.name.size() - 4), ".LZM");
            ASSERT_TRUE(uploads.count(name)) << name;
            EXPECT_EQ(upload.function, uploads.at(name).first) << name;
            EXPECT_EQ(Unxz(upload.data), uploads.at(name).second) << name;
        }
        EXPECT_TRUE(OutgoingFiles().empty());
        EXPECT_TRUE(FilesIn(m_folder.Path() / "ToPC" / "Temp").empty());
        EXPECT_EQ(In("NEW.TXT"), "fresh rows");
        EXPECT_EQ(In("LOG.TXT"), std::string("\xFF\xFE" "a\0b\0", 6));
        EXPECT_EQ(In("DATA.TXT"), "old");
        EXPECT_EQ(In("DATA_2.TXT"), "copy");
        EXPECT_EQ(In("BIG.BIN"), binary);
        EXPECT_TRUE(WorkFiles().empty());
        EXPECT_EQ(m_peer->DownloadAnswers(), std::vector<std::string>(4, "OK"));
        EXPECT_EQ(m_peer->LastPayload("07"), "1");
    }
}

TEST_F(Synchronisation, EndOfFilesValueMinusOneLeavesTheOutgoingFolder)
{
    std::string reason;
    ASSERT_TRUE(StartPeer(Transport::Tcp, reason));
    Out("a.txt", "a");
    EXPECT_EQ(Synchronize(-1), 0) << m_lastError;
    EXPECT_EQ(OutgoingFiles(), std::vector<std::string>{"a.txt"});
    EXPECT_EQ(m_peer->LastPayload("07"), "-1");
    EXPECT_TRUE(m_peer->Uploads().empty());
}

// The server's refusals and faults, one session each.
TEST_F(Synchronisation, FaultCases)
{
    struct Case {
        const char* name;
        int tries;
        std::vector<std::string> uploadAnswers;
        std::vector<SyncDownload> downloads;
        const char* deviceSettings;
        int result;
        std::string lastError;
        int headersSent;                    // "03" frames the device sent
        std::vector<std::string> aborts;    // "97" texts the server got
        std::vector<std::string> answers;   // the device's "06" texts
        bool fileStays;                     // the outgoing file is still there
    };
    const std::string refusedName = "NOTOK\x08" "Invalid file name!";
    const std::vector<Case> cases = {
        {"NOTOK retried tries + 1 times", 2, {"NOTOK", "NOTOK", "NOTOK"}, {}, "", 17, "Error sending file a.txt", 3,
         {"Server replied with error!"}, {}, true},
        {"NOTOK then OK", 1, {"NOTOK", "OK"}, {}, "", 0, "", 2, {}, {}, false},
        {"37 ends the upload at once", 3, {"37:disk full"}, {}, "", 17, "Error sending file a.txt", 1,
         {"Server replied with error!"}, {}, true},
        {"wrong count of a download", 0, {}, {{"R", "W.TXT.LZM", Xz("w"), 1}}, "", 18, "Error receiving files!", 1, {},
         {"NOTOK\x08" "Did not receive correct number of data packets!"}, false},
        {"refused names, then a good file", 0, {},
         {{"R", "..\\x.TXT.LZM", Xz("x"), 0}, {"R", "C:..x.LZM", Xz("x"), 0}, {"R", ".LZM", Xz("x"), 0},
          {"R", std::string("a\x01" "b.LZM"), Xz("x"), 0}, {"R", "GOOD.TXT.LZM", Xz("g"), 0}},
         "", 0, "", 1, {}, {refusedName, refusedName, refusedName, refusedName, "OK"}, false},
        {"uncompressed size above the bound", 0, {}, {{"R", "HUGE.TXT.LZM", Xz(std::string(1000, 'h')), 0}},
         "[SyncLink]\r\nMaxUncompressedSize=100\r\n", 18, "Error receiving files!", 1, {},
         {"NOTOK\x08" "Error uncompressing file! The file is larger than 100 bytes."}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        m_peer = std::make_unique<SyncPeer>();
        std::filesystem::remove_all(m_folder.Path() / "ToPDA");
        std::filesystem::remove_all(m_folder.Path() / "ToPC");
        std::filesystem::create_directories(m_folder.Path() / "ToPDA");
        Settle(c.deviceSettings);
        std::string reason;
        ASSERT_TRUE(StartPeer(Transport::Tcp, reason));
        Out("a.txt", "payload");
        m_peer->QueueUploadAnswers(c.uploadAnswers);
        for (const SyncDownload& download : c.downloads)
            m_peer->QueueDownload(download);
        SyncClientSettings settings = Settings();
        settings.tries = c.tries;
        SyncClient client(m_state, settings);
        EXPECT_EQ(client.Synchronize(0), c.result);
        EXPECT_EQ(client.LastError().ToUtf8(), c.lastError);
        ASSERT_TRUE(m_peer->WaitForSessions(1, 5000));
        const auto codes = m_peer->Codes();
        EXPECT_EQ(std::count(codes.begin(), codes.end(), "03"), c.headersSent);
        EXPECT_EQ(m_peer->Aborts(), c.aborts);
        EXPECT_EQ(m_peer->DownloadAnswers(), c.answers);
        EXPECT_EQ(OutgoingFiles().size(), c.fileStays ? 1u : 0u);
        // Nothing of a refused or partial download is ever applied or written outside.
        for (const std::string& name : FilesIn(m_folder.Path() / "ToPDA"))
            EXPECT_EQ(name, "GOOD.TXT");
        for (const std::string& name : WorkFiles())
            EXPECT_EQ(name.find(".FUN"), std::string::npos) << name;
        if (std::string(c.name).rfind("37", 0) == 0) {
            EXPECT_EQ(client.ServerError(), CString(u"disk full"));
        }
    }
}

// A received file whose name holds a folder or a drive is received under a plain name of
// its own (each separator made "_"), stays in \ToPDA and is named in \LogSinc.txt; the
// files after it are received and applied as usual (the receive used to be refused with
// "Invalid file name!").
TEST_F(Synchronisation, AReceivedNameWithAFolderStaysInToPdaAndIsLogged)
{
    std::string reason;
    ASSERT_TRUE(StartPeer(Transport::Tcp, reason));
    m_peer->QueueDownload({"R", "Sub\\Note.TXT.LZM", Xz("note"), 0});
    m_peer->QueueDownload({"R", "C:/x/Data.TXT.LZM", Xz("data"), 0});
    m_peer->QueueDownload({"R", "GOOD.TXT.LZM", Xz("good"), 0});
    EXPECT_EQ(Synchronize(), 0) << m_lastError;
    EXPECT_EQ(m_peer->DownloadAnswers(), std::vector<std::string>(3, "OK"));
    EXPECT_EQ(FilesIn(m_folder.Path() / "ToPDA"), (std::vector<std::string>{"C__x_Data.TXT", "GOOD.TXT", "Sub_Note.TXT"}));
    EXPECT_EQ(In("Sub_Note.TXT"), "note");
    EXPECT_EQ(In("C__x_Data.TXT"), "data");
    EXPECT_EQ(In("GOOD.TXT"), "good");
    EXPECT_FALSE(std::filesystem::exists(m_folder.Path() / "ToPDA" / "Sub"));
    EXPECT_TRUE(WorkFiles().empty());
    const std::string log = m_folder.ReadFile("LogSinc.txt");
    EXPECT_NE(log.find("Received file \"Sub\\Note.TXT.LZM\" kept as \"Sub_Note.TXT\": its name holds a folder.\r\n"),
              std::string::npos)
        << log;
    EXPECT_NE(log.find("\"C:/x/Data.TXT.LZM\" kept as \"C__x_Data.TXT\""), std::string::npos) << log;
    EXPECT_EQ(log.find("GOOD"), std::string::npos) << log;
}

TEST_F(Synchronisation, ServerAbortDuringADownloadKeepsNothing)
{
    std::string reason;
    ASSERT_TRUE(StartPeer(Transport::Tcp, reason));
    m_peer->SetHandler("07", [](SyncPeerSession& session, const std::string&) {
        return session.Send("03", "R0000000010PART.TXT.LZM") && session.Send("04", "12345") &&
               session.Send("97", "Server stopped");
    });
    EXPECT_EQ(Synchronize(), 18);
    EXPECT_EQ(m_lastError, "Error receiving files!");
    EXPECT_TRUE(FilesIn(m_folder.Path() / "ToPDA").empty());
    // Not even the part received before the abort stays in the work folder.
    for (const std::string& name : WorkFiles()) {
        EXPECT_EQ(name.find(".FUN"), std::string::npos) << name;
        EXPECT_EQ(name.find("PART"), std::string::npos) << name;
    }
}

class FunctionFiles : public Synchronisation {
protected:
    void Received(const std::string& name, const std::string& function, const std::string& data)
    {
        m_folder.WriteFile("ToPDA/Temp/" + name + ".FUN", function);
        m_folder.WriteFile("ToPDA/Temp/" + name, data);
    }
    int Apply()
    {
        SyncClient client(m_state, Settings());
        const int result = client.ApplyReceivedFiles(u"Temp", CString());
        m_lastError = client.LastError().ToUtf8();
        return result;
    }
};

TEST_F(FunctionFiles, UnusableFunctionFilesAreSetAsideAndTheRunGoesOn)
{
    Received("E.TXT", "", "e");
    Received("G.TXT", "R", "g");
    Received("Z.TXT", "Z", "z");
    EXPECT_EQ(Apply(), 22);
    EXPECT_NE(m_lastError.find("Invalid function file set aside! "), std::string::npos);
    EXPECT_EQ(In("G.TXT"), "g");
    EXPECT_EQ(WorkFiles(), (std::vector<std::string>{"E.TXT", "E.TXT.FUN.BAD", "Z.TXT", "Z.TXT.FUN.BAD"}));
    // The next run is no longer blocked by them.
    EXPECT_EQ(Apply(), 0);
}

TEST_F(FunctionFiles, FunctionFileOfAFileAlreadyMovedIsFinishedWithoutTouchingTheTarget)
{
    m_folder.WriteFile("ToPDA/S.TXT", "applied");
    m_folder.WriteFile("ToPDA/Temp/S.TXT.FUN", "R");
    EXPECT_EQ(Apply(), 0);
    EXPECT_EQ(In("S.TXT"), "applied");
    EXPECT_TRUE(WorkFiles().empty());
}

TEST_F(FunctionFiles, CopyBesideATargetWithoutExtension)
{
    m_folder.WriteFile("ToPDA/README", "old");
    Received("README", "C", "new");
    EXPECT_EQ(Apply(), 0);
    EXPECT_EQ(In("README"), "old");
    EXPECT_EQ(In("README_1."), "new");
}

TEST_F(FunctionFiles, AppendOfAFileWithoutMarkAddsItWhole)
{
    m_folder.WriteFile("ToPDA/A.TXT", "12");
    Received("A.TXT", "A", "3");
    Received("B.TXT", "A", "new");
    EXPECT_EQ(Apply(), 0);
    EXPECT_EQ(In("A.TXT"), "123");
    EXPECT_EQ(In("B.TXT"), "new");
}

// An append stopped at any of its steps (the device switched off, a fault on storage, a
// function file that would not go) is finished by the next run, and the received file
// ends up in its target once. Before, the bytes were appended in place and the received
// file deleted last: a stop after the append left both files, and the next run appended
// the same file again.
TEST_F(FunctionFiles, AnAppendStoppedAtAnyStepIsFinishedOnce)
{
    struct Case {
        const char* name;
        std::string target;     // what A.TXT holds
        std::string copy;       // A.TXT.~append beside it ("-" for none)
        bool received;          // the received file is still in the work folder
    };
    const std::vector<Case> cases = {
        {"nothing done yet", "12", "-", true},
        {"copy begun", "12", "1", true},
        {"copy complete", "12", "123", true},
        {"received file gone", "12", "123", false},
        {"copy in place", "123", "-", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::filesystem::remove_all(m_folder.Path() / "ToPDA");
        m_folder.WriteFile("ToPDA/A.TXT", c.target);
        if (c.copy != "-")
            m_folder.WriteFile("ToPDA/A.TXT.~append", c.copy);
        if (c.received)
            Received("A.TXT", "A", "3");
        else
            m_folder.WriteFile("ToPDA/Temp/A.TXT.FUN", "A");
        EXPECT_EQ(Apply(), 0) << m_lastError;
        EXPECT_EQ(In("A.TXT"), "123");
        EXPECT_TRUE(WorkFiles().empty());
        EXPECT_EQ(FilesIn(m_folder.Path() / "ToPDA"), (std::vector<std::string>{"A.TXT"}));
        EXPECT_EQ(Apply(), 0);
        EXPECT_EQ(In("A.TXT"), "123") << "applied once";
    }
}

TEST_F(FunctionFiles, LeftOverFilesAreAppliedBeforeConnectingEvenWhenTheConnectionFails)
{
    Received("L.TXT", "R", "left over");
    SyncClientSettings settings = Settings();
    settings.kind = 3;
    settings.port = 1;  // nothing listens there
    settings.timeout = 1;
    SyncClient client(m_state, settings);
    EXPECT_EQ(client.Synchronize(0), 14);
    EXPECT_EQ(In("L.TXT"), "left over");
}

// A session cut by the server after its k-th frame, for every k, then a clean session,
// with uploads that the server appends ("A": TRF_B_A.TXT and a .QDF) or replaces, and
// downloads appended to files the device holds ("A") or replacing them ("R"). The
// server keeps every upload it receives, repeats included. The device never loses a
// file, never deletes one the server has not confirmed, never applies a partial one and
// applies each received file once. What remains is the delivery at least once that the
// protocol implies: an upload whose "OK" the cut kept from the device comes to the
// server again, and a download whose "OK" the cut kept from the server comes to the
// device again; both are the server's to make harmless.
TEST_F(Synchronisation, CutAtEveryFrameLosesAndDuplicatesNothing)
{
    struct Outgoing {
        std::string name;
        std::string data;
        std::string function;
    };
    const std::vector<Outgoing> outgoing = {{"ROWS1.TXT", "row 1\nrow 2\n", "R"},
                                            {"TRF_B_A.TXT", "row 3\nrow 4\n", "A"},
                                            {"ORDERS.QDF", "row 5\n", "A"}};
    struct Incoming {
        std::string name;
        std::string data;
        std::string function;
        std::string held;  // what the device holds under that name before
    };
    const std::vector<Incoming> incoming = {{"IN1.TXT", "row 101\nrow 102\n", "R", "old\n"},
                                            {"IN2.TXT", std::string(2500, 'x') + "row 103\n", "A", "kept 1\n"},
                                            {"IN3.TXT", "row 104\n", "A", "kept 2\n"}};
    const auto prepare = [&] {
        m_peer = std::make_unique<SyncPeer>();
        m_peer->KeepRepeatedUploads();
        std::filesystem::remove_all(m_folder.Path() / "ToPDA");
        std::filesystem::remove_all(m_folder.Path() / "ToPC");
        std::filesystem::create_directories(m_folder.Path() / "ToPDA");
        std::string reason;
        EXPECT_TRUE(StartPeer(Transport::Tcp, reason));
        for (const Outgoing& file : outgoing)
            Out(file.name, file.data);
        for (const Incoming& file : incoming) {
            m_folder.WriteFile("ToPDA/" + file.name, file.held);
            m_peer->QueueDownload({file.function, file.name + ".LZM", Xz(file.data), 0});
        }
    };
    prepare();
    ASSERT_EQ(Synchronize(), 0) << m_lastError;
    const int frames = static_cast<int>(m_peer->Trace().size());
    ASSERT_GT(frames, 20);
    for (const auto& upload : m_peer->Uploads()) {
        const auto sent = std::find_if(outgoing.begin(), outgoing.end(),
                                       [&](const Outgoing& f) { return f.name + ".LZM" == upload.name; });
        ASSERT_NE(sent, outgoing.end()) << upload.name;
        EXPECT_EQ(upload.function, sent->function) << upload.name;
    }
    bool cutOnUploadConfirmation = false;
    bool cutOnDownloadConfirmation = false;
    for (int k = 1; k <= frames; ++k) {
        SCOPED_TRACE("cut at frame " + std::to_string(k));
        prepare();
        m_peer->CutNextSessionAt(k);
        Synchronize();
        ASSERT_TRUE(m_peer->WaitForSessions(1, 5000));
        // After the cut: every file the server has not stored is still waiting to go.
        std::set<std::string> stored;
        for (const auto& upload : m_peer->Uploads())
            stored.insert(upload.name.substr(0, upload.name.size() - 4));
        const auto waiting = OutgoingFiles();
        for (const Outgoing& file : outgoing)
            EXPECT_TRUE(stored.count(file.name) || std::count(waiting.begin(), waiting.end(), file.name)) << file.name;
        // Whatever stands in the incoming folder is the file it was or the file applied
        // once, never a part of one.
        for (const Incoming& file : incoming) {
            const std::string now = In(file.name);
            const std::string applied = file.function == "A" ? file.held + file.data : file.data;
            EXPECT_TRUE(now == file.held || now == applied) << file.name << ": " << now.substr(0, 40);
        }
        // Where the cut fell: the server's "06" for an upload, or its reading of the
        // device's "06" for a download (the n-th file it sent).
        const auto trace = m_peer->Trace();
        const bool uploadConfirmationCut = !trace.empty() && trace.back() == "cut >06";
        const bool downloadConfirmationCut = !trace.empty() && trace.back() == "cut <06";
        const auto downloadsStarted = std::count(trace.begin(), trace.end(), std::string(">03"));
        EXPECT_EQ(Synchronize(), 0) << m_lastError;
        ASSERT_TRUE(m_peer->WaitForSessions(2, 5000));

        // Uploads: each arrived whole; a repeat only where the cut hid the server's "OK".
        const auto uploads = m_peer->Uploads();
        for (const Outgoing& file : outgoing) {
            int copies = 0;
            for (const auto& upload : uploads)
                if (upload.name == file.name + ".LZM") {
                    ++copies;
                    EXPECT_EQ(Unxz(upload.data), file.data) << file.name;
                }
            EXPECT_GE(copies, 1) << file.name << " never arrived";
        }
        EXPECT_EQ(m_peer->RepeatedUploadsDropped(), uploadConfirmationCut ? 1 : 0);
        EXPECT_EQ(uploads.size(), outgoing.size() + (uploadConfirmationCut ? 1 : 0));
        EXPECT_TRUE(OutgoingFiles().empty());

        // Downloads: each applied once per delivery the device confirmed.
        for (size_t i = 0; i < incoming.size(); ++i) {
            const Incoming& file = incoming[i];
            const bool deliveredTwice = downloadConfirmationCut && downloadsStarted == static_cast<long>(i + 1);
            std::string expected = file.function == "A" ? file.held + file.data : file.data;
            if (deliveredTwice && file.function == "A")
                expected += file.data;
            EXPECT_EQ(In(file.name), expected) << file.name;
        }
        EXPECT_TRUE(WorkFiles().empty());
        cutOnUploadConfirmation = cutOnUploadConfirmation || uploadConfirmationCut;
        cutOnDownloadConfirmation = cutOnDownloadConfirmation || downloadConfirmationCut;
    }
    EXPECT_TRUE(cutOnUploadConfirmation);
    EXPECT_TRUE(cutOnDownloadConfirmation);
}

TEST_F(Synchronisation, KeepAliveRunsWhileFilesAreCompressedAndUncompressed)
{
    std::string reason;
    ASSERT_TRUE(StartPeer(Transport::Tcp, reason));
    // Compressing 3 MiB may take seconds on a busy machine or under a sanitizer: the link's
    // time-out leaves room for that (the keep-alive's first frame goes at once anyway).
    m_timeoutSeconds = 30;
    const std::string big = RandomBytes(3 * 1024 * 1024, 11);
    Out("big.bin", big);
    m_peer->QueueDownload({"R", "BIG.BIN.LZM", Xz(big), 0});
    EXPECT_EQ(Synchronize(), 0) << m_lastError;
    // The thread sends its first frame at once: one for the compression, one for the
    // uncompression at least.
    EXPECT_GE(m_peer->KeepAlives(), 2);
    const std::string received = In("BIG.BIN");
    EXPECT_TRUE(received == big) << "received " << received.size() << " of " << big.size() << " bytes";
}

TEST_F(Synchronisation, DestructorStopsARunningKeepAlive)
{
    std::string reason;
    ASSERT_TRUE(StartPeer(Transport::Tcp, reason));
    {
        SyncClient client(m_state, Settings());
        ASSERT_EQ(client.Connect(), 0);
        ASSERT_EQ(client.StartKeepAlive(), 1);
        EXPECT_TRUE(client.KeepAliveRunning());
    }
    EXPECT_TRUE(m_peer->WaitForSessions(1, 5000));
}

}  // namespace

namespace {

TEST(SyncClientModem, BusyLineGivesTheDialsCodeAndItsText)
{
    testing_support::SocatPair pair;
    if (!pair.Ready())
        GTEST_SKIP() << pair.Error();
    DeviceFolder folder;
    folder.WriteFile("Windows/qclient.ini", "[SerialPorts]\r\nCOM3:=" + pair.First() + "\r\n");
    testing_support::ScriptedPeer modem(true);
    ASSERT_TRUE(modem.UseTty(pair.Second()));
    ASSERT_TRUE(modem.Start({testing_support::PeerStep::ExpectText("ATDT5551234\r"),
                             testing_support::PeerStep::Raw("\r\nBUSY\r\n"), testing_support::PeerStep::Silence()}));
    AppState state;
    state.messages.SetDefaultCommMessages();
    SyncClientSettings settings;
    settings.kind = 2;
    settings.port = 3;
    settings.phoneNumber = u"5551234";
    settings.timeout = 1;
    SyncClient client(state, settings);
    EXPECT_EQ(client.Synchronize(0), 12);
    EXPECT_EQ(client.LastError(), CString(u"Phone busy!"));
    EXPECT_TRUE(modem.Finish(5000));
}

}  // namespace

namespace {

// A file whose header states its size is refused by that size, before any decoding.
TEST_F(Synchronisation, StatedUncompressedSizeAboveTheBoundIsRefused)
{
    Settle("[SyncLink]\r\nMaxUncompressedSize=100\r\n");
    m_folder.WriteFile("plain.txt", std::string(1000, 'p'));
    ASSERT_TRUE(CompressFile(kCompressionLzma, m_folder.Device("plain.txt"), m_folder.Device("packed.LZM")).IsEmpty());
    std::string reason;
    ASSERT_TRUE(StartPeer(Transport::Tcp, reason));
    m_peer->QueueDownload({"R", "P.TXT.LZM", m_folder.ReadFile("packed.LZM"), 0});
    EXPECT_EQ(Synchronize(), 18);
    EXPECT_EQ(m_peer->DownloadAnswers(),
              std::vector<std::string>{"NOTOK\x08" "Error uncompressing file! The file is larger than 100 bytes."});
    EXPECT_TRUE(FilesIn(m_folder.Path() / "ToPDA").empty());
}

}  // namespace
