// The acceptance harness: a fixture project whose first page does its work in its
// OpenForm (X4) actions and notes what it found in the data table FOUND, run to its end
// as the program runs it (the launcher with the project on its command line, the project
// loop, the real page windows, controls, commands and databases), message boxes answered
// by the window layer's script. Builders for action rows and stored expressions keep the
// projects readable; the tests read the data database back with plain SQL.
#pragma once

#include "platform/CString.h"
#include "platform/ui/MessageBox.h"
#include "support/ProjectFixture.h"

#include <gtest/gtest.h>

#include <initializer_list>
#include <string>
#include <utility>
#include <vector>

namespace acceptance {

// ---- Parameter texts ----------------------------------------------------------------------------

// Fields of a parameter text (U+0002), items of a list field (U+0004) and parts of an
// item (U+0005).
CString Fields(std::initializer_list<CString> fields);
CString Items(std::initializer_list<CString> items);
CString Parts(std::initializer_list<CString> parts);

// ---- Stored expressions -------------------------------------------------------------------------

// A quoted text literal.
CString Text(const CString& literal);
// A chain of operands and operators of one separator class at one depth, e.g.
// Chain(1, {u"VAR(1)", u"+", u"2"}) for VAR(1) + 2.
CString Chain(int separatorClass, std::initializer_list<CString> pieces, int depth = 1);
// Concatenation or arithmetic (class 1), a comparison (class 3), AND/OR (class 4).
CString Calc(std::initializer_list<CString> pieces, int depth = 1);
CString Compare(const CString& left, const CString& comparison, const CString& right, int depth = 1);
CString Logic(std::initializer_list<CString> pieces, int depth = 1);
// A call of a built-in function whose operand stands at `depth`, e.g.
// Function(u"LEFT", {u"TVAR(1)", u"2"}); separators inside an argument are one deeper.
CString Function(const CString& name, std::initializer_list<CString> arguments, int depth = 1);

// ---- Action lists -------------------------------------------------------------------------------

// Value types of the statement builder's column items.
inline constexpr const char16_t* kTextValue = u"1";
inline constexpr const char16_t* kNumberValue = u"2";

struct ColumnValue {
    CString column;
    CString type;        // kTextValue or kNumberValue
    CString expression;  // a stored expression
};

// The action list of one event of a page, built in order: each call adds one MFACT row.
class ActionList {
public:
    ActionList(testing_support::ProjectFixture& project, int pageId, const CString& event = u"X4",
               int controlId = -2);

    ActionList& Add(int code, const CString& parameter);
    // The action id (ACTIDA) of the row added last.
    int LastActionId();

    // 33: the value of an expression into a reference, as text or as a number.
    ActionList& Assign(const CString& target, bool text, const CString& expression);
    // 22 kind 1: one row into a data table, single quotes in values doubled.
    ActionList& Insert(const CString& table, const std::vector<ColumnValue>& values);
    // 59: an SQL text (a stored expression) on the data database; its first row into
    // the targets (references separated by U+0004).
    ActionList& ExecuteSql(const CString& sql, const CString& targets = CString());
    // A row of FOUND: the name and the text value of an expression.
    ActionList& Note(const CString& name, const CString& expression);
    // Flow codes.
    ActionList& If(const CString& condition);
    ActionList& IfError();
    ActionList& ElseIf(const CString& condition);
    ActionList& Else();
    ActionList& EndIf();
    ActionList& While(const CString& condition);
    ActionList& EndWhile();
    ActionList& Break();
    ActionList& Continue();
    ActionList& Loop(const CString& parameter);
    ActionList& EndLoop();
    // 16: closes every page of the project (close code 5), which ends the run.
    ActionList& CloseAllPages();

private:
    testing_support::ProjectFixture& m_project;
    int m_pageId;
    CString m_event;
    int m_controlId;
    int m_order = 0;
};

// ---- Running a project --------------------------------------------------------------------------

// What the findings table holds, in the order the project wrote it.
using Findings = std::vector<std::pair<std::string, std::string>>;

class AcceptanceTest : public testing::Test {
protected:
    // The program's start-up: headless display, control classes, the database commands'
    // hooks and the page services (the page windows as first pages).
    static void SetUpTestSuite();
    static void TearDownTestSuite();
    // The first page (1, with OpenForm actions) and the findings table FOUND.
    void SetUp() override;
    void TearDown() override;

    // The OpenForm actions of the first page.
    ActionList OpenForm() { return ActionList(project, 1); }

    // Runs the project as the program does until the project loop ends. The message
    // boxes take `answers` in order (0: the box's default button); a box beyond them is
    // answered with its default button too, and fails the test, as does a first page that
    // its own actions did not close (the harness then closes it). The boxes shown.
    std::vector<ui::MessageBoxRecord> RunToEnd(const std::vector<int>& answers = {});

    // The rows of FOUND, oldest first.
    Findings ReadFindings();

    testing_support::ProjectFixture project{u"Accept"};
};

}  // namespace acceptance
