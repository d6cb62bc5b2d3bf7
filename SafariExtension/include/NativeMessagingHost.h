#pragma once

#include "SafariExtensionHandler.h"

// Reads the relay's frames from one descriptor until the input ends or the replies can no
// longer be written, hands each page message to the handler and writes its answers, and the
// error frames, to the other. A bad frame never ends the loop.
void RunNativeMessagingHost(int input, int output, SafariExtensionHandler& handler);
