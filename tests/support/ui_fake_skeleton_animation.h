/*
 * Appends each animation request to a public list, which a test compares with the calls it
 * expects, in order.
 */
#pragma once
// A skeletal-animation player for tests: records every SetAnimation call.

#include <string>
#include <vector>

#include "game_services/SkeletonAnimation.h"

namespace testsupport {

class FakeSkeletonAnimation final : public SkeletonAnimation {
 public:
  struct Call {
    int track;
    std::string name;
    bool loop;
    bool operator==(const Call&) const = default;
  };
  // A clone starts with the calls recorded so far, then keeps its own list.
  std::unique_ptr<engine::Component> Clone() const override {
    return std::make_unique<FakeSkeletonAnimation>(*this);
  }
  void SetAnimation(int trackIndex, const std::string& animationName, bool loop) override {
    calls.push_back({trackIndex, animationName, loop});
  }
  std::vector<Call> calls;
};

}  // namespace testsupport
