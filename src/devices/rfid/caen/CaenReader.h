// The driver of the UHF reader module behind the terminal's RFID manager: the manager
// device "RFD1:" switches the module's connection on and off and names its COM port, the
// library "CaenRfidLib.dll" talks to the reader on that port. Every operation returns an
// empty text on success and otherwise the whole message for the error record.
#pragma once

#include "devices/rfid/caen/vendor/CaenRfidLib.h"
#include "platform/CString.h"
#include "platform/DriverHost.h"
#include "platform/Library.h"
#include "runtime/AppState.h"

#include <cstdint>

namespace rfid {

// The RFID manager's device and control codes.
inline constexpr const char16_t* kRfidManagerDevice = u"RFD1:";
inline constexpr uint32_t kRfidManagerAccess = 0x20000000;  // execute access
inline constexpr uint32_t kRfidManagerEnable = 0x82002807;
inline constexpr uint32_t kRfidManagerComPort = 0x8200280F;
inline constexpr uint32_t kRfidManagerDisable = 0x8200280B;
// The largest read of tag memory in one call.
inline constexpr int32_t kCaenMaximumReadLength = 4096;

// The 20-bit lock payload of the Gen2 Lock command for one area (-2 access password, -1
// kill password, 0 both, 1 EPC, 2 TID, 3 user memory) and its two states (1 clears, 2
// sets; others leave that part alone). An area outside -2 to 3 gives 0.
uint32_t CaenLockPayload(int32_t area, int32_t lockState, int32_t permalockState);

class CaenReader final : public HeldConnection {
public:
    CaenReader() = default;
    ~CaenReader() override;
    CaenReader(const CaenReader&) = delete;
    CaenReader& operator=(const CaenReader&) = delete;

    // Held by the application state: the end of the run disconnects.
    void Close() override { Disconnect(); }

    bool IsConnected() const { return managerHandle != 0; }
    CString LoadLibrary();
    CString Unload();
    static CString GetErrorText(int32_t code);

    CString Connect(int32_t connectionType, CString address);
    CString Disconnect();
    CString ReadTags(CString* idList, CString* typeList, const CString& separator, int32_t* count, bool filtered,
                     const CString& mask, int32_t maskPosition, int32_t maskBits);
    CString Read(const CString& tagId, uint16_t bank, int32_t address, int32_t length, CString& data,
                 const CString& password);
    CString Write(const CString& tagId, uint16_t bank, int32_t address, const CString& data, const CString& password);
    CString WritePasswords(const CString& tagId, const CString& password, const CString& newAccessPassword,
                           const CString& newKillPassword);
    CString Lock(const CString& tagId, const CString& password, int32_t area, int32_t lockState,
                 int32_t permalockState);
    CString Kill(const CString& tagId, const CString& killPassword);
    CString GetRFRegulation(uint16_t& value);
    CString GetLBTMode(uint16_t& value);
    CString GetPower(int32_t& value);
    CString GetQValue(int32_t& value);
    CString SetRFRegulation(uint16_t value);
    CString SetLBTMode(uint16_t value);
    CString SetPower(int32_t value);
    CString SetQValue(int32_t value);

private:
    void FreeTags();
    void CloseManager();
    // The record of the tag with the id text, from the current list or a new inventory.
    CString FindTag(const CString& tagId, CaenTagRecord*& record);
    CaenTagRecord* SearchTags(const CString& tagId);
    CString WriteWord(CaenTagRecord* record, int32_t address, uint32_t value, const CString& password);

    int32_t readerHandle = 0;
    int32_t protocol = 0;
    platform::DeviceFileHandle managerHandle = 0;
    CaenTagRecord* tags = nullptr;
    int32_t tagCount = 0;
    platform::ModuleHandle library = nullptr;
    CaenInitFn init = nullptr;
    CaenEndFn end = nullptr;
    CaenInventoryFn inventoryTag = nullptr;
    CaenFilteredInventoryFn filteredInventoryTag = nullptr;
    CaenReadC1G2Fn readC1G2 = nullptr;
    CaenSecureReadC1G2Fn secureReadC1G2 = nullptr;
    CaenReadFn read = nullptr;
    CaenWriteC1G2Fn writeC1G2 = nullptr;
    CaenSecureWriteC1G2Fn secureWriteC1G2 = nullptr;
    CaenWriteFn write = nullptr;
    CaenGetWordFn getRFRegulation = nullptr;
    CaenSetWordFn setRFRegulation = nullptr;
    CaenGetIntFn getPower = nullptr;
    CaenSetIntFn setPower = nullptr;
    CaenGetWordFn getLBTMode = nullptr;
    CaenSetWordFn setLBTMode = nullptr;
    CaenGetIntFn getQ = nullptr;
    CaenSetIntFn setQ = nullptr;
    CaenLockFn lockC1G2 = nullptr;
    CaenSecureLockFn secureLockC1G2 = nullptr;
    CaenKillFn killTagC1G2 = nullptr;
};

}  // namespace rfid
