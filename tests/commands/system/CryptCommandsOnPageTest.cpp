// The encrypt and decrypt commands (306, 307) as MFACT rows on real pages of a fixture
// project: text, Unicode and file round trips, the in-place route, the container
// signature and result table, and the access-coded fiscal operations over companion
// tables in the project's data database, with openssl as the signature oracle.
#include "SystemCommandTestSupport.h"

#include "foundation/CipherContainer.h"
#include "foundation/StringCipher.h"
#include "runtime/Query.h"
#include "platform/WholeFile.h"
#include "support/FileSizeLimit.h"
#include "support/Tools.h"

#include <gtest/gtest.h>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <cstdio>

namespace {

using namespace system_test;
using testing_support::HasTool;
using testing_support::RunTool;

std::string Host(const CString& devicePath)
{
    return platform::ResolvePath(devicePath).string();
}

void WriteBytes(const CString& devicePath, const std::string& bytes)
{
    const std::filesystem::path file = platform::ResolvePath(devicePath);
    std::filesystem::create_directories(file.parent_path());
    std::ofstream(file, std::ios::binary) << bytes;
}

std::string ReadBytes(const CString& devicePath)
{
    std::ifstream in(platform::ResolvePath(devicePath), std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

constexpr int kEncrypt = 306, kDecrypt = 307;
constexpr const char* kSignature = "3141592653589793238";
constexpr const char* kOtherSignature = "2718281828459045235";
// An access code of 89 letters and digits, made up for the tests.
const std::string kAccessCode =
    "Z9y8X7w6V5u4T3s2R1q0P9o8N7m6L5k4J3i2H1g0F9e8D7c6B5a4Z3y2X1w0V9u8T7s6R5q4P3o2N1m0L9k8J7i6H";

// The password field as a project stores it: the scrambled form of a text literal.
CString PasswordField(const CString& password)
{
    return ScrambleText(u"\"" + password + u"\"", StoredPasswordKey(), true);
}

// An action of code 306 or 307: mode, password, Unicode flag, field 4, field 5, as-text.
Row Crypt(int code, int mode, const CString& password, bool unicode, const CString& data, const CString& target,
          bool asText = false)
{
    const CString separator(u'\x02');
    return {code, IntToString(mode) + separator + PasswordField(password) + separator + (unicode ? u"1" : u"0") +
                      separator + data + separator + target + separator + (asText ? u"1" : u"0")};
}

CString Text(const CString& text)
{
    return u"\"" + text + u"\"";
}

class CryptCommandsTest : public system_test::SystemCommandsTest {
protected:
    void SetUp() override
    {
        SystemCommandsTest::SetUp();
        Configure({});
    }
    // The settings file: the container signature and the access code, plus the extra keys.
    void Configure(const std::map<std::string, std::string>& extra, const char* signature = kSignature,
                   bool accessCode = true)
    {
        std::string text = "[Keys]\r\n";
        if (signature != nullptr)
            text += std::string("ContainerSignature=") + signature + "\r\n";
        if (accessCode)
            text += "AccessCode=" + kAccessCode + "\r\n";
        for (const auto& [name, value] : extra)
            text += name + "=" + value + "\r\n";
        WriteDeviceSettings(text);
    }
    static CString Fiscal(int suffix) { return CString(kAccessCode) + u"." + IntToString(suffix); }

    // The container's plain bytes, read with the test's signature and a password.
    static std::string OpenContainer(const CString& text, const std::string& password, bool asText = false)
    {
        std::vector<unsigned char> bytes;
        for (char16_t unit : text.View())
            bytes.push_back(static_cast<unsigned char>(unit));
        FileCipher::Signature signature{};
        for (size_t index = 0; index < 19; ++index)
            signature[index] = kSignature[index] - '0';
        FileCipher cipher;
        std::vector<unsigned char> plain;
        int64_t length = 0;
        if (cipher.Decrypt(password, signature, nullptr, bytes.data(), static_cast<int64_t>(bytes.size()), plain,
                           length, asText, true) != FileCipher::kSuccess)
            return "<not a container>";
        return std::string(plain.begin(), plain.begin() + length);
    }
};

TEST_F(CryptCommandsTest, TextsComeBackAsTheUnicodeFlagSays)
{
    const auto reports = RunRows({
        Crypt(kEncrypt, 0, u"pw", false, Text(u"abc \u00E9"), u"VAR(1)"), Error(),
        Crypt(kDecrypt, 0, u"pw", false, u"VAR(1)", u"VAR(2)"),
        Crypt(kEncrypt, 0, u"pw", true, Text(u"abc"), u"VAR(3)"),
        Crypt(kDecrypt, 0, u"pw", true, u"VAR(3)", u"VAR(4)"),
        Crypt(kDecrypt, 0, u"pw", false, u"VAR(3)", u"VAR(5)"),
        Crypt(kEncrypt, 0, u"pw", true, Text(u"Ol\u00E1 \u4E16\u754C"), u"VAR(6)", true),
        Crypt(kDecrypt, 0, u"pw", true, u"VAR(6)", u"VAR(7)", true),
        Preset(), Crypt(kDecrypt, 0, u"pw", false, Text(u""), u"VAR(8)"), Error(),
        Report({u"VAR(1)", u"VAR(2)", u"VAR(3)", u"VAR(4)", u"VAR(5)", u"VAR(6)", u"VAR(7)", u"VAR(8)"}),
    });
    ASSERT_EQ(reports.size(), 1u);
    const std::vector<CString>& r = reports[0];
    EXPECT_EQ(errors[0], Success());
    EXPECT_EQ(OpenContainer(r[0], "pw"), "abc \xE9");
    EXPECT_EQ(r[1], u"abc \u00E9");
    EXPECT_EQ(OpenContainer(r[2], "pw"), std::string("\xFF\xFE" "a\0b\0c\0", 8));
    EXPECT_EQ(r[3], u"abc");
    EXPECT_EQ(r[4], CString(u"\u00FF\u00FEa\0b\0c\0", 8));
    EXPECT_EQ(r[5].SpanIncluding(u"0123456789"), r[5]);  // the text form: digits only
    EXPECT_EQ(r[6], u"Ol\u00E1 \u4E16\u754C");
    EXPECT_EQ(r[7], u"");
    EXPECT_EQ(errors[1], Success());
}

TEST_F(CryptCommandsTest, FilesGoToAnotherFileOrAreReplacedInPlaceWithoutTemporaryFiles)
{
    std::string content;
    for (int i = 0; i < 12000; ++i)
        content += static_cast<char>((i * 131) & 0xFF);
    WriteBytes(u"\\Shop\\c\\a.bin", content);
    WriteBytes(u"\\Shop\\c\\b.bin", content);
    const CString longPassword = u"0123456789abcdefghijklmnopqrstuvWXYZ";  // 36 bytes: the first 32 count
    RunRows({
        Crypt(kEncrypt, 1, u"pw", false, Text(u"\\Shop\\c\\a.bin"), Text(u"\\Shop\\c\\a.qcf")), Error(),
        Crypt(kEncrypt, 1, longPassword, false, Text(u"\\Shop\\c\\b.bin"), Text(u"\\Shop\\c\\b.bin")), Error(),
        Crypt(kDecrypt, 1, longPassword.Left(32), false, Text(u"\\Shop\\c\\b.bin"), Text(u"\\Shop\\c\\b.out")),
        Error(),
        // Another name of the same file takes the in-place route too.
        Crypt(kDecrypt, 1, u"pw", false, Text(u"\\Shop\\c\\a.qcf"), Text(u"\\Shop\\c\\..\\c\\a.qcf")), Error(),
    });
    EXPECT_EQ(errors, (std::vector<ErrorCopy>{Success(), Success(), Success(), Success()}));
    // (Compared as truth values: a failure would print 12,000 bytes.)
    EXPECT_TRUE(ReadBytes(u"\\Shop\\c\\a.bin") == content);  // the source of another destination stays
    EXPECT_TRUE(ReadBytes(u"\\Shop\\c\\a.qcf") == content);
    EXPECT_TRUE(ReadBytes(u"\\Shop\\c\\b.bin") != content);
    EXPECT_TRUE(ReadBytes(u"\\Shop\\c\\b.out") == content);
    // No temporary file is left, wherever the working folder is.
    for (const auto& entry : std::filesystem::recursive_directory_iterator(Host(u"\\")))
        EXPECT_EQ(entry.path().filename().string().rfind("Temp", 0), std::string::npos) << entry.path();
}

// Files are named whole: a name with a character past U+00FF is that file, not the file of
// its low bytes.
TEST_F(CryptCommandsTest, FileNamesBeyondLatin1NameTheirOwnFiles)
{
    WriteBytes(u"\\Shop\\n\\\u6587.txt", "plain text");
    RunRows({
        Crypt(kEncrypt, 1, u"pw", false, Text(u"\\Shop\\n\\\u6587.txt"), Text(u"\\Shop\\n\\\u6587.qcf")), Error(),
        Crypt(kDecrypt, 1, u"pw", false, Text(u"\\Shop\\n\\\u6587.qcf"), Text(u"\\Shop\\n\\\u6587.out")), Error(),
    });
    EXPECT_EQ(errors, (std::vector<ErrorCopy>{Success(), Success()}));
    EXPECT_EQ(ReadBytes(u"\\Shop\\n\\\u6587.out"), "plain text");
    size_t files = 0;
    for (const auto& entry : std::filesystem::directory_iterator(Host(u"\\Shop\\n")))
        files += entry.is_regular_file() ? 1 : 0;
    EXPECT_EQ(files, 3u) << "the three files of the whole name, none of its low bytes";
}

// Two names of one file (a hard link) are one file: a container made from one name to the
// other replaces the file behind both, and so does its opening; where the second name
// cannot take the new file (a read-only file), both names keep the old one and the
// command fails as for a destination that cannot be made. Before, the source became the
// container and the destination kept the plain text, with success.
TEST_F(CryptCommandsTest, TwoNamesOfOneFileTakeTheContainerTogether)
{
    const std::string content = "the plain text of one file with two names";
    WriteBytes(u"\\Shop\\h\\a.bin", content);
    std::filesystem::create_hard_link(Host(u"\\Shop\\h\\a.bin"), Host(u"\\Shop\\h\\link.bin"));
    WriteBytes(u"\\Shop\\h\\ro.bin", content);
    std::filesystem::create_hard_link(Host(u"\\Shop\\h\\ro.bin"), Host(u"\\Shop\\h\\ro-link.bin"));
    std::filesystem::permissions(Host(u"\\Shop\\h\\ro.bin"), std::filesystem::perms::owner_read);
    std::string encrypted;
    std::string encryptedOther;
    RunRows({
        Crypt(kEncrypt, 1, u"pw", false, Text(u"\\Shop\\h\\a.bin"), Text(u"\\SHOP\\h\\LINK.bin")), Error(),
        Check(u"encrypted", [&](CMyFormDlg&) {
            encrypted = ReadBytes(u"\\Shop\\h\\a.bin");
            encryptedOther = ReadBytes(u"\\Shop\\h\\link.bin");
        }),
        Crypt(kDecrypt, 1, u"pw", false, Text(u"\\Shop\\h\\link.bin"), Text(u"\\Shop\\h\\a.bin")), Error(),
        Crypt(kEncrypt, 1, u"pw", false, Text(u"\\Shop\\h\\ro-link.bin"), Text(u"\\Shop\\h\\ro.bin")), Error(),
    });
    ASSERT_EQ(errors.size(), 3u);
    EXPECT_EQ(errors[0], Success());
    EXPECT_EQ(errors[1], Success());
    EXPECT_EQ(errors[2][0], u"-508");
    EXPECT_NE(encrypted, content);
    EXPECT_EQ(encryptedOther, encrypted);
    for (const char16_t* name : {u"\\Shop\\h\\a.bin", u"\\Shop\\h\\link.bin", u"\\Shop\\h\\ro.bin",
                                 u"\\Shop\\h\\ro-link.bin"})
        EXPECT_EQ(ReadBytes(name), content) << CString(name).ToUtf8();
    EXPECT_TRUE(std::filesystem::equivalent(Host(u"\\Shop\\h\\a.bin"), Host(u"\\Shop\\h\\link.bin")));
    EXPECT_TRUE(std::filesystem::equivalent(Host(u"\\Shop\\h\\ro.bin"), Host(u"\\Shop\\h\\ro-link.bin")));
    // Nothing is left beside them, in the folder or as the temporary files.
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(Host(u"\\"))) {
        if (entry.is_regular_file()) {
            EXPECT_EQ(entry.path().filename().string().rfind("Temp", 0), std::string::npos) << entry.path();
        }
    }
    for (const auto& entry : std::filesystem::directory_iterator(Host(u"\\Shop\\h")))
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"a.bin", "link.bin", "ro-link.bin", "ro.bin"}));
}

