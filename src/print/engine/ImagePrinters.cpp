// The image printer family: one run (library up, pages rendered, pages printed, library
// down) told once, with one small driver per library for what the members do
// differently. Every page file goes to the library in its turn: a page that fails is
// recorded and the next one goes on (A01X alone stops at a page file it cannot load).
// Copies loop here.
#include "print/engine/ImagePrinters.h"

#include "foundation/ApplicationFolder.h"
#include "foundation/Files.h"
#include "foundation/SystemHelpers.h"
#include "platform/DriverHost.h"
#include "platform/FileSystem.h"
#include "platform/Library.h"
#include "platform/ui/Gdi.h"
#include "platform/ui/Image.h"
#include "print/engine/BBPrinter.h"
#include "print/engine/PageImages.h"
#include "print/engine/PrintContext.h"
#include "print/engine/PrintMessages.h"
#include "print/engine/PrinterLibraryBinding.h"
#include "print/engine/PrnLibrary.h"
#include "print/engine/vendor/PrinterLibraries.h"
#include "print/pages/PagePrinting.h"

#include <array>

namespace {

// The device's own temporary folder of the IT3000, A01X and SKEYE runs.
constexpr const char16_t* kDeviceTemp = u"\\Temp";
constexpr const char16_t* kDeviceTempFolder = u"\\Temp\\VUvuriri_Temp";
// The library of the SKEYE printer.
constexpr const char16_t* kSkeyeLibrary = u"HuWPTCPrinter.dll";
// The width in dots that tvout.dll is initialised with.
constexpr int32_t kA01xWidth = 384;

// How the member's run ended.
enum class RunResult { Failed, Printed, Counted };

// What a member does with its library; each step records its own errors.
class ImagePrinterDriver {
public:
    virtual ~ImagePrinterDriver() = default;
    // Brings the library up; false after recording the error.
    virtual bool Open(PrintContext& context) = 0;
    // Hands one page file over; false after recording the error. `stop` ends the pages.
    virtual bool PrintPage(PrintContext& context, const CString& file, bool& stop) = 0;
    // Shuts the library down; `printed` after the pages, otherwise on the way out of a
    // run that printed nothing.
    virtual void Close(bool printed) = 0;
};

// The member's names and codes.
struct ImagePrinterMember {
    CString folder;         // the temporary folder of the page files
    const char16_t* image;  // the file name of imageFileName in it
    double dotsPerMm;
    bool deviceFolder;      // the folder is "\Temp\VUvuriri_Temp", removed after the pages
};

// ---- IT3000 and PIDION: a printer library binding --------------------------------------------
// The binding loads (its failure under OpenCode with the binding's text) and prints each
// page file as a bitmap (under PageCode); after the pages, Finish ends the printout, then
// the binding closes.
template <typename Library, int OpenCode, int PageCode, int (Library::*Finish)()>
class BindingDriver : public ImagePrinterDriver {
public:
    bool Open(PrintContext& context) override
    {
        if (m_library.Load() == 0)
            return true;
        context.AddError(OpenCode, PrintMessage(context, 16) + u"\r\n" + m_library.ErrorText());
        return false;
    }
    bool PrintPage(PrintContext& context, const CString& file, bool&) override
    {
        if (m_library.PrintBitmap(file) == 0)
            return true;
        context.AddError(PageCode, m_library.ErrorText());
        return false;
    }
    void Close(bool printed) override
    {
        if (printed)
            (m_library.*Finish)();
        m_library.Close();
    }

private:
    Library m_library;
};

// IT3000: prnlib.dll, the job ended with ESC "E".
using It3000Driver = BindingDriver<PrnLibrary, 254, 256, &PrnLibrary::Finish>;
// PIDION: the printer exports of bbappapi.dll. The end of the printout is waited for;
// what it answers changes nothing.
using PidionDriver = BindingDriver<BBPrinter, 257, 258, &BBPrinter::WaitUntilPrintEnd>;

// ---- SKEYE: HuWPTCPrinter.dll ---------------------------------------------------------------
class SkeyeDriver : public ImagePrinterDriver {
public:
    ~SkeyeDriver() override { Close(false); }
    bool Open(PrintContext& context) override
    {
        // By name, else from the program's own device folder where the settings let a
        // project bring its own libraries; never from the working folder.
        m_module = printer_libraries::LoadPrinterLibrary(kSkeyeLibrary);
        if (m_module == nullptr)
            m_module = platform::LoadLibrary(EnsureTrailingBackslash(GetApplicationFolder()) + kSkeyeLibrary);
        if (m_module == nullptr) {
            context.AddError(782, PrintMessage(context, 16) + u"\r\nError loading HuWPTCPrinter.dll!");
            return false;
        }
        m_printBitmap = reinterpret_cast<PrintBitmapFunction>(platform::GetProcAddress(m_module, "PrintBitmap"));
        if (m_printBitmap == nullptr) {
            context.AddError(783, PrintMessage(context, 16) + u"\r\nError loading PrintBitmap function from dll!");
            Close(false);
            return false;
        }
        return true;
    }
    bool PrintPage(PrintContext& context, const CString& file, bool&) override
    {
        if (m_printBitmap(file.GetString(), 0, 0) != 0)
            return true;
        context.AddError(784, u"Error executing print command!");
        return false;
    }
    void Close(bool) override
    {
        if (m_module != nullptr)
            platform::FreeLibrary(m_module);
        m_module = nullptr;
        m_printBitmap = nullptr;
    }

private:
    platform::ModuleHandle m_module = nullptr;
    PrintBitmapFunction m_printBitmap = nullptr;
};

// ---- A01X: tvout.dll and the device "PNT1:" ---------------------------------------------------
class A01xDriver : public ImagePrinterDriver {
public:
    ~A01xDriver() override { Close(false); }
    bool Open(PrintContext& context) override
    {
        m_module = printer_libraries::LoadPrinterLibrary(u"tvout.dll");
        if (m_module == nullptr) {
            context.AddError(802, u"Error loading tvout.dll!");
            return false;
        }
        struct Lookup {
            const char* name;
            void** slot;
            int code;
        };
        const std::array<Lookup, 3> lookups = {{
            {"InitPrinter", reinterpret_cast<void**>(&m_initPrinter), 803},
            {"PrintImage", reinterpret_cast<void**>(&m_printImage), 804},
            {"DeInit", reinterpret_cast<void**>(&m_deInit), 805},
        }};
        for (const Lookup& lookup : lookups) {
            *lookup.slot = platform::GetProcAddress(m_module, lookup.name);
            if (*lookup.slot == nullptr) {
                context.AddError(lookup.code, u"Error loading " + CString::FromUtf8(lookup.name) + u" from tvout.dll!");
                Close(false);
                return false;
            }
        }
        m_device = platform::OpenDevice(u"PNT1:", platform::kGenericRead | platform::kGenericWrite, 0);
        if (m_device == 0) {
            context.AddError(806, u"Error opening device PNT1:!");
            Close(false);
            return false;
        }
        if (m_initPrinter(m_device, kA01xWidth) == 0) {
            context.AddError(807, u"Error initializing printer!");
            Close(false);
            return false;
        }
        m_initialised = true;
        return true;
    }
    bool PrintPage(PrintContext& context, const CString& file, bool& stop) override
    {
        const ui::HBITMAP bitmap =
            ui::LoadImageToBitmap(file, nullptr, 1, nullptr, 0, nullptr, nullptr, false, 0, false);
        if (bitmap == nullptr) {
            context.AddError(808, u"Error loading image from file:\r\n" + file);
            // The run stops here: the device is closed and the library freed, DeInit is
            // not called.
            m_initialised = false;
            stop = true;
            return false;
        }
        const ui::SIZE size = ui::GetBitmapSize(bitmap);
        m_printImage(bitmap, size.cx, size.cy);
        ui::DeleteObject(bitmap);
        return true;
    }
    // DeInit once the printer was initialised (unless a page file could not be loaded),
    // the device closed and the library freed, on every way out of a run.
    void Close(bool) override
    {
        if (m_initialised)
            m_deInit();
        m_initialised = false;
        if (m_device != 0)
            platform::CloseDevice(m_device);
        m_device = 0;
        if (m_module != nullptr)
            platform::FreeLibrary(m_module);
        m_module = nullptr;
    }

private:
    platform::ModuleHandle m_module = nullptr;
    InitPrinterFunction m_initPrinter = nullptr;
    PrintImageFunction m_printImage = nullptr;
    DeInitFunction m_deInit = nullptr;
    platform::DeviceFileHandle m_device = 0;
    bool m_initialised = false;
};

// One run of the member: library up, pages rendered and printed, library down.
RunResult RunOnce(PrintContext& context, const CString& templatePath, const ImagePrinterMember& member,
                  ImagePrinterDriver& driver)
{
    if (!driver.Open(context))
        return RunResult::Failed;
    if (member.deviceFolder)
        platform::CreateDirectory(kDeviceTemp);
    platform::CreateDirectory(member.folder);
    context.imageFileName = member.folder + u"\\" + member.image;
    context.pageImageNumber = 1;
    if (!RenderToBitmap(context, templatePath, false, true, true, member.dotsPerMm, false, CString())) {
        driver.Close(false);
        return RunResult::Failed;
    }
    if (context.countingPass) {
        driver.Close(false);
        return RunResult::Counted;
    }
    bool failed = false;
    bool stop = false;
    const int pages = context.pageImageNumber;
    for (int page = 1; page < pages && !stop; ++page) {
        if (!driver.PrintPage(context, NumberedImageName(context.imageFileName, page), stop))
            failed = true;
    }
    driver.Close(true);
    // A run that stopped at a page leaves its page files where they are.
    if (member.deviceFolder && !stop)
        DeleteFolderTree(member.folder, true);
    return failed ? RunResult::Failed : RunResult::Printed;
}

// The runs of the job: one per copy (copiesLeft is -1 without a copy count: one run).
template <typename Driver>
int RunImagePrinter(PrintContext& context, const CString& templatePath, const ImagePrinterMember& member)
{
    for (;;) {
        Driver driver;
        const RunResult result = RunOnce(context, templatePath, member, driver);
        if (result == RunResult::Failed)
            return 0;
        if (result == RunResult::Counted)
            return 1;
        --context.copiesLeft;
        if (context.copiesLeft <= 0)
            return 1;
    }
}

ImagePrinterMember DeviceMember(const char16_t* image)
{
    return {kDeviceTempFolder, image, 8.0, true};
}

}  // namespace

int PrintIt3000(PrintContext& context, const CString& templatePath)
{
    return RunImagePrinter<It3000Driver>(context, templatePath, DeviceMember(u"VUvuriri_IT3000.BMP"));
}

int PrintA01x(PrintContext& context, const CString& templatePath)
{
    return RunImagePrinter<A01xDriver>(context, templatePath, DeviceMember(u"VUvuriri_A01X.BMP"));
}

int PrintSkeye(PrintContext& context, const CString& templatePath)
{
    return RunImagePrinter<SkeyeDriver>(context, templatePath, DeviceMember(u"VUvuriri_SKEYE.BMP"));
}

int PrintPidion(PrintContext& context, const CString& templatePath)
{
    const CString folder = EnsureTrailingBackslash(context.appFolder) + kPrintTempFolder;
    const ImagePrinterMember member = {folder, u"VUvuriri_PIDION.BMP", 7.0, false};
    return RunImagePrinter<PidionDriver>(context, templatePath, member);
}
