// Reading keys of the device settings file: the file is parsed once into a table of its
// keys and kept until its size, modification time or identity changes, so a lookup
// costs a look at the file's status and a table search, however large the file and
// wherever the clock stands against the file's time.
#include "platform/DeviceSettings.h"

#include "platform/DevicePath.h"
#include "platform/Diagnostics.h"
#include "platform/HostFiles.h"
#include "platform/OutsideFiles.h"
#include "platform/NumberSetting.h"
#include "platform/SettingsBounds.h"
#include "platform/TextRules.h"

#include <sys/stat.h>
#include <time.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <ext/stdio_filebuf.h>
#include <fstream>
#include <istream>
#include <mutex>
#include <string>
#include <algorithm>
#include <functional>
#include <string_view>
#include <vector>

namespace platform {
namespace {

// How far apart in time, at the least, the file's modification time and the moment it
// was looked at must be for a write after that moment to give the file another time:
// file times advance in the file system's ticks (coarse clock ticks, two seconds on FAT),
// not in nanoseconds.
constexpr int64_t kFileTimeGrainNanoseconds = 2'000'000'000;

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

uint64_t HashOf(std::string_view text)
{
    return std::hash<std::string_view>{}(text);
}

// The keys of a file, kept compactly: every table key and its value side by side in one
// UTF-8 text, and one small record per key sorted by the table key's hash. A file of a
// million sections costs about its own size, not a node and two texts per key.
struct SettingsTable {
    struct Entry {
        uint64_t hash;
        uint32_t key;  // where the table key begins in `text`
        uint32_t keyLength;
        uint32_t value;
        uint32_t valueLength;
    };
    std::string text;
    std::vector<Entry> entries;

