// The message box dialog: layout from the text's size, icons drawn with shapes, the
// buttons of the type, the default button and the scripted answers of tests. In an
// unattended headless run each box answers at once and is told on standard error.
#include "platform/ui/MessageBox.h"

#include "platform/Diagnostics.h"
#include "platform/ui/Button.h"
#include "platform/ui/Dialog.h"
#include "platform/ui/Display.h"
#include "platform/ui/Gdi.h"
#include "platform/ui/Input.h"
#include "platform/ui/Paint.h"
#include "platform/ui/Screen.h"
#include "platform/ui/Static.h"
#include "platform/ui/WindowInternal.h"

#include <algorithm>
#include <cstdio>
#include <deque>
#include <mutex>
#include <string>
#include <utility>

namespace ui {
namespace {

// Shared by the public functions below on whatever thread they run, so answers and log are touched
// only with mutex held. Answers leave from the front as boxes take them, records are added at the
// back.
struct Script {
    std::mutex mutex;
    std::deque<int> answers;
    std::vector<MessageBoxRecord> log;
};

// The static is built on the first call, which the language makes thread-safe, so no set-up call
// is needed before the first box or queued answer.
Script& GetScript()
{
    static Script script;
    return script;
}

struct ButtonChoice {
    int id;
    const char16_t* text;
};

// The order is both the left-to-right layout and the index the MB_DEFBUTTON bits count in. An
// unlisted type value falls back to OK alone, so the list is never empty, which DefaultIdOf needs
// for its size() - 1.
std::vector<ButtonChoice> ButtonsOf(UINT type)
{
    switch (type & MB_TYPEMASK) {
    case MB_OKCANCEL: return {{IDOK, u"OK"}, {IDCANCEL, u"Cancel"}};
    case MB_ABORTRETRYIGNORE: return {{IDABORT, u"Abort"}, {IDRETRY, u"Retry"}, {IDIGNORE, u"Ignore"}};
    case MB_YESNOCANCEL: return {{IDYES, u"Yes"}, {IDNO, u"No"}, {IDCANCEL, u"Cancel"}};
    case MB_YESNO: return {{IDYES, u"Yes"}, {IDNO, u"No"}};
    case MB_RETRYCANCEL: return {{IDRETRY, u"Retry"}, {IDCANCEL, u"Cancel"}};
    default: return {{IDOK, u"OK"}};
    }
}

int DefaultIdOf(UINT type)
{
    const std::vector<ButtonChoice> buttons = ButtonsOf(type);
    // Clamped to the last button: type 0x0203 (Yes/No/Cancel, third button) gives index 2, Cancel;
    // 0x0204 (Yes/No) also asks for index 2 but gets 1, No.
    const size_t index = std::min<size_t>((type & MB_DEFMASK) >> 8, buttons.size() - 1);
    return buttons[index].id;
}

// An unattended run's account of one box: its title, its text a line at a time, its
// buttons (the default one marked) and the answer taken, which the script gave or
// which is the default button.
void TellMessageBox(const CString& text, const CString& caption, UINT type, int answer, bool scripted)
{
    std::string block = "message box \"" + caption.ToUtf8() + "\"\n";
    std::string line;
    // The added newline flushes the last line, so an empty text still gives one blank line.
    // Dropping '\r' makes CR LF count as a single break.
    for (const char c : text.ToUtf8() + "\n") {
        if (c == '\r')
            continue;
        if (c != '\n') {
            line += c;
            continue;
        }
        block += "  " + line + "\n";
        line.clear();
    }
    const int defaultId = DefaultIdOf(type);
    // The bare number stays only when no button of this type has the id, as a scripted answer may;
    // otherwise the loop below puts the button's name in its place.
    std::string answerName = answer < 0 ? std::string("none (the box could not be shown)") : std::to_string(answer);
    block += "  buttons:";
    for (const ButtonChoice& choice : ButtonsOf(type)) {
        const std::string name = CString(choice.text).ToUtf8();
        block += " " + name + (choice.id == defaultId ? " (default)" : "");
        if (choice.id == answer)
            answerName = name + (scripted ? " (scripted)" : " (default)");
    }
    block += "\n  answer: " + answerName + "\n";
    platform::WriteDiagnostic(block);
}

constexpr int kMargin = 8;
constexpr int kIconSize = 32;
constexpr int kButtonHeight = 22;
constexpr int kButtonWidth = 56;
constexpr int kButtonGap = 6;
// Private to this dialog: OnInitDialog posts it with the answer in wParam and WindowProc ends the
// box with it.
constexpr UINT kScriptedAnswer = WM_USER + 0x7001;

class MessageBoxDialog final : public Dialog {
public:
    // All sizes are settled before any window exists, because SetTemplate needs the final
    // rectangle. The text is therefore measured on a memory DC.
    MessageBoxDialog(HWND owner, const CString& text, const CString& caption, UINT type, int scripted)
        : Dialog(owner), m_text(text), m_type(type), m_buttons(ButtonsOf(type)), m_scripted(scripted)
    {
        const ScreenProfile& p = GetScreenProfile();
        const int width = std::min(p.width - 2 * kMargin, 224);
        const bool icon = (type & MB_ICONMASK) != 0;
        m_textLeft = kMargin + (icon ? kIconSize + kMargin : 0);
        // With an icon and a width of 224 the text starts at 8 + 32 + 8 = 48 and wraps at 224 - 2
        // - 48 - 8 = 166 pixels. DT_CALCRECT only measures and draws nothing.
        RECT measure{0, 0, width - 2 - m_textLeft - kMargin, 0};
        HDC dc = CreateCompatibleDC(nullptr);
        const int textHeight = DrawText(dc, text, -1, &measure, DT_CALCRECT | DT_WORDBREAK | DT_NOPREFIX);
        DeleteDC(dc);
        // At least the icon's height when there is one, at most half the screen: on a screen 320
        // high the text gets no more than 160, leaving room for the buttons.
        m_textHeight = std::min(std::max(textHeight, icon ? kIconSize : 0), p.height / 2);
        const int clientHeight = kMargin + m_textHeight + kMargin + kButtonHeight + kMargin;
        const int height = clientHeight + p.captionHeight + 2 * p.borderWidth;
        const int left = (p.width - width) / 2;
        // A box taller than the screen starts at the top edge, keeping its caption in view.
        const int top = std::max(0, (p.height - height) / 2);
        SetTemplate(RECT{left, top, left + width, top + height}, WS_POPUP | WS_CAPTION, caption, WS_EX_TOPMOST);
    }

