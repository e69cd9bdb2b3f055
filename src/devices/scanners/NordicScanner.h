// Scanner kind 17: the Nordic ID terminals' scanner through the hardware library binding
// (a "Scanner" and a "Keyboard" context), with commands 616 to 622. On connect the
// keyboard profile is saved, every scan key is remapped to virtual key 0x2A and a
// low-level keyboard hook starts one read thread per press, which hands its scan to the
// page with message 1051; on close the saved profile is loaded back.
#pragma once

#include "devices/scanners/NordicIdApi.h"
#include "devices/scanners/ScannerFrame.h"
#include "foundation/CommandArgs.h"
#include "platform/CString.h"
#include "platform/Library.h"
#include "platform/Threads.h"
#include "platform/ui/Input.h"
#include "platform/ui/Messages.h"
#include "platform/ui/Types.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

class CMyFormDlg;

namespace scanners {

constexpr ui::UINT kNordicScanMessage = ui::WM_USER + 27;  // 1051
// The virtual key every scan key produces while the driver is connected.
constexpr uint32_t kNordicScanKey = 0x2A;
inline constexpr const char16_t* kNordicProfileName = u"MHL_SCAN_KEY_SAVE";

class NordicScanner : public ScanDriverBase {
public:
    // Registers the object as the one instance the keyboard hook reaches.
    NordicScanner();
    // Loads the saved keyboard profile back and closes.
    virtual ~NordicScanner();
    NordicScanner(const NordicScanner&) = delete;
    NordicScanner& operator=(const NordicScanner&) = delete;

    // Closes what is open, then opens both contexts and binds the hook functions.
    int32_t Open();
    // Saves the keyboard profile, remaps the scan keys, reloads the keyboard and installs
    // the hook; each failure after the save loads the profile back.
    int32_t HookScanKey(ui::HWND messageWindow, ui::UINT message);
    // Ends the read thread, removes the hook and loads the saved profile back.
    int32_t RestoreKeyboard();
    // Removes the hook and closes both contexts; always 0.
    int32_t Close();
    int32_t SetFlag(bool on);
    // One scan: started by the driver itself, or by the user's press of the scan key.
    int32_t Read(int32_t timeoutMs, bool driverStarts, CString* data, int32_t* type);
    int32_t SetSymbologies(const std::vector<int32_t>& types);
    int32_t GetSymbologies(std::vector<int32_t>& types);

    // The hook procedure: forwards to OnTriggerKey of the registered instance.
    static ui::LRESULT TriggerKeyHookProc(int code, ui::WPARAM message, ui::LPARAM keyRecord);
    ui::LRESULT OnTriggerKey(int code, ui::WPARAM message, ui::LPARAM keyRecord);

    CString LastData() const;
    int32_t LastType() const;
    bool IsOpen() const { return m_scannerApi != nullptr && m_keyboardApi != nullptr; }
    bool IsHooked() const { return m_hook != nullptr; }
    bool IsKeyboardRemapped() const { return m_keyboardRemapped; }
    bool HasReadThread() const { return m_readThread.IsRunning(); }
    bool IsReadInProgress() const { return m_readInProgress.load(); }

private:
    // The read thread's work for one press of the scan key.
    void OnScanKey();
    // Takes the scan result and its symbology from the library into the last scan.
    bool TakeScanResult();
    // Cancels a running scan (marked cancelled first when asked) and waits, serving sent
    // messages, at most 5 s for the read thread to end; true when none runs any more.
    bool CancelReadThread(bool markCancelled);
    // The same without a cancel of its own. A thread whose scan this thread is handling
    // is not waited for: it touches the library no more.
    bool WaitForReadThread();
    // A read thread runs and has not yet reached the sending of its scan.
    bool ReadThreadUsesLibrary() const;
    void RemoveHook();
    int32_t NotOpen();

    using SetHookFunction = ui::HHOOK (*)(int, ui::HOOKPROC, ui::HINSTANCE, ui::DWORD);
    using NextHookFunction = ui::LRESULT (*)(ui::HHOOK, int, ui::WPARAM, ui::LPARAM);
    using RemoveHookFunction = ui::BOOL (*)(ui::HHOOK);

    SetHookFunction m_setHook = nullptr;
    RemoveHookFunction m_removeHook = nullptr;
    NextHookFunction m_nextHook = nullptr;
    platform::ModuleHandle m_systemLibrary = nullptr;
    ui::HHOOK m_hook = nullptr;
    mutable std::mutex m_lastScanLock;  // last data and type, written by the read thread
    CString m_lastData;
    int32_t m_lastType = 0;
    std::unique_ptr<NordicIdApi> m_scannerApi;
    std::unique_ptr<NordicIdApi> m_keyboardApi;
    bool m_keyboardRemapped = false;
    std::atomic<uint64_t> m_messageWindow{0};
    std::atomic<ui::UINT> m_message{0};
    platform::Thread m_readThread;
    std::atomic<bool> m_hookSuspended{false};
    std::atomic<bool> m_triggerEnabled{false};
    std::atomic<bool> m_scanCancelled{false};
    std::atomic<bool> m_readInProgress{false};
    std::atomic<bool> m_dataReady{false};
    // The read thread waits for the page to handle its scan message.
    std::atomic<bool> m_delivering{false};
    bool m_scanKeyHeld = false;  // the scan key is down (hook thread only)
};

int32_t CmdScannerConnectNordicId(CMyFormDlg* page, CommandArgs args);
int32_t CmdScannerCloseNordicId(CMyFormDlg* page, CommandArgs args);
int32_t CmdScannerEnableNordicId(CMyFormDlg* page, CommandArgs args);
int32_t CmdScannerDisableNordicId(CMyFormDlg* page, CommandArgs args);
int32_t CmdScannerReadNordicId(CMyFormDlg* page, CommandArgs args);
int32_t CmdScannerSetSymbologiesNordicId(CMyFormDlg* page, CommandArgs args);
int32_t CmdScannerGetSymbologiesNordicId(CMyFormDlg* page, CommandArgs args);
// The page's handling of message 1051.
void HandleNordicScanMessage(CMyFormDlg& page, ui::WPARAM wParam, ui::LPARAM lParam);

}  // namespace scanners
