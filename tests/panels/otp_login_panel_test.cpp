/*
 * Runs the phone one-time-code login panel inside a UI scene against a development backend, from
 * cleaning up the typed number to handing the finished login to the login flow. The fixture builds
 * the scene by hand, sets the panel's fields while its root is inactive, then activates it. Its
 * helpers type and tap through the driver and run frames until the panel is no longer busy,
 * because the HTTP client is pumped once per frame. Codes are read from the backend's own state,
 * under the normalised number.
 */
#include <gtest/gtest.h>

#include "backend/MervaloSignInGate.h"
#include "backend/ServerConfig.h"
#include "base/text.h"
#include "engine/ui/graphic.h"
#include "engine/ui/input_field.h"
#include "engine/ui/selectable.h"
#include "engine/ui/text.h"
#include "login/MervaloLoginSessionStore.h"
#include "login/MervaloOtpLoginPanel.h"
#include "panels/panel_test_support.h"

namespace {

using engine::GameObject;
using Mervalo::Client::Auth::LoginResponseDto;
using Mervalo::Client::Auth::MervaloOtpLoginHost;
using Mervalo::Client::Auth::MervaloOtpLoginPanel;
using namespace engine::ui;

TEST(OtpNumbers, NormaliseAndMask) {
  // Spaces are dropped wherever they stand and a leading plus is kept. A dash, bracket, tab, inner
  // plus or non-ASCII digit makes the whole result empty instead of being skipped. The length rows
  // pin both ends: 5 digits are refused, 6 and 20 pass, 21 are refused.
  const std::pair<std::optional<std::string>, std::string> numbers[] = {
      {std::nullopt, ""},
      {"  98765 43210 ", "9876543210"},
      {"+919876543210", "+919876543210"},
      {"12345", ""},
      {"123456", "123456"},
      {std::string(21, '1'), ""},
      {std::string(20, '1'), std::string(20, '1')},
      {"98765-43210", ""},
      {"98+76543210", ""},
      {"(987) 654321", ""},
      {"98765\t43210", ""},
      {"\u0661\u0662\u0663\u0664\u0665\u0666", ""}};
  for (const auto& [in, out] : numbers)
    EXPECT_EQ(MervaloOtpLoginPanel::NormalizeMobileNumber(in), out);

  // The first two and last two digits stay, with one x for each digit between, so ten digits give
  // six x. A leading plus is kept on top of the first two digits: "+12345" becomes "+12x45", while
  // "+1234" has nothing left to hide and comes back unchanged.
  const std::pair<std::string, std::string> masks[] = {{"", ""},
                                                       {"1234", "1234"},
                                                       {"12345", "12x45"},
                                                       {"9876543210", "98xxxxxx10"},
                                                       {"+919876543210", "+91xxxxxxxx10"},
                                                       {"+1234", "+1234"},
                                                       {"+12345", "+12x45"}};
  for (const auto& [in, out] : masks) EXPECT_EQ(MervaloOtpLoginPanel::MaskMobileNumber(in), out);
}

// The login flow's side as the panel sees it.
class FakeLoginFlow final : public engine::Component, public MervaloOtpLoginHost {
 public:
  // A fixed id, so a test can tell that the panel used the flow's device id and not one it made
  // itself.
  std::string GetOrCreateLoginDeviceId() override { return "unity-device-flow"; }
  engine::Task<void> CompleteExternalLoginAsync(const LoginResponseDto& login,
                                                const std::string& deviceId) override {
    // Recorded before the possible throw, so a failing entry still counts as a call.
    completed.push_back({login, deviceId});
    // Sampled during the call, because after the verification the gate is free anyway and a later
    // look would prove nothing.
    gateFreeWhenCalled = !Mervalo::Client::Auth::MervaloSignInGate::IsHeld();
    // An empty text means success. Any other text ends up in the panel's status behind "OTP
    // verification failed: ".
    if (!failWith.empty()) throw platform::InvalidOperationError(failWith);
    // Makes the function a coroutine although it awaits nothing; without it the body would have to
    // build and return a task itself.
    co_return;
  }
  std::vector<std::pair<LoginResponseDto, std::string>> completed;
  std::string failWith;
  bool gateFreeWhenCalled = false;
};

// The scene is a base class, so engine, backend and test doubles exist before the constructor
// below uses them and outlive the fixture's own members. The pointers kept here are plain views of
// objects added to the UI scene.
class OtpPanelTest : public ::testing::Test, public paneltest::BackendScene {
 protected:
  OtpPanelTest() {
    // The flow sits on its own object beside the panel, so hiding the panel after a login does not
    // deactivate it.
    host = ui.AddStretched("Flow", ui.canvas())->AddComponent<FakeLoginFlow>();
    GameObject* root = ui.AddStretched("OtpPanel", ui.canvas());
    // Adding the component to an active object could start the panel before its fields are set, so
    // the root stays inactive until the wiring is done.
    root->SetActive(false);
    GameObject* cards = ui.AddStretched("Cards", root);
    GameObject* registration = ui.AddStretched("Registration", cards);
    GameObject* verification = ui.AddStretched("Verification", cards);
    // No panel field is set to this object, nor to the referral input below, yet the first test
    // expects both hidden once the panel has started.
    registered = ui.AddStretched("registeredNUMBERS", cards);
    panel = root->AddComponent<MervaloOtpLoginPanel>();
    panel->androidBaseUrl = backend.BaseUrl();
    panel->loginFlow = host;
    panel->registrationCard = registration;
    panel->verificationCard = verification;
    // Controls on one card are spaced so that they do not overlap. Those on different cards may
    // share a position, as the two inputs at height 300 do, because one card shows at a time.
    panel->mobileNumberInput = AddInput("Mobile", registration, {0, 300});
    panel->sendOtpButton = AddButton("Send", registration, {0, 150});
    panel->otpInput = AddInput("Code", verification, {0, 300});
    referral = AddInput("Referral Code", verification, {0, 200});
    panel->verifyOtpButton = AddButton("Verify", verification, {0, 100});
    panel->resendOtpButton = AddButton("Resend", verification, {-300, 0});
    panel->backToMobileButton = AddButton("Back", verification, {300, 0});
    // The captions start with made-up text, so a test that reads "Resend OTP" or "in(60s)" proves
    // that the panel wrote it.
    panel->resendOtpLabel = AddLabel("ResendCaption", verification, "scene caption");
    panel->resendOtpValueLabel = AddLabel("ResendValue", verification, "scene value");
    panel->sendToMobileLabel = AddLabel("SendTo", verification, "");
    panel->statusLabel = AddLabel("Status", root, "");
    panel->otpDebugLabel = AddLabel("Debug", root, "debug");
    // Starts the panel, now that its fields are filled.
    root->SetActive(true);
  }

