// The file commands called on a real page as the executor calls them (fields evaluated
// by the page's evaluator every time), each beside its yardstick on the same data:
// 100,000 lines read through command 100 in each encoding against a plain getline loop;
// a 1,000-file archive extracted by command 268 against `unzip -o -q`, and archives of
// 10,000 and 100,000 one-byte entries by command 268 and by `unzip`, and of 70,000 and 700,000
// listed by command 269; trees of 2,000 and 20,000 local folders walked by command 209;
// a listing with subfolders over FTP ended at its bound on entries; the SHA-256 of a
// 100 MB file by command 333 against `openssl dgst -sha256`. Files live in /tmp and are
// removed at the end.
#include "PageTestSupport.h"
#include "internet/FtpTestSupport.h"

#include "actions/ExecutionContext.h"
#include "actions/ReferenceAssignment.h"
#include "commands/system/DigestCommand.h"
#include "commands/system/FileListing.h"
#include "commands/system/NumberedFiles.h"
#include "commands/system/ZipCommands.h"
#include "foundation/Conversions.h"
#include "internet/FtpConnection.h"
#include "internet/FtpSession.h"
#include "platform/DevicePath.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>

namespace {

constexpr int kLines = 100000;
constexpr int kArchiveFiles = 1000;
constexpr size_t kBigFileBytes = 100u * 1024u * 1024u;

class BenchPage : public pages_test::PageProjectTest {
public:
    void TestBody() override {}
    using PageProjectTest::OpenProject;
    using PageProjectTest::Probe;
    using PageProjectTest::RunRoot;
    using PageProjectTest::SetUp;
    using PageProjectTest::SetUpTestSuite;
    using PageProjectTest::TearDown;
    using PageProjectTest::project;
    using PageProjectTest::state;
};

// Runs the function inside a page of the fixture project, as an action would.
void OnPage(const std::function<void(CMyFormDlg&)>& function)
{
    BenchPage::SetUpTestSuite();
    BenchPage page;
    page.SetUp();
    page.project.AddPage(1, u"Bench", true, {{u"PAGEVN", CString(u"X13")}});
    page.project.AddAction(1, -2, u"X13", 1, pages_test::kProbeCode, u"run");
    page.project.AddAction(1, -2, u"X13", 2, 23, u"");
    page.OpenProject();
    page.Probe(u"run", function);
    page.RunRoot(1);
    page.TearDown();
}

std::filesystem::path TempFolder()
{
    const std::filesystem::path folder =
        std::filesystem::temp_directory_path() / ("qclient-files-bench-" + std::to_string(getpid()));
    std::filesystem::create_directories(folder);
    return folder;
}

// The lines "line n with some text" ending in CR LF, in the encoding (1 UTF-16, 2 8-bit,
// 3 UTF-8 with mark).
void WriteLines(const std::filesystem::path& file, int encoding)
{
    std::string bytes = encoding == 1 ? "\xFF\xFE" : encoding == 3 ? "\xEF\xBB\xBF" : "";
    for (int line = 0; line < kLines; ++line) {
        const std::string text = "line " + std::to_string(line) + " with some text\xC3\xA9\r\n";
        if (encoding == 3) {
            bytes += text;
            continue;
        }
        const CString units = CString::FromUtf8(text);
        for (char16_t unit : units.View()) {
            bytes += static_cast<char>(unit & 0xFF);
            if (encoding == 1)
                bytes += static_cast<char>(unit >> 8);
        }
    }
    std::ofstream(file, std::ios::binary) << bytes;
}

void ReadLinesThroughCommand(benchmark::State& bench)
{
    const int encoding = static_cast<int>(bench.range(0));
    const std::filesystem::path folder = TempFolder();
    const std::filesystem::path file = folder / "lines.txt";
    WriteLines(file, encoding);
    const CString path = CString(file.string());
    OnPage([&](CMyFormDlg& form) {
        platform::ScopedDeviceRoot root(folder);
        for (auto _ : bench) {
            CmdFileOpen(&form, {1, u"FILE(1)\x02\"\\lines.txt\"\x02" u"1\x02" + IntToString(encoding), nullptr});
            const CommandArgs read{2, u"FILE(1)\x02LVAR(1)\x02\x02\"<13><10>\"\x02" u"0", nullptr};
            for (int line = 0; line < kLines; ++line)
                CmdFileRead(&form, read);
            CmdFileClose(&form, {3, u"FILE(1)", nullptr});
        }
    });
    bench.SetItemsProcessed(bench.iterations() * kLines);
    std::filesystem::remove_all(folder);
}
BENCHMARK(ReadLinesThroughCommand)->Arg(1)->Arg(2)->Arg(3)->Unit(benchmark::kMillisecond)->UseRealTime();

// The yardstick: std::getline over the same 8-bit file.
void ReadLinesWithGetline(benchmark::State& bench)
{
    const std::filesystem::path folder = TempFolder();
    const std::filesystem::path file = folder / "lines.txt";
    WriteLines(file, 2);
    for (auto _ : bench) {
        std::ifstream in(file, std::ios::binary);
        std::string line;
        size_t total = 0;
        while (std::getline(in, line))
            total += line.size();
        benchmark::DoNotOptimize(total);
    }
    bench.SetItemsProcessed(bench.iterations() * kLines);
    std::filesystem::remove_all(folder);
}
BENCHMARK(ReadLinesWithGetline)->Unit(benchmark::kMillisecond)->UseRealTime();

std::filesystem::path MakeArchive(const std::filesystem::path& folder)
{
    const std::filesystem::path source = folder / "source";
    std::filesystem::create_directories(source);
    std::string list;
    for (int i = 0; i < kArchiveFiles; ++i) {
        const std::string name = "file" + std::to_string(i) + ".txt";
        std::ofstream(source / name, std::ios::binary) << std::string(2000 + (i % 7) * 500, static_cast<char>('a' + i % 26));
    }
    const std::string command = "cd '" + source.string() + "' && zip -q -r ../archive.zip . >/dev/null 2>&1";
    if (std::system(command.c_str()) != 0)
        return {};
    return folder / "archive.zip";
}

void ExtractArchiveThroughCommand(benchmark::State& bench)
{
    const std::filesystem::path folder = TempFolder();
    if (MakeArchive(folder).empty()) {
        bench.SkipWithError("zip is not installed");
        return;
    }
    OnPage([&](CMyFormDlg& form) {
        platform::ScopedDeviceRoot root(folder);
        for (auto _ : bench)
            CmdZipExtract(&form, {1, u"\"\\archive.zip\"\x02" u"0\x02\"\"\x02\"\\out\"", nullptr});
    });
    bench.SetItemsProcessed(bench.iterations() * kArchiveFiles);
    std::filesystem::remove_all(folder);
}
BENCHMARK(ExtractArchiveThroughCommand)->Unit(benchmark::kMillisecond)->UseRealTime();

void ExtractArchiveWithUnzip(benchmark::State& bench)
{
    const std::filesystem::path folder = TempFolder();
    const std::filesystem::path archive = MakeArchive(folder);
    if (archive.empty()) {
        bench.SkipWithError("zip is not installed");
        return;
    }
    const std::string command = "unzip -o -q '" + archive.string() + "' -d '" + (folder / "out").string() + "'";
    for (auto _ : bench)
        if (std::system(command.c_str()) != 0)
            bench.SkipWithError("unzip failed");
    bench.SetItemsProcessed(bench.iterations() * kArchiveFiles);
    std::filesystem::remove_all(folder);
}
BENCHMARK(ExtractArchiveWithUnzip)->Unit(benchmark::kMillisecond)->UseRealTime();

// An archive of `count` one-byte entries, written by python3's zipfile.
std::filesystem::path MakeArchiveOfTinyEntries(const std::filesystem::path& folder, int count)
{
    const std::filesystem::path archive = folder / "tiny.zip";
    const std::string command = "python3 -c 'import sys, zipfile\n"
                                "with zipfile.ZipFile(sys.argv[1], \"w\") as z:\n"
                                "    [z.writestr(\"e%d.txt\" % i, b\"x\") for i in range(int(sys.argv[2]))]' '" +
                                archive.string() + "' " + std::to_string(count) + " >/dev/null 2>&1";
    if (std::system(command.c_str()) != 0)
        return {};
    return archive;
}

// Extracting every entry of an archive of one-byte entries into a new folder: the cost per
// entry stays the same from 10,000 to 100,000 entries (each entry's name is found among
// the folder's names without reading the folder again, and the files are flushed together,
// a few thousand at a time).
void ExtractTinyEntriesThroughCommand(benchmark::State& bench)
{
    const int count = static_cast<int>(bench.range(0));
    const std::filesystem::path folder = TempFolder();
    if (MakeArchiveOfTinyEntries(folder, count).empty()) {
        bench.SkipWithError("python3 is not installed");
        return;
    }
    OnPage([&](CMyFormDlg& form) {
        platform::ScopedDeviceRoot root(folder);
        for (auto _ : bench) {
            bench.PauseTiming();
            std::filesystem::remove_all(folder / "tiny");
            bench.ResumeTiming();
            CmdZipExtract(&form, {1, u"\"\\tiny.zip\"\x02" u"0\x02\"\"\x02\"\\tiny\"", nullptr});
        }
    });
    if (!std::filesystem::exists(folder / "tiny" / ("e" + std::to_string(count - 1) + ".txt")))
        bench.SkipWithError("the archive was not extracted");
    bench.SetItemsProcessed(bench.iterations() * count);
    std::filesystem::remove_all(folder);
}
BENCHMARK(ExtractTinyEntriesThroughCommand)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond)->UseRealTime()
    ->Iterations(1);

