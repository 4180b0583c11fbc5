// Inbox: messages with an optional filter ("all", "unread", "claimable"), read and claim.

#include "devserver/json_input.h"
#include "devserver/rest_routes.h"

namespace devserver {
namespace {

// Lists a player's messages and updates their read and claim marks in place. Each route resolves
// the filter first, so a bad one answers 400 before any message is changed. The routes that change
// something then build their answer with Inbox(), which gives the client the new state in the same
// reply. Both claim routes go through Claim(), the one place here that moves a reward into a
// balance.
std::optional<std::string> Filter(const Request& request) {
  std::string filter = QueryText(request, "filter").value_or("all");
  // An empty value means the same as a missing one. The comparison below is exact, so "Unread" is
  // refused.
  if (filter.empty()) filter = "all";
  if (filter != "all" && filter != "unread" && filter != "claimable") return std::nullopt;
  return filter;
}

// The summary counts the whole inbox whatever the filter: with three messages, one of them unread,
// the "unread" filter returns one item but a totalCount of 3.
nlohmann::json Inbox(const Player& p, const std::string& filter) {
  nlohmann::json items = nlohmann::json::array();
  int unread = 0, claimable = 0;
  for (const auto& m : p.inbox) {
    // The message is const here, so indexing cannot add a missing member: every stored message
    // must have "readAt", null until it is read, and "claimState".
    bool isUnread = m["readAt"].is_null();
    bool isClaimable = m["claimState"] == "claimable";
    // The flags add 0 or 1, and a message that is both unread and claimable counts in both totals.
    unread += isUnread;
    claimable += isClaimable;
    if (filter == "all" || (filter == "unread" && isUnread) ||
        (filter == "claimable" && isClaimable))
      items.push_back(m);
  }
  return {
      {"items", items},
      {"appliedFilter", filter},
      {"summary",
       {{"totalCount", p.inbox.size()}, {"unreadCount", unread}, {"claimableCount", claimable}}}};
}

// Claims one message; returns the amount, 0 when it has nothing to claim.
int Claim(Player& p, nlohmann::json& message) {
  // This guard is what keeps a reward from being paid twice: once the state below becomes
  // "claimed", another call returns 0.
  if (message["claimState"] != "claimable") return 0;
  int amount = message.value("rewardAmount", 0);
  // One time text is shared by the claim, the read mark and the wallet, so the three agree.
  std::string now = BackendState::TimeText();
  message["claimState"] = "claimed";
  message["claimedAt"] = now;
  // Claiming also marks the message read but keeps an earlier read time. The amount then goes to
  // cash when rewardWallet is "cash", and to bonus for any other or missing value.
  if (message["readAt"].is_null()) message["readAt"] = now;
  (message.value("rewardWallet", "") == "cash" ? p.cash : p.bonus) += amount;
  p.walletUpdatedAt = now;
  return amount;
}

// The pointer leads into the player's own inbox, so writes through it change the stored message.
// It must not be kept across adding or removing messages.
nlohmann::json* FindMessage(Player& p, const std::string& id) {
  for (auto& m : p.inbox) {
    if (m["id"] == id) return &m;
  }
  return nullptr;
}

}  // namespace

void AddInboxRoutes(Server& server, BackendState& state) {
  state.AddPlayerRoute(server, "GET", "/api/inbox", [](const Request& request, Player& player) {
    auto filter = Filter(request);
    return filter ? Response::Json(200, Inbox(player, *filter))
                  : Response::Error(400, "Filter invalid");
  });

  state.AddPlayerRoute(server, "PATCH", "/api/inbox/*/read",
                       [](const Request& request, Player& player) {
                         auto filter = Filter(request);
                         if (!filter) return Response::Error(400, "Filter invalid");
                         nlohmann::json* message = FindMessage(player, request.params.at(0));
                         if (!message) return Response::Error(404, "Message not found");
                         // Reading a message again still succeeds and leaves the first read time
                         // in place.
                         if ((*message)["readAt"].is_null())
                           (*message)["readAt"] = BackendState::TimeText();
                         return Response::Json(200, Inbox(player, *filter));
                       });

  state.AddPlayerRoute(server, "PATCH", "/api/inbox/read-all",
                       [](const Request& request, Player& player) {
                         auto filter = Filter(request);
                         if (!filter) return Response::Error(400, "Filter invalid");
                         // Every message is marked, not just those the filter matches; the filter
                         // only shapes the list sent back.
                         for (auto& m : player.inbox) {
                           if (m["readAt"].is_null()) m["readAt"] = BackendState::TimeText();
                         }
                         return Response::Json(200, Inbox(player, *filter));
                       });

  state.AddPlayerRoute(server, "POST", "/api/inbox/*/claim",
                       [&state](const Request& request, Player& player) {
                         auto filter = Filter(request);
                         if (!filter) return Response::Error(400, "Filter invalid");
                         nlohmann::json* message = FindMessage(player, request.params.at(0));
                         if (!message) return Response::Error(404, "Message not found");
                         int amount = Claim(player, *message);
                         // Covers messages already claimed as well as those that never had a
                         // reward to claim.
                         if (amount == 0) return Response::Error(409, "Nothing to claim");
                         // Built after Claim(), so the item, the inbox and the wallet all show the
                         // claimed state.
                         return Response::Json(200, {{"item", *message},
                                                     {"inbox", Inbox(player, *filter)},
                                                     {"wallet", state.Wallet(player)},
                                                     {"claimedAmount", amount}});
                       });

  state.AddPlayerRoute(server, "POST", "/api/inbox/claim-all",
                       [&state](const Request& request, Player& player) {
                         auto filter = Filter(request);
                         if (!filter) return Response::Error(400, "Filter invalid");
                         int count = 0, read = 0, total = 0;
                         for (auto& m : player.inbox) {
                           // Must come before Claim(), which sets readAt itself; counted
                           // afterwards, claimed messages would be missed. With two unread
                           // messages, one of them claimable for 50, the results are readCount 2,
                           // claimedCount 1 and claimedAmount 50.
                           if (m["readAt"].is_null()) ++read;
                           int amount = Claim(player, m);
                           if (amount > 0) ++count;
                           total += amount;
                           // Marks the messages Claim() left untouched. After the loop nothing is
                           // unread, so the "unread" filter gives an empty list in this answer.
                           if (m["readAt"].is_null()) m["readAt"] = BackendState::TimeText();
                         }
                         return Response::Json(200, {{"claimedCount", count},
                                                     {"readCount", read},
                                                     {"claimedAmount", total},
                                                     {"inbox", Inbox(player, *filter)},
                                                     {"wallet", state.Wallet(player)}});
                       });
}

}  // namespace devserver
