// Dead keys and compose sequences through the host's compose table: what each press of a
// sequence types, which table the desktop's order of files picks (the XCOMPOSEFILE file,
// the user's XCompose, the locale's, en_US.UTF-8's under the C locale), and a host
// without a table, where every key types itself.
#include "platform/ui/KeyCompose.h"

#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <xkbcommon/xkbcommon-keysyms.h>

#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

namespace {

using ui::ComposedPress;
using ui::KeyComposer;

// Sets (or, for nullopt, unsets) an environment variable for the test's time.
class ScopedVariable {
public:
    ScopedVariable(const char* name, std::optional<std::string> value) : m_name(name)
    {
        if (const char* old = std::getenv(name))
            m_old = old;
        if (value)
            setenv(name, value->c_str(), 1);
        else
            unsetenv(name);
    }
    ~ScopedVariable()
    {
        if (m_old)
            setenv(m_name, m_old->c_str(), 1);
        else
            unsetenv(m_name);
    }
    ScopedVariable(const ScopedVariable&) = delete;
    ScopedVariable& operator=(const ScopedVariable&) = delete;

private:
    const char* m_name;
    std::optional<std::string> m_old;
};

// The user's own compose files out of the way: a home and a configuration folder without
// them, no XCOMPOSEFILE. The system's files are those the host's X locale data brings.
struct NoUserComposeFiles {
    testing_support::TempDir home;
    ScopedVariable homeVariable{"HOME", home.Path().string()};
    ScopedVariable configVariable{"XDG_CONFIG_HOME", (home.Path() / "config").string()};
    ScopedVariable fileVariable{"XCOMPOSEFILE", std::nullopt};
    ScopedVariable directoryVariable{"XLOCALEDIR", std::nullopt};
};

// What each press of `keysyms` types, one text a press: "-" for nothing, "=" for the
// key's own character, else the text made.
std::vector<std::u16string> Typed(KeyComposer& composer, const std::vector<uint32_t>& keysyms)
{
    std::vector<std::u16string> typed;
    for (const uint32_t keysym : keysyms) {
        const ComposedPress press = composer.Press(keysym);
        switch (press.kind) {
        case ComposedPress::Kind::Nothing: typed.push_back(u"-"); break;
        case ComposedPress::Kind::Itself: typed.push_back(u"="); break;
        case ComposedPress::Kind::Composed: typed.push_back(press.text); break;
        }
    }
    return typed;
}

std::string Shown(const std::vector<std::u16string>& typed)
{
    std::string shown;
    for (const std::u16string& text : typed) {
        if (!shown.empty())
            shown += ' ';
        for (const char16_t unit : text)
            shown += unit < 0x80 ? std::string(1, static_cast<char>(unit)) : "U+" + std::to_string(unit);
    }
    return shown;
}

TEST(KeyComposeTest, DeadKeysAndComposeSequencesTypeWhatTheyMake)
{
    NoUserComposeFiles noUserFiles;
    struct Case {
        const char* name;
        std::vector<uint32_t> keysyms;
        std::vector<std::u16string> typed;
    };
    const Case cases[] = {
        {"acute, e", {XKB_KEY_dead_acute, XKB_KEY_e}, {u"-", u"é"}},
        {"circumflex, o", {XKB_KEY_dead_circumflex, XKB_KEY_o}, {u"-", u"ô"}},
        {"grave, a", {XKB_KEY_dead_grave, XKB_KEY_a}, {u"-", u"à"}},
        {"circumflex, space", {XKB_KEY_dead_circumflex, XKB_KEY_space}, {u"-", u"^"}},
        {"diaeresis, e", {XKB_KEY_dead_diaeresis, XKB_KEY_e}, {u"-", u"ë"}},
        {"acute, Shift, E: Shift keeps the sequence", {XKB_KEY_dead_acute, XKB_KEY_Shift_L, XKB_KEY_E},
         {u"-", u"=", u"É"}},
        {"acute twice: the accent itself", {XKB_KEY_dead_acute, XKB_KEY_dead_acute}, {u"-", u"´"}},
        {"the Compose key, o, c", {XKB_KEY_Multi_key, XKB_KEY_o, XKB_KEY_c}, {u"-", u"-", u"©"}},
        // A key that makes nothing with the dead key types itself; the next starts afresh.
        {"acute, q, e", {XKB_KEY_dead_acute, XKB_KEY_q, XKB_KEY_e}, {u"-", u"=", u"="}},
        {"plain letters", {XKB_KEY_e, XKB_KEY_a, XKB_KEY_Shift_L, XKB_KEY_A}, {u"=", u"=", u"=", u"="}},
        {"a sequence after a made one", {XKB_KEY_dead_grave, XKB_KEY_e, XKB_KEY_dead_acute, XKB_KEY_e},
         {u"-", u"è", u"-", u"é"}},
        {"an unknown key", {0, XKB_KEY_e}, {u"=", u"="}},
    };
    // The C locale has the sequences of en_US.UTF-8, as have the locales of these layouts.
    for (const char* locale : {"C", "POSIX", "", "C.UTF-8", "de_DE.UTF-8", "fr_FR.UTF-8"}) {
        KeyComposer composer(locale);
        ASSERT_TRUE(composer.HasTable()) << "no compose table for \"" << locale
                                         << "\" (Debian: libx11-data has the files)";
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(locale) + ": " + c.name);
            EXPECT_EQ(Shown(Typed(composer, c.keysyms)), Shown(c.typed));
        }
    }
}