    BOOL OnInitDialog() override
    {
        if (IsUnattended())
            detail::ToldElsewhere(m_hWnd);
        const RECT client = GetClientRect();
        // SS_NOPREFIX matches the DT_NOPREFIX of the measuring, so an ampersand is shown as typed
        // and takes the width that was counted.
        m_label.Create(m_text, WS_VISIBLE | SS_NOPREFIX,
                       RECT{m_textLeft, kMargin, client.right - kMargin, kMargin + m_textHeight}, m_hWnd, 0xFFFF);
        const int count = static_cast<int>(m_buttons.size());
        // Three buttons take 3 * 56 + 2 * 6 = 180 pixels; in a client area 222 wide the row starts
        // at x = 21.
        const int row = count * kButtonWidth + (count - 1) * kButtonGap;
        int x = (client.right - row) / 2;
        const int y = client.bottom - kMargin - kButtonHeight;
        const int defaultId = DefaultIdOf(m_type);
        for (const ButtonChoice& choice : m_buttons) {
            auto button = std::make_unique<ButtonControl>();
            const DWORD style = WS_VISIBLE | WS_TABSTOP | (choice.id == defaultId ? BS_DEFPUSHBUTTON : BS_PUSHBUTTON);
            button->Create(choice.text, style, RECT{x, y, x + kButtonWidth, y + kButtonHeight}, m_hWnd,
                           static_cast<UINT>(choice.id));
            // The handle must be read before the move below, which leaves button null.
            if (choice.id == defaultId)
                m_default = button->GetSafeHwnd();
            AdoptChild(std::move(button));
            x += kButtonWidth + kButtonGap;
        }
        SetDefID(defaultId);
        // Posted rather than ended here, so the box finishes coming up before the answer closes
        // it. Zero stands for the default button; a negative value posts nothing and the box waits
        // for the user.
        if (m_scripted >= 0)
            PostMessage(kScriptedAnswer, static_cast<WPARAM>(m_scripted ? m_scripted : defaultId));
        ::ui::SetFocus(m_default);
        return FALSE;  // the focus is set
    }

