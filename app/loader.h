// The program loader: a fresh image of the intro as a machine's program.
//
// The intro's fixed variables are the process's own, as a DOS program's are its image's: one
// intro runs at a time in a process. Each load restores them to their load values when the
// program starts.
#pragma once

#include <vector>

#include "live/show_facts.h"

class Machine;

// Loads the intro onto `machine`: at its first step every module's fixed variables take their
// load values and demo_main begins.
void load_intro(Machine& machine);

// Loads the intro and runs it to its end with nobody at the keyboard (a read of it finds the
// input ended); returns the exit code. For tests and benchmarks, which watch through observers.
int run_intro(Machine& machine);

// The show as scene_table gives it: each scene by its label, with the pass it begins at (a
// scene's tick runs frames + 1 times), and the last pass, for the timeline, the inspector and
// the range of every option that names a pass.
const ShowFacts& show_facts();
