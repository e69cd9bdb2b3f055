// The page's answers to the colour requests of its child windows: each request is
// matched against the control kinds that send it, in a fixed order, and answered with
// the control's text colour, text background and background brush. A control whose
// background colour is negative is transparent: it gets a fresh cut-out of the page
// under it (colour, background image, Shapes) on every request.
#include "foundation/Conversions.h"
#include "pages/CMyFormDlg.h"
#include "pages/ControlBase.h"
#include "pages/ControlContainer.h"
#include "pages/PageShapes.h"
#include "platform/ui/Screen.h"
#include "runtime/AppState.h"

#include <iterator>
#include <optional>

namespace {

// How a control kind answers a colour request with a colour of 0 or more.
enum class ColorStep {
    TransparentText,  // the text background stays transparent
    Opaque,           // the text background is the background colour
    OpaqueWithBrush,  // opaque; a control without a stored brush is passed over (Check)
    Image,            // no text colour; the null brush when transparent
    Draw,             // the page's white brush
};

struct ColorMember {
    int32_t type;
    ColorStep step;
    bool borderOffsets;  // a bordered transparent control's cut-out starts inside the border
};

// The radio-group buttons come after the kinds of each list.
constexpr ColorMember kStaticMembers[] = {
    {1, ColorStep::TransparentText, true},  {14, ColorStep::TransparentText, true},
    {2, ColorStep::TransparentText, true},  {11, ColorStep::Image, true},
    {3, ColorStep::OpaqueWithBrush, true},  {7, ColorStep::Draw, true},
};
constexpr ColorMember kEditMembers[] = {
    {2, ColorStep::Opaque, true},
    {6, ColorStep::Opaque, false},
};
constexpr ColorMember kListBoxMembers[] = {
    {8, ColorStep::TransparentText, true},
};
constexpr ColorMember kButtonMembers[] = {
    {5, ColorStep::TransparentText, true},
    {3, ColorStep::OpaqueWithBrush, true},
};

ui::LRESULT BrushResult(ui::HBRUSH brush)
{
    return reinterpret_cast<ui::LRESULT>(brush);
}

}  // namespace

