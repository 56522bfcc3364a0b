// A stack of its own for the program. The host's thread resumes the fiber, which runs until it
// suspends itself (at a platform-operation boundary) or its entry returns; then the host's
// resume() returns. Natively the switch is Boost.Context's assembly context switch; compiled to
// WebAssembly it is emscripten's fiber over Asyncify.
#pragma once

#include <cstddef>
#include <memory>

class Fiber {
 public:
  using Entry = void (*)(void* argument);

  // The stack for the program: the intro's own calls are shallow, but observers run on it too
  // (a PNG written for --shot, a frame handed to a pipe), and sanitizers widen every frame.
  static constexpr size_t default_stack_bytes = 1 << 20;

  // The fiber does not start until the first resume().
  Fiber(Entry entry, void* argument, size_t stack_bytes = default_stack_bytes);
  // A fiber that has not finished is dropped where it stands: nothing on its stack is unwound.
  ~Fiber();
  Fiber(const Fiber&) = delete;
  Fiber& operator=(const Fiber&) = delete;

  // From the host: runs the fiber until it suspends or its entry returns. Not after finished().
  // What the entry throws ends the fiber and is thrown again from here.
  void resume();
  // From the fiber: back to the host that resumed it.
  void suspend();
  // The entry has returned.
  bool finished() const;
  // Whether the calling code runs on this fiber's stack now.
  bool running() const;

  // The switch's own state, as the implementation keeps it.
  struct State;

 private:
  std::unique_ptr<State> state_;
};
