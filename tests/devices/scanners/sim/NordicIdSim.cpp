// A stand-in for NordicIDDLL.dll: contexts per module list, typed settings in one store
// (integers, texts and bytes), keyboard profiles that save and load the "SpecialKey."
// settings, a reload that makes the saved mapping the active one, and scans: writing
// "Scanner.Scan" waits for a scan that `Sim_Scan` queues (from any thread), for
// "Scanner.CancelScan", or for "Scanner.Timeout" seconds. RFID tag calls hand out memory
// the caller must give back. `Sim_` controls arm failures and read the call log.
#include "SimSupport.h"

#include "devices/scanners/vendor/NordicIDDLL.h"

#include <chrono>
#include <cstdlib>
#include <deque>
#include <vector>

namespace {

// Keeps the call log and the armed failures. It is called without g_lock held throughout this
// simulator.
sim::Library g_library;

struct Scan {
    std::u16string data;
    std::u16string aim;
};

// Guards the state below. It is not recursive, so helpers that lock it themselves (ModuleOf, Log,
// CopyOut, PerformScan) must be called without it.
std::mutex g_lock;
std::condition_variable g_changed;
std::map<NidContext, std::u16string> g_contexts;
// Keeps counting through a reset, so a handle from before the reset does not come to name a new
// context.
NidContext g_nextContext = 1;
std::map<std::u16string, int32_t> g_integers;
std::map<std::u16string, std::u16string> g_strings;
std::map<std::u16string, std::string> g_bytes;
std::map<std::u16string, std::map<std::u16string, int32_t>> g_profiles;
// Held apart from the saved setting in g_integers: writing the setting or loading a profile leaves
// this alone until "Keyboard.Reload".
int32_t g_activeScanKey = 0;
std::deque<Scan> g_scans;
// A count instead of a flag: each waiting scan compares it with the value at its own start, so one
// cancel ends all the current waits and leaves later scans alone.
int32_t g_cancels = 0;
int32_t g_scanning = 0;
int32_t g_mostScanning = 0;
int32_t g_outstanding = 0;
// The two lists and the count that IRFIDGetTagIDList hands out.
std::u16string g_tagList[2];
int32_t g_tagCount = 0;

// Returned for a missing setting or profile and for a scan that was cancelled or timed out.
constexpr int32_t kFailed = 5;
constexpr int32_t kOriginalScanKey = 0xC1;
const std::u16string kScanKeySetting = u"SpecialKey.Scan.All.VK";

// Puts back the starting settings. The caller holds g_lock, except at library load. It leaves
// g_nextContext and g_outstanding untouched; Sim_Reset clears the latter itself.
void ResetStore()
{
    g_contexts.clear();
    g_integers.clear();
    g_strings.clear();
    g_bytes.clear();
    g_profiles.clear();
    g_scans.clear();
    g_integers[kScanKeySetting] = kOriginalScanKey;
    g_integers[u"Scanner.Timeout"] = 5;
    g_strings[u"Scanner.Module"] = u"Symbol SE955";
    g_activeScanKey = kOriginalScanKey;
    g_tagList[0] = u"E200A1;E200A2";
    g_tagList[1] = u"1;2";
    g_tagCount = 2;
    g_cancels = 0;
    // No call may be waiting in PerformScan at this point, since each one lowers the count again
    // when it wakes.
    g_scanning = 0;
    g_mostScanning = 0;
}

// Reads up to the terminating zero; a null pointer gives an empty text.
std::u16string Text(const uint16_t* text)
{
    std::u16string value;
    if (text != nullptr)
        for (; *text != 0; ++text)
            value.push_back(static_cast<char16_t>(*text));
    return value;
}

std::string Narrow(const std::u16string& text)
{
    std::string value;
    // Units outside ASCII become '?', so keys that differ only in such units look the same in the
    // log and to armed failures.
    for (char16_t unit : text)
        value.push_back(unit < 128 ? static_cast<char>(unit) : '?');
    return value;
}

std::string ModuleOf(NidContext context)
{
    std::lock_guard<std::mutex> guard(g_lock);
    const auto found = g_contexts.find(context);
    // A context that was never opened, or is already closed, is logged as "?".
    return found == g_contexts.end() ? std::string("?") : Narrow(found->second);
}

void Log(const char* name, NidContext context, const std::u16string& key, const std::string& value)
{
    // An empty value drops its comma, but an empty key does not. A context opened for "Scanner"
    // that sets "Scanner.Timeout" to 5 through ISetValueInt logs
    // "ISetValueInt(Scanner,Scanner.Timeout,5)"; a call with no key has two commas in a row.
    g_library.Log(std::string(name) + "(" + ModuleOf(context) + "," + Narrow(key) + (value.empty() ? "" : ",") + value +
                  ")");
}

// An armed failure for the export with this key ("Export:Key"), else for the export.
int32_t Failure(const char* name, const std::u16string& key)
{
    // The narrower name is tried first, so "ISetValueInt:Scanner.Scan" fails just that write. When
    // it matches, a failure armed for the plain export name is not consulted and stays for a later
    // call.
    if (const int32_t code = g_library.TakeFailure((std::string(name) + ":" + Narrow(key)).c_str()))
        return code;
    return g_library.TakeFailure(name);
}

// Performs one scan: the next queued scan, or a failure once cancelled or timed out.
int32_t PerformScan()
{
    // A unique_lock, because the wait below must release g_lock to let Sim_Scan and
    // "Scanner.CancelScan" in.
    std::unique_lock<std::mutex> guard(g_lock);
    const int32_t cancelsBefore = g_cancels;
    // A missing timeout counts as 0 and a negative one is raised to 0. The deadline is then
    // already reached, but a scan queued beforehand is still delivered, as the wait checks its
    // condition first.
    const auto seconds = g_integers.count(u"Scanner.Timeout") ? g_integers[u"Scanner.Timeout"] : 0;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(std::max(0, seconds));
    ++g_scanning;
    g_mostScanning = std::max(g_mostScanning, g_scanning);
    g_changed.notify_all();
    // One queued scan wakes all the waiters. The first to get the lock takes it; the others find
    // the queue empty and go on waiting until their own deadlines.
    const bool got = g_changed.wait_until(guard, deadline, [&] { return !g_scans.empty() || g_cancels != cancelsBefore; });
    --g_scanning;
    g_changed.notify_all();
    // A cancel wins over a scan that arrived at the same time, and that scan stays queued for the
    // next call.
    if (!got || g_scans.empty() || g_cancels != cancelsBefore)
        return kFailed;
    // The result is stored as ordinary string settings before success is returned, so the caller
    // fetches it with IGetValueString. The next scan overwrites both.
    g_strings[u"Scanner.ScanResultString"] = g_scans.front().data;
    g_strings[u"Scanner.ScanAIMSI"] = g_scans.front().aim;
    g_scans.pop_front();
    return 0;
}

// Shared by the DWORD, Int and Bool setters. Three keys are commands: they act at once, ignore the
// value and are not stored. Logging comes first, so failed calls are recorded too.
int32_t SetInteger(const char* name, NidContext context, const uint16_t* keyText, int32_t value)
{
    const std::u16string key = Text(keyText);
    Log(name, context, key, std::to_string(value));
    if (const int32_t code = Failure(name, key))
        return code;
    // Must come before the lock below, since PerformScan locks g_lock itself and blocks the
    // calling thread until the scan ends.
    if (key == u"Scanner.Scan")
        return PerformScan();
    std::lock_guard<std::mutex> guard(g_lock);
    if (key == u"Scanner.CancelScan") {
        // Ends only the waits already under way; with none waiting, the next scan is unaffected.
        ++g_cancels;
        g_changed.notify_all();
        return 0;
    }
    if (key == u"Keyboard.Reload") {
        // After "SpecialKey.Scan.All.VK" is set to 0x20, the active key is still 0xC1 until this
        // line copies the new value over.
        g_activeScanKey = g_integers[kScanKeySetting];
        return 0;
    }
    g_integers[key] = value;
    return 0;
}

int32_t GetInteger(const char* name, NidContext context, const uint16_t* keyText, int32_t* value)
{
    const std::u16string key = Text(keyText);
    Log(name, context, key, "");
    if (const int32_t code = Failure(name, key))
        return code;
    std::lock_guard<std::mutex> guard(g_lock);
    // Looked up with find, so asking for an unknown key neither creates it nor touches the
    // caller's value.
    const auto found = g_integers.find(key);
    if (found == g_integers.end())
        return kFailed;
    *value = found->second;
    return 0;
}

// The bytes in decimal, separated by blanks.
std::string ByteList(const uint8_t* bytes, uint32_t count)
{
    std::string list;
    for (uint32_t i = 0; i < count; ++i) {
        if (i > 0)
            list.push_back(' ');
        list.append(std::to_string(bytes[i]));
    }
    return list;
}

uint16_t* CopyOut(const std::u16string& text)
{
    // Zeroed memory with one spare unit supplies the terminator. It comes from the C heap because
    // IFreeMemoryT gives it back with std::free.
    auto* copy = static_cast<uint16_t*>(std::calloc(text.size() + 1, sizeof(uint16_t)));
    for (size_t i = 0; i < text.size(); ++i)
        copy[i] = text[i];
    std::lock_guard<std::mutex> guard(g_lock);
    ++g_outstanding;
    return copy;
}

}  // namespace

