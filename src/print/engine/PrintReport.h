// The one entry of the print engine: prepares the context for a run, runs the template
// pre-scan (and a counting pass when the template prints the page count) and hands the
// job to the back-end that the profile's printer type selects.
#pragma once

#include "platform/CString.h"
#include "platform/ui/Types.h"

class PrintContext;

// What the type of a printer profile selects.
enum class PrinterBackend {
    None,             // prints nothing, no error
    AsciiText,        // plain text to the port (mode 0) or through AsciiCE (mode 1)
    ZebraLabel,       // ZPL and CPCL labels
    It3000,
    Pdf,
    PrintDll,
    Pidion,
    WindowsPrinting,  // the PrinterCE component
    ImageFile,        // BMP, JPG, GIF, PCX files through the bitmap back-end
    ZebraBitmap,
    BitmapPrinting,   // the bitmap back-end on the printer (and every remote job)
    Skeye,
    Tspl,
    A01x,
    Pcl,
    EscRaster,
    GsRaster,
    LineRaster,
    PrnLibrary,
    EscPos,
    EscVRaster,
};

struct PrinterTypeRow {
    int type;
    const char16_t* printer;  // what the type names, for messages
    PrinterBackend backend;
};

// The row of a printer type; types 0 and above are Windows printing of that model. A
// type without a row selects nothing (printer "none").
PrinterTypeRow FindPrinterType(int type);

// Runs the job; 1 when it ran to its end, 0 when it stopped at an error (the errors are
// in the context's errorText). imageName (may be null) comes back with its markers
// replaced for image files; remoteText and window go to the bitmap back-end.
int PrintReport(PrintContext& context, CString templatePath, CString reportText1, CString reportText2,
                CString reportText3, CString reportText4, CString* imageName, CString* remoteText,
                CString outputFile, ui::HWND window);
