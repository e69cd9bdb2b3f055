// Characters a project posts into the focused Input (send keys in post mode) and the page
// takes through its pauses that handle messages (WAIT 50¦1, as a project that waits for
// a scanner's data does): n characters, for n of 3,000 and 30,000, into an Input of one
// line and into one of several lines (wrapped at its width). Each character is inserted,
// laid out and stored once (on several lines, only the lines it can move are laid out
// again), and the page's handling of the change costs the same at the end of a long text
// as at its start, so the time per character stays flat (it grew with the text before:
// 15,000 characters took 8.6 s, and of 30,000 only 22,216 arrived in 16 s).
#include "../support/BenchProjectPage.h"

#include "actions/CommandTable.h"
#include "controls/Controls.h"
#include "foundation/Conversions.h"
#include "pages/ControlBase.h"
#include "pages/ControlContainer.h"
#include "platform/ui/Input.h"
#include "platform/ui/MessageQueue.h"
#include "platform/ui/Window.h"

#include <benchmark/benchmark.h>

namespace {

constexpr int kSendKeys = 96;
constexpr int kWait = 54;
constexpr int kInputId = 10;

int32_t Run(int code, CMyFormDlg& page, const CString& parameters)
{
    return CallCommand(*FindCommandEntry(code), &page, CommandArgs{0, parameters, nullptr}, CommandCall{});
}

void PostedCharactersTakenThroughWait(benchmark::State& state)
{
    const int characters = static_cast<int>(state.range(0));
    const bool multiLine = state.range(1) != 0;
    BenchProjectPage::SetUpTestSuite();
    BenchProjectPage page;
    page.SetUp();
    RegisterControlClasses();
    page.project.AddPage(1, u"Keys", true, {{u"PAGEVN", u"X13"}});
    page.project.AddAction(1, -2, u"X13", 1, pages_test::kProbeCode, u"opened");
    page.project.AddAction(1, -2, u"X13", 2, 23, u"");
    page.project.AddControl(1, kInputId, testing_support::kInputControl, u"Scanned",
                            {{u"PGDXPS", u"10"}, {u"PGDYPS", u"10"}, {u"PGDWDT", u"200"},
                             {u"PGDHGT", multiLine ? u"100" : u"14"}, {u"PGDSTP", multiLine ? u"1" : u"0"}});
    page.OpenProject();
    CString keys;
    for (int index = 0; index < characters; ++index)
        keys += static_cast<char16_t>(u'a' + index % 26);
    // Decode off, the keys as a quoted text, nothing held, post mode 2.
    const CString sendKeys = CString(u"0\x02\"") + keys + u"\"\x02\"\"\x02" u"2";
    const CString wait = CString(u"50\x02" u"1");
    bool arrived = true;
    page.Probe(u"opened", [&](CMyFormDlg& form) {
        ControlBase* input = form.Controls()->FindControlById(kInputId);
        ui::Window* window = input != nullptr ? input->GetWindow() : nullptr;
        if (window == nullptr) {
            arrived = false;
            return;
        }
        ui::SetFocus(window->GetSafeHwnd());
        ui::PumpMessages();
        for (auto _ : state) {
            state.PauseTiming();
            form.SetControlValue(kInputId, CString());
            ui::PumpMessages();
            state.ResumeTiming();
            Run(kSendKeys, form, sendKeys);
            // Generous: a character a millisecond would still arrive.
            for (int round = 0; round < characters / 50 + 100 && ui::GetWindowTextLength(window->GetSafeHwnd()) < characters; ++round)
                Run(kWait, form, wait);
            arrived = arrived && window->GetWindowText() == keys;
        }
    });
    if (page.RunRoot(1) != 0 || !arrived)
        state.SkipWithError("the page did not open, or the characters did not all arrive");
    state.SetItemsProcessed(state.iterations() * characters);
    state.SetLabel(std::to_string(characters) + " characters posted" + (multiLine ? " into several lines" : ""));
    page.TearDown();
}
BENCHMARK(PostedCharactersTakenThroughWait)
    ->ArgsProduct({{3000, 30000}, {0, 1}})
    ->Unit(benchmark::kMillisecond);

}  // namespace
