// The network packet log command (97): checks the start and end tags, starts the capture
// port and packet-log drivers and hands them the page's window, the tags in the chosen
// encoding, the encoding and the option byte. In its waiting form it serves the page's
// messages until the first find arrives (the page collects it from message 1029) or the
// time-out passes, stores the find as collected (a character per byte or unit received),
// and stops both drivers.
#include "actions/DeviceDriverCalls.h"
#include "devices/links/NetCommandFields.h"
#include "devices/links/NetCommands.h"
#include "foundation/Conversions.h"
#include "foundation/TextEscapes.h"
#include "pages/CMyFormDlg.h"
#include "pages/PagePlanes.h"
#include "platform/Clock.h"
#include "platform/Threads.h"
#include "platform/ui/Dialog.h"
#include "platform/ui/MessageQueue.h"
#include "runtime/AppState.h"

#include <cstring>
#include <vector>

namespace links {
namespace {

constexpr int kEncodingUtf16 = 2;
constexpr int kEncodingUtf8 = 4;
constexpr int kEncodingUtf7 = 5;
constexpr int64_t kWaitRoundMs = 250;

// A tag as the driver takes it, and the length handed over with it.
struct TagBuffer {
    std::vector<uint8_t> bytes;
    uint32_t length = 0;
};

TagBuffer MakeTagBuffer(const CString& tag, int encoding)
{
    TagBuffer buffer;
    const auto length = static_cast<uint32_t>(tag.GetLength());
    if (encoding == kEncodingUtf16) {
        buffer.bytes.resize((length + 1) * 2);
        for (uint32_t i = 0; i < length; ++i) {
            buffer.bytes[i * 2] = static_cast<uint8_t>(tag[static_cast<int>(i)] & 0xFF);
            buffer.bytes[i * 2 + 1] = static_cast<uint8_t>(tag[static_cast<int>(i)] >> 8);
        }
        buffer.length = length * 2 + 1;
    } else if (encoding == kEncodingUtf8 || encoding == kEncodingUtf7) {
        const std::string converted = encoding == kEncodingUtf8 ? StringToUtf8(tag) : StringToUtf7(tag);
        buffer.bytes.assign(converted.begin(), converted.end());
        buffer.bytes.push_back(0);
        buffer.length = static_cast<uint32_t>(buffer.bytes.size());
    } else {
        const auto converted = StringToMultiByte(tag, 1);
        buffer.bytes.assign(length + 1, 0);
        std::strncpy(reinterpret_cast<char*>(buffer.bytes.data()), converted.get(), length);
        buffer.length = length + 1;
    }
    return buffer;
}

// Waits for the end of the first find, serving the page's messages meanwhile (the driver
// posts the find to the page, so on the page's own thread nothing else would collect it).
// differs: netlog-wait-serves-the-page
void WaitForFind(CMyFormDlg& page, AppState& state, int32_t timeoutSeconds)
{
    platform::Clock& clock = platform::GetClock();
    const int64_t start = clock.UtcMs() / 1000;
    const ui::HWND window = page.GetSafeHwnd();
    // The page's messages pass its filters as in its message loop: the driver's
    // characters are taken there.
    bool quit = false;
    const auto pump = [&] {
        ui::MSG message;
        while (window && ui::PeekMessage(&message, window, 0, 0, ui::PM_REMOVE)) {
            if (message.message == ui::WM_QUIT) {
                // The run ends: the message stays for the loop that owns it, the wait ends.
                ui::PostQuitMessage(static_cast<int>(message.wParam));
                quit = true;
                break;
            }
            if (!ui::WalkPreTranslateTree(window, &message)) {
                ui::TranslateMessage(&message);
                ui::DispatchMessage(&message);
            }
        }
        return quit || state.monitorBlockComplete.load();
    };
    if (pump())
        return;
    for (;;) {
        ui::WaitServingSent([] { return ui::GetQueueStatus(ui::QS_POSTMESSAGE) != 0; }, kWaitRoundMs);
        // A set whose page ends stops waiting, as the time-out would.
        if (pump() || clock.UtcMs() / 1000 - start > timeoutSeconds || platform::StopRequestedOnThisThread())
            return;
    }
}

}  // namespace

std::int32_t CmdNetlog(CMyFormDlg* page, CommandArgs args)
{
    if (page == nullptr || page->appState == nullptr)
        return 0;
    AppState& state = *page->appState;
    NetCommandFields fields(*page, args, args.parameters + command_support::kFieldSeparator + u"1");
    fields.Number();  // evaluated for its effects only
    const CString startTag = DecodeControlCodes(fields.Text());
    const CString endTag = DecodeControlCodes(fields.Text());
    state.netLog.startTag = startTag;
    state.netLog.endTag = endTag;
    const bool wait = StringToInt(fields.Reference()) == 1;
    int32_t timeoutSeconds = fields.Number();
    const int encoding = fields.Number();
    const CString target = fields.Reference();
    const uint8_t option = fields.Number() == 1 ? 1 : 0;
    if (!wait)
        timeoutSeconds = 0;
    state.monitorHold = wait;
    state.monitorStoreOnly = wait;
    state.monitorEncoding = encoding;
    state.monitorTarget = target;

    if (startTag.IsEmpty() || endTag.IsEmpty()) {
        command_support::Fail(args, -1201, u"Start and End Tags must be different from \"\"!", u"1.355");
        return 0;
    }
    if (startTag == endTag) {
        command_support::Fail(args, -1201, u"Start and End Tags must be different!", u"1.356");
        return 0;
    }

    state.netLogStopRequest = false;
    state.monitorBuffer.Empty();
    state.monitorBlockComplete = false;

    CString errorText;
    if (!CallCxPortDriver(kCxPortStart, errorText)) {
        command_support::Fail(args, -1202, u"Error loading netlog!\n" + errorText, u"1.363");
        return 0;
    }
    if (!CallNetLogDriver(kNetLogStart, nullptr, 0, errorText)) {
        command_support::Fail(args, -1203, u"Error starting netlog!\n" + errorText, u"1.364");
        return 0;
    }
    // The window goes over as the window layer's whole handle value: on this host a
    // handle does not fit the handheld's 32 bits (its high half tells reused slots apart).
    // differs: netlog-window-handle-64
    const uint64_t window = page->GetSafeHwnd().Value();
    if (!CallNetLogDriver(kNetLogWindow, &window, sizeof window, errorText)) {
        command_support::Fail(args, -1204, u"Error configuring netlog!\n" + errorText, u"1.365");
        return 0;
    }

    const TagBuffer start = MakeTagBuffer(startTag, encoding);
    const TagBuffer end = MakeTagBuffer(endTag, encoding);
    const auto encodingValue = static_cast<int32_t>(encoding);
    const bool wide = encoding == kEncodingUtf16;
    struct Step {
        uint32_t code;
        const void* input;
        uint32_t length;
        const char16_t* location;
    };
    const Step steps[] = {
        {kNetLogStartTag, start.bytes.data(), start.length, wide ? u"1.366" : u"1.370"},
        {kNetLogEndTag, end.bytes.data(), end.length, wide ? u"1.367" : u"1.371"},
        {kNetLogNumber, &encodingValue, sizeof encodingValue, wide ? u"1.368" : u"1.372"},
        {kNetLogByte, &option, sizeof option, wide ? u"1.369" : u"1.373"},
    };
    for (const Step& step : steps) {
        if (!CallNetLogDriver(step.code, step.input, step.length, errorText)) {
            command_support::Fail(args, -1204, u"Error configuring netlog!\n" + errorText, step.location);
            return 0;
        }
    }

    if (wait) {
        // Actions of the page's messages may close the page while it waits.
        const std::weak_ptr<const void> lifetime = page->LifetimeToken();
        WaitForFind(*page, state, timeoutSeconds);
        if (!lifetime.expired() && state.monitorBlockComplete) {
            // Handed over as collected, one character per unit or byte received: the
            // UTF-8 and UTF-7 decoding is only the page's, for the finds it delivers.
            const CString find = state.monitorBuffer;
            state.monitorBuffer.Empty();
            RaiseFormMonitorEvent(*page, find);
        }
        CString ignored;
        CallNetLogDriver(kNetLogStop, nullptr, 0, ignored);
        CallCxPortDriver(kCxPortStop, ignored);
    }
    command_support::Succeed(args);
    return 0;
}

}  // namespace links
