// Registration of the page control classes with the page's control factory.
#include "controls/Controls.h"

#include "controls/CMyButton.h"
#include "controls/CMyChart.h"
#include "controls/CMyCombo.h"
#include "controls/CMyEdit.h"
#include "controls/CMyListBox.h"
#include "controls/CMyListCtrl.h"
#include "controls/CMyLooper.h"
#include "pages/ControlFactory.h"

void RegisterControlClasses()
{
    // One line a class: RegisterControlClass(type code, maker).
    RegisterControlClass(static_cast<int32_t>(ControlType::Chart), [] { return std::make_unique<CMyChart>(); });
    RegisterControlClass(static_cast<int32_t>(ControlType::Table), [] { return std::make_unique<CMyListCtrl>(); });
    RegisterControlClass(static_cast<int32_t>(ControlType::Looper), [] { return std::make_unique<CMyLooper>(); });
    RegisterControlClass(static_cast<int32_t>(ControlType::Input), [] { return std::make_unique<CMyEdit>(); });
    RegisterControlClass(static_cast<int32_t>(ControlType::Button), [] { return std::make_unique<CMyButton>(); });
    RegisterControlClass(static_cast<int32_t>(ControlType::Combo), [] { return std::make_unique<CMyCombo>(); });
    RegisterControlClass(static_cast<int32_t>(ControlType::List), [] { return std::make_unique<CMyListBox>(); });
}
