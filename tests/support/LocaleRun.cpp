// A run of a test program under a host locale (CTest's locale runs, qclient_locale_runs in
// cmake/QClientHelpers.cmake, give the argument --qclient_locale=NAME): LC_ALL is set to it
// for the program and the programs it starts, and the C library is told at once, as Qt
// tells it when it starts, so that every test of the run, with or without a display, meets
// the locale. A host without the locale ends the run skipped (77), or failed in CI (CI is
// "true"), before any test. Each test then starts under it: one that changed it and did not
// put it back fails the next. Every test program that links the test support gets it (the
// linker is told to keep this file); without the argument it does nothing.
#include <gtest/gtest.h>

#include <algorithm>
#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>

extern "C" {
// Named on the link line so that this file is linked into every test program.
extern const int qclient_locale_run_anchor;
const int qclient_locale_run_anchor = 1;
}

namespace testing_support {
namespace {

// Whether both categories that decide case rules and number texts are the locale.
bool UnderLocale(const std::string& wanted)
{
    for (int category : {LC_CTYPE, LC_NUMERIC}) {
        const char* name = std::setlocale(category, nullptr);
        if (name == nullptr || wanted != name)
            return false;
    }
    return true;
}

// The locale the program's arguments name, or empty (argv is not at hand before main: the
// kernel's copy of it is).
std::string LocaleArgument()
{
    std::ifstream in("/proc/self/cmdline", std::ios::binary);
    const std::string all((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const std::string flag = "--qclient_locale=";
    for (size_t start = 0; start < all.size();) {
        const size_t end = std::min(all.find('\0', start), all.size());
        if (all.compare(start, flag.size(), flag) == 0)
            return all.substr(start + flag.size(), end - start - flag.size());
        start = end + 1;
    }
    return {};
}

class LocaleRun : public testing::EmptyTestEventListener {
public:
    explicit LocaleRun(std::string locale) : m_locale(std::move(locale)) {}

    void OnTestStart(const testing::TestInfo&) override
    {
        if (UnderLocale(m_locale))
            return;
        std::setlocale(LC_ALL, "");
        ADD_FAILURE() << "the locale run is not under " << m_locale
                      << " at this test's start: a test before it changed the locale and did not put it back";
    }

private:
    std::string m_locale;
};

const bool g_installed = [] {
    const std::string argument = LocaleArgument();
    if (argument.empty())
        return false;
    const char* locale = argument.c_str();
    ::setenv("LC_ALL", locale, 1);
    if (std::setlocale(LC_ALL, "") == nullptr || !UnderLocale(locale)) {
        const char* ci = std::getenv("CI");
        const bool inCi = ci != nullptr && std::strcmp(ci, "true") == 0;
        std::fprintf(stderr, "the host has no locale %s (scripts/setup.sh generates it)%s\n", locale,
                     inCi ? ": in CI a locale run cannot be skipped" : "; the locale run is skipped");
        std::fflush(stderr);
        std::_Exit(inCi ? 1 : 77);
    }
    testing::UnitTest::GetInstance()->listeners().Append(new LocaleRun(locale));
    return true;
}();

}  // namespace
}  // namespace testing_support
