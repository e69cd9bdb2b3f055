// JSON export of queries (action 568): the export structure's level definitions each run
// a query and make an array of objects, an array of values or one object of its rows;
// members are expressions over the current rows of this and the enclosing levels and may
// hold another level's JSON. The finished text goes to a file or a reference.
#pragma once

#include "actions/ActionPage.h"
#include "foundation/CommandArgs.h"

#include <cstdint>

class CMyFormDlg;

int32_t CmdExportQueryToJson(CMyFormDlg* page, CommandArgs args);  // 568

namespace dataexchange {

int32_t ExportQueryToJson(ActionPage& page, CommandArgs args);

}  // namespace dataexchange
