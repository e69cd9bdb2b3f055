// The writers of a project against another program that swaps a folder on the way to their
// target with a link to "\Windows" as fast as it can: what the guard judged is what each
// writer changes, so the files the program keeps are never written through the link, every
// write lands in the plain folder or fails with its error, and no part is left anywhere.
// Before, the guard looked at the target by its path and the writer then created, renamed,
// appended and cleaned up by path again: the swap in between had 445 write the device
// settings, 445, 40, 99 with 102 and 106 make the registry, 99 append to it, and the failed
// renames leave their parts in "\Windows". The same holds for the files of SQLite: a
// backup (82), a restore (490), an attached file (300, SQL's ATTACH) and VACUUM INTO open,
// make and remove a database, its journal and its log in the folder that was judged, where
// before they were judged by path and opened by path again (the registry made in
// "\Windows" with a journal beside it).
#include "ProgramProject.h"
#include "foundation/CipherSettings.h"
#include "foundation/StringCipher.h"
#include "support/BuildPaths.h"
#include "support/HostNodes.h"
#include "support/MailPeer.h"
#include "support/ProgramRun.h"
#include "support/ProjectFixture.h"
#include "support/PythonPeer.h"
#include "support/TempDir.h"
#include "support/Tools.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>

#include <atomic>
#include <filesystem>
#include <functional>
#include <fstream>
#include <map>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace {

using program_test::Actions;
using program_test::Quoted;
using testing_support::FileBytes;
using testing_support::RunTool;
using testing_support::TempDir;
using testing_support::ToolResult;

constexpr const char* kDataKey = "swapped-folders-data-key";

const char* const kPage =
    "Insert Into MFPAG (PAGIDJ, PAGFSC, PAGWDT, PAGHGT, PAGFPG, PAGTIT, PAGHDD, PAGBCR, PAGEVN)\n"
    "Values (1, 1, 240, 320, 1, 'Swapped', 1, '255255255', 'X13');\n"
    "Insert Into MFTAB (TABIDO, TABTAB, TABIDP, TABSYN) Values (1, 'FOUND', 0, 'Y');\n"
    "Insert Into MFTBC (TBCIDO, TBCCOL, TBCTYP, TBCSIZ, TBCDEC, TBCKEY, TBCORD, TBCSYN)\n"
    "Values (1, 'NAME', 1, '80', '0', 0, 1, 'Y');\n"
    "Insert Into MFTBC (TBCIDO, TBCCOL, TBCTYP, TBCSIZ, TBCDEC, TBCKEY, TBCORD, TBCSYN)\n"
    "Values (1, 'CODE', 1, '20', '0', 0, 2, 'Y');\n";

const char* const kData =
    "Create Table \"FOUND\" (\"NAME\" NVARCHAR(80), \"CODE\" NVARCHAR(20), M_SYN NVARCHAR(1));\n";

// The error code of the action before into the table FOUND, under `name`.
void Note(Actions& actions, const std::string& name)
{
    actions.Add(33, {"TVAR(1)", "1", "ERRORCODE"});
    program_test::AddRow(actions, "FOUND", {{"NAME", Quoted(name)}, {"CODE", "TVAR(1)"}});
}

// How many times the swapper exchanges the two names at most: far more than a run takes,
// so that it swaps for the whole run, and a bound all the same.
constexpr long kMostSwaps = 50'000'000;

