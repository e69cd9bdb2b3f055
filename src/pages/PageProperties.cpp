// Control and page properties by id: the set command (34) changes one property of the
// controls or the page that its references name, the get command (293) reads one
// property of one control or of the page into a reference, and the page's geometry
// setter moves the page window for the page ids 7 to 10. Property ids are compared as
// written; unknown ids change nothing and read as the empty text. Neither command
// writes the error record.
#include "pages/PageCommands.h"

#include "actions/CommandTable.h"
#include "actions/ReferenceAssignment.h"
#include "foundation/NumberFormat.h"
#include "foundation/RuntimeHelpers.h"
#include "pages/PageCommandSupport.h"
#include "pages/PageScaling.h"
#include "runtime/AppState.h"

#include <array>
#include <optional>

using namespace page_commands;

namespace {

// Splits a property command into fields, evaluates them and applies or reads the property on the
// page or its controls. The property id decides how the value is evaluated, and later which case
// of the setters and readers handles it. Setting walks a list of references and sends each to the
// page, or to the page's container and then its Looper items; getting resolves a single reference
// and hands the result to AssignToReference. Page position and size go through SetGeometry, which
// scales design units to pixels and keeps the stored extents of both orientations in step.
enum class ValueKind { Text, Number, NumberUnlessEmpty };

// The ids of the table with the kind their value is evaluated as; nothing for an id not
// listed (12 is listed: it sets the page's window state).
std::optional<ValueKind> PropertyValueKind(const CString& idText)
{
    static const std::array<const char16_t*, 25> kIds = {
        u"0",  u"1",  u"2",  u"3",  u"4",  u"5",  u"6",  u"7",  u"8",  u"9",  u"10", u"11", u"12",
        u"13", u"14", u"15", u"16", u"17", u"18", u"19", u"20", u"49", u"50", u"51", u"52"};
    for (const char16_t* id : kIds) {
        // The text itself is compared, so "07" is not taken for "7"; conversion to a number
        // happens only for an id found in the list.
        if (idText != id)
            continue;
        switch (StringToInt(idText)) {
        case 0: case 4: case 5: case 6: case 14: case 15: case 18: case 19: return ValueKind::Text;
        case 49: case 50: case 51: case 52: return ValueKind::NumberUnlessEmpty;
        default: return ValueKind::Number;
        }
    }
    return std::nullopt;
}

// The type flag that the get command stores with: text for the text ids and 49 to 52.
bool StoresAsText(const CString& idText)
{
    const std::optional<ValueKind> kind = PropertyValueKind(idText);
    // An unlisted id counts as text too, which suits the empty text it reads as.
    return !kind || *kind != ValueKind::Number;
}

// CURRENTCTRL and DYN_CTRL(expr) become CTRL(n); false when the name finds no control.
bool ResolveReference(CMyFormDlg& page, CString& reference, int32_t currentControl, ExecutionContext* context)
{
    // A reference of another form passes through unchanged and counts as resolved; its kind is
    // told apart by the callers.
    if (reference.CompareNoCase(u"CURRENTCTRL") == 0) {
        reference = u"CTRL(" + IntToString(currentControl) + u")";
    } else if (BeginsWithNoCase(reference, u"DYN_CTRL")) {
        // Nine characters are "DYN_CTRL(" and the tenth is the closing bracket: DYN_CTRL("A") has
        // 13, so Mid(9, 3) yields "A" with its quotes. Ten or fewer leave an empty expression.
        const CString expression = reference.GetLength() > 10 ? reference.Mid(9, reference.GetLength() - 10) : CString();
        const CString name = TextField(page, expression, context);
        const int32_t id = page.FindControlIdByName(name);
        if (id < 0)
            return false;
        reference = u"CTRL(" + IntToString(id) + u")";
    }
    return true;
}

// The border rule of the property command (id 11), which also moves the background
// colour between a control and its caption shape.
void ApplyBorder(ControlBase& control, const CString& value)
{
    ControlBase* shape = control.captionShape;
    ui::Window* window = control.GetWindow();
    if (value == u"1") {
        if (shape == nullptr) {
            control.SetBorder(1);
            return;
        }
        // A hidden control must not leave its shape standing alone on the page, so the shape is
        // shown only with a visible control.
        if (control.visible)
            shape->SetVisible(true);
        // Kind 2 marks a border that goes with a caption shape. The control's own colour becomes
        // -1, and ReadControlProperty then takes the colour from the shape.
        control.SetBorder(2);
        control.SetBackColor(u"-1");
    } else {
        control.SetBorder(0);
        if (shape == nullptr)
            return;
        shape->SetVisible(false);
        // The colour returns from the shape to the control, the reverse of the step above; without
        // a shape there is nothing to hand back.
        control.SetBackColor(shape->backColor);
    }
    if (window != nullptr)
        window->Invalidate(ui::TRUE);
}

void ApplyToControl(CMyFormDlg& page, ControlContainer& container, ControlBase& control, int32_t id,
                    const CString& value)
{
    // Neither id goes through ApplyControlProperty, so the repaint has to be requested here. For a
    // control, 12 does nothing beyond that repaint.
    if (id == 11 || id == 12) {
        if (id == 11)
            ApplyBorder(control, value);
        control.InvalidatePageAreaWithFrame();
    } else {
        container.ApplyControlProperty(control, id, value);  // repaints the control's area itself
    }
    // A control of a Looper item: the Looper is laid out again after the list.
    if (container.ownerLooper != nullptr)
        if (auto* looper = dynamic_cast<ControlBase*>(container.ownerLooper))
            page.MarkControlChanged(looper->id);
}

// The matching controls of one container; a CTRL reference stops at its control.
void ApplyInContainer(CMyFormDlg& page, ControlContainer& container, bool byType, int32_t target,
                      int32_t planeFilter, int32_t id, const CString& value)
{
    // A copy: a property may make a control's class change the container's list.
    const std::vector<ControlBase*> controls = container.Controls();
    for (ControlBase* control : controls) {
        // Caption shapes sit in the same list but are changed through the control they belong to;
        // a match by type could otherwise hit them directly.
        if (control->isCaptionShape)
            continue;
        // A negative filter takes controls of every plane, while 0 takes those on plane 0 alone. A
        // match by id ignores the plane.
        const bool matches = byType ? control->type == target && (planeFilter < 0 || control->plane == planeFilter)
                                    : control->id == target;
        if (!matches)
            continue;
        ApplyToControl(page, container, *control, id, value);
        if (!byType)
            return;
    }
}

void ApplyToPage(CMyFormDlg& page, int32_t id, const CString& value)
{
    switch (id) {
    case 1:
        // Any value other than "1" hides the page, and ReadPageProperty then reports "2".
        page.shown = value == u"1";
        page.ShowWindow(page.shown ? ui::SW_SHOW : ui::SW_HIDE);
        page.RequestRepaint();
        break;
    case 4:
        page.pageTitle = value;
        page.SetWindowText(value);
        break;
    case 6:
        page.backgroundColor = ColorFromStringOrWhite(value);
        // The page holds one brush at a time: the old one is deleted before its handle is
        // overwritten, or it would leak.
        if (page.backgroundBrush != nullptr)
            ui::DeleteObject(page.backgroundBrush);
        page.backgroundBrush = ui::CreateSolidBrush(page.backgroundColor);
        page.RequestRepaint();
        break;
    case 7: case 8: case 9: case 10:
        // The page is both the window to move and the page whose scaling applies; the extent is
        // recorded, with no extra height.
        page.SetGeometry(page, page, id, StringToInt(value), true, 0);
        page.RequestRepaint();
        break;
    case 12:
        // Every value but "2" restores the window and brings it to the foreground.
        if (value == u"2") {
            page.ShowWindow(ui::SW_MINIMIZE);
        } else {
            page.ShowWindow(ui::SW_SHOWNORMAL);
            ui::SetForegroundWindow(page.GetSafeHwnd());
        }
        break;
    case 19: page.propertyText = value; break;
    default: break;
    }
}

CString ReadPageProperty(CMyFormDlg& page, int32_t id)
{
    const int orientation = page.geometry.orientation;
    // The rectangle is in screen pixels, so the cases 7 to 10 scale it back to design units for
    // the current orientation.
    const ui::RECT rect = page.GetWindowRect();
    switch (id) {
    case 1: return page.shown ? u"1" : u"2";
    case 4: return page.pageTitle;
    case 6: return ColorToString(page.backgroundColor);
    case 7: return IntToString(ScaleFromScreen(page, rect.left, kAxisHorizontal, orientation));
    case 8: return IntToString(ScaleFromScreen(page, rect.top, kAxisVertical, orientation));
    case 9: return IntToString(ScaleFromScreen(page, rect.Width(), kAxisHorizontal, orientation));
    case 10: return IntToString(ScaleFromScreen(page, rect.Height(), kAxisVertical, orientation));
    case 12: return page.IsWindowEnabled() ? u"1" : u"2";
    case 19: return page.propertyText;
    default: return CString();
    }
}

CString ReadControlProperty(ControlBase& control, int32_t id)
{
    switch (id) {
    case 0: return control.GetValue();
    case 1: return control.visible ? u"1" : u"2";
    // Disabled outranks read-only: a disabled read-only input gives "2", an enabled one "3".
    case 2: return !control.enabled ? u"2" : control.IsReadOnlyInput() ? u"3" : u"1";
    case 3: return control.mandatory ? u"1" : u"2";
    case 4: return control.GetText();
    case 5: return control.foreColor;
    // While a caption shape exists its colour is the one reported, since ApplyBorder may have set
    // the control's own to -1.
    case 6: return control.captionShape != nullptr ? control.captionShape->backColor : control.backColor;
    case 7: return IntToString(control.GetLeft());
    case 8: return IntToString(control.GetTop());
    case 9: return IntToString(control.GetWidth());
    case 10: return IntToString(control.GetHeight());
    // Kinds 1 and 2, without and with a caption shape, both read as a border being on.
    case 11: return control.borderKind == 1 || control.borderKind == 2 ? u"1" : u"2";
    case 13: return IntToString(control.plane);
    case 15: return control.fontName;
    // Two sizes are kept, index 1 for orientation 1 and index 0 for any other.
    case 16: return IntToString(control.fontSize[control.Orientation() == 1 ? 1 : 0]);
    case 17: return IntToString(control.fontStyle);
    case 19: return control.tagText;
    case 20: return IntToString(control.alignment);
    case 14: case 18: case 49: case 50: case 51: case 52: return control.GetClassProperty(id);
    default: return CString();
    }
}

// The fields of the property commands, split as written (a quoted text keeps its
// separators).
std::vector<CString> QuotedFields(const CString& parameters, size_t count)
{
    QuotedTokenizer tokens(parameters);
    tokens.SetSeparator(CString(u"\x02"));
    std::vector<CString> fields;
    // Missing fields are filled with empty text, so callers may index up to `count` - 1 without a
    // check; surplus fields are not read.
    while (fields.size() < count)
        fields.push_back(tokens.HasMoreTokens() ? tokens.NextToken() : CString());
    return fields;
}

}  // namespace

