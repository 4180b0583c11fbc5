#pragma once
// The name of what the shell's screen shows, for screenshots: the visible parts joined with '+'
// in drawing order, from "splash", "update-popup", "blocked", "loading" (with the percent shown, in
// quarters: "loading-25"), "login", "lobby", "card-table" (with "dealt" once a round shows),
// "otp-panel" (the one-time-code card), "keypad" (an on-screen keypad), "referral-panel" and
// "toast"; "blank" when none shows.

#include <string>

namespace shell {

std::string ScreenStateName();

}  // namespace shell