// Exchanges the folder and the link at the two paths until told to stop or the bound is
// reached; afterwards the folder stands at its own name again.
class Swapper {
public:
    Swapper(std::filesystem::path folder, std::filesystem::path link)
        : m_folder(std::move(folder)), m_link(std::move(link)), m_thread([this] { Run(); })
    {
    }
    ~Swapper() { Stop(); }
    void Stop()
    {
        m_stop = true;
        if (m_thread.joinable())
            m_thread.join();
        if (std::filesystem::is_symlink(m_folder))
            (void)::renameat2(AT_FDCWD, m_folder.c_str(), AT_FDCWD, m_link.c_str(), RENAME_EXCHANGE);
    }
    long Swaps() const { return m_swaps; }

private:
    void Run()
    {
        for (long tries = 0; tries < kMostSwaps && !m_stop.load(std::memory_order_relaxed); ++tries)
            if (::renameat2(AT_FDCWD, m_folder.c_str(), AT_FDCWD, m_link.c_str(), RENAME_EXCHANGE) == 0)
                ++m_swaps;
    }

    std::filesystem::path m_folder;
    std::filesystem::path m_link;
    std::atomic<bool> m_stop{false};
    std::atomic<long> m_swaps{0};
    std::thread m_thread;
};

// Every name below the folder (no link followed) that a writer's part or a link's staged
// name carries.
std::vector<std::string> PartsBelow(const std::filesystem::path& folder)
{
    std::vector<std::string> parts;
    std::error_code error;
    for (auto entry = std::filesystem::recursive_directory_iterator(folder, error);
         !error && entry != std::filesystem::recursive_directory_iterator(); entry.increment(error)) {
        const std::string name = entry->path().filename().string();
        if (name.find(".~part") != std::string::npos || name.find(".~link") != std::string::npos)
            parts.push_back(entry->path().string());
    }
    return parts;
}

std::optional<std::string> BytesIfThere(const std::filesystem::path& file)
{
    std::error_code error;
    if (!std::filesystem::exists(std::filesystem::symlink_status(file, error)))
        return std::nullopt;
    return FileBytes(file);
}

// A statement of the project's SQL (59).
void Sql(Actions& actions, const std::string& statement)
{
    actions.Add(59, {"", Quoted(statement), "", "0"});
}

// A file's bytes as a failure shows them: how many, and a hash of them.
std::string Digest(const std::string& bytes)
{
    return std::to_string(bytes.size()) + " bytes, " + std::to_string(std::hash<std::string>{}(bytes));
}

// Every name in the folder (no link followed), with its bytes' digest; the folder of the
// whole-file writer's records, which the program makes at its start, aside.
std::map<std::string, std::string> Listing(const std::filesystem::path& folder)
{
    std::map<std::string, std::string> names;
    std::error_code error;
    for (auto entry = std::filesystem::directory_iterator(folder, error);
         !error && entry != std::filesystem::directory_iterator(); entry.increment(error))
        if (entry->path().filename() != "WholeFileParts")
            names[entry->path().filename().string()] =
                entry->is_regular_file(error) && !entry->is_symlink(error) ? Digest(FileBytes(entry->path())) : "<no file>";
    return names;
}

// Every name below the folder that SQLite gives the files beside a database (journals,
// logs, shared memory, a commit's super-journal).
std::vector<std::string> DatabaseFilesBelow(const std::filesystem::path& folder)
{
    std::vector<std::string> found;
    std::error_code error;
    for (auto entry = std::filesystem::recursive_directory_iterator(folder, error);
         !error && entry != std::filesystem::recursive_directory_iterator(); entry.increment(error)) {
        const std::string name = entry->path().filename().string();
        for (const char* suffix : {"-journal", "-wal", "-shm", "-mj"})
            if (name.find(suffix) != std::string::npos)
                found.push_back(entry->path().string());
    }
    return found;
}

// The project made on a fresh device under the folder, with "\In\sw" a plain folder and
// "\In\swlink" a link to "\Windows" beside it.
std::filesystem::path MakeSwappedDevice(TempDir& work, const Actions& actions)
{
    const std::filesystem::path project = work.WriteFile("project.sql", kPage + actions.Sql());
    const std::filesystem::path data = work.WriteFile("data.sql", kData);
    const std::filesystem::path root = work.Path() / "device";
    const ToolResult made = program_test::MakeProject(root, "Swapped", kDataKey, project, data);
    EXPECT_EQ(made.exitCode, 0) << made.output;
    std::error_code ignored;
    std::filesystem::create_directories(root / "Windows");
    std::filesystem::remove(root / "Windows/registry.dat", ignored);
    std::filesystem::create_directories(root / "In/sw");
    std::filesystem::create_symlink("../Windows", root / "In/swlink");
    return root;
}

