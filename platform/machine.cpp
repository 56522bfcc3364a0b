#include "platform/machine.h"

#include <algorithm>
#include <limits>

#include "platform/bios.h"

namespace {
thread_local Machine* running_machine = nullptr;

uint32_t physical_address(FarAddress a) {
  return (static_cast<uint32_t>(a.segment) * 16 + a.offset) & 0xFFFFF;
}
constexpr uint32_t ram_end = 0xA0000;
constexpr uint32_t vga_window_end = 0xC0000;
}  // namespace

Machine::Machine(MachineHost* host)
    : host_(host != nullptr ? host : &no_host_),
      next_retrace_(Vga::next_retrace_start(0)),
      next_timer_edge_(std::numeric_limits<MachineTime>::max()),
      next_event_(next_retrace_),
      ram_(ram_end, 0) {
  bios_power_on(*this);
}

ProgramRun::ProgramRun(Machine& machine) : previous_(running_machine) {
  running_machine = &machine;
}
ProgramRun::~ProgramRun() {
  running_machine = previous_;
}
Machine& current_machine() {
  return *running_machine;
}

// --- events and interrupts ---

void Machine::sync() {
  if (now_ >= next_event_) run_events();
  // The 8259 passes IRQ 0's request on only while it is unmasked and not already in service.
  if (irq0_requested_ && (interrupt_mask_ & 0x01) == 0 && interrupt_flag_ && !irq0_in_service_) {
    take_interrupt();
  }
}

void Machine::run_events() {
  while (now_ >= next_event_) {
    if (next_retrace_ <= next_timer_edge_) {
      // The start of the vertical retrace: the adapter forms the next frame from its state now.
      frame_state_ = vga_.begin_retrace();
      compose_fast(frame_state_, vga_.text_memory(), frame_);
      ++frames_composed_;
      next_retrace_ += units_per_frame;
      // Every speaker edge up to now has been heard before the host takes the frame, so that
      // sound rendered up to the frame's time is complete.
      if (!speaker_listeners_.empty()) pit_.channel2_output(pit_clock());
      host_->frame_ready(*this, frame_);
    } else {
      // A rising edge of timer channel 0: the 8259 latches a request on IRQ 0, masked or not;
      // the mask only holds it back from the CPU.
      irq0_requested_ = true;
      const uint64_t edge_clock = next_timer_edge_ / units_per_pit_clock;
      next_timer_edge_ = pit_.next_timer_edge(edge_clock + 1);
      if (next_timer_edge_ != std::numeric_limits<MachineTime>::max()) {
        next_timer_edge_ *= units_per_pit_clock;
      }
    }
    next_event_ = std::min(next_retrace_, next_timer_edge_);
  }
}

void Machine::reschedule_timer() {
  const uint64_t edge = pit_.next_timer_edge(pit_clock() + 1);
  next_timer_edge_ =
      edge == std::numeric_limits<uint64_t>::max() ? edge : edge * units_per_pit_clock;
  next_event_ = std::min(next_retrace_, next_timer_edge_);
}

void Machine::take_interrupt() {
  // INT 8 through the vector, with interrupts disabled until the handler's IRET.
  irq0_requested_ = false;
  irq0_in_service_ = true;
  interrupt_flag_ = false;
  const AccessSource interrupted = source_;
  source_ = AccessSource::irq;
  now_ += interrupt_units;
  if (vectors_[8] != nullptr) {
    const ProgramRun on_this_machine(*this);
    vectors_[8]();
  }
  source_ = interrupted;
  interrupt_flag_ = true;
}

// --- the bus ---

void Machine::record(AccessKind kind, uint16_t port, uint16_t value, AccessSource source) {
  if (recorder_) recorder_(PortAccess{pass(), source, kind, port, value});
}

void Machine::write_port(uint16_t port, uint8_t value) {
  switch (port) {
    case 0x20:  // 8259 command: a non-specific end of interrupt clears IRQ 0's in-service bit
      if ((value & 0xE0) == 0x20) irq0_in_service_ = false;
      break;
    case 0x21:
      interrupt_mask_ = value;
      break;
    case 0x40:
    case 0x42:
    case 0x43:
      pit_.write_port(port, value, pit_clock());
      reschedule_timer();
      break;
    case 0x61:  // system control port B: bit 0 gates timer channel 2, bit 1 drives the speaker
      // Channel 2's edges up to now reach the speaker through bit 1 as it was until now.
      pit_.channel2_output(pit_clock());
      port61_ = value;
      pit_.set_channel2_gate((value & 0x01) != 0, pit_clock());
      update_speaker();
      break;
    default:
      if ((port >= 0x3C0 && port <= 0x3CF) || (port >= 0x3D4 && port <= 0x3DA)) {
        vga_.write_port(port, value);
      }
  }
}

