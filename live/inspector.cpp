#include "live/inspector.h"

RegisterValues RegisterValues::of(const Machine& machine) {
  RegisterValues r;
  const Vga& vga = machine.vga();
  for (uint8_t i = 0; i < Crtc::count; ++i) r.crtc[i] = vga.crtc(i);
  r.attribute_mode_control = vga.attribute(Attribute::mode_control);
  r.horizontal_pixel_panning = vga.attribute(Attribute::horizontal_pixel_panning);
  r.graphics_miscellaneous = vga.graphics(Graphics::miscellaneous);
  r.timer_divisor = machine.pit().timer_divisor();
  r.speaker_divisor = machine.pit().speaker_divisor();
  r.system_control_b = machine.speaker().port_value();
  return r;
}

std::optional<WriteDevice> write_device(uint16_t port) {
  if (port == Port::crtc_address || port == Port::crtc_data) return WriteDevice::crtc;
  if (port == Port::attribute_address) return WriteDevice::attribute;
  if (port >= 0x3C0 && port <= 0x3DA) return WriteDevice::other_vga;
  if (port >= Port::pit_channel0 && port <= Port::pit_mode_control) return WriteDevice::timer;
  if (port == Port::system_control_b) return WriteDevice::speaker;
  if (port == Port::pic_command || port == Port::pic_mask) return WriteDevice::pic;
  return std::nullopt;
}

// --- the inspector ---

Inspector::Inspector(Machine& machine, std::vector<ShowScene> scenes)
    : machine_(machine), scenes_(std::move(scenes)) {
  writes_frame_ = machine.now() / units_per_frame;
  // Watched from the middle of a frame, that frame's writes are only those after now.
  if (machine.now() % units_per_frame != 0) partial_frame_ = writes_frame_;
  machine.attach(*this, {.ports = true});
}

Inspector::~Inspector() {
  machine_.detach(*this);
}

void Inspector::roll_to(uint64_t frame) {
  if (frame == writes_frame_) return;
  if (frame == writes_frame_ + 1) {
    // A frame watched only in part is no frame's whole strip.
    if (writes_frame_ != partial_frame_) {
      last_writes_ = std::move(writes_);
      last_frame_ = writes_frame_;
    }
  } else {
    // Whole frames went by without a write.
    last_writes_.clear();
    last_frame_ = frame - 1;
  }
  writes_.clear();
  writes_frame_ = frame;
}

void Inspector::on_port_access(const PortAccess& access) {
  if (access.kind == AccessKind::in) return;
  const std::optional<WriteDevice> device = write_device(access.port);
  if (!device) return;
  roll_to(access.time / units_per_frame);
  writes_.push_back({scan_line_at(access.time), *device});
}

InspectorSnapshot Inspector::take(MachineTime time, const DisplayState& display,
                                  const uint8_t* memory, uint64_t frame, int32_t pass) {
  roll_to(time / units_per_frame);
  InspectorSnapshot s;
  s.pass = pass;
  s.scene = pass < 0 ? "start-up" : "";
  for (const ShowScene& scene : scenes_) {
    if (pass >= scene.first_pass) s.scene = scene.name;
  }
  s.frame = frame;
  s.time = time;
  s.display = display;
  s.registers = RegisterValues::of(machine_);
  s.text_memory.assign(memory, memory + text_memory_bytes);
  // Before the first whole frame was watched, the frame so far.
  s.strip_frame = last_frame_.value_or(writes_frame_);
  s.writes = last_frame_ ? last_writes_ : writes_;
  return s;
}

InspectorSnapshot Inspector::snapshot(const RetraceFrame& frame) {
  return take(frame.time, frame.state, frame.text_memory, frame.number, frame.pass);
}

InspectorSnapshot Inspector::snapshot_now() {
  return take(machine_.now(), machine_.vga().display_state(), machine_.vga().text_memory(),
              machine_.retraces(), machine_.pass() - 1);
}
