// The page subsystem as other folders use it: the page window, the control interface
// and its container, the control factory, the definition rows, scaling, the page
// control queries and the page commands.
#pragma once

#include "pages/CMyFormDlg.h"
#include "pages/ControlBase.h"
#include "pages/ControlContainer.h"
#include "pages/ControlDefinitionRow.h"
#include "pages/ControlFactory.h"
#include "pages/LanguageSwitch.h"
#include "pages/PageControlQueries.h"
#include "pages/PageKeys.h"
#include "pages/PageOpen.h"
#include "pages/PagePlanes.h"
#include "pages/PageScaling.h"
#include "pages/PageShapes.h"
#include "pages/PageTimers.h"
#include "pages/PlaceholderControl.h"
