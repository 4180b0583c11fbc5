#pragma once
// Input: the keyboard and the pointer as the UI sees them in one frame.
// Platform code and test helpers queue what happened (keys pressed, characters typed, pointer
// moves, presses and releases); at the start of the input step of each frame the engine takes the
// queue as "this frame" (with or without an event system), so GetKeyDown answers true for keys
// pressed since the previous frame, during the whole frame. Each engine has its own queue. Main
// thread only.

#include <string>
#include <vector>

#include "engine/ui/ui_types.h"

namespace engine::ui {

enum class KeyCode {
  None,
  A,
  B,
  C,
  D,
  E,
  F,
  G,
  H,
  I,
  J,
  K,
  L,
  M,
  N,
  O,
  P,
  Q,
  R,
  S,
  T,
  U,
  V,
  W,
  X,
  Y,
  Z,
  Alpha0,
  Alpha1,
  Alpha2,
  Alpha3,
  Alpha4,
  Alpha5,
  Alpha6,
  Alpha7,
  Alpha8,
  Alpha9,
  Space,
  Return,
  KeypadEnter,
  Escape,
  Backspace,
  Delete,
  Tab,
  LeftArrow,
  RightArrow,
  UpArrow,
  DownArrow,
  Home,
  End,
};

struct PointerAction {
  enum class Kind { Move, Down, Up } kind;
  Vector2 position;  // screen pixels, y up
};

class Input {
 public:
  // Queued for the next frame.
  static void QueueKey(KeyCode key);
  static void QueueText(const std::string& utf8);
  static void QueuePointer(PointerAction action);

  // This frame.
  static bool GetKeyDown(KeyCode key);
  static const std::vector<KeyCode>& keysDown();
  static const std::string& inputString();
  static const std::vector<PointerAction>& pointerActions();
  static Vector2 pointerPosition();
  static bool pointerPresent();
  static bool pointerPressedThisFrame();

  // Moves the queue into "this frame" (the engine calls it once a frame).
  static void BeginFrame();
  // Forgets everything (between tests).
  static void Reset();
};

}  // namespace engine::ui
