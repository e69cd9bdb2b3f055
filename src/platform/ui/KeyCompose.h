// Dead keys and compose sequences as the desktop's own programs type them: the host's
// compose table (the XKB compose files: XCOMPOSEFILE, the user's XCompose, then the
// locale's) turns the keys of a sequence into the characters they make. Which device key
// each host key is stays with KeyLayout.h; this only says what a press types.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

namespace ui {

// What a key press types once the host's compose table has seen it.
struct ComposedPress {
    enum class Kind {
        Itself,    // what the layout gives the key: no sequence, or the key ended one that made nothing
        Nothing,   // the key began or went on with a sequence: it types nothing yet
        Composed,  // the key ended a sequence: `text` is what it made
    };
    Kind kind = Kind::Itself;
    std::u16string text;
};

// The compose state of one keyboard. Made without a table (the host has no compose file
// for the locale, or it cannot be read), every key types itself.
class KeyComposer {
public:
    // The table the desktop's programs take for `locale` (a locale name as the
    // environment gives it; empty is "C"). The C and POSIX locales take the table of
    // en_US.UTF-8, as the desktop's programs do.
    explicit KeyComposer(std::string_view locale);
    ~KeyComposer();
    KeyComposer(const KeyComposer&) = delete;
    KeyComposer& operator=(const KeyComposer&) = delete;

    // The locale of the keyboard's characters: LC_ALL, else LC_CTYPE, else LANG, else "C".
    static std::string LocaleOfEnvironment();

    bool HasTable() const;
    // A press of the key that gives `keysym` (the X keysym of the layout's character or
    // named key; 0 unknown). Modifier keys leave a sequence as it is.
    ComposedPress Press(uint32_t keysym);
    // Drops a sequence under way (a key with Control or Alt is no part of one).
    void Reset();

private:
    struct Table;
    std::unique_ptr<Table> m_table;
};

}  // namespace ui