// The anchor of the row above: plain `unzip -o -q` of the same archive into a new folder.
// The command does more: it checks every entry's size and name before the first is
// written, checks each file against the protected files as they stood when the extraction
// began, writes each into a file of no name that takes its name only when whole, and makes
// every file lasting on disk before it reports success (unzip does not): the disk is
// started on the bytes of a few thousand files at once, then each of them is flushed on
// one of many flusher threads, so that their flushes share the disk's cache writes.
void ExtractTinyEntriesWithUnzip(benchmark::State& bench)
{
    const int count = static_cast<int>(bench.range(0));
    const std::filesystem::path folder = TempFolder();
    const std::filesystem::path archive = MakeArchiveOfTinyEntries(folder, count);
    if (archive.empty()) {
        bench.SkipWithError("python3 is not installed");
        return;
    }
    if (std::system("unzip -v >/dev/null 2>&1") != 0) {
        bench.SkipWithError("unzip is not installed");
        return;
    }
    const std::string command =
        "unzip -o -q '" + archive.string() + "' -d '" + (folder / "tiny").string() + "'";
    for (auto _ : bench) {
        bench.PauseTiming();
        std::filesystem::remove_all(folder / "tiny");
        bench.ResumeTiming();
        if (std::system(command.c_str()) != 0)
            bench.SkipWithError("unzip failed");
    }
    bench.SetItemsProcessed(bench.iterations() * count);
    std::filesystem::remove_all(folder);
}
BENCHMARK(ExtractTinyEntriesWithUnzip)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond)->UseRealTime()
    ->Iterations(1);

