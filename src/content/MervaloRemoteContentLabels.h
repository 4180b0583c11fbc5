#pragma once
// The content labels of the remote catalog and the scene names they belong to. The downloaded
// game code may use these; the content service's settings hold the same values by default.

namespace Mervalo::Client::RemoteContent {

struct MervaloRemoteContentLabels {
  static constexpr const char* Lobby = "Remote_Lobby";
  static constexpr const char* Quindle = "Remote_Quindle";
  static constexpr const char* ColorWheel = "Remote_ColorWheel";
  static constexpr const char* Mervalo = "Remote_Mervalo";
  static constexpr const char* WingoLottery = "Remote_WingoLottery";
  static constexpr const char* Aviator = "Remote_Aviator";
  static constexpr const char* ChickenRoad = "Remote_SharedGame";

  static constexpr const char* MainMenuScene = "MainScene";
  static constexpr const char* QuindleScene = "quindle";
  static constexpr const char* ColorWheelScene = "ColorWheel";
  static constexpr const char* MervaloScene = "MervaloGame";
  static constexpr const char* WingoLotteryScene = "wingolottery";
  static constexpr const char* AviatorScene = "Aviator";
  static constexpr const char* ChickenRoadScene = "chickenRoad";
};

}  // namespace Mervalo::Client::RemoteContent
