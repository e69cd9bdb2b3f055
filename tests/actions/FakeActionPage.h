// A page for the interpreter's tests: records what the executor asks of it, holds the
// application state's part (globals, shared record and counters, project database) and
// can lose its window in the middle of a list, after which every touch is counted.
#pragma once

#include "actions/ActionPage.h"
#include "runtime/Variables.h"

#include <string>
#include <vector>

class FakeActionPage : public ActionPage {
public:
    FakeActionPage()
    {
        environment.globals = &globals;
        environment.errorRecord = &sharedErrors;
        environment.recordCount = &sharedRecordCount;
        environment.popupResult = &sharedPopupResult;
    }

    CMyFormDlg* CommandPage() override { return Touch(), nullptr; }
    ActionEnvironment& Environment() override { return Touch(), environment; }
    CString GetPageIdText() const override { return Touch(), pageIdText; }
    CString GetProjectPrefix() const override { return Touch(), projectPrefix; }
    bool AreEventsEnabled() const override { return Touch(), eventsEnabled; }
    void SuspendIdleTimer() override { Note("suspend"); }
    void ResumeIdleTimer() override { Note("resume"); }
    bool IsGoToTarget() const override { return Touch(), goToTarget; }
    void EndDialog(int32_t closeCode) override { Note("end dialog " + std::to_string(closeCode)); }
    bool TakeRepaintRequest() override
    {
        Touch();
        const bool requested = repaintRequested;
        repaintRequested = false;
        return requested;
    }
    CString TakeChangedControls() override
    {
        Touch();
        const CString list = changedControls;
        changedControls.Empty();
        return list;
    }
    void InvalidatePage() override { Note("invalidate page"); }
    void RelayoutLoopers(int32_t id) override { Note("relayout " + std::to_string(id)); }
    void InvalidateControl(int32_t id) override { Note("invalidate " + std::to_string(id)); }
    void SetActionSetTimerRunning(int32_t timer) override { Note("timer running " + std::to_string(timer)); }
    void ActionSetTimerFinished(int32_t timer, const CString& eventCode) override
    {
        Note("timer finished " + std::to_string(timer) + " " + eventCode.ToUtf8());
    }

    // The window goes away (as when a command closed the page).
    void CloseWindow()
    {
        closed = true;
        ReleaseLifetime();
    }

    GlobalVariables globals;
    ErrorRecord sharedErrors;
    int32_t sharedRecordCount = 0;
    int32_t sharedPopupResult = 0;
    ActionEnvironment environment;
    CString pageIdText = u"7";
    CString projectPrefix;
    bool eventsEnabled = true;
    bool goToTarget = false;
    bool repaintRequested = false;
    CString changedControls;

    std::vector<std::string> calls;
    bool closed = false;
    mutable int touchesAfterClose = 0;

private:
    void Touch() const
    {
        if (closed)
            ++touchesAfterClose;
    }
    void Note(const std::string& call)
    {
        Touch();
        calls.push_back(call);
    }
};
