/*
 * Answers questions about canvases and canvas groups mostly by walking up the parent chain. The
 * results are worked out afresh on each call, so a changed hierarchy, screen size or scaler shows
 * at once. Layout starts from ForceUpdateCanvases or from the input hook a canvas registers when
 * enabled, and that hook steps aside while an event system is current.
 */
#include "engine/ui/canvas.h"

#include <algorithm>
#include <cmath>

#include "engine/engine.h"
#include "engine/ui/event_system.h"
#include "engine/ui/layout.h"
#include "engine/ui/rect_transform.h"
#include "engine/ui/ui_state.h"

namespace engine::ui {
namespace {

struct ScreenSize {
  int width = 1920;
  int height = 1080;
};

// Visits enabled groups from the object upward until `visit` returns false or a group has
// ignoreParentGroups set. That last group is itself still visited, while a disabled group is
// passed over and cannot end the walk.
template <class F>
void ForEachGroup(const GameObject& object, F&& visit) {
  for (const GameObject* o = &object; o; o = o->parent()) {
    for (auto* group : o->GetComponents<CanvasGroup>()) {
      if (!group->enabled()) continue;
      if (!visit(*group)) return;
      if (group->ignoreParentGroups) return;
    }
  }
}

}  // namespace

int Screen::width() { return UiState<ScreenSize>().width; }
int Screen::height() { return UiState<ScreenSize>().height; }
void Screen::SetSize(int width, int height) { UiState<ScreenSize>() = {width, height}; }

bool Canvas::isRootCanvas() const {
  for (GameObject* o = gameObject().parent(); o; o = o->parent()) {
    if (o->GetComponent<Canvas>()) return false;
  }
  return true;
}

const Canvas* Canvas::rootCanvas() const {
  const Canvas* root = this;
  // Runs to the top without stopping early, so the last canvas found, the topmost, wins.
  for (GameObject* o = gameObject().parent(); o; o = o->parent()) {
    if (auto* canvas = o->GetComponent<Canvas>()) root = canvas;
  }
  return root;
}

float Canvas::scaleFactor() const {
  const Canvas* root = rootCanvas();
  // Only a scaler on the root's object counts; one on a nested canvas changes nothing.
  if (auto* scaler = root->gameObject().GetComponent<CanvasScaler>(); scaler && scaler->enabled()) {
    return scaler->ComputeScaleFactor();
  }
  return 1.0f;
}

Rect Canvas::ScreenRect() const {
  const float scale = scaleFactor();
  return {0, 0, static_cast<float>(Screen::width()) / scale,
          static_cast<float>(Screen::height()) / scale};
}

void Canvas::OnEnable() {
  Ref<Canvas> self(this);
  hook_ = Engine::Current().AddInputHook([self] {
    Canvas* canvas = self.get();
    if (!canvas || EventSystem::current() || !canvas->isRootCanvas()) return;
    LayoutRebuilder::ForceRebuildLayoutImmediate(canvas->GetComponent<RectTransform>());
  });
}

void Canvas::ForceUpdateCanvases() {
  for (auto* canvas : FindObjectsByType<Canvas>()) {
    if (!canvas->isRootCanvas()) continue;
    if (auto* rect = canvas->gameObject().GetComponent<RectTransform>()) {
      LayoutRebuilder::ForceRebuildLayoutImmediate(rect);
    }
  }
}

std::vector<Canvas*> SortingCanvases() {
  std::vector<Canvas*> canvases;
  for (Canvas* canvas : FindObjectsByType<Canvas>()) {
    if (canvas->isActiveAndEnabled() && canvas->isSortingCanvas()) canvases.push_back(canvas);
  }
  std::stable_sort(canvases.begin(), canvases.end(), [](const Canvas* a, const Canvas* b) {
    return a->sortingOrder < b->sortingOrder;
  });
  return canvases;
}

const Canvas* SortingCanvasOf(const GameObject& object) {
  for (const GameObject* o = &object; o; o = o->parent()) {
    for (auto* canvas : o->GetComponents<Canvas>()) {
      if (canvas->enabled() && canvas->isSortingCanvas()) return canvas;
    }
  }
  return nullptr;
}

float CanvasScaler::ComputeScaleFactor() const {
  // Callers divide by this factor, so zero or a negative value falls back to 1.
  if (uiScaleMode == ScaleMode::ConstantPixelSize) return scaleFactor > 0 ? scaleFactor : 1.0f;
  if (referenceResolution.x <= 0 || referenceResolution.y <= 0) return 1.0f;
  const double logWidth = std::log2(Screen::width() / static_cast<double>(referenceResolution.x));
  const double logHeight = std::log2(Screen::height() / static_cast<double>(referenceResolution.y));
  // For a 1600 x 600 screen and an 800 x 600 reference the logs are 1 and 0; a match of 0.5 blends
  // them to 0.5, giving 2^0.5, about 1.41.
  const double blend = logWidth + (logHeight - logWidth) * matchWidthOrHeight;
  return static_cast<float>(std::pow(2.0, blend));
}

float GroupAlpha(const GameObject& object) {
  float alpha = 1;
  ForEachGroup(object, [&](const CanvasGroup& group) {
    // Two nested groups of 0.5 give 0.25.
    alpha *= group.alpha;
    return true;
  });
  return alpha;
}

bool GroupsAllowRaycasts(const GameObject& object) {
  bool allowed = true;
  ForEachGroup(object, [&](const CanvasGroup& group) {
    // Returning the flag ends the walk at the first group that refuses, so a permissive group
    // further up cannot overwrite the answer.
    allowed = group.blocksRaycasts;
    return allowed;
  });
  return allowed;
}

bool GroupsAllowInteraction(const GameObject& object) {
  bool allowed = true;
  ForEachGroup(object, [&](const CanvasGroup& group) {
    allowed = group.interactable;
    return allowed;
  });
  return allowed;
}

}  // namespace engine::ui