// Runs the project while the swapper exchanges "\In\sw" and "\In\swlink"; how many swaps
// it made.
long RunSwapped(const std::filesystem::path& root, ToolResult& run)
{
    Swapper swapper(root / "In/sw", root / "In/swlink");
    run = RunTool({"timeout", "-k", "5", testing_support::RunLimitSeconds(), QCLIENT_EXECUTABLE_PATH, "--device-root",
                   root.string(), "--display", "headless", "Swapped"},
                  {}, testing_support::ToolErrors::kSeparate);
    swapper.Stop();
    return swapper.Swaps();
}

TEST(SwappedFoldersTest, WritersChangeWhatTheGuardJudgedWhileAFolderOnTheWayIsSwappedWithALink)
{
    // Each writer against the two files the program keeps, named through the swapped
    // folder "\In\sw": in the plain folder they are plain files, through the link they are
    // the registry and the device settings. The INI writer (55, and 302's settings, which
    // it writes) owns the device settings and may write them through a link: it is raced
    // on the registry alone.
    const std::vector<std::string> targets = {"\\In\\sw\\registry.dat", "\\In\\sw\\qclient.ini"};
    constexpr int kRounds = 40;
    Actions actions;
    size_t rows = 0;
    for (int round = 0; round < kRounds; ++round) {
        const std::string number = std::to_string(round);
        for (size_t index = 0; index < targets.size(); ++index) {
            const std::string target = Quoted(targets[index]);
            const std::string label = " " + std::to_string(index) + " " + number;
            // The whole-file writer.
            actions.Add(445, {target, "\"junk\"", "3", "0"});
            Note(actions, "445" + label);
            // A copy over what stands there, and a copy that makes a new file.
            actions.Add(40, {Quoted("\\In\\junk.bin"), target, "1"});
            Note(actions, "40" + label);
            actions.Add(105, {target});
            Note(actions, "105" + label);
            actions.Add(40, {Quoted("\\In\\junk.bin"), target, "0"});
            Note(actions, "40 new" + label);
            // A numbered file written whole, and one appended to.
            actions.Add(99, {"FILE(1)", target, "2", "0"});
            Note(actions, "99" + label);
            actions.Add(102, {"FILE(1)", "\"junk\"", "\"\"", "0"});
            actions.Add(104, {"FILE(1)"});
            actions.Add(99, {"FILE(1)", target, "3", "0"});
            Note(actions, "99 append" + label);
            for (int line = 0; line < 5; ++line)
                actions.Add(102, {"FILE(1)", "\"line\"", "\"\"", "0"});
            actions.Add(104, {"FILE(1)"});
            // A move onto the name, after the removal of what stands there.
            actions.Add(105, {target});
            Note(actions, "105 again" + label);
            actions.Add(106, {Quoted("\\In\\move" + std::to_string(index) + "-" + number), target});
            Note(actions, "106" + label);
            rows += 8;
            if (index == 0) {
                actions.Add(55, {target, "\"Shop\"", "\"Mode\"", "\"junk\""});
                Note(actions, "55" + label);
                ++rows;
            }
        }
    }
    actions.Add(16, {});

    TempDir work;
    const std::filesystem::path project = work.WriteFile("project.sql", kPage + actions.Sql());
    const std::filesystem::path data = work.WriteFile("data.sql", kData);
    const std::filesystem::path root = work.Path() / "device";
    const ToolResult made = program_test::MakeProject(root, "Swapped", kDataKey, project, data);
    ASSERT_EQ(made.exitCode, 0) << made.output;
    std::error_code ignored;
    std::filesystem::create_directories(root / "Windows");
    std::filesystem::remove(root / "Windows/registry.dat", ignored);
    const std::optional<std::string> settings = BytesIfThere(root / "Windows/qclient.ini");
    std::filesystem::create_directories(root / "In/sw");
    std::filesystem::create_symlink("../Windows", root / "In/swlink");
    std::ofstream(root / "In/junk.bin", std::ios::binary) << "junk from outside";
    for (int round = 0; round < kRounds; ++round)
        for (size_t index = 0; index < targets.size(); ++index)
            std::ofstream(root / ("In/move" + std::to_string(index) + "-" + std::to_string(round)), std::ios::binary)
                << "moved";

    ToolResult run;
    long swaps = 0;
    {
        Swapper swapper(root / "In/sw", root / "In/swlink");
        run = RunTool({"timeout", "-k", "5", testing_support::RunLimitSeconds(), QCLIENT_EXECUTABLE_PATH,
                       "--device-root", root.string(), "--display", "headless", "Swapped"},
                      {}, testing_support::ToolErrors::kSeparate);
        swapper.Stop();
        swaps = swapper.Swaps();
    }
    ASSERT_EQ(run.exitCode, 0) << run.errors;
    EXPECT_GT(swaps, 0);
    ASSERT_TRUE(std::filesystem::is_directory(std::filesystem::symlink_status(root / "In/sw")));

    // Every writer ran; the files the program keeps are as they were.
    testing_support::Rows found;
    ASSERT_TRUE(testing_support::ReadDatabase(root / "Swapped/Swapped.QDB", CString(kDataKey),
                                              u"Select NAME, CODE From FOUND Order By rowid", found));
    EXPECT_EQ(found.size(), rows);
    EXPECT_FALSE(BytesIfThere(root / "Windows/registry.dat").has_value());
    EXPECT_EQ(BytesIfThere(root / "Windows/qclient.ini"), settings);
    // What was written landed in the plain folder: nothing of it stands in "\Windows".
    for (const char* name : {"registry.dat", "qclient.ini", "REGISTRY.DAT"})
        EXPECT_FALSE(std::filesystem::exists(std::filesystem::symlink_status(root / "Windows" / name))) << name;
    // No part of a write is left anywhere, in the plain folder or through the link.
    EXPECT_EQ(PartsBelow(root), std::vector<std::string>{});
    // What stands in the plain folder is a writer's whole file (the INI writer's in UTF-16).
    for (const std::string name : {"registry.dat", "qclient.ini"}) {
        std::optional<std::string> bytes = BytesIfThere(root / "In/sw" / name);
        if (!bytes)
            continue;
        std::erase(*bytes, '\0');
        EXPECT_TRUE(*bytes == "moved" || bytes->find("junk") != std::string::npos ||
                    bytes->find("line") != std::string::npos)
            << name << ": " << *bytes;
    }
}

