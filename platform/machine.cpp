#include "platform/machine.h"

#include <algorithm>
#include <limits>

#include "platform/bios.h"
#include "platform/program_binding.h"
#include "platform/registers.h"

namespace {

uint32_t physical_address(FarAddress a) {
  return (static_cast<uint32_t>(a.segment) * 16 + a.offset) & 0xFFFFF;
}
constexpr uint32_t ram_end = 0xA0000;
constexpr uint32_t vga_window_end = 0xC0000;
constexpr MachineTime never = std::numeric_limits<MachineTime>::max();

// The VGA's ports: 3C0h-3CFh and 3D4h-3DAh (colour addressing).
bool vga_port(uint16_t port) {
  return (port >= Port::attribute_address && port <= Port::graphics_data) ||
         (port >= Port::crtc_address && port <= Port::input_status_1);
}

MachineTime pit_clock_to_units(uint64_t pit_clock) {
  return pit_clock == std::numeric_limits<uint64_t>::max() ? never
                                                           : pit_clock * units_per_pit_clock;
}

}  // namespace

Machine::Machine()
    : next_retrace_(Vga::next_retrace_start(0)),
      next_timer_edge_(never),
      next_event_(next_retrace_),
      ram_(ram_end, 0) {
  bios_power_on(*this);
}

Machine::~Machine() = default;

// --- the program and the steps ---

void Machine::load_program(std::function<int()> program) {
  program_ = std::move(program);
  fiber_ = std::make_unique<Fiber>(program_main, this);
}

void Machine::program_main(void* machine) {
  Machine& m = *static_cast<Machine*>(machine);
  m.exit_code_ = m.program_();
  if (m.console_on_screen_) m.write_on_screen(command_prompt);
  m.program_ended_ = true;
}

Machine::StepEnd Machine::step(MachineTime deadline, bool to_frame, bool to_status_check) {
  if (program_ended_ || !fiber_) return StepEnd::program_ended;
  // Nothing runs while the program waits for a key that has not come, or for a goal already
  // behind (unless a key it waited for has come).
  const bool key_came = waiting_for_key_ && (keys_waiting() > 0 || dos_.input_ended());
  if (waiting_for_key_ && !key_came) return StepEnd::key_wait;
  if (now_ >= deadline && !key_came) return StepEnd::reached;
  deadline_ = deadline;
  stop_at_frame_ = to_frame;
  stop_at_status_check_ = to_status_check;
  stop_requested_ = false;
  step_end_ = StepEnd::reached;
  {
    const ProgramBinding binding(*this);
    stepping_ = true;
    fiber_->resume();
    stepping_ = false;
  }
  stop_at_frame_ = false;
  stop_at_status_check_ = false;
  stop_requested_ = false;
  return program_ended_ ? StepEnd::program_ended : step_end_;
}

void Machine::suspend(StepEnd why) {
  step_end_ = why;
  fiber_->suspend();
}

Machine::StepEnd Machine::run_until(MachineTime time) {
  return step(time, false, false);
}

Machine::StepEnd Machine::run_to_next_frame() {
  return step(never, true, false);
}

Machine::StepEnd Machine::run_to_status_check() {
  return step(never, false, true);
}

Machine::StepEnd Machine::run() {
  return step(never, false, false);
}

// --- observers ---

void Machine::attach(MachineObserver& observer, Subscription s) {
  if (s.frames || s.pictures) frame_observers_.push_back(&observer);
  if (s.pictures) picture_observers_.push_back(&observer);
  if (s.speaker) {
    speaker_observers_.push_back(&observer);
    if (speaker_observers_.size() == 1) listen_to_speaker(true);
  }
  if (s.ports) port_observers_.push_back(&observer);
  if (s.console) console_observers_.push_back(&observer);
  if (s.status_checks) status_check_observers_.push_back(&observer);
}

