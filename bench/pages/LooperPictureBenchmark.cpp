// A progressive JPEG of 499 scans (1024 x 1024) shown by the Image of each of the 5 items
// of a Looper on a page, painted through the message loop and repainted three times:
// the picture is decoded once for the whole page (the decoded pictures are kept by file),
// so the page costs about one decode, which the anchor measures alone. Items and
// repaints decoded it again each time before (62 s for a page of five items of a larger
// picture). And Loopers whose items all stand in view, each item's Image showing one
// picture: a 5000 x 5000 JPEG in 12 or 120 items, each item sharing the decoded picture
// and its pixels scaled to the cell (each item copied, converted and scaled the whole
// picture before: 2.3 s per item); a BMP of 54 bytes whose header claims 8000 x 8000 in
// 75 or 750 items, refused before anything is allocated and remembered as refused
// (1.4 s per item before). The time per item stays flat.
#include "../support/BenchProjectPage.h"
#include "support/HostileFiles.h"

#include "controls/CMyLooper.h"
#include "controls/Controls.h"
#include "pages/ControlContainer.h"
#include "runtime/Query.h"
#include "foundation/Conversions.h"
#include "platform/FileSystem.h"
#include "platform/imaging/Image.h"
#include "platform/ui/Image.h"
#include "platform/ui/MessageQueue.h"
#include "platform/ui/Paint.h"
#include "platform/ui/Window.h"

#include <QLoggingCategory>
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <vector>

