// Line speeds through the kernel's termios2: any rate in bits per second with BOTHER,
// for the speeds that have no Bxxx constant (14400, 56000, 128000, 256000 and the like),
// and the speed a tty holds read back the same way. Kept apart from the files that use
// <termios.h>, whose termios clashes with the kernel's.
#include "platform/SerialPort.h"

#include <asm/termbits.h>
#include <fcntl.h>
#include <sys/ioctl.h>
#include <unistd.h>

namespace platform {

bool SetSerialLineSpeed(int descriptor, int bitsPerSecond)
{
    termios2 state{};
    if (::ioctl(descriptor, TCGETS2, &state) != 0)
        return false;
    state.c_cflag &= ~static_cast<tcflag_t>(CBAUD | (CBAUD << IBSHIFT));
    state.c_cflag |= BOTHER | (BOTHER << IBSHIFT);
    state.c_ispeed = static_cast<speed_t>(bitsPerSecond);
    state.c_ospeed = static_cast<speed_t>(bitsPerSecond);
    return ::ioctl(descriptor, TCSETS2, &state) == 0;
}

int SerialLineSpeed(int descriptor)
{
    termios2 state{};
    if (::ioctl(descriptor, TCGETS2, &state) != 0)
        return -1;
    return static_cast<int>(state.c_ospeed);
}

int SerialLineSpeedOf(const std::string& hostPath)
{
    const int descriptor = ::open(hostPath.c_str(), O_RDONLY | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (descriptor < 0)
        return -1;
    const int speed = SerialLineSpeed(descriptor);
    ::close(descriptor);
    return speed;
}

}  // namespace platform
