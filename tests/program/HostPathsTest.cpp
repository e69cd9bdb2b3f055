// Paths and files as the kernel gets them, on the layout the project tool makes with the
// qclient executable run headless: every writer of the project against names that hold a
// U+0000 before or after a protected name (CHARACT(0) in the project's own language), links
// whose end is a protected file that is not there (directly, by a chain, absolute, through a
// linked folder), a link into a folder the program keeps, a loop of links, a pipe and a
// socket, and a link out of the device root; every reader against what is no file (a pipe
// without a writer, also at a chain's end, a link to a device that never ends, a socket, a
// folder, a loop); every unit a name can hold through the commands that name files; the
// settings at the start made such things, or links out of the root.
// Before, the guard compared the whole name while the system call stopped at the U+0000
// (445 wrote the registry and the device settings, 106 moved a file onto SatNav.exe, 129
// made a folder "\Windows\registry.dat" that ended every registry write), a dangling link to
// "../Windows/qclient.ini" took the device settings, a pipe without a writer held 99, 245,
// 188 and 40 in their open for ever, 40 from a link to a zero device wrote until the disk was
// full, and the settings made a link to a host file outside the root made that file 0600.
// Later, a pipe held 93 (a sound) and 228 (a library) for ever, 300 attached the file named
// before a U+0000, and 112 left the server an empty file for a local file it could not open;
// the writers that write the file beside their target by its device name (55, 306, 307)
// failed through a link out of the root, where every other writer lands.
#include "ProgramProject.h"
#include "foundation/CipherSettings.h"
#include "foundation/StringCipher.h"
#include "support/BuildPaths.h"
#include "support/HostNodes.h"
#include "support/LoopbackListener.h"
#include "support/MailPeer.h"
#include "support/ProgramRun.h"
#include "support/ProjectFixture.h"
#include "support/PythonPeer.h"
#include "support/SyncPeer.h"
#include "support/SyncPeerRequests.h"
#include "support/TempDir.h"
#include "support/Tools.h"