namespace {

constexpr int kItems = 5;
constexpr int kSide = 1024;
constexpr int kScans = 499;

std::vector<uint8_t> PictureOfManyScans()
{
    // The encoder's own progression, then refinement scans up to 499.
    const std::vector<uint8_t> plain = testing_support::ProgressiveJpegWithExtraScans(0, kSide, kSide);
    int written = 0;
    for (size_t i = 0; i + 1 < plain.size(); ++i)
        written += plain[i] == 0xFF && plain[i + 1] == 0xDA ? 1 : 0;
    return testing_support::ProgressiveJpegWithExtraScans(kScans - written, kSide, kSide);
}

bool WriteFile(const CString& path, const std::vector<uint8_t>& bytes)
{
    std::FILE* stream = platform::OpenFile(path, u"wb");
    if (stream == nullptr)
        return false;
    const bool written = std::fwrite(bytes.data(), 1, bytes.size(), stream) == bytes.size();
    return std::fclose(stream) == 0 && written;
}

// The anchor: one decode of the picture.
void DecodePictureOfManyScans(benchmark::State& state)
{
    QLoggingCategory::setFilterRules(QStringLiteral("qt.gui.imageio*=false"));
    const std::vector<uint8_t> bytes = PictureOfManyScans();
    for (auto _ : state) {
        platform::imaging::Image image;
        if (!image.Decode(bytes.data(), bytes.size(), platform::imaging::kFormatJpeg))
            state.SkipWithError(image.GetLastError());
    }
    state.SetLabel(std::to_string(kSide) + " x " + std::to_string(kSide) + ", " + std::to_string(kScans) + " scans");
}
BENCHMARK(DecodePictureOfManyScans)->Unit(benchmark::kMillisecond);

void LooperOfFivePictures(benchmark::State& state)
{
    QLoggingCategory::setFilterRules(QStringLiteral("qt.gui.imageio*=false"));
    BenchProjectPage::SetUpTestSuite();
    BenchProjectPage page;
    page.SetUp();
    RegisterControlClasses();
    Database data;
    std::filesystem::create_directories(page.project.DeviceRoot() / "Pics");
    if (!WriteFile(u"\\Pics\\scans.jpg", PictureOfManyScans()))
        state.SkipWithError("the picture was not written");
    page.project.AddPage(1, u"Pictures", true, {{u"PAGEVN", u"X13"}});
    page.project.AddDataTable(1, u"ART", {testing_support::DataColumn{u"COD", 1, u"20", u"0", true}});
    for (int i = 0; i < kItems; ++i)
        page.project.InsertDataRow(u"ART", {{u"COD", IntToString(i)}});
    page.project.AddControl(1, 20, 13, u"Loop",
                            {{u"PGDTOS", u"2"}, {u"PGDFVR", u"2.4"}, {u"PGDORB", u"COD"}, {u"PGDXPS", u"0"},
                             {u"PGDYPS", u"0"}, {u"PGDWDT", u"240"}, {u"PGDHGT", u"250"}, {u"PGDCWP", u"240"},
                             {u"PGDCHP", u"50"}, {u"PGDNCP", u"1"}});
    page.project.AddControl(1, 21, testing_support::kLabelControl, u"Code",
                            {{u"PGDPID", u"20"}, {u"PGDXPS", u"60"}, {u"PGDYPS", u"0"}, {u"PGDWDT", u"90"}});
    page.project.AddControl(1, 22, 11, u"Picture",
                            {{u"PGDPID", u"20"}, {u"PGDXPS", u"0"}, {u"PGDYPS", u"0"}, {u"PGDWDT", u"48"},
                             {u"PGDHGT", u"48"}, {u"PGDSTP", u"2"}, {u"PGDLEP", u"\"\\Pics\\scans.jpg\""}});
    page.project.Insert(u"MFPTD", {{u"PTDIDC", u"20"}, {u"PTDPAR", u"0"}, {u"PTDORD", u"1"}, {u"PTDIDP", u"ART"},
                                   {u"PTDSCI", u"COD"}, {u"PTDTCT", u"CTRL(21)"}, {u"PTDTPR", u"0"}});
    page.project.AddAction(1, -2, u"X13", 1, 21, CString(u"1") + pages_test::kSeparator + u"0" + pages_test::kSeparator + u"2");
    page.project.AddAction(1, -2, u"X13", 2, pages_test::kProbeCode, u"shown");
    page.project.AddAction(1, -2, u"X13", 3, 23, u"");
    page.OpenProject();
    if (!data.Open(page.project.DataDevicePath(), page.project.DataKey(), kDatabaseBusyTimeoutMs, false))
        state.SkipWithError("no data database");
    page.state.dataDatabase = &data;
    size_t kept = 0;
    page.Probe(u"shown", [&](CMyFormDlg& form) {
        ui::PumpMessages();
        for (int repaint = 0; repaint < 3; ++repaint) {
            ui::RedrawWindow(form.GetSafeHwnd(), nullptr, ui::RDW_INVALIDATE | ui::RDW_ERASE | ui::RDW_ALLCHILDREN);
            ui::PumpMessages();
        }
        kept = ui::DecodedPictureBytes();
    });
    for (auto _ : state) {
        ui::ForgetDecodedPictures();
        page.RunRoot(1);
        if (kept == 0)
            state.SkipWithError("the picture was not shown");
    }
    state.SetLabel(std::to_string(kItems) + " items, 3 repaints, decoded once");
    page.state.dataDatabase = nullptr;
    data.Close();
    page.TearDown();
}
BENCHMARK(LooperOfFivePictures)->Unit(benchmark::kMillisecond);

// A page whose Looper shows `items` items of `cell` x `cell` pixels, all in view, each
// with an Image (mode 2, stretched) showing `picture`; the page opens, paints and closes
// at each run of `page.RunRoot(1)`.
void AddLooperOfPictures(BenchProjectPage& page, Database& data, int items, int cell, const CString& picture)
{
    page.project.AddPage(1, u"Pictures", true, {{u"PAGEVN", u"X13"}});
    page.project.AddDataTable(1, u"ART", {testing_support::DataColumn{u"COD", 1, u"20", u"0", true}});
    page.project.AddControl(1, 20, 13, u"Loop",
                            {{u"PGDTOS", u"2"}, {u"PGDFVR", u"2.4"}, {u"PGDORB", u"COD"}, {u"PGDXPS", u"0"},
                             {u"PGDYPS", u"0"}, {u"PGDWDT", u"240"}, {u"PGDHGT", u"250"},
                             {u"PGDCWP", IntToString(cell)}, {u"PGDCHP", IntToString(cell)},
                             {u"PGDNCP", IntToString(240 / cell)}});
    page.project.AddControl(1, 22, 11, u"Picture",
                            {{u"PGDPID", u"20"}, {u"PGDXPS", u"0"}, {u"PGDYPS", u"0"},
                             {u"PGDWDT", IntToString(cell - 2)}, {u"PGDHGT", IntToString(cell - 2)},
                             {u"PGDSTP", u"2"}, {u"PGDLEP", u"\"" + picture + u"\""}});
    page.project.Insert(u"MFPTD", {{u"PTDIDC", u"20"}, {u"PTDPAR", u"0"}, {u"PTDORD", u"1"}, {u"PTDIDP", u"ART"},
                                   {u"PTDSCI", u"COD"}, {u"PTDTCT", u""}, {u"PTDTPR", u"0"}});
    page.project.AddAction(1, -2, u"X13", 1, 21, CString(u"1") + pages_test::kSeparator + u"0" + pages_test::kSeparator + u"2");
    page.project.AddAction(1, -2, u"X13", 2, pages_test::kProbeCode, u"shown");
    page.project.AddAction(1, -2, u"X13", 3, 23, u"");
    page.OpenProject();
    if (data.Open(page.project.DataDevicePath(), page.project.DataKey(), kDatabaseBusyTimeoutMs, false)) {
        Query fill(&data);
        fill.Execute(u"With Recursive n(i) As (Select 1 Union All Select i + 1 From n Where i < " + IntToString(items) +
                     u") Insert Into ART(COD, M_SYN) Select 'A' || i, 'Y' From n");
    }
    page.state.dataDatabase = &data;
}

// Runs the page of `items` pictures; the items the Looper showed.
void RunLooperOfPictures(benchmark::State& state, const CString& picture, const std::vector<uint8_t>& bytes,
                         int items, int cell, bool decodes)
{
    QLoggingCategory::setFilterRules(QStringLiteral("qt.gui.imageio*=false"));
    BenchProjectPage::SetUpTestSuite();
    BenchProjectPage page;
    page.SetUp();
    RegisterControlClasses();
    Database data;
    std::filesystem::create_directories(page.project.DeviceRoot() / "Pics");
    if (!WriteFile(picture, bytes))
        state.SkipWithError("the picture was not written");
    AddLooperOfPictures(page, data, items, cell, picture);
    int32_t shown = 0;
    size_t kept = 0;
    page.Probe(u"shown", [&](CMyFormDlg& form) {
        ui::PumpMessages();
        kept = ui::DecodedPictureBytes();
        auto* looper = form.Controls() != nullptr ? dynamic_cast<CMyLooper*>(form.Controls()->FindControlById(20)) : nullptr;
        shown = looper != nullptr ? looper->GetItemCount() : 0;
    });
    ui::ForgetDecodedPictures();
    page.RunRoot(1);  // the picture decoded (or refused) once, before the runs measured
    for (auto _ : state)
        page.RunRoot(1);
    if (shown != items || (kept > 0) != decodes)
        state.SkipWithError("the Looper did not show every item, or its picture");
    state.SetItemsProcessed(state.iterations() * items);
    state.SetLabel(std::to_string(items) + " items");
    page.state.dataDatabase = nullptr;
    data.Close();
    page.TearDown();
}

void LooperOfOneLargePicture(benchmark::State& state)
{
    static const std::vector<uint8_t> bytes = [] {
        platform::imaging::Image picture(5000, 5000, 24);
        for (uint32_t y = 0; y < 5000; ++y)
            for (uint32_t x = 0; x < 5000; ++x)
                picture.SetPixelColor(x, y, platform::imaging::RgbColor(static_cast<uint8_t>(x / 20),
                                                                        static_cast<uint8_t>(y / 20), 90));
        std::vector<uint8_t> encoded;
        picture.Encode(encoded, platform::imaging::kFormatJpeg);
        return encoded;
    }();
    RunLooperOfPictures(state, u"\\Pics\\large.jpg", bytes, static_cast<int>(state.range(0)), 20, true);
}
BENCHMARK(LooperOfOneLargePicture)->Arg(12)->Arg(120)->Unit(benchmark::kMillisecond);

void LooperOfLyingBitmaps(benchmark::State& state)
{
    // 'BM', the pixels at 54, a 40-byte header of 8000 x 8000 at 24 bits, and no pixels.
    std::vector<uint8_t> bytes(54, 0);
    const uint8_t header[] = {'B', 'M', 54, 0, 0, 0, 0, 0, 0, 0, 54, 0, 0, 0, 40, 0, 0, 0,
                              0x40, 0x1F, 0, 0, 0x40, 0x1F, 0, 0, 1, 0, 24, 0};
    std::copy(std::begin(header), std::end(header), bytes.begin());
    RunLooperOfPictures(state, u"\\Pics\\lying.bmp", bytes, static_cast<int>(state.range(0)), 8, false);
}
BENCHMARK(LooperOfLyingBitmaps)->Arg(75)->Arg(750)->Unit(benchmark::kMillisecond);

}  // namespace
