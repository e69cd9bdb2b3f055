// Scanner kind 2: the driver of IntermecDLL.dll and its commands 389 to 398. Scans
// outside a read arrive in the driver's scan queue (a ScanResultQueue, whose address the
// library is given), appended by the library, which posts message 1036 with the entry's
// key to the page on top; that page takes the entry and raises OnScanned. The driver's results are positive codes: 1000 the library cannot be
// loaded, 1001 to 1015 an export is missing, 1 not initialised, else the library's own.
#pragma once

#include "devices/scanners/vendor/IntermecDLL.h"
#include "foundation/CommandArgs.h"
#include "foundation/ScanResultQueue.h"
#include "platform/CString.h"
#include "platform/Library.h"
#include "platform/ui/Types.h"

#include <atomic>
#include <cstdint>
#include <vector>

class CMyFormDlg;

namespace scanners {

constexpr ui::UINT kIntermecScanMessage = 1036;
constexpr int32_t kIntermecCapacity = 8192;

class IntermecScanner {
public:
    IntermecScanner() = default;
    virtual ~IntermecScanner();
    IntermecScanner(const IntermecScanner&) = delete;
    IntermecScanner& operator=(const IntermecScanner&) = delete;

    int32_t LoadLibrary();
    int32_t Unload();
    int32_t EnumDevices(CString& first, CString& second, int32_t& count, const CString& separator);
    int32_t Connect(bool useDefault, int32_t device);
    int32_t Disconnect();
    // `window`: where the library reads the top page's window handle at each post.
    int32_t Enable(const std::atomic<uint64_t>* window, ui::UINT message);
    int32_t Disable();
    int32_t Read(CString& data, int32_t& type, int32_t timeout, bool readFlag);
    int32_t SetSymbologies(std::vector<int32_t> numbers);
    int32_t GetSymbologies(std::vector<int32_t>& numbers);
    int32_t SendConfigurationCommand(const CString& command);
    int32_t GetConfigurationCommand(const CString& command, CString& reply);
    // The queued scan with the key (older records of other keys are dropped): 1 with its
    // data and barcode type, 0 (empty, 0) when none.
    int32_t ReadScanData(CString& data, int32_t& type, std::uintptr_t key);

    const CString& LastError() const { return m_lastError; }
    bool IsLoaded() const { return m_library != nullptr; }
    ScanResultQueue& Queue() { return m_queue; }

private:
    int32_t LibraryFailure(int32_t result);
    void FreeLibraryHandle();

    CString m_lastError;
    ScanResultQueue m_queue;
    platform::ModuleHandle m_library = nullptr;
    uint32_t m_context = 0;
    std::vector<uint16_t> m_scanBuffer;
    int32_t m_scanLength = 0;
    int32_t m_enableValue = 0;
    IntermecFreeWCharPFunction m_freeWCharP = nullptr;
    IntermecFreeIntPFunction m_freeIntP = nullptr;
    IntermecGetMsgLastErrorBuffFunction m_getMsgLastErrorBuff = nullptr;
    IntermecInitializeFunction m_initialize = nullptr;
    IntermecUninitializeFunction m_uninitialize = nullptr;
    IntermecEnumDevicesFunction m_enumDevices = nullptr;
    IntermecConnectFunction m_connect = nullptr;
    IntermecDisconnectFunction m_disconnect = nullptr;
    IntermecEnableFunction m_enable = nullptr;
    IntermecDisableFunction m_disable = nullptr;
    IntermecScanBarcodeFunction m_scanBarcode = nullptr;
    IntermecSetEnabledSymbologiesFunction m_setEnabledSymbologies = nullptr;
    IntermecGetEnabledSymbologiesFunction m_getEnabledSymbologies = nullptr;
    IntermecSendConfigurationCommandFunction m_sendConfigurationCommand = nullptr;
    IntermecGetConfigurationCommandFunction m_getConfigurationCommand = nullptr;
};

int32_t CmdScannerEnumDevicesIntermec(CMyFormDlg* page, CommandArgs args);
int32_t CmdScannerConnectIntermec(CMyFormDlg* page, CommandArgs args);
int32_t CmdScannerCloseIntermec(CMyFormDlg* page, CommandArgs args);
int32_t CmdScannerEnableIntermec(CMyFormDlg* page, CommandArgs args);
int32_t CmdScannerDisableIntermec(CMyFormDlg* page, CommandArgs args);
int32_t CmdScannerReadIntermec(CMyFormDlg* page, CommandArgs args);
int32_t CmdScannerSetSymbologiesIntermec(CMyFormDlg* page, CommandArgs args);
int32_t CmdScannerGetSymbologiesIntermec(CMyFormDlg* page, CommandArgs args);
int32_t CmdScannerSendConfigIntermec(CMyFormDlg* page, CommandArgs args);
int32_t CmdScannerGetConfigIntermec(CMyFormDlg* page, CommandArgs args);

// The page's side: message 1036.
void HandleIntermecScanMessage(CMyFormDlg& page, ui::WPARAM wParam, ui::LPARAM lParam);

}  // namespace scanners
