#include "display/video_bios.h"

#include "platform/program_api.h"
#include "platform/registers.h"

void bios_set_video_mode(uint8_t mode) {
  BiosRegisters r;
  r.ah = 0x00;
  r.al = mode;
  video_bios_call(r);
}

void bios_set_cursor_shape(uint8_t start, uint8_t end) {
  BiosRegisters r;
  r.ah = 0x01;
  if (start == 0 && end == 0) {
    r.ch = CursorStart::cursor_off;  // first line 0; CL means nothing then
  } else {
    r.ch = start;
    r.cl = end;
  }
  video_bios_call(r);
}

uint16_t bios_get_cursor_shape() {
  BiosRegisters r;
  r.ah = 0x03;
  r.bh = 0;
  const BiosRegisters out = video_bios_call(r);
  return out.cx();
}
