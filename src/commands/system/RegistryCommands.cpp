// Registry values as a project sees them: the value types numbered 1 to 8, binary data
// as one character per byte, double words as signed decimal texts and multi-strings
// joined with (or split at) a separator whose control codes are decoded first.
#include "commands/system/RegistryCommands.h"

#include "actions/CommandSupport.h"
#include "actions/ReferenceAssignment.h"
#include "foundation/Conversions.h"
#include "foundation/RuntimeHelpers.h"
#include "foundation/SystemHelpers.h"
#include "foundation/TextEscapes.h"
#include "pages/CMyFormDlg.h"

#include <cstring>
#include <vector>

using namespace command_support;

namespace {

// Reading and writing treat this code differently: CmdRegistryGetValue reports it as -1802 instead
// of -1803, while CmdRegistrySetValue takes it as the cue to create the key path.
constexpr long kNotFound = 2;

constexpr char16_t kInvalidKey[] =
    u"Invalid Key! Key must start with one of the follwoing values:\r\nHKEY_CLASSES_ROOT\r\nHKEY_CURRENT_CONFIG\r\n"
    u"HKEY_CURRENT_USER\r\nHKEY_LOCAL_MACHINE\r\nHKEY_PERFORMANCE_DATA\r\nHKEY_PERFORMANCE_NLSTEXT\r\n"
    u"HKEY_PERFORMANCE_TEXT\r\nHKEY_USERS";

// The multi-string separator: control codes decoded, one carriage return when empty.
CString SeparatorOf(CMyFormDlg& page, const CString& field, const CommandArgs& args)
{
    // The empty test comes after evaluation and decoding, so a field whose expression yields an
    // empty text also gets the carriage return.
    CString separator = DecodeControlCodes(EvaluateTextField(page, field, args.context));
    return separator.IsEmpty() ? CString(u"\r") : separator;
}

// A double word from data of any size: missing bytes read as 0.
int32_t DwordOf(const std::vector<uint8_t>& data, uint32_t size)
{
    uint8_t bytes[4] = {};
    // The copy is limited to the smaller of 4 and the size, so short data is not read past its end
    // and bytes after the fourth are ignored. On a little-endian host the two bytes 34 12 give
    // 0x1234, which is 4660.
    std::memcpy(bytes, data.data(), std::min<size_t>(4, size));
    uint32_t value = 0;
    std::memcpy(&value, bytes, 4);
    return static_cast<int32_t>(value);
}

// UTF-16 units of the data, `count` of them at most, the data's own size respected.
CString UnitsOf(const std::vector<uint8_t>& data, uint32_t size, size_t count)
{
    // The halving drops an odd last byte: 7 bytes hold 3 whole units.
    std::u16string text(std::min<size_t>(count, size / 2), u'\0');
    std::memcpy(text.data(), data.data(), text.size() * 2);
    return CString(std::move(text));
}

// Used for the types without a case of their own, whose data may or may not be terminated. The
// units a, b, zero, c give "ab"; without a zero the whole text is returned.
CString TextUpToZero(const std::vector<uint8_t>& data, uint32_t size)
{
    CString text = UnitsOf(data, size, size / 2);
    const int zero = text.Find(u'\0');
    return zero >= 0 ? text.Left(zero) : text;
}

// Walks the zero-terminated parts in order. The units a, zero, b, zero, zero with the separator
// ";" give "a;b": after b the walk stands on the second zero and stops.
CString JoinMultiString(const std::vector<uint8_t>& data, uint32_t size, const CString& separator)
{
    const CString units = UnitsOf(data, size, size / 2);
    CString result;
    int start = 0;
    while (start < units.GetLength()) {
        int end = units.Find(u'\0', start);
        // A last part without its terminator runs to the end of the data.
        if (end < 0)
            end = units.GetLength();
        const CString part = units.Mid(start, end - start);
        // The separator goes in front of a part only once there is text before it, so an empty
        // first part leaves no leading separator.
        if (result.IsEmpty())
            result = part;
        else
            result += separator + part;
        start = end + 1;
        // A zero right after a terminator ends the list, and whatever follows it in the data is
        // ignored.
        if (start >= units.GetLength() || units[start] == u'\0')
            break;
    }
    return result;
}

// The value as the project's type number and text.
void ConvertValue(uint32_t type, const std::vector<uint8_t>& data, uint32_t size, const CString& separator,
                  CString& typeText, CString& value)
{
    switch (type) {
    case platform::REG_BINARY:
        typeText = u"1";
        value.Empty();
        // Each byte becomes the character with the same code, so 0xFF becomes U+00FF. BuildData
        // takes the low byte back, which makes the round trip exact, zero bytes included.
        for (uint32_t index = 0; index < size; ++index)
            value += static_cast<char16_t>(data[index]);
        return;
    case platform::REG_DWORD:
        // Type number 3 is not reported on reading: BuildData writes both 2 and 3 as REG_DWORD,
        // and that type comes back as 2.
        typeText = u"2";
        value = IntToString(DwordOf(data, size));
        return;
    case platform::REG_DWORD_BIG_ENDIAN:
        typeText = u"4";
        value = IntToString(DwordOf(data, size));
        return;
    case platform::REG_SZ:
    case platform::REG_EXPAND_SZ:
        typeText = type == platform::REG_SZ ? u"5" : u"6";
        // The last unit is taken as the terminator and left out: 6 bytes are 3 units, of which 2
        // are kept. The size test stops 0 or 1 byte from wrapping the unsigned subtraction to a
        // huge count.
        value = UnitsOf(data, size, size >= 2 ? size / 2 - 1 : 0);
        return;
    case platform::REG_MULTI_SZ:
        typeText = u"7";
        value = JoinMultiString(data, size, separator);
        return;
    default:
        typeText = u"8";
        value = TextUpToZero(data, size);
        return;
    }
}

// The data and registry type that a type number writes.
uint32_t BuildData(int32_t typeCode, const CString& text, const CString& separator, std::vector<uint8_t>& data)
{
    // Stores the units exactly as given, two bytes each, and adds no terminator. A case that needs
    // one must put it into the view.
    auto units = [&data](const std::u16string_view view) {
        data.resize(view.size() * 2);
        std::memcpy(data.data(), view.data(), data.size());
    };
    switch (typeCode) {
    case 1:
        // Only the low byte of a character is kept, so U+0141 is stored as 0x41.
        for (int index = 0; index < text.GetLength(); ++index)
            data.push_back(static_cast<uint8_t>(text[index] & 0xFF));
        return platform::REG_BINARY;
    case 2:
    case 3:
    case 4: {
        const int32_t number = StringToInt(text);
        data.resize(4);
        // The bytes are copied in the host's memory order, which is also how DwordOf reads them:
        // -1 is stored as four FF bytes and reads back as -1.
        std::memcpy(data.data(), &number, 4);
        return typeCode == 4 ? platform::REG_DWORD_BIG_ENDIAN : platform::REG_DWORD;
    }
    case 5:
    case 6: {
        // The terminator is part of the stored data, so "ab" becomes 6 bytes. ConvertValue relies
        // on this when it drops the last unit.
        std::u16string terminated = text.Str();
        terminated.push_back(u'\0');
        units(terminated);
        return typeCode == 5 ? platform::REG_SZ : platform::REG_EXPAND_SZ;
    }
    case 7: {
        int length = 0;
        const std::u16string list = SplitToMultiString(text, separator, &length);
        // The stored size follows the length that the split reports, not the size of the returned
        // string.
        units(std::u16string_view(list).substr(0, static_cast<size_t>(length)));
        return platform::REG_MULTI_SZ;
    }
    // Any code outside 1 to 7 lands here, 0 included. The text is written without a terminator,
    // and ConvertValue reports it as type 8.
    default:
        units(text.View());
        return platform::REG_NONE;
    }
}

const char16_t* SetLocation(int32_t typeCode)
{
    static constexpr const char16_t* kLocations[] = {u"1.840", u"1.841", u"1.842", u"1.843",
                                                     u"1.844", u"1.845", u"1.846"};
    // The range test guards the table index: code 3 reads entry 2, "1.842", while 0, 8 or a
    // negative code gets "1.847".
    return typeCode >= 1 && typeCode <= 7 ? kLocations[typeCode - 1] : u"1.847";
}

}  // namespace

