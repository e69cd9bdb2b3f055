// The two components of the PrinterCE printing package as the print engine calls them:
// the PrinterCE printing component (Windows printing, text fitting, the PrinterCE
// emitters) and its AsciiCE component (text sent to a serial printer). Each is an
// interface of our own, made by a factory; without an installed form, creation fails
// as on a device where the component is not registered.
#pragma once

#include "platform/CString.h"

#include <functional>
#include <memory>

// The PrinterCE printing component. Result flags are non-zero when the call succeeded.
class PrinterCeComponent {
public:
    virtual ~PrinterCeComponent() = default;

    virtual void PrinterCeSelectSwitch(int on) = 0;
    virtual void PrinterCeChoose(int printerType) = 0;
    virtual void PrinterCeSelect(int printerType, int portConstant, int baudConstant, int& selected) = 0;
    virtual void PrinterCeSetAddress(const CString& address, int& result) = 0;
    virtual void PrinterCeMeasure(int setting) = 0;
    virtual void PrinterCePageSize(int kind, int orientation, float width, float height, float left, float top,
                                   float right, float bottom, int& accepted) = 0;
    virtual void PrinterCePaper(int paperKind, int a, int b, int c, int color, int d, int e, int f, int& result) = 0;
    virtual void PrinterCeLineWidth(float width) = 0;
    virtual void PrinterCeVerticalPosition(float y) = 0;
    virtual void PrinterCeReadVerticalPosition(float& y) = 0;
    virtual void PrinterCeNewPage() = 0;
    virtual void PrinterCeEndJob() = 0;
    virtual void PrinterCeDiscard() = 0;
    virtual void PrinterCeSetBold(bool on) = 0;
    virtual void PrinterCeSetItalic(bool on) = 0;
    virtual void PrinterCeSetUnderline(bool on) = 0;
    virtual void PrinterCeSetInverse(bool on) = 0;
    virtual void PrinterCeSetFontName(const CString& name) = 0;
    virtual void PrinterCeSetFontSize(int size) = 0;
    virtual void PrinterCeSetTextColor(int color) = 0;
    virtual void PrinterCeTextWidth(const CString& text, float& width) = 0;
    virtual void PrinterCeRelease() = 0;
};

// The AsciiCE component: a port of its own, opened, written as text and closed.
class AsciiCeComponent {
public:
    virtual ~AsciiCeComponent() = default;

    // True when the port opened.
    virtual bool OpenPort(int portCode, int baudCode, int flags) = 0;
    virtual void ClosePort() = 0;
    // True when the component took the whole text.
    virtual bool WriteText(const CString& text) = 0;
};

using PrinterCeFactory = std::function<std::unique_ptr<PrinterCeComponent>()>;
using AsciiCeFactory = std::function<std::unique_ptr<AsciiCeComponent>()>;

// Installs the form that creation makes (an empty function: none, creation fails).
void SetPrinterCeFactory(PrinterCeFactory factory);
void SetAsciiCeFactory(AsciiCeFactory factory);
// A new component, or null when none can be created.
std::unique_ptr<PrinterCeComponent> CreatePrinterCe();
std::unique_ptr<AsciiCeComponent> CreateAsciiCe();

// The runtime's own AsciiCE component: the port code names a device serial port (codes
// 0, 1, 4, 5, 6, 7, 13, 14, 17 for COM1 to COM9, 3 for the infrared port "IR:"), written
// in the system code page. InstallHostAsciiCe makes it the form that creation makes.
std::unique_ptr<AsciiCeComponent> CreateHostAsciiCe();
void InstallHostAsciiCe();
