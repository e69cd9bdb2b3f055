// The kinds of long work the run-end tests end, headless and in a window: a recursive
// select without end, a trigger that inserts without end, the copy of a file of gigabytes,
// the import of a large text, a write to a serial line nobody reads, a script that loops
// for ever (in the list or in an asynchronous set, whose thread the end joins), speech and
// a sound played to an output that never takes its samples, an upload to a server that
// never reads it, and a named pipe given as the file to import. Each case makes its device
// (the marked project of RunEndProject.h with its work after the sign), says when its work
// has surely begun and what it must not leave behind.
#pragma once

#include "RunEndProject.h"

#include "support/LargePictures.h"
#include "support/PythonPeer.h"
#include "support/SoundCapture.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <fcntl.h>
#include <poll.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

namespace run_end {


// A pseudo-terminal whose far end the test holds and never reads: a serial line nobody
// listens on.
class SilentLine {
public:
    SilentLine()
    {
        m_master = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
        if (m_master >= 0 && ::grantpt(m_master) == 0 && ::unlockpt(m_master) == 0) {
            const char* name = ::ptsname(m_master);
            if (name != nullptr)
                m_path = name;
        }
    }
    ~SilentLine()
    {
        if (m_master >= 0)
            ::close(m_master);
    }
    SilentLine(const SilentLine&) = delete;
    SilentLine& operator=(const SilentLine&) = delete;

    const std::string& Path() const { return m_path; }
    // Whether bytes wait at the far end (the program has begun to write).
    bool Written() const
    {
        pollfd entry{m_master, POLLIN, 0};
        return m_master >= 0 && ::poll(&entry, 1, 0) > 0 && (entry.revents & POLLIN) != 0;
    }

private:
    int m_master = -1;
    std::string m_path;
};

// What a case adds to the device and the project: lines of the device settings file
// (beside the bounds of RunEndProject.h), SQL of the project and of the data database, and
// the actions of the long work (after the sign that the run is busy).
struct Setup {
    std::string settings;
    std::string projectSql;
    std::string dataSql;
    std::vector<Action> actions;
};

// One kind of long work: what it needs, made before the run (files on the device, a peer),
// false when it cannot be made; when the work has surely begun (the run is asked to end
// then); and what the ended run must not leave on the device.
struct LongWork {
    const char* name;
    std::function<bool(const std::filesystem::path& root, Setup& setup)> prepare;
    std::function<bool(const std::filesystem::path& root)> busy;
    std::function<testing::AssertionResult(const std::filesystem::path& root)> leftBehind;
};

// A data table of its own for the work, whose rows are not the marks.
inline constexpr const char* kLinesTable =
    "Insert Into MFTAB (TABIDO, TABTAB, TABIDP, TABSYN) Values (2, 'LINES', 0, 'Y');\n"
    "Insert Into MFTBC (TBCIDO, TBCCOL, TBCTYP, TBCSIZ, TBCDEC, TBCKEY, TBCORD, TBCSYN)\n"
    "Values (2, 'NAME', 1, '20', '0', 0, 1, 'Y');\n";

// An action of 59 on the data database: the statement as a text constant.
inline Action Sql(const std::string& statement)
{
    return {59, {"", Quoted(statement), "", "0", ""}};
}

// Waits a moment after the sign: work that shows nothing outside is under way by then
// (if it were not, the list would stop before it, which the row "after" would not tell
// apart; the cases that can show their work wait for it instead).
inline std::function<bool(const std::filesystem::path&)> AfterAMoment()
{
    auto since = std::make_shared<std::chrono::steady_clock::time_point>();
    return [since](const std::filesystem::path&) {
        const auto now = std::chrono::steady_clock::now();
        if (*since == std::chrono::steady_clock::time_point{})
            *since = now;
        return now - *since > std::chrono::milliseconds(1500);
    };
}

inline testing::AssertionResult NothingLeft(const std::filesystem::path&)
{
    return testing::AssertionSuccess();
}

// The size of every file in the folder together.
inline uintmax_t FolderBytes(const std::filesystem::path& folder)
{
    uintmax_t bytes = 0;
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator(folder, error)) {
        if (entry.is_regular_file(error))
            bytes += entry.file_size(error);
    }
    return bytes;
}

// A sound output that never takes its samples: ALSA's file output into a pipe to a
// program that never reads (it ends by itself a while after the test's bound, and keeps
// nothing of the program's standard error, which the test reads to its end).
inline std::string SilentSoundSettings()
{
    return "[Sound]\nDevice=file:FILE=\"|exec sleep 120 >/dev/null 2>&1\",FORMAT=raw\n";
}

// A case that needs only its actions.
inline std::function<bool(const std::filesystem::path&, Setup&)> Only(std::vector<Action> actions)
{
    return [actions](const std::filesystem::path&, Setup& setup) {
        setup.actions = actions;
        return true;
    };
}

