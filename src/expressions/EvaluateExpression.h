// The expression front end: a text-valued field of an action parameter (or any stored
// expression read as text) to its value. It cuts the arithmetic chain of its depth, whose
// only operator here is "+", and joins the values of the operands as they are.
#pragma once

#include "expressions/ExpressionEnvironment.h"

#include <memory>
#include <utility>

// The empty text for an empty expression; a text without the marker is one operand.
// Any operator other than "+" shows its message and skips its operand. Commands call
// it at depth 1 with type 1.
CString EvaluateExpression(ExpressionEnvironment& page, const CString& expression, ExecutionContext* context, int depth,
                           int type, const ExpressionOptions& options = {});

// A text value as an evaluation gives it: the stored text of a variable, shared with its
// slot (no copy, however long; it stays as it was when the slot is stored again), or a
// text the evaluation made. Read it through * and ->, while the value lives.
class TextValue {
public:
    TextValue() = default;
    explicit TextValue(CString made) : m_made(std::move(made)) {}
    explicit TextValue(std::shared_ptr<const CString> stored) : m_stored(std::move(stored)) {}

    const CString& operator*() const { return m_stored ? *m_stored : m_made; }
    const CString* operator->() const { return &**this; }

private:
    std::shared_ptr<const CString> m_stored;
    CString m_made;
};

// As EvaluateExpression; an expression that is one variable reference (TVAR(n), VAR(n),
// LVAR(n)) gives the variable's stored text itself, so what reads part of a long
// variable costs what it reads.
TextValue EvaluateExpressionShared(ExpressionEnvironment& page, const CString& expression, ExecutionContext* context,
                                   int depth, int type, const ExpressionOptions& options = {});
