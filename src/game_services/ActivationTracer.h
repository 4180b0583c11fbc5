#pragma once
// ActivationTracer: a debugging aid that logs when its object is switched on and off; the
// warning for switching off carries the call stack, so it shows who did it.
// Component menu: "Debug/Activation Tracer".

#include "engine/component.h"

class ActivationTracer final : public engine::Component {
 public:
  std::string_view TypeName() const override { return "ActivationTracer"; }
  std::unique_ptr<engine::Component> Clone() const override {
    return std::make_unique<ActivationTracer>(*this);
  }

 protected:
  void OnEnable() override;
  void OnDisable() override;
};