inline std::string SpokenText()
{
    std::string words;
    for (int round = 0; round < 200; ++round)
        words += "one two three four five six seven eight nine ten ";
    return words;
}

inline std::vector<LongWork> LongWorks()
{
    std::vector<LongWork> works;
    works.push_back(
        {"59 with a recursive select without end",
         Only({Sql("With Recursive C(X) As (Select 1 Union All Select X + 1 From C) Select Count(*) From C")}),
         AfterAMoment(), NothingLeft});
    works.push_back({"a trigger that inserts without end",
                     [](const std::filesystem::path&, Setup& setup) {
                         setup.dataSql = "Create Table FEED (X Integer);\n"
                                         "Create Table SINK (K Integer Primary Key, X Integer);\n"
                                         "Create Trigger ENDLESS After Insert On FEED Begin\n"
                                         "  Insert Or Replace Into SINK (K, X) With Recursive C(X) As (Select 1 "
                                         "Union All Select X + 1 From C) Select X % 1000, X From C;\n"
                                         "End;\n";
                         setup.actions = {Sql("Insert Into FEED (X) Values (1)")};
                         return true;
                     },
                     AfterAMoment(), NothingLeft});
    works.push_back(
        {"40 of a sparse file of 8 GiB",
         [](const std::filesystem::path& root, Setup& setup) {
             std::filesystem::create_directories(root / "out");
             std::ofstream(root / "big.bin").close();
             std::error_code error;
             std::filesystem::resize_file(root / "big.bin", uintmax_t{8} << 30, error);
             setup.actions = {{40, {Quoted("\\big.bin"), Quoted("\\out\\big.bin"), "1"}}};
             return !error;
         },
         // The copy has written a part of it.
         [](const std::filesystem::path& root) { return FolderBytes(root / "out") >= (uintmax_t{16} << 20); },
         [](const std::filesystem::path& root) -> testing::AssertionResult {
             std::error_code error;
             if (!std::filesystem::is_empty(root / "out", error))
                 return testing::AssertionFailure() << "a part of the copy was left in \\out";
             return testing::AssertionSuccess();
         }});
    works.push_back(
        {"245 of a text of ten million records",
         [](const std::filesystem::path& root, Setup& setup) {
             setup.projectSql = kLinesTable;
             setup.dataSql = "Create Table \"LINES\" (\"NAME\" NVARCHAR(20), M_SYN NVARCHAR(1));\n";
             setup.actions = {{245, {Quoted("\\lines.txt"), "TBL(LINES)", "", Quoted("<13><10>"), Quoted(";"), "",
                                     "0", "0", Join({"COL(NAME)", "1", "-1", "0", "0", "1", ""}, '\x05'), "", "0",
                                     "0"}}};
             std::string block;
             for (int line = 0; line < 10000; ++line)
                 block += "1\r\n";
             std::ofstream lines(root / "lines.txt", std::ios::binary);
             for (int round = 0; round < 1000; ++round)
                 lines << block;
             return static_cast<bool>(lines.flush());
         },
         AfterAMoment(), NothingLeft});
    // Each read of the INI stops at its bound on lines (zero bytes counted) and fails; the
    // list reads it again and again, and the end comes during one of the reads or between
    // them. Before, one read of a run of 2 GB of zero bytes held the page for 57 s.
    works.push_back({"56 again and again on an INI of a 2 GB run of zero bytes",
                     [](const std::filesystem::path& root, Setup& setup) {
                         std::ofstream(root / "zeros.ini", std::ios::binary) << "[S]\nK=";
                         std::error_code error;
                         std::filesystem::resize_file(root / "zeros.ini", uintmax_t{2} << 30, error);
                         for (int read = 0; read < 2000; ++read)
                             setup.actions.push_back(
                                 {56, {Quoted("\\zeros.ini"), Quoted("S"), Quoted("K"), "VAR(1)", Quoted("none")}});
                         return !error;
                     },
                     AfterAMoment(), NothingLeft});
    // A report's template read unit by unit with no tag in it: the read hears the run's end
    // between two pieces and the part of the printed file goes. Before, the end went
    // unheard until the bound on the end (status 3).
    works.push_back({"4 to a file from a template of a 2 GB run of zero bytes",
                     [](const std::filesystem::path& root, Setup& setup) {
                         std::filesystem::create_directories(root / "out");
                         std::ofstream(root / "zeros.txt", std::ios::binary) << "text";
                         std::error_code error;
                         std::filesystem::resize_file(root / "zeros.txt", uintmax_t{2} << 30, error);
                         setup.projectSql = "Insert Into MFPRT (PRTNUM, PRTNOM, PRTPRT) Values (1, 'Text', -1);\n";
                         setup.actions = {{4, {"PRT(1)", Quoted("\\zeros.txt"), "", "", "", "", "", "1",
                                               Quoted("\\out\\printed.txt"), "", ""}}};
                         return !error;
                     },
                     AfterAMoment(), [](const std::filesystem::path& root) -> testing::AssertionResult {
                         std::error_code error;
                         if (!std::filesystem::is_empty(root / "out", error))
                             return testing::AssertionFailure() << "a part of the print was left in \\out";
                         return testing::AssertionSuccess();
                     }});
    auto line = std::make_shared<SilentLine>();
    works.push_back({"50 to a serial line nobody reads",
                     [line](const std::filesystem::path&, Setup& setup) {
                         setup.settings = "[SerialPorts]\nCOM1:=" + line->Path() + "\n";
                         setup.actions = {{49, {"1", "7", "2", "1", "1", kPeerWaitMs, "2", ""}},
                                          {50, {"1", "0", Quoted(std::string(100000, 'A'))}}};
                         return !line->Path().empty();
                     },
                     [line](const std::filesystem::path&) { return line->Written(); }, NothingLeft});
    works.push_back({"57 with for(;;){}", Only({{57, {"", "", "TVAR(1)", "for(;;){}"}}}), AfterAMoment(),
                     NothingLeft});
    // The end joins the threads of the page's sets: one that runs the script is not
    // waited for.
    works.push_back({"an asynchronous set running 57 with for(;;){}",
                     [](const std::filesystem::path&, Setup& setup) {
                         setup.projectSql = "Insert Into MFACT (ACTIDJ, ACTIDC, ACTEVN, ACTORD, ACTACT, ACTPAR, ACTIDA) "
                                            "Values (1, -2, 'P_3', 1, 57, " +
                                            Literal(Join({"", "", "TVAR(1)", "for(;;){}"}, '\x02')) + ", 100);\n";
                         setup.actions = {{47, {"ASET(3)", "1"}}, {54, {"600000", "1"}}};
                         return true;
                     },
                     AfterAMoment(), NothingLeft});
    works.push_back({"86 in mode 1 to an output that never takes its samples",
                     [](const std::filesystem::path&, Setup& setup) {
                         setup.settings = SilentSoundSettings();
                         setup.projectSql = "Insert Into MFTER (TERPAR, TERVAL) Values ('Voice_TTS', '1'), "
                                            "('VOICE_LANG_TTS', '1'), ('Voice', '1');\n";
                         setup.actions = {{86, {Quoted(SpokenText()), "0", "0", "1", "0"}}};
                         return true;
                     },
                     AfterAMoment(), NothingLeft});
    works.push_back({"93 to an output that never takes its samples",
                     [](const std::filesystem::path& root, Setup& setup) {
                         setup.settings = SilentSoundSettings();
                         setup.actions = {{93, {Quoted("long.wav"), Quoted("\\"), "3", "0"}}, {54, {"600000", "1"}}};
                         // Thirty seconds of 16-bit mono silence at 22050 samples a second.
                         std::ofstream(root / "long.wav", std::ios::binary)
                             << testing_support::MakeWaveFile(1, 22050, 16, std::string(22050 * 2 * 30, '\0'));
                         return std::filesystem::file_size(root / "long.wav") > 0;
                     },
                     AfterAMoment(), NothingLeft});
    auto ftp = std::make_shared<testing_support::PythonPeer>();
    auto ftpRoot = std::make_shared<testing_support::TempDir>();
    works.push_back({"112 to an FTP server that never reads the upload",
                     [ftp, ftpRoot](const std::filesystem::path& root, Setup& setup) {
                         if (!ftp->Start("ftp_peer.py",
                                         {"--root", ftpRoot->Path().string(), "--mode", "plain", "--stall-uploads"}))
                             return false;
                         setup.actions = {FtpConnect(ftp->Port(), "0"),
                                          {112, {Quoted("\\up.bin"), Quoted("up.bin"), "1", "1"}}};
                         std::ofstream(root / "up.bin").close();
                         std::error_code error;
                         std::filesystem::resize_file(root / "up.bin", uintmax_t{64} << 20, error);
                         return !error;
                     },
                     AfterAMoment(), NothingLeft});
    // A named pipe nobody writes to is no file: the import fails at once instead of
    // waiting in the system for a writer, and the list goes on to a long wait.
    works.push_back({"245 of a named pipe",
                     [](const std::filesystem::path& root, Setup& setup) {
                         setup.projectSql = kLinesTable;
                         setup.dataSql = "Create Table \"LINES\" (\"NAME\" NVARCHAR(20), M_SYN NVARCHAR(1));\n";
                         setup.actions = {{245, {Quoted("\\pipe"), "TBL(LINES)", "", Quoted("<13><10>"), Quoted(";"),
                                                 "", "0", "0", Join({"COL(NAME)", "1", "-1", "0", "0", "1", ""}, '\x05'),
                                                 "", "0", "0"}},
                                          {445, {"\"\\opened.txt\"", "\"opened\"", "3", "0"}},
                                          {54, {"600000", "1"}}};
                         return ::mkfifo((root / "pipe").c_str(), 0600) == 0;
                     },
                     [](const std::filesystem::path& root) { return std::filesystem::exists(root / "opened.txt"); },
                     NothingLeft});
    return works;
}

