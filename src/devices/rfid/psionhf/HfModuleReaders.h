// The drivers of the terminal's HF RFID module, one per vendor library:
// `HFTagSysReader` ("PSION_HF_TagSys_Interface.dll", ISO 15693 tags, with the tag
// configuration) and `HFWap4Reader` ("PSION_HF_WAP4_Interface.dll", with the command
// pass-through). Every operation returns an empty text on success and otherwise the whole
// message for the error record; a driver counts as connected while its library is loaded.
#pragma once

#include "devices/rfid/psionhf/vendor/PsionHfInterface.h"
#include "platform/CString.h"
#include "platform/Library.h"
#include "runtime/AppState.h"

#include <array>
#include <cstdint>
#include <span>

namespace rfid {

// The largest read of tag memory in one call: 256 blocks of 32 bytes, the most an
// ISO 15693 tag addresses.
inline constexpr int32_t kHfMaximumReadLength = 8192;

// What the TagSys module's system information answer holds: the identifier most
// significant byte first ("0000000000000000" for an answer under 10 bytes), the block
// size and the block count (0 when the answer is too short to hold them).
struct HfSystemInfo {
    CString identifier;
    int32_t blockSize = 0;
    int32_t blockCount = 0;
};
HfSystemInfo ParseHfSystemInfo(const uint8_t* response, int32_t length);

// What both drivers share: the library with its connect, disconnect and error-text exports
// (bound first, in that order, before the family's own), the connection that lasts while
// the library is loaded, and the library's last error text.
class HfModuleDriver : public HeldConnection {
public:
    ~HfModuleDriver() override;
    HfModuleDriver(const HfModuleDriver&) = delete;
    HfModuleDriver& operator=(const HfModuleDriver&) = delete;

    // Held by the application state: the end of the run frees the library.
    void Close() override { Unload(); }

    bool IsLoaded() const { return module != nullptr; }
    CString Load();
    CString Unload();
    CString Connect();
    CString Disconnect();

protected:
    struct Export {
        void** slot;
        const char* name;
    };
    explicit HfModuleDriver(const char16_t* library) : library(library) {}
    // The family's own exports, bound after the three shared ones in this order.
    virtual std::span<const Export> FamilyExports() const = 0;
    CString LastError() const;

    platform::ModuleHandle module = nullptr;
    PsionHfLastErrorFn getLastErrorMsg = nullptr;

private:
    const char16_t* library;
    PsionHfConnectFn connect = nullptr;
    PsionHfDisconnectFn disconnect = nullptr;
};

class HFTagSysReader final : public HfModuleDriver {
public:
    HFTagSysReader();

    // The eight values: a preset of 1 or a tag type 2 to 8 sends its fixed row instead.
    // The sixth is a truth value (not 0 is true).
    CString SetTagConfiguration(int32_t tagType, int32_t preset, const std::array<int32_t, 8>& values);
    CString GetTagList(int32_t a, CString& list, int32_t& count, const CString& separator, const CString& selector,
                       int32_t b);
    CString GetTagInfo(const CString& tagId, CString& response, CString& identifier, int32_t& blockSize,
                       int32_t& blockCount);
    CString ReadTag(int32_t start, int32_t length, CString& data, const CString& tagId);
    CString WriteTag(int32_t start, const CString& data, const CString& tagId);

private:
    std::span<const Export> FamilyExports() const override { return exports; }

    PsionHfSetTagFn setTag = nullptr;
    PsionHfTagListFn getTagList = nullptr;
    PsionHfSystemInfoFn getSystemInfo = nullptr;
    PsionHfReadTagSysFn readTag = nullptr;
    PsionHfWriteTagSysFn writeTag = nullptr;
    const Export exports[5] = {
        {reinterpret_cast<void**>(&setTag), "ISetTagISO15693"},
        {reinterpret_cast<void**>(&getTagList), "IGetTagListISO15693"},
        {reinterpret_cast<void**>(&getSystemInfo), "IGetSystemInfoISO15693"},
        {reinterpret_cast<void**>(&readTag), "IReadTagISO15693"},
        {reinterpret_cast<void**>(&writeTag), "IWriteTagISO15693"},
    };
};

class HFWap4Reader final : public HfModuleDriver {
public:
    HFWap4Reader();

    CString GetTagList(int32_t a, CString& list, int32_t& count, const CString& separator, const CString& selector,
                       int32_t b);
    // The information (null: not asked for) and the numbers x, y and z (null: not asked
    // for) as the library gives them.
    CString GetTagInfo(const CString& tagId, CString* information, int32_t* x, int32_t* y, int32_t* z);
    CString ReadTag(int32_t start, int32_t length, CString& data, const CString& tagId);
    CString WriteTag(int32_t start, const CString& data, const CString& tagId);
    CString ExecuteCommand(const CString& command, CString& response);

private:
    std::span<const Export> FamilyExports() const override { return exports; }

    PsionHfTagListFn getTagList = nullptr;
    PsionHfTagInfoFn getTagInfo = nullptr;
    PsionHfReadWap4Fn readTag = nullptr;
    PsionHfWriteWap4Fn writeTag = nullptr;
    PsionHfExecuteFn executeCommand = nullptr;
    const Export exports[5] = {
        {reinterpret_cast<void**>(&getTagList), "IGetTagList"},
        {reinterpret_cast<void**>(&getTagInfo), "IGetTagInfo"},
        {reinterpret_cast<void**>(&readTag), "IReadTag"},
        {reinterpret_cast<void**>(&writeTag), "IWriteTag"},
        {reinterpret_cast<void**>(&executeCommand), "IExecuteCommand"},
    };
};

// The application state's drivers, made on first use.
HFTagSysReader& GetHfTagSysReader(AppState& state);
HFWap4Reader& GetHfWap4Reader(AppState& state);

}  // namespace rfid