TEST(KeyComposeTest, AResetDropsTheSequenceUnderWay)
{
    NoUserComposeFiles noUserFiles;
    KeyComposer composer("C");
    ASSERT_TRUE(composer.HasTable());
    EXPECT_EQ(Shown(Typed(composer, {XKB_KEY_dead_acute})), "-");
    composer.Reset();
    EXPECT_EQ(Shown(Typed(composer, {XKB_KEY_e})), "=");
}

// The desktop's order of files: XCOMPOSEFILE before all, the user's XCompose before the
// locale's; a file that includes the locale's keeps its sequences.
TEST(KeyComposeTest, TheTableIsTheOneTheDesktopsProgramsRead)
{
    NoUserComposeFiles noUserFiles;
    const std::vector<uint32_t> keys = {XKB_KEY_dead_acute, XKB_KEY_e, XKB_KEY_dead_grave, XKB_KEY_a};
    const std::string own = "include \"%L\"\n<dead_acute> <e> : \"X\"\n";
    {
        const auto file = noUserFiles.home.WriteFile("elsewhere/compose", own);
        ScopedVariable variable("XCOMPOSEFILE", file.string());
        KeyComposer composer("C");
        EXPECT_EQ(Shown(Typed(composer, keys)), "- X - " + Shown({u"à"})) << "XCOMPOSEFILE";
    }
    {
        noUserFiles.home.WriteFile(".XCompose", "include \"%L\"\n<dead_acute> <e> : \"Y\"\n");
        KeyComposer composer("de_DE.UTF-8");
        EXPECT_EQ(Shown(Typed(composer, keys)), "- Y - " + Shown({u"à"})) << "~/.XCompose";
    }
}

// A host without a compose table for its locale (no file for the locale, no X locale
// data at all): every key types itself, dead keys as they did without compose.
TEST(KeyComposeTest, WithoutATableEveryKeyTypesItself)
{
    NoUserComposeFiles noUserFiles;
    struct Case {
        const char* name;
        const char* locale;
        std::optional<std::string> localeDirectory;
    };
    const std::string empty = noUserFiles.home.Path().string();
    const Case cases[] = {
        {"a locale without a compose file", "xx_YY.UTF-8", std::nullopt},
        {"no X locale data, the C locale", "C", empty},
        {"no X locale data, a German locale", "de_DE.UTF-8", empty},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScopedVariable directory("XLOCALEDIR", c.localeDirectory);
        KeyComposer composer(c.locale);
        EXPECT_FALSE(composer.HasTable());
        EXPECT_EQ(Shown(Typed(composer, {XKB_KEY_dead_acute, XKB_KEY_e, XKB_KEY_Multi_key, XKB_KEY_o})),
                  "= = = =");
        composer.Reset();
    }
}

TEST(KeyComposeTest, TheLocaleIsTheEnvironmentsForCharacters)
{
    struct Case {
        std::optional<std::string> all, ctype, lang;
        const char* expected;
    };
    const Case cases[] = {
        {"fr_FR.UTF-8", "de_DE.UTF-8", "tr_TR.UTF-8", "fr_FR.UTF-8"},
        {"", "de_DE.UTF-8", "tr_TR.UTF-8", "de_DE.UTF-8"},
        {std::nullopt, std::nullopt, "tr_TR.UTF-8", "tr_TR.UTF-8"},
        {std::nullopt, "", "", "C"},
        {std::nullopt, std::nullopt, std::nullopt, "C"},
    };
    for (const Case& c : cases) {
        ScopedVariable all("LC_ALL", c.all);
        ScopedVariable ctype("LC_CTYPE", c.ctype);
        ScopedVariable lang("LANG", c.lang);
        EXPECT_EQ(KeyComposer::LocaleOfEnvironment(), c.expected);
    }
}

}  // namespace
