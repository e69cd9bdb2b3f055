// The file and system commands as the qclient executable runs them, headless, on a device the
// project tool makes: numbered files written and read line by line to their end, whole files
// with the control-code notation, the file test, a folder copied twice, an archive made,
// listed and extracted, INI keys, a registry value, the XML root's attribute names, the
// terminal code and a script. Each step's error code, its location and VAR(1) go into a
// data table of the project itself.
#include "FoundTable.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

namespace {

using program_test::Actions;
using program_test::Quoted;
using testing_support::TempDir;

// The error code, its location and VAR(1) into the table FOUND, under `name`.
void Note(Actions& actions, const std::string& name)
{
    program_test::NoteError(actions, name, {{"ANSWER", "VAR(1)"}});
}

TEST(FileAndSystemCommandsThroughTheProgramTest, EachCommandLeavesItsValueAndRecordInTheProjectsTable)
{
    TempDir device;
    Actions actions;
    const std::string lines = Quoted("\\Work\\lines.txt");
    const std::string lineEnd = Quoted("<13><10>");
    // Numbered files: a UTF-16 file of two lines, read back line by line past its end.
    actions.Add(99, {"FILE(1)", lines, "2", "1"});
    actions.Add(102, {"FILE(1)", Quoted("ab"), lineEnd, "0"});
    actions.Add(102, {"FILE(1)", Quoted("cd"), lineEnd, "0"});
    actions.Add(104, {"FILE(1)"});
    actions.Add(99, {"FILE(65537)", lines, "1", "1"});
    for (const char* name : {"line 1", "line 2", "line end"}) {
        actions.Add(100, {"FILE(1)", "VAR(1)", "", lineEnd, "0"});
        Note(actions, name);
    }
    actions.Add(104, {"FILE(1)"});
    actions.Add(104, {"FILE(1)"});
    Note(actions, "closed twice");
    // Whole files: the line ends in the <n> notation; UTF-8 up to a decoded zero.
    actions.Add(444, {lines, "VAR(1)", "1", "1"});
    Note(actions, "whole");
    actions.Add(445, {Quoted("\\Work\\made\\u8.txt"), Quoted("x<0>y"), "3", "1"});
    actions.Add(444, {Quoted("\\Work\\made\\u8.txt"), "VAR(1)", "3", "0"});
    Note(actions, "utf-8 zero");
    actions.Add(115, {Quoted("\\Work\\*.txt"), "VAR(1)"});
    Note(actions, "file test");
    // A folder copied twice without overwrite: the second run stops at the first file.
    actions.Add(40, {Quoted("\\Work\\"), Quoted("\\Copy\\"), "0"});
    Note(actions, "copy");
    actions.Add(40, {Quoted("\\Work\\"), Quoted("\\Copy\\"), "0"});
    Note(actions, "copy again");
    // An archive made, listed, extracted by name without case, and asked for a missing entry.
    actions.Add(267, {Quoted("\\Work\\a.zip"), lines});
    actions.Add(269, {Quoted("\\Work\\a.zip"), "VAR(1)", "VAR(2)", Quoted(";")});
    Note(actions, "zip list");
    actions.Add(268, {Quoted("\\Work\\a.zip"), "0", Quoted("LINES.TXT"), Quoted("\\Out\\l.txt")});
    actions.Add(115, {Quoted("\\Out\\l.txt"), "VAR(1)"});
    Note(actions, "unzip by name");
    actions.Add(268, {Quoted("\\Work\\a.zip"), "5", Quoted(""), Quoted("\\Out\\m.txt")});
    Note(actions, "unzip past end");
    // INI keys and a registry value of type 4, read back with its type.
    actions.Add(55, {Quoted("\\Work\\s.ini"), Quoted("Sec"), Quoted("Key"), Quoted("true")});
    actions.Add(56, {Quoted("\\Work\\s.ini"), Quoted("Sec"), Quoted("Key"), "VAR(1)", Quoted("none")});
    Note(actions, "ini");
    const std::string value = Quoted("HKEY_CURRENT_USER\\Software\\Files\\Port");
    actions.Add(239, {value, "4", Quoted("1"), Quoted("")});
    actions.Add(238, {value, "VAR(1)", "VAR(2)", Quoted("")});
    Note(actions, "registry type");
    actions.Add(238, {Quoted("HKEY_CURRENT_CONFIG\\Port"), "VAR(1)", "VAR(2)", Quoted("")});
    Note(actions, "registry root");
    // The root element's attribute names, the terminal code and a script.
    actions.Add(275, {Quoted("<r id='1' state='x'/>"), "VAR(1)", "VAR(2)", Quoted(";")});
    Note(actions, "xml names");
    actions.Add(222, {"105"});
    actions.Add(223, {"VAR(1)"});
    Note(actions, "terminal");
    actions.Add(57, {"", "", "VAR(1)", "6 * 7", ""});
    Note(actions, "script");
    actions.Add(16, {});
    const program_test::FoundProject project(device, "Files", "files-data-key",
                                             program_test::ErrorColumns({{"ANSWER", 40}}));
    ASSERT_TRUE(project.Make(actions));
    const std::filesystem::path& root = project.Root();

    const testing_support::Rows found = project.RunAndRead();
    const testing_support::Rows expected = {
        {u"line 1", u"0", u"", u"ab"},
        {u"line 2", u"0", u"", u"cd"},
        {u"line end", u"-512", u"1.398", u"cd"},
        {u"closed twice", u"-511", u"1.404", u"cd"},
        {u"whole", u"0", u"", u"ab<13><10>cd<13><10>"},
        {u"utf-8 zero", u"0", u"", u"x"},
        {u"file test", u"0", u"", u"1"},
        {u"copy", u"0", u"", u"1"},
        {u"copy again", u"-501", u"1.120", u"1"},
        {u"zip list", u"0", u"", u"lines.txt"},
        {u"unzip by name", u"0", u"", u"1"},
        {u"unzip past end", u"-507", u"1.1118", u"1"},
        {u"ini", u"0", u"", u"true"},
        {u"registry type", u"0", u"", u"4"},
        {u"registry root", u"-6", u"1.832", u"4"},
        {u"xml names", u"0", u"", u"id;state"},
        {u"terminal", u"0", u"", u"105"},
        {u"script", u"0", u"", u"42"},
    };
    EXPECT_EQ(found, expected);
    EXPECT_TRUE(std::filesystem::exists(root / "Copy" / "lines.txt"));
    EXPECT_TRUE(std::filesystem::exists(root / "Copy" / "made" / "u8.txt"));
    EXPECT_FALSE(std::filesystem::exists(root / "Out" / "m.txt"));
}

}  // namespace