std::int32_t CmdSetPropertyById(CMyFormDlg* page, CommandArgs args, const CommandCall& call)
{
    if (page == nullptr)
        return 0;
    const std::vector<CString> fields = QuotedFields(args.parameters, 5);
    const CString& idText = fields[1];
    const int32_t planeFilter = PlaneField(*page, fields[3], args.context);
    const int32_t row = IntField(*page, fields[4], args.context);
    const int32_t id = StringToInt(idText);

    CString value;
    // The value is evaluated once, before the references are walked, so all targets receive the
    // same result. For 49 to 52 an empty field stays empty text instead of being evaluated as a
    // number.
    if (const std::optional<ValueKind> kind = PropertyValueKind(idText)) {
        if (*kind == ValueKind::Text)
            value = TextField(*page, fields[2], args.context);
        else if (*kind == ValueKind::Number || !fields[2].IsEmpty())
            value = NumberField(*page, fields[2], args.context);
    } else {
        return 0;
    }

    QuotedTokenizer references(fields[0]);
    references.SetSeparator(CString(u"\x04"));
    while (references.HasMoreTokens()) {
        CString reference = references.NextToken();
        // An empty or unresolved reference is skipped and the rest of the list still runs.
        if (reference.IsEmpty() || !ResolveReference(*page, reference, call.controlId, args.context))
            continue;
        if (BeginsWithNoCase(reference, u"FORM")) {
            ApplyToPage(*page, id, value);
            continue;
        }
        ControlContainer* controls = page->Controls();
        if (controls == nullptr)
            continue;
        const bool byType = BeginsWithNoCase(reference, u"CTRL_TYP");
        const int32_t target = byType ? ReferenceId(u"CTRL_TYP(", reference) : ReferenceId(u"CTRL(", reference);
        // The plane field narrows type references only; -1 switches the filter off for a single
        // control.
        const int32_t filter = byType ? planeFilter : -1;
        ApplyInContainer(*page, *controls, byType, target, filter, id, value);
        // The page's own Loopers: the current item, item `row`, or every item.
        controls->ForEachLooper([&](ControlBase&, LooperItems& items) {
            // Rows count from 1 while items count from 0: row 3 addresses GetItem(2), row 0 the
            // current item, and a negative row all items.
            if (row == 0) {
                if (ControlContainer* item = items.GetCurrentItem())
                    ApplyInContainer(*page, *item, byType, target, filter, id, value);
            } else if (row > 0) {
                if (ControlContainer* item = items.GetItem(row - 1))
                    ApplyInContainer(*page, *item, byType, target, filter, id, value);
            } else {
                const int32_t count = items.GetItemPageCount();
                for (int32_t index = 0; index < count; ++index)
                    if (ControlContainer* item = items.GetItem(index))
                        ApplyInContainer(*page, *item, byType, target, filter, id, value);
            }
        });
    }
    return 0;
}

