/*
 * Reads whole numbers within a range from the device settings and falls back to a default.
 * NumberSetting fetches and trims the text, and ReadWholeNumber decides whether all of it is a
 * number in range. A text that fails is reported once, with a process-wide set behind a lock
 * remembering what was told.
 */
#include "platform/NumberSetting.h"

#include "platform/DeviceSettings.h"
#include "platform/Diagnostics.h"

#include <charconv>
#include <mutex>
#include <set>
#include <string>
#include <system_error>
#include <tuple>

namespace platform {
namespace {

// The values already said to be wrong: each is told once, however often it is read.
std::mutex& g_toldLock = *new std::mutex;
// Allocated and never freed, like its lock, so that a setting read while the process ends still
// finds both.
std::set<std::tuple<std::string, std::string, std::string>>& g_told =
    *new std::set<std::tuple<std::string, std::string, std::string>>;

// The value as the line shows it: a long one by its beginning.
std::string Shown(const std::string& text)
{
    constexpr size_t kLongestShown = 64;
    if (text.size() <= kLongestShown)
        return text;
    size_t cut = kLongestShown;
    // Bytes of the form 10xxxxxx continue a UTF-8 character. If the cut at 64 falls on one, it
    // moves back to the character's first byte, so no character is split.
    while (cut > 0 && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80)
        --cut;
    return text.substr(0, cut) + "...";
}

}  // namespace

bool ReadWholeNumber(const CString& text, int64_t lowest, int64_t highest, int64_t& value)
{
    const std::string bytes = text.ToUtf8();
    if (bytes.empty())
        return false;
    const char* const first = bytes.data();
    const char* const last = first + bytes.size();
    int64_t read = 0;
    const auto [end, error] = std::from_chars(first, last, read, 10);
    // "1e9" stops at the "e" and is refused by the end check; a number too large for 64 bits is
    // refused by the error. The caller's value changes only on success.
    if (error != std::errc() || end != last || read < lowest || read > highest)
        return false;
    value = read;
    return true;
}

int64_t NumberSetting(const CString& section, const CString& key, int64_t defaultValue, int64_t lowest,
                      int64_t highest)
{
    const CString text = GetDeviceSetting(section, key).Trim();
    if (text.IsEmpty())
        return defaultValue;
    int64_t value = 0;
    if (ReadWholeNumber(text, lowest, highest, value))
        return value;
    const std::string sectionName = section.ToUtf8();
    const std::string keyName = key.ToUtf8();
    const std::string shown = Shown(text.ToUtf8());
    {
        std::lock_guard guard(g_toldLock);
        // The shortened text is the key, so two long values with the same beginning are told once.
        if (!g_told.emplace(sectionName, keyName, shown).second)
            return defaultValue;
    }
    WriteDiagnostic("qclient: [" + sectionName + "] " + keyName + "=" + shown +
                    " in the device settings is not a whole number from " + std::to_string(lowest) + " to " +
                    std::to_string(highest) + ": " + std::to_string(defaultValue) + " is used\n");
    return defaultValue;
}

}  // namespace platform
