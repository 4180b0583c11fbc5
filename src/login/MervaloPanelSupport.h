#pragma once
// Small helpers the login panels share: the message of a captured failure, and wiring a button
// to one handler of a panel (the run-time listeners are replaced; a panel that is gone ignores
// the click).

#include <exception>
#include <string>

#include "engine/ref.h"
#include "engine/ui/selectable.h"

namespace Mervalo::Client::Auth::PanelSupport {

inline std::string FailureMessage(const std::exception_ptr& failure) {
  try {
    std::rethrow_exception(failure);
  } catch (const std::exception& e) {
    return e.what();
  } catch (...) {
    return "Unknown error.";
  }
}

template <class Panel>
void BindClick(const engine::Ref<engine::ui::Button>& button, Panel* panel,
               void (Panel::*handler)()) {
  if (!button) return;
  button->onClick.RemoveAllListeners();
  button->onClick.AddListener([self = engine::Ref<Panel>(panel), handler] {
    if (Panel* p = self.get()) (p->*handler)();
  });
}

}  // namespace Mervalo::Client::Auth::PanelSupport
