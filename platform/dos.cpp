#include "platform/dos.h"

std::optional<uint8_t> Dos::take_key() {
  if (keyboard_.empty()) return std::nullopt;
  const uint8_t key = keyboard_.front();
  keyboard_.pop_front();
  return key;
}
