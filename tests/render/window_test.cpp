// The window under SDL's offscreen video driver: it shows the frame, and its events reach the UI
// as a person's would (clicks, touches, hover, typing, keys, resizing, closing).

#include "engine/render/window.h"

#include <SDL2/SDL.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>

#include "engine/ui/canvas.h"
#include "engine/ui/event_system.h"
#include "engine/ui/graphic.h"
#include "engine/ui/input_field.h"
#include "engine/ui/selectable.h"
#include "support/ui_test_support.h"

namespace engine::render {
namespace {

class WindowTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { setenv("SDL_VIDEODRIVER", "offscreen", 1); }

  WindowTest() : ui(t, 320, 240) {
    window = Window::Open("test", 320, 240);
    button = ui.Add("Button", ui.canvas(), {0, 0}, {100, 80}, {120, 80}, {0, 0});
    button->AddComponent<ui::Image>()->color = {1, 0, 0, 1};
    button->AddComponent<ui::Button>()->onClick.AddListener([this] { ++clicks; });
    GameObject* fieldObject = ui.Add("Field", ui.canvas(), {0, 0}, {0, 200}, {320, 40}, {0, 0});
    fieldObject->AddComponent<ui::Image>()->color = {0, 0, 1, 1};
    field = fieldObject->AddComponent<ui::InputField>();
  }

  // Pushes an SDL event with screen coordinates (y down), then pumps and runs a frame.
  void Send(SDL_Event event) {
    SDL_PushEvent(&event);
    open = window->PumpEvents();
    t.Step();
  }
  SDL_Event Mouse(Uint32 type, int x, int y) {
    SDL_Event e;
    std::memset(&e, 0, sizeof e);
    e.type = type;
    if (type == SDL_MOUSEMOTION) {
      e.motion.x = x;
      e.motion.y = y;
    } else {
      e.button.button = SDL_BUTTON_LEFT;
      e.button.x = x;
      e.button.y = y;
    }
    return e;
  }

  engine::testing::TestEngine t;
  engine::testing::UiTestScene ui;
  std::unique_ptr<Window> window;
  GameObject* button;
  ui::InputField* field;
  int clicks = 0;
  bool open = true;
};

TEST_F(WindowTest, ShowsTheFrameAndTurnsEventsIntoPointerKeysAndText) {
  ASSERT_TRUE(window) << "the offscreen video driver is not available";
  EXPECT_EQ(window->width(), 320);
  Renderer renderer;
  renderer.Render();
  window->Present(renderer);
  EXPECT_EQ(window->PixelAt(160, 240 - 120), (platform::Color32{255, 0, 0, 255}));
  EXPECT_EQ(window->PixelAt(10, 120), (platform::Color32{0, 0, 0, 255}));

  // A mouse click on the button (window rows count from the top).
  Send(Mouse(SDL_MOUSEMOTION, 160, 120));
  EXPECT_FALSE(ui::EventSystem::current()->hovered().empty());
  Send(Mouse(SDL_MOUSEBUTTONDOWN, 160, 120));
  Send(Mouse(SDL_MOUSEBUTTONUP, 160, 120));
  EXPECT_EQ(clicks, 1);
  // A release elsewhere is no click; the right button does nothing.
  Send(Mouse(SDL_MOUSEBUTTONDOWN, 160, 120));
  Send(Mouse(SDL_MOUSEBUTTONUP, 10, 10));
  EXPECT_EQ(clicks, 1);
  SDL_Event right = Mouse(SDL_MOUSEBUTTONDOWN, 160, 120);
  right.button.button = SDL_BUTTON_RIGHT;
  Send(right);
  EXPECT_EQ(clicks, 1);

  // A touch taps too (normalised coordinates), and its mirrored mouse events are not counted.
  SDL_Event finger;
  std::memset(&finger, 0, sizeof finger);
  finger.type = SDL_FINGERDOWN;
  finger.tfinger.x = 0.5f;
  finger.tfinger.y = 0.5f;
  Send(finger);
  finger.type = SDL_FINGERUP;
  Send(finger);
  SDL_Event mirrored = Mouse(SDL_MOUSEBUTTONDOWN, 160, 120);
  mirrored.button.which = SDL_TOUCH_MOUSEID;
  Send(mirrored);
  mirrored.type = SDL_MOUSEBUTTONUP;
  Send(mirrored);
  EXPECT_EQ(clicks, 2);

  // Text and keys reach the selected field.
  Send(Mouse(SDL_MOUSEBUTTONDOWN, 100, 20));
  Send(Mouse(SDL_MOUSEBUTTONUP, 100, 20));
  SDL_Event text;
  std::memset(&text, 0, sizeof text);
  text.type = SDL_TEXTINPUT;
  std::strcpy(text.text.text, "ab₹");
  Send(text);
  SDL_Event key;
  std::memset(&key, 0, sizeof key);
  key.type = SDL_KEYDOWN;
  key.key.keysym.sym = SDLK_BACKSPACE;
  Send(key);
  EXPECT_EQ(field->text(), "ab");

  // A resize sets the screen size and the next frame is drawn at it.
  SDL_Event resize;
  std::memset(&resize, 0, sizeof resize);
  resize.type = SDL_WINDOWEVENT;
  resize.window.event = SDL_WINDOWEVENT_SIZE_CHANGED;
  resize.window.data1 = 400;
  resize.window.data2 = 300;
  Send(resize);
  EXPECT_EQ(ui::Screen::width(), 400);
  EXPECT_EQ(ui::Screen::height(), 300);
  renderer.Render();
  EXPECT_EQ(renderer.width(), 400);
  EXPECT_TRUE(open);

  // Closing ends the pump's answer.
  SDL_Event quit;
  std::memset(&quit, 0, sizeof quit);
  quit.type = SDL_QUIT;
  Send(quit);
  EXPECT_FALSE(open);
}

}  // namespace
}  // namespace engine::render
