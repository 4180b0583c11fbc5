/*
 * Runs a small referral form around two detached coroutines, one that reads the referral status
 * and one that binds a code or an empty skip. Both take the stored token once at the start, look
 * the panel up again after the wait, and pass a usable answer to ApplyReferralStatus, which sets
 * the fields and buttons. They share isBusy_, isRefreshing_ and the bindsStarted_ counter, which
 * decide what may start and which late answer still counts. The other half builds the same form
 * from code: the object tree is made first and switched off, then the component is added, wired
 * and bound to its buttons.
 */
#include "login/MervaloReferralCodePanel.h"

#include "backend/ServerConfig.h"
#include "base/credentials.h"
#include "base/errors.h"
#include "base/log.h"
#include "base/text.h"
#include "engine/component_registry.h"
#include "engine/engine.h"
#include "engine/game_object.h"
#include "engine/ui/canvas.h"
#include "engine/ui/graphic.h"
#include "engine/ui/layout.h"
#include "engine/ui/rect_transform.h"
#include "login/MervaloPanelSupport.h"
#include "login/MervaloReferralLinkState.h"

namespace Mervalo::Client::UI {

using engine::GameObject;
using Mervalo::Client::Auth::MervaloReferralLinkState;
namespace PanelSupport = Mervalo::Client::Auth::PanelSupport;
using Mervalo::Client::Auth::ReferralStatusResponseDto;
namespace Text = platform::Text;
namespace ui = engine::ui;

namespace {

constexpr std::string_view kLogPrefix = "[MervaloReferralCodePanel] ";

// Run-time panel building blocks.
GameObject* NewUiObject(const std::string& name, GameObject* parent) {
  // The RectTransform is added here because RectOf's callers use its result unchecked, so the
  // layout helpers should be given objects made by this function.
  GameObject* object = GameObject::Create(name);
  object->SetParent(parent);
  object->AddComponent<ui::RectTransform>();
  return object;
}
ui::RectTransform* RectOf(GameObject* object) { return object->GetComponent<ui::RectTransform>(); }
// Pins the object to its parent's edges, with the offsets measured from the lower-left and
// upper-right corners. As the anchors span the parent, sizeDelta is the difference from the
// parent's size. Offsets {18, 4} and {-18, -4} give sizeDelta {-36, -8}; with a pivot of 0.5 the
// position is 18 - 18 = 0 and 4 - 4 = 0, a centred inset. The pivot is read here, so a different
// one must be set before the call.
void Stretch(GameObject* object, ui::Vector2 offsetMin = {0, 0}, ui::Vector2 offsetMax = {0, 0}) {
  auto* rect = RectOf(object);
  rect->anchorMin = {0, 0};
  rect->anchorMax = {1, 1};
  rect->sizeDelta = {offsetMax.x - offsetMin.x, offsetMax.y - offsetMin.y};
  rect->anchoredPosition = {offsetMin.x + rect->sizeDelta.x * rect->pivot.x,
                            offsetMin.y + rect->sizeDelta.y * rect->pivot.y};
}
ui::Image* AddImage(GameObject* object, ui::Color colour) {
  object->AddComponent<ui::CanvasRenderer>();
  auto* image = object->AddComponent<ui::Image>();
  image->color = colour;
  return image;
}
ui::RichText* CardText(const std::string& name, GameObject* card, const std::string& text,
                       float size, bool bold) {
  GameObject* object = NewUiObject(name, card);
  auto* label = object->AddComponent<ui::RichText>();
  label->text = text;
  label->fontSize = size;
  label->fontStyle = bold ? ui::FontStyle::Bold : ui::FontStyle::Normal;
  label->color = ui::Color::White();
  label->alignment = ui::TextAnchor::MiddleCenter;
  label->wordWrap = true;
  // The card's column takes heights from this value, so a label that starts empty still keeps its
  // row: size 18 reserves 27, size 28 reserves 42.
  object->AddComponent<ui::LayoutElement>()->preferredHeight = size * 1.5f;
  return label;
}
ui::RichText* InputText(const std::string& name, GameObject* input, const std::string& text,
                        ui::Color colour) {
  GameObject* object = NewUiObject(name, input);
  // The placeholder and the typed text are both made here, so they share one inset and lie exactly
  // over each other.
  Stretch(object, {18, 4}, {-18, -4});
  auto* label = object->AddComponent<ui::RichText>();
  label->text = text;
  label->fontSize = 22;
  label->alignment = ui::TextAnchor::MiddleLeft;
  label->color = colour;
  return label;
}
void ButtonLabel(GameObject* button, const std::string& text, float size) {
  GameObject* object = NewUiObject("Label", button);
  Stretch(object);
  auto* label = object->AddComponent<ui::RichText>();
  label->text = text;
  label->fontSize = size;
  label->fontStyle = ui::FontStyle::Bold;
  label->color = ui::Color::White();
  label->alignment = ui::TextAnchor::MiddleCenter;
}
ui::Button* ActionButton(const std::string& name, GameObject* parent, ui::Color colour,
                         const std::string& label) {
  GameObject* object = NewUiObject(name, parent);
  RectOf(object)->sizeDelta = {180, 56};
  auto* image = AddImage(object, colour);
  auto* button = object->AddComponent<ui::Button>();
  button->targetGraphic = image;
  ButtonLabel(object, label, 22);
  return button;
}

GameObject* ResolveRuntimePanelParent() {
  // Inactive canvases are searched too, so the chosen parent may be switched off; OpenPanel copes
  // with that by switching on the ancestors as well.
  const auto canvases = engine::FindObjectsByType<ui::Canvas>(true);
  for (auto* canvas : canvases)
    if (canvas->isRootCanvas()) return &canvas->gameObject();
  if (!canvases.empty()) return &canvases.front()->gameObject();
  GameObject* object = GameObject::Create("__MervaloRuntimeCanvas__");
  object->AddComponent<ui::RectTransform>();
  object->AddComponent<ui::Canvas>()->renderMode = ui::RenderMode::ScreenSpaceOverlay;
  object->AddComponent<ui::CanvasScaler>();
  object->AddComponent<ui::GraphicRaycaster>();
  return object;
}

}  // namespace

// The default address is set at construction and read once, in Awake. Changing androidBaseUrl
// after that does not affect the client.
MervaloReferralCodePanel::MervaloReferralCodePanel()
    : androidBaseUrl(ServerConfig::ProductionBackendUrl) {
  // A scene's button may open the panel by message.
  OnMessage("OpenPanel", &MervaloReferralCodePanel::OpenPanel);
}

void MervaloReferralCodePanel::Awake() {
  try {
    // Only InvalidOperationError is handled; anything else thrown here leaves Awake before the
    // buttons are bound. After a refusal apiClient_ stays empty, which is what Api() tests.
    apiClient_.emplace(androidBaseUrl);
  } catch (const platform::InvalidOperationError& e) {
    // The panel stays usable: each request reports this refusal.
    apiRefusal_ = e.what();
    platform::Log::Error(std::string(kLogPrefix) + "Backend URL refused: " + apiRefusal_);
  }
  BindButtons();
}

void MervaloReferralCodePanel::OnEnable() { RefreshReferralPanelAsync(this).Detach(); }

// May be called repeatedly: BindClick replaces the run-time listeners, so a click still runs its
// handler once, and it skips a button that is not set.
void MervaloReferralCodePanel::BindButtons() {
  PanelSupport::BindClick(submitButton, this, &MervaloReferralCodePanel::SubmitReferralCode);
  PanelSupport::BindClick(skipButton, this, &MervaloReferralCodePanel::SkipReferralCode);
  PanelSupport::BindClick(closeButton, this, &MervaloReferralCodePanel::ClosePanel);
}

// True means that a panel was found and told to open, not that its status request succeeded.
bool MervaloReferralCodePanel::TryOpenFirstAvailable() {
  for (auto* panel : engine::FindObjectsByType<MervaloReferralCodePanel>(true)) {
    if (!panel) continue;
    panel->OpenPanel();
    return true;
  }
  return false;
}

// An object shows only when its whole parent chain is active, so the walk goes from the root up to
// the top and switches on what is off. ClosePanel switches off the root alone, so ancestors
// switched on here stay on.
void MervaloReferralCodePanel::OpenPanel() {
  for (GameObject* o = Root(); o; o = o->parent())
    if (!o->activeSelf()) o->SetActive(true);
  // Needed for a panel that was already active, where OnEnable does not fire. If activation has
  // just started a refresh that is still waiting, this second call returns at the isRefreshing_
  // check.
  RefreshReferralPanelAsync(this).Detach();
}

void MervaloReferralCodePanel::ClosePanel() { Root()->SetActive(false); }

void MervaloReferralCodePanel::SubmitReferralCode() {
  if (isBusy_) return;
  const std::string code = ReadReferralCode();
  // To BindReferralAsync an empty code means a skip, which would use up the slot, so blank input
  // has to stop here.
  if (Text::IsBlank(code)) {
    SetStatus("Enter a referral code or skip.");
    return;
  }
  BindReferralAsync(this, code, "Saving referral code...").Detach();
}

void MervaloReferralCodePanel::SkipReferralCode() {
  if (isBusy_) return;  // the same guard as submit: a skip never overlaps a bind
  // With locking on, the pending code is kept until the backend accepts the skip, so a failed
  // request loses nothing. With it off no request is made: the pending code is dropped at once and
  // the slot stays open on the backend.
  if (lockReferralSlotWhenSkipping) {
    BindReferralAsync(this, "", "Saving without referral code...").Detach();
    return;
  }
  MervaloReferralLinkState::ClearPendingReferralCode();
  ClosePanel();
}

// A missing entry becomes an empty string, so callers need only the blank test to detect that
// nobody is signed in.
std::string MervaloReferralCodePanel::ReadAccessToken() {
  return platform::CredentialStore::Current().Read(AccessTokenKey).value_or("");
}

// Call this inside the coroutines' try blocks: the exception then becomes a status line like any
// other request failure.
const Mervalo::Client::Auth::MervaloApiClient& MervaloReferralCodePanel::Api() const {
  if (!apiClient_) throw platform::InvalidOperationError(apiRefusal_);
  return *apiClient_;
}

// Typing " ab12 " yields "AB12". Without an input field the result is empty, which submit treats
// as nothing entered.
std::string MervaloReferralCodePanel::ReadReferralCode() const {
  return referralCodeInput ? Text::ToUpperInvariant(Text::Trim(referralCodeInput->text())) : "";
}

void MervaloReferralCodePanel::SetStatus(const std::string& message) {
  // The text reaches the log even when no label is wired, so a message must never contain the
  // access token.
  platform::Log::Info(std::string(kLogPrefix) + message);
  if (statusLabel) statusLabel->text = message;
}

void MervaloReferralCodePanel::SetButtonsInteractable(bool interactable) {
  // While isBusy_ is set, even a call with true leaves both buttons off; a bind therefore clears
  // the flag before its final call. The close button is not touched, so the panel can be closed
  // during a request.
  for (auto* button : {submitButton.get(), skipButton.get()})
    if (button) button->interactable = interactable && !isBusy_;
}

// Shared by refresh and bind. An open slot sets its own prompt as the status, so a caller with a
// different message must set it afterwards; a locked slot leaves the status line as it was.
void MervaloReferralCodePanel::ApplyReferralStatus(const ReferralStatusResponseDto& status) {
  if (ownReferralCodeLabel)
    ownReferralCodeLabel->text =
        Text::IsBlank(status.referralCode) ? "" : "Your code: " + *status.referralCode;
  if (!status.isLocked) {
    if (referralCodeInput) {
      referralCodeInput->readOnly = false;
      const std::string pending = MervaloReferralLinkState::GetPendingReferralCode();
      // The pending code fills only an empty field, so a refresh never overwrites what the player
      // has typed.
      if (!Text::IsBlank(pending) && Text::IsBlank(ReadReferralCode()))
        referralCodeInput->SetTextWithoutNotify(pending);
    }
    SetButtonsInteractable(true);
    SetStatus("Enter referral code now, or skip.");
    return;
  }
  // A locked slot can take no further code, so a pending one is dropped rather than offered again.
  MervaloReferralLinkState::ClearPendingReferralCode();
  if (referralCodeInput) {
    referralCodeInput->readOnly = true;
    // The entered code wins, then the referrer's code. With a blank entered code and referrer code
    // "AB12" the field shows "AB12"; after a skip, with both blank, it is cleared.
    referralCodeInput->SetTextWithoutNotify(!Text::IsBlank(status.enteredCode) ? *status.enteredCode
                                            : !Text::IsBlank(status.referrerCode)
                                                ? *status.referrerCode
                                                : "");
  }
  SetButtonsInteractable(false);
  if (hidePanelWhenReferralLocked) ClosePanel();
}

engine::Task<void> MervaloReferralCodePanel::RefreshReferralPanelAsync(
    engine::Ref<MervaloReferralCodePanel> self) {
  MervaloReferralCodePanel* p = self.get();
  // A refresh asked for during a bind or another refresh is dropped, not queued.
  if (!p || p->isBusy_ || p->isRefreshing_) co_return;
  const std::string token = ReadAccessToken();
  if (Text::IsBlank(token)) {
    p->SetStatus("Login first.");
    co_return;
  }
  p->isRefreshing_ = true;
  // Comparing counts also catches a bind that both started and finished during the wait, which
  // isBusy_ would miss. If the count was 0 here and is 1 when the answer comes, the answer is
  // discarded.
  const std::uint64_t bindsBefore = p->bindsStarted_;
  std::exception_ptr failure;
  try {
    auto request = p->Api().GetReferralStatusAsync(token);
    auto answer = co_await request;
    p = self.get();
    if (!p) co_return;
    // A bind that started meanwhile knows better: its answer must not be undone by this one.
    // An answer for a session that has ended since (a logout, another account) shows nothing.
    if (answer && p->bindsStarted_ == bindsBefore && ReadAccessToken() == token) {
      p->referralStatus_ = *answer;
      p->ApplyReferralStatus(*answer);
    }
  } catch (...) {
    failure = std::current_exception();
  }
  // When the request throws, the lookup inside the try is skipped and p may point to a destroyed
  // panel, so it is fetched again before use.
  p = self.get();
  if (!p) co_return;
  // Failures pass the same tests as answers, so an outdated error does not replace the status line
  // of a newer bind or session.
  if (failure && p->bindsStarted_ == bindsBefore && ReadAccessToken() == token)
    p->SetStatus("Referral status failed: " + PanelSupport::FailureMessage(failure));
  p->isRefreshing_ = false;
}

// Does not test isBusy_ itself; submit and skip do so before calling, and a new caller must do the
// same to keep binds from overlapping.
engine::Task<void> MervaloReferralCodePanel::BindReferralAsync(
    engine::Ref<MervaloReferralCodePanel> self, std::string referralCode, std::string busyMessage) {
  MervaloReferralCodePanel* p = self.get();
  if (!p) co_return;
  const std::string token = ReadAccessToken();
  if (Text::IsBlank(token)) {
    p->SetStatus("Login first.");
    co_return;
  }
  p->isBusy_ = true;
  // Counted before the request is sent, so a refresh already waiting is outdated from this moment,
  // whether or not the bind succeeds.
  ++p->bindsStarted_;
  p->SetButtonsInteractable(false);
  p->SetStatus(busyMessage);
  std::exception_ptr failure;
  try {
    auto request = p->Api().BindReferralAsync(token, referralCode);
    auto answer = co_await request;
    p = self.get();
    if (!p) co_return;
    if (answer && ReadAccessToken() != token) {
      // Bound for a session that has ended since: the code is spent, the panel shows nothing
      // of that account.
      MervaloReferralLinkState::ClearPendingReferralCode();
    } else if (answer) {
      p->referralStatus_ = *answer;
      MervaloReferralLinkState::ClearPendingReferralCode();
      p->ApplyReferralStatus(*answer);
      // Set after ApplyReferralStatus so that the result replaces any prompt written there. The
      // explicit close that follows also covers a panel set to stay open when locked.
      p->SetStatus(Text::IsBlank(referralCode) ? "Account created without a referral code."
                                               : "Referral code saved.");
      p->ClosePanel();
    }
  } catch (...) {
    failure = std::current_exception();
  }
  p = self.get();
  if (!p) co_return;
  if (failure) p->SetStatus("Referral code failed: " + PanelSupport::FailureMessage(failure));
  p->isBusy_ = false;
  // With no status known yet, for example after a failed refresh, the buttons come back on so the
  // player can try again. They stay off only if the last known status is locked.
  p->SetButtonsInteractable(!p->referralStatus_ || !p->referralStatus_->isLocked);
}

MervaloReferralCodePanel* MervaloReferralCodePanel::CreateRuntimePanel(GameObject* parent) {
  if (!parent) parent = ResolveRuntimePanelParent();

  GameObject* root = NewUiObject("__MervaloReferralCodePanel__", parent);
  // Switched off before the component is added, so OnEnable cannot start a refresh while the
  // fields are still unset.
  root->SetActive(false);
  Stretch(root);
  AddImage(root, {0, 0, 0, 0.62f});

  GameObject* card = NewUiObject("ReferralCard", root);
  auto* cardRect = RectOf(card);
  cardRect->SetAnchors({0.5f, 0.5f});
  cardRect->pivot = {0.5f, 0.5f};
  cardRect->sizeDelta = {560, 360};
  AddImage(card, {0.09f, 0.1f, 0.12f, 0.96f});
  auto* column = card->AddComponent<ui::VerticalLayoutGroup>();
  column->padding = {28, 28, 24, 24};
  column->spacing = 16;
  column->childAlignment = ui::TextAnchor::MiddleCenter;
  column->childControlWidth = true;
  column->childForceExpandWidth = true;
  // Heights come from each child's preferred height, so the card looks as its numbers say.
  column->childControlHeight = true;
  // The five rows need 42 + 27 + 58 + 27 + 56 = 210, plus four gaps of 16, so 274 of the card's
  // 360; the rest stays free instead of stretching the rows.
  column->childForceExpandHeight = false;

  CardText("Title", card, "Referral Code", 28, true);
  auto* own = CardText("OwnReferralCode", card, "", 18, false);

  GameObject* inputObject = NewUiObject("ReferralCodeInput", card);
  auto* inputImage = AddImage(inputObject, ui::Color::White());
  auto* input = inputObject->AddComponent<ui::InputField>();
  input->targetGraphic = inputImage;
  inputObject->AddComponent<ui::LayoutElement>()->preferredHeight = 58;
  input->placeholder =
      InputText("Placeholder", inputObject, "Enter referral code", {0.45f, 0.45f, 0.45f, 1});
  input->textComponent = InputText("Text", inputObject, "", {0.08f, 0.08f, 0.08f, 1});
  input->SetContentType(ui::ContentType::Standard);
  input->characterValidation = ui::CharacterValidation::Alphanumeric;

  auto* status = CardText("Status", card, "", 18, false);

  GameObject* actions = NewUiObject("Actions", card);
  auto* row = actions->AddComponent<ui::HorizontalLayoutGroup>();
  row->spacing = 14;
  row->childAlignment = ui::TextAnchor::MiddleCenter;
  row->childControlWidth = true;
  row->childForceExpandWidth = true;
  // The buttons keep the height of 56 given by ActionButton, equal to the row's preferred height
  // below; their width is set by the row.
  row->childControlHeight = false;
  row->childForceExpandHeight = false;
  actions->AddComponent<ui::LayoutElement>()->preferredHeight = 56;
  auto* skip = ActionButton("SkipButton", actions, {0.23f, 0.25f, 0.28f, 1}, "Skip");
  auto* submit = ActionButton("SubmitButton", actions, {0.04f, 0.62f, 0.3f, 1}, "Submit");

  GameObject* closeObject = NewUiObject("CloseButton", card);
  auto* closeRect = RectOf(closeObject);
  // Anchor and pivot are both the top right corner, so the offset of -12 puts the button 12 units
  // inside each of those edges.
  closeRect->SetAnchors({1, 1});
  closeRect->pivot = {1, 1};
  closeRect->anchoredPosition = {-12, -12};
  closeRect->sizeDelta = {42, 42};
  auto* closeImage = AddImage(closeObject, {0.18f, 0.19f, 0.22f, 1});
  auto* close = closeObject->AddComponent<ui::Button>();
  close->targetGraphic = closeImage;
  closeObject->AddComponent<ui::LayoutElement>()->ignoreLayout = true;  // stays in its corner
  ButtonLabel(closeObject, "X", 20);

  auto* panel = root->AddComponent<MervaloReferralCodePanel>();
  panel->panelRoot = root;
  panel->referralCodeInput = input;
  panel->statusLabel = status;
  panel->ownReferralCodeLabel = own;
  panel->submitButton = submit;
  panel->skipButton = skip;
  panel->closeButton = close;
  // Awake may have run while the button fields were still empty, so the handlers are bound again
  // once they are set.
  panel->BindButtons();
  return panel;
}

namespace {
// The variable exists for its initializer, which registers the component during static
// initialisation. The strings are the names under which the fields are registered, so renaming a
// member should leave its string unchanged.
[[maybe_unused]] const bool kRegistered = [] {
  using P = MervaloReferralCodePanel;
  engine::ComponentRegistry::Global()
      .Register<P>(std::string(P::kTypeName))
      .Field("androidBaseUrl", &P::androidBaseUrl)
      .Field("panelRoot", &P::panelRoot)
      .Field("referralCodeInput", &P::referralCodeInput)
      .Field("statusLabel", &P::statusLabel)
      .Field("ownReferralCodeLabel", &P::ownReferralCodeLabel)
      .Field("submitButton", &P::submitButton)
      .Field("skipButton", &P::skipButton)
      .Field("closeButton", &P::closeButton)
      .Field("lockReferralSlotWhenSkipping", &P::lockReferralSlotWhenSkipping)
      .Field("hidePanelWhenReferralLocked", &P::hidePanelWhenReferralLocked);
  return true;
}();
}  // namespace

}  // namespace Mervalo::Client::UI
