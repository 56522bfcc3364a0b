// Key presses of the person watching, as the characters a DOS program reads from its keyboard
// (INT 21h function 08h over the BIOS's INT 16h): one character for a key with an ASCII value,
// 0 then the scan code for the others (function keys, cursor keys, Alt combinations).
//
// Only plain tables and constants, in the keyboard's own terms: no toolkit and no display is
// needed to use or test these (the window translates its toolkit's keys into a KeyPress).
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

using DosKeys = std::vector<uint8_t>;

// The keys of the PC keyboard that matter here. The function, cursor and editing keys come in
// the order of the BIOS's table of extended codes.
enum class Key : uint8_t {
  f1,
  f2,
  f3,
  f4,
  f5,
  f6,
  f7,
  f8,
  f9,
  f10,
  f11,
  f12,
  home,
  up,
  page_up,
  left,
  right,
  end,
  down,
  page_down,
  insert,
  del,
  keypad_0,
  keypad_1,
  keypad_2,
  keypad_3,
  keypad_4,
  keypad_5,
  keypad_6,
  keypad_7,
  keypad_8,
  keypad_9,
  keypad_period,
  enter,
  keypad_enter,
  escape,
  backspace,
  tab,
  printable,  // a key with a character of its own in the layout
  other,      // a modifier alone, a lock key, Print Screen, a system key
};

// A key pressed in the window, with the modifiers held.
struct KeyPress {
  Key key = Key::other;
  char character = 0;  // for Key::printable: the key's unshifted character in the layout
  bool shift = false;
  bool ctrl = false;
  bool alt = false;       // either Alt; the right one may be AltGr
  bool left_alt = false;  // the left Alt, never AltGr
  bool num_lock = false;
};

// The characters a key pressed in the window gives. A printable key with neither Ctrl nor the
// left Alt gives nothing here: its character comes as text input, with the keyboard layout,
// Shift, AltGr and dead keys already applied. Modifiers alone, Caps Lock, Num Lock, Scroll Lock,
// Print Screen and the system keys give nothing, as on a PC.
DosKeys dos_keys_for_key(const KeyPress& press);

// Text typed in the window (UTF-8): ASCII as it is, other characters as their code page 437
// code when the code page has them, anything else nothing.
DosKeys dos_keys_for_text(std::string_view utf8);

// Bytes read from a terminal in raw mode: control characters as they are (Backspace's DEL as
// 08h), the cursor and function keys' escape sequences (xterm, VT220 and Linux console forms,
// with xterm's modifier parameter) as 0 and the scan code, ESC before a letter as Alt+letter,
// a lone ESC as 1Bh, UTF-8 as code page 437. Sequences it does not know give nothing.
DosKeys dos_keys_for_terminal(std::string_view bytes);
