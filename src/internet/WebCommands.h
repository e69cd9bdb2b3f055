// The web service commands of the action language: the SOAP call (270), which maps the
// XML answer into references by element paths, and the HTTP request (279), which stores
// the answer as its encoding reads it. Both run through the web request engine.
#pragma once

#include "foundation/CommandArgs.h"
#include "platform/CString.h"

#include <cstdint>
#include <string>

class CMyFormDlg;

namespace internet {
// Stores into each entry's target what its path selects in the answer (kinds 2 and 3
// start at the root, others at the SOAP Envelope).
void MapSoapAnswer(CMyFormDlg& page, const CommandArgs& args, const std::string& answerBytes, int kind,
                   const CString& mapping, const CString& notFound);
}  // namespace internet

int32_t CmdSoapCall(CMyFormDlg* page, CommandArgs args);     // 270
int32_t CmdHttpRequest(CMyFormDlg* page, CommandArgs args);  // 279
