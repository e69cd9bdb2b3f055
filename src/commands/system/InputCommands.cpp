// Input simulation and windows over the window layer's injection road: key events take
// each character's low byte as the virtual key, posted characters keep their full
// units, and taps are scaled into the absolute range of the mouse events. In a window
// on X11 they also reach other programs' windows: keys while one of them has the
// keyboard, taps at a point that one of them covers, and the foreground by title.
#include "commands/system/InputCommands.h"

#include "actions/CommandSupport.h"
#include "actions/ReferenceAssignment.h"
#include "foundation/Conversions.h"
#include "foundation/TextEscapes.h"
#include "pages/CMyFormDlg.h"
#include "platform/Threads.h"
#include "platform/ui/DeviceShell.h"
#include "platform/ui/HostWindows.h"
#include "platform/ui/Input.h"
#include "platform/ui/Messages.h"
#include "platform/ui/Paint.h"
#include "platform/ui/Screen.h"
#include "platform/ui/Window.h"

#include <vector>

using namespace command_support;

namespace {

constexpr ui::DWORD kKeySilent = 4;       // KEYEVENTF_SILENT
constexpr ui::DWORD kKeyUpSilent = 6;     // KEYEVENTF_KEYUP | KEYEVENTF_SILENT
constexpr ui::UINT kKeyStateDown = 1;     // the key-state flag of posted characters
constexpr int kTitleRoom = 999;           // characters of a title compared

// `toHost`: the keyboard is on another program's window.
void Key(char16_t unit, ui::DWORD flags, bool toHost)
{
    const auto key = static_cast<ui::BYTE>(unit & 0xFF);
    if (toHost)
        ui::host::SendKey(key, (flags & kKeyUpSilent) == kKeyUpSilent);
    else
        ui::keybd_event(key, 0, flags, 0);
}

// Restores a disabled window, then brings it to the front; false when it cannot be.
bool BringForward(ui::HWND window, bool raiseAfterFailure)
{
    if (!ui::IsWindowEnabled(window))
        ui::ShowWindow(window, ui::SW_RESTORE);
    const bool done = ui::SetForegroundWindow(window) != ui::FALSE;
    if (done || raiseAfterFailure)
        ui::BringWindowToTop(window);
    return done;
}

// The first top-level window whose title, upper-cased, holds the text upper-cased; it
// is brought forward. True when it was found and came forward.
bool FindWindowByTitlePart(CString sought)
{
    sought.MakeUpper();
    for (ui::HWND window : ui::GetTopLevelWindows()) {
        CString title = ui::GetWindowText(window).Left(kTitleRoom);
        if (title.IsEmpty())
            continue;
        title.MakeUpper();
        if (title.Find(sought) >= 0) {
            if (BringForward(window, true))
                sought.Empty();
            return sought.IsEmpty();
        }
    }
    // Then other programs' windows, when the host's window system shows them.
    for (const ui::host::HostWindow& window : ui::host::ListWindows()) {
        CString title = window.title.Left(kTitleRoom);
        if (title.IsEmpty())
            continue;
        title.MakeUpper();
        if (title.Find(sought) >= 0)
            return ui::host::Activate(window.id);
    }
    return false;
}

// Another program's window whose whole title is the text; 0 when there is none.
uint32_t FindHostWindow(const CString& title)
{
    for (const ui::host::HostWindow& window : ui::host::ListWindows()) {
        if (window.title == title)
            return window.id;
    }
    return 0;
}

}  // namespace

