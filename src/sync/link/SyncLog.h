// The synchronisation log \LogSinc.txt of the working folder, which the link and the data
// transfer append their notes to.
#pragma once

#include "platform/CString.h"

class AppState;

// Appends the low byte of each character of the text to the synchronisation log file
// \LogSinc.txt of the working folder; nothing is reported.
void AppendToSyncLog(const AppState& appState, const CString& text);
