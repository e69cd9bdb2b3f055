// The Nordic ID hardware library binding: loading and export resolution, the context,
// typed values read and written as texts (UTF-16 copies of keys and texts, low bytes of
// binary values, decimal integers), commands, profiles and the RFID tag calls with the
// library's own memory given back to it.
#include "devices/scanners/NordicIdApi.h"

#include "devices/scanners/ScannerFrame.h"
#include "foundation/Conversions.h"

#include <algorithm>
#include <array>
#include <vector>

namespace scanners {
namespace {

// Room for values read: the library is given one unit (byte) less, for its terminator.
constexpr uint32_t kValueRoom = 130;
// 130 - 1 = 129 is the capacity reported to the library and also the limit put on the count it
// returns, so a read never goes past the buffer.
constexpr uint32_t kValueSize = kValueRoom - 1;
// The Load result of the last exports when one is missing.
constexpr int32_t kLastMissingResult = 21;

// Borrows the string's own buffer without copying, so the pointer holds only while that CString
// lives unchanged. The callers here use it within a single library call.
const uint16_t* Wide(const CString& text)
{
    return reinterpret_cast<const uint16_t*>(text.GetString());
}

// The text read as a signed decimal integer from its low bytes (0 when no number).
int32_t IntegerOf(const CString& text)
{
    return StringToInt(text);
}

// Each UTF-16 unit gives exactly one byte and its high half is dropped: 0x0141 becomes 0x41. No
// terminator is added, so callers pass the size along, and an empty text gives size 0.
std::vector<uint8_t> LowBytes(const CString& text)
{
    std::vector<uint8_t> bytes;
    bytes.reserve(static_cast<size_t>(text.GetLength()));
    for (char16_t unit : text.Str())
        bytes.push_back(static_cast<uint8_t>(unit & 0xFF));
    return bytes;
}

}  // namespace

// Drops the module and the context number but leaves the entry pointers at their old addresses. A
// non-null m_library is therefore the only sign that they may be called, which is why the other
// methods test it first. The library is not told about the context here; Uninitialize does that
// beforehand.
void NordicIdApi::Forget()
{
    if (m_library != nullptr)
        platform::FreeLibrary(m_library);
    m_library = nullptr;
    m_context = 0;
}

int32_t NordicIdApi::Load(const CString& libraryName, const CString& modules)
{
    Forget();
    m_library = platform::LoadLibrary(libraryName);
    if (m_library == nullptr)
        return kNordicNotLoaded;
    // The order of this table is part of the result: the index of a missing export becomes the
    // code returned below, so moving a row changes what callers see.
    const std::array<ExportBinding, 22> exports{{
        {"IInitialize", reinterpret_cast<void**>(&m_initialize)},
        {"IUninitialize", reinterpret_cast<void**>(&m_uninitialize)},
        {"IFreeMemoryT", reinterpret_cast<void**>(&m_freeText)},
        {"IFreeMemoryB", reinterpret_cast<void**>(&m_freeBlock)},
        {"IRFIDSelectTagType", reinterpret_cast<void**>(&m_selectTagType)},
        {"IRFIDGetTagIDList", reinterpret_cast<void**>(&m_getTagIdList)},
        {"IRFIDSelectTag", reinterpret_cast<void**>(&m_selectTag)},
        {"IRFIDReadTag", reinterpret_cast<void**>(&m_readTag)},
        {"IRFIDWriteTag", reinterpret_cast<void**>(&m_writeTag)},
        {"IGetValueBin", reinterpret_cast<void**>(&m_getBin)},
        {"ISetValueBin", reinterpret_cast<void**>(&m_setBin)},
        {"IGetValueString", reinterpret_cast<void**>(&m_getString)},
        {"ISetValueString", reinterpret_cast<void**>(&m_setString)},
        {"IGetValueDWORD", reinterpret_cast<void**>(&m_getDword)},
        {"ISetValueDWORD", reinterpret_cast<void**>(&m_setDword)},
        {"IGetValueInt", reinterpret_cast<void**>(&m_getInt)},
        {"ISetValueInt", reinterpret_cast<void**>(&m_setInt)},
        {"IGetValueBool", reinterpret_cast<void**>(&m_getBool)},
        {"ISetValueBool", reinterpret_cast<void**>(&m_setBool)},
        {"IExecute", reinterpret_cast<void**>(&m_execute)},
        {"ISaveProfile", reinterpret_cast<void**>(&m_saveProfile)},
        {"ILoadProfile", reinterpret_cast<void**>(&m_loadProfile)},
    }};
    const int missing = BindExports(m_library, exports);
    if (missing >= 0) {
        // Unloading before the return keeps a partly bound library from passing the null tests of
        // the other methods.
        Forget();
        // Index 0 gives 2 and index 19 (IExecute) gives 21; indexes 20 and 21 would give 22 and 23
        // and are held at 21, so the last three exports share one code.
        return std::min(missing + 2, kLastMissingResult);
    }
    // The library's own result is handed on, and the module stays loaded whatever it is, until
    // Uninitialize or another Load.
    return m_initialize(0, &m_context, Wide(modules));
}

int32_t NordicIdApi::Uninitialize()
{
    if (m_library == nullptr)
        return kNordicNotLoaded;
    // The context must be given back while the library's code is still mapped. The module is then
    // freed even when this call reports an error.
    const int32_t result = m_uninitialize(0, m_context);
    Forget();
    return result;
}

// The value is emptied before the key is used, so a failed read leaves an empty text, and key and
// value must not be the same object.
int32_t NordicIdApi::GetValue(const CString& key, int32_t type, CString& value)
{
    value.Empty();
    if (m_library == nullptr)
        return kNordicNotLoaded;
    switch (type) {
    case kNordicValueString: {
        std::vector<uint16_t> buffer(kValueRoom, 0);
        uint32_t size = kValueSize;
        const int32_t result = m_getString(0, m_context, Wide(key), buffer.data(), &size);
        if (result == 0) {
            // The library overwrites size with its own count; a reported 500 is cut to 129 here.
            const size_t count = std::min<size_t>(size, kValueSize);
            value = CString(reinterpret_cast<const char16_t*>(buffer.data()), static_cast<int>(count));
            // The text ends at its terminator when the library counted it.
            const int end = value.Find(u'\0');
            if (end >= 0)
                value = value.Left(end);
        }
        return result;
    }
    case kNordicValueDword:
    case kNordicValueInt:
    case kNordicValueBool: {
        // The three integer kinds share one function signature and differ only in the entry
        // called, and the number is formatted as signed for each of them.
        const NidGetValueIntegerFunction get =
            type == kNordicValueDword ? m_getDword : (type == kNordicValueInt ? m_getInt : m_getBool);
        int32_t number = 0;
        const int32_t result = get(0, m_context, Wide(key), &number);
        if (result == 0)
            value = IntToString(number);
        return result;
    }
    // Any type not named above is read as binary.
    default: {
        std::vector<uint8_t> buffer(kValueRoom, 0);
        uint32_t size = kValueSize;
        const int32_t result = m_getBin(0, m_context, Wide(key), buffer.data(), &size);
        if (result == 0) {
            const size_t limit = std::min<size_t>(size, kValueSize);
            // The text stops at the first zero byte or at the limit: bytes 41 42 00 43 with size 4
            // yield two characters.
            const auto end = std::find(buffer.begin(), buffer.begin() + static_cast<std::ptrdiff_t>(limit), 0);
            value = MultiByteToString(reinterpret_cast<const char*>(buffer.data()),
                                      static_cast<int>(end - buffer.begin()), 1);
        }
        return result;
    }
    }
}

int32_t NordicIdApi::SetValue(const CString& key, int32_t type, const CString& value)
{
    if (m_library == nullptr)
        return kNordicNotLoaded;
    switch (type) {
    // No length goes with a string, so its terminator marks the end, unlike the binary case below.
    case kNordicValueString: return m_setString(0, m_context, Wide(key), Wide(value));
    case kNordicValueDword: return m_setDword(0, m_context, Wide(key), IntegerOf(value));
    case kNordicValueInt: return m_setInt(0, m_context, Wide(key), IntegerOf(value));
    case kNordicValueBool: return m_setBool(0, m_context, Wide(key), IntegerOf(value));
    default: {
        const std::vector<uint8_t> bytes = LowBytes(value);
        return m_setBin(0, m_context, Wide(key), bytes.data(), static_cast<uint32_t>(bytes.size()));
    }
    }
}

int32_t NordicIdApi::Execute(const CString& path)
{
    return m_library == nullptr ? kNordicNotLoaded : m_execute(0, m_context, Wide(path));
}

int32_t NordicIdApi::SaveProfile(const CString& name)
{
    return m_library == nullptr ? kNordicNotLoaded : m_saveProfile(0, m_context, Wide(name));
}

int32_t NordicIdApi::LoadProfile(const CString& name)
{
    return m_library == nullptr ? kNordicNotLoaded : m_loadProfile(0, m_context, Wide(name));
}

int32_t NordicIdApi::SelectTagType(const CString& tagType)
{
    return m_library == nullptr ? kNordicNotLoaded : m_selectTagType(0, m_context, Wide(tagType));
}

int32_t NordicIdApi::GetTagIdList(CString* first, CString* second, int32_t& count)
{
    if (m_library == nullptr)
        return kNordicNotLoaded;
    uint16_t* firstText = nullptr;
    uint16_t* secondText = nullptr;
    // A null list pointer from the caller is passed on as null, so that list is not requested.
    const int32_t result = m_getTagIdList(0, m_context, first != nullptr ? &firstText : nullptr,
                                          second != nullptr ? &secondText : nullptr, &count);
    // Copies the text before releasing it. It runs whatever the result was, so memory handed out
    // along with an error is also returned.
    const auto take = [this](CString* list, uint16_t* text) {
        if (list != nullptr)
            *list = CString(reinterpret_cast<const char16_t*>(text));
        if (text != nullptr)
            m_freeText(0, text);
    };
    take(first, firstText);
    take(second, secondText);
    return result;
}

int32_t NordicIdApi::SelectTag(int32_t number, const CString& tagId)
{
    if (m_library == nullptr)
        return kNordicNotLoaded;
    // An empty tag id reaches the library as a null pointer, not as an empty string.
    return m_selectTag(0, m_context, number, tagId.IsEmpty() ? nullptr : Wide(tagId));
}

int32_t NordicIdApi::ReadTag(int32_t first, int32_t second, int32_t third, CString& data)
{
    if (m_library == nullptr)
        return kNordicNotLoaded;
    uint8_t* block = nullptr;
    uint32_t length = 0;
    const int32_t result = m_readTag(0, m_context, first, second, third, &block, &length);
    // On failure data keeps its former content, whereas success without a block empties it.
    if (result == 0 && block != nullptr) {
        CString text;
        // Zero bytes are skipped and do not end the text: 41 00 42 gives "AB". Other bytes become
        // one unit each, with no code page applied.
        for (uint32_t i = 0; i < length; ++i)
            if (block[i] != 0)
                text += static_cast<char16_t>(block[i]);
        data = text;
    } else if (result == 0) {
        data.Empty();
    }
    // Blocks go back through their own release entry, separate from the one for texts, and also
    // after a failed read.
    if (block != nullptr)
        m_freeBlock(0, block);
    return result;
}

int32_t NordicIdApi::WriteTag(int32_t first, int32_t second, const CString& data)
{
    if (m_library == nullptr)
        return kNordicNotLoaded;
    // Held in a named vector so the bytes outlive the call; three characters are written as three
    // bytes.
    const std::vector<uint8_t> bytes = LowBytes(data);
    return m_writeTag(0, m_context, first, second, bytes.data(), static_cast<uint32_t>(bytes.size()));
}

}  // namespace scanners
