// The shell's screen-state names are built into the shell program only; the road test names the
// screens it draws with the same code, so its source is compiled into this test program too.
#include "app/screen_state.cpp"  // NOLINT(bugprone-suspicious-include)
