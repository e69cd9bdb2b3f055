// The references that command parameters share: the text of a NAME(...) field, the
// design-table prefix of a PRJ( field and numbers as SQL takes them. Every command
// library reads its SYN( DBPRF( TBL( PRJ( fields with these.
#pragma once

#include "actions/ActionPage.h"
#include "foundation/CommandArgs.h"
#include "platform/CString.h"

namespace command_references {

// The text between "NAME(" and ")" when the field has exactly that form; empty otherwise.
CString ReferenceName(const CString& field, const char16_t* keyword);

// The project prefix of a PRJ( field: the running prefix (the context's, else the page's)
// when it names none, the empty text when it names the running (main) project, else the
// name and ".".
CString ProjectPrefixOf(ActionPage& page, const CommandArgs& args, const CString& projectField);

// A number as written into SQL: blanks around removed, "" gives "0", a leading "."
// gets "0" in front. False when what remains is not a plain decimal number (sign,
// digits, at most one point, an optional exponent), so it never adds SQL of its own.
bool NumberLiteral(const CString& value, CString& literal);

// A profile number as written into SQL: blanks around removed, then a sign, digits and an
// optional fraction. False for anything else, the empty text included.
bool ProfileNumberLiteral(const CString& value, CString& literal);

}  // namespace command_references
