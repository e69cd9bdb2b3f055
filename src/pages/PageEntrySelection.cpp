// Selection of a control's entry by id: the search order of the kinds, the descent into
// the Loopers' current item pages, and what each operation means to each kind.
#include "pages/PageEntrySelection.h"

#include "actions/ReferenceAssignment.h"
#include "foundation/Conversions.h"
#include "pages/CMyFormDlg.h"
#include "pages/ControlContainer.h"

namespace {

// Operation codes are compared as whole strings, so a text such as "01" matches neither code, and
// Apply then changes nothing and returns true.
constexpr const char16_t* kSetByValue = u"1";
constexpr const char16_t* kSelectByPosition = u"2";

// The kinds searched, in this order; Loopers come last and are searched apart.
constexpr ControlType kSearchOrder[] = {ControlType::List, ControlType::Combo, ControlType::Check,
                                        ControlType::Radio, ControlType::Table};

// The controls whose entries are rows; Apply refuses to set them by value, and that refusal is the
// source of every false result.
bool IsRowControl(const ControlBase& control)
{
    return control.type == static_cast<int32_t>(ControlType::Table) ||
           control.type == static_cast<int32_t>(ControlType::Looper);
}

bool Apply(CMyFormDlg& page, ControlBase& control, const CString& operation, const CString& argument,
           ExecutionContext* context)
{
    if (operation == kSetByValue) {
        if (IsRowControl(control))
            return false;
        const CString value = EvaluateTextField(page, argument, context);
        if (value.IsEmpty())
            control.SelectEntry(0);
        else
            control.SetValue(value);
    } else if (operation == kSelectByPosition) {
        // A position of "0" reaches SelectEntry(0), which clears the selection; "-1" leaves the
        // selection as it is and still counts as success.
        const int32_t position = StringToInt(EvaluateNumericField(page, argument, context));
        if (position >= 0)
            control.SelectEntry(position);
    }
    return true;
}

}  // namespace

bool SelectControlEntryById(CMyFormDlg& page, const CString& idText, const CString& operation,
                            const CString& argument, ControlContainer* container, ExecutionContext* context)
{
    if (container == nullptr)
        container = page.Controls();
    if (container == nullptr)
        return true;
    const int32_t id = StringToInt(idText);
    // The kind outranks the place on the page: a List with the id is taken before a Combo with the
    // same id, and the first match ends the search.
    for (ControlType kind : kSearchOrder) {
        for (const std::unique_ptr<ControlBase>& control : container->ControlsOfType(static_cast<int32_t>(kind))) {
            if (control->id == id)
                return Apply(page, *control, operation, argument, context);
        }
    }
    for (const std::unique_ptr<ControlBase>& looper :
         container->ControlsOfType(static_cast<int32_t>(ControlType::Looper))) {
        if (looper->id == id)
            return Apply(page, *looper, operation, argument, context);
        auto* items = dynamic_cast<LooperItems*>(looper.get());
        ControlContainer* current = items != nullptr ? items->GetCurrentItem() : nullptr;
        // True comes back both when an entry was set and when the id was not found, so the loop
        // goes on to the next Looper either way. Only a refusal stops it, and it is passed up
        // through every level.
        if (current != nullptr && !SelectControlEntryById(page, idText, operation, argument, current, context))
            return false;
    }
    return true;
}
