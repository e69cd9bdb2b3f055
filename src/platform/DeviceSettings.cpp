// Reading keys of the device settings file: the file is parsed once into a table of its
// keys and kept until its size, modification time or identity changes, so a lookup
// costs a look at the file's status and a table search, however large the file.
#include "platform/DeviceSettings.h"

#include "platform/DevicePath.h"
#include "platform/OutsideFiles.h"

#include <sys/stat.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <string>
#include <unordered_map>

namespace platform {
namespace {

// How long a file must have been left alone before its parsed table is kept.
constexpr int64_t kSettledNanoseconds = 2'000'000'000;

// What tells a changed file from the one parsed: a file replaced by another has another
// inode, one rewritten in place another size or time.
struct FileStamp {
    bool exists = false;
    dev_t device = 0;
    ino_t inode = 0;
    off_t size = 0;
    int64_t modified = 0;
    int64_t changed = 0;
    bool operator==(const FileStamp&) const = default;
};

FileStamp StampOf(const std::filesystem::path& path)
{
    FileStamp stamp;
    struct stat status {};
    if (::stat(path.c_str(), &status) != 0)
        return stamp;
    stamp.exists = true;
    stamp.device = status.st_dev;
    stamp.inode = status.st_ino;
    stamp.size = status.st_size;
    stamp.modified = static_cast<int64_t>(status.st_mtim.tv_sec) * 1000000000 + status.st_mtim.tv_nsec;
    stamp.changed = static_cast<int64_t>(status.st_ctim.tv_sec) * 1000000000 + status.st_ctim.tv_nsec;
    return stamp;
}

// The table key of a section's key: both lowered, a zero unit between.
std::u16string TableKey(CString section, CString key)
{
    section.MakeLower();
    key.MakeLower();
    std::u16string joined = section.Str();
    joined.push_back(u'\0');
    joined.append(key.Str());
    return joined;
}

// The keys of a file; the first line of a key in its section stands, as a reader from
// the top finds it.
std::unordered_map<std::u16string, CString> ParseSettings(const std::filesystem::path& path)
{
    std::unordered_map<std::u16string, CString> table;
    std::ifstream in(path, std::ios::binary);
    std::string line;
    CString section;
    bool inSection = false;
    bool first = true;
    while (std::getline(in, line)) {
        if (first && line.rfind("\xEF\xBB\xBF", 0) == 0)
            line.erase(0, 3);
        first = false;
        CString text = CString::FromUtf8(line);
        text.Trim();
        if (text.IsEmpty() || text[0] == u'#' || text[0] == u';')
            continue;
        if (text[0] == u'[' && text[text.GetLength() - 1] == u']') {
            section = text.Mid(1, text.GetLength() - 2);
            section.Trim();
            inSection = true;
            continue;
        }
        const int equals = text.Find(u'=');
        if (!inSection || equals < 0)
            continue;
        CString name = text.Left(equals);
        CString value = text.Mid(equals + 1);
        table.try_emplace(TableKey(section, name.Trim()), value.Trim());
    }
    return table;
}

struct SettingsCache {
    std::mutex lock;
    std::filesystem::path registered;  // the file last registered as protected
    std::filesystem::path path;
    FileStamp stamp;
    bool settled = false;
    std::unordered_map<std::u16string, CString> table;
};

SettingsCache& Cache()
{
    static SettingsCache cache;
    return cache;
}

}  // namespace

CString GetDeviceSetting(const CString& section, const CString& key, const CString& defaultValue)
{
    const std::filesystem::path path = ResolvePath(kDeviceSettingsFile);
    SettingsCache& cache = Cache();
    const std::lock_guard<std::mutex> guard(cache.lock);
    if (path != cache.registered) {
        // The program's settings: no writer of the program changes them.
        ProtectFile(path, TargetRefusal::SettingsFile);
        cache.registered = path;
    }
    const FileStamp stamp = StampOf(path);
    if (!stamp.exists)
        return defaultValue;
    if (path != cache.path || !(stamp == cache.stamp) || !cache.settled) {
        // The file may change while it is read: the stamp taken before the reading makes
        // the next lookup read it again in that case. A file written within the last
        // moments may be written again with the same size and time stamp (file times
        // advance in clock ticks, not nanoseconds), so its table is not trusted until the
        // file has been left alone for a while.
        const int64_t now = std::chrono::duration_cast<std::chrono::nanoseconds>(
                                std::chrono::system_clock::now().time_since_epoch())
                                .count();
        cache.table = ParseSettings(path);
        // The settings hold the device's keys: only their owner reads them.
        struct stat status {};
        if (::stat(path.c_str(), &status) == 0 && (status.st_mode & (S_IRWXG | S_IRWXO)) != 0)
            ::chmod(path.c_str(), status.st_mode & S_IRWXU);
        cache.path = path;
        cache.stamp = stamp;
        cache.settled = stamp.modified + kSettledNanoseconds < now;
    }
    const auto found = cache.table.find(TableKey(section, key));
    return found != cache.table.end() ? found->second : defaultValue;
}

}  // namespace platform

namespace platform {
namespace {

int64_t PositiveSetting(const char16_t* key, int64_t defaultValue)
{
    const std::string text = GetDeviceSetting(u"Limits", key).ToUtf8();
    char* end = nullptr;
    const long long value = std::strtoll(text.c_str(), &end, 10);
    return !text.empty() && end != nullptr && *end == '\0' && value > 0 ? value : defaultValue;
}

}  // namespace

int64_t MaxResultBytes()
{
    return PositiveSetting(u"MaxResultBytes", kDefaultMaxResultBytes);
}

int64_t MaxImportValues()
{
    return PositiveSetting(u"MaxImportValues", kDefaultMaxImportValues);
}

int64_t MaxListingEntries()
{
    return PositiveSetting(u"MaxListingEntries", kDefaultMaxListingEntries);
}

}  // namespace platform
