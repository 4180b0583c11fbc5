// The shell's start scene is built into the shell program only; the road test builds the same
// scene, so its source is compiled into this test program too.
#include "app/start_scene.cpp"  // NOLINT(bugprone-suspicious-include)