SIM_EXPORT int32_t IInitialize(int32_t, NidContext* context, const uint16_t* modules)
{
    const std::u16string list = Text(modules);
    g_library.Log("IInitialize(" + Narrow(list) + ")");
    // The module list serves as the key here, so a failure can be armed for one list alone. On
    // failure the caller's context is left unwritten.
    if (const int32_t code = Failure("IInitialize", list))
        return code;
    std::lock_guard<std::mutex> guard(g_lock);
    *context = g_nextContext++;
    g_contexts[*context] = list;
    return 0;
}

SIM_EXPORT int32_t IUninitialize(int32_t, NidContext context)
{
    // Logged before the erase, while the module list can still be found for the entry.
    g_library.Log("IUninitialize(" + ModuleOf(context) + ")");
    std::lock_guard<std::mutex> guard(g_lock);
    g_contexts.erase(context);
    return 0;
}

SIM_EXPORT int32_t IFreeMemoryT(int32_t, uint16_t* text)
{
    std::free(text);
    std::lock_guard<std::mutex> guard(g_lock);
    // Every call counts as one block returned, even with a null pointer, so the tally is exact
    // only if callers free just what they were handed.
    --g_outstanding;
    return 0;
}

SIM_EXPORT int32_t IFreeMemoryB(int32_t, uint8_t* block)
{
    std::free(block);
    std::lock_guard<std::mutex> guard(g_lock);
    // Blocks from IRFIDReadTag share this count with the texts.
    --g_outstanding;
    return 0;
}

