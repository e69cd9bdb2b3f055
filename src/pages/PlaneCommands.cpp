// The plane and control commands of a page: the plane switch with its caption and plane
// event, the four plane steps (26 to 29), the plane reset (42), focus moves (36), the
// stop-filling request of a Table or Looper (432), and the stops of background
// activities: speech output, speech recognition, audio recording (92, 85, 337) and
// network packet logging (98).
#include "pages/PageCommands.h"
#include "pages/PagePlanes.h"

#include "actions/ExecutionContext.h"
#include "actions/RaiseEvent.h"
#include "pages/PageCommandSupport.h"
#include "pages/PagesInternal.h"
#include "platform/Threads.h"
#include "platform/ui/Input.h"
#include "platform/ui/MessageQueue.h"
#include "runtime/AppState.h"
#include "runtime/ErrorRecord.h"
#include "runtime/Query.h"
#include "runtime/SqlText.h"

#include <algorithm>
#include <array>

using namespace page_commands;

namespace {

// The kinds that focus moves compare and search, in their order.
constexpr std::array<ControlType, 7> kFocusKinds = {ControlType::Input, ControlType::Button, ControlType::Check,
                                                    ControlType::Combo, ControlType::List,  ControlType::Table,
                                                    ControlType::Radio};
// The kinds that the reset commands put back into their start state, in their order.
constexpr std::array<ControlType, 7> kResetKinds = {ControlType::Input, ControlType::Combo, ControlType::List,
                                                    ControlType::Table, ControlType::Looper, ControlType::Check,
                                                    ControlType::Radio};

const std::vector<std::unique_ptr<ControlBase>>& OfType(const ControlContainer& container, ControlType type)
{
    return container.ControlsOfType(static_cast<int32_t>(type));
}

// Steps the current plane towards 0 or the highest plane.
int32_t StepPlane(CMyFormDlg* page, int32_t step)
{
    if (page == nullptr)
        return 0;
    int32_t plane = page->currentPlane;
    switch (step) {
    case 26: plane = 0; break;
    case 27: plane = page->highestPlane; break;
    case 28: plane = std::min<int32_t>(page->currentPlane + 1, page->highestPlane); break;
    default: plane = std::max<int32_t>(page->currentPlane - 1, 0); break;
    }
    SwitchToPlane(*page, static_cast<int16_t>(plane));
    return 0;
}

// The control of the page's own container that has the keyboard focus; -1 none. The
// window of the focus is compared with the controls' windows first; a radio group has
// none and says itself whether one of its buttons has the focus.
// Where the control's type stands in kFocusKinds; kFocusKinds.size() for other types.
size_t FocusKindIndex(int32_t type)
{
    size_t index = 0;
    while (index < kFocusKinds.size() && static_cast<int32_t>(kFocusKinds[index]) != type)
        ++index;
    return index;
}

int32_t FocusedControlId(ControlContainer& container)
{
    const ui::HWND focus = ui::GetFocus();
    // The focused window is most often a control's own: found through the window and the
    // container's index, without a walk of the page.
    if (ui::Window* focused = focus ? ui::Window::FromHandle(focus) : nullptr) {
        if (auto* control = dynamic_cast<ControlBase*>(focused);
            control != nullptr && control->id >= 0 && FocusKindIndex(control->type) < kFocusKinds.size()) {
            for (ControlBase* own : container.OwnControlsWithId(control->id))
                if (own == control && own->GetWindow() == focused)
                    return control->id;
        }
    }
    for (ControlType type : kFocusKinds) {
        for (const auto& control : OfType(container, type)) {
            ui::Window* window = control->GetWindow();
            if (focus && window != nullptr && window->GetSafeHwnd() == focus && control->id >= 0)
                return control->id;
        }
    }
    for (const auto& control : OfType(container, ControlType::Radio)) {
        const auto* group = dynamic_cast<const FocusGroup*>(control.get());
        if (group != nullptr && group->HasFocus() && control->id >= 0)
            return control->id;
    }
    return -1;
}

// Gives the control the keyboard focus: a radio group its first button, any other
// control its window.
void GiveFocus(ControlBase& control)
{
    if (auto* group = dynamic_cast<FocusGroup*>(&control))
        group->SetFocus();
    else if (ui::Window* window = control.GetWindow())
        window->SetFocus();
}

// The control of the id among the focus kinds, the first kind of kFocusKinds first; the
// container's index holds the controls of each id in the page's order.
ControlBase* FindFocusTarget(ControlContainer& container, int32_t id)
{
    ControlBase* found = nullptr;
    size_t foundKind = kFocusKinds.size();
    for (ControlBase* control : container.OwnControlsWithId(id)) {
        const size_t kind = FocusKindIndex(control->type);
        if (kind < foundKind) {
            found = control;
            foundKind = kind;
        }
    }
    return found;
}

// The voice stops: clear when the library is not loaded or the stop succeeded, else the
// engine's code and message at the command's location followed by the engine's.
int32_t StopVoice(CMyFormDlg* page, const CommandArgs& args, bool needsRecognizer, CString (VoiceStops::*stop)(),
                  const char16_t* location)
{
    ErrorRecord* record = args.context != nullptr ? args.context->GetErrorRecord() : nullptr;
    AppState* state = page != nullptr ? page->appState : nullptr;
    const bool loaded = state != nullptr && state->voiceEngine != nullptr &&
                        (needsRecognizer ? state->asrLoaded : state->ttsLoaded);
    if (!loaded) {
        ClearError(record);
        return 0;
    }
    VoiceStops& engine = *state->voiceEngine;
    const CString message = (engine.*stop)();
    if (message.IsEmpty())
        ClearError(record);
    else
        SetError(record, engine.ErrorCode(), message, CString(location) + engine.ErrorLocation(), args.actionId);
    return 0;
}

}  // namespace

