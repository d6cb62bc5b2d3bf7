#pragma once

// A port on 127.0.0.1 that was free at the moment of asking, for programs that must be told
// a port before they start.
unsigned int FreeLoopbackPort();

// Waits, for a bounded time, until something accepts connections on 127.0.0.1 and port.
bool WaitUntilAccepting(unsigned int port);
