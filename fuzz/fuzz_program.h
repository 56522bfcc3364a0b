// The fuzzer's input format: a byte stream read as a program of machine operations, one opcode
// byte and then its operands (16-bit ones little-endian). An input that ends in the middle of
// an operation ends there. The seed writer (make_corpus.cpp) writes the same format.
#pragma once

#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

enum class FuzzOp : uint8_t {
  out_byte,         // port, value
  in_byte,          // port
  out_word,         // port, value16
  crtc_write,       // index, value: 3D4h then 3D5h
  attribute_write,  // index, value: a read of 3DAh, then index and value to 3C0h
  pit_program,      // control, low, high: 43h, then the channel's port twice
  memory_write,     // segment16, offset16, value
  memory_read,      // segment16, offset16
  memory_copy,      // segment16, offset16, count, count bytes
  memory_fill,      // segment16, offset16, count16, value
  video_bios,       // ah, al, bh, bl, ch, cl, dh, dl
  dos_service,      // which (key waiting, read key, write text, get vector), operand
  push_key,         // character
  set_vector,       // number, handler (see fuzz_handlers)
  disable_interrupts,
  enable_interrupts,
  idle,     // lines16: HLT for that many scan lines' time
  compose,  // compare the two composers on the display as it stands
  poll,     // which: read 3DAh until a status of fuzz_polls
  count,
};

// What a polling loop of Input Status #1 can wait for (mask, value): each comes round in every
// frame.
inline constexpr std::pair<uint8_t, uint8_t> fuzz_polls[] = {
    {0x08, 0x08}, {0x08, 0x00}, {0x01, 0x00}, {0x01, 0x01},
    {0x09, 0x00}, {0x09, 0x09}, {0x09, 0x01}};

// A port operand: one byte naming a port of the table, or FFh and the port itself.
inline constexpr uint16_t fuzz_ports[] = {
    0x20,  0x21,  0x40,  0x41,  0x42,  0x43,  0x60,  0x61,  0x64,  0x80,  0x3B4,
    0x3B5, 0x3BA, 0x3C0, 0x3C1, 0x3C2, 0x3C3, 0x3C4, 0x3C5, 0x3C6, 0x3C7, 0x3C8,
    0x3C9, 0x3CA, 0x3CB, 0x3CC, 0x3CD, 0x3CE, 0x3CF, 0x3D0, 0x3D1, 0x3D2, 0x3D3,
    0x3D4, 0x3D5, 0x3D6, 0x3D7, 0x3D8, 0x3D9, 0x3DA, 0x3DB, 0x3DC, 0x3DF};
inline constexpr uint8_t raw_port = 0xFF;

inline constexpr int fuzz_handler_count = 6;

// Reads the stream front to back; every read past the end gives 0 and marks it ended.
class FuzzReader {
 public:
  FuzzReader(const uint8_t* data, size_t size) : data_(data), size_(size) {}
  bool ended() const { return ended_; }
  uint8_t byte() {
    if (position_ >= size_) {
      ended_ = true;
      return 0;
    }
    return data_[position_++];
  }
  uint16_t word() {
    const uint8_t low = byte();
    return static_cast<uint16_t>(low | byte() << 8);
  }
  uint16_t port() {
    const uint8_t index = byte();
    if (index == raw_port) return word();
    return fuzz_ports[index % (sizeof fuzz_ports / sizeof fuzz_ports[0])];
  }

 private:
  const uint8_t* data_;
  size_t size_;
  size_t position_ = 0;
  bool ended_ = false;
};

// Builds a stream, for the seeds.
class FuzzWriter {
 public:
  FuzzWriter& op(FuzzOp op) { return byte(static_cast<uint8_t>(op)); }
  FuzzWriter& byte(uint8_t value) {
    bytes_.push_back(value);
    return *this;
  }
  FuzzWriter& word(uint16_t value) { return byte(static_cast<uint8_t>(value)).byte(value >> 8); }
  FuzzWriter& port(uint16_t port) {
    for (size_t i = 0; i < sizeof fuzz_ports / sizeof fuzz_ports[0]; ++i) {
      if (fuzz_ports[i] == port) return byte(static_cast<uint8_t>(i));
    }
    return byte(raw_port).word(port);
  }
  const std::vector<uint8_t>& bytes() const { return bytes_; }

 private:
  std::vector<uint8_t> bytes_;
};
