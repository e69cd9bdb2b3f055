// Smoke test of the window back-end: opens the screen window on a real display (a
// virtual X server of its own, started by RunOnXvfb.sh), shows a dialog in it, lets both
// event loops run for a moment, checks the window came up at the screen profile's size
// and the stylus reaches our windows.
#include "platform/ui/Dialog.h"
#include "platform/ui/Display.h"
#include "platform/ui/Input.h"
#include "platform/ui/MessageQueue.h"

#include <QGuiApplication>
#include <QWindow>

#include <cstdio>

int main()
{
    ui::DisplayOptions options;
    options.backEnd = ui::DisplayBackEnd::Window;
    if (!ui::StartDisplay(options)) {
        std::puts("the window back-end did not open");
        return 1;
    }
    if (ui::GetDisplayBackEnd() != ui::DisplayBackEnd::Window)
        return 2;
    bool tapped = false;
    class Probe : public ui::Dialog {
    public:
        bool* tapped = nullptr;
        ui::LRESULT WindowProc(ui::UINT message, ui::WPARAM wParam, ui::LPARAM lParam) override
        {
            if (message == ui::WM_LBUTTONUP) {
                *tapped = true;
                EndDialog(5);
            }
            if (message == ui::WM_TIMER) {
                ui::KillTimer(m_hWnd, 1);
                ui::TapAt(ui::POINT{100, 100});
            }
            return Dialog::WindowProc(message, wParam, lParam);
        }
        ui::BOOL OnInitDialog() override
        {
            ui::SetTimer(m_hWnd, 1, 200);
            return ui::TRUE;
        }
    } probe;
    probe.tapped = &tapped;
    const intptr_t result = probe.DoModal();
    const QWindowList windows = QGuiApplication::topLevelWindows();
    const bool sized = !windows.isEmpty() && windows.front()->width() == 240 && windows.front()->height() == 320;
    ui::StopDisplay();
    std::printf("result %d, tapped %d, sized %d\n", static_cast<int>(result), tapped ? 1 : 0, sized ? 1 : 0);
    return result == 5 && tapped && sized ? 0 : 3;
}