// Listing every entry of an archive through command 269: the cost per entry stays the
// same from 70,000 to 700,000 entries (the names are appended in place, each read once).
void ListArchiveEntriesThroughCommand(benchmark::State& bench)
{
    const int count = static_cast<int>(bench.range(0));
    const std::filesystem::path folder = TempFolder();
    if (MakeArchiveOfTinyEntries(folder, count).empty()) {
        bench.SkipWithError("python3 is not installed");
        return;
    }
    CString listed;
    OnPage([&](CMyFormDlg& form) {
        platform::ScopedDeviceRoot root(folder);
        for (auto _ : bench)
            CmdZipList(&form, {1, u"\"\\tiny.zip\"\x02LVAR(1)\x02LVAR(2)\x02\"\"", nullptr});
        listed = EvaluateTextField(form, u"LVAR(2)", nullptr);
    });
    if (listed != IntToString(count))
        bench.SkipWithError("the archive was not listed");
    bench.SetItemsProcessed(bench.iterations() * count);
    std::filesystem::remove_all(folder);
}
BENCHMARK(ListArchiveEntriesThroughCommand)->Arg(70000)->Arg(700000)->Unit(benchmark::kMillisecond)->UseRealTime();

// Walking a tree of folders through command 209's listing of the folders of a tree: n
// folders, a hundred to a parent, for n of 2,000 and 20,000; the time per folder stays
// flat, as each folder is read once and its names appended in place.
void WalkFolderTreeThroughCommand(benchmark::State& bench)
{
    const int count = static_cast<int>(bench.range(0));
    const std::filesystem::path folder = TempFolder();
    for (int i = 0; i < count; ++i)
        std::filesystem::create_directories(folder / "tree" / ("g" + std::to_string(i / 100)) / ("f" + std::to_string(i)));
    int32_t listed = 0;
    OnPage([&](CMyFormDlg& form) {
        platform::ScopedDeviceRoot root(folder);
        for (auto _ : bench) {
            CString list;
            listed = 0;
            ListLocalFiles(&form, listed, list, u"\\tree\\*", CString(), 3, u"|", CommandArgs{1, CString(), nullptr});
        }
    });
    if (listed != count + (count + 99) / 100)
        bench.SkipWithError("the tree was not walked whole");
    bench.SetItemsProcessed(bench.iterations() * count);
    std::filesystem::remove_all(folder);
}
BENCHMARK(WalkFolderTreeThroughCommand)->Arg(2000)->Arg(20000)->Unit(benchmark::kMillisecond)->UseRealTime();

