// The GS1 data command (action 58): splits GS1 element data, as a scanner delivers it,
// element by element with the application identifier table, and stores the values of
// the AIs that the action asks for into the references it names. The walk over the data
// is a function of its own, so that it can be checked without a page.
#pragma once

#include "actions/ActionPage.h"
#include "foundation/CommandArgs.h"
#include "platform/CString.h"
#include "symbols/Gs1AiTable.h"

#include <cstdint>
#include <utility>
#include <vector>

class CMyFormDlg;

// The group separator that scanners send for FNC1; the default end of a variable-length
// value.
constexpr char16_t kGs1GroupSeparator = u'\x1D';

// One requested AI and the reference that receives its value.
struct Gs1Request {
    CString reference;
    CString ai;
};

// Walks the data and returns, in order, every (request index, value) to store. A value
// ends at its fixed length, at `separator`, or at the AI's maximum length; 310n to 369n
// and 390n to 393n get a decimal point before their last n digits. Data that does not
// begin with a known AI ends the walk; what was found before it stays.
std::vector<std::pair<size_t, CString>> ParseGs1Data(const Gs1AiTable& table, CString data, char16_t separator,
                                                     const std::vector<Gs1Request>& requests);

// The parameter: data expression, requests (groups of reference, U+0005 and AI,
// separated by U+0004; an AI that does not begin with a digit is an expression) and the
// separator's character code (1 to 255, else 29). Reports nothing.
int32_t CmdParseGs1(ActionPage& page, CommandArgs args);
int32_t CmdParseGs1(CMyFormDlg* page, CommandArgs args);
