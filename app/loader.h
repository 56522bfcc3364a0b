// The program loader: a fresh image of the intro as a machine's program.
//
// The intro's fixed variables are the process's own, as a DOS program's are its image's: one
// intro runs at a time in a process. Each load restores them to their load values when the
// program starts.
#pragma once

#include <vector>

#include "host/inspector.h"

class Machine;

// Loads the intro onto `machine`: at its first step every module's fixed variables take their
// load values and demo_main begins.
void load_intro(Machine& machine);

// Loads the intro and runs it to its end with nobody at the keyboard (a read of it finds the
// input ended); returns the exit code. For tests and benchmarks, which watch through observers.
int run_intro(Machine& machine);

// The intro's scenes by their labels in scene_table, with the pass each begins at (a scene's
// tick runs frames + 1 times), for the inspector.
std::vector<InspectorScene> show_scenes();
