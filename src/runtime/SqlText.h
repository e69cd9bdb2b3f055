// Small helpers of the runtime's own SQL texts: names quoted as identifiers, so that a
// name from a project or an action parameter can never end the name and add SQL of its
// own. Values go into statements as parameters (`Query::ExecuteWithValues`).
#pragma once

#include "platform/CString.h"

// "name" with every double quote doubled.
CString QuoteIdentifier(const CString& name);
// A schema prefix ("Proj." or empty) as a quoted name with its point ("\"Proj\"." or empty).
CString QuoteSchemaPrefix(const CString& prefix);

// A text that reads as a whole integer (blanks around, optional sign, digits), given in
// its plain form for an SQL text; empty when it is no such integer. Numeric ids are put
// into statements this way, everything else as a parameter.
CString IntegerLiteral(const CString& text);
// The same for a decimal number (digits with at most one point; no exponent), up to
// this many characters.
constexpr int kLongestNumberLiteral = 64;
CString NumberLiteral(const CString& text);
