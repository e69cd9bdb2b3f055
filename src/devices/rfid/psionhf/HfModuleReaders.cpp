// The HF module drivers: binding of the TagSys and WAP4 libraries, connection, the tag
// list into a text of identifiers, tag information, reading and writing tag memory, the
// TagSys tag configuration and the WAP4 command pass-through. Counts and lengths a library
// reports are held to the buffers the driver gave it.
#include "devices/rfid/psionhf/HfModuleReaders.h"

#include "foundation/Conversions.h"
#include "foundation/Files.h"
#include "foundation/HexText.h"
#include "platform/Threads.h"

#include <algorithm>
#include <memory>

namespace rfid {
namespace {

constexpr const char16_t* kTagSysLibrary = u"PSION_HF_TagSys_Interface.dll";
constexpr const char16_t* kWap4Library = u"PSION_HF_WAP4_Interface.dll";

constexpr const char16_t* kConnectFailed = u"Error connecting to reader!\r\n";
constexpr const char16_t* kTagListFailed = u"Error retrieving tag list from reader!\r\n";
constexpr const char16_t* kNotConnected = u"Reader not connected!";
constexpr const char16_t* kReadFailed = u"Error reading tag!\r\n";
constexpr const char16_t* kWriteFailed = u"Error writing tag!\r\n";
constexpr const char16_t* kExecuteFailed = u"Error executing command!\r\n";

CString CopyLastError(PsionHfLastErrorFn getLastErrorMsg)
{
    return getLastErrorMsg != nullptr ? CString(getLastErrorMsg()) : CString();
}

// A tag identifier as the libraries take it: the bytes of the hexadecimal text and their
// number; none for an empty text. The TagSys library takes no length and reads a whole
// 8-byte identifier, so a shorter one is followed by zero bytes up to 8.
struct TagId {
    explicit TagId(const CString& hex)
    {
        if (hex.IsEmpty())
            return;
        const std::unique_ptr<unsigned char[]> converted = HexTextToBytes(hex, &length);
        const int size = std::max(length, PSION_HF_TAG_ID_BYTES);
        bytes = std::make_unique<unsigned char[]>(static_cast<size_t>(size));
        std::copy(converted.get(), converted.get() + length, bytes.get());
    }
    const uint8_t* Data() const { return bytes.get(); }
    std::unique_ptr<unsigned char[]> bytes;
    int length = 0;
};

// The tag list through either library's export: identifiers of 16 upper-case digits in the
// library's order joined by the separator. The count is held to the 16 buffers.
CString ReadTagList(PsionHfTagListFn getTagList, PsionHfLastErrorFn getLastErrorMsg, int32_t a, CString& list,
                    int32_t& count, const CString& separator, const CString& selector, int32_t b)
{
    uint8_t buffers[PSION_HF_TAG_LIST_SIZE][PSION_HF_TAG_ID_BYTES] = {};
    uint8_t* pointers[PSION_HF_TAG_LIST_SIZE];
    for (int i = 0; i < PSION_HF_TAG_LIST_SIZE; ++i)
        pointers[i] = buffers[i];
    const std::unique_ptr<char[]> narrowSelector = StringToMultiByte(selector, 0);
    if (getTagList(a, b, narrowSelector.get(), pointers, &count) == 0)
        return kTagListFailed + CopyLastError(getLastErrorMsg);
    count = std::clamp<int32_t>(count, 0, PSION_HF_TAG_LIST_SIZE);
    for (int32_t i = 0; i < count; ++i) {
        const CString id = BytesToHex(buffers[i], PSION_HF_TAG_ID_BYTES);
        if (i == 0)
            list = id;
        else
            list += separator + id;
    }
    return CString();
}

CString NotConnected(const char16_t* line)
{
    return CString(line) + kNotConnected;
}

// Tag memory read through either library's export, called with the buffer and the tag
// id: an empty read asks nothing of the library, and a length the buffer is not made for
// (1 to the largest read) is refused before the library is asked.
template <typename Read>
CString ReadTagMemory(PsionHfLastErrorFn getLastErrorMsg, int32_t length, CString& data, const CString& tagId,
                      Read read)
{
    if (length == 0) {
        data = CString();
        return CString();
    }
// differs: reader-values-refused
    if (length < 0 || length > kHfMaximumReadLength)
        return CString(kReadFailed) + u"Invalid read length " + IntToString(length) + u"!";
    const TagId id(tagId);
    std::unique_ptr<uint8_t[]> buffer(new uint8_t[static_cast<size_t>(length)]());
    if (read(buffer.get(), id) == 0)
        return kReadFailed + CopyLastError(getLastErrorMsg);
    data = MultiByteToString(reinterpret_cast<const char*>(buffer.get()), length, 0);
    return CString();
}

// One fixed configuration row.
struct ConfigurationRow {
    int32_t tagType;  // 0: the preset row
    std::array<int32_t, 8> values;
};

constexpr ConfigurationRow kConfigurationRows[] = {
    {0, {1, 1, 1, 2, 1, 0, 16, 4}},
    {2, {1, 1, 1, 1, 1, 1, 16, 4}},
    {3, {1, 1, 1, 2, 2, 0, 16, 4}},
    {4, {2, 1, 1, 1, 2, 0, 15, 1}},
    {5, {1, 1, 1, 2, 2, 0, 50, 8}},
    {6, {1, 1, 1, 2, 2, 0, 16, 4}},
    {7, {1, 1, 1, 1, 2, 1, 16, 4}},
    {8, {1, 1, 1, 2, 2, 0, 16, 4}},
};

}  // namespace

HfSystemInfo ParseHfSystemInfo(const uint8_t* response, int32_t length)
{
    HfSystemInfo info;
    info.identifier = u"0000000000000000";
    if (response == nullptr)
        return info;
    if (length >= 10) {
        // The answer carries the identifier least significant byte first at 2 to 9.
        uint8_t id[PSION_HF_TAG_ID_BYTES];
        for (int i = 0; i < PSION_HF_TAG_ID_BYTES; ++i)
            id[i] = response[9 - i];
        info.identifier = BytesToHex(id, PSION_HF_TAG_ID_BYTES);
    }
    if (length >= 14)
        info.blockSize = response[13] + 1;
    if (length >= 13)
        info.blockCount = response[12] + 1;
    return info;
}

// ---- Both drivers ----------------------------------------------------------------------

HfModuleDriver::~HfModuleDriver()
{
    const platform::RunEndNoUnwinding noUnwinding;
    Unload();
}

CString HfModuleDriver::Load()
{
    // A library still loaded from before is released first, so the driver holds one
    // reference whatever the number of connects.
    Unload();
    module = LoadLibraryByName(library);
    if (module == nullptr)
        return CString(u"Error loading ") + library + u"!";
    const Export shared[] = {
        {reinterpret_cast<void**>(&connect), "IConnect"},
        {reinterpret_cast<void**>(&disconnect), "IDisconnect"},
        {reinterpret_cast<void**>(&getLastErrorMsg), "IGetLastErrorMsg"},
    };
    for (std::span<const Export> exports : {std::span<const Export>(shared), FamilyExports()}) {
        for (const Export& entry : exports) {
            *entry.slot = GetProcAddressByName(module, CString::FromUtf8(entry.name));
            if (*entry.slot == nullptr) {
                Unload();
                return CString(u"Error loading ") + CString::FromUtf8(entry.name) + u" from " + library + u"!";
            }
        }
    }
    return CString();
}

CString HfModuleDriver::Unload()
{
    if (module != nullptr)
        platform::FreeLibrary(module);
    module = nullptr;
    return CString();
}

CString HfModuleDriver::LastError() const
{
    return CopyLastError(getLastErrorMsg);
}

CString HfModuleDriver::Connect()
{
    const CString loaded = Load();
    if (!loaded.IsEmpty())
        return loaded;
    // A refused connection keeps the library loaded: the driver still counts as connected.
    if (connect() == 0)
        return kConnectFailed + LastError();
    return CString();
}

CString HfModuleDriver::Disconnect()
{
    if (module != nullptr) {
        disconnect();
        Unload();
    }
    return CString();
}

// ---- TagSys ---------------------------------------------------------------------------

HFTagSysReader::HFTagSysReader() : HfModuleDriver(kTagSysLibrary) {}

CString HFTagSysReader::SetTagConfiguration(int32_t tagType, int32_t preset, const std::array<int32_t, 8>& values)
{
    if (module == nullptr)
        return NotConnected(kTagListFailed);
    // The preset row goes before the row of the tag type.
    std::array<int32_t, 8> sent = values;
    if (preset == 1) {
        sent = kConfigurationRows[0].values;
    } else {
        for (const ConfigurationRow& fixed : kConfigurationRows) {
            if (fixed.tagType != 0 && fixed.tagType == tagType)
                sent = fixed.values;
        }
    }
    if (setTag(sent[0], sent[1], sent[2], sent[3], sent[4], sent[5] != 0 ? 1 : 0, sent[6], sent[7]) == 0)
        return u"Error setting tag configuration!\r\n" + LastError();
    return CString();
}

CString HFTagSysReader::GetTagList(int32_t a, CString& list, int32_t& count, const CString& separator,
                                   const CString& selector, int32_t b)
{
    if (module == nullptr)
        return NotConnected(kTagListFailed);
    return ReadTagList(getTagList, getLastErrorMsg, a, list, count, separator, selector, b);
}

CString HFTagSysReader::GetTagInfo(const CString& tagId, CString& response, CString& identifier, int32_t& blockSize,
                                   int32_t& blockCount)
{
    if (module == nullptr)
        return NotConnected(kReadFailed);
    const TagId id(tagId);
    uint8_t buffer[PSION_HF_INFO_BYTES] = {};
    int32_t length = 0;
    if (getSystemInfo(id.Data(), &length, buffer) == 0)
        return u"Error retrieving tag info!\r\n" + LastError();
    length = std::clamp<int32_t>(length, 0, PSION_HF_INFO_BYTES);
    const HfSystemInfo info = ParseHfSystemInfo(buffer, length);
    response = BytesToHex(buffer, length);
    identifier = info.identifier;
    blockSize = info.blockSize;
    blockCount = info.blockCount;
    return CString();
}

CString HFTagSysReader::ReadTag(int32_t start, int32_t length, CString& data, const CString& tagId)
{
    if (module == nullptr)
        return NotConnected(kReadFailed);
    return ReadTagMemory(getLastErrorMsg, length, data, tagId, [&](uint8_t* buffer, const TagId& id) {
        return readTag(start, length, buffer, id.Data());
    });
}

CString HFTagSysReader::WriteTag(int32_t start, const CString& data, const CString& tagId)
{
    if (module == nullptr)
        return NotConnected(kWriteFailed);
    if (data.IsEmpty())
        return CString();
    const TagId id(tagId);
    const std::unique_ptr<char[]> bytes = StringToMultiByte(data, 0);
    if (writeTag(start, data.GetLength(), reinterpret_cast<const uint8_t*>(bytes.get()), id.Data()) == 0)
        return kWriteFailed + LastError();
    return CString();
}

// ---- WAP4 -----------------------------------------------------------------------------

HFWap4Reader::HFWap4Reader() : HfModuleDriver(kWap4Library) {}

CString HFWap4Reader::GetTagList(int32_t a, CString& list, int32_t& count, const CString& separator,
                                 const CString& selector, int32_t b)
{
    if (module == nullptr)
        return NotConnected(kTagListFailed);
    return ReadTagList(getTagList, getLastErrorMsg, a, list, count, separator, selector, b);
}

CString HFWap4Reader::GetTagInfo(const CString& tagId, CString* information, int32_t* x, int32_t* y, int32_t* z)
{
    if (module == nullptr)
        return NotConnected(kReadFailed);
    const TagId id(tagId);
    uint8_t buffer[PSION_HF_INFO_BYTES] = {};
    int32_t length = 0;
    if (getTagInfo(x, y, information != nullptr ? buffer : nullptr, &length, id.Data(), id.length, z) == 0)
        return u"Error retrieving tag info from reader!\r\n" + LastError();
    if (information != nullptr)
        *information = BytesToHex(buffer, std::clamp<int32_t>(length, 0, PSION_HF_INFO_BYTES));
    return CString();
}

CString HFWap4Reader::ReadTag(int32_t start, int32_t length, CString& data, const CString& tagId)
{
    if (module == nullptr)
        return NotConnected(kReadFailed);
    return ReadTagMemory(getLastErrorMsg, length, data, tagId, [&](uint8_t* buffer, const TagId& id) {
        return readTag(start, length, buffer, id.Data(), id.length);
    });
}

CString HFWap4Reader::WriteTag(int32_t start, const CString& data, const CString& tagId)
{
    if (module == nullptr)
        return NotConnected(kWriteFailed);
    if (data.IsEmpty())
        return CString();
    const TagId id(tagId);
    const std::unique_ptr<char[]> bytes = StringToMultiByte(data, 0);
    if (writeTag(start, data.GetLength(), reinterpret_cast<const uint8_t*>(bytes.get()), id.Data(), id.length) == 0)
        return kWriteFailed + LastError();
    return CString();
}

CString HFWap4Reader::ExecuteCommand(const CString& command, CString& response)
{
    if (module == nullptr)
        return NotConnected(kExecuteFailed);
    if (command.IsEmpty())
        return u"No command to execute!";
    const std::unique_ptr<char[]> bytes = StringToMultiByte(command, 0);
    uint8_t buffer[PSION_HF_COMMAND_RESPONSE_BYTES] = {};
    int32_t length = 0;
    if (executeCommand(bytes.get(), command.GetLength(), buffer, &length) == 0)
        return kExecuteFailed + LastError();
    length = std::clamp<int32_t>(length, 0, PSION_HF_COMMAND_RESPONSE_BYTES);
    response = MultiByteToString(reinterpret_cast<const char*>(buffer), length, 0);
    return CString();
}

// ---- The application state's drivers -----------------------------------------------------

HFTagSysReader& GetHfTagSysReader(AppState& state)
{
    if (state.hfTagSysReader == nullptr)
        state.hfTagSysReader = std::make_unique<HFTagSysReader>();
    return static_cast<HFTagSysReader&>(*state.hfTagSysReader);
}

HFWap4Reader& GetHfWap4Reader(AppState& state)
{
    if (state.hfWap4Reader == nullptr)
        state.hfWap4Reader = std::make_unique<HFWap4Reader>();
    return static_cast<HFWap4Reader&>(*state.hfWap4Reader);
}

}  // namespace rfid
