// The PRN printer library binding: loading and opening the printer, the print calls with
// their failure protocol, and the end and cancel of a job.
#include "print/engine/PrnLibrary.h"

#include "foundation/Conversions.h"
#include "platform/Threads.h"
#include "print/engine/PrinterLibraryBinding.h"

#include <array>

using printer_libraries::EntryPoint;

namespace {

constexpr char16_t kEscape = 0x1B;
constexpr char16_t kCancel = 0x18;

}  // namespace

PrnLibrary::~PrnLibrary()
{
    // The guard is declared before Close so that it covers the PRNClose call too. Close does
    // nothing on a binding that is already closed, so destroying one after an explicit Close does
    // not call PRNClose twice.
    const platform::RunEndNoUnwinding noUnwinding;
    Close();
}

int PrnLibrary::NotLoaded()
{
    m_errorText = u"Printer not initialized!";
    return -1;
}

// Used by Load once the entry points are resolved. PRNClose runs even when PRNOpen itself failed,
// and it has to run before FreeLibrary because its pointer leads into the module. Setting m_module
// to null makes the later calls answer through NotLoaded.
int PrnLibrary::FailOpen(const char16_t* message, int code)
{
    m_close();
    platform::FreeLibrary(m_module);
    m_module = nullptr;
    m_errorText = message;
    return code;
}

// Loading twice is allowed: the earlier binding is closed first. Each failure path leaves m_module
// null, so IsLoaded is true only after a return of 0.
int PrnLibrary::Load()
{
    if (m_module != nullptr)
        Close();
    m_module = printer_libraries::LoadPrinterLibrary(u"prnlib.dll");
    if (m_module == nullptr) {
        m_errorText = u"Error loading prnlib.dll";
        return 1;
    }
    // The order of this table sets the return codes, because the index of the missing entry point
    // is turned into the code below. A missing PRNTextOut has index 3 and gives 5.
    const std::array<EntryPoint, 7> entryPoints = {{
        {"PRNOpen", reinterpret_cast<void**>(&m_open)},
        {"PRNClose", reinterpret_cast<void**>(&m_close)},
        {"PRNInitializePrinter", reinterpret_cast<void**>(&m_initializePrinter)},
        {"PRNTextOut", reinterpret_cast<void**>(&m_textOut)},
        {"PRNBMPOut", reinterpret_cast<void**>(&m_bmpOut)},
        {"PRNGetLastError", reinterpret_cast<void**>(&m_getLastError)},
        {"PRNGetPrinterProperty", reinterpret_cast<void**>(&m_getPrinterProperty)},
    }};
    const int missing = printer_libraries::ResolveEntryPoints(m_module, entryPoints);
    if (missing >= 0) {
        // The module is freed without PRNClose here: the printer was not opened yet, and PRNClose
        // may be the very function that is missing.
        platform::FreeLibrary(m_module);
        m_module = nullptr;
        m_errorText = u"Error loading " + CString::FromUtf8(entryPoints[static_cast<size_t>(missing)].name) +
                      u" function from dll!";
        // The last two share their code.
        return missing == 6 ? 7 : missing + 2;
    }
    if (m_open() != 0)
        return FailOpen(u"Error opening printer driver!", -100);
    if (m_initializePrinter() != 0)
        return FailOpen(u"Error initializing printer!", -101);
    if (ReadContinuationStatus() != 0)
        return FailOpen(u"Error getting printer continuation status!", -102);
    return 0;
}

// Does not test m_module, so callers have to do that first. The wide buffer is held in a local and
// therefore lives until the library call returns.
int PrnLibrary::TextOut(const CString& text)
{
    const auto wide = StringToWideBuffer(text);
    return m_textOut(text.GetLength(), wide.get());
}

// With continuation status 1 the job is ended rather than cancelled. If the printer accepts that
// end, the result is 0 and m_errorText stays as it was. Any other answer, kJobInterrupted
// included, gives -1 for text or -2 for a bitmap. With another status the job is cancelled and the
// codes are -2 and -3.
int PrnLibrary::AfterFailedCall(bool bitmap)
{
    int result = 0;
    if (m_continuationStatus == 1) {
        if (EndJob(1) == 0)
            return 0;
        result = bitmap ? -2 : -1;
    } else {
        CancelJob();
        result = bitmap ? -3 : -2;
    }
    if (bitmap)
        m_errorText = u"Error printing image file!";
    return result;
}

int PrnLibrary::PrintText(const CString& text)
{
    if (m_module == nullptr)
        return NotLoaded();
    if (text.IsEmpty())
        return 0;
    if (TextOut(text) == 0)
        return 0;
    return AfterFailedCall(false);
}

int PrnLibrary::PrintBitmap(const CString& file)
{
    if (m_module == nullptr)
        return NotLoaded();
    const auto wide = StringToWideBuffer(file);
    if (m_bmpOut(wide.get()) == 0)
        return 0;
    return AfterFailedCall(true);
}

int PrnLibrary::SendEscF(int n)
{
    if (m_module == nullptr)
        return NotLoaded();
    CString command;
    command += kEscape;
    command += u'F';
    // The number goes out as one character with that code, not as digits: 5 is sent as the
    // character 0x05.
    if (n != 0)
        command += static_cast<char16_t>(n);
    if (TextOut(command) == 0)
        return 0;
    return AfterFailedCall(false);
}

int PrnLibrary::EndJob(int mode)
{
    if (m_module == nullptr)
        return NotLoaded();
    CString command;
    command += kEscape;
    command += u'E';
    const int result = TextOut(command);
    // The range counts in mode 1 alone. In another mode a result of 12 takes the path below, where
    // the job is cancelled as well but an error code is returned.
    if (mode == 1 && result >= 12 && result <= 15) {
        CancelJob();
        return kJobInterrupted;
    }
    if (result == 0)
        return 0;
    // A refused end is a failure even when the library keeps no error code for it.
    // differs: prn-refused-end-fails
    const int cancelled = CancelJob();
    // The library's own code is preferred. If PRNTextOut gave 5 and the last error is 0, the
    // result is 5, so a refused end cannot look like success.
    return cancelled != 0 ? cancelled : result;
}

int PrnLibrary::Finish()
{
    if (m_module == nullptr)
        return NotLoaded();
    EndJob(m_continuationStatus);
    return 0;
}

int PrnLibrary::CancelJob()
{
    if (m_module == nullptr)
        return NotLoaded();
    // Read before the cancel character is sent, so that the code belongs to the failure and not to
    // the cancel's own print call.
    const int lastError = m_getLastError();
    CString command;
    command += kCancel;
    TextOut(command);
    return lastError;
}

int PrnLibrary::ReadContinuationStatus()
{
    if (m_module == nullptr)
        return NotLoaded();
    std::array<int32_t, 7> values{};
    const int result = m_getPrinterProperty(&values[0], &values[1], &values[2], &values[3], &values[4], &values[5],
                                            &values[6]);
    // Stored even when the call failed. The array starts as zeros, so a call that fills in nothing
    // leaves status 0, which makes AfterFailedCall cancel.
    m_continuationStatus = values[6];
    return result;
}

int PrnLibrary::Close()
{
    if (m_module == nullptr)
        return 0;
    // PRNClose must come before FreeLibrary, which may unmap its code. The error text and the
    // continuation status outlive the close.
    m_close();
    platform::FreeLibrary(m_module);
    m_module = nullptr;
    return 0;
}