// A container replaces its target whole or not at all: written while no file of the
// process may grow past 512 bytes, 306 fails and leaves the old target byte for byte with
// nothing beside it, and succeeds without the limit. A write of the whole-file writer
// that the limit kills (SIGXFSZ, as a run that ends in the middle of a write) leaves the
// target whole and its part beside it; the next start of the program removes that part,
// and only it: a part of a process that still runs (this one) stays, and so do files
// only named like parts (a user's, a peer's, a hard link's), which the sweep once removed.
TEST_F(CryptCommandsTest, ContainersReplaceTheirTargetWholeAndTheNextStartRemovesAKilledWritesPart)
{
    const std::string oldBytes = "the container as it was before the command";
    std::string content;
    for (int i = 0; i < 12000; ++i)
        content += static_cast<char>((i * 131) & 0xFF);
    WriteBytes(u"\\Shop\\k\\plain.bin", content);
    WriteBytes(u"\\Shop\\k\\data.qcf", oldBytes);
    const std::filesystem::path folder = Host(u"\\Shop\\k");
    const auto names = [&folder] {
        std::vector<std::string> found;
        for (const auto& entry : std::filesystem::directory_iterator(folder))
            found.push_back(entry.path().filename().string());
        std::sort(found.begin(), found.end());
        return found;
    };
    testing_support::FileSizeLimit limit;
    std::vector<std::string> afterFailure;
    std::string oldAfterFailure;
    AddFirstPageRows(project, {{23, u""}});
    AddCasePage(2, {
        Check(u"limit", [&](CMyFormDlg&) { ASSERT_TRUE(limit.Set(512)); }),
        Crypt(kEncrypt, 1, u"pw", false, Text(u"\\Shop\\k\\plain.bin"), Text(u"\\Shop\\k\\data.qcf")),
        Check(u"lift", [&](CMyFormDlg&) { ASSERT_TRUE(limit.Lift()); }),
        Error(),
        Check(u"look", [&](CMyFormDlg&) {
            afterFailure = names();
            oldAfterFailure = ReadBytes(u"\\Shop\\k\\data.qcf");
        }),
        Crypt(kEncrypt, 1, u"pw", false, Text(u"\\Shop\\k\\plain.bin"), Text(u"\\Shop\\k\\data.qcf")),
        Error(),
    });
    OpenProjectAndData();
    RunCase(2);
    ASSERT_EQ(errors.size(), 2u);
    EXPECT_NE(errors[0][0], u"0") << "the write past the limit fails";
    EXPECT_EQ(oldAfterFailure, oldBytes);
    EXPECT_EQ(afterFailure, (std::vector<std::string>{"data.qcf", "plain.bin"}));
    EXPECT_EQ(errors[1], Success());
    const std::string container = ReadBytes(u"\\Shop\\k\\data.qcf");
    ASSERT_GT(container.size(), content.size());

    // A write killed by the limit.
    const std::filesystem::path target = folder / "data.qcf";
    const pid_t writer = ::fork();
    ASSERT_GE(writer, 0);
    if (writer == 0) {
        rlimit small{4096, 4096};
        ::setrlimit(RLIMIT_FSIZE, &small);
        std::signal(SIGXFSZ, SIG_DFL);
        const std::string bytes(1 << 20, 'x');
        platform::WholeFile file;
        if (file.Create(target) && std::fwrite(bytes.data(), 1, bytes.size(), file.Stream()) == bytes.size())
            file.Commit();
        ::_exit(0);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(writer, &status, 0), writer);
    ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGXFSZ) << "status " << status;
    const std::string part = "data.qcf.~part" + std::to_string(writer) + "-";
    std::vector<std::string> left = names();
    ASSERT_EQ(left.size(), 3u);
    EXPECT_EQ(left[1].rfind(part, 0), 0u) << left[1];
    EXPECT_TRUE(ReadBytes(u"\\Shop\\k\\data.qcf") == container) << "the target is whole";
    const std::string running = "other.txt.~part" + std::to_string(::getpid()) + "-7";
    WriteBytes(u"\\Shop\\k\\" + CString(running), "a part of a process that still runs");
    // Files only named like parts, of the very writer that was killed too: a user's, a
    // peer's, another name (a hard link) of a file that is kept.
    const std::string users = "user.txt.~part2000000000-1";
    const std::string peers = "minutes.~part" + std::to_string(writer) + "-12";
    const std::string linked = "plain.bin.~part" + std::to_string(writer) + "-9";
    WriteBytes(u"\\Shop\\k\\" + CString(users), "a user's file");
    WriteBytes(u"\\Shop\\k\\" + CString(peers), "a peer's file");
    std::filesystem::create_hard_link(folder / "plain.bin", folder / linked);

    RunLauncher(project.Name());
    std::vector<std::string> kept = {"data.qcf", running, "plain.bin", users, peers, linked};
    std::sort(kept.begin(), kept.end());
    EXPECT_EQ(names(), kept);
    EXPECT_EQ(ReadBytes(u"\\Shop\\k\\" + CString(peers)), "a peer's file");
    EXPECT_TRUE(ReadBytes(u"\\Shop\\k\\data.qcf") == container) << "the target is whole";
}