void Machine::detach(MachineObserver& observer) {
  // A listener of the speaker leaves having heard every edge up to now, so that one attached
  // from now on goes on from the drive it was left at.
  const auto& listeners = speaker_observers_;
  if (speaker_.listened() &&
      std::find(listeners.begin(), listeners.end(), &observer) != listeners.end()) {
    speaker_.catch_up(now_);
  }
  std::erase(frame_observers_, &observer);
  std::erase(picture_observers_, &observer);
  if (std::erase(speaker_observers_, &observer) > 0 && speaker_observers_.empty()) {
    listen_to_speaker(false);
  }
  std::erase(port_observers_, &observer);
  std::erase(console_observers_, &observer);
  std::erase(status_check_observers_, &observer);
}

void Machine::listen_to_speaker(bool listen) {
  if (!listen) return speaker_.listen(nullptr, now_);
  speaker_.listen(
      [this](uint64_t pit_clock, bool on) {
        for (MachineObserver* o : speaker_observers_) o->on_speaker(pit_clock, on);
      },
      now_);
}

// --- events and interrupts ---

void Machine::boundary() {
  if (now_ >= next_event_) run_events();
  if (stepping_ && (now_ >= deadline_ || stop_requested_)) suspend(StepEnd::reached);
  take_pending_interrupt();
}

void Machine::sync() {
  if (now_ >= next_event_) run_events();
  take_pending_interrupt();
}

void Machine::take_pending_interrupt() {
  if (!interrupt_flag_ || !pic_.irq0_pending()) return;
  // INT 8 through the vector, with interrupts disabled until the handler's IRET.
  pic_.acknowledge_irq0();
  interrupt_flag_ = false;
  const AccessSource interrupted = source_;
  source_ = AccessSource::irq;
  now_ += interrupt_units;
  const InterruptVector vector = dos_.vector(8);
  if (vector.bios != nullptr) {
    vector.bios(*this);
  } else if (vector.program != nullptr) {
    const ProgramBinding binding(*this);
    vector.program();
  }
  source_ = interrupted;
  interrupt_flag_ = true;
}

void Machine::run_events() {
  while (now_ >= next_event_) {
    if (next_retrace_ <= next_timer_edge_) {
      retrace();
    } else {
      timer_edge();
    }
    next_event_ = std::min(next_retrace_, next_timer_edge_);
  }
}

void Machine::retrace() {
  // The start of the vertical retrace: the adapter forms the next frame from its state now.
  const MachineTime at = next_retrace_;
  next_retrace_ += units_per_frame;
  frame_state_ = vga_.begin_retrace();
  const Frame* picture = nullptr;
  if (!picture_observers_.empty()) {
    picture = &composer_.compose(frame_state_, vga_.text_memory());
    ++frames_composed_;
  }
  // Every speaker edge up to now has been told before the frame, so that sound rendered up to
  // the frame's moment is complete.
  if (speaker_.listened()) speaker_.catch_up(now_);
  const RetraceFrame frame{retraces_++, at, pass() - 1, frame_state_, vga_.text_memory(), picture};
  for (MachineObserver* o : frame_observers_) o->on_frame(frame);
  if (stop_at_frame_) stop_requested_ = true;
}

void Machine::timer_edge() {
  // A rising edge of timer channel 0 raises IRQ 0.
  pic_.request_irq0();
  const uint64_t edge_clock = next_timer_edge_ / units_per_pit_clock;
  next_timer_edge_ = pit_clock_to_units(pit_.timer_edge_at_or_after(edge_clock + 1));
}

void Machine::reschedule_timer() {
  next_timer_edge_ = pit_clock_to_units(pit_.timer_edge_at_or_after(pit_clock() + 1));
  next_event_ = std::min(next_retrace_, next_timer_edge_);
}

// --- the bus ---

void Machine::tell_port_access(AccessKind kind, uint16_t port, uint16_t value,
                               AccessSource source) {
  const PortAccess access{now_, source, kind, port, value};
  for (MachineObserver* o : port_observers_) o->on_port_access(access);
}

