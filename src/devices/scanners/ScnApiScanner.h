// Scanner kind 1: the driver of SCNAPI32.DLL with its commands 374 to 381, and the
// trigger registration of RCMAPI32.DLL. An enabled scanner keeps one message-mode scan
// request that posts message 1035 to the top-window message redirector for each label;
// the page takes the label from the driver, which issues the next request. Reads and
// symbology changes pause that request around their own work.
#pragma once

#include "devices/scanners/ScannerFrame.h"
#include "devices/scanners/vendor/ScnApi.h"
#include "foundation/CommandArgs.h"
#include "platform/CString.h"
#include "platform/Library.h"
#include "platform/ui/Types.h"

#include <cstdint>
#include <string>
#include <vector>

class CMyFormDlg;

namespace scanners {

constexpr ui::UINT kScnApiScanMessage = 1035;

// The code identifiers an enabled decoder stands for, and the decoders a code identifier
// needs; each appends to `out`.
void MapScnApiDecoderToCodeIds(uint8_t decoder, std::string& out);
void MapCodeIdToScnApiDecoders(uint8_t codeId, std::string& out);

class ScnApiScanner : public ScanDriverBase {
public:
    ScnApiScanner();
    virtual ~ScnApiScanner();
    ScnApiScanner(const ScnApiScanner&) = delete;
    ScnApiScanner& operator=(const ScnApiScanner&) = delete;

    int32_t LoadLibrary();
    int32_t Unload();
    int32_t FindDevices(CString& names, CString& descriptions, int32_t& count, const CString& separator);
    int32_t Open(const CString& name);
    int32_t Close();
    int32_t Enable(ui::HWND window);
    int32_t Disable();
    int32_t Read(CString& data, CString& type, int32_t timeout, bool softTrigger);
    int32_t ReadScanData(ui::WPARAM status, ui::LPARAM buffer, CString& data, CString& type);
    int32_t SetSymbologies(const std::vector<int32_t>& numbers);
    int32_t GetSymbologies(std::vector<int32_t>& numbers);

    bool IsLoaded() const { return m_library != nullptr; }
    bool IsRequestPending() const { return m_requestPending; }

private:
    int32_t NotLoaded();
    void SetCodeError(const char16_t* prefix, uint32_t code);
    int32_t SetDecoderDefaults();
    int32_t PauseRequest();
    // Issues the request again; false (buffer freed, nothing pending) when that fails.
    bool ReissueRequest();
    bool TakeLabel(const ScnScanBuffer* buffer, CString& data, CString& type) const;
    void FreeLibraryHandle();

    platform::ModuleHandle m_library = nullptr;
    uint32_t m_device = 0;
    bool m_requestPending = false;
    ScnScanBuffer* m_scanBuffer = nullptr;
    uint32_t m_requestId = 0;
    ui::HWND m_requestWindow;

    ScnFindFirstFunction m_findFirst = nullptr;
    ScnFindNextFunction m_findNext = nullptr;
    ScnFindCloseFunction m_findClose = nullptr;
    ScnOpenFunction m_open = nullptr;
    ScnDeviceFunction m_enable = nullptr;
    ScnDeviceFunction m_disable = nullptr;
    ScnDeviceFunction m_close = nullptr;
    ScnScanParametersFunction m_getScanParameters = nullptr;
    ScnScanParametersFunction m_setScanParameters = nullptr;
    ScnReadLabelWaitFunction m_readLabelWait = nullptr;
    ScnReadLabelMsgFunction m_readLabelMsg = nullptr;
    ScnCancelReadFunction m_cancelRead = nullptr;
    ScnSoftTriggerFunction m_setSoftTrigger = nullptr;
    ScnAllocateBufferFunction m_allocateBuffer = nullptr;
    ScnDeallocateBufferFunction m_deallocateBuffer = nullptr;
    ScnEnabledDecodersFunction m_setEnabledDecoders = nullptr;
    ScnEnabledDecodersFunction m_getEnabledDecoders = nullptr;
    ScnDecoderParamsFunction m_setDecoderParams = nullptr;
    ScnDecoderParamsFunction m_getDecoderParams = nullptr;
    ScnUpcEanFunction m_setUpcEanParams = nullptr;
    ScnUpcEanFunction m_getUpcEanParams = nullptr;
};

// The registration of the scan trigger's window message with RCMAPI32.DLL; kept until
// the object goes.
class RcmTrigger {
public:
    RcmTrigger() = default;
    virtual ~RcmTrigger();
    RcmTrigger(const RcmTrigger&) = delete;
    RcmTrigger& operator=(const RcmTrigger&) = delete;

    int32_t RegisterTriggerMessage(ui::HWND window, ui::UINT message);
    const CString& LastError() const { return m_lastError; }
    bool IsRegistered() const { return m_trigger != 0; }

private:
    void FreeLibraryHandle();

    CString m_lastError;
    platform::ModuleHandle m_library = nullptr;
    uint32_t m_trigger = 0;
    RcmOpenFunction m_rcmOpen = nullptr;
    RcmCloseFunction m_rcmClose = nullptr;
    RcmRegisterTriggerMessageFunction m_register = nullptr;
    RcmDeregisterTriggerFunction m_deregister = nullptr;
};

int32_t CmdScannerFindDevicesScnApi(CMyFormDlg* page, CommandArgs args);
int32_t CmdScannerConnectScnApi(CMyFormDlg* page, CommandArgs args);
int32_t CmdScannerCloseScnApi(CMyFormDlg* page, CommandArgs args);
int32_t CmdScannerEnableScnApi(CMyFormDlg* page, CommandArgs args);
int32_t CmdScannerDisableScnApi(CMyFormDlg* page, CommandArgs args);
int32_t CmdScannerReadScnApi(CMyFormDlg* page, CommandArgs args);
int32_t CmdScannerSetSymbologiesScnApi(CMyFormDlg* page, CommandArgs args);
int32_t CmdScannerGetSymbologiesScnApi(CMyFormDlg* page, CommandArgs args);

// The page's side: message 1035.
void HandleScnApiScanMessage(CMyFormDlg& page, ui::WPARAM wParam, ui::LPARAM lParam);

}  // namespace scanners