uint8_t Machine::read_port(uint16_t port) {
  switch (port) {
    case 0x20:
      return irq0_in_service_ ? 0x01 : 0x00;  // in-service register
    case 0x21:
      return interrupt_mask_;
    case 0x40:
    case 0x42:
      return pit_.read_port(port, pit_clock());
    case 0x61: {
      // Bit 4 toggles with every memory refresh (15 us); bit 5 is timer channel 2's output.
      const bool refresh = (now_ / (15 * units_per_second / 1000000)) & 1;
      const bool out2 = pit_.channel2_output(pit_clock());
      return static_cast<uint8_t>((port61_ & 0xCF) | (refresh ? 0x10 : 0) | (out2 ? 0x20 : 0));
    }
    default:
      if ((port >= 0x3C0 && port <= 0x3CF) || (port >= 0x3D4 && port <= 0x3DA)) {
        return vga_.read_port(port, now_);
      }
      return 0xFF;
  }
}

void Machine::update_speaker() {
  speaker_drive(pit_clock(), pit_.channel2_output(pit_clock()));
}

uint32_t Machine::add_speaker_listener(SpeakerListener listener) {
  if (speaker_listeners_.empty()) {
    speaker_on_ = (port61_ & 0x02) != 0 && pit_.channel2_output(pit_clock());
    pit_.set_channel2_listener([this](uint64_t clock, bool high) { speaker_drive(clock, high); });
  }
  speaker_listeners_.emplace_back(next_speaker_listener_, std::move(listener));
  return next_speaker_listener_++;
}

void Machine::remove_speaker_listener(uint32_t handle) {
  std::erase_if(speaker_listeners_, [handle](const auto& l) { return l.first == handle; });
  if (speaker_listeners_.empty()) pit_.set_channel2_listener(nullptr);
}

void Machine::speaker_drive(uint64_t clock, bool channel2_high) {
  const bool on = (port61_ & 0x02) != 0 && channel2_high;
  if (on == speaker_on_) return;
  speaker_on_ = on;
  for (const auto& [handle, listener] : speaker_listeners_) listener(clock, on);
}

void Machine::bus_out(uint16_t port, uint8_t value, AccessSource source) {
  sync();
  record(AccessKind::out, port, value, source);
  write_port(port, value);
  now_ += port_access_units;
}

uint8_t Machine::bus_in(uint16_t port, AccessSource source) {
  sync();
  const uint8_t value = read_port(port);
  if (recorder_) record(AccessKind::in, port, value, source);
  now_ += port_access_units;
  return value;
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
  bus_out(port, value, source_);
}

uint8_t Machine::in_byte(uint16_t port) {
  return bus_in(port, source_);
}

void Machine::out_word(uint16_t port, uint16_t value) {
  sync();
  record(AccessKind::outw, port, value, source_);
  write_port(port, static_cast<uint8_t>(value));
  write_port(static_cast<uint16_t>(port + 1), static_cast<uint8_t>(value >> 8));
  now_ += port_access_units;
}

uint8_t Machine::read_memory(FarAddress address) {
  sync();
  return bus_read(physical_address(address));
}

void Machine::write_memory(FarAddress address, uint8_t value) {
  sync();
  bus_write(physical_address(address), value);
}

void Machine::copy_to_memory(FarAddress destination, const uint8_t* source, uint16_t count) {
  // REP MOVSB: an interrupt may come between any two bytes.
  for (uint16_t i = 0; i < count; ++i) {
    sync();
    bus_write(physical_address(destination + i), source[i]);
  }
}

void Machine::cli() {
  sync();
  interrupt_flag_ = false;
}

void Machine::sti() {
  sync();
  interrupt_flag_ = true;
}

void Machine::idle_until(MachineTime time) {
  sync();
  while (now_ < time) {
    now_ = std::min(time, next_event_);
    sync();
  }
}

BiosRegisters Machine::video_bios(BiosRegisters registers) {
  sync();
  const AccessSource caller = source_;
  source_ = AccessSource::bios;
  now_ += service_call_units;
  bios_video_service(*this, registers);
  source_ = caller;
  return registers;
}

bool Machine::dos_key_waiting() {
  sync();
  now_ += service_call_units;
  ++status_checks_;
  host_->console_status_check(*this, pass());
  return !keyboard_.empty();
}

uint8_t Machine::dos_read_key() {
  sync();
  now_ += service_call_units;
  if (keyboard_.empty()) {
    const std::optional<uint8_t> key = host_->wait_for_key(*this);
    // With no keyboard left to ask, standard input is at its end: DOS gives ^Z.
    return key.value_or(0x1A);
  }
  const uint8_t key = keyboard_.front();
  keyboard_.pop_front();
  return key;
}

void Machine::dos_write(const char* text) {
  sync();
  now_ += service_call_units;
  // The host's line ending is a line feed, so the text goes out as it is.
  host_->console_output(text);
}

InterruptHandler Machine::dos_get_vector(uint8_t number) {
  sync();
  now_ += service_call_units;
  return vectors_[number];
}

void Machine::dos_set_vector(uint8_t number, InterruptHandler handler) {
  sync();
  now_ += service_call_units;
  vectors_[number] = handler;
}

void Machine::compose_now(Frame& frame) const {
  compose_fast(vga_.display_state(), vga_.text_memory(), frame);
}

CellView Machine::last_frame_cells() const {
  return compose_cells(frame_state_, vga_.text_memory());
}

CellView Machine::cells_now() const {
  return compose_cells(vga_.display_state(), vga_.text_memory());
}