  InputField* AddInput(const std::string& name, GameObject* parent, Vector2 at) {
    GameObject* object = ui.Add(name, parent, {0.5f, 0.5f}, at, {400, 60});
    object->AddComponent<Image>();
    auto* field = object->AddComponent<InputField>();
    field->textComponent = ui.AddStretched(name + " Text", object)->AddComponent<RichText>();
    return field;
  }
  Button* AddButton(const std::string& name, GameObject* parent, Vector2 at) {
    GameObject* object = ui.Add(name, parent, {0.5f, 0.5f}, at, {200, 60});
    object->AddComponent<Image>();
    return object->AddComponent<Button>();
  }
  RichText* AddLabel(const std::string& name, GameObject* parent, const std::string& text) {
    auto* label = ui.Add(name, parent, {0, 0}, {0, 0}, {10, 10})->AddComponent<RichText>();
    label->text = text;
    return label;
  }

  std::string Status() const { return panel->statusLabel->text; }
  std::string ResendValue() const { return panel->resendOtpValueLabel->text; }
  bool OnVerificationCard() const { return panel->verificationCard->activeSelf(); }

  // Types a number, sends, and waits for the answer; the code the backend made for it.
  std::string RequestCode(const std::string& typed, const std::string& number) {
    // Needs the registration card to be showing. The typed text joins what the field already
    // holds, so callers clear the field first or pass an empty string to keep a number set
    // earlier.
    driver.Tap("Mobile");
    driver.Type(typed);
    driver.Tap("Send");
    EXPECT_TRUE(Until([&] { return !panel->isBusy(); })) << Status();
    EXPECT_EQ(Status(), "OTP sent. Enter it below to login.");
    // The lookup throws when the backend made no code for this number, so a wrongly normalised
    // number fails here.
    return backend.state().phoneOtps.at(number).code;
  }
  // Waits for the panel to become idle, not for success, so it serves failing logins too; the
  // caller checks the status.
  void Verify(const std::string& code) {
    driver.Tap("Code");
    driver.Type(code);
    driver.Tap("Verify");
    EXPECT_TRUE(Until([&] { return !panel->isBusy(); })) << Status();
  }