SIM_EXPORT int32_t IRFIDSelectTagType(int32_t, NidContext context, const uint16_t* tagType)
{
    Log("IRFIDSelectTagType", context, u"", Narrow(Text(tagType)));
    return Failure("IRFIDSelectTagType", u"");
}

SIM_EXPORT int32_t IRFIDGetTagIDList(int32_t, NidContext context, uint16_t** first, uint16_t** second, int32_t* count)
{
    Log("IRFIDGetTagIDList", context, u"", std::string(first ? "first" : "-") + "," + (second ? "second" : "-"));
    std::u16string firstList;
    std::u16string secondList;
    {
        // The lists are copied in a scope of their own, because CopyOut below takes g_lock again.
        std::lock_guard<std::mutex> guard(g_lock);
        firstList = g_tagList[0];
        secondList = g_tagList[1];
        *count = g_tagCount;
    }
    // A null pointer means the caller does not want that list; nothing is allocated or counted for
    // it.
    if (first != nullptr)
        *first = CopyOut(firstList);
    if (second != nullptr)
        *second = CopyOut(secondList);
    // The armed failure is taken last, so even a failing call has handed out its lists and the
    // caller must still free them.
    return Failure("IRFIDGetTagIDList", u"");
}

SIM_EXPORT int32_t IRFIDSelectTag(int32_t, NidContext context, int32_t number, const uint16_t* tagId)
{
    Log("IRFIDSelectTag", context, u"", std::to_string(number) + "," + (tagId ? Narrow(Text(tagId)) : "null"));
    return Failure("IRFIDSelectTag", u"");
}

