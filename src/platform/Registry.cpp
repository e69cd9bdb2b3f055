// The registry's key tree in memory, its handles and its file. The file is text, one
// line per key and per value, written as a whole on every change:
//   QClient registry 1
//   key HKEY_LOCAL_MACHINE :Software\Sample
//   value 4 :Port :e8030000
// Names are UTF-8 with "%XX" escapes for "%", blanks and control characters (and "\"
// in value names); data is hexadecimal. A key line comes before its subkeys.
#include "platform/Registry.h"

#include "platform/DevicePath.h"
#include "platform/HostFiles.h"
#include "platform/LastError.h"
#include "platform/OutsideFiles.h"
#include "platform/SettingsBounds.h"
#include "platform/Utf8.h"
#include "platform/WholeFile.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <sstream>
#include <string>
#include <unordered_map>

namespace platform {
namespace {

constexpr char kHeader[] = "QClient registry 1";

struct Value {
    CString name;
    uint32_t type = REG_NONE;
    std::vector<uint8_t> data;
};

struct Key {
    CString name;
    std::vector<std::unique_ptr<Key>> children;
    std::vector<Value> values;

    Key* Find(const CString& child)
    {
        for (auto& key : children) {
            if (key->name.CompareNoCase(child) == 0)
                return key.get();
        }
        return nullptr;
    }
    // The child of that name, added at the end when there is none (`created` set then).
    Key* FindOrAdd(const CString& child, bool& created)
    {
        if (Key* found = Find(child))
            return found;
        children.push_back(std::make_unique<Key>());
        children.back()->name = child;
        created = true;
        return children.back().get();
    }
    Value* FindValue(const CString& valueName)
    {
        for (Value& value : values) {
            if (value.name.CompareNoCase(valueName) == 0)
                return &value;
        }
        return nullptr;
    }
};

constexpr const char* kRootNames[] = {"HKEY_CLASSES_ROOT", "HKEY_CURRENT_USER", "HKEY_LOCAL_MACHINE", "HKEY_USERS"};

struct OpenKey {
    int root;
    std::vector<CString> path;
};

struct Registry {
    std::mutex lock;
    std::optional<std::filesystem::path> loadedFrom;
    bool pastBound = false;  // the file holds more than its bounds: no call is served
    Key roots[4];
    std::map<uintptr_t, OpenKey> handles;
    uintptr_t nextHandle = 1;
};

Registry& GetRegistry()
{
    static Registry registry;
    return registry;
}

std::vector<CString> SplitKeyPath(const CString& path)
{
    std::vector<CString> parts;
    int start = 0;
    for (int i = 0; i <= path.GetLength(); ++i) {
        if (i == path.GetLength() || path[i] == u'\\') {
            if (i > start)
                parts.push_back(path.Mid(start, i - start));
            start = i + 1;
        }
    }
    return parts;
}

std::string Escape(const CString& text, bool escapeBackslash)
{
    static const char kHex[] = "0123456789ABCDEF";
    std::string out;
    for (unsigned char byte : text.ToUtf8()) {
        if (byte <= 0x20 || byte == '%' || byte == 0x7F || (escapeBackslash && byte == '\\')) {
            out += '%';
            out += kHex[byte >> 4];
            out += kHex[byte & 15];
        } else {
            out += static_cast<char>(byte);
        }
    }
    return out;
}


CString Unescape(const std::string& text)
{
    std::string out;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '%' && i + 2 < text.size() && HexDigit(text[i + 1]) >= 0 && HexDigit(text[i + 2]) >= 0) {
            out += static_cast<char>(HexDigit(text[i + 1]) * 16 + HexDigit(text[i + 2]));
            i += 2;
        } else {
            out += text[i];
        }
    }
    return CString::FromUtf8(out);
}

void WriteKey(std::ostringstream& out, const std::string& rootName, const std::string& path, const Key& key)
{
    out << "key " << rootName << " :" << path << "\n";
    static const char kHex[] = "0123456789abcdef";
    for (const Value& value : key.values) {
        out << "value " << value.type << " :" << Escape(value.name, true) << " :";
        for (uint8_t byte : value.data)
            out << kHex[byte >> 4] << kHex[byte & 15];
        out << "\n";
    }
    for (const auto& child : key.children)
        WriteKey(out, rootName, path.empty() ? Escape(child->name, false) : path + "\\" + Escape(child->name, false),
                 *child);
}

// The index of a parent's child or a key's value by its name in lower case, as names
// compare: a load looks each up once, whatever the file holds.
std::u16string IndexKey(const void* owner, CString name)
{
    const auto address = reinterpret_cast<uintptr_t>(owner);
    std::u16string key;
    for (size_t shift = 0; shift < sizeof address * 8; shift += 16)
        key.push_back(static_cast<char16_t>((address >> shift) & 0xFFFF));
    key.append(name.MakeLower().Str());
    return key;
}

