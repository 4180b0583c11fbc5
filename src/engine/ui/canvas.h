#pragma once
// Canvases and what sits on them.
// Screen: the size of the display in pixels, per engine (tests set it; 1920 x 1080 by default).
// Canvas: the root of a UI tree. A root canvas (no canvas above it) spans the screen divided by
// its scale factor. The scale factor comes from a CanvasScaler on the root canvas (1 without one).
// Sorting canvases (root canvases, and nested ones with overrideSorting) are drawn in ascending
// and hit-tested in descending sortingOrder, each with the graphics below it that no nearer
// sorting canvas owns; a nested canvas without overrideSorting draws in its parent's place.
// CanvasScaler: constant scale, or scale with the screen size from a reference resolution,
// blending the width and height ratios logarithmically by matchWidthOrHeight (0 width, 1 height).
// GraphicRaycaster: a canvas without one is not hit by pointers.
// CanvasRenderer: carries nothing here; kept so that UI descriptions list it as usual.
// CanvasGroup: opacity of a whole subtree (multiplied down nested groups unless a group ignores
// its parents), and whether the subtree is interactable and blocks pointers.

#include <vector>

#include "engine/engine.h"
#include "engine/ui/ui_component.h"
#include "engine/ui/ui_types.h"

namespace engine::ui {

class Screen {
 public:
  static int width();
  static int height();
  static void SetSize(int width, int height);
};

enum class RenderMode { ScreenSpaceOverlay, ScreenSpaceCamera, WorldSpace };

class Canvas final : public UiComponent<Canvas> {
 public:
  Canvas() = default;
  Canvas(const Canvas& other)
      : UiComponent<Canvas>(other),
        renderMode(other.renderMode),
        sortingOrder(other.sortingOrder),
        overrideSorting(other.overrideSorting) {}
  std::string_view TypeName() const override { return "engine.ui.Canvas"; }

  RenderMode renderMode = RenderMode::ScreenSpaceOverlay;
  int sortingOrder = 0;
  bool overrideSorting = false;  // a nested canvas sorts on its own

  bool isRootCanvas() const;
  bool isSortingCanvas() const { return overrideSorting || isRootCanvas(); }
  const Canvas* rootCanvas() const;
  float scaleFactor() const;
  // The canvas-space rectangle of a root canvas: (0, 0, screen / scale factor).
  Rect ScreenRect() const;

  // Runs every layout group of the loaded scenes, parents before children.
  static void ForceUpdateCanvases();

 protected:
  // A root canvas lays itself out in each frame's input-events step when no event system does.
  void OnEnable() override;
  void OnDisable() override { hook_.Reset(); }

 private:
  HookRegistration hook_;
};

enum class ScaleMode { ConstantPixelSize, ScaleWithScreenSize };

class CanvasScaler final : public UiComponent<CanvasScaler> {
 public:
  std::string_view TypeName() const override { return "engine.ui.CanvasScaler"; }

  ScaleMode uiScaleMode = ScaleMode::ConstantPixelSize;
  float scaleFactor = 1;
  Vector2 referenceResolution{800, 600};
  float matchWidthOrHeight = 0;

  float ComputeScaleFactor() const;
};

class GraphicRaycaster final : public UiComponent<GraphicRaycaster> {
 public:
  std::string_view TypeName() const override { return "engine.ui.GraphicRaycaster"; }
};

class CanvasRenderer final : public UiComponent<CanvasRenderer> {
 public:
  std::string_view TypeName() const override { return "engine.ui.CanvasRenderer"; }
};

class CanvasGroup final : public UiComponent<CanvasGroup> {
 public:
  std::string_view TypeName() const override { return "engine.ui.CanvasGroup"; }

  float alpha = 1;
  bool interactable = true;
  bool blocksRaycasts = true;
  bool ignoreParentGroups = false;
};

// The active, enabled sorting canvases of the loaded scenes in ascending sortingOrder (equal
// orders in scene order).
std::vector<Canvas*> SortingCanvases();
// The sorting canvas that draws `object`: the nearest enabled one at or above it (nullptr outside
// any).
const Canvas* SortingCanvasOf(const GameObject& object);

// The product of the enabled canvas-group opacities from `object` up (stopping after a group
// that ignores its parents); and whether they all let pointers and interaction through.
float GroupAlpha(const GameObject& object);
bool GroupsAllowRaycasts(const GameObject& object);
bool GroupsAllowInteraction(const GameObject& object);

}  // namespace engine::ui
