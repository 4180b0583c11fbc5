#pragma once
// A shown toast. Before its first frame it turns a messageTime of -1 or less (or one that is not
// finite) into the default time and lays the countdown bar along the top edge (full root width,
// 7 % of its height). Each fixed step, unless the toast is paused (pointer over it) or has no
// time limit, it expires once its elapsed time exceeds messageTime (fading out with a canvas
// group, else removed at once; a toast under an earlier root removes only itself), then counts
// the step and shrinks the bar: from the left edge towards the right (leftToRight), or from the
// right edge towards the left.
// Also the built-in message template "ToastNotificationMessage/DefaultMessageModelSmall".

#include <string>

#include "engine/component.h"
#include "engine/ui/rect_transform.h"

class ToastNotificationMessage final : public engine::Component {
 public:
  static constexpr const char* kDefaultTemplatePath =
      "ToastNotificationMessage/DefaultMessageModelSmall";

  ToastNotificationMessage();
  std::string_view TypeName() const override { return "ToastNotificationMessage"; }
  std::unique_ptr<engine::Component> Clone() const override {
    return std::make_unique<ToastNotificationMessage>(*this);
  }
  void RemapReferences(const engine::ReferenceMap& map) override {
    timerRectTransform = map.Remap(timerRectTransform);
  }

  float messageTime = 0;
  engine::Ref<engine::ui::RectTransform> timerRectTransform;
  bool leftToRight = true;

  // Hides the toast when hideOnClick is set (the template's click wiring calls it).
  static void HideOnClick();

 protected:
  void Start() override;
  void FixedUpdate() override;

 private:
  void RedrawBar();
  void Expire();

  float initialWidth = 0;
  float timeElapsed = 0;
};
