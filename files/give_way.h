// Waiting that gives way to a stop. A write into a pipe, a FIFO or a terminal that nobody reads,
// or the open of a FIFO that nobody has opened for reading, holds the program for as long as
// nobody comes; while it waits, a stop (a signal the program catches, the window closed, an
// output that failed) still ends the run at once. After a stop every writer together waits at
// most stop_grace for an output that takes nothing: long enough for a farewell on a slow link,
// short enough that the program is gone well within half a second.
#pragma once

#include <chrono>
#include <string_view>

inline constexpr std::chrono::milliseconds stop_grace{200};

// The stop asked for, and by which signal; both safe in a signal handler.
void request_stop();
void note_stop_signal(int signal);
bool stop_requested();
int stop_signal();  // 0 when no signal asked for the stop
// A fresh start (a program run again in one process, as the tests do).
void clear_stop();

// Writes all of `bytes` to `descriptor`, waiting for room while the run goes on. False with
// errno: the write's own error, or EINTR when it gave way to a stop.
bool write_giving_way(int descriptor, std::string_view bytes);

// Opens `path` for writing without ever blocking: the descriptor is non-blocking, and a FIFO
// that has no reader yet is waited for until one comes, or a stop is asked for (then -1 with
// EINTR).
int open_giving_way(const char* path);

// A descriptor of the program's own onto what `descriptor` writes into (standard output, a
// terminal): a pipe, FIFO, terminal or device is opened anew, non-blocking, since the blocking
// flag of a descriptor shared with the shell is not ours to change; a regular file (which never
// blocks) is shared as it is, so that its offset and O_APPEND stay the shell's. -1 on failure.
int own_descriptor_for(int descriptor);
