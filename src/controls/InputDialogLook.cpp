/*
 * Gives the input dialogs their common look and lifetime rules. Items are scaled from their
 * present place, given a font and a border, and the push buttons can be covered by image keys that
 * click them. The field helpers edit a text field through window messages, with the caret and
 * focus put back after each change. The base class owns the fonts and image keys and releases them
 * in a fixed order, since the windows use the fonts without owning them.
 */
#include "controls/InputDialogLook.h"

#include "platform/ui/UnattendedDefault.h"

#include "platform/ui/Edit.h"
#include "platform/ui/Input.h"
#include "platform/ui/MessageQueue.h"
#include "platform/ui/Messages.h"
#include "platform/ui/Paint.h"
#include "platform/ui/Window.h"
#include "runtime/AppState.h"

#include <cmath>

using namespace ui;

HFONT CreateInputDialogFont(const CString& face, int size, int style, double heightFactor, int dpi)
{
    const bool bold = style == 2 || style == 5 || style == 6 || style == 7;
    const bool italic = style == 4 || style == 5 || style == 7 || style == 8;
    const bool underline = style == 3 || style == 6 || style == 7 || style == 8;
    // Size 10 with factor 1.25 gives 12.5, floored to 12 points; at 96 dots per inch that is 12 *
    // 96 / 72 = 16. The minus sign asks for this as the character height, without the internal
    // leading.
    const int points = static_cast<int>(std::floor(size * heightFactor));
    const int height = -(points * dpi / 72);
    return CreateFont(height, 0, 0, 0, bold ? 700 : 400, italic ? 1 : 0, underline ? 1 : 0, 0, 0, 0, 0, 0, 0, face);
}

void ScaleDialogItem(HWND dialog, HWND item, double widthFactor, double heightFactor)
{
    RECT rect;
    GetWindowRect(item, &rect);
    // The rectangle comes in screen coordinates, but a child window is moved in its parent's
    // client coordinates.
    MapWindowPoints(HWND(), dialog, &rect);
    const int left = static_cast<int>(rect.left * widthFactor);
    const int top = static_cast<int>(rect.top * heightFactor);
    // Works from the truncated left: left 15 and width 25 with factor 1.5 give left 22 and right
    // 59, a width of 37. The present rectangle is the starting point, so a second call would scale
    // the item again.
    const int right = static_cast<int>(left + rect.Width() * widthFactor);
    const int bottom = static_cast<int>(top + rect.Height() * heightFactor);
    MoveWindow(item, left, top, right - left, bottom - top, FALSE);
}

void SetItemBorder(HWND item, bool border)
{
    Window* window = Window::FromHandle(item);
    if (window == nullptr)
        return;
    // SWP_FRAMECHANGED makes the window work out its frame anew; without it a changed border style
    // may not show.
    if (border)
        window->ModifyStyle(0, WS_BORDER, SWP_FRAMECHANGED);
    else
        window->ModifyStyle(WS_BORDER, 0, SWP_FRAMECHANGED);
}

void FitDialogItem(HWND dialog, HWND item, double widthFactor, double heightFactor, HFONT font, bool border)
{
    ScaleDialogItem(dialog, item, widthFactor, heightFactor);
    // The control keeps only the handle, so the font must live as long as the item uses it.
    ui::SendMessage(item, WM_SETFONT, reinterpret_cast<WPARAM>(font), 0);
    SetItemBorder(item, border);
}

std::vector<std::unique_ptr<CTeclImage>> MakeImageKeys(AppState& state, HWND dialog, const std::vector<int>& keyIds,
                                                       HFONT keyFont)
{
    std::vector<std::unique_ptr<CTeclImage>> keys;
    const KeyboardSettings& look = state.keyboard;
    for (int id : keyIds) {
        const HWND key = GetDlgItem(dialog, id);
        // An entry is added even when the dialog lacks the key, so positions in the result match
        // those in the id list.
        auto image = std::make_unique<CTeclImage>();
        if (key) {
            RECT rect;
            GetWindowRect(key, &rect);
            MapWindowPoints(HWND(), dialog, &rect);
            // Must be read before the key is hidden, or each image key would end up hidden too.
            const bool visible = (GetWindowLong(key, GWL_STYLE) & WS_VISIBLE) != 0;
            ShowWindow(key, SW_HIDE);
            // Key types count one higher than image key kinds: type 2 gives kind 1, type 4 gives
            // kind 3.
            image->Setup(state.keyboardImages[0].get(), state.keyboardImages[1].get(), keyFont, look.keyTextColor,
                         look.transparencyMode, look.transparentColor, look.keyBackColor, look.keyKind - 1,
                         look.keyBorder, rect.left, rect.top, rect.right, rect.bottom, dialog, key);
            // A key the dialog hid before (the sign key, Enter) keeps its image key hidden.
            if (!visible)
                image->ShowWindow(SW_HIDE);
        }
        keys.push_back(std::move(image));
    }
    return keys;
}

