// The classes of the standard controls by name, for CreateWindowEx and dialog templates.
// Registration is one explicit call (not a static initialiser in each control's file),
// so the linker keeps every control that a program names only by its class name.
#include "platform/ui/Button.h"
#include "platform/ui/ComboBox.h"
#include "platform/ui/Edit.h"
#include "platform/ui/Header.h"
#include "platform/ui/ListBox.h"
#include "platform/ui/ListView.h"
#include "platform/ui/MonthCalendar.h"
#include "platform/ui/Progress.h"
#include "platform/ui/Static.h"
#include "platform/ui/TimePicker.h"
#include "platform/ui/Window.h"

#include <memory>
#include <mutex>

namespace ui {

void RegisterStandardControls()
{
    static std::once_flag once;
    std::call_once(once, [] {
        RegisterWindowClass(u"BUTTON", [] { return std::make_unique<ButtonControl>(); });
        RegisterWindowClass(u"COMBOBOX", [] { return std::make_unique<ComboBoxControl>(); });
        RegisterWindowClass(u"EDIT", [] { return std::make_unique<EditControl>(); });
        RegisterWindowClass(WC_HEADER, [] { return std::make_unique<HeaderControl>(); });
        RegisterWindowClass(u"LISTBOX", [] { return std::make_unique<ListBoxControl>(); });
        RegisterWindowClass(WC_LISTVIEW, [] { return std::make_unique<ListViewControl>(); });
        RegisterWindowClass(u"SysMonthCal32", [] { return std::make_unique<MonthCalendarControl>(); });
        RegisterWindowClass(PROGRESS_CLASS, [] { return std::make_unique<ProgressControl>(); });
        RegisterWindowClass(u"STATIC", [] { return std::make_unique<StaticControl>(); });
        RegisterWindowClass(u"SysDateTimePick32", [] { return std::make_unique<TimePickerControl>(); });
    });
}

}  // namespace ui
