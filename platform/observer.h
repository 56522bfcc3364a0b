// What the machine tells those who watch it, and when. Any number of observers may watch at
// once, each subscribed to what it needs: the frames of the vertical retraces (with the
// composed picture, or only the display state and memory it comes from), the speaker's edges,
// the port accesses, the program's console text, and the console status checks that mark the
// show's passes. Observers are called on the program's own stack, at their moment of virtual
// time; they may write files and push keys, but never wait for real time: that is the host's,
// between steps.
#pragma once

#include <cstdint>
#include <string_view>

#include "platform/clock.h"
#include "platform/composer.h"
#include "platform/frame.h"

class Machine;

// Who made a bus access: the program's own code, a video BIOS service, or an interrupt handler.
enum class AccessSource : uint8_t { main, bios, irq };
enum class AccessKind : uint8_t { in, out, outw };

struct PortAccess {
  MachineTime time;  // when the access began
  AccessSource source;
  AccessKind kind;
  uint16_t port;
  uint16_t value;  // the byte written or read; both bytes of an outw, the port's in the low one
  bool operator==(const PortAccess&) const = default;
};

// What the adapter shows from one vertical retrace on: the display state taken at the start of
// the retrace and the text memory as it stands then.
struct RetraceFrame {
  uint64_t number;   // retraces since power-on, from 0
  MachineTime time;  // the start of the retrace
  // The pass whose drawing the frame shows: the one before the latest console status check
  // (each pass begins with one, and its tick runs after the retrace it waits for); -1 for the
  // frames of the pass before the first check, -2 for those before that.
  int32_t pass;
  const DisplayState& state;
  const uint8_t* text_memory;
  const Frame* picture;  // composed when some observer subscribed to pictures; else null

  // The cell view of the same frame (which text cell each screen cell shows).
  CellView cells() const { return compose_cells(state, text_memory); }
};

// What an observer is told. `pictures` implies `frames`.
struct Subscription {
  bool frames = false;
  bool pictures = false;
  bool speaker = false;
  bool ports = false;
  bool console = false;
  bool status_checks = false;
};

class MachineObserver {
 public:
  virtual ~MachineObserver() = default;
  // At the start of each vertical retrace. Every speaker edge up to this moment has been told.
  virtual void on_frame(const RetraceFrame& frame) { (void)frame; }
  // Each change of the speaker's drive (timer channel 2's output AND port 61h bit 1), in time
  // order.
  virtual void on_speaker(uint64_t pit_clock, bool on) { (void)pit_clock, (void)on; }
  // Every port access, in order: the program's, the BIOS's and the interrupt handlers'.
  virtual void on_port_access(const PortAccess& access) { (void)access; }
  // Text the program wrote to standard output (its line breaks are the host's line ends).
  virtual void on_console_output(std::string_view text) { (void)text; }
  // INT 21h function 0Bh is about to answer: a key pushed now is seen by this check.
  virtual void on_status_check(Machine& machine) { (void)machine; }
};
