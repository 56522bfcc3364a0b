// Key presses of the person watching, as the characters a DOS program reads from its keyboard
// (INT 21h function 08h over the BIOS's INT 16h): one character for a key with an ASCII value,
// 0 then the scan code for the others (function keys, cursor keys, Alt combinations).
//
// Only plain tables and constants: no display is needed to use or test these.
#pragma once

#include <SDL_keycode.h>

#include <cstdint>
#include <string_view>
#include <vector>

using DosKeys = std::vector<uint8_t>;

// A key pressed in the window, with the modifier state (SDL_Keymod bits). A printable key with
// neither Ctrl nor the left Alt gives nothing here: its character comes as text input, with the
// keyboard layout, Shift, AltGr and dead keys already applied. Modifiers alone, Caps Lock,
// Num Lock, Scroll Lock, Print Screen and the system keys give nothing, as on a PC.
DosKeys dos_keys_for_key(SDL_Keycode key, uint16_t modifiers);

// Text typed in the window (UTF-8): ASCII as it is, other characters as their code page 437
// code when the code page has them, anything else nothing.
DosKeys dos_keys_for_text(std::string_view utf8);

// Bytes read from a terminal in raw mode: control characters as they are (Backspace's DEL as
// 08h), the cursor and function keys' escape sequences (xterm, VT220 and Linux console forms,
// with xterm's modifier parameter) as 0 and the scan code, ESC before a letter as Alt+letter,
// a lone ESC as 1Bh, UTF-8 as code page 437. Sequences it does not know give nothing.
DosKeys dos_keys_for_terminal(std::string_view bytes);
