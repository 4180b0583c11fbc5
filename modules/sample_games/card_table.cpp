/*
 * Runs a card table in a scene over one WebSocket. Awake builds the card sprites and turns the
 * slots face down, then Start creates the socket and detaches a coroutine that connects,
 * authenticates, joins the table and receives until the connection ends. Each complete text
 * message goes through HandleMessage, which updates either the labels or the cards. A round result
 * also sets a deal time, and Update sends the next deal request once that time has come, so the
 * game advances from result to request to result. The coroutines hold the component by Ref and
 * test it after waiting, because it may be destroyed meanwhile.
 */
#include "card_table.h"

#include <stdexcept>

#include "backend/MervaloGameDataStore.h"
#include "backend/ServerConfig.h"
#include "base/errors.h"
#include "base/json.h"
#include "base/log.h"
#include "content/MervaloRemoteContentService.h"
#include "engine/component_registry.h"
#include "engine/engine.h"
#include "engine/unhandled_error.h"
#include "game_services/MervaloAvatarUtility.h"

namespace Mervalo::Games::Sample {

using QuindleClient::Models::Card;
using QuindleClient::Models::GameResult;
using QuindleClient::Models::GameState;

namespace {

constexpr const char* kLogPrefix = "[SampleGames] ";

std::string Describe(const std::optional<std::string>& hand) { return hand.value_or("?"); }

// The socket address on the backend's host and port: wss for https, ws for http.
std::string SocketUrl(std::string base, const std::string& path) {
  while (!base.empty() && base.back() == '/') base.pop_back();
  // The prefix lengths are cut off here: 8 characters for https, 7 for http. Trailing slashes are
  // already gone, so the path has to bring its own leading slash.
  if (base.starts_with("https://")) return "wss://" + base.substr(8) + path;
  if (base.starts_with("http://")) return "ws://" + base.substr(7) + path;
  // An empty base ends up here too. RunSocketAsync catches the exception and shows its text on the
  // round label.
  throw std::invalid_argument("The backend address is not http or https.");
}

std::string Message(const std::string& type, const std::string& key, const std::string& value) {
  // Building the object with the JSON library escapes quotes and backslashes in the value, which
  // plain concatenation would not.
  return nlohmann::json{{"type", type}, {key, value}}.dump();
}

}  // namespace

// Without a card manager, neither assigned nor on the same object, nothing is prepared. The faces
// and the back are handed over before the slots are generated and shown.
void CardTable::Awake() {
  if (!cardManager) cardManager = gameObject().GetComponent<CardManager>();
  if (!cardManager) return;
  for (std::size_t i = 0; i < cardFaces.size() && i < CardManager::FullDeckSize; ++i) {
    SpriteRef sprite;
    if (!Mervalo::Client::UI::MervaloAvatarUtility::TryCreateSpriteFromDataUrl(cardFaces[i],
                                                                               sprite))
      continue;
    FullCardSpriteEntry entry;
    // The position in cardFaces decides the card, 13 ranks per suit: index 27 gives suit 27 / 13 =
    // 2 and rank 27 % 13 + 1 = 2. A face that fails to decode is skipped without shifting the
    // cards after it.
    entry.suit = static_cast<CardSuit>(i / 13);
    entry.rank = static_cast<CardRank>(i % 13 + 1);
    entry.sprite = std::move(sprite);
    cardManager->fullDeckSprites.push_back(std::move(entry));
  }
  SpriteRef back;
  if (Mervalo::Client::UI::MervaloAvatarUtility::TryCreateSpriteFromDataUrl(cardBack, back))
    cardManager->cardBackSprite = back;
  cardManager->Generate52CardSlots();
  for (auto* slots : {&dealerSlots, &playerSlots})
    for (auto& slot : *slots) cardManager->ShowBack(slot.get());
}

void CardTable::Start() {
  if (lobbyButton)
    lobbyButton->onClick.AddListener([] {
      if (auto* service = Mervalo::Client::RemoteContent::MervaloRemoteContentService::Instance())
        service->OpenLobby();
    });
  socket_ = platform::WebSocketFactory::Current().Create();
  // The detached task shares ownership of the socket, so the socket outlives this component if the
  // task is still waiting on it.
  RunSocketAsync(this, socket_).Detach();
}

void CardTable::OnDestroy() {
  if (socket_) socket_->Abort();
}

void CardTable::SetText(engine::ui::TextGraphic* label, const std::string& text) {
  if (label) label->text = text;
}

engine::Task<void> CardTable::RunSocketAsync(engine::Ref<CardTable> self,
                                             std::shared_ptr<platform::WebSocket> socket) {
  std::string failure;
  try {
    const std::string url = SocketUrl(ServerConfig::ResolveBackendUrl(), self->socketPath);
    // Copied before the first wait, since self may be gone by the time the join message is sent.
    const std::string tableId = self->tableId;
    co_await socket->ConnectAsync(url, engine::CancellationToken::None());
    co_await socket->SendTextAsync(
        Message("connect.authenticate", "accessToken",
                Mervalo::Client::UI::MervaloGameDataStore::AccessToken()),
        engine::CancellationToken::None());
    co_await socket->SendTextAsync(Message("table.join", "tableId", tableId),
                                   engine::CancellationToken::None());
    std::string message;
    for (;;) {
      platform::WebSocketReceiveResult part =
          co_await socket->ReceiveAsync(4096, engine::CancellationToken::None());
      // The table may have been destroyed during the wait; OnDestroy has then already aborted the
      // socket.
      if (!self) co_return;
      if (part.type == platform::WebSocketMessageType::Close) {
        failure = "Table closed";
        break;
      }
      // Checked before appending, so the assembled message never grows past kMaxMessageBytes; one
      // of exactly that size still passes.
      if (message.size() + part.data.size() > kMaxMessageBytes) {
        failure = "Table message too large";
        break;
      }
      message += part.data;
      if (!part.endOfMessage) continue;
      // Parts gather until endOfMessage. A complete message that is not text is dropped, and the
      // buffer is cleared either way.
      if (part.type == platform::WebSocketMessageType::Text) self->HandleMessage(message);
      message.clear();
    }
  } catch (...) {
    // Failures from building the address, connecting, sending and receiving all arrive here and
    // become the text on the label.
    failure = engine::CurrentExceptionMessage();
  }
  if (!self) co_return;
  platform::Log::Warning(std::string(kLogPrefix) + "Table connection ended: " + failure);
  self->SetText(self->roundLabel.get(), "Table offline: " + failure);
  socket->Abort();
}

void CardTable::HandleMessage(const std::string& text) {
  nlohmann::json envelope;
  try {
    envelope = platform::Json::Parse(text);
  } catch (const platform::JsonReaderError&) {
    return;  // not JSON: skipped
  }
  // Messages without a payload are ignored, as are types other than the two below. A payload that
  // does not map is logged and skipped, and the connection goes on.
  if (!envelope.is_object() || !envelope.contains("payload")) return;
  const auto type = envelope.value("type", std::string());
  try {
    if (type == "table.state") ApplyState(platform::Json::FromTree<GameState>(envelope["payload"]));
    if (type == "round.result")
      ApplyResult(platform::Json::FromTree<GameResult>(envelope["payload"]));
  } catch (const platform::JsonReaderError& e) {
    platform::Log::Warning(std::string(kLogPrefix) + "Table message skipped: " + e.what());
  }
}

void CardTable::ApplyState(const GameState& state) {
  SetText(roundLabel.get(), "Round " + state.roundId.value_or("-") + "  -  " +
                                std::to_string(state.totalPlayers) + " at the table");
  // Without bet totals the pot label keeps its earlier text.
  if (state.betTotals)
    SetText(potLabel.get(), "Pot: \u20B9" + std::to_string(state.betTotals->tie));
  SetText(playersLabel.get(),
          "Players: " + std::to_string(state.totalPlayers) + " / " + std::to_string(seats));
}

void CardTable::ApplyResult(const GameResult& result) {
  auto show = [this](std::vector<engine::Ref<engine::ui::Image>>& slots,
                     const std::optional<std::vector<Card>>& cards) {
    for (std::size_t i = 0; i < slots.size(); ++i) {
      // A slot shows its back when it has no card or the card cannot be shown: with three slots
      // and two cards, the third stays face down.
      if (cards && i < cards->size() && cardManager &&
          cardManager->ShowCard(slots[i].get(), (*cards)[i].suit, (*cards)[i].rank))
        continue;
      if (cardManager) cardManager->ShowBack(slots[i].get());
    }
  };
  show(dealerSlots, result.dealerCards);
  show(playerSlots, result.playerCards);
  const std::string winner = result.WinnerUpper();
  std::string banner = winner == "PLAYER"   ? "YOU WIN with " + Describe(result.playerHand)
                       : winner == "DEALER" ? "DEALER WINS with " + Describe(result.dealerHand)
                                            : "TIE - " + Describe(result.playerHand);
  SetText(resultLabel.get(), banner);
  ++roundsShown_;
  // Schedules the next deal request, which Update sends; a newer result moves the time.
  nextDealAt_ = engine::Engine::Current().realtimeSinceStartup() + kDealSeconds;
}

void CardTable::Update() {
  // A negative time means no deal is due. While the socket is not open or a request is still being
  // sent, the scheduled time is kept and tried again on a later update.
  if (nextDealAt_ < 0 || dealing_ || !socket_ ||
      socket_->State() != platform::WebSocketState::Open ||
      engine::Engine::Current().realtimeSinceStartup() < nextDealAt_)
    return;
  // Cleared before sending, so one result leads to at most one request, even if the send fails.
  nextDealAt_ = -1;
  dealing_ = true;
  // The lambda captures nothing on purpose: its object dies at the end of this statement, while
  // parameters are copied into the coroutine and last until it finishes.
  [](engine::Ref<CardTable> self, std::shared_ptr<platform::WebSocket> socket,
     std::string text) -> engine::Task<void> {
    try {
      co_await socket->SendTextAsync(std::move(text), engine::CancellationToken::None());
    } catch (...) {
      // The receive loop reports the failure.
    }
    // Reached after a failed send as well, so a later result can ask for a deal again.
    if (self) self->dealing_ = false;
  }(this, socket_, Message("table.deal", "tableId", tableId))
                              .Detach();
}

// These strings are the names under which the component and its fields are registered, so renaming
// a C++ member need not change them.
void CardTable::Register() {
  engine::ComponentRegistry::Global()
      .Register<CardTable>("Mervalo.Games.Sample.CardTable")
      .Field("variant", &CardTable::variant)
      .Field("seats", &CardTable::seats)
      .Field("tableId", &CardTable::tableId)
      .Field("socketPath", &CardTable::socketPath)
      .Field("cardManager", &CardTable::cardManager)
      .Field("cardFaces", &CardTable::cardFaces)
      .Field("cardBack", &CardTable::cardBack)
      .Field("dealerSlots", &CardTable::dealerSlots)
      .Field("playerSlots", &CardTable::playerSlots)
      .Field("roundLabel", &CardTable::roundLabel)
      .Field("resultLabel", &CardTable::resultLabel)
      .Field("potLabel", &CardTable::potLabel)
      .Field("playersLabel", &CardTable::playersLabel)
      .Field("lobbyButton", &CardTable::lobbyButton);
}

}  // namespace Mervalo::Games::Sample
