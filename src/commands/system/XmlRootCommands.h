// Commands that read the root element of an XML text a project holds: one attribute's
// value (273), the content (274) and the attribute names with their count (275).
#pragma once

#include "foundation/CommandArgs.h"

#include <cstdint>

class CMyFormDlg;

int32_t CmdXmlRootAttribute(CMyFormDlg* page, CommandArgs args);       // 273
int32_t CmdXmlRootContent(CMyFormDlg* page, CommandArgs args);         // 274
int32_t CmdXmlRootAttributeNames(CMyFormDlg* page, CommandArgs args);  // 275