int32_t CmdSendKeys(CMyFormDlg* page, CommandArgs args)
{
    if (page == nullptr)
        return 0;
    const std::vector<CString> fields = SplitPlain(args.parameters, kFieldSeparator);
    const bool decode = EvaluateNumericField(*page, FieldAt(fields, 0), args.context) == u"1";
    CString keys = EvaluateTextField(*page, FieldAt(fields, 1), args.context);
    CString held = EvaluateTextField(*page, FieldAt(fields, 2), args.context);
    const bool post = EvaluateNumericField(*page, FieldAt(fields, 3), args.context) == u"2";
    if (decode) {
        keys = DecodeControlCodes(keys);
        held = DecodeControlCodes(held);
    }
    const bool toHost = ui::host::KeyboardIsElsewhere();
    for (int index = 0; index < held.GetLength(); ++index)
        Key(held[index], kKeySilent, toHost);
    if (toHost && post) {
        ui::host::TypeText(keys);
    } else if (post) {
        const std::vector<ui::UINT> states(static_cast<size_t>(keys.GetLength()), kKeyStateDown);
        std::vector<ui::UINT> characters;
        for (int index = 0; index < keys.GetLength(); ++index)
            characters.push_back(keys[index]);
        ui::PostKeybdMessage(ui::HWND_KEYBOARD_FOCUS, 0, kKeyStateDown, static_cast<ui::UINT>(keys.GetLength()),
                             states.data(), characters.data());
    } else {
        for (int index = 0; index < keys.GetLength(); ++index) {
            Key(keys[index], kKeySilent, toHost);
            Key(keys[index], kKeyUpSilent, toHost);
        }
    }
    for (int index = held.GetLength() - 1; index >= 0; --index)
        Key(held[index], kKeyUpSilent, toHost);
    return 0;
}

int32_t CmdSimulateTap(CMyFormDlg* page, CommandArgs args)
{
    if (page == nullptr)
        return 0;
    const std::vector<CString> fields = SplitPlain(args.parameters, kFieldSeparator);
    const int32_t kind = StringToInt(EvaluateNumericField(*page, FieldAt(fields, 0), args.context));
    const int64_t x = StringToInt(EvaluateNumericField(*page, FieldAt(fields, 1), args.context));
    const int64_t y = StringToInt(EvaluateNumericField(*page, FieldAt(fields, 2), args.context));
    const int64_t width = ui::GetSystemMetrics(ui::SM_CXSCREEN) - 1;
    const int64_t height = ui::GetSystemMetrics(ui::SM_CYSCREEN) - 1;
    const auto absoluteX = static_cast<ui::DWORD>(width > 0 ? x * 65535 / width : 0);
    const auto absoluteY = static_cast<ui::DWORD>(height > 0 ? y * 65535 / height : 0);
    // A point that another program's window covers gets the host's input there.
    const ui::POINT point{static_cast<int32_t>(x), static_cast<int32_t>(y)};
    const bool toHost = ui::host::PointIsElsewhere(point);
    auto send = [&](ui::DWORD flags) {
        if (toHost)
            ui::host::SendMouse(flags, point);
        else
            ui::mouse_event(flags | ui::MOUSEEVENTF_ABSOLUTE, absoluteX, absoluteY, 0, 0);
    };
    send(ui::MOUSEEVENTF_MOVE);
    switch (kind) {
    case 2:
        send(ui::MOUSEEVENTF_RIGHTDOWN);
        send(ui::MOUSEEVENTF_RIGHTUP);
        break;
    case 3:
        send(ui::MOUSEEVENTF_LEFTDOWN);
        send(ui::MOUSEEVENTF_LEFTUP);
        platform::Sleep(10);
        send(ui::MOUSEEVENTF_LEFTDOWN);
        send(ui::MOUSEEVENTF_LEFTUP);
        break;
    case 4: send(ui::MOUSEEVENTF_LEFTDOWN); break;
    case 5: send(ui::MOUSEEVENTF_LEFTUP); break;
    case 6: send(ui::MOUSEEVENTF_RIGHTDOWN); break;
    case 7: send(ui::MOUSEEVENTF_RIGHTUP); break;
    case 8: break;
    default:
        send(ui::MOUSEEVENTF_LEFTDOWN);
        send(ui::MOUSEEVENTF_LEFTUP);
        break;
    }
    return 0;
}

