// The host's IPv4 socket address records and their byte-order helpers (sockaddr_in,
// htons, htonl, INADDR_LOOPBACK), for the code that builds the address a connect of
// Sockets.h takes.
#pragma once

#include <netinet/in.h>