void Machine::write_port(uint16_t port, uint8_t value) {
  switch (port) {
    case Port::pic_command:
    case Port::pic_mask:
      pic_.write_port(port, value);
      break;
    case Port::pit_channel0:
    case Port::pit_channel2:
    case Port::pit_mode_control:
      pit_.write_port(port, value, pit_clock());
      reschedule_timer();
      break;
    case Port::system_control_b:
      speaker_.write_port(value, now_);
      break;
    default:
      if (vga_port(port)) vga_.write_port(port, value);
  }
}

uint8_t Machine::read_port(uint16_t port) {
  switch (port) {
    case Port::pic_command:
    case Port::pic_mask:
      return pic_.read_port(port);
    case Port::pit_channel0:
    case Port::pit_channel2:
      return pit_.read_port(port, pit_clock());
    case Port::system_control_b:
      return speaker_.read_port(now_);
    default:
      return vga_port(port) ? vga_.read_port(port, now_) : 0xFF;
  }
}

void Machine::port_out(uint16_t port, uint8_t value, AccessSource source) {
  if (!port_observers_.empty()) tell_port_access(AccessKind::out, port, value, source);
  write_port(port, value);
  now_ += port_access_units;
}

uint8_t Machine::port_in(uint16_t port, AccessSource source) {
  const uint8_t value = read_port(port);
  if (!port_observers_.empty()) tell_port_access(AccessKind::in, port, value, source);
  now_ += port_access_units;
  return value;
}

void Machine::bus_out(uint16_t port, uint8_t value, AccessSource source) {
  sync();
  port_out(port, value, source);
}

uint8_t Machine::bus_in(uint16_t port, AccessSource source) {
  sync();
  return port_in(port, source);
}

void Machine::bus_write(uint32_t physical, uint8_t value) {
  // A retrace due by now is composed before the write lands, also in a service's own loops.
  if (now_ >= next_event_) run_events();
  physical &= 0xFFFFF;
  if (physical < ram_end) {
    ram_[physical] = value;
  } else if (physical < vga_window_end) {
    vga_.write_memory(physical, value);
  }
  now_ += memory_access_units;
}

uint8_t Machine::bus_read(uint32_t physical) {
  if (now_ >= next_event_) run_events();
  physical &= 0xFFFFF;
  uint8_t value = 0xFF;
  if (physical < ram_end) {
    value = ram_[physical];
  } else if (physical < vga_window_end) {
    value = vga_.read_memory(physical);
  }
  now_ += memory_access_units;
  return value;
}

void Machine::spend(MachineTime units) {
  // The events on the way happen at their own time: a retrace composes the display as it stands
  // then, not at the end of the work.
  const MachineTime end = now_ + units;
  while (next_event_ <= end) {
    now_ = std::max(now_, next_event_);
    run_events();
  }
  now_ = end;
}

// --- the program's operations ---

void Machine::out_byte(uint16_t port, uint8_t value) {
  boundary();
  port_out(port, value, source_);
}

uint8_t Machine::in_byte(uint16_t port) {
  boundary();
  return port_in(port, source_);
}

uint8_t Machine::in_byte_until(uint16_t port, uint8_t mask, uint8_t expected) {
  for (;;) {
    const uint8_t value = in_byte(port);
    if ((value & mask) == expected) return value;
    if (port == Port::input_status_1) pass_through_status_reads(mask);
  }
}

// The reads of Input Status #1 that a polling loop makes before anything can differ, passed
// through in one step: each would run no event (none is due before it), end no step (the goal
// lies beyond it), take no interrupt (none is pending, and no new request comes without an
// event), tell no observer (none watches the ports), and return the same masked value as the
// read before (the status bits change only at known moments), so that nothing but the clock
// moves, by one read's cost each, exactly as the loop of single reads would move it.
void Machine::pass_through_status_reads(uint8_t mask) {
  if (!port_observers_.empty() || (interrupt_flag_ && pic_.irq0_pending())) return;
  if (stepping_ && stop_requested_) return;
  // The read just made began one access ago; its masked value holds until the change after it.
  MachineTime horizon =
      std::min(next_event_, Vga::input_status_change_after(now_ - port_access_units, mask));
  if (stepping_) horizon = std::min(horizon, deadline_);
  if (horizon <= now_) return;
  const MachineTime reads = (horizon - now_ + port_access_units - 1) / port_access_units;
  now_ += reads * port_access_units;
}