// Reads the file into the tree, no further than its bounds: a file past them (also one
// whose size says so before a byte is read) leaves the tree empty and the registry
// unreadable until it is within them again.
void Load(Registry& registry)
{
    const std::filesystem::path file = ResolvePath(kRegistryFile);
    // The registry changes only through Save.
    ProtectFile(file, TargetRefusal::SettingsFile, FileOwner::Registry);
    for (Key& root : registry.roots) {
        root.children.clear();
        root.values.clear();
    }
    registry.pastBound = false;
    registry.loadedFrom = GetDeviceRoot();
    // The registry is a file: a pipe, a socket or a device named so holds no keys.
    const int descriptor = OpenFileForReading(file);
    if (descriptor < 0)
        return;
    std::string text;
    struct stat status {};
    bool pastBound = ::fstat(descriptor, &status) != 0 || static_cast<uint64_t>(status.st_size) > kRegistryMostBytes;
    // differs: settings-within-bounds
    // Read as it is counted: a file that grew since its size was taken is read no further
    // than one byte past the bound.
    for (char block[64 * 1024]; !pastBound;) {
        const ssize_t got = ::read(descriptor, block, sizeof block);
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            break;
        text.append(block, static_cast<size_t>(got));
        pastBound = text.size() > kRegistryMostBytes;
    }
    ::close(descriptor);
    uint64_t lines = 0;
    for (size_t start = 0; !pastBound && start < text.size();) {
        const size_t end = text.find('\n', start);
        start = end == std::string::npos ? text.size() : end + 1;
        pastBound = ++lines > kRegistryMostLines;
    }
    if (pastBound) {
        registry.pastBound = true;
        registry.loadedFrom.reset();
        return;
    }
    std::unordered_map<std::u16string, Key*> children;
    std::unordered_map<std::u16string, size_t> values;
    std::istringstream in(std::move(text));
    std::string line;
    Key* current = nullptr;
    while (std::getline(in, line)) {
        std::istringstream fields(line);
        std::string kind;
        fields >> kind;
        if (kind == "key") {
            std::string rootName, path;
            fields >> rootName >> path;
            current = nullptr;
            for (int i = 0; i < 4; ++i) {
                if (rootName == kRootNames[i])
                    current = &registry.roots[i];
            }
            if (!current || path.empty() || path[0] != ':')
                continue;
            for (const CString& part : SplitKeyPath(CString::FromUtf8(path.substr(1)))) {
                const CString name = Unescape(part.ToUtf8());
                Key*& child = children[IndexKey(current, name)];
                if (child == nullptr) {
                    current->children.push_back(std::make_unique<Key>());
                    current->children.back()->name = name;
                    child = current->children.back().get();
                }
                current = child;
            }
        } else if (kind == "value" && current) {
            uint32_t type = 0;
            std::string name, hex;
            fields >> type >> name >> hex;
            if (name.empty() || name[0] != ':' || hex.empty() || hex[0] != ':')
                continue;
            Value value;
            value.type = type;
            value.name = Unescape(name.substr(1));
            for (size_t i = 1; i + 1 < hex.size(); i += 2)
                value.data.push_back(static_cast<uint8_t>(HexDigit(hex[i]) * 16 + HexDigit(hex[i + 1])));
            const auto [at, added] = values.try_emplace(IndexKey(current, value.name), current->values.size());
            if (added)
                current->values.push_back(std::move(value));
            else
                current->values[at->second] = std::move(value);
        }
    }
}

// Writes the whole tree through the writer of whole files, which puts it in the registry
// file's place only when complete and on storage. On failure the tree in memory is dropped
// so the next call reads the file as it stands, and the error code is returned.
long Save(Registry& registry)
{
    std::ostringstream out;
    out << kHeader << "\n";
    for (int i = 0; i < 4; ++i) {
        const Key& root = registry.roots[i];
        if (!root.values.empty() || !root.children.empty())
            WriteKey(out, kRootNames[i], "", root);
    }
    const std::string text = out.str();
    // differs: settings-within-bounds
    // A change that would make the file more than its reader takes is refused as the
    // device refuses one its registry has no room for: the tree goes back to the file.
    if (text.size() > kRegistryMostBytes ||
        static_cast<uint64_t>(std::count(text.begin(), text.end(), '\n')) > kRegistryMostLines) {
        registry.loadedFrom.reset();
        return kErrorOutOfMemory;
    }
    const std::filesystem::path file = ResolvePath(kRegistryFile);
    ProtectFile(file, TargetRefusal::SettingsFile, FileOwner::Registry);
    std::error_code ignored;
    std::filesystem::create_directories(file.parent_path(), ignored);
    // The registry holds the device's stored passwords: its owner alone reads it.
    const OwnWriter writer(FileOwner::Registry, kRegistryFile);
    WholeFile whole;
    whole.SetOwnerOnly();
    bool ok = whole.Create(file);
    if (ok && !text.empty() && std::fwrite(text.data(), 1, text.size(), whole.Stream()) != text.size()) {
        SetLastErrorFromErrno();
        ok = false;
    }
    if (ok)
        ok = whole.Commit(true);
    if (!ok) {
        const long error = static_cast<long>(GetLastError());
        whole.Abandon();
        registry.loadedFrom.reset();
        return error != kErrorSuccess ? error : static_cast<long>(kErrorWriteFault);
    }
    return kErrorSuccess;
}

