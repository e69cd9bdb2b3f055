// The built-in functions of the expression language: the one ordered table of names,
// how a call's argument text is isolated and cut at the argument separator of its
// depth, and how each argument is taken (as text, integer, real, numeric text or raw)
// one level deeper. The functions themselves live by family in TextFunctions,
// DateFunctions, MathFunctions, ConversionFunctions, LookupFunctions and
// WebEscapeFunctions.
#pragma once

#include "expressions/EvaluateExpression.h"
#include "expressions/ExpressionEnvironment.h"

#include <string_view>

// The number of functions of the table ("POPUP" is a system variable and not counted).
constexpr int kBuiltInFunctionCount = 95;

// The arguments of one call, taken strictly from left to right, each once, at the
// moment the function asks for it. A request past the last argument gives the empty
// text (0 as a number); arguments beyond those a function takes are never evaluated.
class FunctionArguments {
public:
    // `name` is the function's name with its "("; the argument text is what lies
    // between it and the operand's final ")" (the empty text when the operand does not
    // end with ")").
    FunctionArguments(const OperandCall& call, std::u16string_view name);

    const OperandCall& Call() const { return m_call; }
    ExpressionEnvironment& Page() const { return m_call.page; }
    ExecutionContext* Context() const { return m_call.context; }

    // The next argument: raw (not evaluated), as a text expression, as a numeric
    // expression (its text), read as an integer or as a real.
    CString Raw();
    CString Text() { return EvaluateText(Raw()); }
    CString Numeric() { return EvaluateNumber(Raw()); }
    int Int();
    double Double();

    // The next argument as a text expression without a copy of a variable's text: a
    // function that reads part of a long variable (or its length) costs what it reads.
    TextValue SharedText() { return EvaluateShared(Raw()); }

    // The whole argument text as one argument (the forms marked W).
    CString WholeText() { return EvaluateText(m_text); }
    TextValue SharedWholeText() const { return EvaluateShared(m_text); }
    CString WholeNumeric() { return EvaluateNumber(m_text); }
    int WholeInt();

    // The number of arguments the text holds, without taking any.
    int Count() const;

    // A text evaluated one level below the call, as text (type 1) or as a number
    // (type 2), with the call's page, context and pass-through values.
    CString EvaluateText(const CString& expression) const;
    CString EvaluateNumber(const CString& expression) const;
    TextValue EvaluateShared(const CString& expression) const;

private:
    const OperandCall& m_call;
    CString m_text;
    int m_next = 0;     // where the next argument begins
    bool m_done = false;  // the last argument has been taken
};

using BuiltInFunction = CString (*)(FunctionArguments& arguments);

// Tests the head of the call against the names in table order (first match wins; a
// name matches when the head begins with it, "POPUP" only as the whole head) and
// evaluates the matching function. False when no name matches.
bool EvaluateBuiltInFunction(const OperandCall& call, CString& value);

// The table's entry for a head, in the table's order; null when none matches. `name`
// receives the matching name.
BuiltInFunction FindBuiltInFunction(std::u16string_view head, std::u16string_view* name = nullptr);
