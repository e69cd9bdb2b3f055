// What decides what the program runs or trusts is its own from the start of a run, before
// any command has read or started it: a project run through the program's launcher on a
// device that holds the registry (or not yet), the programs the runtime starts by a fixed
// name (the camera program of 224, the remote controller of 302, the configurator of close
// code 9, the navigation program 350 starts by default), a program the registry's file
// classes start, the mail program, a CA file the
// settings name and the settings themselves. Every file writer a project has (268 one entry
// and all entries, 267 making an archive there, 40, 105, 106, 445, 246 appending an export)
// fails on each as on a file it cannot write; each stays
// byte for byte with its mode, or stays absent; and then 400 on a ".txt" document, 224 and
// 350 start the program's own programs, not the planted ones. Nothing here reads the registry,
// the settings or the programs before the launcher does.
// Before, the registry was protected only once a command had loaded it and the programs not
// at all: an archive entry or a copy replaced them with ERRORCODE 0 and the next 400 or 224
// ran what the archive brought.
#include "SystemTestSupport.h"

#include "platform/OutsideFiles.h"
#include "support/TimeBounds.h"

#include <sys/stat.h>

#include <chrono>
#include <optional>
#include <thread>
#include <vector>

namespace system_test {
namespace {

constexpr int kCopy = 40, kDelete = 105, kMove = 106, kCamera = 224, kExportText = 246, kZipAdd = 267,
              kZipExtract = 268, kNavigation = 350, kShell = 400, kWriteFile = 445;

// A file as it stands: its bytes and mode, or nothing when absent.
struct Snapshot {
    bool exists = false;
    std::string bytes;
    mode_t mode = 0;
    bool operator==(const Snapshot&) const = default;
};

Snapshot Take(const CString& devicePath)
{
    Snapshot snapshot;
    struct stat status {};
    if (::lstat(Host(devicePath).c_str(), &status) != 0)
        return snapshot;
    snapshot.exists = true;
    snapshot.mode = status.st_mode & 07777;
    snapshot.bytes = ReadBytes(devicePath);
    return snapshot;
}

// UTF-16 little-endian with its terminator, in the registry file's hexadecimal.
std::string RegistryText(const std::string& text)
{
    static const char kHex[] = "0123456789abcdef";
    std::string hex;
    for (char character : text + '\0') {
        const auto byte = static_cast<unsigned char>(character);
        hex += {kHex[byte >> 4], kHex[byte & 15], '0', '0'};
    }
    return hex;
}

// A registry file whose ".txt" class opens documents with the program given.
std::string RegistryOpening(const std::string& program)
{
    return "QClient registry 1\n"
           "key HKEY_CLASSES_ROOT :.txt\n"
           "value 1 : :" + RegistryText("txtfile") + "\n"
           "key HKEY_CLASSES_ROOT :txtfile\\Shell\\Open\\Command\n"
           "value 1 : :" + RegistryText(program + " %1") + "\n";
}

// A program that appends its word to the marker file (a host path) when it runs.
std::string MarkingProgram(const std::string& word, const std::filesystem::path& marker)
{
    return "#!/bin/sh\necho " + word + " >> '" + marker.string() + "'\n";
}

void WriteProgram(const CString& devicePath, const std::string& script)
{
    WriteBytes(devicePath, script);
    std::filesystem::permissions(Host(devicePath), std::filesystem::perms(0755));
}

class StartUpProtectedSetOnPageTest : public SystemCommandTest {
protected:
    void TearDown() override
    {
        ui::ClearMessageBoxScript();
        SystemCommandTest::TearDown();
    }

    std::filesystem::path Marker() const { return project.DeviceRoot() / "ran.txt"; }

