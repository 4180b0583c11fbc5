// Lobby: categories, the game catalogue and announcements.

#include "devserver/rest_routes.h"

namespace devserver {

// Registers the lobby route, whose answer is built afresh for each request from literals, plus the
// player's display name for the greeting. The handler captures nothing, so `state` is used here
// only to register it.
void AddLobbyRoutes(Server& server, BackendState& state) {
  state.AddPlayerRoute(server, "GET", "/api/lobby", [](const Request&, Player& player) {
    // Builds one catalogue entry. The id is derived from the slug, so "rummy" gives "game-rummy",
    // and a changed slug changes the id too. The fields not passed in are the same for every game.
    auto game = [](const char* slug, const char* name, const char* category, bool realtime,
                   int size) {
      return nlohmann::json{{"id", std::string("game-") + slug},
                            {"slug", slug},
                            {"name", name},
                            {"category", category},
                            {"isVisible", true},
                            {"isRealtime", realtime},
                            {"maintenance", false},
                            {"moduleName", std::string("Mervalo.Games.") + name},
                            {"contentVersion", "2026.12.1"},
                            {"minClientVersion", "1.0.0"},
                            {"downloadSizeMb", size}};
    };
    // Each category here must be spelled as in the "categories" list of the response, since
    // nothing in this handler ties the two together.
    nlohmann::json games =
        nlohmann::json::array({game("teen-patti", "Teen Patti", "Cards", true, 42),
                               game("rummy", "Rummy", "Cards", true, 38),
                               game("andar-bahar", "Andar Bahar", "Cards", true, 25),
                               game("lucky-sevens", "Lucky Sevens", "Slots", false, 61),
                               game("dragon-tiger", "Dragon Tiger", "Live", true, 30)});
    // A `nullptr` deeplink becomes JSON null, so the key is present in both entries. The second
    // link repeats the Teen Patti slug by hand and has to follow it if it changes.
    nlohmann::json announcements =
        nlohmann::json::array({{{"id", "ann-1"},
                                {"message", "Welcome back, " + player.displayName + "!"},
                                {"accentColor", "#FFC94A"},
                                {"deeplink", nullptr}},
                               {{"id", "ann-2"},
                                {"message", "Weekend Teen Patti tournament starts Friday"},
                                {"accentColor", "#4AD6FF"},
                                {"deeplink", "mervalo://lobby/teen-patti"}}});
    return Response::Json(200, {{"categories", {"Cards", "Slots", "Live"}},
                                {"games", games},
                                {"announcements", announcements}});
  });
}

}  // namespace devserver
