// Scanner kind 7: the driver of DeviceApi.DLL and DecodeAPI.DLL and its commands 472 to
// 478. The decoder is an opened decoding device ("DCDn:"); enabled, a posted message
// request makes the library post message 1039 to the top-window message redirector for
// each decoded text, which the page takes back from the driver before it raises
// OnScanned; reads wait on event requests. On terminals of model 14 the driver binds the
// scanner classes of sedapi.dll instead (DecodeApiScannerClass.cpp): objects it
// allocates, a registered label message 1039 and label events for reads, and the
// symbologies as reader parameters.
#pragma once

#include "devices/scanners/ScannerFrame.h"
#include "devices/scanners/vendor/DecodeAPI.h"
#include "devices/scanners/vendor/sedapi.h"
#include "foundation/CommandArgs.h"
#include "platform/CString.h"
#include "platform/DriverHost.h"
#include "platform/Library.h"
#include "platform/ui/Types.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

class CMyFormDlg;

namespace scanners {

constexpr ui::UINT kDecodeApiScanMessage = 1039;
constexpr size_t kDecoderParamCount = 36;

class DecodeApiScanner : public ScanDriverBase {
public:
    DecodeApiScanner() = default;
    virtual ~DecodeApiScanner();
    DecodeApiScanner(const DecodeApiScanner&) = delete;
    DecodeApiScanner& operator=(const DecodeApiScanner&) = delete;

    int32_t LoadLibrary();
    int32_t Open();
    int32_t Enable(ui::HWND window);
    int32_t Disable();
    int32_t Close();
    int32_t Unload();
    int32_t Read(CString& data, CString& type, int32_t timeoutMs, bool softTrigger);
    int32_t TakeScannedData(uint32_t firstParameter, int32_t secondParameter, CString& data, CString& type);
    int32_t SetSymbologies(const std::vector<int32_t>& numbers);
    int32_t GetSymbologies(std::vector<int32_t>& numbers);

    bool IsLoaded() const { return m_decodeLibrary != nullptr; }
    bool IsOpen() const { return m_device != 0 || m_scanner != nullptr; }
    bool IsEnabled() const { return m_enabled; }
    // Whether the last load chose the scanner classes of sedapi.dll.
    bool IsScannerClass() const { return m_scannerClass; }

    // The barcode type number of a label identifier of DLScanner::getIdentifier: a
    // known identifier without a number gives its own negated value, any other 0.
    static int32_t MapDlIdentifier(int32_t identifier);

private:
    // The entry points of sedapi.dll, in the order of kSedApiExports.
    struct SedApi {
        SedApiMember scannerConstruct = nullptr;
        SedApiMember scannerDestroy = nullptr;
        SedApiBoolMember init = nullptr;
        SedApiMember deinit = nullptr;
        SedApiMember scanEnable = nullptr;
        SedApiMember scanDisable = nullptr;
        SedApiRegisterMessage registerLabelMessage = nullptr;
        SedApiMember deregisterLabelMessage = nullptr;
        SedApiCountMember getLabelTextLength = nullptr;
        SedApiGetLabelText getLabelText = nullptr;
        SedApiIntMember getIdentifier = nullptr;
        SedApiRegisterEvent registerLabelEvent = nullptr;
        SedApiMember deregisterLabelEvent = nullptr;
        SedApiMember pressSoftTrigger = nullptr;
        SedApiMember releaseSoftTrigger = nullptr;
        SedApiMember setupConstruct = nullptr;
        SedApiMember setupDestroy = nullptr;
        SedApiIntMember getReaderIdentifier = nullptr;
        SedApiGetParameter getParameter = nullptr;
        SedApiSetParameter setParameter = nullptr;
    };
    // A block for one vendor object (aligned for any member the library keeps there).
    using ObjectBlock = std::unique_ptr<std::max_align_t[]>;

    int32_t LoadDecodeLibrary();
    int32_t LoadScannerClassLibrary();
    int32_t OpenScannerClass();
    int32_t EnableScannerClass(ui::HWND window);
    void CloseScannerClass();
    int32_t ReadScannerClass(CString& data, CString& type, int32_t timeoutMs, bool softTrigger);
    int32_t TakeLabel(CString& data, CString& type);
    int32_t SetScannerClassSymbologies(const std::vector<int32_t>& numbers);
    int32_t GetScannerClassSymbologies(std::vector<int32_t>& numbers);
    void* Scanner() const { return m_scanner.get(); }
    void* Setup() const { return m_setup.get(); }

    void SetTriggerTypes(uint32_t type);
    void CancelMessageRequest();
    int32_t PostMessageRequest();
    void FreeLibraries();

    platform::ModuleHandle m_decodeLibrary = nullptr;
    platform::ModuleHandle m_deviceLibrary = nullptr;
    ui::HWND m_eventWindow;
    bool m_enabled = false;
    DeviceGetModelFunction m_getModel = nullptr;
    DeviceSetTriggerTypeFunction m_setTriggerType = nullptr;
    DecodeEnumDevicesFunction m_enumDevices = nullptr;
    DecodeCancelRequestFunction m_cancelRequest = nullptr;
    DecodePostRequestMsgExFunction m_postRequestMsg = nullptr;
    DecodePostRequestEventExFunction m_postRequestEvent = nullptr;
    DecodeSoftTriggerFunction m_softTrigger = nullptr;
    DecodeReadStringFunction m_readString = nullptr;
    DecodeSetParamsFunction m_setParams = nullptr;
    DecodeGetParamsFunction m_getParams = nullptr;
    platform::DeviceFileHandle m_device = 0;
    int32_t m_messageRequest = -1;
    bool m_scannerClass = false;
    SedApi m_sedApi;
    ObjectBlock m_scanner;  // a constructed DLScanner, or null
    ObjectBlock m_setup;    // a constructed DLScannerSetup, or null
    int32_t m_readerIdentifier = 0;
    uint32_t m_savedParameter7 = 0;  // reader parameter 0x4000007 found at open
    uint32_t m_savedParameter9 = 0;  // reader parameter 0x4000009 found at open
};

int32_t CmdScannerConnectDecodeApi(CMyFormDlg* page, CommandArgs args);
int32_t CmdScannerCloseDecodeApi(CMyFormDlg* page, CommandArgs args);
int32_t CmdScannerEnableDecodeApi(CMyFormDlg* page, CommandArgs args);
int32_t CmdScannerDisableDecodeApi(CMyFormDlg* page, CommandArgs args);
int32_t CmdScannerReadDecodeApi(CMyFormDlg* page, CommandArgs args);
int32_t CmdScannerSetSymbologiesDecodeApi(CMyFormDlg* page, CommandArgs args);
int32_t CmdScannerGetSymbologiesDecodeApi(CMyFormDlg* page, CommandArgs args);

// The page's side: message 1039.
void HandleDecodeApiScanMessage(CMyFormDlg& page, ui::WPARAM wParam, ui::LPARAM lParam);

}  // namespace scanners
