// The folders on the way to the files the program keeps, on the layout the project tool
// makes (the project's folder and nothing else) with the qclient executable run headless:
// they are there from the start, nothing from outside takes their place (an archive's
// entries, mail attachments, files a synchronisation brings), and the registry and the
// device settings take their values afterwards. A file an older version let stand where
// one of them must be is moved aside at the start, and the start says so.
#include "ProgramProject.h"
#include "foundation/CipherSettings.h"
#include "foundation/StringCipher.h"
#include "support/BuildPaths.h"
#include "support/ProgramRun.h"
#include "support/ProjectFixture.h"
#include "support/SyncPeer.h"
#include "support/SyncPeerRequests.h"
#include "support/TempDir.h"
#include "support/Tools.h"
#include "platform/TextRules.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

using program_test::Actions;
using program_test::Literal;
using program_test::Quoted;
using testing_support::HasTool;
using testing_support::kTimedOut;
using testing_support::RunTool;
using testing_support::TempDir;
using testing_support::ToolResult;

constexpr const char* kDataKey = "folders-data-key";
constexpr char16_t kMakerPassword[] = u"m4ker-Secret";

// The opening actions, the SQL literals, the project tool and the headless run are the
// program tests' own (ProgramProject.h, support/ProgramRun.h).

// The error code of the action before and a value into the table FOUND, under `name`.
void Note(Actions& actions, const std::string& name, const std::string& value = "\"\"")
{
    actions.Add(33, {"TVAR(1)", "1", "ERRORCODE"});
    program_test::AddRow(actions, "FOUND", {{"NAME", Quoted(name)}, {"CODE", "TVAR(1)"}, {"VALUE", value}});
}

const char* const kPage =
    "Insert Into MFPAG (PAGIDJ, PAGFSC, PAGWDT, PAGHGT, PAGFPG, PAGTIT, PAGHDD, PAGBCR, PAGEVN)\n"
    "Values (1, 1, 240, 320, 1, 'Folders', 1, '255255255', 'X13');\n"
    "Insert Into MFTAB (TABIDO, TABTAB, TABIDP, TABSYN) Values (1, 'FOUND', 0, 'Y');\n"
    "Insert Into MFTBC (TBCIDO, TBCCOL, TBCTYP, TBCSIZ, TBCDEC, TBCKEY, TBCORD, TBCSYN)\n"
    "Values (1, 'NAME', 1, '40', '0', 0, 1, 'Y');\n"
    "Insert Into MFTBC (TBCIDO, TBCCOL, TBCTYP, TBCSIZ, TBCDEC, TBCKEY, TBCORD, TBCSYN)\n"
    "Values (1, 'CODE', 1, '20', '0', 0, 2, 'Y');\n"
    "Insert Into MFTBC (TBCIDO, TBCCOL, TBCTYP, TBCSIZ, TBCDEC, TBCKEY, TBCORD, TBCSYN)\n"
    "Values (1, 'VALUE', 1, '200', '0', 0, 3, 'Y');\n";

const char* const kData =
    "Create Table \"FOUND\" (\"NAME\" NVARCHAR(40), \"CODE\" NVARCHAR(20), \"VALUE\" NVARCHAR(200), "
    "M_SYN NVARCHAR(1));\n";

// The names from outside that stand where the program's folders must be.
const char* const kWays[] = {"Windows", "Program Files"};

std::string Scrambled(const char16_t* password)
{
    return ScrambleText(CString(password), StoredPasswordKey()).ToUtf8();
}

