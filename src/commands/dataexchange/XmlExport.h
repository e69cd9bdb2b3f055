// XML export of queries (action 433): the export structure's level definitions each run
// a query and write an element per result row, whose attributes and child elements are
// expressions over the current rows of this and the enclosing levels; items may nest
// another level's text. The finished text goes to a file or a reference.
#pragma once

#include "actions/ActionPage.h"
#include "foundation/CommandArgs.h"

#include <cstdint>

class CMyFormDlg;

int32_t CmdExportQueryToXml(CMyFormDlg* page, CommandArgs args);  // 433

namespace dataexchange {

int32_t ExportQueryToXml(ActionPage& page, CommandArgs args);

}  // namespace dataexchange
