// The info dialog: its title, button and version text, the three labels from
// QClient.ini (absent file, absent keys), OK ending it with 0, and its paint, which
// shows the product picture and the hidden statics' texts on white (a screenshot under
// the test output).
#include "runtime/InfoDialog.h"

#include "WindowDisplay.h"

#include "support/DeviceFolder.h"

#include "platform/Resources.h"
#include "platform/ui/Display.h"
#include "platform/ui/MessageQueue.h"
#include "platform/ui/Static.h"
#include "runtime/ProgramPictures.h"

#include <fstream>
#include <span>
#include <string>

namespace {

constexpr ui::UINT kCheck = ui::WM_USER + 1;

// Runs the dialog modally; once it is up, `check` looks at it, then OK is pressed.
class CheckedInfoDialog : public InfoDialog {
public:
    std::function<void(CheckedInfoDialog&)> check;

    // The check is posted, not called, so it runs from the modal loop after the base class has set
    // up the controls and this method has returned.
    ui::BOOL OnInitDialog() override
    {
        const ui::BOOL result = InfoDialog::OnInitDialog();
        PostMessage(kCheck);
        return result;
    }
    ui::LRESULT WindowProc(ui::UINT message, ui::WPARAM wParam, ui::LPARAM lParam) override
    {
        if (message == kCheck) {
            // Painting is forced and queued messages are handled first, because the callbacks read
            // screen pixels.
            UpdateWindow();
            ui::PumpMessages();
            if (check)
                check(*this);
            // Posted only after the callback, so the dialog still exists while it is examined. A
            // failed ASSERT inside a callback leaves just that lambda, so OK still follows and
            // DoModal does not hang.
            PostMessage(ui::WM_COMMAND, kOkButtonId, 0);
            return 0;
        }
        return InfoDialog::WindowProc(message, wParam, lParam);
    }
};

class InfoDialogTest : public runtime_test::WindowLayerTest {
protected:
    // The executable file set by the picture test outlives the fixture, so it is reset before the
    // folder holding that file goes.
    void TearDown() override { platform::SetExecutableFile({}); }

