// The fiber in WebAssembly: emscripten's fibers, which unwind and rewind the stack with
// Asyncify. Each fiber has a C stack and a buffer where Asyncify keeps the unwound frames.
#include <emscripten/fiber.h>

#include <cstdlib>
#include <vector>

#include "platform/fiber.h"

// The fiber's C stack. The compiler keeps the stack pointer 16-byte aligned and counts on it (a
// frame's slots are found by OR-ing offsets into an aligned address); malloc gives 8, so the
// stack takes its own alignment.
struct alignas(16) StackChunk {
  char bytes[16];
};

struct Fiber::State {
  Entry entry;
  void* argument;
  std::vector<StackChunk> c_stack;
  std::vector<char> unwound_frames;
  std::vector<char> host_unwound_frames;
  emscripten_fiber_t fiber{};
  emscripten_fiber_t host{};
  bool running = false;
  bool finished = false;
};

namespace {

// Room for the frames between the fiber's entry and a switch: the intro's calls, a scene's
// tick, an interrupt handler and the machine's own operations, with their locals.
constexpr size_t unwound_frame_bytes = 64 * 1024;

void fiber_main(void* argument) {
  auto* s = static_cast<Fiber::State*>(argument);
  s->entry(s->argument);
  s->finished = true;
  for (;;) emscripten_fiber_swap(&s->fiber, &s->host);
}

}  // namespace

Fiber::Fiber(Entry entry, void* argument, size_t stack_bytes)
    : state_(new State{
          entry, argument,
          std::vector<StackChunk>((stack_bytes + sizeof(StackChunk) - 1) / sizeof(StackChunk)),
          std::vector<char>(unwound_frame_bytes), std::vector<char>(unwound_frame_bytes)}) {
  emscripten_fiber_init(&state_->fiber, fiber_main, state_.get(), state_->c_stack.data(),
                        state_->c_stack.size() * sizeof(StackChunk), state_->unwound_frames.data(),
                        state_->unwound_frames.size());
}

Fiber::~Fiber() = default;

void Fiber::resume() {
  State& s = *state_;
  if (s.finished || s.running) return;
  s.running = true;
  emscripten_fiber_init_from_current_context(&s.host, s.host_unwound_frames.data(),
                                             s.host_unwound_frames.size());
  emscripten_fiber_swap(&s.host, &s.fiber);
  s.running = false;
}

void Fiber::suspend() {
  State& s = *state_;
  emscripten_fiber_swap(&s.fiber, &s.host);
}

bool Fiber::finished() const {
  return state_->finished;
}

bool Fiber::running() const {
  return state_->running;
}