void EnsureLoaded(Registry& registry)
{
    if (!registry.loadedFrom || *registry.loadedFrom != GetDeviceRoot())
        Load(registry);
}

// The root index and path of a handle; false for an unknown handle.
bool Describe(Registry& registry, HKEY handle, OpenKey& key)
{
    const auto value = static_cast<uintptr_t>(handle);
    if (value >= static_cast<uintptr_t>(HKEY_CLASSES_ROOT) && value <= static_cast<uintptr_t>(HKEY_USERS)) {
        key.root = static_cast<int>(value - static_cast<uintptr_t>(HKEY_CLASSES_ROOT));
        key.path.clear();
        return true;
    }
    auto found = registry.handles.find(value);
    if (found == registry.handles.end())
        return false;
    key = found->second;
    return true;
}

Key* Walk(Registry& registry, const OpenKey& key)
{
    Key* current = &registry.roots[key.root];
    for (const CString& part : key.path) {
        current = current->Find(part);
        if (!current)
            return nullptr;
    }
    return current;
}

// The key of a handle; sets the result code when it cannot be found.
Key* KeyOf(Registry& registry, HKEY handle, long& result, OpenKey* description = nullptr)
{
    OpenKey key;
    if (!Describe(registry, handle, key)) {
        result = kErrorInvalidHandle;
        return nullptr;
    }
    Key* found = Walk(registry, key);
    if (!found) {
        result = kErrorKeyDeleted;
        return nullptr;
    }
    if (description)
        *description = key;
    result = kErrorSuccess;
    return found;
}

HKEY NewHandle(Registry& registry, OpenKey key)
{
    const uintptr_t value = registry.nextHandle++;
    registry.handles[value] = std::move(key);
    return static_cast<HKEY>(value);
}

// A call's hold on the registry: locked and loaded for as long as it lives, with the key
// of the handle (null when it cannot be found, `code` saying why) and, when asked for,
// the handle's root and path in `description`.
struct LockedKey {
    explicit LockedKey(HKEY handle, OpenKey* description = nullptr)
    {
        EnsureLoaded(registry);
        if (registry.pastBound) {
            code = kErrorOutOfMemory;
            return;
        }
        key = KeyOf(registry, handle, code, description);
    }

    Registry& registry = GetRegistry();
    std::lock_guard<std::mutex> lock{registry.lock};
    long code = kErrorSuccess;
    Key* key = nullptr;
};

}  // namespace

long RegOpenKeyEx(HKEY key, const CString& subKey, uint32_t, HKEY* result)
{
    if (!result)
        return kErrorInvalidParameter;
    OpenKey description;
    LockedKey locked(key, &description);
    if (!locked.key)
        return locked.code;
    Key* current = locked.key;
    for (const CString& part : SplitKeyPath(subKey)) {
        current = current->Find(part);
        if (!current)
            return kErrorFileNotFound;
        description.path.push_back(current->name);
    }
    *result = NewHandle(locked.registry, description);
    return kErrorSuccess;
}

long RegCreateKeyEx(HKEY key, const CString& subKey, uint32_t, HKEY* result, uint32_t* disposition)
{
    if (!result)
        return kErrorInvalidParameter;
    OpenKey description;
    LockedKey locked(key, &description);
    if (!locked.key)
        return locked.code;
    Key* current = locked.key;
    bool created = false;
    for (const CString& part : SplitKeyPath(subKey)) {
        current = current->FindOrAdd(part, created);
        description.path.push_back(current->name);
    }
    if (created) {
        if (long saved = Save(locked.registry); saved != kErrorSuccess)
            return saved;
    }
    if (disposition)
        *disposition = created ? REG_CREATED_NEW_KEY : REG_OPENED_EXISTING_KEY;
    *result = NewHandle(locked.registry, description);
    return kErrorSuccess;
}

long RegCloseKey(HKEY key)
{
    Registry& registry = GetRegistry();
    std::lock_guard lock(registry.lock);
    const auto value = static_cast<uintptr_t>(key);
    if (value >= static_cast<uintptr_t>(HKEY_CLASSES_ROOT) && value <= static_cast<uintptr_t>(HKEY_USERS))
        return kErrorSuccess;
    return registry.handles.erase(value) ? kErrorSuccess : kErrorInvalidHandle;
}