  FakeLoginFlow* host;
  MervaloOtpLoginPanel* panel;
  InputField* referral;
  GameObject* registered;
};

TEST_F(OtpPanelTest, NewAccountSignsInAndBindsItsReferralCode) {
  EXPECT_TRUE(panel->registrationCard->activeSelf());
  EXPECT_FALSE(OnVerificationCard());
  EXPECT_FALSE(registered->activeSelf());
  EXPECT_FALSE(referral->gameObject().activeSelf());
  EXPECT_EQ(Status(), "Enter your mobile number to get an OTP.");
  EXPECT_EQ(panel->otpDebugLabel->text, "debug");  // only ever cleared

  const std::string code = RequestCode("98765 43210", "9876543210");
  EXPECT_TRUE(OnVerificationCard());
  // The field is rewritten with the normalised number: "98765 43210" loses its space.
  EXPECT_EQ(panel->mobileNumberInput->text(), "9876543210");
  EXPECT_EQ(panel->sendToMobileLabel->text, "Send to 98xxxxxx10");
  EXPECT_EQ(panel->resendOtpLabel->text, "Resend OTP");
  // Sixty seconds is the panel's own cooldown, as this test does not set one.
  EXPECT_EQ(ResendValue(), "in(60s)");
  EXPECT_FALSE(panel->resendOtpButton->interactable);
  EXPECT_TRUE(panel->sendOtpButton->interactable);
  // The step was hidden at the start and appears now because this number has no account yet.
  EXPECT_TRUE(referral->gameObject().activeSelf());
  EXPECT_TRUE(panel->otpInput->isFocused());

  // A referrer's code, typed in lower case, is bound in upper case.
  auto& referrer = backend.state().NewPlayer("guest");
  driver.Tap("Referral Code");
  // The spaces around the code must be trimmed as well, since the stored code is compared exactly
  // below.
  driver.Type(" " + platform::Text::ToLowerInvariant(referrer.referralCode) + " ");
  Verify(code);
  EXPECT_EQ(Status(), "New phone account logged in.");
  EXPECT_FALSE(panel->gameObject().activeSelf());
  // Stops the test here when there was no call, as the next lines index the first entry.
  ASSERT_EQ(host->completed.size(), 1u);
  EXPECT_TRUE(host->completed[0].first.isNewUser);
  EXPECT_EQ(host->completed[0].second, "unity-device-flow");
  ASSERT_EQ(Requests("/api/referrals/bind"), 1u);
  EXPECT_EQ(backend.state().FindPlayerByPhone("9876543210")->enteredCode, referrer.referralCode);

  // Codes never reach the log.
  for (const auto& line : log.Lines()) EXPECT_EQ(line.text.find(code), std::string::npos);
  // Shows that the log did capture the verification, so the search for the code above did not pass
  // on an empty log.
  EXPECT_TRUE(log.Contains(platform::LogLevel::Info,
                           "[MervaloOtpLoginPanel] Verifying OTP and logging in..."));
}

TEST_F(OtpPanelTest, EmptyReferralStillBindsAndReturningPlayersGetNoReferralStep) {
  Verify(RequestCode("+919876543210", "+919876543210"));
  EXPECT_EQ(Requests("/api/referrals/bind"), 1u);  // sent with an empty code: the slot locks
  // The request count alone would also be met by a refused bind, so the log must hold no failure
  // either.
  for (const auto& line : log.Lines())
    EXPECT_EQ(line.text.find("Referral code bind failed"), std::string::npos) << line.text;
  const devserver::Player* player = backend.state().FindPlayerByPhone("+919876543210");
  ASSERT_NE(player, nullptr);
  EXPECT_TRUE(player->referralSkipped);
  EXPECT_EQ(player->enteredCode, "");
  EXPECT_EQ(Status(), "New phone account logged in.");

  // The same number again: a returning player.
  panel->ShowRegistrationCard();
  EXPECT_EQ(panel->mobileNumberInput->text(), "+919876543210");  // kept
  // The kept number is removed so that the one typed next stands alone in the field.
  panel->mobileNumberInput->SetText("");
  Verify(RequestCode("+919876543210", "+919876543210"));
  EXPECT_FALSE(panel->canEnterReferralCode());
  EXPECT_EQ(Status(), "Phone account logged in successfully.");
  // Still the single bind of the first login; the second login sent none.
  EXPECT_EQ(Requests("/api/referrals/bind"), 1u);
}

TEST_F(OtpPanelTest, CountdownTicksOnRealTimeAndEarlyResendsAreIgnored) {
  // Set before the request, because the countdown starts from this value when the code is sent.
  panel->resendCooldownSeconds = 3;
  RequestCode("9876543210", "9876543210");
  EXPECT_EQ(ResendValue(), "in(3s)");
  t.engine().SetTimeScale(0);  // game pauses do not stop it
  // The remaining time is rounded up: after 0.5 s about 2.5 s are left and show as 3, and after
  // 1.1 s about 1.9 s are left and show as 2.
  t.Step(0.5);
  EXPECT_EQ(ResendValue(), "in(3s)");
  t.Step(0.6);
  EXPECT_EQ(ResendValue(), "in(2s)");
  const auto requests = Requests("/api/auth/phone/request-otp");
  const std::string status = Status();
  // Called directly instead of tapped, so this tests the handler's own check and not just the
  // disabled button.
  panel->HandleResendOtp();
  t.Step();
  EXPECT_EQ(Requests("/api/auth/phone/request-otp"), requests);
  EXPECT_EQ(Status(), status);
  // Twelve steps of 0.2 s add 2.4 s to the 1.1 s already gone, which passes the 3 s cooldown.
  for (int i = 0; i < 12; ++i) t.Step(0.2);
  EXPECT_EQ(ResendValue(), "");
  EXPECT_TRUE(panel->resendOtpButton->interactable);

  driver.Tap("Resend");
  ASSERT_TRUE(Until([&] { return !panel->isBusy(); }));
  EXPECT_EQ(Requests("/api/auth/phone/request-otp"), requests + 1);
  EXPECT_EQ(ResendValue(), "in(3s)");
  EXPECT_TRUE(log.Contains(platform::LogLevel::Info, "[MervaloOtpLoginPanel] Resending OTP..."));

  // A cooldown of 0 waits one second; back keeps the time.
  panel->resendCooldownSeconds = 0;
  driver.Tap("Back");
  EXPECT_TRUE(panel->registrationCard->activeSelf());
  // Sending from the registration card is not held back by the countdown: the 3 s one has just
  // restarted, yet this request goes through and replaces it.
  driver.Tap("Send");
  ASSERT_TRUE(Until([&] { return !panel->isBusy(); }));
  EXPECT_EQ(ResendValue(), "in(1s)");
}

TEST_F(OtpPanelTest, FailuresShowTheirTextAndRestoreTheButtons) {
  driver.Tap("Mobile");
  driver.Type("98765-43210");
  driver.Tap("Send");
  // No waiting is needed, since the number is refused during the tap and no request starts.
  EXPECT_EQ(Status(), "Enter a valid mobile number first.");
  EXPECT_EQ(Requests("/api/auth/phone/request-otp"), 0u);

  // The scripted body's message must reach the status, behind the path and the 503.
  backend.server().SetScript("POST", "/api/auth/phone/request-otp",
                             devserver::Script::Status(503, R"({"message":"Try later"})"));
  panel->mobileNumberInput->SetText("9876543210");
  driver.Tap("Send");
  ASSERT_TRUE(Until([&] { return !panel->isBusy(); }));
  EXPECT_EQ(Status(),
            "OTP request failed: Request to /api/auth/phone/request-otp failed: 503 Try later");
  EXPECT_TRUE(panel->registrationCard->activeSelf());
  EXPECT_TRUE(panel->sendOtpButton->interactable);
  // The next step needs a real code, which the scripted answer would not create.
  backend.server().ClearScripts();

  // Nothing is typed because the field still holds the number set above.
  const std::string code = RequestCode("", "9876543210");
  driver.Tap("Verify");
  EXPECT_EQ(Status(), "Enter both mobile number and OTP.");
  // Picks a code that is sure to be wrong, even if the backend happened to make 000000.
  Verify(code == "000000" ? "111111" : "000000");
  EXPECT_TRUE(Status().starts_with("OTP verification failed: Request to /api/auth/login failed: "))
      << Status();
  EXPECT_TRUE(panel->gameObject().activeSelf());
  EXPECT_TRUE(panel->verifyOtpButton->interactable);

  // The lobby entry fails after the login.
  host->failWith = "Lobby unavailable.";
  // Removes the wrong code; the right one must still work after a failed attempt.
  panel->otpInput->SetText("");
  Verify(code);
  EXPECT_EQ(Status(), "OTP verification failed: Lobby unavailable.");
  // The backend accepted this login, but the panel stays open because the flow did not finish.
  EXPECT_TRUE(OnVerificationCard());
  EXPECT_FALSE(panel->isBusy());
}

TEST_F(OtpPanelTest, AVerificationIsOneSignInOfTheApp) {
  using Mervalo::Client::Auth::MervaloSignInGate;
  const std::string code = RequestCode("9876543210", "9876543210");
  // Another sign-in runs: the code is not spent.
  auto other = MervaloSignInGate::TryAcquire(*host);
  ASSERT_TRUE(other);
  driver.Tap("Code");
  driver.Type(code);
  driver.Tap("Verify");
  EXPECT_EQ(Status(), "OTP verification failed: Another sign-in is in progress.");
  // The gate is checked before the request goes out, which is what keeps the code usable for the
  // second try.
  EXPECT_EQ(Requests("/api/auth/login"), 0u);
  EXPECT_FALSE(panel->isBusy());
  other.Release();

  // The verification holds the gate, and hands it to the login flow free.
  driver.Tap("Verify");
  // Checked before waiting, while the verification is still running.
  EXPECT_TRUE(MervaloSignInGate::IsHeld());
  ASSERT_TRUE(Until([&] { return !panel->isBusy(); })) << Status();
  EXPECT_EQ(Status(), "New phone account logged in.");
  ASSERT_EQ(host->completed.size(), 1u);
  EXPECT_TRUE(host->gateFreeWhenCalled);
  EXPECT_FALSE(MervaloSignInGate::IsHeld());
}

TEST_F(OtpPanelTest, WithoutALoginFlowNothingIsSavedAndInactiveInputIsIgnored) {
  // With no flow the panel still logs in and closes, but the session and the token are left
  // unstored.
  panel->loginFlow = nullptr;
  Verify(RequestCode("9876543210", "9876543210"));
  EXPECT_EQ(Status(), "New phone account logged in.");
  EXPECT_FALSE(panel->gameObject().activeSelf());
  EXPECT_FALSE(Mervalo::Client::Auth::MervaloLoginSessionStore::HasSavedSession());
  EXPECT_FALSE(credentials.Read("mervalo.access-token").has_value());
  // Without a flow to ask, the panel makes its own device id and keeps it in the preferences: 13
  // characters of prefix, then 32 more.
  const std::string own = prefs.GetString("mervalo.device-id");
  EXPECT_TRUE(own.starts_with("unity-device-")) << own;
  EXPECT_EQ(own.size(), 13u + 32u);

  // Cleared so that the comparison with the full list of warnings sees just those of the next
  // call.
  log.Clear();
  panel->HandleSendOtp();
  EXPECT_EQ(log.Texts(platform::LogLevel::Warning),
            (std::vector<std::string>{"[MervaloOtpLoginPanel] Ignored login input because the "
                                      "login manager is inactive."}));

  // Showing it again opens the registration card with the number kept.
  panel->ShowRegistrationCard();
  EXPECT_TRUE(panel->gameObject().activeSelf());
  EXPECT_EQ(panel->mobileNumberInput->text(), "9876543210");
  EXPECT_FALSE(OnVerificationCard());
}

TEST_F(OtpPanelTest, ARefusedBackendAddressFailsEachRequest) {
  // A second panel with most fields left unset, which it has to tolerate. It borrows the first
  // panel's input and status label, so Status() reads its messages.
  GameObject* root = ui.AddStretched("Refused", ui.canvas());
  root->SetActive(false);
  auto* refused = root->AddComponent<MervaloOtpLoginPanel>();
  // Left empty so that the address comes from the environment variable set below.
  refused->androidBaseUrl = "";
  refused->mobileNumberInput = panel->mobileNumberInput;
  refused->statusLabel = panel->statusLabel;
  // Must be set before activation, when the panel resolves its address and logs the error.
  environment.Set(ServerConfig::BackendUrlEnvironmentKey, "http://api.example.test");
  root->SetActive(true);
  EXPECT_TRUE(log.Contains(platform::LogLevel::Error, "[MervaloOtpLoginPanel]"));
  panel->mobileNumberInput->SetText("9876543210");
  // The bad address does not disable the panel: the request is attempted and reports the reason as
  // its own failure.
  refused->HandleSendOtp();
  ASSERT_TRUE(Until([&] { return !refused->isBusy(); }));
  EXPECT_EQ(Status(), "OTP request failed: Backend URL must use HTTPS in production.");
}

}  // namespace
