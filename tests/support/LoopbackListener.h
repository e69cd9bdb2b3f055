// The listening socket of the test servers: a TCP socket on the loopback address with a
// port the system picks, so that parallel tests never collide on a fixed port; and such a
// port with nothing behind it, for peers started later and for connections that fail.
#pragma once

namespace testing_support {

// Opens, binds and listens; listener holds the socket as soon as it exists (the caller
// closes it, also when binding fails) and port the chosen port. False on any failure.
bool ListenOnLoopback(int backlog, int& listener, int& port);

// A loopback port that nothing listens on at the moment (bound and released again); 0
// when none could be had.
int FreeLoopbackPort();

}  // namespace testing_support