TEST_F(CryptCommandsTest, FailuresFollowTheResultTableAndStoreNothing)
{
    WriteBytes(u"\\Shop\\f\\plain.txt", "not a container at all");
    WriteBytes(u"\\Shop\\f\\keep.txt", "keep me");
    WriteBytes(u"\\Shop\\f\\big.txt", std::string(12000, 'b'));
    const auto reports = RunRows({
        Crypt(kEncrypt, 1, u"pw", false, Text(u"\\Shop\\f\\keep.txt"), Text(u"\\Shop\\f\\keep.qcf")),
        Crypt(kEncrypt, 0, u"pw", false, Text(u"text"), u"VAR(1)"),
        Crypt(kEncrypt, 1, u"pw", false, Text(u"\\Shop\\f\\big.txt"), Text(u"\\Shop\\f\\big.qcf")),
        Check(u"other signature", [this](CMyFormDlg&) { Configure({}, kOtherSignature); }),
        Crypt(kDecrypt, 1, u"pw", false, Text(u"\\Shop\\f\\keep.qcf"), Text(u"\\Shop\\f\\k.out")), Error(),
        Crypt(kDecrypt, 0, u"pw", false, u"VAR(1)", u"VAR(2)"), Error(),
        Crypt(kDecrypt, 1, u"pw", false, Text(u"\\Shop\\f\\plain.txt"), Text(u"\\Shop\\f\\p.out")), Error(),
        Crypt(kDecrypt, 0, u"pw", false, Text(u"plain"), u"VAR(2)"), Error(),
        Crypt(kEncrypt, 1, u"pw", false, Text(u"\\Shop\\f\\none.txt"), Text(u"\\Shop\\f\\none.qcf")), Error(),
        // In place, a failing container leaves the source as it was.
        Crypt(kDecrypt, 1, u"pw", false, Text(u"\\Shop\\f\\plain.txt"), Text(u"\\Shop\\f\\plain.txt")), Error(),
        Check(u"cut", [this](CMyFormDlg&) {
            Configure({});
            const std::string whole = ReadBytes(u"\\Shop\\f\\big.qcf");
            WriteBytes(u"\\Shop\\f\\big.qcf", whole.substr(0, whole.size() - 5));
        }),
        Crypt(kDecrypt, 1, u"pw", false, Text(u"\\Shop\\f\\big.qcf"), Text(u"\\Shop\\f\\big.qcf")), Error(),
        Check(u"other signature again", [this](CMyFormDlg&) { Configure({}, kOtherSignature); }),
        Check(u"no signature", [this](CMyFormDlg&) { Configure({}, nullptr); }),
        Crypt(kEncrypt, 0, u"pw", false, Text(u"text"), u"VAR(2)"), Error(),
        Crypt(kDecrypt, 1, u"pw", false, Text(u"\\Shop\\f\\keep.qcf"), Text(u"\\Shop\\f\\k.out")), Error(),
        Report({u"VAR(2)"}),
    });
    const CString notConfigured = u"\r\nThe setting ContainerSignature (section Keys) is not configured!";
    const std::vector<ErrorCopy> expected = {
        Expect(-1, u"Error decrypting file!\r\nUser signature doesn't match!", u"1.1052"),
        Expect(-1, u"Error decrypting buffer!\r\nUser signature doesn't match!", u"1.1060"),
        Expect(-1, u"Error decrypting file!", u"1.1053"),
        Expect(-1, u"Error decrypting buffer!", u"1.1061"),
        Expect(-503, u"Error encrypting file!\r\nCan't open the source file!", u"1.1026"),
        Expect(-1, u"Error decrypting file!", u"1.1053"),
        Expect(-1, u"Error decrypting file!\r\nError in encryption/decryption process!", u"1.1050"),
        Expect(-1, u"Error encrypting buffer!" + notConfigured, u"1.1063"),
        Expect(-1, u"Error decrypting file!" + notConfigured, u"1.1064"),
    };
    EXPECT_EQ(errors, expected);
    EXPECT_EQ(ReadBytes(u"\\Shop\\f\\plain.txt"), "not a container at all");
    // The failed in-place run leaves no partial temporary file behind.
    for (const auto& entry : std::filesystem::recursive_directory_iterator(Host(u"\\")))
        EXPECT_EQ(entry.path().filename().string().rfind("Temp", 0), std::string::npos) << entry.path();
    EXPECT_EQ(ReadBytes(u"\\Shop\\f\\keep.txt"), "keep me");
    EXPECT_EQ(LastReport(reports), std::vector<CString>{u""});
}

