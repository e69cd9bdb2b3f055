// Saving a Draw control's picture: BMP directly, the other formats through a temporary
// BMP file converted by the imaging kit.
#include "pages/SaveDrawing.h"

#include "pages/CMyFormDlg.h"
#include "platform/DevicePath.h"
#include "platform/FileSystem.h"
#include "platform/Processes.h"
#include "platform/imaging/Image.h"
#include "platform/ui/Image.h"
#include "runtime/AppState.h"
#include "runtime/ErrorRecord.h"

#include <atomic>

namespace {

namespace imaging = platform::imaging;

void Fail(ErrorRecord& error, int32_t code, const CString& message, const char16_t* location)
{
    error.code = code;
    error.message = message;
    error.location = location;
}

// The kit's format and the conversion the code asks for.
uint32_t ConvertForFormat(imaging::Image& image, int32_t format, bool blackAndWhite)
{
    // The conversion changes the image in place, so it has to run before the image is saved in the
    // returned kit format.
    switch (format) {
    case kDrawingFormatJpeg:
        // JPEG has no 1-bit form, so a black and white drawing becomes grey and any other is
        // raised to 24 bits.
        if (blackAndWhite)
            image.GrayScale();
        else
            image.IncreaseBpp(24);
        image.SetJpegQuality(100);
        return imaging::kFormatJpeg;
    case kDrawingFormatGif:
        // A GIF palette holds at most 256 colours: a 24-bit picture is reduced to 8 bits, one of 8
        // bits or fewer keeps its depth.
        if (blackAndWhite)
            image.DecreaseBpp(1, true);
        else if (image.GetBpp() > 8)
            image.DecreaseBpp(8, true);
        return imaging::kFormatGif;
    case kDrawingFormatPcx:
        if (blackAndWhite)
            image.DecreaseBpp(1, true);
        return imaging::kFormatPcx;
    default:
        // Unlisted codes such as 7 end here; kDrawingFormatBmp does not, as SaveDrawingToFile
        // returns before converting it.
        if (blackAndWhite)
            image.DecreaseBpp(1, true);
        return imaging::kFormatBmp;
    }
}

}  // namespace

// differs: saved-picture-in-working-folder
// differs: temporary-picture-names
CString TemporaryBitmapPath(const CMyFormDlg* page)
{
    // Shared by all threads; the atomic step gives each call its own number, and the process id
    // separates running programs. In process 812 the third call yields \tempBMP812_2.BMP.
    static std::atomic<uint32_t> counter{0};
    CString name;
    name.Format(u"\\tempBMP%u_%u.BMP", platform::GetCurrentProcessId(), counter.fetch_add(1));
    const CString folder = page != nullptr && page->appState != nullptr ? page->appState->folders.workingFolder
                                                                        : platform::GetWorkingFolder();
    return folder + name;
}

bool SaveDrawingToFile(CMyFormDlg* page, const CString& path, int32_t format, DrawingCanvas& drawing,
                       ErrorRecord& error)
{
    int width = 0;
    int height = 0;
    if (ui::Window* window = drawing.CanvasWindow()) {
        // The rectangle includes the frame: edges 10 and 212 give a width of 202, of which 200
        // columns are saved.
        const ui::RECT rect = window->GetWindowRect();
        width = rect.right - rect.left;
        height = rect.bottom - rect.top;
    }
    const bool blackAndWhite = drawing.IsBlackAndWhiteOnly();
    const bool direct = format == kDrawingFormatBmp;
    const CString target = direct ? path : TemporaryBitmapPath(page);

    // The frame's pixel on each side is not part of the picture.
    const CString written = ui::SaveAreaToBitmapFile(drawing.CanvasDc(), width - 2, height - 2, target, blackAndWhite,
                                                     0, 0, 0, 0, ui::RGB(255, 255, 255), 0, false);
    // The writer reports failure by a non-empty text. Only the temporary file is removed then; a
    // direct target stays as the writer left it.
    if (!written.IsEmpty()) {
        Fail(error, -1, u"Error saving file!\r\n" + written, u"1.138");
        if (!direct)
            platform::DeleteFile(target);
        return false;
    }
    if (direct)
        return true;

    imaging::Image image;
    ui::LoadImageByType(image, target, imaging::kFormatBmp);
    // Deleted before the validity check, so neither failure return below leaves the file behind;
    // the save works from the loaded image.
    platform::DeleteFile(target);
    if (!image.IsValid()) {
        Fail(error, -505, u"Error reading temporary image file!", u"1.140");
        return false;
    }
    const uint32_t kitFormat = ConvertForFormat(image, format, blackAndWhite);
    if (!image.Save(path, kitFormat)) {
        Fail(error, -506, u"Error saving image to file!\r\n" + CString::FromUtf8(image.GetLastError()), u"1.141");
        return false;
    }
    // Success leaves the error record untouched, so callers must go by the result, not by an old
    // code in it.
    return true;
}