SIM_EXPORT int32_t IRFIDReadTag(int32_t, NidContext context, int32_t first, int32_t second, int32_t third,
                                uint8_t** block, uint32_t* length)
{
    Log("IRFIDReadTag", context, u"",
        std::to_string(first) + "," + std::to_string(second) + "," + std::to_string(third));
    std::string bytes;
    {
        std::lock_guard<std::mutex> guard(g_lock);
        // The tag's content is the "RFID.Tag" byte setting, filled by Sim_SetBytes or
        // ISetValueBin. If unset, the caller gets a block with length 0, which still has to be
        // freed.
        bytes = g_bytes[u"RFID.Tag"];
    }
    *block = static_cast<uint8_t*>(std::malloc(bytes.size() + 1));
    std::memcpy(*block, bytes.data(), bytes.size());
    *length = static_cast<uint32_t>(bytes.size());
    {
        std::lock_guard<std::mutex> guard(g_lock);
        ++g_outstanding;
    }
    // As with the tag lists, the block is already the caller's when a failure is reported.
    return Failure("IRFIDReadTag", u"");
}

SIM_EXPORT int32_t IRFIDWriteTag(int32_t, NidContext context, int32_t first, int32_t second, const uint8_t* data,
                                 uint32_t length)
{
    const std::string hex = ByteList(data, length);
    // The write is only logged; the bytes a later IRFIDReadTag returns do not change.
    Log("IRFIDWriteTag", context, u"", std::to_string(first) + "," + std::to_string(second) + "," + hex);
    return Failure("IRFIDWriteTag", u"");
}

SIM_EXPORT int32_t IGetValueBin(int32_t, NidContext context, const uint16_t* keyText, uint8_t* buffer, uint32_t* size)
{
    const std::u16string key = Text(keyText);
    Log("IGetValueBin", context, key, std::to_string(*size));
    if (const int32_t code = Failure("IGetValueBin", key))
        return code;
    std::lock_guard<std::mutex> guard(g_lock);
    // An unknown key reads as empty and succeeds with size 0, unlike the integer and string
    // getters, which fail.
    const std::string& bytes = g_bytes[key];
    // The size is the capacity on entry and the number of bytes copied on return. With 5 bytes
    // stored and a size of 3, the first 3 are copied and 3 comes back, with no sign of the cut.
    const uint32_t count = std::min<uint32_t>(*size, static_cast<uint32_t>(bytes.size()));
    std::memcpy(buffer, bytes.data(), count);
    *size = count;
    return 0;
}

SIM_EXPORT int32_t ISetValueBin(int32_t, NidContext context, const uint16_t* keyText, const uint8_t* bytes,
                                uint32_t count)
{
    const std::u16string key = Text(keyText);
    const std::string hex = ByteList(bytes, count);
    // The count is logged after the bytes, so 1, 2, 3 appear as "1 2 3/3".
    Log("ISetValueBin", context, key, hex + "/" + std::to_string(count));
    if (const int32_t code = Failure("ISetValueBin", key))
        return code;
    std::lock_guard<std::mutex> guard(g_lock);
    g_bytes[key] = std::string(reinterpret_cast<const char*>(bytes), count);
    return 0;
}

SIM_EXPORT int32_t IGetValueString(int32_t, NidContext context, const uint16_t* keyText, uint16_t* buffer,
                                   uint32_t* size)
{
    const std::u16string key = Text(keyText);
    Log("IGetValueString", context, key, "");
    if (const int32_t code = Failure("IGetValueString", key))
        return code;
    std::lock_guard<std::mutex> guard(g_lock);
    const auto found = g_strings.find(key);
    if (found == g_strings.end())
        return kFailed;
    // The size counts text units without the terminator, so the buffer needs room for one unit
    // more than the size passed in.
    const uint32_t count = std::min<uint32_t>(*size, static_cast<uint32_t>(found->second.size()));
    for (uint32_t i = 0; i < count; ++i)
        buffer[i] = found->second[i];
    buffer[count] = 0;
    *size = count;
    return 0;
}

