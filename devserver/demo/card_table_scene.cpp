/*
 * Builds the card table scene as JSON text: a flat list of objects that name their parent by id,
 * with components that point at each other through "ref" ids. The landscape layout is written
 * first, then objects found by name get a second, portrait placement. Last, the root object
 * receives the card components, the drawn card images and the references to the slots and labels
 * created on the way.
 */
#include "devserver/demo/card_table_scene.h"

#include <map>
#include <string>

#include <nlohmann/json.hpp>

#include "devserver/demo/scene_json.h"

#include "devserver/demo/card_art.h"

namespace devserver {
namespace {

using demo::Fill;
using demo::Full;
using demo::Rgba;
using nlohmann::json;

// Writes position and size alone and leaves anchors and pivot to the component's defaults. A
// larger y is higher up.
json Box(float x, float y, float width, float height) {
  return {
      {"type", "engine.ui.RectTransform"},
      {"fields",
       {{"anchoredPosition", {{"x", x}, {"y", y}}}, {"sizeDelta", {{"x", width}, {"y", height}}}}}};
}

// The id belongs to the text component, not to the object that carries it, so a "ref" to it
// reaches the text itself.
json Label(const std::string& id, const std::string& text, int size, json colour,
           bool bold = false) {
  // With raycastTarget off, the label on the lobby button does not take the pointer from the
  // button beneath it.
  return {{"type", "engine.ui.Text"},
          {"id", id},
          {"fields",
           {{"text", text},
            {"fontSize", size},
            {"alignment", 4},
            {"fontStyle", bold ? 1 : 0},
            {"color", std::move(colour)},
            {"raycastTarget", false}}}};
}

// The name doubles as the id, so names passed here must be unique in the scene, and children give
// that name as their parent.
json Object(const std::string& name, const std::string& parent, json components) {
  return {{"name", name}, {"id", name}, {"parent", parent}, {"components", std::move(components)}};
}

}  // namespace

std::string CardTableSceneJson() {
  const json gold = Rgba(0.98f, 0.78f, 0.22f), white = Rgba(1, 1, 1),
             muted = Rgba(0.72f, 0.84f, 0.78f);
  json objects = json::array();
  objects.push_back(
      {{"name", "EventSystem"}, {"components", {{{"type", "engine.ui.EventSystem"}}}}});
  objects.push_back(
      {{"name", "TableCanvas"}, {"id", "canvas"}, {"components", demo::ScaledCanvas()}});
  objects.push_back(Object("Backdrop", "canvas", {Full(), Fill(Rgba(0.05f, 0.04f, 0.04f))}));
  // Must stay the fourth object pushed: `objects[3]` below relies on it.
  objects.push_back(Object("CardTableRoot", "canvas", {Full()}));
  objects.push_back(
      Object("TableRim", "CardTableRoot", {Box(0, -10, 1040, 780), Fill(Rgba(0.36f, 0.2f, 0.1f))}));
  objects.push_back(
      Object("TableFelt", "TableRim", {Box(0, 0, 1000, 740), Fill(Rgba(0.04f, 0.36f, 0.22f))}));
  objects.push_back(
      Object("TableTitle", "CardTableRoot",
             {Box(0, 450, 1000, 80), Label("tableTitle", "TEEN PATTI", 64, gold, true)}));
  objects.push_back(
      Object("RoundLabel", "TableFelt",
             {Box(0, 330, 900, 44), Label("roundLabel", "Joining table...", 30, muted)}));
  objects.push_back(
      Object("DealerLabel", "TableFelt",
             {Box(0, 270, 600, 44), Label("dealerLabel", "DEALER", 32, white, true)}));
  objects.push_back(Object("PlayerLabel", "TableFelt",
                           {Box(0, -330, 600, 44), Label("playerLabel", "YOU", 32, white, true)}));
  json dealerSlots = json::array(), playerSlots = json::array();
  for (int i = 0; i < 3; ++i) {
    // The centres are -170, 0 and 170; cards 150 wide leave gaps of 20.
    const float x = -170.0f + 170.0f * static_cast<float>(i);
    const std::string dealer = "DealerCard" + std::to_string(i + 1);
    const std::string player = "PlayerCard" + std::to_string(i + 1);
    // The dealer's cards span y 25 to 235 and the player's -290 to -80, which leaves room for the
    // result banner at -60 to 10. The images start without a picture.
    for (const auto& [name, y] : {std::pair{dealer, 130.0f}, std::pair{player, -185.0f}})
      objects.push_back(
          Object(name, "TableFelt",
                 {Box(x, y, 150, 210),
                  {{"type", "engine.ui.Image"},
                   {"id", name + "Image"},
                   {"fields", {{"preserveAspect", true}, {"raycastTarget", false}}}}}));
    // Slots are listed from left to right, and the ids must match the image ids made above, such
    // as "DealerCard1Image".
    dealerSlots.push_back({{"ref", dealer + "Image"}});
    playerSlots.push_back({{"ref", player + "Image"}});
  }
  objects.push_back(
      Object("ResultBanner", "TableFelt", {Box(0, -25, 760, 70), Fill(Rgba(0, 0, 0, 0.45f))}));
  objects.push_back(
      Object("ResultLabel", "ResultBanner", {Full(), Label("resultLabel", "", 34, gold, true)}));
  // The rim ends at y -400, so this row, from -465 to -415, sits below the table.
  objects.push_back(Object("PotLabel", "CardTableRoot",
                           {Box(-330, -440, 420, 50), Label("potLabel", "", 30, white)}));
  objects.push_back(Object("PlayersLabel", "CardTableRoot",
                           {Box(330, -440, 420, 50), Label("playersLabel", "", 30, white)}));
  objects.push_back(Object("LobbyButton", "CardTableRoot",
                           {Box(-430, 450, 200, 70),
                            Fill(Rgba(0.12f, 0.42f, 0.3f), true),
                            {{"type", "engine.ui.Button"}, {"id", "lobbyButton"}}}));
  objects.push_back(Object("LobbyButtonLabel", "LobbyButton",
                           {Full(), Label("lobbyButtonLabel", "LOBBY", 30, white, true)}));

  // Portrait (1080 x 1920 units): the table takes the screen's height, its cards grow, the title
  // and the lobby button sit above it and the pot and players below.
  std::map<std::string, json> portrait = {
      {"LobbyButton", Box(-400, 870, 220, 80)}, {"TableTitle", Box(0, 760, 1000, 90)},
      {"TableRim", Box(0, -20, 1040, 1400)},    {"TableFelt", Box(0, 0, 1000, 1360)},
      {"RoundLabel", Box(0, 620, 900, 44)},     {"DealerLabel", Box(0, 540, 600, 44)},
      {"ResultBanner", Box(0, 0, 860, 80)},     {"PlayerLabel", Box(0, -560, 600, 44)},
      {"PotLabel", Box(-260, -800, 480, 50)},   {"PlayersLabel", Box(260, -800, 480, 50)},
  };
  // Centres are -240, 0 and 240 here. The size 210 x 294 keeps the 5:7 shape of the 120 x 168 art,
  // as 150 x 210 does in landscape.
  for (int i = 0; i < 3; ++i) {
    const float x = -240.0f + 240.0f * static_cast<float>(i);
    portrait["DealerCard" + std::to_string(i + 1)] = Box(x, 320, 210, 294);
    portrait["PlayerCard" + std::to_string(i + 1)] = Box(x, -320, 210, 294);
  }
  // Objects without an entry, such as the backdrop and the root, keep a single placement. A
  // misspelt name in the map is skipped silently.
  for (json& object : objects)
    if (auto it = portrait.find(object.value("name", "")); it != portrait.end())
      demo::AddPortraitPlacement(object, it->second);

  const std::map<std::string, std::string> art = CardDataUrls();
  json faces = json::array();
  // The position in the list is suit * 13 + rank, so the queen of hearts is 2 * 13 + 11 = 37. A
  // spelling that differs from card_art.cpp makes `at` throw.
  for (const char* suit : {"Clubs", "Diamonds", "Hearts", "Spades"})
    for (const char* rank : {"Ace", "Two", "Three", "Four", "Five", "Six", "Seven", "Eight", "Nine",
                             "Ten", "Jack", "Queen", "King"})
      faces.push_back(art.at(std::string(suit) + "_" + rank));
  // The reference points into the array, so nothing may be pushed to `objects` from here on.
  json& root = objects[3];
  root["components"].push_back({{"type", "CardManager"}, {"id", "cardManager"}});
  root["components"].push_back({{"type", "Mervalo.Games.Sample.CardTable"},
                                {"fields",
                                 {{"cardManager", {{"ref", "cardManager"}}},
                                  {"cardFaces", std::move(faces)},
                                  {"cardBack", art.at("Back")},
                                  {"dealerSlots", std::move(dealerSlots)},
                                  {"playerSlots", std::move(playerSlots)},
                                  {"roundLabel", {{"ref", "roundLabel"}}},
                                  {"resultLabel", {{"ref", "resultLabel"}}},
                                  {"potLabel", {{"ref", "potLabel"}}},
                                  {"playersLabel", {{"ref", "playersLabel"}}},
                                  {"lobbyButton", {{"ref", "lobbyButton"}}}}}});
  // Moves the list out, so this must come after the last use of `root`.
  return json{{"objects", std::move(objects)}}.dump();
}

}  // namespace devserver
