// The binding of the printer exports of bbappapi.dll (printer type -9): the module, its
// five printer entry points, the text of the last failure and the printer handle that
// BBPrinterOpen gives. Destroying a loaded binding closes it.
#pragma once

#include "platform/CString.h"
#include "platform/Library.h"
#include "print/engine/vendor/PrinterLibraries.h"

#include <cstdint>

class BBPrinter {
public:
    BBPrinter() = default;
    virtual ~BBPrinter();
    BBPrinter(const BBPrinter&) = delete;
    BBPrinter& operator=(const BBPrinter&) = delete;

    // Loads "bbappapi.dll", opens the printer and initialises it: 0; 1 not loaded; 2 .. 6
    // a missing entry point; -100 the printer could not be opened (the library freed).
    int Load();
    // Operations on a binding that is not loaded set "Printer not initialized!" and give -1.
    // BBPrinterPrintBitmap: 0, or -2 with "Error printing image file!".
    int PrintBitmap(const CString& file);
    // BBPrinterWaitUntilPrintEnd: 0, or -2 with "Error finishing printout(<n>)!".
    int WaitUntilPrintEnd();
    // BBPrinterClose (when a printer is open) and the library freed: 0.
    int Close();

    bool IsLoaded() const { return m_module != nullptr; }
    uint32_t Printer() const { return m_printer; }
    const CString& ErrorText() const { return m_errorText; }

private:
    int NotLoaded();

    BBPrinterOpenFunction m_open = nullptr;
    BBPrinterInitFunction m_init = nullptr;
    BBPrinterCloseFunction m_close = nullptr;
    BBPrinterWaitUntilPrintEndFunction m_waitUntilPrintEnd = nullptr;
    BBPrinterPrintBitmapFunction m_printBitmap = nullptr;
    CString m_errorText;
    platform::ModuleHandle m_module = nullptr;
    uint32_t m_printer = 0;
};
