// What a DOS program has of the machine: I/O ports, far memory, the video BIOS, the DOS
// console and interrupt vectors, and the interrupt flag. The intro includes this header and
// nothing else of the platform. Every operation is one point at which a pending interrupt may
// be taken, as between two instructions on the real CPU.
#pragma once

#include <cstdint>

// A real-mode address: segment * 16 + offset, in the first megabyte (wrapping at 1 MiB, A20 off).
struct FarAddress {
  uint16_t segment;
  uint16_t offset;

  constexpr FarAddress operator+(uint16_t bytes) const {
    return {segment, static_cast<uint16_t>(offset + bytes)};
  }
};

// The register block of an INT 10h call: AX, BX, CX, DX, SI, DI, each also as its two bytes,
// and the carry flag after the call.
struct BiosRegisters {
  uint8_t al = 0, ah = 0, bl = 0, bh = 0, cl = 0, ch = 0, dl = 0, dh = 0;
  uint16_t si = 0, di = 0;
  bool carry = false;

  uint16_t ax() const { return static_cast<uint16_t>(ah << 8 | al); }
  uint16_t cx() const { return static_cast<uint16_t>(ch << 8 | cl); }
};

// An interrupt handler of the program: runs with interrupts disabled and returns by IRET.
using InterruptHandler = void (*)();
// An interrupt vector as INT 21h function 35h gives it, for the program to keep and put back,
// never to call or look into: on the PC it is the far address (segment and offset) of whatever
// handler was installed, the BIOS's or a resident program's, in no segment of the program's own.
enum class SavedInterruptVector : uintptr_t {};

void port_write_byte(uint16_t port, uint8_t value);
uint8_t port_read_byte(uint16_t port);
// Reads `port` over and over until (value & mask) == expected, and returns that value: the
// loop `do value = port_read_byte(port); while ((value & mask) != expected);`, read for read
// (each a point of interruption, each at its own moment). The machine may pass through a run of
// reads whose values it knows in one step; nothing observable differs from the loop.
uint8_t port_read_until(uint16_t port, uint8_t mask, uint8_t expected);
// Low byte to port, high byte to port + 1, in one access.
void port_write_word(uint16_t port, uint16_t value);

uint8_t far_read_byte(FarAddress address);
void far_write_byte(FarAddress address, uint8_t value);
// Copies count bytes of the program's own data to destination, first byte first; the
// destination's offset wraps within its segment. The source may lie anywhere in the program's
// data, beyond its first 64 KiB too (on the PC a 32-bit offset from the program's segment).
void far_copy(FarAddress destination, const uint8_t* source, uint16_t count);

// INT 10h with the block's registers; returns them as the BIOS leaves them.
BiosRegisters video_bios_call(BiosRegisters registers);

// INT 21h function 0Bh: is a character waiting on standard input?
bool console_key_waiting();
// INT 21h function 08h: one character, without echo, waiting if none is there.
uint8_t console_read_key();
// Text to standard output; each '\n' becomes the console's line ending.
void console_write(const char* text);

// INT 21h function 35h: the vector as it stands.
SavedInterruptVector get_interrupt_vector(uint8_t number);
// INT 21h function 25h with a handler of the program's: from the next interrupt on, it runs.
void set_interrupt_vector(uint8_t number, InterruptHandler handler);
// INT 21h function 25h with a vector saved before: the handler that was there runs again.
void restore_interrupt_vector(uint8_t number, SavedInterruptVector saved);

// CLI and STI.
void disable_interrupts();
void enable_interrupts();
