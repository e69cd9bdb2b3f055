// What the page command tests share: a page fixture whose probe runs on code 530 (so
// that the real message box, code 5, is free), and a runner that calls a command
// through the command table as the executor does, with a context that shares the
// application state's error record and counters.
#pragma once

#include "PageTestSupport.h"

#include "actions/CommandTable.h"
#include "actions/ExecutionContext.h"
#include "actions/PageReturnValues.h"
#include "controls/CMyButton.h"
#include "controls/CMyEdit.h"
#include "foundation/Conversions.h"
#include "pages/ControlFactory.h"
#include "platform/ui/MessageQueue.h"

#include <initializer_list>
#include <memory>

namespace pages_test {

inline CString EventList(std::initializer_list<const char16_t*> codes)
{
    CString list;
    for (const char16_t* code : codes) {
        if (!list.IsEmpty())
            list += kSeparator;
        list += code;
    }
    return list;
}

class PageCommandTest : public PageProjectTest {
protected:
    static constexpr int kCommandProbe = 530;

    void SetUp() override
    {
        PageProjectTest::SetUp();
        SetProbeCode(kCommandProbe);
        // The real Input and Button, so that read-only states, hints and limits exist.
        RegisterControlClass(static_cast<int32_t>(ControlType::Input), [] { return std::make_unique<CMyEdit>(); });
        RegisterControlClass(static_cast<int32_t>(ControlType::Button), [] { return std::make_unique<CMyButton>(); });
    }
    void TearDown() override
    {
        RegisterControlClass(static_cast<int32_t>(ControlType::Input), {});
        RegisterControlClass(static_cast<int32_t>(ControlType::Button), {});
        context.reset();
        PageProjectTest::TearDown();
    }

    // Calls the command bound to `code` on the page with the values of its rule.
    int32_t Run(CMyFormDlg& page, int code, const CString& parameters, int32_t controlId = kPageControlId,
                PageReturnValues* values = nullptr)
    {
        if (context == nullptr) {
            context = MakeExecutionContext(state.globals, page.projectPrefix);
            context->AttachRecords(&state.sharedError, &state.recordCount, &state.popupResult);
        }
        const CommandEntry* entry = FindCommandEntry(code);
        uint8_t ended = 0;
        const CommandCall call = CommandCallFor(entry->rule, controlId, &ended, values);
        return CallCommand(*entry, &page, CommandArgs{77, parameters, context.get()}, call);
    }

    CString Var(int index) { return state.globals.MainTable().GetValue(index); }
    void SetVar(int index, const CString& value) { state.globals.MainTable().Set(index, value, true, kVariableText); }

    std::unique_ptr<ExecutionContext> context;
};

}  // namespace pages_test
