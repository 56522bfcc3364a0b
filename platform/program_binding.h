// The machine that the program's operations (program_api.h) reach: the machine whose program
// runs now. A machine binds itself while its program takes a step and while it calls one of the
// program's interrupt handlers; a test binds one to call the program's operations from its own
// stack. Only program_api.cpp keeps the binding; nothing else in the platform looks at it.
#pragma once

class Machine;

class ProgramBinding {
 public:
  explicit ProgramBinding(Machine& machine);
  ~ProgramBinding();
  ProgramBinding(const ProgramBinding&) = delete;
  ProgramBinding& operator=(const ProgramBinding&) = delete;

 private:
  Machine* previous_;
};
