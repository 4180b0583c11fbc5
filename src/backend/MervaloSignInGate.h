#pragma once
// MervaloSignInGate: one sign-in at a time in the whole app. A sign-in (the login flow's guest,
// phone and saved-session logins, and the older session manager's logins) holds the gate from its
// request until it has entered the lobby or failed; meanwhile every other sign-in is refused with
// BusyMessage, so the stored session, the lobby labels and the session socket always belong to
// one account. A hold belongs to a component: it ends when released (or destroyed), and the gate
// also opens once that component is gone, so an owner that disappears mid-way never blocks the
// next sign-in. An answer that arrives after its session was replaced or ended is dropped with
// SessionChangedMessage. Main thread only.

#include <cstdint>
#include <string_view>

#include "engine/component.h"
#include "engine/ref.h"

namespace Mervalo::Client::Auth {

class MervaloSignInGate final {
 public:
  static constexpr std::string_view BusyMessage = "Another sign-in is in progress.";
  static constexpr std::string_view SessionChangedMessage =
      "The session changed before the response arrived.";

  // The gate held for one sign-in; empty when the gate was refused. Move-only.
  class Hold {
   public:
    Hold() = default;
    Hold(Hold&& other) noexcept;
    Hold& operator=(Hold&& other) noexcept;
    Hold(const Hold&) = delete;
    Hold& operator=(const Hold&) = delete;
    ~Hold() { Release(); }
    explicit operator bool() const { return ticket_ != 0; }
    void Release();

   private:
    friend class MervaloSignInGate;
    explicit Hold(std::uint64_t ticket) : ticket_(ticket) {}
    std::uint64_t ticket_ = 0;
  };

  MervaloSignInGate() = delete;

  // A hold for a sign-in of `owner`, or an empty one while another sign-in holds the gate.
  static Hold TryAcquire(engine::Component& owner);
  static bool IsHeld();
};

}  // namespace Mervalo::Client::Auth
