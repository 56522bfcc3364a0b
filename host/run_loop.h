// The loops that step the machine, shared by the front-ends.
//
// run_flat_out: the show as fast as the machine goes (the headless run, the recorder). Nobody
// types: a read of the keyboard finds its input ended. A stop asked for (a signal, an output
// that failed) presses the key, so the intro's own shut-down runs.
//
// play_live: the show in real time (the window, the terminal). The machine runs a frame at a
// time; between frames the loop sleeps until the frame's moment is due on the steady clock, hands
// the sound up to that moment to the device, lets the front-end show the newest frame whose
// moment is being heard, and takes the person's input. While the program waits for a key,
// virtual time stands still and the front-end waits for input. After the process was stopped
// (SIGCONT), the show goes on from where it stood: the time it stood still is not made up; so
// after the person paused it, or moved it to another moment (hold()).
#pragma once

#include <chrono>
#include <deque>
#include <limits>
#include <optional>
#include <utility>

#include "platform/machine.h"

class LiveSound;

void run_flat_out(Machine& machine);

class LiveFrontEnd {
 public:
  virtual ~LiveFrontEnd() = default;
  // The picture to show now: the newest frame whose moment is at or before `due`. `lag` is how
  // far real time is past the machine's present (a front-end may leave frames out when late).
  virtual void present(MachineTime due, std::chrono::nanoseconds lag) = 0;
  // The person's input since the last look: keys go to the machine's keyboard.
  virtual void take_input(Machine& machine) = 0;
  // The program waits for a key: wait a little for input (a few ms) and pass it on.
  virtual void wait_for_input(Machine& machine) = 0;
  // The process was stopped and goes on: take the screen back and draw it anew.
  virtual void resume() {}
  // The machine the show plays now: a step back or a jump replaces it by a fresh one.
  virtual Machine& machine() = 0;
  // After the input: when the person paused the show, hold it until they resume (virtual time
  // stands still, the host's keys step and seek), or make the move they asked for while it
  // plays. True when the machine's time stood still or moved.
  virtual bool hold() { return false; }
};

void play_live(LiveFrontEnd& front_end, LiveSound& sound);

// What a live front-end keeps of the frames until their moment is due, oldest first.
template <typename Picture>
class DelayedFrames {
 public:
  void push(MachineTime time, Picture picture) { frames_.emplace_back(time, std::move(picture)); }
  // The newest frame whose moment is at or before `due`, with every older one taken out too (a
  // frame passed over is never shown); nothing while none is due.
  std::optional<Picture> take_due(MachineTime due) {
    std::optional<Picture> newest;
    while (!frames_.empty() && frames_.front().first <= due) {
      newest = std::move(frames_.front().second);
      frames_.pop_front();
    }
    return newest;
  }
  // The oldest frame (stepping a paused show one frame on); nothing when there is none.
  std::optional<Picture> take_oldest() {
    if (frames_.empty()) return std::nullopt;
    std::optional<Picture> oldest = std::move(frames_.front().second);
    frames_.pop_front();
    return oldest;
  }
  void clear() { frames_.clear(); }
  // At the end of the show: the newest of all.
  std::optional<Picture> take_last() { return take_due(std::numeric_limits<MachineTime>::max()); }

 private:
  std::deque<std::pair<MachineTime, Picture>> frames_;
};
