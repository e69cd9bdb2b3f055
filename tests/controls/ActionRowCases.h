// Tables of cases of action rows on the real page of a fixture project: each case's rows
// go into MFACT as page 1's AfterOpenForm actions (X13), followed by rows that copy the
// error record into variables through ERRORCODE, ERRORMSG and IERRORCODE, a probe that
// checks the effect while the page is still up, and the close of the page. The real
// executor, page, controls, condition evaluator and databases run them.
#pragma once

#include "ControlTestSupport.h"

#include "runtime/ErrorRecord.h"

#include <functional>
#include <string>
#include <vector>

namespace controls_test {

using FieldValues = testing_support::FieldValues;

// One action: its code and its parameter text (fields separated by U+0002).
struct ActionRow {
    int code;
    CString parameters;
};

// The error record the rows leave, as ERRORCODE, ERRORMSG and IERRORCODE read it.
struct ExpectedError {
    int32_t code = 0;
    const char16_t* message = nullptr;   // null: not checked
    const char16_t* location = nullptr;  // null: not checked
};

struct ActionCase {
    std::string name;
    std::vector<ActionRow> rows;
    // Runs while the page is up, after the rows (may be empty).
    std::function<void(CMyFormDlg&)> check{};
    ExpectedError error{};
    // Runs before the page opens (may be empty): state the rows need.
    std::function<void()> before{};
    // Runs after the page closed (may be empty): data read back with plain SQL.
    std::function<void()> after{};
    // The close code of the root page.
    int32_t closeCode = 0;
};

// Joins parameter fields with U+0002.
inline CString Fields(std::initializer_list<CString> fields)
{
    CString text;
    bool first = true;
    for (const CString& field : fields) {
        if (!first)
            text += kSeparator;
        text += field;
        first = false;
    }
    return text;
}

// Two operands joined by an operator of the first chain class ("+", "-", "*", "/": arithmetic
// in a numeric context, "+" joins texts), in the stored form the designer writes.
inline CString Chain(const CString& left, const CString& op, const CString& right)
{
    return left + u"\x11" u"101" + op + u"\x11" u"101" + right;
}

class ActionRowTest : public ControlPageTest {
protected:
    // The probe moves to a code no project row here uses for its own command, so that the
    // message box (5) and the no-effect codes (530, 545) run as bound.
    static constexpr int kCheckProbe = 4;
    static constexpr int kErrorCodeVariable = 997;
    static constexpr int kErrorMessageVariable = 998;
    static constexpr int kErrorLocationVariable = 999;

    void SetUp() override
    {
        ControlPageTest::SetUp();
        SetProbeCode(kCheckProbe);
    }

    // Page 1, the first page, with the OpenForm and AfterOpenForm events and `events`.
    void AddCasePage(const FieldValues& extra = {}, const CString& events = CString())
    {
        CString list = CString(u"X4") + kSeparator + u"X13";
        if (!events.IsEmpty())
            list += kSeparator + events;
        FieldValues fields = {{u"PAGEVN", list}};
        fields.insert(fields.end(), extra.begin(), extra.end());
        project.AddPage(1, u"Cases", true, fields);
    }

    CString Var(int index) { return state.globals.MainTable().GetValue(index); }
    uint8_t VarFlag(int index) { return state.globals.MainTable().GetFlag(index); }
    void SetVar(int index, const CString& value, uint8_t flag = kVariableText)
    {
        state.globals.MainTable().Set(index, value, true, flag);
    }

    // Runs each case on a run of its own of page 1 (the project is opened first when it
    // is not yet); rows a case added to MFACT are removed after it.
    void RunCases(const std::vector<ActionCase>& cases)
    {
        if (state.projectDatabase == nullptr)
            OpenProject();
        for (const ActionCase& c : cases) {
            SCOPED_TRACE(c.name);
            const testing_support::Rows mark = project.QueryProject(u"Select Coalesce(Max(ACTIDA), 0) From MFACT");
            int order = 0;
            for (const ActionRow& row : c.rows)
                project.AddAction(1, -2, u"X13", ++order, row.code, row.parameters);
            // The error record as the project reads it.
            project.AddAction(1, -2, u"X13", ++order, 33,
                              Fields({u"VAR(" + IntToString(kErrorCodeVariable) + u")", u"2", u"ERRORCODE"}));
            project.AddAction(1, -2, u"X13", ++order, 33,
                              Fields({u"VAR(" + IntToString(kErrorMessageVariable) + u")", u"1", u"ERRORMSG"}));
            project.AddAction(1, -2, u"X13", ++order, 33,
                              Fields({u"VAR(" + IntToString(kErrorLocationVariable) + u")", u"1", u"IERRORCODE"}));
            project.AddAction(1, -2, u"X13", ++order, kCheckProbe, u"check");
            project.AddAction(1, -2, u"X13", ++order, 23, u"");
            project.Close();

            bool checked = false;
            Probe(u"check", [&](CMyFormDlg& page) {
                checked = true;
                EXPECT_EQ(Var(kErrorCodeVariable), IntToString(c.error.code));
                if (c.error.message != nullptr) {
                    EXPECT_EQ(Var(kErrorMessageVariable), CString(c.error.message));
                }
                if (c.error.location != nullptr) {
                    EXPECT_EQ(Var(kErrorLocationVariable), CString(c.error.location));
                }
                if (c.check)
                    c.check(page);
            });
            ClearError(&state.sharedError);
            if (c.before)
                c.before();
            EXPECT_EQ(RunRoot(), c.closeCode);
            if (c.closeCode == 0) {
                EXPECT_TRUE(checked) << "the rows did not reach the check";
            }
            if (c.after)
                c.after();
            project.QueryProject(u"Delete From MFACT Where ACTIDA > ?", {mark.empty() ? CString(u"0") : mark[0][0]});
            project.Close();
        }
    }
};

}  // namespace controls_test