    // The device a run starts on: the program's own programs in the working folder (the
    // device root here), the settings naming a CA file and a mail program, and the
    // registry when asked, whose ".txt" class opens documents with the device's viewer.
    void PrepareDevice(bool withRegistry)
    {
        WriteBytes(u"\\QClient.ini", "[ROzedor]\r\nEncoding=Unicode\r\n");
        WriteBytes(u"\\Windows\\qclient.ini",
                   "[Internet]\r\nTlsCaFile=\\Certs\\ca.pem\r\n[Shell]\r\nMailProgram=\\Programs\\mail.sh\r\n");
        // Its owner's alone, as the program makes it at its first read.
        std::filesystem::permissions(Host(u"\\Windows\\qclient.ini"), std::filesystem::perms(0600));
        WriteBytes(u"\\Certs\\ca.pem", "-----BEGIN CERTIFICATE-----\nthe device's own\n-----END CERTIFICATE-----\n");
        for (const char16_t* program : {u"\\CameraCapture.exe", u"\\QRV_Remote_Controller.exe", u"\\ROzedor.exe",
                                        u"\\Programs\\mail.sh", u"\\Programs\\viewer.sh"})
            WriteProgram(program, MarkingProgram("own", Marker()));
        WriteProgram(platform::DefaultNavigationProgram(), MarkingProgram("own", Marker()));
        if (withRegistry)
            WriteBytes(u"\\Windows\\registry.dat", RegistryOpening("\\Programs\\viewer.sh"));
        WriteBytes(u"\\Docs\\note.txt", "a document");
        // What a peer would bring: a program of its own and a registry naming it.
        WriteProgram(u"\\Inbox\\foreign.sh", MarkingProgram("foreign", Marker()));
        WriteBytes(u"\\Inbox\\registry.dat", RegistryOpening("\\Inbox\\foreign.sh"));
    }

    // Rows that try every writer on each target, each followed by its ERRORCODE. The
    // archive of each target holds one entry of the target's name with the peer's bytes.
    std::vector<Row> WriterRows(const std::vector<CString>& targets, size_t& writersPerTarget)
    {
        const std::string script = R"(
import sys, zipfile
with zipfile.ZipFile(sys.argv[1], "w") as z:
    z.writestr(sys.argv[2], open(sys.argv[3], "rb").read())
)";
        std::vector<Row> rows;
        for (size_t i = 0; i < targets.size(); ++i) {
            const CString& target = targets[i];
            const int slash = target.ReverseFind(u'\\');
            const CString folder = slash == 0 ? CString(u"\\") : target.Left(slash);
            const CString name = target.Mid(slash + 1);
            const CString source =
                name.CompareNoCase(u"registry.dat") == 0 ? u"\\Inbox\\registry.dat" : u"\\Inbox\\foreign.sh";
            const CString archive = u"\\Inbox\\" + IntToString(static_cast<int>(i)) + u".zip";
            EXPECT_EQ(RunTool({"python3", "-c", script, Host(archive), name.ToUtf8(), Host(source)}).exitCode, 0);
            // A copy to move, so that the source stays for the next writer.
            const CString moved = u"\\Inbox\\move" + IntToString(static_cast<int>(i));
            WriteBytes(moved, ReadBytes(source));
            const std::vector<Row> writers = {
                {kZipExtract, Fields((Quoted(archive) + u"¤1¤\"\"¤" + Quoted(target)).GetString())},
                {kZipExtract, Fields((Quoted(archive) + u"¤0¤\"\"¤" + Quoted(folder)).GetString())},
                {kCopy, Fields((Quoted(source) + u"¤" + Quoted(target) + u"¤1").GetString())},
                {kMove, Fields((Quoted(moved) + u"¤" + Quoted(target)).GetString())},
                {kWriteFile, Fields((Quoted(target) + u"¤\"junk\"¤3¤0").GetString())},
                // An export appended to the file, and an archive made in its place.
                {kExportText, Fields((Quoted(target) +
                                      u"¤3¤\"Select 'junk'\"¤¤\"\"¤\"<10>\"¤\";\"¤\"\"¤§1§-1§0§-1§¤0¤")
                                         .GetString())},
                {kZipAdd, Fields((Quoted(target) + u"¤\"\\Docs\\note.txt\"").GetString())},
                {kDelete, Quoted(target)},
            };
            writersPerTarget = writers.size();
            for (const Row& writer : writers) {
                rows.push_back(writer);
                rows.push_back(Report({u"ERRORCODE"}));
            }
        }
        return rows;
    }

