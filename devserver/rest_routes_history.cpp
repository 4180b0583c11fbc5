// History: recharges, withdrawals, support requests and game rounds, newest first, paged by an
// opaque cursor (the offset of the next page).

#include "devserver/json_input.h"
#include "devserver/rest_routes.h"

namespace devserver {
namespace {

// One page of `items` (newest first) for the request's cursor and limit.
Response Page(const Request& request, const nlohmann::json& items) {
  // Without parameters the answer is the newest 20 rows.
  std::size_t offset = 0, limit = 20;
  const std::optional<std::string> cursor = QueryText(request, "cursor");
  const std::optional<std::string> text = QueryText(request, "limit");
  if (cursor) {
    // A cursor equal to the row count is accepted and gives an empty page, so "0" is valid for an
    // empty history.
    auto value = ParseWholeNumber(*cursor, 0, static_cast<std::int64_t>(items.size()));
    if (!value) return Response::Error(400, "Cursor invalid");
    offset = static_cast<std::size_t>(*value);
  }
  if (text) {
    auto value = ParseWholeNumber(*text, 1, 100);
    if (!value) return Response::Error(400, "Limit must be a whole number between 1 and 100");
    limit = static_cast<std::size_t>(*value);
  }
  nlohmann::json page = nlohmann::json::array();
  // `items` must be stored oldest first, as rows are read from the back. With 5 rows, offset 2 and
  // limit 2, this takes indexes 2 and 1.
  for (std::size_t i = offset; i < items.size() && page.size() < limit; ++i)
    page.push_back(items[items.size() - 1 - i]);
  // In that example next is 4, still below 5, so the cursor is "4"; the following page takes index
  // 0, next becomes 5 and the cursor is null. Offsets count from the newest row, so a row added
  // between two calls shifts the older ones along by one.
  std::size_t next = offset + page.size();
  return Response::Json(
      200, {{"items", page},
            {"nextCursor",
             next < items.size() ? nlohmann::json(std::to_string(next)) : nlohmann::json()}});
}

// Matches `id` against either the common "id" member or the record's own id name, and a record may
// lack one of them. The result points into `items`, so it holds only while that array is
// unchanged; null means no match.
const nlohmann::json* FindBy(const nlohmann::json& items, const char* idName,
                             const std::string& id) {
  for (const auto& item : items) {
    if (item.value("id", "") == id || item.value(idName, "") == id) return &item;
  }
  return nullptr;
}

}  // namespace

// These handlers use nothing but the request and the player that AddPlayerRoute passes in, so they
// capture no state.
void AddHistoryRoutes(Server& server, BackendState& state) {
  state.AddPlayerRoute(
      server, "GET", "/api/history/recharges",
      [](const Request& request, Player& player) { return Page(request, player.recharges); });
  state.AddPlayerRoute(
      server, "GET", "/api/history/recharges/*", [](const Request& request, Player& player) {
        // The part of the path matched by '*' arrives as the first entry of params.
        const nlohmann::json* item = FindBy(player.recharges, "rechargeId", request.params.at(0));
        return item ? Response::Json(200, *item) : Response::Error(404, "Recharge not found");
      });
  state.AddPlayerRoute(server, "GET", "/api/history/withdrawals",
                       [](const Request& request, Player& player) {
                         nlohmann::json rows = nlohmann::json::array();
                         // Taken by value on purpose: the erase below must change only the copy,
                         // not the player's stored record.
                         for (auto item : player.withdrawals) {
                           // The list leaves out the help requests; the single-withdrawal route
                           // below returns the record whole, with them.
                           item.erase("helpRequests");
                           rows.push_back(item);
                         }
                         return Page(request, rows);
                       });
  state.AddPlayerRoute(
      server, "GET", "/api/history/withdrawals/*", [](const Request& request, Player& player) {
        const nlohmann::json* item = FindBy(player.withdrawals, "withdrawId", request.params.at(0));
        return item ? Response::Json(200, *item) : Response::Error(404, "Withdrawal not found");
      });
  state.AddPlayerRoute(
      server, "GET", "/api/history/support",
      [](const Request& request, Player& player) { return Page(request, player.support); });
  state.AddPlayerRoute(server, "GET", "/api/history/games",
                       [](const Request& request, Player& player) {
                         auto slug = QueryText(request, "game");
                         // Rows are filtered before paging, so cursor and nextCursor count rows of
                         // this one game. A client must repeat the same "game" value with a
                         // cursor, or the offset lands elsewhere.
                         nlohmann::json rows = nlohmann::json::array();
                         for (const auto& item : player.games) {
                           // Without a "game" parameter every round is kept; a round with no slug
                           // compares as empty text.
                           if (!slug || item.value("gameSlug", "") == *slug) rows.push_back(item);
                         }
                         return Page(request, rows);
                       });
}

}  // namespace devserver
