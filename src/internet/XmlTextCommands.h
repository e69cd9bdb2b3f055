// The XML text commands of the action language: an element of a document (271) or of a
// fragment (277), the names of the root's children (272) or of a fragment's top-level
// elements (278), and the root's name (276). Each parses the text it is given afresh.
#pragma once

#include "foundation/CommandArgs.h"

#include <cstdint>

class CMyFormDlg;

int32_t CmdXmlGetElement(CMyFormDlg* page, CommandArgs args);            // 271
int32_t CmdXmlListElements(CMyFormDlg* page, CommandArgs args);          // 272
int32_t CmdXmlGetRootName(CMyFormDlg* page, CommandArgs args);           // 276
int32_t CmdXmlFragmentGetElement(CMyFormDlg* page, CommandArgs args);    // 277
int32_t CmdXmlFragmentListElements(CMyFormDlg* page, CommandArgs args);  // 278
