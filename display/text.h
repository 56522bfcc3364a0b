// Text-page primitives: runs of cells written into text memory, one byte at a time. An area
// is a far address on a cell's character byte; sizes count bytes, two a cell. Offsets wrap
// within the segment, as real-mode addressing does.
#pragma once

#include <cstdint>

#include "platform/program_api.h"

// rows * row_bytes bytes of blank cells (20h, attribute 0Fh). For an odd count the last cell
// started is written whole.
void text_clear(FarAddress area, uint8_t rows, uint8_t row_bytes);
// bytes bytes of cells of one character and attribute (an odd count, as for text_clear).
void text_fill(FarAddress area, uint8_t character, uint8_t attribute, uint16_t bytes);
// The text's characters into the character bytes of consecutive cells; attributes untouched.
void text_put_string(FarAddress area, const char* text);
