// The program loader: a fresh image of the intro on a machine, run to its exit code.
#pragma once

class Machine;

// Restores the program's fixed variables to their load values and runs demo_main on `machine`.
int run_intro(Machine& machine);
