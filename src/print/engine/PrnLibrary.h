// The binding of the PRN printer library prnlib.dll (printer types -6 and -28): the
// module, its seven entry points, the text of the last failure and the continuation
// status the printer reports while loading. A failed print call either ends the job
// (continuation status 1) or cancels it; destroying a loaded binding closes it.
#pragma once

#include "platform/CString.h"
#include "platform/Library.h"
#include "print/engine/vendor/PrinterLibraries.h"

#include <cstdint>

class PrnLibrary {
public:
    // What EndJob gives when the printer answers ESC "E" in mode 1 with 12 to 15.
    static constexpr int kJobInterrupted = INT32_MIN;

    PrnLibrary() = default;
    virtual ~PrnLibrary();
    PrnLibrary(const PrnLibrary&) = delete;
    PrnLibrary& operator=(const PrnLibrary&) = delete;

    // Loads "prnlib.dll", opens and initialises the printer and reads the continuation
    // status: 0; 1 not loaded; 2 .. 7 a missing entry point; -100 open, -101 initialise,
    // -102 continuation status failed (the library closed and freed again).
    int Load();
    // Operations on a binding that is not loaded set "Printer not initialized!" and give -1.
    // PRNTextOut of the text (nothing for an empty text): 0, or -1 / -2 after a failure.
    int PrintText(const CString& text);
    // PRNBMPOut of the file: 0; -2 / -3 after a failure ("Error printing image file!").
    int PrintBitmap(const CString& file);
    // ESC "F" and the character n (ESC "F" alone for 0): 0, or -1 / -2 after a failure.
    int SendEscF(int n);
    // ESC "E": 0 accepted; kJobInterrupted in mode 1 for 12 to 15 (the job cancelled);
    // otherwise the job is cancelled and the result is non-zero.
    int EndJob(int mode);
    // EndJob with the continuation status as mode, its result not looked at: 0.
    int Finish();
    // PRNGetLastError, then the cancel character 0x18: the last-error code.
    int CancelJob();
    // PRNGetPrinterProperty; keeps the seventh value as the continuation status.
    int ReadContinuationStatus();
    // PRNClose and the library freed: 0.
    int Close();

    bool IsLoaded() const { return m_module != nullptr; }
    int ContinuationStatus() const { return m_continuationStatus; }
    const CString& ErrorText() const { return m_errorText; }

private:
    int NotLoaded();
    // The text to the library as PRNTextOut(length, text).
    int TextOut(const CString& text);
    // After a failed print call: -1 / -2 for text, or with `bitmap` -2 / -3 and the text.
    int AfterFailedCall(bool bitmap);
    // The clean-up of a failed open: PRNClose, the library freed, the error text.
    int FailOpen(const char16_t* message, int code);

    PRNOpenFunction m_open = nullptr;
    PRNCloseFunction m_close = nullptr;
    PRNInitializePrinterFunction m_initializePrinter = nullptr;
    PRNTextOutFunction m_textOut = nullptr;
    PRNBMPOutFunction m_bmpOut = nullptr;
    PRNGetLastErrorFunction m_getLastError = nullptr;
    PRNGetPrinterPropertyFunction m_getPrinterProperty = nullptr;
    CString m_errorText;
    platform::ModuleHandle m_module = nullptr;
    int m_continuationStatus = 0;
};
