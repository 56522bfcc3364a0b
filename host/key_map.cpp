#include "host/key_map.h"

#include <optional>
#include <string>

#include "platform/font.h"

namespace {

enum class Shift { none, shift, ctrl, alt };

// The BIOS's extended codes for the keys with no ASCII value, by the modifier held (the enhanced
// keyboard's INT 16h table: Alt over Ctrl over Shift).
struct ExtendedKey {
  uint8_t plain, shifted, ctrl, alt;
  uint8_t code(Shift s) const {
    switch (s) {
      case Shift::shift:
        return shifted;
      case Shift::ctrl:
        return ctrl;
      case Shift::alt:
        return alt;
      case Shift::none:
        break;
    }
    return plain;
  }
};

constexpr ExtendedKey extended_keys[] = {
    {0x3B, 0x54, 0x5E, 0x68},
    {0x3C, 0x55, 0x5F, 0x69},
    {0x3D, 0x56, 0x60, 0x6A},  // F1-F3
    {0x3E, 0x57, 0x61, 0x6B},
    {0x3F, 0x58, 0x62, 0x6C},
    {0x40, 0x59, 0x63, 0x6D},  // F4-F6
    {0x41, 0x5A, 0x64, 0x6E},
    {0x42, 0x5B, 0x65, 0x6F},
    {0x43, 0x5C, 0x66, 0x70},  // F7-F9
    {0x44, 0x5D, 0x67, 0x71},
    {0x85, 0x87, 0x89, 0x8B},
    {0x86, 0x88, 0x8A, 0x8C},  // F10-F12
    // Shift does not change the cursor keys (it only swaps them with the keypad digits).
    {0x47, 0x47, 0x77, 0x97},  // Home
    {0x48, 0x48, 0x8D, 0x98},  // Up
    {0x49, 0x49, 0x84, 0x99},  // Page Up
    {0x4B, 0x4B, 0x73, 0x9B},  // Left
    {0x4D, 0x4D, 0x74, 0x9D},  // Right
    {0x4F, 0x4F, 0x75, 0x9F},  // End
    {0x50, 0x50, 0x91, 0xA0},  // Down
    {0x51, 0x51, 0x76, 0xA1},  // Page Down
    {0x52, 0x52, 0x92, 0xA2},  // Insert
    {0x53, 0x53, 0x93, 0xA3},  // Delete
};

DosKeys extended(Key key, Shift s) {
  return {0x00, extended_keys[static_cast<int>(key)].code(s)};
}

// Scan codes of the letter keys (the positions of the US layout), for Alt+letter.
constexpr uint8_t letter_scan_codes[26] = {0x1E, 0x30, 0x2E, 0x20, 0x12, 0x21, 0x22, 0x23, 0x17,
                                           0x24, 0x25, 0x26, 0x32, 0x31, 0x18, 0x19, 0x10, 0x13,
                                           0x1F, 0x14, 0x16, 0x2F, 0x11, 0x2D, 0x15, 0x2C};

// Alt with a printable key: Alt+letter and Alt+digit have codes, the rest give nothing.
DosKeys alt_character(char c) {
  if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  if (c >= 'a' && c <= 'z') return {0x00, letter_scan_codes[c - 'a']};
  if (c >= '1' && c <= '9') return {0x00, static_cast<uint8_t>(0x78 + (c - '1'))};
  if (c == '0') return {0x00, 0x81};
  if (c == '-') return {0x00, 0x82};
  if (c == '=') return {0x00, 0x83};
  return {};
}

// Ctrl with a printable key (on the unshifted key's symbol).
DosKeys ctrl_character(char c) {
  if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  if (c >= 'a' && c <= 'z') return {static_cast<uint8_t>(c - 'a' + 1)};
  switch (c) {
    case '[':
      return {0x1B};
    case '\\':
      return {0x1C};
    case ']':
      return {0x1D};
    case '6':  // Ctrl+^
      return {0x1E};
    case '-':  // Ctrl+_
      return {0x1F};
    case '2':  // Ctrl+@: the NUL character comes as 0, 03h
      return {0x00, 0x03};
    case ' ':
      return {0x20};
    default:
      return {};
  }
}

// The keypad's digits and point with Num Lock off are the cursor keys.
std::optional<Key> keypad_cursor_key(Key key) {
  switch (key) {
    case Key::keypad_7:
      return Key::home;
    case Key::keypad_8:
      return Key::up;
    case Key::keypad_9:
      return Key::page_up;
    case Key::keypad_4:
      return Key::left;
    case Key::keypad_6:
      return Key::right;
    case Key::keypad_1:
      return Key::end;
    case Key::keypad_2:
      return Key::down;
    case Key::keypad_3:
      return Key::page_down;
    case Key::keypad_0:
      return Key::insert;
    case Key::keypad_period:
      return Key::del;
    default:
      return std::nullopt;
  }
}

Shift shift_state(const KeyPress& press) {
  if (press.alt) return Shift::alt;
  if (press.ctrl) return Shift::ctrl;
  if (press.shift) return Shift::shift;
  return Shift::none;
}

// The code page 437 code that shows `code_point`, for the upper half of the code page.
std::optional<uint8_t> cp437_for(uint32_t code_point) {
  if (code_point < 0x80) return static_cast<uint8_t>(code_point);
  for (int c = 0x80; c <= 0xFF; ++c) {
    if (font_unicode[c] == code_point) return static_cast<uint8_t>(c);
  }
  return std::nullopt;
}

// Decodes one UTF-8 sequence at `at`, advancing it; nullopt for a malformed one (skipped).
std::optional<uint32_t> next_code_point(std::string_view text, size_t& at) {
  const auto lead = static_cast<uint8_t>(text[at++]);
  int extra = 0;
  uint32_t value = 0;
  if (lead < 0x80) return lead;
  if ((lead & 0xE0) == 0xC0) {
    extra = 1;
    value = lead & 0x1F;
  } else if ((lead & 0xF0) == 0xE0) {
    extra = 2;
    value = lead & 0x0F;
  } else if ((lead & 0xF8) == 0xF0) {
    extra = 3;
    value = lead & 0x07;
  } else {
    return std::nullopt;
  }
  for (int i = 0; i < extra; ++i) {
    if (at >= text.size() || (static_cast<uint8_t>(text[at]) & 0xC0) != 0x80) return std::nullopt;
    value = value << 6 | (static_cast<uint8_t>(text[at++]) & 0x3F);
  }
  return value;
}

void append(DosKeys& to, const DosKeys& keys) {
  to.insert(to.end(), keys.begin(), keys.end());
}

// xterm's modifier parameter: 1 + (1 Shift, 2 Alt, 4 Ctrl).
Shift terminal_modifier(int parameter) {
  const int bits = parameter > 1 ? parameter - 1 : 0;
  if (bits & 2) return Shift::alt;
  if (bits & 4) return Shift::ctrl;
  if (bits & 1) return Shift::shift;
  return Shift::none;
}

std::optional<Key> tilde_key(int number) {
  switch (number) {
    case 1:
    case 7:
      return Key::home;
    case 2:
      return Key::insert;
    case 3:
      return Key::del;
    case 4:
    case 8:
      return Key::end;
    case 5:
      return Key::page_up;
    case 6:
      return Key::page_down;
    case 11:
      return Key::f1;
    case 12:
      return Key::f2;
    case 13:
      return Key::f3;
    case 14:
      return Key::f4;
    case 15:
      return Key::f5;
    case 17:
      return Key::f6;
    case 18:
      return Key::f7;
    case 19:
      return Key::f8;
    case 20:
      return Key::f9;
    case 21:
      return Key::f10;
    case 23:
      return Key::f11;
    case 24:
      return Key::f12;
    default:
      return std::nullopt;
  }
}

std::optional<Key> letter_key(char final_byte) {
  switch (final_byte) {
    case 'A':
      return Key::up;
    case 'B':
      return Key::down;
    case 'C':
      return Key::right;
    case 'D':
      return Key::left;
    case 'H':
      return Key::home;
    case 'F':
      return Key::end;
    case 'P':
      return Key::f1;
    case 'Q':
      return Key::f2;
    case 'R':
      return Key::f3;
    case 'S':
      return Key::f4;
    default:
      return std::nullopt;
  }
}

// A control sequence after "ESC [": parameters, then a final byte in 40h-7Eh. Returns the keys
// and advances `at` past it.
DosKeys control_sequence(std::string_view bytes, size_t& at) {
  if (at < bytes.size() && bytes[at] == '[') {
    // The Linux console's F1-F5: ESC [ [ A to E.
    ++at;
    if (at >= bytes.size()) return {};
    const char f = bytes[at++];
    if (f >= 'A' && f <= 'E') return extended(static_cast<Key>(f - 'A'), Shift::none);
    return {};
  }
  int parameters[2] = {0, 0};
  int count = 0;
  while (at < bytes.size() && bytes[at] >= 0x20 && bytes[at] < 0x40) {
    const char c = bytes[at++];
    if (c >= '0' && c <= '9' && count < 2) {
      parameters[count] = parameters[count] * 10 + (c - '0');
    } else if (c == ';') {
      ++count;
    }
  }
  if (at >= bytes.size()) return {};
  const char final_byte = bytes[at++];
  std::optional<Key> key;
  Shift shift = Shift::none;
  if (final_byte == '~') {
    key = tilde_key(parameters[0]);
    shift = terminal_modifier(parameters[1]);
  } else {
    key = letter_key(final_byte);
    shift = terminal_modifier(count > 0 ? parameters[1] : parameters[0]);
  }
  if (final_byte == 'Z') return {0x00, 0x0F};  // Shift+Tab
  return key ? extended(*key, shift) : DosKeys{};
}

}  // namespace

