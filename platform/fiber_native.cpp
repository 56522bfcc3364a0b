// The fiber on Boost.Context's fcontext: make_fcontext prepares a stack, jump_fcontext switches
// to it and back in a few nanoseconds (no system call). Used directly rather than through
// boost::context::fiber so that every switch can be announced to AddressSanitizer (which
// otherwise takes the program's stack for a corrupt one) and the stack to valgrind.
#include <sys/mman.h>
#include <valgrind/valgrind.h>

#include <boost/context/detail/fcontext.hpp>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <utility>

#include "platform/fiber.h"

#if defined(__SANITIZE_ADDRESS__)
#define VGAINTRO_FIBER_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define VGAINTRO_FIBER_ASAN 1
#endif
#endif
#ifdef VGAINTRO_FIBER_ASAN
#include <sanitizer/asan_interface.h>
#include <sanitizer/common_interface_defs.h>
#endif

namespace context = boost::context::detail;

struct Fiber::State {
  Entry entry;
  void* argument;
  size_t stack_bytes;
  char* stack = nullptr;  // lowest address; a guard page lies below the usable stack
  unsigned valgrind_stack = 0;
  context::fcontext_t fiber{};  // where the fiber stands while suspended
  context::fcontext_t host{};   // where the host stands while the fiber runs
  bool running = false;
  bool finished = false;
  // What the entry threw (out of memory in an observer that runs on the fiber's stack, say):
  // thrown again on the host's side of resume(), since it cannot unwind across the switch.
  std::exception_ptr thrown{};
  // The host's stack as AddressSanitizer knows it, for the switch back.
  const void* host_stack_bottom = nullptr;
  size_t host_stack_bytes = 0;
};

namespace {

constexpr size_t guard_bytes = 4096;

[[noreturn]] void out_of_memory() {
  std::fputs("vgaintro: cannot map a stack for the program\n", stderr);
  std::abort();
}

// Before a switch to the stack [bottom, bottom + bytes); `fake_stack` keeps the side being left.
void announce_switch(void** fake_stack, const void* bottom, size_t bytes) {
#ifdef VGAINTRO_FIBER_ASAN
  __sanitizer_start_switch_fiber(fake_stack, bottom, bytes);
#else
  (void)fake_stack, (void)bottom, (void)bytes;
#endif
}
// After a switch has arrived; gives the stack that was left, when asked.
void arrived(void* fake_stack, const void** left_bottom, size_t* left_bytes) {
#ifdef VGAINTRO_FIBER_ASAN
  __sanitizer_finish_switch_fiber(fake_stack, left_bottom, left_bytes);
#else
  (void)fake_stack, (void)left_bottom, (void)left_bytes;
#endif
}

void fiber_main(context::transfer_t from_host) {
  auto* s = static_cast<Fiber::State*>(from_host.data);
  arrived(nullptr, &s->host_stack_bottom, &s->host_stack_bytes);
  s->host = from_host.fctx;
  try {
    s->entry(s->argument);
  } catch (...) {
    s->thrown = std::current_exception();
  }
  s->finished = true;
  // An fcontext function must never return: the host drops this stack when it is done with it.
  for (;;) {
    announce_switch(nullptr, s->host_stack_bottom, s->host_stack_bytes);
    context::jump_fcontext(s->host, nullptr);
  }
}

}  // namespace

Fiber::Fiber(Entry entry, void* argument, size_t stack_bytes)
    : state_(new State{entry, argument, stack_bytes}) {
  void* mapped = mmap(nullptr, stack_bytes + guard_bytes, PROT_READ | PROT_WRITE,
                      MAP_PRIVATE | MAP_ANONYMOUS | MAP_STACK, -1, 0);
  if (mapped == MAP_FAILED) out_of_memory();
  state_->stack = static_cast<char*>(mapped);
  mprotect(state_->stack, guard_bytes, PROT_NONE);
  char* top = state_->stack + guard_bytes + stack_bytes;
  state_->valgrind_stack = VALGRIND_STACK_REGISTER(state_->stack + guard_bytes, top);
  state_->fiber = context::make_fcontext(top, stack_bytes, fiber_main);
}

Fiber::~Fiber() {
  VALGRIND_STACK_DEREGISTER(state_->valgrind_stack);
#ifdef VGAINTRO_FIBER_ASAN
  // Frames left on an abandoned stack keep their red zones; the memory may be mapped again.
  ASAN_UNPOISON_MEMORY_REGION(state_->stack + guard_bytes, state_->stack_bytes);
#endif
  munmap(state_->stack, state_->stack_bytes + guard_bytes);
}

void Fiber::resume() {
  State& s = *state_;
  if (s.finished || s.running) return;
  s.running = true;
  void* fake_stack = nullptr;
  announce_switch(&fake_stack, s.stack + guard_bytes, s.stack_bytes);
  const context::transfer_t back = context::jump_fcontext(s.fiber, state_.get());
  arrived(fake_stack, nullptr, nullptr);
  s.fiber = back.fctx;
  s.running = false;
  if (s.thrown) std::rethrow_exception(std::exchange(s.thrown, nullptr));
}

void Fiber::suspend() {
  State& s = *state_;
  void* fake_stack = nullptr;
  announce_switch(&fake_stack, s.host_stack_bottom, s.host_stack_bytes);
  const context::transfer_t back = context::jump_fcontext(s.host, nullptr);
  arrived(fake_stack, &s.host_stack_bottom, &s.host_stack_bytes);
  s.host = back.fctx;
}

bool Fiber::finished() const {
  return state_->finished;
}

bool Fiber::running() const {
  return state_->running;
}