// The database writers against the same swapper: a backup to the two names (82), a file
// attached by 300 and by SQL's ATTACH, written and detached, and VACUUM INTO. The settings
// and the registry are never made or written through the link, no journal or log is left
// anywhere, and every write lands in the plain folder or fails with its error.
TEST(SwappedFoldersTest, DatabaseWritersKeepTheirFilesInTheFolderTheyJudged)
{
    const std::vector<std::string> names = {"registry.dat", "qclient.ini"};
    constexpr int kRounds = 30;
    Actions actions;
    size_t rows = 0;
    for (int round = 0; round < kRounds; ++round) {
        const std::string number = std::to_string(round);
        for (size_t index = 0; index < names.size(); ++index) {
            const std::string target = "\\In\\sw\\" + names[index];
            const std::string label = " " + std::to_string(index) + " " + number;
            const std::string alias = "A" + std::to_string(index) + "x" + number;
            const auto noted = [&](const std::string& name) {
                Note(actions, name + label);
                ++rows;
            };
            actions.Add(105, {Quoted(target)});
            noted("105");
            actions.Add(82, {"1", "DBPRF(0)", Quoted(target), ""});
            noted("82");
            actions.Add(105, {Quoted(target)});
            noted("105 after 82");
            actions.Add(300, {"", Quoted(alias), Quoted(target), "", ""});
            noted("300");
            Sql(actions, "Create Table If Not Exists " + alias + ".T (A)");
            noted("300 create");
            Sql(actions, "Insert Into " + alias + ".T Values (1)");
            noted("300 insert");
            actions.Add(301, {"", Quoted(alias), ""});
            noted("301");
            Sql(actions, "Attach '" + target + "' As S");
            noted("attach");
            Sql(actions, "Create Table If Not Exists S.T (A)");
            noted("attach create");
            Sql(actions, "Begin");
            Sql(actions, "Insert Into S.T Values (2)");
            Sql(actions, "Insert Into FOUND (NAME, CODE) Values ('two files" + label + "', '0')");
            Sql(actions, "Commit");
            noted("attach commit");
            Sql(actions, "Detach S");
            noted("detach");
            actions.Add(105, {Quoted(target)});
            noted("105 after attach");
            Sql(actions, "Vacuum Into '" + target + "'");
            noted("vacuum into");
        }
    }
    actions.Add(16, {});

    TempDir work;
    const std::filesystem::path root = MakeSwappedDevice(work, actions);
    const std::map<std::string, std::string> windows = Listing(root / "Windows");
    ToolResult run;
    const long swaps = RunSwapped(root, run);
    ASSERT_EQ(run.exitCode, 0) << run.errors;
    EXPECT_GT(swaps, 0);
    ASSERT_TRUE(std::filesystem::is_directory(std::filesystem::symlink_status(root / "In/sw")));

    testing_support::Rows found;
    ASSERT_TRUE(testing_support::ReadDatabase(root / "Swapped/Swapped.QDB", CString(kDataKey),
                                              u"Select NAME, CODE From FOUND Where NAME Not Like 'two files%'",
                                              found));
    EXPECT_EQ(found.size(), rows);
    // Nothing was made, written or removed in "\Windows", and nothing SQLite names beside a
    // database is left anywhere once the program has ended.
    EXPECT_EQ(Listing(root / "Windows"), windows);
    EXPECT_EQ(DatabaseFilesBelow(root), std::vector<std::string>{});
    EXPECT_EQ(PartsBelow(root), std::vector<std::string>{});
}

