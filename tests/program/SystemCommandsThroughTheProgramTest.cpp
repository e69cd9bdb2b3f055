// System and companion commands as the qclient executable runs them headless on a device
// the project tool makes: a program's exit code (48) and one that cannot start, a pause (54)
// that leaves the error record alone, the critical sections (248-250), a text enciphered and
// deciphered again (306, 307), a digest (333), the no-operation (157) that keeps an error,
// the thread priority (372), the battery's state (199) from a tree of power supplies, the
// camera program of the working folder (224) with an answer and with a host's "not enough
// memory" status, and a companion file that is not there (317 and the "BRQ:" attach, 300),
// which is never made. The error variables go into a data table of the project itself.
#include "FoundTable.h"
#include "foundation/CipherSettings.h"
#include "foundation/StringCipher.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <tuple>
#include <vector>

namespace {

using program_test::Actions;
using testing_support::TempDir;

// The error code, its location and VAR(1) into the table FOUND, under `name`.
void Note(Actions& actions, const std::string& name)
{
    program_test::NoteError(actions, name, {{"ANSWER", "VAR(1)"}});
}

// A password field as a project stores it: the scrambled text of the expression.
std::string Password(const char16_t* expression)
{
    return ScrambleText(expression, StoredPasswordKey()).ToUtf8();
}

// The camera command with the exit status the stand-in camera program ends with.
std::vector<std::string> Camera(const std::string& status)
{
    return {"0", "0", "0", "0", "0", "0", "\"" + status + "\"", "\"\"", "\"\"", "VAR(1)"};
}

TEST(SystemCommandsThroughTheProgramTest, ProcessesLocksCiphersCameraAndCompanionFiles)
{
    TempDir device;
    Actions actions;
    actions.Add(48, {"\"\\exits\"", "\"7 two\"", "1", "VAR(1)"});
    Note(actions, "48 exit");
    actions.Add(48, {"\"\\none\"", "\"\"", "1", "VAR(1)"});
    actions.Add(54, {"20", "1"});
    Note(actions, "54 keeps");
    actions.Add(248, {"CRIT_SEC(3)", "0"});
    actions.Add(250, {"CRIT_SEC(3)", "VAR(1)"});
    Note(actions, "250 own");
    actions.Add(249, {"CRIT_SEC(3)"});
    actions.Add(249, {"CRIT_SEC(3)"});
    Note(actions, "249 twice");
    actions.Add(248, {"crit_sec(11)", "0"});
    Note(actions, "248 11");
    actions.Add(48, {"\"\\none\"", "\"\"", "1", "VAR(1)"});
    actions.Add(157, {"anything"});
    Note(actions, "157 keeps");
    actions.Add(372, {"4"});
    Note(actions, "372 4");
    actions.Add(199, {"", "VAR(1)"});
    Note(actions, "199 state");
    actions.Add(306, {"0", Password(u"\"pw\""), "0", "\"abc\"", "VAR(2)", "0"});
    actions.Add(307, {"0", Password(u"\"pw\""), "0", "VAR(2)", "VAR(1)", "0"});
    Note(actions, "crypt");
    actions.Add(333, {"3", "0", "0", "\"abc\"", "VAR(1)"});
    Note(actions, "digest");
    actions.Add(224, Camera("0"));
    Note(actions, "camera 0");
    actions.Add(224, Camera("14"));
    Note(actions, "camera 14");
    actions.Add(317, {"\"\\nobrq.db\"", "10", "VAR(1)"});
    Note(actions, "317 missing");
    actions.Add(300, {"", "\"Brq\"", "\"\\nobrq.db\"", Password(u"\"BRQ:\""), ""});
    Note(actions, "300 missing");
    actions.Add(16, {});
    const program_test::FoundProject project(device, "System", "system-data-key",
                                             program_test::ErrorColumns({{"ANSWER", 80}}));
    ASSERT_TRUE(project.Make(actions));
    const std::filesystem::path& root = project.Root();

    // The containers' signature, a setting of this build; the camera program of the
    // working folder ends with the status it is given; its answer of an earlier capture.
    std::filesystem::create_directories(root / "Windows");
    // The host's power supplies: mains and a charging battery at 72 %.
    const std::filesystem::path supplies = device.Path() / "supplies";
    for (const auto& [entry, file, value] :
         std::vector<std::tuple<std::string, std::string, std::string>>{{"AC", "type", "Mains"},
                                                                       {"AC", "online", "1"},
                                                                       {"BAT0", "type", "Battery"},
                                                                       {"BAT0", "status", "Charging"},
                                                                       {"BAT0", "capacity", "72"}}) {
        std::filesystem::create_directories(supplies / entry);
        std::ofstream(supplies / entry / file) << value << "\n";
    }
    std::ofstream(root / "Windows" / "qclient.ini", std::ios::app)
        << "[Keys]\r\nContainerSignature=3141592653589793238\r\n[Device]\r\nPowerSupplies=" << supplies.string()
        << "\r\n";
    // A program that ends with its first argument when it has two.
    std::ofstream(root / "exits") << "#!/bin/sh\n[ $# -eq 2 ] && exit \"$1\"\nexit 1\n";
    std::ofstream(root / "CameraCapture") << "#!/bin/sh\nexit \"$7\"\n";
    for (const char* program : {"exits", "CameraCapture"})
        std::filesystem::permissions(root / program, std::filesystem::perms::owner_all);
    const std::u16string answer = u"\uFEFF\\photo.jpg";
    std::ofstream(root / "CameraCaptureR.txt", std::ios::binary)
        .write(reinterpret_cast<const char*>(answer.data()), static_cast<std::streamsize>(answer.size() * 2));

    const testing_support::Rows found = project.RunAndRead();
    const testing_support::Rows expected = {
        {u"48 exit", u"0", u"", u"7"},
        {u"54 keeps", u"-4", u"1.147", u"7"},
        {u"250 own", u"0", u"", u"0"},
        {u"249 twice", u"-1", u"1.885", u"0"},
        {u"248 11", u"-6", u"1.882", u"0"},
        {u"157 keeps", u"-4", u"1.147", u"0"},
        {u"372 4", u"0", u"", u"0"},
        {u"199 state", u"0", u"", u"5"},
        {u"crypt", u"0", u"", u"abc"},
        {u"digest", u"0", u"", u"BA7816BF8F01CFEA414140DE5DAE2223B00361A396177A9CB410FF61F20015AD"},
        {u"camera 0", u"0", u"", u"\\photo.jpg"},
        {u"camera 14", u"-5", u"1.729", u"\\photo.jpg"},
        {u"317 missing", u"-101", u"1.1122;6.3", u"\\photo.jpg"},
        {u"300 missing", u"-109", u"1.1076", u"\\photo.jpg"},
    };
    EXPECT_EQ(found, expected);
    // Neither the channel nor the administrator check made the companion file.
    EXPECT_FALSE(std::filesystem::exists(root / "nobrq.db"));
}

}  // namespace
