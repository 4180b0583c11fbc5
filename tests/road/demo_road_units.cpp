// The demo road, the one-time-code tap and the screen names are built into the shell program
// only; the screens road test drives the same code, so their sources are compiled in here too.
#include "app/demo_road.cpp"     // NOLINT(bugprone-suspicious-include)
#include "app/otp_code_tap.cpp"  // NOLINT(bugprone-suspicious-include)
#include "app/screen_state.cpp"  // NOLINT(bugprone-suspicious-include)
