// Values as the program takes them, run by the qclient executable headless on a device the
// project tool makes: a whole-file write (445) to a name longer than a folder entry, the
// conversion (182) of an RGBA PNG and a colour JPEG of 6000 x 6000 pixels, and HTTP
// requests (279) with the time-out -1 and then 0 against a server that answers after 2 s.
// The error variables go into a data table of the project itself.
#include "FoundTable.h"
#include "foundation/CipherSettings.h"
#include "foundation/StringCipher.h"
#include "support/LargePictures.h"
#include "support/PythonPeer.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

namespace {

using program_test::Actions;
using testing_support::PythonPeer;
using testing_support::TempDir;

// The error code, its location and the first variable into the table FOUND, under `name`.
void Note(Actions& actions, const std::string& name)
{
    program_test::NoteError(actions, name, {{"ANSWER", "VAR(1)"}});
}

// The 26 fields of an HTTP request (279) to 127.0.0.1:port/slow with the time-out.
std::vector<std::string> HttpFields(int port, const std::string& timeout)
{
    const std::string noPassword = ScrambleText(u"\"\"", StoredPasswordKey()).ToUtf8();
    std::map<int, std::string> fields{{1, "\"http://127.0.0.1\""}, {2, "\"/slow\""}, {3, std::to_string(port)},
                                      {4, "1"},  {6, noPassword},  {7, "1"},  {10, "VAR(1)"}, {11, ""},
                                      {12, "0"}, {13, "VAR(2)"},   {14, "VAR(3)"}, {15, "VAR(4)"}, {16, "0"},
                                      {17, timeout}, {18, "0"},    {19, ""},  {21, noPassword}, {24, "0"}, {26, "0"}};
    std::vector<std::string> list;
    for (int number = 1; number <= 26; ++number)
        list.push_back(fields.count(number) != 0 ? fields[number] : "\"\"");
    return list;
}

// The faults: 445 to a name of 300 characters failed with -508 at 1.1966, when the whole
// text was put in place; both pictures failed with -14 (Qt's decode limit of 128 MiB,
// below the program's own bound); a time-out of -1 was rounded in 32 bits to 1 s, so the
// request failed with 12002, and the 279 with 0 after it took that 1 s too.
TEST(ValuesAsThePartsGiveThemTest, NamesPicturesAndTimeOutsThroughTheProgram)
{
    if (!PythonPeer::HasModule("http.server"))
        GTEST_SKIP() << "python3 is not installed";
    TempDir device;
    PythonPeer web;
    device.WriteFile("script.json", R"({"/slow": {"delay": 2}})");
    ASSERT_TRUE(web.Start("web_peer.py", {"--script", (device.Path() / "script.json").string(), "--log",
                                          (device.Path() / "requests.log").string()}));
    const std::string longName = std::string(296, 'n') + ".txt";
    Actions actions;
    actions.Add(445, {"\"\\" + longName + "\"", "\"text\"", "3", "0"});
    Note(actions, "long name");
    actions.Add(182, {"\"\\big.png\"", "0", "\"\\png.jpg\"", "2", "10"});
    Note(actions, "png");
    actions.Add(182, {"\"\\big.jpg\"", "0", "\"\\jpeg.jpg\"", "2", "10"});
    Note(actions, "jpeg");
    actions.Add(279, HttpFields(web.Port(), "-1"));
    Note(actions, "279 -1");
    actions.Add(279, HttpFields(web.Port(), "0"));
    Note(actions, "279 0");
    actions.Add(16, {});
    const program_test::FoundProject project(device, "Values", "values-data-key",
                                             program_test::ErrorColumns({{"ANSWER", 40}}));
    ASSERT_TRUE(project.Make(actions));
    const std::filesystem::path& root = project.Root();
    std::ofstream(root / "big.png", std::ios::binary) << testing_support::ZeroRgbaPng(6000, 6000);
    std::ofstream(root / "big.jpg", std::ios::binary) << testing_support::GreyColourJpeg(6000, 6000);

    // Four pictures of 36 million pixels each pass through the program's own pixel loops.
    const testing_support::Rows found = project.RunAndRead(240);
    const testing_support::Rows expected = {
        {u"long name", u"-503", u"1.1541", u""},
        {u"png", u"0", u"", u""},
        {u"jpeg", u"0", u"", u""},
        {u"279 -1", u"0", u"", u"hello"},
        {u"279 0", u"0", u"", u"hello"},
    };
    EXPECT_EQ(found, expected);
    for (const auto& entry : std::filesystem::directory_iterator(root))
        EXPECT_NE(entry.path().filename().string().rfind("nnnnnnnn", 0), 0u) << "nothing of the long name";
    EXPECT_TRUE(std::filesystem::exists(root / "png.jpg"));
    EXPECT_TRUE(std::filesystem::exists(root / "jpeg.jpg"));
}

}  // namespace
