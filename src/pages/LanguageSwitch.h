// The language switch (action 280): copies the labels of one language from MFLBL over
// the texts of the design tables (pages, controls, Table and Looper columns, fixed list
// items and plane titles) of the project and of every attached linked project, records
// the language as DEF_LANG and makes it durable, all inside one savepoint, so that
// either everything changes or nothing does. Nothing on screen changes.
#pragma once

#include "foundation/CommandArgs.h"

#include <cstdint>

class CMyFormDlg;

// The savepoint the switch runs in.
inline constexpr const char16_t* kLanguageSavepoint = u"_ZQ_SetLanguage_QZ_";

// Field 1 is a numeric expression giving the language id ("1" when it reads below 1).
// The context's error record is cleared on success and filled on failure; returns 0.
int32_t CmdSetLanguage(CMyFormDlg* page, CommandArgs args);
