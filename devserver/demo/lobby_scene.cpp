/*
 * Builds the demo's lobby scene as JSON text, from the sign-in screen to the lobby and the
 * referral panel. Small helpers make components, SceneBuilder gathers objects in a flat list, and
 * one function per screen area adds its part. Objects and components are tied together by id
 * strings, several of them pointing ahead to something added later, so renaming an id means
 * changing its references in the other functions too. Portrait placements are added once the
 * objects they concern exist. The login root starts active; the lobby and the referral panel start
 * inactive.
 */
#include "devserver/demo/lobby_scene.h"

#include "devserver/demo/card_table_scene.h"

#include <nlohmann/json.hpp>

#include "devserver/demo/scene_json.h"

namespace devserver {
namespace {

using demo::Fill;
using demo::Full;
using demo::Rgba;
using nlohmann::json;

// A point in the parent's rectangle as fractions, with (0, 0) at the lower left. The default is
// the middle; {0, 0.5f} is the middle of the left edge.
struct Anchor {
  float x = 0.5f, y = 0.5f;
};

// These colours are built during static initialisation, so the scene must not be built from
// another file's static initialiser, where they might not exist yet.
const json kGold = Rgba(0.98f, 0.78f, 0.22f);
const json kInk = Rgba(0.08f, 0.06f, 0.04f);
const json kWhite = Rgba(1, 1, 1);
const json kMuted = Rgba(0.72f, 0.84f, 0.78f);

// Referral codes as the backend issues them ("MV" and twelve more) fit with room to spare.
constexpr int kReferralCodeLimit = 32;

// Both anchors are the same point, so the size is absolute and (x, y) runs from that point to the
// centre. The avatar at x 80, 104 wide and anchored left, covers 28 to 132 from the bar's left
// edge.
json Box(float x, float y, float width, float height, Anchor anchor = {}) {
  return {{"type", "engine.ui.RectTransform"},
          {"fields",
           {{"anchorMin", {{"x", anchor.x}, {"y", anchor.y}}},
            {"anchorMax", {{"x", anchor.x}, {"y", anchor.y}}},
            {"pivot", {{"x", 0.5}, {"y", 0.5}}},
            {"anchoredPosition", {{"x", x}, {"y", y}}},
            {"sizeDelta", {{"x", width}, {"y", height}}}}}};
}

// Stretched between the anchors, grown or shrunk by (width, height), moved by (x, y).
json Span(Anchor min, Anchor max, float x = 0, float y = 0, float width = 0, float height = 0) {
  // The size is added to the stretched span. The top bar's anchors {0, 1} to {1, 1} with y -70 and
  // height 140 give full width and the topmost 140 units.
  return {{"type", "engine.ui.RectTransform"},
          {"fields",
           {{"anchorMin", {{"x", min.x}, {"y", min.y}}},
            {"anchorMax", {{"x", max.x}, {"y", max.y}}},
            {"anchoredPosition", {{"x", x}, {"y", y}}},
            {"sizeDelta", {{"x", width}, {"y", height}}}}}};
}

// alignment: 0 upper left, 3 middle left, 4 middle centre, 5 middle right.
json Label(const std::string& text, int size, json colour = kWhite, int alignment = 4,
           bool bold = false, const std::string& id = "") {
  json label = {{"type", "engine.ui.Text"},
                {"fields",
                 {{"text", text},
                  {"fontSize", size},
                  {"alignment", alignment},
                  {"fontStyle", bold ? 1 : 0},
                  {"color", std::move(colour)},
                  {"raycastTarget", false}}}};
  // Labels that nothing refers to carry no id.
  if (!id.empty()) label["id"] = id;
  return label;
}

// A status or error line: wraps over as many lines as its box holds and shrinks to fit longer
// texts, so a whole message always shows.
json StatusLabel(int size, json colour, const std::string& id) {
  json label = Label("", size, std::move(colour), 4, false, id);
  label["fields"]["bestFit"] = true;
  // The lower limit for shrinking, so long messages stay readable.
  label["fields"]["minFontSize"] = 14;
  return label;
}

// Collects the scene's objects in the order they are added. Parents are given by id, and the id
// returned by Add is what the callers pass on as the parent of the next objects. Ids are not
// checked for duplicates.
class SceneBuilder {
 public:
  // Adds an object; answers its id (the name when none is given).
  std::string Add(const std::string& name, const std::string& parent, json components,
                  const std::string& id = "", bool active = true) {
    json object = {{"name", name}, {"components", std::move(components)}};
    const std::string key = id.empty() ? name : id;
    object["id"] = key;
    // A root object has no "parent" field at all, and "active" is written just for objects that
    // start hidden.
    if (!parent.empty()) object["parent"] = parent;
    if (!active) object["active"] = false;
    objects_.push_back(std::move(object));
    return key;
  }