void GetFieldSelection(ui::HWND field, int& start, int& end)
{
    ui::DWORD s = 0;
    ui::DWORD e = 0;
    // The pointers receive full 32-bit positions; the message's return value holds only 16 bits
    // for each.
    ui::SendMessage(field, ui::EM_GETSEL, reinterpret_cast<ui::WPARAM>(&s), reinterpret_cast<ui::LPARAM>(&e));
    start = static_cast<int>(s);
    end = static_cast<int>(e);
}

void PlaceFieldCaret(ui::HWND field, int position)
{
    ui::SetFocus(field);
    // Equal start and end select nothing and just place the caret.
    ui::SendMessage(field, ui::EM_SETSEL, position, position);
    ui::SendMessage(field, ui::EM_SCROLLCARET, 0, 0);
}

void BackspaceInField(ui::HWND field)
{
    CString text = ui::GetWindowText(field);
    int start = 0;
    int end = 0;
    // Read before the text is replaced, because setting the text loses the selection and caret.
    GetFieldSelection(field, start, end);
    int caret = start;
    if (start != end) {
        text = text.Left(start) + text.Mid(end);
    } else if (start == 0) {
        PlaceFieldCaret(field, 0);
        return;
    } else {
        // With "1234" and the caret at 2, "1" and "34" remain and the caret moves to 1.
        text = text.Left(start - 1) + text.Mid(start);
        caret = start - 1;
    }
    ui::SetWindowText(field, text);
    PlaceFieldCaret(field, caret);
}

InputDialogBase::InputDialogBase(const ui::DialogTemplate& dialogTemplate, ui::HWND parent, int acceptKeyId,
                                 int cancelKeyId)
    : ui::Dialog(dialogTemplate, parent), m_acceptKeyId(acceptKeyId), m_cancelKeyId(cancelKeyId)
{
}

InputDialogBase::~InputDialogBase()
{
    ReleaseLook();
}

void InputDialogBase::ReleaseLook()
{
    m_imageKeys.clear();
    DestroyWindow();
    // The handles are set to null so that the base destructor, which calls this again after a
    // derived dialog has, does not delete a font twice.
    for (ui::HFONT* font : {&m_inputFont, &m_keyFont}) {
        if (*font != nullptr)
            ui::DeleteObject(*font);
        *font = nullptr;
    }
}

ui::LRESULT InputDialogBase::WindowProc(ui::UINT message, ui::WPARAM wParam, ui::LPARAM lParam)
{
    // An input dialog waits for a person: an unattended run presses its own OK key at
    // once (the platform's IDOK does not accept these dialogs).
    if (message == ui::WM_INITDIALOG)
        ui::AnswerWhenUnattended(*this,
                                 [this] { return ui::ClickAcceptElseCancel(*this, m_acceptKeyId, m_cancelKeyId); });
    // BeginPaint also marks the area as painted, without which WM_PAINT would keep coming.
    // Returning here keeps the base class from painting its own background.
    if (message == ui::WM_PAINT && appState != nullptr) {
        ui::PAINTSTRUCT paint;
        ui::HDC dc = ui::BeginPaint(GetSafeHwnd(), &paint);
        const ui::RECT client = GetClientRect();
        ui::HBRUSH brush = ui::CreateSolidBrush(appState->keyboard.backColor);
        ui::FillRect(dc, &client, brush);
        ui::DeleteObject(brush);
        ui::EndPaint(GetSafeHwnd(), &paint);
        return 0;
    }
    return ui::Dialog::WindowProc(message, wParam, lParam);
}
