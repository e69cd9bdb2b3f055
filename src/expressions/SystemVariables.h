// System variables and constants: an operand without "(" whose upper-cased head equals
// one of the names (TRUE, ERRORCODE, PI, QFOLDER ...) has that name's value, read at the
// moment of evaluation from the run's context, the page and the application state.
#pragma once

#include "expressions/ExpressionEnvironment.h"

// The version text Q_VERSION gives.
constexpr char16_t kQVersion[] = u"V4.0.0 2020-01-27";

// The number of names of the list (POPUP, listed last, is also the one exact name of the
// function table).
constexpr int kSystemVariableCount = 39;

// The value of the system variable the whole head names; false when it names none.
bool EvaluateSystemVariable(const OperandCall& call, CString& value);
