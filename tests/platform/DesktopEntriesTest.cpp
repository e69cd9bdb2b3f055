// The freedesktop.org association lists and desktop entries as the host's default
// applications are found from them: ids in order and only safe ones, the entry's keys with
// their escapes undone, and Exec lines split into argument vectors with their codes.
#include "platform/DesktopEntries.h"

#include <gtest/gtest.h>

namespace {

TEST(DesktopEntries, AssociationListsGiveTheSafeIdsOfTheTypeInOrder)
{
    const std::string list = "# defaults\n[Added Associations]\ntext/plain=added.desktop\n"
                             "[Default Applications]\n text/plain = first.desktop; ../up.desktop;sub/x.desktop;"
                             ".hidden.desktop;notes.txt;second.desktop\ntext/plainer=other.desktop\n"
                             "[Default Applications-extra]\ntext/plain=ignored.desktop\n";
    EXPECT_EQ(platform::AssociatedApplications(list, "Default Applications", "text/plain"),
              (std::vector<std::string>{"first.desktop", "second.desktop"}));
    EXPECT_EQ(platform::AssociatedApplications(list, "Added Associations", "text/plain"),
              (std::vector<std::string>{"added.desktop"}));
    EXPECT_TRUE(platform::AssociatedApplications(list, "Default Applications", "image/png").empty());
    EXPECT_TRUE(platform::AssociatedApplications("text/plain=a.desktop", "Default Applications", "text/plain").empty())
        << "a key before any group belongs to none";
}

TEST(DesktopEntries, TheEntryGroupAndItsEscapedValues)
{
    const auto entry = platform::ParseDesktopEntry(
        "[Desktop Action edit]\nExec=other\n[Desktop Entry]\r\nType=Application\r\nName=My\\sEditor\n"
        "Name[de]=Mein Editor\nIcon=ed\nExec=ed\\s\\\\x\nHidden=true\n");
    ASSERT_TRUE(entry);
    EXPECT_EQ(entry->type, "Application");
    EXPECT_EQ(entry->name, "My Editor");
    EXPECT_EQ(entry->icon, "ed");
    EXPECT_EQ(entry->exec, "ed \\x");
    EXPECT_TRUE(entry->hidden);
    EXPECT_FALSE(platform::ParseDesktopEntry("[Other]\nExec=x\n"));
}

TEST(DesktopEntries, ExecLinesBecomeArgumentVectors)
{
    const struct {
        const char* exec;
        std::vector<std::string> arguments;  // empty: refused
    } cases[] = {
        {"editor %f", {"editor", "/d/a b.txt"}},
        {"editor --file=%u --title=%c %i %k", {"editor", "--file=/d/a b.txt", "--title=Ed", "--icon", "ed", "/x.desktop"}},
        {"viewer %F", {"viewer", "/d/a b.txt"}},
        {"\"/opt/my app/run\" \"a \\\"q\\\" \\$HOME \\\\ `x`\" %U", {"/opt/my app/run", "a \"q\" $HOME \\ `x`", "/d/a b.txt"}},
        {"plain", {"plain", "/d/a b.txt"}},                      // no code: the target comes last
        {"tool %d %D %n %N %v %m 100%%", {"tool", "100%", "/d/a b.txt"}},  // deprecated codes vanish
        {"sh -c 'rm -rf $HOME' %f", {"sh", "-c", "'rm", "-rf", "$HOME'", "/d/a b.txt"}},  // no shell: words as written
        {"bad \"open %f", {}},
        {"bad --x=%U", {}},
        {"bad %z", {}},
        {"bad %", {}},
        {"", {}},
        {"   ", {}},
        {"\"\" %f", {}},
        // Codes inside quotes would make the target words of the quoted text (a shell
        // reads "viewer %f" as a command line): the line is refused, %% alone stands.
        {"sh -c \"viewer %f\"", {}},
        {"sh -c \"viewer %u; true\"", {}},
        {"app \"%f\"", {}},
        {"app \"%F\"", {}},
        {"app --name=\"%c\"", {}},
        {"app \"%i\"", {}},
        {"app \"100%%\" %f", {"app", "100%", "/d/a b.txt"}},
        // A code outside the quotes of a word that holds quotes would land inside the
        // quoted text the word makes (a script for sh -c): the line is refused.
        {"app \"--title=x\"%f", {}},
        {"sh -c \"cat \"%f\" >> f\"", {}},
    };
    platform::DesktopEntry entry;
    entry.name = "Ed";
    entry.icon = "ed";
    for (const auto& c : cases) {
        entry.exec = c.exec;
        const auto arguments = platform::ExecArguments(entry, "/d/a b.txt", "/x.desktop");
        if (c.arguments.empty()) {
            EXPECT_FALSE(arguments) << c.exec;
        } else {
            ASSERT_TRUE(arguments) << c.exec;
            EXPECT_EQ(*arguments, c.arguments) << c.exec;
        }
    }
}

}  // namespace
