#pragma once
// The shell's demo road (--guest, --phone NUMBER): it plays a player on the demo lobby scene, one
// step at a time on the clock, so that a run meets every screen. Guest: tap "PLAY AS GUEST" once
// the login flow is idle. Phone: select the number field (its keypad shows), type the number on
// the keypad, tap "GET OTP", then type the one-time code the backend answered on the code keypad
// and tap "VERIFY & PLAY". Then in the lobby both roads wait for the greeting toast to pass,
// open the referral code panel, close it and tap "PLAY NOW" (the sample games' card table).
// A step whose object is missing waits; nothing fails. Main thread only.

#include <string>

#include "app/otp_code_tap.h"

namespace shell {

class DemoRoad {
 public:
  enum class Mode { Guest, Phone };
  DemoRoad(Mode mode, std::string phoneNumber, const OtpCodeTap* codes);

  // After each frame, with the clock time in seconds.
  void Step(double now);
  bool finished() const { return stage_ == Stage::Done; }

 private:
  enum class Stage {
    SignIn,
    ChooseRoad,
    SelectNumber,
    TypeNumber,
    SendCode,
    SelectCode,
    TypeCode,
    Verify,
    Lobby,
    OpenReferral,
    CloseReferral,
    Play,
    Done
  };
  void Next(Stage stage, double now, double pause);
  // Types the next character of `text` on the keypad; after the last, goes on to `next`.
  void TypeOn(const char* keypad, const std::string& text, Stage next, double now);

  Mode mode_;
  std::string number_;
  std::string code_;
  const OtpCodeTap* codes_;
  Stage stage_ = Stage::SignIn;
  double readyAt_ = 0;
  std::size_t typed_ = 0;
};

}  // namespace shell
