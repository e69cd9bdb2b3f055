// Commands 306 and 307: encipher and decipher a file into a file, or a text into a
// variable, with the program's cipher container and a password; the encrypt command's
// access-coded passwords run the fiscal module's operations instead.
#pragma once

#include "foundation/CommandArgs.h"

#include <cstdint>

class CMyFormDlg;

int32_t CmdEncrypt(CMyFormDlg* page, CommandArgs args);  // 306
int32_t CmdDecrypt(CMyFormDlg* page, CommandArgs args);  // 307