// Pictures at the program's bound of 64 Mi pixels: a conversion (182) of an RGBA PNG to a
// JPEG, a turn by 30 degrees (247) and a bicubic scaling (329) of colour JPEGs, each of
// seconds in the host's codecs and the kit's loops over rows. Nothing of the picture they
// would write is left in \out.
inline std::vector<LongWork> PictureWorks()
{
    const auto picture = [](const char* file, std::function<std::string()> make, Action action) {
        return [file, make, action](const std::filesystem::path& root, Setup& setup) {
            std::filesystem::create_directories(root / "out");
            setup.actions = {action};
            std::ofstream out(root / file, std::ios::binary);
            out << make();
            return static_cast<bool>(out.flush());
        };
    };
    const auto nothingInOut = [](const std::filesystem::path& root) -> testing::AssertionResult {
        std::error_code error;
        if (!std::filesystem::is_empty(root / "out", error))
            return testing::AssertionFailure() << "a picture or a part of one was left in \\out";
        return testing::AssertionSuccess();
    };
    std::vector<LongWork> works;
    works.push_back({"182 of a PNG of 8192 x 8192 pixels to a JPEG",
                     picture("big.png", [] { return testing_support::ZeroRgbaPng(8192, 8192); },
                             {182, {Quoted("\\big.png"), "0", Quoted("\\out\\big.jpg"), "2", "90"}}),
                     AfterAMoment(), nothingInOut});
    works.push_back({"247 by 30 degrees of a JPEG of 5600 x 5600 pixels",
                     picture("big.jpg", [] { return testing_support::GreyColourJpeg(5600, 5600); },
                             {247, {Quoted("\\big.jpg"), "0", Quoted("\\out\\turned.jpg"), "2", "30", "90"}}),
                     AfterAMoment(), nothingInOut});
    works.push_back({"329 to 99 % of a JPEG of 8192 x 8192 pixels",
                     picture("big.jpg", [] { return testing_support::GreyColourJpeg(8192, 8192); },
                             {329, {Quoted("\\big.jpg"), "0", Quoted("\\out\\scaled.bmp"), "1", "99", "0", "0",
                                    "0"}}),
                     AfterAMoment(), nothingInOut});
    return works;
}

