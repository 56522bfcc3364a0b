#include "music/music.h"

#include "assets/bank.h"

namespace {
constexpr uint16_t pit_channel0_port = 0x40;
constexpr uint16_t pit_channel2_port = 0x42;
constexpr uint16_t pit_mode_port = 0x43;
constexpr uint16_t pic_command_port = 0x20;
constexpr uint16_t system_control_port = 0x61;
constexpr uint8_t channel0_rate_generator = 0x34;  // channel 0, low then high byte, mode 2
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
  port_write_byte(pit_mode_port, channel0_rate_generator);
  port_write_byte(pit_channel0_port, music_timer_divisor & 0xFF);
  port_write_byte(pit_channel0_port, music_timer_divisor >> 8);
  enable_interrupts();
  set_interrupt_vector(timer_interrupt, music_tick);
}

void timer_restore() {
  disable_interrupts();
  port_write_byte(pit_mode_port, channel0_rate_generator);
  port_write_byte(pit_channel0_port, 0x00);  // 0, 0: divisor 65536, about 18.2 Hz
  port_write_byte(pit_channel0_port, 0x00);
  enable_interrupts();
  set_interrupt_vector(timer_interrupt, music.saved_timer_vector);
}

void speaker_on() {
  port_write_byte(system_control_port, port_read_byte(system_control_port) | 0x03);
}

void speaker_off() {
  port_write_byte(system_control_port, port_read_byte(system_control_port) & 0xFC);
}

void music_tick() {
  // The position moves before the read: the first tick sends entry 1.
  uint16_t p = static_cast<uint16_t>(music.music_position + 2);
  if (p == music.music_loop_end) p = 0;
  music.music_position = p;
  const uint8_t low = music_track[p];
  const uint8_t high = music_track[p + 1];
  port_write_byte(pit_channel2_port, low);
  port_write_byte(pit_channel2_port, high);
  port_write_byte(pic_command_port, 0x20);  // end of interrupt
}