ui::LRESULT CMyFormDlg::OnControlColor(ui::UINT message, ui::HDC dc, ui::HWND window)
{
    auto byDefault = [&] {
        return ui::Dialog::WindowProc(message, reinterpret_cast<ui::WPARAM>(dc), static_cast<ui::LPARAM>(window.Value()));
    };
    if (m_controls == nullptr || !window)
        return byDefault();

    const ColorMember* first = nullptr;
    const ColorMember* last = nullptr;
    bool radioButtons = false;
    switch (message) {
    case ui::WM_CTLCOLORSTATIC: first = std::begin(kStaticMembers), last = std::end(kStaticMembers), radioButtons = true; break;
    case ui::WM_CTLCOLOREDIT: first = std::begin(kEditMembers), last = std::end(kEditMembers); break;
    case ui::WM_CTLCOLORLISTBOX: first = std::begin(kListBoxMembers), last = std::end(kListBoxMembers); break;
    case ui::WM_CTLCOLORBTN: first = std::begin(kButtonMembers), last = std::end(kButtonMembers), radioButtons = true; break;
    default: return byDefault();
    }
    if (message != ui::WM_CTLCOLOREDIT)
        ui::SetBkMode(dc, ui::TRANSPARENT);

    const ui::HWND pageWindow = GetSafeHwnd();
    // The cut-out of a transparent control, stored in its brush slot and returned.
    auto cutOut = [&](ui::HBRUSH* slot, bool bordered) {
        ui::SetBkMode(dc, ui::TRANSPARENT);
        if (*slot != nullptr)
            ui::DeleteObject(*slot);
        int32_t x = 0;
        int32_t y = 0;
        if (bordered && appState != nullptr) {
            x = appState->screen.borderWidth;
            y = appState->screen.borderHeight;
        }
        *slot = MakeControlBackgroundBrush(*this, pageWindow, window, nullptr, x, y);
        return BrushResult(*slot);
    };

    // The colour step of one control of a member kind; none when the search goes on.
    auto answer = [&](const ColorMember* member, ControlBase& control) -> std::optional<ui::LRESULT> {
        ui::HBRUSH* slot = control.BackgroundBrushSlot();
        // Every negative colour is transparent, but a Button's: it is transparent only at
        // -1, -2 is its button face and its other negative texts paint white.
        const bool transparent = control.type == static_cast<int32_t>(ControlType::Button)
                                     ? StringToInt(control.backColor) == -1
                                     : IsTransparentColor(control.backColor);
        switch (member->step) {
        case ColorStep::Image:
            if (transparent)
                return BrushResult(static_cast<ui::HBRUSH>(ui::GetStockObject(ui::NULL_BRUSH)));
            if (*slot != nullptr)
                return BrushResult(*slot);
            return std::nullopt;  // no brush of its own: the search goes on
        case ColorStep::Draw: return BrushResult(whiteBrush);
        case ColorStep::OpaqueWithBrush:
            if (!transparent && *slot == nullptr)
                return std::nullopt;
            break;
        default: break;
        }
        ui::SetTextColor(dc, ColorFromString(control.foreColor));
        if (transparent)
            return cutOut(slot, member->borderOffsets && control.borderKind == 1);
        if (member->step != ColorStep::TransparentText) {
            ui::SetBkColor(dc, ColorFromStringOrWhite(control.backColor));
            ui::SetBkMode(dc, ui::OPAQUE);
        }
        return BrushResult(*slot);
    };

    // The control whose window asks: only it can match, so the kinds are walked for it
    // alone rather than through every control of the page (a page paints each of its
    // controls, and this answered each paint with a search of all).
    ControlBase* owner = dynamic_cast<ControlBase*>(ui::Window::FromHandle(window));
    if (owner != nullptr && owner->container == m_controls.get() && owner->GetWindow() != nullptr &&
        owner->GetWindow()->GetSafeHwnd() == window) {
        for (const ColorMember* member = first; member != last; ++member) {
            if (member->type != owner->type)
                continue;
            if (const std::optional<ui::LRESULT> result = answer(member, *owner))
                return *result;
        }
    } else {
        for (const ColorMember* member = first; member != last; ++member) {
            for (const auto& owned : m_controls->ControlsOfType(member->type)) {
                ControlBase& control = *owned;
                ui::Window* own = control.GetWindow();
                if (own == nullptr || own->GetSafeHwnd() != window)
                    continue;
                if (const std::optional<ui::LRESULT> result = answer(member, control))
                    return *result;
            }
        }
    }

    if (radioButtons) {
        // Radio buttons share one window id: they are found by their window. The text
        // colour and background are the group's; the cut-out never has border offsets.
        for (const auto& owned : m_controls->ControlsOfType(static_cast<int32_t>(ControlType::Radio))) {
            auto* group = dynamic_cast<ControlButtonGroup*>(owned.get());
            ui::HBRUSH* slot = group != nullptr ? group->ButtonBrushSlot(window) : nullptr;
            if (slot == nullptr)
                continue;
            const bool transparent = IsTransparentColor(owned->backColor);
            if (!transparent && *slot == nullptr)
                continue;
            ui::SetTextColor(dc, ColorFromString(owned->foreColor));
            if (transparent)
                return cutOut(slot, false);
            ui::SetBkColor(dc, ColorFromStringOrWhite(owned->backColor));
            ui::SetBkMode(dc, ui::OPAQUE);
            return BrushResult(*slot);
        }
    }

    // Kinds outside these lists (the data controls, placeholders of kinds whose class
    // is not built) keep the plain answer: their colours and brush, the page colour
    // under a transparent one.
    for (ControlBase* control : m_controls->Controls()) {
        ui::Window* own = control->GetWindow();
        if (own == nullptr || own->GetSafeHwnd() != window)
            continue;
        bool listed = false;
        for (const ColorMember* member = first; member != last; ++member)
            listed = listed || member->type == control->type;
        if (listed || control->type == static_cast<int32_t>(ControlType::Radio))
            break;
        ui::SetTextColor(dc, ColorFromString(control->foreColor));
        if (IsTransparentColor(control->backColor)) {
            ui::SetBkMode(dc, ui::TRANSPARENT);
            return BrushResult(backgroundBrush);
        }
        if (message == ui::WM_CTLCOLOREDIT) {
            ui::SetBkMode(dc, ui::OPAQUE);
            ui::SetBkColor(dc, ColorFromStringOrWhite(control->backColor));
        }
        ui::HBRUSH brush = control->BackgroundBrush();
        return BrushResult(brush != nullptr ? brush : backgroundBrush);
    }
    return byDefault();
}