// For example, HKEY_CURRENT_USER\Software\App\Name gives the key path Software\App and the value
// name Name. A path that ends in a backslash gives an empty value name.
RegistryPath SplitRegistryPath(const CString& path)
{
    RegistryPath parts;
    const int first = path.Find(u'\\');
    if (first < 0) {
        parts.root = path;
        return parts;
    }
    parts.root = path.Left(first);
    const CString rest = path.Mid(first + 1);
    const int last = rest.ReverseFind(u'\\');
    // With a single backslash there is no key path: HKEY_USERS\Name addresses the value Name
    // directly under the root.
    if (last < 0) {
        parts.valueName = rest;
        return parts;
    }
    parts.keyPath = rest.Left(last);
    parts.valueName = rest.Mid(last + 1);
    return parts;
}

bool RegistryRootOf(const CString& root, platform::HKEY* key)
{
    struct Root {
        const char16_t* name;
        platform::HKEY key;
    };
    static const Root kRoots[] = {{u"HKEY_CLASSES_ROOT", platform::HKEY_CLASSES_ROOT},
                                  {u"HKEY_CURRENT_USER", platform::HKEY_CURRENT_USER},
                                  {u"HKEY_LOCAL_MACHINE", platform::HKEY_LOCAL_MACHINE},
                                  {u"HKEY_USERS", platform::HKEY_USERS}};
    for (const Root& candidate : kRoots) {
        if (root.CompareNoCase(candidate.name) == 0) {
            *key = candidate.key;
            return true;
        }
    }
    // The caller's key is left unchanged here, so it must not be used after false; both commands
    // fail with -6 and return.
    return false;
}