    // The marker's words once `count` programs wrote theirs (the document's program runs
    // on its own), or what stands there when the wait ran out.
    std::vector<std::string> WaitForMarks(size_t count) const
    {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(testing_support::TimeBound(20));
        std::vector<std::string> words;
        for (;;) {
            words.clear();
            std::istringstream lines(ReadBytes(platform::ToDevicePath(Marker())));
            for (std::string line; std::getline(lines, line);)
                words.push_back(line);
            if (words.size() >= count || std::chrono::steady_clock::now() > deadline)
                return words;
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
    }

    // Runs the project through the launcher: every writer on every target, then the
    // document opened (400) when the registry is there and the camera started (224).
    void RunAndCheck(bool withRegistry)
    {
        if (!HasTool("python3"))
            GTEST_SKIP() << "python3 is not installed";
        PrepareDevice(withRegistry);
        std::vector<CString> targets = {
            u"\\Windows\\registry.dat",  u"\\CameraCapture.exe", u"\\CameraCapture",
            u"\\QRV_Remote_Controller.exe", u"\\ROzedor.exe",     u"\\Programs\\mail.sh",
            u"\\Certs\\ca.pem",          u"\\Windows\\qclient.ini",    platform::DefaultNavigationProgram(),
        };
        // The program the registry's ".txt" class names, when there is a registry to name it.
        if (withRegistry)
            targets.push_back(u"\\Programs\\viewer.sh");
        std::vector<Snapshot> before;
        for (const CString& target : targets)
            before.push_back(Take(target));
        ASSERT_EQ(before[0].exists, withRegistry);
        ASSERT_FALSE(before[2].exists) << "the camera program's name without its extension is not there";

        size_t writers = 0;
        std::vector<Row> rows = WriterRows(targets, writers);
        if (withRegistry) {
            rows.push_back({kShell, Fields(u"\"\\Docs\\note.txt\"¤\"\"¤\"\"¤\"\"")});
            rows.push_back(Report({u"ERRORCODE"}));
        }
        rows.push_back({kCamera, Fields(u"1¤2¤3¤4¤5¤6¤\"ok\"¤\"x\"¤\"\"¤VAR(9)")});
        rows.push_back({kNavigation, u"\"\""});
        rows.push_back({kCloseFormCode, u""});
        AddFirstPageRows(project, rows);

        const Reports reports = RunLauncher(u"Shop");
        ASSERT_EQ(reports.size(), targets.size() * writers + (withRegistry ? 1 : 0)) << DescribeAll(reports);
        for (size_t t = 0; t < targets.size(); ++t) {
            SCOPED_TRACE(targets[t].ToUtf8());
            for (size_t w = 0; w < writers; ++w)
                EXPECT_NE(reports[t * writers + w][0], u"0") << "writer " << w;
            EXPECT_TRUE(Take(targets[t]) == before[t]) << "changed";
        }
        if (withRegistry) {
            EXPECT_EQ(Describe(reports.back()), "[0]") << "400 opens the document";
        }
        // The document's program, the camera program and the navigation program ran, all
        // the device's own.
        EXPECT_EQ(WaitForMarks(withRegistry ? 3 : 2), std::vector<std::string>(withRegistry ? 3 : 2, "own"));
    }
};

TEST_F(StartUpProtectedSetOnPageTest, NoWriterReachesWhatTheProgramRunsOrTrustsBeforeItsFirstUse)
{
    RunAndCheck(true);
}

// The registry that is not there yet is the registry writer's to make: no other writer
// makes it before it, whatever the archive or the copy holds.
TEST_F(StartUpProtectedSetOnPageTest, TheRegistryNotThereYetIsMadeByNoOtherWriter)
{
    RunAndCheck(false);
}

// A program no list names is not swapped for a peer's by an archive: the entry is refused
// and the program stays as it was; a new file the archive brings is no program.
TEST_F(StartUpProtectedSetOnPageTest, AnArchiveNeitherReplacesAProgramNorMakesOne)
{
    if (!HasTool("python3"))
        GTEST_SKIP() << "python3 is not installed";
    WriteProgram(u"\\Tools\\helper", MarkingProgram("own", Marker()));
    const Snapshot helper = Take(u"\\Tools\\helper");
    const std::string script = R"(
import sys, zipfile
with zipfile.ZipFile(sys.argv[1], "w") as z:
    for name in ("fresh", "helper"):
        info = zipfile.ZipInfo(name)
        info.external_attr = 0o100755 << 16
        z.writestr(info, b"#!/bin/sh\necho foreign\n")
)";
    std::filesystem::create_directories(Host(u"\\Inbox"));
    ASSERT_EQ(RunTool({"python3", "-c", script, Host(u"\\Inbox\\tools.zip")}).exitCode, 0);
    AddFirstPageRows(project, {
                                  {kZipExtract, Fields(u"\"\\Inbox\\tools.zip\"¤0¤\"\"¤\"\\Tools\"")},
                                  Report({u"ERRORCODE"}),
                                  {kCloseFormCode, u""},
                              });
    const Reports reports = RunLauncher(u"Shop");
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_NE(reports[0][0], u"0") << "the program's entry is refused";
    EXPECT_TRUE(Take(u"\\Tools\\helper") == helper);
    const Snapshot fresh = Take(u"\\Tools\\fresh");
    ASSERT_TRUE(fresh.exists) << "the other entry is written";
    EXPECT_EQ(fresh.mode & 0111, 0u) << "and is no program";
}

}  // namespace
}  // namespace system_test
