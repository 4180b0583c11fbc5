#pragma once
// SkeletonAnimation: the interface of a skeletal-animation player component, as the scene
// scripts use it. A player plays named animations on numbered tracks; SetAnimation replaces what
// a track plays. The shell ships no player of its own: scenes supply one.

#include <string>

#include "engine/component.h"

class SkeletonAnimation : public engine::Component {
 public:
  virtual void SetAnimation(int trackIndex, const std::string& animationName, bool loop) = 0;
};