  // A filled button with a centred label; the button component's id is `buttonId`.
  std::string Button(const std::string& name, const std::string& parent, json box,
                     const std::string& caption, json fill, json ink, int size,
                     const std::string& buttonId, json extra = json::array(),
                     json buttonFields = json::object()) {
    // The order matters to code that indexes components: rectangle, fill, button, then the extras.
    // `buttonId` names the button component, while the object's id is its name, so "playButton"
    // and "PlayButton" are two different targets.
    json components = {
        std::move(box),
        Fill(std::move(fill), true),
        {{"type", "engine.ui.Button"}, {"id", buttonId}, {"fields", std::move(buttonFields)}}};
    for (auto& c : extra) components.push_back(std::move(c));
    std::string id = Add(name, parent, std::move(components));
    // The caption is a child that fills the button, so it follows the button's size in both
    // orientations.
    Add(name + "Label", id, {Full(), Label(caption, size, std::move(ink), 4, true)});
    return id;
  }

  // A light input box with its text and placeholder; the field's id is `fieldId`.
  void Input(const std::string& name, const std::string& parent, json box,
             const std::string& placeholder, int limit, int validation,
             const std::string& fieldId) {
    // The two references are formed from `fieldId` and must match the ids of the children added
    // below: "mobileInput" leads to "mobileInputText" and "mobileInputHint".
    std::string id = Add(name, parent,
                         {std::move(box),
                          Fill(Rgba(0.96f, 0.95f, 0.9f), true),
                          {{"type", "engine.ui.InputField"},
                           {"id", fieldId},
                           {"fields",
                            {{"textComponent", {{"ref", fieldId + "Text"}}},
                             {"placeholder", {{"ref", fieldId + "Hint"}}},
                             {"characterLimit", limit},
                             {"characterValidation", validation}}}}});
    // A width of -40 leaves 20 units free at each side, so a field 440 wide has 400 for its text.
    Add(name + "Text", id, {Span({0, 0}, {1, 1}, 0, 0, -40, 0), Label("", 40, kInk, 3, true)},
        fieldId + "Text");
    Add(name + "Hint", id,
        {Span({0, 0}, {1, 1}, 0, 0, -40, 0), Label(placeholder, 34, Rgba(0.45f, 0.45f, 0.42f), 3)},
        fieldId + "Hint");
  }

  // A 3 x 4 number pad: 1-9, Backspace, 0, Enter (each key types its object's name).
  void Keypad(const std::string& name, const std::string& parent) {
    // Starts hidden, and its id is the given name, which the keyboard bindings in AddLogin refer
    // to.
    std::string id =
        Add(name, parent, {Box(250, -20, 460, 420), Fill(Rgba(0.02f, 0.06f, 0.05f))}, "", false);
    const char* keys[] = {"1", "2", "3", "4", "5", "6", "7", "8", "9", "Backspace", "0", "Enter"};
    for (int i = 0; i < 12; ++i) {
      // Columns lie at -148, 0 and 148, rows at 150, 50, -50 and -150. Index 10, the "0" key,
      // gives column 1 and row 3, so (0, -150). Keys of 136 x 88 leave gaps of 12 both ways.
      const float x = -148.0f + static_cast<float>(i % 3) * 148.0f;
      const float y = 150.0f - static_cast<float>(i / 3) * 100.0f;
      const std::string key = keys[i];
      const bool command = key == "Backspace" || key == "Enter";
      // The object's name must stay the bare key, as it is what gets typed. Two keypads share
      // those names, so the id takes the keypad's name in front, as in "MobileKeypad7".
      std::string keyId =
          Add(key, id,
              {Box(x, y, 136, 88),
               Fill(command ? Rgba(0.2f, 0.3f, 0.26f) : Rgba(0.9f, 0.9f, 0.86f), true)},
              name + key);
      // Changes the caption alone; the object is still named "Backspace" or "Enter".
      const std::string caption = key == "Backspace" ? "DEL" : key == "Enter" ? "OK" : key;
      Add(key + "Label", keyId,
          {Full(), Label(caption, command ? 32 : 44, command ? kWhite : kInk, 4, true)},
          name + key + "Label");
    }
  }