std::int32_t CmdGetPropertyById(CMyFormDlg* page, CommandArgs args, const CommandCall& call)
{
    if (page == nullptr)
        return 0;
    const std::vector<CString> fields = QuotedFields(args.parameters, 4);
    CString reference = fields[0];
    if (reference.IsEmpty() || !ResolveReference(*page, reference, call.controlId, args.context))
        return 0;
    const int32_t row = IntField(*page, fields[3], args.context);
    const CString& idText = fields[1];
    const bool isText = StoresAsText(idText);
    // An unlisted id becomes -1, which falls to the default case of both readers and yields empty
    // text.
    const int32_t id = PropertyValueKind(idText) ? StringToInt(idText) : -1;

    CString value;
    if (BeginsWithNoCase(reference, u"FORM")) {
        value = ReadPageProperty(*page, id);
    } else {
        ControlContainer* controls = page->Controls();
        // Row 3 looks in item 2. Every row below 1 is passed as -1, so 0 and negative rows are not
        // told apart here as they are when setting.
        ControlBase* control =
            controls != nullptr ? controls->FindControlInLooperItem(ReferenceId(u"CTRL(", reference), row < 1 ? -1 : row - 1)
                                : nullptr;
        // Without a control the target reference keeps its old value, because nothing is assigned.
        if (control == nullptr)
            return 0;
        value = ReadControlProperty(*control, id);
    }
    AssignToReference(*page, fields[2], value, true, isText, args.context);
    return 0;
}

