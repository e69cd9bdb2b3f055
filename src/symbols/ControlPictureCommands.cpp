// Saving the picture of a Chart control.
#include "symbols/ControlPictureCommands.h"

#include "actions/CommandSupport.h"
#include "actions/ReferenceAssignment.h"
#include "controls/CMyChart.h"
#include "foundation/Conversions.h"
#include "foundation/TextSearch.h"
#include "pages/CMyFormDlg.h"
#include "pages/ControlContainer.h"
#include "pages/SaveDrawing.h"
#include "platform/FileSystem.h"
#include "platform/imaging/Image.h"
#include "platform/ui/Image.h"
#include "platform/ui/Paint.h"
#include "runtime/ErrorRecord.h"
#include "symbols/ImageFileSave.h"

#include <vector>

namespace {

// The first Chart control of the page's own controls with the number; Loopers' items
// are not searched.
CMyChart* FindChartControl(CMyFormDlg& page, int32_t id)
{
    ControlContainer* controls = page.Controls();
    if (controls == nullptr)
        return nullptr;
    for (ControlBase* control : controls->OwnControlsWithId(id))
        if (auto* chart = dynamic_cast<CMyChart*>(control))
            return chart;
    return nullptr;
}

// Draws the chart into a memory bitmap of width x height and writes it as a BMP file;
// the error text, empty on success, with its location.
CString WriteChartBitmap(CMyChart& chart, int width, int height, const CString& path, CString& location)
{
    ui::HDC windowDc = ui::GetDC(chart.GetSafeHwnd());
    ui::HDC memoryDc = ui::CreateCompatibleDC(windowDc);
    ui::HBITMAP bitmap = width > 0 && height > 0 ? ui::CreateCompatibleBitmap(windowDc, width, height) : nullptr;
    CString failure;
    if (bitmap == nullptr) {
        failure = u"Error creating temporary bitmap!";
        location = u"1.2024";
    } else if (ui::HGDIOBJ previous = ui::SelectObject(memoryDc, static_cast<ui::HGDIOBJ>(bitmap));
               previous == nullptr) {
        failure = u"Error selecting temporary bitmap!";
        location = u"1.2025";
        ui::DeleteObject(bitmap);
    } else {
        chart.DrawChart(memoryDc);
        const CString written = ui::SaveAreaToBitmapFile(memoryDc, width, height, path, false, 0, 0, 0, 0,
                                                         ui::RGB(255, 255, 255), 0, false);
        ui::SelectObject(memoryDc, previous);
        ui::DeleteObject(bitmap);
        if (!written.IsEmpty()) {
            failure = u"Error saving file!\r\n" + written;
            location = u"1.2026";
        }
    }
    ui::DeleteDC(memoryDc);
    ui::ReleaseDC(chart.GetSafeHwnd(), windowDc);
    return failure;
}

}  // namespace

int32_t CmdSaveChart(CMyFormDlg* page, CommandArgs args)
{
    ErrorRecord* errors = command_support::Errors(args);
    std::vector<CString> raw = command_support::SplitPlain(args.parameters, command_support::kFieldSeparator);
    raw.resize(3);
    const int32_t id = StringToInt(ExtractBetween(u"CTRL(", raw[0], u")", true));
    const CString path = EvaluateTextField(*page, raw[1], args.context);
    int32_t format = ResolveImageType(StringToInt(EvaluateNumericField(*page, raw[2], args.context)), path);
    if (format == 0)
        format = kImageTypeBmp;

    CMyChart* chart = FindChartControl(*page, id);
    if (chart == nullptr) {
        SetError(errors, -310, u"Error saving chart!\r\nControl not found", u"1.2029", args.actionId);
        return 0;
    }
    const ui::RECT window = chart->GetWindowRect();
    const int width = window.right - window.left - 2;
    const int height = window.bottom - window.top - 2;

    // A BMP is written whole in place of the destination; another format is drawn to a
    // temporary bitmap in the working folder first (gone afterwards), then saved from that
    // by the kit, which replaces the destination only with a whole file.
    CString location;
    if (format == kImageTypeBmp) {
        const CString failure = WriteChartBitmap(*chart, width, height, path, location);
        if (!failure.IsEmpty()) {
            SetError(errors, -1, failure, location, args.actionId);
            return 0;
        }
        ClearError(errors);
        return 0;
    }
    const CString temporary = TemporaryBitmapPath(page);
    const CString failure = WriteChartBitmap(*chart, width, height, temporary, location);
    if (!failure.IsEmpty()) {
        platform::DeleteFile(temporary);
        SetError(errors, -1, failure, location, args.actionId);
        return 0;
    }
    platform::imaging::Image image(temporary, platform::imaging::kFormatBmp);
    platform::DeleteFile(temporary);
    if (!image.IsValid()) {
        SetError(errors, -505, u"Error reading temporary image file!", u"1.2027", args.actionId);
        return 0;
    }
    if (format == kImageTypeJpeg) {
        image.IncreaseBpp(24);
        image.SetJpegQuality(100);
    } else if (format == kImageTypeGif && image.GetBpp() > 8) {
        image.DecreaseBpp(8, true, nullptr, 0);
    }
    if (!SaveImageReplacing(image, path, KitFormatOf(format))) {
        SetError(errors, -506, u"Error saving image to file!\r\n" + CString::FromUtf8(image.GetLastError()),
                 u"1.2028", args.actionId);
        return 0;
    }
    ClearError(errors);
    return 0;
}
