// Scanner kind 6: the driver of decoder.dll and its commands 422 to 428. The driver
// watches the trigger key through a low-level keyboard hook (pressing it starts an
// asynchronous decode, releasing it cancels it); its decode thread waits on the
// library's event and sends message 1038 to the top-window message redirector for each
// result, and the page then takes data and type from the driver and raises OnScanned.
// Reads wait for one result themselves; symbologies go through the library's switch
// and configuration records.
#pragma once

#include "devices/scanners/ScannerFrame.h"
#include "devices/scanners/vendor/Decoder.h"
#include "foundation/CommandArgs.h"
#include "platform/CString.h"
#include "platform/Library.h"
#include "platform/Threads.h"
#include "platform/ui/Input.h"
#include "platform/ui/Types.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

class CMyFormDlg;

namespace scanners {

constexpr ui::UINT kDecoderScanMessage = 1038;

class DecoderScanner : public ScanDriverBase {
public:
    DecoderScanner();
    virtual ~DecoderScanner();
    DecoderScanner(const DecoderScanner&) = delete;
    DecoderScanner& operator=(const DecoderScanner&) = delete;

    int32_t LoadLibrary();
    int32_t Unload();
    int32_t Open(ui::HWND window, ui::UINT message);
    int32_t Close();
    int32_t SetEnabled(bool on);
    int32_t Read(int32_t timeoutMs, bool driverStarts, CString& data, int32_t& type);
    int32_t SetSymbologies(const std::vector<int32_t>& types);
    int32_t GetSymbologies(std::vector<int32_t>& types);

    // The low-level keyboard hook procedure: forwards to the registered instance.
    static ui::LRESULT TriggerKeyHookProc(int code, ui::WPARAM message, ui::LPARAM keyRecord);
    // The instance the hook procedure reaches; null when no driver is open.
    static DecoderScanner* Instance() { return s_instance.load(); }

    // The last result (data, one UTF-16 unit per byte, and barcode type).
    CString LastData() const;
    int32_t LastType() const;
    bool IsLoaded() const { return m_library != nullptr; }
    bool IsOpen() const { return m_thread.Joinable(); }
    bool IsEnabled() const { return m_triggerEnabled.load(); }
    bool IsReading() const { return m_readInProgress.load(); }

private:
    ui::LRESULT OnTriggerKey(int code, ui::WPARAM message, ui::LPARAM keyRecord);
    void DecodeLoop(std::stop_token stop);
    void StopDecodeThread();
    void RemoveHook();
    void FreeLibraries();

    using SetHookFunction = ui::HHOOK (*)(int, ui::HOOKPROC, ui::HINSTANCE, ui::DWORD);
    using RemoveHookFunction = ui::BOOL (*)(ui::HHOOK);
    using NextHookFunction = ui::LRESULT (*)(ui::HHOOK, int, ui::WPARAM, ui::LPARAM);

    SetHookFunction m_setHook = nullptr;
    RemoveHookFunction m_removeHook = nullptr;
    NextHookFunction m_nextHook = nullptr;
    platform::ModuleHandle m_systemLibrary = nullptr;
    std::atomic<ui::HHOOK> m_hook{nullptr};
    DecConnectFunction m_connect = nullptr;
    DecDisconnectFunction m_disconnect = nullptr;
    DecInitAsyncDecodeFunction m_initAsyncDecode = nullptr;
    DecAsyncDecodeFunction m_asyncDecode = nullptr;
    DecCancelAsyncDecodeFunction m_cancelAsyncDecode = nullptr;
    DecGetAsyncDecodeResultFunction m_getAsyncDecodeResult = nullptr;
    DecGetMaxMessageCharsFunction m_getMaxMessageChars = nullptr;
    DecEnableDisableSymbologyFunction m_enableDisableSymbology = nullptr;
    DecReadSymbologyConfigFunction m_readSymbologyConfig = nullptr;
    DecWriteSymbologyConfigFunction m_writeSymbologyConfig = nullptr;
    // Flags shared by the UI thread (commands, hook) and the decode thread.
    std::atomic<bool> m_stop{false};
    std::atomic<bool> m_dataReady{false};
    std::atomic<bool> m_readInProgress{false};
    std::atomic<bool> m_hookSuspended{false};
    std::atomic<bool> m_decodeCancelled{false};
    std::atomic<bool> m_triggerEnabled{false};
    std::shared_ptr<platform::Event> m_decodeEvent;
    platform::ModuleHandle m_library = nullptr;
    // Written by the decode thread, read by the page and by reads.
    mutable std::mutex m_lastLock;
    CString m_lastData;
    int32_t m_lastType = 0;
    std::atomic<uint64_t> m_window{0};
    std::atomic<ui::UINT> m_message{0};
    platform::Thread m_thread;

    static std::atomic<DecoderScanner*> s_instance;
};

int32_t CmdScannerConnectDecoder(CMyFormDlg* page, CommandArgs args);
int32_t CmdScannerCloseDecoder(CMyFormDlg* page, CommandArgs args);
int32_t CmdScannerEnableDecoder(CMyFormDlg* page, CommandArgs args);
int32_t CmdScannerDisableDecoder(CMyFormDlg* page, CommandArgs args);
int32_t CmdScannerReadDecoder(CMyFormDlg* page, CommandArgs args);
int32_t CmdScannerSetSymbologiesDecoder(CMyFormDlg* page, CommandArgs args);
int32_t CmdScannerGetSymbologiesDecoder(CMyFormDlg* page, CommandArgs args);

// The page's side: message 1038.
void HandleDecoderScanMessage(CMyFormDlg& page, ui::WPARAM wParam, ui::LPARAM lParam);

}  // namespace scanners
