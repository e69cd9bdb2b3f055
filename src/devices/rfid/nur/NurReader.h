// The driver of the NUR reader modules over the vendor library "NURAPI.dll": binding and
// API handle, connection, module setup, the synchronous inventory and the inventory
// stream (tags reported from the library's notification thread to the current page),
// and tag access (read, write, passwords, lock, kill). Every operation returns 0 or a
// negative code and leaves the failure's message in `errorText`.
#pragma once

#include "devices/rfid/nur/vendor/NURAPI.h"
#include "platform/CString.h"
#include "platform/Library.h"
#include "runtime/AppState.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>

namespace rfid {

// The driver the library's notifications go to (null while none is bound).
extern std::atomic<class NurReader*> NurNotificationTarget;
// The function registered with the library: hands the notification to the target.
extern "C" void NurNotificationCallback(NurHandle handle, uint32_t timestamp, int32_t type, const void* data,
                                        int32_t length);

// The bytes of the library's records that the driver reads and fills.
constexpr int kNurSetupSize = 120;
constexpr int kNurTagRecordSize = 77;            // up to 64 identifier bytes from byte 13
constexpr int kNurTagRecordExSize = 148;         // data length at 77, up to 70 data bytes from 78
constexpr uint32_t kNurAllSetupFields = 0x1FFFFFF;

class NurReader : public HeldConnection {
public:
    NurReader() = default;
    ~NurReader() override;
    NurReader(const NurReader&) = delete;
    NurReader& operator=(const NurReader&) = delete;

    // ---- Binding and connection ----
    int32_t Initialize(AppState* owner);
    int32_t Connect(int32_t type, CString address, int32_t port);
    int32_t IsConnected(uint8_t& connected);
    CString GetErrorText(int32_t code);
    int32_t ModuleSetup(int32_t* region, int32_t* linkFrequency, int32_t* txLevel, int32_t* txModulation,
                        int32_t* rxDecoding, int32_t* antenna);
    int32_t SetModuleSetup(const int32_t* region, const int32_t* linkFrequency, const int32_t* txLevel,
                           const int32_t* txModulation, const int32_t* rxDecoding, const int32_t* antenna);
    int32_t Disconnect();
    // Disconnects and releases the API handle and the library.
    void Close() override;

    // ---- Inventories ----
    int32_t Inventory(CString& identifiers, CString separator, int32_t& count, int32_t q, int32_t session,
                      int32_t rounds, uint8_t select, int32_t selectBank, CString mask, int32_t maskAddress,
                      int32_t maskBits, int32_t readType, int32_t readAddress, int32_t readLength, CString* rssiList,
                      CString* scaledRssiList, CString* frequencyList);
    int32_t StartInventoryStream(CString epc, int32_t q, int32_t session, int32_t rounds, uint8_t select,
                                 int32_t selectBank, CString mask, int32_t maskAddress, int32_t maskBits,
                                 int32_t readType, int32_t readAddress, int32_t readLength, CString rssi,
                                 CString scaledRssi, CString frequency);
    int32_t StopInventoryStream();
    int32_t RestartInventoryStream();
    void OnNotification(int32_t type, const void* data, int32_t length);

    // ---- Tag access ----
    int32_t ReadData(int32_t bank, int32_t address, int32_t byteCount, CString& data, CString password,
                     uint8_t select, int32_t selectBank, CString mask, int32_t maskAddress, int32_t maskBits,
                     uint8_t custom, CString customBits, int32_t customBitCount, uint32_t* frequency);
    int32_t WriteData(int32_t bank, int32_t address, CString data, CString password, uint8_t select,
                      int32_t selectBank, CString mask, int32_t maskAddress, int32_t maskBits);
    int32_t SetPasswords(CString password, CString newAccess, CString newKill, uint8_t select, int32_t selectBank,
                         CString mask, int32_t maskAddress, int32_t maskBits);
    int32_t LockTag(CString password, int32_t memory, int32_t action, uint8_t select, int32_t selectBank,
                    CString mask, int32_t maskAddress, int32_t maskBits);
    int32_t KillTag(CString password, uint8_t select, int32_t selectBank, CString mask, int32_t maskAddress,
                    int32_t maskBits);

    bool IsBound() const { return module != nullptr && apiHandle != nullptr; }
    bool InventoryRunning() const { return inventoryRunning.load() != 0; }
    int32_t NextTagIndex() const { return nextTagIndex.load(); }
    // Tags of the stream still on their way to a page (a stop withdraws them).
    bool Delivering() const { return delivering.load(); }