// A listing with subfolders (command 210's walk) over plain FTP of a server whose every
// folder holds two folders, twelve levels deep: the walk ends at the bound on entries,
// 300 or 3,000 ([Limits] MaxListingEntries), and the time per entry stays flat, as each
// folder costs its own two listings whatever was walked before.
void ListFtpTreeToItsBound(benchmark::State& bench)
{
    const int bound = static_cast<int>(bench.range(0));
    if (!ftp_test::HaveFtpPeer()) {
        bench.SkipWithError("python3-pyftpdlib and python3-openssl are not installed");
        return;
    }
    const std::filesystem::path folder = TempFolder();
    testing_support::TestCertificates certificates(folder);
    ftp_test::FtpServer server(folder, certificates);
    std::vector<std::filesystem::path> level{server.Root()};
    for (int depth = 0; depth < 12; ++depth) {
        std::vector<std::filesystem::path> next;
        for (const std::filesystem::path& parent : level)
            for (const char* name : {"l", "r"})
                next.push_back(parent / name);
        for (const std::filesystem::path& child : next)
            std::filesystem::create_directories(child);
        level = std::move(next);
    }
    if (!server.Start("plain")) {
        bench.SkipWithError("the FTP peer did not start");
        return;
    }
    int32_t result = -1;
    CString failure = u"no FTP session";
    OnPage([&](CMyFormDlg& form) {
        platform::ScopedDeviceRoot root(folder);
        mail_test::WriteDeviceSettings("[Limits]\nMaxListingEntries=" + std::to_string(bound) + "\n");
        auto connection = std::make_unique<internet::FtpConnection>();
        connection->FtpTlsSession = std::make_unique<internet::FtpSession>();
        if (!connection->FtpTlsSession->Login(u"127.0.0.1", server.Port(), u"dev", u"pw", internet::kFtpPlain))
            return;
        connection->FtpPathStyle = 2;  // the server's folders are separated by "/"
        form.appState->ftpSession = std::move(connection);
        ErrorRecord errors;
        const std::unique_ptr<ExecutionContext> context = MakeExecutionContext(form.appState->globals, CString());
        context->AttachRecords(&errors, nullptr, nullptr);
        for (auto _ : bench) {
            int32_t count = 0;
            CString list;
            const int ok = ListFtpFiles(&form, count, list, u"", u"", true, u",", {1, u"", context.get()});
            result = errors.code;
            failure = ok != 0 ? CString(u"the walk ended without a failure") : errors.message;
        }
        form.appState->ftpSession.reset();
    });
    if (result != -9995)
        bench.SkipWithError(("the walk did not end at its bound: " + failure.ToUtf8()).c_str());
    bench.SetItemsProcessed(bench.iterations() * bound);
    std::filesystem::remove_all(folder);
}
BENCHMARK(ListFtpTreeToItsBound)->Arg(300)->Arg(3000)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