    void OnOK() override { EndDialog(IDOK); }

    // The base method is not called, so when neither case applies the box simply stays open.
    void OnCancel() override
    {
        for (const ButtonChoice& choice : m_buttons)
            if (choice.id == IDCANCEL) {
                EndDialog(IDCANCEL);
                return;
            }
        if (m_buttons.size() == 1 && m_buttons[0].id == IDOK)
            EndDialog(IDOK);
    }

    // OK and Cancel are left to the base class; the other ids end the box here, but only if they
    // belong to one of its buttons.
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override
    {
        const int id = LOWORD(wParam);
        if (HIWORD(wParam) == BN_CLICKED && id != IDCANCEL && id != IDOK) {
            for (const ButtonChoice& choice : m_buttons)
                if (choice.id == id) {
                    EndDialog(id);
                    return TRUE;
                }
        }
        return Dialog::OnCommand(wParam, lParam);
    }

    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override
    {
        switch (message) {
        case kScriptedAnswer:
            EndDialog(static_cast<int>(wParam));
            return 0;
        // The text background and the returned brush share one colour, so no differently coloured
        // band shows behind the label's letters.
        case WM_CTLCOLORSTATIC:
            SetBkColor(reinterpret_cast<HDC>(wParam), GetSysColor(COLOR_WINDOW));
            return reinterpret_cast<LRESULT>(GetSysColorBrush(COLOR_WINDOW));
        // The icon is painted on the dialog itself, in the strip the constructor kept free left of
        // the label.
        case WM_PAINT: {
            PAINTSTRUCT ps;
            HDC dc = BeginPaint(m_hWnd, &ps);
            if (dc)
                DrawIcon(dc);
            EndPaint(m_hWnd, &ps);
            return 0;
        }
        default:
            return Dialog::WindowProc(message, wParam, lParam);
        }
    }

private:
    void DrawIcon(HDC dc)
    {
        const UINT icon = m_type & MB_ICONMASK;
        if (!icon)
            return;
        // Blue with "i" serves the information icon and any icon value not tested below; the
        // question icon changes only the sign.
        COLORREF fill = RGB(0, 0, 192);
        const char16_t* sign = u"i";
        if (icon == MB_ICONHAND) {
            fill = RGB(208, 0, 0);
            sign = u"X";
        } else if (icon == MB_ICONQUESTION) {
            sign = u"?";
        } else if (icon == MB_ICONEXCLAMATION) {
            fill = RGB(240, 200, 0);
            sign = u"!";
        }
        HBRUSH brush = CreateSolidBrush(fill);
        HBRUSH oldBrush = SelectObject(dc, brush);
        // Without a pen the shapes get no outline.
        HPEN oldPen = SelectObject(dc, static_cast<HPEN>(GetStockObject(NULL_PEN)));
        const int x = kMargin;
        const int y = kMargin;
        if (icon == MB_ICONEXCLAMATION) {
            // With the margin of 8 the corners are (24, 8), (39, 39) and (8, 39).
            const POINT triangle[3] = {{x + kIconSize / 2, y}, {x + kIconSize - 1, y + kIconSize - 1}, {x, y + kIconSize - 1}};
            Polygon(dc, triangle, 3);
        } else {
            Ellipse(dc, x, y, x + kIconSize, y + kIconSize);
        }
        // The old objects go back first, since a brush must not be deleted while a DC still has it
        // selected.
        SelectObject(dc, oldPen);
        SelectObject(dc, oldBrush);
        DeleteObject(brush);
        // A negative height asks for the character height, here 20 pixels, rather than the cell
        // height.
        HFONT font = CreateFont(-20, 0, 0, 0, FW_BOLD, 0, 0, 0, 0, 0, 0, 0, 0, u"Tahoma");
        HFONT oldFont = SelectObject(dc, font);
        SetBkMode(dc, TRANSPARENT);
        SetTextColor(dc, icon == MB_ICONEXCLAMATION ? RGB(0, 0, 0) : RGB(255, 255, 255));
        RECT box{x, y + 2, x + kIconSize, y + kIconSize};
        DrawText(dc, sign, -1, &box, DT_CENTER | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX);
        SelectObject(dc, oldFont);
        DeleteObject(font);
    }