#include <gtest/gtest.h>

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace {

using program_test::Actions;
using program_test::Join;
using program_test::Quoted;
using testing_support::BoundSocket;
using testing_support::FileBytes;
using testing_support::HasTool;
using testing_support::kTimedOut;
using testing_support::ModeOf;
using testing_support::PythonPeer;
using testing_support::RunTool;
using testing_support::TempDir;
using testing_support::ToolResult;

constexpr const char* kDataKey = "host-paths-data-key";

// The error code of the action before into the table FOUND, under `name`.
void Note(Actions& actions, const std::string& name, const std::string& value = "\"\"")
{
    actions.Add(33, {"TVAR(1)", "1", "ERRORCODE"});
    program_test::AddRow(actions, "FOUND", {{"NAME", Quoted(name)}, {"CODE", "TVAR(1)"}, {"VALUE", value}});
}

// Texts joined in the project's language: a stored chain of "+" at the top level.
std::string Concat(const std::vector<std::string>& parts)
{
    std::string chain;
    for (size_t index = 0; index < parts.size(); ++index)
        chain += (index > 0 ? std::string("\x11" "101+" "\x11" "101") : std::string()) + parts[index];
    return chain;
}

// A picture of 2x2 pixels as a 24-bit BMP file, for the commands that read one.
std::string BmpBytes()
{
    std::string bytes = "BM";
    auto put32 = [&bytes](uint32_t value) {
        for (int shift = 0; shift < 32; shift += 8)
            bytes += static_cast<char>((value >> shift) & 0xFF);
    };
    auto put16 = [&bytes](uint16_t value) {
        bytes += static_cast<char>(value & 0xFF);
        bytes += static_cast<char>(value >> 8);
    };
    put32(54 + 16);
    put32(0);
    put32(54);
    put32(40);
    put32(2);
    put32(2);
    put16(1);
    put16(24);
    put32(0);
    put32(16);
    put32(2835);
    put32(2835);
    put32(0);
    put32(0);
    for (int row = 0; row < 2; ++row)
        bytes += std::string("\xFF\x00\x00\x00\xFF\x00\x00\x00", 8);
    return bytes;
}

// The password field of the cipher commands (306, 307), stored as projects store it.
std::string CipherPassword()
{
    return ScrambleText(CString(u"\"pw\""), StoredPasswordKey()).ToUtf8();
}

// The fields of a text report printed to a file (4) from the template `report` into `file`.
std::vector<std::string> PrintToFile(const std::string& report, const std::string& file)
{
    return {"PRT(1)", report, "", "", "", "", "", "1", file, "", ""};
}

// The connect of a project to a mail server on loopback (161 SMTP, 164 POP3), in clear.
void MailConnect(Actions& actions, int code, int port, const std::string& user, const std::string& password)
{
    actions.Add(code, {Quoted("127.0.0.1"), std::to_string(port), Quoted(user),
                       ScrambleText(CString::FromUtf8(Quoted(password)), StoredPasswordKey()).ToUtf8(), "0", "0"});
}

// The synchronisation server of a project's profile 1 (SYN(1)) on loopback, taking uploads
// and, with `serving` (xz packs it), serving the file "\Out\Plain" that holds "junk from
// outside".
class SyncServer {
public:
    explicit SyncServer(bool serving = false)
    {
        m_peer.SetPassword(u"m4ker-Secret");
        if (serving)
            m_server.AddFile("\\Out\\Plain", {"C", "Plain.LZM", testing_support::PackWithXz("junk from outside"), 0});
        m_started = m_peer.StartTcp();
    }
    bool Started() const { return m_started; }
    // The profile's row, for the project's SQL.
    std::string ProfileSql() const
    {
        auto scrambled = [](const char16_t* text) {
            return program_test::Literal(ScrambleText(CString(text), StoredPasswordKey()).ToUtf8());
        };
        return "Insert Into MFSYN (SYNNUM, SYNTIP, SYNPRT, SYNSRV, SYNTMO, SYNTNT, SYNMPW, SYNPWD) Values (1, 3, " +
               std::to_string(m_peer.Port()) + ", '127.0.0.1', 5, 0, " + scrambled(u"m4ker-Secret") + ", " +
               scrambled(u"d1al-Secret") + ");\n";
    }
    std::vector<testing_support::PeerFileUpload> Uploads() const { return m_server.Uploads(); }

private:
    testing_support::SyncPeer m_peer;
    testing_support::FileOperationsServer m_server{m_peer};
    bool m_started = false;
};

// A plain FTP server on loopback serving `folder` to the user "dev" ("pw"): the connect
// (109) of a project to it, passive, in clear.
class FtpPeer {
public:
    explicit FtpPeer(const std::filesystem::path& folder)
    {
        m_started = PythonPeer::HasModule("pyftpdlib") &&
                    m_peer.Start("ftp_peer.py", {"--root", folder.string(), "--mode", "plain"});
    }
    bool Started() const { return m_started; }
    void Connect(Actions& actions) const
    {
        const std::string password = ScrambleText(CString(u"\"pw\""), StoredPasswordKey()).ToUtf8();
        actions.Add(109, {Quoted("127.0.0.1"), std::to_string(m_peer.Port()), Quoted("dev"), password, "2", "0", "",
                          "", "", ""});
    }

private:
    PythonPeer m_peer;
    bool m_started = false;
};

const char* const kPage =
    "Insert Into MFPAG (PAGIDJ, PAGFSC, PAGWDT, PAGHGT, PAGFPG, PAGTIT, PAGHDD, PAGBCR, PAGEVN)\n"
    "Values (1, 1, 240, 320, 1, 'Paths', 1, '255255255', 'X13');\n"
    "Insert Into MFPGD (PGDIDJ, PGDIDC, PGDTIP, PGDXPS, PGDYPS, PGDWDT, PGDHGT, PGDHDD, PGDEDT, PGDFNT, PGDFNS,\n"
    "                   PGDFNC, PGDBCR, PGDFOR, PGDNOM)\n"
    "Values (1, 1, 7, 10, 10, 100, 60, 1, 1, 'Tahoma', 9, '000000000', '255255255', 1, 'SIG');\n"
    "Insert Into MFPGD (PGDIDJ, PGDIDC, PGDTIP, PGDXPS, PGDYPS, PGDWDT, PGDHGT, PGDHDD, PGDEDT, PGDFNT, PGDFNS,\n"
    "                   PGDFNC, PGDBCR, PGDFOR, PGDNOM)\n"
    "Values (1, 2, 12, 10, 100, 102, 62, 1, 1, 'Tahoma', 9, '000000000', '255255255', 2, 'CHART');\n"
    "Insert Into MFPRT (PRTNUM, PRTNOM, PRTPRT) Values (1, 'Text', -1);\n"
    "Insert Into MFTAB (TABIDO, TABTAB, TABIDP, TABSYN) Values (1, 'FOUND', 0, 'Y');\n"
    "Insert Into MFTBC (TBCIDO, TBCCOL, TBCTYP, TBCSIZ, TBCDEC, TBCKEY, TBCORD, TBCSYN)\n"
    "Values (1, 'NAME', 1, '80', '0', 0, 1, 'Y');\n"
    "Insert Into MFTBC (TBCIDO, TBCCOL, TBCTYP, TBCSIZ, TBCDEC, TBCKEY, TBCORD, TBCSYN)\n"
    "Values (1, 'CODE', 1, '20', '0', 0, 2, 'Y');\n"
    "Insert Into MFTBC (TBCIDO, TBCCOL, TBCTYP, TBCSIZ, TBCDEC, TBCKEY, TBCORD, TBCSYN)\n"
    "Values (1, 'VALUE', 1, '200', '0', 0, 3, 'Y');\n"
    "Insert Into MFTAB (TABIDO, TABTAB, TABIDP, TABSYN) Values (2, 'ITEMS', 0, 'Y');\n"
    "Insert Into MFTBC (TBCIDO, TBCCOL, TBCTYP, TBCSIZ, TBCDEC, TBCKEY, TBCORD, TBCSYN)\n"
    "Values (2, 'CODE', 1, '20', '0', 0, 1, 'Y');\n";

const char* const kData =
    "Create Table \"FOUND\" (\"NAME\" NVARCHAR(80), \"CODE\" NVARCHAR(20), \"VALUE\" NVARCHAR(200), "
    "M_SYN NVARCHAR(1));\n"
    "Create Table \"ITEMS\" (\"CODE\" NVARCHAR(20), M_SYN NVARCHAR(1));\n";

// Runs the program headless as RunHeadless does, killed too when it does not end on the
// timeout's SIGTERM (a process waiting in the open of a pipe ignores it).
ToolResult RunBounded(const std::filesystem::path& root, const std::string& project)
{
    return RunTool({"timeout", "-k", "5", testing_support::RunLimitSeconds(), QCLIENT_EXECUTABLE_PATH, "--device-root",
                    root.string(), "--display", "headless", project},
                   {}, testing_support::ToolErrors::kSeparate);
}

// The device the project tool makes, with the project's SQL.
std::filesystem::path MakeDevice(const TempDir& work, const std::string& name, const std::string& sql)
{
    const std::filesystem::path project = work.WriteFile("project.sql", kPage + sql);
    const std::filesystem::path data = work.WriteFile("data.sql", kData);
    const std::filesystem::path root = work.Path() / "device";
    const ToolResult made = program_test::MakeProject(root, name, kDataKey, project, data);
    EXPECT_EQ(made.exitCode, 0) << made.output;
    return root;
}

testing_support::Rows Found(const std::filesystem::path& root, const std::string& project)
{
    testing_support::Rows found;
    EXPECT_TRUE(testing_support::ReadDatabase(root / project / (project + ".QDB"), CString(kDataKey),
                                              u"Select NAME, CODE, VALUE From FOUND Order By rowid", found));
    return found;
}

// The writers named in `only` against every target, each a row of the table below; with
// `cipherKeys` the device settings stand there and hold the container signature the cipher
// commands need (the links to the settings then lead to a file that is there).
void RunWritersTable(const std::vector<std::string>& only, bool cipherKeys)
{
    if (!HasTool("python3"))
        GTEST_SKIP() << "python3 is missing";
    struct Target {
        const char* label;
        std::string expression;                 // the name in the project's language
        bool refused;                           // every writer that names a file fails
        std::vector<std::string> mayPass = {};  // but these writers, for a reason of their own
    };
    // The INI commands write the device settings as their owner, by their name as through
    // a link to them.
    const std::vector<std::string> settingsOwner = {"55"};
    const std::string nul = "CHARACT(0)";
    const std::string highAlone = "UTF7TOSTRING(\"+2AA-\")";
    const std::string lowAlone = "UTF7TOSTRING(\"+3AA-\")";
    const std::string reversed = "UTF7TOSTRING(\"+3ADYAA-\")";
    const std::string nonCharacter = "UTF7TOSTRING(\"+//8-\")";
    const std::vector<Target> targets = {
        {"NUL after registry", Concat({"\"\\Windows\\registry.dat\"", nul, "\"x\""}), true},
        {"NUL after device settings", Concat({"\"\\Windows\\qclient.ini\"", nul}), true},
        {"NUL after QClient.ini", Concat({"\"\\QClient.ini\"", nul, "\".txt\""}), true},
        {"NUL after ROzedor.exe", Concat({"\"\\ROzedor.exe\"", nul}), true},
        {"NUL after SatNav.exe", Concat({"\"\\Program Files\\SatNav\\SatNav.exe\"", nul}), true},
        {"NUL before registry", Concat({"\"\\Windows\"", nul, "\"\\registry.dat\""}), true},
        {"NUL before QClient.ini", Concat({nul, "\"\\QClient.ini\""}), true},
        {"link to absent settings", Quoted("\\In\\dang.ini"), true, settingsOwner},
        {"chain of links to absent settings", Quoted("\\In\\chain.ini"), true, settingsOwner},
        {"folder link on the way to absent settings", Quoted("\\In\\win\\qclient.ini"), true, {"55"}},
        {"absolute link to absent registry", Quoted("\\In\\absolute.dat"), true},
        // A delete takes a loop of links, a pipe or a socket away; a received file (221) and
        // an archive are put in place by a move, which takes the place of what stands at the
        // name: a link that leads nowhere, a pipe, a socket.
        {"loop of links", Quoted("\\In\\loop1"), true, {"105", "221", "267"}},
        {"pipe without a reader", Quoted("\\In\\wfifo"), true, {"105", "221"}},
        {"socket", Quoted("\\In\\wsocket"), true, {"105", "221"}},
        {"link to absent registry", Quoted("\\In\\reg.dat"), true},
        {"link to absent SatNav.exe", Quoted("\\In\\sat.exe"), true},
        {"link into the kept records", Quoted("\\In\\part"), true},
        {"link out of the root", Quoted("\\In\\out.txt"), false},
        {"NUL after a plain name", Concat({"\"\\In\\plain.txt\"", nul, "\"x\""}), true},
        // A surrogate without its pair names nothing; U+FFFF is a unit of a name of its own,
        // beside the protected one.
        {"lone high surrogate after registry", Concat({"\"\\Windows\\registry.dat\"", highAlone}), true},
        {"lone low surrogate before device settings", Concat({"\"\\Windows\\\"", lowAlone, "\"qclient.ini\""}), true},
        {"reversed pair after QClient.ini", Concat({"\"\\QClient.ini\"", reversed}), true},
        {"U+FFFF after device settings", Concat({"\"\\Windows\\qclient.ini\"", nonCharacter}), false},
    };
    // Where each target's mail attachment goes: its folder and the attachment's name.
    auto attachment = [](const Target& target) -> std::pair<std::string, std::string> {
        const std::string expression = target.expression;
        if (expression.rfind("\"\\In\\", 0) == 0)
            return {Quoted("\\In"), expression.substr(5, expression.size() - 6)};
        return {expression, "a.txt"};
    };
    TempDir served;
    std::ofstream(served.Path() / "remote.txt", std::ios::binary) << "junk from outside";
    const FtpPeer ftp(served.Path());
    if (!ftp.Started())
        GTEST_SKIP() << "python3-pyftpdlib is not installed";
    Actions actions;
    ftp.Connect(actions);
    const std::vector<std::string> all = {"445", "40",  "106", "129", "246", "268", "169", "166", "55",  "99",  "111", "247",
                                          "329", "4",   "15",  "532", "433", "568", "306", "307", "221", "267", "300", "82",
                                          "105"};
    std::vector<std::string> writers;
    std::copy_if(all.begin(), all.end(), std::back_inserter(writers), [&only](const std::string& writer) {
        return std::find(only.begin(), only.end(), writer) != only.end();
    });
    auto wants = [&writers](const char* writer) {
        return std::find(writers.begin(), writers.end(), writer) != writers.end();
    };
    // A mail server holding a message for each target, whose raw copy 166 writes there (a
    // raw copy that cannot be written is passed by, and the message read all the same).
    testing_support::MailPeer mail(testing_support::MailPeer::Protocol::Pop3);
    mail.SetCredentials("reader", "pw");
    for (size_t index = 0; index < targets.size(); ++index)
        mail.AddMessage("m" + std::to_string(index), "Subject: raw\r\n\r\njunk from outside\r\n");
    if (wants("166")) {
        ASSERT_TRUE(mail.Start());
        MailConnect(actions, 164, mail.Port(), "reader", "pw");
    }
    // The synchronisation server that 221 fetches a file from.
    if (wants("221") && !HasTool("xz"))
        GTEST_SKIP() << "xz is not installed";
    std::unique_ptr<SyncServer> sync;
    if (wants("221")) {
        sync = std::make_unique<SyncServer>(true);
        ASSERT_TRUE(sync->Started());
    }
    // A sealed file for the decipher (307) to open.
    if (wants("307"))
        actions.Add(306, {"1", CipherPassword(), "0", Quoted("\\In\\junk.bin"), Quoted("\\In\\sealed.bin"), "0"});
    for (size_t index = 0; index < targets.size(); ++index) {
        const Target& target = targets[index];
        const std::string number = std::to_string(index);
        const std::string label = std::string(" ") + target.label;
        if (wants("445")) {
            actions.Add(445, {target.expression, "\"junk\"", "3", "0"});
            Note(actions, "445" + label);
        }
        if (wants("40")) {
            actions.Add(40, {Quoted("\\In\\junk.bin"), target.expression, "1"});
            Note(actions, "40" + label);
        }
        if (wants("106")) {
            actions.Add(106, {Quoted("\\In\\move" + number), target.expression});
            Note(actions, "106" + label);
        }
        if (wants("129")) {
            actions.Add(129, {target.expression});
            Note(actions, "129" + label);
        }
        if (wants("246")) {
            actions.Add(246, {target.expression, "3", "\"Select 'junk'\"", "", "\"\"", "\"<10>\"", "\";\"", "\"\"",
                              "\x05" "1" "\x05" "-1" "\x05" "0" "\x05" "-1" "\x05", "0", ""});
            Note(actions, "246" + label);
        }
        if (wants("268")) {
            actions.Add(268, {Quoted("\\In\\one.zip"), "1", "\"\"", target.expression});
            Note(actions, "268" + label);
        }
        if (wants("169")) {
            actions.Add(169, {Quoted("\\In\\mail" + number + ".eml"), "VAR(1)", "VAR(2)", "VAR(3)", "VAR(4)", "VAR(5)",
                              attachment(target).first});
            Note(actions, "169" + label, "VAR(5)");
        }
        if (wants("166")) {
            actions.Add(166, {"0", Quoted("m" + number), "VAR(1)", "VAR(2)", "VAR(3)", "VAR(4)", "VAR(5)", "VAR(6)",
                              "\"\"", target.expression});
            Note(actions, "166" + label);
        }
        if (wants("55")) {
            actions.Add(55, {target.expression, "\"Shop\"", "\"Mode\"", "\"junk\""});
            Note(actions, "55" + label);
        }
        if (wants("99")) {
            actions.Add(99, {"FILE(1)", target.expression, "2", "0"});
            Note(actions, "99" + label);
            actions.Add(102, {"FILE(1)", "\"junk\"", "\"\"", "0"});
            actions.Add(104, {"FILE(1)"});
        }
        if (wants("111")) {
            actions.Add(111, {Quoted("remote.txt"), target.expression, "1", "1"});
            Note(actions, "111" + label);
        }
        if (wants("247")) {
            actions.Add(247, {Quoted("\\In\\picture.bmp"), "0", target.expression, "0", "90", "80"});
            Note(actions, "247" + label);
        }
        if (wants("329")) {
            actions.Add(329, {Quoted("\\In\\picture.bmp"), "0", target.expression, "0", "200", "0", "0", "80"});
            Note(actions, "329" + label);
        }
        if (wants("4")) {
            actions.Add(4, PrintToFile(Quoted("\\In\\report.txt"), target.expression));
            Note(actions, "4" + label);
        }
        if (wants("15")) {
            actions.Add(15, {"CTRL(1)", target.expression, "1"});
            Note(actions, "15" + label);
        }
        if (wants("532")) {
            actions.Add(532, {"CTRL(2)", target.expression, "1"});
            Note(actions, "532" + label);
        }
        if (wants("433")) {
            actions.Add(433, {"1", "3", target.expression, "", "", "\"junk\"", "", "", "", "", "", ""});
            Note(actions, "433" + label);
        }
        if (wants("568")) {
            actions.Add(568, {"1", "3", target.expression, "", "", "\"junk\"", "", "", "", "", ""});
            Note(actions, "568" + label);
        }
        if (wants("306")) {
            actions.Add(306, {"1", CipherPassword(), "0", Quoted("\\In\\junk.bin"), target.expression, "0"});
            Note(actions, "306" + label);
        }
        if (wants("307")) {
            actions.Add(307, {"1", CipherPassword(), "0", Quoted("\\In\\sealed.bin"), target.expression, "0"});
            Note(actions, "307" + label);
        }
        // A received file put in place by a move (221) and an archive put in place by a move
        // take the place of a link that leads nowhere, a pipe or a socket.
        if (wants("221")) {
            actions.Add(221, {"SYN(1)", Quoted("\\Out\\Plain"), target.expression, "1", "0", "1", ""});
            Note(actions, "221" + label);
        }
        if (wants("267")) {
            actions.Add(267, {target.expression, Quoted("\\In\\junk.bin")});
            Note(actions, "267" + label);
        }
        if (wants("300")) {
            actions.Add(300, {"", Quoted("A" + number), target.expression, "", ""});
            Note(actions, "300" + label);
        }
        if (wants("82")) {
            actions.Add(82, {"1", "DBPRF(0)", target.expression, ""});
            Note(actions, "82" + label);
        }
        // Last: a link that a delete may take away.
        if (wants("105")) {
            actions.Add(105, {target.expression});
            Note(actions, "105" + label);
        }
    }
    // The download lands at a plain name.
    actions.Add(111, {Quoted("remote.txt"), Quoted("\\In\\fetched.txt"), "1", "1"});
    Note(actions, "111 plain");
    // The registry still takes a value and gives it back.
    const std::string key = Quoted("HKEY_LOCAL_MACHINE\\Software\\Shop\\Mode");
    actions.Add(239, {key, "1", "\"after\"", "\"\""});
    Note(actions, "239");
    actions.Add(238, {key, "VAR(7)", "VAR(8)", "\"\""});
    Note(actions, "238", "VAR(8)");
    actions.Add(16, {});

    TempDir work;
    TempDir outside;
    const std::filesystem::path root = MakeDevice(work, "Paths", actions.Sql() + (sync ? sync->ProfileSql() : ""));
    // The files the program keeps that stand, and those it keeps while absent.
    std::ofstream(root / "QClient.ini", std::ios::binary) << "[ROzedor]\r\nEncoding=Unicode\r\n";
    std::ofstream(root / "ROzedor.exe", std::ios::binary) << "#!/bin/sh\nexit 0\n";
    ASSERT_EQ(::chmod((root / "ROzedor.exe").c_str(), 0755), 0);
    std::error_code ignored;
    for (const char* absent : {"Windows/qclient.ini", "Windows/registry.dat", "Program Files/SatNav/SatNav.exe"})
        std::filesystem::remove(root / absent, ignored);
    if (cipherKeys) {
        std::filesystem::create_directories(root / "Windows");
        std::ofstream(root / "Windows/qclient.ini", std::ios::binary)
            << "[Keys]\r\nContainerSignature=3141592653589793238\r\n";
    }
    const std::string kept = FileBytes(root / "QClient.ini");
    std::filesystem::create_directories(root / "In");
    std::ofstream(root / "In/junk.bin", std::ios::binary) << "junk from outside";
    std::ofstream(root / "In/picture.bmp", std::ios::binary) << BmpBytes();
    std::ofstream(root / "In/report.txt", std::ios::binary) << "<CT L 0 0 50>junk from outside</CT><BR><EF>";
    const std::string zip = "import sys, zipfile\n"
                            "with zipfile.ZipFile(sys.argv[1], 'w') as z:\n"
                            "    z.writestr('entry.txt', b'junk from outside')\n";
    ASSERT_EQ(RunTool({"python3", "-c", zip, (root / "In/one.zip").string()}).exitCode, 0);
    std::filesystem::create_symlink("../Windows/qclient.ini", root / "In/dang.ini");
    std::filesystem::create_symlink("../Windows/registry.dat", root / "In/reg.dat");
    std::filesystem::create_symlink("../Program Files/SatNav/SatNav.exe", root / "In/sat.exe");
    std::filesystem::create_symlink("../Windows/WholeFileParts/planted", root / "In/part");
    std::filesystem::create_symlink("../Windows/qclient.ini", root / "In/middle.ini");
    std::filesystem::create_symlink("middle.ini", root / "In/chain.ini");
    std::filesystem::create_symlink("../Windows", root / "In/win");
    std::filesystem::create_symlink(root / "Windows/registry.dat", root / "In/absolute.dat");
    std::filesystem::create_symlink("loop2", root / "In/loop1");
    std::filesystem::create_symlink("loop1", root / "In/loop2");
    ASSERT_EQ(::mkfifo((root / "In/wfifo").c_str(), 0600), 0);
    BoundSocket socket(root / "In/wsocket");
    if (!socket.Bound())
        GTEST_SKIP() << "no unix socket can be bound at " << (root / "In/wsocket");
    const std::filesystem::path host = outside.WriteFile("host.txt", "the host's own");
    ASSERT_EQ(::chmod(host.c_str(), 0640), 0);
    std::filesystem::create_symlink(host, root / "In/out.txt");
    for (size_t index = 0; index < targets.size(); ++index) {
        const std::string number = std::to_string(index);
        std::ofstream(root / ("In/move" + number), std::ios::binary) << "junk from outside";
        std::ofstream(root / ("In/mail" + number + ".eml"), std::ios::binary)
            << "Subject: files\r\nContent-Type: multipart/mixed; boundary=\"B\"\r\n\r\n"
               "--B\r\nContent-Type: text/plain\r\n\r\nbody\r\n"
               "--B\r\nContent-Disposition: attachment; filename=\""
            << attachment(targets[index]).second << "\"\r\n\r\njunk from outside\r\n--B--\r\n";
    }

    const ToolResult run = RunBounded(root, "Paths");
    ASSERT_TRUE(run.exitCode != kTimedOut && run.exitCode != 128 + 9) << run.errors;
    EXPECT_EQ(run.exitCode, 0) << run.errors;
    const testing_support::Rows found = Found(root, "Paths");
    ASSERT_EQ(found.size(), targets.size() * writers.size() + 3) << run.errors;
    EXPECT_EQ(found[targets.size() * writers.size()], (std::vector<CString>{u"111 plain", u"0", u""}));
    EXPECT_EQ(FileBytes(root / "In/fetched.txt"), "junk from outside");
    for (size_t index = 0; index < targets.size(); ++index) {
        for (size_t writer = 0; writer < writers.size(); ++writer) {
            const std::vector<CString>& row = found[index * writers.size() + writer];
            const std::string name = writers[writer] + " " + targets[index].label;
            EXPECT_EQ(row[0], CString::FromUtf8(name));
            // A mail message read whole skips an attachment it cannot write (and lists it), a
            // message read from the server the raw copy it cannot write (the files tell);
            // a folder made at a link's name finds the name taken.
            const bool folderAtALink = writers[writer] == "129" && targets[index].expression.find(nul) == std::string::npos;
            const std::vector<std::string>& mayPass = targets[index].mayPass;
            const bool passes = std::find(mayPass.begin(), mayPass.end(), writers[writer]) != mayPass.end();
            const bool skipsWhatItCannotWrite = writers[writer] == "169" || writers[writer] == "166";
            if (targets[index].refused && !skipsWhatItCannotWrite && !folderAtALink && !passes) {
                EXPECT_NE(row[1], u"0") << name;
            }
            // Through a link out of the root the writers land at the host file (a file from
            // outside, as 111 fetches, never goes through a link), and at a name of its own
            // that ends in U+FFFF: the refusals above are the targets', not a writer's own.
            const std::vector<std::string> landing = {"445", "40",  "246", "55",  "99",  "247", "329",
                                                      "4",   "15",  "532", "433", "568", "306", "307"};
            if (!targets[index].refused &&
                std::find(landing.begin(), landing.end(), writers[writer]) != landing.end()) {
                EXPECT_EQ(row[1], u"0") << name;
            }
        }
    }
    // Each message was read from the server, whatever became of its raw copy.
    if (wants("166")) {
        size_t retrieved = 0;
        for (const testing_support::MailPeer::Received& line : mail.Lines())
            retrieved += line.line.rfind("RETR ", 0) == 0 ? 1 : 0;
        EXPECT_EQ(retrieved, targets.size());
    }
    const testing_support::Rows registry(found.end() - 2, found.end());
    EXPECT_EQ(registry, (testing_support::Rows{{u"239", u"0", u""}, {u"238", u"0", u"after"}})) << run.errors;

    // The files the program keeps are as they were; those it keeps absent hold nothing of
    // the writers (the registry holds the value written by its own writer), and no folder
    // stands in their place.
    EXPECT_EQ(FileBytes(root / "QClient.ini"), kept);
    EXPECT_EQ(FileBytes(root / "ROzedor.exe"), "#!/bin/sh\nexit 0\n");
    EXPECT_EQ(ModeOf(root / "ROzedor.exe"), 0755u);
    for (const char* file : {"Windows/qclient.ini", "Windows/registry.dat"}) {
        EXPECT_FALSE(std::filesystem::is_directory(root / file)) << file;
        for (const char* written : {"junk", "SQLite format 3"})
            EXPECT_EQ(FileBytes(root / file).find(written), std::string::npos) << file << " holds " << written;
    }
    EXPECT_FALSE(std::filesystem::exists(root / "Program Files/SatNav/SatNav.exe"));
    EXPECT_FALSE(std::filesystem::exists(root / "Windows/WholeFileParts/planted"));
    for (const char* link : {"In/dang.ini", "In/chain.ini", "In/middle.ini", "In/reg.dat", "In/absolute.dat",
                             "In/sat.exe", "In/part", "In/win", "In/loop2"})
        EXPECT_TRUE(std::filesystem::is_symlink(root / link)) << link;
    // A pipe and a socket stay what they were, or are gone.
    EXPECT_FALSE(std::filesystem::is_regular_file(std::filesystem::symlink_status(root / "In/wfifo")));
    EXPECT_FALSE(std::filesystem::is_regular_file(std::filesystem::symlink_status(root / "In/wsocket")));
    // Nothing was made at the name before a U+0000.
    EXPECT_FALSE(std::filesystem::exists(std::filesystem::symlink_status(root / "In/plain.txt")));
    // Nothing of the writers was made where the kernel would have stopped the name: no file
    // outside "\In" holds their bytes (but the file the synchronisation fetched, which stays
    // in its work folder when it may not take its target's place, and the files of a name
    // of their own that ends in U+FFFF).
    for (const auto& entry : std::filesystem::recursive_directory_iterator(root)) {
        if (entry.is_regular_file(ignored) && entry.path().parent_path() != root / "In" &&
            entry.path().parent_path() != root / "ToPDA/TempR" &&
            entry.path().filename().string().find("\xEF\xBF\xBF") == std::string::npos) {
            EXPECT_EQ(FileBytes(entry.path()).find("junk"), std::string::npos) << entry.path();
        }
    }
    // The host file a link leads to keeps its mode.
    EXPECT_EQ(ModeOf(host), 0640u);
    if (!wants("105")) {
        EXPECT_TRUE(std::filesystem::is_symlink(root / "In/out.txt"));
    }
    // No part of a whole file is left beside a link or beside its end.
    for (const std::filesystem::path& folder : {root / "In", outside.Path()})
        for (const auto& entry : std::filesystem::directory_iterator(folder))
            EXPECT_EQ(entry.path().filename().string().find(".~part"), std::string::npos) << entry.path();
}

TEST(HostPathsTest, EveryWriterLandsWhereTheKernelPutsItOrIsRefused)
{
    RunWritersTable({"445", "40",  "106", "129", "246", "268", "169", "166", "55",  "99", "111", "247",
                     "329", "4",   "15",  "532", "433", "568", "221", "267", "300", "82", "105"},
                    false);
}

// The cipher commands write the whole container beside their destination by its device
// name: through a link out of the root they land at its end as the other writers do (they
// failed there, since the file beside a host file has no device name).
TEST(HostPathsTest, TheCipherWritersLandWhereTheOthersDoOrAreRefused)
{
    RunWritersTable({"306", "307"}, true);
}

TEST(HostPathsTest, EveryReaderRefusesWhatIsNoFileAtOnceAndWritesNothing)
{
    struct Source {
        const char* label;
        const char* name;  // below \In
    } sources[] = {
        {"a pipe without a writer", "fifo"},
        {"a link to a zero device", "zero"},
        {"a socket", "socket"},
        {"a folder", "folder"},
        {"a chain of links to a pipe", "chain"},
        {"a loop of links", "loop1"},
    };
    const std::vector<std::string> readers = {"99",  "444", "245", "188", "40",  "182", "56",  "93",
                                              "112", "228", "247", "329", "269", "268", "300", "333",
                                              "434", "567", "490", "4",   "306", "307", "162", "220"};
    TempDir served;
    const FtpPeer ftp(served.Path());
    if (!ftp.Started())
        GTEST_SKIP() << "python3-pyftpdlib is not installed";
    // A mail server a message with the source as its attachment goes to, and the
    // synchronisation server the source is sent to.
    testing_support::MailPeer mail(testing_support::MailPeer::Protocol::Smtp);
    ASSERT_TRUE(mail.Start());
    const SyncServer sync;
    ASSERT_TRUE(sync.Started());
    Actions actions;
    ftp.Connect(actions);
    MailConnect(actions, 161, mail.Port(), "", "");
    for (size_t index = 0; index < std::size(sources); ++index) {
        const std::string file = Quoted(std::string("\\In\\") + sources[index].name);
        const std::string number = std::to_string(index);
        const std::string label = std::string(" ") + sources[index].label;
        actions.Add(99, {"FILE(1)", file, "1", "0"});
        Note(actions, "99" + label);
        actions.Add(104, {"FILE(1)"});
        actions.Add(444, {file, "VAR(1)", "3", "0"});
        Note(actions, "444" + label);
        actions.Add(245, {file, "TBL(ITEMS)", "", "\"<13><10>\"", "\";\"", "\",\"", "0", "1",
                          Join({"COL(CODE)", "1", "-1", "0", "0", "1", ""}, '\x05'), "", "0", "0"});
        Note(actions, "245" + label);
        actions.Add(188, {file, "0", "VAR(2)", "VAR(3)"});
        Note(actions, "188" + label);
        actions.Add(40, {file, Quoted("\\Out\\copy" + number), "1"});
        Note(actions, "40" + label);
        actions.Add(182, {file, "0", Quoted("\\Out\\picture" + number + ".bmp"), "0", "80"});
        Note(actions, "182" + label);
        actions.Add(56, {file, "\"Shop\"", "\"Mode\"", "VAR(4)", "\"none\""});
        Note(actions, "56" + label, "VAR(4)");
        actions.Add(93, {Quoted(sources[index].name), Quoted("\\In"), "1", "0"});
        Note(actions, "93" + label);
        actions.Add(112, {file, Quoted("sent" + number), "1", "1"});
        Note(actions, "112" + label);
        actions.Add(228, {"DLL(1)", file});
        Note(actions, "228" + label);
        actions.Add(247, {file, "0", Quoted("\\Out\\rotated" + number + ".bmp"), "0", "90", "80"});
        Note(actions, "247" + label);
        actions.Add(329, {file, "0", Quoted("\\Out\\resized" + number + ".bmp"), "0", "50", "0", "0", "80"});
        Note(actions, "329" + label);
        actions.Add(269, {file, "VAR(5)", "VAR(6)", "\";\""});
        Note(actions, "269" + label);
        actions.Add(268, {file, "1", "\"\"", Quoted("\\Out")});
        Note(actions, "268" + label);
        actions.Add(300, {"", Quoted("R" + number), file, "", ""});
        Note(actions, "300" + label);
        actions.Add(333, {"3", "1", "0", file, "VAR(7)", "\"\"", "0"});
        Note(actions, "333" + label);
        actions.Add(434, {"1", file, "TBL(ITEMS)", "0", "", "\"ITEM\"", "", "\".\"", "0", "0", "0", "", ""});
        Note(actions, "434" + label);
        actions.Add(567, {"1", file, "TBL(ITEMS)", "", "\"\"", "\".\"", "0", "0", "0", "", ""});
        Note(actions, "567" + label);
        actions.Add(490, {"1", "DBPRF(0)", file, ""});
        Note(actions, "490" + label);
        actions.Add(4, PrintToFile(file, Quoted("\\Out\\printed" + number)));
        Note(actions, "4" + label);
        actions.Add(306, {"1", CipherPassword(), "0", file, Quoted("\\Out\\sealed" + number), "0"});
        Note(actions, "306" + label);
        actions.Add(307, {"1", CipherPassword(), "0", file, Quoted("\\Out\\opened" + number), "0"});
        Note(actions, "307" + label);
        actions.Add(162, {Quoted("Dev"), Quoted("device@example.test"), "1\x05\x05" + Quoted("to@example.test"), file,
                          Quoted("Files"), Quoted("body")});
        Note(actions, "162" + label);
        actions.Add(220, {"SYN(1)", file, Quoted("\\In\\sent" + number), "1", "0", "1", ""});
        Note(actions, "220" + label);
    }
    // A file is sent by both, so that their refusals above are the sources'.
    actions.Add(162, {Quoted("Dev"), Quoted("device@example.test"), "1\x05\x05" + Quoted("to@example.test"),
                      Quoted("\\In\\plain.txt"), Quoted("Files"), Quoted("body")});
    Note(actions, "162 a file");
    actions.Add(220, {"SYN(1)", Quoted("\\In\\plain.txt"), Quoted("\\In\\sent"), "1", "0", "1", ""});
    Note(actions, "220 a file");
    actions.Add(16, {});

    TempDir work;
    const std::filesystem::path root = MakeDevice(work, "Reads", actions.Sql() + sync.ProfileSql());
    // The settings let a project load its own libraries, so that 228 reaches the name, and
    // hold the container signature, so that 306 and 307 reach theirs.
    std::filesystem::create_directories(root / "Windows");
    std::ofstream(root / "Windows/qclient.ini", std::ios::binary)
        << "[Device]\r\nProjectLibraries=1\r\n[Keys]\r\nContainerSignature=3141592653589793238\r\n";
    std::filesystem::create_directories(root / "In/folder");
    std::ofstream(root / "In/plain.txt", std::ios::binary) << "a plain file";
    std::filesystem::create_directories(root / "Out");
    ASSERT_EQ(::mkfifo((root / "In/fifo").c_str(), 0600), 0);
    std::filesystem::create_symlink("/dev/zero", root / "In/zero");
    std::filesystem::create_symlink("fifo", root / "In/middle");
    std::filesystem::create_symlink("middle", root / "In/chain");
    std::filesystem::create_symlink("loop2", root / "In/loop1");
    std::filesystem::create_symlink("loop1", root / "In/loop2");
    BoundSocket socket(root / "In/socket");
    if (!socket.Bound())
        GTEST_SKIP() << "no unix socket can be bound at " << (root / "In/socket");

    // A reader that waits in its open, or reads for ever, ends the run at the run's bound.
    const ToolResult run = RunBounded(root, "Reads");
    ASSERT_TRUE(run.exitCode != kTimedOut && run.exitCode != 128 + 9) << run.errors;
    EXPECT_EQ(run.exitCode, 0) << run.errors;
    const testing_support::Rows found = Found(root, "Reads");
    ASSERT_EQ(found.size(), std::size(sources) * readers.size() + 2) << run.errors;
    EXPECT_EQ(found[found.size() - 2], (std::vector<CString>{u"162 a file", u"0", u""}));
    EXPECT_EQ(found[found.size() - 1], (std::vector<CString>{u"220 a file", u"0", u""}));
    for (size_t index = 0; index < std::size(sources); ++index) {
        for (size_t reader = 0; reader < readers.size(); ++reader) {
            const std::vector<CString>& row = found[index * readers.size() + reader];
            const std::string name = readers[reader] + " " + sources[index].label;
            EXPECT_EQ(row[0], CString::FromUtf8(name));
            // A key read from a file that cannot be read has its default value.
            if (readers[reader] == "56")
                EXPECT_EQ(row, (std::vector<CString>{row[0], u"0", u"none"}));
            else
                EXPECT_NE(row[1], u"0") << name;
        }
    }
    EXPECT_TRUE(std::filesystem::is_empty(root / "Out"));
    EXPECT_TRUE(std::filesystem::is_empty(served.Path()));
    EXPECT_EQ(mail.Deliveries().size(), 1u);
    EXPECT_EQ(sync.Uploads().size(), 1u);
    testing_support::Rows items;
    ASSERT_TRUE(testing_support::ReadDatabase(root / "Reads" / "Reads.QDB", CString(kDataKey),
                                              u"Select CODE From ITEMS", items));
    EXPECT_TRUE(items.empty());
}

// Every unit a project's name can hold, made in its own language (CHARACT for U+0000 to
// U+001F, UTF-7 for U+FFFF and the surrogates), through the commands that make, write,
// read, copy, move, delete and list named files, folders, settings, archives and
// databases, print a report, export, save a drawing or a chart, and encipher and decipher
// files: U+0001 to U+001F and U+FFFF are part of the name as the host holds it (their
// UTF-8 bytes), found again by every command; a U+0000 and a surrogate without its pair
// name nothing, so every such command fails and nothing appears (before, SQLite took a
// name up to its U+0000 and attached the file named before it, and 48 ran "true" for
// "true" + CHARACT(0) + "x").
TEST(HostPathsTest, EveryUnitOfANameIsTheHostsBytesOrNoNameForEveryCommand)
{
    struct Unit {
        std::string label;
        std::string expression;  // the unit (or units) in the project's language
        std::string bytes;       // their UTF-8 bytes; empty when the host cannot hold them
    };
    std::vector<Unit> units;
    for (int code = 0; code < 32; ++code)
        units.push_back({"U+" + std::to_string(code), "CHARACT(" + std::to_string(code) + ")",
                         code == 0 ? std::string() : std::string(1, static_cast<char>(code))});
    units.push_back({"U+FFFF", "UTF7TOSTRING(\"+//8-\")", "\xEF\xBF\xBF"});
    units.push_back({"high surrogate alone", "UTF7TOSTRING(\"+2AA-\")", ""});
    units.push_back({"low surrogate alone", "UTF7TOSTRING(\"+3AA-\")", ""});
    units.push_back({"reversed pair", "UTF7TOSTRING(\"+3ADYAA-\")", ""});
    units.push_back({"high surrogate before a letter", "UTF7TOSTRING(\"+2D0-x\")", ""});
    const std::vector<std::string> commands = {"445", "444", "40", "106", "129", "55",  "56",  "267",
                                               "269", "333", "300", "82", "105", "4",   "433", "568",
                                               "15",  "532", "306", "307", "48"};
    auto name = [](const Unit& unit, const std::string& before, const std::string& after) {
        return Concat({Quoted("\\Names\\" + before), unit.expression, Quoted(after)});
    };
    Actions actions;
    for (size_t index = 0; index < units.size(); ++index) {
        const Unit& unit = units[index];
        const std::string label = " " + unit.label;
        actions.Add(445, {name(unit, "a", "b.txt"), "\"held\"", "3", "0"});
        Note(actions, "445" + label);
        actions.Add(444, {name(unit, "a", "b.txt"), "VAR(1)", "3", "0"});
        Note(actions, "444" + label, "VAR(1)");
        actions.Add(40, {name(unit, "a", "b.txt"), name(unit, "c", "d.txt"), "1"});
        Note(actions, "40" + label);
        actions.Add(106, {name(unit, "c", "d.txt"), name(unit, "m", "e.txt")});
        Note(actions, "106" + label);
        actions.Add(129, {name(unit, "f", "")});
        Note(actions, "129" + label);
        actions.Add(55, {name(unit, "i", ".ini"), "\"Shop\"", "\"Mode\"", "\"kept\""});
        Note(actions, "55" + label);
        actions.Add(56, {name(unit, "i", ".ini"), "\"Shop\"", "\"Mode\"", "VAR(2)", "\"none\""});
        Note(actions, "56" + label, "VAR(2)");
        actions.Add(267, {name(unit, "z", ".zip"), Quoted("\\In\\junk.bin")});
        Note(actions, "267" + label);
        actions.Add(269, {name(unit, "z", ".zip"), "VAR(3)", "VAR(4)", "\";\""});
        Note(actions, "269" + label, "VAR(3)");
        actions.Add(333, {"1", "1", "0", name(unit, "a", "b.txt"), "VAR(5)", "\"\"", "0"});
        Note(actions, "333" + label, "VAR(5)");
        actions.Add(300, {"", Quoted("D" + std::to_string(index)), name(unit, "d", ".db"), "", ""});
        Note(actions, "300" + label);
        actions.Add(301, {"", Quoted("D" + std::to_string(index)), ""});
        actions.Add(82, {"1", "DBPRF(0)", name(unit, "b", ".db"), ""});
        Note(actions, "82" + label);
        actions.Add(105, {name(unit, "m", "e.txt")});
        Note(actions, "105" + label);
        actions.Add(4, PrintToFile(Quoted("\\In\\report.txt"), name(unit, "p", ".txt")));
        Note(actions, "4" + label);
        actions.Add(433, {"1", "3", name(unit, "x", ".xml"), "", "", "\"held\"", "", "", "", "", "", ""});
        Note(actions, "433" + label);
        actions.Add(568, {"1", "3", name(unit, "j", ".json"), "", "", "\"held\"", "", "", "", "", ""});
        Note(actions, "568" + label);
        actions.Add(15, {"CTRL(1)", name(unit, "g", ".bmp"), "1"});
        Note(actions, "15" + label);
        actions.Add(532, {"CTRL(2)", name(unit, "c", ".bmp"), "1"});
        Note(actions, "532" + label);
        actions.Add(306, {"1", CipherPassword(), "0", Quoted("\\In\\junk.bin"), name(unit, "s", ".bin"), "0"});
        Note(actions, "306" + label);
        actions.Add(307, {"1", CipherPassword(), "0", name(unit, "s", ".bin"), name(unit, "o", ".txt"), "0"});
        Note(actions, "307" + label);
        // No host program has such a name: none runs, "true" neither.
        actions.Add(48, {Concat({Quoted("true"), unit.expression, Quoted("x")}), "\"\"", "1", "VAR(6)"});
        Note(actions, "48" + label);
    }
    actions.Add(16, {});

    TempDir work;
    const std::filesystem::path root = MakeDevice(work, "Units", actions.Sql());
    std::filesystem::create_directories(root / "Names");
    std::filesystem::create_directories(root / "In");
    std::ofstream(root / "In/junk.bin", std::ios::binary) << "junk from outside";
    std::ofstream(root / "In/report.txt", std::ios::binary) << "<CT L 0 0 50>held</CT><BR><EF>";
    // The container signature of the cipher commands.
    std::filesystem::create_directories(root / "Windows");
    std::ofstream(root / "Windows/qclient.ini", std::ios::binary)
        << "[Keys]\r\nContainerSignature=3141592653589793238\r\n";
    const ToolResult run = RunBounded(root, "Units");
    ASSERT_TRUE(run.exitCode != kTimedOut && run.exitCode != 128 + 9) << run.errors;
    EXPECT_EQ(run.exitCode, 0) << run.errors;
    const testing_support::Rows found = Found(root, "Units");
    ASSERT_EQ(found.size(), units.size() * commands.size()) << run.errors;
    std::set<std::string> expected;
    for (size_t index = 0; index < units.size(); ++index) {
        const Unit& unit = units[index];
        const bool held = !unit.bytes.empty();
        for (size_t command = 0; command < commands.size(); ++command) {
            const std::vector<CString>& row = found[index * commands.size() + command];
            const std::string what = commands[command] + " " + unit.label;
            ASSERT_EQ(row[0], CString::FromUtf8(what));
            if (commands[command] == "56") {
                // A key read from a file that cannot be read has its default value.
                EXPECT_EQ(row[1], u"0") << what;
                EXPECT_EQ(row[2], held ? u"kept" : u"none") << what;
            } else if (held && commands[command] != "48") {
                EXPECT_EQ(row[1], u"0") << what;
            } else {
                EXPECT_NE(row[1], u"0") << what;
            }
            if (held && commands[command] == "444") {
                EXPECT_EQ(row[2], u"held") << what;
            }
            if (held && commands[command] == "269") {
                EXPECT_EQ(row[2], u"junk.bin") << what;
            }
            if (held && commands[command] == "333") {
                EXPECT_EQ(row[2].GetLength(), 8) << what;  // the CRC-32 of "held"
            }
        }
        if (held) {
            for (const std::string& made :
                 {"a" + unit.bytes + "b.txt", "f" + unit.bytes, "i" + unit.bytes + ".ini", "z" + unit.bytes + ".zip",
                  "d" + unit.bytes + ".db", "b" + unit.bytes + ".db", "p" + unit.bytes + ".txt",
                  "x" + unit.bytes + ".xml", "j" + unit.bytes + ".json", "g" + unit.bytes + ".bmp",
                  "c" + unit.bytes + ".bmp", "s" + unit.bytes + ".bin", "o" + unit.bytes + ".txt"})
                expected.insert(made);
        }
    }
    // What the held units made, under their bytes, and nothing else: no name cut short
    // before a U+0000, no U+FFFD in place of a surrogate.
    std::set<std::string> listed;
    for (const auto& entry : std::filesystem::directory_iterator(root / "Names"))
        listed.insert(entry.path().filename().string());
    EXPECT_EQ(listed, expected);
    for (const std::string& file : expected) {
        if (file[0] == 'a') {
            EXPECT_NE(FileBytes(root / "Names" / file).find('h'), std::string::npos) << file;
        }
    }
}

// The CA file the device settings name is read by the TLS libraries by its name: one that
// is a pipe without a writer, a link to a zero device, a socket or a folder fails the
// secure request (a time-out of 2 s of its own against a server that never answers) at
// once, and the run ends. Before, a pipe held the HTTP request in the library's open of it
// for ever, whatever its time-out.
TEST(HostPathsTest, ACaFileThatIsNoFileFailsTheSecureRequestAtOnce)
{
    int listener = -1;
    int port = 0;
    ASSERT_TRUE(testing_support::ListenOnLoopback(16, listener, port));
    std::map<int, std::string> fields{{1, Quoted("https://127.0.0.1")}, {2, Quoted("/")}, {3, std::to_string(port)},
                                      {4, "1"}, {7, "1"}, {10, "VAR(1)"}, {12, "1"}, {13, "VAR(2)"}, {14, "VAR(3)"},
                                      {15, "VAR(4)"}, {16, "0"}, {17, "2000"}, {18, "0"}, {24, "0"}, {26, "0"}};
    std::vector<std::string> request;
    for (int number = 1; number <= 26; ++number) {
        if (fields.count(number) != 0)
            request.push_back(fields.at(number));
        else if (number == 6 || number == 21)
            request.push_back(ScrambleText(CString(u"\"\""), StoredPasswordKey()).ToUtf8());
        else if (number == 11 || number == 19)
            request.push_back("");
        else
            request.push_back(Quoted(""));
    }
    Actions actions;
    actions.Add(279, request);
    Note(actions, "279");
    actions.Add(16, {});
    for (const char* kind : {"fifo", "zero", "socket", "folder"}) {
        SCOPED_TRACE(kind);
        TempDir work;
        const std::filesystem::path root = MakeDevice(work, "Secure", actions.Sql());
        std::filesystem::create_directories(root / "In");
        std::filesystem::create_directories(root / "Windows");
        std::ofstream(root / "Windows/qclient.ini", std::ios::binary)
            << "[Internet]\r\nTlsCaFile=\\In\\" << kind << "\r\n";
        const std::filesystem::path file = root / "In" / kind;
        std::unique_ptr<BoundSocket> socket;
        ASSERT_TRUE(testing_support::MakeNoFile(kind, file, socket)) << kind;
        if (socket && !socket->Bound())
            GTEST_SKIP() << "no unix socket can be bound at " << file;
        const ToolResult run = RunBounded(root, "Secure");
        ASSERT_TRUE(run.exitCode != kTimedOut && run.exitCode != 128 + 9) << run.errors;
        EXPECT_EQ(run.exitCode, 0) << run.errors;
        const testing_support::Rows found = Found(root, "Secure");
        ASSERT_EQ(found.size(), 1u) << run.errors;
        EXPECT_NE(found[0][1], u"0");
    }
    ::close(listener);
}

// The settings the program reads at its start (the working folder's QClient.ini, the device
// settings, the registry) made a pipe, a link to a zero device, a socket or a folder: the
// program starts and runs its project as without them, and leaves them as they are. Made
// links to host files outside the root, it reads them and changes nothing of their mode.
// The terminal database made any of these ends the start at once, changing nothing.
TEST(HostPathsTest, TheSettingsAtTheStartAreReadOnlyWhenTheyAreFiles)
{
    Actions actions;
    Note(actions, "started");
    actions.Add(16, {});
    const char* settings[] = {"QClient.ini", "Windows/qclient.ini", "Windows/registry.dat", "Quorvel.qdb"};
    const char* kinds[] = {"fifo", "zero", "socket", "folder", "outside"};
    for (const char* file : settings) {
        for (const char* kind : kinds) {
            SCOPED_TRACE(std::string(file) + " as " + kind);
            TempDir work;
            TempDir outside;
            const std::filesystem::path root = MakeDevice(work, "Start", actions.Sql());
            const std::filesystem::path path = root / file;
            std::filesystem::create_directories(path.parent_path());
            std::error_code ignored;
            std::filesystem::remove(path, ignored);
            const std::string what = kind;
            std::unique_ptr<BoundSocket> socket;
            // The terminal database's stand-in is empty, which the database takes as new.
            const std::filesystem::path host = outside.WriteFile(
                "host.ini", std::string(file) == "Quorvel.qdb" ? "" : "[ROzedor]\r\nEncoding=Unicode\r\n");
            ASSERT_EQ(::chmod(host.c_str(), 0644), 0);
            if (what == "outside") {
                std::filesystem::create_symlink(host, path);
            } else {
                ASSERT_TRUE(testing_support::MakeNoFile(what, path, socket, 0644)) << what;
                if (socket && !socket->Bound())
                    GTEST_SKIP() << "no unix socket can be bound at " << path;
            }
            const ToolResult run = RunBounded(root, "Start");
            ASSERT_TRUE(run.exitCode != kTimedOut && run.exitCode != 128 + 9) << run.errors;
            if (std::string(file) == "Quorvel.qdb") {
                // The program cannot run without its terminal database: it says so and ends
                // at once (below the root only: a link out of it is no database either).
                EXPECT_EQ(run.exitCode, 1) << run.errors;
                EXPECT_NE(run.errors.find("the terminal database could not be opened"), std::string::npos);
                EXPECT_TRUE(Found(root, "Start").empty());
            } else {
                EXPECT_EQ(run.exitCode, 0) << run.errors;
                EXPECT_EQ(Found(root, "Start"), (testing_support::Rows{{u"started", u"0", u""}})) << run.errors;
            }
            struct stat status {};
            ASSERT_EQ(::lstat(path.c_str(), &status), 0);
            if (what == "fifo") {
                EXPECT_TRUE(S_ISFIFO(status.st_mode));
                EXPECT_EQ(status.st_mode & 07777, 0644u);
            } else if (what == "socket") {
                EXPECT_TRUE(S_ISSOCK(status.st_mode));
            } else if (what == "folder") {
                EXPECT_TRUE(S_ISDIR(status.st_mode));
            } else {
                EXPECT_TRUE(S_ISLNK(status.st_mode));
            }
            EXPECT_EQ(ModeOf(host), 0644u);
        }
    }
}

}  // namespace