std::filesystem::path MakeBigFile(const std::filesystem::path& folder)
{
    const std::filesystem::path file = folder / "big.bin";
    std::ofstream out(file, std::ios::binary);
    std::string block(1024 * 1024, '\0');
    for (size_t i = 0; i < block.size(); ++i)
        block[i] = static_cast<char>((i * 131) >> 3);
    for (size_t written = 0; written < kBigFileBytes; written += block.size())
        out << block;
    return file;
}

void Sha256OfBigFileThroughCommand(benchmark::State& bench)
{
    const std::filesystem::path folder = TempFolder();
    MakeBigFile(folder);
    OnPage([&](CMyFormDlg& form) {
        platform::ScopedDeviceRoot root(folder);
        for (auto _ : bench)
            CmdDigest(&form, {1, u"3\x02" u"1\x02" u"0\x02\"\\big.bin\"\x02LVAR(1)", nullptr});
    });
    bench.SetBytesProcessed(bench.iterations() * static_cast<int64_t>(kBigFileBytes));
    std::filesystem::remove_all(folder);
}
BENCHMARK(Sha256OfBigFileThroughCommand)->Unit(benchmark::kMillisecond)->UseRealTime();

void Sha256OfBigFileWithOpenssl(benchmark::State& bench)
{
    const std::filesystem::path folder = TempFolder();
    const std::filesystem::path file = MakeBigFile(folder);
    const std::string command = "openssl dgst -sha256 '" + file.string() + "' >/dev/null";
    for (auto _ : bench)
        if (std::system(command.c_str()) != 0)
            bench.SkipWithError("openssl failed");
    bench.SetBytesProcessed(bench.iterations() * static_cast<int64_t>(kBigFileBytes));
    std::filesystem::remove_all(folder);
}
BENCHMARK(Sha256OfBigFileWithOpenssl)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
namespace {

// What one read pays before and after its characters, 100,000 times each: the slot and
// flag fields (0), the delimiter field (1), the store into LVAR(1) (2), and a whole
// command that fails at once (3). Set against ReadLinesWithGetline they show where the
// command's time goes.
void FieldCostsOfARead(benchmark::State& bench)
{
    OnPage([&](CMyFormDlg& form) {
        for (auto _ : bench) {
            for (int i = 0; i < kLines; ++i) {
                switch (bench.range(0)) {
                case 0: benchmark::DoNotOptimize(EvaluateNumericField(form, u"1", nullptr)); break;
                case 1: benchmark::DoNotOptimize(EvaluateTextField(form, u"\"<13><10>\"", nullptr)); break;
                case 2: AssignToReference(form, u"LVAR(1)", u"line 1234 with some text", true, true, nullptr); break;
                default: CmdFileClose(&form, {3, u"FILE(1)", nullptr}); break;
                }
            }
        }
    });
    bench.SetItemsProcessed(bench.iterations() * kLines);
}
BENCHMARK(FieldCostsOfARead)->DenseRange(0, 3)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
