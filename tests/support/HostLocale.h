// The host's locale in tests: a locale for the length of a test (the C library told, as Qt
// tells it at its start), and number texts read without it. A test that reads a number
// with strtod or stod would read "0,25" as 0.25 under a German locale and pass by a
// prepared host; DoubleOf reads the point alone.
#pragma once

#include <cctype>
#include <charconv>
#include <clocale>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>

namespace testing_support {

// The locales the tests run the program under (scripts/setup.sh makes them).
inline constexpr const char* kTurkishLocale = "tr_TR.UTF-8";
inline constexpr const char* kGermanLocale = "de_DE.UTF-8";

// The message of a skip for a locale the host lacks (not a lawful reason in CI).
inline std::string MissingLocale(const char* name)
{
    return std::string("the host has no locale ") + name + " (scripts/setup.sh generates it)";
}

// The name of the locale in force for one category (LC_CTYPE, LC_NUMERIC ...).
inline std::string LocaleInForce(int category)
{
    const char* name = std::setlocale(category, nullptr);
    return name != nullptr ? name : "";
}

// Whether the C library's case rules are the Turkish ones now (its tolower leaves 'I'):
// proof that a test ran under the locale it set, after whatever Qt's start did.
inline bool TurkishCaseInForce() { return std::tolower('I') != 'i'; }

// The number a text starts with, its point a point whatever the locale; NaN when it
// starts with none.
inline double DoubleOf(const std::string& whole)
{
    std::string_view text = whole;
    while (!text.empty() && (text.front() == ' ' || text.front() == '+'))
        text.remove_prefix(1);
    double value = __builtin_nan("");
    std::from_chars(text.data(), text.data() + text.size(), value);
    return value;
}

// Every category of the C library's locale set to `name` ("" takes the environment's, as
// Qt does), and LC_ALL with it, both put back at the end of the scope. Set it before the
// test starts threads.
class ScopedLocale {
public:
    explicit ScopedLocale(const char* name)
    {
        if (const char* previous = std::setlocale(LC_ALL, nullptr))
            m_previous = previous;
        if (const char* variable = std::getenv("LC_ALL"))
            m_previousVariable = variable;
        m_set = std::setlocale(LC_ALL, name) != nullptr;
        // Qt's start tells the C library the environment's locale again: LC_ALL names it.
        if (m_set && *name != '\0')
            ::setenv("LC_ALL", name, 1);
    }
    ~ScopedLocale()
    {
        std::setlocale(LC_ALL, m_previous.c_str());
        if (m_previousVariable)
            ::setenv("LC_ALL", m_previousVariable->c_str(), 1);
        else
            ::unsetenv("LC_ALL");
    }
    ScopedLocale(const ScopedLocale&) = delete;
    ScopedLocale& operator=(const ScopedLocale&) = delete;

    // Whether the host has the locale (else nothing changed).
    bool Set() const { return m_set; }

private:
    std::string m_previous = "C";
    std::optional<std::string> m_previousVariable;
    bool m_set = false;
};

}  // namespace testing_support