SIM_EXPORT int32_t ISetValueString(int32_t, NidContext context, const uint16_t* keyText, const uint16_t* value)
{
    const std::u16string key = Text(keyText);
    Log("ISetValueString", context, key, Narrow(Text(value)));
    if (const int32_t code = Failure("ISetValueString", key))
        return code;
    std::lock_guard<std::mutex> guard(g_lock);
    g_strings[key] = Text(value);
    return 0;
}

SIM_EXPORT int32_t IGetValueDWORD(int32_t, NidContext context, const uint16_t* key, int32_t* value)
{
    // The DWORD, Int and Bool exports share one store, so a value set through one can be read
    // through another. The name passed on matters only for the log and for armed failures.
    return GetInteger("IGetValueDWORD", context, key, value);
}

SIM_EXPORT int32_t ISetValueDWORD(int32_t, NidContext context, const uint16_t* key, int32_t value)
{
    return SetInteger("ISetValueDWORD", context, key, value);
}

SIM_EXPORT int32_t IGetValueInt(int32_t, NidContext context, const uint16_t* key, int32_t* value)
{
    return GetInteger("IGetValueInt", context, key, value);
}

SIM_EXPORT int32_t ISetValueInt(int32_t, NidContext context, const uint16_t* key, int32_t value)
{
    return SetInteger("ISetValueInt", context, key, value);
}

SIM_EXPORT int32_t IGetValueBool(int32_t, NidContext context, const uint16_t* key, int32_t* value)
{
    return GetInteger("IGetValueBool", context, key, value);
}

SIM_EXPORT int32_t ISetValueBool(int32_t, NidContext context, const uint16_t* key, int32_t value)
{
    // The value is stored as given, not reduced to 0 or 1.
    return SetInteger("ISetValueBool", context, key, value);
}

SIM_EXPORT int32_t IExecute(int32_t, NidContext context, const uint16_t* path)
{
    Log("IExecute", context, Text(path), "");
    // Nothing is started. The path acts as the key, so a failure can be armed for one program.
    return Failure("IExecute", Text(path));
}

// Saves the keyboard's "SpecialKey." settings under the name.
SIM_EXPORT int32_t ISaveProfile(int32_t, NidContext context, const uint16_t* nameText)
{
    const std::u16string name = Text(nameText);
    Log("ISaveProfile", context, name, "");
    if (const int32_t code = Failure("ISaveProfile", name))
        return code;
    std::lock_guard<std::mutex> guard(g_lock);
    std::map<std::u16string, int32_t>& profile = g_profiles[name];
    // Emptied first, so saving again under the same name drops settings that have since been
    // removed.
    profile.clear();
    // rfind with position 0 matches only at the start of the key, which makes it a prefix test.
    for (const auto& [key, value] : g_integers)
        if (key.rfind(u"SpecialKey.", 0) == 0)
            profile[key] = value;
    return 0;
}

SIM_EXPORT int32_t ILoadProfile(int32_t, NidContext context, const uint16_t* nameText)
{
    const std::u16string name = Text(nameText);
    Log("ILoadProfile", context, name, "");
    if (const int32_t code = Failure("ILoadProfile", name))
        return code;
    std::lock_guard<std::mutex> guard(g_lock);
    const auto found = g_profiles.find(name);
    if (found == g_profiles.end())
        return kFailed;
    // Lays the saved values over the current ones; settings the profile lacks keep theirs. The
    // active scan key follows only after "Keyboard.Reload".
    for (const auto& [key, value] : found->second)
        g_integers[key] = value;
    return 0;
}

