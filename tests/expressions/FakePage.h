// A page for the expression tests: a run context, variable tables, controls by number and name,
// declared variable names, a few system variables, two functions and a record of the
// message boxes. Stored texts are written with "¤" standing for the marker.
#pragma once

#include "actions/ExecutionContext.h"
#include "expressions/EvaluateExpression.h"
#include "expressions/ExpressionEnvironment.h"
#include "expressions/StoredExpression.h"

#include <map>
#include <vector>

// "¤" to the marker U+0011.
inline CString Stored(const char16_t* text)
{
    CString stored(text);
    stored.Replace(CString(u"¤"), CString(u'\x11'));
    return stored;
}

struct FakeControl {
    CString value;
    int inputType = 1;
};

class FakePage : public ExpressionEnvironment {
public:
    ExecutionContext context;  // without a project table: VAR reads the page's globals
    VariableTable globalVariables{kGlobalVariableCount};
    VariableTable localVariables{kLocalVariableCount};
    std::map<int, FakeControl> controls;
    std::map<CString, int> controlNames;
    std::map<CString, int> globalNames;
    std::map<CString, int> localNames;
    std::map<CString, CString> systemVariables;
    std::vector<CString> messages;
    std::vector<CString> tablesAdded;

    void SetGlobal(int index, const char16_t* value, uint8_t flag) { globalVariables.Set(index, value, true, flag); }
    void SetRun(int index, const char16_t* value, uint8_t flag) { context.SetTemporary(index, value, true, flag); }
    ExecutionContext* Context() { return &context; }
    void SetLocal(int index, const char16_t* value, uint8_t flag) { localVariables.Set(index, value, true, flag); }

    const VariableTable* GetApplicationVariables() const override { return &globalVariables; }
    const VariableTable* GetLocalVariables() const override { return &localVariables; }

    bool GetControlValue(int controlNumber, CString& value) override
    {
        const auto found = controls.find(controlNumber);
        if (found == controls.end())
            return false;
        value = found->second.value;
        return true;
    }
    int GetControlInputType(int controlNumber) override
    {
        const auto found = controls.find(controlNumber);
        return found == controls.end() ? -1 : found->second.inputType;
    }
    int FindControlIdByName(const CString& name) override { return Lookup(controlNames, name); }
    int FindVariableIndexByName(const CString& name, bool local, const ExecutionContext*) override
    {
        return Lookup(local ? localNames : globalNames, name);
    }

    // The page's own values first, then the language's list.
    bool GetSystemVariable(const OperandCall& call, CString& value) override
    {
        const auto found = systemVariables.find(call.head);
        if (found == systemVariables.end())
            return ExpressionEnvironment::GetSystemVariable(call, value);
        value = found->second;
        return true;
    }

    // ARGS(a, b, ...) (the arguments' values joined by "|"), each argument evaluated as
    // text one level deeper; every other name goes to the built-in functions.
    bool EvaluateFunction(const OperandCall& call, CString& value) override
    {
        if (!call.head.View().starts_with(u"ARGS("))
            return ExpressionEnvironment::EvaluateFunction(call, value);
        const int open = call.operand.Find(u'(');
        const CString inner = call.operand.Mid(open + 1, call.operand.GetLength() - open - 2);
        const std::vector<CString> arguments = SplitChain(inner, call.argumentSeparator);
        value.Empty();
        for (size_t index = 0; index < arguments.size(); ++index) {
            if (index > 0)
                value += u'|';
            value += EvaluateExpression(*this, arguments[index], call.context, call.depth + 1, kEvaluateText,
                                        call.options);
        }
        return true;
    }

    void AddTableToFromClause(CString* sqlText, const CString& table, bool, bool, const CString&) override
    {
        if (sqlText != nullptr)
            tablesAdded.push_back(table);
    }

    void ShowMessage(const CString& text) override { messages.push_back(text); }

private:
    static int Lookup(const std::map<CString, int>& names, const CString& name)
    {
        const auto found = names.find(name);
        return found == names.end() ? -1 : found->second;
    }
};