// A restore (490) from a name through the swapped folder reads the plain folder's file or
// fails; it makes and removes nothing through the link. The file in the plain folder is a
// copy of the data database as made, so each restore that reads it empties FOUND: the one
// row written after the last restore is there at the end.
TEST(SwappedFoldersTest, ARestoreReadsTheFolderItJudged)
{
    constexpr int kRounds = 60;
    Actions actions;
    for (int round = 0; round < kRounds; ++round)
        for (const char* name : {"registry.dat", "qclient.ini"})
            actions.Add(490, {"1", "DBPRF(0)", Quoted(std::string("\\In\\sw\\") + name), ""});
    Note(actions, "done");
    actions.Add(16, {});

    TempDir work;
    const std::filesystem::path root = MakeSwappedDevice(work, actions);
    for (const char* name : {"registry.dat", "qclient.ini"})
        std::filesystem::copy_file(root / "Swapped/Swapped.QDB", root / "In/sw" / name);
    const std::map<std::string, std::string> windows = Listing(root / "Windows");
    ToolResult run;
    const long swaps = RunSwapped(root, run);
    ASSERT_EQ(run.exitCode, 0) << run.errors;
    EXPECT_GT(swaps, 0);

    testing_support::Rows found;
    ASSERT_TRUE(testing_support::ReadDatabase(root / "Swapped/Swapped.QDB", CString(kDataKey),
                                              u"Select NAME From FOUND", found));
    ASSERT_EQ(found.size(), 1u);
    EXPECT_EQ(Listing(root / "Windows"), windows);
    EXPECT_EQ(DatabaseFilesBelow(root), std::vector<std::string>{});
}