DosKeys dos_keys_for_key(const KeyPress& press) {
  const Shift shift = shift_state(press);
  if (press.key <= Key::del) return extended(press.key, shift);
  if (!press.num_lock) {
    if (const std::optional<Key> cursor = keypad_cursor_key(press.key)) {
      return extended(*cursor, shift);
    }
  }
  switch (press.key) {
    case Key::enter:
    case Key::keypad_enter:
      if (shift == Shift::alt) return {0x00, 0x1C};
      return {static_cast<uint8_t>(shift == Shift::ctrl ? 0x0A : 0x0D)};
    case Key::escape:
      if (shift == Shift::alt) return {0x00, 0x01};
      return {0x1B};
    case Key::backspace:
      if (shift == Shift::alt) return {0x00, 0x0E};
      return {static_cast<uint8_t>(shift == Shift::ctrl ? 0x7F : 0x08)};
    case Key::tab:
      if (shift == Shift::none) return {0x09};
      if (shift == Shift::shift) return {0x00, 0x0F};
      return {0x00, static_cast<uint8_t>(shift == Shift::ctrl ? 0x94 : 0xA5)};
    case Key::printable:
      if (press.left_alt) return alt_character(press.character);
      if (press.ctrl) return ctrl_character(press.character);
      return {};
    default:
      return {};
  }
}

