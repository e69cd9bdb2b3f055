// The page's timer commands: action 60 starts one of the ten action-set timers
// TIMER(1) to TIMER(10) of the page, action 61 stops it. The timers themselves (and the
// after-open and idle timers) are the page window's (PageTimers.cpp).
#pragma once

#include "foundation/CommandArgs.h"

#include <cstdint>

class CMyFormDlg;

// Shown when the system refuses a page timer.
inline constexpr const char16_t* kTimerSetErrorMessage = u"Error setting the timer!";
// Shown when the thread of a timer's asynchronous action set cannot start (once until a
// start succeeds); the timer is set again and tries at its next period.
inline constexpr const char16_t* kTimerThreadErrorMessage = u"Error starting the thread of the timer!";

// Action 60. Fields (U+0002): "TIMER(" n ")" as written, the period in milliseconds
// (numeric), the action-set reference ASET(n) or GASET(n) as written, the mode (numeric,
// 1 runs the set on a thread of its own) and a fifth text handed on to the call. Returns
// 1 when the timer runs, 0 when the number is not 1 to 10 or the system refused it. The
// error record is not touched.
int32_t CmdSetTimer(CMyFormDlg* page, CommandArgs args);
// Action 61. The parameter is "TIMER(" n ")". Returns 1 when the system timer was killed.
int32_t CmdStopTimer(CMyFormDlg* page, CommandArgs args);

// The n of a "TIMER(" n ")" field (case ignored; the field must begin with "TIMER(" and
// end with ")"); 0 for a field of any other form.
int32_t ReadTimerNumber(const CString& field);
