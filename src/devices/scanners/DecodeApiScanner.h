// Scanner kind 7: the driver of DeviceApi.DLL and DecodeAPI.DLL and its commands 472 to
// 478. The decoder is an opened decoding device ("DCDn:"); enabled, a posted message
// request makes the library post message 1039 to the top-window message redirector for
// each decoded text, which the page takes back from the driver before it raises
// OnScanned; reads wait on event requests. Terminals of model 14, whose scanner the
// vendor serves through the classes of sedapi.dll, are refused as not supported.
#pragma once

#include "devices/scanners/vendor/DecodeAPI.h"
#include "foundation/CommandArgs.h"
#include "platform/CString.h"
#include "platform/DriverHost.h"
#include "platform/Library.h"
#include "platform/ui/Types.h"

#include <array>
#include <cstdint>
#include <vector>

class CMyFormDlg;

namespace scanners {

constexpr ui::UINT kDecodeApiScanMessage = 1039;
constexpr size_t kDecoderParamCount = 36;

class DecodeApiScanner {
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

    const CString& LastError() const { return m_lastError; }
    CString dataReference;
    CString typeReference;
    bool IsLoaded() const { return m_decodeLibrary != nullptr; }
    bool IsOpen() const { return m_device != 0; }
    bool IsEnabled() const { return m_enabled; }

private:
    void SetTriggerTypes(uint32_t type);
    void CancelMessageRequest();
    int32_t PostMessageRequest();
    void FreeLibraries();

    CString m_lastError;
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
