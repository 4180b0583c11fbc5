#pragma once
// Graphics: the UI components that draw and that pointers hit.
// Graphic: colour and raycastTarget; a pointer hits an enabled graphic with raycastTarget set on
// an active object when the point lies inside its rectangle and inside every enabled RectMask2D
// above it. It remembers when it was last shown (enabled on an active object). Image shows a
// sprite; RawImage shows a texture (for example a render target's copy).

#include <memory>

#include "base/image.h"
#include "engine/ui/rect_transform.h"
#include "engine/ui/ui_component.h"
#include "engine/ui/ui_types.h"

namespace engine::ui {

class Graphic : public Component {
 public:
  Color color = Color::White();
  bool raycastTarget = true;

  RectTransform* rectTransform() const { return GetComponent<RectTransform>(); }
  // The point is in canvas space.
  virtual bool Raycast(Vector2 canvasPoint) const;
  // Colour opacity times the canvas groups above.
  float EffectiveAlpha() const;
  // When the graphic last became active and enabled, in engine seconds (realtimeSinceStartup);
  // the event system lets a screen that just appeared settle before it takes presses.
  double shownAt() const { return shownAt_; }

 protected:
  void OnEnable() override;

 private:
  double shownAt_ = 0;
};

// A Graphic type that Instantiate copies with its copy constructor.
template <class Derived>
class GraphicComponent : public Graphic {
 public:
  std::unique_ptr<Component> Clone() const override {
    return std::make_unique<Derived>(static_cast<const Derived&>(*this));
  }
};

enum class ImageType { Simple, Sliced, Tiled, Filled };

class Image final : public GraphicComponent<Image> {
 public:
  std::string_view TypeName() const override { return "engine.ui.Image"; }

  std::shared_ptr<platform::Sprite> sprite;
  ImageType type = ImageType::Simple;
  float fillAmount = 1;
  bool preserveAspect = false;
};

class RawImage final : public GraphicComponent<RawImage> {
 public:
  std::string_view TypeName() const override { return "engine.ui.RawImage"; }

  std::shared_ptr<platform::Texture> texture;
  std::shared_ptr<platform::RenderTarget> renderTarget;  // shown instead of texture when set
  Rect uvRect{0, 0, 1, 1};
};

// Clips pointers (and drawing) to its rectangle for everything below it.
class RectMask2D final : public UiComponent<RectMask2D> {
 public:
  std::string_view TypeName() const override { return "engine.ui.RectMask2D"; }
};

}  // namespace engine::ui
