#include "driver/demo.h"

#include "display/vga.h"
#include "display/video_bios.h"
#include "music/music.h"
#include "platform/program_api.h"
#include "scenes/credits.h"
#include "scenes/fx.h"
#include "scenes/logo.h"
#include "scenes/scroller.h"

const Scene scene_table[3] = {
    {1260, "Quarnel intro screen", logo_setup, logo_enter, logo_tick},
    {3000, "Main screen with fx", fx_setup, fx_enter, fx_tick},
    {3600, "Awesome vertical scrolling credits screen", credits_setup, credits_enter, credits_tick},
};

const char farewell_message[] =
    "\nThank you for watching the dance.\nWe'll deduct $25 from your account "
    "automatically.\nPlease come again!\n";

void program_load() {
  logo_load();
  scroller_load();
  fx_load();
  credits_load();
  music_load();
}

void demo_setup_scenes() {
  for (const Scene& scene : scene_table) scene.setup();
  vga_map_memory(1);  // from here on the 64 KiB text window is at A000h
  vga_set_start_address(0);
  scene_table[0].enter();
  music_start();
}

int demo_main() {
  uint8_t scene_index = 0;
  bool show_done = false;
  uint16_t frame_count = 0;

  bios_set_video_mode(3);
  bios_set_cursor_shape(0, 0);
  demo_setup_scenes();

  for (;;) {
    if (console_key_waiting()) break;
    if (show_done) break;
    vga_wait_retrace();
    scene_table[scene_index].tick();
    if (frame_count == scene_table[scene_index].frames) {
      frame_count = 0xFFFF;  // the increment below brings it to 0 for the next scene
      ++scene_index;
      if (scene_index == 3) {
        show_done = true;
      } else {
        scene_table[scene_index].enter();
      }
    }
    ++frame_count;
  }

  if (!show_done) console_read_key();  // the key that ended the show is thrown away
  music_stop();
  bios_set_video_mode(3);
  console_write(farewell_message);
  return 0;
}
