// The host's print server (CUPS, reached through libcups: its default socket, or the
// server that CUPS_SERVER names): whether it answers, and one document handed to a queue
// as a print job. No shell and no external program is involved.
#pragma once

#include "platform/CString.h"

#include <cstdint>
#include <vector>

namespace platform {

// True when the print server accepts a connection.
bool PrintServerAvailable();

// Sends one PDF document as a job titled `title` to the queue (empty: the server's
// default destination). The job's id (> 0), or 0 with the reason in `error`.
int SubmitPdfJob(const CString& queue, const CString& title, const std::vector<uint8_t>& document, CString& error);

}  // namespace platform
