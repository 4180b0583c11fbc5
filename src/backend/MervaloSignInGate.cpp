/*
 * Keeps a single process-wide record of the running sign-in and matches it to its Hold by ticket
 * number.
 */
#include "backend/MervaloSignInGate.h"

#include <utility>

namespace Mervalo::Client::Auth {
namespace {

struct GateState {
  std::uint64_t ticket = 0;  // of the running sign-in; 0: open
  std::uint64_t issued = 0;
  engine::Ref<engine::Component> owner;
};

GateState& State() {
  static GateState state;
  return state;
}

}  // namespace

MervaloSignInGate::Hold::Hold(Hold&& other) noexcept : ticket_(std::exchange(other.ticket_, 0)) {}

MervaloSignInGate::Hold& MervaloSignInGate::Hold::operator=(Hold&& other) noexcept {
  if (this != &other) {
    Release();
    ticket_ = std::exchange(other.ticket_, 0);
  }
  return *this;
}

void MervaloSignInGate::Hold::Release() {
  GateState& state = State();
  // Only the current ticket may open the gate. If the owner of ticket 1 disappears and another
  // sign-in takes ticket 2, releasing the old hold compares 1 with 2 and leaves the new sign-in
  // alone.
  if (ticket_ != 0 && ticket_ == state.ticket) {
    state.ticket = 0;
    state.owner.reset();
  }
  ticket_ = 0;
}

bool MervaloSignInGate::IsHeld() {
  GateState& state = State();
  return state.ticket != 0 && state.owner;
}

MervaloSignInGate::Hold MervaloSignInGate::TryAcquire(engine::Component& owner) {
  if (IsHeld()) return Hold();
  GateState& state = State();
  state.ticket = ++state.issued;
  state.owner = &owner;
  return Hold(state.ticket);
}

}  // namespace Mervalo::Client::Auth