// ---- The plane switch ---------------------------------------------------------------------

void SwitchToPlane(CMyFormDlg& page, int16_t plane)
{
    if (plane == page.currentPlane)
        return;
    const int16_t old = page.currentPlane;
    page.currentPlane = plane;
    HidePlaneControls(page, old);
    ShowPlaneControls(page, plane);
    page.PlaneChanged(true);
}

// ---- Commands -------------------------------------------------------------------------------

std::int32_t CmdFirstPlane(CMyFormDlg* page, CommandArgs)
{
    return StepPlane(page, 26);
}

std::int32_t CmdLastPlane(CMyFormDlg* page, CommandArgs)
{
    return StepPlane(page, 27);
}

std::int32_t CmdNextPlane(CMyFormDlg* page, CommandArgs)
{
    return StepPlane(page, 28);
}

std::int32_t CmdPreviousPlane(CMyFormDlg* page, CommandArgs)
{
    return StepPlane(page, 29);
}

void ResetControlsOfPlane(CMyFormDlg& page, bool allPlanes, int16_t plane)
{
    ControlContainer* controls = page.Controls();
    if (controls == nullptr)
        return;
    for (ControlType type : kResetKinds) {
        for (const auto& control : OfType(*controls, type)) {
            if (allPlanes || control->plane == plane || control->plane == 0)
                control->ResetToStartState();
        }
    }
    if (page.initialFocusControl != nullptr)
        page.initialFocusControl->SetFocus();
}

std::int32_t CmdResetPlaneControls(CMyFormDlg* page, CommandArgs args)
{
    if (page != nullptr)
        ResetControlsOfPlane(*page, false, PlaneField(*page, args.parameters, args.context));
    return 0;
}

std::int32_t CmdMoveFocus(CMyFormDlg* page, CommandArgs args)
{
    if (page == nullptr || page->Controls() == nullptr)
        return 0;
    ControlContainer& controls = *page->Controls();
    int32_t target = 0;
    if (args.parameters == u"1" || args.parameters == u"2") {
        const std::vector<int32_t>& order = controls.FocusOrder();
        if (order.empty())
            return 0;
        const int32_t focused = FocusedControlId(controls);
        const auto at = std::find(order.begin(), order.end(), focused);
        if (focused < 0 || at == order.end()) {
            target = order.front();
        } else {
            const size_t index = static_cast<size_t>(at - order.begin());
            if (args.parameters == u"1")
                target = index + 1 < order.size() ? order[index + 1] : order.front();
            else
                target = index > 0 ? order[index - 1] : order.back();
        }
    } else {
        target = ReferenceId(u"CTRL(", args.parameters);
    }

    ControlBase* control = FindFocusTarget(controls, target);
    if (control == nullptr) {
        controls.ForEachLooper([&](ControlBase&, LooperItems& items) {
            if (control == nullptr)
                if (ControlContainer* item = items.GetCurrentItem())
                    control = FindFocusTarget(*item, target);
        });
    }
    if (control == nullptr)
        return 0;
    GiveFocus(*control);
    // A focus that the page's opening actions chose is not replaced by the default one.
    page->initialised = false;
    return 0;
}

std::int32_t CmdStopControlFilling(CMyFormDlg* page, CommandArgs args)
{
    if (page == nullptr || page->Controls() == nullptr)
        return 0;
    const int32_t id = ReferenceId(u"CTRL(", SplitFields(args.parameters, 1)[0]);
    for (ControlType type : {ControlType::Table, ControlType::Looper}) {
        for (const auto& control : OfType(*page->Controls(), type)) {
            if (control->id == id) {
                control->RequestStopFilling();
                return 0;
            }
        }
    }
    return 0;
}

std::int32_t CmdStopSpeaking(CMyFormDlg* page, CommandArgs args)
{
    return StopVoice(page, args, false, &VoiceStops::StopSpeaking, u"1.347;");
}

std::int32_t CmdStopRecognizer(CMyFormDlg* page, CommandArgs args)
{
    return StopVoice(page, args, true, &VoiceStops::StopRecognition, u"1.352;");
}

std::int32_t CmdStopAudioRecording(CMyFormDlg* page, CommandArgs args)
{
    return StopVoice(page, args, true, &VoiceStops::StopAudioRecording, u"1.1190;");
}

std::int32_t CmdStopNetlog(CMyFormDlg* page, CommandArgs)
{
    AppState* state = page != nullptr ? page->appState : nullptr;
    if (state == nullptr)
        return 0;
    state->netLogStopRequest = true;
    {
        const platform::RunEndNoUnwinding noUnwinding;  // a wait for the logging to end, as a join
        while (state->netLogBusy.load())
            ui::SleepServingSent(200);
    }
    StopNetlogDrivers();
    ui::SleepServingSent(250);
    return 0;
}
