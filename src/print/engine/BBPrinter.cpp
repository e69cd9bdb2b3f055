// The bbappapi.dll printer binding: loading and opening the printer, bitmaps, the wait
// for the end of the printout and closing.
#include "print/engine/BBPrinter.h"

#include "foundation/Conversions.h"
#include "platform/Threads.h"
#include "print/engine/PrinterLibraryBinding.h"

#include <array>

using printer_libraries::EntryPoint;

// Close does nothing on a binding without a module, so this also holds after a failed Load or an
// earlier Close. The guard is declared first so that it is still in place while Close runs.
BBPrinter::~BBPrinter()
{
    const platform::RunEndNoUnwinding noUnwinding;
    Close();
}

int BBPrinter::NotLoaded()
{
    m_errorText = u"Printer not initialized!";
    return -1;
}

int BBPrinter::Load()
{
    // A second Load starts afresh: the open printer and its module go first, otherwise their
    // handles would be overwritten and lost.
    if (m_module != nullptr)
        Close();
    m_module = printer_libraries::LoadPrinterLibrary(u"bbappapi.dll");
    if (m_module == nullptr) {
        m_errorText = u"Error loading bbappapi.dll";
        return 1;
    }
    const std::array<EntryPoint, 5> entryPoints = {{
        {"BBPrinterOpen", reinterpret_cast<void**>(&m_open)},
        {"BBPrinterInit", reinterpret_cast<void**>(&m_init)},
        {"BBPrinterClose", reinterpret_cast<void**>(&m_close)},
        {"BBPrinterWaitUntilPrintEnd", reinterpret_cast<void**>(&m_waitUntilPrintEnd)},
        {"BBPrinterPrintBitmap", reinterpret_cast<void**>(&m_printBitmap)},
    }};
    const int missing = printer_libraries::ResolveEntryPoints(m_module, entryPoints);
    if (missing >= 0) {
        platform::FreeLibrary(m_module);
        m_module = nullptr;
        m_errorText = u"Error loading " + CString::FromUtf8(entryPoints[static_cast<size_t>(missing)].name) +
                      u" function from dll!";
        // The index of the missing entry is shifted by 2, because 1 already means that the library
        // did not load: BBPrinterClose, at index 2, gives 4.
        return missing + 2;
    }
    m_printer = m_open(0);
    if (m_printer == 0) {
        platform::FreeLibrary(m_module);
        m_module = nullptr;
        m_errorText = u"Error opening printer driver!";
        return -100;
    }
    m_init(m_printer);
    return 0;
}

int BBPrinter::PrintBitmap(const CString& file)
{
    // Close leaves the entry point pointers as they were, so m_module is what tells whether they
    // may be called.
    if (m_module == nullptr)
        return NotLoaded();
    const auto wide = StringToWideBuffer(file);
    if (m_printBitmap(m_printer, wide.get(), 0) == 0)
        return 0;
    m_errorText = u"Error printing image file!";
    return -2;
}

int BBPrinter::WaitUntilPrintEnd()
{
    if (m_module == nullptr)
        return NotLoaded();
    const uint32_t result = m_waitUntilPrintEnd(m_printer);
    if (result == 0)
        return 0;
    // The library's own result survives only in the text: a result of 5 gives "Error finishing
    // printout(5)!" and -2.
    m_errorText = u"Error finishing printout(" + UIntToString(result) + u")!";
    return -2;
}

int BBPrinter::Close()
{
    if (m_module == nullptr)
        return 0;
    // The printer is closed before the module is freed, since m_close points into that module.
    if (m_printer != 0)
        m_close(m_printer);
    m_printer = 0;
    platform::FreeLibrary(m_module);
    m_module = nullptr;
    return 0;
}
