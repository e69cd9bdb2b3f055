// The signal mask a program started from here begins with.
#pragma once

#include <signal.h>
#include <spawn.h>

namespace platform {

// Sets the attributes' flags to `flags` with POSIX_SPAWN_SETSIGMASK and
// POSIX_SPAWN_SETSIGDEF added, their mask to the calling thread's without SIGTERM, SIGINT
// and SIGHUP, and SIGPIPE and SIGXFSZ back to their default action: this program keeps
// those three blocked on all its threads (ui::BlockTerminationSignals) and ignores SIGPIPE
// and SIGXFSZ (IgnoreBrokenPipes, IgnoreFileSizeLimit), and a mask and an ignored signal
// are inherited across exec, so a program started without this would never hear them, or
// would write on to a pipe nobody reads. 0, or the error number of the call that failed.
inline int LetStartedProgramHearSignals(posix_spawnattr_t& attributes, short flags)
{
    sigset_t mask;
    if (const int error = ::pthread_sigmask(SIG_BLOCK, nullptr, &mask); error != 0)
        return error;
    sigdelset(&mask, SIGTERM);
    sigdelset(&mask, SIGINT);
    sigdelset(&mask, SIGHUP);
    if (const int error = ::posix_spawnattr_setsigmask(&attributes, &mask); error != 0)
        return error;
    sigset_t standard;
    sigemptyset(&standard);
    sigaddset(&standard, SIGPIPE);
    sigaddset(&standard, SIGXFSZ);
    if (const int error = ::posix_spawnattr_setsigdefault(&attributes, &standard); error != 0)
        return error;
    return ::posix_spawnattr_setflags(&attributes,
                                      static_cast<short>(flags | POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF));
}

}  // namespace platform
