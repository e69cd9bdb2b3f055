// The XML import (action 434): an XML text from a file or an expression, walked level by
// level as the export structure says; each level writes one row per row element into
// its table from attributes, child elements, expressions and elements of enclosing
// rows, and hands child elements to nested levels.
#pragma once

#include "actions/ActionPage.h"
#include "foundation/CommandArgs.h"

#include <cstdint>

class CMyFormDlg;

int32_t CmdImportXmlToTable(CMyFormDlg* page, CommandArgs args);  // 434
int32_t CmdImportXmlToTable(ActionPage& page, CommandArgs args);
