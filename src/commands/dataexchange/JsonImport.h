// The JSON import (action 567): a JSON document from a file or a text, walked level by
// level as the import structure says; each level writes one row per item into its
// table, hands members to nested levels (rows of their own or columns merged into the
// current row) and fills columns from expressions or from enclosing items.
#pragma once

#include "actions/ActionPage.h"
#include "foundation/CommandArgs.h"

#include <cstdint>

class CMyFormDlg;

int32_t CmdImportJsonToTable(CMyFormDlg* page, CommandArgs args);  // 567
int32_t CmdImportJsonToTable(ActionPage& page, CommandArgs args);
