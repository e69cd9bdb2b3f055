// Action rows of loops in which a page or a set waits for what another thread (a person
// at the X server, a watcher, a set) lets go of, with a fail-safe: a wait for what
// never comes fails the test on what it reports instead of hanging it.
#pragma once

#include "SystemCommandTestSupport.h"

#include <algorithm>
#include <cstdint>
#include <iterator>
#include <utility>
#include <vector>

namespace system_test {

// Fail-safe only of a page's or set's wait for what another thread lets go of.
constexpr uint32_t kLoopFailSafeMs = 120000;

// The variables that count the rounds of the loops: one for a page's loops, one for its
// sets' (which run at the same time).
constexpr int kPageRounds = 98;
constexpr int kSetRounds = 97;

// The condition VAR(n) <> 1.
inline CString Unset(int variable)
{
    return u"VAR(" + IntToString(variable) + u")\x11" u"301<>\x11" u"3011";
}

// WHILE `condition` ... END WHILE around `body`, whose rounds take at least `roundMs`
// each: the loop gives up (BREAK) after the fail-safe's worth of rounds. VAR(`counter`)
// counts the rounds: loops that run at the same time (a page's and its set's) each take
// a counter of their own.
inline std::vector<Row> Guarded(const CString& condition, std::vector<Row> body, int roundMs, int counter)
{
    constexpr int kAssignCode = 33;
    constexpr int kIfCode = 31;
    constexpr int kEndIfCode = 32;
    constexpr int kBreakCode = 72;
    constexpr int kWhileCode = 75;
    constexpr int kEndWhileCode = 76;
    const CString rounds = IntToString(static_cast<int>(kLoopFailSafeMs) / std::max(roundMs, 5));
    const CString count = u"VAR(" + IntToString(counter) + u")";
    std::vector<Row> rows = {{kAssignCode, count + u"\x02" u"2\x02" u"0"}, {kWhileCode, condition}};
    rows.insert(rows.end(), std::make_move_iterator(body.begin()), std::make_move_iterator(body.end()));
    rows.push_back({kAssignCode, count + u"\x02" u"2\x02" + count + u"\x11" u"101+\x11" u"1011"});
    rows.push_back({kIfCode, count + u"\x11" u"301=\x11" u"301" + rounds});
    rows.push_back({kBreakCode, u""});
    rows.push_back({kEndIfCode, u""});
    rows.push_back({kEndWhileCode, u""});
    return rows;
}

}  // namespace system_test
