// The operand evaluator: one operand of a stored expression to its text value. It tells
// quoted texts, numbers, variable and control references, parenthesised sub-expressions,
// system variables and function calls apart by the operand's first characters; whatever
// matches nothing is its own value. System variables and built-in functions are the
// environment's (ExpressionEnvironment).
#pragma once

#include "expressions/ExpressionEnvironment.h"

// Names are recognised by this many leading characters of an operand.
constexpr int kOperandHeadLength = 21;

// Texts of the messages for dynamic names that are not found; the name stands between a
// double quote and the suffix.
constexpr char16_t kMissingControlPrefix[] = u"Trying to dynamically access control with name ";
constexpr char16_t kMissingControlSuffix[] =
    u"\", but no control with that name was found!\r\nPlease contact your software vendor to solve this problem.";
constexpr char16_t kMissingVariablePrefix[] = u"Trying to dynamically access variable with name ";
constexpr char16_t kMissingVariableSuffix[] =
    u"\", but no variable with that name was found!\r\nPlease contact your software vendor to solve this problem.";
constexpr char16_t kMissingLocalVariablePrefix[] = u"Trying to dynamically access local variable with name ";
constexpr char16_t kMissingLocalVariableSuffix[] =
    u"\", but no local variable with that name was found!\r\nPlease contact your software vendor to solve this "
    u"problem.";

// The value of one operand. `depth` is the depth of the chain the operand belongs to,
// `type` the evaluation type of a parenthesised operand (1 text, 2 numeric, 3 condition).
CString EvaluateOperand(ExpressionEnvironment& page, const CString& operand, ExecutionContext* context, int depth, int type,
                        const ExpressionOptions& options);

// The first 21 characters in upper case.
CString OperandHead(const CString& operand);

// Only digits, "+", "-" and "."; the empty text counts as a number.
bool IsNumberText(const CString& text);

// The integer between the name's "(" and the operand's final ")" (0 when the operand
// does not end with ")" or holds no number there).
int ReferenceIndex(const CString& operand, const char16_t* name);

// A value of a variable table; the empty text without a table or outside it.
CString ReadVariable(const VariableTable* table, int index);