    // The value of the first line of the key in its section, as a reader from the top
    // finds it.
    bool Find(std::string_view tableKey, CString& value) const
    {
        const uint64_t hash = HashOf(tableKey);
        auto at = std::lower_bound(entries.begin(), entries.end(), hash,
                                   [](const Entry& entry, uint64_t wanted) { return entry.hash < wanted; });
        for (; at != entries.end() && at->hash == hash; ++at) {
            if (std::string_view(text).substr(at->key, at->keyLength) == tableKey) {
                value = CString::FromUtf8(std::string_view(text).substr(at->value, at->valueLength));
                return true;
            }
        }
        return false;
    }
};

bool IsAscii(std::string_view bytes)
{
    return std::all_of(bytes.begin(), bytes.end(), [](char byte) { return static_cast<unsigned char>(byte) < 0x80; });
}

// The bytes without the white space around them, as the text's trimming takes it.
std::string_view TrimAscii(std::string_view bytes)
{
    const auto space = [](char byte) { return IsSpaceUnit(static_cast<char16_t>(byte)); };
    while (!bytes.empty() && space(bytes.front()))
        bytes.remove_prefix(1);
    while (!bytes.empty() && space(bytes.back()))
        bytes.remove_suffix(1);
    return bytes;
}

// Parses a settings file into the table as it is read, in blocks: no copy of the whole
// file is held. The table's buffers are filled again in place, so a file parsed anew
// reuses the memory of its last table rather than mapping fresh pages for each parse;
// buffers far larger than the new file needs are given back. False, with the table
// empty, when the file holds more than its bounds: it is read no further than them.
bool ParseSettings(const std::filesystem::path& path, SettingsTable& table)
{
    table.text.clear();
    table.entries.clear();
    std::error_code error;
    uintmax_t size = std::filesystem::file_size(path, error);
    if (error)
        size = 0;
    if (size > kSettingsFileMostBytes)
        return false;
    if (table.text.capacity() > 2 * size + 4096)
        std::string().swap(table.text);
    // The settings are a file: a pipe, a socket or a device named so is read as no file.
    const int descriptor = OpenFileForReading(path);
    if (descriptor < 0)
        return true;
    __gnu_cxx::stdio_filebuf<char> buffer(descriptor, std::ios::in | std::ios::binary);
    std::istream in(&buffer);
    table.text.reserve(static_cast<size_t>(size));
    std::string section;  // the current section, lowered, as the table keys begin
    bool inSection = false;
    bool first = true;
    std::string line;
    // Appends a key of the current section and its value; both as they stand in the file.
    const auto addEntry = [&](std::string_view loweredKey, std::string_view value) {
        const size_t keySize = section.size() + 1 + loweredKey.size();
        SettingsTable::Entry entry{0, static_cast<uint32_t>(table.text.size()), static_cast<uint32_t>(keySize), 0,
                                   static_cast<uint32_t>(value.size())};
        table.text += section;
        table.text += '\0';
        table.text += loweredKey;
        entry.hash = HashOf(std::string_view(table.text).substr(entry.key, keySize));
        entry.value = static_cast<uint32_t>(table.text.size());
        table.text += value;
        table.entries.push_back(entry);
    };
    std::string loweredKey;
    const auto parseLine = [&]() {
        if (first && line.rfind("\xEF\xBB\xBF", 0) == 0)
            line.erase(0, 3);
        first = false;
        if (IsAscii(line)) {
            // Read as bytes: each one is the unit it stands for, so the trimming, the
            // lowering and the UTF-8 of the key are those of the text.
            const std::string_view text = TrimAscii(line);
            if (text.empty() || text[0] == '#' || text[0] == ';')
                return;
            if (text[0] == '[' && text.back() == ']') {
                section = TrimAscii(text.substr(1, text.size() - 2));
                section = LowerAscii(std::move(section));
                inSection = true;
                return;
            }
            const size_t equals = text.find('=');
            if (!inSection || equals == std::string_view::npos)
                return;
            loweredKey = TrimAscii(text.substr(0, equals));
            loweredKey = LowerAscii(std::move(loweredKey));
            addEntry(loweredKey, TrimAscii(text.substr(equals + 1)));
            return;
        }
        CString text = CString::FromUtf8(line);
        text.Trim();
        if (text.IsEmpty() || text[0] == u'#' || text[0] == u';')
            return;
        if (text[0] == u'[' && text[text.GetLength() - 1] == u']') {
            CString name = text.Mid(1, text.GetLength() - 2);
            section = name.Trim().MakeLower().ToUtf8();
            inSection = true;
            return;
        }
        const int equals = text.Find(u'=');
        if (!inSection || equals < 0)
            return;
        CString name = text.Left(equals);
        CString value = text.Mid(equals + 1);
        addEntry(name.Trim().MakeLower().ToUtf8(), value.Trim().ToUtf8());
    };
    // The bytes and lines read so far, counted against the bounds: the file may have grown
    // since its size was taken, or be no file its size describes.
    uint64_t bytes = 0;
    uint64_t lines = 0;
    const auto pastBound = [&] {
        table.text.clear();
        table.entries.clear();
        return false;
    };
    char block[64 * 1024];
    while (in.read(block, sizeof block) || in.gcount() > 0) {
        const auto count = static_cast<size_t>(in.gcount());
        bytes += count;
        if (bytes > kSettingsFileMostBytes)
            return pastBound();
        size_t start = 0;
        for (size_t at; (at = std::string_view(block, count).find('\n', start)) != std::string_view::npos;
             start = at + 1) {
            if (++lines > kSettingsFileMostLines)
                return pastBound();
            line.append(block + start, at - start);
            parseLine();
            line.clear();
        }
        line.append(block + start, count - start);
    }
    if (!line.empty()) {
        if (++lines > kSettingsFileMostLines)
            return pastBound();
        parseLine();
    }
    // Among keys of the same hash the first line stays first: its text comes earlier.
    std::sort(table.entries.begin(), table.entries.end(),
              [](const SettingsTable::Entry& left, const SettingsTable::Entry& right) {
                  return left.hash != right.hash ? left.hash < right.hash : left.key < right.key;
              });
    if (table.entries.capacity() > 2 * table.entries.size() + 1024)
        table.entries.shrink_to_fit();
    return true;
}

// The host's clock, which the file system stamps files with (not the device's clock,
// which may stand apart from it), in nanoseconds.
int64_t FileSystemNow()
{
    timespec now {};
    ::clock_gettime(CLOCK_REALTIME, &now);
    return static_cast<int64_t>(now.tv_sec) * 1000000000 + now.tv_nsec;
}

struct SettingsCache {
    std::mutex lock;
    std::filesystem::path registered;  // the file last registered as protected
    std::filesystem::path path;
    FileStamp stamp;
    bool parsed = false;
    int64_t lookedAt = 0;  // FileSystemNow just before the parsed file's stamp was taken
    SettingsTable table;
    bool pastBound = false;  // the parsed file held more than its bounds: no settings
    bool startChecked = false;  // DeviceSettingsPastBound asked: the start looked already
    uint64_t parses = 0;
};

// Whether the parsed table is the file's, stamped `stamp` now. A write the stamp does not
// tell from the parsed file (the same size and identity) gets the file system's time as
// its modification time; it can only have the parsed file's time when the file system's
// clock passed that time after the file was looked at. It had passed it already when
// the file was looked at well after its time; it has not reached it yet while the clock
// stands well before it (a file stamped ahead of the clock, the clock set back). Only
// in between, as the clock goes through the file's time, is the file read again at each
// lookup.
bool ParsedTableIsCurrent(const SettingsCache& cache, const std::filesystem::path& path, const FileStamp& stamp,
                          int64_t now)
{
    if (!cache.parsed || path != cache.path || !(stamp == cache.stamp))
        return false;
    return cache.lookedAt > stamp.modified + kFileTimeGrainNanoseconds ||
           now < stamp.modified - kFileTimeGrainNanoseconds;
}

SettingsCache& Cache()
{
    static SettingsCache cache;
    return cache;
}

// The settings that name a file the program trusts certificates or keys from: the CA file
// of every secure client, and the authority's certificate the transport documents'
// credentials are enciphered for when it is given as a device path (it may also stand in
// the setting itself). Their files are kept from the moment the settings are read, not
// only once a secure connection loads them: a file written before that would decide whom
// the connection trusts.
void ProtectNamedTrustFiles(const SettingsTable& table)
{
    struct TrustSetting {
        const char16_t* section;
        const char16_t* key;
        bool pathOnly;  // a value that does not begin with "\" is the content itself
    };
    static constexpr TrustSetting kTrustSettings[] = {{u"Internet", u"TlsCaFile", false},
                                                      {u"TransportDocuments", u"AuthorityCertificate", true}};
    for (const TrustSetting& setting : kTrustSettings) {
        CString value;
        if (!table.Find(CString(TableKey(setting.section, setting.key)).ToUtf8(), value))
            continue;
        value.Trim();
        if (!value.IsEmpty() && (!setting.pathOnly || value[0] == u'\\'))
            ProtectFile(ResolvePath(value), TargetRefusal::TrustFile);
    }
}

}  // namespace

CString GetDeviceSetting(const CString& section, const CString& key, const CString& defaultValue)
{
    const std::filesystem::path path = ResolvePath(kDeviceSettingsFile);
    SettingsCache& cache = Cache();
    const std::lock_guard<std::mutex> guard(cache.lock);
    if (path != cache.registered) {
        // The program's settings: only the INI writer (a project's INI commands among its
        // callers) changes them.
        ProtectFile(path, TargetRefusal::SettingsFile, FileOwner::IniFile);
        cache.registered = path;
    }
    const int64_t now = FileSystemNow();
    FileStamp stamp = StampOf(path);
    if (!stamp.exists) {
        cache.pastBound = false;
        return defaultValue;
    }
    if (!ParsedTableIsCurrent(cache, path, stamp, now)) {
        // The settings hold the device's keys: only their owner reads them. Restricted
        // before the stamp the table is kept under is taken, so that the change of mode
        // does not count as a change of the file.
        struct stat status {};
        if (::stat(path.c_str(), &status) == 0 && (status.st_mode & (S_IRWXG | S_IRWXO)) != 0 &&
            SetHostFileMode(path, status.st_mode & S_IRWXU))
            stamp = StampOf(path);
        // The file may change while it is read: the stamp taken before the reading makes
        // the next lookup read it again in that case.
        const bool wasPastBound = cache.parsed && cache.pastBound && path == cache.path;
        cache.pastBound = !ParseSettings(path, cache.table);
        // differs: settings-within-bounds
        // Said once a file grows past its bounds during a run: at the start the program
        // refuses such a file with its own reason instead.
        if (cache.pastBound && !wasPastBound && cache.startChecked)
            WriteDiagnosticF("qclient: the device settings file %s holds more than %llu bytes or %llu lines: none of "
                         "its settings is read, the defaults apply\n",
                         path.c_str(), static_cast<unsigned long long>(kSettingsFileMostBytes),
                         static_cast<unsigned long long>(kSettingsFileMostLines));
        ++cache.parses;
        ProtectNamedTrustFiles(cache.table);
        cache.path = path;
        cache.stamp = stamp;
        cache.lookedAt = now;
        cache.parsed = true;
    }
    CString value;
    if (!cache.table.Find(CString(TableKey(section, key)).ToUtf8(), value))
        return defaultValue;
    return value;
}

bool DeviceSettingsPastBound(std::filesystem::path& file)
{
    GetDeviceSetting(u"Device", u"OemInfo");
    SettingsCache& cache = Cache();
    const std::lock_guard<std::mutex> guard(cache.lock);
    cache.startChecked = true;
    if (!cache.parsed || !cache.pastBound)
        return false;
    file = cache.path;
    return true;
}

uint64_t DeviceSettingsParses()
{
    SettingsCache& cache = Cache();
    const std::lock_guard<std::mutex> guard(cache.lock);
    return cache.parses;
}

}  // namespace platform

namespace platform {

int64_t LimitSetting(const char16_t* key, int64_t defaultValue)
{
    return NumberSetting(u"Limits", key, defaultValue, 1, INT64_MAX);
}

int64_t MaxResultBytes()
{
    return LimitSetting(u"MaxResultBytes", kDefaultMaxResultBytes);
}

int64_t MaxImportValues()
{
    return LimitSetting(u"MaxImportValues", kDefaultMaxImportValues);
}

int64_t MaxListingEntries()
{
    return LimitSetting(u"MaxListingEntries", kDefaultMaxListingEntries);
}

int64_t MaxListingSeconds()
{
    return LimitSetting(u"MaxListingSeconds", kDefaultMaxListingSeconds);
}

}  // namespace platform