inline std::string LongWorkProjectSql(const Setup& setup)
{
    return MarkedProjectSql("Busy", setup.actions, setup.projectSql);
}

// Makes the device of the case in `root` (a folder of `work`).
inline testing::AssertionResult MakeDevice(const testing_support::TempDir& work, const std::filesystem::path& root,
                                           const LongWork& longWork)
{
    Setup setup;
    std::filesystem::create_directories(root);
    if (!longWork.prepare(root, setup))
        return testing::AssertionFailure() << "the case could not be prepared";
    const std::filesystem::path project = work.WriteFile("project.sql", LongWorkProjectSql(setup));
    const std::filesystem::path data = work.WriteFile(
        "data.sql", "Create Table \"MARKS\" (\"NAME\" NVARCHAR(20), M_SYN NVARCHAR(1));\n" + setup.dataSql);
    const testing_support::ToolResult made = testing_support::RunTool(
        {QCLIENT_MKPROJECT_PATH, "--device-root", root.string(), "--name", kProjectName, "--data-key",
         kDataKey, "--force", project.string(), data.string()},
        {}, testing_support::ToolErrors::kIntoOutput);
    if (made.exitCode != 0)
        return testing::AssertionFailure() << made.output;
    std::filesystem::create_directories(root / "Windows");
    std::ofstream settings(root / "Windows" / "qclient.ini", std::ios::binary);
    settings << "[PortLimits]\nReadTimeLimit=" << kPeerWaitMs << "\n[Internet]\nFtpReceiveTimeout="
             << kPeerWaitMs << "\n" << setup.settings;
    if (!settings.flush())
        return testing::AssertionFailure() << "the device settings cannot be written";
    return testing::AssertionSuccess();
}

// The program's line: as RunEndProject.h runs it, with the speech library built beside it
// (not one named by the environment).
inline std::vector<std::string> LongWorkProgramLine(const std::filesystem::path& root, const std::string& display)
{
    std::vector<std::string> line = ProgramLine(root, display);
    line.insert(line.begin(), {"env", "-u", "QCLIENT_LIBRARY_PATH", "-u", "ALSA_CONFIG_PATH"});
    return line;
}

}  // namespace run_end
