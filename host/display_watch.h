// The window's X server, watched. Xlib's own handlers end the process with exit(1) at the first
// error (SDL passes errors on to them): a window destroyed from outside (`xdotool windowclose`,
// a window manager's kill) or a connection lost (the server gone, XKillClient) ended the program
// with no farewell and the run's temporary files left behind. Here an error on the window ends
// the show as closing the window does. A lost connection cannot be gone on from (SDL would wait
// for ever for the server to confirm the window's end): it is a failure, said in one line, that
// leaves no temporary file.
#pragma once

// Before SDL's video starts, so that SDL passes the errors on to these handlers and puts them
// back when it is done: takes over Xlib's error handlers where Xlib is there (it is loaded now,
// as SDL would load it to talk to an X server).
void watch_x_display();