// The project: each way's name extracted from an archive into the root (268) and saved as
// a mail attachment there (169), a synchronisation that brings files of those names for
// the working folder (the root on this layout), then a registry value written and read
// back (239, 238) and the device settings and the working folder's settings written and
// read (55, 56).
std::string ProjectSql(int syncPort)
{
    Actions actions;
    for (const char* way : kWays) {
        const std::string name = way;
        actions.Add(268, {Quoted("\\Inbox\\" + name + ".zip"), "0", "\"\"", Quoted("\\")});
        Note(actions, "268 " + name);
        actions.Add(169, {Quoted("\\Inbox\\" + name + ".eml"), "VAR(1)", "VAR(2)", "VAR(3)", "VAR(4)", "VAR(5)",
                          Quoted("\\")});
        Note(actions, "169 " + name, "VAR(5)");
    }
    actions.Add(3, {"1", "SYN(1)", "1", "", "", "", ""});
    Note(actions, "3");
    const std::string key = Quoted("HKEY_LOCAL_MACHINE\\Software\\Shop\\Mode");
    actions.Add(239, {key, "1", "\"after\"", "\"\""});
    Note(actions, "239");
    actions.Add(238, {key, "VAR(7)", "VAR(8)", "\"\""});
    Note(actions, "238", "VAR(8)");
    for (const char* file : {"\\Windows\\qclient.ini", "\\QClient.ini"}) {
        actions.Add(55, {Quoted(file), "\"Shop\"", "\"Mode\"", "\"set by the project\""});
        Note(actions, std::string("55 ") + file);
        actions.Add(56, {Quoted(file), "\"shop\"", "\"MODE\"", "VAR(9)", "\"none\""});
        Note(actions, std::string("56 ") + file, "VAR(9)");
    }
    actions.Add(16, {});
    return kPage + actions.Sql() +
           "Insert Into MFSYN (SYNNUM, SYNTIP, SYNPRT, SYNSRV, SYNTMO, SYNTNT, SYNMPW, SYNPWD) Values (1, 3, " +
           std::to_string(syncPort) + ", '127.0.0.1', 2, 0, " + Literal(Scrambled(kMakerPassword)) + ", " +
           Literal(Scrambled(u"d1al-Secret")) + ");\n";
}

