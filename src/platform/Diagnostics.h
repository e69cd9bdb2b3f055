// The program's lines on standard error (a headless run's windows and boxes, warnings, the
// reasons of an end): each goes into one bounded queue that a writer thread of its own
// drains, so that no thread that tells something (the page's least of all) ever waits for
// the reader of standard error. A reader that stopped reading (a stuck log, a parent that
// no longer reads its pipe) holds only the writer.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <string_view>

namespace platform {

// The longest text one call queues: a longer one keeps its first bytes (whole characters)
// and ends with a line saying how many were left out.
constexpr size_t kLongestDiagnostic = 64 * 1024;
// What the queue holds at most: texts, and their bytes together. A text that would pass
// either is dropped and counted; the count is written (`qclient: N lines for standard
// error were dropped: it did not take them in time`) before the next text that is queued
// once there is room again, and as the program ends.
constexpr size_t kDiagnosticQueueTexts = 1024;
constexpr size_t kDiagnosticQueueBytes = 1024 * 1024;

// Queues `text` (one line or more; a missing last line break is added) for standard
// error and returns at once.
void WriteDiagnostic(std::string_view text);
// The same for a text made as printf makes it (the C library's formatting: no numbers of
// the host's locale are written through it).
void WriteDiagnosticF(const char* format, ...) __attribute__((format(printf, 1, 2)));

// Waits until what was queued before has been written, or until the writer has written
// nothing for `stall` while standard error takes nothing (poll says it cannot be written:
// its reader stopped), or at most `bound`. True when everything was written. For the
// program's end: what it says last goes out unless standard error takes nothing.
bool FlushDiagnostics(std::chrono::milliseconds stall, std::chrono::milliseconds bound);
// The process's end: FlushDiagnostics with half a second without a byte taken, two seconds
// in all.
bool FlushDiagnosticsAtEnd();

// For the run's watchdog, just before the process ends: writes `line` (at most PIPE_BUF
// bytes) with one write only if standard error takes it at once whole (poll says it can
// be written and the writer is not inside a write), else drops it. Never waits, takes no
// lock it could wait for, allocates nothing.
void WriteDiagnosticIfItFits(const char* line, size_t length);

// A text for standard output (the start's lines, a saved picture's): written with one write
// only when standard output takes it at once whole (poll says it can be written and it is at
// most PIPE_BUF bytes), else dropped. Never waits and leaves nothing buffered for the
// process's exit: a reader that stopped reading holds neither the page nor the run's end.
// True when it was written.
bool WriteOutputIfItFits(std::string_view text);

// The lines dropped so far (a test's look).
uint64_t DroppedDiagnostics();

}  // namespace platform
