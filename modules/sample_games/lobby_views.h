#pragma once
// The sample games' views in the shell's lobby scene, named there by type:
// - MervaloWalletBalanceSync shows the playable balance of the player store ("₹1,234.50") when
//   enabled, when the wallet changes and on the message "RefreshCachedBalanceView".
// - MervaloLobbyProfileSync shows the first letter of the display name on the avatar when
//   enabled, when the profile changes and on the message "RefreshHeader".
// - GameLauncher opens its game scene through the content service when its button is clicked,
//   and greets the player with a toast once the lobby really shows: its button is shown and the
//   scene's login flow has entered the lobby (a saved session being restored shows the lobby
//   before it is known to hold; a failed restore returns to the login screen ungreeted).
// Main thread only.

#include <string>

#include "engine/component.h"
#include "engine/ui/selectable.h"
#include "engine/ui/text.h"

namespace Mervalo::Games::Sample {

class MervaloWalletBalanceSync final : public engine::Component {
 public:
  MervaloWalletBalanceSync();
  std::string_view TypeName() const override {
    return "Mervalo.Games.Sample.MervaloWalletBalanceSync";
  }
  engine::Ref<engine::ui::TextGraphic> balanceLabel;
  void RefreshCachedBalanceView();
  // "₹" and the amount with two decimals and thousands separators.
  static std::string FormatBalance(float amount);

 protected:
  void OnEnable() override;
  void OnDisable() override;

 private:
  std::uint64_t subscription_ = 0;
};

class MervaloLobbyProfileSync final : public engine::Component {
 public:
  MervaloLobbyProfileSync();
  std::string_view TypeName() const override {
    return "Mervalo.Games.Sample.MervaloLobbyProfileSync";
  }
  engine::Ref<engine::ui::TextGraphic> initialLabel;
  void RefreshHeader();

 protected:
  void OnEnable() override;
  void OnDisable() override;

 private:
  std::uint64_t subscription_ = 0;
};

class GameLauncher final : public engine::Component {
 public:
  std::string_view TypeName() const override { return "Mervalo.Games.Sample.GameLauncher"; }
  std::string sceneName = "MervaloGame";
  engine::Ref<engine::ui::Button> button;
  std::string greeting = "Teen Patti tables are live. Tap PLAY NOW!";

 protected:
  void Start() override;
  void Update() override;

 private:
  void Open();
  bool greeted_ = false;
};

void RegisterLobbyViews();

}  // namespace Mervalo::Games::Sample
