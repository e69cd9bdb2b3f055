// The two components of the PrinterCE printing package as the print engine calls them:
// the PrinterCE printing component (Windows printing, text fitting, the PrinterCE
// emitters) and its AsciiCE component (text sent to a serial printer). Each is an
// interface of our own, made by a factory; without an installed form, creation fails
// as on a device where the component is not registered.
#pragma once

#include "platform/CString.h"

#include <functional>
#include <memory>
#include <vector>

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
    // Ends the document and hands it on; false with the reason when it could not be.
    virtual bool PrinterCeEndJob(CString& error) = 0;
    virtual void PrinterCeDiscard() = 0;
    virtual void PrinterCeSetBold(bool on) = 0;
    virtual void PrinterCeSetItalic(bool on) = 0;
    virtual void PrinterCeSetUnderline(bool on) = 0;
    // The fourth style flag of the font (ST): the component strikes the text out.
    virtual void PrinterCeSetInverse(bool on) = 0;
    virtual void PrinterCeSetFontName(const CString& name) = 0;
    virtual void PrinterCeSetFontSize(int size) = 0;
    virtual void PrinterCeSetTextColor(int color) = 0;
    virtual void PrinterCeTextWidth(const CString& text, float& width) = 0;
    // The width of every start of the text: widths[k] is what PrinterCeTextWidth gives for
    // its first k units (widths[0] is 0, one entry more than the text has units). Fitting
    // cuts a long text by these. This form measures each start on its own; a component
    // that can sums the widths in one pass.
    virtual void PrinterCeStartWidths(const CString& text, std::vector<float>& widths);
    virtual void PrinterCeRelease() = 0;

    // Drawing on the current page, in the unit set by PrinterCeMeasure (6: millimetres).
    // Lines, circles and rectangle outlines take the line width of PrinterCeLineWidth.
    virtual void PrinterCeDrawLine(float x1, float y1, float x2, float y2) = 0;
    virtual void PrinterCeDrawCircle(float x, float y, float radius) = 0;
    // Filled with the fill colour while the fill mode is 0, else only the outline.
    virtual void PrinterCeDrawRectangle(float x1, float y1, float x2, float y2) = 0;
    // One line at the current x and vertical position in the current alignment and font;
    // the vertical position moves below it.
    virtual void PrinterCePrintText(const CString& text) = 0;
    virtual void PrinterCeTextHeight(const CString& text, float& height) = 0;
    // 0 left, 1 right, 2 centred: how the next text stands to PrinterCeHorizontalPosition.
    virtual void PrinterCeSetAlignment(int alignment) = 0;
    virtual void PrinterCeHorizontalPosition(float x) = 0;
    virtual void PrinterCeSetFillMode(int mode) = 0;
    virtual void PrinterCeSetFillColor(int color) = 0;
    // A picture file with its top-left corner at (x, y); a width or height of 0 takes the
    // picture's own size, keepAspect keeps its proportions inside the size given.
    virtual void PrinterCeDrawPicture(const CString& file, float x, float y, float width, float height,
                                      bool keepAspect) = 0;
    // The height a picture file would be drawn at its own size (0 when it cannot be read).
    virtual void PrinterCePictureHeight(const CString& file, float& height) = 0;
    // Converts a value between units (3 pixels, 6 millimetres).
    virtual void PrinterCeConvertUnits(float value, int fromUnit, int toUnit, float& result) = 0;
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

// The port code both components take for a serial port number (COM1 to COM9: 0, 1, 4, 5,
// 6, 7, 13, 14, 17); -1 outside 1 to 9.
int ComponentPortCode(int portNumber);
// The AsciiCE speed code of a profile's baud rate code: 1 to 5 for codes 4, 6, 7, 8 and 9;
// 0 for any other.
int AsciiCeSpeedCode(int baudRateCode);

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

// The runtime's own PrinterCE component: it lays the pages out as a PDF document and
// hands it to the host's print server (CUPS) at the end of the job, or writes it to the
// file "\OUTPUT.PRN" when the printer was selected with the file port (8), which needs no
// print server. InstallHostPrinterCe makes it the form that creation makes.
std::unique_ptr<PrinterCeComponent> CreateHostPrinterCe();
void InstallHostPrinterCe();
