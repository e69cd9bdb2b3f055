// Registration of the page control classes with the page's control factory.
#include "controls/Controls.h"

#include "controls/CMyButton.h"
#include "controls/CMyChart.h"
#include "controls/CMyCheckBox.h"
#include "controls/CMyCombo.h"
#include "controls/CMyEdit.h"
#include "controls/CMyImage.h"
#include "controls/CMyLabel.h"
#include "controls/CMyListBox.h"
#include "controls/CMyListCtrl.h"
#include "controls/CMyLooper.h"
#include "controls/CMySignature.h"
#include "controls/ControlFrame.h"
#include "controls/PageShapeElement.h"
#include "controls/RadioGroup.h"
#include "pages/CMyFormDlg.h"
#include "pages/ControlFactory.h"
#include "pages/PageKeys.h"

// Hands the factory one maker per type code, so that a page can build a control from its number
// alone. The makers capture nothing and return the new object in a unique_ptr, which leaves its
// ownership with whoever calls them. The two key handlers set at the end belong to the same
// start-up step.
void RegisterControlClasses()
{
    // One line a class: RegisterControlClass(type code, maker).
    RegisterControlClass(static_cast<int32_t>(ControlType::Chart), [] { return std::make_unique<CMyChart>(); });
    // The Table is a CMyListCtrl, while the List further down is a CMyListBox; the class names are
    // close, so check the type code before changing either.
    RegisterControlClass(static_cast<int32_t>(ControlType::Table), [] { return std::make_unique<CMyListCtrl>(); });
    RegisterControlClass(static_cast<int32_t>(ControlType::Looper), [] { return std::make_unique<CMyLooper>(); });
    RegisterControlClass(static_cast<int32_t>(ControlType::Input), [] { return std::make_unique<CMyEdit>(); });
    RegisterControlClass(static_cast<int32_t>(ControlType::Button), [] { return std::make_unique<CMyButton>(); });
    RegisterControlClass(static_cast<int32_t>(ControlType::Check), [] { return std::make_unique<CMyCheckBox>(); });
    RegisterControlClass(static_cast<int32_t>(ControlType::Label), [] { return std::make_unique<CMyLabel>(); });
    // Label and BoundLabel share one class. The maker is not told which of the two codes asked for
    // the object, so CMyLabel has to serve both.
    RegisterControlClass(static_cast<int32_t>(ControlType::BoundLabel), [] { return std::make_unique<CMyLabel>(); });
    RegisterControlClass(static_cast<int32_t>(ControlType::Image), [] { return std::make_unique<CMyImage>(); });
    RegisterControlClass(static_cast<int32_t>(ControlType::Draw), [] { return std::make_unique<CMySignature>(); });
    RegisterControlClass(static_cast<int32_t>(ControlType::Radio), [] { return std::make_unique<RadioGroup>(); });
    RegisterControlClass(static_cast<int32_t>(ControlType::Shape), [] { return std::make_unique<PageShapeElement>(); });
    RegisterControlClass(static_cast<int32_t>(ControlType::Combo), [] { return std::make_unique<CMyCombo>(); });
    RegisterControlClass(static_cast<int32_t>(ControlType::List), [] { return std::make_unique<CMyListBox>(); });
    // Enter goes to the focused Input first; keys the controls forward reach the page.
    SetControlKeyHandler(ControlType::Input, [](ControlBase& control, int32_t keyCode) {
        auto* input = dynamic_cast<CMyEdit*>(&control);
        // A control that is no CMyEdit gives true, the same answer as a KeyPressed that returned
        // true. The null test stands first so that KeyPressed is not called through a null
        // pointer.
        return input == nullptr || input->KeyPressed(keyCode);
    });
    // Takes the place of the default page handler, so a key passed on by ForwardKeyToPage ends in
    // the page's own RaiseKeyPressed.
    SetPageKeyHandler([](CMyFormDlg& page, int32_t keyCode) { page.RaiseKeyPressed(keyCode); });
}
