// The host's compose table over libxkbcommon, which the desktop's programs (and Qt
// itself) read it with: the same files, found in the same order, so a sequence types here
// what it types in the desktop's other windows. A key that breaks a sequence types itself,
// as in the desktop's Qt programs.
#include "platform/ui/KeyCompose.h"

#include <QString>

#include <xkbcommon/xkbcommon-compose.h>
#include <xkbcommon/xkbcommon.h>

#include <cstdlib>
#include <vector>

namespace ui {

struct KeyComposer::Table {
    xkb_context* context = nullptr;
    xkb_compose_table* table = nullptr;
    xkb_compose_state* state = nullptr;

    ~Table()
    {
        xkb_compose_state_unref(state);
        xkb_compose_table_unref(table);
        xkb_context_unref(context);
    }
};

namespace {

// The locales to take a compose table of, in order. The C locale has none of its own:
// the desktop's programs type the sequences of en_US.UTF-8 under it (also under a "C."
// locale the host has no table for).
std::vector<std::string> TableLocales(std::string_view locale)
{
    constexpr const char* kCTable = "en_US.UTF-8";
    if (locale.empty() || locale == "C" || locale == "POSIX")
        return {kCTable};
    if (locale.substr(0, 2) == "C.")
        return {std::string(locale), kCTable};
    return {std::string(locale)};
}

}  // namespace

KeyComposer::KeyComposer(std::string_view locale)
{
    auto table = std::make_unique<Table>();
    // No include paths: the context serves the compose files alone, not keymaps.
    table->context = xkb_context_new(XKB_CONTEXT_NO_DEFAULT_INCLUDES);
    if (table->context == nullptr)
        return;
    // A host without a compose file for the locale types every key as itself; that is
    // no error to report on each start.
    xkb_context_set_log_level(table->context, XKB_LOG_LEVEL_CRITICAL);
    for (const std::string& name : TableLocales(locale)) {
        table->table = xkb_compose_table_new_from_locale(table->context, name.c_str(), XKB_COMPOSE_COMPILE_NO_FLAGS);
        if (table->table != nullptr)
            break;
    }
    if (table->table == nullptr)
        return;
    table->state = xkb_compose_state_new(table->table, XKB_COMPOSE_STATE_NO_FLAGS);
    if (table->state != nullptr)
        m_table = std::move(table);
}

KeyComposer::~KeyComposer() = default;

std::string KeyComposer::LocaleOfEnvironment()
{
    for (const char* variable : {"LC_ALL", "LC_CTYPE", "LANG"}) {
        const char* value = std::getenv(variable);
        if (value != nullptr && *value != '\0')
            return value;
    }
    return "C";
}

bool KeyComposer::HasTable() const
{
    return m_table != nullptr;
}

ComposedPress KeyComposer::Press(uint32_t keysym)
{
    ComposedPress press;
    if (!m_table || keysym == XKB_KEY_NoSymbol)
        return press;
    xkb_compose_state* state = m_table->state;
    // A modifier key changes nothing: a sequence under way goes on after it.
    if (xkb_compose_state_feed(state, keysym) == XKB_COMPOSE_FEED_IGNORED)
        return press;
    switch (xkb_compose_state_get_status(state)) {
    case XKB_COMPOSE_COMPOSING:
        press.kind = ComposedPress::Kind::Nothing;
        break;
    case XKB_COMPOSE_COMPOSED: {
        press.kind = ComposedPress::Kind::Composed;
        const int size = xkb_compose_state_get_utf8(state, nullptr, 0);
        if (size > 0) {
            std::string utf8(static_cast<size_t>(size) + 1, '\0');
            xkb_compose_state_get_utf8(state, utf8.data(), utf8.size());
            utf8.resize(static_cast<size_t>(size));
            const QString text = QString::fromUtf8(utf8.data(), static_cast<qsizetype>(utf8.size()));
            press.text.assign(reinterpret_cast<const char16_t*>(text.utf16()), static_cast<size_t>(text.size()));
        } else {
            // A sequence that makes a keysym without a character: the keysym's character.
            const uint32_t character = xkb_keysym_to_utf32(xkb_compose_state_get_one_sym(state));
            if (character == 0)
                press.kind = ComposedPress::Kind::Nothing;
            else {
                const QString text = QString::fromUcs4(reinterpret_cast<const char32_t*>(&character), 1);
                press.text.assign(reinterpret_cast<const char16_t*>(text.utf16()),
                                  static_cast<size_t>(text.size()));
            }
        }
        xkb_compose_state_reset(state);
        break;
    }
    case XKB_COMPOSE_CANCELLED:
        // The key that broke the sequence types itself; the keys before it made nothing.
        xkb_compose_state_reset(state);
        break;
    case XKB_COMPOSE_NOTHING:
        break;
    }
    return press;
}

void KeyComposer::Reset()
{
    if (m_table)
        xkb_compose_state_reset(m_table->state);
}

}  // namespace ui
