// What the control tests share: the page test fixture with the control classes
// registered and a run of page 1 with checks after it opens, helpers that drive a control of a running page as a person would
// (focus, typed text, taps) and read it back, and a picture for background tests.
#pragma once

#include "PageTestSupport.h"

#include "controls/Controls.h"
#include "foundation/Conversions.h"
#include "pages/ControlContainer.h"
#include "platform/imaging/Image.h"
#include "platform/ui/Input.h"
#include "platform/ui/MessageQueue.h"
#include "runtime/Database.h"

#include <functional>

namespace controls_test {

using namespace pages_test;

class ControlPageTest : public PageProjectTest {
protected:
    static void SetUpTestSuite()
    {
        PageProjectTest::SetUpTestSuite();
        RegisterControlClasses();
    }

    // Runs page 1, whose after-open probe "run" runs the checks; the page closes after
    // it and must end with 0. `prepare` runs once the project is open, before the page
    // (the settings that the page reads as it is built).
    void RunPage(const std::function<void(CMyFormDlg&)>& checks, const std::function<void()>& prepare = nullptr)
    {
        project.AddAction(1, -2, u"X13", 1, kProbeCode, u"run");
        project.AddAction(1, -2, u"X13", 2, 23, u"");
        OpenProject();
        if (prepare)
            prepare();
        bool ran = false;
        Probe(u"run", [&](CMyFormDlg& page) {
            ran = true;
            checks(page);
        });
        EXPECT_EQ(RunRoot(), 0);
        EXPECT_TRUE(ran);
    }
};

// A control page test whose controls read the project's data database: opened once the
// project is, and closed after each test.
class DataControlPageTest : public ControlPageTest {
protected:
    void TearDown() override
    {
        state.dataDatabase = nullptr;
        dataDatabase.Close();
        ControlPageTest::TearDown();
    }

    // Opens the project's data database for the pages to read.
    void OpenDataDatabase()
    {
        ASSERT_TRUE(dataDatabase.Open(project.DataDevicePath(), project.DataKey(), kDatabaseBusyTimeoutMs, false));
        state.dataDatabase = &dataDatabase;
    }

    Database dataDatabase;
};

// The control of a running page, as its class.
template <typename T>
T* ControlOf(CMyFormDlg& page, int32_t id)
{
    return page.Controls() != nullptr ? dynamic_cast<T*>(page.Controls()->FindControlById(id)) : nullptr;
}

// Gives the window the focus and types the text, one key event a unit.
inline void TypeInto(ui::Window& window, const CString& text)
{
    ui::SetFocus(window.GetSafeHwnd());
    ui::PumpMessages();
    ui::TypeText(text);
    ui::PumpMessages();
}

// A tap in the middle of a window.
inline void TapWindow(ui::Window& window)
{
    const ui::RECT rect = window.GetWindowRect();
    ui::TapAt(ui::POINT{(rect.left + rect.right) / 2, (rect.top + rect.bottom) / 2});
    ui::PumpMessages();
}

// A control's place on its page, with its other fields after it.
inline testing_support::FieldValues Place(int x, int y, int width, int height, testing_support::FieldValues more = {})
{
    more.emplace_back(u"PGDXPS", IntToString(x));
    more.emplace_back(u"PGDYPS", IntToString(y));
    more.emplace_back(u"PGDWDT", IntToString(width));
    more.emplace_back(u"PGDHGT", IntToString(height));
    return more;
}

inline CString Events(std::initializer_list<const char16_t*> codes)
{
    CString list;
    for (const char16_t* code : codes) {
        if (!list.IsEmpty())
            list += kSeparator;
        list += code;
    }
    return list;
}

// Writes a BMP picture whose every pixel differs from its neighbours, so that a cut-out
// taken from the wrong place shows: red grows to the right, green downwards, each
// wrapping after 255 (the imaging kit counts its rows from the bottom).
inline void WriteGradientImage(const CString& path, int width, int height)
{
    platform::imaging::Image image;
    ASSERT_TRUE(image.Create(static_cast<uint32_t>(width), static_cast<uint32_t>(height), 24));
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            image.SetPixelColor(
                x, height - 1 - y,
                platform::imaging::RgbColor(static_cast<uint8_t>(x % 256), static_cast<uint8_t>(y % 256), 128));
    ASSERT_TRUE(image.Save(path, platform::imaging::kFormatBmp));
}

}  // namespace controls_test