DosKeys dos_keys_for_text(std::string_view utf8) {
  DosKeys keys;
  size_t at = 0;
  while (at < utf8.size()) {
    const std::optional<uint32_t> code_point = next_code_point(utf8, at);
    if (!code_point) continue;
    if (const std::optional<uint8_t> c = cp437_for(*code_point)) keys.push_back(*c);
  }
  return keys;
}

DosKeys dos_keys_for_terminal(std::string_view bytes) {
  DosKeys keys;
  size_t at = 0;
  while (at < bytes.size()) {
    const auto byte = static_cast<uint8_t>(bytes[at]);
    if (byte == 0x1B) {
      ++at;
      if (at >= bytes.size() || bytes[at] == 0x1B) {
        keys.push_back(0x1B);  // ESC last, or ESC ESC: the first was a key of its own
      } else if (bytes[at] == '[') {
        ++at;
        append(keys, control_sequence(bytes, at));
      } else if (bytes[at] == 'O' && at + 1 < bytes.size()) {
        // SS3: the application-mode cursor keys and F1-F4, and the keypad's Enter.
        const char f = bytes[at + 1];
        at += 2;
        if (f == 'M') {
          keys.push_back(0x0D);
        } else if (const std::optional<Key> key = letter_key(f)) {
          append(keys, extended(*key, Shift::none));
        }
      } else {
        // Meta sends ESC before the key: Alt+key.
        const DosKeys alt = alt_character(bytes[at]);
        if (alt.empty()) {
          keys.push_back(0x1B);
        } else {
          append(keys, alt);
          ++at;
        }
      }
    } else if (byte == 0x7F) {
      keys.push_back(0x08);  // the terminal's Backspace
      ++at;
    } else if (byte == 0x00) {
      append(keys, {0x00, 0x03});  // Ctrl+@
      ++at;
    } else if (byte < 0x80) {
      keys.push_back(byte);
      ++at;
    } else {
      const std::optional<uint32_t> code_point = next_code_point(bytes, at);
      if (!code_point) continue;
      if (const std::optional<uint8_t> c = cp437_for(*code_point)) keys.push_back(*c);
    }
  }
  return keys;
}
