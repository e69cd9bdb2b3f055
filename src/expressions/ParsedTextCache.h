// A per-thread store of parsed forms keyed by the exact text they were parsed from, so
// that an action or an expression that runs again (a loop, an event raised again, the
// same field in many actions) is cut only once. A parsed form depends on its text alone,
// never on the project's data, so an entry stays right for as long as it is kept; the
// store only bounds its size (it starts over when full). Each thread has its own store:
// no lock is taken on a lookup.
#pragma once

#include "platform/CString.h"

#include <array>
#include <cstddef>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>

template <typename Form>
class ParsedTextCache {
public:
    // The parsed form of the text: the kept one when `fits` accepts it (a form parsed
    // with other settings, such as another nesting depth, is replaced), else parse(text)
    // kept from now on. Shared so that a form stays alive while a nested evaluation
    // refills the store.
    template <typename Parse, typename Fits>
    std::shared_ptr<const Form> Find(const CString& text, Parse&& parse, Fits&& fits)
    {
        const std::u16string_view key = text.View();
        // The last few texts looked up are checked first, without hashing: a loop runs
        // the same few texts over and over.
        for (const Recent& recent : m_recent) {
            if (recent.form != nullptr && Equal()(recent.text, key) && fits(*recent.form))
                return recent.form;
        }
        const auto found = m_forms.find(key);
        if (found != m_forms.end() && fits(*found->second)) {
            Remember(found->first, found->second);
            return found->second;
        }
        std::shared_ptr<const Form> form = std::make_shared<const Form>(parse(text));
        if (m_forms.size() >= kMaxEntries) {
            m_forms.clear();
            m_recent = {};
        }
        const auto [kept, added] = m_forms.insert_or_assign(text.Str(), form);
        (void)added;
        Remember(kept->first, form);
        return form;
    }
    template <typename Parse>
    std::shared_ptr<const Form> Find(const CString& text, Parse&& parse)
    {
        return Find(text, std::forward<Parse>(parse), [](const Form&) { return true; });
    }

private:
    static constexpr std::size_t kMaxEntries = 8192;

    struct Hash {
        using is_transparent = void;
        std::size_t operator()(std::u16string_view text) const { return std::hash<std::u16string_view>()(text); }
    };
    struct Equal {
        using is_transparent = void;
        bool operator()(std::u16string_view left, std::u16string_view right) const
        {
            // Byte equality is unit equality; memcmp compares in wide steps.
            return left.size() == right.size() &&
                   std::memcmp(left.data(), right.data(), left.size() * sizeof(char16_t)) == 0;
        }
    };
    // A text kept in the store (a view of its key, valid until the store starts over)
    // and its form.
    struct Recent {
        std::u16string_view text;
        std::shared_ptr<const Form> form;
    };
    static constexpr std::size_t kRecentEntries = 4;

    void Remember(const std::u16string& text, const std::shared_ptr<const Form>& form)
    {
        for (Recent& recent : m_recent) {
            if (recent.form != nullptr && recent.text.data() == text.data()) {
                recent.form = form;
                return;
            }
        }
        m_recent[m_nextRecent] = Recent{text, form};
        m_nextRecent = (m_nextRecent + 1) % kRecentEntries;
    }

    std::unordered_map<std::u16string, std::shared_ptr<const Form>, Hash, Equal> m_forms;
    std::array<Recent, kRecentEntries> m_recent{};
    std::size_t m_nextRecent = 0;
};
