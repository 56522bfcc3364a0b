// The loops that step the machine, shared by the front-ends.
//
// run_flat_out: the show as fast as the machine goes (the headless run, the recorder). Nobody
// types: a read of the keyboard finds its input ended. A stop asked for (a signal, an output
// that failed) presses the key, so the intro's own shut-down runs.
//
// play_live: a live show (live/live_show.h) in real time, for the window and the terminal. The
// machine runs a frame at a time; between frames the loop sleeps until the frame's moment is due
// on the steady clock, hands the sound up to that moment to the device, has the front-end draw
// the newest frame whose moment is being heard, and takes the person's input. While the show
// is paused, or the program waits for a key, virtual time stands still and the front-end waits
// for input. After the process was stopped (SIGCONT), and after a pause or a move, the show goes
// on from where it stands: the time it stood still is not made up. A stop (a signal, a closed
// window) ends the show through the intro's shut-down, paused or not.
#pragma once

#include "live/live_show.h"
#include "platform/machine.h"

void run_flat_out(Machine& machine);

class LiveFrontEnd {
 public:
  virtual ~LiveFrontEnd() = default;
  // The show has a new frame to show (show.shown()); a late one need not be drawn.
  virtual void draw(LiveShow& show, bool late) = 0;
  // The person's input since the last look: typed characters and moves, to the show.
  virtual void take_input(LiveShow& show) = 0;
  // Nothing to do but wait for input (the show is paused, or the program waits for a key): a
  // few ms at most, taking what comes, and drawing what a move changed.
  virtual void wait_for_input(LiveShow& show) = 0;
  // The process was stopped and goes on: take the screen back and draw it anew.
  virtual void resume(LiveShow& show) { (void)show; }
};

// Plays the show to the program's end; then its last frame is the one shown, and the sound has
// played out.
void play_live(LiveFrontEnd& front_end, LiveShow& show);