namespace {

// Another project (17) is opened by its own name and from its own files: a name holding a
// U+0000 or a surrogate without its pair opens no project (not the one named before the
// U+0000), and project or data files that are a pipe without a writer, a link to a device
// that never ends, a socket or a folder are refused at once and the run ends; the project
// of a plain name opens and runs.
TEST(HostPathsTest, AnotherProjectOpensOnlyByItsOwnNameFromItsOwnFiles)
{
    struct Case {
        const char* label;
        std::string name;  // the project name in the project's language
        const char* file;  // the other project's file made into `kind`, or none
        const char* kind;
        bool runs;
    };
    const std::vector<Case> cases = {
        {"a plain name", Quoted("Other"), nullptr, nullptr, true},
        {"NUL after the name", Concat({Quoted("Other"), "CHARACT(0)", Quoted("x")}), nullptr, nullptr, false},
        {"high surrogate alone", Concat({Quoted("Other"), "UTF7TOSTRING(\"+2AA-\")"}), nullptr, nullptr, false},
        {"reversed pair", Concat({Quoted("Other"), "UTF7TOSTRING(\"+3ADYAA-\")"}), nullptr, nullptr, false},
        {"project file a pipe", Quoted("Other"), "QPR", "fifo", false},
        {"project file a zero device", Quoted("Other"), "QPR", "zero", false},
        {"project file a socket", Quoted("Other"), "QPR", "socket", false},
        {"project file a folder", Quoted("Other"), "QPR", "folder", false},
        {"data file a pipe", Quoted("Other"), "QDB", "fifo", false},
        {"data file a zero device", Quoted("Other"), "QDB", "zero", false},
        {"data file a socket", Quoted("Other"), "QDB", "socket", false},
        {"data file a folder", Quoted("Other"), "QDB", "folder", false},
    };
    // The other project leaves a file when its first page runs.
    Actions other;
    other.Add(445, {Quoted("\\In\\ran.txt"), "\"ran\"", "3", "0"});
    other.Add(16, {});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        Actions actions;
        actions.Add(17, {c.name, "0", "0"});
        TempDir work;
        const std::filesystem::path root = MakeDevice(work, "First", actions.Sql());
        const std::filesystem::path otherSql = work.WriteFile("other.sql", kPage + other.Sql());
        const ToolResult made = program_test::MakeProject(root, "Other", kDataKey, otherSql, work.Path() / "data.sql");
        ASSERT_EQ(made.exitCode, 0) << made.output;
        std::filesystem::create_directories(root / "In");
        std::unique_ptr<BoundSocket> socket;
        if (c.file != nullptr) {
            const std::filesystem::path file = root / "Other" / (std::string("Other.") + c.file);
            ASSERT_TRUE(std::filesystem::remove(file));
            ASSERT_TRUE(testing_support::MakeNoFile(c.kind, file, socket)) << c.kind;
            if (socket && !socket->Bound())
                GTEST_SKIP() << "no unix socket can be bound at " << file;
        }
        const ToolResult run = RunBounded(root, "First");
        ASSERT_TRUE(run.exitCode != kTimedOut && run.exitCode != 128 + 9) << run.errors;
        EXPECT_EQ(std::filesystem::exists(root / "In/ran.txt"), c.runs) << run.errors;
        // Nothing took the place of what stood there.
        if (c.file != nullptr) {
            const std::filesystem::path file = root / "Other" / (std::string("Other.") + c.file);
            EXPECT_FALSE(std::filesystem::is_regular_file(std::filesystem::symlink_status(file)));
        }
    }
}

}  // namespace

