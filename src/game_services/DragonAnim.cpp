#include "game_services/DragonAnim.h"

#include "base/log.h"
#include "engine/component_registry.h"

void DragonAnim::Start() {
  SkeletonAnimation* player = skeletonAnimation.get();
  if (!player) {
    platform::Log::Warning("[DragonAnim] No skeleton animation is set; nothing is played.");
    return;
  }
  player->SetAnimation(0, "animation", true);
}

namespace {

[[maybe_unused]] const bool kRegistered = [] {
  auto& registry = engine::ComponentRegistry::Global();
  registry.Register<DragonAnim>("DragonAnim")
      .Field("skeletonAnimation", &DragonAnim::skeletonAnimation);
  registry.Register<demo>("demo");
  return true;
}();

}  // namespace
