#pragma once
// Base of the UI components: a Component that Instantiate copies with its copy constructor.
// Components holding references to other objects override RemapReferences.

#include <memory>
#include <string_view>

#include "engine/component.h"

namespace engine::ui {

template <class Derived>
class UiComponent : public Component {
 public:
  std::unique_ptr<Component> Clone() const override {
    return std::make_unique<Derived>(static_cast<const Derived&>(*this));
  }
};

}  // namespace engine::ui