    CString errorText;

private:
    struct Entries;
    int32_t Fail(int32_t code, const CString& text);
    int32_t FailLibrary(int32_t code, int32_t result) { return Fail(code, GetErrorText(result)); }
    int32_t BoundTest();
    int32_t ConnectedTest();
    int32_t ReadyForAccess();
    int32_t SetUpInventoryRead(int32_t readType, int32_t readAddress, int32_t readLength, int32_t& mode);
    int32_t InventoryReadOff();
    void ReleaseBinding();
    void WithdrawStreamTags();

    // The 39 entry points in binding order.
    NurApiCreateFunction pCreate = nullptr;
    NurApiFreeFunction pFree = nullptr;
    NurApiConnectIntegratedReaderFunction pConnectIntegratedReader = nullptr;
    NurApiConnectSerialPortFunction pConnectSerialPort = nullptr;
    NurApiConnectSocketFunction pConnectSocket = nullptr;
    NurApiSetUsbAutoConnectFunction pSetUsbAutoConnect = nullptr;
    NurApiDisconnectFunction pDisconnect = nullptr;
    NurApiIsConnectedFunction pIsConnected = nullptr;
    NurApiInventoryFunction pInventory = nullptr;
    void* pInventoryEx = nullptr;
    NurApiStartInventoryStreamFunction pStartInventoryStream = nullptr;
    NurApiStopInventoryStreamFunction pStopInventoryStream = nullptr;
    void* pStartInventoryEx = nullptr;
    void* pStopInventoryEx = nullptr;
    NurApiReadTag32Function pReadTag32 = nullptr;
    NurApiReadSingulatedTag32Function pReadSingulatedTag32 = nullptr;
    NurApiWriteTag32Function pWriteTag32 = nullptr;
    NurApiWriteSingulatedTag32Function pWriteSingulatedTag32 = nullptr;
    NurApiWriteEPCFunction pWriteEPC = nullptr;
    NurApiSetPasswordFunction pSetAccessPassword = nullptr;
    NurApiSetPasswordFunction pSetKillPassword = nullptr;
    NurApiSetLockFunction pSetLock = nullptr;
    NurApiKillTagFunction pKillTag = nullptr;
    NurApiModuleSetupFunction pGetModuleSetup = nullptr;
    NurApiModuleSetupFunction pSetModuleSetup = nullptr;
    NurApiGetErrorMessageFunction pGetErrorMessage = nullptr;
    NurApiClearTagsFunction pClearTags = nullptr;
    NurApiFetchTagsFunction pFetchTags = nullptr;
    NurApiGetTagDataFunction pGetTagData = nullptr;
    NurApiSetNotificationCallbackFunction pSetNotificationCallback = nullptr;
    NurApiInventorySelect32Function pInventorySelect32 = nullptr;
    NurApiStartInventorySelectStreamFunction pStartInventorySelectStream = nullptr;
    NurApiSetExtCarrierFunction pSetExtCarrier = nullptr;
    NurApiCustomExchange32Function pCustomExchange32 = nullptr;
    void* pAddDWBitsToBuffer = nullptr;
    void* pAddEBV32 = nullptr;
    NurApiInventoryReadFunction pInventoryRead = nullptr;
    NurApiInventoryReadCtlFunction pInventoryReadCtl = nullptr;
    NurApiGetTagDataExFunction pGetTagDataEx = nullptr;

    platform::ModuleHandle module = nullptr;
    NurHandle apiHandle = nullptr;
    std::atomic<uint8_t> inventoryRunning{0};
    std::atomic<int32_t> streamReadMode{0};
    std::atomic<int32_t> nextTagIndex{0};
    AppState* owner = nullptr;
    std::atomic<uint32_t> hopFrequency{0};
    std::atomic<bool> delivering{false};

    // The stream's targets and parameters, written by a start on the commands' thread and
    // read by the notification thread.
    std::mutex streamLock;
    // Set for the tags of a stream that a new start or the release ended (shared with the
    // notification thread while it delivers them).
    std::shared_ptr<std::atomic<bool>> streamWithdrawn = std::make_shared<std::atomic<bool>>(false);
    CString epcTarget, rssiTarget, scaledRssiTarget, frequencyTarget;
    int32_t streamQ = 0, streamSession = 0, streamRounds = 0;
    uint8_t streamSelect = 0;
    int32_t streamSelectBank = 0;
    CString streamMask;
    int32_t streamMaskAddress = 0, streamMaskBits = 0, streamReadType = -1, streamReadAddress = 0,
            streamReadLength = 0;
};

// The driver `AppState` holds, made on first use.
NurReader& GetNurReader(AppState& state);

}  // namespace rfid