// The companion tables in the project's data database, where the module's statements
// find them.
class FiscalOperationsTest : public CryptCommandsTest {
protected:
    void SetUp() override
    {
        CryptCommandsTest::SetUp();
        project.QueryData(u"Create Table BRTER(TERPAR Text Primary Key, TERVAL Text)");
        project.QueryData(u"Create Table BRUSR(USRUSR Text Primary Key, USRACL Text, USRST3 Text)");
        project.QueryData(u"Insert Into BRTER Values('PBRQ', 'ao')");
    }
};

TEST_F(FiscalOperationsTest, OnlyTheAccessCodeWithASuffixRunsAnOperation)
{
    const std::map<std::string, std::string> values = {{"UserDataSalt", "T3st-Salt/of.32 printable chars!"},
                                                       {"MigrationPassword", "MigrationPassw0rdOf31Characters"}};
    Configure(values);
    const CString code(kAccessCode);
    const auto reports = RunRows({
        Crypt(kEncrypt, 0, Fiscal(4), false, Text(u""), u"VAR(1)"), Error(),
        Crypt(kEncrypt, 0, code + u".10", false, Text(u"abc"), u"VAR(2)"), Error(),
        Crypt(kEncrypt, 0, code, false, Text(u"abc"), u"VAR(3)"),
        Crypt(kEncrypt, 0, Fiscal(3), false, Text(u"\\lib\x08id\x08" u"1.0\x08" u"2026\x08GT\x08A\x08" u"7"), u"VAR(4)"),
        Error(),
        Crypt(kEncrypt, 0, Fiscal(9), false, Text(u""), u"VAR(5)"), Error(),
        Crypt(kEncrypt, 0, Fiscal(7), false, Text(u"secret \u00E9\x08ignored"), u"VAR(6)"), Error(),
        Crypt(kEncrypt, 0, Fiscal(8), false, u"VAR(6)", u"VAR(7)"), Error(),
        Crypt(kEncrypt, 0, Fiscal(7), false, Text(u""), u"VAR(8)"), Error(),
        Crypt(kEncrypt, 0, Fiscal(5), false, Text(u"ghost\x08pw"), u"VAR(8)"), Error(),
        Preset(), Crypt(kEncrypt, 0, Fiscal(6), false, Text(u"ghost\x08pw"), u"VAR(8)"), Error(),
        Check(u"no access code", [this, values](CMyFormDlg&) { Configure(values, kSignature, false); }),
        Crypt(kEncrypt, 0, Fiscal(4), false, Text(u"abc"), u"VAR(9)"), Error(),
        Report({u"VAR(1)", u"VAR(2)", u"VAR(3)", u"VAR(4)", u"VAR(5)", u"VAR(6)", u"VAR(7)", u"VAR(8)", u"VAR(9)"}),
    });
    ASSERT_EQ(reports.size(), 1u);
    const std::vector<CString>& r = reports[0];
    EXPECT_EQ(r[0], u"AO");
    EXPECT_EQ(OpenContainer(r[1], kAccessCode + ".10"), "abc");
    EXPECT_EQ(OpenContainer(r[2], kAccessCode), "abc");
    EXPECT_EQ(r[3], u"");
    EXPECT_EQ(r[4], u"");
    EXPECT_GE(r[5].GetLength(), 44);  // Base64 of a vector and one block at least
    EXPECT_EQ(r[6], u"secret \u00E9");
    EXPECT_EQ(r[7], u"");
    EXPECT_EQ(OpenContainer(r[8], kAccessCode + ".4"), "abc");
    // The submission (whose document is not in the companion tables here) fails with its
    // own message at the submission's location and stores nothing.
    ASSERT_EQ(errors.size(), 10u);
    EXPECT_EQ(errors[2][0], u"-1");
    EXPECT_FALSE(errors[2][1].IsEmpty());
    EXPECT_EQ(errors[2][2], u"1.1825");
    errors[2] = Success();
    const std::vector<ErrorCopy> expected = {
        Success(), Success(), Success(), Success(), Success(), Success(),
        Expect(-1, u"Unable to encrypt text with user password!", u"0"),
        Expect(-1, u"Error reading user data!\r\nUser not found.", u"0"),
        Success(), Success(),
    };
    EXPECT_EQ(errors, expected);
}

