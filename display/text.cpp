#include "display/text.h"

void text_clear(FarAddress area, uint8_t rows, uint8_t row_bytes) {
  text_fill(area, 0x20, 0x0F, static_cast<uint16_t>(rows * row_bytes));
}

void text_fill(FarAddress area, uint8_t character, uint8_t attribute, uint16_t bytes) {
  for (uint32_t i = 0; i < bytes; i += 2) {
    far_write_byte(area + static_cast<uint16_t>(i), character);
    far_write_byte(area + static_cast<uint16_t>(i + 1), attribute);
  }
}

void text_put_string(FarAddress area, const char* text) {
  for (uint16_t k = 0; text[k] != 0; ++k) {
    far_write_byte(area + static_cast<uint16_t>(2 * k), static_cast<uint8_t>(text[k]));
  }
}
