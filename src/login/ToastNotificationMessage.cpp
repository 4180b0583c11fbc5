#include "login/ToastNotificationMessage.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "engine/engine.h"
#include "engine/game_object.h"
#include "engine/ui/canvas.h"
#include "engine/ui/graphic.h"
#include "engine/ui/resources.h"
#include "engine/ui/selectable.h"
#include "engine/ui/text.h"
#include "login/ToastIcons.h"
#include "login/ToastNotification.h"

using engine::GameObject;
using engine::ui::RectTransform;

ToastNotificationMessage::ToastNotificationMessage() {
  OnMessage(
      "HideOnClick", +[](engine::Component&) { HideOnClick(); });
}

void ToastNotificationMessage::HideOnClick() {
  if (ToastNotification::hideOnClick) ToastNotification::Hide();
}

void ToastNotificationMessage::Start() {
  if (!std::isfinite(messageTime) || messageTime <= -1)
    messageTime = ToastNotification::DefaultMessageTime();
  RectTransform* bar = timerRectTransform.get();
  if (!bar) return;
  GameObject* root = ToastNotification::Root();
  RectTransform* rootRect = root ? root->GetComponent<RectTransform>() : nullptr;
  const engine::ui::Vector2 rootSize = rootRect ? rootRect->size() : engine::ui::Vector2{};
  bar->SetAnchors({1, 1});
  bar->pivot = {1, 1};
  bar->anchoredPosition = {0, 0};
  bar->SetSize({rootSize.x, 0.07f * rootSize.y});
  initialWidth = rootSize.x;
}

void ToastNotificationMessage::FixedUpdate() {
  if (ToastNotification::IsPaused() || messageTime == 0) return;
  if (timeElapsed > messageTime) Expire();
  timeElapsed += static_cast<float>(engine::Engine::Current().fixedDeltaTime());
  RedrawBar();
}

void ToastNotificationMessage::Expire() {
  GameObject& self = gameObject();
  if (&self == ToastNotification::Template()) return;  // the template itself is never shown
  if (self.parent() != ToastNotification::Root()) {
    // Left on an earlier root: it ends alone and leaves the current root's toast as it is.
    self.SetActive(false);
    engine::Destroy(&self);
    return;
  }
  if (ToastNotification::isCanvasGroup) {
    ToastNotification::isHiding = true;
  } else {
    ToastNotification::Hide();
  }
}

void ToastNotificationMessage::RedrawBar() {
  RectTransform* bar = timerRectTransform.get();
  if (!bar) return;
  const float f = std::clamp(1 - timeElapsed / messageTime, 0.0f, 1.0f);
  const float width = f * initialWidth;
  bar->SetSizeWithCurrentAnchors(engine::ui::Axis::Horizontal, width);
  if (!leftToRight) bar->anchoredPosition.x = width - initialWidth;
}

namespace {

using engine::ui::Color;
using engine::ui::Image;
using engine::ui::Vector2;

GameObject* Child(GameObject* parent, const char* name, Vector2 anchor, Vector2 position,
                  Vector2 size) {
  GameObject* object = GameObject::Create(name);
  object->SetParent(parent);
  auto* rect = object->AddComponent<RectTransform>();
  rect->SetAnchors(anchor);
  rect->anchoredPosition = position;
  rect->sizeDelta = size;
  object->AddComponent<engine::ui::CanvasRenderer>();
  return object;
}

// A 420 x 84 dark card: background (clickable), an icon slot on the left, the label, and the
// countdown bar along the top.
GameObject* BuildDefaultTemplate(GameObject* parent) {
  GameObject* root = GameObject::Create("DefaultMessageModelSmall");
  root->SetParent(parent);
  auto* rootRect = root->AddComponent<RectTransform>();
  rootRect->sizeDelta = {420, 84};
  auto* message = root->AddComponent<ToastNotificationMessage>();

  GameObject* background = Child(root, "Background", {0.5f, 0.5f}, {0, 0}, {420, 84});
  auto* backgroundImage = background->AddComponent<Image>();
  backgroundImage->color = Color{0.12f, 0.12f, 0.14f, 0.92f};
  auto* button = background->AddComponent<engine::ui::Button>();
  button->targetGraphic = backgroundImage;
  button->navigation = engine::ui::NavigationMode::None;
  button->onClick.sceneListeners.push_back(
      {engine::Ref<engine::Component>(message), "HideOnClick"});

  GameObject* icons = Child(root, "Icons", {0, 0.5f}, {42, 0}, {48, 48});
  // Each icon in its own colour on the dark card (the light theme greys the shown one).
  const std::pair<const char*, Color> kIcons[] = {{"Info", Color{0.36f, 0.64f, 1, 1}},
                                                  {"Success", Color{0.36f, 0.84f, 0.46f, 1}},
                                                  {"Warning", Color{1, 0.76f, 0.24f, 1}},
                                                  {"Error", Color{1, 0.38f, 0.34f, 1}}};
  for (const auto& [name, colour] : kIcons) {
    GameObject* icon = Child(icons, name, {0.5f, 0.5f}, {0, 0}, {48, 48});
    auto* image = icon->AddComponent<Image>();
    image->sprite = ToastIcons::Draw(name, 48);
    image->color = colour;
    image->raycastTarget = false;
    image->SetEnabled(false);
  }

  GameObject* text = Child(root, "Text", {0.5f, 0.5f}, {30, 0}, {330, 64});
  auto* label = text->AddComponent<engine::ui::RichText>();
  label->fontSize = 20;
  label->color = Color::White();
  label->alignment = engine::ui::TextAnchor::MiddleLeft;
  label->raycastTarget = false;

  GameObject* timer = Child(root, "Timer", {1, 1}, {0, 0}, {420, 6});
  timer->GetComponent<RectTransform>()->pivot = {1, 1};
  auto* bar = timer->AddComponent<Image>();
  bar->color = Color{1, 1, 1, 0.6f};
  bar->raycastTarget = false;
  message->timerRectTransform = timer->GetComponent<RectTransform>();
  return root;
}

[[maybe_unused]] const bool kTemplateRegistered = [] {
  engine::ui::Resources::Register(ToastNotificationMessage::kDefaultTemplatePath,
                                  &BuildDefaultTemplate);
  return true;
}();

}  // namespace
