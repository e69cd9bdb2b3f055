// The driver of the network RFID readers served by "RFIDAPI32.Dll": binding the library,
// connecting, the synchronous inventory, the asynchronous inventory whose thread hands
// each tag to the current page (message 1043, which stores the values and raises
// OnRFIDTagFound), tag memory access, passwords, lock and kill, antenna settings, and
// the GPI/GPO ports with the thread that turns GPI events into message 1042. Every
// operation returns the empty text on success, else the message; the commands report it.
#pragma once

#include "devices/rfid/rfidapi32/vendor/RFIDAPI32.h"
#include "platform/CString.h"
#include "platform/Library.h"
#include "platform/Threads.h"
#include "platform/ui/Types.h"
#include "runtime/AppState.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

namespace rfid {

inline constexpr const char16_t* kRfidApi32LibraryName = u"RFIDAPI32.Dll";
// Tag identifiers longer than this are no identifiers of a tag: such records are skipped.
constexpr uint32_t kMaximumTagIdBytes = 256;
// How long a read or write without a tag identifier waits for the reader to end the
// access: the device setting [Rfid] RfidApi32AccessTimeout in milliseconds.
inline constexpr const char16_t* kRfidSettingsSection = u"Rfid";
inline constexpr const char16_t* kAccessTimeoutSetting = u"RfidApi32AccessTimeout";
constexpr uint32_t kDefaultAccessTimeoutMs = 60000;
// The refusal of a tag access or a synchronous inventory while the asynchronous one runs.
inline constexpr const char16_t* kInventoryRunning = u"Inventory is running!\r\nStop inventory first.";

// The library's exports, bound in this order, and the module that holds them. The
// driver and each inventory thread share it: the module is freed when the last of them
// lets it go, never under a thread that still calls it.
struct RfidApi32Library {
    RfidApi32Library() = default;
    ~RfidApi32Library();
    RfidApi32Library(const RfidApi32Library&) = delete;
    RfidApi32Library& operator=(const RfidApi32Library&) = delete;

    RFID_GetLastErrorInfoW_t getLastErrorInfo = nullptr;
    RFID_ConnectW_t connect = nullptr;
    RFID_Disconnect_t disconnect = nullptr;
    RFID_RegisterEventNotification_t registerEvent = nullptr;
    RFID_DeregisterEventNotification_t deregisterEvent = nullptr;
    RFID_PurgeTags_t purgeTags = nullptr;
    RFID_PerformInventory_t performInventory = nullptr;
    RFID_StopInventory_t stopInventory = nullptr;
    RFID_AllocateTag_t allocateTag = nullptr;
    RFID_DeallocateTag_t deallocateTag = nullptr;
    RFID_GetReadTag_t getReadTag = nullptr;
    RFID_AddPreFilter_t addPreFilter = nullptr;
    RFID_DeletePreFilter_t deletePreFilter = nullptr;
    RFID_Read_t read = nullptr;
    RFID_GetLastAccessResult_t getLastAccessResult = nullptr;
    RFID_Write_t write = nullptr;
    RFID_WritePassword_t writeAccessPassword = nullptr;
    RFID_WritePassword_t writeKillPassword = nullptr;
    RFID_Lock_t lock = nullptr;
    RFID_Kill_t kill = nullptr;
    RFID_GetReaderCapsW_t getReaderCaps = nullptr;
    RFID_GetAntennaConfig_t getAntennaConfig = nullptr;
    RFID_SetAntennaConfig_t setAntennaConfig = nullptr;
    RFID_GetSingulationControl_t getSingulationControl = nullptr;
    RFID_SetSingulationControl_t setSingulationControl = nullptr;
    RFID_EnableGPIPort_t enableGpiPort = nullptr;
    RFID_GetGPIState_t getGpiState = nullptr;
    RFID_SetGPOState_t setGpoState = nullptr;
    RFID_GetGPOState_t getGpoState = nullptr;
    RFID_GetEventData_t getEventData = nullptr;
    platform::ModuleHandle module = nullptr;
};

// One run of the asynchronous inventory: what its thread needs, copied when it starts.
struct InventoryRun;

class RfidApi32Reader final : public HeldConnection {
public:
    RfidApi32Reader() = default;
    // Disconnects (stopping and joining every thread) and lets the library go.
    ~RfidApi32Reader() override;
    RfidApi32Reader(const RfidApi32Reader&) = delete;
    RfidApi32Reader& operator=(const RfidApi32Reader&) = delete;

    // The reader-close command's way: Disconnect.
    void Close() override { Disconnect(); }

    bool IsConnected() const { return m_readerHandle.load() != 0; }
    bool IsBound() const { return m_library != nullptr; }
    bool IsInventoryRunning() const { return m_inventoryRunning; }

    CString LoadLibrary();
    CString Unload();
    CString Connect(const CString& host, int32_t port, AppState* owner);
    CString Disconnect();
    CString GetLastLibraryError();

