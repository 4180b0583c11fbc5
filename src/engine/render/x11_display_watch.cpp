/*
 * Replaces Xlib's process-wide error handlers with ones that record a lost display in file-level
 * state. Watch looks up the setters in libX11 at run time, stores the window id and installs the
 * handlers; Xlib then calls OnError or OnIOError, which report through MarkLost. The two query
 * methods only read that state.
 */
#include "engine/render/x11_display_watch.h"

#include <atomic>
#include <string>

#include "base/log.h"
#include "engine/render/runtime_library.h"

namespace engine::render {
namespace {

// Xlib's types as far as the handlers use them (its headers define macros such as None that
// clash with ordinary names, so they are not included).
struct XDisplay;
// Xlib passes a pointer to its own XErrorEvent, so the order and types of these members must match
// that struct.
struct XErrorEventView {
  int type;
  XDisplay* display;
  unsigned long resourceid;
  unsigned long serial;
  unsigned char error_code;
  unsigned char request_code;
  unsigned char minor_code;
};
using ErrorHandler = int (*)(XDisplay*, XErrorEventView*);
using IOErrorHandler = int (*)(XDisplay*);
using IOErrorExitHandler = void (*)(XDisplay*, void*);

constexpr unsigned char kBadWindow = 3;
constexpr unsigned char kBadDrawable = 9;

std::atomic<bool> lost{false};
unsigned long watchedWindow = 0;
bool survives = false;
unsigned errorKindsLogged = 0;  // bit per error code below 32

void MarkLost(const std::string& why) {
  // exchange returns the old value, so only the first cause is logged: a connection that breaks
  // after the window was destroyed adds no second line.
  if (!lost.exchange(true)) platform::Log::Warning("[Window] display lost: " + why);
}

int OnError(XDisplay*, XErrorEventView* event) {
  const unsigned char code = event->error_code;
  if ((code == kBadWindow || code == kBadDrawable) && event->resourceid == watchedWindow) {
    MarkLost("the window was destroyed");
    return 0;
  }
  // Code 8 uses bit 8, so a second error 8 stays quiet. The bound keeps the shift inside the mask;
  // codes from 32 up are ignored without a line.
  if (code < 32 && !(errorKindsLogged & (1u << code))) {
    errorKindsLogged |= 1u << code;
    platform::Log::Warning("[Window] X error " + std::to_string(code) + " (request " +
                           std::to_string(event->request_code) + ") ignored");
  }
  return 0;
}

// Returning is not enough to keep the process running: Xlib goes on to the display's exit handler,
// which Watch replaces when it can.
int OnIOError(XDisplay*) {
  MarkLost("the X connection broke");
  return 0;
}

// Returning leaves the connection marked broken; Xlib's later calls on it do nothing.
void OnIOErrorExit(XDisplay*, void*) {}

}  // namespace

bool X11DisplayWatch::Watch(void* display, unsigned long window) {
  static RuntimeLibrary library("libX11.so.6");
  ErrorHandler (*setError)(ErrorHandler) = nullptr;
  IOErrorHandler (*setIOError)(IOErrorHandler) = nullptr;
  library.Resolve(setError, "XSetErrorHandler");
  library.Resolve(setIOError, "XSetIOErrorHandler");
  if (!setError || !setIOError) {
    platform::Log::Warning("[Window] no X error handlers: " + library.error());
    return false;
  }
  watchedWindow = window;
  setError(&OnError);
  setIOError(&OnIOError);
  void (*setExit)(XDisplay*, IOErrorExitHandler, void*) = nullptr;
  library.Resolve(setExit, "XSetIOErrorExitHandler");
  // The exit handler is set per display, so it needs a non-null Display* as well as the function.
  // Without them Watch still answers true.
  survives = setExit && display;
  if (survives) setExit(static_cast<XDisplay*>(display), &OnIOErrorExit, nullptr);
  return true;
}

bool X11DisplayWatch::DisplayLost() { return lost.load(); }

bool X11DisplayWatch::SurvivesBrokenConnection() { return survives; }

}  // namespace engine::render
