// The link of the text-protocol RFID reader: one TCP connection held in the application
// state, the request and answer exchange (an answer ends at its first pause) and the
// grammar that cuts an answer into lines. The commands are in TextReaderCommands.cpp.
#pragma once

#include "foundation/CommandArgs.h"
#include "platform/CString.h"

#include <cstdint>
#include <vector>

class AppState;
class CMyFormDlg;

namespace rfid {

// An answer is cut here: a reader that never stops sending cannot fill the memory.
// differs: reader-lengths-bounded
constexpr int kTextAnswerMaximumBytes = 1 << 20;
// With a time-out of 0 or less, the wait for the first byte of an answer.
constexpr int64_t kTextFirstByteWaitMs = 5000;

// Sends the command (unchanged; the caller adds the line end) and reads the answer into
// `answer`. A failed send records -913 and leaves the answer as it was; returns false then.
bool RfidTextSendCommand(CMyFormDlg* page, const CString& command, CString& answer, const CommandArgs& args);

// Shuts the reader socket down both ways, closes it and marks the link not connected.
void CloseRfidTextSocket(AppState& state);

// The complete lines (each followed by CR LF) of an answer, upper-cased; text after the
// last CR LF is not a line.
std::vector<CString> RfidTextAnswerLines(const CString& answer);

}  // namespace rfid
