#pragma once
// X11DisplayWatch: under SDL's x11 video driver, keeps a lost display from ending the process
// through Xlib's default handlers (they print a line and exit with status 1, skipping the
// program's own end). Once Watch has run, Xlib errors are logged (once each kind) and ignored; a
// broken connection (the X server gone, the client killed) or a BadWindow / BadDrawable error on
// the watched window (destroyed by another client) marks the display lost, and the window then
// reports itself closed, so the program quits through its usual end (the final preference save).
// A broken connection is survived where libX11 has XSetIOErrorExitHandler (1.7 and later); an
// older one still exits, after the lost display was logged. libX11 is looked up only in an x11
// run, where SDL has loaded it already. Main thread only.

namespace engine::render {

class X11DisplayWatch {
 public:
  // `display` is the window's Xlib Display*, `window` its Xlib window id. False (with a log
  // line) when libX11 lacks the handler functions.
  static bool Watch(void* display, unsigned long window);
  static bool DisplayLost();
  // Whether a broken connection leaves the process running (the exit handler was installed).
  static bool SurvivesBrokenConnection();
};

}  // namespace engine::render