int32_t CmdRegistryGetValue(CMyFormDlg* page, CommandArgs args)
{
    if (page == nullptr)
        return 0;
    const std::vector<CString> fields = SplitPlain(args.parameters, kFieldSeparator);
    const CString path = EvaluateTextField(*page, FieldAt(fields, 0), args.context);
    const CString separator = SeparatorOf(*page, FieldAt(fields, 3), args);
    const RegistryPath parts = SplitRegistryPath(path);
    platform::HKEY root{};
    if (!RegistryRootOf(parts.root, &root)) {
        Fail(args, -6, kInvalidKey, u"1.832");
        return 0;
    }
    platform::HKEY key{};
    long result = platform::RegOpenKeyEx(root, parts.keyPath, platform::KEY_READ, &key);
    if (result != 0) {
        Fail(args, -1801, u"Error opening Key!\r\n" + GetErrorCodeText(static_cast<uint32_t>(result)), u"1.833");
        return 0;
    }
    // Closes the key before reporting, because both callers return straight afterwards. The error
    // code is passed in, so closing cannot change which message is chosen.
    auto queryFailed = [&](long code, const char16_t* notFound, const char16_t* other) {
        platform::RegCloseKey(key);
        if (code == kNotFound)
            Fail(args, -1802, u"Error querying value!\r\nThe key was not found!", notFound);
        else
            Fail(args, -1803, u"Error querying value!\r\n" + GetErrorCodeText(static_cast<uint32_t>(code)), other);
    };
    uint32_t type = 0;
    uint32_t size = 0;
    // Without a buffer this call only fetches the type and the size in bytes, from which the
    // buffer is made.
    result = platform::RegQueryValueEx(key, parts.valueName, &type, nullptr, &size);
    if (result != 0) {
        queryFailed(result, u"1.834", u"1.835");
        return 0;
    }
    // The extra byte keeps the buffer from being empty when the value has no data. It is not
    // counted in the size passed to the second query.
    std::vector<uint8_t> data(size + 1, 0);
    // This call sets the size again, and the conversion goes by that size, not by the length of
    // the buffer.
    result = platform::RegQueryValueEx(key, parts.valueName, &type, data.data(), &size);
    if (result != 0) {
        queryFailed(result, u"1.836", u"1.837");
        return 0;
    }
    platform::RegCloseKey(key);
    CString typeText;
    CString value;
    ConvertValue(type, data, size, separator, typeText, value);
    AssignToReference(*page, FieldAt(fields, 1), typeText, true, false, args.context);
    AssignToReference(*page, FieldAt(fields, 2), value, true, true, args.context);
    Succeed(args);
    return 0;
}

int32_t CmdRegistrySetValue(CMyFormDlg* page, CommandArgs args)
{
    if (page == nullptr)
        return 0;
    const std::vector<CString> fields = SplitPlain(args.parameters, kFieldSeparator);
    const CString path = EvaluateTextField(*page, FieldAt(fields, 0), args.context);
    const int32_t typeCode = StringToInt(EvaluateNumericField(*page, FieldAt(fields, 1), args.context));
    const CString text = EvaluateTextField(*page, FieldAt(fields, 2), args.context);
    const CString separator = SeparatorOf(*page, FieldAt(fields, 3), args);
    const RegistryPath parts = SplitRegistryPath(path);
    platform::HKEY root{};
    if (!RegistryRootOf(parts.root, &root)) {
        Fail(args, -6, kInvalidKey, u"1.838");
        return 0;
    }
    platform::HKEY key{};
    long result = platform::RegOpenKeyEx(root, parts.keyPath, platform::KEY_WRITE, &key);
    // Only a missing key leads to creation. Any other failure, such as denied access, skips this
    // block and is reported below as -1801.
    if (result == kNotFound) {
        // An empty text from CreateRegistryKeyPath means success. It hands back no key, so the key
        // has to be opened again before writing.
        if (!CreateRegistryKeyPath(root, parts.keyPath).IsEmpty()) {
            Fail(args, -1801, u"Error creating Key!\r\n" + GetErrorCodeText(kNotFound), u"1.1922");
            return 0;
        }
        result = platform::RegOpenKeyEx(root, parts.keyPath, platform::KEY_WRITE, &key);
    }
    // Covers both the first open and the one after creation.
    if (result != 0) {
        Fail(args, -1801, u"Error opening Key!\r\n" + GetErrorCodeText(static_cast<uint32_t>(result)), u"1.839");
        return 0;
    }
    std::vector<uint8_t> data;
    const uint32_t type = BuildData(typeCode, text, separator, data);
    // The size is given in bytes, as BuildData left it, with terminators included where the type
    // has them.
    result = platform::RegSetValueEx(key, parts.valueName, type, data.data(), static_cast<uint32_t>(data.size()));
    // Closed before the result is examined, so the success and failure paths both release the key.
    platform::RegCloseKey(key);
    if (result != 0) {
        Fail(args, -1804, u"Error setting Key value!\r\n" + GetErrorCodeText(static_cast<uint32_t>(result)),
             SetLocation(typeCode));
        return 0;
    }
    Succeed(args);
    return 0;
}
