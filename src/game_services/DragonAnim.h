#pragma once
// DragonAnim: when it starts, loops the animation "animation" on track 0 of its skeletal-animation
// player (set in the scene). Without a player it logs a warning and does nothing.
// demo: an empty component that some scenes hold.

#include "engine/component.h"
#include "game_services/SkeletonAnimation.h"

class DragonAnim final : public engine::Component {
 public:
  std::string_view TypeName() const override { return "DragonAnim"; }
  std::unique_ptr<engine::Component> Clone() const override {
    return std::make_unique<DragonAnim>(*this);
  }
  void RemapReferences(const engine::ReferenceMap& map) override {
    skeletonAnimation = map.Remap(skeletonAnimation);
  }

  engine::Ref<SkeletonAnimation> skeletonAnimation;

 protected:
  void Start() override;
};

class demo final : public engine::Component {
 public:
  std::string_view TypeName() const override { return "demo"; }
  std::unique_ptr<engine::Component> Clone() const override {
    return std::make_unique<demo>(*this);
  }
};
