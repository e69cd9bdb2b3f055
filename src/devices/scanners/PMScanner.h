// Scanner kind 15: the driver of the PM decode library (PM_DecodeApi.dll) with commands
// 581 to 587. The library posts its result message (31607 while the driver is
// initialised, 0 otherwise) to the redirector window for each label; the page hands it to
// the driver, which stores the label and raises OnScanned, or keeps it for a waiting read.
#pragma once

#include "devices/scanners/ScannerFrame.h"
#include "devices/scanners/vendor/PM_DecodeApi.h"
#include "foundation/CommandArgs.h"
#include "platform/CString.h"
#include "platform/Library.h"
#include "platform/ui/Types.h"

#include <cstdint>
#include <vector>

class CMyFormDlg;

namespace scanners {

class PMScanner : public ScanDriverBase {
public:
    PMScanner() = default;
    virtual ~PMScanner();
    PMScanner(const PMScanner&) = delete;
    PMScanner& operator=(const PMScanner&) = delete;

    int32_t LoadLibrary();
    int32_t Unload();
    // Initialises the library, saves the settings it changes and names `window` as the
    // result target.
    int32_t Init(ui::HWND window);
    // Restores the saved settings and ends the library.
    int32_t Deinit();
    int32_t Enable();
    int32_t Disable();
    int32_t Read(int32_t timeoutMs, bool softTrigger, CString* data, int32_t* type);
    // A result message: the label for a waiting read, else stored on the page.
    void ReadScanData(ui::WPARAM wParam, ui::LPARAM lParam, CMyFormDlg& page);
    int32_t SetSymbologies(const std::vector<int32_t>& numbers);
    int32_t GetSymbologies(std::vector<int32_t>& numbers);

    // The library's symbology index as a barcode type number (unmapped indices negated,
    // 0 outside 1 to 68), and the index of a barcode type number that the module type
    // supports (0 for none).
    static int32_t SymbologyToProgramType(int32_t index);
    int32_t ProgramTypeToSymbology(int32_t number) const;
    static bool ModuleSupports(int32_t moduleType, int32_t index);

    bool IsLoaded() const { return m_library != nullptr; }
    bool IsEnabled() const { return m_enabled; }
    ui::UINT ResultMessage() const { return m_resultMessage; }
    int32_t ModuleType() const { return m_moduleType; }

private:
    void FreeLibrary();
    bool GetProperty(uint32_t property, int32_t& value);
    bool SetProperty(uint32_t property, uint64_t value);
    int32_t InitFailure(const char16_t* text);

    DecodeApiInitFunction m_init = nullptr;
    DecodeApiInitFunction m_deinit = nullptr;
    DecodeApiSetFunction m_set = nullptr;
    DecodeApiGetFunction m_get = nullptr;
    DecodeSetSymPropFunction m_setSymProp = nullptr;
    DecodeGetSymPropFunction m_getSymProp = nullptr;
    int32_t m_savedResultType = 0;
    int32_t m_savedTriggerMode = 0;
    int32_t m_savedBeep = 0;
    int32_t m_savedScannerState = 0;
    int32_t m_moduleType = 0;
    bool m_enabled = false;
    platform::ModuleHandle m_library = nullptr;
    ui::HWND m_resultWindow;
    ui::UINT m_resultMessage = 0;
    CString m_readData;
    int32_t m_readType = 0;
    bool m_readArrived = false;
    bool m_readWaiting = false;
};

int32_t CmdScannerConnectPM(CMyFormDlg* page, CommandArgs args);
int32_t CmdScannerClosePM(CMyFormDlg* page, CommandArgs args);
int32_t CmdScannerEnablePM(CMyFormDlg* page, CommandArgs args);
int32_t CmdScannerDisablePM(CMyFormDlg* page, CommandArgs args);
int32_t CmdScannerReadPM(CMyFormDlg* page, CommandArgs args);
int32_t CmdScannerSetSymbologiesPM(CMyFormDlg* page, CommandArgs args);
int32_t CmdScannerGetSymbologiesPM(CMyFormDlg* page, CommandArgs args);
// The page's handling of a message that is none of its own: the PM result message while
// the driver is initialised goes to the driver; the message stays unhandled either way.
void HandlePMResultMessage(CMyFormDlg& page, ui::UINT message, ui::WPARAM wParam, ui::LPARAM lParam);

}  // namespace scanners
