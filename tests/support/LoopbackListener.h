// The listening socket of the test servers: a TCP socket on the loopback address with a
// port the system picks, so that parallel tests never collide on a fixed port.
#pragma once

namespace testing_support {

// Opens, binds and listens; listener holds the socket as soon as it exists (the caller
// closes it, also when binding fails) and port the chosen port. False on any failure.
bool ListenOnLoopback(int backlog, int& listener, int& port);

}  // namespace testing_support