// The fault: on this layout there was no \Windows; an archive entry, a mail attachment or
// a received file named "Windows" left a file at the root, and from then every registry
// write failed (-1801) and the device settings could never be written. A file left there
// by such a run stayed, and nothing said why the registry failed.
TEST(FoldersOnTheWayTest, TheProgramsFoldersStandFromItsStartAndNothingFromOutsideTakesTheirPlace)
{
    for (const char* tool : {"python3", "xz"})
        if (!HasTool(tool))
            GTEST_SKIP() << tool << " is missing";
    const struct {
        const char* what;
        const char* stray;  // a file an older version let stand at the root, or null
    } cases[] = {
        {"nothing prepared", nullptr},
        {"a file \"Windows\" an older version let in", "Windows"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir work;
        testing_support::SyncPeer peer;
        peer.SetPassword(kMakerPassword);
        ASSERT_TRUE(peer.StartTcp());
        for (const char* way : kWays)
            peer.QueueDownload({"R", std::string("#01") + way + ".LZM", testing_support::PackWithXz("from outside"), 0});

        const std::filesystem::path project = work.WriteFile("project.sql", ProjectSql(peer.Port()));
        const std::filesystem::path data = work.WriteFile("data.sql", kData);
        const std::filesystem::path root = work.Path() / "device";
        const ToolResult made = program_test::MakeProject(root, "Folders", kDataKey, project, data);
        ASSERT_EQ(made.exitCode, 0) << made.output;
        for (const char* way : kWays) {
            const std::string name = way;
            const std::string zip = "import sys, zipfile\n"
                                    "with zipfile.ZipFile(sys.argv[1], 'w') as z:\n"
                                    "    z.writestr(sys.argv[2], b'from outside')\n";
            std::filesystem::create_directories(root / "Inbox");
            ASSERT_EQ(RunTool({"python3", "-c", zip, (root / "Inbox" / (name + ".zip")).string(), name}).exitCode, 0);
            std::ofstream(root / "Inbox" / (name + ".eml"), std::ios::binary)
                << "Subject: files\r\nContent-Type: multipart/mixed; boundary=\"B\"\r\n\r\n"
                   "--B\r\nContent-Type: text/plain\r\n\r\nbody\r\n"
                   "--B\r\nContent-Disposition: attachment; filename=\""
                << name << "\"\r\n\r\nfrom outside\r\n--B--\r\n";
        }
        if (c.stray != nullptr)
            std::ofstream(root / c.stray, std::ios::binary) << "left by an older version";

        const ToolResult run = testing_support::RunHeadless(root, "Folders");
        ASSERT_NE(run.exitCode, kTimedOut) << run.errors;
        EXPECT_EQ(run.exitCode, 0) << run.errors;

        testing_support::Rows found;
        ASSERT_TRUE(testing_support::ReadDatabase(root / "Folders" / "Folders.QDB", CString(kDataKey),
                                                  u"Select NAME, CODE, VALUE From FOUND Order By rowid", found));
        ASSERT_EQ(found.size(), 2 * std::size(kWays) + 7) << run.errors;
        for (size_t index = 0; index < std::size(kWays); ++index) {
            const CString way = CString::FromUtf8(kWays[index]);
            const std::vector<CString>& extracted = found[2 * index];
            const std::vector<CString>& attached = found[2 * index + 1];
            EXPECT_EQ(extracted[0], u"268 " + way);
            EXPECT_NE(extracted[1], u"0") << "268 of " << kWays[index];
            // The message is read; its attachment is not written and is listed as skipped.
            EXPECT_EQ(attached, (std::vector<CString>{u"169 " + way, u"0", way}));
        }
        const testing_support::Rows after(found.begin() + 2 * std::size(kWays) + 1, found.end());
        const testing_support::Rows expected = {
            {u"239", u"0", u""},
            {u"238", u"0", u"after"},
            {u"55 \\Windows\\qclient.ini", u"0", u""},
            {u"56 \\Windows\\qclient.ini", u"0", u"set by the project"},
            {u"55 \\QClient.ini", u"0", u""},
            {u"56 \\QClient.ini", u"0", u"set by the project"},
        };
        EXPECT_EQ(after, expected) << run.errors;

        // The folders stand; nothing from outside stands in their place in any spelling, and
        // the received files of those names stay where they came.
        for (const char* folder : {"Windows", "Windows/WholeFileParts", "Program Files/SatNav"})
            EXPECT_TRUE(std::filesystem::is_directory(root / folder)) << folder;
        std::vector<std::string> atRoot;
        for (const auto& entry : std::filesystem::directory_iterator(root))
            atRoot.push_back(entry.path().filename().string());
        for (const std::string& name : atRoot) {
            std::string lower = name;
            for (char& character : lower)
                character = ToLowerAscii(character);
            const bool way = lower == "windows" || lower == "program files";
            EXPECT_TRUE(!way || std::filesystem::is_directory(root / name)) << name;
        }
        for (const char* way : kWays)
            EXPECT_TRUE(std::filesystem::exists(root / "ToPDA" / (std::string("#01") + way))) << way;
        for (const char* file : {"Windows/qclient.ini", "Windows/registry.dat"})
            EXPECT_TRUE(std::filesystem::is_regular_file(root / file)) << file;
        const std::string movedLine = "qclient: \\Windows was no folder but must be one for the program's own "
                                      "files: what stood there was moved aside to \\Windows.moved-aside\n";
        if (c.stray != nullptr) {
            EXPECT_EQ(testing_support::ReadBytes(root / "Windows.moved-aside"), "left by an older version");
            EXPECT_NE(run.errors.find(movedLine), std::string::npos) << run.errors;
        } else {
            EXPECT_FALSE(std::filesystem::exists(root / "Windows.moved-aside"));
            EXPECT_EQ(run.errors.find("moved aside"), std::string::npos) << run.errors;
        }
    }
}

}  // namespace
