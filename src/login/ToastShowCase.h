#pragma once
// ShowCase: the toast demo. Each frame, V pressed in that frame shows a ten-second message
// without an icon and Z hides the toast. Its button methods (also answered as messages of the
// same names, for scene buttons) show the demo's sample toasts and open the demo scenes.

#include "engine/component.h"

class ShowCase final : public engine::Component {
 public:
  ShowCase();
  std::string_view TypeName() const override { return "ShowCase"; }
  std::unique_ptr<engine::Component> Clone() const override {
    return std::make_unique<ShowCase>(*this);
  }

  void ShowMessageDefault();
  void ShowMessageWhitoutIcon();
  void ShowMessageWithoutTimer();
  void ShowMessageNewSetup();
  void ShowCenterMsg();
  void LeftBottomAndDark();
  void BackToHome();
  void GoToCustom();

 protected:
  void Update() override;
};
