// The characters DOS hands the program for the keys people press, in the window and in a
// terminal.
#include "host/key_map.h"

#include <SDL_keycode.h>
#include <gtest/gtest.h>

#include "host/window.h"

namespace {

struct KeyCase {
  SDL_Keycode key;
  uint16_t modifiers;
  DosKeys expected;
};

// SDL's keys as the window reports them, through the window's translation and the key map.
TEST(KeyMap, WindowKeysGiveTheCharactersDosDelivers) {
  const KeyCase cases[] = {
      // Keys with an ASCII value.
      {SDLK_RETURN, KMOD_NONE, {0x0D}},
      {SDLK_KP_ENTER, KMOD_NUM, {0x0D}},
      {SDLK_RETURN, KMOD_LCTRL, {0x0A}},
      {SDLK_ESCAPE, KMOD_NONE, {0x1B}},
      {SDLK_BACKSPACE, KMOD_NONE, {0x08}},
      {SDLK_BACKSPACE, KMOD_RCTRL, {0x7F}},
      {SDLK_TAB, KMOD_NONE, {0x09}},
      {SDLK_TAB, KMOD_LSHIFT, {0x00, 0x0F}},
      // Ctrl with letters and punctuation, as the control characters.
      {SDLK_a, KMOD_LCTRL, {0x01}},
      {SDLK_c, KMOD_RCTRL, {0x03}},
      {SDLK_z, KMOD_LCTRL | KMOD_LSHIFT, {0x1A}},
      {SDLK_LEFTBRACKET, KMOD_LCTRL, {0x1B}},
      {SDLK_BACKSLASH, KMOD_LCTRL, {0x1C}},
      {SDLK_RIGHTBRACKET, KMOD_LCTRL, {0x1D}},
      {SDLK_6, KMOD_LCTRL, {0x1E}},
      {SDLK_MINUS, KMOD_LCTRL, {0x1F}},
      {SDLK_2, KMOD_LCTRL, {0x00, 0x03}},
      {SDLK_1, KMOD_LCTRL, {}},
      // Alt with letters and digits: 0, then the key's code.
      {SDLK_a, KMOD_LALT, {0x00, 0x1E}},
      {SDLK_q, KMOD_LALT, {0x00, 0x10}},
      {SDLK_m, KMOD_LALT, {0x00, 0x32}},
      {SDLK_1, KMOD_LALT, {0x00, 0x78}},
      {SDLK_0, KMOD_LALT, {0x00, 0x81}},
      {SDLK_ESCAPE, KMOD_LALT, {0x00, 0x01}},
      // Function keys, by the modifier held.
      {SDLK_F1, KMOD_NONE, {0x00, 0x3B}},
      {SDLK_F10, KMOD_NONE, {0x00, 0x44}},
      {SDLK_F11, KMOD_NONE, {0x00, 0x85}},
      {SDLK_F12, KMOD_NONE, {0x00, 0x86}},
      {SDLK_F1, KMOD_LSHIFT, {0x00, 0x54}},
      {SDLK_F1, KMOD_LCTRL, {0x00, 0x5E}},
      {SDLK_F1, KMOD_RALT, {0x00, 0x68}},
      {SDLK_F12, KMOD_LALT, {0x00, 0x8C}},
      // Cursor keys, and the keypad's with Num Lock off.
      {SDLK_UP, KMOD_NONE, {0x00, 0x48}},
      {SDLK_DOWN, KMOD_NONE, {0x00, 0x50}},
      {SDLK_LEFT, KMOD_NONE, {0x00, 0x4B}},
      {SDLK_RIGHT, KMOD_NONE, {0x00, 0x4D}},
      {SDLK_HOME, KMOD_NONE, {0x00, 0x47}},
      {SDLK_END, KMOD_NONE, {0x00, 0x4F}},
      {SDLK_PAGEUP, KMOD_NONE, {0x00, 0x49}},
      {SDLK_PAGEDOWN, KMOD_NONE, {0x00, 0x51}},
      {SDLK_INSERT, KMOD_NONE, {0x00, 0x52}},
      {SDLK_DELETE, KMOD_NONE, {0x00, 0x53}},
      {SDLK_UP, KMOD_LSHIFT, {0x00, 0x48}},
      {SDLK_LEFT, KMOD_LCTRL, {0x00, 0x73}},
      {SDLK_PAGEUP, KMOD_LCTRL, {0x00, 0x84}},
      {SDLK_KP_8, KMOD_NONE, {0x00, 0x48}},
      {SDLK_KP_PERIOD, KMOD_NONE, {0x00, 0x53}},
      // Printable keys come as text input; modifiers alone and lock keys give nothing.
      {SDLK_KP_8, KMOD_NUM, {}},
      {SDLK_a, KMOD_NONE, {}},
      {SDLK_a, KMOD_LSHIFT, {}},
      {SDLK_q, KMOD_RALT, {}},  // AltGr: the layout's third character, as text
      {SDLK_SPACE, KMOD_NONE, {}},
      {SDLK_LSHIFT, KMOD_LSHIFT, {}},
      {SDLK_RCTRL, KMOD_RCTRL, {}},
      {SDLK_LALT, KMOD_LALT, {}},
      {SDLK_LGUI, KMOD_LGUI, {}},
      {SDLK_CAPSLOCK, KMOD_NONE, {}},
      {SDLK_NUMLOCKCLEAR, KMOD_NONE, {}},
      {SDLK_SCROLLLOCK, KMOD_NONE, {}},
      {SDLK_PRINTSCREEN, KMOD_NONE, {}},
  };
  for (const KeyCase& c : cases) {
    EXPECT_EQ(dos_keys_for_key(key_press_for(c.key, c.modifiers)), c.expected)
        << "key " << std::hex << c.key << " with modifiers " << std::hex << c.modifiers;
  }
}

TEST(KeyMap, TextGivesAsciiAndCodePage437) {
  const std::pair<std::string_view, DosKeys> cases[] = {
      {"a", {'a'}},
      {"A", {'A'}},
      {" ", {' '}},
      {"~", {'~'}},
      {"\xC3\xA9", {0x82}},                  // e acute
      {"\xC3\x9F", {0xE1}},                  // sharp s
      {"\xC2\xA3", {0x9C}},                  // pound sign
      {"\xE2\x82\xAC", {}},                  // the euro sign is not in the code page
      {"x\xE2\x96\x91y", {'x', 0xB0, 'y'}},  // light shade between two letters
      {"\xC3", {}},                          // cut short
  };
  for (const auto& [text, expected] : cases) {
    EXPECT_EQ(dos_keys_for_text(text), expected) << text;
  }
}

TEST(KeyMap, TerminalBytesGiveTheCharactersDosDelivers) {
  const std::pair<std::string_view, DosKeys> cases[] = {
      {"q", {'q'}},
      {"\r", {0x0D}},
      {"\x7F", {0x08}},
      {"\t", {0x09}},
      {"\x03", {0x03}},
      {std::string_view("\0", 1), {0x00, 0x03}},
      {"\x1B", {0x1B}},
      {"\x1B\x1B", {0x1B, 0x1B}},
      {"\x1B[A", {0x00, 0x48}},
      {"\x1B[B", {0x00, 0x50}},
      {"\x1B[C", {0x00, 0x4D}},
      {"\x1B[D", {0x00, 0x4B}},
      {"\x1BOA", {0x00, 0x48}},
      {"\x1B[H", {0x00, 0x47}},
      {"\x1B[F", {0x00, 0x4F}},
      {"\x1B[1~", {0x00, 0x47}},
      {"\x1B[4~", {0x00, 0x4F}},
      {"\x1B[2~", {0x00, 0x52}},
      {"\x1B[3~", {0x00, 0x53}},
      {"\x1B[5~", {0x00, 0x49}},
      {"\x1B[6~", {0x00, 0x51}},
      {"\x1BOP", {0x00, 0x3B}},
      {"\x1BOS", {0x00, 0x3E}},
      {"\x1B[[A", {0x00, 0x3B}},
      {"\x1B[15~", {0x00, 0x3F}},
      {"\x1B[21~", {0x00, 0x44}},
      {"\x1B[23~", {0x00, 0x85}},
      {"\x1B[24~", {0x00, 0x86}},
      {"\x1B[1;5D", {0x00, 0x73}},   // Ctrl+Left
      {"\x1B[1;2P", {0x00, 0x54}},   // Shift+F1
      {"\x1B[24;3~", {0x00, 0x8C}},  // Alt+F12
      {"\x1B[Z", {0x00, 0x0F}},      // Shift+Tab
      {"\x1Bx", {0x00, 0x2D}},       // Meta+x
      {"\x1B.", {0x1B, '.'}},
      {"\x1B[200~", {}},  // an unknown sequence
      {"\x1B[I", {}},     // focus in
      {"\x1B[", {}},      // cut short
      {"\xC3\xA9", {0x82}},
      {"a\x1B[Ab", {'a', 0x00, 0x48, 'b'}},
  };
  for (const auto& [bytes, expected] : cases) {
    DosKeys got = dos_keys_for_terminal(bytes);
    std::string shown;
    for (const char c : bytes) {
      shown += (c >= 0x20 && c < 0x7F) ? std::string(1, c) : "\\x" + std::to_string(c & 0xFF);
    }
    EXPECT_EQ(got, expected) << shown;
  }
}

}  // namespace