TEST_F(FiscalOperationsTest, DocumentsAreSignedAsOpensslSignsAndVerified)
{
    if (!HasTool("openssl") || !HasTool("base64"))
        GTEST_SKIP() << "openssl or base64 is not installed";
    const std::string key = Host(u"\\keys\\ao.pem");
    std::filesystem::create_directories(std::filesystem::path(key).parent_path());
    RunTool({"openssl", "genrsa", "-traditional", "-out", key, "1024"});
    RunTool({"openssl", "rsa", "-in", key, "-pubout", "-out", Host(u"\\keys\\ao.pub")});
    const std::string document = "2026-12-15;2026-12-15T10:00:00;GT A/7;0.00;";
    std::string expected = RunTool({"base64", "-w0"}, RunTool({"openssl", "dgst", "-sha1", "-sign", key}, document).output).output;
    const CString text = Text(CString(document));
    // A failed signing stores the empty signature and leaves the record cleared: the
    // project sees the failure in the signature alone. Before, it was reported as -1.
    const auto reports = RunRows({
        {33, Fields(u"VAR(1)¤1¤\"old\"")},
        Preset(), Crypt(kEncrypt, 0, Fiscal(1), false, text, u"VAR(1)"), Error(),
        Check(u"keys", [this](CMyFormDlg&) {
            Configure({{"SigningPrivateKeyAO", "\\keys\\ao.pem"}, {"SigningPublicKeyAO", "\\keys\\ao.pub"}});
        }),
        Preset(), Crypt(kEncrypt, 0, Fiscal(1), false, text, u"VAR(2)"), Error(),
        Preset(), Crypt(kEncrypt, 0, Fiscal(2), false, text, u"VAR(2)"), Error(),
        Crypt(kEncrypt, 0, Fiscal(2), false, Text(CString(document + "x")), u"VAR(2)"), Error(),
        Report({u"VAR(1)", u"VAR(2)"}),
    });
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_EQ(reports[0][0], u"");
    EXPECT_EQ(reports[0][1].ToUtf8(), expected);
    const std::vector<ErrorCopy> errorsExpected = {
        Success(), Success(), Success(),
        Expect(-1, u"Error verifying signature!\r\nErro ao verificar assinatura do documento!\r\nErro n\u00BA: 6",
               u"0"),
    };
    EXPECT_EQ(errors, errorsExpected);
}

}  // namespace
