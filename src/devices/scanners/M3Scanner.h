// Scanner kind 10: the driver of M3Scanner.dll or M3Imager.dll (one engine per library,
// the scanner library tried first) and its commands 494 to 500. The scan key is a hot
// key on the application's message window, which the page's hot-key handling turns into
// starting and cancelling reads (the application state's hot-key scanner, which this
// driver fills); each barcode arrives as message 33118, which the page takes from the
// driver and, outside a read, hands on as message 1050 with the barcode.
#pragma once

#include "devices/scanners/vendor/M3Scanner.h"
#include "foundation/CommandArgs.h"
#include "platform/CString.h"
#include "platform/Library.h"
#include "platform/ui/Types.h"

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

class CMyFormDlg;
struct HotKeyScannerState;

namespace scanners {

struct M3LibraryDescription;

// One library's engine: its entry points, device and symbology records.
class M3Engine {
public:
    virtual ~M3Engine();
    M3Engine(const M3Engine&) = delete;
    M3Engine& operator=(const M3Engine&) = delete;

    int32_t LoadLibrary();
    int32_t Open(ui::HWND window);
    int32_t Close(ui::HWND window);
    int32_t Unload();
    int32_t SetSymbologies(const std::vector<int32_t>& numbers);
    int32_t GetSymbologies(std::vector<int32_t>& numbers);
    void StartRead();
    void CancelRead();
    // Entry point 6 into the second buffer; false when the library had nothing.
    bool GetScanData(std::vector<uint16_t>& second);

    const CString& LastError() const { return m_lastError; }
    int32_t DeviceType() const { return m_deviceType; }
    bool IsLoaded() const { return m_library != nullptr; }

protected:
    M3Engine(const M3LibraryDescription& description, ui::HWND* ownerWindow);

private:
    int32_t Plain(int index) const;
    int32_t Record(int index, uint8_t* record) const;

    const M3LibraryDescription& m_description;
    ui::HWND* m_ownerWindow;
    platform::ModuleHandle m_library = nullptr;
    CString m_lastError;
    std::array<void*, M3_ENTRY_POINTS> m_entries{};
    int32_t m_deviceType = 0;
};

class M3ScanEngine final : public M3Engine {
public:
    explicit M3ScanEngine(ui::HWND* ownerWindow);
};

class M3ImagerEngine final : public M3Engine {
public:
    explicit M3ImagerEngine(ui::HWND* ownerWindow);
};

class M3Scanner {
public:
    M3Scanner() = default;
    virtual ~M3Scanner();
    M3Scanner(const M3Scanner&) = delete;
    M3Scanner& operator=(const M3Scanner&) = delete;

    // The application state's hot-key scanner, which holds this driver's enabled and
    // key-held flags and calls its trigger operations.
    void AttachHotKeys(HotKeyScannerState* hotKeys);

    int32_t Connect(ui::HWND window);
    int32_t Close();
    int32_t Unload();
    int32_t SetEnabled(bool enabled);
    int32_t Read(int32_t timeoutMs, bool softTrigger, CString* data, int32_t* type);
    void ReadScanData();
    void TriggerPressed();
    void TriggerReleased();
    int32_t SetSymbologies(const std::vector<int32_t>& numbers);
    int32_t GetSymbologies(std::vector<int32_t>& numbers);

    const CString& LastError() const { return m_lastError; }
    int32_t ActiveEngineNumber() const { return m_activeEngine; }
    const CString& ScannedData() const { return m_scannedData; }
    int32_t ScannedType() const { return m_scannedType; }
    bool IsReading() const { return m_reading; }
    bool IsEnabled() const;
    ui::HWND MessageWindow() const { return m_window; }

private:
    M3Engine* Active() const;
    void SetEnabledFlag(bool enabled);

    std::unique_ptr<M3ScanEngine> m_scanEngine;
    std::unique_ptr<M3ImagerEngine> m_imagerEngine;
    int32_t m_activeEngine = 0;
    ui::HWND m_window;
    CString m_lastError;
    HotKeyScannerState* m_hotKeys = nullptr;
    bool m_enabled = false;  // when no hot-key scanner is attached
    CString m_scannedData;
    int32_t m_scannedType = 0;
    bool m_reading = false;
    bool m_received = false;
};

int32_t CmdScannerConnectM3(CMyFormDlg* page, CommandArgs args);
int32_t CmdScannerCloseM3(CMyFormDlg* page, CommandArgs args);
int32_t CmdScannerEnableM3(CMyFormDlg* page, CommandArgs args);
int32_t CmdScannerDisableM3(CMyFormDlg* page, CommandArgs args);
int32_t CmdScannerReadM3(CMyFormDlg* page, CommandArgs args);
int32_t CmdScannerSetSymbologiesM3(CMyFormDlg* page, CommandArgs args);
int32_t CmdScannerGetSymbologiesM3(CMyFormDlg* page, CommandArgs args);

// The page's side: message 33118; true when it was taken.
bool HandleM3ScanMessage(CMyFormDlg& page, ui::WPARAM wParam, ui::LPARAM lParam);

}  // namespace scanners
