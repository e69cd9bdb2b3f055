// The note of a refused text: one per thread, since an action runs on one thread and
// the actions it nests run on the same one.
#include "runtime/TextLimits.h"

#include <utility>

namespace {

thread_local bool t_textTooLong = false;

}  // namespace

void NoteTextTooLong()
{
    t_textTooLong = true;
}

bool TakeTextTooLong()
{
    return std::exchange(t_textTooLong, false);
}
