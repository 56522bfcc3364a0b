// The headless run: the show at full speed with no picture or sound; the program's text goes to
// standard output. The signals the program catches (stop_signals.h) end the show through the
// intro's own shut-down, like a key.
#pragma once

#include "platform/machine.h"

void run_headless(Machine& machine);
