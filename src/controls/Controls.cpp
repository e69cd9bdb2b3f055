// Registration of the page control classes with the page's control factory.
#include "controls/Controls.h"

#include "pages/ControlFactory.h"

void RegisterControlClasses()
{
    // One line a class: RegisterControlClass(type code, maker).
}
