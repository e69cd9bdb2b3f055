// Query export to a text file (action 246): one line per result row, a record start and
// end text around fields that are either separated or of fixed width, each field laid
// out by its kind (text, number, date, time, date-time).
#pragma once

#include "actions/ActionPage.h"
#include "foundation/CommandArgs.h"

#include <cstdint>

class CMyFormDlg;

int32_t CmdExportQueryToText(CMyFormDlg* page, CommandArgs args);  // 246

namespace dataexchange {

int32_t ExportQueryToText(ActionPage& page, CommandArgs args);

}  // namespace dataexchange