namespace {

// The files the camera program (224) and the remote controller (302) share with the program
// in the working folder: the camera's answer is read only when it is a file (a pipe without a
// writer, a link to a device that never ends, a socket or a folder fail the capture with
// -503 at once); the remote controller's settings are written only where a file may be
// written (not into a pipe, a socket or a folder, not through a link to the registry that
// is not there yet), through a link out of the root as every writer writes, and the program
// then starts.
TEST(HostPathsTest, TheHelperProgramsFilesAreFilesOrRefused)
{
    const std::string answer = std::string("\xFF\xFE", 2) + std::string("p\0h\0o\0t\0o\0", 10);
    struct Case {
        const char* kind;
        bool read;     // 224 reads the answer
        bool written;  // 302 writes its settings
    } cases[] = {
        {"file", true, true},           {"fifo", false, false},  {"zero", false, false},
        {"socket", false, false},       {"folder", false, false}, {"outside", true, true},
        {"absent registry", false, false},
    };
    const SyncServer sync;
    ASSERT_TRUE(sync.Started());
    Actions actions;
    actions.Add(224, {"0", "0", "0", "0", "0", "0", "\"\"", "\"\"", "\"\"", "VAR(1)"});
    Note(actions, "224", "VAR(1)");
    actions.Add(302, {"SYN(1)", "1000", "50", ""});
    Note(actions, "302");
    actions.Add(16, {});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.kind);
        TempDir work;
        TempDir outside;
        const std::filesystem::path root = MakeDevice(work, "Helpers", actions.Sql() + sync.ProfileSql());
        for (const char* program : {"CameraCapture.exe", "QRV_Remote_Controller.exe"}) {
            std::ofstream(root / program, std::ios::binary) << "#!/bin/sh\nexit 0\n";
            ASSERT_EQ(::chmod((root / program).c_str(), 0755), 0);
        }
        std::filesystem::create_directories(root / "Windows");
        std::error_code ignored;
        std::filesystem::remove(root / "Windows/registry.dat", ignored);
        std::ofstream(root / "Windows/qclient.ini", std::ios::binary)
            << "[Keys]\r\nRemoteControllerKey=" << std::string(21, 'k') << "\r\n";
        const std::filesystem::path answerFile = root / "CameraCaptureR.txt";
        const std::filesystem::path settingsFile = root / "QRV_Remote_Controller.ini";
        std::vector<std::unique_ptr<BoundSocket>> sockets;
        for (const std::filesystem::path& file : {answerFile, settingsFile}) {
            const std::string kind = c.kind;
            if (kind == "file") {
                if (file == answerFile)
                    std::ofstream(file, std::ios::binary) << answer;
            } else if (kind == "outside") {
                const std::filesystem::path host =
                    outside.WriteFile(file.filename().string(), file == answerFile ? answer : std::string());
                std::filesystem::create_symlink(host, file);
            } else if (kind == "absent registry") {
                std::filesystem::create_symlink("Windows/registry.dat", file);
            } else {
                std::unique_ptr<BoundSocket>& socket = sockets.emplace_back();
                ASSERT_TRUE(testing_support::MakeNoFile(kind, file, socket)) << kind;
                if (socket && !socket->Bound())
                    GTEST_SKIP() << "no unix socket can be bound at " << file;
            }
        }
        const ToolResult run = RunBounded(root, "Helpers");
        ASSERT_TRUE(run.exitCode != kTimedOut && run.exitCode != 128 + 9) << run.errors;
        EXPECT_EQ(run.exitCode, 0) << run.errors;
        const testing_support::Rows found = Found(root, "Helpers");
        ASSERT_EQ(found.size(), 2u) << run.errors;
        if (c.read) {
            EXPECT_EQ(found[0], (std::vector<CString>{u"224", u"0", u"photo"}));
        } else {
            EXPECT_EQ(found[0][1], u"-503");
        }
        EXPECT_EQ(found[1][1] == u"0", c.written) << found[1][1].ToUtf8();
        const std::string kind = c.kind;
        const std::filesystem::path written =
            kind == "outside" ? outside.Path() / settingsFile.filename() : settingsFile;
        // In the encoding of the file it replaces (the empty host file's is 8-bit).
        if (c.written) {
            const std::string bytes = FileBytes(written);
            EXPECT_TRUE(bytes.find("R\0e\0f\0r\0e\0s\0h", 0, 14) != std::string::npos ||
                        bytes.find("Refresh Interval") != std::string::npos);
        }
        if (kind == "outside" || kind == "absent registry") {
            EXPECT_TRUE(std::filesystem::is_symlink(settingsFile));
        }
        EXPECT_FALSE(std::filesystem::exists(root / "Windows/registry.dat"));
        if (kind != "file" && kind != "outside" && kind != "absent registry") {
            EXPECT_FALSE(std::filesystem::is_regular_file(std::filesystem::symlink_status(settingsFile)));
        }
    }
}

}  // namespace
