// A per-thread store of parsed forms keyed by the exact text they were parsed from, so
// that an action or an expression that runs again (a loop, an event raised again, the
// same field in many actions) is cut only once. A parsed form depends on its text alone,
// never on the project's data, so an entry stays right for as long as it is kept; the
// store only bounds its size (it starts over when full). Each thread has its own store:
// no lock is taken on a lookup.
#pragma once

#include "platform/CString.h"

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
        const auto found = m_forms.find(text.View());
        if (found != m_forms.end() && fits(*found->second))
            return found->second;
        std::shared_ptr<const Form> form = std::make_shared<const Form>(parse(text));
        if (m_forms.size() >= kMaxEntries)
            m_forms.clear();
        m_forms.insert_or_assign(text.Str(), form);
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
    std::unordered_map<std::u16string, std::shared_ptr<const Form>, Hash, Equal> m_forms;
};
