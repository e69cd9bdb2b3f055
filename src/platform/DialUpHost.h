// The dial-up service on the host: the connections of NetworkManager, reached through its
// command-line tool (the device setting [DialUp] Tool, "nmcli" on the PATH when missing):
// its connections are the phone book, its active ones the active connections; a host
// without the tool has an empty phone book. DialUp.cpp hands every call here unless a
// test has put the in-process stand-in of DialUp.h in its place.
#pragma once

#include "platform/DialUp.h"

namespace platform::dialup {

// Goes back from the in-process stand-in to the host's service and empties the stand-in.
void UseHostService();

}  // namespace platform::dialup

namespace platform::dialup::host {

std::uint32_t Dial(const DialParameters& parameters, ConnectionHandle& handle);
std::uint32_t HangUp(ConnectionHandle handle);
std::uint32_t EnumConnections(ConnectionEntry* entries, std::uint32_t& bufferSize, std::uint32_t& count);
std::uint32_t GetConnectStatus(ConnectionHandle handle, std::uint32_t statusSize, std::uint32_t& state);

}  // namespace platform::dialup::host