void Machine::out_word(uint16_t port, uint16_t value) {
  boundary();
  if (!port_observers_.empty()) tell_port_access(AccessKind::outw, port, value, source_);
  write_port(port, static_cast<uint8_t>(value));
  write_port(static_cast<uint16_t>(port + 1), static_cast<uint8_t>(value >> 8));
  now_ += port_access_units;
}

uint8_t Machine::read_memory(FarAddress address) {
  boundary();
  return bus_read(physical_address(address));
}

void Machine::write_memory(FarAddress address, uint8_t value) {
  boundary();
  bus_write(physical_address(address), value);
}

void Machine::copy_to_memory(FarAddress destination, const uint8_t* source, uint16_t count) {
  // REP MOVSB: an interrupt may come between any two bytes.
  for (uint16_t i = 0; i < count; ++i) {
    boundary();
    bus_write(physical_address(destination + i), source[i]);
  }
}

void Machine::cli() {
  boundary();
  interrupt_flag_ = false;
}

void Machine::sti() {
  boundary();
  interrupt_flag_ = true;
}

void Machine::idle_until(MachineTime time) {
  boundary();
  // HLT again after each event or interrupt: each return to the loop is a boundary.
  while (now_ < time) {
    now_ = std::min(time, next_event_);
    boundary();
  }
}

BiosRegisters Machine::video_bios(BiosRegisters registers) {
  boundary();
  const AccessSource caller = source_;
  source_ = AccessSource::bios;
  now_ += service_call_units;
  bios_video_service(*this, registers);
  source_ = caller;
  return registers;
}

bool Machine::dos_key_waiting() {
  boundary();
  now_ += service_call_units;
  ++status_checks_;
  for (MachineObserver* o : status_check_observers_) o->on_status_check(*this);
  // A step to this check returns before it answers: a key pushed then is seen here.
  if (stepping_ && (stop_requested_ || stop_at_status_check_)) suspend(StepEnd::reached);
  return dos_.keys_waiting() > 0;
}

uint8_t Machine::dos_read_key() {
  boundary();
  now_ += service_call_units;
  for (;;) {
    if (const std::optional<uint8_t> key = dos_.take_key()) return *key;
    // With nobody to wait for (no step runs, or the input has ended) standard input is at its
    // end, and DOS gives ^Z.
    if (dos_.input_ended() || !stepping_) return end_of_input_character;
    waiting_for_key_ = true;
    suspend(StepEnd::key_wait);
    waiting_for_key_ = false;
  }
}

void Machine::dos_write(const char* text) {
  boundary();
  now_ += service_call_units;
  // The host's line ending is a line feed, so the text goes out as it is.
  for (MachineObserver* o : console_observers_) o->on_console_output(text);
  if (console_on_screen_) write_on_screen(text);
}

void Machine::write_on_screen(const char* text) {
  const AccessSource caller = source_;
  source_ = AccessSource::bios;
  for (const char* c = text; *c != '\0'; ++c) {
    if (*c == '\n') bios_teletype(*this, '\r');
    bios_teletype(*this, static_cast<uint8_t>(*c));
  }
  source_ = caller;
}

InterruptVector Machine::dos_get_vector(uint8_t number) {
  boundary();
  now_ += service_call_units;
  return dos_.vector(number);
}

void Machine::dos_set_vector(uint8_t number, InterruptVector vector) {
  boundary();
  now_ += service_call_units;
  dos_.set_vector(number, vector);
}

void Machine::compose_now(Frame& frame) const {
  compose_fast(vga_.display_state(), vga_.text_memory(), frame);
}

CellView Machine::cells_now() const {
  return compose_cells(vga_.display_state(), vga_.text_memory());
}
