// The program's operations (platform/program_api.h) on a real PC under DOS, in 16-bit real mode
// on a 386 in flat real mode (start.S): ports with IN and OUT; far memory through GS, loaded with
// the far address's segment for each access, and its 16-bit offset, which wraps within the
// segment as a far address does; the video BIOS and DOS through INT 10h and INT 21h; the
// interrupt flag with CLI and STI. The build optimises the whole program at the link, so that
// these, one call per byte in the intro's loops, are inlined there.
#include "platform/program_api.h"

#include "driver/demo.h"

extern "C" {
// start.S: the interrupt entries' offsets in the program's segment, and the handler each one
// calls; the Ctrl+C handler and what it has seen.
extern const uint16_t dos_interrupt_entries[4];
extern InterruptHandler dos_interrupt_handlers[4];
void dos_break_entry();
extern volatile uint8_t dos_break_pressed;

int dos_main();
}

// DOS and the BIOS are 16-bit code that may keep no more than the 16-bit registers, and a
// resident program hooked into them may use any: around each call the program's EBP and the
// segments its code relies on are saved (DS and ES hold the program's segment with their 4 GiB
// limits), and the other registers are operands or clobbered.
#define SAVE_SEGMENTS "push %%ebp\n\tpush %%ds\n\tpush %%es\n\t"
#define RESTORE_SEGMENTS "pop %%es\n\tpop %%ds\n\tpop %%ebp\n\t"

namespace {

constexpr uint8_t break_interrupt = 0x23;
constexpr uint8_t control_c = 0x03;
constexpr uint16_t standard_output = 1;

uint16_t program_segment() {
  uint16_t segment;
  asm("mov %%cs, %0" : "=r"(segment));
  return segment;
}

// The far address of a byte of the program's data: its offset from the program's segment may
// be beyond 64 KiB, so the segment moves up to it.
FarAddress far_address_of(const void* data) {
  const auto offset = reinterpret_cast<uint32_t>(data);
  return {static_cast<uint16_t>(program_segment() + (offset >> 4)),
          static_cast<uint16_t>(offset & 0x0F)};
}

// INT 21h with AH = function, AL = al and nothing else asked of it; returns AL.
uint8_t dos_call(uint8_t function, uint8_t al) {
  uint32_t ax = uint32_t{function} << 8 | al;
  asm volatile(SAVE_SEGMENTS "int $0x21\n\t" RESTORE_SEGMENTS
               : "+a"(ax)
               :
               : "ebx", "ecx", "edx", "esi", "edi", "cc", "memory");
  return static_cast<uint8_t>(ax);
}

// INT 21h function 25h: the vector to segment:offset.
void set_vector(uint8_t number, uint16_t segment, uint16_t offset) {
  uint32_t ax = 0x2500u | number;
  uint32_t dx = offset;
  uint32_t si = segment;
  asm volatile(SAVE_SEGMENTS "mov %%si, %%ds\n\tint $0x21\n\t" RESTORE_SEGMENTS
               : "+a"(ax), "+d"(dx), "+S"(si)
               :
               : "ebx", "ecx", "edi", "cc", "memory");
}

// INT 21h function 40h: count bytes of the program's data to a handle.
void write_handle(uint16_t handle, const char* text, uint16_t count) {
  const FarAddress buffer = far_address_of(text);
  uint32_t ax = 0x4000;
  uint32_t bx = handle;
  uint32_t cx = count;
  uint32_t dx = buffer.offset;
  uint32_t si = buffer.segment;
  asm volatile(SAVE_SEGMENTS "mov %%si, %%ds\n\tint $0x21\n\t" RESTORE_SEGMENTS
               : "+a"(ax), "+b"(bx), "+c"(cx), "+d"(dx), "+S"(si)
               :
               : "edi", "cc", "memory");
}

// A REP MOVSB of count bytes from the program's data to segment:offset, within the segment.
void copy_within_segment(uint16_t segment, uint16_t offset, const uint8_t* source, uint32_t count) {
  uint32_t destination = offset;
  asm volatile("push %%es\n\tmov %w3, %%es\n\trep movsb (%%esi), %%es:(%%edi)\n\tpop %%es"
               : "+S"(source), "+D"(destination), "+c"(count)
               : "r"(segment)
               : "memory");
}

}  // namespace

void port_write_byte(uint16_t port, uint8_t value) {
  asm volatile("outb %0, %1" : : "a"(value), "Nd"(port));
}
uint8_t port_read_byte(uint16_t port) {
  uint8_t value;
  asm volatile("inb %1, %0" : "=a"(value) : "Nd"(port));
  return value;
}
uint8_t port_read_until(uint16_t port, uint8_t mask, uint8_t expected) {
  uint8_t value;
  do value = port_read_byte(port);
  while ((value & mask) != expected);
  return value;
}
void port_write_word(uint16_t port, uint16_t value) {
  asm volatile("outw %0, %1" : : "a"(value), "Nd"(port));
}

