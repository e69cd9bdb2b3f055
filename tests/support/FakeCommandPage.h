// A page for the tests of commands: the action interpreter's page and the evaluators'
// environment in one object, with controls by id and name (values, bindings), an LVAR
// table, table handles, the application state's part (globals, shared error record and
// counters, project and data databases, data-source host, settings) and the messages
// shown. Header only: tests that include it link the action interpreter.
#pragma once

#include "actions/ActionPage.h"
#include "actions/ExecutionContext.h"
#include "expressions/ExpressionEnvironment.h"
#include "runtime/AppState.h"
#include "runtime/TableHandle.h"
#include "runtime/Variables.h"

#include <functional>
#include <map>
#include <vector>

namespace testing_support {

// Stands in for a page while a command runs, keeping everything the command can read or change in
// public fields, so a test fills them beforehand and checks them afterwards. The interpreter's
// side and the evaluators' side are the same object: Expressions() returns the page itself, and
// both reach the same controls and local variables. The environment and each context from
// MakeContext point at the page's own error record and counters, so the page must outlive them.
// Calls about timers, repainting and dialogs do nothing and leave no trace to check.
class FakeCommandPage : public ActionPage, public ExpressionEnvironment {
public:
    FakeCommandPage()
    {
        // The environment gets addresses, not copies, so what a test later assigns to a field such
        // as numbers or flags is what a command finds there.
        environment.globals = &globals;
        environment.errorRecord = &errors;
        environment.recordCount = &recordCount;
        environment.popupResult = &popupResult;
        environment.projectFlags = &flags;
        environment.numberFormats = &numbers;
        environment.attachedDatabases = &attachedDatabases;
        environment.profileStamp = &profileStamp;
    }

    // A context of the page's project with the shared record and counters attached.
    std::unique_ptr<ExecutionContext> MakeContext()
    {
        auto context = MakeExecutionContext(globals, projectPrefix);
        // These are the objects the environment points at too, so an error or count written by
        // either route ends in one place.
        context->AttachRecords(&errors, &recordCount, &popupResult);
        return context;
    }

    // A control with a value (and, optionally, bindings).
    BoundControl& AddControl(int32_t id, const CString& name, const CString& value = CString())
    {
        BoundControl control;
        control.controlId = id;
        control.value = value;
        controls.push_back(control);
        // A repeated name moves to the newest id, while a repeated id adds a second control that
        // FindControl never reaches, as it stops at the first.
        names[name] = id;
        // The reference points into a vector: use it to set bindings before the next AddControl,
        // which may move the elements.
        return controls.back();
    }
    BoundControl* FindControl(int32_t id)
    {
        for (BoundControl& control : controls)
            if (control.controlId == id)
                return &control;
        return nullptr;
    }
    CString ControlValue(int32_t id)
    {
        const BoundControl* control = FindControl(id);
        // The marker text lets a check tell a missing control from one whose value is empty.
        return control != nullptr ? control->value : CString(u"<no control>");
    }

    // ---- ActionPage ----
    CMyFormDlg* CommandPage() override { return nullptr; }
    ActionEnvironment& Environment() override { return environment; }
    CString GetPageIdText() const override { return pageIdText; }
    CString GetProjectPrefix() const override { return projectPrefix; }
    bool AreEventsEnabled() const override { return true; }
    void SuspendIdleTimer() override {}
    void ResumeIdleTimer() override {}
    bool IsGoToTarget() const override { return false; }
    void EndDialog(int32_t) override {}
    bool TakeRepaintRequest() override { return false; }
    CString TakeChangedControls() override { return CString(); }
    void InvalidatePage() override {}
    void RelayoutLoopers(int32_t) override {}
    void InvalidateControl(int32_t) override {}
    void SetActionSetTimerRunning(int32_t) override {}
    void ActionSetTimerFinished(int32_t, const CString&) override {}

    ExpressionEnvironment& Expressions() override { return *this; }
    VariableTable* LocalVariableTable() override { return &localVariables; }
    // An unknown id gives false and creates no control.
    bool SetControlValue(int32_t id, const CString& value) override
    {
        BoundControl* control = FindControl(id);
        if (control == nullptr)
            return false;
        control->value = value;
        return true;
    }
    std::vector<TableHandle>* TableHandles() override { return &handles; }
    // Hands out a copy, so changes to the returned list do not reach the page; values are written
    // back through SetControlValue.
    std::vector<BoundControl> BoundControls() override { return controls; }

    // ---- ExpressionEnvironment ----
    const VariableTable* GetApplicationVariables() const override { return &globals.MainTable(); }
    const VariableTable* GetLocalVariables() const override { return &localVariables; }
    // For an unknown id the result is false and value keeps what the caller had in it.
    bool GetControlValue(int id, CString& value) override
    {
        BoundControl* control = FindControl(id);
        if (control == nullptr)
            return false;
        value = control->value;
        return true;
    }
    int FindControlIdByName(const CString& name) override
    {
        // Looked up with find because indexing the map would add an unknown name with id 0; such a
        // name gives -1.
        const auto found = names.find(name);
        return found == names.end() ? -1 : found->second;
    }
    void ShowMessage(const CString& text) override { messages.push_back(text); }

    GlobalVariables globals;
    ErrorRecord errors;
    int32_t recordCount = 0;
    int32_t popupResult = 0;
    ProjectFlags flags;
    NumberFormats numbers;
    CString attachedDatabases;
    ProfileStamp profileStamp;
    ActionEnvironment environment;
    CString pageIdText = u"1";
    CString projectPrefix;
    VariableTable localVariables{kLocalVariableCount};
    std::vector<BoundControl> controls;
    // Filled by AddControl only: a control pushed straight into controls can be found by id but
    // not by name.
    std::map<CString, int32_t> names;
    std::vector<TableHandle> handles;
    // Texts in the order they were shown; nothing here clears them between commands.
    std::vector<CString> messages;
};

}  // namespace testing_support
