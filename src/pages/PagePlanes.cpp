// Planes (the caption from MFPLN, S_(14), hiding and showing a plane's controls), the
// monitor event S_(1) and the root page's test for the network logging command.
#include "pages/PagePlanes.h"

#include "actions/RaiseEvent.h"
#include "actions/ReferenceAssignment.h"
#include "foundation/Conversions.h"
#include "pages/CMyFormDlg.h"
#include "pages/ControlContainer.h"
#include "platform/ui/Input.h"
#include "platform/ui/MessageBox.h"
#include "runtime/AppState.h"
#include "runtime/Query.h"

// Sets the page caption for the current plane, shows or hides controls by plane, and turns
// monitored text into a stored value and events. The two control helpers neither read nor set
// currentPlane, while PlaneChanged takes it for both the caption query and the event text, so it
// must hold the new plane before that call. Monitored text is stored first; only then may S_(1) be
// raised, through WithControls.
void CMyFormDlg::PlaneChanged(bool raiseEvent)
{
    Database* database = GetProjectDatabase();
    if (database == nullptr || !IsProjectPrefix(projectPrefix))
        return;
    const CString plane = IntToString(currentPlane);
    Query query(database);
    if (!query.ExecuteWithValues(u"Select PLNTIT From " + projectPrefix +
                                     u"MFPLN Where PLNIDV=CAST(? AS INTEGER) And PLNIDJ = CAST(? AS INTEGER)",
                                 {plane, pageId}, true))
        return;
    const CString title = query.MoveFirst() ? query.GetField(0) : CString();
    // A missing row and an empty PLNTIT both fall back to the page title, so the previous plane's
    // caption does not linger. A failed query has already returned, leaving caption and event
    // alone.
    SetWindowText(title.IsEmpty() ? pageTitle : title);
    if (raiseEvent && eventFlags.IsSet(PageEvent::PlaneChanged)) {
        const CString word = u"Form::PlaneChanged (";
        // On plane 3 the two texts are "Form::PlaneChanged (3) <<" and "Form::PlaneChanged (3)
        // >>".
        RaiseEvent(*this, pageId, kPageControlId, u"S_(14)", word + plane + u") <<", word + plane + u") >>", nullptr,
                   false);
    }
}

void HidePlaneControls(CMyFormDlg& page, int32_t plane)
{
    if (page.Controls() == nullptr)
        return;
    for (ControlBase* control : page.Controls()->Controls()) {
        if (control->plane != 0 && control->plane == plane)
            control->Show(false);
    }
}

void ShowPlaneControls(CMyFormDlg& page, int32_t plane)
{
    if (page.Controls() != nullptr) {
        for (ControlBase* control : page.Controls()->Controls()) {
            // A control switched off by its own flag stays hidden even when its plane comes up.
            if (control->plane != 0 && control->plane == plane && control->visible)
                control->Show(true);
        }
    }
    page.RequestRepaint();
}

void RaiseFormMonitorEvent(CMyFormDlg& page, const CString& text)
{
    if (page.appState == nullptr)
        return;
    // Taken before the assignment, which may end the page. The token is tested first below, so
    // appState is not read through a page that is gone.
    const std::weak_ptr<const void> lifetime = page.LifetimeToken();
    AssignToReference(page, page.appState->monitorTarget, text, true, true, nullptr);
    if (lifetime.expired() || page.appState->monitorStoreOnly)
        return;

    // The focused control and the event are the page's: a list on another thread (the
    // netlog command of an asynchronous set) has the page's thread find and raise them.
    page.WithControls([&page, &lifetime] {
        const CString word = u"Form::Monitor (";
        const CString start = word + page.pageTitle + u") <<";
        const CString end = word + page.pageTitle + u") >>";
        ControlBase* focused = nullptr;
        if (const ui::HWND focus = ui::GetFocus(); focus && page.Controls() != nullptr) {
            // Inputs are searched before tables, by window handle; focus anywhere else leaves
            // `focused` null and the page's own event is tried.
            for (ControlType type : {ControlType::Input, ControlType::Table}) {
                for (const auto& control : page.Controls()->ControlsOfType(static_cast<int32_t>(type))) {
                    ui::Window* window = control->GetWindow();
                    if (window != nullptr && window->GetSafeHwnd() == focus) {
                        focused = control.get();
                        break;
                    }
                }
                if (focused != nullptr)
                    break;
            }
        }
        if (focused != nullptr && RaiseEvent(page, page.pageId, focused->id, u"S_(1)", start, end, nullptr, true))
            return;
        // The control's event may have closed the page, so the token is tested again before the
        // page is touched.
        if (!lifetime.expired() && page.HasPageEvent(PageEvent::Monitor))
            RaiseEvent(page, page.pageId, kPageControlId, u"S_(1)", start, end, nullptr, true);
    });
}

int32_t ProjectUsesNetlog(CMyFormDlg& page)
{
    Database* database = page.GetProjectDatabase();
    Query query(database);
    // The order of the tests keeps the query from running without a database or a valid prefix;
    // both cases end in the same message as a failed read.
    if (database == nullptr || !IsProjectPrefix(page.projectPrefix) ||
        !query.Execute(u"Select ACTACT From " + page.projectPrefix + u"MFACT Where ACTACT = 97", true)) {
        ui::MessageBox(page.GetSafeHwnd(), kActionsReadErrorMessage, CString(), ui::MB_OK);
        return 0;
    }
    return query.GetRowCount() > 0 ? 1 : 0;
}