uint8_t far_read_byte(FarAddress address) {
  uint8_t value;
  asm volatile("mov %w1, %%gs\n\tmovb %%gs:(%w2), %0"
               : "=q"(value)
               : "r"(address.segment), "b"(address.offset));
  return value;
}
void far_write_byte(FarAddress address, uint8_t value) {
  asm volatile("mov %w0, %%gs\n\tmovb %2, %%gs:(%w1)"
               :
               : "r"(address.segment), "D"(address.offset), "q"(value));
}
void far_copy(FarAddress destination, const uint8_t* source, uint16_t count) {
  const uint32_t to_segment_end = 0x10000u - destination.offset;
  const uint32_t first = count < to_segment_end ? count : to_segment_end;
  copy_within_segment(destination.segment, destination.offset, source, first);
  copy_within_segment(destination.segment, 0, source + first, count - first);
}

BiosRegisters video_bios_call(BiosRegisters registers) {
  uint32_t ax = registers.ax(), cx = registers.cx();
  uint32_t bx = uint32_t{registers.bh} << 8 | registers.bl;
  uint32_t dx = uint32_t{registers.dh} << 8 | registers.dl;
  uint32_t si = registers.si, di = registers.di;
  bool carry;
  asm volatile(SAVE_SEGMENTS "int $0x10\n\t" RESTORE_SEGMENTS
               : "+a"(ax), "+b"(bx), "+c"(cx), "+d"(dx), "+S"(si), "+D"(di), "=@ccc"(carry)
               :
               : "memory");
  BiosRegisters out;
  out.al = static_cast<uint8_t>(ax);
  out.ah = static_cast<uint8_t>(ax >> 8);
  out.bl = static_cast<uint8_t>(bx);
  out.bh = static_cast<uint8_t>(bx >> 8);
  out.cl = static_cast<uint8_t>(cx);
  out.ch = static_cast<uint8_t>(cx >> 8);
  out.dl = static_cast<uint8_t>(dx);
  out.dh = static_cast<uint8_t>(dx >> 8);
  out.si = static_cast<uint16_t>(si);
  out.di = static_cast<uint16_t>(di);
  out.carry = carry;
  return out;
}

// Ctrl+C and Ctrl+Break reach DOS's break handler, not the input (dos_break_entry notes them):
// to the program they are the character 03h, as any other key.
bool console_key_waiting() {
  return dos_call(0x0B, 0) != 0 || dos_break_pressed != 0;
}
uint8_t console_read_key() {
  while (!console_key_waiting()) {
  }
  if (dos_break_pressed != 0) {
    dos_break_pressed = 0;
    return control_c;
  }
  return dos_call(0x08, 0);
}
void console_write(const char* text) {
  // Standard output may be a file: DOS writes the bytes as they are, so each line feed goes
  // out as the console's CR LF.
  static const char line_end[] = "\r\n";
  while (*text != 0) {
    uint16_t length = 0;
    while (text[length] != 0 && text[length] != '\n') ++length;
    if (length != 0) write_handle(standard_output, text, length);
    if (text[length] == '\n') {
      write_handle(standard_output, line_end, 2);
      ++length;
    }
    text += length;
  }
}

SavedInterruptVector get_interrupt_vector(uint8_t number) {
  uint32_t ax = 0x3500u | number;
  uint32_t bx, es;
  asm volatile(SAVE_SEGMENTS "int $0x21\n\tmov %%es, %%cx\n\t" RESTORE_SEGMENTS
               : "+a"(ax), "=b"(bx), "=c"(es)
               :
               : "edx", "esi", "edi", "cc", "memory");
  return static_cast<SavedInterruptVector>((es & 0xFFFF) << 16 | (bx & 0xFFFF));
}
void set_interrupt_vector(uint8_t number, InterruptHandler handler) {
  // The handler runs behind an entry of its own; a handler set again keeps its entry, so that a
  // vector saved while it was installed still names it.
  constexpr int entries = sizeof dos_interrupt_entries / sizeof dos_interrupt_entries[0];
  int slot = 0;
  while (slot < entries && dos_interrupt_handlers[slot] != handler &&
         dos_interrupt_handlers[slot] != nullptr) {
    ++slot;
  }
  if (slot == entries) {
    static const char too_many[] = "VGAINTRO: more interrupt handlers than entries for them\r\n";
    write_handle(2, too_many, sizeof too_many - 1);
    return;
  }
  dos_interrupt_handlers[slot] = handler;
  set_vector(number, program_segment(), dos_interrupt_entries[slot]);
}
void restore_interrupt_vector(uint8_t number, SavedInterruptVector saved) {
  const auto far_address = static_cast<uint32_t>(saved);
  set_vector(number, static_cast<uint16_t>(far_address >> 16), static_cast<uint16_t>(far_address));
}

void disable_interrupts() {
  asm volatile("cli" : : : "memory");
}
void enable_interrupts() {
  asm volatile("sti" : : : "memory");
}

// Called by start.S once the program runs in flat real mode; returns the exit code. DOS puts
// back the break handler it had when the program ends.
int dos_main() {
  set_vector(break_interrupt, program_segment(),
             static_cast<uint16_t>(reinterpret_cast<uint32_t>(&dos_break_entry)));
  return demo_main();
}