    CString m_text;
    UINT m_type;
    std::vector<ButtonChoice> m_buttons;
    // -1: no script, 0: the default button, above 0: the id to answer.
    int m_scripted;
    int m_textLeft = kMargin;
    int m_textHeight = 0;
    StaticControl m_label;
    HWND m_default;
};

}  // namespace

int MessageBox(HWND owner, const CString& text, const CString& caption, UINT type)
{
    // The answer is taken in a short locked block that ends before DoModal. Holding the lock while
    // the box is up would stall other threads' boxes and deadlock one opened from this thread's
    // modal loop.
    int scripted = -1;
    {
        Script& script = GetScript();
        std::lock_guard<std::mutex> guard(script.mutex);
        if (!script.answers.empty()) {
            scripted = script.answers.front();
            script.answers.pop_front();
        }
    }
    // An owner window that no longer exists is dropped, and the box is shown without one.
    if (owner && !IsWindow(owner))
        owner = HWND();
    // Nobody can answer a box in an unattended run: it takes its default button.
    const bool unattended = IsUnattended();
    // A scripted answer wins in an unattended run too: a queued IDNO stays IDNO, while -1 becomes
    // 0. In an attended run -1 stays and the user answers.
    const int given = scripted < 0 && unattended ? 0 : scripted;
    MessageBoxDialog box(owner, text, caption, type, given);
    const int answer = static_cast<int>(box.DoModal());
    if (unattended)
        TellMessageBox(text, caption, type, answer, scripted > 0);
    // Logged after closing, so nested boxes appear in the order they closed. A box that failed
    // with -1 is logged as well.
    Script& script = GetScript();
    std::lock_guard<std::mutex> guard(script.mutex);
    script.log.push_back(MessageBoxRecord{text, caption, type, answer});
    return answer;
}

void QueueMessageBoxAnswer(int answer)
{
    Script& script = GetScript();
    std::lock_guard<std::mutex> guard(script.mutex);
    script.answers.push_back(answer);
}

std::vector<MessageBoxRecord> TakeMessageBoxLog()
{
    Script& script = GetScript();
    std::lock_guard<std::mutex> guard(script.mutex);
    // Taking and emptying happen under one lock, so a record added by another thread lands in this
    // result or the next, never in neither.
    return std::exchange(script.log, {});
}

// A box already up keeps its answer, which left the queue before it was shown, and still adds its
// record when it closes.
void ClearMessageBoxScript()
{
    Script& script = GetScript();
    std::lock_guard<std::mutex> guard(script.mutex);
    script.answers.clear();
    script.log.clear();
}

}  // namespace ui