int32_t CmdBringToForeground(CMyFormDlg* page, CommandArgs args)
{
    if (page == nullptr)
        return 0;
    const std::vector<CString> fields = SplitPlain(args.parameters, kFieldSeparator);
    const CString title = EvaluateTextField(*page, FieldAt(fields, 0), args.context);
    const bool wholeTitle = EvaluateNumericField(*page, FieldAt(fields, 1), args.context) == u"1";
    if (title.IsEmpty()) {
        ui::SetForegroundWindow(page->GetSafeHwnd());
        Succeed(args);
        return 0;
    }
    const ui::HWND window = ui::FindWindow(nullptr, &title);
    const uint32_t hostWindow = window ? 0 : FindHostWindow(title);
    auto bringForward = [&] { return window ? BringForward(window, false) : ui::host::Activate(hostWindow); };
    if (wholeTitle) {
        if (!window && hostWindow == 0) {
            Fail(args, -1, u"Window not found!", u"1.461");
            return 0;
        }
        if (!bringForward()) {
            Fail(args, -1, u"Unable to send window to foreground!", u"1.514");
            return 0;
        }
    } else if (window || hostWindow != 0) {
        if (!bringForward()) {
            Fail(args, -1, u"Unable to send window to foreground!", u"1.515");
            return 0;
        }
    } else if (!FindWindowByTitlePart(title)) {
        Fail(args, -1, u"Unable to send window to foreground or window not found!", u"1.516");
        return 0;
    }
    Succeed(args);
    return 0;
}

int32_t CmdInputPanel(CMyFormDlg* page, CommandArgs args)
{
    if (page == nullptr)
        return 0;
    const bool show = StringToInt(EvaluateNumericField(*page, args.parameters, args.context)) == 1;
    if (ui::SipShowIM(show ? ui::SIPF_ON : ui::SIPF_OFF) != ui::FALSE)
        Succeed(args);
    else if (show)
        Fail(args, -1, u"Error showing the software based input panel!", u"1.767");
    else
        Fail(args, -1, u"Error hidding the software based input panel!", u"1.768");
    return 0;
}

int32_t CmdWaitCursor(CMyFormDlg* page, CommandArgs args)
{
    if (page == nullptr)
        return 0;
    const bool wait = StringToInt(EvaluateNumericField(*page, args.parameters, args.context)) == 1;
    ui::SetCursor(ui::LoadCursor(nullptr, wait ? ui::IDC_WAIT : ui::IDC_ARROW));
    return 0;
}

int32_t CmdScrollPage(CMyFormDlg* page, CommandArgs args)
{
    if (page == nullptr)
        return 0;
    const std::vector<CString> fields = SplitPlain(args.parameters, kFieldSeparator);
    const bool vertical = StringToInt(EvaluateNumericField(*page, FieldAt(fields, 0), args.context)) == 1;
    int32_t position = StringToInt(EvaluateNumericField(*page, FieldAt(fields, 1), args.context));
    if (vertical && !page->verticalScrolling) {
        Fail(args, -311, u"Vertical scroll not active on this form!", u"1.1120");
        return 0;
    }
    if (!vertical && !page->horizontalScrolling) {
        Fail(args, -312, u"Horizontal scroll not active on this form!", u"1.1121");
        return 0;
    }
    const int32_t limit = vertical ? page->verticalScrollMaximum : page->horizontalScrollMaximum;
    if (position < 0)
        position = 0;
    else if (position > limit)
        position = limit;
    // The page scrolls there as its scroll bar's thumb would take it: content, controls
    // and the whole page painted again at once.
    if (vertical)
        page->OnVScroll(ui::SB_THUMBPOSITION, position);
    else
        page->OnHScroll(ui::SB_THUMBPOSITION, position);
    Succeed(args);
    return 0;
}
