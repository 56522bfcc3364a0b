// The size an SDL window has on the X server, asked of the server itself: SDL takes some changes
// as done when it asks for them (a fullscreen toggle, which without a window manager nobody
// carries out). Apart from the window's code, because Xlib's names (Window, KeyPress) are the
// program's own there.
#pragma once

struct SDL_Window;

// False, with nothing changed, where the window is not an X11 one or the server does not say.
bool x11_window_size(SDL_Window* window, int& width, int& height);
