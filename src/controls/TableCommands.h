// The action language's commands on a Table of the current page: columns (show, hide,
// move, order, width, read the width, title), lines (insert or append, delete), cells
// (read, write, open the cell editor, select, search a column) and cell colours. They
// change the Table in memory only; writing rows to a database is the project's doing.
// Each takes the page and the action and leaves its result in the run's error record.
#pragma once

#include "foundation/CommandArgs.h"

#include <cstdint>

class CMyFormDlg;
class CMyListCtrl;

// The Table of the page with that control number: among the page's Tables first, then
// any control of that number (in the page or the items of its Loopers) that is a Table.
CMyListCtrl* FindPageTable(CMyFormDlg* page, int32_t controlId);

int32_t CmdTableCtrlSetColumnTitle(CMyFormDlg* page, CommandArgs args);   // 103
int32_t CmdTableCtrlSetColumnWidth(CMyFormDlg* page, CommandArgs args);   // 214
int32_t CmdSetTableColumnOrder(CMyFormDlg* page, CommandArgs args);       // 215
int32_t CmdTableCtrlInsertLine(CMyFormDlg* page, CommandArgs args);       // 216
int32_t CmdTableCtrlDeleteLine(CMyFormDlg* page, CommandArgs args);       // 217
int32_t CmdTableCtrlGetCell(CMyFormDlg* page, CommandArgs args);          // 218
int32_t CmdTableCtrlSetCell(CMyFormDlg* page, CommandArgs args);          // 219
int32_t CmdTableCtrlEditCell(CMyFormDlg* page, CommandArgs args);         // 232
int32_t CmdTableCtrlFind(CMyFormDlg* page, CommandArgs args);             // 237
int32_t CmdTableCtrlSelectCell(CMyFormDlg* page, CommandArgs args);       // 257
int32_t CmdTableCtrlSetColor(CMyFormDlg* page, CommandArgs args);         // 370
int32_t CmdTableCtrlGetColor(CMyFormDlg* page, CommandArgs args);         // 373
int32_t CmdTableCtrlGetColumnWidth(CMyFormDlg* page, CommandArgs args);   // 469
int32_t CmdTableCtrlColumnLayout(CMyFormDlg* page, CommandArgs args);     // 537