    // The synchronous inventory: identifiers joined by the separator, their number, and
    // when asked for the signal strengths and antennas of the same tags.
    CString ReadTags(CString& tagList, const CString& separator, int32_t& count, bool useFilter,
                     const CString& filterPattern, int32_t filterOffset, int32_t filterLength, CString* rssiList,
                     CString* antennaList);
    // The asynchronous inventory: each tag's identifier, signal strength and antenna go
    // into the reference targets on the current page, which then raises OnRFIDTagFound.
    CString StartInventory(const CString& tagIdTarget, bool useFilter, const CString& filterPattern,
                           int32_t filterOffset, int32_t filterLength, bool uniqueOnly, const CString& rssiTarget,
                           const CString& antennaTarget);
    // Ends the asynchronous inventory. Its thread is joined here, or, when the stop comes
    // from the actions of the very tag the thread is delivering, as soon as it has ended
    // (the next driver operation or the driver's end).
    CString StopInventory();

    // Tag access; an empty identifier addresses whichever tags answer.
    CString Read(const CString& tagId, int32_t bank, int32_t offset, int32_t count, CString& data,
                 const CString& accessPassword);
    CString Write(const CString& tagId, int32_t bank, int32_t offset, const CString& data,
                  const CString& accessPassword);
    CString WritePasswords(const CString& tagId, const CString& accessPassword, const CString& newAccessPassword,
                           const CString& newKillPassword);
    CString Lock(const CString& tagId, const CString& accessPassword, int32_t target, int32_t kind, int32_t type);
    CString Kill(const CString& tagId, const CString& killPassword);

    // Antenna settings: each output or input is optional (null or no value).
    CString GetAntennaConfig(CString* receiveSensitivityList, int32_t* receiveSensitivityIndex,
                             CString* transmitPowerList, int32_t* transmitPowerIndex, CString* frequencyList,
                             int32_t* frequencyIndex, int32_t* tagPopulation, int32_t* session);
    CString SetAntennaConfig(std::optional<int32_t> receiveSensitivityIndex, std::optional<int32_t> transmitPowerIndex,
                             std::optional<int32_t> frequencyIndex, std::optional<int32_t> tagPopulation,
                             std::optional<int32_t> session);

    // GPI and GPO ports; the first enable starts the GPI event thread, which posts 1042
    // to the window for each GPI event until Disconnect.
    CString EnableGpiPort(int32_t port, bool enable, ui::HWND window);
    CString GetGpiState(int32_t port, bool& enabled, int32_t& state);
    CString GetGpiEventData(int32_t& port, int32_t& state);
    CString SetGpoState(int32_t port, bool on);
    CString GetGpoState(int32_t port, bool& on);

    // Tests: whether the GPI event thread runs, and the inventory threads not yet joined.
    bool IsGpiThreadRunning() const { return m_gpiThreadRunning.load(); }
    size_t InventoryThreadsAlive() const;
    // Tests: whether the inventory thread waits for the page to take a tag.
    bool IsDeliveringTag() const;

private:
    friend struct InventoryRun;
    static void InventoryLoop(RfidApi32Reader& reader, InventoryRun& run);
    void GpiEventLoop(std::stop_token stop, platform::Event& event, platform::Event& stopEvent);

    // A library failure: the fixed text followed by the library's own.
    CString Failure(const char16_t* text);
    bool SetUpPreFilter(const CString& pattern, int32_t offset, int32_t length, RfidPreFilter& filter,
                        std::vector<uint8_t>& patternBytes, uint32_t& index);
    // Waits (serving messages sent to this thread) for the run's thread to end and joins
    // it; false when it has not ended in time.
    static bool JoinRun(InventoryRun& run, uint32_t milliseconds);
    // Joins the stopped runs whose threads can end now.
    void JoinEndedRuns();
    void JoinAllRuns();
    void StopGpiThread();

    std::shared_ptr<RfidApi32Library> m_library;
    std::atomic<RfidReaderHandle> m_readerHandle{0};
    // Held around the library calls of the inventory thread and around the disconnect,
    // so that the thread never calls the library with a reader that is going away.
    std::mutex m_readerLock;
    AppState* m_owner = nullptr;
    std::shared_ptr<platform::Event> m_tagReadEvent;
    std::shared_ptr<platform::Event> m_accessEndEvent;

    // The GPI event machinery: off (no event, no thread) or on until Disconnect.
    std::shared_ptr<platform::Event> m_gpiEvent;
    std::shared_ptr<platform::Event> m_gpiStopEvent;
    std::atomic<uint64_t> m_gpiWindow{0};
    std::atomic<bool> m_gpiThreadRunning{false};
    platform::Thread m_gpiThread;

    // The asynchronous inventory.
    bool m_inventoryRunning = false;
    bool m_filterActive = false;
    RfidPreFilter m_preFilter{};
    std::vector<uint8_t> m_filterPattern;
    uint32_t m_filterIndex = 0;
    std::shared_ptr<InventoryRun> m_run;
    // Runs stopped while their thread was delivering a tag to the page that stopped them:
    // joined once they have ended.
    std::vector<std::shared_ptr<InventoryRun>> m_stoppedRuns;
    // The identity of the current run; a thread whose run is no longer current ends.
    std::atomic<uint64_t> m_currentRun{0};
    uint64_t m_runCount = 0;
};

}  // namespace rfid