// A picture of 2x2 pixels as a 24-bit BMP file, for the commands that read one.
std::string BmpBytes()
{
    std::string bytes = "BM";
    auto put = [&bytes](uint32_t value, int size) {
        for (int shift = 0; shift < size * 8; shift += 8)
            bytes += static_cast<char>((value >> shift) & 0xFF);
    };
    for (const auto& [value, size] : std::vector<std::pair<uint32_t, int>>{
             {54 + 16, 4}, {0, 4}, {54, 4}, {40, 4}, {2, 4}, {2, 4}, {1, 2}, {24, 2}, {0, 4}, {16, 4}, {2835, 4},
             {2835, 4}, {0, 4}, {0, 4}})
        put(value, size);
    for (int row = 0; row < 2; ++row)
        bytes += std::string("\xFF\x00\x00\x00\xFF\x00\x00\x00", 8);
    return bytes;
}

// The page of the writers below: a signature and a chart whose pictures 15 and 532 save,
// and a printer that prints to a file.
const char* const kWritersPage =
    "Insert Into MFPGD (PGDIDJ, PGDIDC, PGDTIP, PGDXPS, PGDYPS, PGDWDT, PGDHGT, PGDHDD, PGDEDT, PGDFNT, PGDFNS,\n"
    "                   PGDFNC, PGDBCR, PGDFOR, PGDNOM)\n"
    "Values (1, 1, 7, 10, 10, 100, 60, 1, 1, 'Tahoma', 9, '000000000', '255255255', 1, 'SIG');\n"
    "Insert Into MFPGD (PGDIDJ, PGDIDC, PGDTIP, PGDXPS, PGDYPS, PGDWDT, PGDHGT, PGDHDD, PGDEDT, PGDFNT, PGDFNS,\n"
    "                   PGDFNC, PGDBCR, PGDFOR, PGDNOM)\n"
    "Values (1, 2, 12, 10, 100, 102, 62, 1, 1, 'Tahoma', 9, '000000000', '255255255', 2, 'CHART');\n"
    "Insert Into MFPRT (PRTNUM, PRTNOM, PRTPRT) Values (1, 'Text', -1);\n";

// Every name below the folder (no link followed) that holds a part of a write: a writer's
// part, a temporary archive or the archive library's own file beside it.
std::vector<std::string> AnyPartsBelow(const std::filesystem::path& folder)
{
    std::vector<std::string> parts = PartsBelow(folder);
    std::error_code error;
    for (auto entry = std::filesystem::recursive_directory_iterator(folder, error);
         !error && entry != std::filesystem::recursive_directory_iterator(); entry.increment(error))
        if (entry->path().filename().string().find(".TMP") != std::string::npos)
            parts.push_back(entry->path().string());
    return parts;
}