void CMyFormDlg::SetGeometry(ui::Window& window, CMyFormDlg& scalingPage, int32_t property, int32_t designValue,
                             bool recordExtent, int32_t extraHeight)
{
    ui::RECT rect = window.GetWindowRect();
    // A window other than this page is positioned in the page's client coordinates, so its screen
    // rectangle is converted first; the page's own stays in screen coordinates.
    if (&window != static_cast<ui::Window*>(this))
        ui::MapWindowPoints(ui::HWND(), GetSafeHwnd(), &rect);
    const bool across = property == 7 || property == 9;
    const int32_t pixels = ScaleToScreen(scalingPage, designValue, across ? kAxisHorizontal : kAxisVertical);
    const int32_t width = rect.Width();
    const int32_t height = rect.Height();
    switch (property) {
    case 7:
        // A move subtracts the scroll offset and keeps the size: 100 pixels at scroll position 30
        // with width 200 gives left 70 and right 270.
        rect.left = pixels - horizontalScrollPosition;
        rect.right = rect.left + width;
        break;
    case 8:
        rect.top = pixels - verticalScrollPosition;
        rect.bottom = rect.top + height;
        break;
    case 9: rect.right = rect.left + pixels; break;
    // The extra height enlarges the window only; the height recorded below is `pixels` without it.
    case 10: rect.bottom = rect.top + pixels + extraHeight; break;
    default: return;
    }
    if (recordExtent && (property == 9 || property == 10)) {
        const PageLayoutSettings layout = LayoutOf(appState);
        const int current = geometry.orientation == 1 ? 1 : 0;
        const int other = 1 - current;
        if (property == 9) {
            geometry.width[current] = pixels;
            // In full screen, turning the page makes its width the other orientation's height,
            // less the bars shown: width 800 with bars of 30 and 40 records 730.
            if (fullScreen) {
                geometry.height[other] = pixels;
                if (titleBar)
                    geometry.height[other] -= layout.designUpperBar;
                if (taskBarShown)
                    geometry.height[other] -= layout.designLowerBar;
            }
        } else {
            geometry.height[current] = pixels;
            // The reverse direction adds the bars back: height 730 with the same bars records a
            // width of 800 for the other orientation.
            geometry.width[other] = pixels + (titleBar ? layout.designUpperBar : 0) +
                                    (taskBarShown ? layout.designLowerBar : 0);
        }
        PrepareBackgroundImage();
    }
    // The move does not repaint; ApplyToPage requests that itself after the call.
    window.MoveWindow(rect, ui::FALSE);
}