long RegQueryValueEx(HKEY key, const CString& name, uint32_t* type, uint8_t* data, uint32_t* size)
{
    if (data && !size)
        return kErrorInvalidParameter;
    LockedKey locked(key);
    if (!locked.key)
        return locked.code;
    Key* current = locked.key;
    const Value* value = current->FindValue(name);
    if (!value)
        return kErrorFileNotFound;
    if (type)
        *type = value->type;
    const auto needed = static_cast<uint32_t>(value->data.size());
    if (data && *size < needed) {
        *size = needed;
        return kErrorMoreData;
    }
    if (data)
        std::copy(value->data.begin(), value->data.end(), data);
    if (size)
        *size = needed;
    return kErrorSuccess;
}

long RegSetValueEx(HKEY key, const CString& name, uint32_t type, const uint8_t* data, uint32_t size)
{
    if (!data && size > 0)
        return kErrorInvalidParameter;
    LockedKey locked(key);
    if (!locked.key)
        return locked.code;
    Key* current = locked.key;
    Value* value = current->FindValue(name);
    if (!value) {
        current->values.push_back(Value{name, type, {}});
        value = &current->values.back();
    }
    value->type = type;
    value->data.assign(data, data + size);
    return Save(locked.registry);
}

long RegDeleteValue(HKEY key, const CString& name)
{
    LockedKey locked(key);
    if (!locked.key)
        return locked.code;
    Key* current = locked.key;
    for (auto it = current->values.begin(); it != current->values.end(); ++it) {
        if (it->name.CompareNoCase(name) == 0) {
            current->values.erase(it);
            return Save(locked.registry);
        }
    }
    return kErrorFileNotFound;
}

long RegDeleteKey(HKEY key, const CString& subKey)
{
    LockedKey locked(key);
    if (!locked.key)
        return locked.code;
    Key* parent = locked.key;
    const std::vector<CString> parts = SplitKeyPath(subKey);
    if (parts.empty())
        return kErrorAccessDenied;  // a key cannot delete itself through its own handle
    for (size_t i = 0; i + 1 < parts.size(); ++i) {
        parent = parent->Find(parts[i]);
        if (!parent)
            return kErrorFileNotFound;
    }
    for (auto it = parent->children.begin(); it != parent->children.end(); ++it) {
        if ((*it)->name.CompareNoCase(parts.back()) == 0) {
            if (!(*it)->children.empty())
                return kErrorAccessDenied;
            parent->children.erase(it);
            return Save(locked.registry);
        }
    }
    return kErrorFileNotFound;
}

long RegEnumKeyEx(HKEY key, uint32_t index, CString& name)
{
    LockedKey locked(key);
    if (!locked.key)
        return locked.code;
    Key* current = locked.key;
    if (index >= current->children.size())
        return kErrorNoMoreItems;
    name = current->children[index]->name;
    return kErrorSuccess;
}

long RegEnumValue(HKEY key, uint32_t index, CString& name, uint32_t* type, std::vector<uint8_t>* data)
{
    LockedKey locked(key);
    if (!locked.key)
        return locked.code;
    Key* current = locked.key;
    if (index >= current->values.size())
        return kErrorNoMoreItems;
    const Value& value = current->values[index];
    name = value.name;
    if (type)
        *type = value.type;
    if (data)
        *data = value.data;
    return kErrorSuccess;
}

long RegSetString(HKEY key, const CString& name, const CString& value, uint32_t type)
{
    std::vector<uint8_t> bytes;
    for (char16_t unit : value.View()) {
        bytes.push_back(static_cast<uint8_t>(unit & 0xFF));
        bytes.push_back(static_cast<uint8_t>(unit >> 8));
    }
    bytes.push_back(0);
    bytes.push_back(0);
    return RegSetValueEx(key, name, type, bytes.data(), static_cast<uint32_t>(bytes.size()));
}

long RegSetDword(HKEY key, const CString& name, uint32_t value)
{
    const uint8_t bytes[4] = {static_cast<uint8_t>(value), static_cast<uint8_t>(value >> 8),
                              static_cast<uint8_t>(value >> 16), static_cast<uint8_t>(value >> 24)};
    return RegSetValueEx(key, name, REG_DWORD, bytes, 4);
}

bool RegistryPastBound(std::filesystem::path& file)
{
    Registry& registry = GetRegistry();
    std::lock_guard lock(registry.lock);
    EnsureLoaded(registry);
    if (!registry.pastBound)
        return false;
    file = ResolvePath(kRegistryFile);
    return true;
}

void ReloadRegistry()
{
    Registry& registry = GetRegistry();
    std::lock_guard lock(registry.lock);
    registry.loadedFrom.reset();
}

}  // namespace platform