  // Gives the object `id` a second placement for portrait screens: its present rectangle stays
  // the landscape one.
  void Portrait(const std::string& id, const json& portraitRect) {
    // Looks up by id, not by name: the registration card is found as "regCard". An id that is not
    // there is passed over silently, so this must run after the object was added.
    for (json& object : objects_) {
      if (object["id"] != id) continue;
      return demo::AddPortraitPlacement(object, portraitRect);
    }
  }

  // The reference is good until the next Add, which may move the objects. After Button it gives
  // the button's label, since that is added last.
  json& Last() { return objects_.back(); }
  json Scene() const { return {{"objects", objects_}}; }

 private:
  json objects_ = json::array();
};

// Adds the sign-in screen. The ids given here are used by the phone panel at the end of this
// function and by the login flow in DemoLobbySceneJson.
void AddLogin(SceneBuilder& s) {
  const std::string root = s.Add("LoginRoot", "canvas", {Full()}, "loginRoot");
  s.Add("Title", root, {Box(0, 410, 1000, 130), Label("MERVALO", 118, kGold, 4, true)});
  s.Add(
      "Tagline", root,
      {Box(0, 320, 1000, 50), Label("Teen Patti  -  Rummy  -  Andar Bahar  -  Live", 32, kMuted)});
  const std::string card = s.Add(
      "LoginCard", root, {Box(0, -20, 1020, 560), Fill(Rgba(0.01f, 0.09f, 0.06f, 0.88f), true)});
  // A strip 6 high whose centre is 3 below the card's top, so it lies just inside the edge.
  s.Add("CardEdge", card, {Span({0, 1}, {1, 1}, 0, -3, 0, 6 - 0), Fill(kGold)});

  // The phone sign-in panel: its cards share the left column of the login card.
  const std::string phone = s.Add("PhoneLogin", card, {Full()}, "phoneLogin");
  // Spans x -480 to -20, the left half of the 1020-wide login card.
  const std::string reg = s.Add("RegistrationCard", phone, {Box(-250, 0, 460, 540)}, "regCard");
  s.Add("RegistrationTitle", reg,
        {Box(0, 232, 460, 56), Label("Login with Mobile", 42, kWhite, 4, true)});
  s.Add("RegistrationHint", reg,
        {Box(0, 186, 460, 36), Label("We will send a one-time code", 26, kMuted)});
  s.Input("MobileInput", reg, Box(0, 118, 440, 88), "Mobile number", 15, 1, "mobileInput");
  s.Button("SendOtpButton", reg, Box(0, 16, 440, 88), "GET OTP", kGold, kInk, 38, "sendOtp");
  s.Add("OrLabel", reg, {Box(0, -58, 440, 36), Label("- or -", 28, kMuted)});

  // Takes the same rectangle as the registration card, so the two must not show together; this one
  // starts hidden.
  const std::string ver =
      s.Add("VerificationCard", phone, {Box(-250, 0, 460, 540)}, "verCard", false);
  s.Add("VerificationTitle", ver, {Box(0, 243, 460, 50), Label("Enter OTP", 42, kWhite, 4, true)});
  s.Add("SendToLabel", ver, {Box(0, 202, 460, 34), Label("", 26, kMuted, 4, false, "sendTo")});
  s.Input("OtpInput", ver, Box(0, 143, 440, 76), "6-digit code", 6, 1, "otpInput");
  s.Input("ReferralCodeInput", ver, Box(0, 60, 440, 72), "Referral code", kReferralCodeLimit, 4,
          "referralInput");
  s.Button("VerifyOtpButton", ver, Box(0, -22, 440, 76), "VERIFY & PLAY", kGold, kInk, 36,
           "verifyOtp");
  // "Resend OTP" and its countdown "in(57s)" side by side on one line, the button after them.
  s.Add("ResendLabel", ver,
        {Box(-112, -90, 196, 40), Label("Resend OTP", 26, kMuted, 5, false, "resendLabel")});
  json countdown = Label("", 26, kGold, 3, true, "resendValue");
  // With wrapping off and best fit on, a long countdown shrinks down to 16 instead of breaking
  // into a second line.
  countdown["fields"]["wordWrap"] = false;
  countdown["fields"]["bestFit"] = true;
  countdown["fields"]["minFontSize"] = 16;
  // The label before it ends at x -14, the countdown covers -8 to 100 and the button starts at
  // 108, so the three fit on one line without touching.
  s.Add("ResendValue", ver, {Box(46, -90, 108, 40), std::move(countdown)});
  s.Button("ResendOtpButton", ver, Box(168, -90, 120, 48), "RESEND", Rgba(0.16f, 0.36f, 0.28f),
           kWhite, 24, "resendOtp");
  s.Button("BackToMobileButton", ver, Box(0, -148, 300, 48), "Change number", Rgba(0, 0, 0, 0),
           kGold, 28, "backToMobile");
  // Belongs to the panel rather than to a card, so it shows under both. Its top is at y -178,
  // below the guest button (to -166) and the "Change number" button (to -172).
  s.Add("PhoneStatus", phone,
        {Box(-250, -222, 460, 88), StatusLabel(22, Rgba(1, 0.62f, 0.5f), "phoneStatus")});

  // The guest button belongs to the registration card, so the code card hides it.
  s.Button("GuestButton", reg, Box(0, -122, 440, 88), "PLAY AS GUEST", Rgba(0.12f, 0.42f, 0.3f),
           kWhite, 36, "guestButton");

  // The right column: a welcome offer, covered by a keypad while a field is selected.
  s.Add("OfferTitle", card, {Box(250, 90, 480, 70), Label("WELCOME BONUS", 40, kGold, 4, true)});
  s.Add("OfferAmount", card, {Box(250, 10, 460, 90), Label("\u20B9500", 88, kWhite, 4, true)});
  s.Add("OfferNote", card, {Box(250, -70, 460, 40), Label("on your first deposit", 28, kMuted)});
  // Both keypads share one place, y -230 to 190, which covers the offer lines from -90 to 125.
  // They are added after the offer for that reason.
  s.Keypad("MobileKeypad", card);
  s.Keypad("OtpKeypad", card);

  // The rich text has no text of its own here; the link handler beside it is given it as its
  // target.
  s.Add("Consent", root,
        {Box(0, -355, 1000, 60),
         {{"type", "engine.ui.RichText"},
          {"id", "consentText"},
          {"fields", {{"fontSize", 28}, {"alignment", 4}, {"color", kMuted}, {"richText", true}}}},
         {{"type", "Mervalo.Client.Auth.MervaloLegalLinkHandler"},
          {"fields", {{"targetText", {{"ref", "consentText"}}}}}}});
  s.Add("StatusLabel", root, {Box(0, -440, 1000, 84), StatusLabel(28, kWhite, "statusLabel")});

  // Pairs an input field's component id with a keypad's object id. Fields without a pair, such as
  // the referral code, have no keypad.
  s.Add(
      "Keypads", root,
      {{{"type", "Mervalo.Client.Auth.MervaloCustomKeyboardController"},
        {"fields",
         {{"bindings",
           {{{"inputField", {{"ref", "mobileInput"}}}, {"keyboardRoot", {{"ref", "MobileKeypad"}}}},
            {{"inputField", {{"ref", "otpInput"}}},
             {"keyboardRoot", {{"ref", "OtpKeypad"}}}}}}}}}});
  // "loginFlow" is added at the very end of the scene, so references have to be resolved after all
  // objects are read.
  s.Add("PhoneLoginPanel", phone,
        {{{"type", "Mervalo.Client.Auth.MervaloOtpLoginPanel"},
          {"fields",
           {{"androidBaseUrl", ""},
            {"loginFlow", {{"ref", "loginFlow"}}},
            {"registrationCard", {{"ref", "regCard"}}},
            {"verificationCard", {{"ref", "verCard"}}},
            {"mobileNumberInput", {{"ref", "mobileInput"}}},
            {"otpInput", {{"ref", "otpInput"}}},
            {"sendToMobileLabel", {{"ref", "sendTo"}}},
            {"resendOtpLabel", {{"ref", "resendLabel"}}},
            {"resendOtpValueLabel", {{"ref", "resendValue"}}},
            {"statusLabel", {{"ref", "phoneStatus"}}},
            {"sendOtpButton", {{"ref", "sendOtp"}}},
            {"verifyOtpButton", {{"ref", "verifyOtp"}}},
            {"resendOtpButton", {{"ref", "resendOtp"}}},
            {"backToMobileButton", {{"ref", "backToMobile"}}}}}}});
}

// Adds the lobby under a root that starts hidden. `playScene` must already be filled in, as
// DemoLobbySceneJson does, because it is also compared and shown below.
void AddLobby(SceneBuilder& s, const std::string& playScene) {
  const std::string root = s.Add("LobbyRoot", "canvas", {Full()}, "lobbyRoot", false);
  // Top bar: avatar, name and ID on the left, the balance on the right.
  const std::string bar = s.Add(
      "TopBar", root, {Span({0, 1}, {1, 1}, 0, -70, 0, 140), Fill(Rgba(0.01f, 0.07f, 0.05f))});
  s.Add("TopBarEdge", bar, {Span({0, 0}, {1, 0}, 0, 2, 0, 4), Fill(kGold)});
  const std::string avatar = s.Add("Avatar", bar, {Box(80, 0, 104, 104, {0, 0.5f}), Fill(kGold)});
  // 92 inside 104 leaves a gold ring 6 wide.
  s.Add("AvatarFace", avatar, {Box(0, 0, 92, 92), Fill(Rgba(0.1f, 0.32f, 0.24f))});
  s.Add("AvatarInitial", avatar,
        {Box(0, 0, 92, 92), Label("?", 56, kGold, 4, true, "avatarInitial")});
  s.Add("PlayerName", bar,
        {Box(350, 20, 420, 56, {0, 0.5f}), Label("", 40, kWhite, 3, true, "playerName")});
  s.Add("PlayerId", bar,
        {Box(350, -28, 420, 40, {0, 0.5f}), Label("", 26, kMuted, 3, false, "playerId")});
  // Anchored to the right edge: -190 plus half of 320 leaves 30 units free. The balance and
  // profile components sit here and reach their labels by id.
  const std::string wallet = s.Add("Balance", bar,
                                   {Box(-190, 0, 320, 96, {1, 0.5f}),
                                    Fill(Rgba(0.08f, 0.2f, 0.15f)),
                                    {{"type", "Mervalo.Client.UI.MervaloWalletBalanceSync"},
                                     {"fields", {{"balanceLabel", {{"ref", "balanceValue"}}}}}},
                                    {{"type", "Mervalo.Client.UI.MervaloLobbyProfileSync"},
                                     {"fields", {{"initialLabel", {{"ref", "avatarInitial"}}}}}}});
  s.Add("BalanceCaption", wallet, {Box(0, 24, 300, 34), Label("BALANCE", 24, kMuted, 4, true)});
  s.Add("BalanceValue", wallet,
        {Box(0, -16, 300, 50), Label("--", 40, kGold, 4, true, "balanceValue")});

  // The ticker: the marquee takes over the widest labelled row under "Announcements".
  const std::string news = s.Add(
      "Announcements", root, {Span({0, 1}, {1, 1}, 0, -172, 0, 60), Fill(Rgba(0, 0, 0, 0.55f))});
  // Covers 10 to 130 from the left edge of the ticker.
  s.Add("NewsTag", news, {Box(70, 0, 120, 60, {0, 0.5f}), Fill(Rgba(0.86f, 0.18f, 0.16f))});
  s.Add("NewsTagLabel", news, {Box(70, 0, 120, 60, {0, 0.5f}), Label("NEWS", 28, kWhite, 4, true)});
  // Narrower by 140 and moved right by 70, so the row starts at 140, clear of the tag, and still
  // ends at the right edge.
  const std::string row =
      s.Add("AnnouncementRow", news, {Span({0, 0}, {1, 1}, 70, 0, -140, 0)}, "announcementRow");
  s.Add("AnnouncementText", row, {Full(), Label("Welcome to Mervalo", 30, kGold)});

  // The featured game: a felt tile with a suit row, the play button and the referral button.
  const std::string tile = s.Add("FeaturedGame", root,
                                 {Box(-270, -110, 500, 640),
                                  Fill(Rgba(0.05f, 0.3f, 0.2f)),
                                  {{"type", "Mervalo.Client.UI.MervaloLobbyGamesGate"},
                                   {"fields",
                                    {{"playButton", {{"ref", "playButton"}}},
                                     {"unavailableNotice", {{"ref", "gamesUnavailable"}}}}}}});
  s.Add("FeaturedEdge", tile, {Span({0, 1}, {1, 1}, 0, -4, 0, 8), Fill(kGold)});
  // The demo table's tile, or one named after another play scene (a game module's own).
  const bool demoTable = playScene == kCardTableSceneName;
  // Another play scene shows its own name as the title, in place of the demo game's.
  s.Add("FeaturedTitle", tile,
        {Box(0, 250, 480, 70), Label(demoTable ? "TEEN PATTI" : playScene, 58, kGold, 4, true)});
  s.Add("FeaturedSubtitle", tile,
        {Box(0, 190, 480, 40),
         Label(demoTable ? "Live table  -  5 seats" : "From your game module", 28, kMuted)});
  const std::string suits = s.Add("SuitBadge", tile, {Box(0, 60, 360, 150), Fill(kWhite)});
  s.Add("SuitsBlack", suits, {Box(-90, 0, 180, 140), Label("\u2660 \u2663", 76, kInk, 4, true)});
  s.Add("SuitsRed", suits,
        {Box(90, 0, 180, 140), Label("\u2665 \u2666", 76, Rgba(0.82f, 0.1f, 0.12f), 4, true)});
  // The launcher sits on the same object as the button and receives the scene name unchanged. The
  // demo's name is the key under which AddContentRoutes lists the card table.
  s.Button("PlayButton", tile, Box(0, -100, 400, 100), "PLAY NOW", kGold, kInk, 44, "playButton",
           {{{"type", "Mervalo.Client.UI.MervaloLobbyGameLauncher"},
             {"fields",
              {{"sceneName", playScene},
               {"button", {{"ref", "playButton"}}},
               {"greeting", demoTable ? "Teen Patti tables are live. Tap PLAY NOW!"
                                      : "Tables are live. Tap PLAY NOW!"}}}}});
  // Without the code module the games cannot start: the gate turns PLAY NOW off and shows why.
  const std::string notice =
      s.Add("GamesUnavailable", tile, {Box(0, -8, 460, 290), Fill(Rgba(0.02f, 0.08f, 0.06f))},
            "gamesUnavailable", false);
  // The notice spans y -153 to 137 and so covers the suit badge and the play button, while the
  // referral button, whose top is at -188, stays in view.
  s.Add("GamesUnavailableTitle", notice,
        {Box(0, 80, 440, 60), Label("GAMES UNAVAILABLE", 34, kGold, 4, true)});
  s.Add("GamesUnavailableText", notice,
        {Box(0, -40, 420, 160), StatusLabel(28, kWhite, "gamesUnavailableText")});
  // Index 1 is the text component, after the rectangle. StatusLabel makes an empty text, so the
  // message is filled in here, before another Add changes what Last returns.
  s.Last()["components"][1]["fields"]["text"] =
      "The games could not be downloaded. Close the app and open it again to retry.";
  // The empty array stands in for the extras, so that the button's own fields can follow. The
  // click calls OpenPanel on the panel component by its id, not on the object "referralPanel".
  s.Button("ReferButton", tile, Box(0, -230, 400, 84), "REFER & EARN", Rgba(0.12f, 0.42f, 0.3f),
           kWhite, 34, "referButton", json::array(),
           {{"onClick",
             {{"sceneListeners",
               {{{"target", {{"ref", "referralComponent"}}}, {"method", "OpenPanel"}}}}}}});

  // Player details and the lobby's games, as the login flow writes them.
  const std::string details = s.Add(
      "PlayerDetails", root, {Box(270, -110, 500, 640), Fill(Rgba(0.01f, 0.09f, 0.06f, 0.9f))});
  s.Add("DetailsEdge", details, {Span({0, 1}, {1, 1}, 0, -4, 0, 8), Fill(kGold)});
  // 25 units stay free at the left and right, 30 at the top and 10 at the bottom, so in landscape
  // the text has 450 x 600. The text starts unset, and the login flow refers to it as
  // "lobbySummary".
  s.Add("LobbySummary", details,
        {Span({0, 0}, {1, 1}, 0, -10, -50, -40),
         {{"type", "engine.ui.Text"},
          {"id", "lobbySummary"},
          {"fields",
           {{"fontSize", 23}, {"alignment", 0}, {"color", kWhite}, {"raycastTarget", false}}}}});
}

// Adds the panel directly under the canvas and after the lobby, so it does not depend on the lobby
// root and can lie over the whole screen.
void AddReferralPanel(SceneBuilder& s, const std::string& backendUrl) {
  // The panel component sits on its own root, so it shows exactly while the panel does.
  const std::string panel = s.Add("ReferralPanel", "canvas",
                                  {Full(),
                                   Fill(Rgba(0, 0, 0, 0.72f), true),
                                   {{"type", "Mervalo.Client.UI.MervaloReferralCodePanel"},
                                    {"id", "referralComponent"},
                                    {"fields",
                                     {{"referralCodeInput", {{"ref", "panelInput"}}},
                                      {"statusLabel", {{"ref", "referralStatus"}}},
                                      {"ownReferralCodeLabel", {{"ref", "ownCode"}}},
                                      {"submitButton", {{"ref", "submitReferral"}}},
                                      {"skipButton", {{"ref", "skipReferral"}}},
                                      {"closeButton", {{"ref", "closeReferral"}}},
                                      // Opened from the lobby's button, a locked slot stays
                                      // shown (the player's own code, the code entered).
                                      {"hidePanelWhenReferralLocked", false}}}}},
                                  "referralPanel", false);
  // Without an address the field is left out and the component keeps its own default. Index 2 is
  // the panel component, after the rectangle and the fill, and Last must be read before the card
  // is added.
  if (!backendUrl.empty()) {
    json& fields = s.Last()["components"][2]["fields"];
    fields["androidBaseUrl"] = backendUrl;
  }
  const std::string card =
      s.Add("ReferralCard", panel, {Box(0, 0, 760, 560), Fill(Rgba(0.03f, 0.16f, 0.11f))});
  s.Add("ReferralEdge", card, {Span({0, 1}, {1, 1}, 0, -4, 0, 8), Fill(kGold)});
  s.Add("ReferralTitle", card, {Box(0, 215, 700, 70), Label("REFER & EARN", 52, kGold, 4, true)});
  s.Add("ReferralIntro", card,
        {Box(0, 150, 700, 44), Label("Got an invite? Enter your friend's code.", 28, kMuted)});
  // Shares the length limit with the code field of the sign-in screen, so a code that fits one
  // fits the other.
  s.Input("ReferralPanelInput", card, Box(0, 70, 600, 90), "Referral code", kReferralCodeLimit, 4,
          "panelInput");
  // The two buttons span -300 to -10 and 10 to 300, in line with the 600-wide input above.
  s.Button("SubmitReferral", card, Box(-155, -50, 290, 88), "SUBMIT", kGold, kInk, 36,
           "submitReferral");
  s.Button("SkipReferral", card, Box(155, -50, 290, 88), "SKIP", Rgba(0.16f, 0.36f, 0.28f), kWhite,
           36, "skipReferral");
  s.Add("OwnCode", card, {Box(0, -140, 700, 44), Label("", 30, kWhite, 4, true, "ownCode")});
  s.Add("ReferralStatus", card, {Box(0, -222, 700, 90), StatusLabel(26, kMuted, "referralStatus")});
  // Ends 8 units inside the card's top and right edges.
  s.Button("CloseReferral", card, Box(340, 240, 64, 64), "X", Rgba(0.6f, 0.12f, 0.12f), kWhite, 34,
           "closeReferral");
}

// On a portrait screen (a 1080 x 1920 canvas at 9:16) the login card stacks the phone sign-in
// panel over the welcome offer and its keypads, and the lobby stacks the featured game over the
// player details; the bars across the top stretch either way.
void ArrangeForPortrait(SceneBuilder& s) {
  // Children that are not listed move with their parents, as their positions are relative.
  s.Portrait("Title", Box(0, 780, 1000, 130));
  s.Portrait("Tagline", Box(0, 690, 1000, 50));
  s.Portrait("LoginCard", Box(0, 0, 1000, 1200));
  // Both cards get the same rectangle again, as they take turns in one place.
  s.Portrait("regCard", Box(0, 320, 460, 540));
  s.Portrait("verCard", Box(0, 320, 460, 540));
  // Its top is at 134, below the lowest button of either card, which ends at 148.
  s.Portrait("PhoneStatus", Box(0, 90, 900, 88));
  s.Portrait("OfferTitle", Box(0, -160, 480, 70));
  s.Portrait("OfferAmount", Box(0, -240, 460, 90));
  s.Portrait("OfferNote", Box(0, -320, 460, 40));
  // Covers y -510 to -90 and so again hides the offer, which now runs from -340 to -125.
  s.Portrait("MobileKeypad", Box(0, -300, 460, 420));
  s.Portrait("OtpKeypad", Box(0, -300, 460, 420));
  s.Portrait("Consent", Box(0, -690, 1000, 80));
  s.Portrait("StatusLabel", Box(0, -790, 1000, 84));
  // The game takes y 0 to 640 and the details -860 to -40, which leaves a gap of 40 between them.
  s.Portrait("FeaturedGame", Box(0, 320, 960, 640));
  s.Portrait("PlayerDetails", Box(0, -450, 960, 820));
}

}  // namespace

std::string DemoLobbySceneJson(const std::string& backendUrl, const std::string& playScene) {
  SceneBuilder s;
  // The innermost braces make a key and value, the next ones the component and the outer ones the
  // list that holds it.
  s.Add("EventSystem", "", {{{"type", "engine.ui.EventSystem"}}});
  // The screens name "canvas" as their parent, so this id must stay as it is.
  s.Add("LobbyCanvas", "", demo::ScaledCanvas(), "canvas");
  // A felt backdrop that pointers pass through.
  s.Add("Backdrop", "canvas", {Full(), Fill(Rgba(0.03f, 0.2f, 0.13f))});
  AddLogin(s);
  AddLobby(s, playScene.empty() ? std::string(kCardTableSceneName) : playScene);
  AddReferralPanel(s, backendUrl);
  // Runs after the three screens are added, since Portrait skips ids it cannot find.
  ArrangeForPortrait(s);
  // Stands outside the canvas, so it stays active while the login and lobby roots are shown or
  // hidden.
  s.Add("LoginFlow", "",
        {{{"type", "Mervalo.Client.Auth.MervaloLoginFlow"},
          {"id", "loginFlow"},
          {"fields",
           {{"androidBaseUrl", ""},
            {"guestButton", {{"ref", "guestButton"}}},
            {"socketStatusLabel", {{"ref", "statusLabel"}}},
            {"loginRoot", {{"ref", "loginRoot"}}},
            {"lobbyRoot", {{"ref", "lobbyRoot"}}},
            {"lobbySummaryLabel", {{"ref", "lobbySummary"}}},
            {"playerNameLabel", {{"ref", "playerName"}}},
            {"playerIdLabel", {{"ref", "playerId"}}},
            {"referralCodePanel", {{"ref", "referralComponent"}}}}}}});
  // The referral button opens the panel.
  return s.Scene().dump();
}

}  // namespace devserver
