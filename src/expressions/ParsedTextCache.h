// A per-thread store of parsed forms keyed by the exact text they were parsed from, so
// that an action or an expression that runs again (a loop, an event raised again, the
// same field in many actions) is cut only once. A parsed form depends on its text alone,
// never on the project's data, so an entry stays right for as long as it is kept; the
// store only bounds its size (it starts over when full). Each thread has its own store:
// no lock is taken on a lookup, and a form found is held without any shared count (a
// lookup in a loop touches no memory another thread may write).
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
#include <vector>

template <typename Form>
class ParsedTextCache {
public:
    // A form found, kept alive while this lives: a store that starts over or replaces the
    // form meanwhile (a nested evaluation that refills it) sets the form aside until the
    // last Held of the store is gone. Lives on the store's thread, inside its lifetime.
    class Held {
    public:
        Held(Held&& other) noexcept : m_cache(std::exchange(other.m_cache, nullptr)), m_form(other.m_form) {}
        Held(const Held&) = delete;
        Held& operator=(const Held&) = delete;
        Held& operator=(Held&&) = delete;
        ~Held()
        {
            if (m_cache != nullptr)
                m_cache->Let();
        }
        const Form& operator*() const { return *m_form; }
        const Form* operator->() const { return m_form; }
        const Form* get() const { return m_form; }

    private:
        friend class ParsedTextCache;
        Held(ParsedTextCache& cache, const Form* form) : m_cache(&cache), m_form(form) { ++cache.m_held; }
        ParsedTextCache* m_cache;
        const Form* m_form;
    };

    ParsedTextCache() = default;
    ParsedTextCache(const ParsedTextCache&) = delete;
    ParsedTextCache& operator=(const ParsedTextCache&) = delete;

    // The parsed form of the text: the kept one when `fits` accepts it (a form parsed
    // with other settings, such as another nesting depth, is replaced), else parse(text)
    // kept from now on.
    template <typename Parse, typename Fits>
    Held Find(const CString& text, Parse&& parse, Fits&& fits)
    {
        const std::u16string_view key = text.View();
        // The last few texts looked up are checked first, without hashing: a loop runs
        // the same few texts over and over.
        for (const Recent& recent : m_recent) {
            if (recent.form != nullptr && Equal()(recent.text, key) && fits(*recent.form))
                return Held(*this, recent.form);
        }
        const auto found = m_forms.find(key);
        if (found != m_forms.end() && fits(*found->second)) {
            Remember(found->first, found->second.get());
            return Held(*this, found->second.get());
        }
        std::unique_ptr<const Form> form = std::make_unique<const Form>(parse(text));
        const Form* const parsed = form.get();
        if (m_forms.size() >= kMaxEntries) {
            if (m_held > 0) {
                for (auto& entry : m_forms)
                    m_setAside.push_back(std::move(entry.second));
            }
            m_forms.clear();
            m_recent = {};
        }
        const auto kept = m_forms.find(key);
        if (kept != m_forms.end()) {
            // A form that did not fit: replaced, and set aside while any form is held.
            Forget(kept->second.get());
            if (m_held > 0)
                m_setAside.push_back(std::move(kept->second));
            kept->second = std::move(form);
            Remember(kept->first, parsed);
        } else {
            const auto added = m_forms.emplace(text.Str(), std::move(form)).first;
            Remember(added->first, parsed);
        }
        return Held(*this, parsed);
    }
    template <typename Parse>
    Held Find(const CString& text, Parse&& parse)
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
    // and its form (owned by the store).
    struct Recent {
        std::u16string_view text;
        const Form* form = nullptr;
    };
    static constexpr std::size_t kRecentEntries = 4;

    void Remember(const std::u16string& text, const Form* form)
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

    void Forget(const Form* form)
    {
        for (Recent& recent : m_recent) {
            if (recent.form == form)
                recent = Recent{};
        }
    }

    // A Held let go: the forms set aside go with the last one.
    void Let()
    {
        if (--m_held == 0 && !m_setAside.empty())
            m_setAside.clear();
    }

    std::unordered_map<std::u16string, std::unique_ptr<const Form>, Hash, Equal> m_forms;
    std::array<Recent, kRecentEntries> m_recent{};
    std::size_t m_nextRecent = 0;
    // How many Held of this store live, and the forms replaced or dropped meanwhile.
    std::size_t m_held = 0;
    std::vector<std::unique_ptr<const Form>> m_setAside;
};
