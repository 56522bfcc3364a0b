#include "music/music.h"

#include "assets/bank.h"
#include "platform/registers.h"

namespace {
constexpr uint8_t channel0_rate_generator = PitControlWord::mode_byte(
    0, PitControlWord::low_then_high, PitControlWord::rate_generator);  // 34h
constexpr uint8_t speaker_gate_and_data =
    SystemControlB::timer2_gate | SystemControlB::speaker_data;
constexpr uint8_t timer_interrupt = 0x08;
}  // namespace

MusicVariables music;

void music_load() {
  music = MusicVariables{};
}

void music_start() {
  timer_install();
  speaker_on();
}

void music_stop() {
  speaker_off();
  timer_restore();
}

void timer_install() {
  music.saved_timer_vector = get_interrupt_vector(timer_interrupt);
  disable_interrupts();
  port_write_byte(Port::pit_mode_control, channel0_rate_generator);
  port_write_byte(Port::pit_channel0, static_cast<uint8_t>(music_timer_divisor));
  port_write_byte(Port::pit_channel0, music_timer_divisor >> 8);
  enable_interrupts();
  set_interrupt_vector(timer_interrupt, music_tick);
}

void timer_restore() {
  disable_interrupts();
  port_write_byte(Port::pit_mode_control, channel0_rate_generator);
  port_write_byte(Port::pit_channel0, 0x00);  // 0, 0: divisor 65536, about 18.2 Hz
  port_write_byte(Port::pit_channel0, 0x00);
  enable_interrupts();
  restore_interrupt_vector(timer_interrupt, music.saved_timer_vector);
}

void speaker_on() {
  port_write_byte(Port::system_control_b,
                  port_read_byte(Port::system_control_b) | speaker_gate_and_data);
}

void speaker_off() {
  port_write_byte(Port::system_control_b,
                  port_read_byte(Port::system_control_b) & ~speaker_gate_and_data);
}

void music_tick() {
  // The position moves before the read: the first tick sends entry 1.
  uint16_t p = static_cast<uint16_t>(music.music_position + 2);
  if (p == music.music_loop_end) p = 0;
  music.music_position = p;
  const uint8_t low = music_track[p];
  const uint8_t high = music_track[p + 1];
  port_write_byte(Port::pit_channel2, low);
  port_write_byte(Port::pit_channel2, high);
  port_write_byte(Port::pic_command, pic_end_of_interrupt);
}