// Queues a scan: its data and AIM symbology identifier.
SIM_EXPORT void Sim_Scan(const char16_t* data, const char16_t* aim)
{
    std::lock_guard<std::mutex> guard(g_lock);
    // With no call waiting, the scan stays queued and the next "Scanner.Scan" returns it at once.
    g_scans.push_back(Scan{data, aim});
    g_changed.notify_all();
}

// How many calls wait in "Scanner.Scan" now.
SIM_EXPORT int32_t Sim_Scanning(void)
{
    std::lock_guard<std::mutex> guard(g_lock);
    return g_scanning;
}

// The most calls that ever waited in "Scanner.Scan" at the same time.
SIM_EXPORT int32_t Sim_MostScanning(void)
{
    std::lock_guard<std::mutex> guard(g_lock);
    return g_mostScanning;
}

SIM_EXPORT int32_t Sim_GetInteger(const char16_t* key)
{
    std::lock_guard<std::mutex> guard(g_lock);
    // A missing key reads as 0 and is created by the lookup, so IGetValueInt finds it afterwards.
    return g_integers[key];
}

SIM_EXPORT void Sim_SetInteger(const char16_t* key, int32_t value)
{
    std::lock_guard<std::mutex> guard(g_lock);
    g_integers[key] = value;
}

SIM_EXPORT void Sim_RemoveValue(const char16_t* key)
{
    std::lock_guard<std::mutex> guard(g_lock);
    // Removes the integer and the text under this key, so their getters fail from then on; byte
    // settings are kept.
    g_integers.erase(key);
    g_strings.erase(key);
}

SIM_EXPORT void Sim_SetString(const char16_t* key, const char16_t* value)
{
    std::lock_guard<std::mutex> guard(g_lock);
    g_strings[key] = value;
}

SIM_EXPORT void Sim_SetBytes(const char16_t* key, const char* bytes, int32_t count)
{
    std::lock_guard<std::mutex> guard(g_lock);
    // Built from a count, so the bytes may include zeros.
    g_bytes[key] = std::string(bytes, static_cast<size_t>(count));
}

// The lists and count the next tag list calls hand out.
SIM_EXPORT void Sim_SetTagList(const char16_t* first, const char16_t* second, int32_t count)
{
    std::lock_guard<std::mutex> guard(g_lock);
    g_tagList[0] = first;
    g_tagList[1] = second;
    g_tagCount = count;
}

// The scan key the keyboard produces since its last reload.
SIM_EXPORT int32_t Sim_ActiveScanKey(void)
{
    std::lock_guard<std::mutex> guard(g_lock);
    return g_activeScanKey;
}

// Texts and blocks handed out and not given back.
SIM_EXPORT int32_t Sim_Outstanding(void)
{
    std::lock_guard<std::mutex> guard(g_lock);
    return g_outstanding;
}

SIM_EXPORT int32_t Sim_OpenContexts(void)
{
    std::lock_guard<std::mutex> guard(g_lock);
    // Falls back to 0 once each IInitialize has been matched by an IUninitialize for its context.
    return static_cast<int32_t>(g_contexts.size());
}

SIM_EXPORT int32_t Sim_Pending(void)
{
    // Always 0, as scans here run on the calling thread and nothing is handed to a worker.
    return 0;
}

SIM_EXPORT void Sim_Reset(void)
{
    g_library.Reset();
    std::lock_guard<std::mutex> guard(g_lock);
    ResetStore();
    g_outstanding = 0;
}

SIM_EXPORT void Sim_FailNext(const char* exportName, int32_t code)
{
    // Takes a plain export name or the "Export:Key" form that Failure looks for first.
    g_library.FailNext(exportName, code);
}

SIM_EXPORT int32_t Sim_CallLog(char* buffer, int32_t size)
{
    return g_library.CopyLog(buffer, size);
}

SIM_EXPORT void Sim_ClearLog(void)
{
    g_library.ClearLog();
}

namespace {
// Fills the store when the library loads, so the defaults exist before any Sim_Reset. It has to
// stay below the other globals: those in one file are initialised in order of definition, and
// ResetStore uses the maps and kScanKeySetting.
const bool g_initialised = [] {
    ResetStore();
    return true;
}();
}  // namespace
