#pragma once
// The sample games' Teen Patti table. When it wakes it decodes its card art (52 PNG data URLs
// in the table's order, Clubs to Spades and Ace to King each, and the back) into the sprites of
// its card sprite table and shows the back in every slot. When it starts it opens the session
// socket of the backend the player signed in to (wss on the resolved backend address), proves
// the login with the stored access token and joins its table; the backend answers each join or
// deal with a table state and a round result, read as the realtime game event records. A result
// turns the dealer's and the player's cards face up and names both hands and the winner; five
// seconds later the table asks for the next deal. The lobby button opens the lobby again.
// Socket failures show in the round label; messages are capped at 64 KiB. Main thread only.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/component.h"
#include "engine/task.h"
#include "engine/ui/graphic.h"
#include "engine/ui/selectable.h"
#include "engine/ui/text.h"
#include "game_services/CardManager.h"
#include "game_services/models/QuindleClientModels.h"
#include "platform/websocket.h"

namespace Mervalo::Games::Sample {

class CardTable final : public engine::Component {
 public:
  std::string_view TypeName() const override { return "Mervalo.Games.Sample.CardTable"; }
  static constexpr std::size_t kMaxMessageBytes = 64 * 1024;
  static constexpr double kDealSeconds = 5;

  std::string variant = "teen-patti";
  std::int32_t seats = 5;
  std::string tableId = "teen-patti-1";
  std::string socketPath = "/ws/session";
  engine::Ref<CardManager> cardManager;
  std::vector<std::string> cardFaces;
  std::string cardBack;
  std::vector<engine::Ref<engine::ui::Image>> dealerSlots;
  std::vector<engine::Ref<engine::ui::Image>> playerSlots;
  engine::Ref<engine::ui::TextGraphic> roundLabel;
  engine::Ref<engine::ui::TextGraphic> resultLabel;
  engine::Ref<engine::ui::TextGraphic> potLabel;
  engine::Ref<engine::ui::TextGraphic> playersLabel;
  engine::Ref<engine::ui::Button> lobbyButton;

  // Shows a table state or a round result (also for tests).
  void ApplyState(const QuindleClient::Models::GameState& state);
  void ApplyResult(const QuindleClient::Models::GameResult& result);
  int roundsShown() const { return roundsShown_; }

  static void Register();

 protected:
  void Awake() override;
  void Start() override;
  void Update() override;
  void OnDestroy() override;

 private:
  static engine::Task<void> RunSocketAsync(engine::Ref<CardTable> self,
                                           std::shared_ptr<platform::WebSocket> socket);
  void HandleMessage(const std::string& text);
  void SetText(engine::ui::TextGraphic* label, const std::string& text);

  std::shared_ptr<platform::WebSocket> socket_;
  double nextDealAt_ = -1;
  bool dealing_ = false;
  int roundsShown_ = 0;
};

}  // namespace Mervalo::Games::Sample