    DeviceFolder folder;
    InfoDialogState state{u"\\Work"};
};

// The screen rectangle of the dialog's picture control (the bitmap static without id).
ui::RECT PictureRect(const InfoDialog& dialog)
{
    // Stays empty when there is no bitmap static, which then fails the size expectations in
    // PictureDifferences.
    ui::RECT rect{};
    for (ui::HWND child : ui::GetChildWindows(dialog.GetSafeHwnd()))
        if ((ui::GetWindowLong(child, ui::GWL_STYLE) & ui::SS_TYPEMASK) == ui::SS_BITMAP)
            ui::GetWindowRect(child, &rect);
    return rect;
}

// How many pixels of the picture on screen differ from the decoded bitmap.
int PictureDifferences(const InfoDialog& dialog, const platform::DecodedImage& picture)
{
    const ui::RECT rect = PictureRect(dialog);
    // The control may be larger than the picture; only the picture's area, from the top left
    // corner, is compared.
    EXPECT_GE(rect.Width(), picture.width);
    EXPECT_GE(rect.Height(), picture.height);
    int differences = 0;
    for (int y = 0; y < picture.height; ++y)
        for (int x = 0; x < picture.width; ++x) {
            const uint32_t rgb = picture.pixels[static_cast<size_t>(y * picture.width + x)] & 0x00FFFFFF;
            // Pixels hold red in the higher byte and COLORREF holds it in the lowest, so the
            // channels are split and rebuilt: 0xC02010 becomes RGB(0xC0, 0x20, 0x10).
            const ui::COLORREF expected = ui::RGB((rgb >> 16) & 0xFF, (rgb >> 8) & 0xFF, rgb & 0xFF);
            differences += ui::GetScreenPixel(rect.left + x, rect.top + y) != expected;
        }
    return differences;
}

TEST_F(InfoDialogTest, FillsTitleVersionAndLabelsFromTheSettingsFile)
{
    struct Case {
        const char* name;
        const char* ini;  // nullptr: no QClient.ini
        const char16_t* labels[3];
    };
    // An absent key, section or file each has to leave the label empty.
    const Case cases[] = {
        {"all three", "[ROzedor]\r\nLabel1=Quorvel Ltd\r\nLabel2=Support 555 0100\r\nLabel3=Plant 4\r\n",
         {u"Quorvel Ltd", u"Support 555 0100", u"Plant 4"}},
        {"one label", "[ROzedor]\r\nLabel2=Only the second\r\n", {u"", u"Only the second", u""}},
        {"other section", "[Other]\r\nLabel1=Not this\r\n", {u"", u"", u""}},
        {"no file", nullptr, {u"", u"", u""}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The cases share one folder, so the previous case's file must go or "no file" would still
        // find one. Removing a file that does not exist is no error.
        std::filesystem::remove(folder.Path() / "Work" / "QClient.ini");
        if (c.ini)
            folder.WriteFile("Work/QClient.ini", c.ini);
        else
            std::filesystem::create_directories(folder.Path() / "Work");
        CheckedInfoDialog dialog;
        dialog.appState = &state;
        // Proves that the callback ran; otherwise a dialog that closed early with 0 would pass
        // unexamined.
        bool checked = false;
        dialog.check = [&](CheckedInfoDialog& d) {
            checked = true;
            EXPECT_EQ(d.GetWindowText(), CString(u"Quorvel - Info"));
            EXPECT_EQ(d.GetDlgItemText(InfoDialog::kOkButtonId), CString(u"OK"));
            EXPECT_EQ(d.GetDlgItemText(InfoDialog::kVersionId), CString(u"V4.0.0 2020-01-27"));
            for (int i = 0; i < 3; ++i)
                EXPECT_EQ(d.GetDlgItemText(InfoDialog::kLabelIds[i]), CString(c.labels[i])) << i;
            EXPECT_FALSE(ui::IsWindowVisible(d.GetDlgItem(InfoDialog::kVersionId)));
        };
        EXPECT_EQ(dialog.DoModal(), 0);
        EXPECT_TRUE(checked);
    }
}

TEST_F(InfoDialogTest, PaintsTheHiddenStaticsOnWhite)
{
    // The long second label is there for the screenshot; the pixel counts below leave its control
    // out.
    folder.WriteFile("Work/QClient.ini",
                     "[ROzedor]\r\nLabel1=Quorvel Ltd\r\nLabel2=A label far too long for one line of its "
                     "control wraps\r\nLabel3=Plant 4\r\n");
    CheckedInfoDialog dialog;
    dialog.appState = &state;
    dialog.check = [&](CheckedInfoDialog& d) {
        const std::string path = runtime_test::TestOutputPath("info-dialog.png");
        ASSERT_TRUE(ui::SaveWindowScreenshot(d, path));
        // Dark pixels (text) inside each hidden static's rectangle on a white client.
        for (int id : {InfoDialog::kVersionId, InfoDialog::kLabelIds[0], InfoDialog::kLabelIds[2]}) {
            SCOPED_TRACE(id);
            ui::RECT rect{};
            // A hidden control still has a rectangle, which tells where the dialog itself has to
            // draw the text.
            ui::GetWindowRect(d.GetDlgItem(id), &rect);
            int dark = 0;
            int white = 0;
            for (int y = rect.top; y < rect.bottom; ++y)
                for (int x = rect.left; x < rect.right; ++x) {
                    const ui::COLORREF pixel = ui::GetScreenPixel(x, y);
                    // Only pure black and pure white count, so blended edge pixels fall in
                    // neither. More than 5 dark pixels show that text was drawn, and more white
                    // than dark rules out a filled rectangle.
                    dark += pixel == ui::RGB(0, 0, 0);
                    white += pixel == ui::RGB(255, 255, 255);
                }
            EXPECT_GT(dark, 5);
            EXPECT_GT(white, dark);
        }
    };
    EXPECT_EQ(dialog.DoModal(), 0);
}

// Regression: the dialog had no picture.
TEST_F(InfoDialogTest, ShowsTheProgramsProductPicture)
{
    // The program's own picture, then one that resources appended to the program bring.
    const std::filesystem::path program = folder.Path() / "host-qclient";
    // The temporary stream closes at the end of the statement, so the file is complete before
    // resources are appended.
    std::ofstream(program, std::ios::binary) << "stand-in";
    // The left half is one colour and the right half changes with each row, from 0x0080F0 to
    // 0x0080F5, so shifted or swapped rows show up as differences.
    const std::string appended = runtime_test::MakeBmpFile(12, 6, [](int x, int y) {
        return x < 6 ? 0x00C02010u : static_cast<uint32_t>(0x000080F0 + y);
    });
    platform::ResourceWriter resources;
    ASSERT_TRUE(resources.AddBitmapFile(platform::ResourceId(kInfoPictureBitmap),
                                        std::span(reinterpret_cast<const uint8_t*>(appended.data()), appended.size())));
    ASSERT_TRUE(platform::AppendResources(program, resources));

    for (const bool carried : {false, true}) {
        SCOPED_TRACE(carried ? "appended to the program" : "built into the program");
        // Set before both the decoding and the dialog, so that expected and shown picture come
        // from the same source. The empty path selects the built-in picture.
        platform::SetExecutableFile(carried ? program : std::filesystem::path());
        const auto picture = platform::DecodeBitmapResource(FindProgramBitmap(kInfoPictureBitmap));
        ASSERT_TRUE(picture);
        // The widths tell the two sources apart; without this, both sides could use the wrong
        // picture and still agree.
        EXPECT_EQ(picture->width, carried ? 12 : 136);
        CheckedInfoDialog dialog;
        dialog.appState = &state;
        bool checked = false;
        dialog.check = [&](CheckedInfoDialog& d) {
            checked = true;
            if (!carried) {
                ASSERT_TRUE(ui::SaveWindowScreenshot(d, runtime_test::TestOutputPath("info-dialog-picture.png")));
            }
            EXPECT_EQ(PictureDifferences(d, *picture), 0);
            // The picture has more than one colour: a white or empty control would not pass.
            const ui::RECT rect = PictureRect(d);
            // In the appended picture x = 1 and x = 8 lie either side of the colour change at x =
            // 6: row 3 has 0xC02010 and 0x0080F3.
            EXPECT_NE(ui::GetScreenPixel(rect.left + 1, rect.top + 3), ui::GetScreenPixel(rect.left + 8, rect.top + 3));
        };
        EXPECT_EQ(dialog.DoModal(), 0);
        EXPECT_TRUE(checked);
    }
}

}  // namespace