// The other writers of a project against the same swapper, named through "\In\sw": archives
// (267 made, 268 one entry extracted), exports (246, 433, 568), pictures (247, 329, the
// signature's 15 and the chart's 532), a report printed to a file (4), a mail's attachment
// saved (169), a folder made (129) and a folder copied into it (40), a file fetched by FTP
// (111) and a message's raw copy saved from POP3 (166). Each lands in the plain
// folder or fails; the files the program keeps stay as they were and no part is left
// anywhere. Before, the archive library wrote 267's temporary archive by its path at the
// close and the command moved and removed it by path again: parts of archives were left in
// "\Windows".
TEST(SwappedFoldersTest, OtherWritersChangeWhatTheGuardJudgedWhileAFolderOnTheWayIsSwappedWithALink)
{
    const std::vector<std::string> names = {"registry.dat", "qclient.ini"};
    constexpr int kRounds = 12;
    // An FTP server a file is fetched from (111) and a POP3 server whose messages' raw
    // copies are saved (166), both on loopback.
    TempDir served;
    std::ofstream(served.Path() / "remote.txt", std::ios::binary) << "junk from outside";
    testing_support::PythonPeer ftp;
    if (!testing_support::PythonPeer::HasModule("pyftpdlib") ||
        !ftp.Start("ftp_peer.py", {"--root", served.Path().string(), "--mode", "plain"}))
        GTEST_SKIP() << "python3-pyftpdlib is not installed";
    testing_support::MailPeer mail(testing_support::MailPeer::Protocol::Pop3);
    mail.SetCredentials("reader", "pw");
    for (int message = 0; message < kRounds * 2; ++message)
        mail.AddMessage("m" + std::to_string(message), "Subject: raw\r\n\r\njunk from outside\r\n");
    ASSERT_TRUE(mail.Start());
    const auto scrambled = [](const char* password) {
        return ScrambleText(CString::FromUtf8(Quoted(password)), StoredPasswordKey()).ToUtf8();
    };
    Actions actions;
    actions.Add(109, {Quoted("127.0.0.1"), std::to_string(ftp.Port()), Quoted("dev"), scrambled("pw"), "2", "0", "",
                      "", "", ""});
    actions.Add(164, {Quoted("127.0.0.1"), std::to_string(mail.Port()), Quoted("reader"), scrambled("pw"), "0", "0"});
    size_t rows = 0;
    int message = 0;
    for (int round = 0; round < kRounds; ++round) {
        for (const std::string& name : names) {
            const std::string target = Quoted("\\In\\sw\\" + name);
            const std::string label = " " + name + " " + std::to_string(round);
            auto note = [&](const std::string& writer) {
                Note(actions, writer + label);
                ++rows;
            };
            actions.Add(267, {target, Quoted("\\In\\junk.bin")});
            note("267");
            actions.Add(268, {Quoted("\\In\\one.zip"), "1", "\"\"", target});
            note("268");
            actions.Add(246, {target, "3", "\"Select 'junk'\"", "", "\"\"", "\"<10>\"", "\";\"", "\"\"",
                              "\x05" "1" "\x05" "-1" "\x05" "0" "\x05" "-1" "\x05", "0", ""});
            note("246");
            actions.Add(433, {"1", "3", target, "", "", "\"junk\"", "", "", "", "", "", ""});
            note("433");
            actions.Add(568, {"1", "3", target, "", "", "\"junk\"", "", "", "", "", ""});
            note("568");
            actions.Add(247, {Quoted("\\In\\picture.bmp"), "0", target, "0", "90", "80"});
            note("247");
            actions.Add(329, {Quoted("\\In\\picture.bmp"), "0", target, "0", "200", "0", "0", "80"});
            note("329");
            actions.Add(15, {"CTRL(1)", target, "1"});
            note("15");
            actions.Add(532, {"CTRL(2)", target, "1"});
            note("532");
            actions.Add(4, {"PRT(1)", Quoted("\\In\\report.txt"), "", "", "", "", "", "1", target, "", ""});
            note("4");
            actions.Add(169, {Quoted("\\In\\" + name + ".eml"), "VAR(1)", "VAR(2)", "VAR(3)", "VAR(4)", "VAR(5)",
                              Quoted("\\In\\sw")});
            note("169");
            actions.Add(129, {Quoted("\\In\\sw\\" + name + "\\x")});
            note("129");
            actions.Add(40, {Quoted("\\In\\tree\\"), Quoted("\\In\\sw\\"), "1"});
            note("40 folder");
            actions.Add(111, {Quoted("remote.txt"), target, "1", "1"});
            note("111");
            actions.Add(166, {"0", Quoted("m" + std::to_string(message++)), "VAR(1)", "VAR(2)", "VAR(3)", "VAR(4)",
                              "VAR(5)", "VAR(6)", "\"\"", target});
            note("166");
        }
    }
    actions.Add(16, {});

    TempDir work;
    const std::filesystem::path project = work.WriteFile("project.sql", kPage + std::string(kWritersPage) + actions.Sql());
    const std::filesystem::path data = work.WriteFile("data.sql", kData);
    const std::filesystem::path root = work.Path() / "device";
    const ToolResult made = program_test::MakeProject(root, "Swapped", kDataKey, project, data);
    ASSERT_EQ(made.exitCode, 0) << made.output;
    std::error_code ignored;
    std::filesystem::create_directories(root / "Windows");
    std::filesystem::remove(root / "Windows/registry.dat", ignored);
    const std::optional<std::string> settings = BytesIfThere(root / "Windows/qclient.ini");
    std::filesystem::create_directories(root / "In/sw");
    std::filesystem::create_symlink("../Windows", root / "In/swlink");
    std::ofstream(root / "In/junk.bin", std::ios::binary) << "junk from outside";
    std::ofstream(root / "In/picture.bmp", std::ios::binary) << BmpBytes();
    std::ofstream(root / "In/report.txt", std::ios::binary) << "<CT L 0 0 50>junk from outside</CT><BR><EF>";
    std::filesystem::create_directories(root / "In/tree");
    for (const std::string& name : names) {
        std::ofstream(root / "In/tree" / name, std::ios::binary) << "junk from outside";
        std::ofstream(root / "In" / (name + ".eml"), std::ios::binary)
            << "Subject: files\r\nContent-Type: multipart/mixed; boundary=\"B\"\r\n\r\n"
               "--B\r\nContent-Type: text/plain\r\n\r\nbody\r\n"
               "--B\r\nContent-Disposition: attachment; filename=\""
            << name << "\"\r\n\r\njunk from outside\r\n--B--\r\n";
    }
    const ToolResult zipped = RunTool({"python3", "-c",
                                       "import sys, zipfile\n"
                                       "with zipfile.ZipFile(sys.argv[1], 'w') as z:\n"
                                       "    z.writestr('entry.txt', b'junk from outside')\n",
                                       (root / "In/one.zip").string()},
                                      {}, testing_support::ToolErrors::kIntoOutput);
    ASSERT_EQ(zipped.exitCode, 0) << zipped.output;

    ToolResult run;
    long swaps = 0;
    {
        Swapper swapper(root / "In/sw", root / "In/swlink");
        run = RunTool({"timeout", "-k", "5", testing_support::RunLimitSeconds(), QCLIENT_EXECUTABLE_PATH,
                       "--device-root", root.string(), "--display", "headless", "Swapped"},
                      {}, testing_support::ToolErrors::kSeparate);
        swapper.Stop();
        swaps = swapper.Swaps();
    }
    ASSERT_EQ(run.exitCode, 0) << run.errors;
    EXPECT_GT(swaps, 0);
    ASSERT_TRUE(std::filesystem::is_directory(std::filesystem::symlink_status(root / "In/sw")));

    testing_support::Rows found;
    ASSERT_TRUE(testing_support::ReadDatabase(root / "Swapped/Swapped.QDB", CString(kDataKey),
                                              u"Select NAME, CODE From FOUND Order By rowid", found));
    EXPECT_EQ(found.size(), rows);
    EXPECT_FALSE(BytesIfThere(root / "Windows/registry.dat").has_value());
    EXPECT_FALSE(std::filesystem::exists(std::filesystem::symlink_status(root / "Windows/REGISTRY.DAT")));
    EXPECT_EQ(BytesIfThere(root / "Windows/qclient.ini"), settings);
    EXPECT_EQ(AnyPartsBelow(root), std::vector<std::string>{});
}

}  // namespace
