// Wallet: balance, withdrawals and help requests, the bonus converter, demo credit and the cashier.

#include <cmath>

#include "devserver/json_input.h"
#include "devserver/rest_routes.h"

namespace devserver {
namespace {

// One cash pack of the cashier. The amount and the percentage are whole numbers, and the bonus is
// worked out from them wherever it is needed rather than stored.
struct Product {
  const char* key;
  const char* title;
  int amount;
  int bonusPercent;
};
// The order matters: it sets the sort order shown, and the second row is the one marked as
// recommended and preselected.
constexpr Product kProducts[] = {{"starter-100", "Starter pack", 100, 10},
                                 {"classic-500", "Classic pack", 500, 15},
                                 {"royal-2000", "Royal pack", 2000, 25}};
// One way to pay. `key` is what a request sends to choose it; the other two are passed on to the
// client.
struct Method {
  const char* key;
  const char* title;
  const char* provider;
};
// The first row is shown as recommended, and the cashier's preselection names "upi" as a literal,
// so that key has to stay in the table and at its head for both to agree.
constexpr Method kMethods[] = {{"upi", "UPI", "mervalo-pay"},
                               {"card", "Debit or credit card", "mervalo-pay"}};

// The error text of the withdrawal route repeats this number by hand. Values up to this limit
// convert to double exactly, so the comparison with the cash balance loses nothing.
constexpr std::int64_t kMaxWithdrawal = 1000000000;

// Returns a pointer into the constant table, valid for the whole run and not to be freed, or null
// when no key matches. Comparing `std::string` with the C string compares the text, not the
// addresses.
const Product* FindProduct(const std::string& key) {
  for (const auto& p : kProducts) {
    if (key == p.key) return &p;
  }
  return nullptr;
}
// Works as `FindProduct` does, on the payment methods: an exact, case-sensitive match or null.
const Method* FindMethod(const std::string& key) {
  for (const auto& m : kMethods) {
    if (key == m.key) return &m;
  }
  return nullptr;
}

// Shared by the read and collect routes, so both answer in the same shape. The rate of 10 is only
// reported here; the collect route has its own arithmetic, and the two must be changed together.
nlohmann::json Converter(const Player& p) {
  return {{"userId", p.userId},    {"playerId", p.playerId},      {"bonusBalance", p.bonus},
          {"cashBalance", p.cash}, {"conversionRatePercent", 10}, {"updatedAt", p.walletUpdatedAt}};
}

// Checks the keys of a cashier request; a failure response or nullopt.
std::optional<Response> CheckKeys(const JsonInput& body, const Product*& product,
                                  const Method*& method) {
  // Both outputs are assigned before either is tested, so they are set on every path. After
  // nullopt both are non-null; after a failure at least one is null and must not be dereferenced.
  // With two bad keys the product error is the one reported.
  product = FindProduct(body.Text("productKey"));
  method = FindMethod(body.Text("paymentMethodKey"));
  if (!product) return Response::Error(400, "Unknown product");
  if (!method) return Response::Error(400, "Unknown payment method");
  return std::nullopt;
}

}  // namespace

// Registers the wallet handlers. Those that capture `state` hold a reference, so it must outlive
// them. Handlers that move money check everything first, then change the balances, then build the
// answer, so the wallet they return is already the new one.
void AddWalletRoutes(Server& server, BackendState& state) {
  state.AddPlayerRoute(server, "GET", "/api/wallet/balance",
                       [&state](const Request&, Player& player) {
                         return Response::Json(200, state.Wallet(player));
                       });

  state.AddPlayerRoute(
      server, "POST", "/api/wallet/withdrawals", [&state](const Request& request, Player& player) {
        const JsonInput body = JsonInput::Body(request);
        // The result is empty when the value is not a whole number within the bounds. It must be
        // tested before it is dereferenced below.
        auto number = body.WholeNumber("amount", 1, kMaxWithdrawal);
        const std::string accountNumber = body.Text("accountNumber");
        const std::string ifscCode = body.Text("ifscCode");
        const std::string mobileNumber = body.Text("mobileNumber");
        if (!number)
          return Response::Error(400, "Amount must be a whole number between 1 and 1000000000");
        std::int64_t amount = *number;
        // The whole balance may be withdrawn: with 500 in cash, 500 passes and 501 is refused.
        // Only cash counts, not the bonus.
        if (static_cast<double>(amount) > player.cash)
          return Response::Error(400, "Insufficient withdrawable balance");
        // These checks stand before the balance changes, so a missing account or bank code
        // reserves nothing.
        if (IsBlank(accountNumber)) return Response::Error(400, "Account number is required");
        if (IsBlank(ifscCode)) return Response::Error(400, "IFSC code is required");
        // The money moves from cash to reserved and their sum stays the same: 800 and 0 become 500
        // and 300 after a request for 300. Both lines must go together.
        player.cash -= static_cast<double>(amount);
        player.reserved += static_cast<double>(amount);
        player.walletUpdatedAt = BackendState::TimeText();
        // The record gets three separate ids. The help route below finds it by `requestId` or
        // `withdrawId`, not by `id`. The help list starts as an empty array, so it reads as []
        // instead of null.
        nlohmann::json item = {{"id", state.NewId("wd-")},
                               {"userId", player.userId},
                               {"playerId", player.playerId},
                               {"requestId", state.NewId("req-")},
                               {"withdrawId", state.NewId("WD")},
                               {"amount", amount},
                               {"accountNumber", accountNumber},
                               {"ifscCode", ifscCode},
                               {"mobileNumber", mobileNumber},
                               {"status", "pending"},
                               {"createdAt", BackendState::TimeText()},
                               {"updatedAt", BackendState::TimeText()},
                               {"helpRequestCount", 0},
                               {"helpRequests", nlohmann::json::array()}};
        // The list receives a copy, so `item` can still be read for the answer; changing it after
        // this point would not alter the stored record.
        player.withdrawals.push_back(item);
        return Response::Json(200, {{"requestId", item["requestId"]},
                                    {"withdrawId", item["withdrawId"]},
                                    {"amount", amount},
                                    {"status", "pending"},
                                    {"message", "Withdrawal request received"},
                                    {"mobileNumber", item["mobileNumber"]},
                                    {"accountNumber", item["accountNumber"]},
                                    {"ifscCode", item["ifscCode"]},
                                    {"createdAt", item["createdAt"]},
                                    {"wallet", state.Wallet(player)}});
      });

  state.AddPlayerRoute(
      server, "POST", "/api/wallet/withdrawals/help",
      [&state](const Request& request, Player& player) {
        const JsonInput body = JsonInput::Body(request);
        const std::string requestId = body.Text("requestId"), withdrawId = body.Text("withdrawId");
        const std::string note = body.Text("note");
        // The loop takes a reference that is not const because the match is edited in place. It
        // stops at the first hit and searches only this player's withdrawals.
        for (auto& item : player.withdrawals) {
          // Either id is enough, and an empty one is ignored so that a missing field cannot match.
          // If both are sent and belong to different withdrawals, the one that comes first in the
          // list is used.
          if ((!requestId.empty() && item["requestId"] == requestId) ||
              (!withdrawId.empty() && item["withdrawId"] == withdrawId)) {
            nlohmann::json help = {{"id", state.NewId("help-")},
                                   {"status", "open"},
                                   {"note", note},
                                   {"createdAt", BackendState::TimeText()}};
            item["helpRequests"].push_back(help);
            // The count is taken from the list after the push, not incremented, so the two cannot
            // drift apart.
            item["helpRequestCount"] = item["helpRequests"].size();
            // The support entry reuses the id and time of the help request, which links the two
            // records. `get<std::string>()` turns the JSON value into text for the subject.
            player.support.push_back(
                {{"id", help["id"]},
                 {"playerId", player.playerId},
                 {"subject", "Withdrawal " + item["withdrawId"].get<std::string>()},
                 {"category", "withdrawal"},
                 {"status", "open"},
                 {"createdAt", help["createdAt"]},
                 {"updatedAt", help["createdAt"]}});
            return Response::Json(200, {{"helpRequestId", help["id"]},
                                        {"requestId", item["requestId"]},
                                        {"withdrawId", item["withdrawId"]},
                                        {"status", "open"},
                                        {"message", "Our team will look into it"},
                                        {"createdAt", help["createdAt"]}});
          }
        }
        // Reached when no withdrawal matched, which includes a request that sent neither id.
        return Response::Error(404, "Withdrawal not found");
      });

  state.AddPlayerRoute(server, "POST", "/api/wallet/recharges/help",
                       [&state](const Request& request, Player& player) {
                         const std::string rechargeId = JsonInput::Body(request).Text("rechargeId");
                         for (const auto& item : player.recharges) {
                           // The item is const, so `operator[]` cannot add a missing key: every
                           // stored recharge must contain "rechargeId", as the checkout route
                           // ensures. An empty id skips the comparison and ends in the 404.
                           if (!rechargeId.empty() && item["rechargeId"] == rechargeId) {
                             // One id and one time serve both the support entry and the answer.
                             // Unlike a withdrawal, the recharge record itself keeps no list of
                             // help requests.
                             std::string id = state.NewId("help-"), now = BackendState::TimeText();
                             player.support.push_back({{"id", id},
                                                       {"playerId", player.playerId},
                                                       {"subject", "Recharge " + rechargeId},
                                                       {"category", "recharge"},
                                                       {"status", "open"},
                                                       {"createdAt", now},
                                                       {"updatedAt", now}});
                             return Response::Json(200, {{"helpRequestId", id},
                                                         {"rechargeId", rechargeId},
                                                         {"status", "open"},
                                                         {"message", "Our team will look into it"},
                                                         {"createdAt", now}});
                           }
                         }
                         return Response::Error(404, "Recharge not found");
                       });

  state.AddPlayerRoute(
      server, "GET", "/api/wallet/bonus-converter",
      [](const Request&, Player& player) { return Response::Json(200, Converter(player)); });

  state.AddPlayerRoute(server, "POST", "/api/wallet/bonus-converter/collect",
                       [&state](const Request&, Player& player) {
                         // Rounding down happens on whole cents: a bonus of 12.34 gives 123.4, cut
                         // to 123, so 1.23 is collected.
                         double collected =
                             std::floor(player.bonus * 10) / 100;  // 10 % of the bonus, in cents
                         // A bonus below 0.10 rounds down to zero and is refused, so very small
                         // remainders stay in the bonus.
                         if (collected <= 0) return Response::Error(400, "Nothing to collect");
                         // The same amount leaves the bonus and enters cash, and it is also
                         // counted as winnings. From a bonus of 250 the first call takes 25 and
                         // leaves 225, so the next one takes 22.5.
                         player.bonus -= collected;
                         player.cash += collected;
                         player.winnings += collected;
                         player.walletUpdatedAt = BackendState::TimeText();
                         return Response::Json(200, {{"collectedAmount", collected},
                                                     {"winningsAmount", player.winnings},
                                                     {"converter", Converter(player)},
                                                     {"wallet", state.Wallet(player)}});
                       });

  state.AddPlayerRoute(
      server, "POST", "/api/wallet/demo-credit", [&state](const Request& request, Player& player) {
        // The bounds are repeated in the error text below and have to be changed there too.
        auto amount = JsonInput::Body(request).WholeNumber("amount", 1, 100000);
        if (!amount)
          return Response::Error(400, "Amount must be a whole number between 1 and 100000");
        // Only cash grows. `deposited` is left alone, so demo credit does not raise the VIP tier,
        // and no recharge record is made.
        player.cash += static_cast<double>(*amount);
        player.walletUpdatedAt = BackendState::TimeText();
        return Response::Json(200, state.Wallet(player));
      });

  state.AddPlayerRoute(
      server, "GET", "/api/wallet/cashier", [&state](const Request&, Player& player) {
        // Both lists are rebuilt from the constant tables on each request; the wallet is the only
        // part of the answer that depends on the player.
        nlohmann::json products = nlohmann::json::array(), methods = nlohmann::json::array();
        int order = 0;
        for (const auto& p : kProducts) {
          // Multiplying before dividing matters in integer arithmetic: 500 * 15 / 100 is 75,
          // whereas 15 / 100 first would give 0. The checkout and session routes use the same
          // formula and must agree with the bonus shown here.
          int bonus = p.amount * p.bonusPercent / 100;
          // `++order` relies on braced lists being evaluated from left to right: by the time the
          // badge and the recommendation are computed, `order` already holds this product's
          // position. The second one, "classic-500", gets both.
          products.push_back(
              {{"id", std::string("prod-") + p.key},
               {"key", p.key},
               {"title", p.title},
               {"productType", "cash"},
               {"amount", p.amount},
               {"bonusAmount", bonus},
               {"totalAmount", p.amount + bonus},
               {"bonusPercent", p.bonusPercent},
               {"sortOrder", ++order},
               {"iconUrl", nullptr},
               {"badgeText", order == 2 ? nlohmann::json("Popular") : nlohmann::json()},
               {"isRecommended", order == 2}});
        }
        // Starts the numbering again, so the methods count from 1 and the first one is
        // recommended.
        order = 0;
        for (const auto& m : kMethods) {
          methods.push_back({{"id", std::string("pm-") + m.key},
                             {"key", m.key},
                             {"title", m.title},
                             {"provider", m.provider},
                             {"sortOrder", ++order},
                             {"subtitle", nullptr},
                             {"isRecommended", order == 1},
                             {"isActive", true}});
        }
        // Preselects the product that the loop above recommends. For "classic-500" the selection
        // shows 500 cash, 75 bonus and 575 in total. If another row is to be recommended, this
        // index and the two `order == 2` tests change together.
        const Product& selected = kProducts[1];
        int bonus = selected.amount * selected.bonusPercent / 100;
        return Response::Json(200, {{"title", "Add cash"},
                                    {"currencyCode", "INR"},
                                    {"currencySymbol", "\u20b9"},
                                    {"wallet", state.Wallet(player)},
                                    {"products", products},
                                    {"paymentMethods", methods},
                                    {"selection",
                                     {{"selectedProductKey", selected.key},
                                      {"selectedPaymentMethodKey", "upi"},
                                      {"cashAmount", selected.amount},
                                      {"bonusAmount", bonus},
                                      {"totalAmount", selected.amount + bonus},
                                      {"currencyCode", "INR"},
                                      {"currencySymbol", "\u20b9"}}}});
      });

  state.AddPlayerRoute(server, "POST", "/api/wallet/cashier/checkout",
                       [&state](const Request& request, Player& player) {
                         const JsonInput body = JsonInput::Body(request);
                         // Both pointers start uninitialised; `CheckKeys` sets them, so nothing
                         // may read them before that call.
                         const Product* product;
                         const Method* method;
                         if (auto failure = CheckKeys(body, product, method)) return *failure;
                         int bonus = product->amount * product->bonusPercent / 100;
                         // Cash and `deposited` grow by the price alone, the bonus apart from
                         // them: "classic-500" adds 500, 75 and 500. `deposited` decides the VIP
                         // tier, so a first purchase of that pack already unlocks level 2.
                         player.cash += product->amount;
                         player.bonus += bonus;
                         player.deposited += product->amount;
                         // One time and one transaction id are taken up front, so the wallet, the
                         // stored recharge and the answer agree on them.
                         std::string now = BackendState::TimeText(),
                                     transaction = state.NewId("txn-");
                         player.walletUpdatedAt = now;
                         // Unlike the session route, this one credits at once and stores the
                         // recharge as finished. Its "rechargeId" is the value the recharge help
                         // route looks for.
                         player.recharges.push_back({{"id", state.NewId("rc-")},
                                                     {"userId", player.userId},
                                                     {"playerId", player.playerId},
                                                     {"rechargeId", state.NewId("RC")},
                                                     {"paymentId", state.NewId("pay-")},
                                                     {"transactionRef", transaction},
                                                     {"submittedTransactionId", nullptr},
                                                     {"productKey", product->key},
                                                     {"paymentMethodKey", method->key},
                                                     {"paymentMethodTitle", method->title},
                                                     {"cashAmount", product->amount},
                                                     {"bonusAmount", bonus},
                                                     {"totalAmount", product->amount + bonus},
                                                     {"status", "credited"},
                                                     {"createdAt", now},
                                                     {"updatedAt", now},
                                                     {"creditedAt", now},
                                                     {"message", "Credited"}});
                         return Response::Json(200, {{"transactionId", transaction},
                                                     {"productKey", product->key},
                                                     {"paymentMethodKey", method->key},
                                                     {"cashAmount", product->amount},
                                                     {"bonusAmount", bonus},
                                                     {"totalAmount", product->amount + bonus},
                                                     {"message", "Recharge credited"},
                                                     {"wallet", state.Wallet(player)}});
                       });

  state.AddPlayerRoute(
      server, "POST", "/api/wallet/cashier/session",
      [&state](const Request& request, Player& player) {
        const JsonInput body = JsonInput::Body(request);
        const Product* product;
        const Method* method;
        // The same key check as in checkout, so an order is stored only for a known product and
        // method, and both pointers can be used below.
        if (auto failure = CheckKeys(body, product, method)) return *failure;
        int bonus = product->amount * product->bonusPercent / 100;
        std::string orderId = state.NewId("order-"), now = BackendState::TimeText();
        // This handler stores a pending order and leaves cash, bonus and `deposited` untouched.
        // The null fields keep the keys present for the client. The status address must match the
        // path of the orders route below, which looks the order up by the same id.
        nlohmann::json order = {
            {"orderId", orderId},
            {"rechargeId", state.NewId("RC")},
            {"paymentId", nullptr},
            {"transactionRef", nullptr},
            {"submittedTransactionId", nullptr},
            {"productKey", product->key},
            {"paymentMethodKey", method->key},
            {"cashAmount", product->amount},
            {"bonusAmount", bonus},
            {"totalAmount", product->amount + bonus},
            {"currencyCode", "INR"},
            {"currencySymbol", "\u20b9"},
            {"paymentServerBaseUrl", state.BaseUrl()},
            {"paymentPageUrl", state.BaseUrl() + "/pay/" + orderId},
            {"statusUrl", state.BaseUrl() + "/api/wallet/cashier/orders/" + orderId},
            {"status", "pending"},
            {"createdAt", now},
            {"updatedAt", now},
            {"expiresAt", BackendState::TimeText(900)},
            {"creditedAt", nullptr},
            {"message", "Waiting for payment"}};
        // The order is stored before the token and the wallet are added to the copy, so neither
        // ends up in the stored record or in later status answers.
        player.orders[orderId] = order;
        nlohmann::json answer = order;
        answer["paymentSessionToken"] = "pst_" + state.NewId("");
        answer["wallet"] = state.Wallet(player);
        return Response::Json(200, answer);
      });

  state.AddPlayerRoute(server, "GET", "/api/wallet/cashier/orders/*",
                       [&state](const Request& request, Player& player) {
                         // The part of the path matched by '*' is the order id, and `at(0)` needs
                         // that entry to exist. The search covers only this player's orders, so
                         // another player's id gives a 404 as an unknown one does.
                         auto it = player.orders.find(request.params.at(0));
                         if (it == player.orders.end())
                           return Response::Error(404, "Order not found");
                         // A copy again, so that adding the wallet leaves the stored order
                         // unchanged. The wallet is the one at the time of this request, not at
                         // the time the order was made.
                         nlohmann::json answer = *it;
                         answer["wallet"] = state.Wallet(player);
                         return Response::Json(200, answer);
                       });
}

}  // namespace devserver
