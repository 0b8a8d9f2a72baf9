// Loopback ports and addresses of a test's own, so that a second run of the suites on the same
// machine, or another test of this one, never meets its peers.
#pragma once

#include <string>

namespace tarnik::test {

// A port on the loopback address `ip` on which nobody listens. Its socket stays bound and never
// listens, to the process's end: a connection is refused, and no server of another test or run
// can take the port meanwhile.
int closed_port(const std::string& ip = "127.0.0.1");

// A loopback address of this process alone, 127.a.b.c made from its pid, for a server on a
// port that the program fixes; slots 0, 1 and 2 give three different ones.
std::string own_loopback(int slot = 0);

// Sends `request` as it stands to 127.0.0.1:`port` and reads to the far end's close: every byte
// the peer sent, with no client library between. Empty when the connection or the send failed.
std::string raw_exchange(int port, const std::string& request);

}  // namespace tarnik::test
